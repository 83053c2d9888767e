// GDI helpers: masked copies in both families, weighted blends, captures and null inputs.
#include "gdi_helpers.h"

#include <gtest/gtest.h>

namespace {

struct MemoryDc {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    MemoryDc(int w, int h, COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~MemoryDc() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(GdiHelpers, MaskedCopyIsTheSameInEveryFamilyAndBothSenses) {
    const uint16_t mask[4] = {0x00F0, 0x00F0, 0x000F, 0x000F};  // 8 x 4, rows of 16 bits, first byte first
    for (BOOL invert : {FALSE, TRUE}) {
        COLORREF seen[2][8];
        for (int k = 0; k < 2; ++k) {
            MemoryDc target(8, 4, RGB(0, 0, 255)), source(8, 4, RGB(255, 0, 0));
            RECT r{0, 0, 8, 4};
            ASSERT_TRUE(GdiMaskBlitForFamily(&target.dc, &source.dc, &r, 8, 4, mask, invert, k == 0 ? 3 : 5));
            for (int x = 0; x < 8; ++x)
                seen[k][x] = GetPixel(target.dc, x, x < 4 ? 0 : 2);
        }
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(seen[0][x], seen[1][x]) << x;
            bool set = true;  // pixels 0-3 of rows 0-1 and 4-7 of rows 2-3 are set
            EXPECT_EQ(seen[1][x], (set != bool(invert)) ? RGB(255, 0, 0) : RGB(0, 0, 255)) << invert << x;
        }
    }
    EXPECT_FALSE(GdiMaskBlit(nullptr, nullptr, nullptr, 1, 1, mask, FALSE));
}

TEST(GdiHelpers, AlphaBlendWeighsTheExistingPicture) {
    RECT r{0, 0, 2, 2};
    {
        MemoryDc target(2, 2, RGB(200, 100, 0)), source(2, 2, RGB(0, 50, 255));
        EXPECT_FALSE(GdiAlphaBlendRect(&target.dc, &source.dc, &r, 0.995f));
        EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(200, 100, 0));
        EXPECT_FALSE(GdiAlphaBlendRect(&target.dc, &source.dc, &r, 0.005f));
        EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(0, 50, 255));
    }
    MemoryDc target(2, 2, RGB(201, 100, 0)), source(2, 2, RGB(0, 51, 255));
    EXPECT_TRUE(GdiAlphaBlendRect(&target.dc, &source.dc, &r, 0.5f));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(100, 75, 127));  // means rounded down
    EXPECT_EQ(GetMapMode(target.dc), MM_TEXT);
}

TEST(GdiHelpers, CaptureRefusesInvertedRectanglesOnly) {
    MemoryDc screen(10, 10, RGB(1, 2, 3));
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    RECT inverted{5, 0, 4, 5};
    EXPECT_FALSE(GdiCopyRectToMemDC(&memory, &bitmap, &screen.dc, &inverted));
    RECT empty{3, 0, 3, 5};
    EXPECT_TRUE(GdiCopyRectToMemDC(&memory, &bitmap, &screen.dc, &empty));
    DeleteObject(bitmap);
    DeleteDC(memory);
    RECT part{2, 2, 6, 6};
    ASSERT_TRUE(GdiCopyRectToMemDC(&memory, &bitmap, &screen.dc, &part));
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(1, 2, 3));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

TEST(GdiHelpers, CopiesAndFillsWorkInDeviceUnits) {
    MemoryDc source(4, 4, RGB(9, 8, 7));
    HBITMAP copy = GdiCopyBitmap(&source.dc, source.bitmap);
    ASSERT_NE(copy, nullptr);
    HDC probe = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(probe, copy);
    EXPECT_EQ(GetPixel(probe, 3, 3), RGB(9, 8, 7));
    SelectObject(probe, old);
    DeleteDC(probe);
    DeleteObject(copy);
    EXPECT_EQ(GdiCopyBitmap(nullptr, source.bitmap), nullptr);
    SetMapMode(source.dc, MM_ANISOTROPIC);
    SetWindowExtEx(source.dc, 1, 1, nullptr);
    SetViewportExtEx(source.dc, 2, 2, nullptr);
    RECT r{0, 0, 1, 1};
    GdiFillWithColor(&source.dc, RGB(255, 0, 0), &r);
    EXPECT_EQ(GetPixel(source.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetScreenBitsPerPixel(), 32);
    POINT pts[2] = {{1, 1}, {2, 2}};
    EXPECT_TRUE(GdiLPtoDPRect(&source.dc, pts));
    EXPECT_EQ(pts[1].x, 4);
    EXPECT_FALSE(GdiLPtoDPRect(&source.dc, nullptr));
}

}  // namespace
