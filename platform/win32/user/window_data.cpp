// Window text, long values, extra bytes and properties.
#include "text_convert.h"
#include "window_table.h"

#include <cstring>

namespace pd::user {
namespace {

// Properties named by an atom are kept under "#<atom>".
std::string propertyKey(LPCSTR name) {
    // An atom is no readable address, so this test comes before the text is touched: atom 49152
    // becomes "#49152". Other names are lower-cased and so match in any case.
    if (IS_INTRESOURCE(name)) {
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
    }
    return lowerCase(name);
}

// The value of a window property, removed from the window when asked; null when absent.
HANDLE takeProperty(HWND hwnd, LPCSTR name, bool remove) {
    // Null would pass for an atom in propertyKey and be looked up as "#0", so it is caught here.
    if (!name) {
        return nullptr;
    }
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    if (!w) {
        return nullptr;
    }
    auto it = w->props.find(propertyKey(name));
    if (it == w->props.end()) {
        return nullptr;
    }
    // Taken out before the erase, which invalidates the iterator. The handle is only passed back;
    // closing or freeing it is up to the caller.
    HANDLE data = it->second;
    if (remove) {
        w->props.erase(it);
    }
    return data;
}

template <typename T>
bool readExtra(const Window& w, int index, T& out) {
    // The whole value must fit: with 8 extra bytes a 4-byte value may start at 0 to 4, an 8-byte
    // one only at 0. On failure out is left untouched.
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w.extra.size()) {
        return false;
    }
    std::memcpy(&out, w.extra.data() + index, sizeof(T));
    return true;
}

template <typename T>
bool writeExtra(Window& w, int index, T value, T& old) {
    // Reading the old value doubles as the bounds check, so an index that does not fit writes
    // nothing.
    if (!readExtra(w, index, old)) {
        return false;
    }
    std::memcpy(w.extra.data() + index, &value, sizeof(T));
    return true;
}

// Decides whether text is asked for by message or taken from the table. A handle that is not found
// counts as foreign.
bool isOwnThread(HWND hwnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    return w && w->threadId == currentThreadId();
}

std::string storedText(HWND hwnd) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    // The text is copied while the lock is held, so the caller's string is unaffected by later
    // changes to the window.
    return w ? w->text : std::string();
}

}  // namespace

// The text the default window procedure keeps; set by WM_SETTEXT and WM_NCCREATE.
void storeWindowText(HWND hwnd, LPCSTR text) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    if (Window* w = findWindow(table, hwnd)) {
        // Null is stored as an empty text, since a std::string cannot be assigned from a null
        // pointer.
        w->text = text ? text : "";
    }
}

std::string windowText(HWND hwnd) {
    return storedText(hwnd);
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes by message so that the window's own procedure can act on the new text; the table's lock
    // is not held here during the call.
    return SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString)) ? TRUE : FALSE;
}

BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString) {
    // The converted text must live until the send returns, because the message carries only a
    // pointer to it.
    const std::string text = narrowText(lpString);
    return SetWindowTextA(hWnd, text.c_str());
}

int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) {
        return 0;
    }
    // Terminated first, so the error return below leaves the caller an empty string rather than
    // old contents.
    lpString[0] = '\0';
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Windows of other threads answer from the stored text, so a search over all windows
    // never waits for a thread that does not take messages.
    if (!isOwnThread(hWnd)) {
        return copyText(storedText(hWnd), lpString, nMaxCount);
    }
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                         reinterpret_cast<LPARAM>(lpString)));
}

int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0) {
        return 0;
    }
    // Leaves four narrow bytes for each wide unit plus the terminator: a count of 10 gives 41
    // bytes.
    std::string narrow(4 * static_cast<size_t>(nMaxCount) + 1, '\0');
    GetWindowTextA(hWnd, narrow.data(), static_cast<int>(narrow.size()));
    const std::u16string wide = wideText(narrow.c_str());
    // One unit is kept for the terminator, so a count of 10 returns at most 9 units.
    const size_t n = std::min(wide.size(), static_cast<size_t>(nMaxCount - 1));
    std::memcpy(lpString, wide.data(), n * sizeof(WCHAR));
    lpString[n] = 0;
    return static_cast<int>(n);
}

int WINAPI GetWindowTextLengthA(HWND hWnd) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!isOwnThread(hWnd)) {
        // Counts the stored bytes without a terminator, so a buffer for the text needs one more.
        return static_cast<int>(storedText(hWnd).size());
    }
    return static_cast<int>(SendMessageA(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex) {
    LockedWindow w(hWnd);
    if (!w) {
        return 0;
    }
    switch (nIndex) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    // One index serves two relations: the parent for a child window, the owner for others.
    case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Passing through LONG extends the sign, so a style with its top bit set, such as WS_POPUP,
    // comes back negative in a 64-bit process.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWLP_USERDATA: return w->userData;
    default: break;
    }
    // Other indexes are offsets into the extra bytes. A pointer-sized value is tried first, then a
    // LONG: in a 64-bit process with 12 extra bytes, offset 8 has room only for the LONG.
    LONG_PTR value = 0;
    if (readExtra(*w, nIndex, value)) {
        return value;
    }
    LONG small = 0;
    if (readExtra(*w, nIndex, small)) {
        return small;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    DWORD oldStyle = 0;
    DWORD newStyle = 0;
    LONG_PTR old = 0;
    {
        LockedWindow w(hWnd);
        // The desktop window's values can be read but not changed through this function.
        if (!w || hWnd == w.table().desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        switch (nIndex) {
        case GWLP_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = reinterpret_cast<WNDPROC>(dwNewLong);
            return old;
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(dwNewLong);
            return old;
        case GWLP_HWNDPARENT:
            old = reinterpret_cast<LONG_PTR>(w->owner);
            if (!(w->style & WS_CHILD)) {
                w->owner = reinterpret_cast<HWND>(dwNewLong);
            }
            return old;
        case GWLP_ID:
            old = w->id;
            w->id = dwNewLong;
            return old;
        case GWLP_USERDATA:
            old = w->userData;
            w->userData = dwNewLong;
            return old;
        case GWL_STYLE:
            oldStyle = w->style;
            // WS_VISIBLE changes only through showing and hiding.
            newStyle = (static_cast<DWORD>(dwNewLong) & ~static_cast<DWORD>(WS_VISIBLE)) | (oldStyle & WS_VISIBLE);
            // Thus a visible window given style 0 keeps WS_VISIBLE, and a hidden one given
            // WS_VISIBLE stays hidden.
            w->style = newStyle;
            break;
        case GWL_EXSTYLE:
            old = static_cast<LONG>(w->exStyle);
            w->exStyle = static_cast<DWORD>(dwNewLong);
            return old;
        default: {
            // Tries the sizes in the same order as GetWindowLongPtrA, so a value is read back at
            // the width it was written. In the fallback only the low 32 bits are stored.
            if (writeExtra(*w, nIndex, dwNewLong, old)) {
                return old;
            }
            LONG small = 0;
            if (writeExtra(*w, nIndex, static_cast<LONG>(dwNewLong), small)) {
                return small;
            }
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        }
    }
    return static_cast<LONG>(oldStyle);
}

LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex) {
    // Extra bytes are read here as exactly one LONG; negative indexes go on to the pointer-sized
    // function.
    if (nIndex >= 0) {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd);
        LONG value = 0;
        if (w && readExtra(*w, nIndex, value)) {
            return value;
        }
        // Tells a bad offset in an existing window from a handle that was not found.
        SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hWnd, nIndex));
}

LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    // Must not go through the pointer-sized function: in a 64-bit process, with 8 extra bytes,
    // writing at offset 0 there would also overwrite bytes 4 to 7.
    if (nIndex >= 0) {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd);
        LONG old = 0;
        if (w && writeExtra(*w, nIndex, dwNewLong, old)) {
            return old;
        }
        SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return static_cast<LONG>(SetWindowLongPtrA(hWnd, nIndex, dwNewLong));
}

LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex) {
    // The wide forms work on the same values as the ANSI ones, so what is set through one is read
    // through the other.
    return GetWindowLongA(hWnd, nIndex);
}

LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return SetWindowLongA(hWnd, nIndex, dwNewLong);
}

LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex) {
    return GetWindowLongPtrA(hWnd, nIndex);
}

LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    return SetWindowLongPtrA(hWnd, nIndex, dwNewLong);
}

WORD WINAPI GetWindowWord(HWND hWnd, int nIndex) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hWnd);
    WORD value = 0;
    // Two bytes must fit, so with 8 extra bytes offset 6 is the last valid one. Negative indexes
    // name no field here and fail.
    if (w && readExtra(*w, nIndex, value)) {
        return value;
    }
    SetLastError(w ? ERROR_INVALID_INDEX : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
}

int WINAPI GetDlgCtrlID(HWND hWnd) {
    // A failed lookup also gives 0, the same as a window whose id is 0.
    return static_cast<int>(GetWindowLongPtrA(hWnd, GWLP_ID));
}

BOOL WINAPI SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData) {
    if (!lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LockedWindow w(hWnd);
    if (!w) {
        return FALSE;
    }
    // Adds the property or replaces its value; a replaced handle is not closed, so its owner must
    // still keep track of it.
    w->props[propertyKey(lpString)] = hData;
    return TRUE;
}

HANDLE WINAPI GetPropA(HWND hWnd, LPCSTR lpString) {
    return takeProperty(hWnd, lpString, false);
}

HANDLE WINAPI RemovePropA(HWND hWnd, LPCSTR lpString) {
    return takeProperty(hWnd, lpString, true);
}

int WINAPI EnumPropsA(HWND hWnd, PROPENUMPROCA lpEnumFunc) {
    // The callback works from a copy made under the lock and runs after its release, so it may
    // itself set or remove properties. A property removed meanwhile is still reported from the
    // copy.
    std::vector<std::pair<std::string, HANDLE>> props;
    {
        auto& table = windowTable();
        std::lock_guard lock(table.mutex);
        Window* w = findWindow(table, hWnd);
        if (!w || !lpEnumFunc) {
            return -1;
        }
        props.assign(w->props.begin(), w->props.end());
    }
    // Stays -1 when the window has no properties; otherwise the last callback's result is
    // returned.
    int last = -1;
    for (auto& [name, data] : props) {
        // The name passed is the stored key, so it arrives lower-cased, or as "#<atom>" text for a
        // property set by atom.
        last = lpEnumFunc(hWnd, name.c_str(), data);
        // A zero from the callback ends the enumeration early and becomes the result.
        if (!last) {
            break;
        }
    }
    return last;
}

}  // extern "C"
