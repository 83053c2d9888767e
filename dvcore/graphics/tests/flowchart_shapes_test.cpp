// Flowchart symbols by their pixels: the outer figure filled and stroked, inner lines on
// top, and which of them take the shape's shadow.
#include "flowchart_shapes.h"

#include <gtest/gtest.h>

#include "composed_shape_testing.h"
#include "emf_trace.h"

namespace {

using Renderer = int (*)(HDC, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                         ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*);

// Differs from the black of the strokes and the white of the canvas, so one pixel tells which pass
// reached it last.
constexpr COLORREF kFill = RGB(0, 160, 0);

// A 100 x 60 shape at (20, 20) on a 140 x 100 canvas.
class FlowchartPixels : public ::testing::Test {
protected:
    // The centre passed to the renderer has to match the box: 20 + 100 / 2 = 70 and 20 + 60 / 2 =
    // 50.
    void Draw(Renderer draw, int fillKind = 1, const ShapeShadowAttributes* shadow = nullptr, int flipH = 0) {
        ShapeFillAttributes fill = SolidShapeFill(kFill, 0);
        fill.fillKind = fillKind;
        ShapeLineAttributes line = SolidLine();
        EXPECT_EQ(draw(canvas.dc(), 0, 70, 50, 20, 20, 100, 60, flipH, 0, &fill, &line, shadow, nullptr), 1);
    }
    RecordingPasses passes;
    ShapeCanvas canvas{140, 100};
};

TEST_F(FlowchartPixels, InnerLinesLieOnTheFill) {
    // Each case pairs a pixel on an inner line with one a few pixels beside it. For the first, 70
    // - 37.86 = 32.14 rounds to x = 32, and its mirror image 107.86 to 108. The last lies 25 left
    // of the centre, where the diagonal has risen 25 x 60 / 100 = 15, so y = 35.
    const struct {
        Renderer draw;
        POINT onLine, inFill;
    } cases[] = {
        {DrawPredefinedProcessShape, {32, 50}, {40, 50}},  // x = 70 - 37.86
        {DrawPredefinedProcessShape, {108, 50}, {100, 50}},
        {DrawInternalStorageShape, {40, 60}, {50, 60}},  // x = 70 - 30.43
        {DrawInternalStorageShape, {60, 32}, {60, 40}},  // y = 50 - 18.26
        {DrawOrShape, {70, 35}, {60, 35}},
        {DrawOrShape, {40, 50}, {40, 40}},
        {DrawSortShape, {55, 50}, {55, 45}},
        {DrawSummingJunctionShape, {70, 50}, {60, 50}},  // where the diagonals cross
        {DrawSummingJunctionShape, {45, 35}, {45, 45}},  // (70 - 35.29 x 100 ... ) on the diagonal
    };
    // A new canvas for every case keeps the lines of one symbol from satisfying the check of
    // another.
    for (const auto& c : cases) {
        ShapeCanvas fresh(140, 100);
        ShapeFillAttributes fill = SolidShapeFill(kFill, 0);
        ShapeLineAttributes line = SolidLine();
        c.draw(fresh.dc(), 0, 70, 50, 20, 20, 100, 60, 0, 0, &fill, &line, nullptr, nullptr);
        EXPECT_EQ(fresh.At(c.onLine.x, c.onLine.y), kTestBlack) << c.onLine.x << "," << c.onLine.y;
        EXPECT_EQ(fresh.At(c.inFill.x, c.inFill.y), kFill) << c.inFill.x << "," << c.inFill.y;
    }
}

// Fill kind -2 paints no interior, so (40, 50), green in the test above, stays white while the
// line at x = 32 is still stroked.
TEST_F(FlowchartPixels, InnerLinesStayWithoutFill) {
    Draw(DrawPredefinedProcessShape, -2);
    EXPECT_EQ(canvas.At(32, 50), kTestBlack);
    EXPECT_EQ(canvas.At(40, 50), kTestWhite);
}

// The box ends at y = 80, so both probes at y = 76 lie inside it and only the wave decides which
// one is filled.
TEST_F(FlowchartPixels, DocumentHasAWavyBottomAndStraightTop) {
    Draw(DrawDocumentShape);
    EXPECT_EQ(canvas.At(70, 21), kFill);
    EXPECT_EQ(canvas.At(45, 76), kFill);    // the wave dips near the left quarter
    EXPECT_EQ(canvas.At(110, 76), kTestWhite);  // and rises at the right
    EXPECT_EQ(canvas.At(110, 60), kFill);
}

// 50 - 24.94 gives about 25 for the edge line. The last probe is inside the box, whose lower right
// corner the symbol leaves empty.
TEST_F(FlowchartPixels, MultidocumentShowsTheEdgesOfThePagesBehind) {
    Draw(DrawMultidocumentShape);
    // The page edge line at y = 50 - 0.4157 x 60.
    EXPECT_EQ(canvas.At(80, 25), kTestBlack);
    EXPECT_EQ(canvas.At(80, 40), kFill);
    EXPECT_EQ(canvas.At(118, 75), kTestWhite);
}

TEST_F(FlowchartPixels, PunchedTapeWavesAndSurvivesAFlatBox) {
    Draw(DrawPunchedTapeShape);
    EXPECT_EQ(canvas.At(70, 50), kFill);
    ShapeFillAttributes fill = SolidShapeFill(kFill, 0);
    ShapeLineAttributes line = SolidLine();
    // Very small heights leave hardly any room for the waves; only the return value is checked.
    // The tops are 90, 89 and 89, from the integer division.
    for (int h : {1, 2, 3})
        EXPECT_EQ(DrawPunchedTapeShape(canvas.dc(), 0, 70, 90, 20, 90 - h / 2, 100, h, 0, 0, &fill, &line, nullptr,
                                       nullptr),
                  1);
}

TEST_F(FlowchartPixels, EffectShadowReachesTheInnerLinesOnlyWhereTheyTakeIt) {
    ShapeShadowAttributes effect{1, 1, '0'};
    effect.effectDistance = 200;  // far off the canvas: only the strokes' shadows are traced
    effect.effectColor = RGB(0, 0, 255);
    auto shadowStrokes = [&](Renderer draw) {
        RecordingPasses recording;
        EmfTrace trace;
        ShapeFillAttributes fill = SolidShapeFill(kFill, 0);
        ShapeLineAttributes line = SolidLine();
        draw(trace.dc, 0, 70, 50, 20, 20, 100, 60, 0, 0, &fill, &line, &effect, nullptr);
        // The symbol ends at x = 120, so a figure whose first point lies beyond 200 can only be a
        // shadow.
        int far = 0;
        for (const EmfCall& c : EmfTrace::Figures(trace.Finish()))
            if ((c.type == EMR_POLYLINE || c.type == EMR_POLYGON) && !c.points.empty() && c.points[0].x > 200)
                ++far;
        return far;
    };
    // Both symbols have two inner lines: here they add nothing to the rectangle's one shadow,
    // below they bring it to 1 + 2 = 3.
    EXPECT_EQ(shadowStrokes(DrawPredefinedProcessShape), 1);  // the rectangle's only
    EXPECT_EQ(shadowStrokes(DrawInternalStorageShape), 3);    // the rectangle's and both lines'
}

}  // namespace
