// Bezier curves as integer polylines: adaptive flattening of single cubic and quadratic
// curves, equal-arc-length walks over Bezier chains, and smoothing of sample points through
// a fitted chain. Returned lists are malloc blocks owned by the caller.
#pragma once

#include <windows.h>

#include "vector_math.h"

// Points `step` page units apart along a chain of 3k + 1 control points (step <= 0 means 8),
// starting with P0 and holding every segment's end point.
POINT* FlattenBezier(const POINT* controlPoints, int controlCount, int* outCount, int step);
// Adaptive flattening of one cubic to a flatness of 0.1 (mode 0 or 1); the list starts
// exactly at P0 and ends exactly at P3.
POINT* FlattenCubic(const POINT* control, int controlCount, int* outCount, int mode);
// Appends the flattening of one quadratic to the caller's malloc list, which has room for at
// least 50 points; beyond 50 the list is reallocated to the exact count and written back.
void FlattenQuadratic(const DoublePoint* control, int* count, float tolerance, POINT** list);
// Fits a Bezier chain to the samples and walks it every `step` units (step <= 0 means 8).
POINT* SmoothPolyline(const POINT* points, int count, int* outCount, int step);

// Names other callers use for the same operations.
void FlattenCurvedBand(const DoublePoint* control, int* count, float tolerance, POINT** list);
// A smooth curve through the points: the fitted Bezier chain, each segment in `steps` equal
// steps of its parameter (8 when 0 or less), rounded.
POINT* FlattenCurveThroughPoints(const POINT* points, int count, int* outCount, int steps);
