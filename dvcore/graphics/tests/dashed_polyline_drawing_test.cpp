#include "dashed_polyline_drawing.h"

#include <gtest/gtest.h>

namespace {

// A small white 32-bpp canvas in a memory device context.
class DashCanvas : public ::testing::Test {
protected:
    static constexpr int kWidth = 64, kHeight = 16;

    void SetUp() override {
        dc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kWidth;
        info.bmiHeader.biHeight = -kHeight;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap_, nullptr);
        old_ = SelectObject(dc_, bitmap_);
        PatBlt(dc_, 0, 0, kWidth, kHeight, WHITENESS);
    }

    void TearDown() override {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }

    bool Inked(int x, int y) { return GetPixel(dc_, x, y) != RGB(255, 255, 255); }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

TEST_F(DashCanvas, DrawsTheDashesOnTheDevice) {
    const POINT pts[] = {{0, 8}, {40, 8}};
    const int pattern[] = {10, 5};
    EXPECT_EQ(DrawDashedPolyline(pts, 2, pattern, 2, 0, 0, &dc_), 1);
    for (int x : {2, 8, 17, 23, 32, 38}) EXPECT_TRUE(Inked(x, 8)) << x;
    for (int x : {12, 13, 27, 28, 45}) EXPECT_FALSE(Inked(x, 8)) << x;
}

TEST_F(DashCanvas, DotsModeDrawsFilledCirclesOnly) {
    SelectObject(dc_, GetStockObject(BLACK_BRUSH));
    const POINT pts[] = {{4, 8}, {44, 8}};
    const int pattern[] = {6, 14};
    EXPECT_EQ(DashPolyline(pts, 2, pattern, 2, 1, 0, &dc_), 1);
    for (int x : {4, 24, 44}) EXPECT_TRUE(Inked(x, 8)) << x;
    for (int x : {12, 14, 34}) EXPECT_FALSE(Inked(x, 8)) << x;
}

}  // namespace
