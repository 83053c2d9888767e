// Focus, activation, capture, key state, mouse tracking, cursors and injected input.
#include "headless_driver.h"
#include "message_sources.h"
#include "thread_queue.h"
#include "window_table.h"
#include "window_update.h"

#include <win32/system_parameters.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace pd::user {

namespace {

struct InputState {
    std::mutex mutex;
    std::array<BYTE, 256> keys{};
    POINT cursorPos{0, 0};
    HCURSOR cursor = nullptr;
    int cursorShown = 0;
    bool workAreaSet = false;
    RECT workArea{};
    HWND tracked = nullptr;
    HWND hoverWindow = nullptr;  // waits for the mouse to rest over it
    UINT hoverTime = 0;
    HWND caretWindow = nullptr;
    POINT caretPos{0, 0};
};

InputState& input() {
    static auto* state = new InputState;
    return *state;
}

HWND focusWindow() {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    return table.focus;
}

WPARAM mouseKeys() {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    WPARAM keys = 0;
    const std::pair<int, WPARAM> map[] = {{VK_LBUTTON, MK_LBUTTON}, {VK_RBUTTON, MK_RBUTTON},
                                          {VK_MBUTTON, MK_MBUTTON}, {VK_SHIFT, MK_SHIFT},
                                          {VK_CONTROL, MK_CONTROL}};
    for (auto [vk, bit] : map) {
        if (in.keys[vk] & 0x80) {
            keys |= bit;
        }
    }
    return keys;
}

void applyKey(BYTE* keys, int vk, bool down);

void setKey(int vk, bool down) {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    applyKey(in.keys.data(), vk, down);
}

int buttonOf(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK: return VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK: return VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK: return VK_MBUTTON;
    default: return 0;
    }
}

bool isButtonDown(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK || message == WM_MBUTTONDBLCLK;
}

void applyKey(BYTE* keys, int vk, bool down) {
    BYTE& k = keys[static_cast<size_t>(vk & 0xFF)];
    if (down) {
        if (!(k & 0x80)) {
            k ^= 0x01;  // toggled on each press
        }
        k |= 0x80;
    } else {
        k &= static_cast<BYTE>(~0x80);
    }
}

// Ids of the layer's own timers stay clear of the ones programs choose.
constexpr UINT_PTR kHoverTimerId = 0xFFFFFF01u;
constexpr UINT kDefaultHoverMs = 400;

void CALLBACK hoverElapsed(HWND hwnd, UINT, UINT_PTR, DWORD) {
    KillTimer(hwnd, kHoverTimerId);
    POINT pos;
    {
        auto& in = input();
        std::lock_guard lock(in.mutex);
        if (in.hoverWindow != hwnd) {
            return;
        }
        in.hoverWindow = nullptr;  // one hover per request, as on Windows
        pos = in.cursorPos;
    }
    ScreenToClient(hwnd, &pos);
    PostMessageA(hwnd, WM_MOUSEHOVER, mouseKeys(), MAKELONG(pos.x, pos.y));
}

// The mouse moved: the hover clock of the window under it starts again; elsewhere it stops.
void restartHover(HWND target) {
    HWND hover = nullptr;
    UINT time = 0;
    {
        auto& in = input();
        std::lock_guard lock(in.mutex);
        hover = in.hoverWindow;
        time = in.hoverTime;
        if (hover && hover != target) {
            in.hoverWindow = nullptr;
        }
    }
    if (!hover) {
        return;
    }
    if (hover == target) {
        SetTimer(hover, kHoverTimerId, time, hoverElapsed);
    } else {
        KillTimer(hover, kHoverTimerId);
    }
}

}  // namespace

void noteInputTaken(ThreadQueue& queue, const MSG& msg) {
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: applyKey(queue.keyState, static_cast<int>(msg.wParam), true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: applyKey(queue.keyState, static_cast<int>(msg.wParam), false); break;
    default:
        if (const int button = buttonOf(msg.message)) {
            applyKey(queue.keyState, button, isButtonDown(msg.message));
        }
        break;
    }
}

namespace {
std::vector<HWND> topLevelWindowsOf(DWORD threadId) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    std::vector<HWND> out;
    if (Window* desktop = findWindow(table, table.desktop)) {
        for (HWND h : desktop->children) {
            Window* w = findWindow(table, h);
            if (w && w->threadId == threadId) {
                out.push_back(h);
            }
        }
    }
    return out;
}
}  // namespace

void activateWindow(HWND hwnd) {
    auto& table = windowTable();
    HWND old = nullptr;
    HWND top = nullptr;
    {
        std::lock_guard lock(table.mutex);
        if (hwnd) {
            Window* root = rootWindow(table, findWindow(table, hwnd));
            top = root ? root->handle : nullptr;
        }
        old = table.active;
        if (old == top) {
            return;
        }
        table.active = top;
    }
    const DWORD oldThread = old ? GetWindowThreadProcessId(old, nullptr) : 0;
    const DWORD newThread = top ? GetWindowThreadProcessId(top, nullptr) : 0;
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(top));
    }
    // Activation moving to another thread (or to none, or from none) tells every top-level
    // window of the threads concerned; lParam names the other thread.
    if (oldThread != newThread) {
        if (oldThread) {
            for (HWND w : topLevelWindowsOf(oldThread)) {
                SendMessageA(w, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(newThread));
            }
        }
        if (newThread) {
            for (HWND w : topLevelWindowsOf(newThread)) {
                SendMessageA(w, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(oldThread));
            }
        }
    }
    if (top) {
        SendMessageA(top, WM_NCACTIVATE, TRUE, 0);
        SendMessageA(top, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(old));
    } else {
        SetFocus(nullptr);
    }
}

void forgetWindowInput(HWND hwnd) {
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        if (table.focus == hwnd) {
            table.focus = nullptr;
        }
        if (table.active == hwnd) {
            table.active = nullptr;
        }
        if (table.capture == hwnd) {
            table.capture = nullptr;
        }
    }
    auto& in = input();
    std::lock_guard lock(in.mutex);
    if (in.tracked == hwnd) {
        in.tracked = nullptr;
    }
    if (in.hoverWindow == hwnd) {
        in.hoverWindow = nullptr;
    }
    if (in.caretWindow == hwnd) {
        in.caretWindow = nullptr;
    }
}

void injectMouse(UINT message, POINT screenPoint, short wheelDelta) {
    {
        auto& in = input();
        std::lock_guard lock(in.mutex);
        in.cursorPos = screenPoint;
    }
    if (const int button = buttonOf(message)) {
        setKey(button, isButtonDown(message));
    }
    HWND capture = GetCapture();
    HWND target = capture ? capture : WindowFromPoint(screenPoint);
    if (message == WM_MOUSEWHEEL) {
        HWND focus = focusWindow();
        target = focus ? focus : target;
    }
    HWND leaving = nullptr;
    {
        auto& in = input();
        std::lock_guard lock(in.mutex);
        if (in.tracked && in.tracked != target) {
            leaving = in.tracked;
            in.tracked = nullptr;
        }
    }
    if (leaving) {
        PostMessageA(leaving, WM_MOUSELEAVE, 0, 0);
    }
    if (message == WM_MOUSEMOVE) {
        restartHover(target);
    }
    if (!target) {
        return;
    }
    if (!capture) {
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELONG(HTCLIENT, message));
    }
    if (isButtonDown(message)) {
        HWND root = GetAncestor(target, GA_ROOT);
        if (root && root != GetActiveWindow() &&
            SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(root), MAKELONG(HTCLIENT, message)) !=
                MA_NOACTIVATE) {
            activateWindow(root);
        }
    }
    WPARAM wParam = mouseKeys();
    LPARAM lParam;
    if (message == WM_MOUSEWHEEL) {
        wParam |= static_cast<WPARAM>(static_cast<WORD>(wheelDelta)) << 16;
        lParam = MAKELONG(screenPoint.x, screenPoint.y);
    } else {
        POINT p = screenPoint;
        ScreenToClient(target, &p);
        lParam = MAKELONG(p.x, p.y);
    }
    PostMessageA(target, message, wParam, lParam);
}

void injectKey(int virtualKey, bool down) {
    bool wasDown;
    {
        auto& in = input();
        std::lock_guard lock(in.mutex);
        wasDown = (in.keys[static_cast<size_t>(virtualKey & 0xFF)] & 0x80) != 0;
    }
    setKey(virtualKey, down);
    HWND target = focusWindow();
    if (!target) {
        target = GetActiveWindow();
    }
    if (!target) {
        return;
    }
    const bool alt = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0 || virtualKey == VK_MENU;
    UINT message = down ? WM_KEYDOWN : WM_KEYUP;
    if (alt && !(GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
    }
    // Repeat count 1; bit 30 the previous state, bit 31 the transition (set on release).
    LPARAM lParam = 1;
    if (wasDown) {
        lParam |= LPARAM{1} << 30;
    }
    if (!down) {
        lParam |= LPARAM{1} << 31;
    }
    PostMessageA(target, message, static_cast<WPARAM>(virtualKey), lParam);
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

HWND WINAPI SetFocus(HWND hWnd) {
    auto& table = windowTable();
    HWND old;
    {
        std::lock_guard lock(table.mutex);
        if (hWnd && !findWindow(table, hWnd)) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        old = table.focus;
        if (old == hWnd) {
            return old;
        }
    }
    if (hWnd) {
        HWND root = GetAncestor(hWnd, GA_ROOT);
        if (root != GetActiveWindow()) {
            std::lock_guard lock(table.mutex);
            table.active = root;
        }
    }
    {
        std::lock_guard lock(table.mutex);
        table.focus = hWnd;
    }
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    }
    if (hWnd) {
        SendMessageA(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND WINAPI GetFocus() {
    return focusWindow();
}

HWND WINAPI SetActiveWindow(HWND hWnd) {
    HWND old = GetActiveWindow();
    activateWindow(hWnd);
    return old;
}

HWND WINAPI GetActiveWindow() {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    return table.active;
}

HWND WINAPI GetForegroundWindow() {
    return GetActiveWindow();
}

BOOL WINAPI SetForegroundWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        return FALSE;
    }
    activateWindow(hWnd);
    return TRUE;
}

HWND WINAPI SetCapture(HWND hWnd) {
    auto& table = windowTable();
    HWND old;
    {
        std::lock_guard lock(table.mutex);
        if (!findWindow(table, hWnd)) {
            return nullptr;
        }
        old = table.capture;
        table.capture = hWnd;
    }
    if (old && old != hWnd) {
        SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    }
    return old;
}

HWND WINAPI GetCapture() {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    return table.capture;
}

BOOL WINAPI ReleaseCapture() {
    auto& table = windowTable();
    HWND old;
    {
        std::lock_guard lock(table.mutex);
        old = table.capture;
        table.capture = nullptr;
    }
    if (old) {
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
    }
    return TRUE;
}

BOOL WINAPI TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack) {
    // Callers built for 32-bit pass the 32-bit size of the record.
    constexpr DWORD kPackedSize = 16;
    if (!lpEventTrack || (lpEventTrack->cbSize != sizeof(TRACKMOUSEEVENT) && lpEventTrack->cbSize != kPackedSize)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& in = input();
    if (lpEventTrack->dwFlags & TME_QUERY) {
        std::lock_guard lock(in.mutex);
        lpEventTrack->dwFlags = (in.tracked ? TME_LEAVE : 0) | (in.hoverWindow ? TME_HOVER : 0);
        lpEventTrack->hwndTrack = in.tracked ? in.tracked : in.hoverWindow;
        lpEventTrack->dwHoverTime = in.hoverTime;
        return TRUE;
    }
    HWND hwnd = lpEventTrack->hwndTrack;
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (lpEventTrack->dwFlags & TME_CANCEL) {
        bool stopHover = false;
        {
            std::lock_guard lock(in.mutex);
            if (in.tracked == hwnd && (lpEventTrack->dwFlags & TME_LEAVE)) {
                in.tracked = nullptr;
            }
            if (in.hoverWindow == hwnd && (lpEventTrack->dwFlags & TME_HOVER)) {
                in.hoverWindow = nullptr;
                stopHover = true;
            }
        }
        if (stopHover) {
            KillTimer(hwnd, kHoverTimerId);
        }
        return TRUE;
    }
    if (lpEventTrack->dwFlags & TME_HOVER) {
        const UINT time = lpEventTrack->dwHoverTime == HOVER_DEFAULT ? kDefaultHoverMs : lpEventTrack->dwHoverTime;
        {
            std::lock_guard lock(in.mutex);
            in.hoverWindow = hwnd;
            in.hoverTime = time;
        }
        SetTimer(hwnd, kHoverTimerId, time, hoverElapsed);
    }
    if (lpEventTrack->dwFlags & TME_LEAVE) {
        POINT pos;
        GetCursorPos(&pos);
        if (WindowFromPoint(pos) != hwnd) {
            // The mouse is already elsewhere: the leave comes at once.
            PostMessageA(hwnd, WM_MOUSELEAVE, 0, 0);
            return TRUE;
        }
        std::lock_guard lock(in.mutex);
        in.tracked = hwnd;
    }
    return TRUE;
}

SHORT WINAPI GetKeyState(int nVirtKey) {
    // The state as of the last input message the calling thread took, as on Windows.
    auto queue = currentQueue();
    const BYTE* keys = queue->keyState;
    BYTE k = keys[static_cast<size_t>(nVirtKey & 0xFF)];
    if (nVirtKey == VK_SHIFT || nVirtKey == VK_CONTROL || nVirtKey == VK_MENU) {
        const int left = nVirtKey == VK_SHIFT ? VK_LSHIFT : nVirtKey == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
        k |= static_cast<BYTE>((keys[left] | keys[left + 1]) & 0x80);
    }
    return static_cast<SHORT>(((k & 0x80) ? 0xFF80 : 0) | (k & 0x01));
}

SHORT WINAPI GetAsyncKeyState(int vKey) {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    return static_cast<SHORT>((in.keys[static_cast<size_t>(vKey & 0xFF)] & 0x80) ? 0x8000 : 0);
}

BOOL WINAPI GetKeyboardState(PBYTE lpKeyState) {
    if (!lpKeyState) {
        return FALSE;
    }
    auto queue = currentQueue();
    std::copy(std::begin(queue->keyState), std::end(queue->keyState), lpKeyState);
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        return FALSE;
    }
    auto& in = input();
    std::lock_guard lock(in.mutex);
    *lpPoint = in.cursorPos;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int X, int Y) {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    in.cursorPos = {X, Y};
    return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR hCursor) {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    HCURSOR old = in.cursor;
    in.cursor = hCursor;
    return old;
}

HCURSOR WINAPI GetCursor() {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    return in.cursor;
}

int WINAPI ShowCursor(BOOL bShow) {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    in.cursorShown += bShow ? 1 : -1;
    return in.cursorShown;
}

BOOL WINAPI ClipCursor(const RECT*) {
    return TRUE;
}

BOOL WINAPI SystemParametersInfoA(UINT uiAction, UINT uiParam, PVOID pvParam, UINT) {
    // The keyboard's auto-repeat, as the system starts with it until a program sets another.
    static std::atomic<UINT> delay{1};
    static std::atomic<UINT> speed{31};
    constexpr UINT kMaxDelay = 3;
    constexpr UINT kMaxSpeed = 31;
    switch (uiAction) {
    case SPI_GETKEYBOARDDELAY:
        if (!pvParam) {
            break;
        }
        *static_cast<int*>(pvParam) = static_cast<int>(delay.load());
        return TRUE;
    case SPI_GETKEYBOARDSPEED:
        if (!pvParam) {
            break;
        }
        *static_cast<DWORD*>(pvParam) = speed.load();
        return TRUE;
    case SPI_SETKEYBOARDDELAY:
        if (uiParam > kMaxDelay) {
            break;
        }
        delay = uiParam;
        return TRUE;
    case SPI_SETKEYBOARDSPEED:
        if (uiParam > kMaxSpeed) {
            break;
        }
        speed = uiParam;
        return TRUE;
    case SPI_GETWORKAREA: {
        if (!pvParam) {
            break;
        }
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        auto& in = input();
        std::lock_guard lock(in.mutex);
        *static_cast<RECT*>(pvParam) = in.workAreaSet ? in.workArea : screen;
        return TRUE;
    }
    case SPI_SETWORKAREA: {
        const auto* area = static_cast<const RECT*>(pvParam);
        if (area && (area->right <= area->left || area->bottom <= area->top)) {
            break;
        }
        auto& in = input();
        std::lock_guard lock(in.mutex);
        in.workAreaSet = area != nullptr;
        if (area) {
            in.workArea = *area;
        }
        return TRUE;
    }
    default:
        break;
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

UINT WINAPI GetDoubleClickTime() {
    constexpr UINT kDoubleClickMs = 500;
    return kDoubleClickMs;
}

BOOL WINAPI MessageBeep(UINT) {
    return TRUE;
}

BOOL WINAPI CreateCaret(HWND hWnd, HBITMAP, int, int) {
    if (!IsWindow(hWnd)) {
        return FALSE;
    }
    auto& in = input();
    std::lock_guard lock(in.mutex);
    in.caretWindow = hWnd;
    in.caretPos = {0, 0};
    return TRUE;
}

BOOL WINAPI DestroyCaret() {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    in.caretWindow = nullptr;
    return TRUE;
}

BOOL WINAPI ShowCaret(HWND) {
    return TRUE;
}

BOOL WINAPI HideCaret(HWND) {
    return TRUE;
}

BOOL WINAPI SetCaretPos(int X, int Y) {
    auto& in = input();
    std::lock_guard lock(in.mutex);
    if (!in.caretWindow) {
        return FALSE;
    }
    in.caretPos = {X, Y};
    return TRUE;
}

BOOL WINAPI GetCaretPos(LPPOINT lpPoint) {
    if (!lpPoint) {
        return FALSE;
    }
    auto& in = input();
    std::lock_guard lock(in.mutex);
    *lpPoint = in.caretPos;
    return TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* lpMsg) {
    if (!lpMsg || (lpMsg->message != WM_KEYDOWN && lpMsg->message != WM_SYSKEYDOWN)) {
        return FALSE;
    }
    const int vk = static_cast<int>(lpMsg->wParam);
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    const bool caps = (GetKeyState(VK_CAPITAL) & 0x0001) != 0;
    const bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    WPARAM ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        ch = ctrl ? static_cast<WPARAM>(vk - 'A' + 1) : static_cast<WPARAM>((shift != caps) ? vk : vk + ('a' - 'A'));
    } else if (vk >= '0' && vk <= '9' && !shift) {
        ch = static_cast<WPARAM>(vk);
    } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
        ch = static_cast<WPARAM>(vk);
    }
    if (ch) {
        PostMessageA(lpMsg->hwnd, lpMsg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, lpMsg->lParam);
    }
    return TRUE;
}

}  // extern "C"
