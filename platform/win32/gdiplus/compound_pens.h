// Compound pens for the GDI+ flat calls: Debian's library keeps a pen's compound array but
// draws one solid band across the pen's width.
#pragma once

#include <string_view>

#include "win32/gdiplus.h"

// The bridge's own entry for the name when it is one of the calls that compound pens
// need (setting the array, deleting a pen, the integer line and polygon drawing, and the
// line drawing between pixels that the arrowhead caps trim lines with);
// null for every other name, or when the module lacks a call they build on.
FARPROC CompoundPenEntry(HMODULE module, std::string_view name);
