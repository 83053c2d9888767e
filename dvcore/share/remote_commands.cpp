// Received messages the application acts on: the document list, the timed advance, the
// remote pointer and page objects' value sets.
#include "../app/host_callback.h"
#include "../document/document.h"
#include "../model/archive.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

constexpr BYTE kCmdAdvanceStarted = 1;
constexpr BYTE kCmdPointerShown = 1;
constexpr BYTE kCmdPointerHidden = 3;
constexpr int kCmdHostAdvanceStarted = 13;
constexpr int kCmdHostAdvanceStopped = 14;

}  // namespace

int CDvRemoteView::OnDocumentListMessage(CPDMemArchive& ar) {
    CPDDocumentListPdu message;
    if (message.Read(ar) && m_sharingHost) {
        m_sharingHost->ApplyDocumentTitles(message.m_documents);
    }
    return 0;
}

int CDvRemoteView::OnAutoAdvanceMessage(CPDMemArchive& ar) {
    CPDAutoAdvancePdu message;
    if (!message.Read(ar)) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    if (document) {
        ApplySharingState(document, message.m_sharingFlags, 0);
    }
    const bool running = message.m_action == kCmdAdvanceStarted && document;
    if (m_sharingHost) {
        m_sharingHost->SetAutoAdvance(message.m_documentId, running);
    }
    if (running) {
        DWORD settings[2] = {message.m_setting2, message.m_setting1};
        PDCallHost(0, kCmdHostAdvanceStarted, message.m_documentId, reinterpret_cast<DWORD_PTR>(settings));
    } else {
        PDCallHost(0, kCmdHostAdvanceStopped, message.m_documentId, 0);
    }
    return 0;
}

int CDvRemoteView::OnPointerMessage(CPDMemArchive& ar) {
    CPDPointerPdu message;
    if (!message.Read(ar) || !m_sharingHost) {
        return 0;
    }
    CPDDocBase* active = m_sharingHost->GetActiveDocument();
    if (!active) {
        return 0;
    }
    const bool shownHere = static_cast<DWORD>(active->GetDocumentId()) == message.m_documentId &&
                           static_cast<DWORD>(active->GetCurrentPageNumber()) == message.m_page;
    if (message.m_action == kCmdPointerShown && shownHere) {
        m_sharingHost->SyncRemotePointer(message.m_documentId, message.m_page, static_cast<int>(message.m_x),
                                         static_cast<int>(message.m_y), true);
    } else if (message.m_action == kCmdPointerHidden) {
        m_sharingHost->SyncRemotePointer(message.m_documentId, message.m_page, -1, -1, false);
    }
    return 0;
}

int CDvRemoteView::ReceiveObjectPdu(CPDMemArchive& ar, bool fromHost) {
    CPDObjectPdu message;
    if (!message.Read(ar)) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_b));
    // The page is the peer's: it must be one of the document's.
    if (document && m_sharingHost && static_cast<long long>(message.m_a) < document->GetPageCount()) {
        m_sharingHost->OnRemoteObject(document, message, fromHost);
    }
    return 0;
}
