// The 16 binary and 256 ternary raster operations against their boolean definitions.
#include "gdi_fixture.h"

namespace {

// Pattern, source and destination bytes that walk all eight combinations across a byte:
// the result byte of a ternary operation is then its own index.
constexpr uint32_t kPattern = 0xF0F00F, kSource = 0xCCCC33, kDest = 0xAAAA55;

uint32_t ExpectedRop3(uint8_t index, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        int n = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        out |= uint32_t((index >> n) & 1) << bit;
    }
    return out;
}

uint32_t ExpectedRop2(int code, uint32_t p, uint32_t d) {
    uint32_t out = 0;
    for (int bit = 0; bit < 24; ++bit) {
        int n = (((p >> bit) & 1) << 1) | ((d >> bit) & 1);
        out |= uint32_t(((code - 1) >> n) & 1) << bit;
    }
    return out;
}

COLORREF Color(uint32_t pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

TEST(RasterOps, EveryTernaryCodeFollowsItsDefinition) {
    DibCanvas dst(4, 1), src(4, 1);
    src.Fill(kSource);
    HBRUSH brush = CreateSolidBrush(Color(kPattern));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    for (int index = 0; index < 256; ++index) {
        dst.Fill(kDest);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, DWORD(index) << 16));
        EXPECT_EQ(dst.Rgb(2, 0), ExpectedRop3(uint8_t(index), kPattern, kSource, kDest)) << "index " << index;
    }
    EXPECT_EQ(ExpectedRop3(0xCC, kPattern, kSource, kDest), kSource);
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}

TEST(RasterOps, NamedTernaryCodesMatchTheirMeaning) {
    struct Case {
        DWORD rop;
        uint32_t expected;
    } cases[] = {
        {SRCCOPY, kSource},           {SRCPAINT, kSource | kDest},  {SRCAND, kSource & kDest},
        {SRCINVERT, kSource ^ kDest}, {PATCOPY, kPattern},           {PATINVERT, kPattern ^ kDest},
        {DSTINVERT, ~kDest & 0xFFFFFF}, {BLACKNESS, 0},              {WHITENESS, 0xFFFFFF},
        {NOTSRCCOPY, ~kSource & 0xFFFFFF}, {MERGECOPY, kSource & kPattern},
    };
    DibCanvas dst(2, 2), src(2, 2);
    src.Fill(kSource);
    HBRUSH brush = CreateSolidBrush(Color(kPattern));
    HGDIOBJ old = SelectObject(dst.dc, brush);
    for (const Case& c : cases) {
        dst.Fill(kDest);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 2, 2, src.dc, 0, 0, c.rop));
        EXPECT_EQ(dst.Rgb(1, 1), c.expected) << std::hex << c.rop;
    }
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}

TEST(RasterOps, EveryMixModeFollowsItsDefinition) {
    DibCanvas dst(8, 3);
    HPEN pen = CreatePen(PS_SOLID, 1, Color(kPattern));
    HGDIOBJ old = SelectObject(dst.dc, pen);
    for (int code = R2_BLACK; code <= R2_WHITE; ++code) {
        dst.Fill(kDest);
        SetROP2(dst.dc, code);
        MoveToEx(dst.dc, 0, 1, nullptr);
        LineTo(dst.dc, 8, 1);
        EXPECT_EQ(dst.Rgb(4, 1), ExpectedRop2(code, kPattern, kDest)) << "mix " << code;
        EXPECT_EQ(dst.Rgb(4, 0), kDest) << "mix " << code;
    }
    SelectObject(dst.dc, old);
    DeleteObject(pen);
}

TEST(RasterOps, PatBltRefusesCodesThatReadASource) {
    DibCanvas dst(2, 2);
    EXPECT_FALSE(PatBlt(dst.dc, 0, 0, 2, 2, SRCCOPY));
    EXPECT_TRUE(PatBlt(dst.dc, 0, 0, 2, 2, WHITENESS));
    EXPECT_EQ(dst.Rgb(0, 0), 0xFFFFFFu);
}

}  // namespace
