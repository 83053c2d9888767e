// The trackbar control: a thumb on a range, moved by mouse and keys.
#include "control_support.h"

#include <algorithm>

namespace pd::user {

namespace {

// Turns mouse positions and keys into a value within a range, paints it as a thumb on a track, and
// reports user changes to the parent as scroll messages. posAt converts a pointer position to a
// value and paintTrackbar converts the value back to a position; both use trackLength, which keeps
// the thumb under the pointer. Values set through TBM_ messages are clamped in the same way but
// are not reported to the parent.
constexpr int kDefaultPage = 20;
constexpr int kThumbSize = 10;
constexpr int kTrackThickness = 4;

struct TrackbarState {
    int min = 0;
    int max = kDefaultMax;
    int pos = 0;
    int page = kDefaultPage;
    int line = 1;
    int tickFrequency = 1;
    // Set from button down to button up; mouse moves outside that span are ignored.
    bool dragging = false;
};

bool vertical(HWND hwnd) {
    return (GetWindowLongA(hwnd, GWL_STYLE) & TBS_VERT) != 0;
}

// The usable length of the track, between half a thumb at either end.
int trackLength(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    // At least 1, because posAt divides by it and the window may be no longer than the thumb.
    return std::max(1, (vertical(hwnd) ? r.bottom : r.right) - kThumbSize);
}

int clampPos(const TrackbarState& s, int pos) {
    // std::clamp needs its bounds in order. With min 50 and max 10 the upper bound becomes 50, so
    // the position is 50.
    return std::clamp(pos, s.min, std::max(s.min, s.max));
}

// Half a thumb is taken off so that the thumb centres on the pointer, and half the length is added
// to round to the nearest value. With a client width of 110 and a range of 0 to 20, x = 58 gives
// 53 on a track of 100, and (53 * 20 + 50) / 100 = 11.
int posAt(HWND hwnd, const TrackbarState& s, LPARAM lParam) {
    const int at = (vertical(hwnd) ? static_cast<short>(HIWORD(lParam)) : static_cast<short>(LOWORD(lParam))) -
                   kThumbSize / 2;
    const int length = trackLength(hwnd);
    const long long span = s.max - s.min;
    return clampPos(s, s.min + static_cast<int>((std::clamp(at, 0, length) * span + length / 2) / length));
}

void notify(HWND hwnd, WORD code, int pos) {
    if (HWND parent = GetParent(hwnd)) {
        // The parent tells its trackbars apart by the handle in lParam. The position has only the
        // 16 bits of the high word.
        SendMessageA(parent, vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKELONG(code, pos),
                     reinterpret_cast<LPARAM>(hwnd));
    }
}

void moveBy(HWND hwnd, TrackbarState& s, int delta, WORD code) {
    // Stored before the parent is told, so a handler that asks with TBM_GETPOS gets the new value;
    // the messages themselves carry 0.
    s.pos = clampPos(s, s.pos + delta);
    InvalidateRect(hwnd, nullptr, TRUE);
    notify(hwnd, code, 0);
    notify(hwnd, TB_ENDTRACK, 0);
}

void paintTrackbar(HWND hwnd, const TrackbarState& s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, controlBrush(hwnd, hdc, WM_CTLCOLORSTATIC, COLOR_BTNFACE));
    const bool vert = vertical(hwnd);
    const int middle = (vert ? r.right : r.bottom) / 2;
    RECT track = vert ? RECT{middle - kTrackThickness / 2, kThumbSize / 2, middle + kTrackThickness / 2,
                             r.bottom - kThumbSize / 2}
                      : RECT{kThumbSize / 2, middle - kTrackThickness / 2, r.right - kThumbSize / 2,
                             middle + kTrackThickness / 2};
    FillRect(hdc, &track, GetSysColorBrush(COLOR_BTNSHADOW));
    // An empty range would divide by zero; with 1 the thumb sits at the start.
    const int span = std::max(1, s.max - s.min);
    // With a track of 100, a range of 0 to 20 and position 5, the thumb covers 25 to 35. The
    // product is formed in 64 bits so that a large range does not overflow.
    const int at = static_cast<int>(static_cast<long long>(trackLength(hwnd)) * (s.pos - s.min) / span);
    RECT thumb = vert ? RECT{0, at, r.right, at + kThumbSize} : RECT{at, 0, at + kThumbSize, r.bottom};
    FillRect(hdc, &thumb, GetSysColorBrush(IsWindowEnabled(hwnd) ? COLOR_HIGHLIGHT : COLOR_GRAYTEXT));
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK trackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    TrackbarState* s = trackState<TrackbarState>(hwnd, message);
    if (!s) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    auto redrawIf = [&](WPARAM redraw) {
        // Clamping happens even when no redraw is asked for, as a changed range may have left the
        // position outside.
        s->pos = clampPos(*s, s->pos);
        if (redraw) {
            InvalidateRect(hwnd, nullptr, TRUE);
        }
    };
    switch (message) {
    case TBM_GETPOS: return s->pos;
    case TBM_GETRANGEMIN: return s->min;
    case TBM_GETRANGEMAX: return s->max;
    case TBM_SETPOS:
        s->pos = static_cast<int>(lParam);
        redrawIf(wParam);
        return 0;
    case TBM_SETRANGE:
        // Both ends are signed 16-bit values; ranges beyond that need TBM_SETRANGEMIN and
        // TBM_SETRANGEMAX.
        s->min = static_cast<short>(LOWORD(lParam));
        s->max = static_cast<short>(HIWORD(lParam));
        redrawIf(wParam);
        return 0;
    case TBM_SETRANGEMIN:
        s->min = static_cast<int>(lParam);
        redrawIf(wParam);
        return 0;
    case TBM_SETRANGEMAX:
        s->max = static_cast<int>(lParam);
        redrawIf(wParam);
        return 0;
    case TBM_SETTICFREQ: s->tickFrequency = static_cast<int>(wParam); return 0;
    case TBM_SETPAGESIZE: {
        const int old = s->page;
        s->page = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETPAGESIZE: return s->page;
    case TBM_SETLINESIZE: {
        const int old = s->line;
        s->line = static_cast<int>(lParam);
        return old;
    }
    case TBM_GETLINESIZE: return s->line;
    case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        // Capture keeps moves and the button release coming here when the pointer leaves the
        // window.
        SetCapture(hwnd);
        s->dragging = true;
        s->pos = posAt(hwnd, *s, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        notify(hwnd, TB_THUMBTRACK, s->pos);
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging) {
            s->pos = posAt(hwnd, *s, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            notify(hwnd, TB_THUMBTRACK, s->pos);
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->dragging) {
            // Cleared before the parent is notified, so a move that arrives while it handles the
            // message no longer drags.
            s->dragging = false;
            ReleaseCapture();
            notify(hwnd, TB_THUMBPOSITION, s->pos);
            notify(hwnd, TB_ENDTRACK, 0);
        }
        return 0;
    case WM_KEYDOWN:
        switch (wParam) {
        case VK_LEFT:
        case VK_UP: moveBy(hwnd, *s, -s->line, TB_LINEUP); break;
        case VK_RIGHT:
        case VK_DOWN: moveBy(hwnd, *s, s->line, TB_LINEDOWN); break;
        case VK_PRIOR: moveBy(hwnd, *s, -s->page, TB_PAGEUP); break;
        case VK_NEXT: moveBy(hwnd, *s, s->page, TB_PAGEDOWN); break;
        // The difference lands exactly on the end: position 7 with min 0 moves by -7.
        case VK_HOME: moveBy(hwnd, *s, s->min - s->pos, TB_TOP); break;
        case VK_END: moveBy(hwnd, *s, s->max - s->pos, TB_BOTTOM); break;
        default: break;
        }
        return 0;
    // Keeps a dialog from taking the arrow keys to move the focus.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    // The thumb's colour depends on the enabled state.
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintTrackbar(hwnd, *s); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
