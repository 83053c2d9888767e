// Positions, sizes, z-order, visibility and coordinate mapping of windows.
#include "window_table.h"
#include "window_update.h"

#include <algorithm>

namespace pd::user {

namespace {

// Changes and reports where windows are, whether they show and whether they take input, working on
// window records whose rectangles are relative to the parent. ShowWindow, SetWindowPos, MoveWindow
// and BringWindowToTop all end in setWindowPos, which stores the new state, asks for repainting,
// moves activation and sends the position messages. The table lock covers reads and writes of the
// records but is released before messages go out, since a handler may call back into these
// functions or destroy the window. After such a message the window has to be looked up again by
// handle. The mapping and hit-testing functions walk the same records under one lock.
LONG widthOf(const RECT& r) {
    return r.right - r.left;
}
LONG heightOf(const RECT& r) {
    return r.bottom - r.top;
}

// The children list is the z-order, front first. The window is taken out before it is put back, so
// it cannot appear twice. With siblings A, B, C, placing C after A leaves A, B and then gives A,
// C, B. The caller holds the table lock.
void placeInZOrder(WindowTable& table, Window& w, HWND insertAfter) {
    Window* parent = findWindow(table, w.parent);
    if (!parent) {
        return;
    }
    auto& siblings = parent->children;
    std::erase(siblings, w.handle);
    if (insertAfter == HWND_BOTTOM) {
        siblings.push_back(w.handle);
        return;
    }
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        if (insertAfter == HWND_TOPMOST) {
            w.exStyle |= WS_EX_TOPMOST;
        } else if (insertAfter == HWND_NOTOPMOST) {
            w.exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
        }
        siblings.insert(siblings.begin(), w.handle);
        return;
    }
    // An insertAfter that is not a sibling, or is the window itself (just erased), puts the window
    // in front.
    auto it = std::find(siblings.begin(), siblings.end(), insertAfter);
    siblings.insert(it == siblings.end() ? siblings.begin() : it + 1, w.handle);
}

// Moves a point by the window's client origin on the screen, forwards (+1) or back (-1).
BOOL shiftByScreenOrigin(HWND hwnd, LPPOINT point, int direction) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    if (!w || !point) {
        return FALSE;
    }
    const POINT o = originOnScreen(table, w);
    // With a client origin of (100, 50), client point (5, 5) becomes (105, 55) for direction 1,
    // and -1 takes it back.
    point->x += direction * o.x;
    point->y += direction * o.y;
    return TRUE;
}

}  // namespace

// Works in three steps: take a snapshot of the old state, let the window adjust the proposal, then
// look the window up again and apply it. Repainting, activation and WM_WINDOWPOSCHANGED follow
// without the lock. It does not send WM_SHOWWINDOW; its callers do that when visibility is about
// to change.
BOOL setWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    auto& table = windowTable();
    RECT oldRect{};
    bool wasVisible = false;
    bool isChild = false;
    HWND parent = nullptr;
    {
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hwnd);
        if (!w || hwnd == table.desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        oldRect = w->rect;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        parent = w->parent;
        // Decided by the parent rather than by WS_CHILD: a window directly under the desktop
        // counts as top-level.
        isChild = parent != table.desktop;
    }
    WINDOWPOS wp{hwnd, insertAfter, x, y, std::max(cx, 0), std::max(cy, 0), flags};
    // The ignored arguments are replaced with the current values, so the message shows real
    // coordinates and the later comparison finds no change.
    if (flags & SWP_NOMOVE) {
        wp.x = oldRect.left;
        wp.y = oldRect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = widthOf(oldRect);
        wp.cy = heightOf(oldRect);
    }
    if (!(flags & SWP_NOSENDCHANGING)) {
        SendMessageA(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    }
    // The place and size are read back from wp because the handler may have changed them. The size
    // is clamped again, as the handler could have left it negative.
    const RECT newRect{wp.x, wp.y, wp.x + std::max(wp.cx, 0), wp.y + std::max(wp.cy, 0)};
    const bool moved = newRect.left != oldRect.left || newRect.top != oldRect.top;
    const bool resized = widthOf(newRect) != widthOf(oldRect) || heightOf(newRect) != heightOf(oldRect);
    bool nowVisible = wasVisible;
    {
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hwnd);
        // The WM_WINDOWPOSCHANGING handler may have destroyed the window.
        if (!w) {
            return FALSE;
        }
        w->rect = newRect;
        // Child windows normally hold no surface of their own, so this touches the root's pixels.
        if (resized && w->surface) {
            w->surface->resize(widthOf(newRect), heightOf(newRect));
        }
        if (resized) {
            // Pending damage outside the new size is dropped: shrinking from 200 to 100 wide
            // discards what waited at x >= 100.
            w->update.intersect(RECT{0, 0, widthOf(newRect), heightOf(newRect)});
        }
        if (!(flags & SWP_NOZORDER)) {
            placeInZOrder(table, *w, wp.hwndInsertAfter);
        }
        if (flags & SWP_SHOWWINDOW) {
            w->style |= WS_VISIBLE;
        } else if (flags & SWP_HIDEWINDOW) {
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        }
        nowVisible = (w->style & WS_VISIBLE) != 0;
    }
    const bool redraw = !(flags & SWP_NOREDRAW);
    // A child leaves its old area uncovered in the parent's surface when it hides, moves or
    // shrinks, so the parent repaints the old rectangle. A top-level window has its own surface
    // and needs no such step.
    if (redraw && isChild && wasVisible && (!nowVisible || moved || resized)) {
        invalidateParentArea(parent, oldRect);
    }
    // Moving a top-level window alone needs no repaint, since its pixels move with its surface. A
    // moved child lands on other pixels of the shared root surface and must be drawn again.
    if (redraw && nowVisible && (!wasVisible || resized || (moved && isChild))) {
        invalidateWindow(hwnd, nullptr, true, true);
    }
    wp.flags = flags;
    // The final message tells what really happened: a call that asks for the place the window
    // already has is reported with SWP_NOMOVE.
    if (!moved) {
        wp.flags |= SWP_NOMOVE;
    }
    if (!resized) {
        wp.flags |= SWP_NOSIZE;
    }
    // A window shown with activation becomes active before it hears that its position changed.
    if (!isChild && nowVisible && !wasVisible && !(flags & SWP_NOACTIVATE)) {
        activateWindow(hwnd);
    }
    SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    // A window that has just been hidden must not keep activation or keyboard focus. If it is
    // active, activation is cleared; otherwise focus is cleared when it lies on the window or on
    // one of its descendants.
    if (wasVisible && !nowVisible) {
        HWND active = nullptr;
        HWND focus = nullptr;
        {
            std::lock_guard lock(table.mutex);
            active = table.active;
            focus = table.focus;
        }
        if (active == hwnd) {
            activateWindow(nullptr);
        } else if (focus && (focus == hwnd || IsChild(hwnd, focus))) {
            SetFocus(nullptr);
        }
    }
    return TRUE;
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

// Returns whether the window was visible before the call, not whether the call succeeded. The
// minimize and maximize bits are set first, then visibility and size go through setWindowPos.
BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow) {
    auto& table = windowTable();
    bool wasVisible = false;
    bool isChild = false;
    {
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd);
        if (!w || hWnd == table.desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = (w->style & WS_VISIBLE) != 0;
        isChild = (w->style & WS_CHILD) != 0;
        switch (nCmdShow) {
        case SW_MAXIMIZE:
            w->style = (w->style | WS_MAXIMIZE) & ~static_cast<DWORD>(WS_MINIMIZE);
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            w->style = (w->style | WS_MINIMIZE) & ~static_cast<DWORD>(WS_MAXIMIZE);
            break;
        case SW_RESTORE:
        case SW_SHOWNORMAL:
            w->style &= ~static_cast<DWORD>(WS_MINIMIZE | WS_MAXIMIZE);
            break;
        default: break;
        }
    }
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    if (nCmdShow == SW_HIDE) {
        // Hiding a hidden window sends no messages, though the switch above has already run.
        if (!wasVisible) {
            return FALSE;
        }
        SendMessageA(hWnd, WM_SHOWWINDOW, FALSE, 0);
        setWindowPos(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_HIDEWINDOW | SWP_NOACTIVATE);
        return TRUE;
    }
    // Children are not activated, whatever the command; the listed commands show a top-level
    // window without activating it.
    const bool noActivate = isChild || nCmdShow == SW_SHOWNOACTIVATE || nCmdShow == SW_SHOWNA ||
                            nCmdShow == SW_SHOWMINNOACTIVE || nCmdShow == SW_MINIMIZE;
    if (!wasVisible) {
        SendMessageA(hWnd, WM_SHOWWINDOW, TRUE, 0);
    }
    if (nCmdShow == SW_MAXIMIZE && !isChild) {
        // A maximized top-level window covers the whole screen from (0, 0), so this call leaves
        // out SWP_NOMOVE and SWP_NOSIZE.
        setWindowPos(hWnd, nullptr, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                     SWP_NOZORDER | SWP_SHOWWINDOW | (noActivate ? SWP_NOACTIVATE : 0u));
    } else if (!wasVisible) {
        setWindowPos(hWnd, nullptr, 0, 0, 0, 0, keep | SWP_SHOWWINDOW | (noActivate ? SWP_NOACTIVATE : 0u));
    } else if (!noActivate) {
        // An already visible window needs no position change, only activation.
        activateWindow(hWnd);
    }
    return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    // WM_SHOWWINDOW goes out only on a real change of visibility. ShowWindow sends its own and
    // calls setWindowPos directly, so the message is not doubled.
    const bool show = (uFlags & SWP_SHOWWINDOW) && !IsWindowVisible(hWnd);
    const bool hide = (uFlags & SWP_HIDEWINDOW) && IsWindowVisible(hWnd);
    if (show || hide) {
        SendMessageA(hWnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    }
    return setWindowPos(hWnd, hWndInsertAfter, X, Y, cx, cy, uFlags);
}

// With bRepaint false, SWP_NOREDRAW suppresses both the parent's and the window's own
// invalidation.
BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint) {
    return setWindowPos(hWnd, nullptr, X, Y, nWidth, nHeight,
                        SWP_NOZORDER | SWP_NOACTIVATE | (bRepaint ? 0u : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hWnd) {
    return setWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Uses isShownOnScreen, while setWindowPos and ShowWindow test the window's own WS_VISIBLE bit.
BOOL WINAPI IsWindowVisible(HWND hWnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    return isShownOnScreen(table, findWindow(table, hWnd)) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hWnd) {
    return (static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE)) & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hWnd) {
    return (static_cast<DWORD>(GetWindowLongA(hWnd, GWL_STYLE)) & WS_MAXIMIZE) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, so FALSE comes back both for an enabled
// window and for an unknown handle.
BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable) {
    bool wasDisabled = false;
    {
        LockedWindow w(hWnd);
        if (!w) {
            return FALSE;
        }
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (bEnable) {
            w->style &= ~static_cast<DWORD>(WS_DISABLED);
        } else {
            w->style |= WS_DISABLED;
        }
    }
    // Nothing changes when the window is already in the requested state: enabled before with
    // bEnable TRUE, or disabled before with FALSE. No WM_ENABLE is sent then.
    if (wasDisabled == !bEnable) {
        return wasDisabled ? TRUE : FALSE;
    }
    if (!bEnable) {
        // A disabled window must not go on receiving keys, so focus is taken from it and its
        // descendants before it hears WM_ENABLE.
        HWND focus = GetFocus();
        if (focus == hWnd || IsChild(hWnd, focus)) {
            SetFocus(nullptr);
        }
    }
    SendMessageA(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hWnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// The stored rectangle is relative to the parent, so only its size is used and the position comes
// from the screen origin. A 200 by 100 window at screen (30, 40) gives (30, 40, 230, 140).
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const POINT o = originOnScreen(table, w);
    *lpRect = {o.x, o.y, o.x + widthOf(w->rect), o.y + heightOf(w->rect)};
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hWnd);
    if (!w || !lpRect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *lpRect = {0, 0, widthOf(w->rect), heightOf(w->rect)};
    return TRUE;
}

BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    return shiftByScreenOrigin(hWnd, lpPoint, 1);
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    return shiftByScreenOrigin(hWnd, lpPoint, -1);
}

// A null handle on either side stands for the desktop, that is, screen coordinates. Zero is
// returned on failure, but also when both origins coincide.
int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* from = hWndFrom ? findWindow(table, hWndFrom) : findWindow(table, table.desktop);
    Window* to = hWndTo ? findWindow(table, hWndTo) : findWindow(table, table.desktop);
    if (!from || !to || (!lpPoints && cPoints)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const POINT a = originOnScreen(table, from);
    const POINT b = originOnScreen(table, to);
    // The points move by the difference of the origins: from (100, 50) to (30, 20) gives dx = 70
    // and dy = 30, so (5, 5) becomes (75, 35).
    const LONG dx = a.x - b.x;
    const LONG dy = a.y - b.y;
    for (UINT i = 0; i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    // The offsets are packed as 16-bit words, x low and y high; a caller reads them back as
    // signed, so -10 travels as 0xFFF6.
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD, BOOL) {
    // Windows here have no frame: the window rectangle is the client rectangle.
    return lpRect ? TRUE : FALSE;
}

BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD, BOOL, DWORD) {
    return lpRect ? TRUE : FALSE;
}

// Point is in the parent's client coordinates. Searches direct children only, hidden and disabled
// ones included, and the frontmost match wins. Outside the parent the result is null; inside it
// but over no child, the parent itself.
HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* p = findWindow(table, hWndParent);
    if (!p) {
        return nullptr;
    }
    if (Point.x < 0 || Point.y < 0 || Point.x >= widthOf(p->rect) || Point.y >= heightOf(p->rect)) {
        return nullptr;
    }
    for (HWND child : p->children) {
        Window* c = findWindow(table, child);
        if (c && Point.x >= c->rect.left && Point.x < c->rect.right && Point.y >= c->rect.top &&
            Point.y < c->rect.bottom) {
            return child;
        }
    }
    return hWndParent;
}

HWND WINAPI WindowFromPoint(POINT Point) {
    // A window of this thread that answers HTTRANSPARENT (a static label without SS_NOTIFY) is
    // passed over: the search goes on with the windows beneath it, then its parent. Each pass
    // skips one more window, so the search ends.
    std::vector<HWND> passedOver;
    for (;;) {
        HWND hit = nullptr;
        bool ownThread = false;
        {
            auto& table = windowTable();
            std::lock_guard lock(table.mutex);
            Window* current = findWindow(table, table.desktop);
            POINT p = Point;
            // Goes down one level per round, turning p into the coordinates of the child just
            // entered. Screen point (120, 80) over a window at (100, 50) becomes (20, 30), which
            // is then compared with that window's children.
            for (;;) {
                Window* below = nullptr;
                for (HWND child : current->children) {
                    Window* c = findWindow(table, child);
                    if (c && (c->style & WS_VISIBLE) && p.x >= c->rect.left && p.x < c->rect.right &&
                        p.y >= c->rect.top && p.y < c->rect.bottom &&
                        std::find(passedOver.begin(), passedOver.end(), child) == passedOver.end()) {
                        below = c;
                        break;
                    }
                }
                if (!below) {
                    break;
                }
                p.x -= below->rect.left;
                p.y -= below->rect.top;
                current = below;
            }
            // No top-level window was hit, or those hit were all passed over.
            if (current->handle == table.desktop) {
                return nullptr;
            }
            hit = current->handle;
            ownThread = current->threadId == currentThreadId();
        }
        // Only windows of the calling thread are asked, as a foreign thread may not be pumping.
        if (!ownThread ||
            SendMessageA(hit, WM_NCHITTEST, 0, MAKELONG(Point.x, Point.y)) !=
                HTTRANSPARENT) {
            return hit;
        }
        passedOver.push_back(hit);
    }
}

}  // extern "C"
