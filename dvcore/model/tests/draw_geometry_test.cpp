#include "draw_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(ArrowHead, BaseTipAndCorners) {
    POINT out[3];
    ASSERT_TRUE(PDComputeArrowHead({0, 0}, {100, 0}, out, 20, 10));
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
    EXPECT_EQ(out[0].y, 5);
}

TEST(CurvePoints, ThirdsAndMiddle) {
    POINT out[3];
    PDComputeCurvePoints({0, 0}, {10, -10}, out);
    EXPECT_EQ(out[0].x, 0);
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
    const HitCase cases[] = {
        {50, 3, 3, true}, {50, 3, 2, false}, {50, -3, 3, true}, {104, 0, 3, false}, {103, 0, 3, true},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(PDHitTestSegment(0, 0, 100, 0, c.px, c.py, c.tolerance), c.hit) << c.px << "," << c.py;
    }
    EXPECT_FALSE(PDHitTestSegment(5, 5, 5, 5, 5, 5, 3));
    EXPECT_TRUE(PDHitTestSegment(0, 0, 100, 100, 52, 50, 2));
}

}  // namespace
