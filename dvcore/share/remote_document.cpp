// A whole document shared with every participant: its message carries the file header and
// the name; the pages follow through page publication.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "../document/app_site.h"
#include "../document/document.h"
#include "../document/host_callback.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/log.h"
#include "../model/record_header.h"
#include "../model/resource_module.h"
#include "pdu.h"
#include "remote_view.h"
#include "session_channel.h"
#include "share_globals.h"
#include "sharing_app.h"

namespace {

constexpr BYTE kDocMsgSharedAction = 1;
constexpr WORD kDocMsgPriority = 2;
constexpr int kDocMsgReplacedQueue = 3;
constexpr WORD kDocMsgRecordedFlags = 0x0102;
constexpr DWORD kDocMsgPanelistBit = 1;
constexpr BYTE kDocMsgCleared = 2;
constexpr BYTE kDocMsgPageShown = 8;
constexpr BYTE kDocMsgViewState = 8;
constexpr UINT kDocMsgDocumentWord = 45003;
constexpr BYTE kDocRecAnnounced = 18;
constexpr BYTE kDocRecQuiet = 128;
constexpr BYTE kDocRecPageAnnounced = 23;
constexpr BYTE kDocRecPageQuiet = 131;
constexpr BYTE kDocRecCleared = 19;
constexpr BYTE kDocMsgActivated = 3;
constexpr BYTE kDocRecActivated = 20;
constexpr BYTE kDocRecActivatedQuiet = 129;
constexpr UINT kDocMsgInformationWord = 45001;
constexpr DWORD kDocQuickStartId = 0x0FFE0000;
constexpr BYTE kDocRecView = 255;
// Record kinds of a document whose type value is 3, and of one whose type value is 1.
constexpr DWORD kDocTypeNumbered = 3;
constexpr DWORD kDocTypeSteps = 1;
constexpr BYTE kDocRecNumberedAnnounced = 16;
constexpr BYTE kDocRecStepsAnnounced = 17;
constexpr BYTE kDocRecNumberedQuiet = 159;
constexpr BYTE kDocRecNumberedActivated = 33;
constexpr BYTE kDocRecNumberedCleared = 32;
constexpr UINT kDocMsgAgendaWord = 45002;

// The document's type value in bits 30 and 31 of a document message's value.
DWORD TypeBits(const CPDDocument* document) { return (document->m_typeValue & 3u) << 30; }

// A document of type value 3 is named by its id.
std::string NumberText(DWORD documentId) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(documentId));
    return text;
}

int DocumentBytesLeft(CPDArchive& ar) { return ar.GetLength() - ar.GetPosition(); }

// The stamp a presenter puts in place of the file's own when the receivers have the file.
constexpr PDTimeStamp kLocalCopyStamp = {12, 34, 56, 78, 12, 0, 3456};

bool IsLocalCopyStamp(const PDTimeStamp& stamp) {
    // The spare byte is not compared.
    return stamp.second == kLocalCopyStamp.second && stamp.minute == kLocalCopyStamp.minute &&
           stamp.hour == kLocalCopyStamp.hour && stamp.day == kLocalCopyStamp.day &&
           stamp.month == kLocalCopyStamp.month && stamp.year == kLocalCopyStamp.year;
}

// The name after the header: a 32-bit length the block must hold, then the bytes; without
// one the id written " %-x ".
std::string ReadDocumentName(CPDArchive& ar, DWORD documentId) {
    DWORD length = 0;
    std::string name;
    if (DocumentBytesLeft(ar) >= 4 && ar.Read(&length, sizeof length) == sizeof length && length) {
        if (length > static_cast<DWORD>(DocumentBytesLeft(ar))) {
            PDDebugInfo("Document name of %u bytes in a block of %d dropped", length, DocumentBytesLeft(ar));
        } else {
            name = CDvRemoteView::ReadSessionText(ar, length);
        }
    }
    if (name.empty()) {
        char text[16];
        std::snprintf(text, sizeof text, " %-x ", documentId);
        name = text;
    }
    return name;
}

}  // namespace

namespace {

// The document message of action 1 with the description: file header and name.
// panelist: the document goes from a panelist (bit 0 of the value), which it records.
bool WriteDocumentDescription(CPDMemArchive& ar, CPDDocument* document, WORD sharingFlags, bool panelist) {
    CPDDocumentPdu message;
    message.m_action = kDocMsgSharedAction;
    message.m_documentId = static_cast<DWORD>(document->GetDocumentId());
    message.m_sharingFlags = sharingFlags;
    message.m_value = TypeBits(document) | (panelist ? kDocMsgPanelistBit : 0u);
    const bool encodes = CDvRemoteView::IsDataEncoded();
    message.MarkEncoded(encodes);
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    if (panelist) {
        document->m_panelist = 1;
    }
    CPDFileHeader blank;
    CPDFileHeader* header = document->GetFileHeader() ? document->GetFileHeader() : &blank;
    // The receivers open their own copy; the document keeps its stamp.
    std::unique_ptr<CPDFileHeader> stamped;
    if (document->m_sharingOptions & kPDShareLocalCopies) {
        stamped.reset(header->Clone());
        if (!stamped) {
            return false;
        }
        stamped->SetTimeStamp(kLocalCopyStamp);
        header = stamped.get();
    }
    if (!(encodes ? header->WriteEx(ar, document, kPDModeByDocument, static_cast<int>(message.GetFlags()))
                  : header->Write(ar, document, kPDModeByDocument))) {
        return false;
    }
    CDvRemoteView::WriteSessionText(ar, document->GetName());
    return true;
}

std::string DocumentWord(UINT id, const char* fallback) {
    char text[256] = {};
    return PDResource::LoadString(id, text, sizeof text) > 0 ? std::string(text) : std::string(fallback);
}

}  // namespace

bool CDvRemoteView::SendDocument(DWORD documentId) {
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!m_controller || !document || (document->m_sharingOptions & kPDShareNever)) {
        return false;
    }
    AttachStepSender(document);
    if (std::find(m_sharedDocuments.begin(), m_sharedDocuments.end(), documentId) == m_sharedDocuments.end()) {
        m_sharedDocuments.push_back(documentId);
    }
    // A new document replaces what waited to describe the previous one.
    DeleteQueued(kDocMsgReplacedQueue);
    WORD flags = 0;
    if (IsRecordingChannelOn()) {
        SendDocumentInfo(document, true);
        flags = kDocMsgRecordedFlags;
    }
    CPDMemArchive ar;
    if (!WriteDocumentDescription(ar, document, flags, m_app && m_app->IsPanelistOnly())) {
        return false;
    }
    // A first-shared document of a round id is the meeting host's to hand on: it waits for
    // the host when there is none yet.
    const DWORD destination =
        document->State().TestShareFlag(true) && (documentId & 0xFFFFu) == 0 ? kDvFixedTarget : 0;
    return QueueOutgoing(ar.GetData(), ar.GetLength(), kDocMsgPriority, destination, true) != 0;
}

void CDvRemoteView::SendSharedDocumentsTo(DWORD node) {
    if (!m_controller || !node) {
        return;
    }
    for (DWORD id : m_sharedDocuments) {
        auto* document = dynamic_cast<CPDDocument*>(FindDocument(id));
        CPDMemArchive ar;
        if (!document || (document->m_sharingOptions & kPDShareNever) || !WriteDocumentDescription(ar, document, 0, document->m_panelist != 0) ||
            !QueueOutgoing(ar.GetData(), ar.GetLength(), kDocMsgPriority, node, true)) {
            continue;
        }
        for (int i = 0; i < document->GetPageEntryCount(); ++i) {
            const int page = document->GetPageEntry(i)->m_pageNumber;
            if (page >= 0 && page <= 0xFFFF) {
                PublishNewPage(id, static_cast<WORD>(page), node);
            }
        }
    }
    // What the presenter shows, after the documents it belongs to.
    auto* active = m_sharingHost ? dynamic_cast<CPDDocument*>(m_sharingHost->GetActiveDocument()) : nullptr;
    const DWORD activeId = active ? static_cast<DWORD>(active->GetDocumentId()) : 0;
    if (active && std::find(m_sharedDocuments.begin(), m_sharedDocuments.end(), activeId) != m_sharedDocuments.end()) {
        SendDocumentActivation(activeId, 0, node);
        if (active->GetCurrentPageNumber() >= 0) {
            SendPageShown(activeId, active->GetCurrentPageNumber(), true, node);
        }
    }
    // Then where the pages' builds and effects stand, once the pages are there.
    for (DWORD id : m_sharedDocuments) {
        auto* document = dynamic_cast<CPDDocument*>(FindDocument(id));
        if (document && !(document->m_sharingOptions & kPDShareNever)) {
            document->ResendRemoteObjects();
        }
    }
}

bool CDvRemoteView::SendDocumentInfo(CPDDocument* document, bool announce) {
    if (!document) {
        return false;
    }
    if (!IsRecordingChannelOn() || document->IsSent()) {
        return true;
    }
    CPDMemArchive ar;
    if (!WriteDocumentDescription(ar, document, 0, document->m_panelist != 0)) {
        return false;
    }
    const DWORD id = static_cast<DWORD>(document->GetDocumentId());
    const char* name = document->GetName();
    const DWORD type = document->m_typeValue;
    std::string text = name && *name ? name : DocumentWord(kDocMsgDocumentWord, "Document");
    if (type == kDocTypeNumbered) {
        text = NumberText(id);
    } else if (document->State().TestShareFlag(true) && (id & 0xFFFF) == 0) {
        // The agenda document: the word, then its name.
        text = DocumentWord(kDocMsgAgendaWord, "Agenda:") +
               (name && *name ? std::string(name) : DocumentWord(kDocMsgDocumentWord, "Document"));
    }
    if (announce && IsSpecialDocument(id)) {
        announce = false;
    }
    CPDShareRecord record;
    if (announce) {
        record.m_kind = type == kDocTypeNumbered ? kDocRecNumberedAnnounced
                        : type == kDocTypeSteps  ? kDocRecStepsAnnounced
                                                 : kDocRecAnnounced;
    } else {
        record.m_kind = type == kDocTypeNumbered ? kDocRecNumberedQuiet : kDocRecQuiet;
    }
    record.m_code = PD_PDU_DOCUMENT;
    record.m_text = text;
    record.m_values[0] = id;
    record.m_data = ar.GetData();
    record.m_size = ar.GetLength();
    m_channel.Send(record, kDocMsgPriority);
    document->SetSent(true);
    return true;
}

void CDvRemoteView::RecordPage(DWORD documentId, int page, bool announce, bool publish) {
    if (!IsRecordingChannelOn()) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (publish && document) {
        document->SendPage(this, page, announce ? 1 : 0);
    }
    // A page the recording lacks yet (no data id for it): its page-shown record goes after
    // it. A later page-shown record takes the place of a held one.
    if (IsPageUnrecorded(documentId, page)) {
        m_heldPageRecord = CDvHeldPageRecord{documentId, page, announce};
        return;
    }
    m_heldPageRecord.reset();
    CPDPagePdu message;
    message.m_action = kDocMsgPageShown;
    message.m_page = static_cast<WORD>(page);
    message.m_documentId = documentId;
    message.m_value = 1;
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return;
    }
    CPDShareRecord record;
    record.m_kind = announce && !IsSpecialDocument(documentId) ? kDocRecPageAnnounced : kDocRecPageQuiet;
    record.m_code = PD_PDU_PAGE;
    record.m_values[0] = documentId;
    record.m_values[1] = static_cast<DWORD>(page);
    if (document && document->GetName()) {
        record.m_text = PageRecordText(document->GetName(), document->FindPageTitle(page), page);
    }
    record.m_data = ar.GetData();
    record.m_size = ar.GetLength();
    m_channel.Send(record, kDocMsgPriority);
}

bool CDvRemoteView::RecordDocumentActivation(DWORD documentId, bool publish, bool announce) {
    if (!IsRecordingChannelOn()) {
        return true;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (publish && document) {
        document->SendDocumentHeader(0, this, announce ? 1 : 0);
    }
    CPDDocumentPdu message;
    message.m_action = kDocMsgActivated;
    message.m_documentId = documentId;
    message.m_value = 1;
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return true;
    }
    std::string text;
    const bool numbered = document && document->m_typeValue == kDocTypeNumbered;
    if (numbered) {
        text = NumberText(documentId);
    } else if (documentId == kDocQuickStartId) {
        text = DocumentWord(kDocMsgInformationWord, " Information");
    } else if (document && document->GetName()) {
        text = document->GetName();
    }
    const BYTE kind = !announce ? kDocRecActivatedQuiet : numbered ? kDocRecNumberedActivated : kDocRecActivated;
    Record(ar, PD_PDU_DOCUMENT, kind, kDocMsgPriority, documentId,
           0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, text.empty() ? nullptr : text.c_str());
    if (publish && document) {
        if (m_channel.GetFlags() & kDvChannelAllPages) {
            document->SendAllPages(this, announce ? 1 : 0);
        } else {
            document->SendPage(this, std::max(0, document->GetCurrentPageNumber()), announce ? 1 : 0);
        }
    }
    return true;
}

void CDvRemoteView::RecordDocumentCleared(DWORD documentId) {
    if (!IsRecordingChannelOn()) {
        return;
    }
    CPDDocumentPdu message;
    message.m_action = kDocMsgCleared;
    message.m_documentId = documentId;
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (document && document->m_typeValue == kDocTypeNumbered) {
        const std::string text = NumberText(documentId);
        Record(ar, PD_PDU_DOCUMENT, kDocRecNumberedCleared, kDocMsgPriority, documentId, 0xFFFFFFFFu, 0xFFFFFFFFu,
               0xFFFFFFFFu, text.c_str());
        return;
    }
    Record(ar, PD_PDU_DOCUMENT, kDocRecCleared, kDocMsgPriority, documentId, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

void CDvRemoteView::RecordViewState(float zoom) {
    CPDViewCommandPdu message;
    message.m_action = kDocMsgViewState;
    message.m_page = 0xFFFFFFFFu;
    message.m_documentId = 0xFFFFFFFFu;
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return;
    }
    const DWORD zero = 0;
    ar.Write(&zero, sizeof zero);
    ar.Write(&zero, sizeof zero);
    ar.Write(&zoom, sizeof zoom);
    Record(ar, PD_PDU_VIEWCOMMAND, kDocRecView, kDocMsgPriority, 0xFFFFFFFFu, 0xFFFFFFFFu);
}

CPDDocument* CDvRemoteView::ReceiveDocument(const CPDDocumentPdu& message, CPDMemArchive& ar, DWORD sender) {
    if (!m_sharingHost) {
        return nullptr;
    }
    const int type = static_cast<int>(message.m_value >> 30);
    if (type) {
        m_sharingHost->SetApplicationState(type);
    }
    const bool fromHost = m_hostNode != kDvNoHostNode && sender == m_hostNode;
    // A document the local user already has as a file is opened from it: only the name
    // comes from the message.
    const int start = ar.GetPosition();
    CPDFileHeader scratch;
    if (scratch.ReadNoBlock(ar) && IsLocalCopyStamp(scratch.m_firstStamp) &&
        m_sharingHost->OpenLocalCopy(scratch, message.m_documentId)) {
        const std::string name = ReadDocumentName(ar, message.m_documentId);
        m_sharingHost->RenameDocument(message.m_documentId, name.c_str());
        auto* local = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
        if (local) {
            ApplyDocumentSharingState(local, message);
            if (fromHost) {
                local->SetPublished(false);
            }
            AttachStepSender(local);
        }
        return local;
    }
    ar.Seek(kPDSeekBegin, start);
    // Read before anything is made: a description that does not fit is dropped whole.
    auto header = std::make_unique<CPDFileHeader>();
    const int encodeMask = IsDataEncoded() ? static_cast<int>(message.GetFlags()) : 0;
    if (!header->ReadEx(ar, nullptr, encodeMask)) {
        PDDebugInfo("Shared document %x without a readable file header dropped", message.m_documentId);
        return nullptr;
    }
    const std::string name = ReadDocumentName(ar, message.m_documentId);
    // A description of a document held already (a newcomer's copy that crossed the
    // broadcast) changes its name and state, never makes a second one.
    if (auto* held = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId))) {
        m_sharingHost->RenameDocument(message.m_documentId, name.c_str());
        ApplyDocumentSharingState(held, message);
        return held;
    }
    CPDDocument* document =
        m_sharingHost->CreateDocument(message.m_value, message.m_documentId == m_pendingActivation);
    if (!document) {
        return nullptr;
    }
    ApplyDocumentSharingState(document, message);
    if (fromHost) {
        document->SetPublished(false);
    }
    // Each page message that follows adds its page: the count grows as they arrive.
    header->m_pageCount = 0;
    document->ReplaceFileHeader(header.release());
    document->SetDocumentId(static_cast<int>(message.m_documentId));
    document->SetName(name.c_str());
    document->m_typeValue = static_cast<DWORD>(type);
    m_sharingHost->DocumentArrived(document);
    AttachStepSender(document);
    // The host's page record hears of the new document: its first page, nothing received yet.
    if (IPDDocumentApp* app = document->GetApp()) {
        const DWORD record[3] = {message.m_documentId, 0, 0};
        app->NotifyPageChanged(record);
    }
    // Its views start over for it.
    document->RouteEvent(kPDEventDocumentReset, static_cast<int>(message.m_documentId));
    const int mode = PDGetAppMode();
    if (mode == 1 || mode == 2) {
        RequestPageData(message.m_documentId, 0);
    }
    // The host shows the document that arrived as the one in front.
    if (m_sharingHost->GetActiveDocument() == document) {
        PDCallHost(0, kDvHostDocumentShown, message.m_documentId, 0);
    }
    return document;
}
