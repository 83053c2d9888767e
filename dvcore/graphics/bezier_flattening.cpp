// Bezier flattening: adaptive, by arc length, and smoothing of samples.
#include "bezier_flattening.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "arc_flattening.h"
#include "bezier_curve.h"
#include "curve_fitting.h"
#include "geometry_rounding.h"
#include "point_list.h"

using geometry::Cubic;
using geometry::PointBuffer;
using geometry::Quadratic;
using geometry::RoundToLong;
using geometry::TruncateToLong;

namespace {

// Turns Bezier curves into lists of whole-number points in three ways: halving a curve until its
// pieces are nearly straight, walking a chain in steps of roughly equal length, and sampling at
// equal steps of the parameter. Sample points are first fitted with a Bezier chain, which then
// goes through the walk or the parameter steps. Returned lists are gathered in a vector and copied
// to a block of their own at the end, while the quadratic form grows the caller's list directly.
constexpr int kDefaultStep = 8;
constexpr double kCubicTolerance = 0.1;
constexpr double kLengthTolerance = 0.5;
constexpr int kQuadraticGrowthLimit = 50;
// Deepest halvings: huge curves stop there instead of recursing on.
constexpr int kMaxAdaptiveDepth = 16;
constexpr int kMaxSearchDepth = 30;

POINT Truncated(const DoublePoint& p) { return {TruncateToLong(p.x), TruncateToLong(p.y)}; }
POINT RoundedPoint(const DoublePoint& p) { return {RoundToLong(p.x), RoundToLong(p.y)}; }
DoublePoint ToDouble(const POINT& p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

POINT* ToHeapList(const std::vector<POINT>& points, int* outCount) {
    POINT* list = geometry::CopyPoints(points.data(), points.size());
    if (list) *outCount = static_cast<int>(points.size());
    return list;
}

// Flat pieces contribute all their control points, truncated.
template <size_t N, typename Append>
bool FlattenAdaptive(const std::array<DoublePoint, N>& c, double tol, int depth, Append& append) {
    // The excess of the control polygon over the chord measures how bent a piece is. The depth
    // limit keeps a curve to at most 65536 pieces.
    if (depth >= kMaxAdaptiveDepth || std::fabs(geometry::Flatness(c)) <= tol) {
        // Neighbouring pieces share an end point, which is appended twice: a cubic halved once
        // gives 8 points, the fourth and fifth equal.
        for (const DoublePoint& p : c)
            if (!append(Truncated(p))) return false;
        return true;
    }
    std::array<DoublePoint, N> first, second;
    geometry::Halve(c, &first, &second);
    return FlattenAdaptive(first, tol, depth + 1, append) &&
           FlattenAdaptive(second, tol, depth + 1, append);
}

// The parameter at which `remaining` page units of the curve have been walked.
class LengthSearch {
public:
    explicit LengthSearch(double target) : target_(target) {}

    // Visits the halves from start to end, adding up the length and parameter share of the
    // accepted pieces. A straight cubic 16 long with evenly spaced control points is too long for
    // a target of 8; its first half then adds 8 to the length and 0.5 to t, which ends the search.
    void Run(const Cubic& c, int depth) {
        const double polygon = geometry::PolygonLength(c);
        const bool flat = polygon - PointDistanceD(&c[0], &c[3]) <= kLengthTolerance;
        // A flat piece that would overshoot the target is halved further, until the depth limit
        // takes it whole.
        if (depth >= kMaxSearchDepth || (flat && length_ + polygon <= target_ + kLengthTolerance)) {
            length_ += polygon;
            // A piece at depth d covers 2^-d of the parameter range, so walking the whole curve
            // ends with t at exactly 1.
            t_ += std::ldexp(1.0, -depth);
            if (std::fabs(length_ - target_) <= kLengthTolerance) finished_ = true;
            return;
        }
        Cubic first, second;
        geometry::Halve(c, &first, &second);
        Run(first, depth + 1);
        if (!finished_) Run(second, depth + 1);
    }

    double t() const { return t_; }
    double length() const { return length_; }

private:
    double target_;
    double length_ = 0;
    double t_ = 0;
    bool finished_ = false;
};

// Takes the walked length, rounded to a whole number, off `remaining`. A segment 5 long with 8
// remaining gives t = 1 and leaves 3; zero or less means the step was completed.
double ParameterAtLength(const Cubic& c, long long* remaining) {
    double corr = 0;
    if (*remaining < 3) {
        // The walk restarts from a rounded point; measure from there.
        const DoublePoint r0{std::trunc(c[0].x + 0.5), std::trunc(c[0].y + 0.5)};
        corr = PointDistanceD(&c[0], &c[3]) - PointDistanceD(&r0, &c[3]);
    }
    LengthSearch search(static_cast<double>(*remaining) + corr);
    search.Run(c, 0);
    *remaining -= static_cast<long long>(std::trunc(search.length() - corr + 0.5));
    return search.t();
}

// B(t), leaving the right part in c.
DoublePoint SplitAt(Cubic* c, double t) {
    const double u = 1 - t;
    // p refers to the curve about to be overwritten, so the new points are worked out before the
    // assignment. At t = 1 all four fall on the old end point.
    const Cubic& p = *c;
    const DoublePoint b{
        u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
        u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
    const DoublePoint r1{u * u * p[1].x + 2 * t * u * p[2].x + t * t * p[3].x,
                         u * u * p[1].y + 2 * t * u * p[2].y + t * t * p[3].y};
    const DoublePoint r2{u * p[2].x + t * p[3].x, u * p[2].y + t * p[3].y};
    *c = {b, r1, r2, p[3]};
    return b;
}

}  // namespace

POINT* FlattenBezier(const POINT* controlPoints, int controlCount, int* outCount, int step) {
    if (!controlPoints || !outCount || controlCount < 1) return nullptr;
    if (step <= 0) step = kDefaultStep;
    std::vector<POINT> out{controlPoints[0]};
    // Only whole segments inside the given points are walked.
    const int segments = (controlCount - 1) / 3;
    // Set before the loop over segments, so that a step left unfinished by one segment is
    // completed in the next.
    long long remaining = step;
    for (int s = 0; s < segments; ++s) {
        const POINT* p = controlPoints + 3 * s;
        Cubic c{ToDouble(p[0]), ToDouble(p[1]), ToDouble(p[2]), ToDouble(p[3])};
        // Each pass adds one point and leaves c as the unwalked rest. When a step ends right at
        // the segment's end, the next pass finds no length left, adds the end point again and
        // leaves the loop with a full step remaining.
        for (;;) {
            const double t = ParameterAtLength(c, &remaining);
            out.push_back(RoundedPoint(SplitAt(&c, t)));
            if (out.size() > static_cast<size_t>(kMaxFlattenPoints)) return nullptr;
            if (remaining > 0) break;  // the segment ended first
            remaining = step;
        }
    }
    return ToHeapList(out, outCount);
}

POINT* FlattenCubic(const POINT* control, int controlCount, int* outCount, int mode) {
    if (!control || !outCount || controlCount < 4) return nullptr;
    const Cubic c{ToDouble(control[0]), ToDouble(control[1]), ToDouble(control[2]),
                  ToDouble(control[3])};
    // Modes above 1 would ask for exact straightness, which never ends on a curved piece;
    // every mode flattens to the one tolerance.
    (void)mode;
    const double tol = kCubicTolerance;
    std::vector<POINT> out;
    auto append = [&out](POINT p) {
        out.push_back(p);
        return true;
    };
    FlattenAdaptive(c, tol, 0, append);
    out.front() = control[0];
    out.back() = control[3];
    return ToHeapList(out, outCount);
}

void FlattenQuadratic(const DoublePoint* control, int* count, float tolerance, POINT** list) {
    if (!control || !count || !list || !*list || *count < 0) return;
    const Quadratic c{control[0], control[1], control[2]};
    auto append = [count, list](POINT p) {
        const int next = *count + 1;
        // With 49 points in the list the next one goes in place; with 50 the block grows to 51,
        // and by one point at a time from there.
        if (next > kQuadraticGrowthLimit) {
            void* grown = std::realloc(*list, static_cast<size_t>(next) * sizeof(POINT));
            // A failed realloc leaves the old block valid, so the list and count keep the points
            // gathered so far and the halving stops.
            if (!grown) return false;
            *list = static_cast<POINT*>(grown);
        }
        (*list)[*count] = p;
        *count = next;
        return true;
    };
    FlattenAdaptive(c, tolerance, 0, append);
}

POINT* SmoothPolyline(const POINT* points, int count, int* outCount, int step) {
    if (!points || !outCount) return nullptr;
    int chainCount = 0;
    PointBuffer chain(FitBezierToPoints(points, count, &chainCount));
    if (!chain) return nullptr;
    return FlattenBezier(chain.get(), chainCount, outCount, step);
}

void FlattenCurvedBand(const DoublePoint* control, int* count, float tolerance, POINT** list) {
    FlattenQuadratic(control, count, tolerance, list);
}

POINT* FlattenCurveThroughPoints(const POINT* points, int count, int* outCount, int steps) {
    if (!points || !outCount) return nullptr;
    if (steps <= 0) steps = kDefaultStep;
    int chainCount = 0;
    PointBuffer chain(FitBezierToPoints(points, count, &chainCount));
    if (!chain || chainCount < 1) return nullptr;
    // Each fitted segment at equal parameter steps: a short curve keeps its shape, where
    // steps of a fixed length would cut it straight.
    const int segments = (chainCount - 1) / 3;
    std::vector<POINT> out;
    try {
        out.reserve(size_t(segments) * size_t(steps) + 1);
        out.push_back(chain[0]);
        for (int s = 0; s < segments; ++s) {
            const POINT* c = chain.get() + 3 * s;
            const DoublePoint p0 = ToDouble(c[0]), p1 = ToDouble(c[1]), p2 = ToDouble(c[2]), p3 = ToDouble(c[3]);
            // Starts at 1 because the previous segment's end is already in the list: 7 control
            // points and 8 steps give 2 * 8 + 1 = 17 points.
            for (int i = 1; i <= steps; ++i) {
                const double t = double(i) / steps, u = 1 - t;
                const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
                out.push_back(RoundedPoint({b0 * p0.x + b1 * p1.x + b2 * p2.x + b3 * p3.x,
                                            b0 * p0.y + b1 * p1.y + b2 * p2.y + b3 * p3.y}));
            }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return ToHeapList(out, outCount);
}
