// Counts of what the process holds, for tests that check nothing is left behind. Not
// included by windows.h: only the programs that count include it.
#pragma once

#include "types.h"

// What GetGuiResources counts.
#define GR_GDIOBJECTS 0
#define GR_USEROBJECTS 1

extern "C" {
// The GDI objects the process holds (stock objects not counted); only GR_GDIOBJECTS is
// counted, other kinds give 0.
DWORD WINAPI GetGuiResources(HANDLE process, DWORD flags);
// Not in Win32: the registry keys opened (RegOpenKey*, RegCreateKey*) and not yet closed.
DWORD WINAPI PdOpenRegistryKeyCount();
}
