// Stroking of shape outlines through one GDI+ pen: width, transparency, compound array,
// dash array and arrowhead caps all ride on the pen.
#pragma once

#include <windows.h>

#include "outline_stroking.h"
#include "win32/gdiplus.h"

// alpha << 24 | red << 16 | green << 8 | blue.
ARGB ColorRefToArgb(COLORREF colour, BYTE alpha);
// The GDI+ hatch style of a fill pattern type 1 to 48; 52 for every other type.
GpHatchStyle PatternToHatchStyle(int patternType);
// The compound array of a compound style (fractions of the pen width); empty for a
// single line and for unknown styles.
int GdipCompoundArray(int compoundStyle, REAL* out);
// The dash array of a dash style in pen widths; 0 for solid and unknown styles.
int GdipDashArray(int dashStyle, REAL* out);

void SetGdipCompoundLine(GpPen* pen, int compoundStyle);
void SetGdipDashStyle(GpPen* pen, int dashStyle);
// Arrowhead caps of both ends; styles outside 2 to 6 keep the pen's default caps.
void SetGdipPenCaps(GpPen* pen, const ShapeLineAttributes* line);
// The custom cap of styles 3 to 6; null for other styles or when it cannot be made.
GpCustomLineCap* CreateGdipArrowCap(int style, int lengthClass, int widthClass);

// 1 when drawn; 0 when no graphics can be made on the device context (a metafile
// DC, say) or the pen cannot be made.
int StrokeOutlineGdiPlus(HDC dc, const POINT* points, int count, COLORREF colour, BYTE alpha,
                         const ShapeLineAttributes* line, BOOL closed);
