/*
 * Checks hatch fills in two ways, by the pixels they leave on a 120 x 70 surface and by the
 * strokes they send out in drawing order. Hatch packs a style, an angle in tenths of a degree and
 * a spacing into the fill. Fill paints it through FillRegion with a region around the frame,
 * whereas Recorded hands it straight to FillHatch and keeps the end points, so parts of lines
 * beyond the frame show up there too. A pixel test that paints twice has to clear the shared
 * surface in between.
 */
#include "hatch_fills.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "drawing_surface.h"
#include "fill_engine.h"
#include "stroke_recorder.h"

namespace {

constexpr COLORREF kInk = RGB(0, 0, 0);
constexpr COLORREF kPaper = RGB(200, 230, 255);

// The slots are unsigned, so a negative angle or spacing goes in as its 32-bit pattern: -450 is
// stored as 4294966846.
PDFillAttr Hatch(int style, int angle, int spacing, bool background = false) {
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kFillKindHatch);
    fill.slots[1] = uint32_t(style);
    fill.slots[2] = kInk;
    fill.slots[3] = kPaper;
    fill.slots[4] = background ? 1 : 0;
    fill.slots[5] = uint32_t(spacing);
    fill.slots[6] = uint32_t(angle);
    return fill;
}

std::vector<Stroke> Recorded(const PDFillAttr& fill, int x, int y, int width, int height) {
    return RecordStrokes([&](HDC dc) { return FillHatch(dc, nullptr, x, y, width, height, &fill); });
}

// A stroke whose two points coincide counts as neither vertical nor horizontal, and both checks
// need at least two points in the stroke.
bool IsVertical(const Stroke& s) { return s.points[0].x == s.points[1].x && s.points[0].y != s.points[1].y; }
bool IsHorizontal(const Stroke& s) { return s.points[0].y == s.points[1].y && s.points[0].x != s.points[1].x; }

class HatchSurface : public ::testing::Test {
protected:
    HatchSurface() : surface(120, 70) {}
    // Hatches the frame (5, 5, 100 x 50) inside a region one pixel larger each way, so
    // that the lines along the far edges show.
    int Fill(const PDFillAttr& fill, int x = 5, int y = 5, int width = 100, int height = 50) {
        // CreateRectRgn leaves out its right and bottom edges, so 106 and 56 are needed to admit
        // column 105 and row 55, where the last lines of the default frame fall.
        HRGN region = CreateRectRgn(5, 5, 106, 56);
        const int result = FillRegion(surface.Handle(), region, x, y, width, height, 0, 55, 30, &fill, nullptr, 0, 0, 0);
        DeleteObject(region);
        return result;
    }
    DrawingSurface surface;
};

TEST_F(HatchSurface, CrossHatchSetsEveryFifthRowAndColumn) {
    // Spacing 2 is drawn at 5.
    ASSERT_EQ(Fill(Hatch(2, 0, 2)), 1);
    for (int y = 0; y <= 50; ++y)
        for (int x = 0; x <= 100; ++x) {
            // Lines end one pixel short of their end point.
            const bool onLine = (y % 5 == 0 && x < 100) || (x % 5 == 0 && y < 50);
            // The corner (100, 50) therefore stays white, being the open end of both the last row
            // and the last column, while (100, 0) is set by its column alone.
            ASSERT_EQ(surface.At(5 + x, 5 + y), onLine ? 0u : kWhite) << x << "," << y;
        }
    // Rows 4 and 57 lie outside the region, which covers rows 5 to 55.
    for (int x = 0; x < 120; ++x) {
        ASSERT_EQ(surface.At(x, 4), kWhite);
        ASSERT_EQ(surface.At(x, 57), kWhite);
    }
    const auto strokes = Recorded(Hatch(2, 0, 2), 5, 5, 100, 50);
    // Both edges get a line: 50 / 5 + 1 = 11 rows, drawn first, then 100 / 5 + 1 = 21 columns.
    ASSERT_EQ(strokes.size(), 11u + 21u);
    for (size_t k = 0; k < 11; ++k)
        ASSERT_EQ(strokes[k].points, (std::vector<POINT>{{5, 5 + 5 * LONG(k)}, {105, 5 + 5 * LONG(k)}})) << k;
    for (size_t k = 0; k < 21; ++k)
        ASSERT_EQ(strokes[11 + k].points, (std::vector<POINT>{{5 + 5 * LONG(k), 5}, {5 + 5 * LONG(k), 55}})) << k;
    EXPECT_EQ(strokes[0].width, 1);
    EXPECT_EQ(strokes[0].colour, kInk);
}

TEST_F(HatchSurface, BackgroundIsPaintedUnderTheLinesOnlyWhenAsked) {
    ASSERT_EQ(Fill(Hatch(1, 0, 10, true)), 1);
    // RGB keeps red in the low byte, while the surface reports it in the high one of the three, so
    // kPaper's 200, 230, 255 reads back as C8, E6, FF.
    EXPECT_EQ(surface.At(7, 7), 0xC8E6FFu);
    // Row 15 is one spacing of 10 below the frame's top at 5 and holds a line; row 7 lies between
    // lines.
    EXPECT_EQ(surface.At(7, 15), 0u);
    EXPECT_EQ(surface.At(4, 7), kWhite);
    surface.Clear();
    ASSERT_EQ(Fill(Hatch(1, 0, 10, false)), 1);
    EXPECT_EQ(surface.At(7, 7), kWhite);
    EXPECT_EQ(surface.At(7, 15), 0u);
}

TEST_F(HatchSurface, MirroredFrameIsHatchedLikeItsNormalForm) {
    ASSERT_EQ(Fill(Hatch(3, 300, 7)), 1);
    const std::vector<DWORD> plain = surface.Pixels();
    surface.Clear();
    // Starting at (105, 55) with sizes of -100 and -50 spans the same frame, 5 to 105 and 5 to 55,
    // so the pixels must match exactly.
    ASSERT_EQ(Fill(Hatch(3, 300, 7), 105, 55, -100, -50), 1);
    EXPECT_EQ(surface.Pixels(), plain);
}

TEST(HatchLines, TurnsOfAQuarterSwapTheFamilies) {
    const auto upright = Recorded(Hatch(2, 0, 5), 0, 0, 100, 50);
    const auto sideways = Recorded(Hatch(2, 900, 5), 0, 0, 100, 50);
    ASSERT_EQ(upright.size(), sideways.size());
    EXPECT_TRUE(IsHorizontal(upright.front()));
    EXPECT_TRUE(IsVertical(sideways.front()));
    // The same lines, the vertical family first.
    std::vector<Stroke> swapped(sideways.begin() + 21, sideways.end());
    // At 900 the 21 vertical lines come first and the 11 horizontal ones after them, so moving the
    // first 21 strokes to the end restores the upright order.
    swapped.insert(swapped.end(), sideways.begin(), sideways.begin() + 21);
    for (size_t i = 0; i < upright.size(); ++i)
        ASSERT_EQ(swapped[i].points, upright[i].points) << i;
    // Half a turn on is drawn alike.
    struct Pair {
        int angle, same;
    };
    // Each pair differs by 1800, for example 2100 - 1800 = 300 and 3400 - 1800 = 1600.
    for (const Pair& p : {Pair{1800, 0}, Pair{2700, 900}, Pair{2100, 300}, Pair{3400, 1600}}) {
        const auto a = Recorded(Hatch(3, p.angle, 6), 0, 0, 80, 40);
        const auto b = Recorded(Hatch(3, p.same, 6), 0, 0, 80, 40);
        ASSERT_EQ(a.size(), b.size()) << p.angle;
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(a[i].points, b[i].points) << p.angle << " " << i;
    }
}

TEST(HatchLines, DiagonalFamiliesStepAlongTheEdges) {
    const auto strokes = Recorded(Hatch(2, 450, 10), 0, 0, 100, 50);
    // Form A: from the top edge to the left edge, 14 pixels further along each time.
    ASSERT_GE(strokes.size(), 3u);
    EXPECT_EQ(strokes[0].points, (std::vector<POINT>{{0, 0}, {0, 0}}));
    EXPECT_EQ(strokes[1].points, (std::vector<POINT>{{14, 0}, {0, 14}}));
    EXPECT_EQ(strokes[2].points, (std::vector<POINT>{{28, 0}, {0, 28}}));
    // Form A runs until its count of 9 a line reaches the diagonal (111): 14 lines.
    size_t formA = 0;
    // The scan stops at the first stroke that doesn't end on x = 0, which is form B's first line.
    while (formA < strokes.size() && strokes[formA].points[1].x == 0 && strokes[formA].points[0].y == 0)
        ++formA;
    EXPECT_EQ(formA, 14u);
    // Form B: from the top edge down to the right edge at right angles to form A.
    const Stroke& b = strokes[formA];
    // The end point is recorded unclipped: 100 across at a slope of one gives y = 100, below the
    // frame's bottom at 50.
    EXPECT_EQ(b.points, (std::vector<POINT>{{0, 0}, {100, 100}}));
    for (size_t i = formA; i < strokes.size(); ++i) {
        const Stroke& s = strokes[i];
        ASSERT_EQ(s.points[1].x, 100) << i;
        // At 45 degrees a line falls as far as it runs; the 1 allows for rounded end points.
        ASSERT_NEAR(s.points[1].y - s.points[0].y, s.points[1].x - s.points[0].x, 1) << i;
    }
}

TEST(HatchLines, EmptySidesSkipTheFamiliesThatNeedThem) {
    // No width: no vertical lines, no form-B lines from the top edge; form A still runs.
    const auto crossed = Recorded(Hatch(3, 0, 5), 0, 0, 0, 50);
    for (const Stroke& s : crossed)
        ASSERT_FALSE(IsVertical(s));
    const auto diagonal = Recorded(Hatch(2, 450, 10), 0, 0, 0, 50);
    size_t formA = 0, fromTop = 0;
    for (const Stroke& s : diagonal) {
        formA += s.points[1].x == 0 && s.points[0].y == 0;
        fromTop += s.points[0].y == 0 && s.points[1].x != 0;
    }
    EXPECT_GT(formA, 1u);
    EXPECT_EQ(fromTop, 0u);
}

TEST(HatchLines, HostileSlotsStayBounded) {
    struct Case {
        int angle, spacing;
    };
    // The cases take in both ends of int, where negating INT_MIN would overflow, and angles a
    // tenth of a degree off an axis, where a sine or cosine close to zero makes the step along an
    // edge very long.
    const Case cases[] = {{-450, 5}, {INT_MAX, 5}, {INT_MIN, 5}, {1, INT_MAX}, {899, 5}, {1, -8}, {3599, 0}};
    for (const Case& c : cases) {
        const auto strokes = Recorded(Hatch(3, c.angle, c.spacing), -30, 10, 400, 300);
        // Even a zero or negative spacing has to yield some lines, but fewer than 2000.
        EXPECT_LT(strokes.size(), 2000u) << c.angle << " " << c.spacing;
        EXPECT_GT(strokes.size(), 0u) << c.angle << " " << c.spacing;
    }
    // Negative angles are taken within a full turn.
    const auto negative = Recorded(Hatch(3, -450, 6), 0, 0, 80, 40);
    // Adding one turn of 3600 to -450 gives 3150.
    const auto turned = Recorded(Hatch(3, 3150, 6), 0, 0, 80, 40);
    ASSERT_EQ(negative.size(), turned.size());
    for (size_t i = 0; i < negative.size(); ++i)
        ASSERT_EQ(negative[i].points, turned[i].points) << i;
    HDC dc = CreateCompatibleDC(nullptr);
    const PDFillAttr fill = Hatch(2, 0, 5);
    // A frame 1,048,576 pixels wide and a missing fill both return 0.
    EXPECT_EQ(FillHatch(dc, nullptr, 0, 0, 1 << 20, 50, &fill), 0);
    EXPECT_EQ(FillHatch(dc, nullptr, 0, 0, 10, 10, nullptr), 0);
    DeleteDC(dc);
}

}  // namespace
