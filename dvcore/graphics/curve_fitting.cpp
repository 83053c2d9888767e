// Least-squares cubic Bezier fitting of digitized curves (Schneider, Graphics Gems 1990).
#include "curve_fitting.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bezier_curve.h"
#include "geometry_rounding.h"
#include "point_list.h"

using geometry::Cubic;
using geometry::Evaluate;

namespace {

// MaxError returns squared distances without taking a root, so the bound is squared too.
constexpr double kErrorBound = 4.0;  // squared distance: 2 page units
// Errors from 4 up to 16, a distance of 2 to 4 units, are worth iterating on; anything larger is
// split at once.
constexpr double kIterationBound = kErrorBound * kErrorBound;
constexpr int kMaxIterations = 4;
constexpr double kMinChordTotal = 0.01;
constexpr double kMinAlpha = 1e-6;
constexpr double kSingularScale = 1e-11;

DoublePoint Sub(const DoublePoint& a, const DoublePoint& b) { return {a.x - b.x, a.y - b.y}; }
DoublePoint Add(const DoublePoint& a, const DoublePoint& b) { return {a.x + b.x, a.y + b.y}; }
DoublePoint Scale(const DoublePoint& v, double s) { return {v.x * s, v.y * s}; }
double Dot(const DoublePoint& a, const DoublePoint& b) { return VecDot(&a, &b); }

DoublePoint Normalized(DoublePoint v) { return *VecNormalize(&v); }

// Turns runs of samples into one chain of Bezier curves. Each accepted curve is appended to chain_
// as it is found, so runs must be fitted in sample order, each starting at the sample where the
// previous one ended. The sample vector is held by reference and must outlive the object.
class Fitter {
public:
    explicit Fitter(const std::vector<DoublePoint>& d) : d_(d) {}

    // Needs first < last, with t1 and t2 as unit tangents that both point into the run from its
    // ends. Each split lies strictly between the ends, so both halves are shorter and the
    // recursion stops at two samples. A split may fall next to an end, so the nesting can get
    // nearly as deep as the run is long.
    void Fit(int first, int last, DoublePoint t1, DoublePoint t2) {
        if (last - first + 1 == 2) {
            // Two samples need no error test. For (0,0) and (9,0) with tangents along the line,
            // the handles land at (3,0) and (6,0).
            const double third = PointDistanceD(&d_[first], &d_[last]) / 3;
            Keep({d_[first], Add(d_[first], Scale(t1, third)), Add(d_[last], Scale(t2, third)),
                  d_[last]});
            return;
        }
        std::vector<double> u = ChordLengths(first, last);
        Cubic bez = Generate(first, last, u, t1, t2);
        int split = first + (last - first) / 2;
        double error = MaxError(first, last, bez, u, &split);
        if (error < kErrorBound) {
            Keep(bez);
            return;
        }
        if (error < kIterationBound) {
            for (int i = 0; i < kMaxIterations; ++i) {
                // Every pass moves the parameters nearer to the samples and solves again; if all
                // passes fail, the split comes from the last one.
                Reparameterize(first, last, bez, &u);
                bez = Generate(first, last, u, t1, t2);
                error = MaxError(first, last, bez, u, &split);
                if (error < kErrorBound) {
                    Keep(bez);
                    return;
                }
            }
        }
        const DoublePoint centre = CentreTangent(split);
        Fit(first, split, t1, centre);
        // The centre tangent points backwards, into the left half; the right half needs the same
        // line pointing forwards, which keeps the joint smooth.
        Fit(split, last, Scale(centre, -1), t2);
    }

    // From the point after towards the point before.
    DoublePoint CentreTangent(int i) const {
        // The middle sample cancels out of the sum, leaving half the vector between its
        // neighbours: (0,0), (5,3), (10,0) give (-5,0), normalized to (-1,0). Both neighbours must
        // exist.
        const DoublePoint v1 = Sub(d_[i - 1], d_[i]);
        const DoublePoint v2 = Sub(d_[i], d_[i + 1]);
        return Normalized(Scale(Add(v1, v2), 0.5));
    }

    std::vector<POINT>& chain() { return chain_; }

private:
    // The fourth control point is left out because the next curve starts there; the caller adds
    // the final one. Two curves thus give 3 + 3 + 1 = 7 points.
    void Keep(const Cubic& bez) {
        for (int i = 0; i < 3; ++i)
            chain_.push_back({geometry::RoundToLong(bez[i].x), geometry::RoundToLong(bez[i].y)});
    }

    // Gives each sample its share of the distance travelled: steps of 3 and 1 yield 0, 0.75, 1. If
    // all samples coincide, the total is 0, the division is skipped and the parameters stay 0.
    std::vector<double> ChordLengths(int first, int last) const {
        std::vector<double> u(last - first + 1, 0.0);
        for (int i = first + 1; i <= last; ++i)
            u[i - first] = u[i - first - 1] + PointDistanceD(&d_[i], &d_[i - 1]);
        const double total = u.back();
        if (total > kMinChordTotal)
            for (double& v : u) v /= total;
        return u;
    }

    // The end points and tangent directions are fixed, so only the two handle lengths are unknown.
    // The sums form a symmetric 2 by 2 system, solved by Cramer's rule.
    Cubic Generate(int first, int last, const std::vector<double>& u, const DoublePoint& t1,
                   const DoublePoint& t2) const {
        double c00 = 0, c01 = 0, c11 = 0, x0 = 0, x1 = 0;
        for (int i = first; i <= last; ++i) {
            const double v = u[i - first], w = 1 - v;
            const double b0 = w * w * w, b1 = 3 * v * w * w, b2 = 3 * v * v * w, b3 = v * v * v;
            const DoublePoint a1 = Scale(t1, b1), a2 = Scale(t2, b2);
            // What remains of the sample once a curve with both handles collapsed onto its end
            // points is subtracted; the handles have to make up for it.
            const DoublePoint r =
                Sub(d_[i], Add(Scale(d_[first], b0 + b1), Scale(d_[last], b2 + b3)));
            c00 += Dot(a1, a1);
            c01 += Dot(a1, a2);
            c11 += Dot(a2, a2);
            x0 += Dot(a1, r);
            x1 += Dot(a2, r);
        }
        double det = c00 * c11 - c01 * c01;
        // This can still be 0 when either diagonal sum is 0, and then the fallback below applies.
        if (det == 0) det = c00 * c11 * kSingularScale;
        double alphaL = 0, alphaR = 0;
        if (det != 0) {
            alphaL = (x0 * c11 - x1 * c01) / det;
            alphaR = (c00 * x1 - c01 * x0) / det;
        }
        // Written as a negated >= so that NaN is refused too. One bad length replaces both with a
        // third of the end distance.
        if (det == 0 || !(alphaL >= kMinAlpha) || !(alphaR >= kMinAlpha))
            alphaL = alphaR = PointDistanceD(&d_[first], &d_[last]) / 3;
        return {d_[first], Add(d_[first], Scale(t1, alphaL)), Add(d_[last], Scale(t2, alphaR)),
                d_[last]};
    }

    // Largest squared distance of a sample from the curve; the last such sample splits.
    double MaxError(int first, int last, const Cubic& bez, const std::vector<double>& u,
                    int* split) const {
        double worst = 0;
        for (int i = first + 1; i < last; ++i) {
            const DoublePoint v = Sub(Evaluate(bez, u[i - first]), d_[i]);
            const double dist = Dot(v, v);
            if (dist >= worst) {
                worst = dist;
                *split = i;
            }
        }
        return worst;
    }

    // One Newton step per sample towards the parameter where the curve is nearest. q1 and q2 are
    // the control points of the first and second derivatives; a zero denominator leaves the
    // parameter alone.
    void Reparameterize(int first, int last, const Cubic& bez, std::vector<double>* u) const {
        const std::array<DoublePoint, 3> q1{Scale(Sub(bez[1], bez[0]), 3),
                                            Scale(Sub(bez[2], bez[1]), 3),
                                            Scale(Sub(bez[3], bez[2]), 3)};
        const std::array<DoublePoint, 2> q2{Scale(Sub(q1[1], q1[0]), 2),
                                            Scale(Sub(q1[2], q1[1]), 2)};
        for (int i = first; i <= last; ++i) {
            double& v = (*u)[i - first];
            const DoublePoint diff = Sub(Evaluate(bez, v), d_[i]);
            const DoublePoint d1 = Evaluate(q1, v), d2 = Evaluate(q2, v);
            const double denominator = Dot(d1, d1) + Dot(diff, d2);
            if (denominator != 0) v -= Dot(diff, d1) / denominator;
        }
    }

    const std::vector<DoublePoint>& d_;
    std::vector<POINT> chain_;
};

}  // namespace

POINT* FitBezierToPoints(const POINT* points, int count, int* outCount) {
    if (!points || !outCount || count < 1 || count > kMaxFitInput) return nullptr;
    std::vector<DoublePoint> d(count);
    for (int i = 0; i < count; ++i)
        d[i] = {static_cast<double>(points[i].x), static_cast<double>(points[i].y)};
    Fitter fitter(d);
    if (count >= 2) {
        const int last = count - 1;
        // Both end tangents point into the curve, as Fit expects.
        DoublePoint start = Normalized(Sub(d[1], d[0]));
        const DoublePoint end = Normalized(Sub(d[last - 1], d[last]));
        // Runs longer than the fitting's working size are fitted one after another, joined
        // with the tangent a split would give.
        int first = 0;
        // Neighbouring runs share a sample: 2500 samples are fitted as 0-999, 999-1998 and
        // 1998-2499. The split is always before the last sample, so CentreTangent has a neighbour
        // on each side.
        while (last - first + 1 > kMaxFitSamples) {
            const int split = first + kMaxFitSamples - 1;
            const DoublePoint centre = fitter.CentreTangent(split);
            fitter.Fit(first, split, start, centre);
            start = Scale(centre, -1);
            first = split;
        }
        fitter.Fit(first, last, start, end);
    }
    std::vector<POINT>& chain = fitter.chain();
    // Closes the chain with the exact last sample; for a single sample this is the whole chain.
    chain.push_back(points[count - 1]);
    POINT* list = geometry::CopyPoints(chain.data(), chain.size());
    // outCount is written only on success.
    if (list) *outCount = static_cast<int>(chain.size());
    return list;
}
