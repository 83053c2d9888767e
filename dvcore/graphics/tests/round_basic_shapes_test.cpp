// Smiley, donut, no symbol, block arc, heart, sun and moon by their pixels and outlines.
#include "round_basic_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "arc_flattening.h"
#include "auto_shape_geometry.h"
#include "composed_shape_testing.h"
#include "emf_trace.h"
#include "figure_outlines.h"
#include "polyline_offset.h"

namespace {

// Differs from both kTestWhite and kTestBlack, so one pixel read tells paper, fill and outline
// apart.
constexpr COLORREF kFill = RGB(100, 150, 200);

// googletest builds a new fixture for each test, so recordings and pixels start afresh. Members
// are constructed in the order declared, which puts the recorder in place before the canvas. Tests
// that need a second picture make a local canvas, because paint from an earlier draw stays on this
// one.
class RoundShapes : public ::testing::Test {
protected:
    RecordingPasses passes;
    ShapeCanvas canvas{120, 120};
    ShapeFillAttributes fill = SolidShapeFill(kFill, 0);
    ShapeLineAttributes line = SolidLine();
    // The shape box (10, 10)-(110, 110).
    static constexpr RECT kBox{10, 10, 110, 110};
};

TEST_F(RoundShapes, DonutIsARing) {
    // After the two boxes come the turn, the centre (60, 60), the position (10, 10), the size 100
    // by 100 and the two flips. The last two pointers are the shadow and the 3-D record, both
    // absent here.
    DrawDonutShape(canvas.dc(), kBox, {35, 35, 85, 85}, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr,
                   nullptr);
    // On the row through the centre the outer ellipse starts at x = 10 and the hole at x = 35. So
    // 20 falls in the band, 35 on the hole's stroked edge and 60 in the hole.
    EXPECT_EQ(canvas.At(60, 60), kTestWhite);
    EXPECT_EQ(canvas.At(20, 60), kFill);
    EXPECT_EQ(canvas.At(35, 60), kTestBlack);
    // A 3-D record does not change it.
    ShapeCanvas solid(120, 120);
    const ShapeThreeDAttributes on{1};
    DrawDonutShape(solid.dc(), kBox, {35, 35, 85, 85}, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, &on);
    // Compares the number of filled pixels, not their positions.
    EXPECT_EQ(solid.Count(kFill), canvas.Count(kFill));
}

// The ring is one region, the outer ellipse less the inner, both turned about the centre,
// filled over the shape's box with its flips and no points.
TEST_F(RoundShapes, DonutFillsTheOuterEllipseLessTheInnerAsOneRegion) {
    // The outer ellipse is a circle of diameter 100, on which a turn hardly shows. The hole is 50
    // by 30, so a missing turn would change the region.
    const float turn = 0.5f;
    const POINT centre{60, 60};
    DrawDonutShape(canvas.dc(), kBox, {35, 45, 85, 75}, turn, 60, 60, 10, 10, 100, 100, 1, 1, &fill, &line, nullptr,
                   nullptr);
    // ASSERT leaves the test on failure, which keeps the index 0 below valid.
    ASSERT_EQ(RecordedRegionFills().size(), 1u);
    EXPECT_TRUE(RecordedFills().empty());
    const RegionFillCall& call = RecordedRegionFills()[0];
    int n = 0, m = 0;
    // Each list is allocated by the callee, which also writes its length to n or m. The caller
    // releases it with std::free once the region has been made from it.
    POINT* outerList = EllipsePolygon(10, 10, 110, 110, &centre, turn, &n);
    POINT* innerList = EllipsePolygon(35, 45, 85, 75, &centre, turn, &m);
    ASSERT_TRUE(outerList && innerList);
    HRGN outer = CreatePolygonRgn(outerList, n, ALTERNATE);
    HRGN inner = CreatePolygonRgn(innerList, m, ALTERNATE);
    // GDI allows the destination to be one of the sources, so outer now holds the ring.
    CombineRgn(outer, outer, inner, RGN_DIFF);
    // Compares the serialised regions byte for byte, so a difference of one pixel in the shape or
    // its position fails, even where the canvas would look alike.
    EXPECT_TRUE(call.region == RegionBytes(outer));
    DeleteObject(outer);
    DeleteObject(inner);
    std::free(outerList);
    std::free(innerList);
    EXPECT_TRUE(call.points.empty());
    EXPECT_FLOAT_EQ(call.rotation, turn);
    EXPECT_EQ(call.centre.x, 60);
    // The expected region was built without flips. They are checked here as values handed on to
    // the fill pass along with the region.
    EXPECT_EQ(call.flipH, 1);
    EXPECT_EQ(call.flipV, 1);
    // The recorded box keeps a size in its right field: 100 is the width, while the shape's right
    // edge lies at 110.
    EXPECT_EQ(call.box.right, 100);
}

TEST_F(RoundShapes, NoSymbolWithALargeAdjustmentIsADiscWithAMiddleEllipse) {
    // The hole's box passed here starts at x = 40, yet the outline is expected at x = 43. With the
    // adjustment 0.4 the inner ellipse therefore comes from the shape's box and not from the
    // hole's box.
    DrawNoSymbolShape(canvas.dc(), kBox, {40, 40, 80, 80}, 135, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line,
                      nullptr, nullptr, 0.4f);
    EXPECT_EQ(canvas.At(60, 60), kFill);
    EXPECT_EQ(canvas.At(43, 60), kTestBlack);  // the ellipse of the middle third: 10 + 33 = 43
    // Lies between the outer edge at 10 and the middle ellipse at 43; together with the filled
    // centre it shows that no hole is left.
    EXPECT_EQ(canvas.At(30, 60), kFill);
}

TEST_F(RoundShapes, NoSymbolBarCrossesTheHole) {
    RECT outer, inner;
    float angle = 0;
    const float adjust[] = {0.15f};
    // The geometry call fills outer, inner and angle, which start without useful values, so a
    // failure has to end the test before they are drawn.
    ASSERT_TRUE(NoSymbolGeometry(kBox, 1, adjust, 0, 0, &outer, &inner, &angle));
    DrawNoSymbolShape(canvas.dc(), outer, inner, angle, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr,
                      nullptr, 0.15f);
    // The bar follows the diagonal y = x through the centre. The points (75, 45) and (45, 75) lie
    // on opposite sides of it, each about 21 pixels away (30 divided by the square root of 2),
    // clear of the bar but still inside the hole.
    EXPECT_EQ(canvas.At(60, 60), kFill);      // on the bar
    EXPECT_EQ(canvas.At(75, 45), kTestWhite);  // hole above the bar (top left to bottom right)
    EXPECT_EQ(canvas.At(45, 75), kTestWhite);
    EXPECT_EQ(canvas.At(15, 60), kFill);      // the ring
    // Ring and bar are one region (the disc less the two caps), filled once with no points.
    EXPECT_TRUE(RecordedFills().empty());
    ASSERT_EQ(RecordedRegionFills().size(), 1u);
    EXPECT_TRUE(RecordedRegionFills()[0].points.empty());
    // CombineRgn needs an existing region as its destination, so an empty one is made first.
    HRGN painted = CreateRectRgn(0, 0, 0, 0);
    {
        const std::vector<BYTE>& bytes = RecordedRegionFills()[0].region;
        // The recorded bytes are a RGNDATA block. Without a transform ExtCreateRegion rebuilds the
        // region in the same coordinates, and the points below can be tested as they stand.
        HRGN copy = ExtCreateRegion(nullptr, DWORD(bytes.size()), reinterpret_cast<const RGNDATA*>(bytes.data()));
        ASSERT_NE(copy, nullptr);
        CombineRgn(painted, copy, nullptr, RGN_COPY);
        DeleteObject(copy);
    }
    // The same four points as on the canvas, now asked of the region itself, so outline pixels
    // cannot affect the answer.
    EXPECT_TRUE(PtInRegion(painted, 60, 60));
    EXPECT_TRUE(PtInRegion(painted, 15, 60));
    EXPECT_FALSE(PtInRegion(painted, 75, 45));
    EXPECT_FALSE(PtInRegion(painted, 45, 75));
    DeleteObject(painted);
    // One flip turns the bar the other way.
    ShapeCanvas flipped(120, 120);
    // The flip is given to the geometry call, which rewrites the boxes and the angle, and again to
    // the draw call. (75, 45) moves from the hole onto the bar, and (45, 45), which lay on the
    // bar's diagonal, is now in the hole.
    NoSymbolGeometry(kBox, 1, adjust, 1, 0, &outer, &inner, &angle);
    DrawNoSymbolShape(flipped.dc(), outer, inner, angle, 0, 60, 60, 10, 10, 100, 100, 1, 0, &fill, &line, nullptr,
                      nullptr, 0.15f);
    EXPECT_EQ(flipped.At(75, 45), kFill);
    EXPECT_EQ(flipped.At(45, 45), kTestWhite);
}

TEST_F(RoundShapes, NoSymbolBarWiderThanTheHoleDrawsNoFigure) {
    // A tiny hole: the bar's edges miss it, so there are no chord points to cut along.
    DrawNoSymbolShape(canvas.dc(), kBox, {58, 58, 62, 62}, 135, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line,
                      nullptr, nullptr, 0.1f);
    // All 14400 pixels stay white, so not even the outer circle is stroked. By the bar formula
    // used in the outline test below, the bar is (100 - 4) / 2 = 48 wide; its edges run 24 from
    // the centre and miss a hole of radius 2.
    EXPECT_EQ(canvas.Count(kTestWhite), 120 * 120);
}

TEST_F(RoundShapes, BlockArcAngleWrapsAround) {
    // The first adjustment is an angle in degrees: 400 - 360 = 40. Both draws go to one canvas,
    // which does no harm because the recorded points are compared and not the pixels.
    const float turned[] = {400, 0.3f}, plain[] = {40, 0.3f};
    DrawBlockArcShape(canvas.dc(), 2, turned, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    DrawBlockArcShape(canvas.dc(), 2, plain, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    ASSERT_EQ(RecordedFills().size(), 2u);
    EXPECT_EQ(RecordedFills()[0].points, RecordedFills()[1].points);
}

TEST_F(RoundShapes, BlockArcOfHalfATurnIsTheUpperHalfRing) {
    // A band of 0.25 x 100 = 25 leaves a hole of radius 25 inside the outer radius of 50. (60, 20)
    // is 40 above the centre and so in the band, while (60, 55) is only 5 above it.
    const float adjust[] = {180, 0.25f};
    DrawBlockArcShape(canvas.dc(), 2, adjust, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    EXPECT_EQ(canvas.At(60, 20), kFill);
    EXPECT_EQ(canvas.At(60, 55), kTestWhite);  // the hole of radius 25
    EXPECT_EQ(canvas.At(60, 80), kTestWhite);  // the lower half
    // Below -90 a start on the vertical axis turns the band into a whole ring.
    ShapeCanvas ring(120, 120);
    const float whole[] = {-270, 0.25f};
    DrawBlockArcShape(ring.dc(), 2, whole, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    // This is 40 below the centre, in the lower part of the band that the half ring does not have.
    EXPECT_EQ(ring.At(60, 100), kFill);
    // The seam runs down x = 60 and is stroked, so the probe stands 10 pixels to the side. Its
    // distance from the centre is about 41, between the radii 25 and 50.
    EXPECT_EQ(ring.At(50, 20), kFill);  // beside the seam the outline runs along
    EXPECT_EQ(ring.At(60, 60), kTestWhite);
}

TEST_F(RoundShapes, WholeRingBlockArcIsTwoFullTurnsFromTheTop) {
    const float whole[] = {-270, 0.25f};
    DrawBlockArcShape(canvas.dc(), 2, whole, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    ASSERT_EQ(RecordedFills().size(), 1u);
    // Start and end are the same point (0, -ry), the top of the ellipse, which makes the arc a
    // full turn. It is flattened about the origin and then moved to the centre (60, 60).
    const auto turn = [](LONG rx, LONG ry, BYTE clockwise) {
        int n = 0;
        PointList list = Take(FlattenArcSegment(-rx, -ry, rx, ry, 0, -ry, 0, -ry, clockwise, &n, 0), n);
        for (POINT& p : list) {
            p.x += 60;
            p.y += 60;
        }
        return list;
    };
    // The comparison is of exact points in order: the inner circle of radius 25 with the clockwise
    // flag set comes first, then the outer one of radius 50 with the flag clear, all in one
    // outline.
    PointList expected = turn(25, 25, 1);
    const PointList outer = turn(50, 50, 0);
    expected.insert(expected.end(), outer.begin(), outer.end());
    EXPECT_EQ(RecordedFills()[0].points, expected);
    EXPECT_EQ(canvas.At(70, 20), kFill);  // the band beside the seam at the top
    EXPECT_EQ(canvas.At(60, 60), kTestWhite);
}

TEST_F(RoundShapes, HeartSunAndMoonByPixels) {
    // The heart takes no adjustments, so its call starts directly with the turn.
    DrawHeartShape(canvas.dc(), 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    EXPECT_EQ(canvas.At(60, 60), kFill);
    // Only 5 pixels below the top of the box on the centre line, while the lobe on the left is
    // already filled at y = 25.
    EXPECT_EQ(canvas.At(60, 15), kTestWhite);  // the notch
    EXPECT_EQ(canvas.At(35, 25), kFill);       // the left lobe
    EXPECT_EQ(canvas.At(15, 100), kTestWhite);

    ShapeCanvas sun(120, 120);
    const float adjust[] = {0.25f};
    DrawSunShape(sun.dc(), 1, adjust, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    EXPECT_EQ(sun.At(60, 60), kFill);
    EXPECT_EQ(sun.At(60, 13), kFill);  // the top ray near its tip
    EXPECT_EQ(sun.At(60, 33), kTestWhite);  // between the ray and the disc
    ShapeCanvas solid(120, 120);
    // Unlike the donut, which ignores a 3-D record, the sun draws nothing at all when one is on:
    // the whole canvas stays white.
    const ShapeThreeDAttributes on{1};
    DrawSunShape(solid.dc(), 1, adjust, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, &on);
    EXPECT_EQ(solid.Count(kTestWhite), 120 * 120);

    ShapeCanvas moon(120, 120);
    // The moon takes a single number in place of a count and a list. The crescent lies on the
    // left, so a point near the left edge is filled and one near the right edge is not.
    DrawMoonShape(moon.dc(), 50, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line, nullptr, nullptr);
    EXPECT_EQ(moon.At(20, 60), kFill);
    EXPECT_EQ(moon.At(100, 60), kTestWhite);
}

TEST_F(RoundShapes, SmileyEyesAreDarkerAndTheMouthIsStroked) {
    RECT face, eye1, eye2, mouth;
    POINT m1, m2;
    // No adjustments are stored here (count 0, null list), and the geometry still has to succeed.
    ASSERT_TRUE(SmileyFaceGeometry(kBox, 0, nullptr, 0, 0, &face, &eye1, &eye2, &mouth, &m1, &m2));
    DrawSmileyFaceShape(canvas.dc(), face, eye1, eye2, mouth, m1, m2, 0, 60, 60, 10, 10, 100, 100, 0, 0, &fill, &line,
                        nullptr, nullptr);
    ShapeFillAttributes darker;
    // The expected eye colour comes from the same shading helper, so the eyes are checked against
    // that shade and not against a fixed colour.
    MakeShadedFill(&darker, &fill, -1);
    EXPECT_EQ(canvas.At((eye1.left + eye1.right) / 2, (eye1.top + eye1.bottom) / 2), FillRecordColor(&darker));
    EXPECT_EQ(canvas.At((eye2.left + eye2.right) / 2, (eye2.top + eye2.bottom) / 2), FillRecordColor(&darker));
    // The mouth's exact row is left open: any black pixel in column 60 from y = 75 to 104 will do.
    // The scan ends short of the box's bottom edge at 110, so an outline there is not counted as
    // mouth.
    int mouthInk = 0;
    for (int y = 75; y < 105; ++y)
        mouthInk += canvas.At(60, y) == kTestBlack;
    EXPECT_GE(mouthInk, 1);
    EXPECT_EQ(canvas.At(60, 60), kFill);
}

TEST_F(RoundShapes, TurnedOutlinesAreThoseOfTheFigureEntries) {
    // Turned shapes stroke exactly the figures of the outline entries: the ellipses, the
    // mouth's arc clockwise from the second point, the caps as chords in the bar's order.
    constexpr float kTurn = 0.5f;
    const POINT centre{60, 60};
    // The entries on the other side of the comparison draw outlines alone, so the shapes are given
    // a fill record that must not add figures of its own.
    const ShapeFillAttributes none{-2};
    RECT face, eye1, eye2, mouth, outer, inner;
    POINT m1, m2;
    float angle = 0;
    const float adjust[] = {0.15f};
    ASSERT_TRUE(SmileyFaceGeometry(kBox, 0, nullptr, 0, 0, &face, &eye1, &eye2, &mouth, &m1, &m2));
    ASSERT_TRUE(NoSymbolGeometry(kBox, 1, adjust, 0, 0, &outer, &inner, &angle));
    // The chord points of the no symbol's bar, as the renderer finds them.
    const POINT from{kBox.left, kBox.top}, to{kBox.right, kBox.bottom};
    // The bar is as wide as the ring: half the difference between the outer and inner heights.
    // With an inner height of 70, for example, it would be (100 - 70) / 2 = 15.
    const LONG bar = LONG(std::lround((double(kBox.bottom - kBox.top) - (inner.bottom - inner.top)) / 2));
    POINT A[2], B[2];
    // The bar's two edges are the box's diagonal moved by half the width to either side. Dividing
    // by 2.0f keeps the half pixel, so 15 gives 7.5 and not 7.
    POINT* first = OffsetSegment(&from, &to, -bar / 2.0f);
    POINT* second = OffsetSegment(&from, &to, bar / 2.0f);
    // Each edge must cut the hole twice, because both points are used as the ends of a chord
    // below.
    ASSERT_EQ(IntersectLineEllipse(inner.left, inner.top, inner.right, inner.bottom, &first[0], &first[1], A), 2);
    ASSERT_EQ(IntersectLineEllipse(inner.left, inner.top, inner.right, inner.bottom, &second[0], &second[1], B), 2);
    std::free(first);
    std::free(second);
    using Draw = std::function<void(HDC)>;
    // Each case pairs a shape with the outline calls that should give the same figures. The
    // lambdas hold references to the locals above, so they may run only within this test.
    const struct {
        const char* name;
        Draw shape, entries;
    } cases[] = {
        {"smiley",
         [&](HDC dc) {
             DrawSmileyFaceShape(dc, face, eye1, eye2, mouth, m1, m2, kTurn, 60, 60, 10, 10, 100, 100, 0, 0, &none,
                                 &line, nullptr, nullptr);
         },
         [&](HDC dc) {
             // The point lists are compared in sequence, so the order face, first eye, second eye,
             // mouth is part of what is checked.
             for (const RECT& r : {face, eye1, eye2})
                 DrawOutlineEllipse(dc, r.left, r.top, r.right, r.bottom, &line, kTurn, &centre);
             DrawOutlineArc(dc, mouth.left, mouth.top, mouth.right, mouth.bottom, m2.x, m2.y, m1.x, m1.y, &line, kTurn,
                            &centre, 1);
         }},
        {"donut",
         [&](HDC dc) {
             DrawDonutShape(dc, kBox, {35, 35, 85, 85}, kTurn, 60, 60, 10, 10, 100, 100, 0, 0, &none, &line, nullptr,
                            nullptr);
         },
         [&](HDC dc) {
             // The hole is stroked before the outer edge; swapping these two calls would fail the
             // comparison.
             DrawOutlineEllipse(dc, 35, 35, 85, 85, &line, kTurn, &centre);
             DrawOutlineEllipse(dc, kBox.left, kBox.top, kBox.right, kBox.bottom, &line, kTurn, &centre);
         }},
        {"no symbol",
         [&](HDC dc) {
             DrawNoSymbolShape(dc, outer, inner, angle, kTurn, 60, 60, 10, 10, 100, 100, 0, 0, &none, &line, nullptr,
                               nullptr, 0.15f);
         },
         [&](HDC dc) {
             DrawOutlineEllipse(dc, outer.left, outer.top, outer.right, outer.bottom, &line, kTurn, &centre);
             // The bar's angle decides which intersection starts each chord. At 45 the first cap
             // runs from A[0] to A[1] and the second from B[1] to B[0]; otherwise both are
             // reversed. The two caps thus use opposite index orders in either case.
             const bool rising = std::lround(angle) == 45;
             const POINT c1[2] = {rising ? A[0] : A[1], rising ? A[1] : A[0]};
             const POINT c2[2] = {rising ? B[1] : B[0], rising ? B[0] : B[1]};
             for (const POINT* c : {c1, c2})
                 DrawOutlineArcKind225(dc, inner.left, inner.top, inner.right, inner.bottom, c[0].x, c[0].y, c[1].x,
                                       c[1].y, &line, kTurn, &centre);
         }},
    };
    // Draws into a metafile and keeps the points of each figure in the order drawn. Pens and other
    // attributes are dropped from the comparison.
    const auto figures = [](const Draw& draw) {
        EmfTrace trace;
        draw(trace.dc);
        std::vector<PointList> lists;
        for (const EmfCall& c : EmfTrace::Figures(trace.Finish()))
            lists.push_back(c.points);
        return lists;
    };
    for (const auto& c : cases) {
        const std::vector<PointList> drawn = figures(c.shape), expected = figures(c.entries);
        // Two empty lists would compare equal, so a case in which nothing is drawn has to fail
        // here.
        EXPECT_FALSE(expected.empty()) << c.name;
        EXPECT_EQ(drawn, expected) << c.name;
    }
}

}  // namespace
