// Small geometry for annotations and drawing tools: length conversions, arrow heads, curve
// points, segment hit tests, vector arithmetic and tabbed text in turned fonts.
#pragma once

#include <windows.h>

struct PDVector {
    double x;
    double y;
};

double PDDotProduct(PDVector a, PDVector b);
PDVector PDVectorDifference(PDVector a, PDVector b);
double PDSquaredLength(PDVector v);
double PDVectorLength(PDVector v);
// Length of v less its projection on direction d; |v| when d is zero.
double PDPerpendicularDistance(PDVector v, PDVector d);

// Corner, tip (10 per cent beyond the line's end) and corner of an arrow head of length
// L and half-width B at the end of from -> to; false for a segment shorter than 3 units.
bool PDComputeArrowHead(POINT from, POINT to, POINT out[3], double length, double width);
void PDComputeCurvePoints(POINT p1, POINT p2, POINT out[3]);
bool PDHitTestSegment(int x1, int y1, int x2, int y2, int px, int py, int tolerance);

// A length along x (horizontal) or y converted between device and logical units; 0 when
// the conversion fails.
int PDDeviceToLogicalLength(HDC dc, int length, bool horizontal);
int PDLogicalToDeviceLength(HDC dc, int length, bool horizontal);

// Tabbed text at the default tab stops, also in fonts turned by 90, 180 and 270 degrees:
// there the text is drawn one tab-ended segment at a time along the font's direction.
// The extent as width (low word) and height (high word), the widths adding up in the
// height for 90 and 270 degrees; 0 for no DC or text, or when drawing fails.
LONG PDTabbedTextOutA(HDC dc, int x, int y, const char* text, int count, int tabCount, const INT* tabPositions,
                      int tabOrigin);
LONG PDTabbedTextOutW(HDC dc, int x, int y, const WCHAR* text, int count, int tabCount, const INT* tabPositions,
                      int tabOrigin);
