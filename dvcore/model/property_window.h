// The window that carries the viewer's process-wide window properties.
#pragma once

#include <windows.h>

inline constexpr char kPDPropertyProbe[] = "MyDocViewProp";

// The desktop window when a property can be set on it, else the shell window;
// found on the first call and remembered.
HWND PDGetPropertyWindow();
