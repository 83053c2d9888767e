// Brackets, braces and the plaque by their pixels: open lines over the enclosed fill, the
// straight forms of small corners, flips, and which of them cast a shadow.
#include "bracket_shapes.h"

#include <gtest/gtest.h>

#include "composed_shape_testing.h"

namespace {

constexpr COLORREF kFill = RGB(0, 160, 0);
constexpr COLORREF kShadow = RGB(0, 0, 255);

class BracketPixels : public ::testing::Test {
protected:
    RecordingPasses passes;
    ShapeCanvas canvas{160, 120};
    ShapeFillAttributes fill = SolidShapeFill(kFill, 0);
    ShapeLineAttributes line = SolidLine();
    ShapeShadowAttributes shadow = [] {
        ShapeShadowAttributes s{1, 0, 0};
        s.shadowOffsetX = s.shadowOffsetY = 8;
        s.shadowColor = kShadow;
        return s;
    }();
};

TEST_F(BracketPixels, DoubleBracketStrokesOnlyItsSides) {
    // Box (30, 20)-(130, 100), corners 20 x 20.
    DrawDoubleBracketShape(canvas.dc(), 20, 20, 0, 80, 60, 30, 20, 100, 80, 0, 0, &fill, &line, &shadow, nullptr);
    EXPECT_EQ(canvas.At(30, 60), kTestBlack);
    EXPECT_EQ(canvas.At(130, 60), kTestBlack);
    EXPECT_EQ(canvas.At(80, 21), kFill);  // the top edge is not stroked
    EXPECT_EQ(canvas.At(31, 21), kTestWhite);  // the rounded corner
    EXPECT_EQ(canvas.Count(kShadow), 0);
}

TEST_F(BracketPixels, SmallCornersDrawTheStraightForms) {
    DrawDoubleBraceShape(canvas.dc(), 2, 40, 0, 80, 60, 30, 20, 100, 80, 0, 0, &fill, &line, &shadow, nullptr);
    EXPECT_EQ(canvas.At(31, 21), kFill);  // the full box
    EXPECT_EQ(canvas.At(30, 21), kTestBlack);
    EXPECT_EQ(canvas.At(130, 99), kTestBlack);
    EXPECT_EQ(canvas.At(80, 20), kFill);
    // A single bracket of a small corner is three straight sides, not filled.
    ShapeCanvas single(160, 120);
    DrawBracketShape(single.dc(), 60, 2, 0, 45, 60, 30, 20, 30, 80, 0, 0, &fill, &line, &shadow, nullptr);
    EXPECT_EQ(single.At(45, 20), kTestBlack);
    EXPECT_EQ(single.At(30, 60), kTestBlack);
    EXPECT_EQ(single.At(45, 60), kTestWhite);
    EXPECT_EQ(single.Count(kFill), 0);
}

TEST_F(BracketPixels, RightBraceMirrorsTheLeftOneWithItsFill) {
    LONG ws = 30, ch = 10, tp = 40;
    ShapeCanvas right(160, 120);
    DrawBraceShape(canvas.dc(), ws, ch, tp, 0, 45, 60, 30, 20, 30, 80, 0, 0, &fill, &line, &shadow, nullptr);
    DrawBraceShape(right.dc(), ws, ch, tp, 0, 45, 60, 30, 20, 30, 80, 1, 0, &fill, &line, &shadow, nullptr);
    int differ = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 15; x <= 75; ++x)
            differ += canvas.At(x, y) != right.At(90 - x, y) && canvas.At(x, y) != right.At(89 - x, y) &&
                      canvas.At(x, y) != right.At(91 - x, y);
    EXPECT_LE(differ, 10);  // mirrored to within a pixel
    EXPECT_EQ(canvas.At(30, 60), kTestBlack);  // the tip on the left
    EXPECT_EQ(right.At(59, 60), kTestBlack);   // and on the right
    EXPECT_EQ(canvas.At(52, 60), kFill);
    EXPECT_EQ(canvas.Count(kShadow), 0);
}

TEST_F(BracketPixels, FlippedCurvedBraceKeepsItsTipBelowTheTop) {
    // Tip 20 below the top (y = 40) whether flipped vertically or not.
    for (int flipV : {0, 1}) {
        ShapeCanvas c(160, 120);
        DrawBraceShape(c.dc(), 30, 10, 20, 0, 45, 60, 30, 20, 30, 80, 0, flipV, &fill, &line, nullptr, nullptr);
        EXPECT_EQ(c.At(30, 40), kTestBlack) << flipV;
        EXPECT_EQ(c.At(30, 80), kTestWhite) << flipV;
    }
    // The straight form is mirrored whole: with flipV its tip is 20 above the bottom.
    ShapeCanvas c(160, 120);
    DrawBraceShape(c.dc(), 2, 10, 20, 0, 45, 60, 30, 20, 30, 80, 0, 1, &fill, &line, nullptr, nullptr);
    EXPECT_EQ(c.At(31, 80), kTestBlack);
    EXPECT_EQ(c.At(31, 40), kTestWhite);
    EXPECT_EQ(c.Count(kFill), 0);
}

TEST_F(BracketPixels, PlaqueCastsItsShadowAndCurvesItsCornersInwards) {
    DrawPlaqueShape(canvas.dc(), 20, 20, 0, 80, 60, 30, 20, 100, 80, 0, 0, &fill, &line, &shadow, nullptr);
    EXPECT_EQ(canvas.At(80, 60), kFill);
    EXPECT_EQ(canvas.At(33, 23), kTestWhite);  // inside the cut corner
    EXPECT_EQ(canvas.At(135, 60), kShadow);
}

}  // namespace
