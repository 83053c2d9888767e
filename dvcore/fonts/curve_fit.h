// Turns runs of quadratic pieces and lines between corners into lines and cubic curves: a lone
// piece exactly, a run that bends one way by a least-squares cubic within a tolerance, split
// where it does not fit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct PDQuadPiece {
    POINT c, to;
};

struct PDCubicPiece {
    POINT c1, c2, to;
    bool line = false;  // a straight line to `to`
};

// A point of a run: on the outline, or the control point of a quadratic (off).
struct PDRunPoint {
    POINT p;
    bool off = false;
};

// The degree-raised cubic of one quadratic piece: controls (S + 2C) / 3 and (E + 2C) / 3.
PDCubicPiece PDExactCubic(POINT from, POINT c, POINT to);

// Whether the outline runs on through p without a corner or a turn in x or y: the two
// control points beside it lie on one line through it, on either side, and both axes keep
// their direction.
bool PDSmoothJoint(POINT before, POINT p, POINT after);

// How sharply the outline turns from delta `in` to delta `out`: 0 when the turn stays within
// a unit's wobble of either delta, else 0x100, 0x200 or 0x300 by the way it turns.
int PDTurnClass(POINT in, POINT out);

// Whether a short delta runs along another, each component 0 or of the same sign and under a
// quarter of the other's: a short line that continues a curve needs no corner.
bool PDShortAndParallel(POINT shortDelta, POINT other);

// Appends the lines and cubics of the points between two corners, both included; the run's
// end tangents are its first and last deltas. Tolerance in 1/16384 unit (see PDFitTolerance).
void PDConvertRun(const std::vector<PDRunPoint>& run, int64_t tolerance, std::vector<PDCubicPiece>& out);

// Appends the cubics of a run of quadratics that starts at `from`; tolerance in 1/16384 unit
// (see PDFitTolerance).
void PDFitQuadraticRun(POINT from, const std::vector<PDQuadPiece>& run, int64_t tolerance,
                       std::vector<PDCubicPiece>& out);

// How many times a renderer halves the cubic before its pieces lie within a unit of their
// chords (estimated from the halves that bend most); at most 15.
int PDCurveDepth(POINT from, POINT c1, POINT c2, POINT to);
