/*
 * Checks arrowhead geometry on two levels. ArrowheadFigure returns plain points, laid out as if
 * the line came in from the left, and these are compared directly. DrawArrowhead draws into the
 * device context of an EmfTrace, and the figures recorded there are read back from what Finish
 * returns. Polygons come back turned to the line, while ellipses come back as upright boxes.
 */
#include "arrowheads.h"

#include <gtest/gtest.h>

#include "emf_trace.h"
#include "point_list_testing.h"

namespace {

TEST(Arrowheads, FiguresBeforeTurning) {
    const POINT tip{100, 50};
    // The fields run style, length, width, pen, but ArrowheadFigure takes the pen first. Style 2
    // shows the scaling: with pen 3, length class 3 gives 15 units (85 to 100) and width class 1
    // gives 6 (47 to 53). Style 6 yields two opposite corners of a box instead of an outline.
    struct Case {
        int style, length, width, pen;
        PointList figure;
    } cases[] = {
        {2, 3, 1, 3, {{85, 47}, {85, 53}, {100, 50}}},
        {4, 1, 1, 3, {{94, 47}, {96, 50}, {94, 53}, {100, 50}}},
        {5, 2, 2, 3, {{96, 50}, {100, 54}, {104, 50}, {100, 46}}},
        {6, 1, 3, 4, {{96, 40}, {104, 60}}},
        {8, 0, 10, 0, {{90, 45}, {90, 55}, {100, 55}, {100, 45}}},
        {11, 0, 10, 0, {{90, 45}, {90, 55}, {100, 50}, {83, 45}, {83, 55}, {93, 50}}},
        {17, 0, 10, 0, {{90, 50}, {95, 55}, {100, 50}, {95, 45}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrowheadFigure(tip, c.pen, c.style, c.length, c.width), c.figure) << c.style;
    // Vertex counts of the rounded and curved figures.
    EXPECT_EQ(ArrowheadFigure(tip, 0, 12, 0, 20).size(), 23u);
    EXPECT_EQ(ArrowheadFigure(tip, 0, 15, 0, 20).size(), 23u);
    EXPECT_EQ(ArrowheadFigure(tip, 0, 14, 0, 20).size(), 24u);
    EXPECT_EQ(ArrowheadFigure(tip, 0, 18, 0, 20).size(), 22u);
}

TEST(Arrowheads, RefusesStylesAndClassesOutsideTheirTables) {
    const POINT tip{0, 0};
    // Style 5 fails on length class 0 and style 2 on width class 4, so both classes are covered
    // besides the style itself.
    struct Case {
        int style, length, width;
    } refused[] = {{1, 1, 1}, {19, 1, 1}, {5, 0, 1}, {2, 1, 4}, {-2, 1, 1}};
    for (const Case& c : refused) {
        EXPECT_TRUE(ArrowheadFigure(tip, 3, c.style, c.length, c.width).empty()) << c.style;
        EmfTrace trace;
        // A refusal has to show twice, as the result 0 and as a recording without figures.
        EXPECT_EQ(DrawArrowhead(trace.dc, -10, 0, 0, 0, 3, nullptr, c.style, c.length, c.width), 0);
        EXPECT_TRUE(EmfTrace::Figures(trace.Finish()).empty());
    }
}

TEST(Arrowheads, OvalIsDrawnWithAClassOutsideTheTable) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    // For the oval, a class outside the table counts as an extent of 0. Length 0 with width 2
    // gives a box from x 100 to 100 and y 46 to 54.
    struct Case {
        int length, width;
        RECT box;
    } cases[] = {{0, 2, {100, 46, 100, 54}}, {2, 7, {96, 50, 104, 50}}, {0, 0, {100, 50, 100, 50}}};
    for (const Case& c : cases) {
        EmfTrace trace;
        EXPECT_EQ(DrawArrowhead(trace.dc, 0, 50, 100, 50, 3, brush, kArrowOval, c.length, c.width), 1);
        const auto figures = EmfTrace::Figures(trace.Finish());
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].type, DWORD(EMR_ELLIPSE));
        EXPECT_EQ(figures[0].box, c.box) << c.length << "/" << c.width;
    }
    DeleteObject(brush);
}

TEST(Arrowheads, TurnsToTheLineDirection) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    // The offsets from the tip are rotated. For a line from above, the corner at (-15, -3) becomes
    // (3, -15) and lands on (103, 35).
    struct Case {
        POINT reference;
        PointList drawn;
    } cases[] = {
        {{0, 50}, {{85, 47}, {85, 53}, {100, 50}}},     // from the left
        {{100, 0}, {{103, 35}, {97, 35}, {100, 50}}},   // from above
        {{200, 50}, {{115, 53}, {115, 47}, {100, 50}}}, // from the right
    };
    for (const Case& c : cases) {
        EmfTrace trace;
        EXPECT_EQ(DrawArrowhead(trace.dc, c.reference.x, c.reference.y, 100, 50, 3, brush, 2, 3, 1), 1);
        const auto figures = EmfTrace::Figures(trace.Finish());
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].type, DWORD(EMR_POLYGON));
        EXPECT_EQ(figures[0].points, c.drawn);
    }
    DeleteObject(brush);
}

TEST(Arrowheads, EllipsesAreNotTurned) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 0));
    {
        EmfTrace trace;
        EXPECT_EQ(DrawArrowhead(trace.dc, 0, 0, 100, 100, 3, brush, 6, 2, 2), 1);
        const auto figures = EmfTrace::Figures(trace.Finish());
        ASSERT_EQ(figures.size(), 1u);
        EXPECT_EQ(figures[0].type, DWORD(EMR_ELLIPSE));
        // The line runs diagonally, yet the box stays upright, 4 units to each side of the tip.
        EXPECT_EQ(figures[0].box, (RECT{96, 96, 104, 104}));
    }
    {
        // Style 16 with the reference on the tip has no direction: nothing, yet success.
        EmfTrace trace;
        EXPECT_EQ(DrawArrowhead(trace.dc, 100, 100, 100, 100, 3, brush, 16, 0, 10), 1);
        EXPECT_TRUE(EmfTrace::Figures(trace.Finish()).empty());
    }
    DeleteObject(brush);
}

}  // namespace
