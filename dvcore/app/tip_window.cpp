// The tip window: its timer, placement and painting.
#include "tip_window.h"

#include <cstdlib>
#include <cstring>

namespace {

// Shows a small text popup near the mouse about a second after its timer starts. Gaining the focus
// or a direct StartTimer call arms a repeating timer; the window procedure passes each of its
// ticks to Step, which waits, hides for a modal dialog, or places the window and stops the timer.
// Sizing and painting use the same stock font, so the measured extent fits the drawn text. Create
// has to succeed before anything can appear, and the object must then stay at its address, because
// the window stores a pointer to it.
constexpr char kTipClassName[] = "PDTipWindow";
constexpr UINT kTipStepMs = 100;
constexpr DWORD kTipDelayMs = 1000;
constexpr int kTipCursorGap = 32;
// How far below the cursor the tip's bottom may reach before it is kept above the edge.
constexpr int kTipBottomReach = 36;
constexpr int kTipPadWidth = 8;
constexpr int kTipPadHeight = 4;
constexpr int kTipTextX = 4;
constexpr int kTipTextY = 2;
constexpr COLORREF kTipFill = RGB(255, 255, 224);

// A modal dialog is up: a window from the focus up has the modal frame and a disabled parent.
bool TipModalDialogHasFocus() {
    // The focus is usually on a control inside the dialog, so the walk climbs from there. For a
    // popup dialog GetParent returns the owner, which a modal dialog keeps disabled.
    for (HWND window = GetFocus(); window; window = GetParent(window)) {
        HWND parent = GetParent(window);
        if ((GetWindowLongA(window, GWL_STYLE) & DS_MODALFRAME) && parent && !IsWindowEnabled(parent)) {
            return true;
        }
    }
    return false;
}

void RegisterTipClass() {
    // The static initializer runs once, however many tips are created. The class has no background
    // brush, so OnPaint has to fill the client area itself.
    static const bool registered = [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kTipClassName;
        windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        return RegisterClassA(&windowClass) != 0;
    }();
    (void)registered;
}

}  // namespace

CDvTipWindow::~CDvTipWindow() {
    std::free(m_text);
    if (m_hWnd) {
        KillTimer(m_hWnd, kDvTipTimerId);
        // Cleared before the window is destroyed, so messages sent during destruction go to
        // DefWindowProcA and not to an object whose text is already freed.
        SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
        DestroyWindow(m_hWnd);
    }
}

bool CDvTipWindow::Create(HWND owner) {
    RegisterTipClass();
    m_hWnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kTipClassName, "", WS_POPUP | WS_BORDER, 0, 0, 1, 1,
                             owner, nullptr, nullptr, nullptr);
    if (!m_hWnd) {
        return false;
    }
    // Stored before the procedure is replaced, so WindowProc finds its object from the first
    // message it receives.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    m_previousProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CDvTipWindow::WindowProc)));
    return true;
}

int CDvTipWindow::SetText(const char* text) {
    char* copy = nullptr;
    if (text) {
        const size_t length = std::strlen(text);
        // The copy is made before the old text is freed: a failed allocation keeps the previous
        // text, and the caller may pass the pointer GetText returned.
        copy = static_cast<char*>(std::malloc(length + 1));
        if (!copy) {
            return 0;
        }
        std::memcpy(copy, text, length + 1);
    }
    std::free(m_text);
    m_text = copy;
    return 1;
}

void CDvTipWindow::StartTimer() {
    if (m_hWnd) {
        // Setting the same id again replaces the running timer, so another call restarts the
        // delay.
        SetTimer(m_hWnd, kDvTipTimerId, kTipStepMs, nullptr);
    }
    m_startTick = GetTickCount();
}

void CDvTipWindow::Hide() {
    if (m_hWnd) {
        KillTimer(m_hWnd, kDvTipTimerId);
        ShowWindow(m_hWnd, SW_HIDE);
    }
}

void CDvTipWindow::Step(DWORD now) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x2E8 is 256
    // + 744 = 1000 ms, so the tip is due.
    if (now - m_startTick < kTipDelayMs) {
        return;
    }
    if (TipModalDialogHasFocus()) {
        // Hide also stops the timer, so the tip does not pop up by itself once the dialog closes.
        Hide();
        return;
    }
    if (m_text && m_hWnd) {
        const int textHeight = GetTextHeight();
        const int width = GetTextWidth() + kTipPadWidth;
        const int height = textHeight + kTipPadHeight;
        POINT cursor{};
        GetCursorPos(&cursor);
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
        const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
        int x = cursor.x;
        int y = cursor.y + kTipCursorGap;
        // On a screen 1080 high with text 13 high, a cursor at 1040 gives 13 + 1040 + 36 = 1089,
        // so the top goes to 1048 instead of 1072.
        if (textHeight + cursor.y + kTipBottomReach > screenHeight) {
            y = screenHeight - kTipCursorGap;
        }
        if (x + width > screenWidth) {
            // Puts the right edge exactly on the screen's edge; a tip wider than the screen gets a
            // negative x.
            x -= x + width - screenWidth;
        }
        // Shown without activation, so the window in use keeps the focus and no WM_SETFOCUS
        // restarts the timer.
        SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }
    if (m_hWnd) {
        // Stopped even when there was no text to show, so text set later needs another StartTimer.
        KillTimer(m_hWnd, kDvTipTimerId);
    }
}

SIZE CDvTipWindow::MeasureText() const {
    SIZE size{0, 0};
    if (!m_text) {
        return size;
    }
    HDC dc = GetDC(nullptr);
    if (!dc) {
        return size;
    }
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    GetTextExtentPoint32A(dc, m_text, static_cast<int>(std::strlen(m_text)), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

int CDvTipWindow::GetTextWidth() const {
    return MeasureText().cx;
}

int CDvTipWindow::GetTextHeight() const {
    return MeasureText().cy;
}

void CDvTipWindow::OnPaint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(m_hWnd, &paint);
    if (!dc) {
        return;
    }
    RECT client;
    GetClientRect(m_hWnd, &client);
    HBRUSH fill = CreateSolidBrush(kTipFill);
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    FrameRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (m_text) {
        HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        // The offsets are half the padding Step adds to the text size.
        TextOutA(dc, kTipTextX, kTipTextY, m_text, static_cast<int>(std::strlen(m_text)));
        SelectObject(dc, old);
    }
    EndPaint(m_hWnd, &paint);
}

LRESULT CALLBACK CDvTipWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CDvTipWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!self) {
        // Covers messages that arrive before Create stores the pointer or after the destructor
        // clears it.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_PAINT:
        self->OnPaint();
        return 0;
    case WM_SETFOCUS:
        self->StartTimer();
        break;
    case WM_KILLFOCUS:
        self->Hide();
        break;
    case WM_TIMER:
        // Only the tip's own timer is consumed; other ids, like the focus messages, go on to the
        // previous procedure.
        if (wParam == kDvTipTimerId) {
            self->Step(GetTickCount());
            return 0;
        }
        break;
    default:
        break;
    }
    return CallWindowProcA(self->m_previousProc, window, message, wParam, lParam);
}
