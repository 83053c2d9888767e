// The shared pieces of the composed renderers, and a sheet with every composed shape drawn
// once, kept as a picture for a person to look at.
#include "composed_shape_parts.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "auto_shape_geometry.h"
#include "bracket_shapes.h"
#include "composed_shape_testing.h"
#include "flowchart_shapes.h"
#include "flowchart_storage_shapes.h"
#include "freeform_renderer.h"
#include "round_basic_shapes.h"
#include "shaded_face_shapes.h"

namespace {

// The placement lists rotation, centre, left, top, width, height and the two flips. Here the box
// spans 10 to 50 both ways around the centre (30, 30) and is flipped horizontally, which a
// symmetrical ring doesn't show in the picture, so the flip is checked in the record instead.
TEST(ComposedParts, RegionFillsPaintTheRegionWithTheShapesPlacement) {
    // Must exist before anything is filled: it empties the records and routes the fills to the
    // recording painters.
    RecordingPasses passes;
    ShapeCanvas canvas(60, 60);
    const shape_parts::Placement at{0, 30, 30, 10, 10, 40, 40, 1, 0};
    // The corners are given bottom right first, while the hole has them in the usual order; both
    // must yield a region.
    HRGN ring = shape_parts::EllipseRegion({50, 50, 10, 10}, at);
    HRGN hole = shape_parts::EllipseRegion({20, 20, 40, 40}, at);
    ASSERT_TRUE(ring && hole);
    // Subtracts the hole in place, leaving a band about 10 pixels wide. The hole remains a
    // separate region that still has to be deleted.
    CombineRgn(ring, ring, hole, RGN_DIFF);
    const ShapeFillAttributes fill = SolidShapeFill(RGB(0, 0, 200), 0);
    shape_parts::FillRegionOf(canvas.dc(), ring, at, &fill);
    // The centre lies in the hole and stays white. The next two points lie in the left part of the
    // band (10 to 20) and in its lower part (40 to 50).
    EXPECT_EQ(canvas.At(30, 30), kTestWhite);
    EXPECT_EQ(canvas.At(15, 30), RGB(0, 0, 200));
    EXPECT_EQ(canvas.At(30, 45), RGB(0, 0, 200));
    ASSERT_EQ(RecordedRegionFills().size(), 1u);
    const RegionFillCall& call = RecordedRegionFills()[0];
    // The ring is read again after the fill, so this also shows that filling neither changes nor
    // deletes the caller's region.
    EXPECT_EQ(call.region, RegionBytes(ring));
    EXPECT_TRUE(call.points.empty());
    EXPECT_EQ(call.centre.x, 30);
    // In this record right holds the width, 40; the right edge itself would be 50.
    EXPECT_EQ(call.box.right, 40);
    EXPECT_EQ(call.flipH, 1);
    // No fill, or no region: nothing reaches the fill engine.
    const ShapeFillAttributes none{-2};
    shape_parts::FillRegionOf(canvas.dc(), ring, at, &none);
    shape_parts::FillRegionOf(canvas.dc(), nullptr, at, &fill);
    // Still the one record from the first fill, so both calls above stopped early.
    EXPECT_EQ(RecordedRegionFills().size(), 1u);
    // A turned polygon's region is the polygon turned about the centre.
    const POINT square[] = {{20, 20}, {20, 40}, {40, 40}, {40, 20}};
    // A quarter turn about (30, 30) carries the square onto itself: (20, 20) goes to (40, 20),
    // another of its corners. The turned region must therefore equal the plain one.
    HRGN turned = shape_parts::PolygonRegion(square, 4, {1.5707964f, 30, 30, 10, 10, 40, 40, 0, 0});
    HRGN plain = CreatePolygonRgn(square, 4, ALTERNATE);
    EXPECT_TRUE(EqualRgn(turned, plain));
    // All four regions belong to the test, as filling doesn't take them over.
    for (HRGN r : {ring, hole, turned, plain})
        DeleteObject(r);
}

// The point (3, -4) becomes (-3, -4) through the horizontal flip and then (97, 196) once the
// centre (100, 200) is added. Moving first and negating afterwards would put x at -103.
TEST(ComposedParts, PlacingNegatesForFlipsThenMoves) {
    shape_parts::LocalPath path;
    path.Add({{3, -4}, {-1, 2}});
    path.Place({0, 100, 200, 0, 0, 10, 10, 1, 0});
    EXPECT_EQ(path.points(), (PointList{{97, 196}, {101, 202}}));
}

// Every composed shape, one per cell, with a plain shadow where the shape takes one.
TEST(ComposedShapeSheet, DrawsEveryShapeOnce) {
    RecordingPasses passes;
    constexpr int kCell = 120, kColumns = 8;
    // Needed before drawing, because it sets the canvas height: (35 + 7) / 8 gives 5 rows. Whoever
    // adds a shape must raise it, or the check of the cell count below fails.
    const int shapes = 35;
    ShapeCanvas canvas(kCell * kColumns, kCell * ((shapes + kColumns - 1) / kColumns));
    const ShapeFillAttributes fill = SolidShapeFill(RGB(90, 140, 220), 0);
    ShapeShadowAttributes shadow{1, 0, 0};
    shadow.shadowOffsetX = shadow.shadowOffsetY = 5;
    shadow.shadowColor = RGB(160, 160, 160);
    int cell = 0;
    std::vector<int> inked;
    // Gives each shape the next cell, going left to right and then down. The callback runs before
    // this returns, so the callers may capture their locals by reference.
    auto next = [&](const std::function<void(int l, int t, int w, int h, ShapeLineAttributes* line)>& draw) {
        // Cell 9 is column 1 of row 1, so its shape starts at (135, 140). A shape of 85 by 70 then
        // leaves room in the cell for the outline and the shadow offset of 5.
        const int l = (cell % kColumns) * kCell + 15, t = (cell / kColumns) * kCell + 20;
        // Made anew for each shape, since the renderers receive it through a pointer that lets
        // them change it.
        ShapeLineAttributes line = SolidLine(kTestBlack, 2);
        draw(l, t, 85, 70, &line);
        ++cell;
    };
    using Flat = int (*)(HDC, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                         ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*);
    // These shapes need no adjustment values and no geometry call first, so one signature and one
    // loop cover them.
    const Flat flat[] = {DrawPredefinedProcessShape,
                         DrawInternalStorageShape,
                         DrawDocumentShape,
                         DrawMultidocumentShape,
                         DrawPunchedTapeShape,
                         DrawSummingJunctionShape,
                         DrawOrShape,
                         DrawSortShape,
                         DrawStoredDataShape,
                         DrawDelayShape,
                         DrawSequentialAccessStorageShape,
                         DrawMagneticDiskShape,
                         DrawDirectAccessStorageShape,
                         DrawDisplayShape,
                         DrawHeartShape};
    HDC dc = canvas.dc();
    for (Flat draw : flat)
        next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
            // No rotation, the centre in the middle of the box, no flips, and a null pointer for
            // the three-dimensional attributes.
            draw(dc, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line, &shadow, nullptr);
        });
    using Adjusted = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                             const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                             const ShapeThreeDAttributes*);
    // Each entry pairs a renderer with its adjustment values. An empty list passes a count of 0,
    // so the can is drawn without any.
    const struct {
        Adjusted draw;
        std::vector<float> adjust;
    } adjusted[] = {{DrawCanShape, {}},
                    {DrawFoldedCornerShape, {0.1875f}},
                    {DrawFoldedCornerShapeEarly, {0.8f}},
                    {DrawBlockArcShape, {180.0f, 0.25f}},
                    {DrawSunShape, {0.25f}}};
    for (const auto& a : adjusted)
        next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
            a.draw(dc, int(a.adjust.size()), a.adjust.data(), 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line,
                   &shadow, nullptr);
        });
    // The geometry functions take edges while the renderers take width and height, so this
    // converts from one to the other.
    auto rectOf = [](int l, int t, int w, int h) { return RECT{l, t, l + w, t + h}; };
    next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
        RECT face{};
        LONG dx = 0, dy = 0;
        // Geometry comes first for this shape and the ones after it up to the braces: it fills in
        // the measures that the draw call then takes as arguments.
        CubeGeometry(rectOf(l, t, w, h), 0, nullptr, 0, 0, &face, &dx, &dy, nullptr);
        DrawCubeShape(dc, 0, 0, 0, 0, dx, dy, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line, &shadow,
                      nullptr);
    });
    next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
        LONG b = 0;
        BevelGeometry(15, rectOf(l, t, w, h), 0, nullptr, 0, 0, &b);
        DrawBevelShape(dc, b, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line, &shadow, nullptr, nullptr);
    });
    next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
        RECT face, e1, e2, mouth;
        POINT m1, m2;
        SmileyFaceGeometry(rectOf(l, t, w, h), 0, nullptr, 0, 0, &face, &e1, &e2, &mouth, &m1, &m2);
        DrawSmileyFaceShape(dc, face, e1, e2, mouth, m1, m2, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line,
                            &shadow, nullptr);
    });
    next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
        RECT outer, inner;
        DonutGeometry(rectOf(l, t, w, h), 0, nullptr, 0, 0, &outer, &inner);
        DrawDonutShape(dc, outer, inner, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line, &shadow, nullptr);
    });
    // Two bar widths are drawn. The same value goes to the geometry through the array and to the
    // renderer as its last argument, so that both work from one setting.
    for (float a : {0.1f, 0.4f})
        next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
            RECT outer, inner;
            float angle = 0;
            const float adjust[1] = {a};
            NoSymbolGeometry(rectOf(l, t, w, h), 1, adjust, 0, 0, &outer, &inner, &angle);
            DrawNoSymbolShape(dc, outer, inner, angle, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line,
                              &shadow, nullptr, a);
        });
    next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
        LONG d = 0;
        MoonGeometry(rectOf(l, t, w, h), 0, nullptr, 0, 0, &d);
        DrawMoonShape(dc, d, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line, &shadow, nullptr);
    });
    using Pair = int (*)(HDC, int, int, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                         ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*);
    // One geometry call serves all three renderers, as each takes the same pair of corner
    // measures. The casts give the list a single element type.
    for (Pair draw : {Pair(DrawDoubleBracketShape), Pair(DrawDoubleBraceShape), Pair(DrawPlaqueShape)})
        next([&](int l, int t, int w, int h, ShapeLineAttributes* line) {
            LONG cw = 0, ch = 0;
            BracketPairGeometry(rectOf(l, t, w, h), 0, nullptr, 0, 0, &cw, &ch, nullptr);
            draw(dc, cw, ch, 0, l + w / 2, t + h / 2, l, t, w, h, 0, 0, &fill, line, &shadow, nullptr);
        });
    // The flip selects both the shape number, 29 or 30, and the horizontal flip handed to the
    // renderer, so the two stay in step. The box is only 30 wide, with its centre at 15.
    for (int flip : {0, 1})
        next([&](int l, int t, int, int h, ShapeLineAttributes* line) {
            LONG cw = 0, ch = 0;
            BracketGeometry(29 + flip, rectOf(l, t, 30, h), 0, nullptr, 0, 0, &cw, &ch);
            DrawBracketShape(dc, cw, ch, 0, l + 15, t + h / 2, l, t, 30, h, flip, 0, &fill, line, &shadow, nullptr);
        });
    // Both brace renderers get identical geometry, which lets a person compare them in
    // neighbouring cells.
    for (int early : {0, 1})
        next([&](int l, int t, int, int h, ShapeLineAttributes* line) {
            LONG ws = 0, ch = 0, tp = 0;
            BraceGeometry(31, rectOf(l, t, 30, h), 0, nullptr, 0, 0, &ws, &ch, &tp);
            (early ? DrawBraceShapeEarly : DrawBraceShape)(dc, ws, ch, tp, 0, l + 15, t + h / 2, l, t, 30, h, 0, 0,
                                                           &fill, line, &shadow, nullptr);
        });
    next([&](int l, int t, int, int, ShapeLineAttributes* line) {
        // Two figures: a square with a square hole, and a curved triangle.
        const POINT points[] = {{0, 0},   {0, 0},   {0, 0},   {0, 0},   {l, t},       {l, t + 60},     {l + 40, t + 60},
                                {l + 40, t},       {l + 10, t + 10}, {l + 10, t + 50}, {l + 30, t + 50}, {l + 30, t + 10},
                                {0, 0},   {0, 0},   {0, 0},   {0, 0},   {0, 0},       {l + 50, t + 60}, {l + 50, t},
                                {l + 90, t},       {l + 90, t + 60}, {0, 0}};
        // Runs in parallel with the points, 22 entries each, and the count passed below must match
        // both. The square's corners are entries 4 to 7, the hole's 8 to 11, and the curved
        // figure's points 17 to 20.
        const int32_t codes[] = {7, 1, 0, 1, 2, 0, 0, 0, 2, 0, 0, 0, 8, 7, 1, 0, 1, 2, 1, 1, 0, 8};
        DrawFreeformFigures(dc, 22, points, codes, 0, l + 45, t + 30, l, t, 90, 60, 0, 0, &fill, line, &shadow,
                            nullptr);
    });
    // Catches a shape added or removed without changing the number that sized the canvas.
    EXPECT_EQ(cell, shapes);
    // Saved ahead of the pixel checks, so the picture exists even when one of them fails.
    canvas.Save("composed_shape_sheet");
    // Every cell shows its fill and its outline.
    for (int c = 0; c < cell; ++c) {
        // Only exact colours count: shadow grey and blended edge pixels add to neither total. The
        // limits are low against the 14400 pixels of a cell, so they detect a missing fill or
        // outline but not a wrong form.
        int fillPixels = 0, linePixels = 0;
        for (int y = (c / kColumns) * kCell; y < (c / kColumns + 1) * kCell; ++y)
            for (int x = (c % kColumns) * kCell; x < (c % kColumns + 1) * kCell; ++x) {
                fillPixels += canvas.At(x, y) == RGB(90, 140, 220);
                linePixels += canvas.At(x, y) == kTestBlack;
            }
        EXPECT_GT(fillPixels, 100) << "cell " << c;
        EXPECT_GT(linePixels, 40) << "cell " << c;
    }
}

}  // namespace
