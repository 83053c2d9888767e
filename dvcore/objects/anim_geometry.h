// Rectangle, point and colour helpers of the animation engine: intersections and unions,
// the 90-unit margin of an animated rectangle, rotated and sheared bounds, centres and
// points along a path.
#pragma once

#include <windows.h>

// Degrees to radians as the animation converts them.
inline constexpr double kPDAnimDegree = 0.01745329;

bool RectsIntersect(const RECT* a, const RECT* b);
RECT* RectUnion(RECT* out, const RECT* a, const RECT* b);
RECT* RectIntersect(RECT* out, const RECT* a, const RECT* b);
bool IsRectNonZero(const RECT* rect);
// Widens by 90 units outward on each axis, whichever way the rectangle is oriented, then
// orders it.
RECT* InflateRect90(RECT* rect);
RECT* RotatedRectBounds(RECT* out, const RECT* rect, POINT centre, double degrees);
// Widened on both sides by the horizontal shift of a shear by the angle.
void SkewRectByAngle(RECT* out, const RECT* rect, float degrees);
// Packed 16-bit origin and size to the packed centre.
DWORD RectCenter16(DWORD origin, DWORD size);
POINTS RectCenter16(POINTS origin, POINTS size);
// The packed 16-bit point at fraction t of a polyline's length.
DWORD PointOnPolyline(float t, int count, const DWORD* points, const float* lengths, float total);
BYTE* GrayColor24(BYTE out[3], const BYTE in[3]);
// Unites part into acc; while acc is still all zero and replace is set, part replaces it.
void PDUniteBounds(RECT* acc, const RECT& part, bool replaceWhileEmpty);
