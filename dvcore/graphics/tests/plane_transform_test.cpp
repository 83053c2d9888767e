/*
 * Checks the vector helpers and the functions that rotate, flip, measure and transform point
 * lists. The y axis points down, so a positive angle takes +x towards +y, clockwise on the page.
 * Functions that return a new list hand over a heap block, which Take copies and frees; others
 * change the caller's points in place, and a few tests build each step on the result of the one
 * before. Much of the checking concerns how fractions become integers, since some functions round
 * and others truncate.
 */
#include "plane_transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "point_list_testing.h"
#include "vector_math.h"

namespace {

constexpr double kHalfPi = std::numbers::pi / 2;

// Length and dot product give 0 for a null argument, VecMul writes a zero vector for a null
// source, and VecNegate passes the null on. A zero vector stays zero when normalised, where a
// plain division by its length would give NaN.
TEST(VectorMath, HelpersGiveZeroOrNullForMissingVectors) {
    DoublePoint v{3, 4};
    EXPECT_DOUBLE_EQ(VecLength(&v), 5.0);
    EXPECT_DOUBLE_EQ(VecSquaredLength(&v), 25.0);
    EXPECT_EQ(VecLength(nullptr), 0.0);
    EXPECT_EQ(VecDot(&v, nullptr), 0.0);
    DoublePoint zero{0, 0};
    VecNormalize(&zero);
    EXPECT_EQ(zero.x, 0.0);
    // The length changes from 5 to 10 while the direction stays, so (3, 4) is doubled to (6, 8).
    VecScaleTo(&v, 10);
    EXPECT_DOUBLE_EQ(v.x, 6.0);
    EXPECT_DOUBLE_EQ(v.y, 8.0);
    DoublePoint out{9, 9};
    VecMul(&out, nullptr, 2);
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(VecNegate(nullptr), nullptr);
}

// One point turned about a centre by an angle in radians, with the rounded result.
struct RotationCase {
    POINT p;
    POINT centre;
    double angle;
    POINT expected;
};

TEST(RotatePointArray, RotatesAndRoundsHalfAwayFromZero) {
    const RotationCase cases[] = {
        {{10, 0}, {0, 0}, kHalfPi, {0, 10}},
        {{10, 0}, {0, 0}, -kHalfPi, {0, -10}},
        {{5, 5}, {5, 5}, 1.0, {5, 5}},
        // 5 * cos(60 deg) = 2.5 -> 3, and -2.5 -> -3
        {{5, 0}, {0, 0}, std::numbers::pi / 3, {3, 4}},
        {{-5, 0}, {0, 0}, std::numbers::pi / 3, {-3, -4}},
    };
    for (const RotationCase& c : cases) {
        const PointList out = Take(RotatePointArray(&c.p, 1, &c.centre, c.angle), 1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.expected) << c.angle;
    }
}

// Even at angle 0 the result is a separate heap block that the caller must free, not the input
// pointer. A null list or a null centre gives null here, while RotatePolygon accepts a null centre
// and picks its own.
TEST(RotatePointArray, ZeroAngleIsAnEqualCopyAndNullInputsFail) {
    const POINT pts[] = {{1, 2}, {-3, 4}};
    const POINT centre{100, 100};
    EXPECT_EQ(Take(RotatePointArray(pts, 2, &centre, 0.0), 2), (PointList{{1, 2}, {-3, 4}}));
    EXPECT_EQ(RotatePointArray(nullptr, 2, &centre, 1.0), nullptr);
    EXPECT_EQ(RotatePointArray(pts, 2, nullptr, 1.0), nullptr);
}

TEST(RotatePolygon, WithoutCentreTurnsAboutTheCentroid) {
    // Rectangle (0,0)-(10,20): centroid (5, 10).
    const POINT rect[] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}};
    // Relative to (5, 10) the first corner is (-5, -10). A quarter turn maps (x, y) to (-y, x),
    // giving (10, -5), and adding the centre back gives (15, 5).
    EXPECT_EQ(Take(RotatePolygon(rect, 4, nullptr, kHalfPi), 4),
              (PointList{{15, 5}, {15, 15}, {-5, 15}, {-5, 5}}));
    // Two points turn about the truncated midpoint (1, 0).
    const POINT pair[] = {{0, 0}, {3, 0}};
    // The midpoint 1.5 is cut to 1, so the two ends lie at -1 and 2 from the centre and land at y
    // = -1 and y = 2.
    EXPECT_EQ(Take(RotatePolygon(pair, 2, nullptr, kHalfPi), 2), (PointList{{1, -1}, {1, 2}}));
    EXPECT_EQ(Take(RotatePolygonCopy(pair, 2, nullptr, 0.0), 2), (PointList{{0, 0}, {3, 0}}));
}

TEST(RotatePolygon, ListWithoutAreaTurnsAboutTheCentreOfItsBounds) {
    // Collinear points have no centroid; the turn must still be about a defined point.
    const POINT line[] = {{0, 0}, {10, 0}, {20, 0}};
    EXPECT_EQ(Take(RotatePolygon(line, 3, nullptr, kHalfPi), 3),
              (PointList{{10, -10}, {10, 0}, {10, 10}}));
    // The result is 1 although no centroid is stored, so the result alone does not tell a caller
    // that cx and cy were set. The value 77 makes a write visible.
    LONG cx = 77, cy = 77;
    EXPECT_EQ(PolygonCentroid(line, 3, &cx, &cy), 1);
    EXPECT_EQ(cx, 77);  // left unwritten
    EXPECT_EQ(cy, 77);
}

TEST(PolygonCentroid, TruncatesTowardZeroAndHandlesWideSums) {
    const POINT tri[] = {{0, 0}, {10, 0}, {0, 10}};
    LONG cx = 0, cy = 0;
    EXPECT_EQ(PolygonCentroid(tri, 3, &cx, &cy), 1);
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 3);
    // The midpoint is (-1.5, 2.5). Truncation gives -1 and 2, whereas rounding down would give -2
    // for x.
    const POINT pair[] = {{-3, 0}, {0, 5}};
    PolygonCentroid(pair, 2, &cx, &cy);
    EXPECT_EQ(cx, -1);
    EXPECT_EQ(cy, 2);
    // Products of large coordinates exceed 64 bits once weighted.
    const POINT big[] = {{-2000000000, -2000000000},
                         {2000000000, -2000000000},
                         {2000000000, 2000000000},
                         {-2000000000, 2000000000}};
    // A single edge's cross product is 8e18, which still fits in a signed 64-bit integer, but the
    // four add up to 3.2e19, twice the area, even before the weighting by coordinates.
    PolygonCentroid(big, 4, &cx, &cy);
    EXPECT_EQ(cx, 0);
    EXPECT_EQ(cy, 0);
    EXPECT_EQ(PolygonCentroid(nullptr, 3, &cx, &cy), 0);
}

// The order is top-left, bottom-left, bottom-right, top-right. A null centre is accepted at angle
// 0, and the count is stored through the last argument.
TEST(RotateRectCorners, ListsCornersInOrderAndStoresFour) {
    int n = 0;
    EXPECT_EQ(Take(RotateRectCorners(0, 0, 10, 20, nullptr, 0, &n), 4),
              (PointList{{0, 0}, {0, 20}, {10, 20}, {10, 0}}));
    EXPECT_EQ(n, 4);
}

TEST(RotateRectBounds, TurnsAboutTheCentreAndLeavesZeroAngleAlone) {
    POINT origin{0, 0};
    SIZE size{10, 20};
    RotateRectBounds(&origin, &size, 0.0f, nullptr);
    EXPECT_EQ(origin, (POINT{0, 0}));
    EXPECT_EQ(size.cx, 10);
    const POINT centre{5, 10};
    // The box keeps its centre (5, 10) and swaps its sides, so the new origin is (5 - 20 / 2, 10 -
    // 10 / 2) = (-5, 5). Both arguments are overwritten, which is why the zero-angle call has to
    // come first.
    RotateRectBounds(&origin, &size, static_cast<float>(kHalfPi), &centre);
    EXPECT_EQ(origin, (POINT{-5, 5}));
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, 10);
}

TEST(RotatePointAroundCenter, RotatesPackedShortPointsInPlace) {
    POINTS p{10, 0};
    const POINTS c{0, 0};
    RotatePointAroundCenter(&p, &c, kHalfPi);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 10);
    // POINTS holds 16-bit coordinates, so a result outside their range is clamped. Plain narrowing
    // of -90000 would wrap to -24464 instead of -32768.
    POINTS far{30000, 0};
    const POINTS origin{-30000, 0};
    RotatePointAroundCenter(&far, &origin, std::numbers::pi);  // would land at -90000
    EXPECT_EQ(far.x, -32768);
}

// The calls share one array, so their order matters. The two flags select x and y separately, and
// with both at 0 nothing changes.
TEST(Flips, NegateAndMirrorByFlags) {
    POINT pts[] = {{1, 2}, {-3, 4}};
    NegatePointsForFlip(pts, 2, 0, 0);
    EXPECT_EQ(pts[0], (POINT{1, 2}));
    NegatePointsForFlip(pts, 2, 1, 1);
    EXPECT_EQ(pts[0], (POINT{-1, -2}));
    EXPECT_EQ(pts[1], (POINT{3, -4}));
    const POINT centre{10, 10};
    // Mirroring maps x to 2 * 10 - x: -1 becomes 21, and the second point's 3 becomes 17, which
    // the later offset turns into 18. A null centre leaves the points as they are, even with both
    // flags set.
    MirrorPointsAbout(pts, 2, &centre, 1, 0);
    EXPECT_EQ(pts[0], (POINT{21, -2}));
    MirrorPointsAbout(pts, 2, nullptr, 1, 1);
    EXPECT_EQ(pts[0], (POINT{21, -2}));
    OffsetPoints(pts, 2, 1, -1);
    EXPECT_EQ(pts[1], (POINT{18, -5}));
}

TEST(Bounds, ReportsOriginSizeAndHeight) {
    const POINT pts[] = {{5, -2}, {-1, 7}, {3, 3}};
    POINT origin;
    SIZE size;
    // The return value is the height, 7 - (-2) = 9, and the width is 5 - (-1) = 6, plain
    // differences without an extra 1. An empty list returns 0.
    EXPECT_EQ(PolygonBounds(pts, 3, &origin, &size), 9);
    EXPECT_EQ(origin, (POINT{-1, -2}));
    EXPECT_EQ(size.cx, 6);
    EXPECT_EQ(PointsMax(pts, 3), (POINT{5, 7}));
    EXPECT_EQ(PointsMin(pts, 3), (POINT{-1, -2}));
    EXPECT_EQ(PolygonBounds(pts, 0, &origin, &size), 0);
}

TEST(RectAnchorPoint, NineAnchorsAndZeroOtherwise) {
    const POINT tl{0, 0}, br{5, 5};
    // Index order: middle of the left, top, bottom and right sides, the centre, then the
    // bottom-left, bottom-right, top-left and top-right corners. The middle of 0 and 5 is
    // truncated to 2. The TransformPolygon cases below use the same numbers: 4 for the centre, 5
    // for bottom-left, 7 for top-left.
    const POINT expected[] = {{0, 2}, {2, 0}, {2, 5}, {5, 2}, {2, 2},
                              {0, 5}, {5, 5}, {0, 0}, {5, 0}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(RectAnchorPoint(i, &tl, &br), expected[i]) << i;
    EXPECT_EQ(RectAnchorPoint(9, &tl, &br), (POINT{0, 0}));
}

TEST(PointAlongLine, RoundsAndHandlesEqualPoints) {
    const POINT a{0, 0}, b{10, 10};
    EXPECT_EQ(PointAlongLine(&a, &b, 5.0f), (POINT{4, 4}));  // 3.54 each
    EXPECT_EQ(PointAlongLine(&a, &a, 5.0f), a);
    EXPECT_EQ(PointAlongLine(nullptr, &b, 5.0f), (POINT{0, 0}));
    EXPECT_DOUBLE_EQ(PointDistance(&a, &b), std::sqrt(200.0));
}

TEST(TransformPolygon, IdentityLeavesPointsUnchanged) {
    const POINT pts[] = {{10, 20}, {30, 20}, {30, 60}};
    EXPECT_EQ(Take(TransformPolygon(pts, 3, '0', 4, 1, 1, 0, 0, 0, 0, 0, nullptr, nullptr), 3),
              (PointList{{10, 20}, {30, 20}, {30, 60}}));
}

// One call of TransformPolygon on a 10 x 10 square. The anchor is the fixed point of scale and
// skew, the skews are angles in radians, and the mode decides what happens to the offset.
struct TransformCase {
    const char* name;
    char mode;
    BYTE anchor;
    float sx, sy, skewX, skewY;
    LONG offset;
    float offsetAngle;
    PointList expected;
};

TEST(TransformPolygon, ScalesSkewsAndOffsets) {
    const POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // The tangent of this angle is 0.5, so a skew shifts a point by half its distance from the
    // anchor: the corner (0, 0) moves by -2.5 and ends at -2 after truncation.
    const float half = static_cast<float>(std::atan(0.5));
    const TransformCase cases[] = {
        // Scaled about the bottom-left anchor (0, 10).
        {"scale", '0', 5, 0.5f, 0.5f, 0, 0, 0, 0, {{0, 5}, {5, 5}, {5, 10}, {0, 10}}},
        // Horizontal skew about the centre anchor (5, 5): x += (y - 5) / 2, truncated.
        {"skew", '0', 4, 1, 1, half, 0, 0, 0, {{-2, 0}, {7, 0}, {12, 10}, {2, 10}}},
        // Vertical skew: y += (x - 5) / 2.
        {"skew vertical", '0', 4, 1, 1, 0, half, 0, 0, {{0, -2}, {10, 2}, {10, 12}, {0, 7}}},
        // Offset 3 along +x turned by 90 degrees moves every point down by 3.
        {"offset",
         '0',
         7,
         1,
         1,
         0,
         0,
         3,
         static_cast<float>(kHalfPi),
         {{0, 3}, {10, 3}, {10, 13}, {0, 13}}},
        {"offset back", '1', 7, 1, 1, 0, 0, 3, 0, {{-3, 0}, {7, 0}, {7, 10}, {-3, 10}}},
        {"unknown mode", 'x', 7, 1, 1, 0, 0, 3, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}},
    };
    // Mode '0' adds the offset and '1' subtracts it. With the mode 'x' the offset of 3 is ignored,
    // but a list is still returned.
    for (const TransformCase& c : cases) {
        EXPECT_EQ(Take(TransformPolygon(pts, 4, c.mode, c.anchor, c.sx, c.sy, c.skewX, c.skewY,
                                        c.offset, c.offsetAngle, 0, nullptr, nullptr),
                       4),
                  c.expected)
            << c.name;
    }
}

}  // namespace
