// Least-squares fitting of a cubic Bezier chain to digitized sample points.
#pragma once

#include <windows.h>

// Samples fitted in one run at most; longer input is fitted in consecutive runs.
constexpr int kMaxFitSamples = 1000;
// Samples accepted at all; callers smooth a few dozen.
constexpr int kMaxFitInput = 1 << 16;

// The chain's control points (3k + 1, rounded to integers) in a malloc block; a single
// sample gives a chain of that point alone. Null beyond kMaxFitInput samples.
POINT* FitBezierToPoints(const POINT* points, int count, int* outCount);
