// Received sharing messages applied to the open documents. The bytes come from peers:
// every count and length is checked against what the block holds before anything is
// allocated, and what changes the session for everyone comes only from the host node
// (and the presenter).
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/host_callback.h"
#include "../document/page.h"
#include "../fonts/font_sets.h"
#include "../model/archive.h"
#include "../model/log.h"
#include "../model/memory_block.h"
#include "../model/message_box.h"
#include "../model/module_globals.h"
#include "../model/object_factory.h"
#include "../model/page_header.h"
#include "../model/page_object.h"
#include "../model/privileges.h"
#include "../objects/annotation_objects.h"
#include "client_info.h"
#include "comm.h"
#include "pdu.h"
#include "remote_view.h"
#include "share_globals.h"
#include "sharing_app.h"

namespace {

constexpr WORD kFirstAnnotationType = 64;
constexpr WORD kLastAnnotationType = 71;
constexpr WORD kEncodedAnnotationType = 253;
constexpr DWORD kNoBlock = 0xFFFFFFFFu;
// The document's open kind bit of a document whose id was given.
constexpr DWORD kDvGivenIdFlag = 4;
constexpr WORD kPageRequestPriority = 2;
// The pending event that asks to answer the next newcomer with the active document.
constexpr int kActivateNextEvent = 10300;

enum : BYTE {
    kDocShared = 1,
    kDocCleared = 2,
    kDocActivated = 3,
    kDocRenamed = 4,
    kPageAppend = 1,
    kPageAppendBlank = 2,
    kPageShow = 8,
    kPageRequest = 9,
    kPageRotate = 11,
    kObjAdd = 1,
    kObjRemove = 2,
    kObjClear = 3,
    kObjStore = 6,
    kLooseAdd = 1,
    kLooseRemove = 3,
    kLooseClear = 4,
};

enum : BYTE {
    kHideListed = 1,
    kShowListed = 2,
    kHideAll = 4,
    kShowAll = 8,
};

constexpr DWORD kChannelNotice = 1;
constexpr UINT kRemotePrintCaptionId = 30081;
constexpr UINT kRemotePrintRefusedId = 30082;

// A page request arrived in remote-printing mode; the refusal is showing.
int g_remotePrint = 0;
bool g_refusalShowing = false;
constexpr DWORD kChannelRecordedNotice = 16;

int Remaining(CPDArchive& ar) { return ar.GetLength() - ar.GetPosition(); }

CPDPageObjectStore* StoreOf(CPDDocument* document, int page) {
    if (CPDPageObjectStore* store = document->FindPageObjectStore(page)) {
        return store;
    }
    auto* store = new (std::nothrow) CPDPageObjectStore(document, page);
    if (store && !document->AddPageObjectStore(store)) {
        delete store;
        return nullptr;
    }
    return store;
}

}  // namespace

bool CDvRemoteView::FromHostOrPresenter(DWORD sender) const {
    return (m_hostNode != kDvNoHostNode && sender == m_hostNode) || (m_presenterNode != 0 && sender == m_presenterNode);
}

int CDvRemoteView::OnSharingData(int priority, const void* data, DWORD size, DWORD sender) {
    // Node-addressed envelopes go to their node; other messages are the dispatcher's.
    if (!PDIsRemotePrinting() && PDRouteNodeMessage(data, size, priority, sender)) {
        return 0;
    }
    if (!data || size == 0 || size > static_cast<DWORD>(INT_MAX)) {
        return -1;
    }
    CDvSharingScope scope(this);
    BYTE code = PDPeekPduCode(data, static_cast<int>(size));
    CPDMemArchive ar(const_cast<void*>(data), static_cast<int>(size), false);
    ++m_applying;
    bool shared = false;
    int result = Dispatch(code, ar, priority, sender, &shared);
    --m_applying;
    CPDDocBase* activeDocument = m_sharingHost ? m_sharingHost->GetActiveDocument() : nullptr;
    if (shared && IsPresenting() && activeDocument) {
        // A newcomer's document: tell it which document the presenter shows.
        DWORD active = static_cast<DWORD>(activeDocument->GetDocumentId());
        if (m_pendingEvent == kActivateNextEvent) {
            m_pendingEvent = 0;
            SendDocumentActivation(active, 1);
        } else if (sender != m_hostNode) {
            DWORD reply = m_replyNode;
            m_replyNode = m_hostNode;
            if (m_hostNode != 0 && m_hostNode != kDvNoHostNode) {
                SendDocumentActivation(active, 1);
            }
            m_replyNode = reply;
        }
    }
    return result;
}

int CDvRemoteView::Dispatch(BYTE code, CPDMemArchive& ar, int priority, DWORD sender, bool* shared) {
    PDDebugInfo("Sharing message %d from node %u", code, sender);
    switch (code) {
    case PD_PDU_APPSTATE: {
        CPDAppStatePdu message;
        message.Read(ar);
        if (m_hostNode == kDvNoHostNode || sender != m_hostNode) {
            PDDebugInfo("Application state from node %u dropped: not the host node", sender);
            return 0;
        }
        if (m_sharingHost) {
            m_sharingHost->SetApplicationState(message.m_state);
        }
        return 0;
    }
    case PD_PDU_DOCUMENT:
        return OnDocumentMessage(ar, sender, shared);
    case PD_PDU_PAGE:
        return OnPageMessage(ar, sender);
    case PD_PDU_PAGEOBJECT:
        return OnPageObjectMessage(ar, priority);
    case PD_PDU_LOOSEOBJECT:
        return OnLooseObjectMessage(ar, priority);
    case PD_PDU_TABLELIST:
        return OnTableListMessage(ar);
    case PD_PDU_PRESENTER:
        return OnPresenterMessage(ar, sender);
    case PD_PDU_PRIVILEGE: {
        CPDPrivilegePdu message;
        message.Read(ar);
        if (m_hostNode == kDvNoHostNode || sender != m_hostNode) {
            PDDebugInfo("Privileges from node %u dropped: not the host node", sender);
            return 0;
        }
        CPDDocument* document = GetCurrentDocument();
        if (!document || (m_sharingHost && !m_sharingHost->MayChangePrivileges())) {
            return 0;
        }
        const bool presenter = document->IsPresenter();
        const int role = presenter ? 1 : 0;
        PDSetPrivilege(role, 0xFFFFFFFFu, 0);
        PDSetPrivilege(role, message.m_mask, 1);
        if (m_sharingHost) {
            m_sharingHost->ReportDocumentState(static_cast<DWORD>(document->GetDocumentId()));
        }
        // Printing withdrawn: a print dialog that is up ends, and its OK prints nothing.
        if (!document->HasPrivilege(presenter, kPDPrivilegePrint)) {
            PDEndActiveDialog();
        }
        document->NotifyRoleChanged();
        return 0;
    }
    case PD_PDU_PAGEREQUEST: {
        CPDPageRequestPdu message;
        message.Read(ar);
        if (PDIsRemotePrinting()) {
            g_remotePrint = 1;
        }
        auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
        if (!document) {
            if (PDIsRemotePrinting()) {
                CheckRemotePrint();
            }
            return 0;
        }
        for (int page = 0; page < document->GetPageCount(); ++page) {
            if (!document->HasPageEntry(page)) {
                CPDPagePdu request;
                request.m_action = kPageRequest;
                request.m_page = static_cast<DWORD>(page);
                request.m_documentId = message.m_documentId;
                request.m_value = m_enroll.ownNode;
                Queue(request, kPageRequestPriority, kDvFixedTarget);
            }
        }
        if (PDIsRemotePrinting()) {
            CheckRemotePrint();
        }
        return 0;
    }
    case PD_PDU_PAGEVISIBILITY: {
        CPDPageVisibilityPdu message;
        message.Read(ar);
        auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
        if (!document) {
            return 0;
        }
        // The first set bit in the order hide all, show all, hide listed, show listed wins.
        // The whole list is the presenter's: a page it no longer lists is shown again.
        const WORD count = message.m_pageCount;
        if (message.m_flags & kHideAll) {
            document->HideAllPages(count);
        } else if (message.m_flags & kShowAll) {
            document->ShowAllPages(count);
        } else if (message.m_flags & (kHideListed | kShowListed)) {
            const int value = (message.m_flags & kHideListed) ? 0 : 1;
            document->SetShownPages(count, message.m_pages.data(), static_cast<WORD>(message.m_pages.size()), value);
        }
        return 0;
    }
    case PD_PDU_DOCUMENTFLAG: {
        CPDDocumentFlagPdu message;
        message.Read(ar);
        // The flag locks the document's components: only the host or the presenter sets it.
        if (!FromHostOrPresenter(sender)) {
            PDDebugInfo("Document flag from node %u dropped: not the host or the presenter", sender);
            return 0;
        }
        if (auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId))) {
            document->m_remoteFlag = message.m_value;
        }
        return 0;
    }
    case PD_PDU_CHANNEL: {
        CPDChannelPdu message;
        message.Read(ar);
        if (message.m_kind == kChannelRecordedNotice) {
            m_channel.SetRecordedDocument(static_cast<int>(message.m_values[0]));
        }
        if ((message.m_kind == kChannelRecordedNotice || message.m_kind == kChannelNotice) &&
            (message.m_value & 0xFFFF) != 0 && message.m_values[0] != 0xFFFFFFFFu) {
            auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_values[0]));
            if (document) {
                ApplySharingState(document, static_cast<WORD>(message.m_value), static_cast<int>(message.m_values[1]));
            }
        }
        return 0;
    }
    case PD_PDU_PAGECOMMAND:
        return OnPageCommandMessage(ar, sender);
    case PD_PDU_DOCUMENTLIST:
        return OnDocumentListMessage(ar);
    case PD_PDU_AUTOADVANCE:
        return OnAutoAdvanceMessage(ar);
    case PD_PDU_POINTER:
        return OnPointerMessage(ar);
    case PD_PDU_VIEWCOMMAND:
        return OnViewCommandMessage(ar, sender);
    case PD_PDU_OBJECT:
        return ReceiveObjectPdu(ar, sender == m_hostNode);
    case PD_PDU_FAXREQUEST:
    case PD_PDU_FAXSTATUS:
    case PD_PDU_FAXMESSAGE:
    case PD_PDU_FAXINFO:
    case PD_PDU_FAXDATA:
        return OnFaxMessageCode(code, ar);
    default: {
        // Read and dropped: the reader of every code is run, so its checks hold.
        std::unique_ptr<CPDPduHeader> message(PDCreatePdu(code));
        if (message) {
            message->Read(ar);
        }
        return 0;
    }
    }
}

int CDvRemoteView::OnDocumentMessage(CPDMemArchive& ar, DWORD sender, bool* shared) {
    CPDDocumentPdu message;
    message.Read(ar);
    if (sender == m_enroll.ownNode) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    switch (message.m_action) {
    case kDocShared:
        ReceiveDocument(message, ar, sender);
        *shared = true;
        return 0;
    case kDocCleared:
        if (!FromHostOrPresenter(sender)) {
            PDDebugInfo("Clearing of document %x from node %u dropped", message.m_documentId, sender);
            return 0;
        }
        if (m_sharingHost) {
            m_sharingHost->ClearDocument(message.m_documentId);
        }
        return 0;
    case kDocActivated:
        return OnDocumentActivated(message, document, sender);
    case kDocRenamed: {
        std::string title;
        // The length is the peer's: it must fit in the block before anything is taken.
        if (message.m_value > static_cast<DWORD>(Remaining(ar))) {
            PDDebugInfo("Title of %u bytes in a block of %d dropped", message.m_value, Remaining(ar));
            return 0;
        }
        title.resize(message.m_value);
        if (message.m_value && ar.Read(title.data(), static_cast<int>(message.m_value)) != static_cast<int>(message.m_value)) {
            return 0;
        }
        if (message.m_value && IsDataEncoded()) {
            // The session's codec turned the title: one that cannot be turned back changes nothing.
            char* text = nullptr;
            if (!DecodeText(title.data(), static_cast<int>(title.size()), &text)) {
                return 0;
            }
            title = text;
            FreeDecoded(text);
        } else {
            // The sender's text ends at its first zero byte.
            title.resize(std::strlen(title.c_str()));
        }
        if (document) {
            document->SetName(title.c_str());
        }
        // The application renames it too, so that its tab takes the title.
        if (m_sharingHost) {
            m_sharingHost->RenameDocument(message.m_documentId, title.c_str());
        }
        return 0;
    }
    default:
        return 0;
    }
}

int CDvRemoteView::OnDocumentActivated(const CPDDocumentPdu& message, CPDDocument* document, DWORD sender) {
    const bool fromHost = m_hostNode != kDvNoHostNode && sender == m_hostNode;
    // Halfway through a two-stage open the document shown stays.
    if (m_sharingHost && m_sharingHost->IsImportStagePending()) {
        if (document) {
            ApplyDocumentSharingState(document, message);
        }
        return 0;
    }
    // The meeting host's quick-start page does not take a presenter off the document shown.
    if (fromHost && message.m_documentId == static_cast<DWORD>(kPDQuickStartDocId) && m_sharingHost) {
        auto* active = dynamic_cast<CPDDocument*>(m_sharingHost->GetActiveDocument());
        if (active && active->IsPresenter()) {
            return 0;
        }
    }
    if (!document) {
        m_pendingActivation = message.m_documentId;
        return 0;
    }
    // A document the user may not see or use is not switched to.
    if (!document->State().m_visible || !document->State().m_enabled) {
        ApplyDocumentSharingState(document, message);
        return 0;
    }
    // The host may close the document from any call-out it hears; it is looked up again
    // after each.
    auto stillOpen = [&] {
        document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
        return document != nullptr;
    };
    bool switched = false;
    if (m_sharingHost && m_sharingHost->GetActiveDocument() != document) {
        PDCallHost(0, kDvHostDocumentShown, message.m_documentId, 0);
        if (!stillOpen()) {
            return 0;
        }
        const int pending = m_pendingEvent;
        m_sharingHost->SwitchToDocument(message.m_documentId, false);
        if (fromHost) {
            m_pendingEvent = pending;
        }
        if (!stillOpen()) {
            return 0;
        }
        // A switch left waiting, or overtaken by another, did not show the document: the
        // switch that shows one reports it, and asks for the page of a waiting one.
        if (m_sharingHost->GetActiveDocument() != document) {
            if (m_sharingHost->IsWaitingToBeShown(document)) {
                m_waitingActivation = {message.m_documentId, !fromHost && message.m_value != 1, fromHost};
            }
            ApplyDocumentSharingState(document, message);
            return 0;
        }
        switched = true;
    }
    if (fromHost && m_sharingHost) {
        m_sharingHost->NotifyActiveDocumentState();
        if (!stillOpen()) {
            return 0;
        }
    }
    const int page = document->GetCurrentPageNumber();
    const int mode = PDGetAppMode();
    if ((mode == 1 || mode == 2) && page >= 0 && page <= 0xFFFF) {
        RequestPageData(message.m_documentId, static_cast<WORD>(page));
        if (!stillOpen()) {
            return 0;
        }
    }
    ApplyDocumentSharingState(document, message);
    // What the participant noted on the page comes back on it, unless the host node or a
    // view command decides what is shown. A document another switch took off screen meanwhile
    // gets it when shown again.
    const bool shown = m_sharingHost == nullptr || m_sharingHost->GetActiveDocument() == document;
    if (!fromHost && !m_viewCommandSeen && message.m_value != 1 && page >= 0 && shown) {
        document->ApplyPageEntries(static_cast<unsigned>(page));
    }
    // The host hears of the page and the switch only while the document is still the one
    // shown: a switch it made meanwhile reported the document it showed.
    if (switched && shown) {
        if (m_app) {
            const DWORD record[3] = {message.m_documentId, static_cast<DWORD>(page < 0 ? 0 : page), 0};
            m_app->NotifyPageChanged(record);
            if (!stillOpen() || (m_sharingHost && m_sharingHost->GetActiveDocument() != document)) {
                return 0;
            }
        }
        PDCallHost(0, kDvHostDocumentShown, message.m_documentId, 0);
    }
    return 0;
}

void CDvRemoteView::OnSwitchEnded(CPDDocBase* shown) {
    const WaitingActivation waiting = m_waitingActivation;
    m_waitingActivation = {};
    if (!shown || waiting.documentId == 0 || static_cast<DWORD>(shown->GetDocumentId()) != waiting.documentId) {
        return;
    }
    auto* document = dynamic_cast<CPDDocument*>(shown);
    if (!document) {
        return;
    }
    // The host node's activation tells the host what is shown, as when shown at once.
    if (waiting.fromHost && m_sharingHost) {
        m_sharingHost->NotifyActiveDocumentState();
        document = dynamic_cast<CPDDocument*>(FindDocument(waiting.documentId));
        if (!document) {
            return;
        }
    }
    // A switch that does not lay the document out leaves its page to load when drawn: the
    // page it is on is the one asked for.
    int page = document->GetCurrentPageNumber();
    if (page < 0) {
        page = document->GetCurrentPageIndex();
    }
    const int mode = PDGetAppMode();
    if ((mode == 1 || mode == 2) && page >= 0 && page <= 0xFFFF) {
        RequestPageData(waiting.documentId, static_cast<WORD>(page));
        // The engine may have the host close it meanwhile.
        document = dynamic_cast<CPDDocument*>(FindDocument(waiting.documentId));
    }
    const auto stillShown = [&] {
        document = dynamic_cast<CPDDocument*>(FindDocument(waiting.documentId));
        return document && (!m_sharingHost || m_sharingHost->GetActiveDocument() == document);
    };
    // As for an activation shown at once: unless a view command decides what is shown (the
    // latest one, received while the activation waited too), and only on the document shown.
    if (document && waiting.applyEntries && !m_viewCommandSeen && page >= 0 &&
        (!m_sharingHost || m_sharingHost->GetActiveDocument() == document)) {
        document->ApplyPageEntries(static_cast<unsigned>(page));
    }
    // As when shown at once, the activation tells the host the page it is on, then the
    // switch again: a switch's own report may have named no page, its page not loaded yet.
    if (!stillShown()) {
        return;
    }
    if (m_app) {
        const DWORD record[3] = {waiting.documentId, static_cast<DWORD>(page < 0 ? 0 : page), 0};
        m_app->NotifyPageChanged(record);
        if (!stillShown()) {
            return;
        }
    }
    PDCallHost(0, kDvHostDocumentShown, waiting.documentId, 0);
}

int CDvRemoteView::ShowPage(CPDDocument* document, int page, bool record) {
    int count = document->GetPageCount();
    int last = count > 0 ? count - 1 : 0;
    page = std::clamp(page, 0, last);
    if (page != document->GetDisplayPageNumber() && document->GetDisplayPageNumber() >= 0) {
        document->SetLastViewedPage(static_cast<WORD>(document->GetDisplayPageNumber()));
    }
    // The page shown is kept even when its data has not arrived yet; it is loaded as far
    // as it is there.
    document->ShowPage(page, record);
    document->LoadPage(page, false);
    return page;
}

int CDvRemoteView::OnPageMessage(CPDMemArchive& ar, DWORD sender) {
    CPDPagePdu message;
    message.Read(ar);
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    if (!document) {
        return 0;
    }
    switch (message.m_action) {
    case kPageShow: {
        const bool noAdvance = (message.m_page & kDvPageNoAdvance) != 0;
        const DWORD raw = message.m_page & ~kDvPageNoAdvance;
        // The host hears of every page the presenter shows.
        if (m_app) {
            const DWORD record[3] = {message.m_documentId, raw & 0xFFFF, 0};
            m_app->NotifyPageChanged(record);
        }
        const bool allowed = !m_sharingHost || m_sharingHost->MayFollowPage(document);
        // Only a document the user may see and use is switched to.
        if (noAdvance && allowed && m_sharingHost && m_sharingHost->GetActiveDocument() != document &&
            document->State().m_visible && document->State().m_enabled) {
            m_sharingHost->SwitchToDocument(message.m_documentId, true);
        }
        // Pages beyond the document's end show its last page.
        int page = raw > 0xFFFF ? 0xFFFF : static_cast<int>(raw);
        if (!m_sharingHost || m_sharingHost->GetActiveDocument() == document) {
            page = ShowPage(document, page, !noAdvance);
            const int mode = PDGetAppMode();
            if (mode == 1 || mode == 2) {
                RequestPageData(message.m_documentId, static_cast<WORD>(page));
            }
            // What the participant noted on the page comes back on it, unless the host
            // node or a view command decides what is shown.
            if (sender != m_hostNode && message.m_value != 1 && !m_viewCommandSeen) {
                document->ApplyPageEntries(static_cast<unsigned>(page));
            }
            if (!noAdvance) {
                document->NextPage();
                if (m_sharingHost) {
                    m_sharingHost->RefreshAutoAdvance(document);
                }
            }
        } else {
            // Kept for when the document is shown; nothing lies beyond its last page.
            const int count = document->GetPageCount();
            document->GoToPageEx(static_cast<unsigned>(std::clamp(page, 0, count > 0 ? count - 1 : 0)));
        }
        ApplyPageSharingState(document, message);
        return 0;
    }
    case kPageRotate: {
        // The user's undo turns the page back to where it stood before the peer turned it.
        const int count = document->GetPageCount();
        if (count > 0 && message.m_page < static_cast<DWORD>(count)) {
            const int page = static_cast<int>(message.m_page);
            int previous = 0;
            CPDPage* current = document->GetCurrentPage();
            if (current && current->GetHeader() && current->GetPageNumber() == page) {
                previous = current->GetHeader()->GetRotation();
            } else if (std::unique_ptr<CPDPageHeader> read(document->ReadPageHeader(page)); read) {
                previous = read->GetRotation();
            }
            document->PushRotationUndo(message.m_page, previous);
        }
        document->RotatePage(message.m_page, static_cast<int>(message.m_value));
        return 0;
    }
    case kPageAppend:
    case kPageAppendBlank: {
        // The first page of a document that shares no tables: the peers hear so.
        if (message.m_action == kPageAppend && message.m_page == 0) {
            document->PublishDocumentNotice();
        }
        // A document opened from the user's own copy holds its pages already.
        if (message.m_action == kPageAppend && m_sharingHost && m_sharingHost->IsKnownObject(message.m_documentId)) {
            return 0;
        }
        auto header = std::make_unique<CPDPageHeader>();
        const int encodeMask = IsDataEncoded() ? static_cast<int>(message.GetFlags()) : 0;
        if (!header->ReadEx(ar, document, kPDModeByDocument, encodeMask)) {
            PDDebugInfo(message.m_action == kPageAppend
                            ? "Read page header error or page header data error when receive PD_PAGEPDU_ACTION_APPEND"
                            : "Read page header error or page header data error when receive PD_PAGEPDU_ACTION_APPENDBLANK");
            return -1;
        }
        DWORD titleLength = 0;
        if (ar.Read(&titleLength, sizeof titleLength) == sizeof titleLength) {
            PDDebugInfo("Warning ,Read page title size = %d", static_cast<int>(titleLength));
            // 0 and 10000 or more read nothing; a length the block does not hold neither.
            if (titleLength > 0 && titleLength < kDvTitleLimit && titleLength <= static_cast<DWORD>(Remaining(ar))) {
                const std::string title = ReadSessionText(ar, titleLength);
                if (!title.empty()) {
                    document->AddPageTitle(static_cast<int>(message.m_page), title.c_str());
                }
            }
        }
        DWORD blockId = 0;
        if (message.m_action == kPageAppend && ar.Read(&blockId, sizeof blockId) != sizeof blockId) {
            blockId = kNoBlock;
        }
        int page = static_cast<int>(static_cast<WORD>(message.m_page));
        // A slide the presenter left out of the show stays out here too.
        if (document->IsPresentation()) {
            document->SetPageShownFlag(page, (header->m_flags & kPDPageHidden) ? 0 : 1);
        }
        bool fromHost = m_hostNode != kDvNoHostNode && sender == m_hostNode;
        CPDPageEntry* existing = document->FindPageEntry(page);
        // A page held already (told again to a newcomer) is not one more page. The host node's
        // pages are the document's own, except blank pages of a document whose id it gave.
        const bool counts = !fromHost || (message.m_action == kPageAppendBlank && (document->m_flags & kDvGivenIdFlag));
        if (counts && !existing) {
            document->SetPageCount(std::max(document->GetPageCount(), 0) + 1);
        }
        // The blank page is built from the header the entry keeps.
        CPDPageHeader* pageHeader = header.get();
        // A page held blank whose data comes now (sent blank before its block could go) takes
        // the block in its own entry: a second entry would never be found, and the page would
        // stay blank. What the user did with the page (its zoom, its marks) stays.
        const bool fills = existing && message.m_action == kPageAppend && blockId != kNoBlock && blockId != 0 &&
                           (existing->m_blockId == 0 || existing->m_blockId == -1);
        // A blank page told for a page held with its data (received, or on its way) leaves the
        // page as it is: saved blank, it would wipe the data received.
        const bool keeps = existing && message.m_action == kPageAppendBlank && existing->m_blockId != 0 &&
                           existing->m_blockId != -1;
        if (fills) {
            CPDPageHeader* old = existing->m_receivedHeader;
            existing->m_blockId = static_cast<int>(blockId);
            existing->m_received = 0;
            existing->m_left = header->m_left;
            existing->m_top = header->m_top;
            existing->m_right = header->m_right;
            existing->m_bottom = header->m_bottom;
            existing->m_offset = -1;
            existing->m_receivedHeader = header.release();
            // The blank page built from the old header may still be the working page.
            if (CPDPage* working = document->GetWorkingPage(); working && old && working->GetHeader() == old) {
                working->SetHeader(existing->m_receivedHeader, false);
            }
            delete old;
        } else if (!keeps && !document->HasPageEntryForBlock(page, static_cast<int>(blockId))) {
            auto* entry = new (std::nothrow) CPDPageEntry;
            if (entry) {
                entry->m_blockId = static_cast<int>(blockId);
                entry->m_received = message.m_action == kPageAppendBlank ? 1 : 0;
                entry->m_pageNumber = static_cast<WORD>(page);
                entry->m_left = header->m_left;
                entry->m_top = header->m_top;
                entry->m_right = header->m_right;
                entry->m_bottom = header->m_bottom;
                entry->m_offset = -1;
                entry->m_receivedHeader = header.release();
                if (!document->AddPageEntry(entry)) {
                    delete entry;
                    pageHeader = nullptr;
                }
            }
        }
        ApplyPageSharingState(document, message);
        // The host node's pages are the document's own: nobody publishes them again.
        if (fromHost) {
            document->SetPagePublished(page, false);
        }
        StoreOf(document, page);
        if (keeps) {
            return 0;
        }
        if (message.m_action == kPageAppend) {
            if (blockId != kNoBlock && blockId != 0) {
                auto* block = new (std::nothrow) CPDMemBlock;
                if (block) {
                    block->m_blockId = blockId;
                    block->m_documentId = message.m_documentId;
                    AddRequestBlock(block);
                }
                if (!m_channel.IsPlayback()) {
                    PumpOutgoing();
                }
            }
            // The thumbnails, the page list and the host's titles take the page.
            document->NotifyViews(static_cast<CDvViewBase*>(this), kPDEventPageAdded, page);
            const int mode = PDGetAppMode();
            if (mode == 1 || mode == 2) {
                RequestPageData(message.m_documentId, static_cast<WORD>(page));
            }
            return 0;
        }
        document->NotifyViews(static_cast<CDvViewBase*>(this), kPDEventPageAdded, page);
        // A blank page has no data to fetch: it is made here and kept in the page file, so
        // that it loads as any received page does.
        if (auto* blank = pageHeader ? new (std::nothrow) CPDPage(document) : nullptr) {
            document->SetWorkingPage(blank);
            blank->SetHeader(pageHeader, false);
            blank->m_changed = 1;
            document->SaveWorkingPage();
        }
        document->NotifyViews(nullptr, kPDEventCurrentPageReady, page);
        if (CPDDocFonts* fonts = document->GetEmbeddedFonts()) {
            fonts->BuildPendingFonts();
            fonts->DeletePackages();
        }
        return 0;
    }
    default:
        return 0;
    }
}

int CDvRemoteView::OnPageObjectMessage(CPDMemArchive& ar, int) {
    CPDPageObjectPdu message;
    message.Read(ar);
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    if (!document) {
        return 0;
    }
    document->m_changed = 1;
    int page = static_cast<int>(message.m_page);
    switch (message.m_action) {
    case kObjAdd: {
        WORD type = PeekRecordType(ar, document, kPDModeByDocument);
        if (!((type >= kFirstAnnotationType && type <= kLastAnnotationType) || type == kEncodedAnnotationType)) {
            PDDebugInfo("Page object of type %u refused", type);
            return -1;
        }
        // An encoded record carries the annotation; any other, the factory makes the object of
        // the record's type and its record is read after.
        std::unique_ptr<CPDObject> object;
        if (type == kEncodedAnnotationType) {
            object.reset(CPDEncodedAnnoObject::CreateAnnotation(ar, document, kPDModeByDocument));
        } else {
            object.reset(ReadObject(ar, document, kPDModeByDocument));
            if (object && !object->Read(ar, kPDModeByDocument)) {
                PDDebugInfo("Page object of type %u unreadable", type);
                return -1;
            }
        }
        CPDPageObjectStore* store = StoreOf(document, page);
        if (!object || !store) {
            return -1;
        }
        object->SetOwnerId(message.m_owner);
        // The key the sender's store gave it, so that a removal finds it.
        if (message.m_key != 0) {
            object->SetKey(message.m_key);
        }
        if (store->AddObject(object.get())) {
            CPDObject* added = object.release();
            // The views draw it as it comes.
            document->NotifyObjectEvent(kPDEventObjectAdded, store->GetPageNumber(), added);
            // The user can take it back as an addition of its own.
            document->ClearRedo();
            document->PushUndo(kPDUndoAdded, store->GetPageNumber(), added);
        }
        break;
    }
    case kObjRemove:
        if (CPDPageObjectStore* store = document->FindPageObjectStore(page)) {
            if (CPDObject* held = store->FindObject(message.m_key, message.m_owner)) {
                // The user can bring it back.
                document->PushUndo(kPDUndoRemoved, page, held);
                document->ClearRedo();
                document->NotifyObjectEvent(kPDEventObjectRemoved, page, held);
                store->RemoveObject(message.m_key, message.m_owner);
            }
        }
        break;
    case kObjClear:
        if (CPDPageObjectStore* store = document->FindPageObjectStore(page)) {
            store->RemoveAllTables();
        }
        document->NotifyViews(static_cast<CDvViewBase*>(this), kPDEventStoreCleared, page);
        document->ClearRedo();
        document->ClearUndo();
        break;
    case kObjStore:
        if (CPDPageObjectStore* store = document->FindPageObjectStore(page)) {
            store->RemoveAllTables();
            // Flag bit 1: the annotations are encoded records.
            if (message.GetFlags() & kPDPduTrailing1) {
                store->ReadTables(ar, kPDModeByDocument);
                store->ReadLooseObjectsEncoded(ar, kPDModeByDocument);
            } else {
                store->Read(ar, kPDModeByDocument);
                store->ReadLooseObjects(ar, kPDModeByDocument);
            }
        }
        break;
    default:
        break;
    }
    ShowReceivedMarks();
    return 0;
}

void CDvRemoteView::ShowReceivedMarks() {
    // The page on screen shows what was received without waiting for another repaint, and
    // the host's next snapshot says why it changed.
    if (m_app) {
        m_app->SetSnapshotReason(kDvSnapshotMarks);
    }
    if (m_sharingHost) {
        m_sharingHost->InvalidateMainView();
    }
}

int CDvRemoteView::OnLooseObjectMessage(CPDMemArchive& ar, int) {
    CPDLooseObjectPdu message;
    message.Read(ar);
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    if (!document) {
        return 0;
    }
    int page = static_cast<int>(message.m_page);
    switch (message.m_action) {
    case kLooseAdd: {
        WORD type = PeekRecordType(ar, document, kPDModeByDocument);
        std::unique_ptr<CPDObject> object;
        if (type == kEncodedAnnotationType) {
            object.reset(CPDEncodedAnnoObject::CreateAnnotation(ar, document, kPDModeByDocument));
        } else {
            // Whatever the record says, a participant's own mark is a pointer.
            object.reset(new (std::nothrow) CPDAnnoPointer);
            if (object) {
                object->SetDocument(document);
                object->AttachDocument(document);
            }
            if (object && !object->Read(ar, kPDModeByDocument)) {
                object.reset();
            }
        }
        CPDPageObjectStore* store = StoreOf(document, page);
        if (!object || !store) {
            return 0;
        }
        object->SetOwnerId(message.m_owner);
        if (message.m_key != 0) {
            object->SetKey(message.m_key);
        }
        store->RemoveLooseObjectOfBlock(message.m_owner);
        if (store->AddLooseObject(object.get())) {
            document->NotifyObjectEvent(kPDEventObjectAdded, store->GetPageNumber(), object.release());
        }
        break;
    }
    case kLooseRemove:
        if (CPDPageObjectStore* store = document->FindPageObjectStore(page)) {
            // The views hear of it while it is still there to be taken off the screen.
            if (CPDObject* held = store->FindLooseObject(message.m_key, message.m_owner)) {
                document->NotifyObjectEvent(kPDEventObjectRemoved, page, held);
                store->RemoveLooseObject(message.m_key, message.m_owner);
            }
        }
        break;
    case kLooseClear:
        for (int i = 0; i < document->GetPageObjectStoreCount(); ++i) {
            document->GetPageObjectStore(i)->RemoveAllLooseObjects();
        }
        document->NotifyViews(static_cast<CDvViewBase*>(this), kPDEventLooseCleared, 0);
        document->ClearRedo();
        document->ClearUndo();
        break;
    default:
        break;
    }
    ShowReceivedMarks();
    return 0;
}

int CDvRemoteView::OnTableListMessage(CPDMemArchive& ar) {
    CPDTableListPdu message;
    message.Read(ar);
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    if (!document || (m_sharingHost && m_sharingHost->IsKnownObject(message.m_documentId))) {
        return 0;
    }
    constexpr int kPairSize = 6;
    // The count is the peer's: the pairs must all be in the block.
    if (static_cast<int>(message.m_count) * kPairSize > Remaining(ar)) {
        PDDebugInfo("Table list of %u pairs in %d bytes dropped", message.m_count, Remaining(ar));
        return 0;
    }
    bool added = false;
    for (int i = 0; i < message.m_count; ++i) {
        WORD table = 0;
        DWORD dataId = 0;
        ar.Read(&table, sizeof table);
        ar.Read(&dataId, sizeof dataId);
        if (dataId == 0 || document->HasPendingTable(static_cast<short>(table), static_cast<int>(dataId))) {
            continue;
        }
        document->AddPendingTable(new PDPendingTable{table, dataId, 0});
        auto* block = new (std::nothrow) CPDMemBlock;
        if (block) {
            block->m_blockId = dataId;
            block->m_documentId = message.m_documentId;
            added = AddRequestBlock(block) != 0 || added;
        }
    }
    if (added) {
        PumpOutgoing();
    }
    return 0;
}

int CDvRemoteView::OnPresenterMessage(CPDMemArchive& ar, DWORD sender) {
    CPDPresenterPdu message;
    message.Read(ar);
    if (message.m_first != 0 || message.m_node == 0) {
        return 0;
    }
    // The host node, the presenter, or a node that names itself may say who presents.
    bool allowed = FromHostOrPresenter(sender) || message.m_node == sender;
    if (!allowed) {
        PDDebugInfo("Presenter change to %u from node %u dropped", message.m_node, sender);
        return 0;
    }
    if (CPDClientInfo* old = GetParticipant(m_presenterNode)) {
        old->SetKind(kPDClientAttendee);
    }
    m_presenterNode = message.m_node;
    if (CPDClientInfo* now = GetParticipant(m_presenterNode)) {
        now->SetKind(kPDClientPresenter);
    }
    return 0;
}

void CDvRemoteView::ResetRemotePrint() {
    g_remotePrint = 0;
    g_refusalShowing = false;
}

int CDvRemoteView::SharedDataReceived(uint32_t, uint32_t dataId, MBMEMHANDLE handle, uint32_t status) {
    if (status != 0) {
        return 0;
    }
    CDvSharingScope scope(this);
    std::vector<CPDDocBase*> documents;
    if (m_document) {
        documents.push_back(m_document);
    }
    if (m_sharingHost) {
        for (CPDDocBase* document : m_sharingHost->GetOpenDocuments()) {
            documents.push_back(document);
        }
    }
    // The first document waiting for the block stores its bytes; without bytes the page
    // waiting for it is only marked.
    bool taken = false;
    for (CPDDocBase* base : documents) {
        auto* document = dynamic_cast<CPDDocument*>(base);
        if (document && handle && (document->OnBlockDataReceived(static_cast<int>(dataId), handle) & kPDBlockStored)) {
            break;
        }
        for (int i = 0; document && !handle && !taken && i < document->GetPageEntryCount(); ++i) {
            CPDPageEntry* entry = document->GetPageEntry(i);
            if (!entry->m_received && static_cast<DWORD>(entry->m_blockId) == dataId) {
                entry->m_received = 1;
                taken = true;
            }
        }
        if (taken) {
            break;
        }
    }
    if (PDIsRemotePrinting()) {
        CheckRemotePrint();
    }
    return 0;
}

void CDvRemoteView::CheckRemotePrint() {
    if (g_remotePrint != 1 || m_requestBlocks.GetSize() != 0) {
        return;
    }
    if (!m_remotePrintingSupport) {
        if (!g_refusalShowing) {
            g_remotePrint = 0;
            g_refusalShowing = true;
            PDMessageBoxIdCaption(kRemotePrintRefusedId, kRemotePrintCaptionId, MB_OK | MB_ICONINFORMATION);
            g_refusalShowing = false;
        }
        return;
    }
    PDDebugInfo("TTTest, Queues' condition is satisfied");
    CPDDocument* document = GetCurrentDocument();
    if (!document) {
        return;
    }
    // The pages print with their objects: every object table must be here first.
    PDDebugInfo("RP, sharingobjcount is %d", static_cast<int>(document->GetPendingTableCount()));
    for (int i = 0; i < document->GetPendingTableCount(); ++i) {
        const PDPendingTable* table = document->GetPendingTable(i);
        if (table && !table->received) {
            PDDebugInfo("RP, bsPrintFlag = %d, caused by Item %d ", 0, i);
            return;
        }
    }
    PDDebugInfo("RP, pageItemCount is %d", document->GetPageEntryCount());
    for (int i = 0; i < document->GetPageEntryCount(); ++i) {
        if (!document->GetPageEntry(i)->m_received) {
            PDDebugInfo("RP, bpPrintFlag = %d, caused by Item %d ", 0, i);
            return;
        }
    }
    if (!IsPresenting()) {
        g_remotePrint = 0;
        if (m_sharingHost) {
            m_sharingHost->PrintDocument();
        }
    }
}
