// Callouts: which of box shadow, fill, outline and leader each kind paints, the leader's
// drawn shadow of the extra kinds, and the rounded box.
#include "callout_renderers.h"

#include <gtest/gtest.h>

#include <vector>

#include "callout_testing.h"

namespace {

constexpr COLORREF kFillColourCalloutRenderers = RGB(90, 140, 220);
constexpr COLORREF kShadowColourCalloutRenderers = RGB(200, 60, 60);

// Box (40, 60) 120 x 80 on a 200 x 160 canvas; a vertical leader at x 20 from the top to
// (20, 100), then right into the box to (100, 100).
constexpr int kLeft = 40, kTop = 60, kWidth = 120, kHeight = 80;
const std::vector<POINT> kLeader{{20, 5}, {20, 100}, {100, 100}};

ShapeShadowAttributes PlainShadow(float dx, float dy, int type = 1) {
    ShapeShadowAttributes shadow{type, 0, 0};
    shadow.shadowOffsetX = dx;
    shadow.shadowOffsetY = dy;
    shadow.shadowColor = kShadowColourCalloutRenderers;
    return shadow;
}

template <typename Line>
using CalloutRenderer = int (*)(HDC, const POINT*, const int*, BYTE, float, int, int, int, int, int, int, int, int,
                                const ShapeFillAttributes*, Line*, const ShapeShadowAttributes*,
                                const ShapeThreeDAttributes*);

// The recording passes, with rounded boxes filled as their flattened outline.
struct DrawnCalloutRenderers {
    DrawnCalloutRenderers() : canvas(200, 160) { RecordRoundedBoxFills(); }
    RecordingPasses passes;
    ShapeCanvas canvas;
};

template <typename Line>
void Draw(DrawnCalloutRenderers& d, CalloutRenderer<Line> draw, Line line, const ShapeShadowAttributes* shadow,
          const ShapeThreeDAttributes* threeD = nullptr, int flipH = 0, const std::vector<POINT>& leader = kLeader,
          std::vector<int> counts = {3}) {
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourCalloutRenderers, 0);
    draw(d.canvas.dc(), leader.data(), counts.data(), BYTE(counts.size()), 0, kLeft + kWidth / 2, kTop + kHeight / 2,
         kLeft, kTop, kWidth, kHeight, flipH, 0, &fill, &line, shadow, threeD);
}

TEST(LineCallout, BoxGetsShadowFillAndOutlineThenTheLeader) {
    DrawnCalloutRenderers d;
    const ShapeShadowAttributes shadow = PlainShadow(6, 6);
    Draw(d, DrawLineCalloutShape, SolidLine(), &shadow);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop + 40), kFillColourCalloutRenderers);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop), kTestBlack);               // top edge
    EXPECT_EQ(d.canvas.At(kLeft + kWidth + 3, kTop + 40), kShadowColourCalloutRenderers);  // shadow beside the box
    EXPECT_EQ(d.canvas.At(20, 30), kTestBlack);                          // leader outside
    EXPECT_EQ(d.canvas.At(80, 100), kTestBlack);                         // leader over the box
    // The leader itself casts no plain shadow.
    EXPECT_EQ(d.canvas.At(26, 30), kTestWhite);
}

TEST(BorderlessCallout, FillsTheBoxWithoutOutlineOrShadowAndStrokesTheLeader) {
    // Type 118 is drawn so, whatever its line and shadow records hold.
    DrawnCalloutRenderers d;
    const ShapeShadowAttributes shadow = PlainShadow(6, 6);
    Draw(d, DrawBorderlessCalloutShape, SolidLine(), &shadow);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop + 40), kFillColourCalloutRenderers);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop), kFillColourCalloutRenderers);
    EXPECT_EQ(d.canvas.At(kLeft + kWidth - 1, kTop + 40), kFillColourCalloutRenderers);
    EXPECT_EQ(d.canvas.Count(kShadowColourCalloutRenderers), 0);
    EXPECT_EQ(d.canvas.At(20, 30), kTestBlack);
    EXPECT_EQ(d.canvas.At(80, 100), kTestBlack);
}

TEST(BorderlessCallout, WithThreeDOnTheBoxIsFilledButTheLeaderIsNot) {
    DrawnCalloutRenderers d;
    const ShapeThreeDAttributes on{1};
    Draw(d, DrawBorderlessCalloutShape, SolidLine(), nullptr, &on);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop + 40), kFillColourCalloutRenderers);
    EXPECT_EQ(d.canvas.Count(kTestBlack), 0);
}

TEST(ExtraCallout, LeaderShadowLiesUnderTheBoxInTheShadowColour) {
    struct Case {
        const char* name;
        bool kind6;
    } cases[] = {{"ordinary", false}, {"kind 6", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawnCalloutRenderers d;
        const ShapeShadowAttributes shadow = PlainShadow(4, 0);
        if (c.kind6)
            Draw(d, DrawExtraCalloutShapeEx, SolidLineEx(), &shadow);
        else
            Draw(d, DrawExtraCalloutShape, SolidLine(), &shadow);
        // The copy 4 px right of the leader outside the box, hidden where the box covers it.
        EXPECT_EQ(d.canvas.At(24, 30), kShadowColourCalloutRenderers);
        EXPECT_EQ(d.canvas.At(20, 30), kTestBlack);
        EXPECT_EQ(d.canvas.At(22, 30), kTestWhite);
        EXPECT_EQ(d.canvas.At(kLeft + 20, 100), kTestBlack);
        EXPECT_EQ(d.canvas.At(kLeft + 60, kTop + 20), kFillColourCalloutRenderers);
        // The box's own shadow, 4 px to the right of it.
        EXPECT_EQ(d.canvas.At(kLeft + kWidth + 2, kTop + 40), kShadowColourCalloutRenderers);
    }
}

TEST(ExtraCallout, NoOffsetsDrawNoLeaderCopyWhateverTheShadowType) {
    for (int type : {1, kLineNone, 255}) {
        SCOPED_TRACE(type);
        DrawnCalloutRenderers d;
        const ShapeShadowAttributes shadow = PlainShadow(0, 0, type);
        Draw(d, DrawExtraCalloutShape, SolidLine(), &shadow);
        EXPECT_EQ(d.canvas.Count(kShadowColourCalloutRenderers), 0);
        EXPECT_EQ(d.canvas.At(20, 30), kTestBlack);
    }
    // Without a shadow record the offsets count as 0.
    DrawnCalloutRenderers d;
    Draw(d, DrawExtraCalloutShape, SolidLine(), nullptr);
    EXPECT_EQ(d.canvas.Count(kShadowColourCalloutRenderers), 0);
}

TEST(ExtraCallout, VerticalOffsetMovesTheCopyDown) {
    DrawnCalloutRenderers d;
    const ShapeShadowAttributes shadow = PlainShadow(0, 3.7f, kLineNone);
    Draw(d, DrawExtraCalloutShape, SolidLine(), &shadow);
    // 3.7 is truncated to 3: the horizontal run at y 100 shows at y 103 left of the box.
    EXPECT_EQ(d.canvas.At(30, 103), kShadowColourCalloutRenderers);
    EXPECT_EQ(d.canvas.At(30, 104), kTestWhite);
}

TEST(ExtraCallout2, RoundedBoxCastsItsShadowByTypeEvenWithTheEffectFlag) {
    DrawnCalloutRenderers d;
    ShapeShadowAttributes shadow = PlainShadow(5, 5);
    shadow.effectShadow = 1;
    shadow.placement = '1';
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourCalloutRenderers, 0);
    ShapeLineAttributes line = SolidLine();
    const int counts[] = {3};
    DrawExtraCallout2Shape(d.canvas.dc(), kLeader.data(), counts, 1, 40, 40, 0, kLeft + kWidth / 2,
                           kTop + kHeight / 2, kLeft, kTop, kWidth, kHeight, 0, 0, &fill, &line, &shadow, nullptr);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop + 40), kFillColourCalloutRenderers);
    // The corner is cut off by the 40 x 40 ellipse quarter; the box's side is still drawn.
    EXPECT_EQ(d.canvas.At(kLeft + 2, kTop + 2), kTestWhite);
    EXPECT_EQ(d.canvas.At(kLeft, kTop + 30), kTestBlack);
    EXPECT_EQ(d.canvas.At(kLeft + 60, kTop + kHeight + 3), kShadowColourCalloutRenderers);
    // And the leader's copy, 5 px right and down.
    EXPECT_EQ(d.canvas.At(25, 35), kShadowColourCalloutRenderers);
}

TEST(RoundedCalloutBox, ThreeDOnLeavesOnlyTheShadow) {
    for (bool kind6 : {false, true}) {
        SCOPED_TRACE(kind6);
        DrawnCalloutRenderers d;
        const ShapeShadowAttributes shadow = PlainShadow(5, 5);
        const ShapeFillAttributes fill = SolidShapeFill(kFillColourCalloutRenderers, 0);
        const ShapeThreeDAttributes on{1};
        ShapeLineAttributes line = SolidLine();
        ShapeLineAttributesEx lineEx = SolidLineEx();
        if (kind6)
            DrawRoundedCalloutBoxEx(d.canvas.dc(), kLeft, kTop, kLeft + kWidth, kTop + kHeight, 20, 20, 0, 100, 100,
                                    kLeft, kTop, kWidth, kHeight, 0, 0, &fill, &lineEx, &shadow, &on);
        else
            DrawRoundedCalloutBox(d.canvas.dc(), kLeft, kTop, kLeft + kWidth, kTop + kHeight, 20, 20, 0, 100, 100,
                                  kLeft, kTop, kWidth, kHeight, 0, 0, &fill, &line, &shadow, &on);
        EXPECT_GT(d.canvas.Count(kShadowColourCalloutRenderers), 1000);
        EXPECT_EQ(d.canvas.Count(kFillColourCalloutRenderers), 0);
        EXPECT_EQ(d.canvas.Count(kTestBlack), 0);
    }
}

TEST(Callouts, EveryPolylineIsStrokedAndTheLeaderIgnoresTheFlips) {
    // A leader and an accent bar; a polyline without points is passed over.
    const std::vector<POINT> parts{{20, 5}, {20, 50}, {30, kTop}, {30, kTop + kHeight}};
    DrawnCalloutRenderers plain, flipped;
    Draw(plain, DrawLineCalloutShape, SolidLine(), nullptr, nullptr, 0, parts, {2, 0, 2});
    Draw(flipped, DrawLineCalloutShape, SolidLine(), nullptr, nullptr, 1, parts, {2, 0, 2});
    EXPECT_EQ(plain.canvas.At(20, 30), kTestBlack);
    EXPECT_EQ(plain.canvas.At(30, kTop + 40), kTestBlack);
    for (int y = 0; y < 160; y += 7)
        for (int x = 0; x < 200; x += 3)
            ASSERT_EQ(flipped.canvas.At(x, y), plain.canvas.At(x, y)) << x << "," << y;
}

}  // namespace
