// Compound pens for the GDI+ flat calls: Debian's library keeps a pen's compound array but
// draws one solid band across the pen's width.
#pragma once

#include <string_view>
#include <vector>

#include "win32/gdiplus.h"

// The bridge's own entry for the name when it is one of the calls that compound pens
// need (setting the array, deleting a pen, the integer line and polygon drawing, and the
// line drawing between pixels that the arrowhead caps trim lines with);
// null for every other name, or when the module lacks a call they build on.
FARPROC CompoundPenEntry(HMODULE module, std::string_view name);

// The outlines of the filled heads a caller draws itself at an open line's ends, on the page;
// empty at an end it leaves to the pen.
struct HeadOutlines {
    std::vector<GpPointF> start, end;
};

// Where two figures on the page meet, as convex figures that do not overlap.
std::vector<std::vector<GpPointF>> CommonPieces(const std::vector<GpPointF>& a, const std::vector<GpPointF>& b);

// Draws an open line with a compound pen, in bands when the pen has them, leaving the heads'
// figures out as well (the line runs on under them) and drawing no cap of its own there.
GpStatus DrawLinesInBandsAround(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count,
                                const HeadOutlines& heads);
