/*
 * Draws dashed lines into a small memory bitmap and samples pixels along them, to confirm that the
 * walked pattern really reaches the device.
 */
#include "dashed_polyline_drawing.h"

#include <gtest/gtest.h>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"

namespace {

// A small white 32-bpp canvas in a memory device context.
class DashCanvas : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 16;

    void SetUp() override {
        ASSERT_NE(canvas_.Bitmap(), nullptr);
        canvas_.Clear();
    }

    // Any colour but white counts as ink, including the error value for a point outside the
    // canvas.
    bool Inked(int x, int y) { return GetPixel(canvas_.Dc(), x, y) != RGB(255, 255, 255); }

    MemoryCanvas canvas_{kWidth, kHeight};
};

TEST_F(DashCanvas, DrawsTheDashesOnTheDevice) {
    const POINT pts[] = {{0, 8}, {40, 8}};
    // Dashes cover 0 to 10, 15 to 25 and 30 to 40; the samples avoid their ends.
    const int pattern[] = {10, 5};
    EXPECT_EQ(DrawDashedPolyline(pts, 2, pattern, 2, 0, 0, canvas_.DcAddress()), 1);
    for (int x : {2, 8, 17, 23, 32, 38}) EXPECT_TRUE(Inked(x, 8)) << x;
    for (int x : {12, 13, 27, 28, 45}) EXPECT_FALSE(Inked(x, 8)) << x;
}

TEST_F(DashCanvas, DotsModeDrawsFilledCirclesOnly) {
    // A new device context has a white brush, which would leave the dot centres looking blank.
    SelectObject(canvas_.Dc(), GetStockObject(BLACK_BRUSH));
    const POINT pts[] = {{4, 8}, {44, 8}};
    // Dots start every 20 pixels with radius 3, so the last falls on the line's end.
    const int pattern[] = {6, 14};
    EXPECT_EQ(DashPolyline(pts, 2, pattern, 2, 1, 0, canvas_.DcAddress()), 1);
    for (int x : {4, 24, 44}) EXPECT_TRUE(Inked(x, 8)) << x;
    for (int x : {12, 14, 34}) EXPECT_FALSE(Inked(x, 8)) << x;
}

}  // namespace
