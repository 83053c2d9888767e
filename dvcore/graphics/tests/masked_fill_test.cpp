#include "masked_fill.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A 32 x 32 white surface with top-down 32-bit pixels.
class SurfaceMaskedFill : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        region = CreateRectRgn(0, 0, kSize, kSize);
    }
    void TearDown() override {
        DeleteObject(region);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    DWORD At(int x, int y) {
        GdiFlush();
        return pixels[y * kSize + x] & 0xFFFFFF;
    }
    int CountInCell(int cx, int cy, DWORD value) {
        int n = 0;
        for (int y = cy; y < cy + 8; ++y)
            for (int x = cx; x < cx + 8; ++x)
                n += At(x, y) == value;
        return n;
    }
    static constexpr int kSize = 32;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    HRGN region = nullptr;
    DWORD* pixels = nullptr;
};

constexpr DWORD kBlack = 0x000000, kWhite = 0xFFFFFF;

TEST_F(SurfaceMaskedFill, DitheredHalfIsACheckerboard) {
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.5f, kMaskedFillDithered), 1);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(At(x, y), (x + y) % 2 == 0 ? kBlack : kWhite) << x << "," << y;
}

TEST_F(SurfaceMaskedFill, DitheredLevelsPaintTheWhitePixelsOfTheirPattern) {
    // Transparency 0.25 -> level 16: 48 of 64 pixels take the colour.
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.25f, kMaskedFillDithered), 1);
    EXPECT_EQ(CountInCell(0, 0, kBlack), 48);
    EXPECT_EQ(CountInCell(8, 16, kBlack), 48);
    // Below 1/128 nothing is painted, yet the call succeeds.
    PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.007f, kMaskedFillDithered), 1);
    EXPECT_EQ(CountInCell(0, 0, kWhite), 64);
}

TEST_F(SurfaceMaskedFill, BlendedMixesEveryPixel) {
    struct Case {
        float transparency;
        DWORD expected;
    } cases[] = {{0.0f, 0xFF0000}, {1.0f, kWhite}, {0.5f, 0xFF7F7F}};  // pixels read as 0xRRGGBB
    for (const Case& c : cases) {
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        // Red over white: blue and green channels blend, red stays full.
        EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(255, 0, 0), c.transparency, kMaskedFillBlended),
                  1);
        EXPECT_EQ(At(0, 0), c.expected) << c.transparency;
        EXPECT_EQ(At(31, 31), c.expected) << c.transparency;
    }
}

TEST_F(SurfaceMaskedFill, MaskedTransferPaintsItsShareOfEachCell) {
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.5f, kMaskedFillMaskBlt), 1);
    EXPECT_EQ(CountInCell(0, 0, kBlack), 32);
    EXPECT_EQ(CountInCell(16, 8, kBlack), 32);
    PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.25f, kMaskedFillMaskBlt), 1);
    EXPECT_EQ(CountInCell(0, 0, kBlack), 48);
}

TEST_F(SurfaceMaskedFill, RegionLimitsThePaintAndUnknownMethodsFail) {
    HRGN left = CreateRectRgn(0, 0, 16, kSize);
    for (BYTE method : {kMaskedFillDithered, kMaskedFillBlended, kMaskedFillMaskBlt}) {
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        EXPECT_EQ(DrawMaskedFill(dc, left, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.5f, method), 1);
        EXPECT_LT(CountInCell(8, 0, kWhite), 64) << int(method);
        EXPECT_EQ(CountInCell(16, 0, kWhite), 64) << int(method);
        EXPECT_EQ(CountInCell(24, 24, kWhite), 64) << int(method);
    }
    DeleteObject(left);
    SetMapMode(dc, MM_ISOTROPIC);
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.5f, 5), 0);
    EXPECT_EQ(GetMapMode(dc), MM_ISOTROPIC);
}

}  // namespace
