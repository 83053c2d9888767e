// A module whose process attach fails while PD_ATTACH_PROBE_REFUSE is set; it counts its
// attaches.
#include <windows.h>

#include <cstdlib>

namespace {
int g_attaches = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) BOOL PDModuleAttach() {
    ++g_attaches;
    return std::getenv("PD_ATTACH_PROBE_REFUSE") ? FALSE : TRUE;
}

extern "C" __attribute__((visibility("default"))) int AttachProbeAttaches() {
    return g_attaches;
}
