// Every test of a program that links the GDI gives back the GDI objects it made.
#include <windows.h>
#include <win32/resource_counts.h>

#include "leak_listener.h"

namespace {

long LiveGdiObjects() { return static_cast<long>(GetGuiResources(nullptr, GR_GDIOBJECTS)); }

[[maybe_unused]] const bool g_added = pdtest::AddLeakListener("GDI objects", LiveGdiObjects);

}  // namespace
