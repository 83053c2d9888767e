// Filled custom line caps for the GDI+ flat calls: Debian's library keeps a cap made from a
// fill path but draws nothing for it, and runs the line on to its end under it.
#pragma once

#include <string_view>

#include "win32/gdiplus.h"

// The bridge's own entry for the name when it is one of the calls that filled caps need
// (making, setting and deleting caps, setting a pen's caps, deleting a pen, and the integer
// line drawing); null for every other name, or when the module lacks a call they build on.
// Deleting a pen and drawing lines hand on to compound pens' entries.
FARPROC FilledCapEntry(HMODULE module, std::string_view name);
