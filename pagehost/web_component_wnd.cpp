// The component window: creation, layout, the browser and bar inside it, full-screen mode
// and the Esc hook.
#include <cstring>

#include "web_component.h"
#include "pagehost_module.h"

namespace {

// Runs the component's child window: it holds the browser above a control bar and draws a border
// around them. CreateWnd builds window, browser and bar in that order, and Layout places them
// again on each size change. Full screen moves the browser's own window into a popup and back,
// while a keyboard hook turns Esc into a posted message that ends the mode. Commands arrive as
// window messages in OnMessage, which also takes everything apart at WM_DESTROY. The hook and its
// target window are shared by all components.
constexpr char kWebWindowClass[] = "KVFWebComponentWnd";
constexpr char kWebFullScreenClass[] = "KVFFullScreenWnd";
constexpr int kWebBorder = 2;

bool g_webClassesRegistered = false;
HHOOK g_webEscHook = nullptr;
HWND g_webEscTarget = nullptr;

// The full-screen popup keeps itself open against the system's close command.
LRESULT CALLBACK FullScreenWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Windows uses the low four bits of the command itself, so they are masked off: 0xF063 still
    // counts as SC_CLOSE, 0xF060.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Gives the window and its ancestors below the desktop the clip styles, so that none of them
// paints over the browser inside.
void AddClipStylesUpward(HWND window) {
    const HWND desktop = GetDesktopWindow();
    for (HWND w = window; w && w != desktop; w = GetParent(w)) {
        SetWindowLongA(w, GWL_STYLE, GetWindowLongA(w, GWL_STYLE) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    }
}

}  // namespace

// Windows refuses to unregister a class that still has windows, so the components' windows must be
// gone by then.
void CKVFWebComponent::UnregisterWindowClasses() {
    if (g_webClassesRegistered) {
        UnregisterClassA(kWebWindowClass, PHGetModuleInstance());
        UnregisterClassA(kWebFullScreenClass, PHGetModuleInstance());
        g_webClassesRegistered = false;
    }
}

LONG CKVFWebComponent::CreateWnd(HWND parent, const RECT* rect) {
    if (m_hwnd) {
        return 0;
    }
    if (!g_webClassesRegistered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = PHGetModuleInstance();
        wc.lpszClassName = kWebWindowClass;
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        WNDCLASSA popup{};
        popup.lpfnWndProc = FullScreenWindowProc;
        popup.hInstance = PHGetModuleInstance();
        popup.lpszClassName = kWebFullScreenClass;
        popup.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RegisterClassA(&wc);
        RegisterClassA(&popup);
        g_webClassesRegistered = true;
    }
    const RECT area = rect ? *rect : RECT{};
    // The result is not needed: WindowProc stores the handle in m_hwnd at WM_NCCREATE, so the
    // messages sent during creation can already use it. If creation fails, m_hwnd is null
    // afterwards.
    CreateWindowExA(0, kWebWindowClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, area.left,
                    area.top, area.right - area.left, area.bottom - area.top, parent, nullptr, PHGetModuleInstance(),
                    this);
    if (!m_hwnd) {
        return kWebCreateFailedResult;
    }
    AddClipStylesUpward(parent);
    CreateBrowser();
    CreateControlBar();
    Layout();
    return 0;
}

// Splits the client area inside the border. A client of 600 by 500 leaves 2 to 598 across and 2 to
// 498 down; the bar takes its height from the bottom of that and the browser gets the rest. A
// locked bar gets no height. The limits keep a very small window from giving the browser a
// negative height.
void CKVFWebComponent::BrowserArea(RECT& browser, RECT& bar) const {
    RECT client{};
    GetClientRect(m_hwnd, &client);
    InflateRect(&client, -kWebBorder, -kWebBorder);
    if (client.bottom < client.top) {
        client.bottom = client.top;
    }
    browser = client;
    bar = client;
    if (m_bar.IsLocked()) {
        bar.top = client.bottom;
    } else {
        browser.bottom = client.bottom - kKVFControlBarHeight;
        if (browser.bottom < browser.top) {
            browser.bottom = browser.top;
        }
        bar.top = browser.bottom;
    }
}

void CKVFWebComponent::Layout() {
    if (!m_hwnd) {
        return;
    }
    RECT browser{};
    RECT bar{};
    BrowserArea(browser, bar);
    // In full screen the browser sits in the popup, so the child window's area does not apply to
    // it.
    if (m_browser && !m_isFullScreen) {
        m_browser->Move(browser);
    }
    if (m_bar.GetHwnd()) {
        MoveWindow(m_bar.GetHwnd(), bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top, TRUE);
    }
}

void CKVFWebComponent::CreateBrowser() {
    RECT browser{};
    RECT bar{};
    BrowserArea(browser, bar);
    // A host left from an earlier window is used again.
    if (!m_browser) {
        m_browser = NewBrowserHost();
    }
    if (!m_browser || !m_browser->Create(m_hwnd, browser, this)) {
        if (m_browser) {
            m_browser->Delete();
            m_browser = nullptr;
        }
        if (m_frame) {
            // The loaded state goes out first, since the presenter counts a failure only for a
            // participant that is loaded.
            ReportLoaded();
            ReportState(kKVFStateBrowserFailed, 1);
        }
        return;
    }
    m_browser->Show(true);
    if (m_reload) {
        // A reload returns to the address last shown, or to the dialog's if none was recorded. The
        // flag is 1 only when the two agree.
        const std::string address = m_currentAddress.empty() ? m_addressDlg.Address() : m_currentAddress;
        m_browser->Navigate(address.c_str(), address == m_addressDlg.Address() ? 1 : 0);
    } else {
        m_browser->Navigate(m_addressDlg.Address().c_str(), 1);
    }
    // An attendee asks the presenter for changes made since the page was loaded; a presenter sends
    // its own address to the others.
    if (m_frame && m_sharingState == kWebRoleAttendee) {
        int presenter = 0;
        if (m_frame->GetPresenterId(&presenter) == kKVFOk) {
            const uint32_t request = kKVFMessageRequest;
            Send(&request, sizeof request, presenter);
        }
    } else if (m_frame && m_sharingState == kWebRolePresenter) {
        SendAddressTo(kWebSendToOthers);
    }
    ReportLoaded();
}

void CKVFWebComponent::CreateControlBar() {
    m_bar.SetSharingState(m_sharingState);
    if (m_bar.Create(m_hwnd)) {
        ShowWindow(m_bar.GetHwnd(), SW_SHOW);
    }
}

void CKVFWebComponent::DestroyFullScreen() {
    if (m_fullScreen) {
        // The browser must leave the popup first, because destroying a window destroys its
        // children too.
        if (m_browser && m_browser->GetWindow() && m_hwnd) {
            SetParent(m_browser->GetWindow(), m_hwnd);
        }
        DestroyWindow(m_fullScreen);
        m_fullScreen = nullptr;
    }
    // The hook is removed only by the component it works for, so another one's full screen keeps
    // its Esc key.
    if (g_webEscHook && g_webEscTarget == m_hwnd) {
        UnhookWindowsHookEx(g_webEscHook);
        g_webEscHook = nullptr;
        g_webEscTarget = nullptr;
    }
    m_isFullScreen = false;
}

// Does nothing without a visible window or when the state is already as asked. Otherwise it closes
// the dialogs, moves the browser and, as presenter, tells the others. An attendee that switches on
// the presenter's message sends nothing back.
void CKVFWebComponent::SetFullScreen(bool on) {
    if (!m_hwnd || on == m_isFullScreen || !IsWindowVisible(m_hwnd)) {
        return;
    }
    m_fullScreenUsed = true;
    m_addressDlg.Close(0);
    m_statistics.Destroy();
    const HWND browser = m_browser ? m_browser->GetWindow() : nullptr;
    if (on) {
        m_fullScreen = CreateWindowExA(0, kWebFullScreenClass, "",
                                       WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_MAXIMIZE, 0, 0,
                                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), m_hwnd, nullptr,
                                       PHGetModuleInstance(), nullptr);
        // There is one hook at a time, limited to this thread; while it exists, its target stays
        // the component that set it.
        if (!g_webEscHook) {
            g_webEscHook = SetWindowsHookExA(WH_KEYBOARD, EscHookProc, nullptr, GetCurrentThreadId());
            g_webEscTarget = m_hwnd;
        }
        if (browser && m_fullScreen) {
            SetParent(browser, m_fullScreen);
            RECT client{};
            GetClientRect(m_fullScreen, &client);
            MoveWindow(browser, 0, 0, client.right, client.bottom, TRUE);
        }
        m_isFullScreen = true;
    } else {
        DestroyFullScreen();
        if (browser) {
            RECT area{};
            GetClientRect(m_hwnd, &area);
            InflateRect(&area, -kWebBorder, -kWebBorder);
            area.bottom -= kKVFControlBarHeight;
            MoveWindow(browser, area.left, area.top, area.right - area.left, area.bottom - area.top, TRUE);
        }
        // The focus goes to the viewer's window instead of staying with the browser.
        SetFocus(GetParent(m_hwnd));
    }
    if (m_sharingState == kWebRolePresenter) {
        SendFullScreenFlag();
    }
}

LRESULT CALLBACK CKVFWebComponent::EscHookProc(int code, WPARAM wParam, LPARAM lParam) {
    // The two top bits of lParam say that the key was already down or is being released. Both must
    // be clear, so only a fresh press counts: 0x00010001 passes, while the auto-repeat 0x40010001
    // does not.
    if (code == HC_ACTION && wParam == VK_ESCAPE && (static_cast<DWORD>(lParam) & 0xC0000000u) == 0 &&
        g_webEscTarget) {
        // Posted, not called: leaving full screen removes this very hook, which is better done
        // after it has returned. The 1 keeps the key from the focused window.
        PostMessageA(g_webEscTarget, kKVFLeaveFullScreen, VK_ESCAPE, lParam);
        return 1;
    }
    return CallNextHookEx(g_webEscHook, code, wParam, lParam);
}

void CKVFWebComponent::PaintFrame() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hwnd, &paint);
    if (!dc) {
        return;
    }
    RECT area{};
    GetClientRect(m_hwnd, &area);
    const HBRUSH light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
    const HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW);
    // Each round draws a ring one pixel wide and moves inward, which fills just the border that
    // BrowserArea leaves free. Right and bottom come last, so the shadow colour takes the corners
    // they share with the light sides.
    for (int line = 0; line < kWebBorder; ++line) {
        const RECT top{area.left, area.top, area.right, area.top + 1};
        const RECT left{area.left, area.top, area.left + 1, area.bottom};
        const RECT right{area.right - 1, area.top, area.right, area.bottom};
        const RECT bottom{area.left, area.bottom - 1, area.right, area.bottom};
        FillRect(dc, &top, light);
        FillRect(dc, &left, light);
        FillRect(dc, &right, shadow);
        FillRect(dc, &bottom, shadow);
        InflateRect(&area, -1, -1);
    }
    EndPaint(m_hwnd, &paint);
}

LRESULT CALLBACK CKVFWebComponent::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* self = static_cast<CKVFWebComponent*>(cs->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->m_hwnd = hwnd;
    }
    auto* self = reinterpret_cast<CKVFWebComponent*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    // Some messages arrive before WM_NCCREATE, when no object is linked yet.
    if (!self) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // The last message of the window: both links are cut here, so the object may be deleted or
    // create a new window.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->m_hwnd = nullptr;
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->OnMessage(message, wParam, lParam);
}

LRESULT CKVFWebComponent::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        m_bar.SetOwner(m_hwnd);
        return 0;
    case WM_SIZE:
        Layout();
        return 0;
    case WM_PAINT:
        // Fits the popup to the screen again, in case the screen size has changed since it was
        // made.
        if (m_isFullScreen && m_fullScreen) {
            MoveWindow(m_fullScreen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), TRUE);
        }
        PaintFrame();
        return 0;
    case WM_DESTROY:
        // At WM_DESTROY the child windows still exist, so the browser and bar can be closed in
        // order. The host object itself stays for the next CreateWnd or the destructor.
        if (m_browser) {
            m_browser->Destroy();
        }
        m_bar.SetOwner(nullptr);
        m_addressDlg.Close(0);
        m_statistics.Destroy();
        DestroyFullScreen();
        m_bar.Destroy();
        return 0;
    case kKVFEnterFullScreen:
        SetFullScreen(true);
        return 0;
    case kKVFShowAddressDialog:
        m_addressDlg.ShowModeless(m_hwnd);
        return 0;
    case kKVFShowStatistics:
        if (!m_statistics.GetHwnd()) {
            m_statistics.SetDisabled(true);
        }
        m_statistics.Show(m_hwnd);
        return 0;
    case kKVFLeaveFullScreen:
        // The top bit of a key's lParam marks a release and makes the value negative, so only a
        // press ends full screen. A value of 0 does so too.
        if (static_cast<LONG>(lParam) >= 0) {
            SetFullScreen(false);
        }
        return 0;
    default:
        return DefWindowProcA(m_hwnd, message, wParam, lParam);
    }
}
