// Stroking of shape outlines with the line properties of the imported presentations:
// dash and compound styles, pattern lines, and arrowheads at both ends.
#pragma once

#include <windows.h>

#include "line_attributes.h"

// A geometric pen of a dash style 1 to 9 (flat caps, mitred joins); null for others.
HPEN CreateDashPen(int dashStyle, COLORREF colour, int width);
// A geometric pen painted with a packed two-colour bitmap.
HPEN CreatePatternPen(const BYTE* packedDib, int width);
// Which side the thin stroke of an open thin-thick or thick-thin line lies on.
bool OutlineSideFlag(POINT first, POINT second, bool invert);

// 1 when drawn; 0 when nothing or not all was drawn. The caller's points are not changed.
int StrokeOutlineGdi(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed);
// Corrects a width that truncates to 0 to 1.0 in the caller's record; refuses widths
// outside 0 to 1584 without drawing. On the NT family a transparent line goes through
// GDI+ when the library is there and every other line through plain GDI; older systems
// take the hand-walked dashes.
int StrokeOutline(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, BOOL closed);

// Windows NT family: pens carry user dash styles.
bool IsNtFamily();

// Per-figure entries; 1 at once for an absent line, 0 without a record or points. The
// figures' other entries and the kind-6 twins are in figure_outlines.h.
int DrawOutlinePolyline(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, float rotation,
                        const POINT* centre);
int DrawOutlinePolygon(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, float rotation,
                       const POINT* centre);
int DrawRectOutline(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributes* line, float rotation,
                    const POINT* centre);
