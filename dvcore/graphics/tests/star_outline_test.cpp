/*
 * Checks the corner lists of the star, lightning and explosion outlines against exact integer
 * points. The generators take a box, adjustment values and two mirror flags, and the tests compare
 * both the positions and the order of the points, since rounding, truncation and mirroring each
 * leave their own trace there. Where a full list would be too long, a test checks the number of
 * points and a few chosen corners or a symmetry.
 */
#include "star_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "point_list_testing.h"

namespace {

using Generator = POINT* (*)(RECT, int, const float*, BYTE, BYTE, int*);

// Passes one adjustment value and no mirroring; the reference size is optional.
PointList Star4(RECT r, float a0, const SIZE* ref = nullptr) {
    int n = 0;
    return Take(Star4Outline(r, 1, &a0, 0, 0, &n, ref), n);
}

TEST(StarOutline, FourPointStarInnerCornersFromTheDiagonal) {
    const RECT square{0, 0, 1000, 1000};
    // The inner corners lie 0.5 - 0.25 of the size from the centre along the diagonals: 250 x
    // 0.7071 is 177, which gives 500 + 177 and 500 - 177.
    EXPECT_EQ(Star4(square, 0.25f), (PointList{{500, 0},
                                               {677, 323},
                                               {1000, 500},
                                               {677, 677},
                                               {500, 1000},
                                               {323, 677},
                                               {0, 500},
                                               {323, 323}}));
    // 0.496 is compared in double precision: the float 0.496f lies just below it.
    EXPECT_EQ(Star4(square, 0.496f)[1], (POINT{503, 497}));
    // Just past the limit the inner corners fall onto the centre exactly.
    EXPECT_EQ(Star4(square, 0.4961f), (PointList{{500, 0},
                                                 {500, 500},
                                                 {1000, 500},
                                                 {500, 500},
                                                 {500, 1000},
                                                 {500, 500},
                                                 {0, 500},
                                                 {500, 500}}));
    // At the reference size the offsets are computed there and scaled.
    const SIZE ref{1000, 1000};
    // The corner (677, 323) found at 1000 x 1000 is stretched to the box: x doubles to 1354 and y
    // keeps its value.
    EXPECT_EQ(Star4(RECT{0, 0, 2000, 1000}, 0.25f, &ref)[1], (POINT{1354, 323}));
}

TEST(StarOutline, FivePointStarAndItsVerticalMirror) {
    const RECT r{0, 0, 1000, 1000};
    EXPECT_EQ(Generate(Star5Outline, r, {}), (PointList{{500, 0},
                                                        {618, 382},
                                                        {1000, 382},
                                                        {691, 618},
                                                        {809, 1000},
                                                        {500, 764},
                                                        {191, 1000},
                                                        {309, 618},
                                                        {0, 382},
                                                        {382, 382}}));
    // The star is its own left-right mirror image, so this flag must change neither the points nor
    // their order.
    EXPECT_EQ(Generate(Star5Outline, r, {}, 1, 0), Generate(Star5Outline, r, {}));
    // Each y becomes 1000 - y, and the list is also turned round: it starts from the former
    // seventh point, (191, 1000), and walks backwards, so that the mirrored outline still runs
    // clockwise.
    EXPECT_EQ(Generate(Star5Outline, r, {}, 0, 1), (PointList{{191, 0},
                                                              {500, 236},
                                                              {809, 0},
                                                              {691, 382},
                                                              {1000, 618},
                                                              {618, 618},
                                                              {500, 1000},
                                                              {382, 618},
                                                              {0, 618},
                                                              {309, 382}}));
    EXPECT_EQ(Generate(Star5Outline, r, {}, 1, 1), Generate(Star5Outline, r, {}, 0, 1));
}

TEST(StarOutline, ManyPointedStarsTruncateAndReflectTheFirstQuarter) {
    const RECT r{0, 0, 1000, 600};
    // An adjustment of 0.5 leaves no inner radius, so every odd point falls on the centre while
    // the even ones stay on the tips.
    const PointList centre = Generate(Star8Outline, r, {0.5f});
    ASSERT_EQ(centre.size(), 16u);
    for (size_t k = 1; k < 16; k += 2) EXPECT_EQ(centre[k], (POINT{500, 300})) << k;
    EXPECT_EQ(centre[0], (POINT{500, 0}));
    EXPECT_EQ(centre[4], (POINT{1000, 300}));
    EXPECT_EQ(centre[2], (POINT{853, 87}));  // trunc(500 + 500 sin 45), trunc(300 - 300 cos 45)
    // Without an inset the inner corners lie on the ellipse: a 16-gon.
    for (const POINT& p : Generate(Star8Outline, r, {0.0f})) {
        const double e = std::pow((p.x - 500) / 500.0, 2) + std::pow((p.y - 300) / 300.0, 2);
        // Coordinates are cut to whole units, which near the top of a half-height of 300 shifts
        // the ellipse equation by up to about 0.007.
        EXPECT_NEAR(e, 1.0, 0.01);
    }
    const Generator stars[] = {Star16Outline, Star24Outline, Star32Outline};
    // A star has two points for each tip, one outer and one inner.
    const size_t counts[] = {32, 48, 64};
    for (int i = 0; i < 3; ++i) {
        // The odd size 101 has its centre at 50 after integer division, so mirrored points add up
        // to 100 and not to 101.
        const PointList pts = Generate(stars[i], RECT{0, 0, 101, 101}, {0.2f});
        ASSERT_EQ(pts.size(), counts[i]);
        // The left half is the integer reflection of the right about the lower centre.
        for (size_t k = 1; k < counts[i] / 4; ++k) EXPECT_EQ(pts[counts[i] - k].x, 100 - pts[k].x);
    }
}

TEST(StarOutline, LightningAndExplosionsMirrorByComplementConstants) {
    const PointList bolt = Generate(LightningBoltOutline, RECT{0, 0, 1000, 1000}, {}, 1, 0);
    ASSERT_EQ(bolt.size(), 11u);
    // With a width of 1000 the coordinates read as thousandths of the box, here 0.618 from the
    // left after mirroring.
    EXPECT_EQ(bolt[0], (POINT{618, 0}));
    EXPECT_EQ(bolt[5], (POINT{0, 1000}));
    const PointList boom = Generate(Explosion1Outline, RECT{101, 201, 10102, 6202}, {});
    ASSERT_EQ(boom.size(), 24u);
    EXPECT_EQ(boom[3], (POINT{5101, 1808}));
    // The box is 10001 wide, and half of it is cut to 5000, so x is 5101. Mirroring the finished
    // coordinate would give 101 + 10102 - 5101 = 5102; mirroring the fraction 0.5 before it is
    // multiplied keeps 5101.
    EXPECT_EQ(Generate(Explosion1Outline, RECT{101, 201, 10102, 6202}, {}, 1, 0)[3].x, 5101);
    const PointList boom2 = Generate(Explosion2Outline, RECT{0, 0, 10000, 10000}, {}, 0, 1);
    ASSERT_EQ(boom2.size(), 28u);
    // The vertical mirror puts the first point on the bottom edge.
    EXPECT_EQ(boom2[0], (POINT{6850, 10000}));
    EXPECT_EQ(boom2[8], (POINT{8750, 2813}));
}

}  // namespace
