// Registration of window classes.
#include "text_convert.h"
#include "window_table.h"

#include <cstring>

namespace pd::user {

// Keeps the window classes in the shared window table: registers them, finds them by name or atom,
// and reads or changes their fields. The four register functions bring their argument into one
// ANSI structure and hand it to registerClass, which does the checks and stores a copy. Classes
// are keyed by lower-cased name, so a name is looked up directly, while an atom, passed as a small
// integer in the pointer, needs a walk over the table. findClass takes no lock itself; the caller
// must hold the table's mutex while calling it.
std::shared_ptr<WindowClass> findClass(WindowTable& table, LPCSTR name) {
    if (!name) {
        return nullptr;
    }
    if (IS_INTRESOURCE(name)) {
        const auto atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
        for (auto& [key, cls] : table.classes) {
            if (cls->atom == atom) {
                return cls;
            }
        }
        return nullptr;
    }
    auto it = table.classes.find(lowerCase(name));
    return it == table.classes.end() ? nullptr : it->second;
}

namespace {

ATOM registerClass(const WNDCLASSEXA& wc) {
    // The integer test has to come before the first character is read, since an atom is no valid
    // address. Extra sizes of exactly 40 and 1024 are still accepted.
    if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || !*wc.lpszClassName || !wc.lpfnWndProc ||
        wc.cbClsExtra < 0 || wc.cbWndExtra < 0 || wc.cbClsExtra > 40 || wc.cbWndExtra > 1024) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto& table = windowTable();
    // Held from the duplicate check to the insertion, so two threads cannot both register the same
    // name.
    std::lock_guard lock(table.mutex);
    // Names differing only in case collide: after "Panel", registering "PANEL" fails. The instance
    // is not part of the key, so modules share one set of names.
    const std::string key = lowerCase(wc.lpszClassName);
    if (table.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_shared<WindowClass>();
    // The spelling given by the caller is kept for GetClassNameA; only the key is lower-cased.
    cls->name = wc.lpszClassName;
    cls->atom = table.nextAtom++;
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->classExtraBytes = wc.cbClsExtra;
    cls->windowExtraBytes = wc.cbWndExtra;
    cls->instance = wc.hInstance;
    cls->icon = wc.hIcon;
    cls->smallIcon = wc.hIconSm;
    cls->cursor = wc.hCursor;
    cls->background = wc.hbrBackground;
    // A menu given by resource id is not a string pointer and must not be copied as one.
    if (wc.lpszMenuName && !IS_INTRESOURCE(wc.lpszMenuName)) {
        cls->menuName = wc.lpszMenuName;
    }
    // Starts as zeros, and its size is the bound that GetClassLongPtrA and SetClassLongPtrA check
    // offsets against.
    cls->classExtra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
    table.classes.emplace(key, cls);
    return cls->atom;
}

// The result points into name, so the caller's string must outlive its use. The menu name is
// passed on as null.
WNDCLASSEXA fromWide(const WNDCLASSEXW& wc, std::string& name) {
    name = narrowText(wc.lpszClassName);
    return WNDCLASSEXA{sizeof(WNDCLASSEXA), wc.style,   wc.lpfnWndProc, wc.cbClsExtra,
                       wc.cbWndExtra,       wc.hInstance, wc.hIcon,     wc.hCursor,
                       wc.hbrBackground,    nullptr,     name.c_str(),  wc.hIconSm};
}

}  // namespace
}  // namespace pd::user

using namespace pd::user;

extern "C" {

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass) {
    // The size must match exactly; a larger or smaller structure is refused.
    if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return registerClass(*lpWndClass);
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const WNDCLASSA& wc = *lpWndClass;
    // The older structure has no small icon, so null is passed; the remaining checks are left to
    // registerClass.
    return registerClass(WNDCLASSEXA{sizeof(WNDCLASSEXA), wc.style, wc.lpfnWndProc, wc.cbClsExtra, wc.cbWndExtra,
                                     wc.hInstance, wc.hIcon, wc.hCursor, wc.hbrBackground, wc.lpszMenuName,
                                     wc.lpszClassName, nullptr});
}

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpWndClass) {
    if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Declared out here so that the converted name lives until registerClass has copied it.
    std::string name;
    return registerClass(fromWide(*lpWndClass, name));
}

ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const WNDCLASSW& wc = *lpWndClass;
    std::string name;
    return registerClass(fromWide(WNDCLASSEXW{sizeof(WNDCLASSEXW), wc.style, wc.lpfnWndProc, wc.cbClsExtra,
                                              wc.cbWndExtra, wc.hInstance, wc.hIcon, wc.hCursor, wc.hbrBackground,
                                              nullptr, wc.lpszClassName, nullptr},
                                  name));
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    auto cls = findClass(table, lpClassName);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // A class that still has windows stays registered. The count is read under the same lock as
    // the removal.
    if (cls->windowCount > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    // The key is rebuilt from the stored name because the argument may have been an atom. The
    // local cls keeps the class alive while its entry is erased.
    table.classes.erase(lowerCase(cls->name.c_str()));
    return TRUE;
}

// The class name handed back points into the stored class rather than to a copy, so the caller
// must not free it or keep it beyond the class's life.
BOOL WINAPI GetClassInfoExA(HINSTANCE, LPCSTR lpClassName, WNDCLASSEXA* lpWndClass) {
    if (!lpWndClass) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    auto cls = findClass(table, lpClassName);
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *lpWndClass = WNDCLASSEXA{sizeof(WNDCLASSEXA), cls->style, cls->proc, cls->classExtraBytes,
                              cls->windowExtraBytes, cls->instance, cls->icon, cls->cursor, cls->background,
                              nullptr, cls->name.c_str(), cls->smallIcon};
    // The atom doubles as the success value.
    return cls->atom;
}

BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, WNDCLASSA* lpWndClass) {
    WNDCLASSEXA ex{};
    // The extended form does the lookup and sets the error for an unknown class; the small icon is
    // dropped in the copy below.
    if (!lpWndClass || !GetClassInfoExA(hInstance, lpClassName, &ex)) {
        return FALSE;
    }
    *lpWndClass = WNDCLASSA{ex.style, ex.lpfnWndProc, ex.cbClsExtra, ex.cbWndExtra, ex.hInstance,
                            ex.hIcon, ex.hCursor, ex.hbrBackground, nullptr, ex.lpszClassName};
    return TRUE;
}

int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    LockedWindow w(hWnd);
    if (!w || !w->cls) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    return copyText(w->cls->name, lpClassName, nMaxCount);
}

ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex) {
    LockedWindow w(hWnd);
    if (!w || !w->cls) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // Named fields have negative indexes; an index of 0 or more is a byte offset into the class's
    // extra bytes.
    const WindowClass& c = *w->cls;
    switch (nIndex) {
    case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCLP_HICONSM: return reinterpret_cast<ULONG_PTR>(c.smallIcon);
    case GCLP_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCLP_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.windowExtraBytes);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.classExtraBytes);
    default: break;
    }
    // With 8 extra bytes, offset 4 is the last valid one, as 4 + 4 = 8. Testing the sign first
    // keeps a negative index from becoming a huge size_t.
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(DWORD) <= c.classExtra.size()) {
        DWORD v;
        // Copied bytewise because the offset need not be aligned.
        std::memcpy(&v, c.classExtra.data() + nIndex, sizeof v);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    LockedWindow w(hWnd);
    if (!w || !w->cls) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WindowClass& c = *w->cls;
    ULONG_PTR old = 0;
    // Stores the new value in a handle or pointer field and leaves the previous one in old,
    // deducing the field's type. The style is an integer, so it is handled apart.
    auto swap = [&](auto& field) {
        old = reinterpret_cast<ULONG_PTR>(field);
        field = reinterpret_cast<std::remove_reference_t<decltype(field)>>(dwNewLong);
    };
    switch (nIndex) {
    case GCLP_HBRBACKGROUND: swap(c.background); return old;
    case GCLP_HCURSOR: swap(c.cursor); return old;
    case GCLP_HICON: swap(c.icon); return old;
    case GCLP_HICONSM: swap(c.smallIcon); return old;
    case GCLP_WNDPROC: swap(c.proc); return old;
    case GCL_STYLE:
        old = c.style;
        c.style = static_cast<UINT>(dwNewLong);
        return old;
    default: break;
    }
    if (nIndex >= 0 && static_cast<size_t>(nIndex) + sizeof(DWORD) <= c.classExtra.size()) {
        DWORD v;
        std::memcpy(&v, c.classExtra.data() + nIndex, sizeof v);
        // Extra bytes are exchanged 32 bits at a time even in this pointer-sized form; higher bits
        // of the new value are dropped.
        const auto next = static_cast<DWORD>(dwNewLong);
        std::memcpy(c.classExtra.data() + nIndex, &next, sizeof next);
        return v;
    }
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
}

DWORD WINAPI GetClassLongA(HWND hWnd, int nIndex) {
    // Keeps the low 32 bits, so in a 64-bit process handles and procedures should be read through
    // the pointer-sized form.
    return static_cast<DWORD>(GetClassLongPtrA(hWnd, nIndex));
}

DWORD WINAPI SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<DWORD>(SetClassLongPtrA(hWnd, nIndex, dwNewLong));
}

}  // extern "C"
