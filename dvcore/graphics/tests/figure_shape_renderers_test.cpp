/*
 * Checks which passes a figure renderer runs and in what order: shadow, fill, outline. The fixture
 * swaps the fill and shadow painters for fakes that draw marker rectangles, while the outlines are
 * stroked for real, so one metafile holds the passes in drawing order and Passes turns them into
 * letters such as "SFP". The fakes also note some of their arguments in globals, which SetUp
 * resets. The installed painters are shared state too, so TearDown has to put the defaults back.
 */
#include "figure_shape_renderers.h"
#include "shape_shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "arc_flattening.h"
#include "emf_trace.h"
#include "point_list_testing.h"

namespace {

// Each pass painter leaves a marker rectangle whose left edge names it, and notes the
// figure it was given.
constexpr LONG kShadowMark = 1000, kFillMark = 2000;
// Globals, because the fakes are lambdas without captures and have no other place to leave what
// they were given.
RECT g_filled{};
// Starts at -1 since 0 and 1 are both real directions; -1 therefore means that no fill painter
// reported one.
int g_fillDirection = -1;
int g_shadowCalls = 0;

// Passes reads back only the left edge, so the marker's other sides carry no meaning.
void Mark(HDC dc, LONG at) { Rectangle(dc, at, 0, at + 1, 1); }

// Builds the same fakes for either line record. Arc, pie and chord share one lambda because their
// parameters are the same.
template <typename Line>
FigureShadowPainters<Line> MarkingShadows() {
    FigureShadowPainters<Line> s;
    s.oval = [](HDC dc, int, int, int, int, int, int, int, int, const ShapeFillAttributes*, const Line*,
                const ShapeShadowAttributes*, float, const POINT*) {
        ++g_shadowCalls;
        Mark(dc, kShadowMark);
        return 1;
    };
    s.roundedRect = [](HDC dc, int, int, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                       const Line*, const ShapeShadowAttributes*, float, const POINT*) {
        ++g_shadowCalls;
        Mark(dc, kShadowMark);
        return 1;
    };
    s.arc = s.pie = s.chord = [](HDC dc, int, int, int, int, int, int, int, int, int, int, int, int,
                                 const ShapeFillAttributes*, const Line*, const ShapeShadowAttributes*, float,
                                 const POINT*) {
        ++g_shadowCalls;
        Mark(dc, kShadowMark);
        return 1;
    };
    return s;
}

// Every test starts with fake painters, cleared notes and two visible one-pixel lines without
// pattern or arrows; tests change the line records freely because SetUp rebuilds them.
class FigureRenderers : public ::testing::Test {
protected:
    void SetUp() override {
        ShapeFigurePainters p;
        p.fillEllipse = [](HDC dc, int l, int t, int r, int b, int, int, int, int, const ShapeFillAttributes*, float,
                           const POINT*, int, int) {
            g_filled = {l, t, r, b};
            Mark(dc, kFillMark);
            return 1;
        };
        p.fillRoundedRect = [](HDC dc, int l, int t, int r, int b, int, int, int, int, int, int,
                               const ShapeFillAttributes*, float, const POINT*, int, int) {
            g_filled = {l, t, r, b};
            Mark(dc, kFillMark);
            return 1;
        };
        // The only fake that notes a direction. The arc test relies on it to see that the fill
        // sweeps the same way as the outline.
        p.fillArc224 = [](HDC dc, int, int, int, int, int, int, int, int, int, int, int, int,
                          const ShapeFillAttributes*, float, const POINT*, int direction, int, int) {
            g_fillDirection = direction;
            Mark(dc, kFillMark);
            return 1;
        };
        p.fillArc225 = [](HDC dc, int, int, int, int, int, int, int, int, int, int, int, int,
                          const ShapeFillAttributes*, float, const POINT*, int, int) {
            Mark(dc, kFillMark);
            return 1;
        };
        // Polygon shadows of the extended renderers have their own hook outside the two shadow
        // tables, so it needs a marker as well.
        p.polygonShadowEx = [](HDC dc, const POINT*, int, int, int, int, int, const ShapeFillAttributes*,
                               const ShapeLineAttributesEx*, const ShapeShadowAttributes*, float, const POINT*) {
            ++g_shadowCalls;
            Mark(dc, kShadowMark);
            return 1;
        };
        p.shadows = MarkingShadows<ShapeLineAttributes>();
        p.shadowsEx = MarkingShadows<ShapeLineAttributesEx>();
        SetShapeFigurePainters(p);
        // Path fills go through a second set of painters. They leave the same fill marker, so a
        // test need not know which route a shape takes.
        ShapePassPainters frame;
        frame.fillPath = [](HDC dc, POINT*, int, int, int, int, int, const ShapeFillAttributes*, float, const POINT*,
                            int, int) {
            Mark(dc, kFillMark);
            return 1;
        };
        SetShapePassPainters(frame);
        g_filled = {};
        g_fillDirection = -1;
        g_shadowCalls = 0;
        line = {};
        line.dashStyle = 1;
        line.compoundStyle = 1;
        line.patternType = kLineNone;
        line.lineWidth = 1;
        line.beginArrowStyle = line.endArrowStyle = kLineNone;
        lineEx = {};
        lineEx.dashStyle = 1;
        lineEx.compoundStyle = 6;
        lineEx.patternType = kLineNone;
        lineEx.lineWidth = 1;
        lineEx.beginArrowStyle = lineEx.endArrowStyle = kLineNone;
    }
    // The shadow painters are filled into the default record before that record is installed; an
    // empty pass record then drops the fake path fill.
    void TearDown() override {
        ShapeFigurePainters defaults;
        UseShapeShadowFigurePainters(&defaults);
        SetShapeFigurePainters(defaults);
        SetShapePassPainters({});
    }

    // S shadow, F fill, P polygon outline, O open outline.
    static std::string Passes(const std::vector<EmfCall>& calls) {
        // Any rectangle not at the shadow mark counts as a fill, so this works only while real
        // outlines arrive as polygons or polylines. Ellipse records add no letter.
        std::string passes;
        for (const EmfCall& c : EmfTrace::Figures(calls)) {
            if (c.type == EMR_POLYGON)
                passes += 'P';
            else if (c.type == EMR_POLYLINE)
                passes += 'O';
            else if (c.type == EMR_RECTANGLE)
                passes += c.box.left == kShadowMark ? 'S' : 'F';
        }
        return passes;
    }
    // The outline drawn last, as a point list.
    static PointList LastOutline(const std::vector<EmfCall>& calls) {
        // Markers are rectangles and are passed over. Later outlines overwrite earlier ones, and a
        // trace without any gives an empty list.
        PointList last;
        for (const EmfCall& c : calls)
            if (c.type == EMR_POLYGON || c.type == EMR_POLYLINE)
                last = c.points;
        return last;
    }

    ShapeLineAttributes line{};
    ShapeLineAttributesEx lineEx{};
};

// With the horizontal flip set, the box 10..110 reaches the fill painter as left 110 and right 10,
// while top and bottom stay. The outline is compared with an ellipse flattened from the same
// swapped box, because the swap also changes the order of the points.
TEST_F(FigureRenderers, OvalSwapsItsRectangleForFlipsAndStrokesTheEllipse) {
    ShapeFillAttributes fill{1};
    ShapeShadowAttributes plain{1, 0, 0};
    EmfTrace trace;
    EXPECT_EQ(DrawOvalShape(trace.dc, 10, 20, 110, 70, 0, 60, 45, 10, 20, 100, 50, 1, 0, &fill, &line, &plain,
                            nullptr),
              1);
    const auto calls = trace.Finish();
    EXPECT_EQ(Passes(calls), "SFP");
    EXPECT_EQ(g_filled, (RECT{110, 20, 10, 70}));
    int count = 0;
    EXPECT_EQ(LastOutline(calls), Take(FlattenEllipse(110, 20, 10, 70, &count, 0), count));
}

TEST_F(FigureRenderers, ClosedFiguresFollowTheFramesPassRules) {
    // The values are shadow type, effect flag and effect position. Without the flag the type
    // decides: 1 draws, 255 does not. With it the position decides and the type is ignored: '0'
    // draws before the fill even for type 255, '1' after the fill even for type -2, and '2' not at
    // all.
    ShapeShadowAttributes plain{1, 0, 0}, never{255, 0, 0}, before{255, 1, '0'}, after{-2, 1, '1'},
        elsewhere{1, 1, '2'};
    // Fill kinds 5 and -2 leave out the fill but keep shadow and outline. A 3-D record that is on
    // leaves only the shadow, and a hidden line drops only the outline.
    struct Case {
        int fillKind;
        const ShapeShadowAttributes* shadow;
        int threeD;
        bool lineShown;
        const char* passes;
    } cases[] = {
        {1, &plain, 0, true, "SFP"},  {5, &plain, 0, true, "SP"},  {-2, &plain, 0, true, "SP"},
        {1, &never, 0, true, "FP"},   {1, &plain, 1, true, "S"},   {1, &plain, 0, false, "SF"},
        {1, &before, 0, true, "SFP"}, {1, &after, 0, true, "FSP"}, {1, &elsewhere, 0, true, "FP"},
        {1, nullptr, 0, true, "FP"},
    };
    for (const Case& c : cases) {
        ShapeFillAttributes fill{c.fillKind};
        ShapeThreeDAttributes threeD{c.threeD};
        // Changing the dash style is enough to hide the line, since SetUp has already set the
        // pattern to kLineNone.
        line.dashStyle = c.lineShown ? 1 : kLineNone;
        for (bool rounded : {false, true}) {
            EmfTrace trace;
            if (rounded)
                DrawRoundedRectangleShape(trace.dc, 10, 20, 110, 70, 20, 10, 0, 60, 45, 10, 20, 100, 50, 0, 0, &fill,
                                          &line, c.shadow, &threeD);
            else
                DrawOvalShape(trace.dc, 10, 20, 110, 70, 0, 60, 45, 10, 20, 100, 50, 0, 0, &fill, &line, c.shadow,
                              &threeD);
            EXPECT_EQ(Passes(trace.Finish()), c.passes) << c.fillKind << " " << c.threeD << " " << rounded;
        }
    }
}

// The kind-6 twins draw the shadow by its type whatever the effect flag, before the fill.
TEST_F(FigureRenderers, KindSixTwinsDrawTheShadowByType) {
    ShapeFillAttributes fill{1};
    // Both records would behave differently in the plain renderers: the first would give "FSP"
    // because of position '1', and the second "SFP" because its effect flag overrides type 255.
    ShapeShadowAttributes effectAfter{1, 1, '1'}, never{255, 1, '0'};
    const auto passes = [&](const ShapeShadowAttributes* shadow, int which) {
        EmfTrace trace;
        switch (which) {
        case 0:
            DrawRectangleShapeEx(trace.dc, 10, 20, 110, 70, 0, 60, 45, 10, 20, 100, 50, 0, 0, &fill, &lineEx, shadow,
                                 nullptr);
            break;
        case 1:
            DrawOvalShapeEx(trace.dc, 10, 20, 110, 70, 0, 60, 45, 10, 20, 100, 50, 0, 0, &fill, &lineEx, shadow,
                            nullptr);
            break;
        default:
            DrawRoundedRectangleShapeEx(trace.dc, 10, 20, 110, 70, 20, 10, 0, 60, 45, 10, 20, 100, 50, 0, 0, &fill,
                                        &lineEx, shadow, nullptr);
        }
        // Runs of one letter collapse, so "SFPPPP" compares as "SFP".
        std::string p = Passes(trace.Finish());
        // The kind-6 stroker may split an outline; only the order of passes counts.
        p.erase(std::unique(p.begin(), p.end()), p.end());
        return p;
    };
    for (int which = 0; which < 3; ++which) {
        EXPECT_EQ(passes(&effectAfter, which), "SFP") << which;
        EXPECT_EQ(passes(&never, which), "FP") << which;
    }
    // With 3-D on, the polygon twin also stops after its shadow. No points are needed, as the fake
    // shadow painter does not look at them.
    ShapeThreeDAttributes on{1};
    EmfTrace trace;
    DrawPolygonShapeEx(trace.dc, 0, nullptr, 0, 0, 0, 0, 0, 1, 1, 0, 0, &fill, &lineEx, &effectAfter, &on);
    EXPECT_EQ(Passes(trace.Finish()), "S");
}

// Unlike the closed figures above, an arc keeps its fill and outline when 3-D is on. The first
// trace gives "SFO", where O shows that the arc is stroked as an open polyline.
TEST_F(FigureRenderers, ArcsIgnoreThreeDAndPassTheirDirection) {
    ShapeFillAttributes fill{1};
    ShapeShadowAttributes plain{1, 0, 0}, effect{-2, 1, '0'};
    ShapeThreeDAttributes on{1};
    {
        EmfTrace trace;
        // The horizontal flip is set here, yet the expected outline uses the box as given, unlike
        // the oval's swapped one. The last argument, direction 0, must reach both the fill and the
        // outline.
        DrawArcShape(trace.dc, 0, 0, 100, 100, 100, 50, 50, 0, 0, 50, 50, 0, 0, 100, 100, 1, 0, &fill, &line, &plain,
                     &on, 0);
        const auto calls = trace.Finish();
        EXPECT_EQ(Passes(calls), "SFO");
        EXPECT_EQ(g_fillDirection, 0);
        int count = 0;
        EXPECT_EQ(LastOutline(calls), Take(FlattenArcPoints(0, 0, 100, 100, 100, 50, 50, 0, 0, &count, 0), count));
    }
    {
        EmfTrace trace;
        DrawArcShapeEx(trace.dc, 0, 0, 100, 100, 100, 50, 50, 0, 0, 50, 50, 0, 0, 100, 100, 1, 0, &fill, &lineEx,
                       &effect, &on);
        // Only the first two letters are compared, because the extended stroker may split its
        // outline into several figures.
        std::string p = Passes(trace.Finish());
        EXPECT_EQ(p.substr(0, 2), "FO");  // an effect shadow is not an arc's
        EXPECT_EQ(g_fillDirection, 1);
    }
    {
        EmfTrace trace;
        // This arc is stroked as a closed polygon, hence P instead of O, and follows direction 1.
        DrawExtraArcShape(trace.dc, 0, 0, 100, 100, 100, 50, 50, 0, 0, 50, 50, 0, 0, 100, 100, 0, 0, &fill, &line,
                          &plain, nullptr);
        const auto calls = trace.Finish();
        EXPECT_EQ(Passes(calls), "SFP");
        int count = 0;
        EXPECT_EQ(LastOutline(calls), Take(FlattenArcKind224(0, 0, 100, 100, 100, 50, 50, 0, 1, &count, 0), count));
    }
    {
        EmfTrace trace;
        // Kind 5 suppresses the fill and the shadow is null, so the outline is the only pass left.
        fill.fillKind = 5;
        DrawExtraArc2Shape(trace.dc, 0, 0, 100, 100, 100, 50, 50, 0, 0, 50, 50, 0, 0, 100, 100, 0, 0, &fill, &line,
                           nullptr, nullptr);
        const auto calls = trace.Finish();
        EXPECT_EQ(Passes(calls), "P");
        int count = 0;
        EXPECT_EQ(LastOutline(calls), Take(FlattenArcKind225(0, 0, 100, 100, 100, 50, 50, 0, 1, &count, 0), count));
    }
}

TEST_F(FigureRenderers, KindSixLinesDrawNoShadowAndArrowOnlyTheLastPair) {
    // Two pairs make the segments (0,0)-(50,0) and (0,20)-(50,20); the fifth point has no partner.
    const POINT points[] = {{0, 0}, {50, 0}, {0, 20}, {50, 20}, {0, 40}};
    ShapeShadowAttributes effect{1, 1, '0'};
    {
        EmfTrace trace;
        EXPECT_EQ(DrawLineShapeEx(trace.dc, 2, points, 0, 0, 0, 0, 0, 50, 1, 0, 0, &lineEx, &effect, nullptr), 1);
        EXPECT_EQ(g_shadowCalls, 0);
        EXPECT_NE(Passes(trace.Finish()), "");
    }
    {
        // A line has no fill, and its shadow is not drawn here either, so 3-D leaves an empty
        // trace.
        ShapeThreeDAttributes on{1};
        EmfTrace trace;
        DrawLineShapeEx(trace.dc, 2, points, 0, 0, 0, 0, 0, 50, 1, 0, 0, &lineEx, &effect, &on);
        EXPECT_EQ(Passes(trace.Finish()), "");
    }
    {
        // At least three figures are expected: two segments and one arrow head. The caller's arrow
        // style must still be 7 afterwards, although the first segment is drawn without a head.
        lineEx.endArrowStyle = 7;
        lineEx.endArrowLength = 8;
        EmfTrace trace;
        DrawExtraShape226Ex(trace.dc, 5, points, 0, 0, 0, 0, 0, 50, 40, 0, 0, &lineEx, nullptr, nullptr);
        const auto figures = EmfTrace::Figures(trace.Finish());
        ASSERT_GE(figures.size(), 3u);
        EXPECT_EQ(figures.front().points, (PointList{{0, 0}, {50, 0}}));
        // Only the second segment has a head: a polygon after the first line.
        int polygons = 0;
        for (const EmfCall& c : figures)
            polygons += c.type == EMR_POLYGON;
        EXPECT_EQ(polygons, 1);
        EXPECT_EQ(lineEx.endArrowStyle, 7);
    }
}

}  // namespace
