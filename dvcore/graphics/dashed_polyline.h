// Walking a polyline with a repeating dash pattern (even elements dashes, odd elements
// gaps), emitting the moves, lines, polylines and round dots that draw it.
#pragma once

#include <windows.h>

// What the walk draws on; DrawDashedPolyline implements it over a device context.
class DashSink {
public:
    virtual ~DashSink() = default;
    virtual void MoveTo(LONG x, LONG y) = 0;
    virtual void LineTo(LONG x, LONG y) = 0;
    virtual void Polyline(const POINT* points, int count) = 0;
    virtual void Dot(LONG x, LONG y, LONG size) = 0;
};

// Most dashes one outline may produce; longer walks fail before drawing.
constexpr long long kMaxDashes = 1 << 20;

// 1, or 0 when points or pattern is null, the walk would exceed kMaxDashes or memory is
// out (what was drawn stays drawn). A pattern of fewer than two elements, or with an
// element of 0 or less, draws the plain polyline.
int WalkDashedPolyline(const POINT* points, int count, const int* pattern, int patternCount,
                       BYTE dots, BYTE closed, DashSink& sink);

// The box of a round dot of the given size centred on (x, y): radius size/2, at least 1.
RECT DotBox(LONG x, LONG y, LONG size);
