/*
 * Strokes figures through the outline entry points and checks the exact points that reach the
 * device. Each test draws into an enhanced metafile, closes it through Strokes and compares the
 * recorded figures with lists built by the flattening or polygon functions from the same
 * arguments. Finish closes the device context, so a trace can be read once and each compared
 * drawing gets its own EmfTrace. The line record goes in by pointer and a draw call may write to
 * it.
 */
#include "figure_outlines.h"

#include <gtest/gtest.h>

#include <functional>
#include <type_traits>

#include "arc_flattening.h"
#include "emf_trace.h"
#include "point_list_testing.h"

namespace {

// Serves both line records, since they share these field names. Value initialisation zeroes the
// rest, while pattern and arrows are switched off explicitly with kLineNone.
template <typename Line>
Line Solid() {
    Line line{};
    line.dashStyle = 1;
    // The extended record gets compound style 6 and the plain one 1, chosen by the type alone.
    line.compoundStyle = std::is_same_v<Line, ShapeLineAttributesEx> ? 6 : 1;
    line.patternType = kLineNone;
    line.lineWidth = 1;
    line.beginArrowStyle = line.endArrowStyle = kLineNone;
    return line;
}

// Every stroked figure of a trace.
std::vector<EmfCall> Strokes(EmfTrace& trace) { return EmfTrace::Figures(trace.Finish()); }

TEST(FigureOutlines, UnturnedFiguresAreTheFlattenedOnes) {
    auto line = Solid<ShapeLineAttributes>();
    int n = 0;
    struct Case {
        const char* name;
        std::function<int(HDC)> draw;
        PointList expected;
        DWORD type;
    } cases[] = {
        {"ellipse", [&](HDC dc) { return DrawOutlineEllipse(dc, 0, 0, 80, 40, &line, 0, nullptr); },
         Take(FlattenEllipse(0, 0, 80, 40, &n, 0), n), EMR_POLYGON},
        {"rounded", [&](HDC dc) { return DrawOutlineRoundedRect(dc, 0, 0, 80, 40, 20, 10, &line, 0, nullptr); },
         Take(FlattenRoundedRect(0, 0, 80, 40, 20, 10, &n, 0), n), EMR_POLYGON},
        {"arc clockwise",
         [&](HDC dc) { return DrawOutlineArc(dc, 0, 0, 80, 40, 80, 20, 40, 0, &line, 0, nullptr, 1); },
         Take(FlattenArcPoints(0, 0, 80, 40, 80, 20, 40, 0, 1, &n, 0), n), EMR_POLYLINE},
        {"arc anticlockwise",
         [&](HDC dc) { return DrawOutlineArc(dc, 0, 0, 80, 40, 80, 20, 40, 0, &line, 0, nullptr, 0); },
         Take(FlattenArcPoints(0, 0, 80, 40, 80, 20, 40, 0, 0, &n, 0), n), EMR_POLYLINE},
        {"pie", [&](HDC dc) { return DrawOutlineArcKind224(dc, 0, 0, 80, 40, 80, 20, 40, 0, &line, 0, nullptr); },
         Take(FlattenArcKind224(0, 0, 80, 40, 80, 20, 40, 0, 1, &n, 0), n), EMR_POLYGON},
        {"chord", [&](HDC dc) { return DrawOutlineArcKind225(dc, 0, 0, 80, 40, 80, 20, 40, 0, &line, 0, nullptr); },
         Take(FlattenArcKind225(0, 0, 80, 40, 80, 20, 40, 0, 1, &n, 0), n), EMR_POLYGON},
    };
    // The lambdas hold line by reference and run only here, after all expected lists are built.
    // The size check is an assertion because the lines after it index element 0.
    for (const Case& c : cases) {
        EmfTrace trace;
        EXPECT_EQ(c.draw(trace.dc), 1) << c.name;
        const auto strokes = Strokes(trace);
        ASSERT_EQ(strokes.size(), 1u) << c.name;
        EXPECT_EQ(strokes[0].type, c.type) << c.name;
        EXPECT_EQ(strokes[0].points, c.expected) << c.name;
    }
}

// A nonzero angle has to give the points of the polygon builders, with an explicit pivot in the
// first block and none in the second.
TEST(FigureOutlines, TurnedFiguresAreTheTurnedPolygons) {
    auto line = Solid<ShapeLineAttributes>();
    const POINT centre{40, 20};
    int n = 0;
    {
        EmfTrace trace;
        EXPECT_EQ(DrawOutlineEllipse(trace.dc, 0, 0, 80, 40, &line, 0.5f, &centre), 1);
        const auto strokes = Strokes(trace);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].points, Take(EllipsePolygon(0, 0, 80, 40, &centre, 0.5f, &n), n));
    }
    {
        // Both sides get a null centre, so they must settle on the same default pivot for the
        // points to agree.
        EmfTrace trace;
        EXPECT_EQ(DrawOutlineArcKind225(trace.dc, 0, 0, 80, 40, 80, 20, 40, 0, &line, -1.0f, nullptr), 1);
        const auto strokes = Strokes(trace);
        ASSERT_EQ(strokes.size(), 1u);
        EXPECT_EQ(strokes[0].points, Take(ArcKind225Polygon(0, 0, 80, 40, 80, 20, 40, 0, 1, nullptr, -1.0f, &n), n));
    }
}

// A record whose line is switched off counts as success (1) with nothing drawn, while a null line
// record or null points give 0. All calls share one trace, so the final check for no figures
// covers each of them.
TEST(FigureOutlines, AbsentLinesAndMissingRecords) {
    auto line = Solid<ShapeLineAttributes>();
    auto lineEx = Solid<ShapeLineAttributesEx>();
    line.dashStyle = line.patternType = kLineNone;
    lineEx.dashStyle = lineEx.patternType = kLineNone;
    EmfTrace trace;
    EXPECT_EQ(DrawOutlineEllipse(trace.dc, 0, 0, 8, 8, &line, 0, nullptr), 1);
    EXPECT_EQ(DrawOutlineEllipseEx(trace.dc, 0, 0, 8, 8, &lineEx, 0, nullptr), 1);
    EXPECT_EQ(DrawOutlineRoundedRectEx(trace.dc, 0, 0, 8, 8, 2, 2, &lineEx, 0, nullptr), 1);
    EXPECT_EQ(DrawOutlineArcKind224Ex(trace.dc, 0, 0, 8, 8, 8, 4, 4, 0, &lineEx, 0, nullptr), 1);
    EXPECT_EQ(DrawRectOutlineEx(trace.dc, 0, 0, 8, 8, &lineEx, 0, nullptr), 1);
    EXPECT_EQ(DrawOutlineEllipse(trace.dc, 0, 0, 8, 8, nullptr, 0, nullptr), 0);
    EXPECT_EQ(DrawOutlineArcEx(trace.dc, 0, 0, 8, 8, 8, 4, 4, 0, nullptr, 0, nullptr, 1), 0);
    // This line is visible, so the 0 below can come only from the null points.
    auto shown = Solid<ShapeLineAttributesEx>();
    EXPECT_EQ(DrawOutlinePolygonEx(trace.dc, nullptr, 3, &shown, 0, nullptr), 0);
    EXPECT_TRUE(Strokes(trace).empty());
}

TEST(FigureOutlines, KindSixEntriesStrokeTheSameFigures) {
    auto lineEx = Solid<ShapeLineAttributesEx>();
    // A width under 1 is raised to 1 in the caller's own record, which is why lineWidth is read
    // again after the call.
    lineEx.lineWidth = 0.4f;
    EmfTrace trace;
    EXPECT_EQ(DrawRectOutlineEx(trace.dc, 10, 20, 110, 70, &lineEx, 0, nullptr), 1);
    EXPECT_EQ(lineEx.lineWidth, 1.0f);
    const auto strokes = Strokes(trace);
    ASSERT_FALSE(strokes.empty());
    // Stroked from the top-left corner downwards.
    EXPECT_EQ(strokes[0].points.front(), (POINT{10, 20}));
    EXPECT_EQ(strokes[0].points[1], (POINT{10, 70}));
}

}  // namespace
