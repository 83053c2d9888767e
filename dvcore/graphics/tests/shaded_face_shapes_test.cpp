// Can, cube, bevel and folded corner: the face geometry the fill pass receives and the
// lit and shaded colours on the canvas.
#include "shaded_face_shapes.h"

#include <gtest/gtest.h>

#include "composed_shape_testing.h"

namespace {

constexpr COLORREF kFillShadedFaceShapes = RGB(100, 150, 200);

// Gives the colour a face should have at a shading level, using the same helper and base fill as
// the tests. The expectations thus follow the helper and check which level each face is given.
COLORREF Shaded(int level) {
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeFillAttributes out;
    return FillRecordColor(MakeShadedFill(&out, &fill, level));
}

TEST(ShadedFaces, CanTopAndBodyFollowTheAdjustment) {
    RecordingPasses passes;
    ShapeCanvas canvas(10, 10);
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeLineAttributes line = SolidLine();
    const float adjust[] = {0.25f};
    // The box runs from -500 to 500 on both axes, far beyond the 10 by 10 canvas. That is fine
    // because the recorded points are checked and no pixel is read.
    DrawCanShape(canvas.dc(), 1, adjust, 0, 0, 0, -500, -500, 1000, 1000, 0, 0, &fill, &line, nullptr, nullptr);
    ASSERT_EQ(RecordedFills().size(), 2u);
    const FillCall& body = RecordedFills()[0];
    const FillCall& top = RecordedFills()[1];
    // The top ellipse is 0.25 x 1000 = 250 high, so it spans y = -500 to -250. The body is filled
    // before it and has index 0.
    EXPECT_EQ(PointsMinOf(top.points).y, -500);
    EXPECT_EQ(PointsMaxOf(top.points).y, -250);
    EXPECT_EQ(top.colour, Shaded(3));
    // The body's outline starts and ends at the sides of the top ellipse, at half its height: -500
    // + 125 = -375.
    EXPECT_EQ(body.points.front(), (POINT{-500, -375}));
    EXPECT_EQ(body.points.back(), (POINT{500, -375}));
    EXPECT_EQ(PointsMaxOf(body.points).y, 500);
    EXPECT_EQ(body.colour, kFillShadedFaceShapes);
}

TEST(ShadedFaces, CanWithoutAdjustmentsUsesTheDefault) {
    RecordingPasses passes;
    ShapeCanvas canvas(10, 10);
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeLineAttributes line = NoLine();
    DrawCanShape(canvas.dc(), 0, nullptr, 0, 0, 0, -500, -500, 1000, 1000, 0, 0, &fill, &line, nullptr, nullptr);
    ASSERT_EQ(RecordedFills().size(), 2u);
    // The same edge as with a stored 0.25, which makes that the value used when the count is 0 and
    // the list is null.
    EXPECT_EQ(PointsMaxOf(RecordedFills()[1].points).y, -250);
}

TEST(ShadedFaces, WideBevelMeetsAtTheCentre) {
    RecordingPasses passes;
    ShapeCanvas canvas(10, 10);
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeLineAttributes line = NoLine();
    // An inset of 80 is more than half of either side of the 100 by 80 box, so it has to be
    // limited or the faces would cross.
    DrawBevelShape(canvas.dc(), 80, 0, 50, 40, 0, 0, 100, 80, 0, 0, &fill, &line, nullptr, nullptr, nullptr);
    ASSERT_EQ(RecordedFills().size(), 5u);
    // In the order the faces are filled after the front: left, bottom, right, top.
    const COLORREF levels[4] = {Shaded(5), Shaded(-3), Shaded(-5), Shaded(3)};
    for (int f = 1; f < 5; ++f) {
        const FillCall& face = RecordedFills()[size_t(f)];
        ASSERT_EQ(face.points.size(), 4u);
        // Points 2 and 3 are a face's inner corners. Both fall on the centre (50, 40), so each
        // face narrows to a triangle.
        EXPECT_EQ(face.points[2], (POINT{50, 40})) << f;
        EXPECT_EQ(face.points[3], (POINT{50, 40})) << f;
        EXPECT_EQ(face.colour, levels[f - 1]) << f;
    }
}

TEST(ShadedFaces, BevelFacesByPixels) {
    RecordingPasses passes;
    ShapeCanvas canvas(120, 100);
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeLineAttributes line = SolidLine();
    const SIZE reference{200, 160};  // insets scale by half
    DrawBevelShape(canvas.dc(), 20, 0, 60, 50, 10, 10, 100, 80, 0, 0, &fill, &line, nullptr, nullptr, &reference);
    EXPECT_EQ(canvas.At(14, 50), Shaded(5));   // left face, inset 10
    EXPECT_EQ(canvas.At(105, 50), Shaded(-5));  // right face
    EXPECT_EQ(canvas.At(60, 14), Shaded(3));    // top
    EXPECT_EQ(canvas.At(60, 86), Shaded(-3));   // bottom
    EXPECT_EQ(canvas.At(60, 50), kFillShadedFaceShapes);
    // The front starts at 10 + 10 = 20. An unscaled inset of 20 would start it at 30 and leave
    // this pixel in the left face.
    EXPECT_EQ(canvas.At(21, 50), kFillShadedFaceShapes);  // past the scaled inset
}

TEST(ShadedFaces, CubeWithoutDepthShowsOnlyItsFront) {
    for (int depth : {0, 20}) {
        RecordingPasses passes;
        ShapeCanvas canvas(120, 100);
        const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
        ShapeLineAttributes line = NoLine();
        DrawCubeShape(canvas.dc(), 0, 0, 0, 0, depth, depth, 0, 60, 50, 10, 10, 100, 80, 0, 0, &fill, &line, nullptr,
                      nullptr);
        // A loose lower bound for the front, in a box of 100 x 80 = 8000 pixels.
        EXPECT_GT(canvas.Count(kFillShadedFaceShapes), 3000) << depth;
        // Comparing two conditions checks both directions: the shade must appear at depth 20 and
        // must be absent at depth 0.
        EXPECT_EQ(canvas.Count(Shaded(3)) > 0, depth > 0) << depth;
        EXPECT_EQ(canvas.Count(Shaded(-3)) > 0, depth > 0) << depth;
    }
}

TEST(ShadedFaces, EarlyFoldedCornerWithoutAdjustmentIsCutAlongTheDiagonal) {
    RecordingPasses passes;
    ShapeCanvas canvas(120, 100);
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeLineAttributes line = NoLine();
    // A stored 0 is not the same as nothing stored. Here it moves the cut to the diagonal, whereas
    // an empty list gives the small default fold.
    const float zero[] = {0};
    DrawFoldedCornerShapeEarly(canvas.dc(), 1, zero, 0, 60, 50, 10, 10, 100, 80, 0, 0, &fill, &line, nullptr,
                               nullptr);
    ASSERT_GE(RecordedFills().size(), 1u);
    // The cut runs from the bottom left corner of the box to the top right one. (20, 20) is on the
    // side that stays, (100, 80) on the side taken away.
    EXPECT_EQ(RecordedFills()[0].points[2], (POINT{10, 90}));
    EXPECT_EQ(RecordedFills()[0].points[3], (POINT{110, 10}));
    EXPECT_EQ(canvas.At(20, 20), kFillShadedFaceShapes);
    EXPECT_NE(canvas.At(100, 80), kFillShadedFaceShapes);
}

TEST(ShadedFaces, FoldedCornerFoldIsShaded) {
    RecordingPasses passes;
    ShapeCanvas canvas(120, 100);
    const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
    ShapeLineAttributes line = NoLine();
    const float adjust[] = {0.25f};
    DrawFoldedCornerShape(canvas.dc(), 1, adjust, 0, 60, 50, 10, 10, 100, 80, 0, 0, &fill, &line, nullptr, nullptr);
    EXPECT_EQ(canvas.At(30, 30), kFillShadedFaceShapes);
    EXPECT_EQ(canvas.At(105, 85), kTestWhite);  // the corner folded away
    // The size of the fold is left open; enough pixels of the shade must be there to show that it
    // was painted.
    EXPECT_GT(canvas.Count(Shaded(-3)), 20);
}

TEST(ShadedFaces, BothFoldedCornersWithoutAdjustmentsFoldAnEighth) {
    // The early form reads where the fold lies, the later one how big it is: with nothing
    // stored both fold the corner an eighth of the square's side (100 of 800).
    using Renderer = decltype(&DrawFoldedCornerShape);
    // Both renderers have the same signature, so one pointer type serves for the two, and each
    // pass of the loop gets its own recorder.
    for (Renderer draw : {&DrawFoldedCornerShape, &DrawFoldedCornerShapeEarly}) {
        RecordingPasses passes;
        ShapeCanvas canvas(10, 10);
        const ShapeFillAttributes fill = SolidShapeFill(kFillShadedFaceShapes, 0);
        ShapeLineAttributes line = NoLine();
        draw(canvas.dc(), 0, nullptr, 0, 0, 0, -400, -400, 800, 800, 0, 0, &fill, &line, nullptr, nullptr);
        ASSERT_GE(RecordedFills().size(), 2u);
        const std::vector<POINT>& body = RecordedFills()[0].points;
        ASSERT_EQ(body.size(), 5u);
        // The fold takes 800 / 8 = 100 off the corner (400, 400): the cut meets the bottom edge at
        // x = 300 and the right edge at y = 300.
        EXPECT_EQ(body[2], (POINT{300, 400}));
        EXPECT_EQ(body[3], (POINT{400, 300}));
        EXPECT_EQ(RecordedFills()[1].colour, Shaded(-3));
    }
}

}  // namespace
