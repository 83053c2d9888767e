// The window tree: parents, owners, siblings, searching and enumerating windows.
#include "window_table.h"
#include "window_update.h"

#include <algorithm>
#include <cstring>

namespace pd::user {
namespace {

// Walks and changes the window tree through the handles stored in the shared window table. Each
// query takes the table's lock for its own length, and the mutex is not recursive, so a function
// that holds it must not call another that locks. The enumerations therefore copy a list of
// children under the lock, release it and then call back, which leaves callbacks free to use these
// functions. Reparenting keeps the parent link, the parent's child list and the surface in step
// under one lock, and asks for repainting after releasing it.
std::vector<HWND> childrenSnapshot(HWND parent) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* p = findWindow(table, parent ? parent : table.desktop);
    return p ? p->children : std::vector<HWND>{};
}

// Visits depth first: a child, then everything below it, then its next sibling. A false from the
// callback passes up through the recursion and ends the whole walk.
bool enumChildren(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    for (HWND child : childrenSnapshot(parent)) {
        // An earlier callback may have destroyed this window after the list was copied.
        if (!IsWindow(child)) {
            continue;
        }
        if (!proc(child, lParam)) {
            return false;
        }
        if (!enumChildren(child, proc, lParam)) {
            return false;
        }
    }
    return true;
}

}  // namespace
}  // namespace pd::user

namespace pd::user {

// The walk climbs only through windows with WS_CHILD, so a popup is not a descendant of its owner.
// A window is not its own descendant either.
bool isDescendant(WindowTable& table, HWND parent, HWND hwnd) {
    Window* w = findWindow(table, hwnd);
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent) {
            return true;
        }
        w = findWindow(table, w->parent);
    }
    return false;
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

BOOL WINAPI IsWindow(HWND hWnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    return findWindow(table, hWnd) ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    return isDescendant(table, hWndParent, hWnd) ? TRUE : FALSE;
}

// The handle is set before windowTable hands the table out, so it is read without the lock.
HWND WINAPI GetDesktopWindow() {
    return windowTable().desktop;
}

HWND WINAPI GetShellWindow() {
    // No shell runs beside a headless process.
    return nullptr;
}

// WS_CHILD is tested first and wins when WS_POPUP is set as well. An overlapped window has neither
// bit and gets null, even when it has an owner.
HWND WINAPI GetParent(HWND hWnd) {
    LockedWindow w(hWnd);
    if (!w) {
        return nullptr;
    }
    if (w->style & WS_CHILD) {
        return w->parent;
    }
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// A null new parent means the desktop. The style bits stay as they are, so GetParent and
// isDescendant go on judging the window by its old WS_CHILD bit.
HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent) {
    auto& table = windowTable();
    HWND old = nullptr;
    RECT rect{};
    bool visible = false;
    {
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWndChild);
        HWND target = hWndNewParent ? hWndNewParent : table.desktop;
        Window* p = findWindow(table, target);
        if (!w || !p || hWndChild == table.desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // The new parent must be neither the window itself nor anything inside it. Such a cycle
        // would make the upward walks, such as originOnScreen, run forever.
        for (Window* a = p; a; a = a->parent ? findWindow(table, a->parent) : nullptr) {
            if (a == w) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return nullptr;
            }
        }
        old = w->parent;
        rect = w->rect;
        visible = (w->style & WS_VISIBLE) != 0;
        if (Window* op = findWindow(table, old)) {
            std::erase(op->children, hWndChild);
        }
        // The list runs front to back, so the window lands on top of its new siblings. Since it
        // was erased first, naming the same parent again just brings it to the front.
        p->children.insert(p->children.begin(), hWndChild);
        w->parent = target;
        // A top-level window needs a surface of its own, sized to its rect. Below another window
        // it paints into the root's surface and gives up its own.
        if (target == table.desktop && !w->surface) {
            w->surface = std::make_shared<Surface>();
            w->surface->resize(rect.right - rect.left, rect.bottom - rect.top);
        } else if (target != table.desktop) {
            w->surface.reset();
        }
    }
    // The lock is gone here, so only the values copied inside the block are used, not the window
    // pointers.
    if (visible) {
        if (old && old != table.desktop) {
            invalidateParentArea(old, rect);
        }
        invalidateWindow(hWndChild, nullptr, true, true);
    }
    return old;
}

// GA_PARENT gives the desktop for a top-level window, where GetParent gives its owner or null.
HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    if (!w || hwnd == table.desktop) {
        return nullptr;
    }
    switch (gaFlags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT: return rootWindow(table, w)->handle;
    case GA_ROOTOWNER: {
        Window* r = rootWindow(table, w);
        // Each round goes from a root to its owner and on to that owner's root, so a popup owned
        // by a button ends at the button's main window. An owner no longer in the table ends the
        // climb.
        while (r->owner) {
            Window* o = findWindow(table, r->owner);
            if (!o) {
                break;
            }
            r = rootWindow(table, o);
        }
        return r->handle;
    }
    default: return nullptr;
    }
}

HWND WINAPI GetWindow(HWND hWnd, UINT uCmd) {
    LockedWindow w(hWnd);
    if (!w) {
        return nullptr;
    }
    if (uCmd == GW_CHILD) {
        return w->children.empty() ? nullptr : w->children.front();
    }
    if (uCmd == GW_OWNER) {
        return w->owner;
    }
    // The remaining commands look along the parent's list. The desktop has no parent and gets
    // null.
    Window* p = findWindow(w.table(), w->parent);
    if (!p) {
        return nullptr;
    }
    const auto& s = p->children;
    auto it = std::find(s.begin(), s.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST: return s.front();
    case GW_HWNDLAST: return s.back();
    // Next means one step further back in the z-order, previous one step nearer the front.
    case GW_HWNDNEXT: return (it == s.end() || it + 1 == s.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return (it == s.end() || it == s.begin()) ? nullptr : *(it - 1);
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND WINAPI GetTopWindow(HWND hWnd) {
    return GetWindow(hWnd ? hWnd : GetDesktopWindow(), GW_CHILD);
}

HWND WINAPI GetNextWindow(HWND hWnd, UINT wCmd) {
    return GetWindow(hWnd, wCmd);
}

// Looks at direct children only, front to back, and returns the first that passes both filters. A
// null filter accepts any window, and titles must match exactly, case included.
HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass, LPCSTR lpszWindow) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* p = findWindow(table, hWndParent ? hWndParent : table.desktop);
    if (!p) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto cls = lpszClass ? findClass(table, lpszClass) : nullptr;
    if (lpszClass && !cls) {
        return nullptr;
    }
    // With a start window given, everything up to and including it is skipped. If it is not a
    // child of this parent, the search finds nothing.
    bool started = hWndChildAfter == nullptr;
    for (HWND child : p->children) {
        if (!started) {
            started = child == hWndChildAfter;
            continue;
        }
        Window* c = findWindow(table, child);
        if (!c || (cls && c->cls != cls) || (lpszWindow && c->text != lpszWindow)) {
            continue;
        }
        return child;
    }
    return nullptr;
}

HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName) {
    return FindWindowExA(nullptr, nullptr, lpClassName, lpWindowName);
}

// Windows created during the walk are not in the copied list and are not visited.
BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        return FALSE;
    }
    for (HWND top : childrenSnapshot(nullptr)) {
        if (IsWindow(top) && !lpEnumFunc(top, lParam)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam) {
    if (!lpEnumFunc) {
        return FALSE;
    }
    return enumChildren(hWndParent, lpEnumFunc, lParam) ? TRUE : FALSE;
}

BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam) {
    if (!lpfn) {
        return FALSE;
    }
    for (HWND top : childrenSnapshot(nullptr)) {
        // A window that has gone yields thread 0, which doesn't match a real thread id.
        if (GetWindowThreadProcessId(top, nullptr) == dwThreadId && !lpfn(top, lParam)) {
            return FALSE;
        }
    }
    return TRUE;
}

// For an unknown window the result is 0 and the caller's process id variable is left untouched.
DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId) {
    LockedWindow w(hWnd);
    if (!w) {
        return 0;
    }
    if (lpdwProcessId) {
        *lpdwProcessId = w->processId;
    }
    return w->threadId;
}

}  // extern "C"
