// The measures every stroking path shares.
#include "line_attributes.h"

#include <algorithm>
#include <cmath>

float OutwardSign(const POINT* points, int count) {
    double area = 0;
    for (int i = 0; i < count; ++i) {
        const POINT& a = points[i];
        const POINT& b = points[(i + 1) % count];
        area += double(a.x) * b.y - double(b.x) * a.y;
    }
    return area < 0 ? -1.0f : 1.0f;
}

double ArrowPullBack(int lengthClass) {
    switch (lengthClass) {
    case 1: return 1.0;
    case 2: return 1.6667;
    case 3: return 3.0;
    default: return 0.0;
    }
}

namespace {

// Distance of p from the chord a-b as a segment: a point beyond either end is measured from
// that end, so an outline that runs out and back along itself keeps its far point.
double ChordDistance(const POINT& p, const POINT& a, const POINT& b) {
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y, px = double(p.x) - a.x, py = double(p.y) - a.y;
    const double squared = dx * dx + dy * dy;
    const double along = squared == 0.0 ? 0.0 : std::clamp((px * dx + py * dy) / squared, 0.0, 1.0);
    return std::hypot(px - along * dx, py - along * dy);
}

}  // namespace

// A flattened curve's short steps between integer points turn every few pixels; offset by a
// band's distance, the mitres of those turns reach far outside the line. A run is cut after
// a bounded number of points so that a long straight one stays cheap.
std::vector<POINT> WithoutChordPoints(const POINT* points, int count) {
    constexpr double kHalfPixel = 0.5;
    constexpr int kLongestRun = 64;
    if (!points || count < 3)
        return std::vector<POINT>(points, points + (points && count > 0 ? count : 0));
    std::vector<POINT> kept{points[0]};
    int from = 0;
    for (int i = 1; i + 1 < count; ++i) {
        bool onChord = i - from < kLongestRun;
        for (int k = from + 1; onChord && k <= i; ++k)
            onChord = ChordDistance(points[k], points[from], points[i + 1]) <= kHalfPixel;
        if (!onChord) {
            kept.push_back(points[i]);
            from = i;
        }
    }
    kept.push_back(points[count - 1]);
    return kept;
}

bool PulledEndsCrossed(const POINT* given, const POINT* pulled, int count, BOOL closed) {
    if (closed || !given || !pulled || count < 2)
        return false;
    const POINT first = given[0], last = given[count - 1];
    if (first.x == last.x && first.y == last.y)
        return false;
    const double gx = double(last.x) - first.x, gy = double(last.y) - first.y;
    for (int i = 1; i < count - 1; ++i) {
        const double dx = double(given[i].x) - first.x, dy = double(given[i].y) - first.y;
        const double along = dx * gx + dy * gy;
        if (dx * gy - dy * gx != 0 || along < 0 || along > gx * gx + gy * gy)
            return false;  // a bend: each head pulls back along its own stretch
    }
    const double px = double(pulled[count - 1].x) - pulled[0].x, py = double(pulled[count - 1].y) - pulled[0].y;
    return gx * px + gy * py <= 0;
}
