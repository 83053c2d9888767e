/*
 * Strokes lines into a recording device context and compares the metafile records with coordinates
 * worked out by hand. Most tests build their attributes with Kind6Line, while the gap test passes
 * its dash numbers straight to DrawDashedPolyline. Drawing comes first, then Finish hands over the
 * records, which are read as dash spans or as figures. The attributes go in by pointer and the
 * call can change them, so the width test also reads them back.
 */
#include "kind6_stroking.h"

#include <gtest/gtest.h>

#include "emf_trace.h"
#include "outline_stroking.h"
#include "point_list_testing.h"

namespace {

ShapeLineAttributesEx Kind6Line(float width) {
    ShapeLineAttributesEx line{};
    line.dashStyle = 1;
    line.compoundStyle = 6;
    line.lineWidth = width;
    line.patternType = kLineNone;
    line.beginArrowStyle = 1;
    line.endArrowStyle = 1;
    return line;
}

// Keeps just the first and last x of a polyline record, so it suits horizontal lines only. A dash
// that bends through a vertex still gives one span.
std::vector<std::pair<LONG, LONG>> DashSpans(const std::vector<EmfCall>& calls) {
    std::vector<std::pair<LONG, LONG>> spans;
    for (const EmfCall& c : calls)
        if (c.type == EMR_POLYLINE)
            spans.push_back({c.points.front().x, c.points.back().x});
    return spans;
}

// One period is 10+5+10+5+30+5 = 65, so periods start at 0, 65, 130 and 195. The last dash would
// run to 205 and is cut at the line's end, 200.
TEST(Kind6Stroking, CustomDashRepeatsItsPeriod) {
    auto line = Kind6Line(2);
    line.dashStyle = kCustomDash;
    line.firstDashCount = 2;
    line.firstDashLength = 10;
    line.secondDashCount = 1;
    line.secondDashLength = 30;
    line.dashGap = 5;
    const POINT straight[] = {{0, 0}, {100, 0}, {200, 0}};
    EmfTrace trace;
    EXPECT_EQ(StrokeOutlineEx(trace.dc, straight, 3, &line, FALSE), 1);
    // 10, 5, 10, 5, 30, 5 again and again; the dash at 95 spans the vertex at 100.
    const std::vector<std::pair<LONG, LONG>> expected = {{0, 10},    {15, 25},   {30, 60},  {65, 75},
                                                         {80, 90},   {95, 125},  {130, 140}, {145, 155},
                                                         {160, 190}, {195, 200}};
    EXPECT_EQ(DashSpans(trace.Finish()), expected);
}

// A gap of zero or less must act as 0, so that the position moves on by the dash length and the
// loop ends. Dashes of 10 then abut: 0-10, 10-20 and so on.
TEST(Kind6Stroking, NegativeOrZeroGapStillEnds) {
    for (int gap : {-5, 0, -2147483647}) {
        EmfTrace trace;
        const POINT straight[] = {{0, 0}, {40, 0}};
        EXPECT_EQ(DrawDashedPolyline(trace.dc, straight, 2, FALSE, 1, 10, 0, 0, gap), 1);
        const std::vector<std::pair<LONG, LONG>> expected = {{0, 10}, {10, 20}, {20, 30}, {30, 40}};
        EXPECT_EQ(DashSpans(trace.Finish()), expected) << gap;
    }
    // Lengths below 1 count as 1.
    EmfTrace trace;
    const POINT shortLine[] = {{0, 0}, {3, 0}};
    // Count 0 and length -4 drop the first group; the second gives two dashes whose length 0
    // becomes 1, with a gap of 1: 0-1, then 2-3.
    EXPECT_EQ(DrawDashedPolyline(trace.dc, shortLine, 2, FALSE, 0, -4, 2, 0, 1), 1);
    const std::vector<std::pair<LONG, LONG>> expected = {{0, 1}, {2, 3}};
    EXPECT_EQ(DashSpans(trace.Finish()), expected);
}

TEST(Kind6Stroking, WidthRules) {
    const POINT straight[] = {{0, 0}, {100, 0}};
    // A width that truncates to 0, a small negative one too, is drawn one pixel wide.
    for (float width : {0.4f, -0.5f}) {
        auto thin = Kind6Line(width);
        EmfTrace trace;
        EXPECT_EQ(StrokeOutlineEx(trace.dc, straight, 2, &thin, FALSE), 1) << width;
        // The corrected width is written back into the caller's attributes.
        EXPECT_EQ(thin.lineWidth, 1.0f);
        const auto calls = trace.Finish();
        ASSERT_FALSE(calls.empty()) << width;
        EXPECT_EQ(calls[0].type, DWORD(EMR_EXTCREATEPEN));
        EXPECT_EQ(calls[0].penWidth, 1u);
    }
    auto wide = Kind6Line(1600);
    EmfTrace refused;
    EXPECT_EQ(StrokeOutlineEx(refused.dc, straight, 2, &wide, FALSE), 0);
    // Refusal comes before anything is recorded, so not even a pen appears.
    EXPECT_TRUE(refused.Finish().empty());
}

TEST(Kind6Stroking, ArrowheadReachAndTrimming) {
    const POINT straight[] = {{0, 0}, {100, 0}};
    struct Case {
        int centred;
        POINT tip;
    } cases[] = {{0, {0, 0}}, {1, {-7, 0}}};
    for (const Case& c : cases) {
        auto line = Kind6Line(2);
        line.beginArrowStyle = 7;
        // Centring moves the head 7 px beyond the line's start, from x = 0 to -7, but leaves the
        // trim alone.
        line.beginArrowCentred = c.centred;
        line.beginArrowLength = 10;
        EmfTrace trace;
        EXPECT_EQ(StrokeOutlineEx(trace.dc, straight, 2, &line, FALSE), 1);
        const auto figures = EmfTrace::Figures(trace.Finish());
        ASSERT_EQ(figures.size(), 2u);
        // The head: A = 15, B = 10, pointing left at the (moved) tip.
        EXPECT_EQ(figures[0].points,
                  (PointList{{c.tip.x + 15, 5}, {c.tip.x + 15, -5}, {c.tip.x, 0}}));
        // The line is trimmed by 12 px whether centred or not.
        EXPECT_EQ(figures[1].points, (PointList{{12, 0}, {100, 0}}));
    }
}

TEST(Kind6Stroking, ShortLineCollapsesAndClosedOutlineHasNoHeads) {
    auto line = Kind6Line(2);
    line.beginArrowStyle = 9;
    line.beginArrowLength = 20;
    const POINT shortLine[] = {{0, 0}, {10, 0}};
    EmfTrace trace;
    EXPECT_EQ(StrokeOutlineEx(trace.dc, shortLine, 2, &line, FALSE), 1);
    const auto strokes = EmfTrace::Figures(trace.Finish());
    ASSERT_FALSE(strokes.empty());
    // The trim is longer than the 10 px line, so the start stops at the far end and both points
    // coincide there.
    EXPECT_EQ(strokes.back().points, (PointList{{10, 0}, {10, 0}}));

    const POINT square[] = {{0, 0}, {0, 50}, {50, 50}, {50, 0}};
    EmfTrace closed;
    // The same attributes still ask for a begin arrowhead; closing the outline suppresses it and
    // leaves the corners untrimmed.
    EXPECT_EQ(StrokeOutlineEx(closed.dc, square, 4, &line, TRUE), 1);
    const auto figures = EmfTrace::Figures(closed.Finish());
    ASSERT_EQ(figures.size(), 1u);
    EXPECT_EQ(figures[0].points, (PointList(square, square + 4)));
}

}  // namespace
