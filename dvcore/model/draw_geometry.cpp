// Small geometry for annotations and drawing tools.
#include "draw_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
constexpr double kShortestArrowSegment = 3.0;
constexpr double kTipExtension = 1.1;

LONG RoundHalfUp(double v) {
    return static_cast<LONG>(v + 0.5);
}
}  // namespace

double PDDotProduct(PDVector a, PDVector b) {
    return a.x * b.x + a.y * b.y;
}

PDVector PDVectorDifference(PDVector a, PDVector b) {
    return {a.x - b.x, a.y - b.y};
}

double PDSquaredLength(PDVector v) {
    return PDDotProduct(v, v);
}

double PDVectorLength(PDVector v) {
    return std::sqrt(PDSquaredLength(v));
}

double PDPerpendicularDistance(PDVector v, PDVector d) {
    double dd = PDDotProduct(d, d);
    if (dd == 0.0) {
        return PDVectorLength(v);
    }
    double k = PDDotProduct(v, d) / dd;
    return PDVectorLength(PDVectorDifference(v, {k * d.x, k * d.y}));
}

bool PDComputeArrowHead(POINT from, POINT to, POINT out[3], double length, double width) {
    double dx = static_cast<double>(to.x) - from.x;
    double dy = static_cast<double>(to.y) - from.y;
    double e = std::sqrt(dx * dx + dy * dy);
    if (e < kShortestArrowSegment || length <= 0.0) {
        return false;
    }
    length = std::min(length, e / 2);
    POINT base = {static_cast<LONG>(to.x + (from.x - static_cast<double>(to.x)) * length / e),
                  static_cast<LONG>(to.y + (from.y - static_cast<double>(to.y)) * length / e)};
    double tx = static_cast<double>(to.x) - base.x;
    double ty = static_cast<double>(to.y) - base.y;
    LONG sx = RoundHalfUp(width * ty / length);
    LONG sy = RoundHalfUp(width * tx / length);
    out[0] = {base.x - sx, base.y + sy};
    out[1] = {RoundHalfUp(base.x + kTipExtension * tx), RoundHalfUp(base.y + kTipExtension * ty)};
    out[2] = {base.x + sx, base.y - sy};
    return true;
}

void PDComputeCurvePoints(POINT p1, POINT p2, POINT out[3]) {
    int64_t rise = static_cast<int64_t>(p2.y) - p1.y;
    out[0] = {p1.x, static_cast<LONG>(p1.y + rise * 2 / 3)};
    out[1] = {static_cast<LONG>((static_cast<int64_t>(p1.x) + p2.x) / 2), p2.y};
    out[2] = {p2.x, p1.y};
}

bool PDHitTestSegment(int x1, int y1, int x2, int y2, int px, int py, int tolerance) {
    double t = tolerance;
    if (px < std::min(x1, x2) - t || py < std::min(y1, y2) - t || px > std::max(x1, x2) + t ||
        py > std::max(y1, y2) + t) {
        return false;
    }
    PDVector d = {static_cast<double>(x2) - x1, static_cast<double>(y2) - y1};
    if (PDSquaredLength(d) == 0.0) {
        return false;
    }
    PDVector v = {static_cast<double>(px) - x1, static_cast<double>(py) - y1};
    return PDPerpendicularDistance(v, d) <= t;
}
