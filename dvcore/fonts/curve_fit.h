// Turns runs of quadratic pieces into cubic curves: a lone piece exactly, a smooth run by a
// least-squares cubic within a tolerance, split where it does not fit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct PDQuadPiece {
    POINT c, to;
};

struct PDCubicPiece {
    POINT c1, c2, to;
};

// The degree-raised cubic of one quadratic piece: controls (S + 2C) / 3 and (E + 2C) / 3.
PDCubicPiece PDExactCubic(POINT from, POINT c, POINT to);

// Whether the outline runs on through p without a corner or a turn in x or y: the two
// control points beside it lie on one line through it, on either side, and both axes keep
// their direction.
bool PDSmoothJoint(POINT before, POINT p, POINT after);

// Appends the cubics of a run of quadratics that starts at `from`; tolerance in 1/16384 unit
// (see PDFitTolerance).
void PDFitQuadraticRun(POINT from, const std::vector<PDQuadPiece>& run, int64_t tolerance,
                       std::vector<PDCubicPiece>& out);

// How many times a renderer halves the cubic before its pieces lie within a unit of their
// chords (estimated from the halves that bend most); at most 15.
int PDCurveDepth(POINT from, POINT c1, POINT c2, POINT to);
