// Small geometry for annotations and drawing tools: arrow heads, curve points, segment
// hit tests and vector arithmetic.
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
