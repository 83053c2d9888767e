/*
 * Checks image lists by drawing them into 32-bit DIB sections and reading single pixels back.
 * PaintStrip fills a strip bitmap with 4x3 images whose colours tell them apart, the strip is
 * added to a list, and ImageList_Draw copies one image to a target through a memory DC.
 * Transparency is tested with a key colour, with a separate mask bitmap and with no mask. Pixels
 * are compared after GdiFlush, because they are read straight from memory and GDI may still hold
 * back drawing.
 */
#include <windows.h>
#include <win32/image_list.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A top-down 32-bit DIB section and its pixels (0x00RRGGBB).
struct ImageListDib {
    HBITMAP bitmap = nullptr;
    // Points into memory that belongs to the bitmap, so it is valid only until the destructor
    // deletes it.
    uint32_t* bits = nullptr;
    int width = 0;
    ImageListDib(int w, int h, uint32_t fill) : width(w) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = w;
        // A negative height puts row 0 at the top, which At relies on; at 32 bits a pixel the rows
        // need no padding, so pixel (x, y) is bits[y * width + x].
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        for (int i = 0; i < w * h; ++i) {
            bits[i] = fill;
        }
    }
    ~ImageListDib() { DeleteObject(bitmap); }
    uint32_t& At(int x, int y) { return bits[y * width + x]; }
};

// DIB pixels are 0xRRGGBB while RGB() puts red in the low byte; magenta reads the same in both
// orders, so it matches the RGB(255, 0, 255) key.
constexpr uint32_t kIlMagenta = 0xFF00FF;
constexpr uint32_t kIlTarget = 0x102030;

// 4x3 images side by side, as many as the strip holds (at most three): image i is filled with colour i, its top-left pixel magenta.
void PaintStrip(ImageListDib& strip) {
    const uint32_t colours[] = {0x0000AA, 0x00BB00, 0xCC0000};
    for (int i = 0; i < strip.width / 4; ++i) {
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                strip.At(i * 4 + x, y) = colours[i];
            }
        }
        strip.At(i * 4, 0) = kIlMagenta;
    }
}

TEST(ImageListTest, MaskedColourIsTransparentAndTheIndexPicksTheImage) {
    HIMAGELIST list = ImageList_Create(4, 3, ILC_COLOR24 | ILC_MASK, 3, 0);
    ASSERT_NE(list, nullptr);
    ImageListDib strip(12, 3, 0);
    PaintStrip(strip);
    // The result is the index of the first image added, and the strip splits into 12 / 4 = 3
    // images.
    EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 3);

    ImageListDib target(10, 6, kIlTarget);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target.bitmap);
    // Image 1 at (2, 1) covers x 2 to 5 and y 1 to 3, so its magenta corner falls on (2, 1).
    ASSERT_TRUE(ImageList_Draw(list, 1, dc, 2, 1, ILD_TRANSPARENT));
    GdiFlush();
    EXPECT_EQ(target.At(2, 1) & 0xFFFFFF, kIlTarget);  // masked: left as it was
    EXPECT_EQ(target.At(3, 1) & 0xFFFFFF, 0x00BB00u);
    EXPECT_EQ(target.At(5, 3) & 0xFFFFFF, 0x00BB00u);  // last pixel of the image
    EXPECT_EQ(target.At(6, 3) & 0xFFFFFF, kIlTarget);  // just right of it
    EXPECT_EQ(target.At(5, 4) & 0xFFFFFF, kIlTarget);  // just below it
    EXPECT_EQ(target.At(1, 1) & 0xFFFFFF, kIlTarget);

    // A background colour shows under the mask in normal drawing only.
    ImageList_SetBkColor(list, RGB(1, 2, 3));
    ASSERT_TRUE(ImageList_Draw(list, 2, dc, 0, 0, ILD_TRANSPARENT));
    GdiFlush();
    EXPECT_EQ(target.At(0, 0) & 0xFFFFFF, kIlTarget);
    EXPECT_EQ(target.At(1, 0) & 0xFFFFFF, 0xCC0000u);
    // The corner still holds the target colour from the draw before, until the background fills
    // it: RGB(1, 2, 3) reads back as 0x010203.
    ASSERT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
    GdiFlush();
    EXPECT_EQ(target.At(0, 0) & 0xFFFFFF, 0x010203u);
    EXPECT_EQ(target.At(1, 0) & 0xFFFFFF, 0x0000AAu);

    // The bitmap has to leave the DC before the target's destructor runs, since a bitmap still
    // selected into a DC can't be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(ImageList_Destroy(list));
}

TEST(ImageListTest, MaskBitmapAndListWithoutMask) {
    ImageListDib strip(8, 3, 0);
    PaintStrip(strip);  // only the first two images fit
    ImageListDib mask(8, 3, 0);
    // White in the mask means transparent, black means drawn.
    mask.At(5, 2) = 0xFFFFFF;  // image 1, bottom row, second pixel

    HIMAGELIST masked = ImageList_Create(4, 3, ILC_COLOR24 | ILC_MASK, 1, 1);
    HIMAGELIST plain = ImageList_Create(4, 3, ILC_COLOR24, 1, 1);
    // The list starts with room for one image, so it has to grow and keep the earlier images.
    EXPECT_EQ(ImageList_Add(masked, strip.bitmap, mask.bitmap), 0);
    EXPECT_EQ(ImageList_Add(masked, strip.bitmap, mask.bitmap), 2);  // appended after the first two
    EXPECT_EQ(ImageList_GetImageCount(masked), 4);
    EXPECT_EQ(ImageList_AddMasked(plain, strip.bitmap, RGB(255, 0, 255)), 0);

    ImageListDib target(4, 3, kIlTarget);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, target.bitmap);
    // Index 3 is the second image of the second add, so its masked pixel at strip x 5 lands on
    // target x 5 - 4 = 1.
    ASSERT_TRUE(ImageList_Draw(masked, 3, dc, 0, 0, ILD_NORMAL));
    GdiFlush();
    EXPECT_EQ(target.At(1, 2) & 0xFFFFFF, kIlTarget);
    EXPECT_EQ(target.At(0, 0) & 0xFFFFFF, kIlMagenta);  // the mask bitmap decides, not the colour
    // Without ILC_MASK every pixel is drawn.
    ASSERT_TRUE(ImageList_Draw(plain, 1, dc, 0, 0, ILD_TRANSPARENT));
    GdiFlush();
    EXPECT_EQ(target.At(1, 2) & 0xFFFFFF, 0x00BB00u);
    EXPECT_EQ(target.At(0, 0) & 0xFFFFFF, kIlMagenta);
    SelectObject(dc, old);
    DeleteDC(dc);
    ImageList_Destroy(masked);
    ImageList_Destroy(plain);
}

TEST(ImageListTest, BadArgumentsFailCleanly) {
    EXPECT_EQ(ImageList_Create(0, 3, ILC_MASK, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(4, -1, ILC_MASK, 1, 1), nullptr);
    EXPECT_EQ(ImageList_Create(100000, 3, ILC_MASK, 1, 1), nullptr);
    HIMAGELIST list = ImageList_Create(4, 3, ILC_MASK, 1, 1);
    ImageListDib narrow(3, 3, 0);  // narrower than one image
    ImageListDib shallow(4, 2, 0);
    EXPECT_EQ(ImageList_AddMasked(list, narrow.bitmap, 0), -1);
    EXPECT_EQ(ImageList_AddMasked(list, shallow.bitmap, 0), -1);
    EXPECT_EQ(ImageList_AddMasked(list, nullptr, 0), -1);
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    ImageListDib target(4, 4, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_FALSE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
    ImageListDib one(4, 3, 0);
    // Index 0 shows that the refused adds used up no slots.
    ASSERT_EQ(ImageList_AddMasked(list, one.bitmap, 0), 0);
    EXPECT_TRUE(ImageList_Draw(list, 0, dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, 1, dc, 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, -1, dc, 0, 0, ILD_NORMAL));
    DeleteDC(dc);
    EXPECT_TRUE(ImageList_Destroy(list));
    // A destroyed or made-up handle is refused, not followed.
    EXPECT_FALSE(ImageList_Destroy(list));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
    EXPECT_EQ(ImageList_Add(list, one.bitmap, nullptr), -1);
}

}  // namespace
