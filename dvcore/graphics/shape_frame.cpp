// Polygon emission for the auto-shape outline generators.
#include "shape_frame.h"

#include <algorithm>

#include "point_list.h"

namespace shape {

// Turns a shape's fractional corners into device points inside a rectangle. PolygonOutline
// computes the corners from the adjustments, then EmitPolygon mirrors and reorders them for the
// flips and places them through Frame. AllocateOutline writes the count before it allocates, so
// the count is set even when the list comes back null.
POINT* AllocateOutline(int count, int* pointCount) {
    *pointCount = count;
    return geometry::AllocPoints(count);
}

POINT* CopyOutline(std::initializer_list<POINT> corners, int* pointCount) {
    POINT* out = AllocateOutline(static_cast<int>(corners.size()), pointCount);
    if (out) std::copy(corners.begin(), corners.end(), out);
    return out;
}

POINT* EmitPolygon(const Frame& frame, const CornerList& corners, FlipRules rules, BYTE flipH,
                   BYTE flipV, int* pointCount) {
    const int n = corners.count;
    FlipOrder order = kSame;
    bool mirrorH = false, mirrorV = false;
    if (flipH && flipV) {
        order = rules.both;
        mirrorH = mirrorV = true;
        // When both flips follow one flip's rule, only that flip's mirror stays on, so the outline
        // equals the one for that flip alone.
        if (order.kind == FlipOrder::AsFlipH) {
            order = rules.h;
            mirrorV = false;
        } else if (order.kind == FlipOrder::AsFlipV) {
            order = rules.v;
            mirrorH = false;
        }
    } else if (flipH) {
        order = rules.h;
        mirrorH = true;
    } else if (flipV) {
        order = rules.v;
        mirrorV = true;
    }
    // A Same rule drops the mirroring as well, so the shape ignores the flip.
    if (order.kind == FlipOrder::Same) mirrorH = mirrorV = false;

    POINT* out = AllocateOutline(n, pointCount);
    if (!out) return nullptr;
    // kMid is a marker, so it must reach Frame unchanged; 1 - kMid would no longer compare equal
    // to it.
    auto mirror = [](double f, bool on) { return on && f != kMid ? 1.0 - f : f; };
    for (int i = 0; i < n; ++i) {
        int src = i;
        // The second modulo brings negative indices back into range: with n 4, start 1 and i 2, -1
        // becomes 3.
        if (order.kind == FlipOrder::Backward) src = ((order.start - i) % n + n) % n;
        if (order.kind == FlipOrder::Forward) src = (order.start + i) % n;
        const Corner& c = corners.corners[src];
        out[i] = {frame.X(mirror(c.fx, mirrorH)), frame.Y(mirror(c.fy, mirrorV))};
    }
    return out;
}

POINT* PolygonOutline(const PolygonShape& shape, RECT rect, int adjustCount, const float* adjust,
                      BYTE flipH, BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(shape.type, adjustCount, adjust);
    return EmitPolygon(Frame(rect), shape.corners(a), shape.rules, flipH, flipV, pointCount);
}

}  // namespace shape
