/*
 * Records outline drawing as metafile calls and checks the pens, arrowheads and strokes it
 * produces. Tests start from a plain line made by SolidLine, change the fields under test and draw
 * into an EmfTrace; Finish then yields the calls, which are picked out by OfType or reduced to
 * figures. The order of the records is part of what is tested: heads come before the line, and the
 * strokes of a compound line come in a fixed sequence. The last test needs no trace and checks the
 * point thinning on its own.
 */
#include "outline_stroking.h"

#include <gtest/gtest.h>

#include <vector>

#include "emf_trace.h"
#include "line_attributes.h"
#include "point_list_testing.h"

namespace {

ShapeLineAttributes SolidLine(float width) {
    ShapeLineAttributes line{};
    line.dashStyle = 1;
    line.compoundStyle = 1;
    line.lineColor = RGB(0, 0, 255);
    line.patternType = kLineNone;
    line.lineWidth = width;
    line.beginArrowStyle = 1;
    line.endArrowStyle = 1;
    return line;
}

// Keeps the recorded order, which the compound line tests rely on when they index pens and
// strokes.
std::vector<EmfCall> OfType(const std::vector<EmfCall>& calls, DWORD type) {
    std::vector<EmfCall> out;
    for (const EmfCall& c : calls)
        if (c.type == type)
            out.push_back(c);
    return out;
}

const POINT kLine[] = {{0, 0}, {200, 0}};

TEST(OutlineStroking, WidthsOutsideTheRangeDrawNothing) {
    // 1584.5 lies just past the upper limit. -1.0 truncates to -1, not to 0, so it is refused
    // where -0.99 is accepted.
    for (float width : {1600.0f, 1584.5f, -1.0f}) {
        auto line = SolidLine(width);
        EmfTrace trace;
        EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 0) << width;
        EXPECT_TRUE(EmfTrace::Figures(trace.Finish()).empty());
    }
    // A width that truncates to 0, a small negative one too, is drawn one pixel wide.
    for (float width : {0.4f, -0.5f, -0.99f}) {
        auto line = SolidLine(width);
        EmfTrace trace;
        EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 1) << width;
        // The width of 1 is stored back in the caller's structure, not just used for the pen.
        EXPECT_EQ(line.lineWidth, 1.0f);
        const auto pens = OfType(trace.Finish(), EMR_EXTCREATEPEN);
        ASSERT_EQ(pens.size(), 1u) << width;
        EXPECT_EQ(pens[0].penWidth, 1u);
    }
    auto line = SolidLine(1.0f);
    // Missing points count as failure but a missing line as success, and both are settled with a
    // null DC.
    EXPECT_EQ(StrokeOutline(nullptr, nullptr, 2, &line, FALSE), 0);
    EXPECT_EQ(StrokeOutline(nullptr, kLine, 2, nullptr, FALSE), 1);
}

// With neither a dash style nor a pattern there is no line to draw. That counts as success, unlike
// a refused width.
TEST(OutlineStroking, AbsentLineDrawsNothingAndSucceeds) {
    auto line = SolidLine(3);
    line.dashStyle = kLineNone;
    EmfTrace trace;
    EXPECT_EQ(DrawOutlinePolyline(trace.dc, kLine, 2, &line, 0, nullptr), 1);
    EXPECT_EQ(DrawOutlinePolygon(trace.dc, kLine, 2, &line, 0, nullptr), 1);
    EXPECT_EQ(DrawRectOutline(trace.dc, 0, 0, 10, 10, &line, 0, nullptr), 1);
    EXPECT_TRUE(EmfTrace::Figures(trace.Finish()).empty());
}

// The head is 50 long and 20 wide, so its base sits at x = 150. The line stops at 170, overlapping
// the head by 20 px, so that its blunt end does not show beside the tip.
TEST(OutlineStroking, PointedArrowheadPullsTheLineEndBack) {
    auto line = SolidLine(10);
    line.endArrowStyle = 2;
    line.endArrowLengthClass = 3;
    line.endArrowWidthClass = 1;
    EmfTrace trace;
    EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 1);
    const auto figures = EmfTrace::Figures(trace.Finish());
    ASSERT_EQ(figures.size(), 2u);
    // The head first (A = 10 x 5, B = 10 x 2), then the line ending 30 px short.
    EXPECT_EQ(figures[0].type, DWORD(EMR_POLYGON));
    EXPECT_EQ(figures[0].points, (PointList{{150, -10}, {150, 10}, {200, 0}}));
    EXPECT_EQ(figures[1].type, DWORD(EMR_POLYLINE));
    EXPECT_EQ(figures[1].points, (PointList{{0, 0}, {170, 0}}));
    // The caller's points are not moved.
    EXPECT_EQ(kLine[1].x, 200);
}

TEST(OutlineStroking, ThinLineGetsArrowheadsOfAThreePixelLine) {
    auto line = SolidLine(2);
    line.beginArrowStyle = 2;
    line.beginArrowLengthClass = 3;
    line.beginArrowWidthClass = 1;
    EmfTrace trace;
    EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 1);
    const auto figures = EmfTrace::Figures(trace.Finish());
    ASSERT_EQ(figures.size(), 2u);
    // The head is sized as for width 3: 3 x 5 = 15 long and 3 x 2 = 6 wide. The trim follows the
    // real width, 3 x 2 = 6, just as it was 3 x 10 = 30 for the wide line.
    EXPECT_EQ(figures[0].points, (PointList{{15, 3}, {15, -3}, {0, 0}}));
    EXPECT_EQ(figures[1].points, (PointList{{6, 0}, {200, 0}}));
}

TEST(OutlineStroking, CompoundStyleOutsideItsTableDrawsOnlyArrowheads) {
    auto line = SolidLine(3);
    line.compoundStyle = 6;
    line.endArrowStyle = 5;
    line.endArrowLengthClass = 1;
    line.endArrowWidthClass = 1;
    EmfTrace trace;
    // Returns 0 although the head has already been recorded, so a failed call can leave part of
    // the drawing behind.
    EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 0);
    const auto figures = EmfTrace::Figures(trace.Finish());
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].type, DWORD(EMR_POLYGON));
}

// Dash lengths grow with the width, here 4: {16, 12} is 4 widths on and 3 off, and a dot is one
// width. Styles 1 and 9 both give a pen without a dash list.
TEST(OutlineStroking, DashPensInLineWidths) {
    struct Case {
        int style;
        std::vector<DWORD> dashes;
    } cases[] = {
        {2, {4, 4}}, {4, {16, 12}}, {5, {16, 12, 4, 12}}, {6, {32, 12, 4, 12, 4, 12}}, {7, {32, 12}},
        {8, {32, 12, 4, 12}}, {1, {}}, {9, {}},
    };
    for (const Case& c : cases) {
        auto line = SolidLine(4);
        line.dashStyle = c.style;
        EmfTrace trace;
        EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 1);
        const auto pens = OfType(trace.Finish(), EMR_EXTCREATEPEN);
        ASSERT_EQ(pens.size(), 1u);
        EXPECT_EQ(pens[0].dashes, c.dashes) << c.style;
        EXPECT_EQ(pens[0].penStyle & PS_TYPE_MASK, DWORD(PS_GEOMETRIC));
    }
    // The styles on either side of 1 to 9 yield no pen.
    EXPECT_EQ(CreateDashPen(10, 0, 3), nullptr);
    EXPECT_EQ(CreateDashPen(0, 0, 3), nullptr);
}

// An open thin-thick line keeps its thin stroke on the same screen side whichever
// way it is drawn.
TEST(OutlineStroking, ThinThickKeepsItsSide) {
    const POINT rightwards[] = {{0, 100}, {200, 100}};
    const POINT leftwards[] = {{200, 100}, {0, 100}};
    LONG thinY[2] = {};
    int k = 0;
    for (const POINT* points : {rightwards, leftwards}) {
        auto line = SolidLine(10);
        line.compoundStyle = 3;
        EmfTrace trace;
        EXPECT_EQ(StrokeOutline(trace.dc, points, 2, &line, FALSE), 1);
        const auto calls = trace.Finish();
        const auto pens = OfType(calls, EMR_EXTCREATEPEN);
        const auto strokes = OfType(calls, EMR_POLYLINE);
        ASSERT_EQ(pens.size(), 2u);
        ASSERT_EQ(strokes.size(), 2u);
        EXPECT_EQ(pens[0].penWidth, 2u);  // thin first
        EXPECT_EQ(pens[1].penWidth, 6u);
        // Kept for both directions and compared after the loop; an offset taken from the drawing
        // direction alone would swap sides.
        thinY[k++] = strokes[0].points[0].y;
        EXPECT_EQ(std::abs(strokes[0].points[0].y - 100), 4);
        EXPECT_EQ(std::abs(strokes[1].points[0].y - 100), 2);
        // One stroke must lie above the nominal line and the other below it.
        EXPECT_NE(strokes[0].points[0].y > 100, strokes[1].points[0].y > 100);
    }
    EXPECT_EQ(thinY[0], thinY[1]);
}

TEST(OutlineStroking, ClosedDoubleLinePutsItsSecondStrokeOutside) {
    // The same square in both directions, since the outward side has to be worked out from the
    // winding.
    const PointList windings[] = {{{100, 100}, {100, 200}, {200, 200}, {200, 100}},
                                  {{100, 100}, {200, 100}, {200, 200}, {100, 200}}};
    for (const PointList& corners : windings) {
        auto line = SolidLine(9);
        line.compoundStyle = 2;
        EmfTrace trace;
        EXPECT_EQ(DrawOutlinePolygon(trace.dc, corners.data(), 4, &line, 0, nullptr), 1);
        const auto strokes = OfType(trace.Finish(), EMR_POLYGON);
        ASSERT_EQ(strokes.size(), 2u);
        // The second stroke recorded runs exactly on the given corners; the first is the one moved
        // outward.
        EXPECT_EQ(strokes[1].points, corners);
        // The outer stroke lies 6 px (2W/3) outside the rectangle.
        LONG minX = 1000, maxX = -1000;
        // Only the extent in x is measured, so the check does not depend on the order of the outer
        // corners: 100 - 6 = 94 and 200 + 6 = 206.
        for (const POINT& p : strokes[0].points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
        }
        EXPECT_EQ(minX, 94);
        EXPECT_EQ(maxX, 206);
    }
}

TEST(OutlineStroking, PatternLinePaintsWithThePatternBitmap) {
    auto line = SolidLine(8);
    // The pattern alone is enough for a line to be drawn, even with the dash style set to none.
    line.dashStyle = kLineNone;
    line.patternType = 30;
    EmfTrace trace;
    EXPECT_EQ(StrokeOutline(trace.dc, kLine, 2, &line, FALSE), 1);
    const auto pens = OfType(trace.Finish(), EMR_EXTCREATEPEN);
    ASSERT_EQ(pens.size(), 1u);
    EXPECT_EQ(pens[0].brushStyle, DWORD(BS_DIBPATTERNPT));
    EXPECT_EQ(pens[0].penWidth, 8u);
    // This pattern number is refused before a pen is created, so the trace stays empty.
    line.patternType = 49;
    EmfTrace refused;
    EXPECT_EQ(StrokeOutline(refused.dc, kLine, 2, &line, FALSE), 0);
    EXPECT_TRUE(refused.Finish().empty());
}

// The points an offset outline is made from: those within half a pixel of the chord between
// their kept neighbours go, measured from the chord as a segment, so a point the outline runs
// out to and comes back from along the same line stays.
TEST(WithoutChordPoints, DropsPointsOnTheChordButKeepsAPointBeyondIt) {
    // In the half-pixel case the chord runs from (0, 0) to (90, 1), and both middle points lie
    // about 0.33 px from it. In the case back past the start, (100, 0) is on the chord's line but
    // 50 px beyond its nearer end, so it stays. A chord of zero length is measured as a point,
    // which leaves (40, 0) 40 px away.
    const struct {
        const char* name;
        std::vector<POINT> given, kept;
    } cases[] = {
        {"out and back along itself", {{0, 0}, {100, 0}, {50, 0}, {50, 50}}, {{0, 0}, {100, 0}, {50, 0}, {50, 50}}},
        {"back past the start", {{50, 0}, {100, 0}, {0, 0}}, {{50, 0}, {100, 0}, {0, 0}}},
        {"a point on the chord", {{0, 0}, {50, 0}, {100, 0}}, {{0, 0}, {100, 0}}},
        {"within half a pixel of it", {{0, 0}, {30, 0}, {60, 1}, {90, 1}}, {{0, 0}, {90, 1}}},
        {"a corner", {{0, 0}, {40, 0}, {40, 40}}, {{0, 0}, {40, 0}, {40, 40}}},
        {"a chord that is a point", {{0, 0}, {40, 0}, {0, 0}}, {{0, 0}, {40, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<POINT> kept = WithoutChordPoints(c.given.data(), int(c.given.size()));
        // Ends the test on a size mismatch, so the loop below never indexes past the expected
        // points.
        ASSERT_EQ(kept.size(), c.kept.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].x, c.kept[i].x) << i;
            EXPECT_EQ(kept[i].y, c.kept[i].y) << i;
        }
    }
}

}  // namespace
