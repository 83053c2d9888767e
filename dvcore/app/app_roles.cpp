// Roles and privileges the host hands the application, document visibility, and switching
// and closing documents.
#include <algorithm>
#include <vector>

#include "../document/document.h"
#include "../model/log.h"
#include "../share/document_nodes.h"
#include "../share/node.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "file_dialogs.h"
#include "frames.h"
#include "view_base.h"

namespace {
constexpr DWORD kAttendeeViewBits = 0x100 | 0x200;
constexpr int kEventRoleChanged = 10022;
constexpr int kEventBecamePresenter = 10305;
constexpr int kEventPresenterPage = 10300;
constexpr int kEventPageShown = 10001;
constexpr int kEventDocumentClosing = 10301;
constexpr int kEventPanelistVisibility = 10123;
constexpr int kEventWhiteboardShown = 10133;
constexpr int kEventFullScreenDocument = 10110;
constexpr int kEventPageListShowSelection = 50011;
// The sharing view's notices of the presenter's full-screen show: shown, not shown.
constexpr int kEventFullScreenShown = 10007;
constexpr int kEventFullScreenHidden = 10021;
// Host messages to the container: a shared document closed, the active document changed,
// the number of shared documents.
constexpr UINT kMessageSharedClosed = 1042;
constexpr UINT kMessageSharedCount = 1044;
constexpr int kDefaultViewMode = 2;

// The visible and enabled state as the host hears it.
DWORD VisibilityState(CPDDocBase* document) {
    return (document->State().m_visible ? 1u : 0u) | (document->State().m_enabled ? 2u : 0u);
}
}  // namespace

void CDvApp::ReportState() {
    if (m_activeDocument) {
        PDSlideInfo record = {};
        const DWORD id = static_cast<DWORD>(m_activeDocument->GetDocumentId());
        GetDocumentState(id, &record);
        CallHost(1, 65, static_cast<DWORD_PTR>(id), reinterpret_cast<DWORD_PTR>(&record));
    }
}

int CDvApp::ComputeViewMode() const {
    return m_presenter || m_host || m_panelist ? m_viewMode : kDefaultViewMode;
}

void CDvApp::RecomputeViewMode() { ApplyFrameViewMode(ComputeViewMode()); }

void CDvApp::ApplyFrameViewMode(int mode) {
    if (mode == m_frameViewMode) {
        return;
    }
    m_frameViewMode = mode;
    CDvFrame* frame = m_fullScreenFrame && m_fullScreenFrame->HasWindow() ? m_fullScreenFrame : m_mainFrame;
    if (frame) {
        frame->RouteEvent(kDvEventViewModeChanged, mode);
    }
}

void CDvApp::AnnounceCurrentPage(CPDDocBase* document) {
    if (!document || CDvRemoteView::IsSpecialDocument(static_cast<DWORD>(document->GetDocumentId()))) {
        return;
    }
    const int page = document->GetCurrentPageNumber();
    PDDebugInfo("Announce page %d of document %x", page, static_cast<unsigned>(document->GetDocumentId()));
    CDvRemoteView* view = GetRemoteView();
    if (!view || page < 0) {
        return;
    }
    // The page's data is announced afresh, and the participants are told the page again:
    // those that could not follow meanwhile show it now.
    view->GetLastAnnouncedPage() = CDvPageRef{};
    view->SendPresenterPage(static_cast<DWORD>(document->GetDocumentId()), page);
}

void CDvApp::SetPresenter(int presenter) {
    if (PDIsRemotePrinting() && presenter && !m_presenter) {
        RouteEvent(kDvEventCapturePrinter, 0);
    }
    PDDebugInfo("SetPresenter bPresenter=%d", presenter);
    // The shared tree hears every call, a repeated one too: its nodes keep their own roles.
    if (CPDNodeBase* root = GetRootNode()) {
        root->OnSetPresenter(presenter == 1);
    }
    presenter = presenter ? 1 : 0;
    if (presenter == m_presenter) {
        return;
    }
    if (auto* document = dynamic_cast<CPDDocument*>(m_activeDocument)) {
        document->SetPresenter(presenter != 0);
    }
    m_presenter = presenter;
    m_context.m_presenter = presenter;
    if (presenter) {
        if (CDvRemoteView* view = GetRemoteView()) {
            // A viewer that followed the show tells the others whether it goes on full screen.
            auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
            if (document && document->GetFollowFlag()) {
                const bool visible = m_fullScreenFrame && m_fullScreenFrame->HasWindow();
                view->OnDocumentEvent(visible ? kEventFullScreenShown : kEventFullScreenHidden, visible ? 1 : 0);
            }
            view->OnDocumentEvent(kEventBecamePresenter, 0);
        }
    } else {
        m_context.m_event10328Value = 1;
    }
    RecomputeViewMode();
    if (m_advance.active && presenter) {
        CallHost(0, 14, m_advanceDocument, 0);
        ShareAdvanceState(0, 0, 0);
        m_advanceDocument = 0;
        m_advance.active = false;
    }
    ReportState();
}

void CDvApp::SetHost(int host) {
    PDDebugInfo("SetHost bHost=%d", host);
    host = host ? 1 : 0;
    if (host == m_host) {
        return;
    }
    m_host = host;
    if (m_mainFrame) {
        RecomputeViewMode();
    }
}

void CDvApp::SetPanelist(int panelist) {
    panelist = panelist ? 1 : 0;
    if (panelist == m_panelist) {
        return;
    }
    m_panelist = panelist;
    if (m_visibilityMode) {
        ApplyVisibility();
    }
}

void CDvApp::SetSessionCtrlInfo(DWORD presenterMask, DWORD attendeeMask) {
    if (!TakeHostMasks(presenterMask, attendeeMask)) {
        return;
    }
    PDDebugInfo("SetSessionCtrlInfo, dwPresenter=%x, dwAttendee=%x", static_cast<unsigned>(presenterMask),
                static_cast<unsigned>(attendeeMask));
    if (!m_activeDocument) {
        return;
    }
    if (presenterMask == PDGetPrivilegeMask(1) && attendeeMask == PDGetPrivilegeMask(0)) {
        return;
    }
    DWORD oldAttendee = PDGetPrivilegeMask(0);
    for (int presenter : {1, 0}) {
        PDSetPrivilege(presenter, kPDPrivilegeAll, 0);
        PDSetPrivilege(presenter, presenter ? presenterMask : attendeeMask, 1);
    }
    m_activeDocument->NotifyViews(nullptr, kEventRoleChanged, 0);
    if (auto* frame = dynamic_cast<CDvMainFrame*>(m_mainFrame);
        frame && frame->IsThumbnailPaneOn() && !HasPrivilege(kPDPrivilegePageList)) {
        frame->SetThumbnailPane(false);
        frame->RecalcLayout();
        RouteEvent(kDvEventLayout, m_activeDocument->GetDocumentId());
    }
    if (!PDHasPrivilege(0, kPDPrivilegeOpen)) {
        CloseDialogs(nullptr, true);
    }
    DWORD removed = oldAttendee & ~attendeeMask & kAttendeeViewBits;
    if (m_presenter && removed) {
        m_activeDocument->NotifyViews(nullptr, kEventPresenterPage, m_activeDocument->GetDocumentId());
        AnnounceCurrentPage(m_activeDocument);
    }
    m_context.m_event10328Value = 0;
    if (!HasPrivilege(kPDPrivilegePrint)) {
        EndActiveDialog();
    }
    if (attendeeMask & kPDPrivilegeGrantImport) {
        m_attendeeImport = 1;
    } else if (attendeeMask & kPDPrivilegeRevokeImport) {
        m_attendeeImport = 0;
    }
    ReportState();
}

int CDvApp::SetNodeName(const char* name) {
    PDDebugInfo("Set Node Name:%s", name ? name : "");
    if (!name) {
        return 0;
    }
    m_nodeName.assign(name, strnlen(name, MAX_PATH));
    return 1;
}

void CDvApp::ApplyVisibilityTo(CPDDocBase* document, size_t index) {
    if (!m_visibilityMode || !document) {
        return;
    }
    bool shared = index < static_cast<size_t>(std::max(m_sharedDocumentCount, 0));
    if (m_panelist && shared) {
        document->State().SetVisible(false);
    } else if (!m_panelist && !shared) {
        document->State().SetEnabled(false);
    }
}

void CDvApp::ReportNewVisibility(CPDDocBase* document) {
    // A new document starts visible and enabled: anything else is the mode's change.
    if (m_visibilityMode && document && (!document->State().m_visible || !document->State().m_enabled)) {
        CallHost(0, 201, static_cast<DWORD_PTR>(document->GetDocumentId()), VisibilityState(document));
    }
}

void CDvApp::ApplyVisibility() {
    if (!m_visibilityMode) {
        return;
    }
    size_t shared = static_cast<size_t>(std::max(m_sharedDocumentCount, 0));
    bool anyChanged = false;
    for (size_t index = 0; index < m_documents.size(); ++index) {
        CPDDocBase* document = m_documents[index];
        bool changed;
        if (m_panelist) {
            changed = index < shared ? document->State().SetVisible(false) : document->State().SetEnabled(true);
        } else {
            changed = index < shared ? document->State().SetVisible(true) : document->State().SetEnabled(false);
        }
        if (changed) {
            anyChanged = true;
            CallHost(0, 201, static_cast<DWORD_PTR>(document->GetDocumentId()), VisibilityState(document));
        }
    }
    if (m_panelist) {
        if (m_mainFrame) {
            m_mainFrame->RouteEvent(kEventPanelistVisibility, 0);
        }
    } else {
        CPDDocBase* target = shared > 0 && shared <= m_documents.size() ? m_documents[shared - 1] : m_whiteboard;
        if (target) {
            SwitchToDocument(static_cast<DWORD>(target->GetDocumentId()), false);
            // The switch reported is the one made: a received activation that waited for it
            // may show its own document instead.
            if (m_activeDocument) {
                CallHost(0, 3, static_cast<DWORD_PTR>(static_cast<DWORD>(m_activeDocument->GetDocumentId())), 0);
            }
        }
        RecomputeViewMode();
    }
    if (anyChanged && m_activeDocument == m_whiteboard) {
        if (CDvViewBase* page = GetPageView()) {
            page->Invalidate();
        }
    }
}

void CDvApp::SetSharedDocumentCount(int count) {
    m_sharedDocumentCount = count;
    if (!m_documents.empty()) {
        ApplyVisibility();
    }
}

void CDvApp::SetDocumentVisibilityMode(int on) {
    on = on ? 1 : 0;
    if (on == m_visibilityMode) {
        return;
    }
    m_visibilityMode = on;
    if (on) {
        m_sharedDocumentCount = static_cast<int>(m_documents.size());
        if (m_presenter) {
            SendContainer(kMessageSharedCount, 0, m_sharedDocumentCount);
        }
        if (m_panelist && m_context.GetOnlineMode()) {
            for (CPDDocBase* document : m_documents) {
                if (document->State().SetVisible(false)) {
                    CallHost(0, 201, static_cast<DWORD_PTR>(document->GetDocumentId()), VisibilityState(document));
                }
            }
            if (m_whiteboard) {
                SwitchToDocument(static_cast<DWORD>(kDvWhiteboardId), false);
            }
        }
        if ((m_presenter || m_host) && m_advanceDocument) {
            AnnounceCurrentPage(FindDocument(m_advanceDocument));
        }
    } else {
        for (CPDDocBase* document : m_documents) {
            bool changed = document->State().SetEnabled(true);
            changed = document->State().SetVisible(true) || changed;
            if (changed) {
                CallHost(0, 201, static_cast<DWORD_PTR>(document->GetDocumentId()), VisibilityState(document));
            }
        }
        if (m_presenter) {
            AnnounceCurrentPage(m_activeDocument);
        }
    }
    if (m_activeDocument == m_whiteboard) {
        if (CDvViewBase* page = GetPageView()) {
            page->Invalidate();
        }
    }
}

void CDvApp::AttachViews(CPDDocBase* document) {
    // A hidden document is not shown: the views keep the one they show. No document (the
    // one shown is going away) and the quick-start document, which may be active unseen,
    // are taken as they are.
    const bool asIs = !document || static_cast<DWORD>(document->GetDocumentId()) == static_cast<DWORD>(kDvQuickStartId);
    for (CPDBase* view : GetViews()) {
        auto* shown = static_cast<CDvViewBase*>(view);
        if (asIs) {
            shown->m_document = document;
        } else {
            shown->SetDocument(document);
        }
    }
}

void CDvApp::ShowPageScrollBars(bool show) {
    if (CDvViewBase* page = GetPageView()) {
        page->ShowScrollBar(kDvHorizontalBar, show);
        page->ShowScrollBar(kDvVerticalBar, show);
    }
}

void CDvApp::ShowSpecialDocument(DWORD previousId, CPDDocBase* document) {
    const auto id = static_cast<DWORD>(document->GetDocumentId());
    if (m_presenter) {
        document->NotifyViews(nullptr, kEventPresenterPage, static_cast<int>(id));
    }
    if (previousId && m_fullScreenFrame && m_fullScreenFrame->HasWindow()) {
        m_fullScreenFrame->RouteEvent(kEventFullScreenDocument, static_cast<int>(previousId));
    }
    RouteEvent(kDvEventLayout, static_cast<int>(id));
    // The whiteboard is shown in the default mode whatever the role.
    if (document == m_whiteboard) {
        ApplyFrameViewMode(kDefaultViewMode);
        ReportState();
    }
    OnEvent(kEventWhiteboardShown, 0);
}

bool CDvApp::SwitchToDocument(DWORD id, bool report) {
    if (GetCurrentToolType() == 3) {
        m_toolSet.SelectNone();
    }
    CPDDocBase* document = FindDocument(id);
    // While a switch is under way the document shown is the one being left: asking for it
    // again takes it back.
    if (document && document == m_activeDocument && !m_switchingFrom) {
        CallHost(3, 106, 0, CanEditActiveDocument() ? 1 : 0);
        return true;
    }
    // A dialog opened for the document left would act on the one shown next. The document
    // left keeps printing out of sight; its progress returns with it.
    if (m_activeDocument) {
        CloseDialogs(nullptr, true);
    }
    if (auto* leaving = dynamic_cast<CPDDocument*>(m_activeDocument)) {
        leaving->ShowProgressWindow(false);
    }
    StopAutoAdvance(m_activeDocument);
    if (!document) {
        // Nothing to switch to: the host still hears what stays shown.
        if (CDvRemoteView* remote = GetRemoteView(); m_presenter && remote && remote->IsApplying()) {
            remote->DeferEvent(kEventPresenterPage);
        }
        // A switch under way reports what it shows.
        if (!m_switchingFrom) {
            ReportSwitchEnd(m_activeDocument);
        }
        return false;
    }
    CPDDocBase* previous = m_activeDocument;
    // A switch the host makes from a later call-out of this one (the state reports, the
    // layout, the (0,3) itself) shows and reports its own document: this one says no more.
    const unsigned endedBefore = m_switchEnds;
    const auto endedElsewhere = [&] { return m_switchEnds != endedBefore && !Shows(id); };
    bool special = CDvRemoteView::IsSpecialDocument(id);
    // The host asked, in this switch's wait, for the document it shows.
    bool hostAskedShown = false;
    if (special) {
        // Asked while another switch is under way: it waits as that switch's successor,
        // the last one asked wins.
        if (m_switchingFrom) {
            SetPendingActive(document);
            return true;
        }
        // The document left lets go of its page-data window and font engine while the
        // whiteboard is shown; both are made again when it comes back.
        if (auto* left = dynamic_cast<CPDDocument*>(previous)) {
            left->ReleaseCaches();
        }
        m_activeDocument = document;
        AttachViews(document);
        ShowSpecialDocument(previous ? static_cast<DWORD>(previous->GetDocumentId()) : 0, document);
    } else {
        // The sharing view ignores events while it applies received data: the activation
        // waits in it until it is done.
        CDvRemoteView* remote = GetRemoteView();
        if (m_presenter && remote && remote->IsApplying()) {
            remote->DeferEvent(kEventPresenterPage);
        }
        // Activated as any other way: what the user was doing on the document left ends
        // there, and the host hears of the new document.
        const DWORD previousId = previous ? static_cast<DWORD>(previous->GetDocumentId()) : 0;
        if (!m_switchingFrom) {
            m_pendingReported = false;
        }
        const unsigned ended = m_switchEnds;
        SetActiveDocument(document, false);
        // Asked while another switch is under way: that switch shows and reports the
        // document that wins; the one being left is not touched here.
        if (m_switchingFrom) {
            if (report && m_pendingActive == document) {
                m_pendingReported = true;
            }
            return true;
        }
        hostAskedShown = m_pendingReported;
        m_pendingReported = false;
        // A switch asked for while the document left asked for its page goes on with the
        // document shown now.
        if (m_activeDocument != document) {
            // The host switched on from the activation's report: that switch showed and
            // reported the document shown now.
            if (m_switchEnds != ended) {
                return true;
            }
            if (!m_activeDocument) {
                ReportSwitchEnd(nullptr);
                return true;
            }
            document = m_activeDocument;
            id = static_cast<DWORD>(document->GetDocumentId());
            if (CDvRemoteView::IsSpecialDocument(id)) {
                // The document left may have been closed meanwhile: found again by its id.
                // A closed one has no show to leave, as when it was closed before the switch;
                // nor has the whiteboard that was shown all along, whose show goes on.
                CPDDocBase* left = FindDocument(previousId);
                const bool back = id == previousId;
                if (!back) {
                    if (auto* file = dynamic_cast<CPDDocument*>(left)) {
                        file->ReleaseCaches();
                    }
                }
                ShowSpecialDocument(left && !back ? previousId : 0, document);
                if (!endedElsewhere()) {
                    ReportSwitchEnd(m_activeDocument);
                }
                return true;
            }
        }
        // The document shown starts with its page-data window spilled and its font engine
        // made afresh: what the previous document filled stays out of its way.
        if (auto* shown = dynamic_cast<CPDDocument*>(document)) {
            shown->ReleaseCaches();
            shown->FontRendererState();
            // What the others did on its page while another document was shown reaches it now.
            if (report && shown->GetCurrentPageIndex() >= 0) {
                shown->ApplyPageEntries(static_cast<unsigned>(shown->GetCurrentPageIndex()));
            }
        }
        // The presenter's switch goes out: the activation where the others cannot follow the
        // page alone, and the page shown.
        if (auto* shown = dynamic_cast<CPDDocument*>(document); shown && shown->IsPresenter()) {
            const bool advancing = document == FindDocument(m_advanceDocument) && m_advance.active;
            const bool describing = remote && remote->IsRecordingChannelOn();
            if (!shown->GetCurrentPage() || advancing || describing) {
                document->NotifyViews(nullptr, kEventPresenterPage, static_cast<int>(id));
            }
            document->NotifyViews(nullptr, kEventPageShown, shown->GetCurrentPageNumber());
        }
        if (IsFullScreenViewVisible()) {
            // The show goes on with this document: its own view state is what comes back at
            // the show's end, and the show's frame holds it from now on.
            auto* shown = dynamic_cast<CPDDocument*>(document);
            auto* show = dynamic_cast<CDvFullScreenFrame*>(m_fullScreenFrame);
            if (previous && previous != m_whiteboard && shown) {
                m_viewState = {shown->GetZoomAnchorX(), shown->GetZoomAnchorY(), shown->GetZoom(), shown->m_fitMode};
                if (show) {
                    show->m_document = id;
                    show->m_savedView = true;
                }
            }
            m_context.m_presentationMode = 2;
            RouteLayout(id, m_context.m_presentationMode);
        } else {
            RouteEvent(kDvEventLayout, static_cast<int>(id));
        }
        // The page list shown beside the page brings its selection into sight again, unless
        // the host closed the document, or showed another, from a report of the layout. Told
        // by its id: a document made meanwhile may take the place the closed one left.
        for (CPDBase* base : GetViews()) {
            auto* view = static_cast<CDvViewBase*>(base);
            if (Shows(id) && view->m_viewKind == kDvSortViewKind && view->m_hWnd) {
                view->OnEvent(kEventPageListShowSelection, m_activeDocument->GetCurrentPageNumber());
            }
        }
        RecomputeViewMode();
        ReportState();
        FocusActiveFrame();
    }
    if (endedElsewhere()) {
        return true;
    }
    // A document closed, or left for another, from a call-out is not reported as switched to.
    if ((report || hostAskedShown) && m_context.GetOnlineMode() && !special && Shows(id)) {
        CallHost(0, 3, id, 0);
        if (endedElsewhere()) {
            return true;
        }
    }
    ReportSwitchEnd(m_activeDocument);
    return true;
}

bool CDvApp::ClearDocument(DWORD id, bool report) {
    SetSnapshotReason(1);
    CPDDocBase* document = id ? FindDocument(id) : m_activeDocument;
    StopAutoAdvance(m_activeDocument);
    if (!document || document == m_whiteboard) {
        return false;
    }
    if (document == m_quickStart) {
        document->State().SetShareFlags(false);
        CallHost(0, 201, static_cast<DWORD_PTR>(kDvQuickStartId), VisibilityState(document));
        if (m_activeDocument == document) {
            m_activeDocument = nullptr;
        }
        if (document == m_pendingActive) {
            m_pendingActive = nullptr;
            m_pendingClosed = true;
        }
        for (CPDBase* view : GetViews()) {
            if (static_cast<CDvViewBase*>(view)->m_document == document) {
                static_cast<CDvViewBase*>(view)->m_document = nullptr;
            }
        }
        m_quickStart = nullptr;
        DeleteLater(m_quickStartOwner.release());
        CallHost(0, 11, static_cast<DWORD_PTR>(kDvQuickStartId), 0);
        return true;
    }
    id = static_cast<DWORD>(document->GetDocumentId());
    RemoveTabItem(id);
    CloseDialogs(nullptr, true);
    if (report) {
        document->NotifyViews(nullptr, kEventDocumentClosing, static_cast<int>(id));
    }
    bool wasActive = document == m_activeDocument;
    if (wasActive) {
        m_activeDocument = nullptr;
    }
    if (document == m_pendingActive) {
        m_pendingActive = nullptr;
        m_pendingClosed = true;
    }
    // A document closed while it loads (a print job under way) ends its load, and the
    // import component hears the document end it would have heard at the job's end.
    if (auto* file = dynamic_cast<CPDDocument*>(document); file && file->IsLoading()) {
        file->EndLoad();
        if (m_importComponent) {
            m_importComponent->OnAppDocumentEnd();
        }
    }
    auto position = std::find(m_documents.begin(), m_documents.end(), document);
    size_t index = static_cast<size_t>(position - m_documents.begin());
    if (position != m_documents.end()) {
        m_documents.erase(position);
    }
    // The session lets go of the document's data before the document goes.
    if (auto* file = dynamic_cast<CPDDocument*>(document)) {
        file->ReleaseSessionData();
        if (CPDNodeDocument* node = PDGetDocumentNode(file)) {
            node->OnDestroy();
        }
    }
    std::erase_if(m_captureJobs, [&](const auto& job) { return job.second == document; });
    std::erase_if(m_recordSources, [&](const auto& source) { return source.first == id; });
    if (document->State().TestShareFlag(false)) {
        SendContainer(kMessageSharedClosed, 0, static_cast<LPARAM>(id));
    }
    for (CPDBase* view : GetViews()) {
        if (static_cast<CDvViewBase*>(view)->m_document == document) {
            static_cast<CDvViewBase*>(view)->m_document = nullptr;
        }
    }
    // With the last tab gone the whiteboard is shown again.
    if ((wasActive || !m_activeDocument) && m_documents.empty() && m_whiteboard) {
        m_activeDocument = m_whiteboard;
        AttachViews(m_whiteboard);
        if (m_presenter) {
            m_whiteboard->NotifyViews(nullptr, kEventPresenterPage, kDvWhiteboardId);
        }
        ShowPageScrollBars(false);
        OnEvent(kEventWhiteboardShown, 0);
        if (m_fullScreenFrame && m_fullScreenFrame->HasWindow()) {
            RouteEvent(kEventFullScreenDocument, 1);
        }
    }
    CallHost(0, 11, id, 0);
    std::erase(m_advance.documents, id);
    if (m_advanceDocument == id || m_advanceDocument == 0) {
        CloseAdvancePageDlg();
        m_advanceDocument = 0;
    }
    delete document;
    if (m_visibilityMode && index < static_cast<size_t>(std::max(m_sharedDocumentCount, 0))) {
        --m_sharedDocumentCount;
        if (m_presenter) {
            SendContainer(kMessageSharedCount, 0, m_sharedDocumentCount);
        }
    }
    CallHost(0, 16, static_cast<DWORD_PTR>(GetPresentationCount()), 0);
    return true;
}

void CDvApp::SetQuickStartDocument(CPDDocBase* document) {
    if (document == m_quickStart) {
        return;
    }
    if (m_activeDocument == m_quickStart) {
        m_activeDocument = nullptr;
    }
    if (m_quickStart && m_quickStart == m_pendingActive) {
        m_pendingActive = nullptr;
        m_pendingClosed = true;
    }
    for (CPDBase* view : GetViews()) {
        if (m_quickStart && static_cast<CDvViewBase*>(view)->m_document == m_quickStart) {
            static_cast<CDvViewBase*>(view)->m_document = nullptr;
        }
    }
    DeleteLater(m_quickStartOwner.release());
    m_quickStart = document;
    m_quickStartOwner.reset(document);
    if (document) {
        document->SetDocumentId(kDvQuickStartId);
    }
}

int CDvApp::GetPresentationCount() const {
    int count = 0;
    for (CPDDocBase* document : m_documents) {
        auto* file = dynamic_cast<CPDDocument*>(document);
        count += file && file->IsPresentation();
    }
    return count;
}

int CDvApp::ReEnroll(HWND window, int value) {
    m_reEnrolling = 1;
    ReleaseImporter();
    DeleteImportCopy();
    EndPrintCapturerHook();
    // Copy-data messages queued for the old session's window would land in the new one.
    if (window) {
        MSG message{};
        while (PeekMessageA(&message, window, WM_COPYDATA, WM_COPYDATA, PM_REMOVE)) {
        }
    }
    RemovePrintCapturer();
    CloseAdvancePageDlg();
    if (CPDNodeBase* root = GetRootNode()) {
        root->OnReEnroll();
    }
    m_toolSet.SelectNone();
    // The new session starts from a clean sharing view.
    if (CDvRemoteView* remote = GetRemoteView()) {
        remote->Reset();
        remote->SetApp(this);
    }
    while (!m_documents.empty()) {
        ClearDocument(static_cast<DWORD>(m_documents.back()->GetDocumentId()), false);
    }
    // A file dialog the host left open belongs to the old session.
    CDvFileDialog::EndOpenDialog();
    m_clockSyncStarted = 0;
    // The whiteboard starts empty under its own id.
    if (auto* whiteboard = dynamic_cast<CPDDocument*>(m_whiteboard)) {
        whiteboard->ResetAll();
        whiteboard->SetDocumentId(kDvWhiteboardId);
    }
    m_activeDocument = m_whiteboard;
    AttachViews(m_whiteboard);
    m_advanceDocument = 0;
    m_escape11 = value ? 1 : 0;
    m_reEnrolling = 0;
    SetPresenter(0);
    if (m_activeDocument) {
        SetPanelist(0);
        PDSetPrivilege(1, kPDPrivilegeAll, 1);
        PDSetPrivilege(0, kPDPrivilegeAll, 0);
        m_activeDocument->NotifyViews(nullptr, kEventRoleChanged, 0);
    }
    return 1;
}

void CDvApp::CloseDialogs(HWND window, bool all) {
    PDDebugInfo("Close all popup dialogs");
    // Only while a dialog of the viewer's may be up: one opened since the last close, or a
    // system dialog that disables the container while it runs.
    const bool modal = m_hostContainer && IsWindow(m_hostContainer) && !IsWindowEnabled(m_hostContainer);
    if (!m_dialogSwitch && !modal) {
        return;
    }
    m_dialogSwitch = 0;
    if (!window) {
        window = all ? m_hostContainer : GetActiveWindow();
    }
    if (!window || !IsWindow(window)) {
        return;
    }
    std::vector<HWND> popups;
    if (all) {
        // Taken first: ending one may take the windows it owns with it.
        for (HWND top = GetWindow(GetDesktopWindow(), GW_CHILD); top && IsWindow(top);
             top = GetWindow(top, GW_HWNDNEXT)) {
            if (GetParent(top) == window) {
                popups.push_back(top);
            }
        }
    } else {
        popups.push_back(window);
    }
    for (HWND popup : popups) {
        if (!IsWindow(popup) || !IsWindowVisible(popup)) {
            continue;
        }
        auto style = static_cast<DWORD>(GetWindowLongA(popup, GWL_STYLE));
        if (!(style & WS_POPUP)) {
            continue;
        }
        PDDebugInfo("Close popup dialog hDlg=%p", static_cast<void*>(popup));
        if (style & DS_MODALFRAME) {
            EndDialog(popup, 0);
        } else {
            DestroyWindow(popup);
        }
    }
}
