/*
 * Checks line, curve and scale arithmetic against points worked out by hand, and tabbed text
 * against the pixels it leaves on a memory bitmap. The text tests share a fixture that builds a
 * fresh canvas for each test; a test selects a font, draws, and then searches the bitmap for ink.
 * Expected places come from the device's own font metrics, so they hold for whichever font is
 * supplied. The ANSI and wide text functions must give the same extents.
 */
#include "draw_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(ArrowHead, BaseTipAndCorners) {
    POINT out[3];
    ASSERT_TRUE(PDComputeArrowHead({0, 0}, {100, 0}, out, 20, 10));
    // With a head length of 20 the base lies at 100 - 20 = 80, its corners 10 to either side of
    // the line. The tip stands 2 past the end of the line, at 102.
    EXPECT_EQ(out[0].x, 80);
    EXPECT_EQ(out[0].y, 10);
    EXPECT_EQ(out[1].x, 102);
    EXPECT_EQ(out[1].y, 0);
    EXPECT_EQ(out[2].x, 80);
    EXPECT_EQ(out[2].y, -10);
}

TEST(ArrowHead, ShortOrEmptySegmentsAreRefused) {
    POINT out[3];
    EXPECT_FALSE(PDComputeArrowHead({0, 0}, {2, 0}, out, 20, 10));
    EXPECT_FALSE(PDComputeArrowHead({5, 5}, {5, 5}, out, 20, 10));
    // The head is never longer than half the line.
    ASSERT_TRUE(PDComputeArrowHead({0, 0}, {0, 10}, out, 20, 4));
    // The line is 10 long, so the head of 20 is cut to 5 and its base lies at 10 - 5 = 5.
    EXPECT_EQ(out[0].y, 5);
}

TEST(CurvePoints, ThirdsAndMiddle) {
    POINT out[3];
    PDComputeCurvePoints({0, 0}, {10, -10}, out);
    EXPECT_EQ(out[0].x, 0);
    // Two thirds of -10, rounded toward zero, is -6. The middle point has half the width, 5, and
    // already the full height.
    EXPECT_EQ(out[0].y, -6);
    EXPECT_EQ(out[1].x, 5);
    EXPECT_EQ(out[1].y, -10);
    EXPECT_EQ(out[2].x, 10);
    EXPECT_EQ(out[2].y, 0);
}

struct HitCase {
    int px, py, tolerance;
    bool hit;
};

TEST(SegmentHitTest, ToleranceAroundTheLine) {
    // The tolerance is inclusive and also applies beyond the ends: 103 is 3 past the end and hits,
    // 104 misses.
    const HitCase cases[] = {
        {50, 3, 3, true}, {50, 3, 2, false}, {50, -3, 3, true}, {104, 0, 3, false}, {103, 0, 3, true},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(PDHitTestSegment(0, 0, 100, 0, c.px, c.py, c.tolerance), c.hit) << c.px << "," << c.py;
    }
    // A segment without length is never hit, even at its own point. The diagonal case below lies
    // about 1.4 from the line, within its tolerance of 2.
    EXPECT_FALSE(PDHitTestSegment(5, 5, 5, 5, 5, 5, 3));
    EXPECT_TRUE(PDHitTestSegment(0, 0, 100, 100, 52, 50, 2));
}

TEST(LengthConversion, FollowsEachAxisScale) {
    HDC dc = CreateCompatibleDC(nullptr);
    // The mode must be set before the extents, which fixed mapping modes ignore. One pixel is then
    // 10 logical units across and 20 down, so a length of 500 gives 50 or 25.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1000, 2000, nullptr);
    SetViewportExtEx(dc, 100, -100, nullptr);
    SetViewportOrgEx(dc, 30, 40, nullptr);
    struct Case {
        int length;
        bool horizontal;
        int device;
    };
    // Lengths stay positive whichever way an axis runs, and the origin does not count.
    const Case cases[] = {{500, true, 50}, {500, false, 25}, {-500, true, 50}, {4000, false, 200}, {0, true, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(PDLogicalToDeviceLength(dc, c.length, c.horizontal), c.device) << c.length;
        // The way back is exact because each test length is a multiple of its axis scale.
        EXPECT_EQ(PDDeviceToLogicalLength(dc, c.device, c.horizontal), std::abs(c.length)) << c.length;
    }
    DeleteDC(dc);
    EXPECT_EQ(PDLogicalToDeviceLength(nullptr, 10, true), 0);
    EXPECT_EQ(PDDeviceToLogicalLength(nullptr, 10, false), 0);
}

// A white 32-bit canvas with a font selected, where the columns and rows that hold ink
// can be read back.
class TextCanvas : public ::testing::Test {
protected:
    static constexpr int kSize = 400;

    void SetUp() override {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kSize;
        // A negative height puts the top row first in memory, so pixel (x, y) is at y * kSize + x.
        info.bmiHeader.biHeight = -kSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        ASSERT_NE(bitmap_, nullptr);
        oldBitmap_ = SelectObject(dc_, bitmap_);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(0, 0, 0));
        clear();
    }
    void TearDown() override {
        // A selected object has to leave the device context before it is deleted, so the old font
        // and the old bitmap go back first. The old font is null if the test chose none or has
        // already put it back.
        if (oldFont_) {
            SelectObject(dc_, oldFont_);
        }
        DeleteObject(font_);
        SelectObject(dc_, oldBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    void selectFont(int escapement) {
        // The angles are in tenths of a degree, so 900 is a quarter turn. The negative height asks
        // for a character height rather than a cell height.
        font_ = CreateFontA(-16, 0, escapement, escapement, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        ASSERT_NE(font_, nullptr);
        oldFont_ = SelectObject(dc_, font_);
    }
    void clear() { std::fill(bits_, bits_ + kSize * kSize, 0x00FFFFFFu); }
    // The top byte of a 32-bit pixel carries no colour and may hold anything, so it is masked out.
    bool ink(int x, int y) const { return (bits_[y * kSize + x] & 0x00FFFFFFu) != 0x00FFFFFFu; }
    // The first column with ink, or -1.
    int firstInkColumn() const {
        // Columns form the outer loop, so the first hit is the leftmost ink.
        for (int x = 0; x < kSize; ++x) {
            for (int y = 0; y < kSize; ++y) {
                if (ink(x, y)) {
                    return x;
                }
            }
        }
        return -1;
    }
    bool rowsHaveInk(int top, int bottom) const {
        // The bottom row is not included, and both limits are clamped, so callers may pass ranges
        // that run off the canvas.
        for (int y = std::max(top, 0); y < std::min(bottom, kSize); ++y) {
            for (int x = 0; x < kSize; ++x) {
                if (ink(x, y)) {
                    return true;
                }
            }
        }
        return false;
    }
    int defaultTab() const {
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc_, &tm);
        // Without given stops, tabs fall at every eight average character widths.
        return 8 * tm.tmAveCharWidth;
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ oldFont_ = nullptr;
    uint32_t* bits_ = nullptr;
};

TEST_F(TextCanvas, UprightTextTabsToTheDefaultStopsFromTheOrigin) {
    selectFont(0);
    const int tab = defaultTab();
    ASSERT_GT(tab, 0);
    // Where "X" starts by itself.
    TextOutA(dc_, 100, 20, "X", 1);
    // The glyph's ink may not start exactly at the drawing position. Measuring this offset once
    // lets the cases compare ink columns with stops.
    const int bearing = firstInkColumn() - 100;
    struct Case {
        int x;
        int origin;
        int stop;  // where the text after the tab starts
    };
    // Stops count from the origin, not from x. With a tab of 56, the third case has its origin at
    // -18 and its stop at 38. In the last case the origin lies to the right of x and is itself the
    // next stop.
    const Case cases[] = {{10, 10, 10 + tab}, {10, 0, tab}, {10, 10 - tab / 2, 10 + tab / 2}, {30, 30 + tab, 30 + tab}};
    for (const Case& c : cases) {
        clear();
        LONG extent = PDTabbedTextOutA(dc_, c.x, 20, "\tX", 2, 0, nullptr, c.origin);
        EXPECT_NE(extent, 0) << c.origin;
        EXPECT_EQ(firstInkColumn(), c.stop + bearing) << c.x << "," << c.origin;
        clear();
        const WCHAR wide[] = u"\tX";
        EXPECT_EQ(PDTabbedTextOutW(dc_, c.x, 20, wide, 2, 0, nullptr, c.origin), extent) << c.origin;
        EXPECT_EQ(firstInkColumn(), c.stop + bearing) << c.x << "," << c.origin;
    }
}

TEST_F(TextCanvas, NothingToDrawGivesNoExtent) {
    selectFont(0);
    EXPECT_EQ(PDTabbedTextOutA(nullptr, 0, 0, "a", 1, 0, nullptr, 0), 0);
    EXPECT_EQ(PDTabbedTextOutA(dc_, 0, 0, nullptr, 1, 0, nullptr, 0), 0);
    EXPECT_EQ(PDTabbedTextOutA(dc_, 0, 0, "a", 0, 0, nullptr, 0), 0);
    EXPECT_EQ(PDTabbedTextOutW(dc_, 0, 0, u"a", -1, 0, nullptr, 0), 0);
    // None of the refused calls may leave ink.
    EXPECT_EQ(firstInkColumn(), -1);
}

struct TurnedCase {
    int escapement;
    int dx;  // how one segment's width moves the next segment
    int dy;
    bool widthsInHeight;
};

TEST_F(TextCanvas, TurnedTextGoesSegmentBySegment) {
    // Angles turn counterclockwise and y grows downward, so text at 900 runs up, at 1800 to the
    // left and at 2700 down.
    const TurnedCase cases[] = {
        {900, 0, -1, true},
        {1800, -1, 0, false},
        {2700, 0, 1, true},
    };
    const char text[] = "ab\tcd\tef";
    const int count = static_cast<int>(std::strlen(text));
    for (const TurnedCase& c : cases) {
        selectFont(c.escapement);
        // Each segment is measured together with its tab and as if it began at zero, so its width
        // reaches to its own first stop. The three widths add up to the expected run.
        const DWORD first = GetTabbedTextExtentA(dc_, "ab\t", 3, 0, nullptr);
        const DWORD second = GetTabbedTextExtentA(dc_, "cd\t", 3, 0, nullptr);
        const DWORD last = GetTabbedTextExtentA(dc_, "ef", 2, 0, nullptr);
        const int sum = LOWORD(first) + LOWORD(second) + LOWORD(last);
        const int height = HIWORD(last);
        // The low word holds the width and the high word the height, so for upright runs the
        // summed widths move to the high word.
        const LONG expected = c.widthsInHeight ? MAKELONG(height, sum) : MAKELONG(sum, height);
        clear();
        EXPECT_EQ(PDTabbedTextOutA(dc_, 200, 200, text, count, 0, nullptr, 0), expected) << c.escapement;
        // Only the segments' own places hold ink.
        const int step1 = LOWORD(first);
        const int step2 = LOWORD(first) + LOWORD(second);
        if (c.dx != 0) {
            const int left = firstInkColumn();
            // Each segment runs on along the turned baseline from its start.
            EXPECT_GE(left, 200 - sum - 2) << c.escapement;
            // Text runs left from 200, so ink beyond 200 - step2 can only come from the third
            // segment. This fails if the segments are drawn on top of each other.
            EXPECT_LT(left, 200 - step2) << c.escapement;
        }
        if (c.dy != 0) {
            // Each of the three starts must have ink in the 8 pixels just ahead of it in the
            // running direction.
            for (int k : {0, step1, step2}) {
                const int start = 200 + c.dy * k;
                EXPECT_TRUE(c.dy < 0 ? rowsHaveInk(start - 8, start) : rowsHaveInk(start, start + 8))
                    << c.escapement << " at " << k;
            }
            // Nothing may lie below the start when the text runs up, or below its end when it runs
            // down; 2 pixels are allowed for glyph edges.
            EXPECT_FALSE(rowsHaveInk(c.dy < 0 ? 200 + 2 : 200 + sum + 2, kSize)) << c.escapement;
        }
        clear();
        const WCHAR wide[] = u"ab\tcd\tef";
        EXPECT_EQ(PDTabbedTextOutW(dc_, 200, 200, wide, count, 0, nullptr, 0), expected) << c.escapement;
        // Each pass selects a new font, so the first one is put back here. Clearing both members
        // keeps TearDown from selecting or deleting them a second time.
        SelectObject(dc_, oldFont_);
        DeleteObject(font_);
        oldFont_ = nullptr;
        font_ = nullptr;
    }
}

}  // namespace
