// Text drawn while a path is open: the glyphs' outlines join the path, nothing is painted.
#pragma once

#include "win32/gdi.h"

#include <string>

namespace pd::gdi {

struct Dc;

// Adds the outlines of the glyphs of text, laid out as the text would be drawn at (x, y), to
// the DC's open path; moves the current position as drawing would.
BOOL AddTextOutlines(Dc& dc, int x, int y, UINT options, const std::u32string& text, const INT* dx);

}  // namespace pd::gdi
