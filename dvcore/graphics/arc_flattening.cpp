// Ellipse, arc, rounded-rectangle and sine-wave flattening.
#include "arc_flattening.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "geometry_rounding.h"
#include "plane_transform.h"
#include "point_list.h"
#include "vector_math.h"

using geometry::PointBuffer;
using geometry::RoundToLong;

namespace {

// Turns ellipses, arcs, chords, pies, rounded boxes and sine waves into arrays of whole points,
// optionally rotated about a point. Arc figures given by end points share one route: the box is
// put in order, the end points become angles, the sweep sets the number of points, and PolarRun
// fills them in. A FlatList owns the array on the way, so an early exit frees it; Release or
// Rotated then hands a plain pointer to the caller, who owns it from there. On failure the
// pointer-returning functions give null and leave the caller's count as it was.
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kDefaultTolerance = 0.01;
constexpr double kDegreesToRadians = std::numbers::pi / 180.0;

// Only an exact 0 selects the default. A negative tolerance passes through and ends as a count of
// 0 in SweepCount, because the square root is then not a number.
double Tolerance(double tol) { return tol == 0.0 ? kDefaultTolerance : tol; }

struct Rect {
    LONG left, top, right, bottom;
};

// Puts the rectangle in order; each mirrored axis inverts the direction flag.
Rect Ordered(Rect r, bool* clockwise) {
    // Swapping one pair of edges mirrors the figure and so turns its direction round; swapping
    // both restores it. Whole ellipses pass null, having no direction to keep.
    if (r.right < r.left) {
        std::swap(r.left, r.right);
        if (clockwise) *clockwise = !*clockwise;
    }
    if (r.bottom < r.top) {
        std::swap(r.top, r.bottom);
        if (clockwise) *clockwise = !*clockwise;
    }
    return r;
}

struct EllipseFit {
    double cx, cy, rx, ry;
};

double Radius(LONG from, LONG to) {
    // The subtraction is done in double because the distance between two LONG values may not fit a
    // LONG.
    const double extent = std::fabs(static_cast<double>(to) - from);
    // A box without extent counts as half a unit in radius, so the product of the radii stays
    // above zero and a flat box still yields points.
    return extent == 0.0 ? 0.5 : extent / 2;
}

// Gives the same centre and radii for swapped edges, so it can also be used on a box that Ordered
// has not seen.
EllipseFit EllipseOf(const Rect& r) {
    return {r.left + (static_cast<double>(r.right) - r.left) / 2,
            r.top + (static_cast<double>(r.bottom) - r.top) / 2, Radius(r.left, r.right),
            Radius(r.top, r.bottom)};
}

// Points for a sweep: grows with the square root of the mean radius so that the chord
// error stays near tol. 0 when the request is undefined or too large.
int SweepCount(const EllipseFit& e, double tol, double sweep) {
    // With both radii 100 and a tolerance of 0.01 this is sqrt(100 / 0.08) = 35.36 points per
    // radian, or 222 for a full turn. One such step of 1 / 35.36 radian bulges 100 / (8 * 1250) =
    // 0.01 away from its chord.
    const double n = std::trunc(std::sqrt(std::sqrt(e.rx * e.ry) / (8 * tol)) * sweep);
    // The upper limit is tested while n is still a double, as converting an oversized value to int
    // would be undefined.
    if (std::isnan(n) || n > kMaxFlattenPoints) return 0;
    // PolarRun and FlattenEllipse write both ends and divide by n - 1, so two points are the least
    // they can work with, even for a sweep of 0.
    return n < 2 ? 2 : static_cast<int>(n);
}

POINT Rounded(const DoublePoint& p) { return {RoundToLong(p.x), RoundToLong(p.y)}; }

// The eccentric angle of the ellipse point at polar angle theta, in the same turn. Points
// spaced by eccentric angle follow a flat ellipse round its ends; spaced by polar angle they
// crowd its flat sides and cut its ends off by many pixels.
double EccentricAngle(const EllipseFit& e, double theta) {
    // With rx 200, ry 100 and theta 45 degrees the arctangent gives 63.4, and that ellipse point,
    // 89.4, 89.4, does lie at 45 degrees. The remainder keeps the correction within half a turn:
    // 405 degrees becomes 423.4 and not 63.4, so the difference between two results is still the
    // full sweep.
    return theta + std::remainder(std::atan2(e.rx * std::sin(theta), e.ry * std::cos(theta)) - theta, kTwoPi);
}

DoublePoint EccentricPoint(const EllipseFit& e, double t) {
    // With y growing downwards, adding the sine makes a rising angle run clockwise on screen.
    return {e.cx + e.rx * std::cos(t), e.cy + e.ry * std::sin(t)};
}

// Angle of a direction from the centre; an end point on the +x axis counts as a full turn.
double DirectionAngle(double dx, double dy, bool isEnd) {
    // The acute angle alone; the signs of dx and dy then choose the quadrant. The test on dx
    // avoids dividing by zero.
    const double a = dx != 0.0 ? std::fabs(std::atan(dy / dx)) : 0.0;
    if (dx > 0 && dy > 0) return a;
    if (dx == 0 && dy >= 0) return kPi / 2;
    if (dx < 0 && dy > 0) return kPi - a;
    if (dx < 0 && dy == 0) return kPi;
    if (dx < 0 && dy < 0) return kPi + a;
    if (dx == 0 && dy < 0) return 3 * kPi / 2;
    if (dx > 0 && dy < 0) return kTwoPi - a;
    // Reached only for dx above 0 with dy 0. Start and end both on this axis give a sweep of 360
    // degrees, whereas equal points elsewhere give 0.
    return isEnd ? kTwoPi : 0.0;
}

// A failed allocation shows as a null points member while count still holds the requested number,
// so callers must test points.
struct FlatList {
    PointBuffer points;
    int count = 0;
};

FlatList Allocate(int n) { return {PointBuffer(geometry::AllocPoints(n)), n}; }

POINT* Release(FlatList list, int* count) {
    if (!list.points) return nullptr;
    *count = list.count;
    return list.points.release();
}

// The caller's points are the two ends; between them points at equal steps of eccentric
// angle over the polar sweep from theta1. Reversed when the direction flag is clear.
FlatList PolarRun(const EllipseFit& e, POINT first, POINT last, double theta1, double sweep, int n,
                  bool clockwise) {
    FlatList list = Allocate(n);
    if (!list.points) return list;
    POINT* p = list.points.get();
    p[0] = first;
    p[n - 1] = last;
    // Both ends are converted before the steps are laid out, so the spacing is equal in eccentric
    // angle and not in the polar angle the sweep was measured in.
    const double t1 = EccentricAngle(e, theta1), t2 = EccentricAngle(e, theta1 + sweep);
    for (int i = 1; i < n - 1; ++i) p[i] = Rounded(EccentricPoint(e, t1 + i * (t2 - t1) / (n - 1)));
    // The points were made in rising, clockwise order from first to last. ArcList passes the ends
    // swapped for the other direction, so reversing makes the list begin at the caller's start
    // again.
    if (!clockwise) std::reverse(p, p + n);
    return list;
}

FlatList ArcList(Rect rect, POINT start, POINT end, bool clockwise, double tol) {
    // Must come before first and last are chosen, since a mirrored box changes the flag they
    // depend on.
    rect = Ordered(rect, &clockwise);
    const EllipseFit e = EllipseOf(rect);
    const POINT first = clockwise ? start : end;
    const POINT last = clockwise ? end : start;
    const double theta1 = DirectionAngle(first.x - e.cx, first.y - e.cy, false);
    const double theta2 = DirectionAngle(last.x - e.cx, last.y - e.cy, true);
    double sweep = theta2 - theta1;
    // Box 0, 0 to 100, 100, start 100, 50 and end 50, 100: clockwise the angles are 0 and 90, a
    // sweep of 90 degrees in 39 points. Counter-clockwise the run goes from the end at 90 to the
    // start, read as 360, so it sweeps the other 270 degrees in 117 points.
    if (sweep < 0) sweep += kTwoPi;
    const int n = SweepCount(e, tol, sweep);
    if (!n) return {};
    return PolarRun(e, first, last, theta1, sweep, n, clockwise);
}

FlatList RingList(Rect rect, POINT start, POINT end, bool clockwise, double tol) {
    rect = Ordered(rect, &clockwise);
    const EllipseFit e = EllipseOf(rect);
    const int n = SweepCount(e, tol, kTwoPi);
    if (!n) return {};
    // The turn is laid out from 90 degrees, the bottom of the box, wherever the two points are;
    // they only replace the first and last entries.
    return PolarRun(e, clockwise ? start : end, clockwise ? end : start, kPi / 2, kTwoPi, n,
                    clockwise);
}

// The whole ellipse from the start point around and back to it; the end is not read.
FlatList FullTurnList(Rect rect, POINT start, POINT, bool clockwise, double tol) {
    rect = Ordered(rect, &clockwise);
    const EllipseFit e = EllipseOf(rect);
    const int n = SweepCount(e, tol, kTwoPi);
    if (!n) return {};
    const double theta = DirectionAngle(start.x - e.cx, start.y - e.cy, false);
    // The start serves as both ends, so the ring closes exactly on the caller's point even if that
    // lies off the ellipse.
    return PolarRun(e, start, start, theta, kTwoPi, n, clockwise);
}

// The arc followed by the given closing points.
FlatList ClosedArc(const Rect& rect, POINT start, POINT end, bool clockwise, double tol,
                   const POINT* closing, int closingCount) {
    // The box goes in unsorted so that ArcList sees a mirrored one and turns the direction itself.
    FlatList arc = ArcList(rect, start, end, clockwise, tol);
    if (!arc.points) return {};
    FlatList out = Allocate(arc.count + closingCount);
    if (!out.points) return {};
    std::copy_n(arc.points.get(), arc.count, out.points.get());
    // The arc runs from start to end in either direction, so the closing points always continue
    // from the end.
    std::copy_n(closing, closingCount, out.points.get() + arc.count);
    return out;
}

POINT PieCentre(const Rect& r) {
    // Added in 64 bits, because the sum of two LONG edges can overflow. Halves are cut towards
    // zero: edges 0 and 5 give 2, where EllipseOf uses 2.5.
    return {geometry::ClampToLong((static_cast<int64_t>(r.left) + r.right) / 2),
            geometry::ClampToLong((static_cast<int64_t>(r.top) + r.bottom) / 2)};
}

FlatList ChordList(Rect rect, POINT start, POINT end, bool clockwise, double tol) {
    const POINT closing[1] = {start};
    return ClosedArc(rect, start, end, clockwise, tol, closing, 1);
}

FlatList PieList(Rect rect, POINT start, POINT end, bool clockwise, double tol) {
    const POINT closing[2] = {PieCentre(rect), start};
    return ClosedArc(rect, start, end, clockwise, tol, closing, 2);
}

// The rotated forms: flattened at the default tolerance, then turned.
POINT* Rotated(FlatList list, const Rect& rect, const POINT* centre, double angle, int* count) {
    if (!list.points) return nullptr;
    const POINT pivot = centre ? *centre : PieCentre(rect);
    POINT* turned = RotatePointArray(list.points.get(), list.count, &pivot, angle);
    if (turned) *count = list.count;
    return turned;
}

// The arc figures, built from a box, two end points and the direction.
using ArcFigure = FlatList (*)(Rect, POINT, POINT, bool, double);

struct ArcArgs {
    Rect rect;
    POINT start, end;
    bool clockwise;
};

// Replaces a tolerance of 0 here, so the figure functions can divide by the one they receive.
POINT* FlattenFigure(ArcFigure figure, const ArcArgs& a, int* count, double tol) {
    if (!count) return nullptr;
    return Release(figure(a.rect, a.start, a.end, a.clockwise, Tolerance(tol)), count);
}

// Offers no tolerance of its own. The box is passed a second time only to find the default pivot.
POINT* RotateFigure(ArcFigure figure, const ArcArgs& a, const POINT* centre, double angle,
                    int* count) {
    if (!count) return nullptr;
    return Rotated(figure(a.rect, a.start, a.end, a.clockwise, kDefaultTolerance), a.rect, centre,
                   angle, count);
}

}  // namespace

POINT* FlattenEllipse(LONG left, LONG top, LONG right, LONG bottom, int* count, double tol) {
    if (!count) return nullptr;
    const Rect rect = Ordered({left, top, right, bottom}, nullptr);
    const EllipseFit e = EllipseOf(rect);
    const int n = SweepCount(e, Tolerance(tol), kTwoPi);
    if (!n) return nullptr;
    FlatList list = Allocate(n);
    if (!list.points) return nullptr;
    POINT* p = list.points.get();
    // The ring starts at the middle of the right edge and repeats that point at the end. For a box
    // 0, 0 to 200, 200 that is 200, 100, first and last of 222 points.
    p[0] = p[n - 1] = {rect.right, RoundToLong(rect.top + e.ry)};
    for (int i = 1; i < n - 1; ++i) p[i] = Rounded(EccentricPoint(e, i * kTwoPi / (n - 1)));
    return Release(std::move(list), count);
}

POINT* FlattenArcPoints(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                        LONG endX, LONG endY, BYTE clockwise, int* count, double tol) {
    return FlattenFigure(
        ArcList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        count, tol);
}

POINT* FlattenArcAngles(LONG left, LONG top, LONG right, LONG bottom, double startAngle,
                        double endAngle, BYTE clockwise, int* count, double tol) {
    if (!count) return nullptr;
    // Counter-clockwise degrees, both brought to 0 or below; equal angles make a full turn.
    if (startAngle > 0) startAngle -= 360;
    // From 90 to 0, start becomes -270 and end first stays 0, then drops to -360, so the arc
    // sweeps 90 degrees from the top to the right. From 0 to 90 it covers the other 270. Each
    // angle is moved by a single turn, which suits values less than 360 away from zero.
    if (endAngle > 0) endAngle -= 360;
    if (endAngle >= startAngle) endAngle -= 360;
    // The box is not put in order here, so swapped edges have no effect on the direction, unlike
    // in the forms that take end points.
    const EllipseFit e = EllipseOf({left, top, right, bottom});
    const double start = startAngle * kDegreesToRadians;
    const double end = endAngle * kDegreesToRadians;
    const double sweep = std::fabs(end - start);
    const int n = SweepCount(e, Tolerance(tol), sweep);
    if (!n) return nullptr;
    FlatList list = Allocate(n);
    if (!list.points) return nullptr;
    POINT* p = list.points.get();
    // The angle is used directly as the eccentric one, so 45 degrees on a flat ellipse is not the
    // point seen at 45 degrees. Subtracting the sine makes positive angles go upwards.
    auto parametric = [&e](double theta) {
        return Rounded({e.cx + e.rx * std::cos(theta), e.cy - e.ry * std::sin(theta)});
    };
    p[0] = parametric(start);
    p[n - 1] = parametric(end);
    for (int i = 1; i < n - 1; ++i) p[i] = parametric(start - i * sweep / (n - 1));
    // Changes only the order of the points. Which part of the ellipse is covered was settled by
    // the two angles.
    if (!clockwise) std::reverse(p, p + n);
    return Release(std::move(list), count);
}

POINT* FlattenEllipseRing(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                          LONG endX, LONG endY, BYTE clockwise, int* count, double tol) {
    return FlattenFigure(
        RingList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        count, tol);
}

POINT* FlattenRoundedRect(LONG left, LONG top, LONG right, LONG bottom, LONG cornerWidth,
                          LONG cornerHeight, int* count, double tol) {
    if (!count) return nullptr;
    tol = Tolerance(tol);
    const Rect r = Ordered({left, top, right, bottom}, nullptr);
    // The corner sizes are full widths and heights of the corner ellipse, not radii. A corner of
    // 40 by 20 gives rx 20 and ry 10, and a size beyond the box is cut to the box, which leaves no
    // straight side in that direction.
    const int64_t w = std::clamp<int64_t>(cornerWidth, 0, static_cast<int64_t>(r.right) - r.left);
    const int64_t h = std::clamp<int64_t>(cornerHeight, 0, static_cast<int64_t>(r.bottom) - r.top);
    const LONG w32 = static_cast<LONG>(w), h32 = static_cast<LONG>(h);
    const LONG rx = static_cast<LONG>(w / 2), ry = static_cast<LONG>(h / 2);
    const LONG L = r.left, T = r.top, R = r.right, B = r.bottom;
    // Clockwise from the top left. The straight sides are not listed: each lies between the last
    // point of one corner and the first of the next. With corner sizes of 0 every arc shrinks to
    // two equal points, which makes 9 points in all.
    FlatList corners[4] = {
        ArcList({L, T, L + w32, T + h32}, {L, T + ry}, {L + rx, T}, true, tol),
        ArcList({R - w32, T, R, T + h32}, {R - rx, T}, {R, T + ry}, true, tol),
        ArcList({R - w32, B - h32, R, B}, {R, B - ry}, {R - rx, B}, true, tol),
        ArcList({L, B - h32, L + w32, B}, {L + rx, B}, {L, B - ry}, true, tol),
    };
    // Begins at 1 for the repeated first point that closes the outline.
    int64_t total = 1;
    for (const FlatList& c : corners) {
        if (!c.points) return nullptr;
        total += c.count;
    }
    // Each corner passed the limit by itself, but their sum may not; it is tested before being
    // narrowed to int.
    if (total > kMaxFlattenPoints) return nullptr;
    FlatList out = Allocate(static_cast<int>(total));
    if (!out.points) return nullptr;
    POINT* p = out.points.get();
    for (const FlatList& c : corners) p = std::copy_n(c.points.get(), c.count, p);
    *p = out.points[0];
    return Release(std::move(out), count);
}

// Joins the end of the arc straight back to its start.
POINT* FlattenArcKind225(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, int* count, double tol) {
    return FlattenFigure(
        ChordList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        count, tol);
}

// Goes from the end of the arc to the middle of the box and then back to the start.
POINT* FlattenArcKind224(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, int* count, double tol) {
    return FlattenFigure(
        PieList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        count, tol);
}

POINT* EllipsePolygon(LONG left, LONG top, LONG right, LONG bottom, const POINT* centre,
                      double angle, int* count) {
    if (!count) return nullptr;
    FlatList list;
    // If flattening fails the buffer stays empty, and Rotated answers that with null.
    list.points.reset(FlattenEllipse(left, top, right, bottom, &list.count, kDefaultTolerance));
    return Rotated(std::move(list), {left, top, right, bottom}, centre, angle, count);
}

POINT* ArcPolygon(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY, LONG endX,
                  LONG endY, BYTE clockwise, const POINT* centre, double angle, int* count) {
    return RotateFigure(
        ArcList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        centre, angle, count);
}

POINT* RoundedRectPolygon(LONG left, LONG top, LONG right, LONG bottom, LONG cornerWidth,
                          LONG cornerHeight, const POINT* centre, double angle, int* count) {
    if (!count) return nullptr;
    FlatList list;
    list.points.reset(FlattenRoundedRect(left, top, right, bottom, cornerWidth, cornerHeight,
                                         &list.count, kDefaultTolerance));
    return Rotated(std::move(list), {left, top, right, bottom}, centre, angle, count);
}

POINT* ArcKind225Polygon(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, const POINT* centre, double angle,
                         int* count) {
    return RotateFigure(
        ChordList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        centre, angle, count);
}

POINT* ArcKind224Polygon(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, const POINT* centre, double angle,
                         int* count) {
    return RotateFigure(
        PieList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
        centre, angle, count);
}

int SineWavePoints(double amplitude, double startAngle, double endAngle, LONG x1, LONG y1, LONG x2,
                   LONG y2, BYTE horizontal, POINT** list, int* count) {
    // An end below the start is refused, and list and count are written only on success.
    if (!count || !list || endAngle < startAngle) return 0;
    // Rounded to whole degrees, so a span of 0.4 becomes 0 and the wave turns into a straight line
    // at the start angle's height.
    const double span = RoundToLong(std::fabs(endAngle - startAngle));
    const int64_t extent = horizontal ? std::llabs(static_cast<int64_t>(x2) - x1)
                                      : std::llabs(static_cast<int64_t>(y2) - y1);
    // One point is made per unit of distance, so this bounds the size of the array. Refusing 0
    // also keeps the step below from dividing by zero.
    if (extent == 0 || extent > kMaxFlattenPoints) return 0;
    const int n = static_cast<int>(extent);
    POINT* p = geometry::AllocPoints(n);
    if (!p) return 0;
    // From 0 to 360 degrees over 360 units the step is 1: point 90 is a full amplitude above y1,
    // and the last point, number 359, stops one step short of the end angle.
    const double step = span / n;
    for (int i = 0; i < n; ++i) {
        const double wave = amplitude * std::sin((startAngle + i * step) * kDegreesToRadians);
        // A positive wave goes up when horizontal and to the right when vertical. The running
        // coordinate is added in 64 bits and clamped, so it can't wrap at the edge of the LONG
        // range.
        p[i] = horizontal ? POINT{geometry::ClampToLong(static_cast<int64_t>(x1) + i),
                                  RoundToLong(y1 - wave)}
                          : POINT{RoundToLong(x1 + wave),
                                  geometry::ClampToLong(static_cast<int64_t>(y1) + i)};
    }
    *list = p;
    *count = n;
    return 1;
}

POINT* FlattenArcByAngles(LONG left, LONG top, LONG right, LONG bottom, double startAngle,
                          double endAngle, BYTE clockwise, int* count, double tol) {
    return FlattenArcAngles(left, top, right, bottom, startAngle, endAngle, clockwise, count, tol);
}

POINT* FlattenArcSegment(LONG left, LONG top, LONG right, LONG bottom, LONG startX, LONG startY,
                         LONG endX, LONG endY, BYTE clockwise, int* count, double tol) {
    // Equal ends would measure as a sweep of 0 unless they lie on the axis to the right of the
    // centre, so the whole ellipse is asked for explicitly.
    if (startX == endX && startY == endY)
        return FlattenFigure(
            FullTurnList, {{left, top, right, bottom}, {startX, startY}, {endX, endY}, clockwise != 0},
            count, tol);
    return FlattenArcPoints(left, top, right, bottom, startX, startY, endX, endY, clockwise, count,
                            tol);
}

int WaveCurve(double amplitude, double startAngle, double endAngle, LONG x1, LONG y1, LONG x2,
              LONG y2, BYTE horizontal, POINT** list, int* count) {
    return SineWavePoints(amplitude, startAngle, endAngle, x1, y1, x2, y2, horizontal, list, count);
}
