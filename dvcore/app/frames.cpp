/*
 * Builds the viewer's frame windows and arranges what is in them: the border, the container that a
 * view takes over, the thumbnail pane and the notes pane. A window message arrives at a static
 * procedure, which finds its object in the window's user data and, for the frames, calls the
 * virtual OnMessage. Commands go on to RouteEvent, which offers them to the attached view, then to
 * the frame's OnEvent, then to the owner. Layout lets the panes take their share of the client
 * area first and gives the page the rest, less the shown scroll bars. Bar sizes live in the frame
 * and view-mode flags in the application, so both must be up to date before RecalcLayout runs.
 * Teardown begins with DetachView, while the view's window still exists.
 */
#include "frames.h"

#include <algorithm>

#include "../document/document.h"
#include "../model/log.h"
#include "../model/resource_module.h"
#include "dv_app.h"
#include "import_component.h"
#include "keyboard_focus.h"
#include "page_view.h"
#include "sort_view.h"
#include "view_base.h"
#include "window_class.h"

namespace {
// Both the thumbnail pane and the notes pane use this class; FrameProc tells them apart by the
// object stored with the window.
constexpr char kFrameClassName[] = "OrvaneDvFrame";
constexpr char kMainFrameClassName[] = "OrvaneDvMainFrame";
constexpr char kFullScreenClassName[] = "OrvaneDvFullScreenFrame";
constexpr char kContainerClassName[] = "OrvaneDvViewContainer";
constexpr char kBorderClassName[] = "OrvaneDvFrameBorder";
// The view that has taken a container window over.
constexpr const char* kFrameViewProp = kDvViewProp;
// Timer ids belong to a window, so the border and both panes can use the same one.
constexpr UINT_PTR kFramePaneTimer = 1;
constexpr UINT kFramePanePeriod = 200;
constexpr UINT kFrameLoadPeriod = 200;
// Leaves room for the ring that the border paints one pixel inside its edge; a smaller inset would
// let the container cover it.
constexpr int kFrameContainerInset = 2;
constexpr UINT kFrameSplitterCursor = 11227;
constexpr int kFrameEventFitChanged = 10139;
constexpr int kFrameEventViewMode = 10155;
constexpr int kFrameEventDocumentAdded = 10200;
constexpr int kFrameEventThumbnail = 10209;
constexpr int kFrameEventKind = 10302;
constexpr int kFrameEventPageLoaded = 10014;
constexpr int kFrameEventLeaveShow = 10110;
// The presenter's view ends its show; the page list shows the current page.
constexpr int kFrameEventPresenterView = 10021;
constexpr int kFrameEventThumbnailPage = 50010;
constexpr int kFrameEventShowDocument = 50001;
// View-mode flags: notes allowed, notes chosen; the notes pane shows when both are set.
constexpr int kFrameNotesAllowed = 1;
// The value includes the allowed bit, so a plain comparison tests both conditions. Clearing bit 1
// turns 3 into 2, which hides the notes but remembers that they were chosen; setting it again
// gives 3 and they come back.
constexpr int kFrameNotesShown = 3;

// A null document is not special, so callers can pass the active document without checking it
// first.
bool FrameIsSpecial(CPDDocBase* document) {
    return document && (document->GetDocumentId() == kPDWhiteboardDocId ||
                        document->GetDocumentId() == kPDQuickStartDocId);
}

void FrameFill(HDC dc, const RECT& area, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// LineTo leaves out its end point: a line from 0 to client.bottom covers the rows up to
// client.bottom - 1. The old pen has to be selected back before the new one is deleted, because a
// pen still selected in a DC cannot be deleted.
void FrameLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The scroll bars of a frame: the system bars of the window that carries them, with the
// enabled flags and the shown sizes kept beside.
class FrameScrollBars : public CDvFrameScrollBars {
public:
    // The frame owns this object through m_bars, so the plain back pointer cannot outlive the
    // frame.
    explicit FrameScrollBars(CDvFrameBase* frame) : m_frame(frame) {}

    BOOL GetScrollRange(int bar, int* min, int* max) override {
        return ::GetScrollRange(Window(), SystemBar(bar), min, max);
    }
    int GetScrollPos(int bar) override { return ::GetScrollPos(Window(), SystemBar(bar)); }
    // Answers 0 when the system call fails, which includes the time when no view is attached and
    // Window() is null.
    int GetScrollPage(int bar) override {
        SCROLLINFO info{sizeof info, SIF_PAGE, 0, 0, 0, 0, 0};
        return ::GetScrollInfo(Window(), SystemBar(bar), &info) ? static_cast<int>(info.nPage) : 0;
    }
    // An empty range greys the bar instead of hiding it, and the system bar keeps its former
    // range. A call with 0 and 0 disables the bar and returns 1; a later call with 0 and 500
    // enables it again before the new range goes in.
    int SetScrollRange(int bar, int min, int max, bool redraw) override {
        if (min == max) {
            if (IsScrollBarEnabled(bar)) {
                EnableScrollBar(bar, false);
            }
            return 1;
        }
        if (!IsScrollBarEnabled(bar)) {
            EnableScrollBar(bar, true);
        }
        return ::SetScrollRange(Window(), SystemBar(bar), min, max, redraw);
    }
    int SetScrollPos(int bar, int pos, bool redraw) override {
        return ::SetScrollPos(Window(), SystemBar(bar), pos, redraw);
    }
    // Returns the page size from before the call. A negative page becomes 0, since the field is
    // unsigned and -5 would turn into a huge page.
    int SetScrollPage(int bar, int page, bool redraw) override {
        const int previous = GetScrollPage(bar);
        SCROLLINFO info{sizeof info, SIF_PAGE, 0, 0, static_cast<UINT>(std::max(page, 0)), 0, 0};
        ::SetScrollInfo(Window(), SystemBar(bar), &info, redraw);
        return previous;
    }
    BOOL GetScrollInfo(int bar, SCROLLINFO* info) override { return ::GetScrollInfo(Window(), SystemBar(bar), info); }
    int ShowScrollBar(int bar, bool show) override {
        int& size = bar == kDvHorizontalBar ? m_frame->m_horizontalBarSize : m_frame->m_verticalBarSize;
        // The size kept in the frame doubles as the shown flag. Asking for the state the bar is
        // already in ends here, which saves a system call and a new layout.
        if (show && size != 0) {
            return size;
        }
        if (!show && size == 0) {
            return 0;
        }
        // Stored before the layout below, because the main frame's BorderInside subtracts this
        // size from the room left for the view.
        size = show ? GetSystemMetrics(SM_CYHSCROLL) : 0;
        HWND carrier = Window();
        ::ShowScrollBar(carrier, SystemBar(bar), show);
        // Bars carried around the view (the page view's, by the border) take their room from
        // it: the frame lays the view out anew.
        CDvViewBase* view = m_frame->GetAttachedView();
        if (carrier && view && carrier != view->m_hWnd) {
            m_frame->RecalcLayout();
        }
        return size;
    }
    bool IsScrollBarShown(int bar) override {
        return (bar == kDvHorizontalBar ? m_frame->m_horizontalBarSize : m_frame->m_verticalBarSize) != 0;
    }
    // The flag is kept here because SetScrollRange needs to know the state before it decides
    // whether to switch it.
    void EnableScrollBar(int bar, bool enable) override {
        (bar == kDvHorizontalBar ? m_horizontalEnabled : m_verticalEnabled) = enable;
        ::EnableScrollBar(Window(), SystemBar(bar), enable ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH);
    }
    bool IsScrollBarEnabled(int bar) override {
        return bar == kDvHorizontalBar ? m_horizontalEnabled : m_verticalEnabled;
    }

private:
    static int SystemBar(int bar) { return bar == kDvHorizontalBar ? SB_HORZ : SB_VERT; }
    // A page-kind view scrolls with the frame's first child; other views with their own.
    HWND Window() const {
        // Looked up at each call, so the bars follow whichever view is attached and nothing has to
        // be updated on a change. Without a view the result is null and the system calls fail.
        CDvViewBase* view = m_frame->GetAttachedView();
        if (!view) {
            return nullptr;
        }
        return view->m_viewKind == kDvPageViewKind ? m_frame->GetBarWindow() : view->m_hWnd;
    }

    CDvFrameBase* m_frame;
    bool m_horizontalEnabled = true;
    bool m_verticalEnabled = true;
};

// Can be called before each window is made: a class already registered counts as success. In that
// case the procedure and background passed in are ignored, so windows sharing a class name must
// agree on both.
bool FrameRegister(const char* name, WNDPROC procedure, int background) {
    WNDCLASSA cls{};
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &cls)) {
        return true;
    }
    cls.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    cls.lpfnWndProc = procedure;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // The system owns this brush; it must not be deleted.
    cls.hbrBackground = GetSysColorBrush(background);
    cls.lpszClassName = name;
    return RegisterClassA(&cls) != 0;
}

// Gives null for a missing owner as well as for one that is not the application, so the callers
// test the result before using it.
CDvApp* FrameApp(CPDBase* owner) { return dynamic_cast<CDvApp*>(owner); }

// Removes the window's WS_CLIPCHILDREN: the old style, or 0 when the bit was not set.
LONG FrameDropClipChildren(HWND window) {
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    // 0 can stand for "nothing to restore" because a style that had the bit set cannot be 0.
    if ((style & WS_CLIPCHILDREN) == 0) {
        return 0;
    }
    SetWindowLongA(window, GWL_STYLE, style & ~static_cast<LONG>(WS_CLIPCHILDREN));
    return style;
}

// Writes back the whole saved style, not just the one bit. Other style changes made between the
// two calls would be lost, so the drawing between them must stay short.
void FrameRestoreClipChildren(HWND window, LONG style) {
    if (style != 0) {
        SetWindowLongA(window, GWL_STYLE, style);
    }
}

}  // namespace

// Frame base.

CDvFrameBase::CDvFrameBase() : m_bars(std::make_unique<FrameScrollBars>(this)) {}

// Can be called again for the view already attached. That is how WM_CREATE in the main frame binds
// a view that was given before the window existed: the first call sets the links, the second one
// takes over the container.
void CDvFrameBase::AttachView(CDvViewBase* view, bool repaint) {
    if (m_view && m_view != view) {
        DetachView(false);
    }
    if (!view) {
        return;
    }
    m_view = view;
    view->m_parentFrame = this;
    // Lent, not given: the frame keeps ownership, and DetachView takes the pointer back.
    view->m_scrollBars = m_bars.get();
    // Without a container the view gets just its frame and bars. The last test stops a second
    // subclassing of the same window, which would save the view's own procedure as the previous
    // one and make it call itself without end.
    if (m_container && IsWindow(m_container) && view->m_hWnd != m_container) {
        view->m_hWnd = m_container;
        // The property goes on before the procedure is swapped, so the window does not run under
        // the view's procedure without its view being recorded.
        SetPropA(m_container, kFrameViewProp, reinterpret_cast<HANDLE>(view));
        if (WNDPROC procedure = view->GetViewWindowProc()) {
            view->m_previousProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(m_container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
        }
    }
    // Comes after the links and the window are set, so the view can use them from here. The panes
    // call OnAttach again after each move or resize, so a view has to put up with repeated calls.
    view->OnAttach(this);
    if (repaint && view->m_hWnd) {
        InvalidateRect(view->m_hWnd, nullptr, FALSE);
    }
}

// Does nothing when no view is attached, so teardown paths can call it more than once.
void CDvFrameBase::DetachView(bool repaint) {
    CDvViewBase* view = m_view;
    if (!view) {
        return;
    }
    // Must come first: the view still has its window, its frame and its bars at this point, and
    // the lines below take them away.
    view->OnDetach(this);
    if (m_container && IsWindow(m_container) && view->m_hWnd == m_container) {
        // Null when the view supplied no procedure of its own; the container then still runs the
        // one it had.
        if (view->m_previousProc) {
            SetWindowLongPtrA(m_container, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(view->m_previousProc));
        }
        RemovePropA(m_container, kFrameViewProp);
    }
    view->m_previousProc = nullptr;
    view->m_hWnd = nullptr;
    view->m_parentFrame = nullptr;
    view->m_scrollBars = nullptr;
    m_view = nullptr;
    // The view's handle is null by now, so the container itself is invalidated. TRUE erases the
    // background and with it the old view's picture.
    if (repaint && m_container && IsWindow(m_container)) {
        InvalidateRect(m_container, nullptr, TRUE);
    }
}

// The object travels as the creation parameter and FrameProc stores it on WM_NCCREATE. WM_CREATE
// is handled before CreateWindowExA returns, so child windows already exist when m_hWnd is
// assigned here.
bool CDvFrameBase::MakeWindow(const char* className, DWORD style, int x, int y, int width, int height,
                              HWND parent) {
    if (!FrameRegister(className, &CDvFrameBase::FrameProc, COLOR_BTNFACE)) {
        return false;
    }
    m_hWnd = CreateWindowExA(0, className, "", style, x, y, width, height, parent, nullptr,
                             GetModuleHandleA(nullptr), this);
    return m_hWnd != nullptr;
}

// The container starts with no size; RecalcLayout gives it one. If the class cannot be registered,
// m_container stays null, which the layout and message code checks for.
void CDvFrameBase::MakeContainer() {
    if (!FrameRegister(kContainerClassName, &CDvFrameBase::ContainerProc, COLOR_WINDOW)) {
        return;
    }
    m_container = CreateWindowExA(0, kContainerClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                  0, 0, 0, 0, m_hWnd, nullptr, GetModuleHandleA(nullptr), this);
}

// Has to be called from the derived destructors. DestroyWindow sends WM_DESTROY at once through
// the virtual OnMessage, and in the base destructor the derived handler would no longer be
// reached.
void CDvFrameBase::DestroyFrameWindow() {
    if (m_view) {
        DetachView(false);
    }
    // The window may have gone already together with its parent. Destroying it takes the child
    // windows along, so the container needs no call of its own.
    if (m_hWnd && IsWindow(m_hWnd)) {
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
    m_container = nullptr;
}

LRESULT CALLBACK CDvFrameBase::FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* frame = reinterpret_cast<CDvFrameBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Some messages come before WM_NCCREATE, when no object is stored yet; they get the default
    // processing.
    if (!frame) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The creation handlers make children and timers on m_hWnd, which MakeWindow has not assigned
    // yet at this moment.
    if (message == WM_CREATE) {
        frame->m_hWnd = hwnd;
    }
    // Starts as true, so a handler that returns without touching it has consumed the message; the
    // default processing needs an explicit false.
    bool handled = true;
    LRESULT result = frame->OnMessage(message, wParam, lParam, &handled);
    // The last message a window gets. Clearing the pointer keeps the procedure from reaching the
    // object through this window afterwards.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    }
    return handled ? result : DefWindowProcA(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK CDvFrameBase::ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* frame = reinterpret_cast<CDvFrameBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // DestroyFrameWindow detaches the view beforehand, so this branch serves a container that dies
    // another way, for example along with the parent. No OnDetach is sent; the pointers are just
    // cleared. If the view has its own procedure installed, the message gets here when that
    // procedure passes it on.
    if (message == WM_DESTROY && frame && frame->m_view && frame->m_view->m_hWnd == hwnd) {
        // The window goes: the view no longer shows in it.
        CDvViewBase* view = frame->m_view;
        view->m_hWnd = nullptr;
        view->m_previousProc = nullptr;
        view->m_parentFrame = nullptr;
        view->m_scrollBars = nullptr;
        frame->m_view = nullptr;
        RemovePropA(hwnd, kFrameViewProp);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Border around the page view.

bool CDvFrameBorder::Create(HWND parent) {
    if (!FrameRegister(kBorderClassName, &CDvFrameBorder::BorderProc, COLOR_WINDOW)) {
        return false;
    }
    // Kept for the scroll messages, which BorderProc posts to this window.
    m_frameWindow = parent;
    m_background = GetSysColor(COLOR_WINDOW);
    m_hWnd = CreateWindowExA(0, kBorderClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                             0, 0, parent, nullptr, GetModuleHandleA(nullptr), this);
    return m_hWnd != nullptr;
}

void CDvFrameBorder::Destroy() {
    if (m_hWnd && IsWindow(m_hWnd)) {
        DestroyWindow(m_hWnd);
    }
    m_hWnd = nullptr;
}

// Suppression wins over the request: with m_suppressed set, a call with true acts as a call with
// false and puts out a ring that was lit. An unchanged state causes no repaint.
void CDvFrameBorder::SetFocusHighlight(bool on) {
    on = on && !m_suppressed;
    if (on != m_focus) {
        m_focus = on;
        if (m_hWnd) {
            InvalidateRect(m_hWnd, nullptr, FALSE);
        }
    }
}

// Works by polling the pointer from the border's timer. Over the page view, mouse messages go to
// that window and not to the border, so the border could not follow the pointer by its own
// messages.
void CDvFrameBorder::UpdateHover(CDvApp* app, HWND pageView) {
    bool hover = false;
    CPDDocBase* active = app ? app->GetActiveDocument() : nullptr;
    POINT cursor{};
    if (m_hWnd && !FrameIsSpecial(active) && GetCursorPos(&cursor)) {
        // Asking for the topmost window under the pointer rules out places where another window
        // covers the border. The rectangle test then drops points of the page view's window that
        // lie outside the border.
        HWND under = WindowFromPoint(cursor);
        if (under == m_hWnd || (pageView && under == pageView)) {
            RECT area{};
            GetWindowRect(m_hWnd, &area);
            hover = PtInRect(&area, cursor) != FALSE;
        }
    }
    // Repaints on a change alone; otherwise the border would be redrawn at each timer tick.
    if (hover != m_hover) {
        m_hover = hover;
        InvalidateRect(m_hWnd, nullptr, FALSE);
    }
}

void CDvFrameBorder::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FrameFill(dc, client, m_background);
    // Focus comes before hover. With neither, the ring is drawn in the background colour and so
    // disappears.
    const COLORREF colour = m_focus ? kDvBorderFocusColour : m_hover ? kDvBorderHoverColour : m_background;
    HBRUSH brush = CreateSolidBrush(colour);
    // One pixel in from the edge, inside the two-pixel margin that the layout leaves around the
    // container. With no bars and a border 100 wide, the ring has its sides at pixels 1 and 98
    // while the container covers 2 to 97.
    RECT ring = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    FrameRect(dc, &ring, brush);
    DeleteObject(brush);
    EndPaint(m_hWnd, &paint);
}

LRESULT CALLBACK CDvFrameBorder::BorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* border = reinterpret_cast<CDvFrameBorder*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!border) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        border->m_hWnd = hwnd;
        SetTimer(hwnd, kFramePaneTimer, kFramePanePeriod, nullptr);
        return 0;
    case WM_DESTROY:
        KillTimer(hwnd, kFramePaneTimer);
        return 0;
    case WM_PAINT:
        border->Paint();
        return 0;
    case WM_TIMER: {
        // The pointer over the page view inside the border hovers the border too.
        CDvApp* app = PDGetDvApp();
        CDvViewBase* view = app ? app->GetPageView() : nullptr;
        border->UpdateHover(app, view ? view->m_hWnd : nullptr);
        return 0;
    }
    // The border carries the page view's bars but does not scroll. The message goes to the frame,
    // whose OnMessage posts it on to the container, where the view's procedure receives it.
    case WM_HSCROLL:
    case WM_VSCROLL:
        PostMessageA(border->m_frameWindow, message, wParam, lParam);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Thumbnail pane.

CDvThumbnailFrame::CDvThumbnailFrame() {
    PDDebugInfo("Begin CDvThumbnailFrame::CDvThumbnailFrame()");
    PDDebugInfo("End CDvThumbnailFrame::CDvThumbnailFrame()");
}

CDvThumbnailFrame::~CDvThumbnailFrame() {
    PDDebugInfo("Begin CDvThumbnailFrame::~CDvThumbnailFrame()");
    // Done here, not left to the base, so that WM_DESTROY still reaches this class and stops the
    // timer.
    DestroyFrameWindow();
    // The frame deletes this bitmap, so whoever sets it must not delete it too.
    if (m_grip) {
        DeleteObject(m_grip);
    }
    PDDebugInfo("End CDvThumbnailFrame::~CDvThumbnailFrame()");
}

bool CDvThumbnailFrame::Create(HWND parent) {
    // Answers true at once when the window exists. A new pane has no size until the main frame's
    // RecalcLayout places it.
    return HasWindow() || MakeWindow(kFrameClassName, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent);
}

void CDvThumbnailFrame::RecalcLayout() {
    RECT client{};
    if (!m_container || !GetClientRect(m_hWnd, &client)) {
        return;
    }
    // Leaves two pixels on the left and above for the double frame that Paint draws. For a pane of
    // 200 by 600 the container becomes 191 wide and 592 high.
    MoveWindow(m_container, 2, 2 + kDvSplitterThickness, client.right - 9, client.bottom - 8, TRUE);
}

void CDvThumbnailFrame::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FrameFill(dc, client, GetSysColor(COLOR_BTNFACE));
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
    FrameLine(dc, 0, 0, 0, client.bottom, shadow);
    FrameLine(dc, client.right - 1, 0, client.right - 1, client.bottom, shadow);
    RECT inner = {client.left, client.top + kDvSplitterThickness, client.right - kDvSplitterThickness - 2,
                  client.bottom};
    // A sunken double frame: shadow over highlight outside, dark shadow over light inside.
    const COLORREF pairs[2][2] = {{shadow, GetSysColor(COLOR_BTNHIGHLIGHT)},
                                  {GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT)}};
    // Each pass draws a frame one pixel thick and then shrinks the rectangle, so the second pair
    // lies directly inside the first.
    for (const auto& pair : pairs) {
        FrameLine(dc, inner.left, inner.bottom - 1, inner.left, inner.top, pair[0]);
        FrameLine(dc, inner.left, inner.top, inner.right - 1, inner.top, pair[0]);
        FrameLine(dc, inner.right - 1, inner.top, inner.right - 1, inner.bottom - 1, pair[1]);
        FrameLine(dc, inner.right - 1, inner.bottom - 1, inner.left, inner.bottom - 1, pair[1]);
        InflateRect(&inner, -1, -1);
    }
    EndPaint(m_hWnd, &paint);
    // Comes after EndPaint because the grip is drawn on the parent's DC, outside this window.
    PaintGrip();
}

void CDvThumbnailFrame::PaintGrip() {
    BITMAP info{};
    HWND parent = GetParent(m_hWnd);
    if (!m_grip || !parent || !GetObjectA(m_grip, sizeof info, &info)) {
        return;
    }
    RECT frame{};
    GetWindowRect(m_hWnd, &frame);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&frame), 2);
    // The grip lies over the parent's other children.
    const LONG style = FrameDropClipChildren(parent);
    // The style was changed before this call on purpose: the clip region of the DC follows the
    // style the window has when the DC is fetched. With WS_CLIPCHILDREN still set, the children
    // would cut the grip away.
    if (HDC dc = GetDC(parent)) {
        if (HDC source = CreateCompatibleDC(dc)) {
            HGDIOBJ old = SelectObject(source, m_grip);
            // Placed right after the pane's right edge and centred on its height: a pane 600 high
            // and a bitmap 40 high give an offset of 280.
            BitBlt(dc, frame.right, frame.top + (frame.bottom - frame.top - info.bmHeight) / 2, info.bmWidth,
                   info.bmHeight, source, 0, 0, SRCCOPY);
            // Frees the bitmap from the DC, so that the next paint can select it again.
            SelectObject(source, old);
            DeleteDC(source);
        }
        ReleaseDC(parent, dc);
    }
    FrameRestoreClipChildren(parent, style);
}

LRESULT CDvThumbnailFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    switch (message) {
    case WM_CREATE:
        // Made during WM_CREATE, so the container is there when the first size message asks for a
        // layout.
        MakeContainer();
        SetTimer(m_hWnd, kFramePaneTimer, kFramePanePeriod, nullptr);
        return 0;
    case WM_DESTROY:
        KillTimer(m_hWnd, kFramePaneTimer);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        RecalcLayout();
        if (m_view) {
            // Tells the view again about its frame after the container has its new place; the
            // order matters if the view measures its window.
            m_view->OnAttach(this);
        }
        return 0;
    case WM_SETFOCUS:
        if (m_container) {
            SetFocus(m_container);
        }
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_CANCELMODE:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        return 0;
    case WM_TIMER:
        // Passes the pane's beat to the view as a timer message with id 0, so the view gets a
        // regular tick without a timer of its own.
        if (m_container) {
            SendMessageA(m_container, WM_TIMER, 0, 0);
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (m_container) {
            PostMessageA(m_container, message, wParam, lParam);
        }
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// Notes pane.

CDvNotesFrame::CDvNotesFrame() {
    PDDebugInfo("Begin CDvNotesFrame::CDvNotesFrame()");
    // A size other than 0 counts as shown, so a request to show the vertical bar returns this
    // value without a system call.
    m_verticalBarSize = GetSystemMetrics(SM_CXVSCROLL);
    PDDebugInfo("End CDvNotesFrame::CDvNotesFrame()");
}

CDvNotesFrame::~CDvNotesFrame() {
    PDDebugInfo("Begin CDvNotesFrame::~CDvNotesFrame()");
    DestroyFrameWindow();
    PDDebugInfo("End CDvNotesFrame::~CDvNotesFrame()");
}

bool CDvNotesFrame::Create(HWND parent) {
    return HasWindow() || MakeWindow(kFrameClassName, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent);
}

void CDvNotesFrame::RecalcLayout() {
    RECT client{};
    if (!m_container || !GetClientRect(m_hWnd, &client)) {
        return;
    }
    // Keeps rows 0 to kDvSplitterThickness free. Paint draws a line at each end of that strip, and
    // the mouse and cursor tests below use the same range for the splitter.
    const int top = kDvSplitterThickness + 1;
    MoveWindow(m_container, 0, top, client.right, std::max(0, static_cast<int>(client.bottom) - top), TRUE);
}

void CDvNotesFrame::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_hWnd, &paint);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    FrameFill(dc, client, GetSysColor(COLOR_BTNFACE));
    FrameLine(dc, 0, 0, client.right, 0, RGB(255, 255, 255));
    FrameLine(dc, 0, kDvSplitterThickness, client.right, kDvSplitterThickness, 0x808080);
    EndPaint(m_hWnd, &paint);
}

// Inverts the band on the screen, so a second call with the same y wipes out the first. Each draw
// during a drag must therefore be matched by one erase at the same place, before anything beneath
// is repainted.
void CDvNotesFrame::DrawBand(int y) {
    HWND parent = GetParent(m_hWnd);
    if (!parent) {
        return;
    }
    static const WORD checker[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
    HBITMAP pattern = CreateBitmap(8, 8, 1, 1, checker);
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    // The band crosses the parent's children: draw over them.
    const LONG style = FrameDropClipChildren(parent);
    // The y is counted from the top of the notes pane and is negative while the pointer is above
    // it, so it has to be converted before drawing on the parent.
    POINT at = {0, y};
    MapWindowPoints(m_hWnd, parent, &at, 1);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    if (HDC dc = GetDC(parent)) {
        HGDIOBJ old = brush ? SelectObject(dc, brush) : nullptr;
        // The band is centred on y by starting half a thickness above it.
        PatBlt(dc, at.x, at.y - kDvSplitterThickness / 2, client.right, kDvSplitterThickness, PATINVERT);
        if (old) {
            SelectObject(dc, old);
        }
        ReleaseDC(parent, dc);
    }
    FrameRestoreClipChildren(parent, style);
    if (brush) {
        DeleteObject(brush);
    }
    if (pattern) {
        DeleteObject(pattern);
    }
}

// Ends a drag for good or, with apply false, gives it up and leaves the height alone. m_currentY
// must still be the place where the band was last drawn, or the first line would draw a second
// band instead of erasing the old one.
void CDvNotesFrame::EndDrag(bool apply) {
    DrawBand(m_currentY);
    ReleaseCapture();
    m_dragging = false;
    if (!apply || m_currentY == m_startY) {
        return;
    }
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The pane's bottom edge stays where it is and the top edge moves to the drop point. With a
    // pane 150 high, a drop at y = -50 gives a height of 200 and a drop at y = 30 gives 120.
    m_notesHeight = client.bottom - m_currentY;
    if (HWND parent = GetParent(m_hWnd)) {
        // Makes the parent lay itself out with the new height. The size in the message can be 0,
        // because RecalcLayout measures the client area itself.
        SendMessageA(parent, WM_SIZE, SIZE_RESTORED, 0);
    }
    if (m_view && m_view->m_hWnd) {
        SendMessageA(m_view->m_hWnd, WM_VSCROLL, SB_LINEUP, 0);
        InvalidateRect(m_view->m_hWnd, nullptr, TRUE);
    }
}

LRESULT CDvNotesFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    RECT client{};
    GetClientRect(m_hWnd, &client);
    // The casts keep the sign. With the mouse captured the pointer can be above the pane, and y =
    // -50 arrives as 65486 in an unsigned word.
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    switch (message) {
    case WM_CREATE:
        MakeContainer();
        SetTimer(m_hWnd, kFramePaneTimer, kFramePanePeriod, nullptr);
        return 0;
    case WM_DESTROY:
        KillTimer(m_hWnd, kFramePaneTimer);
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        RecalcLayout();
        if (m_view) {
            m_view->OnAttach(this);
        }
        return 0;
    case WM_SETFOCUS:
        if (m_container) {
            SetFocus(m_container);
        }
        return 0;
    case WM_PAINT:
        Paint();
        return 0;
    case WM_SETCURSOR: {
        // The parameter of this message holds a hit code and not a position, so the pointer has to
        // be asked for.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(m_hWnd, &cursor);
        if (LOWORD(lParam) == HTCLIENT && cursor.y >= 0 && cursor.y <= kDvSplitterThickness && cursor.x >= 0 &&
            cursor.x < client.right) {
            // Loaded at first need and then kept; a failed load is tried again next time.
            if (!m_cursor) {
                m_cursor = PDResource::LoadCursor(kFrameSplitterCursor);
            }
            if (m_cursor) {
                SetCursor(m_cursor);
            }
            return TRUE;
        }
        *handled = false;
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (y >= 0 && y <= kDvSplitterThickness && x >= 0 && x < client.right) {
            // Capture keeps the mouse messages coming here while the pointer is over the page or
            // outside the window.
            SetCapture(m_hWnd);
            m_startY = y;
            m_currentY = y;
            m_dragging = true;
            DrawBand(y);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (m_dragging) {
            RECT parent{};
            GetClientRect(GetParent(m_hWnd), &parent);
            // Keep the notes and the page area above their least heights.
            int to = std::min(y, static_cast<int>(client.bottom) - kDvNotesMinHeight);
            // Turns the parent's top into pane coordinates: a pane 150 high at the bottom of a
            // parent 600 high has that top at -450, and the drag stops kDvNotesMinAbove below it.
            // This limit is applied last, so in a parent too small for both, the room above the
            // notes wins.
            to = std::max(to, static_cast<int>(client.bottom - parent.bottom) + kDvNotesMinAbove);
            // Erases at the old place before m_currentY changes, then draws at the new one.
            // Skipping an unmoved band avoids flicker.
            if (to != m_currentY) {
                DrawBand(m_currentY);
                m_currentY = to;
                DrawBand(to);
            }
        }
        return 0;
    case WM_LBUTTONUP:
        if (m_dragging) {
            EndDrag(true);
        }
        return 0;
    // The system asks for the mouse mode to end; the drag is dropped and the old height stays.
    case WM_CANCELMODE:
        if (m_dragging) {
            EndDrag(false);
        }
        return 0;
    case WM_TIMER:
        if (m_container) {
            SendMessageA(m_container, WM_TIMER, 0, 0);
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (m_container) {
            PostMessageA(m_container, message, wParam, lParam);
        }
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// Main frame.

CDvMainFrame::CDvMainFrame() : CDvMainFrame(false) {}

// The flag marks the full-screen variant, which makes no border and leaves the log lines to its
// own class.
CDvMainFrame::CDvMainFrame(bool fullScreen) : m_fullScreen(fullScreen) {
    if (!fullScreen) {
        PDDebugInfo("Begin CDvMainFrame::CDvMainFrame()");
        PDDebugInfo("End CDvMainFrame::CDvMainFrame()");
    }
}

CDvMainFrame::~CDvMainFrame() {
    if (!m_fullScreen) {
        PDDebugInfo("Begin CDvMainFrame::~CDvMainFrame()");
    }
    Destroy();
    if (!m_fullScreen) {
        PDDebugInfo("End CDvMainFrame::~CDvMainFrame()");
    }
}

CDvApp* CDvMainFrame::App() const { return FrameApp(m_owner); }

bool CDvMainFrame::Create(HWND parent) {
    if (HasWindow()) {
        return true;
    }
    RECT client{};
    GetClientRect(parent, &client);
    return MakeWindow(kMainFrameClassName, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0,
                      client.right, client.bottom, parent);
}

// The pane views are detached while their windows still exist, since destroying the frame takes
// the panes along. Calling it twice does no harm, which the full-screen frame relies on: its
// destructor and the one here both call it.
void CDvMainFrame::Destroy() {
    m_thumbnails.DetachView(false);
    m_notes.DetachView(false);
    DestroyFrameWindow();
    // The layout tests this handle against null alone, not with IsWindow, so the handle of the
    // destroyed window must be cleared by hand. The panes are asked through HasWindow and need no
    // such step.
    m_border.m_hWnd = nullptr;
    m_loadTimer = 0;
}

void CDvMainFrame::FillParent() {
    HWND parent = HasWindow() ? GetParent(m_hWnd) : nullptr;
    if (!parent) {
        return;
    }
    RECT client{};
    GetClientRect(parent, &client);
    // Resizing sends WM_SIZE to this window, and its handler does the new layout.
    MoveWindow(m_hWnd, 0, 0, client.right, client.bottom, TRUE);
}

// Takes the notes pane's share off the bottom of the area and leaves the rest to the caller. An
// area of 0 to 600 with notes 150 high puts the pane at 450 and returns an area ending at 450.
void CDvMainFrame::PlaceNotes(RECT* area) {
    CDvApp* app = App();
    CPDDocBase* active = app ? app->GetActiveDocument() : nullptr;
    const bool whiteboard = active && active->GetDocumentId() == kPDWhiteboardDocId;
    if (whiteboard && app) {
        // Drops the allowed bit and keeps the choice, so 3 becomes 2. The kind event in OnEvent
        // can set the bit again later.
        app->m_frameViewMode &= ~kFrameNotesAllowed;
    }
    if (!whiteboard && app && app->m_frameViewMode == kFrameNotesShown && m_notes.HasWindow()) {
        // Notes higher than the area are cut to it, so the remaining area can become empty but not
        // negative.
        const int height = std::min(m_notes.GetNotesHeight(), static_cast<int>(area->bottom - area->top));
        MoveWindow(m_notes.m_hWnd, area->left, area->bottom - height, area->right - area->left, height, TRUE);
        ShowWindow(m_notes.m_hWnd, SW_SHOW);
        area->bottom -= height;
    } else if (m_notes.HasWindow()) {
        ShowWindow(m_notes.m_hWnd, SW_HIDE);
    }
}

void CDvMainFrame::BorderInside(RECT* inner) const {
    *inner = {};
    // Without a border the result is an empty rectangle. Otherwise an 800 by 600 border with both
    // bars shown at 17 pixels gives 783 by 583, and a border smaller than its bars gives 0.
    if (!m_border.m_hWnd || !GetClientRect(m_border.m_hWnd, inner)) {
        return;
    }
    // The system here leaves a window's bars in its client area; the border's shown bars
    // take their room from it as they would on the screen.
    inner->right = std::max(inner->left, inner->right - m_verticalBarSize);
    inner->bottom = std::max(inner->top, inner->bottom - m_horizontalBarSize);
}

void CDvMainFrame::RecalcLayout() {
    RECT client{};
    // An empty client area, as in a minimised window, is left alone; the children keep their last
    // places.
    if (!HasWindow() || !GetClientRect(m_hWnd, &client) || IsRectEmpty(&client)) {
        return;
    }
    CDvApp* app = App();
    CPDDocBase* active = app ? app->GetActiveDocument() : nullptr;
    const int activeId = active ? active->GetDocumentId() : 0;
    HWND border = m_border.m_hWnd;
    // Set before the highlight is touched, because SetFocusHighlight reads it.
    m_border.SetSuppressed(FrameIsSpecial(active));
    if (FrameIsSpecial(active)) {
        m_border.SetFocusHighlight(false);
    }
    if (activeId == kPDQuickStartDocId) {
        if (m_thumbnails.HasWindow()) {
            ShowWindow(m_thumbnails.m_hWnd, SW_HIDE);
        }
        if (m_notes.HasWindow()) {
            ShowWindow(m_notes.m_hWnd, SW_HIDE);
        }
        // Used as it stands when there is no border; otherwise BorderInside replaces it, after the
        // border has been given its new size.
        RECT inner = client;
        if (border) {
            MoveWindow(border, 0, 0, client.right, client.bottom, TRUE);
            BorderInside(&inner);
        }
        if (m_container) {
            MoveWindow(m_container, 0, 0, inner.right, inner.bottom, TRUE);
        }
        return;
    }
    if (activeId != kPDWhiteboardDocId && m_thumbnailPane && m_thumbnails.HasWindow()) {
        // The pane cannot get wider than the frame, so the page area to its right is at worst
        // empty.
        const int width = std::min(kDvThumbnailPaneWidth + m_thumbnails.m_widthAdjustment,
                                   static_cast<int>(client.right));
        const int height = client.bottom;
        // The pane sits at 0, 0, so an unchanged size means there is nothing to move, and the
        // repaint is spared.
        if (width != m_lastThumbnailWidth || height != m_lastThumbnailHeight) {
            MoveWindow(m_thumbnails.m_hWnd, 0, 0, width, height, TRUE);
            m_lastThumbnailWidth = width;
            m_lastThumbnailHeight = height;
        }
        ShowWindow(m_thumbnails.m_hWnd, SW_SHOW);
        client.left += width;
    } else if (m_thumbnails.HasWindow()) {
        ShowWindow(m_thumbnails.m_hWnd, SW_HIDE);
    }
    // Comes after the pane has taken its width, so the notes lie under the page and not under the
    // thumbnails.
    PlaceNotes(&client);
    if (border) {
        // The border goes first, since BorderInside below measures it in its new size.
        MoveWindow(border, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
        RECT inner{};
        BorderInside(&inner);
        if (m_container) {
            // The inner rectangle counts from the border's corner, so its right and bottom serve
            // as width and height, while the position needs the area's offset added. With the area
            // starting at 180 and an inside of 620 by 600, the container goes to 182, 2 with a
            // size of 616 by 596.
            MoveWindow(m_container, client.left + kFrameContainerInset, client.top + kFrameContainerInset,
                       std::max(0, static_cast<int>(inner.right) - 2 * kFrameContainerInset),
                       std::max(0, static_cast<int>(inner.bottom) - 2 * kFrameContainerInset), TRUE);
        }
    } else if (m_container) {
        MoveWindow(m_container, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    }
}

void CDvMainFrame::PostLoadProgress(int first, int count, int documentId) {
    // The first report starts the timer and later ones join the queue. Reports queued while there
    // is no window wait until a later call finds one.
    if (!m_loadTimer && HasWindow()) {
        m_loadTimer = SetTimer(m_hWnd, kDvLoadProgressTimer, kFrameLoadPeriod, nullptr);
    }
    m_loadQueue.push_back({documentId, first, count});
}

// Hands out one page index per tick, which spreads the views' work over time. The timer stops at
// the first tick that finds the queue empty.
void CDvMainFrame::OnLoadProgressTimer() {
    if (m_loadQueue.empty()) {
        KillTimer(m_hWnd, kDvLoadProgressTimer);
        m_loadTimer = 0;
        return;
    }
    CDvLoadProgress& record = m_loadQueue.front();
    CDvApp* app = App();
    auto* document = app ? dynamic_cast<CPDDocument*>(app->FindDocument(static_cast<DWORD>(record.documentId)))
                         : nullptr;
    // The document has been closed since: the whole record goes, and the next one has its turn at
    // the next tick.
    if (!document) {
        m_loadQueue.erase(m_loadQueue.begin());
        return;
    }
    // The views hear of the page index; the document is their own.
    const int index = record.next++;
    // The count acts as the end index: a record with first 2 and count 5 reports 2, 3 and 4.
    // Erasing ends the life of the reference, and views may queue new reports while being
    // notified, so the record is not touched after this step.
    if (record.next >= record.count) {
        m_loadQueue.erase(m_loadQueue.begin());
    }
    document->NotifyViews(nullptr, kFrameEventPageLoaded, index);
    document->CollectDocumentFonts();
}

LRESULT CDvMainFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    switch (message) {
    case WM_CREATE:
        MakeContainer();
        // The full-screen frame goes without a border, so its page fills the area to the edges.
        if (!m_fullScreen) {
            m_border.Create(m_hWnd);
            // The page view sits in the border; the container goes over it.
            if (m_container && m_border.m_hWnd) {
                SetWindowPos(m_container, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            }
        }
        // The panes are made in any case and stay without size until a layout places them.
        m_thumbnails.Create(m_hWnd);
        m_notes.Create(m_hWnd);
        // A view given before the window existed takes the container over now.
        if (m_view) {
            AttachView(m_view, false);
        }
        return 0;
    case WM_DESTROY:
        if (m_loadTimer) {
            KillTimer(m_hWnd, kDvLoadProgressTimer);
            m_loadTimer = 0;
        }
        return 0;
    case WM_MOVE:
    case WM_SIZE:
        // The layout comes first, so the application hears of the new fit when the windows already
        // have their final sizes.
        RecalcLayout();
        if (CDvApp* app = App()) {
            CPDDocBase* active = app->GetActiveDocument();
            app->OnEvent(kFrameEventFitChanged, active ? active->GetDocumentId() : 0);
            // The host draws the information page anew for the new size.
            app->RepaintInfoPage(nullptr, 0, true, true);
        }
        return 0;
    case WM_SETFOCUS:
        if (m_container) {
            SetFocus(m_container);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(m_hWnd, &paint);
        RECT client{};
        GetClientRect(m_hWnd, &client);
        FrameFill(dc, client, GetSysColor(COLOR_BTNFACE));
        EndPaint(m_hWnd, &paint);
        return 0;
    }
    case WM_NOTIFY:
        return 0;
    case WM_COMMAND:
        // The low word of wParam becomes the event code and lParam its parameter; the notification
        // code in the high word is not passed on.
        RouteEvent(static_cast<int>(LOWORD(wParam)), static_cast<int>(lParam));
        return 0;
    case WM_TIMER:
        if (wParam == kDvLoadProgressTimer) {
            OnLoadProgressTimer();
        }
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
        if (m_container) {
            PostMessageA(m_container, message, wParam, lParam);
        }
        return 0;
    default:
        *handled = false;
        return 0;
    }
}

// The first taker that answers true ends the event: the view, then the frame, then the
// application. The code is recorded before anyone is asked, so m_lastEvent also holds events that
// nobody took.
bool CDvMainFrame::RouteEvent(int code, int param) {
    m_lastEvent = code;
    if (m_view && m_view->RouteEvent(code, param)) {
        return true;
    }
    if (OnEvent(code, param)) {
        return true;
    }
    return PassToOwner(code, param);
}

bool CDvMainFrame::OnEvent(int code, int param) {
    CDvApp* app = App();
    switch (code) {
    case kFrameEventViewMode:
        if (m_view) {
            // The view's answer is ignored; the event ends in the frame either way.
            m_view->OnEvent(code, param);
        }
        return true;
    case kFrameEventDocumentAdded: {
        // The tab belongs to the main frame's handling. If the full-screen frame added one as
        // well, a document reported to both would get two tabs.
        if (app && this != app->GetFullScreenFrame()) {
            const DWORD id = static_cast<DWORD>(param);
            if (CPDDocBase* added = app->FindDocument(id)) {
                app->InsertTabItem(-1, added->GetName(), id, added == app->GetWhiteboard() ? 0 : 1);
            }
        }
        CPDDocBase* active = app ? app->GetActiveDocument() : nullptr;
        // The bars are switched on just for a document that is the active one, and not for the
        // whiteboard or quick-start document.
        if (m_view && active && active->GetDocumentId() == param && !FrameIsSpecial(active)) {
            m_view->ShowScrollBar(kDvHorizontalBar, true);
            m_view->ShowScrollBar(kDvVerticalBar, true);
        }
        // The page list shows the thumbnails of the document now shown, the notes pane its notes.
        if (m_thumbnailPane && m_thumbnails.GetAttachedView()) {
            m_thumbnails.GetAttachedView()->Invalidate();
        }
        if (app && app->m_frameViewMode == kFrameNotesShown && m_notes.GetAttachedView()) {
            m_notes.GetAttachedView()->Invalidate();
        }
        return true;
    }
    case kFrameEventThumbnail:
        // A page loaded or added: the sorter in the pane shows it.
        if (auto* sorter = m_thumbnailPane ? dynamic_cast<CDvWbSortView*>(m_thumbnails.GetAttachedView()) : nullptr) {
            sorter->RefreshPage(param);
        } else if (m_thumbnailPane && m_thumbnails.GetAttachedView()) {
            m_thumbnails.GetAttachedView()->OnEvent(code, param);
        }
        return true;
    case kFrameEventKind:
        if (app && (app->m_presenter || app->m_host || app->m_panelist)) {
            const int before = app->m_frameViewMode;
            // The parameter 1 allows notes and other values forbid them. A mode of 2 becomes 3 and
            // the notes can show; a mode of 3 becomes 2 and they go.
            app->m_frameViewMode = param == 1 ? (before | kFrameNotesAllowed) : (before & ~kFrameNotesAllowed);
            // Announces the mode only if it really changed. The nested call starts again with the
            // view and leaves the view-mode code in m_lastEvent.
            if (app->m_frameViewMode != before) {
                RouteEvent(kFrameEventViewMode, app->m_frameViewMode);
            }
        }
        return true;
    case kFrameEventShowDocument:
        // One frame handles this: the full-screen frame while its window exists, the main frame
        // otherwise. The other answers false, so its caller can offer the event further.
        if (app && (app->m_fullScreenFrame && app->m_fullScreenFrame->HasWindow() ? app->m_fullScreenFrame
                                                                                   : app->m_mainFrame) == this) {
            app->OnEvent(code, param);
            return true;
        }
        return false;
    // The layout and frame notices end here.
    case 10500:
        // Outside the process's document control the import component may drive a
        // conversion of its own.
        if (app && !app->IsDocViewControl()) {
            IDvImportComponent* component = app->CreateImportComponent();
            IDvImportSelfDrive* drive = component ? component->GetSelfDrive() : nullptr;
            if (drive && drive->IsActive()) {
                drive->Start(0);
            }
        }
        return true;
    case 10138:
    case 10202:
    case 10203:
    case 10113:
    case 10135:
    case 10136:
        return true;
    // Codes from 10800 to 19999 are answered with true and no action, so they do not reach the
    // application. A code such as 10799 is answered with false, and RouteEvent then passes it to
    // the owner.
    default:
        // Menu and control codes end in the frame.
        return code >= 10800 && code <= 19999;
    }
}

// Full-screen frame.

CDvFullScreenFrame::CDvFullScreenFrame() : CDvMainFrame(true) {
    PDDebugInfo("Begin CDvFullScreenFrame::CDvFullScreenFrame()");
    PDDebugInfo("End CDvFullScreenFrame::CDvFullScreenFrame()");
}

CDvFullScreenFrame::~CDvFullScreenFrame() {
    PDDebugInfo("Begin CDvFullScreenFrame::~CDvFullScreenFrame()");
    // Needed although the base destructor does the same: there WM_DESTROY would go to the main
    // frame's handler, and the restoring done in this class's OnMessage would not happen.
    Destroy();
    PDDebugInfo("End CDvFullScreenFrame::~CDvFullScreenFrame()");
}

bool CDvFullScreenFrame::Create(HWND owner) {
    if (HasWindow()) {
        return true;
    }
    // Saved before the window is made, because the size message during creation leads to
    // PlaceNotes, which can change the mode.
    if (CDvApp* app = App()) {
        m_savedViewMode = app->m_frameViewMode;
    }
    const bool made = MakeWindow(kFullScreenClassName, WS_POPUP | WS_VISIBLE | WS_MAXIMIZE | WS_CLIPSIBLINGS |
                                                           WS_CLIPCHILDREN,
                                 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), owner);
    if (made) {
        // The frame's WM_SETFOCUS handler passes the focus on to the container.
        SetFocus(m_hWnd);
        DvSetKeyboardFocus(m_hWnd);
        m_active = true;
    }
    return made;
}

void CDvFullScreenFrame::RecalcLayout() {
    RECT client{};
    if (!HasWindow() || !GetClientRect(m_hWnd, &client) || IsRectEmpty(&client)) {
        return;
    }
    // The show has no border and places no thumbnail pane, so the container gets what the notes
    // leave.
    PlaceNotes(&client);
    if (m_container) {
        MoveWindow(m_container, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    }
}

LRESULT CDvFullScreenFrame::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    switch (message) {
    case WM_DESTROY:
        m_active = false;
        if (CDvApp* app = App()) {
            CPDDocBase* shown = m_document ? app->FindDocument(m_document) : nullptr;
            // The page view shows the document as it did before the show.
            app->GetContext().m_presentationMode = m_savedPresentationMode;
            // Puts back the offsets, zoom and fit mode kept by the application, provided they were
            // saved. This comes before the refreshes below, so that those find the restored
            // values.
            if (auto* document = dynamic_cast<CPDDocument*>(shown); document && m_savedView) {
                const CDvViewStateRecord& kept = app->m_viewState;
                document->SetZoomAnchor(0, kept.offsetX, kept.offsetY, kept.zoom);
                document->m_fitMode = kept.fitMode;
            }
            m_savedView = false;
            // The components of the show's document, and of the active one, go back to the
            // page view's window.
            if (shown) {
                app->RefreshDocumentNode(shown);
            }
            // Skipped when the active document is the one just refreshed.
            if (CPDDocBase* active = app->GetActiveDocument(); active && active != shown) {
                app->RefreshDocumentNode(active);
            }
            if (app->m_mainFrame && app->m_mainFrame->HasWindow()) {
                SetFocus(app->m_mainFrame->m_hWnd);
            }
        }
        return 0;
    case WM_ACTIVATE: {
        // The default processing can move the focus itself, so it runs first and the frame's own
        // choice comes after it.
        const LRESULT result = DefWindowProcA(m_hWnd, message, wParam, lParam);
        if (LOWORD(wParam) != WA_INACTIVE) {
            PDDebugInfo("DvFullScreenFrame::OnActive(ACTIVE)");
            SetFocus(m_hWnd);
            DvSetKeyboardFocus(m_hWnd);
        } else {
            // With the window inactive, the viewer's keyboard focus is released.
            DvSetKeyboardFocus(nullptr);
        }
        return result;
    }
    case WM_CLOSE:
        // Turns closing into the leave event instead of letting the default destroy the window, so
        // that LeaveShow can do its steps in order.
        RouteEvent(kFrameEventLeaveShow, 1);
        return 0;
    case WM_PAINT:
    case WM_NOTIFY:
    case WM_TIMER:
        *handled = false;
        return 0;
    default:
        return CDvMainFrame::OnMessage(message, wParam, lParam, handled);
    }
}

bool CDvFullScreenFrame::RouteEvent(int code, int param) {
    m_lastEvent = code;
    if (m_view && m_view->RouteEvent(code, param)) {
        return true;
    }
    return OnEvent(code, param) || PassToOwner(code, param);
}

// The steps before DestroyFrameWindow need the state of the show and those after it need the
// restored state, because the WM_DESTROY handler runs inside that call. Moving a step across it
// changes what the step sees.
void CDvFullScreenFrame::LeaveShow(int param) {
    CDvApp* app = App();
    if (!app) {
        DestroyFrameWindow();
        return;
    }
    app->EndMenu();
    // A parameter of 0, or an id that matches no document, falls back to the active document. If
    // that is not a CPDDocument either, the result is null and the document steps are skipped.
    CPDDocBase* named = param ? app->FindDocument(static_cast<DWORD>(param)) : nullptr;
    auto* document = dynamic_cast<CPDDocument*>(named ? named : app->GetActiveDocument());
    if (document) {
        // Taken before the window goes, since WM_DESTROY may put the kept fit mode back into the
        // document; the context gets the one used in the show.
        app->GetContext().m_fitMode = document->m_fitMode;
        // The presenter's copies leave their show too.
        if (param && document->IsPresenter()) {
            document->NotifyViews(nullptr, kFrameEventPresenterView, 0);
        }
    }
    CDvWbView::SetKeyboardHookTarget(dynamic_cast<CDvWbView*>(app->GetPageView()));
    // Reports the presentation mode of the show, which WM_DESTROY replaces with the saved one.
    app->CallHost(3, 104, 1, static_cast<DWORD_PTR>(app->GetContext().m_presentationMode));
    // Stops when the window is already gone, be it from the start or through one of the calls
    // above.
    if (!HasWindow()) {
        return;
    }
    DestroyFrameWindow();
    if (app->m_hostContainer && IsWindow(app->m_hostContainer)) {
        SendMessageA(app->m_hostContainer, kDvMessageViewAttached, 1, 0);
    }
    if (document) {
        app->RouteEvent(kDvEventLayout, document->GetDocumentId());
    }
    app->NotifyActiveDocumentState();
    auto* main = static_cast<CDvMainFrame*>(app->m_mainFrame);
    if (main && main->IsThumbnailPaneOn()) {
        // The page may have changed during the show, so the page list is told the current number.
        if (CDvViewBase* thumbnails = main->GetThumbnailFrame().GetAttachedView(); thumbnails && document) {
            thumbnails->OnEvent(kFrameEventThumbnailPage, document->GetCurrentPageNumber());
        }
    }
    // The main frame has to be laid out again if the mode changed during the show: going from 3 to
    // 2 means that its notes pane must now hide.
    if (main && app->m_frameViewMode != m_savedViewMode) {
        main->RecalcLayout();
    }
    app->ReportZoom();
}

bool CDvFullScreenFrame::OnEvent(int code, int param) {
    switch (code) {
    case kFrameEventLeaveShow:
        LeaveShow(param);
        return true;
    // Swallowed here, so that this event does not change the notes flags through the full-screen
    // frame while a show runs.
    case kFrameEventKind:
        return true;
    default:
        return CDvMainFrame::OnEvent(code, param);
    }
}
