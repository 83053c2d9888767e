#include "fill_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plain_fills.h"

namespace {

// A 32 x 32 white surface with top-down 32-bit pixels read as 0xRRGGBB.
class FillSurface : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&pixels), nullptr, 0);
        old = SelectObject(dc, bitmap);
        Clear();
    }
    void TearDown() override {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void Clear() { PatBlt(dc, 0, 0, kSize, kSize, WHITENESS); }
    DWORD At(int x, int y) {
        GdiFlush();
        return pixels[y * kSize + x] & 0xFFFFFF;
    }
    bool HasClip() {
        HRGN probe = CreateRectRgn(0, 0, 0, 0);
        const int has = GetClipRgn(dc, probe);
        DeleteObject(probe);
        return has == 1;
    }
    int FillSquare(const PDFillAttr& fill, int x = 8, int y = 8, int width = 16, int height = 16) {
        return FillQuad(dc, 8, 8, 24, 24, x, y, width, height, &fill, 0, nullptr, 0, 0);
    }
    static constexpr int kSize = 32;
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    DWORD* pixels = nullptr;
};

PDFillAttr Fill(int kind) {
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kind);
    return fill;
}

TEST_F(FillSurface, KindsWithoutPaintLeaveNoClip) {
    for (int kind : {-2, 5, 8, 0, 15}) {
        EXPECT_EQ(FillSquare(Fill(kind)), 1) << kind;
        HRGN region = CreateRectRgn(0, 0, 10, 10);
        const PDFillAttr fill = Fill(kind);
        EXPECT_EQ(FillRegion(dc, region, 0, 0, 10, 10, 0, 5, 5, &fill, nullptr, 0, 0, 0), 1);
        DeleteObject(region);
        EXPECT_FALSE(HasClip());
        EXPECT_EQ(At(16, 16), 0xFFFFFFu);
    }
}

TEST_F(FillSurface, SolidFillsOpaqueAndTransparent) {
    auto fill = Fill(kFillKindSolid);
    fill.slots[3] = RGB(0, 0, 255);
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(At(8, 8), 0x0000FFu);
    EXPECT_EQ(At(23, 23), 0x0000FFu);
    EXPECT_EQ(At(24, 24), 0xFFFFFFu);
    EXPECT_EQ(At(7, 16), 0xFFFFFFu);
    EXPECT_FALSE(HasClip());
    // 70 % blue over 30 % white.
    Clear();
    fill.SetFloat(4, 0.3f);
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(At(16, 16), 0x4C4CFFu);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
}

TEST_F(FillSurface, PatternFillFollowsItsBits) {
    auto fill = Fill(kFillKindPattern);
    fill.slots[1] = 7;  // checkerboard
    fill.slots[2] = RGB(0, 0, 0);
    fill.slots[3] = RGB(255, 255, 255);
    EXPECT_EQ(FillSquare(fill), 1);
    int black = 0;
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) {
            black += At(x, y) == 0;
            ASSERT_NE(At(x, y), At(x + 1 == 24 ? x - 1 : x + 1, y)) << x << "," << y;
        }
    EXPECT_EQ(black, 128);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
    fill.slots[1] = 49;
    EXPECT_EQ(FillSquare(fill), 0);
}

// A packed 4-bit DIB whose header claims 2 colours while the rows index the full table.
std::vector<BYTE> FourBitPicture() {
    BITMAPINFOHEADER header{sizeof header, 2, 2, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
    std::vector<BYTE> dib(sizeof header + 16 * 4 + 2 * 4, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    BYTE* table = dib.data() + sizeof header;
    table[15 * 4 + 2] = 255;   // entry 15 red
    table[1 * 4 + 1] = 255;    // entry 1 green
    BYTE* rows = table + 16 * 4;
    rows[0] = 0xF1;  // bottom row: red, green
    rows[4] = 0x1F;  // top row: green, red
    return dib;
}

TEST_F(FillSurface, StretchedPictureUsesTheWholeColourTable) {
    const auto dib = FourBitPicture();
    auto fill = Fill(kFillKindPicture);
    fill.picture = {2, 2, 4, 0, uint32_t(dib.size()), dib.data(), {}};
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(At(10, 10), 0x00FF00u);  // top left: green
    EXPECT_EQ(At(21, 10), 0xFF0000u);  // top right: red
    EXPECT_EQ(At(10, 21), 0xFF0000u);
    EXPECT_EQ(At(21, 21), 0x00FF00u);
    // A block too short for its table and rows is refused.
    fill.picture.size = uint32_t(dib.size() - 1);
    EXPECT_EQ(FillSquare(fill), 0);
    EXPECT_EQ(PackedDibBitsOffset(dib.data(), dib.size()), 40u + 64u);
    EXPECT_EQ(PackedDibBitsOffset(dib.data(), 39), 0u);
}

TEST_F(FillSurface, TextureTilesTheFrame) {
    const auto dib = FourBitPicture();
    auto fill = Fill(kFillKindTexture);
    fill.picture = {2, 2, 4, 0, uint32_t(dib.size()), dib.data(), {}};
    EXPECT_EQ(FillSquare(fill), 1);
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            ASSERT_EQ(At(x, y), (x + y) % 2 == 0 ? 0x00FF00u : 0xFF0000u) << x << "," << y;
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
}

TEST_F(FillSurface, MirroredFrameFillsLikeItsNormalForm) {
    auto fill = Fill(kFillKindSolid);
    fill.slots[3] = RGB(255, 0, 0);
    EXPECT_EQ(FillSquare(fill, 24, 24, -16, -16), 1);
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    EXPECT_EQ(At(23, 23), 0xFF0000u);
}

TEST(FilteredScaling, ChoosesByAreas) {
    EXPECT_TRUE(UseFilteredScaling(100, 100, 150, 150));
    EXPECT_FALSE(UseFilteredScaling(100, 100, 200, 200));
    EXPECT_FALSE(UseFilteredScaling(800, 600, 700, 600));
    EXPECT_TRUE(UseFilteredScaling(800, 600, 600, 450));
}

TEST(ShapeRegions, RectangleRegionIsPlainOnlyWithoutAngle) {
    HDC dc = CreateCompatibleDC(nullptr);
    HRGN plain = CreateRectShapeRegion(dc, 0, 0, 10, 10, 0, nullptr);
    RECT box{};
    EXPECT_EQ(GetRgnBox(plain, &box), SIMPLEREGION);
    HRGN turned = CreateRectShapeRegion(dc, 0, 0, 10, 10, 0.5f, nullptr);
    EXPECT_NE(GetRgnBox(turned, &box), SIMPLEREGION);
    DeleteObject(plain);
    DeleteObject(turned);
    POINT one{1, 1};
    EXPECT_EQ(CreateRotatedPolygonRegion(dc, &one, 1, ALTERNATE, 0, nullptr), nullptr);
    DeleteDC(dc);
}

}  // namespace
