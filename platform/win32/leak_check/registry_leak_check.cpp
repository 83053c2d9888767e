// Every test of a program that links the kernel closes the registry keys it opened.
#include <windows.h>
#include <win32/resource_counts.h>

#include "leak_listener.h"

namespace {

long OpenRegistryKeys() { return static_cast<long>(PdOpenRegistryKeyCount()); }

[[maybe_unused]] const bool g_added = pdtest::AddLeakListener("open registry keys", OpenRegistryKeys);

}  // namespace
