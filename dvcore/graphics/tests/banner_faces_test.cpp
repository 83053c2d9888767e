// Banner faces: runs taken from point lists, and a sheet with every action button, ribbon,
// scroll and wave drawn once, kept in the build tree as a picture for a person to look at.
#include "banner_faces.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "action_button_renderers.h"
#include "composed_shape_testing.h"
#include "record_only_passes.h"
#include "ribbon_renderers.h"
#include "scroll_wave_renderers.h"
#include "test_artefacts.h"

namespace {

using banner_faces::AppendForward;
using banner_faces::AppendRun;
using banner_faces::Face;

// AppendRun includes both ends and walks backwards when from is greater than to: 2 to 1 appends
// the third and then the second point, shifted by (0, 10). Index 3 is already outside a list of
// three.
TEST(BannerFaces, RunsOutsideTheListAppendNothing) {
    const Face list{{0, 0}, {1, 1}, {2, 2}};
    struct Case {
        long from, to;
        bool ok;
        PointList appended;
    } runs[] = {
        {0, 2, true, {{0, 10}, {1, 11}, {2, 12}}},
        {2, 1, true, {{2, 12}, {1, 11}}},
        {1, 1, true, {{1, 11}}},
        {-1, 1, false, {}},
        {0, 3, false, {}},
        {3, 0, false, {}},
    };
    for (const auto& r : runs) {
        // The face starts empty for each run, so comparing it afterwards also shows that a refused
        // run did not append its valid part first.
        Face face;
        EXPECT_EQ(AppendRun(face, list, r.from, r.to, 0, 10), r.ok) << r.from << ".." << r.to;
        EXPECT_EQ(face, r.appended);
    }
    Face face;
    // The last argument is a number of points, not an end index. Taking 0 points at position 3,
    // just past the end, is allowed, but 2 points from position 2 would run over the end.
    EXPECT_TRUE(AppendForward(face, list, 3, 0));
    EXPECT_FALSE(AppendForward(face, list, 2, 2));
    EXPECT_FALSE(AppendForward(face, list, 0, -1));
    EXPECT_TRUE(face.empty());
}

// Stored adjustments come from files: any value the stored integers can give, on boxes down
// to one pixel, draws within its lists or draws nothing.
TEST(BannerFaces, HostileAdjustmentsStayWithinTheirLists) {
    RecordOnlyPasses passes;
    // The canvas is smaller than some of the boxes drawn, so parts of those figures fall outside
    // it.
    ShapeCanvas canvas(4, 4);
    const ShapeFillAttributes fill = SolidShapeFill(RGB(1, 2, 3), 0);
    ShapeLineAttributes line = SolidLine();
    ShapeShadowAttributes shadow{1, 0, 0};
    shadow.shadowOffsetX = 2;
    // The very unequal reference sides make scroll and button sizes scale quite differently across
    // and down.
    const SIZE reference{37, 1};
    using Adjusted = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                             const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                             const ShapeThreeDAttributes*);
    const float values[] = {-214.7f, 0.0f, 0.374815f, 0.5f, 214.7f};
    for (const SIZE box : {SIZE{1, 1}, SIZE{2, 9}, SIZE{160, 40}}) {
        for (float a0 : values)
            for (float a1 : values)
                for (float a2 : {0.125f, 3.0f}) {
                    const float adjust[] = {a0, a1, a2};
                    // These six share one signature, so they can run through a single function
                    // pointer type. The scrolls and buttons take an additional reference size and
                    // are called separately.
                    for (Adjusted draw : {DrawUpRibbonShape, DrawDownRibbonShape, DrawCurvedUpRibbonShape,
                                          DrawCurvedDownRibbonShape, DrawWaveShape, DrawDoubleWaveShape}) {
                        const int r = draw(canvas.dc(), 3, adjust, 0.3f, 5, 5, 0, 0, box.cx, box.cy, 1, 0, &fill,
                                           &line, &shadow, nullptr);
                        // Both results are accepted, because an adjustment may leave nothing to
                        // draw; the value just has to be one of the two.
                        EXPECT_TRUE(r == 0 || r == 1);
                    }
                    // The cast gives both entries the type const SIZE*, which the braced list
                    // needs to deduce its element type; a bare nullptr would not compile here.
                    for (const SIZE* ref : {static_cast<const SIZE*>(nullptr), &reference}) {
                        DrawVerticalScrollShape(canvas.dc(), 1, adjust, 0, 5, 5, 0, 0, box.cx, box.cy, 0, 1, &fill,
                                                &line, &shadow, nullptr, ref);
                        DrawHorizontalScrollShape(canvas.dc(), 1, adjust, 0, 5, 5, 0, 0, box.cx, box.cy, 0, 1, &fill,
                                                  &line, &shadow, nullptr, ref);
                    }
                }
        // The insets cover none, the smallest, one larger than two of the boxes and a negative
        // one.
        for (int inset : {0, 1, 100, -5})
            for (const SIZE* ref : {static_cast<const SIZE*>(nullptr), &reference}) {
                DrawActionButtonHelp(canvas.dc(), inset, 0, 5, 5, 0, 0, box.cx, box.cy, 0, 0, &fill, &line, &shadow,
                                     nullptr, ref);
                DrawActionButtonReturn(canvas.dc(), inset, 0, 5, 5, 0, 0, box.cx, box.cy, 1, 1, &fill, &line, &shadow,
                                       nullptr, ref);
            }
    }
}

constexpr COLORREF kSheetFill = RGB(90, 140, 220);
constexpr COLORREF kSheetShadow = RGB(160, 160, 160);

// Gets the expected colour from MakeShadedFill itself instead of a fixed RGB value, so the pixel
// checks follow any change to the sheet's fill colour or to the shading.
COLORREF Shaded(int level) {
    const ShapeFillAttributes fill = SolidShapeFill(kSheetFill, 0);
    ShapeFillAttributes shaded;
    return FillRecordColor(MakeShadedFill(&shaded, &fill, level));
}

// Draws the cells in a grid, saves the picture, and then counts colours in each cell. The image is
// written before the pixel checks, so it is there to look at even when one of them fails.
TEST(ButtonAndBannerSheet, DrawsEveryShapeWithItsShades) {
    RecordingPasses passes;
    // A 110 by 90 shape placed 15 from the left and 20 from the top of a 150 cell leaves 25 at the
    // right and 40 at the bottom, room for the shadow's offset of 6.
    constexpr int kCell = 150, kColumns = 5, kW = 110, kH = 90;
    enum Family { kButton, kRibbon, kScroll, kWave };
    struct Cell {
        Family family;
        // Buttons, scrolls and adjusted shapes have different signatures. Wrapping each in the
        // same callable lets the drawing loop treat them alike, while family keeps the information
        // the colour checks need.
        std::function<int(HDC, int l, int t, const ShapeFillAttributes*, ShapeLineAttributes*,
                          const ShapeShadowAttributes*)>
            draw;
    };
    using Button = int (*)(HDC, int, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                           ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*,
                           const SIZE*);
    using Adjusted = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                             const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                             const ShapeThreeDAttributes*);
    std::vector<Cell> cells;
    for (Button b : {DrawActionButtonCustom, DrawActionButtonHome, DrawActionButtonHelp, DrawActionButtonInformation,
                     DrawActionButtonBack, DrawActionButtonForward, DrawActionButtonBeginning, DrawActionButtonEnd,
                     DrawActionButtonReturn, DrawActionButtonDocument, DrawActionButtonSound, DrawActionButtonMovie})
        cells.push_back({kButton, [b](HDC dc, int l, int t, auto fill, auto line, auto shadow) {
                             // The pointer b is captured by value because the loop variable is
                             // gone when the cell is drawn. The centre is passed as well as the
                             // left, top, width and height.
                             return b(dc, 6, 0, l + kW / 2, t + kH / 2, l, t, kW, kH, 0, 0, fill, line, shadow, nullptr,
                                      nullptr);
                         }});
    auto adjusted = [&](Family family, Adjusted draw, std::vector<float> adjust) {
        // The outer lambda may refer to cells by reference since it is used at once, but the
        // stored one keeps its own copies of draw and adjust, which no longer exist when it runs.
        // An empty adjust passes a count of 0.
        cells.push_back({family, [draw, adjust](HDC dc, int l, int t, auto fill, auto line, auto shadow) {
                             return draw(dc, int(adjust.size()), adjust.data(), 0, l + kW / 2, t + kH / 2, l, t, kW,
                                         kH, 0, 0, fill, line, shadow, nullptr);
                         }});
    };
    adjusted(kRibbon, DrawUpRibbonShape, {});
    adjusted(kRibbon, DrawDownRibbonShape, {});
    adjusted(kRibbon, DrawCurvedUpRibbonShape, {});
    adjusted(kRibbon, DrawCurvedDownRibbonShape, {});
    for (auto scroll : {DrawVerticalScrollShape, DrawHorizontalScrollShape})
        cells.push_back({kScroll, [scroll](HDC dc, int l, int t, auto fill, auto line, auto shadow) {
                             const float a0 = 0.15f;
                             return scroll(dc, 1, &a0, 0, l + kW / 2, t + kH / 2, l, t, kW, kH, 0, 0, fill, line,
                                           shadow, nullptr, nullptr);
                         }});
    adjusted(kWave, DrawWaveShape, {});
    adjusted(kWave, DrawDoubleWaveShape, {});

    // Rounds up to whole rows: the 20 cells give (20 + 4) / 5 = 4 rows and a canvas of 750 by 600.
    const int rows = int(cells.size() + kColumns - 1) / kColumns;
    ShapeCanvas canvas(kCell * kColumns, kCell * rows);
    const ShapeFillAttributes fill = SolidShapeFill(kSheetFill, 0);
    ShapeShadowAttributes shadow{1, 0, 0};
    shadow.shadowOffsetX = shadow.shadowOffsetY = 6;
    shadow.shadowColor = kSheetShadow;
    for (size_t i = 0; i < cells.size(); ++i) {
        // The renderers take the line through a non-const pointer, so each cell gets a fresh one
        // and cannot inherit a change from the cell before.
        ShapeLineAttributes line = SolidLine(kTestBlack, 1);
        // The remainder selects the column and the quotient the row; cell 7 is in column 2 of row
        // 1, at (315, 170).
        const int l = int(i % kColumns) * kCell + 15, t = int(i / kColumns) * kCell + 20;
        EXPECT_EQ(cells[i].draw(canvas.dc(), l, t, &fill, &line, &shadow), 1) << "cell " << i;
    }
    const std::string path = TestArtefactPath("button_banner_sheet.png");
    ASSERT_TRUE(PdSaveDcPng(canvas.dc(), path.c_str())) << path;
    std::ifstream png(path, std::ios::binary);
    // Zero-filled, so a file shorter than eight bytes leaves zeros behind and fails the comparison
    // with the PNG signature.
    char signature[8] = {};
    png.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));

    // Per cell: the plain fill, the outline and the shadow show; buttons their dark marks,
    // ribbons and scrolls their 80 % folds and rolls, waves no shade at all.
    const COLORREF dark = Shaded(251), fold = Shaded(253);
    for (size_t i = 0; i < cells.size(); ++i) {
        // Adds the cell number to the message of a failing check within this pass.
        SCOPED_TRACE("cell " + std::to_string(i));
        const int x0 = int(i % kColumns) * kCell, y0 = int(i / kColumns) * kCell;
        int plain = 0, black = 0, grey = 0, darkPixels = 0, foldPixels = 0;
        for (int y = y0; y < y0 + kCell; ++y)
            for (int x = x0; x < x0 + kCell; ++x) {
                // Colours must match exactly, so a blended pixel at an edge adds to none of the
                // counts, and the limits below are set as minimums.
                const COLORREF c = canvas.At(x, y);
                plain += c == kSheetFill;
                black += c == kTestBlack;
                grey += c == kSheetShadow;
                darkPixels += c == dark;
                foldPixels += c == fold;
            }
        EXPECT_GT(plain, 100);
        EXPECT_GT(black, 100);
        EXPECT_GT(grey, 50);
        switch (cells[i].family) {
        case kButton: EXPECT_GT(darkPixels, 100); break;  // the frame's darkest face at least
        case kRibbon:
        case kScroll: EXPECT_GT(foldPixels, 30); break;
        case kWave: EXPECT_EQ(foldPixels + darkPixels, 0); break;
        }
    }
    // The back button's triangle is dark in its middle; a wave's band is plain between its edges.
    EXPECT_EQ(canvas.At(4 * kCell + 15 + kW / 2 + 10, 20 + kH / 2), dark);
    // The two waves were added last, so size - 2 is the single wave: index 18, column 3, row 3,
    // sampled at its centre (520, 515).
    const int wave = int(cells.size()) - 2;
    EXPECT_EQ(canvas.At((wave % kColumns) * kCell + 15 + kW / 2, (wave / kColumns) * kCell + 20 + kH / 2),
              kSheetFill);
}

}  // namespace
