// Band and slide transitions by their frames: the rectangles the rules give, what the slides
// put on the screen mid-way, the end state of every code, and a strip of frames of each
// family written as a PNG and read back through libpng.
#include <gtest/gtest.h>

#include <surface_dc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../graphics/tests/test_artefacts.h"
#include "png_readback.h"
#include "transition_fixture.h"

namespace {

using BandTransitionTest = TransitionFixture;

struct Rect {
    int x, y, w, h;
};

Rect XYWH(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

void ExpectRects(const std::vector<RECT>& shows, size_t from, const std::vector<Rect>& expected) {
    ASSERT_GE(shows.size(), from + expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Rect got = XYWH(shows[from + i]);
        EXPECT_EQ(got.x, expected[i].x) << "show " << from + i;
        EXPECT_EQ(got.y, expected[i].y) << "show " << from + i;
        EXPECT_EQ(got.w, expected[i].w) << "show " << from + i;
        EXPECT_EQ(got.h, expected[i].h) << "show " << from + i;
    }
}

}  // namespace

TEST_F(BandTransitionTest, BlindsOpenSixSlatsOverlappingByALine) {
    // 400 x 300, fast: a step is 500 / 9 ms; a clock of 56 ms a reading gives d = 1.008.
    // Horizontal: slat 50, 7 lines a step, A = trunc(1.008 x 7 + 1) = 8, then g = 7.
    ClockStep() = 56;
    EXPECT_TRUE(Play(0x0301));
    ExpectRects(Shows(), 0,
                {{0, 0, 400, 8}, {0, 50, 400, 8}, {0, 100, 400, 8}, {0, 150, 400, 8}, {0, 200, 400, 8},
                 {0, 250, 400, 8}, {0, 7, 400, 8}, {0, 57, 400, 8}, {0, 107, 400, 8}});
    // No slat grows past its 50 lines plus the overlap.
    for (const RECT& r : Shows()) {
        EXPECT_LE(r.bottom % 50 == 0 ? 50 : r.bottom % 50, 51) << r.top;
    }
    // Vertical: slat 66.67, 8 columns a step, A = 9, at nearest(i x 66.67).
    Prepare(400, 300);
    ClockStep() = 56;
    EXPECT_TRUE(Play(0x0302));
    ExpectRects(Shows(), 0,
                {{0, 0, 9, 300}, {67, 0, 9, 300}, {133, 0, 9, 300}, {200, 0, 9, 300}, {267, 0, 9, 300},
                 {333, 0, 9, 300}, {8, 0, 9, 300}});
}

TEST_F(BandTransitionTest, BoxOutGrowsFromTheCentreAndBoxInClosesOnIt) {
    // 400 x 300, a step of 500 / 28 ms, 18 ms a reading: d = 1.008. Out: dv = trunc(6d + 1)
    // = 7, dh = trunc(8d + 1) = 9 around the centre (200, 150).
    ClockStep() = 18;
    EXPECT_TRUE(Play(0x0C01));
    std::vector<RECT> shows = Shows();
    ExpectRects(shows, 0, {{191, 143, 18, 14}, {182, 136, 36, 28}, {173, 129, 54, 42}});
    const RECT last = shows.back();
    EXPECT_EQ(last.left, -1);
    EXPECT_EQ(last.top, -1);
    EXPECT_GE(last.right, 400);
    EXPECT_GE(last.bottom, 300);

    // In, 800 wide: rates H / 56 + 1 = 6 and W / 56 + 1 = 15; C = trunc(6d + 1) = 7,
    // E = trunc(15d + 1) = 16; the left strip overlaps itself by one column and stops at
    // the middle; the right and bottom strips start at the edge.
    Prepare(800, 300);
    ClockStep() = 18;
    EXPECT_TRUE(Play(0x0C02));
    shows = Shows();
    ExpectRects(shows, 0, {{0, 0, 16, 300}, {784, 0, 16, 300}, {0, 0, 800, 7}, {0, 293, 800, 7}, {15, 0, 16, 300}});
    for (size_t i = 0; i < shows.size(); i += 4) {
        EXPECT_LE(shows[i].right, 401);
    }
}

TEST_F(BandTransitionTest, CheckerboardShowsAStaggeredGridEachFrame) {
    // 400 x 300: cells 26 x 28. A step of 500 / 17 ms, 30 ms a reading: p = 1.02 first, so
    // the cells open nearest(1.02 x 26 / 8) + 1 = 4 wide (or, down, nearest(1.02 x 28 / 8) + 1
    // = 5 high).
    ClockStep() = 30;
    EXPECT_TRUE(Play(0x0401));
    std::vector<RECT> shows = Shows();
    ASSERT_EQ(shows.size() % 102, 0u);
    ExpectRects(shows, 0, {{-26, 0, 4, 28}, {-26, 56, 4, 28}});
    ExpectRects(shows, 6, {{0, 28, 4, 28}, {0, 84, 4, 28}});
    ExpectRects(shows, shows.size() - 102, {{-26, 0, 52, 28}});

    Prepare(400, 300);
    ClockStep() = 30;
    EXPECT_TRUE(Play(0x0402));
    shows = Shows();
    ASSERT_EQ(shows.size() % 96, 0u);
    ExpectRects(shows, 0, {{0, 0, 26, 5}, {26, -28, 26, 5}, {52, 0, 26, 5}});
    ExpectRects(shows, shows.size() - 96, {{0, 0, 26, 56}, {26, -28, 26, 56}});
}

TEST_F(BandTransitionTest, CoverAndUncoverSlideThePicturesMidWay) {
    // Cover: a step of 500 / 22 ms, 250 ms a reading: the first frame is at p = 11, the
    // remaining distance 10 / 22 of the size. Uncover: 500 / 15 ms a step, 100 ms a reading:
    // p = 3, the old picture keeps 11 / 15 of the size.
    struct Probe {
        int x, y;
        DWORD (*picture)(int, int);
        int px, py;
    };
    struct Case {
        WORD code;
        DWORD clockStep;
        size_t frameAfter;  // the operation whose screen is probed, after the first frame
        std::vector<Probe> probes;
    } cases[] = {
        // e = 181.8: x = 182, the new picture's left column there.
        {0x0501, 250, 1, {{182, 5, NewColor, 0, 5}, {181, 5, OldColor, 181, 5}, {399, 299, NewColor, 217, 299}}},
        // w' = 218: the new picture's right part from (182, 0) at the left edge.
        {0x0503, 250, 1, {{0, 7, NewColor, 182, 7}, {217, 7, NewColor, 399, 7}, {218, 7, OldColor, 218, 7}}},
        // f = 136.4: y = 136.
        {0x0502, 250, 1, {{3, 136, NewColor, 3, 0}, {3, 135, OldColor, 3, 135}}},
        // Both axes, from the top-left corner: w' = 218, h' = 164.
        {0x0508, 250, 1, {{0, 0, NewColor, 182, 136}, {217, 163, NewColor, 399, 299}, {218, 0, OldColor, 218, 0}}},
        // cx = nearest(400 / 15 x 11) = 293: the old picture's right part at the left edge.
        {0x0801, 100, 2, {{0, 9, OldColor, 107, 9}, {292, 9, OldColor, 399, 9}, {293, 9, NewColor, 293, 9}}},
        // cy = 220: the old picture's top at the bottom.
        {0x0804, 100, 2, {{5, 80, OldColor, 5, 0}, {5, 79, NewColor, 5, 79}}},
        // Old picture leaving toward the bottom-right: its top-left at (107, 80).
        {0x0808, 100, 1, {{107, 80, OldColor, 0, 0}, {106, 80, NewColor, 106, 80}, {399, 299, OldColor, 292, 219}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Prepare(400, 300);
        ClockStep() = c.clockStep;
        CaptureBefore({c.frameAfter});
        EXPECT_TRUE(Play(c.code));
        ASSERT_EQ(m_captures.count(c.frameAfter), 1u);
        const std::vector<DWORD>& screen = m_captures[c.frameAfter];
        for (const Probe& p : c.probes) {
            EXPECT_EQ(screen[static_cast<size_t>(p.y) * 400 + p.x], p.picture(p.px, p.py)) << p.x << "," << p.y;
        }
    }
}

TEST_F(BandTransitionTest, SplitBandsLeaveTheMiddleOrTheEdges) {
    // A step of 500 / 26 ms, 1 ms a reading: the first frame at p = 20 / 19.23 = 1.04. Rates
    // nearest(301 / 52) + 1 = 7 and nearest(400 / 52) + 1 = 9: bands of 8 and 10. An odd
    // height starts both outward bands at the same middle line.
    struct Case {
        WORD code;
        int width, height;
        std::vector<Rect> first;
    } cases[] = {
        {0x0E01, 400, 301, {{0, 142, 401, 8}, {0, 150, 401, 8}}},
        {0x0E02, 400, 300, {{0, 0, 401, 8}, {0, 292, 401, 8}}},
        {0x0E03, 400, 300, {{190, 0, 10, 301}, {200, 0, 10, 301}}},
        {0x0E04, 400, 300, {{0, 0, 10, 301}, {390, 0, 10, 301}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Prepare(c.width, c.height);
        EXPECT_TRUE(Play(c.code));
        ExpectRects(Shows(), 0, c.first);
        EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
    }
}

TEST_F(BandTransitionTest, StripsDrawTwentyOneDiagonalsOfSquares) {
    // 300 x 300: squares (600) / 20 + 1 = 31, 10 to a diagonal. Every code of the family,
    // the four the player never sends as well, ends on the new picture.
    struct Case {
        WORD code;
        Rect first;
        int dx, dy;
    } cases[] = {{0x0A05, {300, 269, 31, 31}, 31, -31}, {0x0A06, {0, 269, 31, 31}, -31, -31},
                 {0x0A07, {300, 0, 31, 31}, 31, 31},    {0x0A08, {0, 0, 31, 31}, -31, 31},
                 {0x0A01, {300, 269, 31, 31}, 31, -31}, {0x0A04, {0, 0, 31, 31}, -31, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Prepare(300, 300);
        EXPECT_TRUE(PlayFamily(DrawStripsTransition, c.code));
        const std::vector<RECT> shows = Shows();
        ASSERT_EQ(shows.size(), 210u);
        ExpectRects(shows, 0, {c.first, {c.first.x + c.dx, c.first.y + c.dy, 31, 31}});
        // Diagonal 1 starts one square further in.
        const Rect second = XYWH(shows[10]);
        EXPECT_EQ(second.x, c.first.x + (c.dx > 0 ? -31 : 31));
        EXPECT_EQ(Finishes(), 1);
        EXPECT_EQ(Differences(BackgroundPixels(), Picture(NewColor)), 0u);
        EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
    }
}

TEST_F(BandTransitionTest, WipeMovesOneBandAFrame) {
    // 400 x 300, 50 steps of 10 ms, 10 ms a reading: d = 1. Across: 9 columns a step, bands
    // of 10; down: 7 lines a step, bands of 8.
    struct Case {
        WORD code;
        std::vector<Rect> first;
    } cases[] = {
        {0x0B03, {{0, 0, 10, 301}, {10, 0, 10, 301}, {20, 0, 10, 301}}},
        {0x0B01, {{390, 0, 10, 301}, {380, 0, 10, 301}}},
        {0x0B04, {{0, 0, 401, 8}, {0, 8, 401, 8}}},
        {0x0B02, {{0, 292, 401, 8}, {0, 284, 401, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Prepare(400, 300);
        ClockStep() = 10;
        EXPECT_TRUE(Play(c.code));
        ExpectRects(Shows(), 0, c.first);
        EXPECT_EQ(Shows().size(), 50u);
    }
}

// Every band of a wipe as the rule gives it, the last ones capped at the far edge: widths
// where the bands end exactly at the edge (400) and where the last band is cut (405).
TEST_F(BandTransitionTest, WipeBandsUpToTheLastFollowTheRule) {
    for (const int width : {400, 405}) {
        for (const WORD code : {WORD(0x0B01), WORD(0x0B02), WORD(0x0B03), WORD(0x0B04)}) {
            SCOPED_TRACE(testing::Message() << width << " " << code);
            const int height = 300;
            const bool across = code == 0x0B01 || code == 0x0B03;
            const bool fromHigh = code == 0x0B01 || code == 0x0B02;
            const int extent = across ? width : height;
            // d = 1 a frame: bands of nearest(extent / 50) + 2.
            const int band = static_cast<int>(extent * (1.0f / 50) + 0.5f) + 2;
            std::vector<Rect> expected;
            int t = fromHigh ? extent : 0;
            for (int frame = 0; frame < 50; ++frame) {
                int c = std::min(band, extent);
                if (fromHigh) {
                    if (c > t) {
                        c = t + 1;
                    }
                    t -= c;
                    expected.push_back(across ? Rect{t, 0, c, height + 1} : Rect{0, t, width + 1, c});
                } else {
                    if (t + c > extent) {
                        c = extent - t + 1;
                    }
                    expected.push_back(across ? Rect{t, 0, c, height + 1} : Rect{0, t, width + 1, c});
                    t += c;
                }
            }
            Prepare(width, height);
            ClockStep() = 10;
            EXPECT_TRUE(Play(code));
            ASSERT_EQ(Shows().size(), expected.size());
            ExpectRects(Shows(), 0, expected);
            EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
        }
    }
}

TEST_F(BandTransitionTest, CombTeethReachAcrossByTheEnd) {
    // 400 x 300, horizontal: teeth 16 high, from the left at 16 + 32k, from the right at 32k.
    EXPECT_TRUE(Play(0x0F07));
    std::vector<RECT> shows = Shows();
    ASSERT_GE(shows.size(), 20u);
    ExpectRects(shows, shows.size() - 20, {{0, 16, 400, 16}, {0, 0, 400, 16}, {0, 48, 400, 16}});
    Prepare(400, 300);
    EXPECT_TRUE(Play(0x0F08));
    shows = Shows();
    ExpectRects(shows, shows.size() - 20, {{21, 0, 21, 300}, {0, 0, 21, 300}});
}

TEST_F(BandTransitionTest, StripOfFramesOfEachFamilyReadsBackAsWritten) {
    // One row a family: the screen a quarter, half and three quarters through the run's
    // operations, then at the end.
    constexpr int kWidth = 160;
    constexpr int kHeight = 120;
    constexpr int kGap = 4;
    constexpr int kColumns = 4;
    const WORD codes[] = {0x0102, 0x0601, 0x0901, 0x0301, 0x0C01, 0x0401,
                          0x0505, 0x0808, 0x0E01, 0x0A05, 0x0B03, 0x0F07};
    const int rows = static_cast<int>(std::size(codes));
    const int stripWidth = kColumns * (kWidth + kGap) - kGap;
    const int stripHeight = rows * (kHeight + kGap) - kGap;
    std::vector<uint32_t> strip(static_cast<size_t>(stripWidth) * stripHeight, 0x808080);
    for (int row = 0; row < rows; ++row) {
        SCOPED_TRACE(codes[row]);
        Prepare(kWidth, kHeight);
        Play(codes[row]);
        const size_t operations = m_frames.size();
        Prepare(kWidth, kHeight);
        std::vector<size_t> at;
        for (int k = 1; k < kColumns; ++k) {
            at.push_back(operations * static_cast<size_t>(k) / kColumns);
        }
        CaptureBefore(std::set<size_t>(at.begin(), at.end()));
        Play(codes[row]);
        ASSERT_EQ(m_frames.size(), operations);
        std::vector<std::vector<DWORD>> columns;
        for (size_t index : at) {
            columns.push_back(m_captures.at(index));
        }
        columns.push_back(m_screen->Pixels());
        for (int col = 0; col < kColumns; ++col) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    strip[static_cast<size_t>(row * (kHeight + kGap) + y) * stripWidth + col * (kWidth + kGap) + x] =
                        columns[col][static_cast<size_t>(y) * kWidth + x];
                }
            }
        }
        // The run moves: the middle of the run differs from both ends.
        if (codes[row] != 0x0102) {
            EXPECT_NE(columns[1], Picture(OldColor));
            EXPECT_NE(columns[1], Picture(NewColor));
        }
    }
    const std::string path = TestArtefactPath("anim_band_transitions_strip.png");
    ASSERT_TRUE(PdSaveSurfacePng(strip.data(), stripWidth, stripHeight, stripWidth * 4, path.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    ASSERT_EQ(width, stripWidth);
    ASSERT_EQ(height, stripHeight);
    size_t mismatches = 0;
    for (size_t i = 0; i < strip.size(); ++i) {
        const uint32_t got = uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
        mismatches += got != strip[i];
    }
    EXPECT_EQ(mismatches, 0u);
}
