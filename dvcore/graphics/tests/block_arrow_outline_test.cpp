/*
 * Compares the corner lists of the block arrow generators with expected points, including the
 * corner each list starts from and the order it runs in. Generate calls a generator with a
 * rectangle, its adjustment fractions and optional horizontal and vertical flips, both off when
 * left out. A flip may select a list that starts at another corner, so mirroring the expected
 * coordinates one by one is not enough when a case is added.
 */
#include "block_arrow_outline.h"

#include <gtest/gtest.h>

#include <vector>

#include "point_list_testing.h"

namespace {

using Generator = POINT* (*)(RECT, int, const float*, BYTE, BYTE, int*);

// 10000 wide and 6000 high, with different left and top offsets, so mixing up the axes or
// forgetting an offset changes the result.
const RECT kWideBlockArrowOutline{1000, 2000, 11000, 8000};

TEST(BlockArrowOutline, RightArrowAndItsMirrorImage) {
    // The head's base is at 1000 + 0.11 * 10000 = 2100 and the shaft's upper edge at 2000 + 0.22 *
    // 6000 = 3320.
    const PointList plain{{1000, 3320}, {2100, 3320}, {2100, 2000}, {11000, 5000},
                          {2100, 8000}, {2100, 6680}, {1000, 6680}};
    EXPECT_EQ(Generate(RightArrowOutline, kWideBlockArrowOutline, {0.11f, 0.22f}), plain);
    EXPECT_EQ(Generate(RightArrowOutline, kWideBlockArrowOutline, {0.11f, 0.22f}, 0, 1), plain);
    // The base moves to 11000 - 1100 = 9900. The list now starts at the tip but still runs
    // clockwise on screen. flipV changes nothing, as the arrow is the same above and below its
    // axis.
    const PointList mirrored{{1000, 5000},  {9900, 2000}, {9900, 3320}, {11000, 3320},
                             {11000, 6680}, {9900, 6680}, {9900, 8000}};
    EXPECT_EQ(Generate(RightArrowOutline, kWideBlockArrowOutline, {0.11f, 0.22f}, 1, 0), mirrored);
    EXPECT_EQ(Generate(RightArrowOutline, kWideBlockArrowOutline, {0.11f, 0.22f}, 1, 1), mirrored);
}

TEST(BlockArrowOutline, LeftRightUpArrowHasItsOwnListWhenPointingDown) {
    const RECT r{0, 0, 1000, 1000};
    const PointList up = Generate(LeftRightUpArrowOutline, r, {0.3f, 0.4f, 0.3f});
    ASSERT_EQ(up.size(), 17u);
    EXPECT_EQ(up[0], (POINT{500, 0}));
    EXPECT_EQ(up[1], (POINT{700, 300}));  // upper head's base at 0.3 of the height
    const PointList down = Generate(LeftRightUpArrowOutline, r, {0.3f, 0.4f, 0.3f}, 0, 1);
    ASSERT_EQ(down.size(), 17u);
    EXPECT_EQ(down[11], (POINT{500, 1000}));
    EXPECT_EQ(down[10], (POINT{700, 850}));  // lower head's base at 0.85, not 0.7
    // flipV alone selects the list; flipH leaves either one as it is, order included.
    EXPECT_EQ(Generate(LeftRightUpArrowOutline, r, {0.3f, 0.4f, 0.3f}, 1, 1), down);
    EXPECT_EQ(Generate(LeftRightUpArrowOutline, r, {0.3f, 0.4f, 0.3f}, 1, 0), up);
}

TEST(BlockArrowOutline, NotchSitsAtTheScaledFraction) {
    const PointList pts = Generate(NotchedRightArrowOutline, RECT{0, 0, 1000, 100}, {0.75f, 0.25f});
    ASSERT_EQ(pts.size(), 8u);
    // The notch is the last corner, at half the height. Its 125 equals (1 - 0.75) * (1 - 2 * 0.25)
    // * 1000.
    EXPECT_EQ(pts[7], (POINT{125, 50}));
}

TEST(BlockArrowOutline, OddWidthPutsVerticalTipsAtTheLowerCentre) {
    const RECT odd{0, 0, 101, 100};
    // Half of 101 is 50.5, which must become 50 for both the up and the down arrow.
    EXPECT_EQ(Generate(UpArrowOutline, odd, {0.25f, 0.25f})[0], (POINT{50, 0}));
    EXPECT_EQ(Generate(DownArrowOutline, odd, {0.75f, 0.25f})[4], (POINT{50, 100}));
    // Mirroring the finished points would move the tip to 101 - 50 = 51, so a horizontal flip has
    // to return the unflipped list.
    EXPECT_EQ(Generate(UpArrowOutline, odd, {0.25f, 0.25f}, 1, 0),
              Generate(UpArrowOutline, odd, {0.25f, 0.25f}));
}

// One row of the table below: the adjustments in the order the generator reads them, the flips,
// and the full list expected. name only labels a failure.
struct ArrowCase {
    const char* name;
    Generator g;
    std::vector<float> a;
    BYTE flipH, flipV;
    PointList expected;
};

TEST(BlockArrowOutline, ListsInOrderWithFlips) {
    // A side of 100 lets fractions be read as coordinates: 0.7 is 70, or 30 once flipped.
    const RECT r{0, 0, 100, 100};
    // In the left-up arrow, 0.4 and the right side bound the upper head, so its tip is at (40 +
    // 100) / 2 = 70; the shaft edge at 80 is mirrored about that to 60. With both flips each point
    // becomes (100 - x, 100 - y), and the list starts from the former fourth corner: (80, 80)
    // turns into (20, 20). In the right arrow callout, 0.6 ends the box, 0.8 is the head's base,
    // and 0.2 and 0.4 are the upper edges of head and shaft.
    const ArrowCase cases[] = {
        {"left arrow",
         LeftArrowOutline,
         {0.25f, 0.25f},
         0,
         0,
         {{0, 50}, {25, 0}, {25, 25}, {100, 25}, {100, 75}, {25, 75}, {25, 100}}},
        // Unequal adjustments show which one each corner reads.
        {"down arrow",
         DownArrowOutline,
         {0.7f, 0.2f},
         0,
         0,
         {{20, 0}, {80, 0}, {80, 70}, {100, 70}, {50, 100}, {0, 70}, {20, 70}}},
        {"up arrow",
         UpArrowOutline,
         {0.3f, 0.2f},
         0,
         0,
         {{50, 0}, {100, 30}, {80, 30}, {80, 100}, {20, 100}, {20, 30}, {0, 30}}},
        {"up arrow flipV",
         UpArrowOutline,
         {0.25f, 0.25f},
         0,
         1,
         {{25, 0}, {75, 0}, {75, 75}, {100, 75}, {50, 100}, {0, 75}, {25, 75}}},
        {"pentagon flipH",
         PentagonOutline,
         {0.75f},
         1,
         0,
         {{0, 50}, {25, 0}, {100, 0}, {100, 100}, {25, 100}}},
        {"chevron",
         ChevronOutline,
         {0.75f},
         0,
         0,
         {{0, 0}, {75, 0}, {100, 50}, {75, 100}, {0, 100}, {25, 50}}},
        {"left-up arrow",
         LeftUpArrowOutline,
         {0.4f, 0.8f, 0.2f},
         0,
         0,
         {{70, 0},
          {100, 20},
          {80, 20},
          {80, 80},
          {20, 80},
          {20, 100},
          {0, 70},
          {20, 40},
          {20, 60},
          {60, 60},
          {60, 20},
          {40, 20}}},
        {"left-up arrow both flips",
         LeftUpArrowOutline,
         {0.4f, 0.8f, 0.2f},
         1,
         1,
         {{20, 20},
          {80, 20},
          {80, 0},
          {100, 30},
          {80, 60},
          {80, 40},
          {40, 40},
          {40, 80},
          {60, 80},
          {30, 100},
          {0, 80},
          {20, 80}}},
        {"bent-up arrow",
         BentUpArrowOutline,
         {0.4f, 0.8f, 0.2f},
         0,
         0,
         {{70, 0},
          {100, 20},
          {80, 20},
          {80, 100},
          {0, 100},
          {0, 80},
          {60, 80},
          {60, 20},
          {40, 20}}},
        {"right arrow callout",
         RightArrowCalloutOutline,
         {0.6f, 0.2f, 0.8f, 0.4f},
         0,
         0,
         {{0, 0},
          {60, 0},
          {60, 40},
          {80, 40},
          {80, 20},
          {100, 50},
          {80, 80},
          {80, 60},
          {60, 60},
          {60, 100},
          {0, 100}}},
        {"down arrow callout flipV",
         DownArrowCalloutOutline,
         {0.6f, 0.2f, 0.8f, 0.4f},
         0,
         1,
         {{50, 0},
          {80, 20},
          {60, 20},
          {60, 40},
          {100, 40},
          {100, 100},
          {0, 100},
          {0, 40},
          {40, 40},
          {40, 20},
          {20, 20}}},
    };
    for (const ArrowCase& c : cases)
        EXPECT_EQ(Generate(c.g, r, c.a, c.flipH, c.flipV), c.expected) << c.name;
}

TEST(BlockArrowOutline, SymmetricArrowsIgnoreFlips) {
    // Away from the origin, a flip about 0 instead of about the rectangle's centre would show.
    const RECT r{3, 5, 203, 125};
    const Generator symmetric[] = {LeftRightArrowOutline,     UpDownArrowOutline,
                                   QuadArrowOutline,          LeftRightArrowCalloutOutline,
                                   UpDownArrowCalloutOutline, QuadArrowCalloutOutline};
    // Bit 0 of flips is flipH and bit 1 is flipV, so 1 to 3 cover each flip alone and both
    // together. The order is compared too: the same shape listed from another corner would fail.
    for (Generator g : symmetric)
        for (int flips = 1; flips < 4; ++flips)
            EXPECT_EQ(Generate(g, r, {0.2f, 0.3f, 0.1f, 0.35f}, flips & 1, flips >> 1),
                      Generate(g, r, {0.2f, 0.3f, 0.1f, 0.35f}));
}

}  // namespace
