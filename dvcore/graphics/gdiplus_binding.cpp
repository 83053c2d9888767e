// Run-time binding of the GDI+ flat interface: one entry-point slot per wrapped
// function, filled on first use.
#include "gdiplus_binding.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "gdiplus_loader.h"

namespace {

// Calls to GDI+ go through a table of function pointers that starts empty. One macro list is
// expanded three times here, into slot numbers, export names and wrapper bodies, which keeps the
// three in step. A wrapper asks Resolve for its slot; an empty slot makes it fetch the module and
// look the name up, and a null result becomes the wrapper's failure value. The search for the
// library is separate: LoadGdiPlusLibrary tries several places in turn and returns the first
// module that loads. Clearing the slots makes the wrappers start again from the lookup.
constexpr char kGdiPlusLibrary[] = "GDIPlus.dll";
constexpr DWORD kPathLength = 260;
// Counts the terminator, so the longest path JoinPath accepts has 258 characters.
constexpr size_t kJoinedLength = 259;
// Tried in this order, so version 12 wins when both are installed. The number fills the %d in
// kOfficeKey, giving for example SOFTWARE\Microsoft\Office\12.0\Common\InstallRoot.
constexpr int kOfficeVersions[] = {12, 11};
constexpr char kOfficeKey[] = "SOFTWARE\\Microsoft\\Office\\%d.0\\Common\\InstallRoot";
constexpr char kOfficePathValue[] = "Path";

// The values index both g_slots and kSlotNames. The listed functions come first, then three
// written by hand because they return no status, and kSlotCount last as the array size.
enum Slot {
#define PD_GDIPLUS_SLOT(name, params, args) kSlot##name,
    PD_GDIPLUS_STATUS_FUNCTIONS(PD_GDIPLUS_SLOT)
#undef PD_GDIPLUS_SLOT
    kSlotGdiplusShutdown,
    kSlotGdipAlloc,
    kSlotGdipFree,
    kSlotCount
};

// Must follow the order of Slot exactly. The three names at the end are matched by position alone:
// swapping two would compile and bind one wrapper to the other's function, and leaving one out
// would leave a null name.
constexpr const char* kSlotNames[kSlotCount] = {
#define PD_GDIPLUS_NAME(name, params, args) #name,
    PD_GDIPLUS_STATUS_FUNCTIONS(PD_GDIPLUS_NAME)
#undef PD_GDIPLUS_NAME
    "GdiplusShutdown",
    "GdipAlloc",
    "GdipFree",
};

// Plain stores: every caller is on the user-interface thread.
FARPROC g_slots[kSlotCount];

// The slot's entry point, looked up when empty; a failed lookup is not remembered.
template <typename Fn>
Fn Resolve(Slot slot) {
    // Null means both "not tried yet" and "not found", so while the library is absent each wrapper
    // call goes back through LoadGdiPlus.
    if (!g_slots[slot]) {
        HMODULE module = LoadGdiPlus();
        g_slots[slot] = module ? GetGdiPlusProcAddress(module, kSlotNames[slot]) : nullptr;
    }
    // Through the generic function type, which converts to any other.
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(g_slots[slot]));
}

// folder and file joined by one backslash.
bool JoinPath(const char* folder, const char* file, char (&out)[kJoinedLength]) {
    const size_t length = std::strlen(folder);
    // The length test comes first because an empty folder has no last character to look at.
    const bool separated = length > 0 && (folder[length - 1] == '\\' || folder[length - 1] == '/');
    const int written = std::snprintf(out, sizeof out, separated ? "%s%s" : "%s\\%s", folder, file);
    // snprintf returns the length it needed, not what it stored, so a result of 259 or more means
    // the path was cut short and must not be used.
    return written > 0 && static_cast<size_t>(written) < sizeof out;
}

// Loads the library from the viewer module's folder with that folder current, so
// that the libraries it loads in turn are found beside it.
HMODULE LoadFromModuleFolder(HMODULE module) {
    char path[kPathLength] = {};
    const DWORD length = GetModuleFileNameA(module, path, kPathLength);
    // GetModuleFileNameA returns the buffer size when the path does not fit, so 260 is a truncated
    // path and is refused like a failure. A null module yields the running program's own path.
    if (length == 0 || length >= kPathLength) {
        return nullptr;
    }
    char* slash = std::strrchr(path, '\\');
    // The later of the two separators ends the folder, so C:\app/view.dll keeps C:\app/.
    if (char* other = std::strrchr(path, '/'); other > slash) {
        slash = other;
    }
    if (!slash) {
        return nullptr;
    }
    // Cuts just after the separator: C:\Viewer\view.dll becomes C:\Viewer\, to which JoinPath adds
    // no second backslash.
    slash[1] = '\0';
    char full[kJoinedLength];
    if (!JoinPath(path, kGdiPlusLibrary, full)) {
        return nullptr;
    }
    // The current directory belongs to the whole process, so it is noted before the change and put
    // back straight after the load.
    char saved[kPathLength] = {};
    const DWORD savedLength = GetCurrentDirectoryA(kPathLength, saved);
    SetCurrentDirectoryA(path);
    HMODULE loaded = LoadLibraryA(full);
    // When the buffer is too small the call returns the size it needs and no usable path, so only
    // a length from 1 to 259 is restored.
    if (savedLength > 0 && savedLength < kPathLength) {
        SetCurrentDirectoryA(saved);
    }
    return loaded;
}

HMODULE LoadFromSystemFolder() {
    char folder[kPathLength] = {};
    const UINT length = GetGdiPlusSystemDirectory(folder, kPathLength);
    char full[kJoinedLength];
    // The tests run left to right, so the folder is joined only once its length shows that it was
    // read whole. The file name is kGdiPlusSystemLibrary here, not kGdiPlusLibrary.
    if (length == 0 || length >= kPathLength || !JoinPath(folder, kGdiPlusSystemLibrary, full)) {
        return nullptr;
    }
    return LoadLibraryA(full);
}

}  // namespace

// Writes one wrapper. The parameter list serves both as the signature and as the type of the
// pointer, and the argument list turns "fn args" into the call, so GdipDeletePen ends in fn(pen).
// The library can return GenericError itself, so a caller cannot tell a failed call from an absent
// function by the status.
#define PD_GDIPLUS_DEFINE(name, params, args)                                          \
    GpStatus name params {                                                              \
        using Fn = GpStatus(WINAPI*) params;                                            \
        const Fn fn = Resolve<Fn>(kSlot##name);                                         \
        return fn ? fn args : Gdiplus::GenericError;                                    \
    }
PD_GDIPLUS_STATUS_FUNCTIONS(PD_GDIPLUS_DEFINE)
#undef PD_GDIPLUS_DEFINE

void GdiplusShutdown(ULONG_PTR token) {
    // With nothing to return, an unresolved entry point simply makes this a no-op.
    if (auto fn = Resolve<void(WINAPI*)(ULONG_PTR)>(kSlotGdiplusShutdown)) {
        fn(token);
    }
}

void* GdipAlloc(size_t size) {
    auto fn = Resolve<void*(WINAPI*)(size_t)>(kSlotGdipAlloc);
    return fn ? fn(size) : nullptr;
}

void GdipFree(void* block) {
    if (auto fn = Resolve<void(WINAPI*)(void*)>(kSlotGdipFree)) {
        fn(block);
    }
}

// Clears addresses only and unloads nothing. Slots left filled after the module is unloaded would
// point into memory that is gone, so they must be cleared before a wrapper is used again.
void ResetGdiPlusBindings() {
    for (FARPROC& slot : g_slots) {
        slot = nullptr;
    }
}

HMODULE FindOfficeGdiPlus() {
    for (const int version : kOfficeVersions) {
        char keyName[kJoinedLength];
        std::snprintf(keyName, sizeof keyName, kOfficeKey, version);
        HKEY key = nullptr;
        // A version without this key is skipped and the next one tried.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
            continue;
        }
        char folder[kPathLength] = {};
        // With 259 of the zeroed 260 bytes offered, the last byte stays zero and the text is
        // terminated. A longer value makes the query fail instead of being cut.
        DWORD size = kPathLength - 1;  // the value need not end in a zero
        const LONG read =
            RegQueryValueExA(key, kOfficePathValue, nullptr, nullptr, reinterpret_cast<BYTE*>(folder), &size);
        char full[kJoinedLength];
        HMODULE loaded = nullptr;
        if (read == ERROR_SUCCESS && JoinPath(folder, kGdiPlusLibrary, full)) {
            loaded = LoadLibraryA(full);
        }
        // Closed before the result is looked at, so both the return and the next round leave no
        // key open.
        RegCloseKey(key);
        if (loaded) {
            return loaded;
        }
    }
    return nullptr;
}

// The order is the preference: the bare name through the system's own search, then the folder of
// the given module, the system folder, and last the Office installs. The first success ends the
// search, so a later copy is not even looked for. Each load adds a reference to the module that
// this function does not release, which leaves the returned handle with the caller.
HMODULE LoadGdiPlusLibrary(HMODULE module) {
    // With no folder given, a module of this name already loaded in the process is normally
    // returned as it is.
    if (HMODULE loaded = LoadLibraryA(kGdiPlusLibrary)) {
        return loaded;
    }
    if (HMODULE loaded = LoadFromModuleFolder(module)) {
        return loaded;
    }
    if (HMODULE loaded = LoadFromSystemFolder()) {
        return loaded;
    }
    return FindOfficeGdiPlus();
}
