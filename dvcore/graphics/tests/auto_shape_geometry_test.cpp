/*
 * Checks the functions that turn a shape's rectangle, adjustment values and flips into numbers to
 * draw with: corner sizes, inset boxes, arc end points and leader lines. They share a calling
 * pattern of rectangle, adjustment count and array, two flip bytes and output pointers, and answer
 * refused input with false or null. Exact values are compared first, then default adjustments are
 * swept over odd, empty and one-unit rectangles, and finally extreme values are passed where the
 * calls merely have to return. Point and count arrays handed back belong to the caller, who
 * releases them with free.
 */
#include "auto_shape_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "point_list_testing.h"

namespace {

// The sides are 10000 and 6000, and the origin is away from zero, so a result that left out the
// left or top offset would not match.
const RECT kShape{100, 200, 10100, 6200};

struct CornerCase {
    const char* name;
    int type;
    const SIZE* ref;
    LONG width, height;
};

// A corner is twice the adjustment times the smaller side: 2 * 0.1 * 6000 = 1200. With a reference
// size it is worked out there and stretched per axis: 2 * 0.1 * 2000 = 400, times 10000 / 5000
// gives a width of 800, times 6000 / 2000 a height of 1200. Type 62 comes out 2.2 times as large
// as type 5, and type 69 takes the full height of 6000.
TEST(AutoShapeGeometry, RoundedRectangleCornersFollowTheReferenceSize) {
    const float a0 = 0.1f;
    const SIZE ref{5000, 2000};
    const CornerCase cases[] = {
        {"rounded", 5, nullptr, 1200, 1200},     {"rounded at reference", 5, &ref, 800, 1200},
        {"alternate", 62, nullptr, 2640, 2640},  {"alternate at reference", 62, &ref, 1760, 2640},
        {"terminator", 69, nullptr, 3300, 6000},
    };
    for (const CornerCase& c : cases) {
        LONG w = -1, h = -1;
        EXPECT_TRUE(RoundedRectGeometry(c.type, kShape, 1, &a0, 0, 0, &w, &h, c.ref)) << c.name;
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(h, c.height) << c.name;
    }
    // The value -1 is one no corner size would have, so the check further down can tell that
    // refused calls leave the output as it was.
    LONG w = -1, h = -1;
    EXPECT_FALSE(RoundedRectGeometry(4, kShape, 1, &a0, 0, 0, &w, &h, nullptr));
    // The stretch is a ratio to the reference size, so a reference width of 0 has no usable result
    // and is refused.
    const SIZE zero{0, 10};
    EXPECT_FALSE(RoundedRectGeometry(5, kShape, 1, &a0, 0, 0, &w, &h, &zero));
    EXPECT_EQ(w, -1);
    // Without a stored value the default corner is a sixth of the smaller side, doubled.
    EXPECT_TRUE(RoundedRectGeometry(5, kShape, 0, nullptr, 0, 0, &w, &h, nullptr));
    EXPECT_EQ(w, 2000);
}

struct CubeCase {
    BYTE flipH, flipV;
    RECT front;
};

// The depth is 0.1 * 6000 = 600 on both axes. Unflipped, the front face touches the left and
// bottom edges and gives up 600 at the top and right. flipH moves it to the right edge and flipV
// to the top edge, with its size unchanged.
TEST(AutoShapeGeometry, CubeFrontFaceMovesWithTheFlips) {
    const float a0 = 0.1f;
    const CubeCase cases[] = {{0, 0, {100, 800, 9500, 6200}},
                              {0, 1, {100, 200, 9500, 5600}},
                              {1, 0, {700, 800, 10100, 6200}},
                              {1, 1, {700, 200, 10100, 5600}}};
    for (const CubeCase& c : cases) {
        RECT front;
        LONG dx = 0, dy = 0;
        ASSERT_TRUE(CubeGeometry(kShape, 1, &a0, c.flipH, c.flipV, &front, &dx, &dy, nullptr));
        EXPECT_EQ(dx, 600);
        EXPECT_EQ(dy, 600);
        EXPECT_EQ(front, c.front);
    }
    // With the reference size the depth differs by axis: 0.1 * 2000 = 200, doubled across to 400
    // and tripled down to 600.
    const SIZE ref{5000, 2000};
    RECT front;
    LONG dx = 0, dy = 0;
    ASSERT_TRUE(CubeGeometry(kShape, 1, &a0, 0, 0, &front, &dx, &dy, &ref));
    EXPECT_EQ(dx, 400);
    EXPECT_EQ(dy, 600);
}

TEST(AutoShapeGeometry, InsetsAndSimpleSizes) {
    // Unequal sides of 100 and 200 reveal which side an adjustment is a fraction of.
    const RECT r{0, 0, 100, 200};
    const float a0 = 0.25f;
    RECT top, outer, inner;
    LONG rest = 0;
    // The can measures by height: 0.25 * 200 = 50 for the top, which leaves 150.
    ASSERT_TRUE(CanGeometry(r, 1, &a0, 0, 0, &top, &rest));
    EXPECT_EQ(top, (RECT{0, 0, 100, 50}));
    EXPECT_EQ(rest, 150);
    // The donut's inset follows each axis separately, 25 off the left and right and 50 off the top
    // and bottom.
    ASSERT_TRUE(DonutGeometry(r, 1, &a0, 0, 0, &outer, &inner));
    EXPECT_EQ(outer, r);
    EXPECT_EQ(inner, (RECT{25, 50, 75, 150}));
    LONG v = 0, w = 0, h = 0, mid = 0;
    ASSERT_TRUE(BevelGeometry(15, r, 1, &a0, 0, 0, &v));
    EXPECT_EQ(v, 25);
    ASSERT_TRUE(MoonGeometry(r, 1, &a0, 0, 0, &v));
    EXPECT_EQ(v, 25);
    // The pair's corner is doubled from the smaller side, 2 * 0.25 * 100 = 50, whereas the single
    // bracket below takes its height from the rectangle's height, 2 * 0.25 * 200 = 100.
    ASSERT_TRUE(BracketPairGeometry(r, 1, &a0, 0, 0, &w, &h, nullptr));
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 50);
    ASSERT_TRUE(BracketGeometry(29, r, 1, &a0, 0, 0, &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 100);
    // The first value sets the curve height, 2 * 0.1 * 200 = 40, and the second the middle, 0.3 *
    // 200 = 60.
    const float brace[] = {0.1f, 0.3f};
    ASSERT_TRUE(BraceGeometry(31, r, 2, brace, 0, 0, &w, &h, &mid));
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 40);
    EXPECT_EQ(mid, 60);
    // The seventh value is the one that counts here: 2 * 0.1 * 100 = 20.
    const float a6[7] = {0, 0, 0, 0, 0, 0, 0.1f};
    ASSERT_TRUE(ExtraShape228Geometry(228, r, 7, a6, 0, 0, &w, &h));
    EXPECT_EQ(w, 20);
    // A null output pointer makes the call fail instead of being written through.
    EXPECT_FALSE(CanGeometry(r, 1, &a0, 0, 0, nullptr, &rest));
}

// One flip mirrors the bar from 135 to 45 degrees, and a second flip mirrors it back.
TEST(AutoShapeGeometry, NoSymbolBarAngleDependsOnTheFlips) {
    const float a0 = 0.1f;
    RECT outer, inner;
    float angle = 0;
    const BYTE flips[][2] = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
    const float expected[] = {135.0f, 135.0f, 45.0f, 45.0f};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(
            NoSymbolGeometry(kShape, 1, &a0, flips[i][0], flips[i][1], &outer, &inner, &angle));
        EXPECT_EQ(angle, expected[i]) << i;
    }
    // This reads the result of the loop's last pass. The inset is 0.1 of each axis, 1000 across
    // and 600 down, and being symmetrical it does not depend on the flips.
    EXPECT_EQ(inner, (RECT{1100, 800, 9100, 5600}));
}

// The rectangle is the input; box is the whole ellipse the arc is cut from, and first and second
// are the points at the start and end angles.
struct ArcCase {
    const char* name;
    float start, end;
    BYTE flipH, flipV;
    RECT rect;
    RECT box;
    POINT first, second;
};

// Angle 0 lies at the right, 90 at the top and -90 at the bottom. The rectangle bounds the arc
// together with its centre, so the ellipse can be larger. From 90 to 0 the centre is the lower
// left corner (0, 800), and the ellipse spans (-1000, 0) to (1000, 1600). From -90 to 0 the arc
// also passes the left and the top, so ellipse and rectangle coincide.
TEST(AutoShapeGeometry, ArcFillsTheRectangleWithArcAndCentre) {
    // In the half case both ends lie on the centre line y = 0. The first is expected one unit
    // lower, at (10000, 1), so that the two no longer share a y.
    const ArcCase cases[] = {
        {"half, tie broken",
         0,
         180,
         0,
         0,
         {0, 0, 10000, 6000},
         {0, -6000, 10000, 6000},
         {10000, 1},
         {0, 0}},
        {"default quarter",
         -90,
         0,
         0,
         0,
         {0, 0, 1000, 800},
         {0, 0, 1000, 800},
         {500, 800},
         {1000, 400}},
        {"quarter flipped",
         -90,
         0,
         1,
         0,
         {0, 0, 1000, 800},
         {0, 0, 1000, 800},
         {500, 800},
         {0, 400}},
        {"three quarters",
         0,
         90,
         0,
         0,
         {0, 0, 1000, 800},
         {0, 0, 1000, 800},
         {1000, 400},
         {500, 0}},
        {"upper right quarter",
         90,
         0,
         0,
         0,
         {0, 0, 1000, 800},
         {-1000, 0, 1000, 1600},
         {0, 0},
         {1000, 800}},
    };
    for (const ArcCase& c : cases) {
        const float a[] = {c.start, c.end};
        RECT box;
        POINT p1, p2;
        ASSERT_TRUE(ArcGeometry(c.rect, 2, a, c.flipH, c.flipV, &box, &p1, &p2)) << c.name;
        EXPECT_EQ(box, c.box) << c.name;
        EXPECT_EQ(p1, c.first) << c.name;
        EXPECT_EQ(p2, c.second) << c.name;
    }
    // The angles differ by a full turn of 360 and therefore enclose no arc.
    const float same[] = {30, 390};
    RECT box{};
    POINT p1{}, p2{};
    EXPECT_FALSE(ArcGeometry(kShape, 2, same, 0, 0, &box, &p1, &p2));
    EXPECT_TRUE(ArcGeometry(kShape, 0, nullptr, 0, 0, &box, &p1, &p2));
    EXPECT_EQ(box, kShape);
}

struct SmileCase {
    float a0;
    BYTE flipV;
    POINT c1, c2;
    RECT mouth;
};

// At 0.82 the mouth's ellipse ends at 0.82 * 6000 = 4920, below the corners at y 4255. At 0.7 the
// ellipse reaches far below the corners and c1 and c2 swap sides, which turns the smile into a
// frown. At 0.765 the mouth is straight, signalled by an all-zero box. flipV mirrors each y, as in
// 6000 - 4255 = 1745.
TEST(AutoShapeGeometry, SmileyMouthSmilesFrownsAndStraightens) {
    const RECT r{0, 0, 6000, 6000};
    const SmileCase cases[] = {
        {0.82f, 0, {1500, 4255}, {4500, 4255}, {1018, 1080, 4982, 4920}},
        {0.7f, 0, {4500, 4954}, {1500, 4954}, {1111, 4179, 4889, 8129}},
        {0.765f, 0, {1500, 4585}, {4500, 4585}, {0, 0, 0, 0}},
        {0.82f, 1, {1500, 1745}, {4500, 1745}, {1018, 4920, 4982, 1080}},
    };
    for (const SmileCase& c : cases) {
        RECT face, left, right, mouth;
        POINT c1, c2;
        ASSERT_TRUE(
            SmileyFaceGeometry(r, 1, &c.a0, 0, c.flipV, &face, &left, &right, &mouth, &c1, &c2));
        EXPECT_EQ(face, r);
        // Mirroring keeps the order of the edges, so 1700 becomes a top of 4300 and 2300 a bottom
        // of 3700, with top greater than bottom.
        if (c.flipV) {
            EXPECT_EQ(left, (RECT{1700, 4300, 2300, 3700}));
        } else {
            EXPECT_EQ(left, (RECT{1700, 1700, 2300, 2300}));
            EXPECT_EQ(right, (RECT{3700, 1700, 4300, 2300}));
        }
        EXPECT_EQ(c1, c.c1) << c.a0;
        EXPECT_EQ(c2, c.c2) << c.a0;
        EXPECT_EQ(mouth, c.mouth) << c.a0;
    }
}

struct CalloutCase {
    int type;
    std::vector<float> a;
    RECT rect;
    std::vector<int> counts;
    PointList points;
};

// Adjustments are x, y pairs as fractions of the rectangle: 0.1 and 0.2 of 10000 by 6000 give
// (1000, 1200). The counts hold the points per polyline, and the points of all polylines follow
// one another in a single array. In the 114 and 116 cases a second polyline runs from top to
// bottom at the x of the leader's last point. The upright leader of type 109 comes out with its
// lower end first.
TEST(AutoShapeGeometry, LineCalloutLeadersAndAccentBars) {
    const RECT wide{0, 0, 10000, 6000};
    const CalloutCase cases[] = {
        {110, {0.1f, 0.2f, 0.3f, 0.4f}, wide, {2}, {{1000, 1200}, {3000, 2400}}},
        {114,
         {0.1f, 0.2f, 0.3f, 0.4f},
         wide,
         {2, 2},
         {{1000, 1200}, {3000, 2400}, {3000, 0}, {3000, 6000}}},
        {111,
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f},
         {0, 0, 10000, 5000},
         {3},
         {{1000, 1000}, {3000, 2000}, {5000, 3000}}},
        {109, {0.1f, 0.2f, 0.1f, 0.4f}, wide, {2}, {{1000, 2400}, {1000, 1200}}},
        {113, {0.1f, 0.2f, 0.3f, 0.2f}, wide, {2}, {{1000, 1200}, {3000, 1200}}},
        {121, {0.1f, 0.2f, 0.1f, 0.2f}, wide, {2}, {{1000, 1200}, {1000, 1200}}},
        {117, {0.1f, 0.2f, 0.3f, 0.4f}, wide, {2}, {{1000, 1200}, {3000, 2400}}},
        {116,
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
         wide,
         {4, 2},
         {{1000, 1200}, {3000, 2400}, {5000, 3600}, {7000, 4800}, {7000, 0}, {7000, 6000}}},
    };
    for (const CalloutCase& c : cases) {
        int* counts = nullptr;
        int polylines = 0;
        POINT* p = LineCalloutGeometry(c.type, c.rect, static_cast<int>(c.a.size()), c.a.data(), 0,
                                       0, &counts, &polylines);
        // Both checks must stop the test on failure, because polylines bounds the copy made from
        // counts just below.
        ASSERT_NE(p, nullptr) << c.type;
        ASSERT_EQ(polylines, static_cast<int>(c.counts.size())) << c.type;
        EXPECT_EQ(std::vector<int>(counts, counts + polylines), c.counts) << c.type;
        int total = 0;
        for (int n : c.counts) total += n;
        EXPECT_EQ(Take(p, total), c.points) << c.type;
        std::free(counts);
    }
    // The preset values show that a refused type writes neither output.
    int* counts = nullptr;
    int polylines = 9;
    EXPECT_EQ(LineCalloutGeometry(108, wide, 0, nullptr, 0, 0, &counts, &polylines), nullptr);
    EXPECT_EQ(polylines, 9);
    EXPECT_EQ(counts, nullptr);
}

// The first two pairs are the anchors (0, 0) and (30, 40), a segment 50 units long. The corners
// stand off at right angles to it: (8, -6) and (38, 34) are 10 units from their anchors on one
// side, (-20, 15) and (6, 58) are 25 and 30 units away on the other. The anchors themselves end
// the list.
TEST(AutoShapeGeometry, ExtraShape226BuildsOnItsAnchorSegment) {
    const float a[] = {0, 0, 0.3f, 0.4f, 0.2f, 0.1f, 0.05f, 0.1f, 0.15f};
    int n = 0;
    EXPECT_EQ(Take(ExtraShape226Geometry(RECT{0, 0, 100, 100}, 9, a, 0, 0, 0, &n), n),
              (PointList{{8, -6}, {-20, 15}, {6, 58}, {38, 34}, {0, 0}, {30, 40}}));
    // Coinciding anchors (also what missing adjustments give): no figure.
    const float flat[] = {0.3f, 0.4f, 0.3f, 0.4f, 0.2f, 0.1f, 0.05f, 0.1f, 0.15f};
    // Starting from 5 shows that the count is set to 0 along with the null result. A segment of
    // length 0 has no direction to build on.
    n = 5;
    EXPECT_EQ(ExtraShape226Geometry(RECT{0, 0, 100, 100}, 9, flat, 0, 0, 0, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ExtraShape226Geometry(RECT{0, 0, 100, 100}, 0, nullptr, 0, 0, 0, &n), nullptr);
}

// No adjustments are stored, so the defaults apply. The second rectangle has odd sides of 1001 and
// 601 and a negative origin, where halving has to round; the third has no extent at all.
TEST(AutoShapeGeometry, EveryTypeProducesItsGeometryForEverySize) {
    const RECT sizes[] = {{0, 0, 1000, 600}, {-500, -300, 501, 301}, {7, 7, 7, 7}, {0, 0, 1, 1}};
    for (const RECT& r : sizes)
        for (int flips = 0; flips < 4; ++flips) {
            // Bit 0 is the horizontal flip and bit 1 the vertical one, so 0 to 3 covers the four
            // combinations.
            const BYTE h = flips & 1, v = flips >> 1;
            LONG a = 0, b = 0, c = 0;
            RECT r1, r2, r3, r4;
            POINT p1, p2;
            float angle;
            for (int type : {5, 62, 69})
                EXPECT_TRUE(RoundedRectGeometry(type, r, 0, nullptr, h, v, &a, &b, nullptr));
            EXPECT_TRUE(ExtraShape228Geometry(228, r, 0, nullptr, h, v, &a, &b));
            EXPECT_TRUE(ArcGeometry(r, 0, nullptr, h, v, &r1, &p1, &p2));
            EXPECT_TRUE(CanGeometry(r, 0, nullptr, h, v, &r1, &a));
            EXPECT_TRUE(CubeGeometry(r, 0, nullptr, h, v, &r1, &a, &b, nullptr));
            for (int type = 125; type <= 136; ++type)
                EXPECT_TRUE(BevelGeometry(type, r, 0, nullptr, h, v, &a));
            EXPECT_TRUE(BevelGeometry(15, r, 0, nullptr, h, v, &a));
            EXPECT_TRUE(SmileyFaceGeometry(r, 0, nullptr, h, v, &r1, &r2, &r3, &r4, &p1, &p2));
            EXPECT_TRUE(DonutGeometry(r, 0, nullptr, h, v, &r1, &r2));
            EXPECT_TRUE(NoSymbolGeometry(r, 0, nullptr, h, v, &r1, &r2, &angle));
            EXPECT_TRUE(MoonGeometry(r, 0, nullptr, h, v, &a));
            EXPECT_TRUE(BracketPairGeometry(r, 0, nullptr, h, v, &a, &b, nullptr));
            for (int type : {29, 30})
                EXPECT_TRUE(BracketGeometry(type, r, 0, nullptr, h, v, &a, &b));
            for (int type : {31, 32})
                EXPECT_TRUE(BraceGeometry(type, r, 0, nullptr, h, v, &a, &b, &c));
            for (int type = 109; type <= 124; ++type) {
                int* counts = nullptr;
                int polylines = 0;
                POINT* p = LineCalloutGeometry(type, r, 0, nullptr, h, v, &counts, &polylines);
                EXPECT_NE(p, nullptr) << type;
                std::free(p);
                std::free(counts);
            }
            // The points of these two types are released unread, and free accepts null, so the
            // test demands no more than a first polyline of 3 points.
            for (int type : {227, 228}) {
                int* counts = nullptr;
                int polylines = 0;
                std::free(LineCalloutGeometry(type, r, 0, nullptr, h, v, &counts, &polylines));
                EXPECT_EQ(counts[0], 3);
                std::free(counts);
            }
        }
}

}  // namespace

namespace {

// The results are ignored. The test passes if the calls return, and a sanitizer build can report
// conversions or sums that leave their range.
TEST(AutoShapeGeometry, HostileAdjustmentsAndRectanglesStayDefined) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::nanf("");
    // In the last set the anchors of ExtraShape226Geometry, (0.5, 0.5) and (0.50001, 0.5), almost
    // coincide while the offsets are as large as 1e9, so a nearly vanishing segment has to supply
    // the direction.
    const std::vector<float> hostile[] = {
        {1e30f, -1e30f, 3e9f, -3e9f, 1e30f, -1e30f, 3e9f, -3e9f, 1e30f},
        {inf, -inf, inf, -inf, inf, -inf, inf, -inf, inf},
        {nan, nan, nan, nan, nan, nan, nan, nan, nan},
        {0.5f, 0.5f, 0.50001f, 0.5f, 1e9f, 1e9f, -1e9f, 1e9f, 1e9f}};
    // The first rectangle is 4294967295 units wide, more than a 32-bit LONG can hold, so a plain
    // right - left would overflow.
    const RECT rects[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1000, 600}};
    // The stretch goes to opposite extremes on the two axes, by dividing by 1 across and by the
    // largest LONG down.
    const SIZE ref{1, INT32_MAX};
    for (const std::vector<float>& v : hostile)
        for (const RECT& r : rects) {
            const int n = static_cast<int>(v.size());
            const float* a = v.data();
            LONG x = 0, y = 0, z = 0;
            RECT r1, r2, r3, r4;
            POINT p1, p2;
            float angle;
            RoundedRectGeometry(5, r, n, a, 0, 0, &x, &y, &ref);
            ExtraShape228Geometry(228, r, n, a, 0, 0, &x, &y);
            ArcGeometry(r, n, a, 1, 0, &r1, &p1, &p2);
            CanGeometry(r, n, a, 0, 0, &r1, &x);
            CubeGeometry(r, n, a, 1, 1, &r1, &x, &y, &ref);
            BevelGeometry(15, r, n, a, 0, 0, &x);
            SmileyFaceGeometry(r, n, a, 0, 1, &r1, &r2, &r3, &r4, &p1, &p2);
            DonutGeometry(r, n, a, 0, 0, &r1, &r2);
            NoSymbolGeometry(r, n, a, 0, 0, &r1, &r2, &angle);
            MoonGeometry(r, n, a, 0, 0, &x);
            BracketPairGeometry(r, n, a, 0, 0, &x, &y, &ref);
            BracketGeometry(29, r, n, a, 0, 0, &x, &y);
            BraceGeometry(31, r, n, a, 0, 0, &x, &y, &z);
            int* counts = nullptr;
            int polylines = 0;
            std::free(LineCalloutGeometry(116, r, n, a, 0, 0, &counts, &polylines));
            std::free(counts);
            int points = 0;
            std::free(ExtraShape226Geometry(r, n, a, 0, 0, 0, &points));
        }
}

}  // namespace
