// Choosing the window for process-wide properties.
#include "property_window.h"

namespace {
HWND g_propertyWindow = nullptr;
// Kept apart from the handle, so that even a null shell window is remembered.
bool g_found = false;
}  // namespace

HWND PDGetPropertyWindow() {
    if (g_found) {
        return g_propertyWindow;
    }
    HWND desktop = GetDesktopWindow();
    // Only the success of SetPropA matters, so the probe is taken off again at once.
    if (SetPropA(desktop, kPDPropertyProbe, reinterpret_cast<HANDLE>(1))) {
        RemovePropA(desktop, kPDPropertyProbe);
        g_propertyWindow = desktop;
    } else {
        g_propertyWindow = GetShellWindow();
    }
    g_found = true;
    return g_propertyWindow;
}
