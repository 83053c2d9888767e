// Storage and display symbols: arc boxes of the outlines, the cylinders' inner rim, flips
// and the 3-D record.
#include "flowchart_storage_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "composed_shape_testing.h"
#include "emf_trace.h"

namespace {

using Renderer = int (*)(HDC, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                         ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*);

// The outline that the fill pass receives, for a W x H box centred on the origin.
PointList Outline(Renderer draw, int flipH = 0) {
    // The fills are read while this object is still alive. With no line to stroke, the fill pass
    // is the only source of points. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value; a missing fill gives an empty list, which callers must test
    // before indexing.
    RecordingPasses passes;
    EmfTrace trace;
    const ShapeFillAttributes fill = SolidShapeFill(RGB(200, 0, 0), 0);
    ShapeLineAttributes line = NoLine();
    EXPECT_EQ(draw(trace.dc, 0, 0, 0, -5000, -3000, 10000, 6000, flipH, 0, &fill, &line, nullptr, nullptr), 1);
    EXPECT_EQ(RecordedFills().size(), 1u);
    return RecordedFills().empty() ? PointList{} : RecordedFills()[0].points;
}

// Every point between `from` and `to` lies on the ellipse of the box (within rounding).
void ExpectOnEllipse(const PointList& points, size_t from, size_t to, RECT box) {
    // Dividing by the radii turns the ellipse into a unit circle, so each distance should be 1.
    // Half a unit of rounding on the smallest radius used here, 943, shifts it by about 0.0005,
    // well within 0.002. The point at `to` itself is not checked.
    const double cx = (box.left + box.right) / 2.0, cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0, ry = (box.bottom - box.top) / 2.0;
    for (size_t i = from; i < to; ++i) {
        const double ex = (points[i].x - cx) / rx, ey = (points[i].y - cy) / ry;
        EXPECT_NEAR(std::sqrt(ex * ex + ey * ey), 1.0, 0.002) << "point " << i;
    }
}

// Returns the list's size when the point is absent. Tests that expect two neighbouring indices
// then fail, since size never equals size + 1.
size_t IndexOf(const PointList& points, POINT p, size_t from = 0) {
    for (size_t i = from; i < points.size(); ++i)
        if (points[i] == p)
            return i;
    return points.size();
}

// The left ellipse is centred at x = (-5000 - 1686) / 2 = -3343, which is where its arc starts and
// ends, so exactly the left half is drawn. The right one is centred on the box edge, (3329 + 6671)
// / 2 = 5000, and its left half cuts into the shape.
TEST(StorageSymbols, StoredDataHasAConvexLeftAndAConcaveRightEnd) {
    const PointList outline = Outline(DrawStoredDataShape);
    ASSERT_GT(outline.size(), 4u);
    EXPECT_EQ(outline.front(), (POINT{-3343, 3000}));
    const size_t firstEnd = IndexOf(outline, {-3343, -3000});
    const size_t second = IndexOf(outline, {5000, -3000}, firstEnd);
    ASSERT_EQ(second, firstEnd + 1);
    EXPECT_EQ(outline.back(), (POINT{5000, 3000}));
    ExpectOnEllipse(outline, 0, firstEnd + 1, {-5000, -3000, -1686, 3000});
    ExpectOnEllipse(outline, second, outline.size(), {3329, -3000, 6671, 3000});
    // The left end bulges out to -5000, the right one in to 3329.
    EXPECT_EQ(PointsMinOf(outline).x, -5000);
}

// The flip negates x, so the start moves from -3343 to 3343 while y stays 3000.
TEST(StorageSymbols, FlippedStoredDataHasItsConvexEndOnTheRight) {
    const PointList outline = Outline(DrawStoredDataShape, 1);
    ASSERT_FALSE(outline.empty());
    EXPECT_EQ(outline.front(), (POINT{3343, 3000}));
    LONG maxX = outline[0].x;
    for (const POINT& p : outline)
        maxX = std::max(maxX, p.x);
    EXPECT_EQ(maxX, 5000);
}

// The delay arc begins at the top centre, and its list ends with the two left corners. The tape's
// arc begins at the lower right and ends at the bottom centre, third from the end; only a sweep
// over the top can reach y = -3000.
TEST(StorageSymbols, DelayAndSequentialAccessStartWhereTheirArcsBegin) {
    const PointList delay = Outline(DrawDelayShape);
    ASSERT_GT(delay.size(), 3u);
    EXPECT_EQ(delay.front(), (POINT{0, -3000}));
    EXPECT_EQ(delay[delay.size() - 2], (POINT{-5000, 3000}));
    EXPECT_EQ(delay.back(), (POINT{-5000, -3000}));
    const PointList tape = Outline(DrawSequentialAccessStorageShape);
    ASSERT_GT(tape.size(), 3u);
    EXPECT_EQ(tape.front(), (POINT{3657, 2048}));
    EXPECT_EQ(tape[tape.size() - 3], (POINT{0, 3000}));
    EXPECT_EQ(tape.back(), (POINT{4714, 2048}));
    // The long way round: over the top of the ellipse.
    EXPECT_EQ(PointsMinOf(tape).y, -3000);
}

// The rim is the front half of the top ellipse: its box runs from y = -3000 to -1114, so the
// centre and both rim ends lie at -2057, and y grows downwards.
TEST(StorageSymbols, MagneticDiskRimRunsAcrossTheTopEllipse) {
    RecordingPasses passes;
    EmfTrace trace;
    const ShapeFillAttributes fill = SolidShapeFill(RGB(200, 0, 0), 0);
    ShapeLineAttributes line = SolidLine();
    DrawMagneticDiskShape(trace.dc, 0, 0, 0, -5000, -3000, 10000, 6000, 0, 0, &fill, &line, nullptr, nullptr);
    std::vector<PointList> polylines;
    for (const EmfCall& c : EmfTrace::Figures(trace.Finish()))
        if (c.type == EMR_POLYLINE || c.type == EMR_POLYGON)
            polylines.push_back(c.points);
    ASSERT_EQ(polylines.size(), 2u);  // the outline, then the rim
    const PointList& rim = polylines[1];
    EXPECT_EQ(rim.front(), (POINT{-5000, -2057}));
    EXPECT_EQ(rim.back(), (POINT{5000, -2057}));
    ExpectOnEllipse(rim, 0, rim.size(), {-5000, -3000, 5000, -1114});
    for (const POINT& p : rim)
        EXPECT_GE(p.y, -2057);  // the lower, front half
    const PointList outline = RecordedFills()[0].points;
    EXPECT_EQ(outline.front(), (POINT{5000, -2057}));
    // The straight left side follows the back arc directly, so its lower end is the very next
    // point.
    EXPECT_EQ(IndexOf(outline, {-5000, 2057}), IndexOf(outline, {-5000, -2057}) + 1);
}

// Fill and line are both visible styles, so finding neither red nor black shows that the 3-D
// record suppressed them. The box covers 60 x 60 = 3600 pixels, which makes 1000 blue ones a loose
// lower bound for the shadow.
TEST(StorageSymbols, CylindersShowOnlyTheirShadowsIn3D) {
    for (Renderer draw : {Renderer(DrawMagneticDiskShape), Renderer(DrawDirectAccessStorageShape)}) {
        RecordingPasses passes;
        ShapeCanvas canvas(120, 120);
        const ShapeFillAttributes fill = SolidShapeFill(RGB(200, 0, 0), 0);
        ShapeLineAttributes line = SolidLine();
        ShapeShadowAttributes shadow{1, 0, 0};
        shadow.shadowOffsetX = shadow.shadowOffsetY = 10;
        shadow.shadowColor = RGB(0, 0, 255);
        const ShapeThreeDAttributes on{1};
        draw(canvas.dc(), 0, 50, 50, 20, 20, 60, 60, 0, 0, &fill, &line, &shadow, &on);
        EXPECT_EQ(canvas.Count(RGB(200, 0, 0)), 0);
        EXPECT_EQ(canvas.Count(kTestBlack), 0);
        EXPECT_GT(canvas.Count(RGB(0, 0, 255)), 1000);
    }
}

}  // namespace
