// Sideways offsetting of polylines and polygons with mitred corners, the line-line and
// line-ellipse intersections they need, and turning a template onto a line direction.
// Lists are malloc blocks owned by the caller.
#pragma once

#include <windows.h>

// A positive distance moves the segment to the left of its direction on the page.
POINT* OffsetSegment(const POINT* a, const POINT* b, float distance);
POINT* OffsetPolyline(const POINT* points, int count, float distance, int* outCount);
POINT* OffsetPolygon(const POINT* points, int count, float distance, int* outCount);

int LineIntersection(const POINT* p1, const POINT* p2, const POINT* p3, const POINT* p4,
                     POINT* out);
// 2 points are ordered by increasing x.
int LineEllipseIntersection(LONG left, LONG top, LONG right, LONG bottom, const POINT* p1,
                            const POINT* p2, POINT out[2]);
int NextDistinctPoint(const POINT* points, int count, POINT* out, int fromStart);
// For a segment without direction (a equals b) the points are copied unturned.
POINT* RotatePointsToDirection(const POINT* points, int count, const POINT* origin, const POINT* a,
                               const POINT* b);

// Names other callers use for the same operations.
int IntersectLineEllipse(LONG left, LONG top, LONG right, LONG bottom, const POINT* p1,
                         const POINT* p2, POINT out[2]);
int FindNeighbourPoint(const POINT* points, int count, POINT* out, int fromStart);
POINT* RotateToDirection(const POINT* points, int count, const POINT* pivot, const POINT* from,
                         const POINT* to);
