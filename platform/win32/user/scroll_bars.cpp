// Scroll bar state of windows (SB_HORZ, SB_VERT) and of scroll bar controls (SB_CTL).
#include "window_table.h"

#include <algorithm>

namespace {

// Under the lock: the state of the bar, or null.
pd::user::ScrollBarState* barOf(pd::user::WindowTable& table, HWND hwnd, int bar) {
    pd::user::Window* w = pd::user::findWindow(table, hwnd);
    // The constants run SB_HORZ 0, SB_VERT 1, SB_CTL 2, so the upper limit also refuses SB_BOTH,
    // which names no single bar.
    if (!w || bar < SB_HORZ || bar > SB_CTL) {
        return nullptr;
    }
    // A scroll bar control keeps its own state in the first slot.
    return &w->scroll[bar == SB_VERT ? 1 : 0];
}

int clampPos(const pd::user::ScrollBarState& s, int pos) {
    // The highest position is the one where the last page ends at max: 0..99 with a page of 10
    // stops at 90. No page leaves the full range.
    const int page = s.page > 0 ? static_cast<int>(s.page) - 1 : 0;
    // Never below min, as std::clamp needs ordered bounds.
    const int top = std::max(s.min, s.max - page);
    return std::clamp(pos, s.min, top);
}

}  // namespace

extern "C" {

int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
    if (!lpsi) {
        return 0;
    }
    int pos = 0;
    {
        // The lock covers this block only and is released before InvalidateRect is called.
        auto& table = pd::user::windowTable();
        std::lock_guard lock(table.mutex);
        pd::user::ScrollBarState* s = barOf(table, hwnd, nBar);
        if (!s) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        // Range, page and position are applied in this order because the page is limited by the
        // new range and the position by both.
        if (lpsi->fMask & SIF_RANGE) {
            s->min = lpsi->nMin;
            // A reversed range shrinks to the single value nMin.
            s->max = std::max(lpsi->nMin, lpsi->nMax);
        }
        if (lpsi->fMask & SIF_PAGE) {
            // A page holds at most the whole range, so 0..99 allows up to 100.
            s->page = std::min<UINT>(lpsi->nPage, static_cast<UINT>(s->max - s->min + 1));
        }
        if (lpsi->fMask & SIF_POS) {
            s->pos = lpsi->nPos;
        }
        // Runs even without SIF_POS, since a smaller range or a larger page can leave the old
        // position out of reach.
        s->pos = clampPos(*s, s->pos);
        // A window's own bar is shown only while its range has more than one value; a control's
        // visibility is not touched.
        if (nBar != SB_CTL && (lpsi->fMask & SIF_RANGE)) {
            s->shown = s->max > s->min;
        }
        pos = s->pos;
    }
    if (redraw && nBar == SB_CTL) {
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    return pos;
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    if (!lpsi) {
        return FALSE;
    }
    auto& table = pd::user::windowTable();
    std::lock_guard lock(table.mutex);
    pd::user::ScrollBarState* s = barOf(table, hwnd, nBar);
    if (!s) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Only the fields named in fMask are written, and the others keep what the caller had in them.
    if (lpsi->fMask & SIF_RANGE) {
        lpsi->nMin = s->min;
        lpsi->nMax = s->max;
    }
    if (lpsi->fMask & SIF_PAGE) {
        lpsi->nPage = s->page;
    }
    if (lpsi->fMask & SIF_POS) {
        lpsi->nPos = s->pos;
    }
    if (lpsi->fMask & SIF_TRACKPOS) {
        lpsi->nTrackPos = s->trackPos;
    }
    return TRUE;
}

int WINAPI SetScrollPos(HWND hWnd, int nBar, int nPos, BOOL bRedraw) {
    // Read first, because the call below overwrites it.
    const int old = GetScrollPos(hWnd, nBar);
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, nPos, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return old;
}

int WINAPI GetScrollPos(HWND hWnd, int nBar) {
    SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
    // Zero can be a real position or a failure; GetScrollInfo tells them apart.
    return GetScrollInfo(hWnd, nBar, &si) ? si.nPos : 0;
}

BOOL WINAPI SetScrollRange(HWND hWnd, int nBar, int nMinPos, int nMaxPos, BOOL bRedraw) {
    SCROLLINFO si{sizeof si, SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetScrollInfo(hWnd, nBar, &si, bRedraw);
    return IsWindow(hWnd);
}

BOOL WINAPI GetScrollRange(HWND hWnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
    SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(hWnd, nBar, &si)) {
        return FALSE;
    }
    // Either pointer may be null when the caller wants one bound only.
    if (lpMinPos) {
        *lpMinPos = si.nMin;
    }
    if (lpMaxPos) {
        *lpMaxPos = si.nMax;
    }
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hWnd, int wBar, BOOL bShow) {
    auto& table = pd::user::windowTable();
    std::lock_guard lock(table.mutex);
    pd::user::Window* w = pd::user::findWindow(table, hWnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD horz = static_cast<DWORD>(WS_HSCROLL);
    const DWORD vert = static_cast<DWORD>(WS_VSCROLL);
    // SB_BOTH changes both bits, and a value that names no window bar gives 0 and leaves the style
    // as it was.
    const DWORD bits = wBar == SB_HORZ ? horz : wBar == SB_VERT ? vert : wBar == SB_BOTH ? (horz | vert) : 0;
    if (bShow) {
        w->style |= bits;
    } else {
        w->style &= ~bits;
    }
    // The shown flag has to follow the style bit, as they are stored separately.
    if (wBar == SB_HORZ || wBar == SB_BOTH) {
        w->scroll[0].shown = bShow != FALSE;
    }
    if (wBar == SB_VERT || wBar == SB_BOTH) {
        w->scroll[1].shown = bShow != FALSE;
    }
    return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hWnd, UINT, UINT) {
    return IsWindow(hWnd);
}

}  // extern "C"
