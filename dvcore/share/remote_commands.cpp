// Received messages the application acts on: the document list, the timed advance, the
// remote pointer and page objects' value sets.
#include "../document/document.h"
#include "../document/page.h"
#include "../model/archive.h"
#include "pdu.h"
#include "remote_view.h"

namespace {

constexpr BYTE kCmdAdvanceStarted = 1;
constexpr BYTE kCmdPointerShown = 1;
constexpr BYTE kCmdPointerHidden = 3;
enum : BYTE {
    kCmdRewind = 8,
    kCmdPending = 9,
    kCmdFromHost = 10,
    kCmdStep = 11,
    kCmdEntryRecord = 12,
    kCmdEntries = 13,
};
// Same number as kCmdFromHost: the entry for a pending page is noted under 10, not under
// kCmdPending's own 9.
constexpr BYTE kCmdPendingType = 10;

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
    // An advance for a document that is not open still reaches the host below, but as not running,
    // whatever action was sent.
    const bool running = message.m_action == kCmdAdvanceStarted && document;
    if (m_sharingHost) {
        m_sharingHost->SetAutoAdvance(message.m_documentId, running, message.m_setting1, message.m_setting2);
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
    // Document and page must both match: a pointer for page 4 while page 3 is current neither
    // moves nor hides the one shown.
    const bool shownHere = static_cast<DWORD>(active->GetDocumentId()) == message.m_documentId &&
                           static_cast<DWORD>(active->GetCurrentPageNumber()) == message.m_page;
    if (message.m_action == kCmdPointerShown && shownHere) {
        m_sharingHost->SyncRemotePointer(message.m_documentId, message.m_page, static_cast<int>(message.m_x),
                                         static_cast<int>(message.m_y), true);
    } else if (message.m_action == kCmdPointerHidden) {
        // Hiding does not depend on shownHere, so a pointer can still be taken away after the page
        // or the document has changed; -1, -1 stand in for a position.
        m_sharingHost->SyncRemotePointer(message.m_documentId, message.m_page, -1, -1, false);
    }
    return 0;
}

int CDvRemoteView::ReceiveObjectPdu(CPDMemArchive& ar, bool fromHost) {
    CPDObjectPdu message;
    if (!message.Read(ar)) {
        return 0;
    }
    // In this message m_b is the document's id and m_a the page.
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_b));
    // The page is the peer's: it must be one of the document's.
    if (document && m_sharingHost && static_cast<long long>(message.m_a) < document->GetPageCount()) {
        m_sharingHost->OnRemoteObject(document, message, fromHost);
    }
    return 0;
}

// Two commands finish inside the switch. The others go on to the common part after it, which notes
// steps in the document first and then decides whether the host hears of the command.
int CDvRemoteView::OnPageCommandMessage(CPDMemArchive& ar, DWORD sender) {
    CPDPageCommandPdu message;
    if (!message.Read(ar)) {
        return 0;
    }
    auto* document = dynamic_cast<CPDDocument*>(FindDocument(message.m_documentId));
    // The page is the peer's: it must be one of the document's.
    if (!document || static_cast<long long>(message.m_page) >= document->GetPageCount()) {
        return 0;
    }
    // The check above compared the widened value, so an unsigned 0xFFFFFFFF counted as 4294967295
    // and was refused, not taken as -1; what passes fits an int.
    const int page = static_cast<int>(message.m_page);
    const bool fromHost = sender == m_hostNode;
    switch (message.m_action) {
    case kCmdPending:
        document->SetPendingPage(page, static_cast<int>(message.m_a), message.m_b);
        document->UpdateUserEntry(page, message.m_a, static_cast<int>(message.m_b), kCmdPendingType, 0, 1);
        // The page's steps start over from the pending one: the steps noted before go.
        document->RemoveUserEntries(page, true, 0);
        if (m_sharingHost) {
            m_sharingHost->OnPageCommand(document, message, fromHost);
        }
        return 0;
    case kCmdRewind:
        if (CPDPage* loaded = document->LoadPage(page, false)) {
            loaded->RewindBuilds(document->GetActiveView());
        }
        return 0;
    default:
        break;
    }
    const BYTE action = message.m_action;
    const bool shown = page == document->GetCurrentPageNumber();
    if (action == kCmdEntries) {
        // While this is set, activations and page shows do not bring back the user's noted entries
        // through ApplyPageEntries; clearing it lets later ones do so.
        m_viewCommandSeen = 0;
        if (message.m_c == kCmdEntries) {
            document->RememberUserEntry(page);
        }
    } else if (action == kCmdStep || (action == kCmdFromHost && !fromHost)) {
        // A kCmdFromHost sent by the host node itself is not noted here, yet it is still forwarded
        // below.
        document->UpdateUserEntry(page, message.m_a, static_cast<int>(message.m_b), action, 1, 0);
    }
    // What the view performs, and the entry records the document keeps with it.
    if (m_sharingHost && (shown || action == kCmdFromHost || action == kCmdEntryRecord || action == kCmdEntries)) {
        // With page 2 current, a kCmdStep for page 5 is only noted in the document, while a
        // kCmdEntryRecord for page 5 still reaches the host.
        m_sharingHost->OnPageCommand(document, message, fromHost);
    }
    return 0;
}
