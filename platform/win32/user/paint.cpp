// Update regions, WM_PAINT, window DCs, erasing and scrolling.
#include "message_sources.h"
#include "window_dc.h"
#include "window_table.h"
#include "window_update.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace pd::user {

namespace {

// Tracks which parts of each window need painting and turns them into WM_PAINT, clipped DCs and
// scrolled pixels. Invalidation adds to a window's update region under the table lock and wakes
// the owning threads afterwards; nextPaintMessage makes a WM_PAINT from any region that is not
// empty, and BeginPaint takes the region and opens a DC clipped to it. Update regions are in
// client coordinates, and the client area is the whole window rectangle moved to 0,0. Drawing
// happens on the surface of the root window, so clips are shifted by the window's origin there.
// Messages are sent with the lock released, since handlers call back into these functions.
RECT clientRectOf(const Window& w) {
    return {0, 0, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top};
}

// Under the lock: adds the area to the window and, by the clip-children rule, its children.
void invalidateLocked(WindowTable& table, Window& w, const Region& area, bool erase, int childMode,
                      std::set<DWORD>& threads) {
    // Cutting the area to the window ends the recursion: a child that the area does not touch gets
    // an empty region and returns.
    Region r = area;
    r.intersect(clientRectOf(w));
    if (r.empty()) {
        return;
    }
    w.update.add(r);
    w.erasePending = w.erasePending || erase;
    threads.insert(w.threadId);
    // A positive mode always includes children, a negative one never does, and 0 includes them
    // unless the window has WS_CLIPCHILDREN.
    const bool children = childMode > 0 || (childMode == 0 && !(w.style & WS_CLIPCHILDREN));
    if (!children) {
        return;
    }
    for (HWND child : w.children) {
        Window* c = findWindow(table, child);
        if (!c || !(c->style & WS_VISIBLE)) {
            continue;
        }
        // A child's rectangle is relative to its parent. With a child at left 10, an area spanning
        // 15 to 40 becomes 5 to 30 in the child.
        Region part = r;
        part.offset(-c->rect.left, -c->rect.top);
        invalidateLocked(table, *c, part, erase, childMode, threads);
    }
}

// A null area means the whole client area. An unknown window is ignored without an error, so
// exported callers check the handle themselves.
void invalidate(HWND hwnd, const Region* area, bool erase, int childMode) {
    std::set<DWORD> threads;
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hwnd);
        if (!w) {
            return;
        }
        invalidateLocked(table, *w, area ? *area : Region(clientRectOf(*w)), erase, childMode, threads);
    }
    // The set wakes each thread once, however many of its windows were hit, and only after the
    // lock is released.
    for (DWORD t : threads) {
        wakeThread(t);
    }
}

void validate(HWND hwnd, const RECT* rect) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    if (!w) {
        return;
    }
    if (rect) {
        w->update.subtract(*rect);
    } else {
        w->update.clear();
    }
    // A pending erase lasts only as long as there is something left to paint; a partly validated
    // window keeps it.
    if (w->update.empty()) {
        w->erasePending = false;
    }
}

// Searches depth first, a parent before its children, and skips the whole subtree of a hidden
// window. The update region is left alone, so the same WM_PAINT is found again until BeginPaint or
// a validation empties it.
bool findPaintable(WindowTable& table, Window& w, DWORD threadId, const MessageFilter& filter, MSG& out) {
    if (!(w.style & WS_VISIBLE)) {
        return false;
    }
    if (w.threadId == threadId && !w.update.empty()) {
        MSG msg{w.handle, WM_PAINT, 0, 0, messageTime(), {0, 0}};
        // The table is locked here: the filter must not take the lock again.
        if (filter.matchesLocked(msg, table)) {
            out = msg;
            return true;
        }
    }
    for (HWND child : w.children) {
        Window* c = findWindow(table, child);
        if (c && findPaintable(table, *c, threadId, filter, out)) {
            return true;
        }
    }
    return false;
}

bool hasUpdate(HWND hwnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    return w && !w->update.empty() && isShownOnScreen(table, w);
}

// Returns a copy, so the caller can walk it without the lock while paint handlers create or
// destroy windows.
std::vector<HWND> childrenOf(HWND hwnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Sends WM_PAINT directly instead of waiting for the message loop, parent first. The child list is
// read after the parent has painted, so children created by its handler are included.
void updateNow(HWND hwnd) {
    if (hasUpdate(hwnd)) {
        SendMessageA(hwnd, WM_PAINT, 0, 0);
    }
    for (HWND child : childrenOf(hwnd)) {
        updateNow(child);
    }
}

// Moves pixels of the root surface by (dx, dy) within the destination region.
void movePixels(Surface& s, const Region& destination, int dx, int dy) {
    // Shrinks the target until both it and its source lie on the surface. On a surface 100 wide
    // with dx 10, a target of 0 to 100 has its source at -10 to 90; that is cut to 0 to 90 and
    // shifted back, leaving 10 to 100.
    Region target = destination;
    target.intersect(RECT{0, 0, s.width(), s.height()});
    Region source = target;
    source.offset(-dx, -dy);
    source.intersect(RECT{0, 0, s.width(), s.height()});
    source.offset(dx, dy);
    target.intersect(source);
    // All source pixels are read before any is written, so overlapping parts move whole.
    const std::vector<RECT> rects = target.rects();
    std::vector<uint32_t> moved;
    for (const RECT& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            const uint32_t* from = &s.at(r.left - dx, y - dy);
            moved.insert(moved.end(), from, from + (r.right - r.left));
        }
    }
    // Writing must visit the rectangles and rows in the same order as reading, because the buffer
    // holds only pixels and no positions.
    size_t next = 0;
    for (const RECT& r : rects) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            const auto width = static_cast<size_t>(r.right - r.left);
            std::memcpy(&s.at(r.left, y), moved.data() + next, width * sizeof(uint32_t));
            next += width;
        }
    }
}

int regionKind(const Region& r) {
    if (r.empty()) {
        return NULLREGION;
    }
    return r.rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

// Even with children included, the mode is 0 and not 1, so a window with WS_CLIPCHILDREN still
// keeps the change to itself.
void invalidateWindow(HWND hwnd, const RECT* rect, bool erase, bool withChildren) {
    if (rect) {
        Region area(*rect);
        invalidate(hwnd, &area, erase, withChildren ? 0 : -1);
    } else {
        invalidate(hwnd, nullptr, erase, withChildren ? 0 : -1);
    }
}

void invalidateParentArea(HWND parent, const RECT& rectInParent) {
    Region area(rectInParent);
    invalidate(parent, &area, true, 0);
}

// Goes through the top-level windows in the desktop's child order and stops at the first match.
// The desktop itself is not searched.
bool nextPaintMessage(DWORD threadId, const MessageFilter& filter, MSG& out) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* desktop = findWindow(table, table.desktop);
    for (HWND top : desktop->children) {
        Window* w = findWindow(table, top);
        if (w && findPaintable(table, *w, threadId, filter, out)) {
            return true;
        }
    }
    return false;
}

void eraseBackground(HWND hwnd, HDC hdc) {
    auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND));
    if (!brush || !hdc) {
        return;
    }
    // Classes may name a system colour by its index plus one instead of a brush.
    const auto value = reinterpret_cast<uintptr_t>(brush);
    // COLOR_WINDOW is 5, so a class storing 6 gets the brush for index 5. Values above
    // COLOR_HOTLIGHT + 1 are taken as real brush handles.
    if (value <= COLOR_HOTLIGHT + 1) {
        brush = GetSysColorBrush(static_cast<int>(value) - 1);
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, brush);
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

// A null window invalidates every top-level window in full, and the rectangle is ignored.
BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    if (!hWnd) {
        for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
            invalidateWindow(top, nullptr, bErase, true);
        }
        return TRUE;
    }
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    invalidateWindow(hWnd, lpRect, bErase != FALSE, true);
    return TRUE;
}

BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    if (!hRgn) {
        return InvalidateRect(hWnd, nullptr, bErase);
    }
    Region area;
    if (!IsWindow(hWnd) || !fromRegionHandle(hRgn, area)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Calls the inner function directly because invalidateWindow accepts only a rectangle. Mode 0
    // gives the same child rule as InvalidateRect.
    invalidate(hWnd, &area, bErase != FALSE, 0);
    return TRUE;
}

BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    validate(hWnd, lpRect);
    return TRUE;
}

BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn) {
    if (!hRgn) {
        return ValidateRect(hWnd, nullptr);
    }
    Region area;
    if (!fromRegionHandle(hRgn, area)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LockedWindow w(hWnd);
    if (!w) {
        return FALSE;
    }
    w->update.subtract(area);
    return TRUE;
}

int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase) {
    Region update;
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd);
        if (!w || !hRgn) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
        }
        // Copied before the erase below, so the caller gets the region as it was before any
        // handler ran.
        update = w->update;
    }
    if (bErase) {
        GetUpdateRect(hWnd, nullptr, TRUE);
    }
    // CombineRgn copies the shape into the caller's region, which must already exist; the
    // temporary handle is then deleted here.
    HRGN copy = toRegionHandle(update);
    CombineRgn(hRgn, copy, nullptr, RGN_COPY);
    DeleteObject(copy);
    return regionKind(update);
}

// Reports the bounds without validating anything, so WM_PAINT stays due. A null rectangle is
// allowed when only the result or the erase is wanted.
BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase) {
    RECT bounds{};
    bool erase = false;
    {
        LockedWindow w(hWnd);
        if (!w) {
            return FALSE;
        }
        bounds = w->update.bounds();
        erase = w->erasePending;
    }
    if (lpRect) {
        *lpRect = bounds;
    }
    // The lock is released by now because the erase handler is program code that may call back in.
    if (bErase && erase && !IsRectEmpty(&bounds)) {
        HDC hdc = GetDC(hWnd);
        SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0);
        ReleaseDC(hWnd, hdc);
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        // Looked up again because the handler may have destroyed the window. Clearing the flag
        // keeps BeginPaint from erasing a second time.
        if (Window* w = findWindow(table, hWnd)) {
            w->erasePending = false;
        }
    }
    return IsRectEmpty(&bounds) ? FALSE : TRUE;
}

BOOL WINAPI UpdateWindow(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    updateNow(hWnd);
    return TRUE;
}

BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN, UINT flags) {
    if (!hWnd) {
        hWnd = GetDesktopWindow();
    }
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // RDW_ALLCHILDREN wins if both child flags are given; with neither, the window's style
    // decides. Likewise RDW_INVALIDATE wins over RDW_VALIDATE below.
    const int childMode = (flags & RDW_ALLCHILDREN) ? 1 : (flags & RDW_NOCHILDREN) ? -1 : 0;
    if (flags & RDW_INVALIDATE) {
        if (lprcUpdate) {
            Region area(*lprcUpdate);
            invalidate(hWnd, &area, (flags & RDW_ERASE) != 0, childMode);
        } else {
            invalidate(hWnd, nullptr, (flags & RDW_ERASE) != 0, childMode);
        }
    } else if (flags & RDW_VALIDATE) {
        validate(hWnd, lprcUpdate);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        updateNow(hWnd);
    }
    return TRUE;
}

HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    if (!lpPaint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    *lpPaint = PAINTSTRUCT{};
    Region update;
    Region clip;
    bool erase = false;
    {
        LockedWindow w(hWnd);
        if (!w) {
            return nullptr;
        }
        update = w->update;
        update.intersect(clientRectOf(*w));
        erase = w->erasePending;
        // Emptied before any message is sent, so whatever is invalidated during painting collects
        // in a fresh region and leads to another WM_PAINT.
        w->update.clear();
        w->erasePending = false;
        const POINT origin = originInRoot(w.table(), w.get());
        // The clip moves to root coordinates for the DC, while the update region stays in client
        // coordinates for rcPaint.
        clip = update;
        clip.offset(origin.x, origin.y);
        clip.intersect(visibleRegionInRoot(w.table(), w.get(), (w->style & WS_CLIPCHILDREN) != 0));
    }
    HDC hdc = openWindowDc(hWnd, clip);
    lpPaint->hdc = hdc;
    lpPaint->rcPaint = update.bounds();
    if (erase) {
        // A handler that returns zero has not erased, so fErase tells the program to do it. With
        // no erase pending, fErase stays FALSE.
        lpPaint->fErase = SendMessageA(hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
    }
    return hdc;
}

// Only the DC is closed here; the update region was already emptied by BeginPaint.
BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    if (lpPaint && lpPaint->hdc) {
        closeWindowDc(lpPaint->hdc);
    }
    return TRUE;
}

// A null window stands for the desktop, whose clip is its full rectangle. Other windows get their
// visible part, with children cut out if either the style or the flag asks for it.
HDC WINAPI GetDCEx(HWND hWnd, HRGN, DWORD flags) {
    Region clip;
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd ? hWnd : table.desktop);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        hWnd = w->handle;
        if (hWnd == table.desktop) {
            clip = Region(w->rect);
        } else {
            clip = visibleRegionInRoot(table, w, (w->style & WS_CLIPCHILDREN) || (flags & DCX_CLIPCHILDREN));
        }
    }
    return openWindowDc(hWnd, clip);
}

HDC WINAPI GetDC(HWND hWnd) {
    return GetDCEx(hWnd, nullptr, 0);
}

// Covers the same area as GetDC, since the client area is the whole window rectangle here.
HDC WINAPI GetWindowDC(HWND hWnd) {
    return GetDCEx(hWnd, nullptr, DCX_WINDOW);
}

int WINAPI ReleaseDC(HWND, HDC hDC) {
    return closeWindowDc(hDC) ? 1 : 0;
}

HWND WINAPI WindowFromDC(HDC hDC) {
    return windowOfDc(hDC);
}

// Works in three steps: under the lock it moves pixels and pending updates, then it moves the
// child windows, and last it invalidates and reports the strip left uncovered.
int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll, const RECT* prcClip, HRGN hrgnUpdate,
                          LPRECT prcUpdate, UINT flags) {
    Region uncovered;
    std::vector<HWND> moveChildren;
    {
        LockedWindow w(hWnd);
        if (!w) {
            return ERROR;
        }
        const RECT client = clientRectOf(*w);
        Region area(client);
        if (prcScroll) {
            area.intersect(*prcScroll);
        }
        Region clip(client);
        if (prcClip) {
            clip.intersect(*prcClip);
        }
        // With a client 100 wide and dx 10, the shifted area is 10 to 110, the destination is 10
        // to 100 and the uncovered strip is 0 to 10. Scrolling by more than the area's size leaves
        // no destination and uncovers everything.
        Region shifted = area;
        shifted.offset(dx, dy);
        Region destination = shifted;
        destination.intersect(area);
        destination.intersect(clip);
        uncovered = area;
        uncovered.intersect(clip);
        uncovered.subtract(destination);

        // A window that is not shown, or whose root has no surface, has no pixels to move, but its
        // regions are still updated.
        Window* root = rootWindow(w.table(), w.get());
        if (root && root->surface && isShownOnScreen(w.table(), w.get())) {
            const POINT origin = originInRoot(w.table(), w.get());
            Region inRoot = destination;
            inRoot.offset(origin.x, origin.y);
            // Children are not cut out here, so their pixels move along with the window's own.
            inRoot.intersect(visibleRegionInRoot(w.table(), w.get(), false));
            movePixels(*root->surface, inRoot, dx, dy);
        }
        // What was waiting to be painted moves with the pixels.
        Region pending = w->update;
        // The old part must be removed before the shifted one is added, or the subtraction would
        // wipe out the overlap. With dx 10, a pending strip from 20 to 30 ends up at 30 to 40.
        pending.intersect(area);
        w->update.subtract(area);
        pending.offset(dx, dy);
        pending.intersect(clip);
        w->update.add(pending);

        if (flags & SW_SCROLLCHILDREN) {
            for (HWND child : w->children) {
                Window* c = findWindow(w.table(), child);
                RECT overlap;
                // Without a scroll rectangle every child moves; otherwise only those that touch
                // it, and these move whole.
                if (c && (!prcScroll || IntersectRect(&overlap, &c->rect, prcScroll))) {
                    moveChildren.push_back(child);
                }
            }
        }
    }
    for (HWND child : moveChildren) {
        RECT r;
        GetWindowRect(child, &r);
        // GetWindowRect gives screen coordinates, but a child is positioned in its parent's client
        // coordinates.
        POINT p{r.left, r.top};
        ScreenToClient(hWnd, &p);
        // The size arguments are ignored because of SWP_NOSIZE, and SWP_NOREDRAW is there because
        // the pixels were already moved above.
        setWindowPos(child, nullptr, p.x + dx, p.y + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    // Without SW_INVALIDATE the strip is only reported, and repainting it is left to the caller.
    if (flags & SW_INVALIDATE) {
        invalidate(hWnd, &uncovered, (flags & SW_ERASE) != 0, 0);
    }
    if (prcUpdate) {
        *prcUpdate = uncovered.bounds();
    }
    if (hrgnUpdate) {
        HRGN copy = toRegionHandle(uncovered);
        CombineRgn(hrgnUpdate, copy, nullptr, RGN_COPY);
        DeleteObject(copy);
    }
    return regionKind(uncovered);
}

BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect, const RECT* lpClipRect) {
    // Children move only when the whole client area scrolls; with a rectangle given they stay in
    // place.
    const UINT flags = SW_INVALIDATE | SW_ERASE | (lpRect ? 0u : SW_SCROLLCHILDREN);
    return ScrollWindowEx(hWnd, XAmount, YAmount, lpRect, lpClipRect, nullptr, nullptr, flags) != ERROR;
}

BOOL WINAPI LockWindowUpdate(HWND) {
    return TRUE;
}

}  // extern "C"
