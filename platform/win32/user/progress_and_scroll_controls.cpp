// The progress bar and the scroll bar controls.
#include "control_support.h"

#include <algorithm>

namespace pd::user {

namespace {

// Draws and drives two child controls, a progress bar and a scroll bar. The progress bar keeps its
// numbers in a per-window ProgressState, and its window procedure changes them and then
// invalidates, so drawing happens later in WM_PAINT. The scroll bar holds no numbers here: its
// messages are forwarded to the SB_CTL scroll functions, and painting reads them back through
// GetScrollInfo. A click on it only notifies the parent, which has to set the new position itself.
constexpr int kDefaultStep = 10;
constexpr int kArrowSize = 16;
// The bar takes the highlight colour until PBM_SETBARCOLOR gives it one.
constexpr COLORREF kSystemBarColour = 0xFF000000u;

// pos stays within min..max because changes to it end in setPos, which the paint code relies on to
// keep the filled part inside the client area.
struct ProgressState {
    int min = 0;
    int max = kDefaultMax;
    int pos = 0;
    int step = kDefaultStep;
    COLORREF bar = kSystemBarColour;
};

// Empty because range, page and position live with the window and are reached through SB_CTL.
struct ScrollBarControlState {};

int setPos(ProgressState& s, int pos) {
    const int old = s.pos;
    // The inner max keeps the upper bound from falling below min, since std::clamp is undefined
    // for crossed bounds. With min 50 and max 20 every position becomes 50.
    s.pos = std::clamp(pos, s.min, std::max(s.min, s.max));
    return old;
}

void paintProgress(HWND hwnd, const ProgressState& s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, GetSysColorBrush(COLOR_BTNFACE));
    const int range = s.max - s.min;
    // An empty or reversed range shows the background alone, and the test also keeps the divisions
    // below from dividing by zero.
    if (range > 0) {
        RECT done = r;
        const bool vertical = GetWindowLongA(hwnd, GWL_STYLE) & PBS_VERTICAL;
        // The 64-bit type carries into the multiplication, so a large range times the pixel size
        // does not overflow. At 25 of 0..100 in a bar 200 pixels wide, 200 * 25 / 100 fills 50
        // pixels.
        const long long part = static_cast<long long>(s.pos - s.min);
        if (vertical) {
            done.top = r.bottom - static_cast<LONG>((r.bottom - r.top) * part / range);
        } else {
            done.right = r.left + static_cast<LONG>((r.right - r.left) * part / range);
        }
        // RGB() leaves the top byte zero, so no colour built with it, black included, equals this
        // marker.
        if (s.bar == kSystemBarColour) {
            FillRect(hdc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
        } else {
            // This brush is created here and must be deleted after use; system colour brushes must
            // not be.
            HBRUSH brush = CreateSolidBrush(s.bar);
            FillRect(hdc, &done, brush);
            DeleteObject(brush);
        }
    }
    EndPaint(hwnd, &ps);
}

void paintScrollBar(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(hdc, &r, controlBrush(hwnd, hdc, WM_CTLCOLORSCROLLBAR, COLOR_SCROLLBAR));
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(hwnd, SB_CTL, &si);
    const bool vertical = GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT;
    // The track lies between two arrow areas of 16 pixels each, so a 232 pixel bar leaves 200.
    const int length = (vertical ? r.bottom : r.right) - 2 * kArrowSize;
    // nMax is itself a valid value, hence the + 1: 0..99 holds 100 units.
    const int range = si.nMax - si.nMin + 1;
    if (length > 0 && range > 0) {
        // The thumb covers the page's share of the track, at least 8 pixels; without a page it is
        // 16. A page of 10 in 100 units on a 200 pixel track gives 20.
        const int thumb = std::max(kArrowSize / 2, si.nPage ? static_cast<int>(length * static_cast<long long>(si.nPage) / range) : kArrowSize);
        // The last reachable position puts the thumb against the far arrow. In the same example
        // the travel is 180 pixels over 100 - 10 = 90 positions, so 45 lands at 16 + 90 = 106. The
        // lower limit of 1 avoids dividing by zero when the page fills the range.
        const int at = kArrowSize + static_cast<int>(static_cast<long long>(length - thumb) * (si.nPos - si.nMin) /
                                                     std::max(1, range - static_cast<int>(std::max(si.nPage, 1u))));
        RECT t = vertical ? RECT{0, at, r.right, at + thumb} : RECT{at, 0, at + thumb, r.bottom};
        FillRect(hdc, &t, GetSysColorBrush(COLOR_BTNFACE));
        FrameRect(hdc, &t, GetSysColorBrush(COLOR_BTNSHADOW));
    }
    EndPaint(hwnd, &ps);
}

// A click on an arrow scrolls a line, elsewhere a page, towards the click.
void scrollClick(HWND hwnd, LPARAM lParam) {
    RECT r;
    GetClientRect(hwnd, &r);
    const bool vertical = GetWindowLongA(hwnd, GWL_STYLE) & SBS_VERT;
    // The coordinates are signed 16-bit values, so the cast keeps negative ones negative.
    const int at = vertical ? static_cast<short>(HIWORD(lParam)) : static_cast<short>(LOWORD(lParam));
    const int end = vertical ? r.bottom : r.right;
    const int middle = end / 2;
    WORD code;
    if (at < kArrowSize) {
        code = SB_LINEUP;
    } else if (at >= end - kArrowSize) {
        code = SB_LINEDOWN;
    } else {
        // On a 200 pixel bar, 16..99 pages up and 100..183 pages down.
        code = at < middle ? SB_PAGEUP : SB_PAGEDOWN;
    }
    if (HWND parent = GetParent(hwnd)) {
        const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
        SendMessageA(parent, message, MAKELONG(code, 0), reinterpret_cast<LPARAM>(hwnd));
        SendMessageA(parent, message, MAKELONG(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(hwnd));
    }
}

}  // namespace

LRESULT CALLBACK progressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    ProgressState* s = trackState<ProgressState>(hwnd, message);
    if (!s) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    LRESULT result = 0;
    switch (message) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32:
        // The old range is packed before the fields are overwritten, with 16 bits for each bound.
        result = MAKELONG(s->min, s->max);
        s->min = message == PBM_SETRANGE ? LOWORD(lParam) : static_cast<int>(wParam);
        s->max = message == PBM_SETRANGE ? HIWORD(lParam) : static_cast<int>(lParam);
        // Clamps the present position again, as the new range may exclude it.
        setPos(*s, s->pos);
        break;
    case PBM_SETPOS: result = setPos(*s, static_cast<int>(wParam)); break;
    case PBM_DELTAPOS: result = setPos(*s, s->pos + static_cast<int>(wParam)); break;
    case PBM_SETSTEP:
        result = s->step;
        s->step = static_cast<int>(wParam);
        return result;
    case PBM_STEPIT:
        // With 0..100, position 95 and step 10, the sum passes the end by 5, so the bar restarts
        // at 5.
        result = s->pos;
        // Stepping past the end starts again from the beginning.
        s->pos = s->pos + s->step > s->max ? s->min + (s->pos + s->step - s->max) : s->pos + s->step;
        setPos(*s, s->pos);
        break;
    case PBM_GETRANGE: {
        if (lParam) {
            auto* range = reinterpret_cast<int*>(lParam);
            range[0] = s->min;
            range[1] = s->max;
        }
        return wParam ? s->min : s->max;
    }
    case PBM_GETPOS: return s->pos;
    case PBM_SETBARCOLOR:
        result = static_cast<LRESULT>(s->bar);
        s->bar = static_cast<COLORREF>(lParam);
        break;
    // Painting fills the whole client area, so a separate erase would only flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintProgress(hwnd, *s); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    // Reached by the cases that break after changing something visible; the ones that return
    // directly skip the repaint.
    InvalidateRect(hwnd, nullptr, FALSE);
    return result;
}

LRESULT CALLBACK scrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    trackState<ScrollBarControlState>(hwnd, message);
    switch (message) {
    case SBM_SETPOS: return SetScrollPos(hwnd, SB_CTL, static_cast<int>(wParam), lParam != 0);
    case SBM_GETPOS: return GetScrollPos(hwnd, SB_CTL);
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        SetScrollRange(hwnd, SB_CTL, static_cast<int>(wParam), static_cast<int>(lParam), message == SBM_SETRANGEREDRAW);
        return GetScrollPos(hwnd, SB_CTL);
    case SBM_GETRANGE:
        GetScrollRange(hwnd, SB_CTL, reinterpret_cast<LPINT>(wParam), reinterpret_cast<LPINT>(lParam));
        return 0;
    case SBM_SETSCROLLINFO:
        return SetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPCSCROLLINFO>(lParam), static_cast<BOOL>(wParam));
    case SBM_GETSCROLLINFO: return GetScrollInfo(hwnd, SB_CTL, reinterpret_cast<LPSCROLLINFO>(lParam));
    case SBM_ENABLE_ARROWS: return TRUE;
    case WM_LBUTTONDOWN: scrollClick(hwnd, lParam); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paintScrollBar(hwnd); return 0;
    default: return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

}  // namespace pd::user
