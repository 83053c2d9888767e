// The smallest host there is: it loads the viewer and ends. Built twice: loading the library
// by name (dvcore_exit_host; "close" unloads it again before the end, "keep" leaves that to
// the exit) and linked to it, the library loaded before main (dvcore_exit_host_linked;
// "module <path>" first names another log file in the registry, then makes and frees the
// module object). Further arguments are not used. The exit status is the run's only result.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#ifdef PD_EXIT_HOST_LINKED
#include <windows.h>

#include "pd_mod.h"
#endif

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
#ifdef PD_EXIT_HOST_LINKED
    if (std::strcmp(mode, "module") == 0 && argc >= 3) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvane\\PD", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS ||
            RegSetValueExA(key, "Log File", 0, REG_SZ, reinterpret_cast<const BYTE*>(argv[2]),
                           static_cast<DWORD>(std::strlen(argv[2]) + 1)) != ERROR_SUCCESS) {
            return 4;
        }
        RegCloseKey(key);
        delete new CPDMod();
        return 0;
    }
    return std::strcmp(mode, "linked") == 0 && CPDMod::IsRemotePrinting() == false ? 0 : 2;
#else
    void* library = dlopen("libdvcore.so", RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "libdvcore.so: %s\n", dlerror());
        return 1;
    }
    if (std::strcmp(mode, "close") == 0) {
        return dlclose(library) == 0 ? 0 : 3;
    }
    return std::strcmp(mode, "keep") == 0 ? 0 : 2;
#endif
}
