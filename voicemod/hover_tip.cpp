/*
 * Paints a text tip in its own popup window and keeps another window at its parent's size by
 * polling. Create ties the window to its CHoverTip object through a window property; SetText
 * stores the text, ShowAtCursor measures and places it, and WM_PAINT then reaches OnPaint through
 * WindowProc. Create must succeed before ShowAtCursor has any effect. CFollowParentWindow needs
 * its window to pass timer messages on to OnTimer between Start and Stop.
 */
#include "hover_tip.h"

#include "module_services.h"

namespace {

constexpr char kTipClass[] = "OrvAudioHoverTip";
constexpr char kTipProperty[] = "OrvAudioHoverTipObject";
constexpr size_t kMaxTipText = 255;
constexpr int kTipCursorGap = 16;
constexpr COLORREF kTipBackground = RGB(255, 255, 224);

void RegisterTipClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(GetVoicemodModule(), kTipClass, &existing))
        return;
    WNDCLASSA windowClass{};
    // The class starts with the default procedure because messages sent during creation arrive
    // before the object is attached; Create swaps the procedure in afterwards.
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.hInstance = GetVoicemodModule();
    windowClass.lpszClassName = kTipClass;
    RegisterClassA(&windowClass);
}

}  // namespace

BOOL CHoverTip::Create(HWND owner) {
    if (m_window)
        return TRUE;
    RegisterTipClass();
    m_window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kTipClass, "", WS_POPUP, 0, 0, 1, 1, owner, nullptr,
                               GetVoicemodModule(), nullptr);
    if (!m_window)
        return FALSE;
    SetPropA(m_window, kTipProperty, this);
    SetWindowLongPtrA(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CHoverTip::WindowProc));
    return TRUE;
}

void CHoverTip::Destroy() {
    // Windows destroys an owned popup along with its owner, so the stored handle may already be
    // dead here.
    if (m_window && IsWindow(m_window)) {
        // With the property gone, messages sent during destruction fall to DefWindowProcA instead
        // of reaching an object that may be in its destructor.
        RemovePropA(m_window, kTipProperty);
        DestroyWindow(m_window);
    }
    m_window = nullptr;
    m_shown = FALSE;
}

void CHoverTip::SetText(const char* text) {
    m_text.assign(text ? text : "");
    if (m_text.size() > kMaxTipText)
        m_text.resize(kMaxTipText);
    if (m_window)
        InvalidateRect(m_window, nullptr, TRUE);
}

SIZE CHoverTip::TextSize() const {
    SIZE size{0, 0};
    if (m_text.empty())
        return size;
    HDC dc = GetDC(nullptr);
    // Must be the font OnPaint selects, or the measured box won't fit the drawn text.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32A(dc, m_text.c_str(), static_cast<int>(m_text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

void CHoverTip::ShowAtCursor() {
    if (!m_window)
        return;
    POINT cursor{};
    GetCursorPos(&cursor);
    const SIZE text = TextSize();
    // Leaves 4 pixels at each side and 2 above and below, matching the 4, 2 origin in OnPaint.
    const int width = text.cx + 8;
    const int height = text.cy + 4;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    int x = cursor.x;
    int y = cursor.y + kTipCursorGap;
    // On a 1080-pixel screen with the cursor at 1050 and a height of 17, 1083 overshoots, so the
    // tip opens at 1050 - 17 - 16 = 1017.
    if (cursor.y + height + kTipCursorGap > screenHeight)
        y = cursor.y - height - kTipCursorGap;
    if (x + width > screenWidth)
        x -= x + width - screenWidth;
    SetWindowPos(m_window, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    InvalidateRect(m_window, nullptr, TRUE);
    m_shown = TRUE;
}

void CHoverTip::Hide() {
    if (m_window && m_shown)
        ShowWindow(m_window, SW_HIDE);
    m_shown = FALSE;
}

void CHoverTip::OnPaint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(m_window, &paint);
    RECT client{};
    GetClientRect(m_window, &client);
    HBRUSH background = CreateSolidBrush(kTipBackground);
    FillRect(dc, &client, background);
    DeleteObject(background);
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (!m_text.empty()) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, 4, 2, m_text.c_str(), static_cast<int>(m_text.size()));
        SelectObject(dc, old);
    }
    EndPaint(m_window, &paint);
}

LRESULT CALLBACK CHoverTip::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* tip = static_cast<CHoverTip*>(GetPropA(window, kTipProperty));
    if (tip && message == WM_PAINT) {
        tip->OnPaint();
        return 0;
    }
    // OnPaint fills the whole client area, so skipping the erase avoids flicker.
    if (tip && message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

void CFollowParentWindow::Start(HWND self, HWND parent) {
    m_self = self;
    m_parent = parent;
    // This size is the baseline; OnTimer moves nothing until the parent differs from it.
    if (parent)
        GetClientRect(parent, &m_rect);
    m_timer = SetTimer(self, kTimerId, kPeriod, nullptr);
}

void CFollowParentWindow::Stop() {
    if (m_timer && m_self && IsWindow(m_self))
        KillTimer(m_self, kTimerId);
    m_timer = 0;
}

void CFollowParentWindow::OnTimer() {
    if (!m_parent || !IsWindow(m_parent) || !m_self)
        return;
    RECT client{};
    GetClientRect(m_parent, &client);
    if (client.right - client.left == m_rect.right - m_rect.left &&
        client.bottom - client.top == m_rect.bottom - m_rect.top)
        return;
    MoveWindow(m_self, client.left, client.top, client.right - client.left, client.bottom - client.top, TRUE);
    m_rect = client;
}
