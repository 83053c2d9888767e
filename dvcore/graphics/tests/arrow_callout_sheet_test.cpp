// A sheet with every arrow of own geometry and every callout drawn once, kept in the build
// tree as a picture for a person to look at, and a pixel check of each cell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "arrow_renderers.h"
#include "auto_shape_geometry.h"
#include "callout_renderers.h"
#include "callout_testing.h"

namespace {

// Eight columns put the eight arrows exactly on the first row, with the callouts following from
// the second.
constexpr int kCell = 130, kColumns = 8;
constexpr COLORREF kFillColourArrowCalloutSheet = RGB(90, 140, 220);
// Pixels are later counted by exact colour, so fill, shadow, line and background must all differ.
constexpr COLORREF kShadowColour = RGB(170, 170, 170);

// Beside the test programs when the test run names their folder.
std::string SheetPath(const char* name) {
    // An unset or empty variable falls back to the test framework's temporary folder. The result
    // is copied into a string within the same expression, while the temporary that TempDir returns
    // still exists.
    const char* bin = std::getenv("PD_TEST_BIN");
    return std::string(bin && *bin ? bin : ::testing::TempDir().c_str()) + "/dvcore_graphics_" + name + ".png";
}

struct Cell {
    const char* name;
    // Decides how many line pixels the cell must show and, for callouts, whether a shadow is
    // expected.
    bool outlined;  // whether the box or figure has an outline of its own
    std::function<void(HDC dc, int l, int t, ShapeLineAttributes* line, const ShapeFillAttributes* fill,
                       const ShapeShadowAttributes* shadow)>
        draw;
};

using ArrowRenderer = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                              const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                              const ShapeThreeDAttributes*);

// Wraps a renderer so that it draws with no stored adjustments, which leaves it to its defaults.
// The renderer wants both the centre and the top left corner: for the cell at (0, 0) these are
// (60, 60) and (10, 15). The 100 by 90 frame leaves 20 pixels on the right and 25 below for the
// shadow and the line's width.
Cell ArrowCell(const char* name, ArrowRenderer draw) {
    return {name, true, [draw](HDC dc, int l, int t, ShapeLineAttributes* line, const ShapeFillAttributes* fill,
                               const ShapeShadowAttributes* shadow) {
                const int w = 100, h = 90;
                draw(dc, 0, nullptr, 0, l + 10 + w / 2, t + 15 + h / 2, l + 10, t + 15, w, h, 0, 0, fill, line,
                     shadow, nullptr);
            }};
}

// A callout of the type with the geometry's leaders for its default adjustments.
Cell CalloutCell(const char* name, int type) {
    const bool borderless = type >= 113 && type <= 120;
    return {name, !borderless,
            [type, borderless](HDC dc, int l, int t, ShapeLineAttributes* line, const ShapeFillAttributes* fill,
                               const ShapeShadowAttributes* shadow) {
                // The box is small and set high in the cell, leaving 38 pixels to its left and 78
                // below it for the leaders.
                const int left = l + 38, top = t + 12, w = 50, h = 40;
                const RECT box{left, top, left + w, top + h};
                int* counts = nullptr;
                int polylines = 0;
                POINT* points = LineCalloutGeometry(type, box, 0, nullptr, 0, 0, &counts, &polylines);
                // A failed assertion returns from this lambda only, so the remaining cells are
                // still drawn.
                ASSERT_TRUE(points && counts && polylines > 0) << type;
                const BYTE n = BYTE(polylines);
                const int cx = left + w / 2, cy = top + h / 2;
                if (type == 228) {
                    // Type 228 needs two further sizes, which a second geometry call supplies
                    // before the shape can be drawn.
                    LONG cw = 0, ch = 0;
                    ExtraShape228Geometry(type, box, 0, nullptr, 0, 0, &cw, &ch);
                    DrawExtraCallout2Shape(dc, points, counts, n, cw, ch, 0, cx, cy, left, top, w, h, 0, 0, fill,
                                           line, shadow, nullptr);
                } else if (type == 227) {
                    DrawExtraCalloutShape(dc, points, counts, n, 0, cx, cy, left, top, w, h, 0, 0, fill, line, shadow,
                                          nullptr);
                } else if (borderless) {
                    DrawBorderlessCalloutShape(dc, points, counts, n, 0, cx, cy, left, top, w, h, 0, 0, fill, line,
                                               shadow, nullptr);
                } else {
                    DrawLineCalloutShape(dc, points, counts, n, 0, cx, cy, left, top, w, h, 0, 0, fill, line, shadow,
                                         nullptr);
                }
                // Both arrays belong to the caller and must outlive the draw call, so they are
                // released only here.
                std::free(points);
                std::free(counts);
            }};
}

TEST(ArrowCalloutSheet, DrawsEveryShapeOnceWithFillAndLine) {
    RecordingPasses passes;
    RecordRoundedBoxFills();

    // The order matters: the shadow check below treats indexes 0 to 7 as arrows and index 6 as the
    // striped one.
    std::vector<Cell> cells = {ArrowCell("bent", DrawBentArrowShape),
                               ArrowCell("U-turn", DrawUTurnArrowShape),
                               ArrowCell("curved right", DrawCurvedRightArrowShape),
                               ArrowCell("curved left", DrawCurvedLeftArrowShape),
                               ArrowCell("curved up", DrawCurvedUpArrowShape),
                               ArrowCell("curved down", DrawCurvedDownArrowShape),
                               ArrowCell("striped right", DrawStripedRightArrowShape),
                               ArrowCell("circular", DrawCircularArrowShape)};
    static const char* const kCalloutNames[] = {"109", "110", "111", "112", "113", "114", "115", "116",
                                                "117", "118", "119", "120", "121", "122", "123", "124"};
    // The name table starts at type 109, so a type's name is at type minus 109 and both ranges
    // must change together.
    for (int type = 109; type <= 124; ++type)
        cells.push_back(CalloutCell(kCalloutNames[type - 109], type));
    cells.push_back(CalloutCell("227", 227));
    cells.push_back(CalloutCell("228", 228));

    // Rounds up so that a partly filled last row gets its space: 26 cells give 33 / 8 = 4 rows.
    const int rows = int(cells.size() + kColumns - 1) / kColumns;
    ShapeCanvas canvas(kCell * kColumns, kCell * rows);
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourArrowCalloutSheet, 0);
    ShapeShadowAttributes shadow{1, 0, 0};
    // The shadow falls 4 pixels right and down, so a strip of it shows beyond the shape that
    // covers the rest.
    shadow.shadowOffsetX = shadow.shadowOffsetY = 4;
    shadow.shadowColor = kShadowColour;
    for (size_t i = 0; i < cells.size(); ++i) {
        // The renderers take the line by non-const pointer, so each cell gets a fresh one and
        // cannot pass a change on to the next.
        ShapeLineAttributes line = SolidLine(kTestBlack, 2);
        line.endArrowStyle = 1;
        line.endArrowLengthClass = line.endArrowWidthClass = 2;
        // Cells fill row by row: index 9 is column 1 of row 1, with its corner at (130, 130).
        cells[i].draw(canvas.dc(), int(i % kColumns) * kCell, int(i / kColumns) * kCell, &line, &fill, &shadow);
    }
    const std::string path = SheetPath("arrow_callout_sheet");
    // The picture is written before the pixels are checked, so it is there to look at when a cell
    // fails.
    ASSERT_TRUE(PdSaveDcPng(canvas.dc(), path.c_str())) << path;
    // Every cell shows its fill and its line; the arrows with a plain shadow show it too.
    for (size_t c = 0; c < cells.size(); ++c) {
        SCOPED_TRACE(cells[c].name);
        int fillPixels = 0, linePixels = 0, shadowPixels = 0;
        // Only this cell's own square is scanned, so a shape that spills into its neighbour gains
        // nothing by it and may upset the neighbour's counts.
        for (int y = int(c / kColumns) * kCell; y < int(c / kColumns + 1) * kCell; ++y)
            for (int x = int(c % kColumns) * kCell; x < int(c % kColumns + 1) * kCell; ++x) {
                const COLORREF at = canvas.At(x, y);
                fillPixels += at == kFillColourArrowCalloutSheet;
                linePixels += at == kTestBlack;
                shadowPixels += at == kShadowColour;
            }
        EXPECT_GT(fillPixels, 600);
        // Without an outline the leader supplies the line pixels, so the bound drops from 150 to
        // 30.
        EXPECT_GT(linePixels, cells[c].outlined ? 150 : 30);
        // Among the arrows only the striped one casts no shadow; a callout casts one only when its
        // box is outlined. Where none is expected, a single shadow pixel fails the cell.
        const bool castsShadow = c < 8 ? (c != 6) : cells[c].outlined;
        if (castsShadow)
            EXPECT_GT(shadowPixels, 40);
        else
            EXPECT_EQ(shadowPixels, 0);
    }
    // The picture kept is a PNG file.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(file);
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
    std::fclose(file);
    // Comparing with an explicit length covers all eight bytes. After a short read the rest of the
    // buffer is still zero, so the comparison fails as well.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(signature), 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
