// A module in a folder of its own that loads modules by name, as the viewer does.
#include <windows.h>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

PROBE_EXPORT HMODULE ProbeLoadLibrary(const char* name) {
    return LoadLibraryA(name);
}

PROBE_EXPORT BOOL ProbeFreeLibrary(HMODULE module) {
    return FreeLibrary(module);
}
