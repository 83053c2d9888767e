// Stroking for pens without user dash styles: dashes walked by hand inside a GDI path,
// dots as filled circles, pattern lines as filled bands.
#pragma once

#include <windows.h>

#include "line_attributes.h"

// The dash array of a style 1 to 9 for an integer width (malloc block, or null with
// count 1 for solid styles); false for an unknown style.
bool MakeDashArray(int dashStyle, int width, int** dashes, int* count, BYTE* dots);
int StrokeDashArrayPolyline(HDC dc, const POINT* points, int count, int width, COLORREF colour, const int* dashes,
                            int dashCount, BYTE dots, BOOL closed);
int StrokeOutlineWithDashArrays(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed);
// Pattern lines as polygon bands between two offsets of the outline, filled with the
// pattern brush.
int StrokePatternedOutline(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed);
// Pattern lines go to the bands, all others to the dash walk.
int StrokeOutlineSpecial(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed);
