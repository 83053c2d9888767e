/*
 * Checks AutoShapeOutline, which maps a type number, a rectangle, adjustments and flips to a
 * polygon's corners. Tests with fixed numbers pin down coordinates and also their order, since the
 * lists are compared element by element. Table-driven sweeps then check corner counts and that the
 * corners stay within the rectangle, over many sizes and flips. Two kinds of failure are told
 * apart: an unknown type leaves the count alone, while a known type without a figure sets it to 0.
 * The returned array is the caller's to free.
 */
#include "auto_shape_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "point_list_testing.h"

namespace {

// Wraps the call for comparisons by value. The count starts at 0 because an unknown type does not
// write it, so Take then receives a null pointer together with 0 points. An empty adjust vector
// passes a count of 0, which selects the type's defaults.
PointList Outline(BYTE type, RECT r, std::vector<float> adjust, BYTE flipH = 0, BYTE flipV = 0,
                  const SIZE* ref = nullptr) {
    int n = 0;
    POINT* p = AutoShapeOutline(type, r, static_cast<int>(adjust.size()), adjust.data(), flipH,
                                flipV, &n, ref);
    return Take(p, n);
}

const RECT kWide{1000, 2000, 11000, 8000};

// The top edge starts 0.25 * 10000 = 2500 in from the left, at 3500. One flip on either axis
// reverses the slant; two flips restore the shape, including the order of its corners.
TEST(AutoShapeOutline, ParallelogramAndItsFlips) {
    EXPECT_EQ(Outline(2, kWide, {0.25f}),
              (PointList{{3500, 2000}, {11000, 2000}, {8500, 8000}, {1000, 8000}}));
    const PointList oneFlip{{1000, 2000}, {8500, 2000}, {11000, 8000}, {3500, 8000}};
    EXPECT_EQ(Outline(2, kWide, {0.25f}, 1, 0), oneFlip);
    EXPECT_EQ(Outline(2, kWide, {0.25f}, 0, 1), oneFlip);
    EXPECT_EQ(Outline(2, kWide, {0.25f}, 1, 1), Outline(2, kWide, {0.25f}));
}

// The inset is a fraction of the smaller side, 0.25 * 6000 = 1500. In the 10000 by 3000 reference
// it is 0.25 * 3000 = 750, which stays 750 across (scale 1) and becomes 1500 down (scale 2).
TEST(AutoShapeOutline, OctagonInsetsFollowTheReferenceSize) {
    EXPECT_EQ(Outline(6, kWide, {0.25f}), (PointList{{2500, 2000},
                                                     {9500, 2000},
                                                     {11000, 3500},
                                                     {11000, 6500},
                                                     {9500, 8000},
                                                     {2500, 8000},
                                                     {1000, 6500},
                                                     {1000, 3500}}));
    const SIZE ref{10000, 3000};
    EXPECT_EQ(Outline(6, kWide, {0.25f}, 0, 0, &ref), (PointList{{1750, 2000},
                                                                 {10250, 2000},
                                                                 {11000, 3500},
                                                                 {11000, 6500},
                                                                 {10250, 8000},
                                                                 {1750, 8000},
                                                                 {1000, 6500},
                                                                 {1000, 3500}}));
    // The plus follows the same rule: its third corner is the inner one at the upper right, 11000
    // - 750 and 2000 + 1500.
    const PointList plus = Outline(11, kWide, {0.25f}, 0, 0, &ref);
    ASSERT_EQ(plus.size(), 12u);
    EXPECT_EQ(plus[2], (POINT{10250, 3500}));
}

TEST(AutoShapeOutline, ZeroReferenceSizeGivesNoFigure) {
    // One zero side is enough to rule out the scaling, even though the height is usable.
    const SIZE zero{0, 3000};
    int n = 99;
    const float a0 = 0.25f;
    EXPECT_EQ(AutoShapeOutline(6, kWide, 1, &a0, 0, 0, &n, &zero), nullptr);
    // The count was 99 before the call, so the 0 must have been written by it.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(AutoShapeOutline(11, kWide, 1, &a0, 0, 0, &n, &zero), nullptr);
    EXPECT_EQ(AutoShapeOutline(91, kWide, 1, &a0, 0, 0, &n, &zero), nullptr);
}

// The pair u, v gives the tail's tip as fractions of the rectangle, taken before the flips.
struct CalloutCaseAutoShapeOutline {
    const char* name;
    float u, v;
    BYTE flipH, flipV;
    PointList expected;
};

// The tip (-0.2, 1.4) lands at (-200, 840), 200 beyond the left edge but 240 below the bottom, and
// the bottom edge gets the tail. On the horizontal edges the second half's roots are the first
// half's moved by hw, 167 and 418 becoming 667 and 918. On the vertical edges they are mirrored,
// 100 and 251 becoming 500 and 349. A tip inside, on an edge line or exactly at an edge's middle
// leaves four corners and no tail.
TEST(AutoShapeOutline, RectangularCalloutPlacesTheTailOnTheNearestEdge) {
    // (0,0,1000,600): hw 500, hh 300; p1 167, p2 418, q1 100, q2 251.
    const RECT r{0, 0, 1000, 600};
    const CalloutCaseAutoShapeOutline cases[] = {
        {"bottom, first half",
         -0.2f,
         1.4f,
         0,
         0,
         {{0, 0}, {1000, 0}, {1000, 600}, {418, 600}, {-200, 840}, {167, 600}, {0, 600}}},
        {"bottom, second half after flipH",
         -0.2f,
         1.4f,
         1,
         0,
         {{0, 0}, {1000, 0}, {1000, 600}, {918, 600}, {1200, 840}, {667, 600}, {0, 600}}},
        {"left, second half",
         -0.5f,
         0.7f,
         0,
         0,
         {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}, {0, 500}, {-500, 420}, {0, 349}}},
        {"top, first half",
         0.2f,
         -0.5f,
         0,
         0,
         {{0, 0}, {167, 0}, {200, -300}, {418, 0}, {1000, 0}, {1000, 600}, {0, 600}}},
        {"top via flipV",
         0.2f,
         1.5f,
         0,
         1,
         {{0, 0}, {167, 0}, {200, -300}, {418, 0}, {1000, 0}, {1000, 600}, {0, 600}}},
        {"right, first half",
         1.5f,
         0.2f,
         0,
         0,
         {{0, 0}, {1000, 0}, {1000, 100}, {1500, 120}, {1000, 251}, {1000, 600}, {0, 600}}},
        {"right, second half",
         1.5f,
         0.8f,
         0,
         0,
         {{0, 0}, {1000, 0}, {1000, 349}, {1500, 480}, {1000, 500}, {1000, 600}, {0, 600}}},
        {"edge middle", 0.5f, 1.3f, 0, 0, {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}}},
        {"inside", 0.3f, 0.4f, 0, 0, {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}}},
        {"on the edge line", 0.3f, 1.0f, 0, 0, {{0, 0}, {1000, 0}, {1000, 600}, {0, 600}}},
    };
    for (const CalloutCaseAutoShapeOutline& c : cases)
        EXPECT_EQ(Outline(105, r, {c.u, c.v}, c.flipH, c.flipV), c.expected) << c.name;
}

// The list includes both ends of the BYTE range and the direct neighbours of 105, which is a known
// type.
TEST(AutoShapeOutline, UnknownTypesReturnNullAndLeaveTheCountAlone) {
    for (BYTE type : {0, 1, 5, 9, 13, 41, 97, 104, 106, 255}) {
        int n = 42;
        EXPECT_EQ(AutoShapeOutline(type, kWide, 0, nullptr, 0, 0, &n, nullptr), nullptr)
            << int{type};
        EXPECT_EQ(n, 42);
    }
}

// Halving 11 by 9 gives (5, 4). Mirroring that point would give (6, 5), so the expected lists
// require the centre to be kept as it is when flipped.
TEST(AutoShapeOutline, OddWidthKeepsTheCentreRoundedDown) {
    const RECT odd{0, 0, 11, 9};
    EXPECT_EQ(Outline(4, odd, {}), (PointList{{5, 0}, {0, 4}, {5, 9}, {11, 4}}));
    EXPECT_EQ(Outline(4, odd, {}, 1, 1), (PointList{{5, 0}, {0, 4}, {5, 9}, {11, 4}}));
    EXPECT_EQ(Outline(81, odd, {}, 0, 1), (PointList{{0, 0}, {11, 0}, {5, 9}}));
}

struct FlipCase {
    BYTE type;
    BYTE flipH, flipV;
    PointList expected;
};

// Flipping type 7 moves its apex from x 25 to 100 - 25 = 75, but the corners are not simply
// mirrored in place: the list is put into a new order. Type 3 is symmetrical from left to right,
// so flipH makes no difference to it.
TEST(AutoShapeOutline, FlipsReorderTheMirroredCorners) {
    const RECT r{0, 0, 100, 50};
    const FlipCase cases[] = {
        {7, 0, 0, {{25, 0}, {100, 50}, {0, 50}}},
        {7, 1, 0, {{75, 0}, {100, 50}, {0, 50}}},
        {7, 1, 1, {{0, 0}, {100, 0}, {75, 50}}},
        {8, 1, 0, {{0, 50}, {100, 50}, {100, 0}}},
        {8, 0, 1, {{0, 0}, {0, 50}, {100, 0}}},
        {8, 1, 1, {{0, 0}, {100, 50}, {100, 0}}},
        {3, 0, 1, {{25, 0}, {75, 0}, {100, 50}, {0, 50}}},
        {3, 1, 1, {{25, 0}, {75, 0}, {100, 50}, {0, 50}}},
        {12, 0, 1, {{19, 0}, {81, 0}, {100, 31}, {50, 50}, {0, 31}}},
        {12, 1, 0, {{50, 0}, {100, 19}, {81, 50}, {19, 50}, {0, 19}}},
        {71, 1, 1, {{0, 0}, {100, 0}, {100, 40}, {0, 50}}},
        {75, 0, 1, {{0, 0}, {100, 0}, {100, 50}, {20, 50}, {0, 40}}},
    };
    for (const FlipCase& c : cases)
        EXPECT_EQ(Outline(c.type, r, {0.25f}, c.flipH, c.flipV), c.expected)
            << int{c.type} << " flipH " << int{c.flipH} << " flipV " << int{c.flipV};
}

// Defaults fill in value by value, so a single stored 0.5 for type 33 is still joined by the
// default 0.25 for the second.
TEST(AutoShapeOutline, MissingAdjustmentsTakeTheTypeDefaults) {
    const RECT r{0, 0, 1000, 800};
    EXPECT_EQ(Outline(33, r, {}), Outline(33, r, {0.75f, 0.25f}));
    EXPECT_EQ(Outline(33, r, {0.5f}), Outline(33, r, {0.5f, 0.25f}));
    EXPECT_EQ(Outline(105, r, {}), Outline(105, r, {0.0625f, 1.2f}));
    // A stored count beyond the values any shape reads is harmless.
    const float many[12] = {0.3f, 0.2f, 0.1f};
    // The array has 12 entries of which the last nine are zero, and type 39 has to give the same
    // outline as with three values.
    int n = 0;
    EXPECT_EQ(Take(AutoShapeOutline(39, r, 12, many, 0, 0, &n, nullptr), n),
              Outline(39, r, {0.3f, 0.2f, 0.1f}));
}

// Every type of the dispatch table with its corner count.
struct TypeCount {
    BYTE type;
    int count;
};
constexpr TypeCount kTypes[] = {
    {2, 4},   {3, 4},   {4, 4},   {6, 8},   {7, 3},   {8, 3},   {10, 6},  {11, 12}, {12, 5},
    {22, 11}, {33, 7},  {34, 7},  {35, 7},  {36, 7},  {37, 10}, {38, 10}, {39, 24}, {40, 17},
    {43, 12}, {44, 9},  {50, 8},  {51, 5},  {52, 6},  {53, 11}, {54, 11}, {55, 11}, {56, 11},
    {57, 18}, {58, 18}, {59, 32}, {63, 4},  {64, 4},  {70, 6},  {71, 4},  {72, 4},  {74, 5},
    {75, 5},  {79, 6},  {81, 3},  {82, 3},  {89, 24}, {90, 28}, {91, 8},  {92, 10}, {93, 16},
    {94, 32}, {95, 48}, {96, 64}, {105, 7},
};

// Besides an ordinary size these are odd sides with a negative origin, a tall strip one unit wide,
// an empty box, a single unit and a very flat box. They bring out rounding and division by a zero
// side.
const RECT kSizes[] = {{0, 0, 1000, 600}, {-500, -300, 501, 301}, {10, 20, 11, 1020},
                       {7, 7, 7, 7},      {0, 0, 1, 1},           {-20000, 5, 20001, 9}};

// Points on the border count as inside. An empty list also passes, so callers first make sure that
// there are points.
bool Inside(const PointList& pts, const RECT& r) {
    for (const POINT& p : pts)
        if (p.x < r.left || p.x > r.right || p.y < r.top || p.y > r.bottom) return false;
    return true;
}

TEST(AutoShapeOutline, EveryTypeProducesItsFullOutlineForEverySizeAndFlip) {
    for (const TypeCount& t : kTypes)
        for (const RECT& r : kSizes)
            for (int flips = 0; flips < 4; ++flips) {
                // No real count is -1, so a call that left the count unwritten would fail the
                // comparison below.
                int n = -1;
                POINT* p =
                    AutoShapeOutline(t.type, r, 0, nullptr, flips & 1, flips >> 1, &n, nullptr);
                if (t.type == 91 && r.left == r.right && r.top == r.bottom) {
                    // The four-point star divides by the diagonal: no figure for an empty box.
                    EXPECT_EQ(p, nullptr);
                    EXPECT_EQ(n, 0);
                    continue;
                }
                ASSERT_NE(p, nullptr) << int{t.type};
                // The callout has 7 corners with its tail and 4 without. On the empty box the
                // tail's tip falls on the box itself, so no tail is drawn.
                EXPECT_TRUE(n == t.count || (t.type == 105 && n == 4)) << int{t.type} << " " << n;
                const PointList pts = Take(p, n);
                // With the default adjustments only the callout's tail leaves the rectangle.
                if (t.type != 105) {
                    // The default callout tip lies at 1.2 of the height, below the rectangle,
                    // which is why type 105 is left out.
                    EXPECT_TRUE(Inside(pts, r)) << int{t.type} << " flips " << flips;
                }
            }
}

TEST(AutoShapeOutline, BoundedShapesStayInsideForAdjustmentsInRange) {
    // Types whose corners are all fractions within the rectangle for adjustments in [0, 0.5].
    const BYTE bounded[] = {2,  3,  6,  7,  10, 11, 33, 34, 35, 36, 37, 38, 39, 50,
                            51, 52, 53, 54, 55, 56, 57, 58, 59, 91, 93, 94, 95, 96};
    // A fixed seed repeats the same numbers on each run with the same library, so a failing round
    // can be reproduced.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> fraction(0.0f, 0.5f);
    std::uniform_int_distribution<int> coord(-30000, 30000), extent(0, 40000);
    for (int round = 0; round < 200; ++round) {
        const LONG l = coord(rng), t = coord(rng);
        // Extents start at 0, so right and bottom never fall below left and top. Braced
        // initialisers are evaluated left to right, which keeps the order of the random draws
        // fixed.
        const RECT r{l, t, l + extent(rng), t + extent(rng)};
        const std::vector<float> a{fraction(rng), fraction(rng), fraction(rng), fraction(rng)};
        // Adding 1 keeps both sides above 0, since a zero reference size yields no figure and
        // would trip the check for an empty outline.
        const SIZE ref{1 + extent(rng), 1 + extent(rng)};
        for (BYTE type : bounded)
            for (int flips = 0; flips < 4; ++flips) {
                // Odd rounds use the reference size and even rounds go without it.
                const PointList pts =
                    Outline(type, r, a, flips & 1, flips >> 1, round % 2 ? &ref : nullptr);
                ASSERT_FALSE(pts.empty()) << int{type};
                EXPECT_TRUE(Inside(pts, r)) << int{type} << " round " << round;
            }
    }
}

}  // namespace

namespace {

TEST(AutoShapeOutline, HostileAdjustmentsAndRectanglesStayDefined) {
    // Values a document or peer may hand over: huge, infinite and undefined fractions in
    // rectangles up to the full coordinate range. Sanitizers watch for overflow.
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> hostile[] = {
        {1e30f, -1e30f, 3e9f, -3e9f},
        {inf, -inf, inf, -inf},
        {std::nanf(""), std::nanf(""), std::nanf(""), std::nanf("")}};
    const RECT rects[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {0, 0, 1000, 600}};
    const SIZE ref{1, INT32_MAX};
    for (const TypeCount& t : kTypes)
        for (const std::vector<float>& a : hostile)
            for (const RECT& r : rects) {
                // The outcome is not looked at, and free accepts the null pointer of a call that
                // gives no figure. One call combines a horizontal flip with the reference size,
                // the other a vertical flip without it.
                int n = 0;
                std::free(AutoShapeOutline(t.type, r, static_cast<int>(a.size()), a.data(), 1, 0,
                                           &n, &ref));
                std::free(AutoShapeOutline(t.type, r, static_cast<int>(a.size()), a.data(), 0, 1,
                                           &n, nullptr));
            }
}

}  // namespace
