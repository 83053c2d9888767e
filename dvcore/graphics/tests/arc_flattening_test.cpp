/*
 * Exercises the functions that turn ellipses, arcs, rounded rectangles, chords, pies and sine
 * waves into lists of integer points. Most calls return a list and write its length through a
 * pointer, and Take turns the two into a PointList that can be compared. The checks centre on what
 * a caller relies on: exact end points, point counts, direction round the figure, and refusal of
 * unusable input. Coordinates have y growing downward, so clockwise on the page goes from the
 * right side to the bottom. A tolerance of 0 asks for the default.
 */
#include "arc_flattening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "point_list_testing.h"

namespace {

TEST(FlattenEllipse, DefaultToleranceGivesTheSquareRootCount) {
    int n = 0;
    const PointList pts = Take(FlattenEllipse(0, 0, 100, 100, &n, 0), n);
    // The first point is repeated at the end, so 157 points make 156 steps of about 2.3 degrees,
    // roughly 2 units each on a radius of 50.
    ASSERT_EQ(n, 157);
    EXPECT_EQ(pts.front(), (POINT{100, 50}));
    EXPECT_EQ(pts.back(), (POINT{100, 50}));
    // Runs clockwise on the page: the next point lies below the start.
    EXPECT_GT(pts[1].y, 50);
    for (const POINT& p : pts) {
        const double r = std::hypot(p.x - 50.0, p.y - 50.0);
        // Rounding to whole units can move a point by half a unit on each axis, about 0.71 in a
        // diagonal direction, so 0.75 accepts rounding but little more.
        EXPECT_NEAR(r, 50.0, 0.75);
    }
}

TEST(FlattenEllipse, ZeroWidthUsesHalfRadiusAndAtLeastTwoPoints) {
    int n = 0;
    const PointList pts = Take(FlattenEllipse(10, 0, 10, 100, &n, 0), n);
    ASSERT_GE(n, 2);
    // The box has no width, yet points must still come out, and they may stray at most one unit
    // from x = 10.
    for (const POINT& p : pts) EXPECT_LE(std::abs(p.x - 10), 1);
    int tiny = 0;
    // A tolerance far larger than the figure must not reduce the list below its two ends.
    EXPECT_EQ(Take(FlattenEllipse(0, 0, 0, 0, &tiny, 1000), tiny).size(), 2u);
    EXPECT_EQ(FlattenEllipse(0, 0, 10, 10, nullptr, 0), nullptr);
}

TEST(FlattenEllipse, UndefinedOrHugeRequestsFailInsteadOfAllocating) {
    int n = 0;
    EXPECT_EQ(FlattenEllipse(0, 0, 100, 100, &n, -1.0), nullptr);
    // Radius over tolerance is 2e21 here, and even its square root, about 4.5e10, is more than an
    // int count can hold. The box is also 4e9 wide, which does not fit a 32-bit int.
    EXPECT_EQ(FlattenEllipse(-2000000000, -2000000000, 2000000000, 2000000000, &n, 1e-12), nullptr);
}

TEST(FlattenArcPoints, RunsFromStartToEndBothWays) {
    int n = 0;
    // Quarter arc from the right (100, 50) clockwise to the bottom (50, 100).
    const PointList cw = Take(FlattenArcPoints(0, 0, 100, 100, 100, 50, 50, 100, 1, &n, 0), n);
    ASSERT_GT(n, 2);
    EXPECT_EQ(cw.front(), (POINT{100, 50}));
    EXPECT_EQ(cw.back(), (POINT{50, 100}));
    // A clockwise quarter stays in the lower right of the box, so a run that took the other way
    // round would leave these bounds.
    for (const POINT& p : cw) {
        EXPECT_GE(p.x, 50);
        EXPECT_GE(p.y, 50);
    }
    // Counter-clockwise the long way round, still from start to end.
    int m = 0;
    const PointList ccw = Take(FlattenArcPoints(0, 0, 100, 100, 100, 50, 50, 100, 0, &m, 0), m);
    EXPECT_EQ(ccw.front(), (POINT{100, 50}));
    EXPECT_EQ(ccw.back(), (POINT{50, 100}));
    // The long way covers three quarters of the ellipse against one, so about 3n points are
    // expected; 2n leaves room for how the ends are counted.
    EXPECT_GT(m, 2 * n);
    EXPECT_LT(ccw[1].y, 50);
}

// Equal start and end points could mean a whole turn or nothing. At (100, 50) the result is the
// full 157 points, while at the bottom it is just the two ends. FlattenArcSegment is the form that
// goes round from whichever point is given.
TEST(FlattenArcPoints, EqualPointsGiveFullRingOnlyOnThePositiveXAxis) {
    int n = 0;
    const PointList ring = Take(FlattenArcPoints(0, 0, 100, 100, 100, 50, 100, 50, 1, &n, 0), n);
    EXPECT_EQ(n, 157);
    int m = 0;
    const PointList two = Take(FlattenArcPoints(0, 0, 100, 100, 50, 100, 50, 100, 1, &m, 0), m);
    EXPECT_EQ(two, (PointList{{50, 100}, {50, 100}}));
}

TEST(FlattenArcPoints, MirroringOneAxisReversesDirectionBothAxesDoNot) {
    int n = 0, h = 0, hv = 0;
    const PointList plain = Take(FlattenArcPoints(0, 0, 100, 100, 100, 50, 50, 100, 1, &n, 0), n);
    // Left and right are swapped here, which reverses the direction, so the same clockwise flag
    // now covers three quarters. Swapping top and bottom as well cancels this, and the list must
    // then equal the plain one point for point.
    const PointList mirrored =
        Take(FlattenArcPoints(100, 0, 0, 100, 100, 50, 50, 100, 1, &h, 0), h);
    const PointList both = Take(FlattenArcPoints(100, 100, 0, 0, 100, 50, 50, 100, 1, &hv, 0), hv);
    EXPECT_EQ(both, plain);
    EXPECT_GT(h, n);  // the long way round
    EXPECT_EQ(mirrored.front(), (POINT{100, 50}));
}

TEST(FlattenArcAngles, EqualAnglesGiveAFullEllipseClockwiseOnThePage) {
    int n = 0;
    const PointList full = Take(FlattenArcAngles(0, 0, 100, 100, 0, 0, 1, &n, 0), n);
    EXPECT_EQ(n, 157);
    EXPECT_EQ(full.front(), (POINT{100, 50}));
    EXPECT_EQ(full.back(), (POINT{100, 50}));
    EXPECT_GT(full[1].y, 50);
    int m = 0;
    // From 90 (top) clockwise to 0 (right): a quarter through the upper right.
    const PointList quarter = Take(FlattenArcAngles(0, 0, 100, 100, 90, 0, 1, &m, 0), m);
    EXPECT_EQ(quarter.front(), (POINT{50, 0}));
    EXPECT_EQ(quarter.back(), (POINT{100, 50}));
    int r = 0;
    // With the direction flag off the list starts at the point for 0 degrees, (100, 50), and not
    // at the one for 90 degrees, (50, 0).
    const PointList reversed = Take(FlattenArcByAngles(0, 0, 100, 100, 90, 0, 0, &r, 0), r);
    EXPECT_EQ(reversed.front(), (POINT{100, 50}));
}

TEST(FlattenEllipseRing, ClosedRingThroughTheGivenPoints) {
    int n = 0;
    // The given point is placed at both ends of a run that has its own start, so the first step
    // jumps from the top to the bottom. One step of 2.3 degrees past (50, 100) moves x by about 2,
    // hence 48.
    const PointList ring = Take(FlattenEllipseRing(0, 0, 100, 100, 50, 0, 50, 0, 1, &n, 0), n);
    EXPECT_EQ(n, 157);
    EXPECT_EQ(ring.front(), (POINT{50, 0}));
    EXPECT_EQ(ring.back(), (POINT{50, 0}));
    EXPECT_EQ(ring[1], (POINT{48, 100}));  // just past the bottom
}

TEST(FlattenArcSegment, EqualEndsGoOnceAroundFromThatPoint) {
    // Each step along the list stays beside the last one, starting at the given point
    // (the ring above starts its run at the bottom, whatever point it is given).
    const struct {
        // Edges may be given in reverse order, as in the last case, where both axes run from 100
        // to 0.
        RECT box;
        POINT at;
        BYTE clockwise;
    } cases[] = {
        {{0, 0, 100, 100}, {50, 0}, 1},  {{0, 0, 100, 100}, {50, 0}, 0},   {{0, 0, 200, 100}, {200, 50}, 1},
        {{0, 0, 200, 100}, {0, 50}, 0},  {{-40, -20, 40, 20}, {0, 20}, 1}, {{100, 100, 0, 0}, {50, 100}, 1},
    };
    for (const auto& c : cases) {
        int n = 0;
        const PointList turn = Take(
            FlattenArcSegment(c.box.left, c.box.top, c.box.right, c.box.bottom, c.at.x, c.at.y, c.at.x, c.at.y,
                              c.clockwise, &n, 0),
            n);
        ASSERT_GT(turn.size(), 8u);
        EXPECT_EQ(turn.front(), c.at);
        EXPECT_EQ(turn.back(), c.at);
        const LONG w = std::abs(c.box.right - c.box.left), h = std::abs(c.box.bottom - c.box.top);
        // For the 100 by 100 box the limit is 25. A jump across the figure like the ring's, from
        // (50, 0) to (48, 100), measures 102 and fails.
        const LONG stepLimit = std::max(w, h) / 4;
        for (size_t i = 1; i < turn.size(); ++i)
            EXPECT_LE(std::abs(turn[i].x - turn[i - 1].x) + std::abs(turn[i].y - turn[i - 1].y), stepLimit)
                << c.at.x << "," << c.at.y << " step " << i;
        // Clockwise on the screen (y down) means a positive signed area.
        double area = 0;
        for (size_t i = 1; i < turn.size(); ++i)
            area += double(turn[i - 1].x) * turn[i].y - double(turn[i].x) * turn[i - 1].y;
        // Reversing one axis turns the direction round and reversing both restores it, so only an
        // odd number of swaps counts as mirrored.
        const bool mirrored = (c.box.right < c.box.left) != (c.box.bottom < c.box.top);
        EXPECT_EQ(area > 0, (c.clockwise != 0) != mirrored) << c.at.x << "," << c.at.y;
        // The sum is twice the enclosed area. For 100 by 100 the ellipse holds about 7854 and the
        // margin is 300, so a partial turn or a second lap is caught as well.
        EXPECT_NEAR(std::fabs(area) / 2, 3.14159 * w * h / 4, 0.03 * w * h);
    }
    // Distinct ends are an ordinary arc.
    int m = 0, k = 0;
    EXPECT_EQ(Take(FlattenArcSegment(0, 0, 100, 100, 50, 0, 100, 50, 1, &m, 0), m),
              Take(FlattenArcPoints(0, 0, 100, 100, 50, 0, 100, 50, 1, &k, 0), k));
}

TEST(FlattenRoundedRect, ClampsCornersAndClosesTheList) {
    int n = 0;
    // Corners of 500 by 500 cannot fit a 100 by 50 rectangle and must be cut down, or the points
    // would leave the box.
    const PointList pts = Take(FlattenRoundedRect(0, 0, 100, 50, 500, 500, &n, 0), n);
    ASSERT_GT(n, 4);
    EXPECT_EQ(pts.front(), pts.back());
    for (const POINT& p : pts) {
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 100);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 50);
    }
    // Each corner is cut by its own side: a flat rectangle's ends are half ellipses as wide as
    // it, a tall one's as tall, so each long side shrinks to about its middle (the flattened arc
    // runs along the edge for a few units either side; a corner cut by the other side would
    // leave a straight edge from a quarter to three quarters).
    const struct {
        RECT rect;
        bool flat;
    } shapes[] = {{{0, 0, 100, 50}, true}, {{0, 0, 50, 100}, false}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.flat ? "flat" : "tall");
        int count = 0;
        const PointList outline = Take(
            FlattenRoundedRect(shape.rect.left, shape.rect.top, shape.rect.right, shape.rect.bottom, 500, 500, &count, 0),
            count);
        ASSERT_GT(count, 4);
        for (const POINT& p : outline) {
            // On an ellipse 100 by 50, y rounds to 0 up to about 10 units either side of the
            // middle, which 15 allows. A corner cut by the wrong side would put points at 25 and
            // 75, which it does not.
            if (shape.flat && (p.y == 0 || p.y == 50)) {
                EXPECT_LT(std::abs(p.x - 50), 15) << p.y;
            }
            if (!shape.flat && (p.x == 0 || p.x == 50)) {
                EXPECT_LT(std::abs(p.y - 50), 15) << p.x;
            }
        }
    }
    int m = 0;
    // Without rounding each corner still gives its start and end, now the same point, so four
    // pairs and the closing point make nine.
    const PointList square = Take(FlattenRoundedRect(0, 0, 100, 50, 0, 0, &m, 0), m);
    EXPECT_EQ(
        square,
        (PointList{
            {0, 0}, {0, 0}, {100, 0}, {100, 0}, {100, 50}, {100, 50}, {0, 50}, {0, 50}, {0, 0}}));
}

TEST(ChordAndPie, AddOneAndTwoPointsAndEndWithTheFirst) {
    int arc = 0, chord = 0, pie = 0;
    // Only the count is needed here, as the base for the chord and pie counts below.
    Take(FlattenArcPoints(0, 0, 100, 100, 100, 50, 50, 100, 1, &arc, 0), arc);
    const PointList c =
        Take(FlattenArcKind225(0, 0, 100, 100, 100, 50, 50, 100, 1, &chord, 0), chord);
    const PointList p = Take(FlattenArcKind224(0, 0, 100, 100, 100, 50, 50, 100, 1, &pie, 0), pie);
    EXPECT_EQ(chord, arc + 1);
    EXPECT_EQ(pie, arc + 2);
    EXPECT_EQ(c.back(), c.front());
    EXPECT_EQ(p.back(), p.front());
    // The pie goes from the arc's end to the middle of the box and then back to the first point,
    // so the middle is next to last.
    EXPECT_EQ(p[pie - 2], (POINT{50, 50}));
}

TEST(RotatedForms, TurnAboutTheRectangleMiddleByDefault) {
    int n = 0, m = 0;
    // EllipsePolygon takes no tolerance, so the plain ellipse is asked for 0.01 to get the same
    // number of points.
    const PointList flat = Take(FlattenEllipse(0, 0, 100, 40, &n, 0.01), n);
    const PointList turned =
        Take(EllipsePolygon(0, 0, 100, 40, nullptr, std::numbers::pi / 2, &m), m);
    ASSERT_EQ(m, n);
    // (100, 20) about (50, 20) by a quarter turn lands on (50, 70).
    EXPECT_EQ(turned.front(), (POINT{50, 70}));
    int k = 0;
    // A centre can also be passed in place of the default middle; with an angle of 0 the outline
    // must still close.
    const POINT centre{0, 0};
    const PointList rr = Take(RoundedRectPolygon(0, 0, 10, 10, 4, 4, &centre, 0, &k), k);
    EXPECT_EQ(rr.front(), rr.back());
    int a = 0, c = 0, p = 0;
    Take(ArcPolygon(0, 0, 100, 100, 100, 50, 50, 100, 1, nullptr, 0.5, &a), a);
    Take(ArcKind225Polygon(0, 0, 100, 100, 100, 50, 50, 100, 1, nullptr, 0.5, &c), c);
    Take(ArcKind224Polygon(0, 0, 100, 100, 100, 50, 50, 100, 1, nullptr, 0.5, &p), p);
    EXPECT_EQ(c, a + 1);
    EXPECT_EQ(p, a + 2);
}

TEST(SineWavePoints, OnePointPerUnitAlongTheWave) {
    POINT* list = nullptr;
    int n = 0;
    ASSERT_EQ(SineWavePoints(10, 0, 360, 0, 100, 4, 100, 1, &list, &n), 1);
    // The 360 degrees are spread over 4 units, 90 per point, so the sine runs 0, 1, 0, -1. An
    // amplitude of 10 is taken from y = 100, giving 90 at the crest, and the end position x = 4
    // gets no point.
    EXPECT_EQ(Take(list, n), (PointList{{0, 100}, {1, 90}, {2, 100}, {3, 110}}));
    // With the last flag 0 the wave runs down the y axis and the swing is added to x, so the crest
    // is at 60.
    ASSERT_EQ(WaveCurve(10, 0, 360, 50, 0, 50, 4, 0, &list, &n), 1);
    EXPECT_EQ(Take(list, n), (PointList{{50, 0}, {60, 1}, {50, 2}, {40, 3}}));
    // Zero is returned when the angles run backwards, when start and end coincide, and when there
    // is nowhere to write the count.
    EXPECT_EQ(SineWavePoints(10, 90, 0, 0, 0, 4, 0, 1, &list, &n), 0);
    EXPECT_EQ(SineWavePoints(10, 0, 90, 7, 0, 7, 0, 1, &list, &n), 0);
    EXPECT_EQ(SineWavePoints(10, 0, 90, 0, 0, 4, 0, 1, &list, nullptr), 0);
}

}  // namespace
