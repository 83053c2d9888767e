// Polyline and polygon offsetting, intersections and direction turns.
#include "polyline_offset.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "geometry_rounding.h"
#include "point_list.h"

using geometry::PointBuffer;
using geometry::RoundToLong;

namespace {

// A vertex whose offset is not yet resolved; never returned.
constexpr POINT kUnresolved{-2147483647, -2147483647};

// Coincident points have no direction, so this exact integer test is what keeps zero-length
// segments out of the divisions below.
bool Same(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

struct Segment {
    POINT a, b;
};

// Copies the two ends into a value and lets the heap block go at once. An empty result covers both
// coincident ends and a failed allocation; callers treat the two alike.
std::optional<Segment> Offset(const POINT& a, const POINT& b, float distance) {
    PointBuffer s(OffsetSegment(&a, &b, distance));
    if (!s) return std::nullopt;
    return Segment{s[0], s[1]};
}

// Empty when the two offset lines are parallel but distinct, which leaves that corner for
// ResolveRemaining to fill.
std::optional<POINT> Meet(const Segment& in, const Segment& out) {
    POINT p;
    if (!LineIntersection(&in.a, &in.b, &out.a, &out.b, &p)) return std::nullopt;
    return p;
}

// Mitred corners of vertices first..last: each is the intersection of the offsets of its
// incoming and outgoing segments; a degenerate outgoing segment carries the incoming one on.
// `next(s)` is the index of the vertex after s; the incoming offset still carried past the
// last vertex is handed back.
template <typename Next>
void JoinCorners(const POINT* p, int first, int last, Next next, float distance, POINT* result,
                 std::optional<Segment>* carriedOut) {
    std::optional<Segment> carried;
    for (int s = first; s <= last; ++s) {
        std::optional<Segment> in = carried ? carried : Offset(p[s - 1], p[s], distance);
        carried.reset();
        // No incoming direction: p[s - 1] and p[s] coincide and nothing was carried, as in a run
        // of duplicates at the start of the list. The position keeps whatever it already holds.
        if (!in) continue;
        const std::optional<Segment> out = Offset(p[s], p[next(s)], distance);
        // In a run of equal points only the last one gets the corner. With B repeated in A, B, B,
        // C, the first B carries the offset of A-B on and stays unresolved; the second meets it
        // with the offset of B-C. ResolveRemaining then copies that corner back to the first B.
        if (!out) {
            carried = in;
            continue;
        }
        if (const std::optional<POINT> corner = Meet(*in, *out)) result[s] = *corner;
    }
    if (carriedOut) *carriedOut = carried;
}

// Each unresolved position takes the next resolved one (wrapping round for a closed
// outline); positions with none after them take the one before. False when none resolved.
bool ResolveRemaining(POINT* result, int count, bool closed) {
    std::optional<POINT> next;
    if (closed)
        for (int i = 0; i < count && !next; ++i)
            if (!Same(result[i], kUnresolved)) next = result[i];
    // Walking backwards makes the nearest later resolved point available. With U for unresolved,
    // an open list U, A, U, B, U becomes A, A, B, B, U here, and the loop below turns the last U
    // into B. A closed list starts with A as `next`, so its last U becomes A.
    for (int i = count - 1; i >= 0; --i) {
        if (!Same(result[i], kUnresolved))
            next = result[i];
        else if (next)
            result[i] = *next;
    }
    for (int i = 0; i < count; ++i) {
        if (!Same(result[i], kUnresolved)) continue;
        // Position 0 can still be unresolved here only if no position was resolved at all.
        if (i == 0) return false;
        result[i] = result[i - 1];
    }
    return true;
}

// Takes over the buffer: it is freed on failure and handed to the caller on success. The count is
// written only on success, so the 0 stored by StartOffset stands after a failure.
POINT* Finish(PointBuffer result, int count, bool closed, int* outCount) {
    if (!ResolveRemaining(result.get(), count, closed)) return nullptr;
    if (outCount) *outCount = count;
    return result.release();
}

// The result list, every position unresolved, and the index of the first point that
// differs from point 0; null when there is none.
PointBuffer StartOffset(const POINT* points, int count, int* outCount, int* firstDistinct) {
    // Cleared before any check so that every early return leaves a count of 0.
    if (outCount) *outCount = 0;
    if (!points || count < 2) return nullptr;
    POINT scratch;
    *firstDistinct = NextDistinctPoint(points, count, &scratch, 1);
    // The forward search starts at index 1, so 0 can only mean that all points coincide.
    if (*firstDistinct == 0) return nullptr;
    PointBuffer result(geometry::AllocPoints(count));
    if (result)
        for (int i = 0; i < count; ++i) result[i] = kUnresolved;
    return result;
}

// Height at x of the infinite line through p1 and p2, as intercept plus slope times x. The two
// points must differ in x; LineIntersection makes sure of that before calling.
double LineYAt(const POINT& p1, const POINT& p2, double x) {
    const double dx = static_cast<double>(p2.x) - p1.x;
    return (static_cast<double>(p2.x) * p1.y - static_cast<double>(p1.x) * p2.y) / dx +
           x * (static_cast<double>(p2.y) - p1.y) / dx;
}

}  // namespace

// Shifts both ends by the unit normal times the distance. With y growing downwards, (0,0)-(10,0)
// at distance 3 becomes (0,-3)-(10,-3). Coordinates are widened to double before subtracting so
// that far apart points don't overflow LONG.
POINT* OffsetSegment(const POINT* a, const POINT* b, float distance) {
    if (!a || !b || Same(*a, *b)) return nullptr;
    const double dx = static_cast<double>(b->x) - a->x;
    const double dy = static_cast<double>(b->y) - a->y;
    const double length = std::hypot(dx, dy);
    const double ox = distance * (dy / length);
    const double oy = -distance * (dx / length);
    POINT* out = geometry::AllocPoints(2);
    if (!out) return nullptr;
    out[0] = {RoundToLong(a->x + ox), RoundToLong(a->y + oy)};
    out[1] = {RoundToLong(b->x + ox), RoundToLong(b->y + oy)};
    return out;
}

// The ends are shifted square to their segments and inner vertices are mitred. For (0,0), (10,0),
// (10,10) at distance 2 the offset lines are y = -2 and x = 12, giving (0,-2), (12,-2), (12,10).
POINT* OffsetPolyline(const POINT* points, int count, float distance, int* outCount) {
    int n = 0;
    PointBuffer result = StartOffset(points, count, outCount, &n);
    if (!result) return nullptr;
    const std::optional<Segment> head = Offset(points[0], points[n], distance);
    POINT scratch;
    // An index of 0 is a genuine result here, since StartOffset has already shown that two points
    // differ.
    const int m = NextDistinctPoint(points, count, &scratch, 0);
    const std::optional<Segment> tail = Offset(points[m], points[count - 1], distance);
    if (!head || !tail) return nullptr;
    // Duplicates of the first and last point share the offset of that end. JoinCorners leaves them
    // alone, as they lack an incoming or an outgoing direction.
    for (int i = 0; i < n; ++i) result[i] = head->a;
    for (int i = m + 1; i < count; ++i) result[i] = tail->b;
    JoinCorners(
        points, 1, count - 2, [](int s) { return s + 1; }, distance, result.get(), nullptr);
    return Finish(std::move(result), count, false, outCount);
}

// Every vertex is mitred, point 0 included. The square (0,0), (10,0), (10,10), (0,10) at distance
// 2 grows to (-2,-2), (12,-2), (12,12), (-2,12); listed in the opposite order it would shrink.
POINT* OffsetPolygon(const POINT* points, int count, float distance, int* outCount) {
    int n = 0;
    PointBuffer result = StartOffset(points, count, outCount, &n);
    if (!result) return nullptr;
    // The closing segment ends at point 0; it starts at the last point, or at the last one
    // that differs from point 0 when the outline repeats its first point.
    int closingStart = count - 1;
    // The search needs no lower bound, because StartOffset has proved that some point differs from
    // point 0.
    if (Same(points[count - 1], points[0]))
        for (closingStart = count - 2; Same(points[closingStart], points[0]); --closingStart) {
        }
    const std::optional<Segment> first = Offset(points[0], points[n], distance);
    const std::optional<Segment> closing = Offset(points[closingStart], points[0], distance);
    if (!first || !closing) return nullptr;
    if (const std::optional<POINT> v0 = Meet(*closing, *first))
        for (int i = 0; i < n; ++i) result[i] = *v0;
    std::optional<Segment> carried;
    JoinCorners(
        points, 1, count - 1, [count](int s) { return s + 1 == count ? 0 : s + 1; }, distance,
        result.get(), &carried);
    // An offset is still carried when the last point repeats point 0, so both take the same corner
    // and the outline stays closed.
    if (carried) result[count - 1] = result[0];
    return Finish(std::move(result), count, true, outCount);
}

// Treats both pairs as infinite lines, so the point may lie outside either segment. Vertical lines
// have no slope and are handled first; after them both x differences are nonzero and the divisions
// are defined.
int LineIntersection(const POINT* p1, const POINT* p2, const POINT* p3, const POINT* p4,
                     POINT* out) {
    if (!p1 || !p2 || !p3 || !p4 || !out) return 0;
    const bool vertical1 = p1->x == p2->x;
    const bool vertical2 = p3->x == p4->x;
    if (!vertical1 && vertical2) {
        if (Same(*p3, *p4)) return 0;
        *out = {p3->x, RoundToLong(LineYAt(*p1, *p2, p3->x))};
        return 1;
    }
    if (vertical1 && !vertical2) {
        if (Same(*p1, *p2)) return 0;
        *out = {p1->x, RoundToLong(LineYAt(*p3, *p4, p1->x))};
        return 1;
    }
    if (vertical1 && vertical2) {
        if (p1->y == p3->y || p1->y == p4->y) {
            *out = *p1;
            return 1;
        }
        if (p2->y == p3->y || p2->y == p4->y) {
            *out = {p1->x, p2->y};
            return 1;
        }
        return 0;
    }
    const double k1 = (static_cast<double>(p2->y) - p1->y) / (static_cast<double>(p2->x) - p1->x);
    const double k2 = (static_cast<double>(p4->y) - p3->y) / (static_cast<double>(p4->x) - p3->x);
    const double c1 = p1->y - k1 * p1->x;
    const double c2 = p3->y - k2 * p3->x;
    // Equal slope and intercept mean one common line. The end of the first segment is returned,
    // which for consecutive offset segments is the joint between them.
    if (k1 == k2) {
        if (c1 != c2) return 0;
        *out = *p2;
        return 1;
    }
    *out = {RoundToLong((c2 - c1) / (k1 - k2)), RoundToLong((c2 * k1 - c1 * k2) / (k1 - k2))};
    return 1;
}

// Puts p1 + t * (p2 - p1) into the ellipse equation and solves A*t*t + B*t + C = 0. For the box
// 0,0,10,10 with p1 (0,5) and p2 (1,5), t is 0 and 10, giving (0,5) and (10,5). As that shows, t
// isn't limited to the segment.
int LineEllipseIntersection(LONG left, LONG top, LONG right, LONG bottom, const POINT* p1,
                            const POINT* p2, POINT out[2]) {
    if (!p1 || !p2 || !out) return 0;
    const double rx = (static_cast<double>(right) - left) / 2;
    const double ry = (static_cast<double>(bottom) - top) / 2;
    // A flat ellipse has no quadratic to solve.
    if (rx == 0.0 || ry == 0.0) return 0;
    const double cx = left + rx, cy = top + ry;
    const double dx = static_cast<double>(p2->x) - p1->x;
    const double dy = static_cast<double>(p2->y) - p1->y;
    const double ex = p1->x - cx, ey = p1->y - cy;
    const double A = dx * dx / (rx * rx) + dy * dy / (ry * ry);
    const double B = 2 * (ey * dy / (ry * ry) + ex * dx / (rx * rx));
    const double C = ex * ex / (rx * rx) + ey * ey / (ry * ry) - 1;
    // A is zero when p1 and p2 coincide, and the roots divide by it.
    if (A == 0.0) return 0;
    const double D = B * B - 4 * A * C;
    auto at = [&](double t) {
        return POINT{RoundToLong(p1->x + t * dx), RoundToLong(p1->y + t * dy)};
    };
    if (D > 0) {
        out[0] = at((-B - std::sqrt(D)) / (2 * A));
        out[1] = at((std::sqrt(D) - B) / (2 * A));
        if (out[0].x > out[1].x) std::swap(out[0], out[1]);
        return 2;
    }
    if (D == 0) {
        // The line touches the ellipse at one point; out[1] is left unwritten.
        out[0] = at(-B / (2 * A));
        return 1;
    }
    return 0;
}

// Searches forwards for a point unlike the first, or backwards for one unlike the last. For (1,1),
// (1,1), (4,1) that gives index 2 and index 1. Backwards, 0 can be either a found index or a
// failure; `out` is written only when a point is found.
int NextDistinctPoint(const POINT* points, int count, POINT* out, int fromStart) {
    if (!points || !out || count < 2) return 0;
    if (fromStart) {
        for (int i = 1; i < count; ++i)
            if (!Same(points[i], points[0])) {
                *out = points[i];
                return i;
            }
        return 0;
    }
    for (int i = count - 2; i >= 0; --i)
        if (!Same(points[i], points[count - 1])) {
            *out = points[i];
            return i;
        }
    return 0;
}

// The unit vector from a to b supplies cosine and sine directly, so the +x axis of the list turns
// onto that direction without computing an angle. With a (0,0), b (0,5) and origin (0,0), the
// point (10,0) goes to (0,10). The length of a-b doesn't scale the result.
POINT* RotatePointsToDirection(const POINT* points, int count, const POINT* origin, const POINT* a,
                               const POINT* b) {
    if (!points || !origin || !a || !b || count < 1) return nullptr;
    if (Same(*a, *b)) return geometry::CopyPoints(points, count);
    const double dx = static_cast<double>(b->x) - a->x;
    const double dy = static_cast<double>(b->y) - a->y;
    const double length = std::hypot(dx, dy);
    const double c = dx / length, s = dy / length;
    POINT* out = geometry::AllocPoints(count);
    if (!out) return nullptr;
    for (int i = 0; i < count; ++i) {
        const double px = static_cast<double>(points[i].x) - origin->x;
        const double py = static_cast<double>(points[i].y) - origin->y;
        out[i] = {RoundToLong(origin->x + c * px - s * py),
                  RoundToLong(origin->y + s * px + c * py)};
    }
    return out;
}

int IntersectLineEllipse(LONG left, LONG top, LONG right, LONG bottom, const POINT* p1,
                         const POINT* p2, POINT out[2]) {
    return LineEllipseIntersection(left, top, right, bottom, p1, p2, out);
}

int FindNeighbourPoint(const POINT* points, int count, POINT* out, int fromStart) {
    return NextDistinctPoint(points, count, out, fromStart);
}

// The returned list is a new block that the caller frees, even when `from` equals `to`.
POINT* RotateToDirection(const POINT* points, int count, const POINT* pivot, const POINT* from,
                         const POINT* to) {
    return RotatePointsToDirection(points, count, pivot, from, to);
}
