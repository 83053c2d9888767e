// The rectangle an auto-shape outline is placed in, with the coordinate rules the outline
// generators share, and the emitter that writes a polygon of fractional corners with flips.
#pragma once

#include "geometry_rounding.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>
#include <limits>

namespace shape {

// A fraction that stands for the centre coordinate (never rounded upwards).
constexpr double kMid = std::numeric_limits<double>::lowest();

struct Frame {
    explicit Frame(const RECT& r)
        : L(r.left), T(r.top), R(r.right), B(r.bottom), W(static_cast<int64_t>(r.right) - r.left),
          H(static_cast<int64_t>(r.bottom) - r.top), hw(W >> 1), hh(H >> 1),
          cx(geometry::ClampToLong(L + hw)), cy(geometry::ClampToLong(T + hh)) {}

    // L + f * W and T + f * H, rounded once.
    LONG X(double f) const { return f == kMid ? cx : geometry::RoundToLong(L + f * W); }
    LONG Y(double f) const { return f == kMid ? cy : geometry::RoundToLong(T + f * H); }

    LONG L, T, R, B;
    int64_t W, H, hw, hh;
    LONG cx, cy;
};

struct Corner {
    double fx, fy;
};

// How a flip reorders the mirrored corners: unchanged list, from corner `start` backwards
// or forwards, or as the list of the other flip alone.
struct FlipOrder {
    enum Kind : uint8_t { Same, Backward, Forward, AsFlipH, AsFlipV } kind;
    int start;
};
constexpr FlipOrder kSame{FlipOrder::Same, 0};
constexpr FlipOrder kAsFlipH{FlipOrder::AsFlipH, 0};
constexpr FlipOrder kAsFlipV{FlipOrder::AsFlipV, 0};
constexpr FlipOrder Back(int k) { return {FlipOrder::Backward, k}; }
constexpr FlipOrder Fwd(int k) { return {FlipOrder::Forward, k}; }

struct FlipRules {
    FlipOrder h, v, both;
};
constexpr FlipRules kIgnoresFlips{kSame, kSame, kSame};

// Writes the count, allocates the list (malloc) and stores the corners, mirrored by the
// honoured flips (x(1 - f) for x(f)) in the order the rules give.
POINT* EmitPolygon(const Frame& frame, std::initializer_list<Corner> corners, FlipRules rules,
                   BYTE flipH, BYTE flipV, int* pointCount);

// Writes the count and allocates a list of that many points.
POINT* AllocateOutline(int count, int* pointCount);

}  // namespace shape
