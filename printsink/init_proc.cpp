// The resource module's one entry point: the printer driver calls it when it loads the
// module, and there is nothing to set up.
#include <win32/types.h>

extern "C" __attribute__((visibility("default"))) BOOL WINAPI bInitProc(DWORD, DWORD, DWORD) {
    return TRUE;
}
