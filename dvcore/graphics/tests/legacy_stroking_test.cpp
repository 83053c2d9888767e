/*
 * Strokes lines onto a small bitmap in memory and checks which pixels turn black, since the result
 * here is judged by its picture and not by recorded calls. The dash array test stands apart and
 * needs no surface. The others take the LegacySurface fixture, which is cleared before each test,
 * draw through its DC and probe single pixels with Dark.
 */
#include "legacy_stroking.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"

namespace {

// A 64 x 64 white surface with top-down 32-bit pixels read as 0xRRGGBB.
class LegacySurface : public ::testing::Test {
protected:
    void SetUp() override { canvas.Clear(); }
    // GDI may batch its drawing, so it is flushed before the bitmap memory is read directly. The
    // mask drops the unused high byte; only pure black counts as dark.
    bool Dark(int x, int y) {
        GdiFlush();
        return (pixels[y * kSize + x] & 0xFFFFFF) == 0;
    }
    static constexpr int kSize = 64;
    MemoryCanvas canvas{kSize, kSize};
    HDC dc = canvas.Dc();
    // Depends on canvas being declared, and so constructed, before it.
    const DWORD* pixels = reinterpret_cast<const DWORD*>(canvas.Bits());
};

ShapeLineAttributes Line(int dash, int compound, float width) {
    ShapeLineAttributes line{};
    line.dashStyle = dash;
    line.compoundStyle = compound;
    line.lineColor = RGB(0, 0, 0);
    line.patternType = kLineNone;
    line.lineWidth = width;
    line.beginArrowStyle = 1;
    line.endArrowStyle = 1;
    return line;
}

// Lengths are multiples of the width, here 2: style 4 gives 4 x 2 on and 3 x 2 off, hence {8, 6}.
TEST(LegacyDashArrays, PerStyle) {
    struct Case {
        int style;
        std::vector<int> dashes;
        BYTE dots;
    } cases[] = {{2, {2, 2}, 0}, {3, {2, 2}, 1}, {4, {8, 6}, 0}, {6, {16, 6, 2, 6, 2, 6}, 0}, {8, {16, 6, 2, 6}, 0}};
    for (const Case& c : cases) {
        int* dashes = nullptr;
        int count = 0;
        // Starts at a value no case expects, so an output left unwritten would show.
        BYTE dots = 9;
        ASSERT_TRUE(MakeDashArray(c.style, 2, &dashes, &count, &dots));
        EXPECT_EQ(std::vector<int>(dashes, dashes + count), c.dashes) << c.style;
        EXPECT_EQ(dots, c.dots);
        // The caller owns the array and releases it with free.
        std::free(dashes);
    }
    int* dashes = nullptr;
    int count = 0;
    BYTE dots = 0;
    // Style 9 succeeds without an array: the count is 1 and the pointer stays null.
    EXPECT_TRUE(MakeDashArray(9, 2, &dashes, &count, &dots));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(dashes, nullptr);
    EXPECT_FALSE(MakeDashArray(10, 2, &dashes, &count, &dots));
}

TEST_F(LegacySurface, DoubleLineIsTwoThinStrokes) {
    // A 6-px double line: strokes of width 2 at +2 and -2 around y = 32.
    auto line = Line(1, 2, 6);
    const POINT across[] = {{4, 32}, {60, 32}};
    EXPECT_EQ(StrokeOutlineSpecial(dc, across, 2, &line, FALSE), 1);
    int darkRows = 0;
    for (int y = 26; y <= 38; ++y)
        darkRows += Dark(30, y);
    EXPECT_EQ(darkRows, 4);
    EXPECT_FALSE(Dark(30, 32));
    // Either row is accepted, because a stroke of even width has no middle pixel row.
    EXPECT_TRUE(Dark(30, 29) || Dark(30, 30));
    EXPECT_TRUE(Dark(30, 34) || Dark(30, 35));
}

TEST_F(LegacySurface, ClosedDoubleLinePutsItsSecondStrokeOutsideEitherWayRound) {
    // A 6-px double line on a closed square: one stroke on the edge, one 4 px outside it.
    const POINT clockwise[] = {{16, 16}, {48, 16}, {48, 48}, {16, 48}};
    const POINT anticlockwise[] = {{16, 16}, {16, 48}, {48, 48}, {48, 16}};
    for (const POINT* square : {clockwise, anticlockwise}) {
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        auto line = Line(1, 2, 6);
        EXPECT_EQ(StrokeOutlineSpecial(dc, square, 4, &line, TRUE), 1);
        EXPECT_TRUE(Dark(32, 15) || Dark(32, 16));
        EXPECT_TRUE(Dark(32, 12) || Dark(32, 11)) << (square == clockwise ? "clockwise" : "anticlockwise");
        EXPECT_TRUE(Dark(12, 32) || Dark(11, 32));
        // The edge stroke reaches row 17 at most. A second stroke placed 4 px inward would centre
        // on 20, so a clear band from 18 to 22 proves it went outward.
        for (int inside = 18; inside <= 22; ++inside) {
            EXPECT_FALSE(Dark(32, inside)) << inside;
            EXPECT_FALSE(Dark(inside, 32)) << inside;
        }
    }
}

TEST_F(LegacySurface, DashedLineLeavesGaps) {
    auto line = Line(4, 1, 2);  // 8 on, 6 off
    const POINT across[] = {{0, 32}, {64, 32}};
    EXPECT_EQ(StrokeOutlineSpecial(dc, across, 2, &line, FALSE), 1);
    int dark = 0;
    // Stops at 56 = 4 x 14, before a fifth dash begins.
    for (int x = 0; x < 56; ++x)
        dark += Dark(x, 32);
    EXPECT_EQ(dark, 32);  // four periods of 14, 8 on in each
    EXPECT_TRUE(Dark(2, 32));
    EXPECT_FALSE(Dark(10, 32));
}

TEST_F(LegacySurface, UnknownCompoundDrawsNothing) {
    auto line = Line(1, 7, 4);
    const POINT across[] = {{0, 32}, {64, 32}};
    EXPECT_EQ(StrokeOutlineSpecial(dc, across, 2, &line, FALSE), 0);
    EXPECT_FALSE(Dark(30, 32));
}

}  // namespace
