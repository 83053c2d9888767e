// Ribbons: the faces of the straight and curved banners, their order and shades, flips,
// the 3-D record's coarser curls, and curved ribbons whose geometry gives no figure.
#include "ribbon_renderers.h"

#include <gtest/gtest.h>

#include "arc_flattening.h"
#include "composed_shape_testing.h"
#include "record_only_passes.h"
#include "emf_trace.h"

namespace {

using Ribbon = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                       const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                       const ShapeThreeDAttributes*);

// The unshaded colour, expected on the band; the folds are expected in the shade derived from it.
constexpr COLORREF kFillColour = RGB(40, 160, 90);

// What one draw call produced: its return value, the filled faces in painting order and the
// polylines in the order they were recorded.
struct Drawn {
    int result = 0;
    std::vector<FillCall> faces;
    std::vector<PointList> strokes;
};

// A 10000 x 6000 ribbon at the origin.
Drawn DrawRibbon(Ribbon draw, std::vector<float> adjust, int flipH = 0, int flipV = 0,
                 const ShapeThreeDAttributes* threeD = nullptr) {
    // Has to exist before the draw call, since its constructor installs the painters that store a
    // face's points instead of filling it.
    RecordOnlyPasses passes;
    EmfTrace trace;
    const ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
    ShapeLineAttributes line = SolidLine();
    Drawn d;
    d.result = draw(trace.dc, int(adjust.size()), adjust.data(), 0, 5000, 3000, 0, 0, 10000, 6000, flipH, flipV, &fill,
                    &line, nullptr, threeD);
    // The recording painters draw nothing on the device context, so the faces are read from their
    // list and the trace supplies just the strokes.
    d.faces = RecordedFills();
    for (const EmfCall& c : EmfTrace::Figures(trace.Finish()))
        if (c.type == EMR_POLYLINE)
            d.strokes.push_back(c.points);
    return d;
}

// Flattens an arc with the library's own function, so that expected curls have the same number and
// position of points as drawn ones. Angles are in degrees.
PointList Arc(RECT box, double from, double to, double step = 0) {
    int n = 0;
    POINT* arc = FlattenArcByAngles(box.left, box.top, box.right, box.bottom, from, to, 1, &n, step);
    return Take(arc, n);
}

// Derives the expected fold colour through MakeShadedFill, so the tests hold no written-out shade.
COLORREF FoldShade() {
    const ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
    ShapeFillAttributes shaded;
    return FillRecordColor(MakeShadedFill(&shaded, &fill, 253));
}

TEST(Ribbons, UpRibbonBuildsItsFacesFromTheBandAndCurls) {
    const Drawn d = DrawRibbon(DrawUpRibbonShape, {0.25f, 0.75f});
    EXPECT_EQ(d.result, 1);
    ASSERT_EQ(d.faces.size(), 5u);  // two ends, two folds, the band
    const PointList& end = d.faces[0].points;
    ASSERT_GE(end.size(), 4u);
    // The curl's points come first and their number depends on the flattening, so the fixed
    // corners are compared from the back. The notch (1250, 3750) lies an eighth of the width
    // inside, halfway between 1500 and 6000.
    EXPECT_EQ(PointList(end.end() - 4, end.end()), (PointList{{0, 6000}, {1250, 3750}, {0, 1500}, {3750, 1500}}));
    // The right end is the left one mirrored about the centre line.
    PointList mirrored = end;
    for (POINT& p : mirrored)
        p.x = 10000 - p.x;
    EXPECT_EQ(d.faces[1].points, mirrored);

    // The left fold: A1 backwards (box (2500, 4500)-(3125, 5250)), then A2 (box
    // (3125, 5250)-(3750, 6000)) from its start, then the corner (3750, 4500).
    const PointList a1 = Arc({2500, 4500, 3125, 5250}, -90, -270);
    const PointList a2 = Arc({3125, 5250, 3750, 6000}, -270, -90);
    PointList fold(a1.rbegin(), a1.rend());
    // The copied part of A2 makes up for halving an odd count. With 8 points in A1, k1 is 4 and k2
    // points are copied; with 9, k1 is still 4 and k2 - 1 are copied. The fold thus has 2 * k1 +
    // k2 + 1 points either way, the corner included.
    const size_t k1 = a1.size() / 2, k2 = a2.size() / 2;
    fold.insert(fold.end(), a2.begin(), a2.begin() + long(2 * k1 + k2 - a1.size()));
    fold.push_back({3750, 4500});
    EXPECT_EQ(d.faces[2].points, fold);
    EXPECT_EQ(d.faces[2].colour, FoldShade());
    EXPECT_EQ(d.faces[3].colour, FoldShade());

    const PointList& band = d.faces[4].points;
    // The band's size is tied to half of the first curl's count, k1, so it changes with the
    // flattening as the folds do.
    EXPECT_EQ(band.size(), 4 * k1);
    EXPECT_EQ(PointsMinOf(band).x, 2500);
    EXPECT_EQ(PointsMaxOf(band).x, 7500);
    EXPECT_EQ(d.faces[4].colour, kFillColour);
    // The band's open left side is stroked on its own, last.
    ASSERT_FALSE(d.strokes.empty());
    // The line starts at the middle height of the first curl's box, (4500 + 5250) / 2 = 4875, and
    // rises by the band's height, 0.75 * 6000 = 4500, to 375.
    EXPECT_EQ(d.strokes.back(), (PointList{{2500, 4875}, {2500, 375}}));
}

TEST(Ribbons, DownRibbonHangsItsEndsFromTheTop) {
    const Drawn d = DrawRibbon(DrawDownRibbonShape, {0.25f, 0.25f});
    EXPECT_EQ(d.result, 1);
    ASSERT_EQ(d.faces.size(), 5u);
    const PointList& end = d.faces[0].points;
    const PointList a2 = Arc({3125, 0, 3750, 750}, -270, -90);
    // The size must be settled first, because the checks below step three points from the front
    // and four from the back.
    ASSERT_EQ(end.size(), a2.size() / 2 + 6);
    EXPECT_EQ(PointList(end.begin(), end.begin() + 3), (PointList{{0, 0}, {3375, 0}, {3375, 0}}));
    // The end hangs from y = 0 down to 6000 - 1500 = 4500, with its notch halfway at 2250, and
    // closes on its first point.
    EXPECT_EQ(PointList(end.end() - 4, end.end()), (PointList{{3750, 4500}, {0, 4500}, {1250, 2250}, {0, 0}}));
    // The band's side: from its first point down by the band's height.
    const POINT first = d.faces[4].points.front();
    ASSERT_FALSE(d.strokes.empty());
    EXPECT_EQ(d.strokes.back(), (PointList{first, {first.x, first.y + 4500}}));
}

TEST(Ribbons, CentredBandTakesTheCentreLineForItsInnerCurl) {
    // x1 = R(1001 * 0.375) = 375, x1 + W/8 = 500, the centre 500 + 7: the curl's box ends there.
    RecordOnlyPasses passes;
    EmfTrace trace;
    const ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
    ShapeLineAttributes line = NoLine();
    const float adjust[] = {0.375f, 0.75f};
    // The centre is passed as 507, although half the width is 500, so the two can be told apart.
    // Without the adjustment the last corner would have x = 500. Its height is 600 - 450 = 150.
    DrawUpRibbonShape(trace.dc, 2, adjust, 0, 507, 300, 0, 0, 1001, 600, 0, 0, &fill, &line, nullptr, nullptr);
    ASSERT_FALSE(RecordedFills().empty());
    EXPECT_EQ(RecordedFills()[0].points.back(), (POINT{507, 150}));
}

TEST(Ribbons, FlipsMirrorEveryFaceAboutTheCentre) {
    const Drawn plain = DrawRibbon(DrawCurvedUpRibbonShape, {0.25f, 0.75f, 0.125f});
    const Drawn flipped = DrawRibbon(DrawCurvedUpRibbonShape, {0.25f, 0.75f, 0.125f}, 0, 1);
    ASSERT_EQ(plain.faces.size(), flipped.faces.size());
    for (size_t i = 0; i < plain.faces.size(); ++i) {
        // Faces keep their order and each face its point order when flipped, so mirroring y as
        // 6000 - y in place is enough for an exact comparison.
        PointList mirrored = plain.faces[i].points;
        for (POINT& p : mirrored)
            p.y = 6000 - p.y;
        EXPECT_EQ(flipped.faces[i].points, mirrored) << "face " << i;
    }
}

TEST(Ribbons, ThreeDMakesOnlyTheCurlsCoarser) {
    const ShapeThreeDAttributes on{1};
    const Drawn flat = DrawRibbon(DrawUpRibbonShape, {0.25f, 0.75f});
    const Drawn coarse = DrawRibbon(DrawUpRibbonShape, {0.25f, 0.75f}, 0, 0, &on);
    ASSERT_EQ(coarse.faces.size(), flat.faces.size());
    // Fewer points on a fold show the larger flattening step. The last four points of an end are
    // corners and do not depend on it, so they must match exactly.
    EXPECT_LT(coarse.faces[2].points.size(), flat.faces[2].points.size());
    const PointList& a = flat.faces[0].points;
    const PointList& b = coarse.faces[0].points;
    EXPECT_EQ(PointList(a.end() - 4, a.end()), PointList(b.end() - 4, b.end()));
}

TEST(Ribbons, CurvedUpRibbonFoldsFollowTheCurve) {
    const Drawn d = DrawRibbon(DrawCurvedUpRibbonShape, {0.25f, 0.75f, 0.125f});
    EXPECT_EQ(d.result, 1);
    ASSERT_EQ(d.faces.size(), 5u);
    // Each fold is a closed four-sided figure whose upright sides are both 4500 long: 4687 - 187
    // and 5296 - 796. The right fold has the same heights, with x mirrored: 10000 - 3752 = 6248.
    EXPECT_EQ(d.faces[2].points, (PointList{{2500, 4687}, {3752, 5296}, {3752, 796}, {2500, 187}, {2500, 4687}}));
    EXPECT_EQ(d.faces[3].points, (PointList{{7500, 4687}, {6248, 5296}, {6248, 796}, {7500, 187}, {7500, 4687}}));
    // The ends start where the curve does and close on their first point.
    for (int i : {0, 1}) {
        ASSERT_FALSE(d.faces[i].points.empty());
        EXPECT_EQ(d.faces[i].points.back(), d.faces[i].points.front());
    }
    EXPECT_EQ(d.faces[0].points.front(), (POINT{0, 6000}));
    // The band is closed and lies between the two fold edges.
    const PointList& band = d.faces[4].points;
    EXPECT_EQ(band.front(), (POINT{2500, 4687}));
    EXPECT_EQ(band.back(), band.front());
    EXPECT_EQ(PointsMinOf(band).x, 2500);
    EXPECT_EQ(PointsMaxOf(band).x, 7500);
}

TEST(Ribbons, CurvedDownRibbonIsTheUpRibbonHangingDown) {
    // The second and third adjustments are the up ribbon's subtracted from 1: 0.25 for 0.75 and
    // 0.875 for 0.125.
    const Drawn d = DrawRibbon(DrawCurvedDownRibbonShape, {0.25f, 0.25f, 0.875f});
    EXPECT_EQ(d.result, 1);
    ASSERT_EQ(d.faces.size(), 5u);
    const PointList& fold = d.faces[2].points;
    ASSERT_EQ(fold.size(), 5u);
    // Mirroring the up ribbon's 4687 would give 1313, but the height computed here is 1312, so
    // comparing whole mirrored faces as in the flip test would fail.
    EXPECT_EQ(fold[0], (POINT{2500, 1312}));
    EXPECT_EQ(fold[1].x, 3752);
    EXPECT_EQ(fold[2].y - fold[1].y, 4500);
    EXPECT_EQ(fold[3], (POINT{2500, 5812}));
    EXPECT_EQ(d.faces[0].points.front(), (POINT{0, 0}));
}

// At 0.5 both band edges fall on x = 5000, and at 0.7 the left edge, 7000, lies beyond the right
// one, 3000. Neither leaves a band, so the whole ribbon is dropped. In the last case the second
// and third adjustments add up to 1; the folds vanish, but two ends and the band remain.
TEST(Ribbons, CurvedRibbonsWithoutAFigureDrawNothing) {
    struct Case {
        const char* name;
        Ribbon draw;
        std::vector<float> adjust;
        size_t faces;
    } cases[] = {
        {"band of no width", DrawCurvedUpRibbonShape, {0.5f, 0.75f, 0.125f}, 0},
        {"band cut beyond the centre", DrawCurvedUpRibbonShape, {0.7f, 0.75f, 0.125f}, 0},
        {"down, band of no width", DrawCurvedDownRibbonShape, {0.5f, 0.25f, 0.875f}, 0},
        {"no folds when the band sits on the curve", DrawCurvedUpRibbonShape, {0.25f, 0.875f, 0.125f}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = DrawRibbon(c.draw, c.adjust);
        // A result of 0 goes with no faces, and the check below makes sure that no outline is left
        // behind either.
        EXPECT_EQ(d.result, c.faces ? 1 : 0);
        EXPECT_EQ(d.faces.size(), c.faces);
        if (!c.faces) {
            EXPECT_TRUE(d.strokes.empty());
        }
    }
}

TEST(Ribbons, MissingAdjustmentsTakeTheDefaults) {
    // An empty list passes a count of 0, so both values must come from the defaults 0.25 and 0.75.
    const Drawn none = DrawRibbon(DrawUpRibbonShape, {});
    const Drawn stored = DrawRibbon(DrawUpRibbonShape, {0.25f, 0.75f});
    ASSERT_EQ(none.faces.size(), stored.faces.size());
    for (size_t i = 0; i < none.faces.size(); ++i)
        EXPECT_EQ(none.faces[i].points, stored.faces[i].points);
    // Defaults are filled in one by one: the given first value is kept, and the missing ones
    // become 0.75 and 0.125.
    const Drawn one = DrawRibbon(DrawCurvedUpRibbonShape, {0.25f});
    const Drawn three = DrawRibbon(DrawCurvedUpRibbonShape, {0.25f, 0.75f, 0.125f});
    ASSERT_EQ(one.faces.size(), three.faces.size());
    for (size_t i = 0; i < one.faces.size(); ++i)
        EXPECT_EQ(one.faces[i].points, three.faces[i].points);
}

}  // namespace
