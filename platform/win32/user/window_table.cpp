// The window table, window coordinates and visibility.
#include "window_table.h"

#include <algorithm>
#include <cctype>

namespace pd::user {

namespace {
// The desktop is as large as the screen the layer reports.
constexpr LONG kDesktopWidth = 1280;
constexpr LONG kDesktopHeight = 1024;
}  // namespace

// The static initializer runs once, on the first call, and C++ makes other threads wait until it
// ends. The table is never deleted, so it outlives the destructors of other statics. Callers still
// have to take its mutex.
WindowTable& windowTable() {
    static WindowTable* table = [] {
        auto* t = new WindowTable;
        auto desktop = std::make_unique<Window>();
        desktop->handle = reinterpret_cast<HWND>(t->nextHandle);
        t->nextHandle += 4;
        desktop->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        desktop->rect = {0, 0, kDesktopWidth, kDesktopHeight};
        desktop->processId = currentProcessId();
        desktop->created = true;
        // The handle is read while this function still owns the window. The next line moves
        // ownership into the map.
        t->desktop = desktop->handle;
        t->windows.emplace(desktop->handle, std::move(desktop));
        return t;
    }();
    return *table;
}

// The pointer is borrowed from the map's unique_ptr: a rehash leaves it valid, removing the window
// does not.
Window* findWindow(WindowTable& table, HWND hwnd) {
    auto it = table.windows.find(hwnd);
    return it == table.windows.end() ? nullptr : it->second.get();
}

Window* rootWindow(WindowTable& table, Window* window) {
    while (window && window->parent && window->parent != table.desktop) {
        window = findWindow(table, window->parent);
    }
    return window;
}

// The root's own rect is left out, because the walk stops before adding it. A child at (10,20) in
// a panel at (5,5) of a top-level window gives (15,25).
POINT originInRoot(WindowTable& table, const Window* window) {
    POINT p{0, 0};
    while (window && window->parent && window->parent != table.desktop) {
        p.x += window->rect.left;
        p.y += window->rect.top;
        window = findWindow(table, window->parent);
    }
    return p;
}

// Here the root's position counts too. With that root at (100,100), the same child gives
// (115,125).
POINT originOnScreen(WindowTable& table, const Window* window) {
    POINT p{0, 0};
    while (window && window->handle != table.desktop) {
        p.x += window->rect.left;
        p.y += window->rect.top;
        window = window->parent ? findWindow(table, window->parent) : nullptr;
    }
    return p;
}

// The walk must reach the desktop with WS_VISIBLE set at each level. A parent missing from the
// table ends it with null, which counts as not shown.
bool isShownOnScreen(WindowTable& table, const Window* window) {
    while (window && window->handle != table.desktop) {
        if (!(window->style & WS_VISIBLE)) {
            return false;
        }
        window = window->parent ? findWindow(table, window->parent) : nullptr;
    }
    return window != nullptr;
}

// The window must not be null. Its rectangle is cut to each ancestor up to the root: a 100 by 100
// child at (50,50) in a 120 by 120 root keeps 50 to 120 on both axes.
Region visibleRegionInRoot(WindowTable& table, const Window* window, bool clipChildren) {
    const POINT origin = originInRoot(table, window);
    Region region(RECT{origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
                       origin.y + (window->rect.bottom - window->rect.top)});
    for (const Window* w = window; w && w->parent && w->parent != table.desktop;) {
        const Window* parent = findWindow(table, w->parent);
        if (!parent) {
            break;
        }
        const POINT po = originInRoot(table, parent);
        region.intersect(RECT{po.x, po.y, po.x + (parent->rect.right - parent->rect.left),
                              po.y + (parent->rect.bottom - parent->rect.top)});
        // A window that clips its siblings leaves alone those in front of it (the list runs
        // front to back), and so does everything inside it.
        if (w->style & WS_CLIPSIBLINGS) {
            for (HWND sibling : parent->children) {
                if (sibling == w->handle) {
                    break;
                }
                const Window* s = findWindow(table, sibling);
                if (s && (s->style & WS_VISIBLE)) {
                    region.subtract(RECT{po.x + s->rect.left, po.y + s->rect.top, po.x + s->rect.right,
                                         po.y + s->rect.bottom});
                }
            }
        }
        w = parent;
    }
    // Direct children are enough, since deeper windows can't draw outside them.
    if (clipChildren) {
        for (HWND child : window->children) {
            const Window* c = findWindow(table, child);
            if (c && (c->style & WS_VISIBLE)) {
                region.subtract(RECT{origin.x + c->rect.left, origin.y + c->rect.top, origin.x + c->rect.right,
                                     origin.y + c->rect.bottom});
            }
        }
    }
    return region;
}

std::string lowerCase(const char* text) {
    std::string out = text ? text : "";
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

DWORD currentThreadId() {
    return GetCurrentThreadId();
}

DWORD currentProcessId() {
    return GetCurrentProcessId();
}

}  // namespace pd::user
