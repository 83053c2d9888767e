// Least-squares fitting of a cubic Bezier chain to digitized sample points.
#pragma once

#include <windows.h>

// Samples fitted in one run at most; longer input is fitted in consecutive runs.
constexpr int kMaxFitSamples = 1000;

// The chain's control points (3k + 1, rounded to integers) in a malloc block; a single
// sample gives a chain of that point alone.
POINT* FitBezierToPoints(const POINT* points, int count, int* outCount);
