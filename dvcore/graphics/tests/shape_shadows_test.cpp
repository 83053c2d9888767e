// Shaded face colours, shadow copies by type, plain shadows drawn by pixels, and effect
// shadows painted translucently behind or inside the shape.
#include "shape_shadows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "composed_shape_testing.h"
#include "emf_trace.h"

namespace {

// The two zeros mark a plain shadow: no effect shadow and no placement.
ShapeShadowAttributes PlainShadow(int type, float dx, float dy, COLORREF colour = RGB(0, 0, 255)) {
    ShapeShadowAttributes s{type, 0, 0};
    s.shadowOffsetX = dx;
    s.shadowOffsetY = dy;
    s.shadowColor = colour;
    return s;
}

// Runs OffsetShadowPoints for a shape in the given box, turned about the middle of that box. The
// result lists every copy one after another, so its length is the number of points times the
// number of copies.
PointList Shadow(const PointList& points, const ShapeShadowAttributes& s, int* copies, RECT box = {0, 0, 100, 200},
                 float rotation = 0) {
    const POINT centre{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    POINT* list = OffsetShadowPoints(points.data(), int(points.size()), box.left, box.top, box.right - box.left,
                                     box.bottom - box.top, &s, rotation, &centre, copies);
    // The count of copies is read only when there is a list, since a type without a shadow gives
    // null.
    return Take(list, list ? int(points.size()) * *copies : 0);
}

TEST(ShadedFill, LevelsLightenAndDarkenTheFillColour) {
    // Levels 3 and 5 go 20 and 40 percent of the way to white, so a channel of 0 becomes 51 or
    // 102. Levels -3 and -5 keep 80 and 60 percent, so 255 becomes 204 or 153. Level 7 is black,
    // and 256 + 3 acts as 3 because only the low byte counts.
    const struct {
        int level;
        COLORREF expected;
    } cases[] = {{0, RGB(255, 0, 0)},   {3, RGB(255, 51, 51)}, {5, RGB(255, 102, 102)}, {-3, RGB(204, 0, 0)},
                 {-5, RGB(153, 0, 0)},  {7, RGB(0, 0, 0)},     {256 + 3, RGB(255, 51, 51)}};
    const ShapeFillAttributes red = SolidShapeFill(RGB(255, 0, 0), 0.25f);
    for (const auto& c : cases) {
        ShapeFillAttributes out;
        MakeShadedFill(&out, &red, c.level);
        EXPECT_EQ(out.fillKind, 1) << c.level;
        EXPECT_EQ(FillRecordColor(&out), c.expected) << c.level;
        // The shaded fill carries over the transparency of the fill it came from.
        EXPECT_FLOAT_EQ(FillSlotFloat(&out, fill_slot::kTransparency), 0.25f) << c.level;
    }
    ShapeFillAttributes out;
    // Lightness changes keep the hue: a darker red is still a pure red.
    MakeShadedFill(&out, &red, -2);
    const COLORREF darker = FillRecordColor(&out);
    EXPECT_LT(GetRValue(darker), 255);
    EXPECT_EQ(GetGValue(darker), 0);
    EXPECT_EQ(GetBValue(darker), 0);
}

TEST(ShadedFill, FillsWithoutColourOfTheirOwn) {
    ShapeFillAttributes nothing{5}, none{-2}, picture{6}, out;
    // Kinds 5 and -2 have nothing to shade, so the result is the kind for no fill whatever the
    // level.
    EXPECT_EQ(MakeShadedFill(&out, &nothing, 3)->fillKind, -2);
    EXPECT_EQ(MakeShadedFill(&out, &none, 3)->fillKind, -2);
    // Kind 6 still gives a solid face, shaded from white.
    MakeShadedFill(&out, &picture, 1);
    EXPECT_EQ(FillRecordColor(&out), RGB(255, 255, 255));
    // A pattern is shaded from its fore colour; a gradient of two colours from its first.
    ShapeFillAttributes pattern{2};
    SetFillSlot(&pattern, fill_slot::kForeColor, RGB(0, 100, 200));
    // Level -3 keeps 80 percent of each channel: 100 becomes 80 and 200 becomes 160.
    EXPECT_EQ(FillRecordColor(MakeShadedFill(&out, &pattern, -3)), RGB(0, 80, 160));
    ShapeFillAttributes gradient{3};
    SetFillSlot(&gradient, fill_slot::kGradientColorType, 2);
    SetFillSlot(&gradient, fill_slot::kGradientColor, RGB(10, 20, 30));
    EXPECT_EQ(FillRecordColor(&gradient), RGB(10, 20, 30));
    SetFillSlot(&gradient, fill_slot::kGradientColorType, 3);
    // With colour type 3 the colour is looked up by the number in the slot that otherwise holds
    // the transparency. A number with no entry, such as 99 below, gives 0.
    SetFillSlot(&gradient, fill_slot::kTransparency, 4);
    EXPECT_EQ(FillRecordColor(&gradient), COLORREF(0xFFA66B));
    SetFillSlot(&gradient, fill_slot::kTransparency, 99);
    EXPECT_EQ(FillRecordColor(&gradient), 0u);
}

TEST(ShadedFill, PictureFillsShadeFromTheirAverageAndRefuseShortPictures) {
    // A 2 x 1 picture of 24 bits: one black and one white pixel average to grey.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 8, 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(dib.data(), &h, sizeof h);
    // Bytes 3 to 5 of the row are the second pixel; the first stays black.
    std::fill(dib.begin() + sizeof h + 3, dib.begin() + sizeof h + 6, BYTE(255));
    ShapeFillAttributes picture{4};
    picture.pictureDib = dib.data();
    picture.pictureDibSize = uint32_t(dib.size());
    const COLORREF average = FillRecordColor(&picture);
    // The mean of 0 and 255 is 127.5, so either rounding is accepted.
    EXPECT_TRUE(GetRValue(average) >= 127 && GetRValue(average) <= 128) << std::hex << average;
    // Rows that run past the block are not read.
    picture.pictureDibSize = uint32_t(dib.size() - 4);
    EXPECT_EQ(FillRecordColor(&picture), RGB(255, 255, 255));
    // A height of 1048576 rows would need 8 MB of bits, far more than the 8 bytes present, so the
    // size must be checked against the block and not taken from the header.
    h.biHeight = 1 << 20;
    std::memcpy(dib.data(), &h, sizeof h);
    picture.pictureDibSize = uint32_t(dib.size());
    EXPECT_EQ(FillRecordColor(&picture), RGB(255, 255, 255));
}

TEST(ShadowColours, LightenChannelsAddsOrSaturates) {
    // Each channel gains 102 and stops at 255: 100 becomes 202, 160 would be 262 and saturates, 10
    // becomes 112.
    EXPECT_EQ(LightenChannels(RGB(100, 160, 10)), RGB(202, 255, 112));
    // 153 is the largest channel that reaches 255 without being cut.
    EXPECT_EQ(LightenChannels(RGB(153, 154, 0)), RGB(255, 255, 102));
}

TEST(ShadowPoints, OffsetTypesRoundTheirOffsets) {
    int copies = 0;
    const PointList square{{10, 10}, {10, 50}, {50, 50}, {50, 10}};
    // Halves round away from zero: 3.5 moves the points by 4 and -2.5 by -3, so (10, 10) lands on
    // (14, 7).
    EXPECT_EQ(Shadow(square, PlainShadow(1, 3.5f, -2.5f), &copies), (PointList{{14, 7}, {14, 47}, {54, 47}, {54, 7}}));
    EXPECT_EQ(copies, 1);
    // Type 20 mirrors about the bottom edge (B = 200).
    EXPECT_EQ(Shadow({{10, 150}}, PlainShadow(20, 2, 1), &copies), (PointList{{12, 251}}));
}

TEST(ShadowPoints, SlantedTypesKeepTheBottomEdge) {
    int copies = 0;
    // Box 0..100 x 0..200: a point on the bottom stays; one 100 above it sinks to 50 above
    // it and moves 86.6 to the left.
    EXPECT_EQ(Shadow({{40, 200}, {40, 100}}, PlainShadow(3, 0, 0), &copies), (PointList{{40, 200}, {-47, 150}}));
    // Type 8 slants the other way and downwards: 40 + 86.6 rounds to 127, and the point sinks to
    // 50 below the bottom.
    EXPECT_EQ(Shadow({{40, 100}}, PlainShadow(8, 0, 0), &copies), (PointList{{127, 250}}));
}

TEST(ShadowPoints, PerspectiveNeverRisesMoreThan118AboveTheBottom) {
    int copies = 0;
    // A very tall box brings the perspective close to its limit, which a box of ordinary size
    // would not reach.
    const RECT tall{0, -100000, 100, 200};
    const PointList points{{0, -100000}, {50, -5000}, {100, 0}, {100, 200}};
    for (int type : {11, 12, 19}) {
        const PointList shadow = Shadow(points, PlainShadow(type, 0, 0), &copies, tall);
        ASSERT_EQ(shadow.size(), points.size());
        for (const POINT& p : shadow)
            EXPECT_GE(p.y, 200 - 118) << type;
        // The last point lies on the bottom edge, which is where the shadow meets the shape, so it
        // must not move vertically.
        EXPECT_EQ(shadow.back().y, 200) << type;
    }
    // Below the bottom the perspective of types 15 and 16 mirrors it downwards.
    for (const POINT& p : Shadow(points, PlainShadow(15, 0, 0), &copies, tall))
        EXPECT_LE(p.y, 200 + 118);
}

TEST(ShadowPoints, PerspectiveOfAPointWhereTheDivisorVanishesStaysOnTheBottom) {
    int copies = 0;
    // 125 below the bottom edge: t + 125 is 0.
    EXPECT_EQ(Shadow({{50, 325}}, PlainShadow(11, 0, 0), &copies), (PointList{{50, 200}}));
}

TEST(ShadowPoints, DoubleShadowsListTheFarCopyFirst) {
    int copies = 0;
    const PointList shadow = Shadow({{10, 10}}, PlainShadow(13, 3, 4), &copies);
    EXPECT_EQ(copies, 2);
    // The near copy is moved by (3, 4) and the far one by twice that, (6, 8). Painting in list
    // order then leaves the near copy on top.
    EXPECT_EQ(shadow, (PointList{{16, 18}, {13, 14}}));
    // Types 17 and 18 cast one copy along the offset and one against it, (13, 14) and (7, 6), and
    // differ only in which comes first.
    EXPECT_EQ(Shadow({{10, 10}}, PlainShadow(17, 3, 4), &copies), (PointList{{13, 14}, {7, 6}}));
    EXPECT_EQ(Shadow({{10, 10}}, PlainShadow(18, 3, 4), &copies), (PointList{{7, 6}, {13, 14}}));
}

TEST(ShadowPoints, TypesOutsideOneToTwentyHaveNoShadow) {
    // The values just outside the range, 0 and 21, are tried along with the extremes, so that a
    // type used as a table index cannot reach past the table.
    for (int type : {-2, 0, 21, 255, INT32_MIN}) {
        int copies = 7;
        const ShapeShadowAttributes s = PlainShadow(type, 1, 1);
        const POINT p{1, 1}, centre{0, 0};
        EXPECT_EQ(OffsetShadowPoints(&p, 1, 0, 0, 10, 10, &s, 0, &centre, &copies), nullptr) << type;
    }
}

TEST(ShadowPoints, RotatedShapesCastFromTheirTurnedPoints) {
    int copies = 0;
    // A quarter turn about (50, 100) takes (50, 0) to (150, 100); the offset then applies.
    const PointList shadow = Shadow({{50, 0}}, PlainShadow(1, 2, 3), &copies, {0, 0, 100, 200}, 1.5707964f);
    EXPECT_EQ(shadow, (PointList{{152, 103}}));
}

// A square of 40 x 40 on a canvas of 120 x 120 leaves room for a shadow moved by up to 60, so the
// tests can look at pixels of the shadow, the shape and the bare ground.
class PlainShadows : public ::testing::Test {
protected:
    RecordingPasses passes;
    ShapeCanvas canvas{120, 120};
    const POINT square[4] = {{20, 20}, {20, 60}, {60, 60}, {60, 20}};
    const POINT centre{40, 40};
};

TEST_F(PlainShadows, FilledShapeCastsAFilledCopyWithoutOutline) {
    const ShapeFillAttributes fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = SolidLine();
    const ShapeShadowAttributes s = PlainShadow(1, 30, 30, RGB(0, 0, 255));
    EXPECT_EQ(DrawPolygonShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &fill, &line, &s, 0, &centre), 1);
    // The copy covers 50 to 90 both ways.
    EXPECT_EQ(canvas.At(80, 80), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(89, 70), RGB(0, 0, 255));  // no black edge on the copy
    // The shadow pass paints the copy and not the shape, so a point that lies only in the shape
    // stays white.
    EXPECT_EQ(canvas.At(40, 40), kTestWhite);
}

TEST_F(PlainShadows, UnfilledShapeCastsItsOutlineInTheShadowColour) {
    const ShapeFillAttributes none{-2};
    ShapeLineAttributes line = SolidLine();
    const ShapeShadowAttributes s = PlainShadow(1, 30, 30, RGB(0, 0, 255));
    DrawPolygonShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &none, &line, &s, 0, &centre);
    EXPECT_EQ(canvas.At(70, 50), RGB(0, 0, 255));  // the copy's left edge
    EXPECT_EQ(canvas.At(80, 80), kTestWhite);      // not filled
    // The outline is drawn without the fill painter being called.
    EXPECT_TRUE(RecordedFills().empty());
}

TEST_F(PlainShadows, DoubleShadowPaintsTheFarCopyFirst) {
    const ShapeFillAttributes fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = SolidLine();
    const ShapeShadowAttributes s = PlainShadow(13, 10, 10, RGB(0, 0, 128));
    DrawPolygonShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &fill, &line, &s, 0, &centre);
    ASSERT_EQ(RecordedFills().size(), 2u);
    // The far copy is moved by 20 and the near one by 10, so their first corners are (40, 40) and
    // (30, 30).
    EXPECT_EQ(RecordedFills()[0].points.front(), (POINT{40, 40}));
    EXPECT_EQ(RecordedFills()[1].points.front(), (POINT{30, 30}));
    // The near copy in the shadow colour lies over the lighter far one.
    EXPECT_EQ(canvas.At(50, 50), RGB(0, 0, 128));
    // The point (75, 75) lies in the far copy, 40 to 80, but outside the near one, 30 to 70.
    EXPECT_NE(canvas.At(75, 75), RGB(0, 0, 128));
    EXPECT_NE(canvas.At(75, 75), kTestWhite);
}

TEST_F(PlainShadows, UnknownTypeDrawsNothing) {
    const ShapeFillAttributes fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = SolidLine();
    const ShapeShadowAttributes s = PlainShadow(42, 10, 10);
    // The return value 0 tells the caller that no shadow was drawn.
    EXPECT_EQ(DrawPolygonShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &fill, &line, &s, 0, &centre), 0);
    EXPECT_EQ(canvas.Count(kTestWhite), 120 * 120);
}

// Makes an effect shadow: the second field switches it on, and placement '0' puts it outside the
// shape and '1' inside. No direction is set, and the tests expect the distance to run along the x
// axis.
ShapeShadowAttributes Effect(char placement, int distance, COLORREF colour, float transparency) {
    ShapeShadowAttributes s{1, 1, placement};
    s.effectDistance = distance;
    s.effectColor = colour;
    s.effectTransparency = transparency;
    s.effectAlignment = 4;
    return s;
}

TEST_F(PlainShadows, OuterEffectShadowBlendsBehindTheShape) {
    const ShapeFillAttributes fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = NoLine();
    const ShapeShadowAttributes s = Effect('0', 30, RGB(0, 0, 0), 0.5f);
    EXPECT_EQ(DrawPolygonEffectShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &fill, &line, &s, 0, &centre), 1);
    // Moved 30 to the right: half black over white.
    const COLORREF grey = canvas.At(80, 40);
    EXPECT_TRUE(GetRValue(grey) >= 126 && GetRValue(grey) <= 129) << std::hex << grey;
    // The copy covers x 50 to 90, so 30 lies in the shape but outside the shadow, and 100 lies
    // beyond it.
    EXPECT_EQ(canvas.At(30, 40), kTestWhite);
    EXPECT_EQ(canvas.At(100, 40), kTestWhite);
}

TEST_F(PlainShadows, OuterEffectShadowStrokesOnlyOutsideWhatItPainted) {
    const ShapeFillAttributes fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = SolidLine(RGB(255, 0, 0));
    const ShapeShadowAttributes s = Effect('0', 30, RGB(0, 0, 0), 0.5f);
    DrawPolygonEffectShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &fill, &line, &s, 0, &centre);
    // The stroke takes the effect colour at the effect's opacity (half black over white);
    // the painted region clips its inner half away.
    constexpr COLORREF kHalfBlack = 0x808080;
    EXPECT_EQ(canvas.At(90, 40), kHalfBlack);
    EXPECT_NE(canvas.At(50, 40), kTestBlack);
    EXPECT_NE(canvas.At(50, 40), kTestWhite);
    // Without a fill the outline is drawn whole and nothing is painted.
    ShapeCanvas unfilled(120, 120);
    const ShapeFillAttributes none{-2};
    DrawPolygonEffectShadow(unfilled.dc(), square, 4, 20, 20, 40, 40, &none, &line, &s, 0, &centre);
    EXPECT_EQ(unfilled.At(50, 40), kHalfBlack);
    EXPECT_EQ(unfilled.At(70, 40), kTestWhite);
}

TEST_F(PlainShadows, InnerEffectShadowNeedsAFillAndStaysInsideTheShape) {
    const ShapeFillAttributes none{-2}, fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = NoLine();
    const ShapeShadowAttributes s = Effect('1', 10, RGB(0, 0, 0), 0);
    // An inner shadow is seen on the fill, so a shape without one leaves the canvas untouched, and
    // the same canvas can serve the second drawing.
    DrawPolygonEffectShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &none, &line, &s, 0, &centre);
    EXPECT_EQ(canvas.Count(kTestWhite), 120 * 120);
    DrawPolygonEffectShadow(canvas.dc(), square, 4, 20, 20, 40, 40, &fill, &line, &s, 0, &centre);
    // Placement '1' moves the copy the other way: the strip it uncovers on the right is dark.
    EXPECT_EQ(canvas.At(55, 40), kTestBlack);
    EXPECT_EQ(canvas.At(30, 40), kTestWhite);
    EXPECT_EQ(canvas.At(65, 40), kTestWhite);
}

TEST_F(PlainShadows, OvalShadowFollowsTheEllipse) {
    const ShapeFillAttributes fill = SolidShapeFill(RGB(255, 0, 0), 0);
    ShapeLineAttributes line = NoLine();
    const ShapeShadowAttributes s = PlainShadow(1, 40, 40, RGB(0, 0, 255));
    EXPECT_EQ(DrawOvalShadow(canvas.dc(), 20, 20, 60, 60, 20, 20, 40, 40, &fill, &line, &s, 0, &centre), 1);
    // The ellipse moves to 60..100 with its centre at (80, 80) and a radius of 20; (62, 62) is
    // about 25 away from that centre, so it lies outside although it is inside the box.
    EXPECT_EQ(canvas.At(80, 80), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(62, 62), kTestWhite);  // the corner the ellipse leaves out
}

}  // namespace
