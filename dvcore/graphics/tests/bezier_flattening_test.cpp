/*
 * Pins down how curves become point lists and how samples become curves again. Apart from the
 * quadratic functions, which append to a list the caller passes by address, results come back as a
 * pointer with the count written through n, and Take turns the pair into a PointList whose values
 * and order can be compared. One fitting test feeds its chain back through FlattenBezier, so a
 * change to that walk can fail the test too.
 */
#include "bezier_flattening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "curve_fitting.h"
#include "point_list_testing.h"

namespace {

const POINT kStraight[] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
// 62 pieces of four points. The count is compared exactly, so any change in how finely the cubic
// is split shows up here.
constexpr int kKnownCubicPoints = 248;
// Dropping the fractions of x and y can alone move a point by almost 1.42, so the bound has to
// stay above that.
constexpr double kKnownCubicDeviation = 2.0;

TEST(FlattenBezier, WalksEqualStepsAndKeepsSegmentEnds) {
    int n = 0;
    // The line is 30 long: steps of 8 reach 24, and the end point is still added although it is
    // only 6 further on.
    EXPECT_EQ(Take(FlattenBezier(kStraight, 4, &n, 8), n),
              (PointList{{0, 0}, {8, 0}, {16, 0}, {24, 0}, {30, 0}}));
    // A step of zero or less must act like a step of 8.
    for (int step : {0, -5}) {
        EXPECT_EQ(Take(FlattenBezier(kStraight, 4, &n, step), n),
                  (PointList{{0, 0}, {8, 0}, {16, 0}, {24, 0}, {30, 0}}))
            << step;
    }
    // The remainder of one segment carries into the next.
    const POINT chain[] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}};
    // After (24, 0) the next step ends 32 along the chain, 2 past the corner, hence (30, 2). The
    // corner (30, 0) is listed as well, without restarting the count of 8.
    const PointList walked = Take(FlattenBezier(chain, 7, &n, 8), n);
    ASSERT_EQ(n, 10);
    EXPECT_EQ(PointList(walked.begin(), walked.begin() + 7),
              (PointList{{0, 0}, {8, 0}, {16, 0}, {24, 0}, {30, 0}, {30, 2}, {30, 10}}));
    EXPECT_EQ(walked.back(), (POINT{30, 30}));
}

TEST(FlattenBezier, SinglePointAndBadArguments) {
    int n = 0;
    EXPECT_EQ(Take(FlattenBezier(kStraight, 1, &n, 8), n), (PointList{{0, 0}}));
    EXPECT_EQ(FlattenBezier(nullptr, 4, &n, 8), nullptr);
    EXPECT_EQ(FlattenBezier(kStraight, 4, nullptr, 8), nullptr);
    // A partial segment beyond the given points is not read.
    EXPECT_EQ(Take(FlattenBezier(kStraight, 3, &n, 8), n), (PointList{{0, 0}}));
}

TEST(FlattenBezier, CurvedStepsStayNearTheStepLength) {
    const POINT curve[] = {{0, 0}, {0, 200}, {200, 200}, {200, 0}};
    int n = 0;
    const PointList pts = Take(FlattenBezier(curve, 4, &n, 10), n);
    // This curve is 400 long, so steps of 10 give about 40 gaps. The check also keeps the loop
    // below from passing on a nearly empty list.
    ASSERT_GT(n, 20);
    EXPECT_EQ(pts.back(), (POINT{200, 0}));
    // The last gap is left out because it holds only what remains before the end point and may be
    // much shorter than 10.
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
        // Whole-number coordinates can change a gap by up to about 1.41, which the tolerance of
        // 1.5 allows for.
        const double d = std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
        EXPECT_NEAR(d, 10.0, 1.5) << i;
    }
}

TEST(FlattenCubic, StraightCubicGivesItsControlPointsWithExactEnds) {
    int n = 0;
    EXPECT_EQ(Take(FlattenCubic(kStraight, 4, &n, 0), n),
              (PointList{{0, 0}, {10, 0}, {20, 0}, {30, 0}}));
    const POINT curve[] = {{1, 1}, {1, 301}, {301, 301}, {301, 1}};
    const PointList pts = Take(FlattenCubic(curve, 4, &n, 0), n);
    ASSERT_EQ(n % 4, 0);
    EXPECT_GT(n, 4);
    EXPECT_EQ(pts.front(), (POINT{1, 1}));
    EXPECT_EQ(pts.back(), (POINT{301, 1}));
    // The limits are those of the control points, not of the curve, which peaks at y = 1 + 0.75 *
    // 300 = 226.
    for (const POINT& p : pts) {
        EXPECT_GE(p.x, 1);
        EXPECT_LE(p.x, 301);
        EXPECT_LE(p.y, 301);
    }
    EXPECT_EQ(FlattenCubic(nullptr, 4, &n, 0), nullptr);
}

// Distance from p to the segment a-b.
double SegmentDistance(double px, double py, POINT a, POINT b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is the projection of p on the line as a fraction of a-b. Equal neighbours in a point list
    // have length 0; t = 0 then gives the distance to a and avoids dividing by zero.
    double t = length2 > 0 ? ((px - a.x) * dx + (py - a.y) * dy) / length2 : 0;
    // Clamping makes an end point the nearest one beyond the segment: for a (0, 0), b (10, 0) and
    // p (13, 4), t falls from 1.3 to 1 and the distance is 5.
    t = std::fmax(0.0, std::fmin(1.0, t));
    return std::hypot(px - (a.x + t * dx), py - (a.y + t * dy));
}

TEST(FlattenCubic, AKnownCubicTakesItsPointCountAndStaysNearTheCurve) {
    const POINT curve[] = {{0, 0}, {0, 3000}, {3000, 3000}, {3000, 0}};
    int n = 0;
    const PointList pts = Take(FlattenCubic(curve, 4, &n, 0), n);
    // Flat pieces to a flatness of 0.1 give this many pieces of four points.
    EXPECT_EQ(n, kKnownCubicPoints);
    double worst = 0;
    for (int i = 0; i <= 2000; ++i) {
        const double t = i / 2000.0, u = 1 - t;
        // The Bernstein form without the terms whose control coordinate is 0. At t = 0.5 it gives
        // (1500, 2250).
        const double x = 3 * u * t * t * 3000 + t * t * t * 3000;
        const double y = 3 * u * u * t * 3000 + 3 * u * t * t * 3000;
        double nearest = 1e9;
        for (size_t k = 0; k + 1 < pts.size(); ++k)
            nearest = std::fmin(nearest, SegmentDistance(x, y, pts[k], pts[k + 1]));
        worst = std::fmax(worst, nearest);
    }
    // The flatness bound plus the truncation of the points to whole units.
    EXPECT_LE(worst, kKnownCubicDeviation);
}

TEST(FlattenQuadratic, AppendsFlatPiecesAndGrowsTheCallersList) {
    const DoublePoint straight[] = {{0.7, 0}, {5, 0}, {10.9, 0}};
    POINT* list = static_cast<POINT*>(std::malloc(100 * sizeof(POINT)));
    int count = 0;
    FlattenQuadratic(straight, &count, 0.1f, &list);
    // A straight curve stays one piece of three points. Fractions are cut off, not rounded: 0.7
    // becomes 0 and 10.9 becomes 10.
    ASSERT_EQ(count, 3);
    EXPECT_EQ(list[0], (POINT{0, 0}));
    EXPECT_EQ(list[2], (POINT{10, 0}));
    const DoublePoint curve[] = {{0, 0}, {500, 1000}, {1000, 0}};
    // count is still 3 here, so the new pieces must start at list[3] and leave the earlier ones in
    // place.
    FlattenCurvedBand(curve, &count, 0.1f, &list);
    EXPECT_GT(count, 53);
    EXPECT_EQ(count % 3, 0);
    EXPECT_EQ(list[3], (POINT{0, 0}));
    EXPECT_EQ(list[count - 1], (POINT{1000, 0}));
    std::free(list);
}

TEST(SmoothPolyline, TwoPointsGiveTheStraightLineSampledEveryStep) {
    const POINT pts[] = {{0, 0}, {30, 0}};
    int n = 0;
    EXPECT_EQ(Take(SmoothPolyline(pts, 2, &n, 8), n),
              (PointList{{0, 0}, {8, 0}, {16, 0}, {24, 0}, {30, 0}}));
    EXPECT_EQ(SmoothPolyline(nullptr, 2, &n, 8), nullptr);
}

TEST(FlattenCurveThroughPoints, EachFittedSegmentTakesTheGivenNumberOfSteps) {
    // Two points fit one segment with its inner control points at the thirds: 0 steps means
    // 8, each point at x = 30 t rounded half away from zero.
    const POINT pts[] = {{0, 0}, {30, 0}};
    int n = 0;
    // 7.5 and 22.5 are the halves: they become 8 and 23.
    EXPECT_EQ(Take(FlattenCurveThroughPoints(pts, 2, &n, 0), n),
              (PointList{{0, 0}, {4, 0}, {8, 0}, {11, 0}, {15, 0}, {19, 0}, {23, 0}, {26, 0}, {30, 0}}));
    // A segment 20 pixels long still gets its 16 steps (17 points), not a walk every 16 pixels.
    const POINT shortCurve[] = {{0, 0}, {20, 0}};
    const PointList sixteen = Take(FlattenCurveThroughPoints(shortCurve, 2, &n, 16), n);
    ASSERT_EQ(sixteen.size(), 17u);
    EXPECT_EQ(sixteen[8], (POINT{10, 0}));
    EXPECT_EQ(FlattenCurveThroughPoints(nullptr, 2, &n, 16), nullptr);
}

TEST(FitBezierToPoints, CollinearSamplesGiveOneSegmentOnTheLine) {
    const POINT pts[] = {{0, 0}, {15, 0}, {30, 0}};
    int n = 0;
    const PointList chain = Take(FitBezierToPoints(pts, 3, &n), n);
    // A chain of k segments has 3k + 1 points because neighbours share an end, so 4 means one
    // segment.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(chain.front(), (POINT{0, 0}));
    EXPECT_EQ(chain.back(), (POINT{30, 0}));
    for (const POINT& p : chain) EXPECT_EQ(p.y, 0);
    EXPECT_EQ(Take(FitBezierToPoints(pts, 1, &n), n), (PointList{{0, 0}}));
}

TEST(FitBezierToPoints, SamplesStayWithinTheErrorBound) {
    PointList wave;
    for (int i = 0; i <= 60; ++i)
        wave.push_back({i * 10, static_cast<LONG>(std::lround(100 * std::sin(i * 0.2)))});
    int n = 0;
    const PointList chain =
        Take(FitBezierToPoints(wave.data(), static_cast<int>(wave.size()), &n), n);
    ASSERT_GE(n, 4);
    EXPECT_EQ((n - 1) % 3, 0);
    EXPECT_EQ(chain.front(), wave.front());
    EXPECT_EQ(chain.back(), wave.back());
    int m = 0;
    // A step of 2 puts flattened points close together, so the distance to the nearest one is a
    // fair measure of the distance to the curve.
    const PointList flat = Take(FlattenBezier(chain.data(), n, &m, 2), m);
    for (const POINT& s : wave) {
        double best = 1e9;
        for (const POINT& p : flat) best = std::min(best, std::hypot(p.x - s.x, p.y - s.y));
        EXPECT_LT(best, 4.0) << s.x;
    }
}

TEST(FitBezierToPoints, LongInputIsFittedInRunsWithoutOverflow) {
    // More samples than one fitted run holds; the chain still covers them all.
    PointList spiral;
    for (int i = 0; i < 3 * kMaxFitSamples + 17; ++i) {
        const double t = i * 0.05;
        spiral.push_back({static_cast<LONG>(std::lround(t * 40 * std::cos(t))),
                          static_cast<LONG>(std::lround(t * 40 * std::sin(t)))});
    }
    int n = 0;
    const PointList chain =
        Take(FitBezierToPoints(spiral.data(), static_cast<int>(spiral.size()), &n), n);
    ASSERT_GE(n, 4);
    EXPECT_EQ((n - 1) % 3, 0);
    EXPECT_EQ(chain.front(), spiral.front());
    EXPECT_EQ(chain.back(), spiral.back());
    // The worst case is one segment between each two neighbouring samples: m samples give 3(m - 1)
    // + 1 = 3m - 2 points.
    EXPECT_LE(n, 3 * static_cast<int>(spiral.size()) - 2);
    std::vector<POINT> tooMany(kMaxFitInput + 1, POINT{1, 1});
    // One sample over the limit refuses the whole input instead of fitting part of it.
    EXPECT_EQ(FitBezierToPoints(tooMany.data(), kMaxFitInput + 1, &n), nullptr);
}

}  // namespace
