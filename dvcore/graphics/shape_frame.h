// The rectangle an auto-shape outline is placed in, with the coordinate rules the outline
// generators share, and the emitter that writes a polygon of fractional corners with flips.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "auto_shape_adjustments.h"
#include "geometry_rounding.h"
#include "outline_signature.h"

namespace shape {

// A fraction that stands for the centre coordinate (never rounded upwards).
constexpr double kMid = std::numeric_limits<double>::lowest();

struct Frame {
    explicit Frame(const RECT& r)
        : L(r.left),
          T(r.top),
          R(r.right),
          B(r.bottom),
          W(static_cast<int64_t>(r.right) - r.left),
          H(static_cast<int64_t>(r.bottom) - r.top),
          hw(W >> 1),
          hh(H >> 1),
          cx(geometry::ClampToLong(L + hw)),
          cy(geometry::ClampToLong(T + hh)) {}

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

// The corners of one outline, in drawing order.
struct CornerList {
    static constexpr int kCapacity = 32;
    CornerList(std::initializer_list<Corner> list)
        : count(static_cast<int>(std::min<size_t>(list.size(), kCapacity))) {
        std::copy_n(list.begin(), count, corners);
    }
    Corner corners[kCapacity];
    int count;
};

// Writes the count, allocates the list (malloc) and stores the corners, mirrored by the
// honoured flips (x(1 - f) for x(f)) in the order the rules give.
POINT* EmitPolygon(const Frame& frame, const CornerList& corners, FlipRules rules, BYTE flipH,
                   BYTE flipV, int* pointCount);

// A polygon shape: its type (for the default adjustments), flip rules and corners.
struct PolygonShape {
    int type;
    FlipRules rules;
    CornerList (*corners)(const ShapeAdjustments& a);
};

POINT* PolygonOutline(const PolygonShape& shape, RECT rect, int adjustCount, const float* adjust,
                      BYTE flipH, BYTE flipV, int* pointCount);

// Writes the count and allocates a list of that many points.
POINT* AllocateOutline(int count, int* pointCount);
// Writes the count, allocates the list and copies the corners into it.
POINT* CopyOutline(std::initializer_list<POINT> corners, int* pointCount);

}  // namespace shape

// Defines the generator `name` of the outline signature for a table-driven polygon shape.
#define PD_POLYGON_OUTLINE(name, polygon)                                              \
    PD_SHAPE_OUTLINE(name) {                                                           \
        return shape::PolygonOutline(polygon, rect, adjustCount, adjust, flipH, flipV, \
                                     pointCount);                                      \
    }
