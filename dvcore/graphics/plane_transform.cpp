// Integer point lists and plane transforms.
#include "plane_transform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry_rounding.h"
#include "point_list.h"

using geometry::ClampToLong;
using geometry::RoundToLong;
using geometry::TruncateToLong;

namespace {

// Skew angles in radians whose magnitude is at or below this count as no skew. At the limit, a
// point 5000 units from the anchor would move by only half a unit.
constexpr float kSkewThreshold = 0.0001f;

// Widens before subtracting, because two 32-bit coordinates can lie further apart than a LONG
// holds.
double Diff(LONG a, LONG b) { return static_cast<double>(static_cast<int64_t>(a) - b); }

// The division truncates towards zero, so -3 and 0 give -1, not -2. RectAnchorPoint halves
// differently.
LONG HalfwayTruncated(LONG a, LONG b) { return ClampToLong((static_cast<int64_t>(a) + b) / 2); }

// Centre used when the caller gives none and the list has no centroid.
POINT BoundsCentre(const POINT* points, int count) {
    const POINT lo = PointsMin(points, count);
    const POINT hi = PointsMax(points, count);
    return {HalfwayTruncated(lo.x, hi.x), HalfwayTruncated(lo.y, hi.y)};
}

}  // namespace

double PointDistance(const POINT* a, const POINT* b) {
    if (!a || !b) return 0.0;
    return std::hypot(Diff(b->x, a->x), Diff(b->y, a->y));
}

// The distance is measured from a towards b: from (0,0) to (30,40) the length is 50, so distance
// 10 gives (6,8). A distance beyond the length runs past b, and a negative one runs backwards from
// a.
POINT PointAlongLine(const POINT* a, const POINT* b, float distance) {
    if (!a || !b) return {0, 0};
    const double length = PointDistance(a, b);
    // Coinciding points give no direction and would divide by zero.
    if (length == 0.0) return *a;
    const double k = static_cast<double>(distance) / length;
    return {RoundToLong(a->x + Diff(b->x, a->x) * k), RoundToLong(a->y + Diff(b->y, a->y) * k)};
}

// Area-weighted centre from the cross products of neighbouring points. A result of 1 does not
// prove that cx and cy were written: points without net area leave them as they were, so callers
// must set them beforehand.
int PolygonCentroid(const POINT* points, int count, LONG* cx, LONG* cy) {
    if (!points || !cx || !cy || count < 1) return 0;
    // The two cross products of a two-point list cancel out, so the midpoint stands in for the
    // centroid.
    if (count == 2) {
        *cx = HalfwayTruncated(points[0].x, points[1].x);
        *cy = HalfwayTruncated(points[0].y, points[1].y);
        return 1;
    }
    // 128-bit sums: coordinate products of 32-bit points overflow 64 bits once weighted.
    __int128 sum = 0, sumX = 0, sumY = 0;
    for (int i = 0; i < count; ++i) {
        // Point 0 is paired with the last one, which closes the polygon without a repeated end
        // point.
        const POINT& p = points[i == 0 ? count - 1 : i - 1];
        const POINT& c = points[i];
        const __int128 t = static_cast<__int128>(p.x) * c.y - static_cast<__int128>(c.x) * p.y;
        sum += t;
        sumX += (static_cast<__int128>(p.x) + c.x) * t;
        sumY += (static_cast<__int128>(p.y) + c.y) * t;
    }
    if (sum != 0) {
        // The sum is twice the signed area, hence the 3 in place of the usual 6. The sign cancels,
        // so the winding direction does not matter. A square from (0,0) to (6,6) gives 648 / (3 *
        // 72) = 3.
        const __int128 x = sumX / (3 * sum);
        const __int128 y = sumY / (3 * sum);
        *cx = ClampToLong(static_cast<int64_t>(std::clamp<__int128>(x, INT64_MIN, INT64_MAX)));
        *cy = ClampToLong(static_cast<int64_t>(std::clamp<__int128>(y, INT64_MIN, INT64_MAX)));
    }
    return 1;
}

// Returns the height, so 0 means either bad input or a list with no vertical extent. Bad input
// leaves origin and size untouched. Sizes are plain differences, without an extra pixel for the
// far edge.
LONG PolygonBounds(const POINT* points, int count, POINT* origin, SIZE* size) {
    if (!points || !origin || !size || count < 1) return 0;
    const POINT lo = PointsMin(points, count);
    const POINT hi = PointsMax(points, count);
    *origin = lo;
    size->cx = ClampToLong(static_cast<int64_t>(hi.x) - lo.x);
    size->cy = ClampToLong(static_cast<int64_t>(hi.y) - lo.y);
    return size->cy;
}

POINT PointsMax(const POINT* points, int count) {
    if (!points || count < 1) return {0, 0};
    POINT m = points[0];
    for (int i = 1; i < count; ++i) {
        m.x = std::max(m.x, points[i].x);
        m.y = std::max(m.y, points[i].y);
    }
    return m;
}

POINT PointsMin(const POINT* points, int count) {
    if (!points || count < 1) return {0, 0};
    POINT m = points[0];
    for (int i = 1; i < count; ++i) {
        m.x = std::min(m.x, points[i].x);
        m.y = std::min(m.y, points[i].y);
    }
    return m;
}

void OffsetPoints(POINT* points, int count, LONG dx, LONG dy) {
    if (!points) return;
    for (int i = 0; i < count; ++i) {
        points[i].x = ClampToLong(static_cast<int64_t>(points[i].x) + dx);
        points[i].y = ClampToLong(static_cast<int64_t>(points[i].y) + dy);
    }
}

// Mirrors about coordinate zero, so it suits points held relative to their centre;
// MirrorPointsAbout takes any centre. Widening comes first because the lowest LONG has no positive
// counterpart.
void NegatePointsForFlip(POINT* points, int count, BYTE flipH, BYTE flipV) {
    if (!points) return;
    for (int i = 0; i < count; ++i) {
        if (flipH) points[i].x = ClampToLong(-static_cast<int64_t>(points[i].x));
        if (flipV) points[i].y = ClampToLong(-static_cast<int64_t>(points[i].y));
    }
}

void MirrorPointsAbout(POINT* points, int count, const POINT* centre, BYTE flipH, BYTE flipV) {
    if (!points || !centre) return;
    for (int i = 0; i < count; ++i) {
        // With the centre at 10, a point at 4 goes to 16.
        if (flipH) points[i].x = ClampToLong(2 * static_cast<int64_t>(centre->x) - points[i].x);
        if (flipV) points[i].y = ClampToLong(2 * static_cast<int64_t>(centre->y) - points[i].y);
    }
}

// Returns a new block that the caller must release, and leaves the input as it was. The angle is
// in radians; where y grows downwards, a positive one turns clockwise.
POINT* RotatePointArray(const POINT* points, int count, const POINT* centre, double angle) {
    if (!points || !centre || count < 1) return nullptr;
    // Even without a turn the caller gets its own copy, so ownership is the same on both paths.
    if (angle == 0.0) return geometry::CopyPoints(points, count);
    POINT* out = geometry::AllocPoints(count);
    if (!out) return nullptr;
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    for (int i = 0; i < count; ++i) {
        const double dx = Diff(points[i].x, centre->x);
        const double dy = Diff(points[i].y, centre->y);
        out[i] = {RoundToLong(centre->x + c * dx - s * dy),
                  RoundToLong(centre->y + s * dx + c * dy)};
    }
    return out;
}

POINT* RotatePolygon(const POINT* points, int count, const POINT* centre, double angle) {
    if (!points || count < 1) return nullptr;
    if (angle == 0.0) return geometry::CopyPoints(points, count);
    if (centre) return RotatePointArray(points, count, centre, angle);
    // Start from the bounds centre: a list without area leaves the centroid unwritten.
    POINT pivot = BoundsCentre(points, count);
    // The result is ignored on purpose: pivot already holds a usable centre if nothing is written.
    PolygonCentroid(points, count, &pivot.x, &pivot.y);
    return RotatePointArray(points, count, &pivot, angle);
}

POINT* RotatePolygonCopy(const POINT* points, int count, const POINT* centre, double angle) {
    return RotatePolygon(points, count, centre, angle);
}

// The corners run top-left, bottom-left, bottom-right, top-right. The count is set to 4 even when
// the returned pointer is null.
POINT* RotateRectCorners(LONG left, LONG top, LONG right, LONG bottom, const POINT* centre,
                         double angle, int* count) {
    const POINT corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    if (count) *count = 4;
    return RotatePolygon(corners, 4, centre, angle);
}

// Replaces the rectangle by the upright bounds of its turned corners. Without a centre, a 100 x 20
// rectangle at (0,0) given a quarter turn becomes 20 x 100 at (40,-40). Repeated calls with
// slanted angles enlarge it, since each starts from the previous bounds.
void RotateRectBounds(POINT* origin, SIZE* size, float angle, const POINT* centre) {
    if (!origin || !size || angle == 0.0f) return;
    const LONG x = origin->x, y = origin->y;
    const LONG r = ClampToLong(static_cast<int64_t>(x) + size->cx);
    const LONG b = ClampToLong(static_cast<int64_t>(y) + size->cy);
    const POINT corners[4] = {{x, y}, {x, b}, {r, b}, {r, y}};
    geometry::PointBuffer turned(RotatePolygon(corners, 4, centre, angle));
    if (!turned) return;
    PolygonBounds(turned.get(), 4, origin, size);
}

void RotatePointAroundCenter(POINTS* point, const POINTS* centre, double angle) {
    if (!point || !centre || angle == 0.0) return;
    if (point->x == centre->x && point->y == centre->y) return;
    const double s = std::sin(angle);
    const double c = std::cos(angle);
    const double dx = point->x - centre->x;
    const double dy = point->y - centre->y;
    auto toShort = [](double v) {
        // Clamping comes before the cast, which would otherwise wrap 40000 to -25536.
        return static_cast<SHORT>(std::clamp<LONG>(RoundToLong(v), INT16_MIN, INT16_MAX));
    };
    const SHORT nx = toShort(centre->x + c * dx - s * dy);
    const SHORT ny = toShort(centre->y + s * dx + c * dy);
    point->x = nx;
    point->y = ny;
}

// Indices 0 to 3 are the middles of the left, top, bottom and right edges, 4 is the centre, and 5
// to 8 are the corners. Any other index gives (0,0).
POINT RectAnchorPoint(int index, const POINT* topLeft, const POINT* bottomRight) {
    if (!topLeft || !bottomRight) return {0, 0};
    const LONG l = topLeft->x, t = topLeft->y, r = bottomRight->x, b = bottomRight->y;
    auto half = [](LONG from, LONG to) {
        // Truncates towards the from side, so -3 and 0 give -2.
        return ClampToLong(from + (static_cast<int64_t>(to) - from) / 2);
    };
    switch (index) {
        case 0: return {l, half(t, b)};
        case 1: return {half(l, r), t};
        case 2: return {half(l, r), b};
        case 3: return {r, half(t, b)};
        case 4: return {half(l, r), half(t, b)};
        case 5: return {l, b};
        case 6: return {r, b};
        case 7: return {l, t};
        case 8: return {r, t};
        default: return {0, 0};
    }
}

// Works in a fixed order: rotate, scale about the anchor, skew, then shift the whole figure. The
// caller owns the returned block.
POINT* TransformPolygon(const POINT* points, int count, char mode, BYTE anchorIndex, float sx,
                        float sy, float skewX, float skewY, LONG offset, float offsetAngle,
                        float angle, const POINT* centre, const POINT* anchor) {
    // This call also rejects null points and counts below 1, so out[0] exists further down.
    geometry::PointBuffer turned(RotatePolygon(points, count, centre, angle));
    if (!turned) return nullptr;
    const POINT* r = turned.get();
    POINT a;
    if (anchor) {
        // A given anchor is used as it stands; it is not turned with the points.
        a = *anchor;
    } else {
        const POINT lo = PointsMin(r, count);
        const POINT hi = PointsMax(r, count);
        // The anchor is taken from the bounds after rotation, not from those of the input.
        a = RectAnchorPoint(anchorIndex, &lo, &hi);
    }
    POINT* out = geometry::AllocPoints(count);
    if (!out) return nullptr;
    const bool skewH = std::fabs(skewX) > kSkewThreshold;
    const bool skewV = std::fabs(skewY) > kSkewThreshold;
    const double tanX = skewH ? std::tan(static_cast<double>(skewX)) : 0.0;
    const double tanY = skewV ? std::tan(static_cast<double>(skewY)) : 0.0;
    for (int i = 0; i < count; ++i) {
        const LONG scaledX = TruncateToLong(a.x + Diff(r[i].x, a.x) * sx);
        const LONG scaledY = TruncateToLong(a.y + Diff(r[i].y, a.y) * sy);
        POINT q{scaledX, scaledY};
        if (skewH) {
            // Only enlargement feeds into the skew. With a tangent of 1 and a point 100 below the
            // anchor, sy = 2 shifts it by 200, but sy = 0.5 still shifts it by 100.
            const LONG y = sy > 1.0f ? scaledY : r[i].y;
            q.x = TruncateToLong(q.x + Diff(y, a.y) * tanX);
        }
        if (skewV) {
            // Uses the x from before the horizontal skew, so the two skews do not compound.
            const LONG x = sx > 1.0f ? scaledX : r[i].x;
            q.y = TruncateToLong(q.y + Diff(x, a.x) * tanY);
        }
        out[i] = q;
    }
    // The modes are the characters '0' and '1'; the number 0 or any other value skips the shift.
    if (mode == '0' || mode == '1') {
        const POINT q0 = out[0];
        const int64_t dx = mode == '0' ? offset : -static_cast<int64_t>(offset);
        const POINT start{ClampToLong(q0.x + dx), q0.y};
        // Turning a point that lies offset units beside q0 gives the shift as a vector. Offset 10
        // with a quarter turn moves the figure by (0,10) in mode '0' and by (0,-10) in mode '1'.
        geometry::PointBuffer moved(RotatePolygon(&start, 1, &q0, offsetAngle));
        if (!moved) {
            // out is a raw pointer with no owner, so this early exit has to release it.
            std::free(out);
            return nullptr;
        }
        OffsetPoints(out, count, ClampToLong(static_cast<int64_t>(moved[0].x) - q0.x),
                     ClampToLong(static_cast<int64_t>(moved[0].y) - q0.y));
    }
    return out;
}
