/*
 * Checks parallel offsets of segments, polylines and closed outlines, together with the
 * intersection, point search and rotation helpers. The y axis points down, and a positive distance
 * moves to the left of the direction of travel, so a segment running right moves up. Offsetting
 * keeps the number of points, and input without any direction gives null. Lists returned by the
 * functions are owned by the caller and freed through Take, while the intersection and search
 * helpers write into storage that the caller supplies.
 */
#include "polyline_offset.h"

#include <gtest/gtest.h>

#include "point_list_testing.h"

namespace {

TEST(OffsetSegment, MovesLeftOfTheDirectionForPositiveDistances) {
    const POINT a{0, 0}, b{10, 0};
    EXPECT_EQ(Take(OffsetSegment(&a, &b, 2.0f), 2), (PointList{{0, -2}, {10, -2}}));
    EXPECT_EQ(Take(OffsetSegment(&a, &b, -2.0f), 2), (PointList{{0, 2}, {10, 2}}));
    // Two equal points have no direction and so no side to move to, which gives null rather than
    // an unmoved copy.
    EXPECT_EQ(OffsetSegment(&a, &a, 2.0f), nullptr);
    EXPECT_EQ(OffsetSegment(nullptr, &b, 2.0f), nullptr);
}

// Shared by the polyline and polygon tests; the sign of the distance selects the side.
struct OffsetCase {
    const char* name;
    PointList input;
    float distance;
    PointList expected;
};

// In the L shape a distance of -1 moves to the right of travel: the first leg drops to y = 1, the
// second shifts to x = 9, and the corner is where these lines meet, (9, 1). Repeated points are
// not removed; each copy gets the same offset position, so indices in the output still match those
// of the input.
TEST(OffsetPolyline, MitresCornersAndAbsorbsRepeatedPoints) {
    const OffsetCase cases[] = {
        {"L shape", {{0, 0}, {10, 0}, {10, 10}}, -1, {{0, 1}, {9, 1}, {9, 10}}},
        {"repeated start", {{0, 0}, {0, 0}, {10, 0}}, 1, {{0, -1}, {0, -1}, {10, -1}}},
        {"repeated end", {{0, 0}, {10, 0}, {10, 0}}, 1, {{0, -1}, {10, -1}, {10, -1}}},
        {"repeated corner",
         {{0, 0}, {10, 0}, {10, 0}, {10, 10}},
         -1,
         {{0, 1}, {9, 1}, {9, 1}, {9, 10}}},
        {"straight run", {{0, 0}, {5, 0}, {10, 0}}, 2, {{0, -2}, {5, -2}, {10, -2}}},
        // A U-turn: both offsets are vertical and share the height 0, where the corner lands.
        {"u-turn", {{0, 0}, {0, 10}, {0, 0}}, 1, {{1, 0}, {1, 0}, {-1, 0}}},
    };
    for (const OffsetCase& c : cases) {
        // Starting at -1 shows that the function stores the count itself.
        int n = -1;
        EXPECT_EQ(
            Take(OffsetPolyline(c.input.data(), static_cast<int>(c.input.size()), c.distance, &n),
                 n),
            c.expected)
            << c.name;
        EXPECT_EQ(n, static_cast<int>(c.input.size())) << c.name;
    }
}

TEST(OffsetPolyline, AllEqualOrMissingPointsGiveNull) {
    const POINT same[] = {{3, 3}, {3, 3}, {3, 3}};
    // The value 7 shows that a failing call resets the count to 0.
    int n = 7;
    EXPECT_EQ(OffsetPolyline(same, 3, 1, &n), nullptr);
    EXPECT_EQ(OffsetPolyline(nullptr, 3, 1, &n), nullptr);
    EXPECT_EQ(n, 0);
}

// Unlike in a polyline, the first and last corners are mitred too, using the side that joins them.
// When the input repeats its first point at the end, both copies come out equal, so a closed
// outline stays closed.
TEST(OffsetPolygon, OffsetsEveryCornerOfAClosedOutline) {
    const OffsetCase cases[] = {
        // Clockwise on the page; a negative distance moves inwards.
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, -1, {{1, 1}, {9, 1}, {9, 9}, {1, 9}}},
        {"square closed",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         -1,
         {{1, 1}, {9, 1}, {9, 9}, {1, 9}, {1, 1}}},
        {"outwards",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         2,
         {{-2, -2}, {12, -2}, {12, 12}, {-2, 12}}},
        {"repeated first",
         {{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 10}},
         -1,
         {{1, 1}, {1, 1}, {9, 1}, {9, 9}, {1, 9}}},
    };
    for (const OffsetCase& c : cases) {
        int n = 0;
        EXPECT_EQ(
            Take(OffsetPolygon(c.input.data(), static_cast<int>(c.input.size()), c.distance, &n),
                 n),
            c.expected)
            << c.name;
    }
    const POINT same[] = {{3, 3}, {3, 3}};
    int n = 0;
    EXPECT_EQ(OffsetPolygon(same, 2, 1, &n), nullptr);
}

// Two lines, each given by two points, with the expected result flag and meeting point.
struct IntersectionCase {
    const char* name;
    POINT p1, p2, p3, p4;
    int found;
    POINT expected;
};

// The lines extend past the given points: the identical case has separate stretches, (0, 0)-(10,
// 10) and (20, 20)-(30, 30), and still reports a hit at p2. Vertical lines at x = 3 and x = 7 are
// compared by the heights of their ends: the shared height 5 gives p1, 9 gives p2, and no shared
// height gives 0.
TEST(LineIntersection, CoversVerticalParallelAndIdenticalLines) {
    const IntersectionCase cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, {5, 5}},
        {"second vertical", {0, 0}, {10, 5}, {4, -3}, {4, 9}, 1, {4, 2}},
        {"first vertical", {4, -3}, {4, 9}, {0, 0}, {10, 5}, 1, {4, 2}},
        {"second is a point", {0, 0}, {10, 5}, {4, 4}, {4, 4}, 0, {0, 0}},
        {"parallel", {0, 0}, {10, 0}, {0, 5}, {10, 5}, 0, {0, 0}},
        {"identical", {0, 0}, {10, 10}, {20, 20}, {30, 30}, 1, {10, 10}},
        {"vertical meeting at p1", {3, 5}, {3, 9}, {7, 5}, {7, 0}, 1, {3, 5}},
        {"vertical meeting at p2", {3, 5}, {3, 9}, {7, 9}, {7, 0}, 1, {3, 9}},
        {"vertical apart", {3, 5}, {3, 9}, {7, 1}, {7, 2}, 0, {0, 0}},
    };
    for (const IntersectionCase& c : cases) {
        // The start value (-1, -1) shows that a miss leaves the output unwritten.
        POINT out{-1, -1};
        EXPECT_EQ(LineIntersection(&c.p1, &c.p2, &c.p3, &c.p4, &out), c.found) << c.name;
        if (c.found)
            EXPECT_EQ(out, c.expected) << c.name;
        else
            EXPECT_EQ(out, (POINT{-1, -1})) << c.name;
    }
}

// The ellipse is a circle of radius 5 about (5, 5). The two hits come out by rising x whichever
// way the line runs, as the call with swapped ends shows. A line touching the top gives one point,
// and a flat ellipse or a line of two equal points gives none.
TEST(LineEllipseIntersection, OrdersByXAndFindsTangents) {
    POINT out[2];
    const POINT a{-5, 5}, b{20, 5};
    ASSERT_EQ(LineEllipseIntersection(0, 0, 10, 10, &a, &b, out), 2);
    EXPECT_EQ(out[0], (POINT{0, 5}));
    EXPECT_EQ(out[1], (POINT{10, 5}));
    ASSERT_EQ(IntersectLineEllipse(0, 0, 10, 10, &b, &a, out), 2);
    EXPECT_EQ(out[0], (POINT{0, 5}));
    const POINT t1{0, 0}, t2{10, 0};
    ASSERT_EQ(LineEllipseIntersection(0, 0, 10, 10, &t1, &t2, out), 1);
    EXPECT_EQ(out[0], (POINT{5, 0}));
    const POINT m1{0, -3}, m2{10, -3};
    EXPECT_EQ(LineEllipseIntersection(0, 0, 10, 10, &m1, &m2, out), 0);
    EXPECT_EQ(LineEllipseIntersection(0, 0, 0, 10, &a, &b, out), 0);  // flat ellipse
    EXPECT_EQ(LineEllipseIntersection(0, 0, 10, 10, &a, &a, out), 0);
}

// With 1 the scan starts at the first point, with 0 at the last, and it stops at the first point
// that differs from the starting one. From either end of this list that is index 2. A result of 0
// is ambiguous: it can be the index found by a backward scan, or mean that no point differs.
TEST(NextDistinctPoint, ScansFromEitherEnd) {
    const POINT pts[] = {{1, 1}, {1, 1}, {2, 2}, {3, 3}, {3, 3}};
    POINT out{};
    EXPECT_EQ(NextDistinctPoint(pts, 5, &out, 1), 2);
    EXPECT_EQ(out, (POINT{2, 2}));
    EXPECT_EQ(FindNeighbourPoint(pts, 5, &out, 0), 2);
    const POINT two[] = {{4, 4}, {5, 5}};
    EXPECT_EQ(NextDistinctPoint(two, 2, &out, 0), 0);
    EXPECT_EQ(out, (POINT{4, 4}));  // index 0 is that point
    const POINT same[] = {{1, 1}, {1, 1}};
    EXPECT_EQ(NextDistinctPoint(same, 2, &out, 1), 0);
    EXPECT_EQ(NextDistinctPoint(pts, 1, &out, 1), 0);
}

// The template is drawn along +x. The line from a to b points along +y, a quarter turn, so (10, 0)
// becomes (0, 10) and (0, 5) becomes (-5, 0). When a equals b there is no direction, and an
// unturned copy comes back.
TEST(RotatePointsToDirection, TurnsATemplateOntoALineEnd) {
    const POINT head[] = {{10, 0}, {0, 5}};
    const POINT origin{0, 0}, a{0, 0}, b{0, 7};
    EXPECT_EQ(Take(RotatePointsToDirection(head, 2, &origin, &a, &b), 2),
              (PointList{{0, 10}, {-5, 0}}));
    EXPECT_EQ(Take(RotateToDirection(head, 2, &origin, &a, &a), 2), (PointList{{10, 0}, {0, 5}}));
    EXPECT_EQ(RotatePointsToDirection(head, 2, nullptr, &a, &b), nullptr);
}

}  // namespace
