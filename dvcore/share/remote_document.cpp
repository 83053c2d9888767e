// A whole document shared with every participant: its message carries the file header and
// the name; the pages follow through page publication.
#include <cstdio>
#include <memory>
#include <string>

#include "../document/document.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../model/log.h"
#include "pdu.h"
#include "remote_view.h"
#include "share_globals.h"

namespace {

constexpr BYTE kDocMsgSharedAction = 1;
constexpr WORD kDocMsgPriority = 2;
constexpr int kDocMsgReplacedQueue = 3;
constexpr WORD kDocMsgRecordedFlags = 0x0102;

int DocumentBytesLeft(CPDArchive& ar) { return ar.GetLength() - ar.GetPosition(); }

}  // namespace

bool CDvRemoteView::SendDocument(DWORD documentId) {
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(documentId));
    if (!m_controller || !document) {
        return false;
    }
    // A new document replaces what waited to describe the previous one.
    DeleteQueued(kDocMsgReplacedQueue);
    CPDDocumentPdu message;
    message.m_action = kDocMsgSharedAction;
    message.m_documentId = documentId;
    message.m_sharingFlags = IsRecordingChannelOn() ? kDocMsgRecordedFlags : 0;
    CPDMemArchive ar;
    if (!message.Write(ar, nullptr, kPDPduWriteLatest)) {
        return false;
    }
    CPDFileHeader blank;
    CPDFileHeader* header = document->GetFileHeader() ? document->GetFileHeader() : &blank;
    if (!header->Write(ar, document, kPDModeByDocument)) {
        return false;
    }
    const char* name = document->GetName();
    const DWORD length = name ? static_cast<DWORD>(std::string(name).size()) : 0;
    ar.Write(&length, sizeof length);
    if (length) {
        ar.Write(name, static_cast<int>(length));
    }
    return QueueOutgoing(ar.GetData(), ar.GetLength(), kDocMsgPriority, 0, true) != 0;
}

CPDDocument* CDvRemoteView::ReceiveDocument(const CPDDocumentPdu& message, CPDMemArchive& ar, DWORD sender) {
    if (!m_sharingHost) {
        return nullptr;
    }
    const int type = static_cast<int>(message.m_value >> 30);
    if (type) {
        m_sharingHost->SetApplicationState(type);
    }
    // Read before anything is made: a description that does not fit is dropped whole.
    auto header = std::make_unique<CPDFileHeader>();
    if (!header->Read(ar, nullptr)) {
        PDDebugInfo("Shared document %x without a readable file header dropped", message.m_documentId);
        return nullptr;
    }
    DWORD length = 0;
    std::string name;
    if (DocumentBytesLeft(ar) >= 4 && ar.Read(&length, sizeof length) == sizeof length && length) {
        // The length is the peer's: it must fit in the block.
        if (length > static_cast<DWORD>(DocumentBytesLeft(ar))) {
            PDDebugInfo("Document name of %u bytes in a block of %d dropped", length, DocumentBytesLeft(ar));
            length = 0;
        } else {
            name.resize(length);
            if (ar.Read(name.data(), static_cast<int>(length)) != static_cast<int>(length)) {
                name.clear();
            }
            name.resize(std::string(name.c_str()).size());
        }
    }
    if (name.empty()) {
        char text[16];
        std::snprintf(text, sizeof text, " %-x ", message.m_documentId);
        name = text;
    }
    CPDDocument* document =
        m_sharingHost->CreateDocument(message.m_value, message.m_documentId == m_pendingActivation);
    if (!document) {
        return nullptr;
    }
    ApplyDocumentSharingState(document, message);
    // Each page message that follows adds its page: the count grows as they arrive.
    header->m_pageCount = 0;
    document->ReplaceFileHeader(header.release());
    document->SetDocumentId(static_cast<int>(message.m_documentId));
    document->SetName(name.c_str());
    (void)sender;
    const int mode = PDGetAppMode();
    if (mode == 1 || mode == 2) {
        RequestPageData(message.m_documentId, 0);
    }
    return document;
}
