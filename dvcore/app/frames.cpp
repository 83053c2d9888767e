#include "frames.h"

#include "view_base.h"
#include "window_class.h"

namespace {
constexpr char kMainFrameClass[] = "OrvaneDvMainFrame";
constexpr char kFullScreenClass[] = "OrvaneDvFullScreenFrame";

// The frame events of the layout, view mode and frame notices.
bool IsFrameEvent(int code) {
    switch (code) {
    case 10138:
    case 10155:
    case 10202:
    case 10203:
        return true;
    default:
        return false;
    }
}

void DestroyIfAlive(HWND& hwnd) {
    if (hwnd && IsWindow(hwnd)) {
        DestroyWindow(hwnd);
    }
    hwnd = nullptr;
}
}  // namespace

CDvMainFrame::~CDvMainFrame() { Destroy(); }

bool CDvMainFrame::Create(HWND parent) {
    if (HasWindow() || !PDRegisterViewerClass(kMainFrameClass, COLOR_APPWORKSPACE)) {
        return HasWindow();
    }
    RECT client{};
    GetClientRect(parent, &client);
    m_hWnd = CreateWindowExA(0, kMainFrameClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0,
                             0, client.right, client.bottom, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    return m_hWnd != nullptr;
}

void CDvMainFrame::Destroy() { DestroyIfAlive(m_hWnd); }

void CDvMainFrame::FillParent() {
    HWND parent = HasWindow() ? GetParent(m_hWnd) : nullptr;
    if (!parent) {
        return;
    }
    RECT client{};
    GetClientRect(parent, &client);
    MoveWindow(m_hWnd, 0, 0, client.right, client.bottom, TRUE);
}

bool CDvMainFrame::RouteEvent(int code, int param) {
    m_lastEvent = code;
    if (m_view && m_view->RouteEvent(code, param)) {
        return true;
    }
    if (IsFrameEvent(code) || code == 10200 || code == 10209 || code == 10500) {
        return true;
    }
    return PassToOwner(code, param);
}

CDvFullScreenFrame::~CDvFullScreenFrame() { Destroy(); }

bool CDvFullScreenFrame::Create(HWND owner) {
    if (HasWindow() || !PDRegisterViewerClass(kFullScreenClass, COLOR_WINDOWTEXT)) {
        return HasWindow();
    }
    m_hWnd = CreateWindowExA(0, kFullScreenClass, "", WS_POPUP | WS_CLIPCHILDREN, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), owner, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
    return m_hWnd != nullptr;
}

void CDvFullScreenFrame::Destroy() { DestroyIfAlive(m_hWnd); }

bool CDvFullScreenFrame::RouteEvent(int code, int param) {
    m_lastEvent = code;
    return IsFrameEvent(code) || PassToOwner(code, param);
}
