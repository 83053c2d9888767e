// Scrolls and waves: the rolls' curls and sizes, the faces drawn for a flat scroll, the
// wave's two edges and shifts, and geometry that gives no figure.
#include "scroll_wave_renderers.h"

#include <gtest/gtest.h>

#include <cmath>

#include "composed_shape_testing.h"
#include "record_only_passes.h"

namespace {

using Scroll = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                       const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                       const ShapeThreeDAttributes*, const SIZE*);
using Wave = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                     ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*);

constexpr COLORREF kFillColourScrollWaveRenderers = RGB(220, 180, 60);

// What one draw call returned, and the fills it made in drawing order.
struct DrawnScrollWaveRenderers {
    int result = 0;
    std::vector<FillCall> faces;
};

// Draws a scroll with one adjustment and no outline. Only the recorded fills are read, so a 4 by 4
// canvas serves for boxes thousands of units wide.
DrawnScrollWaveRenderers DrawScroll(Scroll draw, RECT box, float a0, const SIZE* reference = nullptr) {
    RecordOnlyPasses passes;
    ShapeCanvas canvas(4, 4);
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourScrollWaveRenderers, 0);
    ShapeLineAttributes line = NoLine();
    const int w = box.right - box.left, h = box.bottom - box.top;
    DrawnScrollWaveRenderers d;
    // The adjustment is passed as a list of one by its address. The box is handed over as centre,
    // corner and size, the form the renderers share.
    d.result = draw(canvas.dc(), 1, &a0, 0, box.left + w / 2, box.top + h / 2, box.left, box.top, w, h, 0, 0, &fill,
                    &line, nullptr, nullptr, reference);
    // Copied into the result because the recorder and the canvas end with this function.
    d.faces = RecordedFills();
    return d;
}

// The wave counterpart: the box starts at the origin, and the adjustment count is the vector's
// length.
DrawnScrollWaveRenderers DrawWave(Wave draw, std::vector<float> adjust, int width = 10000, int height = 6000) {
    RecordOnlyPasses passes;
    ShapeCanvas canvas(4, 4);
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourScrollWaveRenderers, 0);
    ShapeLineAttributes line = NoLine();
    DrawnScrollWaveRenderers d;
    d.result = draw(canvas.dc(), int(adjust.size()), adjust.data(), 0, width / 2, height / 2, 0, 0, width, height, 0,
                    0, &fill, &line, nullptr, nullptr);
    d.faces = RecordedFills();
    return d;
}

// The three points a curl face adds after its arc.
PointList CurlCorners(const FillCall& curl) {
    const PointList& p = curl.points;
    // The length check keeps end() - 3 inside the list. A face with fewer points gives an empty
    // list, which then fails the comparison with the expected corners.
    return p.size() < 3 ? PointList{} : PointList(p.end() - 3, p.end());
}

TEST(Scrolls, RolledScrollsDrawCurlRollSheetRollCurl) {
    // The roll size is 0.15 x 5000 = 750, half of it 375. In the vertical scroll the curl's
    // corners lie at y = 9200 - 375 = 8825 and 9200 - 750 = 8450. The horizontal one exchanges the
    // axes: x = 9100 - 375 = 8725 and 9100 - 750 = 8350.
    struct Case {
        const char* name;
        Scroll draw;
        RECT box;
        PointList curl;
    } cases[] = {
        {"vertical", DrawVerticalScrollShape, {100, 200, 5100, 9200}, {{1224, 8825}, {1224, 8450}, {474, 8450}}},
        {"horizontal", DrawHorizontalScrollShape, {100, 200, 9100, 5200}, {{8350, 1324}, {8725, 1324}, {8725, 574}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnScrollWaveRenderers d = DrawScroll(c.draw, c.box, 0.15f);
        EXPECT_EQ(d.result, 1);
        // The order is curl, roll, sheet, roll, curl; the indices below depend on it.
        ASSERT_EQ(d.faces.size(), 5u);
        EXPECT_EQ(CurlCorners(d.faces[0]), c.curl);
        EXPECT_EQ(d.faces[0].colour, kFillColourScrollWaveRenderers);
        const ShapeFillAttributes fill = SolidShapeFill(kFillColourScrollWaveRenderers, 0);
        ShapeFillAttributes shaded;
        // MakeShadedFill writes into shaded and hands back a record whose colour is read at once.
        // The check is about which faces get this shade: the first roll and the last curl, while
        // the other three keep the plain fill.
        const COLORREF rollShade = FillRecordColor(MakeShadedFill(&shaded, &fill, 253));
        EXPECT_EQ(d.faces[1].colour, rollShade);
        EXPECT_EQ(d.faces[2].colour, kFillColourScrollWaveRenderers);
        EXPECT_EQ(d.faces[3].colour, kFillColourScrollWaveRenderers);
        EXPECT_EQ(d.faces[4].colour, rollShade);
        // Every face closes on its first point.
        for (const FillCall& f : d.faces)
            EXPECT_EQ(f.points.back(), f.points.front());
    }
}

TEST(Scrolls, VerticalRollsSitInTheirBoxes) {
    const DrawnScrollWaveRenderers d = DrawScroll(DrawVerticalScrollShape, {100, 200, 5100, 9200}, 0.15f);
    ASSERT_EQ(d.faces.size(), 5u);
    // The upper roll: A2, the right half of (850, 200)-(1600, 950), and its copy 3500 to the right.
    EXPECT_EQ(PointsMinOf(d.faces[3].points), (POINT{1225, 200}));
    // The copy's right edge, 1600 + 3500 = 5100, is the right edge of the shape's box, and 200 +
    // 750 = 950 is the bottom of the roll.
    EXPECT_EQ(PointsMaxOf(d.faces[3].points), (POINT{5100, 950}));
    // The upper curl: A1 in (1038, 575)-(1413, 950), then the lower half of A2.
    EXPECT_EQ(PointsMinOf(d.faces[4].points).x, 1038);
    // Half a roll below the top of the box: 200 + 375 = 575.
    EXPECT_EQ(PointsMinOf(d.faces[4].points).y, 575);
    EXPECT_EQ(PointsMaxOf(d.faces[4].points).y, 950);
}

TEST(Scrolls, ReferenceSizeScalesTheRollsPerAxis) {
    // r0 = R(3000 x 0.125) = 375; rx = 6000 / 3000 x 375 = 750, ry = R(10000 / 4000 x 375) = 938.
    const SIZE reference{3000, 4000};
    // The box is 2 times as wide and 2.5 times as high as the reference, so rolls that are round
    // at the reference size become ellipses here.
    const DrawnScrollWaveRenderers d = DrawScroll(DrawVerticalScrollShape, {0, 0, 6000, 10000}, 0.125f, &reference);
    ASSERT_EQ(d.faces.size(), 5u);
    EXPECT_EQ(PointsMinOf(d.faces[3].points), (POINT{1125, 0}));  // A2 in (750, 0)-(1500, 938)
    // The roll's copy still ends at the box's right edge, 6000, and its height is the rounded
    // 937.5.
    EXPECT_EQ(PointsMaxOf(d.faces[3].points), (POINT{6000, 938}));
}

TEST(Scrolls, FlatScrollDrawsOnlyItsSheet) {
    for (Scroll draw : {Scroll(DrawVerticalScrollShape), Scroll(DrawHorizontalScrollShape)}) {
        const DrawnScrollWaveRenderers d = DrawScroll(draw, {0, 0, 600, 900}, 0.0f);
        EXPECT_EQ(d.result, 1);
        // With an adjustment of 0 the rolls and curls have no extent, and only one of the usual
        // five faces is left.
        ASSERT_EQ(d.faces.size(), 1u);
        // Rolls of no size flatten to their box's corner, within a pixel.
        const POINT low = PointsMinOf(d.faces[0].points), high = PointsMaxOf(d.faces[0].points);
        // Flattening an arc of no size may land a pixel off the corner, hence the tolerance of 1
        // on each side.
        EXPECT_TRUE(Near(low.x, 0, 1) && Near(low.y, 0, 1)) << low.x << "," << low.y;
        EXPECT_TRUE(Near(high.x, 600, 1) && Near(high.y, 900, 1)) << high.x << "," << high.y;
    }
}

TEST(Scrolls, ReferenceSizeWithoutExtentDrawsNothing) {
    // The rolls are scaled by the box's size over the reference's, which has no value when the
    // reference is 0. Each extent is set to 0 in turn, and either one must stop the draw before
    // any face is filled.
    for (Scroll draw : {Scroll(DrawVerticalScrollShape), Scroll(DrawHorizontalScrollShape)})
        for (const SIZE reference : {SIZE{0, 100}, SIZE{100, 0}}) {
            const DrawnScrollWaveRenderers d = DrawScroll(draw, {0, 0, 600, 900}, 0.125f, &reference);
            EXPECT_EQ(d.result, 0);
            EXPECT_TRUE(d.faces.empty());
        }
}

TEST(Waves, WaveBandIsTheCurveAndItsShiftedCopy) {
    // 0.125 x 6000 = 750 is the height of the swing, and 0.5 is the middle position at which the
    // two edges are not shifted against each other.
    const DrawnScrollWaveRenderers d = DrawWave(DrawWaveShape, {0.125f, 0.5f});
    EXPECT_EQ(d.result, 1);
    ASSERT_EQ(d.faces.size(), 1u);
    const PointList& outline = d.faces[0].points;
    // One point for each of the 10000 columns on both edges, and one more to close the outline.
    ASSERT_EQ(outline.size(), 20001u);
    EXPECT_EQ(outline.front(), (POINT{0, 750}));
    EXPECT_EQ(outline[2500], (POINT{2500, 0}));  // the curve first rises
    // A quarter of the way across, the curve is at 750 - 750 = 0; at three quarters it reaches 750
    // + 750 = 1500.
    EXPECT_EQ(outline[7500], (POINT{7500, 1500}));
    EXPECT_EQ(outline[9999].x, 9999);
    for (size_t i = 0; i < 10000; ++i) {
        // The lower edge is stored from right to left, so index 19999 - i has the same x as i. It
        // lies 6000 - 2 x 750 = 4500 below, which leaves room for the swing at the bottom of the
        // box.
        const POINT upper = outline[i], lower = outline[19999 - i];
        ASSERT_EQ(lower.x, upper.x);
        ASSERT_EQ(lower.y, upper.y + 4500) << i;
    }
    EXPECT_EQ(outline.back(), outline.front());
}

TEST(Waves, ShiftMovesTheEdgesApart) {
    struct Case {
        const char* name;
        Wave draw;
        float a1;
        // The first and last x of each edge, both given from left to right.
        LONG upperFrom, upperTo, lowerFrom, lowerTo;
    } cases[] = {
        {"wave shifted right", DrawWaveShape, 0.6f, 0, 7999, 2000, 9999},
        {"double wave shifted left", DrawDoubleWaveShape, 0.4f, 2000, 9999, 0, 7999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnScrollWaveRenderers d = DrawWave(c.draw, {0.125f, c.a1});
        ASSERT_EQ(d.faces.size(), 1u);
        const PointList& outline = d.faces[0].points;
        // The shift is twice the distance from 0.5, times the width: 2 x 0.1 x 10000 = 2000. Each
        // edge keeps 8000 columns, so the outline has 2 x 8000 + 1 points.
        ASSERT_EQ(outline.size(), 16001u);
        EXPECT_EQ(outline[0].x, c.upperFrom);
        EXPECT_EQ(outline[7999].x, c.upperTo);
        // The lower edge is walked backwards, so its right end comes first, directly after the
        // upper edge's last point.
        EXPECT_EQ(outline[8000].x, c.lowerTo);
        EXPECT_EQ(outline[15999].x, c.lowerFrom);
    }
    // Two periods: crests a quarter and five quarters of a period in.
    const PointList outline = DrawWave(DrawDoubleWaveShape, {0.125f, 0.4f}).faces.at(0).points;
    // Two periods in 8000 columns make 4000 each: crests at 1000 and 5000, and the trough between
    // them at 3000.
    EXPECT_EQ(outline[1000].y, 0);
    EXPECT_EQ(outline[3000].y, 1500);
    EXPECT_EQ(outline[5000].y, 0);
}

TEST(Waves, ShiftAsWideAsTheShapeDrawsNothing) {
    // At 1.0 the shift is 2 x 0.5 x 10000 = 10000, the full width, which leaves no columns for an
    // edge. The values 1.5 and -0.5 go beyond that on either side.
    for (float a1 : {1.0f, 1.5f, -0.5f}) {
        const DrawnScrollWaveRenderers d = DrawWave(DrawWaveShape, {0.125f, a1});
        EXPECT_EQ(d.result, 0) << a1;
        EXPECT_TRUE(d.faces.empty());
    }
}

}  // namespace
