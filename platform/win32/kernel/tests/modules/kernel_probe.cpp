// A module in a folder of its own that loads modules by name, as the viewer does.
#include <windows.h>

#include <dlfcn.h>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT HMODULE ProbeLoadLibrary(const char* name) {
    return LoadLibraryA(name);
}

PROBE_EXPORT BOOL ProbeFreeLibrary(HMODULE module) {
    return FreeLibrary(module);
}

// Loads through the function's address, as code that keeps entry points in a table
// does; the result goes through memory, so that the call stays a call.
PROBE_EXPORT HMODULE ProbeLoadLibraryThroughPointer(const char* name) {
    HMODULE(WINAPI* volatile load)(LPCSTR) = &(LoadLibraryA);
    volatile HMODULE module = load(name);
    return module;
}

// The same, with the call in tail position: the probe's caller gets the result as is.
PROBE_EXPORT HMODULE ProbeLoadLibraryThroughPointerLast(const char* name) {
    HMODULE(WINAPI* volatile load)(LPCSTR) = &(LoadLibraryA);
    return load(name);
}

// Through the address, with the entry looked up by its name.
PROBE_EXPORT HMODULE ProbeLoadLibraryByName(const char* name) {
    auto load = reinterpret_cast<HMODULE(WINAPI*)(LPCSTR)>(dlsym(RTLD_DEFAULT, "LoadLibraryA"));
    if (!load)
        return nullptr;
    volatile HMODULE module = load(name);
    return module;
}
