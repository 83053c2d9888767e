/*
 * Checks which passes a shape drawing makes and in what order. The fixture swaps the fill and
 * shadow painters for stubs that draw a marker rectangle, records the drawing as a metafile and
 * turns the recorded figures into a string of letters, so that a test compares a string such as
 * SFP in place of pixels. The painters are installed for the whole program, so SetUp puts the
 * stubs in before a test draws and TearDown takes them out again.
 */
#include "shape_renderer_frame.h"

#include <gtest/gtest.h>

#include <string>

#include "emf_trace.h"
#include "point_list_testing.h"

namespace {

// Each pass painter leaves a marker rectangle whose left edge names it.
constexpr LONG kShadowMark = 1000, kFillMark = 2000, kEffectMark = 3000, kLineShadowMark = 4000;

void Mark(HDC dc, LONG at) { Rectangle(dc, at, 0, at + 1, 1); }

class RendererFrame : public ::testing::Test {
protected:
    void SetUp() override {
        ShapePassPainters p;
        p.fillPath = [](HDC dc, POINT*, int, int, int, int, int, const ShapeFillAttributes*, float, const POINT*, int,
                        int) { Mark(dc, kFillMark); return 1; };
        p.polygonShadow = [](HDC dc, const POINT*, int, int, int, int, int, const ShapeFillAttributes*,
                             const ShapeLineAttributes*, const ShapeShadowAttributes*, float, const POINT*) {
            Mark(dc, kShadowMark);
            return 1;
        };
        p.polygonEffectShadow = [](HDC dc, const POINT*, int, int, int, int, int, const ShapeFillAttributes*,
                                   const ShapeLineAttributes*, const ShapeShadowAttributes*, float, const POINT*) {
            Mark(dc, kEffectMark);
            return 1;
        };
        p.lineShadow = [](HDC dc, const POINT*, int, const ShapeLineAttributes*, const ShapeShadowAttributes*, float,
                          const POINT*) { Mark(dc, kLineShadowMark); return 1; };
        SetShapePassPainters(p);
        line = {};
        // A thin line without arrowheads adds one figure to the trace for an outline. A test may
        // change these fields freely, because the next test gets a new fixture.
        line.dashStyle = 1;
        line.compoundStyle = 1;
        line.patternType = kLineNone;
        line.lineWidth = 1;
        line.beginArrowStyle = kLineNone;
        line.endArrowStyle = kLineNone;
    }
    void TearDown() override { SetShapePassPainters({}); }

    // The passes of a drawing as a string: S shadow, F fill, E effect shadow, L line
    // shadow, P polygon, O polyline.
    static std::string Passes(const std::vector<EmfCall>& calls) {
        std::string passes;
        // The painters' rectangles are told apart by their left edge alone: 1000 gives S, 2000 F,
        // 3000 E, and a rectangle at another edge counts as L.
        for (const EmfCall& c : EmfTrace::Figures(calls)) {
            if (c.type == EMR_POLYGON)
                passes += 'P';
            else if (c.type == EMR_POLYLINE)
                passes += 'O';
            else if (c.type == EMR_RECTANGLE)
                passes += c.box.left == kShadowMark ? 'S' : c.box.left == kFillMark ? 'F' : c.box.left == kEffectMark ? 'E' : 'L';
        }
        return passes;
    }
    // The rectangle runs from (10, 20) to (110, 70), with its centre (60, 45) and its size 100 x
    // 50 passed beside it. When a list is given, it receives the points of the last polygon in the
    // trace.
    std::string DrawRect(int fillKind, ShapeShadowAttributes* shadow, int threeD, PointList* polygon = nullptr) {
        ShapeFillAttributes fill{fillKind};
        ShapeThreeDAttributes solid{threeD};
        EmfTrace trace;
        EXPECT_EQ(DrawRectangleShape(trace.dc, 10, 20, 110, 70, 0, 60, 45, 10, 20, 100, 50, 0, 0, &fill, &line, shadow,
                                     &solid),
                  1);
        const auto calls = trace.Finish();
        if (polygon)
            for (const EmfCall& c : calls)
                if (c.type == EMR_POLYGON)
                    *polygon = c.points;
        return Passes(calls);
    }
    ShapeLineAttributes line{};
};

TEST_F(RendererFrame, RectanglePassesInOrder) {
    ShapeShadowAttributes shadow{1, 0, 0};
    PointList polygon;
    EXPECT_EQ(DrawRect(1, &shadow, 0, &polygon), "SFP");
    // The corners start at the top left and go down first, so the order matters as well as the
    // positions.
    EXPECT_EQ(polygon, (PointList{{10, 20}, {10, 70}, {110, 70}, {110, 20}}));
}

TEST_F(RendererFrame, PassesLeftOutByTheRecords) {
    ShapeShadowAttributes plain{1, 0, 0}, never{255, 0, 0}, none{-2, 0, 0};
    // Fill kinds 5 and -2 leave out the fill pass but keep the shadow and the outline.
    EXPECT_EQ(DrawRect(5, &plain, 0), "SP");
    EXPECT_EQ(DrawRect(-2, &plain, 0), "SP");
    // With the three-D flag set, the fill and the outline are both left out and the shadow stays.
    EXPECT_EQ(DrawRect(1, &plain, 1), "S");
    // Shadow types 255 and -2 count as no shadow, just like a null record.
    EXPECT_EQ(DrawRect(1, &never, 0), "FP");
    EXPECT_EQ(DrawRect(1, &none, 0), "FP");
    EXPECT_EQ(DrawRect(1, nullptr, 0), "FP");
    line.dashStyle = kLineNone;
    EXPECT_EQ(DrawRect(1, &plain, 0), "SF");
}

TEST_F(RendererFrame, EffectShadowByPlacement) {
    // The type is not consulted for an effect shadow.
    ShapeShadowAttributes before{255, 1, '0'}, after{-2, 1, '1'}, elsewhere{1, 1, '2'};
    // Placement '0' puts the effect shadow under the fill, '1' between the fill and the outline,
    // and '2' gives none.
    EXPECT_EQ(DrawRect(1, &before, 0), "EFP");
    EXPECT_EQ(DrawRect(1, &after, 0), "FEP");
    EXPECT_EQ(DrawRect(1, &elsewhere, 0), "FP");
    EXPECT_EQ(DrawRect(1, &before, 1), "E");
}

TEST_F(RendererFrame, LineShapesAndSegmentPairs) {
    const POINT points[] = {{0, 0}, {50, 0}, {0, 20}, {50, 20}, {0, 40}};
    ShapeShadowAttributes effect{1, 1, '0'}, plain{1, 0, 0};
    ShapeThreeDAttributes off{0}, on{1};
    {
        EmfTrace trace;
        // A plain shadow record adds no shadow pass to a line shape, so only the polyline is left.
        DrawLineShape(trace.dc, 2, points, 0, 0, 0, 0, 0, 50, 1, 0, 0, &line, &plain, &off);
        EXPECT_EQ(Passes(trace.Finish()), "O");
    }
    {
        EmfTrace trace;
        // The three-D flag takes away the polyline but not the effect shadow.
        DrawLineShape(trace.dc, 2, points, 0, 0, 0, 0, 0, 50, 1, 0, 0, &line, &effect, &on);
        EXPECT_EQ(Passes(trace.Finish()), "L");
    }
    {
        // Five points: two segments, only the second with its arrowheads.
        line.endArrowStyle = 2;
        line.endArrowLengthClass = 1;
        line.endArrowWidthClass = 1;
        EmfTrace trace;
        // The points are taken in pairs, (0, 0) to (50, 0) and (0, 20) to (50, 20); the fifth has
        // no partner and draws nothing.
        DrawExtraShape226(trace.dc, 5, points, 0, 0, 0, 0, 0, 50, 40, 0, 0, &line, nullptr, &off);
        const auto figures = EmfTrace::Figures(trace.Finish());
        EXPECT_EQ(Passes(figures), "OPO");
        ASSERT_EQ(figures.size(), 3u);
        EXPECT_EQ(figures[0].points, (PointList{{0, 0}, {50, 0}}));
        EXPECT_EQ(figures[2].points.front(), (POINT{0, 20}));
        // The first segment is drawn without its arrowhead, yet the caller's record must come back
        // with the style it had.
        EXPECT_EQ(line.endArrowStyle, 2);
    }
}

}  // namespace
