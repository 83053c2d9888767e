// The process-wide table of window classes and windows, guarded by one lock.
#pragma once

#include <windows.h>

#include "region.h"
#include "surface.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace pd::user {

struct WindowClass {
    std::string name;
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int classExtraBytes = 0;
    int windowExtraBytes = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON smallIcon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menuName;
    std::vector<BYTE> classExtra;
    int windowCount = 0;
};

struct ScrollBarState {
    int min = 0;
    int max = 100;
    UINT page = 0;
    int pos = 0;
    int trackPos = 0;
    bool shown = false;
};

struct Window {
    HWND handle = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    HWND parent = nullptr;  // the desktop window for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // front to back
    RECT rect{};  // in the parent's client coordinates (screen for top-level windows)
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;
    LONG_PTR userData = 0;
    HMENU menu = nullptr;
    std::vector<BYTE> extra;
    std::map<std::string, HANDLE> props;
    DWORD threadId = 0;
    DWORD processId = 0;
    Region update;  // client coordinates
    bool erasePending = false;
    bool created = false;
    bool destroying = false;
    std::shared_ptr<Surface> surface;  // top-level windows only
    ScrollBarState scroll[2];
    bool trackLeave = false;
    bool trackHover = false;
};

struct WindowTable {
    std::mutex mutex;
    std::unordered_map<HWND, std::unique_ptr<Window>> windows;
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // by lower-case name
    std::map<std::string, UINT> registeredMessages;
    uintptr_t nextHandle = 0x10020;
    ATOM nextAtom = 0xC000;
    HWND desktop = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};

// The table with the desktop window in it.
WindowTable& windowTable();

// Under the table's lock: the window or null.
Window* findWindow(WindowTable& table, HWND hwnd);

// Under the table's lock: whether the window is a child (or further descendant) of the parent.
bool isDescendant(WindowTable& table, HWND parent, HWND hwnd);

// Under the table's lock: the top-level window whose surface the window paints into.
Window* rootWindow(WindowTable& table, Window* window);

// Under the table's lock: the client origin of the window in its root's surface, and in screen coordinates.
POINT originInRoot(WindowTable& table, const Window* window);
POINT originOnScreen(WindowTable& table, const Window* window);

// Under the table's lock: the window and all its ancestors are visible.
bool isShownOnScreen(WindowTable& table, const Window* window);

// Under the table's lock: the part of the root surface the window may draw on, in root coordinates.
Region visibleRegionInRoot(WindowTable& table, const Window* window, bool clipChildren);

std::string lowerCase(const char* text);

// Identity of the calling thread and process as the kernel reports them.
DWORD currentThreadId();
DWORD currentProcessId();

}  // namespace pd::user

namespace pd::user {

// A window with the table locked while this lives; false (with the last error set to
// ERROR_INVALID_WINDOW_HANDLE) when the handle names none.
class LockedWindow {
public:
    explicit LockedWindow(HWND hwnd)
        : table_(windowTable()), lock_(table_.mutex), window_(findWindow(table_, hwnd)) {
        if (!window_) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        }
    }
    explicit operator bool() const { return window_ != nullptr; }
    Window* operator->() const { return window_; }
    Window& operator*() const { return *window_; }
    Window* get() const { return window_; }
    WindowTable& table() const { return table_; }

private:
    WindowTable& table_;
    std::lock_guard<std::mutex> lock_;
    Window* window_;
};

// Under the table's lock: a class by name or atom, or null.
std::shared_ptr<WindowClass> findClass(WindowTable& table, LPCSTR name);
}  // namespace pd::user
