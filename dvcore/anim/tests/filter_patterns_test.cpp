// Filter mask patterns, bit for bit: wipes, doors, blinds, dissolve cells, wheels; spans
// kept inside their rows.
#include "filter_patterns.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../objects/anim_clock.h"

namespace {

// Draws filter patterns into small one-bit masks and checks which bits end up set. The mask class
// owns the row storage, lends it to PDDrawFilterPattern through a view, and reads single bits, row
// counts or runs back out. The shown cells live beside the rows and go into each draw, so a
// dissolve result depends on the draws before it. The dissolve test also swaps the effect clock
// and random source and hands both back at its end.
class PatternMask {
public:
    // Two guard rows follow the h + 2 rows of the mask.
    PatternMask(int w, int h) : m_rows(static_cast<size_t>((w + 15) / 16 * 2) * (h + 4), 0) {
        m_view.width = w;
        m_view.height = h;
        // Rows are padded to whole 16-bit words: w = 100 gives 115 / 16 = 7 words, so 14 bytes or
        // 112 bits. The size of m_rows repeats this formula, and the two must change together.
        m_view.rowBytes = (w + 15) / 16 * 2;
        // The view borrows the vector's storage, so m_rows must not be resized after this.
        m_view.rows = m_rows.data();
    }
    void Draw(int type, int subtype, float x, bool reveal = false) {
        PDDrawFilterPattern(type, subtype, reveal, m_view, x, m_shown);
    }
    bool Bit(int row, int i) const {
        // The leftmost pixel is the highest bit of its byte: i = 10 reads byte 1 shifted right by
        // 5. The range is not checked, so row must stay below h + 4.
        return (m_rows[static_cast<size_t>(row * m_view.rowBytes + i / 8)] >> (7 - i % 8)) & 1;
    }
    int RowCount(int row) const {
        int n = 0;
        // Padding bits count too: a full row of a 40 pixel mask gives 48.
        for (int i = 0; i < 8 * m_view.rowBytes; ++i) {
            n += Bit(row, i);
        }
        return n;
    }
    // The set bits of a row as one run [first, last]; -1, -1 for none; false when not one run.
    bool Run(int row, int& first, int& last) const {
        first = last = -1;
        for (int i = 0; i < 8 * m_view.rowBytes; ++i) {
            if (Bit(row, i)) {
                if (first < 0) {
                    first = i;
                } else if (last != i - 1) {
                    // A set bit after a gap ends the search: with bits 0, 1 and 3 set, last is 1
                    // when i is 3. first and last then describe only the part before the gap.
                    return false;
                }
                last = i;
            }
        }
        return true;
    }
    bool AllSet(int rows) const {
        for (int r = 0; r < rows; ++r) {
            if (RowCount(r) != 8 * m_view.rowBytes) {
                return false;
            }
        }
        return true;
    }
    const PDFilterMaskView& View() const { return m_view; }
    PDFilterShown& Shown() { return m_shown; }
    int ShownCount() const {
        int n = 0;
        for (BYTE b : m_shown) {
            n += b != 0;
        }
        return n;
    }

private:
    std::vector<BYTE> m_rows;
    PDFilterMaskView m_view;
    PDFilterShown m_shown;
};

struct RunCase {
    const char* name;
    int w, h, type, subtype;
    float x;
    int row;
    int first, last;
};

TEST(AnimFilterPatterns, RowsHoldTheirRunsBitForBit) {
    // Some patterns measure the padded row and others the width. Stretch 9 at a quarter sets 112 x
    // 0.25 = 28 bits around bit 56, so 42 to 69; box 8 at half sets 50 of the 100 pixels, 25 to
    // 74.
    const RunCase cases[] = {
        // S = 14, B = 112: the wipe measures the padded row.
        {"wipe 23 half", 100, 50, 18, 23, 0.5f, 0, 0, 55},
        {"wipe 23 half last row", 100, 50, 18, 23, 0.5f, 49, 0, 55},
        {"wipe 23 spare row", 100, 50, 18, 23, 0.5f, 50, -1, -1},
        {"wipe 24 half", 100, 50, 18, 24, 0.5f, 7, 56, 111},
        {"barn doors 2", 101, 10, 1, 2, 0.5f, 3, 25, 75},
        {"stretch 9", 100, 4, 14, 9, 0.25f, 0, 42, 69},
        {"slide 11", 100, 4, 13, 11, 0.25f, 2, 0, 27},
        {"box 8", 100, 50, 3, 8, 0.5f, 12, 25, 74},
        {"box 8 outside", 100, 50, 3, 8, 0.5f, 11, -1, -1},
        // One spoke, S = 14, h = 50: N = 56 at an eighth.
        {"wheel 18 row 0", 100, 50, 17, 18, 0.125f, 0, 56, 111},
        {"wheel 18 row 24", 100, 50, 17, 18, 0.125f, 24, 56, 57},
        {"wheel 18 row 25", 100, 50, 17, 18, 0.125f, 25, -1, -1},
        {"wheel 18 half", 100, 50, 17, 18, 0.5f, 30, 56, 111},
        {"wheel 18 half top", 100, 50, 17, 18, 0.5f, 0, 56, 111},
        {"wheel 19 half upper", 100, 50, 17, 19, 0.5f, 3, 56, 111},
        {"wheel 19 half lower", 100, 50, 17, 19, 0.5f, 40, 0, 55},
        // With an odd height the two halves meet in row H - 1.
        {"wheel 19 odd row H-1", 100, 51, 17, 19, 0.5f, 25, 0, 111},
        {"wheel 19 odd row H", 100, 51, 17, 19, 0.5f, 26, 0, 55},
        {"wheel 18 half left clear", 100, 50, 17, 18, 0.5f, 49, 56, 111},
        {"circle spare row", 32, 1, 5, 8, 1.0f, 0, -1, -1},
        {"unknown type", 100, 50, 19, 1, 0.7f, 10, -1, -1},
        {"circle subtype 5", 100, 50, 5, 5, 0.7f, 10, -1, -1},
        {"wheel subtype 23", 100, 50, 17, 23, 0.7f, 10, -1, -1},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        PatternMask mask(c.w, c.h);
        mask.Draw(c.type, c.subtype, c.x);
        int first = 0;
        int last = 0;
        ASSERT_TRUE(mask.Run(c.row, first, last));
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

TEST(AnimFilterPatterns, BlindsLeaveTheRemainderRowsAndStayInTheirRow) {
    PatternMask rows(40, 20);
    rows.Draw(2, 5, 1.0f);
    // Six bands of 3 rows cover 18 of the 20, and the last two stay clear even at full progress.
    EXPECT_TRUE(rows.AllSet(18));
    EXPECT_EQ(rows.RowCount(18), 0);
    EXPECT_EQ(rows.RowCount(19), 0);
    rows.Draw(2, 5, 0.5f);
    // Band 3 rows, 2 of them set (3 x 0.5 rounded away from zero).
    EXPECT_EQ(rows.RowCount(0), 48);
    EXPECT_EQ(rows.RowCount(1), 48);
    // The draw at 1.0 had set this row, so a second draw must also clear old bits.
    EXPECT_EQ(rows.RowCount(2), 0);

    // w = 16: band 3, the last band reaches bits 15-17 of a 16-bit row; the spare row after
    // the only row stays clear.
    PatternMask columns(16, 1);
    columns.Draw(2, 6, 1.0f);
    EXPECT_EQ(columns.RowCount(0), 16);
    EXPECT_EQ(columns.RowCount(1), 0);
    EXPECT_EQ(columns.RowCount(2), 0);
}

// Serves below as the random source, not as a clock.
int PatternFixedClock() { return 0; }
DWORD PatternClock() { return 5000; }
int g_patternRandom = 0;
// Masked to 15 bits, the answers from 0 are 12345, then 30160. The largest product, 32767 x 1103,
// is about 36 million and fits an int.
int PatternRandom() { return g_patternRandom = (g_patternRandom * 1103 + 12345) & 0x7FFF; }

TEST(AnimFilterPatterns, DissolveCountsCellsAndKeepsThoseShown) {
    PDSetEffectClock(PatternClock);
    PDSetEffectRandom(PatternRandom);
    PatternMask mask(640, 480);
    mask.Draw(7, 0, 0.5f);
    // Cells are 12 pixels wide and high: 54 columns, the last one partial, times 40 rows. The
    // counts below are fractions of this 2160.
    ASSERT_EQ(mask.Shown().size(), 2160u);
    EXPECT_EQ(mask.ShownCount(), 1080);
    mask.Draw(7, 0, 0.6f);
    EXPECT_EQ(mask.ShownCount(), 1296);
    PDFilterShown before = mask.Shown();
    // 0.4 asks for 864 cells, fewer than the 1296 already shown, and must take none of them away.
    mask.Draw(7, 0, 0.4f);
    EXPECT_EQ(mask.Shown(), before);
    // Cells of the last column reach the last pixel column: 640 = 53 x 12 + 4.
    mask.Draw(7, 0, 1.0f);
    EXPECT_EQ(mask.ShownCount(), 2160);
    EXPECT_TRUE(mask.Bit(479, 639));
    // A row has 80 bytes, so bit 640 of row 479 is bit 0 of row 480, the first spare row. It would
    // be set if a partial cell ran over the row's end.
    EXPECT_FALSE(mask.Bit(479, 640));
    // Unlike the step back to 0.4, progress 0 empties the shown cells.
    mask.Draw(7, 0, 0.0f);
    EXPECT_EQ(mask.ShownCount(), 0);

    // A generator that always answers the same still fills every bar.
    PDSetEffectRandom(PatternFixedClock);
    PatternMask bars(10, 3);
    bars.Draw(12, 6, 1.0f);
    EXPECT_EQ(bars.RowCount(0), 10);
    EXPECT_EQ(bars.RowCount(2), 10);
    // The hooks outlive this test unless they are taken back here.
    PDSetEffectRandom(nullptr);
    PDSetEffectClock(nullptr);
}

TEST(AnimFilterPatterns, EveryWheelIsFullAtTheEnd) {
    for (int subtype = 18; subtype <= 22; ++subtype) {
        for (int h : {50, 51, 80}) {
            SCOPED_TRACE(testing::Message() << "subtype " << subtype << " h " << h);
            PatternMask mask(80, h);
            mask.Draw(17, subtype, 1.0f);
            EXPECT_TRUE(mask.AllSet(h));
        }
    }
}

TEST(AnimFilterPatterns, WheelsGrowWithTheProgress) {
    for (int subtype = 18; subtype <= 22; ++subtype) {
        SCOPED_TRACE(subtype);
        int previous = -1;
        for (int step = 0; step <= 20; ++step) {
            // A new mask for each step, so the growth comes from the progress alone and not from
            // bits left by the step before.
            PatternMask mask(80, 80);
            mask.Draw(17, subtype, step / 20.0f);
            int total = 0;
            for (int r = 0; r < 80; ++r) {
                total += mask.RowCount(r);
            }
            EXPECT_GE(total, previous) << step;
            previous = total;
        }
        EXPECT_EQ(previous, 80 * 80);
    }
}

TEST(AnimFilterPatterns, FourSpokesAtHalfWaySetATriangleInEachQuadrant) {
    PatternMask mask(100, 50);
    mask.Draw(17, 21, 0.5f);
    // Row 10: 33 bits right of the middle and its first 22; row 30: 11 left of the middle
    // and its last 44.
    EXPECT_EQ(mask.RowCount(10), 55);
    // The run lengths fit the distance from the middle row 25: (25 - 10) / 25 x 56 = 33.6 gives 33
    // bits, 56 to 88, and 10 / 25 x 56 = 22.4 gives 22, 0 to 21.
    EXPECT_TRUE(mask.Bit(10, 56) && mask.Bit(10, 88) && !mask.Bit(10, 89));
    EXPECT_TRUE(mask.Bit(10, 21) && !mask.Bit(10, 22));
    EXPECT_EQ(mask.RowCount(30), 55);
    EXPECT_TRUE(mask.Bit(30, 45) && !mask.Bit(30, 44) && mask.Bit(30, 68) && !mask.Bit(30, 67));
}

// Slanted edges round in each row, so only the total is checked: 2048 bits, give or take 64, which
// is one bit a row.
TEST(AnimFilterPatterns, EightSpokesSweepEachEighthAtOnce) {
    PatternMask mask(64, 64);
    mask.Draw(17, 22, 0.5f);
    int total = 0;
    for (int r = 0; r < 64; ++r) {
        total += mask.RowCount(r);
    }
    // Half of every one of the eight triangles.
    EXPECT_NEAR(total, 64 * 64 / 2, 64);
}

TEST(AnimFilterPatterns, StripsWithRevealMirrorTheOtherSubtype) {
    PatternMask a(60, 40);
    PatternMask b(60, 40);
    for (float x : {0.2f, 0.5f, 0.9f}) {
        a.Draw(15, 14, x, true);
        b.Draw(15, 17, x, false);
        for (int r = 0; r < 42; ++r) {
            // Compares how many bits are set in a row, not where they are; the two spare rows are
            // included.
            ASSERT_EQ(a.RowCount(r), b.RowCount(r)) << r;
        }
    }
}

TEST(AnimFilterPatterns, PatternsStayInsideTheRowsAllocatedForAnyProgress) {
    const int kinds[][2] = {{1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}, {3, 7}, {3, 8}, {4, 9}, {4, 25},
                            {5, 7}, {5, 8}, {6, 7}, {6, 8}, {11, 7}, {11, 8}, {13, 10}, {14, 9}, {15, 14},
                            {15, 15}, {15, 16}, {15, 17}, {16, 0}, {17, 18}, {17, 19}, {17, 20}, {17, 21}, {17, 22},
                            {18, 25}, {7, 0}, {12, 5}, {12, 6}};
    for (const auto& k : kinds) {
        // Widths below, at and just above a 16-bit border, giving rows of 2, 2, 4 and 6 bytes.
        for (int w : {1, 16, 17, 33}) {
            for (int h : {1, 2, 13}) {
                for (float x : {-0.5f, 0.0f, 0.3f, 0.5f, 0.77f, 1.0f, 1.5f}) {
                    PatternMask mask(w, h);
                    mask.Draw(k[0], k[1], x);
                    // Nothing is written past the rows allocated.
                    EXPECT_EQ(mask.RowCount(h + 2) + mask.RowCount(h + 3), 0)
                        << k[0] << "/" << k[1] << " " << w << "x" << h << " " << x;
                }
            }
        }
    }
}

}  // namespace
