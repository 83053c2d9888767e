/*
 * Paints two-colour gradients with the shaded-fill painters and checks the result at two levels.
 * The first tests hand one painter a recording context and compare the recorded strokes' count,
 * position, width and colour with figures worked out from the frame. The later ones go through the
 * fill engine, or the style dispatcher, onto a real surface and read pixels back. Both levels
 * build their fills with the same slot-filling helper and the same two colours, so a change to
 * either alters the expected values throughout.
 */
#include "shaded_fills.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing_surface.h"
#include "fill_engine.h"
#include "gradient_fills.h"
#include "stroke_recorder.h"

namespace {

// Red is 0 in both ends and green is twice blue, so any blend of the two keeps that ratio. The
// pixel test relies on it to recognise a colour of the range without knowing its step.
constexpr COLORREF kFirst = RGB(0, 0, 0);
constexpr COLORREF kSecond = RGB(0, 200, 100);

// Angles are in tenths of a degree (900 is a quarter turn); size and focus are percentages.
// Negative arguments wrap in the cast to uint32_t, so a painter sees them as negative only if it
// reads the slot back as signed.
PDFillAttr Shading(int style, int size = 0, int angle = 0, int focusX = 50, int focusY = 50) {
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kFillKindShadedGradient);
    fill.slots[1] = 2;
    fill.slots[2] = uint32_t(style);
    fill.slots[7] = kFirst;
    fill.slots[11] = kSecond;
    fill.slots[14] = uint32_t(focusX);
    fill.slots[15] = uint32_t(focusY);
    fill.slots[16] = uint32_t(angle);
    fill.slots[17] = uint32_t(size);
    return fill;
}

// Expected colour i steps from the first towards the second out of n; n must not be 0. Step(15,
// 25) is green 200 * 15 / 25 = 120 and blue 60.
COLORREF Step(int i, int n) {
    return RGB(0, int(std::lround(200.0 * i / n)), int(std::lround(100.0 * i / n)));
}

TEST(LinearShade, LinesRunDownFromTheFirstColourAfterTheBaseStrip) {
    struct Case {
        int size, lines, firstRow;
    };
    // On a frame 50 high, size 0 gives rows 0 to 50, hence 51 lines. Size 50 leaves the upper half
    // to the base colour and starts at row 25, hence 26.
    for (const Case& c : {Case{0, 51, 0}, Case{50, 26, 25}}) {
        const PDFillAttr fill = Shading(17, c.size);
        const auto lines = RecordStrokes([&](HDC dc) { return PaintAngledLinearShade(dc, 0, 0, 100, 50, &fill, 1); });
        // Must be fatal, because the loop below indexes the strokes by the expected count.
        ASSERT_EQ(lines.size(), size_t(c.lines)) << c.size;
        for (int j = 0; j < c.lines; ++j) {
            const Stroke& line = lines[size_t(j)];
            // Lines lie one row apart but are two wide, so neighbours overlap and leave no gaps.
            ASSERT_EQ(line.width, 2);
            ASSERT_EQ(line.colour, Step(j, c.lines - 1)) << c.size << " " << j;
            ASSERT_EQ(line.points, (std::vector<POINT>{{0, c.firstRow + j}, {100, c.firstRow + j}})) << j;
        }
        EXPECT_EQ(lines.front().colour, kFirst);
        EXPECT_EQ(lines.back().colour, kSecond);
    }
}

TEST(LinearShade, MirroredShadeHasTheFirstColourInTheMiddle) {
    const PDFillAttr fill = Shading(18);
    const auto lines = RecordStrokes([&](HDC dc) { return PaintAngledLinearShade(dc, 0, 0, 100, 50, &fill, 0); });
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines[25].colour, kFirst);
    EXPECT_EQ(lines[25].points[0].y, 25);
    EXPECT_EQ(lines[0].colour, kSecond);
    EXPECT_EQ(lines[50].colour, kSecond);
    EXPECT_EQ(lines[10].colour, Step(15, 25));
}

TEST(LinearShade, QuarterTurnMakesTheLinesVertical) {
    const PDFillAttr fill = Shading(17, 0, 900);
    const auto lines = RecordStrokes([&](HDC dc) { return PaintAngledLinearShade(dc, 0, 0, 100, 50, &fill, 1); });
    // The shade now runs along the width of 100, so there are 101 lines, each as long as the
    // height.
    ASSERT_EQ(lines.size(), 101u);
    for (int j = 0; j < 101; ++j) {
        const Stroke& line = lines[size_t(j)];
        ASSERT_EQ(line.points[0].x, j) << j;
        ASSERT_EQ(line.points[1].x, j) << j;
        // Only the length is checked, since either end of a turned line may come first.
        ASSERT_EQ(std::abs(line.points[1].y - line.points[0].y), 50) << j;
    }
    EXPECT_EQ(lines.front().colour, kFirst);
    EXPECT_EQ(lines.back().colour, kSecond);
}

TEST(CircleShade, CirclesShrinkToTheFocus) {
    const PDFillAttr fill = Shading(19);
    const auto circles = RecordStrokes([&](HDC dc) { return PaintCircleShade(dc, 0, 0, 30, 40, &fill); });
    ASSERT_EQ(circles.size(), 25u);
    // The largest circle encloses the 30 x 40 frame: its diagonal is 50, so the radius is 25 about
    // the centre (15, 20), giving -10..40 by -5..45.
    EXPECT_EQ(circles[0].points, (std::vector<POINT>{{-10, -5}, {40, 45}}));
    EXPECT_EQ(circles[0].colour, kFirst);
    EXPECT_EQ(circles.back().colour, kSecond);
    for (const Stroke& c : circles) {
        ASSERT_EQ(c.kind, Stroke::kEllipse);
        // Opposite corners adding up to the frame's width and height mean that the circle is
        // centred on (15, 20).
        ASSERT_EQ(c.points[0].x + c.points[1].x, 30);
        ASSERT_EQ(c.points[0].y + c.points[1].y, 40);
    }
    // A focus at the top-left corner moves every circle by half the frame.
    const PDFillAttr corner = Shading(19, 0, 0, 0, 0);
    const auto moved = RecordStrokes([&](HDC dc) { return PaintCircleShade(dc, 0, 0, 30, 40, &corner); });
    EXPECT_EQ(moved[0].points, (std::vector<POINT>{{-25, -25}, {25, 25}}));
}

TEST(EllipseShade, RingsFollowTheFrameAndStopAtTheSmallerAxis) {
    const PDFillAttr fill = Shading(20);
    const auto wide = RecordStrokes([&](HDC dc) { return PaintRotatedEllipseShade(dc, 0, 0, 100, 20, &fill); });
    // The outer ellipse passes through the frame's corners, so its semi-axes are half the sides
    // times the square root of 2. For the height of 20 that is 14.1, kept as 14, and rings from 14
    // down to 0 make 15.
    ASSERT_EQ(wide.size(), 15u);
    EXPECT_EQ(wide[0].width, 3);
    // On a square frame every ring is a circle about the centre.
    const auto square = RecordStrokes([&](HDC dc) { return PaintRotatedEllipseShade(dc, 0, 0, 60, 60, &fill); });
    ASSERT_EQ(square.size(), 43u);  // semi-axes of 42
    // Every seventh ring is enough; ring r has radius 42 - r, and the tolerance absorbs the
    // rounding of its points to whole pixels.
    for (size_t r = 0; r < square.size(); r += 7) {
        const double radius = 42.0 - double(r);
        for (const POINT& p : square[r].points)
            ASSERT_NEAR(std::hypot(p.x - 30.0, p.y - 30.0), radius, 1.5) << r;
    }
    EXPECT_EQ(square.front().colour, kFirst);
    EXPECT_EQ(square.back().colour, kSecond);
}

TEST(FocusShade, SquareUsesTheLargerTurnedSide) {
    const PDFillAttr fill = Shading(21);
    const auto rings = RecordStrokes([&](HDC dc) { return PaintSquareShade(dc, 0, 0, 100, 40, &fill); });
    // The square's side is the frame's larger one, 100, centred on (50, 20), so it reaches from
    // -30 to 70 vertically. Each ring is one pixel further in on all sides, which gives 50 of
    // them.
    ASSERT_EQ(rings.size(), 50u);
    EXPECT_EQ(rings[0].points, (std::vector<POINT>{{0, -30}, {0, 70}, {100, 70}, {100, -30}}));
    EXPECT_EQ(rings[1].points, (std::vector<POINT>{{1, -29}, {1, 69}, {99, 69}, {99, -29}}));
    const PDFillAttr rect = Shading(22);
    const auto rects = RecordStrokes([&](HDC dc) { return PaintRectShade(dc, 0, 0, 100, 40, &rect); });
    // The rectangle keeps the frame's proportions, so half the smaller side, 20, limits the rings.
    ASSERT_EQ(rects.size(), 20u);
    EXPECT_EQ(rects[0].points, (std::vector<POINT>{{0, 0}, {0, 40}, {100, 40}, {100, 0}}));
    EXPECT_EQ(rects.back().colour, kSecond);
}

TEST(ShadeSlots, OutOfRangePercentagesAreKeptToTheirRange) {
    // Sizes past 100 % or below 0 would otherwise draw lines far beyond the figure.
    struct Case {
        int size;
        size_t lines;
    };
    // -100000 acts as 0 and gives the full 51 lines; 250 acts as 100, which leaves a single line.
    for (const Case& c : {Case{-100000, 51}, Case{250, 1}, Case{100, 1}}) {
        const PDFillAttr fill = Shading(17, c.size);
        const auto lines = RecordStrokes([&](HDC dc) { return PaintAngledLinearShade(dc, 0, 0, 100, 50, &fill, 1); });
        EXPECT_EQ(lines.size(), c.lines) << c.size;
    }
    // The focus is held to 100 % across and 0 % down, so the circle of radius 25 is centred on
    // (30, 0).
    const PDFillAttr far = Shading(19, 0, 0, 100000, -7);
    const auto circles = RecordStrokes([&](HDC dc) { return PaintCircleShade(dc, 0, 0, 30, 40, &far); });
    EXPECT_EQ(circles[0].points, (std::vector<POINT>{{5, -25}, {55, 25}}));
}

// The figure covers columns 20 to 119 and rows 20 to 69, leaving a white margin on each side where
// stray painting shows.
class ShadedSurface : public ::testing::Test {
protected:
    ShadedSurface() : surface(140, 100) {}
    int Fill(const PDFillAttr& fill, float angle = 0) {
        // The region's right and bottom edges are exclusive. It stays the caller's, so it is
        // deleted here once the fill has returned.
        HRGN region = CreateRectRgn(20, 20, 120, 70);
        const int result = FillRegion(surface.Handle(), region, 20, 20, 100, 50, angle, 70, 45, &fill, nullptr, 0, 0, 0);
        DeleteObject(region);
        return result;
    }
    DrawingSurface surface;
};

TEST_F(ShadedSurface, EveryStyleCoversTheFigureWithColoursOfItsRange) {
    for (int style = 17; style <= 22; ++style) {
        // No turn, 30 degrees and 135 degrees, on top of the figure's own angle passed below.
        for (int angle : {0, 300, 1350}) {
            surface.Clear();
            ASSERT_EQ(Fill(Shading(style, 20, angle, 30, 60), 0.4f), 1) << style;
            for (int y = 20; y < 70; ++y)
                for (int x = 20; x < 120; ++x) {
                    // Surface pixels read as 0xRRGGBB, the reverse of COLORREF, so blue is the low
                    // byte.
                    const DWORD p = surface.At(x, y);
                    // A pixel left white has red 255 and fails here, so this checks coverage as
                    // well as colour.
                    ASSERT_EQ(p >> 16, 0u) << style << "/" << angle << " " << x << "," << y;
                    ASSERT_NEAR(double((p >> 8) & 0xFF), 2.0 * (p & 0xFF), 2.5) << style << " " << x << "," << y;
                }
            EXPECT_EQ(surface.At(19, 45), kWhite) << style;
            // Row 70 is the first one below the region.
            EXPECT_EQ(surface.At(70, 70), kWhite) << style;
        }
    }
}

TEST_F(ShadedSurface, BaseColourFillsWhatTheOutlinesLeave) {
    // The linear shade leaves its first strip to the first colour; the mirrored shade's
    // base is the second colour, seen above and below its lines.
    ASSERT_EQ(Fill(Shading(17, 50)), 1);
    // Row 22 lies in the strip of the first 25 rows, which the shade leaves to the base colour.
    EXPECT_EQ(surface.At(70, 22), 0x000000u);
    EXPECT_EQ(surface.At(70, 69), 0x00C864u);
    surface.Clear();
    ASSERT_EQ(Fill(Shading(18, 50)), 1);
    EXPECT_EQ(surface.At(70, 22), 0x00C864u);
    EXPECT_EQ(surface.At(70, 67), 0x00C864u);
    // Finds the row with the least green. The strict comparison keeps the topmost of equal rows,
    // and as green never exceeds 200 in this fill, the first row already replaces the starting
    // value.
    DWORD darkest = 0xFF;
    int darkestRow = 0;
    for (int y = 20; y < 70; ++y)
        if (((surface.At(70, y) >> 8) & 0xFF) < darkest) {
            darkest = (surface.At(70, y) >> 8) & 0xFF;
            darkestRow = y;
        }
    EXPECT_EQ(darkest, 0u);
    // The first colour sits in the middle of the figure, at 20 + 50 / 2 = 45.
    EXPECT_NEAR(darkestRow, 45, 1);
}

TEST_F(ShadedSurface, UnknownStylesAndOversizedFramesDrawNothing) {
    // 16 and 23 are the neighbours of the supported range 17 to 22.
    for (int style : {16, 23, 0}) {
        const PDFillAttr fill = Shading(style);
        EXPECT_EQ(FillShaded(surface.Handle(), nullptr, 20, 20, 100, 50, 0, 70, 45, &fill), 0) << style;
    }
    const PDFillAttr fill = Shading(19);
    EXPECT_EQ(FillShaded(surface.Handle(), nullptr, 20, 20, 1 << 24, 50, 0, 70, 45, &fill), 0);
    EXPECT_EQ(FillShaded(surface.Handle(), nullptr, 20, 20, 100, 50, 0, 70, 45, nullptr), 0);
    // One check at the end covers all the calls above, as they share the surface.
    for (DWORD p : surface.Pixels())
        ASSERT_EQ(p, kWhite);
}

}  // namespace
