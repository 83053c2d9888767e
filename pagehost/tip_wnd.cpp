// The tip window.
#include "tip_wnd.h"

#include "pagehost_module.h"

namespace {

// Shows a single line of text near the cursor in a bordered popup for a limited time. Create makes
// the window, SetText stores the text, and Show measures it, places the popup and starts a timer
// whose message ends in Hide. The window reaches its object through the pointer stored at
// WM_NCCREATE and drops that link at WM_NCDESTROY, so either of the two may go first. The window
// class is registered once and shared by the tips until UnregisterWindowClass.
constexpr char kTipClass[] = "KVFTipWnd";
constexpr UINT_PTR kTipTimer = 1;
constexpr UINT kTipShowMs = 2000;
constexpr int kTipCursorGap = 16;
constexpr int kTipScreenMargin = 20;
constexpr int kTipPadWidth = 8;
constexpr int kTipPadHeight = 4;
constexpr int kTipTextLeft = 4;
constexpr int kTipTextTop = 2;
constexpr COLORREF kTipFill = RGB(255, 255, 224);

bool g_tipClassRegistered = false;

}  // namespace

CKVFTipWnd::~CKVFTipWnd() {
    // Windows destroys an owned popup along with its owner, so the window may be gone by now;
    // WM_NCDESTROY has then cleared m_hwnd.
    if (m_hwnd && IsWindow(m_hwnd)) {
        KillTimer(m_hwnd, kTipTimer);
        DestroyWindow(m_hwnd);
    }
}

void CKVFTipWnd::UnregisterWindowClass() {
    if (g_tipClassRegistered) {
        UnregisterClassA(kTipClass, PHGetModuleInstance());
        g_tipClassRegistered = false;
    }
}

bool CKVFTipWnd::Create(HWND owner) {
    if (!g_tipClassRegistered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = PHGetModuleInstance();
        wc.lpszClassName = kTipClass;
        g_tipClassRegistered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    m_hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kTipClass, "", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, owner,
                             nullptr, PHGetModuleInstance(), this);
    return m_hwnd != nullptr;
}

int CKVFTipWnd::SetText(const char* text) {
    // The flag keeps null apart from an empty string: after null, Show does nothing.
    m_hasText = text != nullptr;
    m_text = text ? text : "";
    return 1;
}

SIZE CKVFTipWnd::MeasureText() const {
    SIZE size{0, 0};
    if (!m_hasText) {
        return size;
    }
    HDC screen = GetDC(nullptr);
    // This must be the font that OnPaint selects, or the popup would not fit its text.
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32A(screen, m_text.c_str(), static_cast<int>(m_text.size()), &size);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return size;
}

void CKVFTipWnd::Show() {
    if (!m_hasText || !m_hwnd || !IsWindow(m_hwnd)) {
        return;
    }
    m_shown = true;
    // Setting the same timer id again replaces the running timer, so a repeated Show starts the
    // full 2000 ms anew.
    SetTimer(m_hwnd, kTipTimer, kTipShowMs, nullptr);
    const SIZE size = MeasureText();
    POINT cursor{};
    GetCursorPos(&cursor);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT area{cursor.x, cursor.y + kTipCursorGap, 0, 0};
    // Near the lower edge the tip moves up: with a screen height of 1080, the cursor at 1060 and
    // text 13 high, 1093 exceeds 1080 and the top becomes 1047.
    if (screenHeight < cursor.y + size.cy + kTipScreenMargin) {
        area.top = screenHeight - size.cy - kTipScreenMargin;
    }
    area.right = cursor.x + size.cx + kTipPadWidth;
    area.bottom = area.top + size.cy + kTipPadHeight;
    // A tip that passes the right edge is shifted left at full width: on a 1920 screen, a right
    // edge of 2008 moves it by -88.
    if (area.right > screenWidth) {
        OffsetRect(&area, screenWidth - area.right, 0);
    }
    SetWindowPos(m_hwnd, HWND_TOPMOST, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

void CKVFTipWnd::Hide() {
    if (m_shown && m_hwnd) {
        // A window timer repeats until it is killed, so this makes it fire once per Show.
        KillTimer(m_hwnd, kTipTimer);
        m_shown = false;
        ShowWindow(m_hwnd, SW_HIDE);
    }
}

void CKVFTipWnd::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hwnd, &paint);
    if (!dc) {
        return;
    }
    RECT area{};
    GetClientRect(m_hwnd, &area);
    HBRUSH fill = CreateSolidBrush(kTipFill);
    FillRect(dc, &area, fill);
    DeleteObject(fill);
    FrameRect(dc, &area, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (m_hasText) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, kTipTextLeft, kTipTextTop, m_text.c_str(), static_cast<int>(m_text.size()));
        SelectObject(dc, old);
    }
    EndPaint(m_hwnd, &paint);
}

LRESULT CALLBACK CKVFTipWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    auto* self = reinterpret_cast<CKVFTipWnd*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self && message == WM_PAINT) {
        self->OnPaint();
        return 0;
    }
    if (self && message == WM_TIMER && wParam == kTipTimer) {
        self->Hide();
        return 0;
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        if (self) {
            self->m_hwnd = nullptr;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
