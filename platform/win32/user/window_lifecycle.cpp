// Creation and destruction of windows, with their messages in Windows' order.
#include "control_support.h"
#include "message_sources.h"
#include "text_convert.h"
#include "window_table.h"
#include "window_update.h"

#include <algorithm>

namespace pd::user {

namespace {

// Top-level windows created with CW_USEDEFAULT get this place and size.
constexpr int kDefaultX = 0;
constexpr int kDefaultY = 0;
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;

// Cuts the links to the window before freeing its record: the parent's child list, the parent
// field of its children and the owner field of other windows. Erasing comes last because w points
// into the table. A handle already gone is ignored.
void removeFromTable(HWND hwnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    if (!w) {
        return;
    }
    if (Window* parent = findWindow(table, w->parent)) {
        std::erase(parent->children, hwnd);
    }
    for (HWND child : w->children) {
        if (Window* c = findWindow(table, child)) {
            c->parent = nullptr;
        }
    }
    for (auto& [handle, other] : table.windows) {
        if (other->owner == hwnd) {
            other->owner = nullptr;
        }
    }
    if (w->cls) {
        // Balances the increment made in CreateWindowExA.
        --w->cls->windowCount;
    }
    table.windows.erase(hwnd);
}

// Returns a copy, because the message handlers run between the steps of a caller's loop may create
// or destroy children.
std::vector<HWND> childrenOf(HWND hwnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    return w ? w->children : std::vector<HWND>{};
}

// Parents hear WM_DESTROY before their children, while the whole tree still exists.
void sendDestroy(HWND hwnd) {
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : childrenOf(hwnd)) {
        sendDestroy(child);
    }
}

// Runs in the opposite order to sendDestroy: children are finished and removed first. The window
// leaves the table only after WM_NCDESTROY, so its handler can still use the handle.
void sendNcDestroy(HWND hwnd) {
    for (HWND child : childrenOf(hwnd)) {
        sendNcDestroy(child);
    }
    forgetWindowInput(hwnd);
    DWORD threadId = 0;
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        if (Window* w = findWindow(table, hwnd)) {
            threadId = w->threadId;
        }
    }
    dropWindowTimers(hwnd, threadId);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    removeFromTable(hwnd);
}

// WM_PARENTNOTIFY goes up the chain of parents until a top-level window or one that
// does not want it.
void notifyParents(HWND hwnd, UINT event, LPARAM lParam) {
    HWND child = hwnd;
    for (;;) {
        HWND parent = nullptr;
        LONG_PTR id = 0;
        {
            auto& table = windowTable();
            std::lock_guard lock(table.mutex);
            Window* w = findWindow(table, child);
            if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) {
                return;
            }
            parent = w->parent;
            id = w->id;
        }
        // Each level gets the low 16 bits of the id of the window directly beneath it, while
        // lParam stays the same all the way up.
        SendMessageA(parent, WM_PARENTNOTIFY, MAKELONG(event, id), lParam);
        child = parent;
    }
}

}  // namespace

// Removes a thread's windows without sending them any messages.
void dropThreadWindows(DWORD threadId) {
    std::vector<HWND> gone;
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        for (auto& [handle, w] : table.windows) {
            if (w->threadId == threadId && handle != table.desktop) {
                // Handles are gathered first because removeFromTable takes the table lock itself
                // and erases from the map walked here.
                gone.push_back(handle);
            }
        }
    }
    for (HWND hwnd : gone) {
        forgetWindowInput(hwnd);
        removeFromTable(hwnd);
    }
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

// Puts the complete record into the table under the lock, then sends the creation messages without
// it. The window procedure can therefore use the new handle from the first message on, and may
// also destroy the window, which is why its existence is checked again several times before the
// handle is returned.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
    registerSystemClasses();
    auto& table = windowTable();
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    CREATESTRUCTA cs{};
    {
        std::lock_guard lock(table.mutex);
        auto cls = findClass(table, lpClassName);
        if (!cls) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        HWND owner = nullptr;
        const bool child = (dwStyle & WS_CHILD) != 0;
        // Without WS_CHILD, a message-only parent is treated as no parent, giving an unowned
        // window under the desktop.
        if (hWndParent == HWND_MESSAGE) {
            hWndParent = nullptr;
        }
        if (child) {
            if (!findWindow(table, hWndParent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            parent = hWndParent;
        } else {
            if (hWndParent && !findWindow(table, hWndParent)) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // A top-level window is owned by the top-level window of the one given.
            if (Window* o = hWndParent ? rootWindow(table, findWindow(table, hWndParent)) : nullptr) {
                owner = o->handle != table.desktop ? o->handle : nullptr;
            }
            parent = table.desktop;
        }
        // X alone decides: with CW_USEDEFAULT in X, the given Y is overwritten too. The width
        // decides for the height in the same way.
        if (X == CW_USEDEFAULT) {
            X = child ? 0 : kDefaultX;
            Y = child ? 0 : kDefaultY;
        }
        if (nWidth == CW_USEDEFAULT) {
            nWidth = child ? 0 : kDefaultWidth;
            nHeight = child ? 0 : kDefaultHeight;
        }
        nWidth = std::max(nWidth, 0);
        nHeight = std::max(nHeight, 0);

        auto w = std::make_unique<Window>();
        hwnd = reinterpret_cast<HWND>(table.nextHandle);
        table.nextHandle += 4;
        w->handle = hwnd;
        w->cls = cls;
        ++cls->windowCount;
        w->proc = cls->proc;
        // The window starts hidden even when WS_VISIBLE was asked for. ShowWindow at the end does
        // the showing, and it would take an already set bit to mean that nothing needs to be
        // shown.
        w->style = dwStyle & ~static_cast<DWORD>(WS_VISIBLE);
        w->exStyle = dwExStyle;
        w->parent = parent;
        w->owner = owner;
        w->rect = {X, Y, X + nWidth, Y + nHeight};
        w->instance = hInstance;
        // For a child, hMenu carries the control id rather than a menu.
        if (child) {
            w->id = reinterpret_cast<LONG_PTR>(hMenu);
        } else {
            w->menu = hMenu;
        }
        w->extra.assign(static_cast<size_t>(cls->windowExtraBytes), 0);
        w->threadId = currentThreadId();
        w->processId = currentProcessId();
        // Children get no surface, as they draw into that of their root.
        if (!child) {
            w->surface = std::make_shared<Surface>();
            w->surface->resize(nWidth, nHeight);
        }
        Window* p = findWindow(table, parent);
        // A child window starts at the bottom of its siblings, as a dialog's controls stand in
        // the order they are made; a top-level window starts in front.
        if (child) {
            p->children.push_back(hwnd);
        } else {
            p->children.insert(p->children.begin(), hwnd);
        }
        table.windows.emplace(hwnd, std::move(w));
        // The fields run height, width, y, x. The style keeps the requested WS_VISIBLE, and a
        // top-level window is told the parent the caller gave, not the owner worked out above.
        cs = CREATESTRUCTA{lpParam, hInstance, hMenu, child ? parent : hWndParent, nHeight, nWidth, Y, X,
                           static_cast<LONG>(dwStyle), lpWindowName, lpClassName, dwExStyle};
    }
    currentQueue();

    if (!(dwStyle & WS_CHILD)) {
        MINMAXINFO info{};
        info.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        info.ptMaxTrackSize = info.ptMaxSize;
        SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    }
    // A refusal here comes before WM_CREATE, so the window is taken down without WM_DESTROY.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        sendNcDestroy(hwnd);
        return nullptr;
    }
    NCCALCSIZE_PARAMS calc{};
    // The answer is not read back; the client area remains the full window rectangle.
    calc.rgrc[0] = RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    SendMessageA(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&calc.rgrc[0]));
    // Here the window has seen WM_CREATE, so it goes through the full DestroyWindow. The error is
    // set afterwards because destroy handlers could overwrite it.
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard lock(table.mutex);
        if (Window* w = findWindow(table, hwnd)) {
            w->created = true;
        } else {
            // The WM_CREATE handler destroyed the window itself.
            return nullptr;
        }
    }
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELONG(cs.cx, cs.cy));
    SendMessageA(hwnd, WM_MOVE, 0, MAKELONG(cs.x, cs.y));
    notifyParents(hwnd, WM_CREATE, reinterpret_cast<LPARAM>(hwnd));
    if (!IsWindow(hwnd)) {
        return nullptr;
    }
    if (dwStyle & WS_VISIBLE) {
        ShowWindow(hwnd, SW_SHOW);
    }
    // Showing runs handlers too, so the window may be gone by now.
    return IsWindow(hwnd) ? hwnd : nullptr;
}

HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                            LPVOID lpParam) {
    // A class given as an atom is no string pointer and is passed on unconverted. The two strings
    // must live until CreateWindowExA returns, because its CREATESTRUCTA points into them.
    const std::string cls = IS_INTRESOURCE(lpClassName) ? std::string() : narrowText(lpClassName);
    const std::string name = narrowText(lpWindowName);
    LPCSTR clsArg = IS_INTRESOURCE(lpClassName) ? reinterpret_cast<LPCSTR>(lpClassName) : cls.c_str();
    return CreateWindowExA(dwExStyle, clsArg, lpWindowName ? name.c_str() : nullptr, dwStyle, X, Y, nWidth, nHeight,
                           hWndParent, hMenu, hInstance, lpParam);
}

// Only the creating thread may destroy a window. The order is: notify the parents, hide, destroy
// owned windows, then send WM_DESTROY down the tree and WM_NCDESTROY up it.
BOOL WINAPI DestroyWindow(HWND hWnd) {
    auto& table = windowTable();
    HWND parent = nullptr;
    RECT rect{};
    bool visible = false;
    std::vector<HWND> owned;
    {
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd);
        if (!w || hWnd == table.desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        if (w->threadId != currentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A handler that calls DestroyWindow on a window already being destroyed gets TRUE, and
        // the sequence does not start twice.
        if (w->destroying) {
            return TRUE;
        }
        w->destroying = true;
        // Saved now, as the record no longer exists when the parent's area is invalidated at the
        // end.
        parent = w->parent;
        rect = w->rect;
        visible = (w->style & WS_VISIBLE) != 0;
        for (auto& [handle, other] : table.windows) {
            if (other->owner == hWnd) {
                owned.push_back(handle);
            }
        }
    }
    notifyParents(hWnd, WM_DESTROY, reinterpret_cast<LPARAM>(hWnd));
    if (visible) {
        // Hiding through setWindowPos also gives up activation and focus while the window can
        // still receive messages.
        setWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // An owned window of another thread is refused here and lives on; removeFromTable then clears
    // its owner.
    for (HWND o : owned) {
        DestroyWindow(o);
    }
    sendDestroy(hWnd);
    sendNcDestroy(hWnd);
    if (visible && parent && parent != table.desktop) {
        invalidateParentArea(parent, rect);
    }
    return TRUE;
}

}  // extern "C"
