// Freeform shapes: the curve rules of the builders, figures with holes and header
// switches, shadows by format, and malformed code lists.
#include "freeform_renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "bezier_flattening.h"
#include "composed_shape_testing.h"
#include "emf_trace.h"

namespace {

constexpr COLORREF kFillFreeformRenderer = RGB(0, 160, 0);

// Expected curves come from the same flattener that the builders' output is set against, so these
// tests check which four points a builder hands over and how it joins the result, not the
// flattening itself. The curve's first point is its start, which the callers skip when that point
// is already in their list.
PointList Cubic(POINT a, POINT b, POINT c, POINT d) {
    const POINT control[4] = {a, b, c, d};
    int n = 0;
    POINT* list = FlattenCubic(control, 4, &n, 0);
    return Take(list, n);
}

// Runs the strict sub-path builder for its point list alone. It passes no device context, and with
// the fill type at -2 the builder must report success and hand back no region. A failed
// expectation is recorded but does not stop the calling test.
PointList Subpath(const PointList& points, const std::vector<int32_t>& codes) {
    POINT* list = nullptr;
    int n = 0;
    HRGN region = nullptr;
    ShapeFillAttributes none{-2};
    EXPECT_EQ(BuildFreeformSubpath(nullptr, int(points.size()), points.data(), codes.data(), 0, 0, 0, 0, 0, 10, 10, 0,
                                   0, &none, nullptr, nullptr, nullptr, &list, &n, &region),
              1);
    EXPECT_EQ(region, nullptr);
    return Take(list, n);
}

// Five points, so that a cubic fits at either end: the strict tests start theirs at the second
// point and finish at the fifth, the loose test starts at the first and finishes at the fourth.
const PointList kP{{0, 0}, {100, 0}, {100, 100}, {200, 100}, {200, 0}};

TEST(FreeformCurves, StrictRuleRepeatsACurveEndThatIsNoCurvePoint) {
    PointList expected{kP[0], kP[1]};
    // The codes 1, 1 stand at the third and fourth points. The curve starts at the point before
    // them, takes both as controls and ends at the point after them.
    const PointList curve = Cubic(kP[1], kP[2], kP[3], kP[4]);
    // Without points between the two ends a curve could not be told from a straight line, and the
    // comparisons below would prove little.
    ASSERT_GT(curve.size(), 2u);
    expected.insert(expected.end(), curve.begin() + 1, curve.end());
    // The end point has code 0, so it is taken once as the curve's end and once more as a plain
    // point.
    expected.push_back(kP[4]);
    EXPECT_EQ(Subpath(kP, {2, 0, 1, 1, 0}), expected);
    // The single-path format reads any non-zero code as a curve point.
    int n = 0;
    // Here 9 does the work that 1 does above, and the first entry needs no 2 to open the path.
    EXPECT_EQ(Take(BuildFreeformSinglePathList(5, kP.data(), std::vector<int32_t>{0, 0, 9, 9, 0}.data(), &n), n),
              expected);
}

TEST(FreeformCurves, StrictRuleClosesTwoTrailingCurvePointsToTheStart) {
    const PointList points{kP[0], kP[1], kP[2], kP[3]};
    PointList expected{kP[0], kP[1]};
    // No point follows the two controls, so the curve ends at the first point instead. The end is
    // not repeated this time: the expected list finishes with the curve's own last point.
    const PointList curve = Cubic(kP[1], kP[2], kP[3], kP[0]);
    expected.insert(expected.end(), curve.begin() + 1, curve.end());
    EXPECT_EQ(Subpath(points, {2, 0, 1, 1}), expected);
}

TEST(FreeformCurves, StrictRuleSkipsCodesAndStopsAtTheSubpathEnd) {
    // Code 3 drops the second point, 0 keeps the third, and 6 ends the sub-path before its own
    // point, so the fifth is not reached although its code is 0.
    EXPECT_EQ(Subpath(kP, {2, 3, 0, 6, 0}), (PointList{kP[0], kP[2]}));
    // A single 1 followed by 0 makes no curve; its point is kept as a plain one and all five come
    // back unchanged.
    EXPECT_EQ(Subpath(kP, {2, 0, 1, 0, 0}), (PointList{kP[0], kP[1], kP[2], kP[3], kP[4]}));
}

TEST(FreeformCurves, PathsThatFlattenTooLongAreRefused) {
    // Curves whose control points lie far apart flatten into the most points each.
    constexpr LONG kFar = 1 << 29;
    // The path is one start and twenty groups of three points, 61 in all, with every code after
    // the first a curve code. Coordinates of plus and minus 2^29 differ by at most 2^30, which
    // still fits a 32-bit signed LONG.
    PointList points{{0, 0}};
    std::vector<int32_t> codes{0};
    for (int i = 0; i < 20; ++i) {
        points.insert(points.end(), {{kFar, -kFar}, {-kFar, kFar}, {kFar, kFar}});
        codes.insert(codes.end(), {1, 1, 1});
    }
    int n = 0;
    POINT* list = BuildFreeformSinglePathList(int(points.size()), points.data(), codes.data(), &n);
    // The count is printed if a list comes back after all, which shows how long a path got
    // through.
    EXPECT_EQ(list, nullptr) << n;
    // The list belongs to the caller and is released with free. Freeing null does nothing, so the
    // call is right whether or not the expectation held.
    std::free(list);
    // The same path with a few curves is built.
    list = BuildFreeformSinglePathList(7, points.data(), codes.data(), &n);
    EXPECT_NE(list, nullptr);
    std::free(list);
}

// Under the loose rule the 5 at the second entry starts a curve from the first point, and the next
// two points serve it as control and end although their codes are 0. The 6 at the last entry
// neither stops the path nor drops its point, unlike in the strict rule. The first point is then
// added again to close the outline.
TEST(FreeformCurves, LooseRuleCurvesAtEveryCodeAndCloses) {
    int n = 0;
    PointList expected{kP[0]};
    const PointList curve = Cubic(kP[0], kP[1], kP[2], kP[3]);
    expected.insert(expected.end(), curve.begin() + 1, curve.end());
    expected.push_back(kP[4]);
    expected.push_back(kP[0]);
    EXPECT_EQ(Take(BuildFreeformSubpathEx(5, kP.data(), std::vector<int32_t>{2, 5, 0, 0, 6}.data(), &n), n), expected);
}

// Points and codes are parallel lists in which entry i of one belongs to entry i of the other, so
// whatever a test appends must keep them equally long. AddFigure extends both, and Draw and DrawEx
// pass everything gathered so far, so figures pile up within a test. Fill and line settings are
// members that a test may change between two draws.
class FreeformFigures : public ::testing::Test {
protected:
    // Figures (header of four entries, then the points) from square outlines.
    void AddFigure(int lineSwitch, int fillSwitch, const std::vector<RECT>& squares) {
        // Header entries carry meaning only in their codes, but each still needs a point to keep
        // the lists in step.
        points.insert(points.end(), 4, POINT{0, 0});
        // Code 7 opens a figure; the second entry switches its line and the fourth its fill.
        codes.insert(codes.end(), {7, lineSwitch, 0, fillSwitch});
        for (const RECT& r : squares) {
            // Each outline repeats its first corner as a fifth point, so it is closed in the data
            // itself. A figure of two squares therefore takes 4 + 5 + 5 + 1 = 15 entries.
            points.insert(points.end(), {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top},
                                         {r.left, r.top}});
            codes.insert(codes.end(), {2, 0, 0, 0, 0});
        }
        points.push_back({0, 0});
        codes.push_back(8);
    }
    // Draws through the older format with the whole canvas as the box, its centre at (80, 50), and
    // no flips.
    int Draw(HDC dc, const ShapeShadowAttributes* shadow = nullptr, const ShapeThreeDAttributes* threeD = nullptr) {
        return DrawFreeformFigures(dc, int(points.size()), points.data(), codes.data(), 0, 80, 50, 0, 0, 160, 100, 0,
                                   0, &fill, &line, shadow, threeD);
    }
    // The same figures through the Ex entry point. It reads lineEx, not line, so a test that
    // changes the line must change the right one of the two.
    int DrawEx(HDC dc, const ShapeShadowAttributes* shadow = nullptr, const ShapeThreeDAttributes* threeD = nullptr) {
        return DrawFreeformFiguresEx(dc, int(points.size()), points.data(), codes.data(), 0, 80, 50, 0, 0, 160, 100,
                                     0, 0, &fill, &lineEx, shadow, threeD);
    }
    RecordingPasses passes;
    ShapeCanvas canvas{160, 100};
    PointList points;
    std::vector<int32_t> codes;
    ShapeFillAttributes fill = SolidShapeFill(kFillFreeformRenderer, 0);
    ShapeLineAttributes line = SolidLine();
    ShapeLineAttributesEx lineEx = SolidLineEx();
};

TEST_F(FreeformFigures, NestedSubpathsFillAsARing) {
    // (40, 50) lies in both squares and the exclusive-or leaves it empty, while (20, 50) lies only
    // in the outer one and is filled.
    AddFigure(1, 1, {{10, 10, 70, 90}, {30, 30, 50, 70}});
    EXPECT_EQ(Draw(canvas.dc()), 1);
    EXPECT_EQ(canvas.At(40, 50), kTestWhite);
    EXPECT_EQ(canvas.At(20, 50), kFillFreeformRenderer);
    EXPECT_EQ(canvas.At(30, 50), kTestBlack);  // the hole's edge is stroked
}

// Each figure is filled once over its region, the exclusive-or of its sub-paths, with the
// figure's own points as stored (its entries after the header, curve points and all) and
// the shape's flips; a figure whose fill is switched off is not filled.
TEST_F(FreeformFigures, EachFigureFillsItsRegionWithItsStoredPoints) {
    AddFigure(1, 1, {{10, 10, 70, 90}, {30, 30, 50, 70}});
    AddFigure(1, 0, {{80, 10, 90, 20}});
    // A third figure with a curve: its control points are stored, not flattened.
    points.insert(points.end(), 4, POINT{0, 0});
    // Written by hand because AddFigure makes only straight squares: the same header, then 2 for
    // the start, 1 and 1 for the controls and 0 for the end.
    codes.insert(codes.end(), {7, 1, 0, 1});
    const PointList curved{{100, 80}, {110, 10}, {150, 10}, {150, 80}};
    points.insert(points.end(), curved.begin(), curved.end());
    codes.insert(codes.end(), {2, 1, 1, 0});
    points.push_back({0, 0});
    codes.push_back(8);
    // Called directly because Draw passes no flips and this test needs the horizontal one set, to
    // see it handed on to the fill.
    EXPECT_EQ(DrawFreeformFigures(canvas.dc(), int(points.size()), points.data(), codes.data(), 0, 80, 50, 0, 0, 160,
                                  100, 1, 0, &fill, &line, nullptr, nullptr),
              1);
    // Plain fills and region fills are recorded separately. Three figures give two region fills,
    // since the second figure's fill is switched off.
    EXPECT_TRUE(RecordedFills().empty());
    ASSERT_EQ(RecordedRegionFills().size(), 2u);
    const RegionFillCall& ring = RecordedRegionFills()[0];
    // The points of both squares run on in one list, without the four header entries before them
    // or the closing entry after them.
    EXPECT_EQ(ring.points, (PointList{{10, 10}, {10, 90}, {70, 90}, {70, 10}, {10, 10},
                                      {30, 30}, {30, 70}, {50, 70}, {50, 30}, {30, 30}}));
    HRGN outer = CreateRectRgn(10, 10, 70, 90);
    HRGN inner = CreateRectRgn(30, 30, 50, 70);
    CombineRgn(outer, outer, inner, RGN_XOR);
    // The regions are compared by their stored bytes, so the expected one is put together from the
    // same two rectangles with the same exclusive-or.
    EXPECT_TRUE(ring.region == RegionBytes(outer));
    EXPECT_EQ(ring.flipH, 1);
    EXPECT_EQ(ring.flipV, 0);
    EXPECT_EQ(ring.box.right, 160);
    EXPECT_EQ(ring.colour, kFillFreeformRenderer);
    const RegionFillCall& curve = RecordedRegionFills()[1];
    EXPECT_EQ(curve.points, curved);
    int n = 0;
    // The figure's region comes from the flattened outline although the fill was given the four
    // stored points. The more-than-four check makes sure that the two lists really differ.
    const PointList flattened = Take(BuildFreeformSinglePathList(4, curved.data(), std::vector<int32_t>{0, 1, 1, 0}.data(), &n), n);
    ASSERT_GT(flattened.size(), 4u);
    HRGN curveRegion = CreatePolygonRgn(flattened.data(), int(flattened.size()), ALTERNATE);
    EXPECT_TRUE(curve.region == RegionBytes(curveRegion));
    for (HRGN r : {outer, inner, curveRegion})
        DeleteObject(r);
    // The flip is only passed along: the ring still stands at x 10 to 70, not mirrored to 90 to
    // 150.
    EXPECT_EQ(canvas.At(40, 50), kTestWhite);
    EXPECT_EQ(canvas.At(20, 50), kFillFreeformRenderer);
    EXPECT_EQ(canvas.At(85, 15), kTestWhite);
}

TEST_F(FreeformFigures, FillSwitchLeavesOnlyItsOwnFigureUnfilled) {
    AddFigure(1, 0, {{10, 10, 70, 90}});
    AddFigure(1, 1, {{90, 10, 150, 90}});
    Draw(canvas.dc());
    // The left figure keeps its outline at x = 10 but not its inside; the right one, drawn by the
    // same call, is filled as usual.
    EXPECT_EQ(canvas.At(40, 50), kTestWhite);
    EXPECT_EQ(canvas.At(10, 50), kTestBlack);
    EXPECT_EQ(canvas.At(120, 50), kFillFreeformRenderer);
}

TEST_F(FreeformFigures, LineSwitchYieldsToAPatternLine) {
    AddFigure(0, 1, {{10, 10, 70, 90}});
    Draw(canvas.dc());
    EXPECT_EQ(canvas.Count(kTestBlack), 0);
    EXPECT_EQ(canvas.At(40, 50), kFillFreeformRenderer);
    ShapeCanvas patterned(160, 100);
    // The figure's line switch is still off. Only the pattern type changes, and that alone brings
    // the stroke back, which the lower count of fill pixels shows.
    line.patternType = 1;
    Draw(patterned.dc());
    EXPECT_GT(patterned.Count(kFillFreeformRenderer), 0);
    EXPECT_LT(patterned.Count(kFillFreeformRenderer), canvas.Count(kFillFreeformRenderer));  // stroked over the fill's edge
}

TEST_F(FreeformFigures, ShadowsFollowTheFormat) {
    AddFigure(1, 1, {{10, 10, 70, 90}});
    ShapeShadowAttributes plain{1, 0, 0};
    plain.shadowOffsetX = plain.shadowOffsetY = 10;
    plain.shadowColor = RGB(0, 0, 255);
    Draw(canvas.dc(), &plain);
    EXPECT_EQ(canvas.Count(RGB(0, 0, 255)), 0);  // no plain shadow in the figure format
    ShapeShadowAttributes effect{1, 1, '0'};
    effect.effectDistance = 20;
    effect.effectColor = RGB(0, 0, 255);
    ShapeCanvas shadowed(160, 100);
    Draw(shadowed.dc(), &effect);
    // The square ends at x = 70, so a pixel at x = 80 can take this colour only from the shadow.
    EXPECT_EQ(shadowed.At(80, 50), RGB(0, 0, 255));
    // One path of the older format casts its plain shadow.
    ShapeCanvas single(160, 100);
    const PointList square{{10, 10}, {10, 90}, {70, 90}, {70, 10}};
    const int32_t straight[] = {0, 0, 0, 0};
    EXPECT_EQ(DrawFreeformSinglePath(single.dc(), 4, square.data(), straight, 0, 40, 50, 10, 10, 60, 80, 0, 0, &fill,
                                     &line, &plain, nullptr),
              1);
    // Moved by 10, the square covers 20 to 80 by 20 to 100. (75, 95) is inside that copy and
    // outside the shape itself.
    EXPECT_EQ(single.At(75, 95), RGB(0, 0, 255));
}

TEST_F(FreeformFigures, SinglePathIsStrokedOpen) {
    const PointList square{{10, 10}, {10, 90}, {70, 90}, {70, 10}};
    const int32_t straight[] = {0, 0, 0, 0};
    // With no fill, only the stroke can colour the pixels probed below. The missing side is the
    // top one, from the last point back to the first.
    ShapeFillAttributes none{-2};
    DrawFreeformSinglePath(canvas.dc(), 4, square.data(), straight, 0, 40, 50, 10, 10, 60, 80, 0, 0, &none, &line,
                           nullptr, nullptr);
    EXPECT_EQ(canvas.At(10, 50), kTestBlack);
    EXPECT_EQ(canvas.At(40, 10), kTestWhite);  // the closing side is not drawn
    EXPECT_EQ(DrawFreeformSinglePath(canvas.dc(), 0, square.data(), straight, 0, 40, 50, 10, 10, 60, 80, 0, 0, &none,
                                     &line, nullptr, nullptr),
              0);
}

TEST_F(FreeformFigures, ThreeDLeavesTheFiguresEmpty) {
    AddFigure(1, 1, {{10, 10, 70, 90}});
    const ShapeThreeDAttributes on{1};
    Draw(canvas.dc(), nullptr, &on);
    // Every pixel must stay white, so the outline is left out as well as the fill.
    EXPECT_EQ(canvas.Count(kTestWhite), 160 * 100);
}

TEST_F(FreeformFigures, MalformedCodeListsDrawOnlyWholeFigures) {
    const std::vector<std::vector<int32_t>> lists = {
        {8, 0, 0, 0, 0, 0},           // an end without a start
        {7, 1, 0, 1, 2, 0, 0},        // a start without an end
        {7, 1, 0, 8, 0, 0},           // a header cut short
        {7, 1, 0, 1, 8, 7, 8},        // figures without entries
        {2, 1, 1, 1, 6, 5, 4, 3},     // no figure at all
    };
    for (const auto& list : lists) {
        ShapeCanvas c(160, 100);
        // The points match each list in length and are all the same, so only the codes vary from
        // case to case. A malformed list is not reported as a failure: the call still returns 1.
        const PointList pts(list.size(), POINT{20, 20});
        EXPECT_EQ(DrawFreeformFigures(c.dc(), int(list.size()), pts.data(), list.data(), 0, 80, 50, 0, 0, 160, 100, 0,
                                      0, &fill, &line, nullptr, nullptr),
                  1);
        EXPECT_EQ(c.Count(kFillFreeformRenderer), 0);
    }
}

TEST_F(FreeformFigures, Kind6SubpathsAreClosedLooseListsWithTheirRegion) {
    const std::vector<int32_t> codes5{2, 5, 0, 0, 6};
    int n = 0;
    const PointList loose = Take(BuildFreeformSubpathEx(5, kP.data(), codes5.data(), &n), n);
    POINT* list = nullptr;
    HRGN region = nullptr;
    EXPECT_EQ(BuildFreeformSubpathEx(nullptr, 5, kP.data(), codes5.data(), 0, 0, 0, 0, 0, 10, 10, 0, 0, &fill,
                                     &lineEx, nullptr, nullptr, &list, &n, &region),
              1);
    EXPECT_EQ(Take(list, n), loose);
    ASSERT_NE(region, nullptr);
    // The region must be the polygon of the very list handed back, curve points and closing point
    // included. The caller owns both and deletes the region itself.
    HRGN expected = CreatePolygonRgn(loose.data(), int(loose.size()), ALTERNATE);
    EXPECT_TRUE(EqualRgn(region, expected));
    DeleteObject(expected);
    DeleteObject(region);
    // 3-D on: nothing handed back.
    const ShapeThreeDAttributes on{1};
    // A non-null value is put in first, and region still holds its old handle, so the null checks
    // below pass only if the call writes both outputs.
    list = reinterpret_cast<POINT*>(1);
    EXPECT_EQ(BuildFreeformSubpathEx(nullptr, 5, kP.data(), codes5.data(), 0, 0, 0, 0, 0, 10, 10, 0, 0, &fill,
                                     &lineEx, nullptr, &on, &list, &n, &region),
              0);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(region, nullptr);
}

TEST_F(FreeformFigures, Kind6FiguresCastEverySubpathsShadowThenFill) {
    AddFigure(1, 1, {{10, 10, 70, 90}, {30, 30, 50, 70}});
    ShapeShadowAttributes plain{1, 0, 0};
    plain.shadowOffsetX = plain.shadowOffsetY = 5;
    plain.shadowColor = RGB(0, 0, 255);
    EXPECT_EQ(DrawEx(canvas.dc(), &plain), 1);
    // Each sub-path's copy, as it is built, then the figure's fill: its region (the two
    // sub-paths' exclusive-or) with the points of its last sub-path and no flips.
    ASSERT_EQ(RecordedFills().size(), 2u);
    const RECT squares[2] = {{10, 10, 70, 90}, {30, 30, 50, 70}};
    for (int i = 0; i < 2; ++i) {
        const RECT& r = squares[i];
        // Each copy is the square moved by 5 in both directions. It has six points, not five: the
        // outline already ends on its first corner and the loose rule closes it once more.
        const PointList copy{{r.left + 5, r.top + 5},   {r.left + 5, r.bottom + 5}, {r.right + 5, r.bottom + 5},
                             {r.right + 5, r.top + 5},  {r.left + 5, r.top + 5},    {r.left + 5, r.top + 5}};
        EXPECT_EQ(RecordedFills()[size_t(i)].points, copy) << i;
        EXPECT_EQ(RecordedFills()[size_t(i)].colour, RGB(0, 0, 255)) << i;
    }
    ASSERT_EQ(RecordedRegionFills().size(), 1u);
    const RegionFillCall& call = RecordedRegionFills()[0];
    EXPECT_EQ(call.colour, kFillFreeformRenderer);
    EXPECT_EQ(call.points, (PointList{{30, 30}, {30, 70}, {50, 70}, {50, 30}, {30, 30}, {30, 30}}));
    HRGN ring = CreateRectRgn(10, 10, 70, 90);
    HRGN hole = CreateRectRgn(30, 30, 50, 70);
    CombineRgn(ring, ring, hole, RGN_XOR);
    EXPECT_TRUE(call.region == RegionBytes(ring));
    DeleteObject(ring);
    DeleteObject(hole);
    EXPECT_EQ(call.flipH, 0);
    EXPECT_EQ(call.flipV, 0);
    EXPECT_EQ(canvas.At(20, 50), kFillFreeformRenderer);
    // The outer square's copy reaches x = 75, so a pixel at 73 shows shadow beyond the shape's
    // edge at 70.
    EXPECT_EQ(canvas.At(73, 50), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(30, 50), kTestBlack);  // the hole's edge is stroked
    // The hole is compared with the fill colour and not with white, because the shadow copies,
    // which cover 15 to 75 by 15 to 95, were painted there first.
    EXPECT_NE(canvas.At(40, 50), kFillFreeformRenderer);       // the hole is not filled
}

TEST_F(FreeformFigures, Kind6SwitchesApplyToTheirOwnFigure) {
    AddFigure(1, 0, {{10, 10, 70, 90}});
    AddFigure(0, 1, {{90, 10, 150, 90}});
    ShapeShadowAttributes plain{1, 0, 0};
    plain.shadowOffsetX = plain.shadowOffsetY = 5;
    plain.shadowColor = RGB(0, 0, 255);
    EXPECT_EQ(DrawEx(canvas.dc(), &plain), 1);
    // The unfilled figure casts no kind-6 shadow and is stroked; the other is filled, shadowed
    // and, its line switched off, not stroked.
    EXPECT_EQ(canvas.At(40, 50), kTestWhite);
    EXPECT_EQ(canvas.At(10, 50), kTestBlack);
    // A shadow of the first square would cover x 15 to 75, so white at 73 proves that there is
    // none. The second square's covers 95 to 155 and is seen at 153.
    EXPECT_EQ(canvas.At(73, 50), kTestWhite);
    EXPECT_EQ(canvas.At(120, 50), kFillFreeformRenderer);
    EXPECT_EQ(canvas.At(153, 50), RGB(0, 0, 255));
    EXPECT_EQ(canvas.At(90, 50), kFillFreeformRenderer);
    // With a pattern line the switched-off figure is stroked all the same.
    ShapeCanvas patterned(160, 100);
    lineEx.patternType = 1;
    DrawEx(patterned.dc());
    // The pixel on the left edge must be neither fill nor background. The line's own colour is
    // left open.
    EXPECT_NE(patterned.At(90, 50), kFillFreeformRenderer);
    EXPECT_NE(patterned.At(90, 50), kTestWhite);
    // 3-D on: nothing at all.
    ShapeCanvas threeD(160, 100);
    const ShapeThreeDAttributes on{1};
    DrawEx(threeD.dc(), &plain, &on);
    EXPECT_EQ(threeD.Count(kTestWhite), 160 * 100);
}

TEST_F(FreeformFigures, Kind6SinglePathIsStrokedClosedAndShadowedWhenFilled) {
    const PointList square{{10, 10}, {10, 90}, {70, 90}, {70, 10}};
    const int32_t straight[] = {0, 0, 0, 0};
    ShapeFillAttributes none{-2};
    ShapeShadowAttributes plain{1, 0, 0};
    plain.shadowOffsetX = plain.shadowOffsetY = 5;
    plain.shadowColor = RGB(0, 0, 255);
    // The shadow is passed here too, so its absence below follows from the missing fill and not
    // from missing attributes.
    EXPECT_EQ(DrawFreeformSinglePathEx(canvas.dc(), 4, square.data(), straight, 0, 40, 50, 10, 10, 60, 80, 0, 0, &none,
                                       &lineEx, &plain, nullptr),
              1);
    EXPECT_EQ(canvas.At(10, 50), kTestBlack);
    EXPECT_EQ(canvas.At(40, 10), kTestBlack);  // the twin closes the path
    EXPECT_EQ(canvas.Count(RGB(0, 0, 255)), 0);  // no shadow for an unfilled shape
    ShapeCanvas filled(160, 100);
    DrawFreeformSinglePathEx(filled.dc(), 4, square.data(), straight, 0, 40, 50, 10, 10, 60, 80, 0, 0, &fill, &lineEx,
                             &plain, nullptr);
    EXPECT_EQ(filled.At(40, 50), kFillFreeformRenderer);
    // The copy covers 15 to 75 by 15 to 95, and (73, 93) is past both the right and the bottom
    // edge of the square.
    EXPECT_EQ(filled.At(73, 93), RGB(0, 0, 255));
    // A path without points returns 0 even with fill, line and shadow all set.
    EXPECT_EQ(DrawFreeformSinglePathEx(filled.dc(), 0, square.data(), straight, 0, 40, 50, 10, 10, 60, 80, 0, 0, &fill,
                                       &lineEx, &plain, nullptr),
              0);
}

}  // namespace
