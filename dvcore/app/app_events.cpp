// The application's own event handler and the timer work of the host window.
#include "../document/document.h"
#include "../document/page.h"
#include "../model/log.h"
#include "../model/property_window.h"
#include "../share/clock_sync.h"
#include "../share/document_nodes.h"
#include "../share/remote_view.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "event_records.h"
#include "frames.h"
#include "views.h"

namespace {
// Application kinds that put the context into a presentation state and mode.
struct KindState {
    // Compared with the application kind in SetApplicationKind; a kind without a row leaves the
    // context's state and mode as they were.
    int kind;
    int state;
    int mode;
};
// Kinds 1 and 5 share one pair. Kind 3 sets state 3 with mode 0, so UpdateViewLayout treats it as
// having no presentation mode.
constexpr KindState kKindStates[] = {{1, 1, 1}, {5, 1, 1}, {2, 2, 2}, {3, 3, 0}};
constexpr int kEventKindChanged = 10302;
constexpr int kDvEventPageShown = 10001;
// The presenter's view of its document, for the other views and participants.
constexpr int kDvEventViewport = 10123;
// Pasting a page takes the add-page privilege and one of these pictures.
constexpr DWORD kAppPastePrivilege = 0x1;
// One match is enough, so the order decides nothing but which format ends the search in
// GetPastePageState.
constexpr UINT kAppPasteFormats[] = {CF_ENHMETAFILE, CF_METAFILEPICT, CF_DIB, CF_BITMAP};
}  // namespace

// A true result means that the code was recognised, not that its work succeeded: a save, a print
// or a view lookup that comes to nothing still returns true. The three presentation codes pass on
// what OnBareEvent returns, and a code not listed gives false so that the caller can look
// elsewhere.
bool CDvApp::HandleEvent(int code, int param) {
    switch (code) {
    case kDvEventAttachView: {
        // The parameter names the view's record, or the view by its kind.
        if (auto* named = CDvEventRecordOf<CDvViewBase>(param, CDvRecordKind::View)) {
            AttachDocumentView(named);
            return true;
        }
        // Reached when the parameter is no view record. The first view of that kind is attached;
        // if none has it, nothing is attached and the event still counts as handled.
        for (CPDBase* view : GetViews()) {
            auto* candidate = static_cast<CDvViewBase*>(view);
            if (candidate->m_viewKind == param) {
                AttachDocumentView(candidate);
                break;
            }
        }
        return true;
    }
    case kDvEventFitChanged:
        UpdateViewLayout(static_cast<DWORD>(param));
        return true;
    case kDvEventPresentOn:
    case kDvEventPresentOff:
    case kDvEventPresentNotes:
        // With an active document its id replaces the parameter, which counts only when no
        // document is active.
        return OnBareEvent(code, m_activeDocument ? m_activeDocument->GetDocumentId() : param);
    case kDvEventSave:
        SaveActiveDocument();
        return true;
    case kDvEventSaveAs:
        SaveDocumentAs(static_cast<DWORD>(param));
        return true;
    case kDvEventPrint:
        PrintDocument(static_cast<DWORD>(param));
        return true;
    case kDvEventPastePage:
        PasteClipboardPage();
        return true;
    case kDvEventOpenFile:
        OpenFileFromDialog(param);
        return true;
    case kDvEventCapturePrinter:
        StartCapturePrinter();
        // A remote print's capture ended, or its printer became presenter: the fax's
        // requester hears of it.
        if (PDIsRemotePrinting()) {
            if (CDvRemoteView* view = GetRemoteView()) {
                view->OnDocumentEvent(kDvEventCapturePrinter, param);
            }
        }
        return true;
    case kDvEventRemotePrintingStart:
        if (IDvImportComponent* component = CreateImportComponent()) {
            component->StartRemotePrinting(m_hostWindow);
        }
        return true;
    case kDvEventStartClockSync:
        // The flag is set before the clock sync starts, so a repeated event neither starts it
        // again nor tells the sharing view twice.
        if (m_applicationKind == 0 && !m_clockSyncStarted) {
            m_clockSyncStarted = 1;
            PDStartClockSync(GetRootNode());
            // The sharing view's event slot: the others start measuring against this viewer.
            if (CDvRemoteView* view = GetRemoteView()) {
                view->OnDocumentEvent(kDvEventClockSyncStarted, 0);
            }
        }
        return true;
    case kDvEventIdle:
        return true;
    case kDvEventPageShown:
        // The page the active document shows: its views, the sharing view among them, hear of it.
        if (m_activeDocument) {
            m_activeDocument->NotifyViews(nullptr, code, param);
        }
        return true;
    case kDvEventImportRestart:
        // The member is tested directly instead of calling CreateImportComponent, so a restart
        // does not load the import module just to restart it.
        if (m_importComponent && !m_quit) {
            m_importComponent->Restart();
        }
        return true;
    case kDvEventDocumentKind:
        // The changing event goes out before the new kind is stored, so a handler that runs during
        // the call still finds the old kind in place.
        RouteEvent(kDvEventKindChanging, 0);
        SetApplicationKind(param);
        if (m_activeDocument && (m_presenter || m_host || m_visibilityMode)) {
            RecomputeViewMode();
        }
        return true;
    case kDvEventContextValue:
        // The asker names the value it wants the answer in.
        if (int* answer = CDvEventRecordOf<int>(param, CDvRecordKind::Value)) {
            *answer = m_context.m_event10328Value;
        }
        return true;
    case kDvEventShowDocument:
        // The parameter is the index of the page just loaded.
        ReportPageTitle(static_cast<int>(param));
        return true;
    case kDvEventSwitchDocument:
        SwitchToDocument(static_cast<DWORD>(param), true);
        return true;
    case kDvEventClearDocument:
        // The id is passed by address and used again afterwards, so ClearDocument works on
        // whatever value the confirmation left in it. If the confirmation is refused, the document
        // stays and the event is still handled.
        if (DWORD id = static_cast<DWORD>(param); ConfirmSaveBeforeClose(&id)) {
            ClearDocument(id, true);
        }
        return true;
    default:
        return false;
    }
}

// The property window names the control window under a known property. The null test matters:
// without it a missing property and a missing host window would compare equal and give true.
bool CDvApp::IsDocViewControl() const {
    HWND control = static_cast<HWND>(GetPropA(PDGetPropertyWindow(), kDvDocViewControlProp));
    return control && control == m_hostWindow;
}

void CDvApp::StartCapturePrinter() {
    IDvImportComponent* component = CreateImportComponent();
    if (!component) {
        return;
    }
    // As the document view control, capture starts without a window and without further tests.
    // Otherwise it needs both the installed capture and the component's wish for it, and the host
    // window is passed along.
    if (IsDocViewControl()) {
        component->StartCapturePrinter();
    } else if (m_captureInstalled && component->WantsCapturePrinter()) {
        component->StartCapturePrinter(m_hostWindow);
    }
}

// The context is brought up to date before the frames hear of the change, so a frame that reads
// the state or mode while handling the event sees the new values.
void CDvApp::SetApplicationKind(int kind) {
    m_applicationKind = kind;
    for (const KindState& entry : kKindStates) {
        if (entry.kind == kind) {
            m_context.SetState(entry.state);
            m_context.m_presentationMode = entry.mode;
        }
    }
    if (m_mainFrame) {
        m_mainFrame->RouteEvent(kEventKindChanged, kind);
    }
    if (m_fullScreenFrame) {
        m_fullScreenFrame->RouteEvent(kEventKindChanged, kind);
    }
}

// A negative fit mode, such as the -1 that UpdateViewLayout reads as "no fit of its own yet",
// keeps the position from being announced.
void CDvApp::AnnounceZoomPosition(int value) {
    auto* document = dynamic_cast<CPDDocument*>(m_activeDocument);
    if (m_presenter && document && document->m_fitMode >= 0) {
        RouteEvent(kDvEventViewport, value);
    }
}

// Builds the whiteboard page's background off screen: a bitmap the size of the page view's client
// area is filled with the window colour, drawn on by the host and then given to the page. With
// onlyIfPresent set, a whiteboard without a current page is left alone; otherwise the page is made
// first.
void CDvApp::RepaintInfoPage(const RECT* rect, LONG value, bool onlyIfPresent, bool repaint) {
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_whiteboard);
    if (!whiteboard || (onlyIfPresent && !whiteboard->GetCurrentPage())) {
        return;
    }
    if (!whiteboard->GetCurrentPage()) {
        whiteboard->ResetCurrentPage();
        RouteEvent(kDvEventDocumentAdded, kDvWhiteboardId);
        SwitchToDocument(kDvWhiteboardId, true);
    }
    // Fetched again because the block above may just have created the page. An empty client area
    // ends the work here, as there would be no bitmap size to draw in.
    CPDPage* page = whiteboard->GetCurrentPage();
    CDvViewBase* view = GetPageView();
    RECT client{};
    if (!page || !view || !view->m_hWnd || !GetClientRect(view->m_hWnd, &client) || IsRectEmpty(&client)) {
        return;
    }
    HDC screen = GetDC(view->m_hWnd);
    HDC memory = CreateCompatibleDC(screen);
    // Made compatible with the window's DC and not the memory DC, because a fresh memory DC holds
    // a one-pixel monochrome bitmap and would yield a monochrome result.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    ReleaseDC(view->m_hWnd, screen);
    if (!memory || !bitmap) {
        if (memory) {
            DeleteDC(memory);
        }
        if (bitmap) {
            DeleteObject(bitmap);
        }
        return;
    }
    HGDIOBJ previous = SelectObject(memory, bitmap);
    HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(memory, &client, window);
    DeleteObject(window);
    // The record starts zeroed, so without a rectangle its area stays empty. It lives on the
    // stack, so the host may use the pointer only during the call.
    CDvInfoPaintRecord record{};
    record.dc = memory;
    record.client = client;
    record.value = value;
    if (rect) {
        record.area = *rect;
    }
    CallHost(6, 151, reinterpret_cast<DWORD_PTR>(&record), 0);
    // The bitmap has to leave the DC before the DC is deleted and before the page takes it. It is
    // not deleted here, since the page goes on using it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    page->SetBackgroundBitmap(bitmap);
    if (repaint) {
        view->Invalidate();
        if (!onlyIfPresent && m_hostWindow) {
            // Asks for one more repaint half a second later. OnTimerTick kills this timer on its
            // first tick, so it does not keep repeating.
            SetTimer(m_hostWindow, kDvTickRepaint, 500, nullptr);
        }
    }
}

// With several views of one kind the first in the list wins; null means that there is none.
CDvViewBase* CDvApp::GetViewOfKind(int kind) const {
    for (CDvViewBase* view : m_viewList) {
        if (view->m_viewKind == kind) {
            return view;
        }
    }
    return nullptr;
}

// A null document, or one that is not a CPDDocument, fails the cast and is passed over.
void CDvApp::RefreshDocumentNode(CPDDocBase* document) {
    if (auto* target = dynamic_cast<CPDDocument*>(document)) {
        target->RefreshNode();
    }
}

void CDvApp::StartShow(CDvFullScreenFrame& show, CDvViewBase* view) {
    // The page list and the notes give up a drag or a menu they are in.
    if (IsSortViewVisible()) {
        for (CDvViewBase* other : m_viewList) {
            if ((other->m_viewKind == kDvSortViewKind || other->m_viewKind == kDvNotesViewKind) && other->m_hWnd) {
                SendMessageA(other->m_hWnd, WM_CANCELMODE, 0, 0);
            }
        }
    }
    // The show fits its pages in presentation mode 2 while its window stands; the view
    // state of the document and the mode before it come back when the window goes.
    if (!show.HasWindow()) {
        // Saved only while the show has no window yet. On a later call the mode may already be the
        // show's 2, and saving that would lose the mode to return to.
        show.m_savedPresentationMode = m_context.m_presentationMode;
        if (auto* document = dynamic_cast<CPDDocument*>(view->m_document)) {
            m_viewState = {document->GetZoomAnchorX(), document->GetZoomAnchorY(), document->GetZoom(),
                           document->m_fitMode};
            show.m_savedView = true;
        }
    }
    if (!show.Create(m_hostWindow)) {
        return;
    }
    // Set after Create has succeeded, so a show window that cannot be made leaves the context in
    // its former mode.
    m_context.m_presentationMode = 2;
    show.AttachView(view, true);
    // For a view that is not a CDvWbView the cast gives null, which clears the target instead of
    // leaving an earlier view in it.
    CDvWbView::SetKeyboardHookTarget(dynamic_cast<CDvWbView*>(view));
}

void CDvApp::AttachDocumentView(CDvViewBase* view) {
    if (!view || !m_mainFrame) {
        return;
    }
    auto* show = dynamic_cast<CDvFullScreenFrame*>(m_fullScreenFrame);
    // A full-screen view needs the show frame as well; without one it falls through to the main
    // frame like the other kinds.
    if (view->m_viewKind == kDvFullScreenViewKind && show) {
        StartShow(*show, view);
    } else {
        static_cast<CDvMainFrame*>(m_mainFrame)->SetView(view);
    }
    if (view->m_viewKind == kDvFullScreenViewKind) {
        if (auto* page = dynamic_cast<CDvWbView*>(view)) {
            page->RenderPageBitmap(true);
        }
    }
    // The document's components move to the window now showing it; the show remembers it.
    RefreshDocumentNode(view->m_document);
    if (show) {
        show->m_document = view->m_document ? static_cast<DWORD>(view->m_document->GetDocumentId()) : 0;
    }
    if (CDvAdvancePageDlg* advance = GetAdvancePageDlg(); advance && advance->m_hWnd && IsWindow(advance->m_hWnd)) {
        // The dialog is lifted above the window just shown; the flags keep its place and size and
        // leave the focus where it is.
        SetWindowPos(advance->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    CallHost(3, 105, 1, 0);
    if (m_hostContainer && IsWindow(m_hostContainer)) {
        SendMessageA(m_hostContainer, kDvMessageViewAttached, 0, 0);
    }
    // Comes after the attachment because StartShow may have changed the presentation mode to 2,
    // and the layout has to use the mode now in force.
    RouteLayout(view->m_document ? static_cast<DWORD>(view->m_document->GetDocumentId()) : 0,
                m_context.m_presentationMode);
    if (auto* document = dynamic_cast<CPDDocument*>(view->m_document)) {
        document->RequestRedraw();
    }
    ReportZoom();
}

// The switch handles the work of one timer code. The import component's own tick below it runs for
// every code, unknown ones included.
void CDvApp::OnTimerTick(int code) {
    switch (code) {
    case kDvTickPump:
        if (CDvRemoteView* view = GetRemoteView()) {
            view->PumpOutgoing();
        }
        break;
    case kDvTickImport:
        if (m_importComponent) {
            m_importComponent->OnTimer101();
            m_importComponent->EndOfBatch();
        }
        if (m_hostWindow) {
            // The import and repaint timers are killed on their first tick and so act as
            // one-shots, while the pump timer goes on.
            KillTimer(m_hostWindow, kDvTickImport);
        }
        break;
    case kDvTickRepaint:
        if (CDvViewBase* page = GetPageView()) {
            page->Invalidate();
        }
        if (m_hostWindow) {
            KillTimer(m_hostWindow, kDvTickRepaint);
        }
        break;
    default:
        break;
    }
    if (m_importComponent) {
        m_importComponent->TimerTick(m_hostWindow);
        if (IDvImportSelfDrive* drive = m_importComponent->GetSelfDrive()) {
            drive->Pump();
        }
    }
}

void CDvApp::UpdateViewLayout(DWORD id) {
    // An id of 0 stands for the active document. An id that is not found leaves the document null,
    // and the layout event then carries the id as it was given.
    CPDDocBase* document = id ? FindDocument(id) : m_activeDocument;
    auto* file = dynamic_cast<CPDDocument*>(document);
    bool placeholder = file && document == m_activeDocument && file->IsCurrentPagePlaceholder();
    if (m_context.m_presentationMode != 0 || placeholder) {
        // A document that has no fit of its own yet is laid out by the presentation mode.
        const int own = file ? file->m_fitMode : -1;
        // The document's own fit wins over the mode: with mode 2, an own fit of -1 routes 2, while
        // an own fit of 0 routes 0.
        RouteLayout(document ? static_cast<DWORD>(document->GetDocumentId()) : id,
                    own == -1 ? m_context.m_presentationMode : own);
        return;
    }
    // The view shown lays its scroll range out anew on its next paint.
    CDvViewBase* view = m_fullScreenFrame && m_fullScreenFrame->HasWindow() ? nullptr : GetPageView();
    // While the show window stands the view is null here, so the page view behind it is not
    // repainted.
    if (view) {
        view->Invalidate();
    }
}

// An event parameter is a single int, so id and fit travel as a record named by its key. Record
// and layout are both locals, so handlers have to read them before RouteEvent returns.
bool CDvApp::RouteLayout(DWORD id, int fitMode) {
    CDvLayoutRecord layout{id, fitMode};
    CDvEventRecord record(CDvRecordKind::Layout, &layout);
    return RouteEvent(kDvEventLayout, record.Key());
}

// Answers 1 when a page could be pasted now, else 0. The whiteboard and the quick start document
// refuse unless m_option1 is 1.
int CDvApp::GetPastePageState() {
    const int id = m_activeDocument ? m_activeDocument->GetDocumentId() : 0;
    const bool special = id == kPDWhiteboardDocId || id == kPDQuickStartDocId;
    int state = 0;
    // Opening the clipboard is the last test, so it is opened only when the others hold and each
    // successful open meets the close below. If another window holds the clipboard, the state
    // stays 0.
    if ((!special || m_option1 == 1) && HasPrivilege(kAppPastePrivilege) && OpenClipboard(nullptr)) {
        for (UINT format : kAppPasteFormats) {
            if (IsClipboardFormatAvailable(format)) {
                state = 1;
                break;
            }
        }
        CloseClipboard();
    }
    PDDebugInfo("Get paste page from clipboard state=%d", state);
    return state;
}
