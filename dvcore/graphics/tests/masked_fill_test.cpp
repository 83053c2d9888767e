/*
 * Fills areas with a partly transparent colour and checks the resulting pixels, first through
 * DrawMaskedFill with its dithered, blended, masked-transfer and automatic methods, then through
 * BlendRegionPixels. The first group shares a fixture whose white canvas and full-size region are
 * made anew for each test; tests that paint repeatedly whiten the canvas themselves. The second
 * group uses BlendPicture, which holds the same starting pixels in three kinds of bitmap, so that
 * one expected result can be compared across them. Transparency runs from 0, opaque, to 1, which
 * leaves the picture alone.
 */
#include "masked_fill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"

namespace {

// A 32 x 32 white surface with top-down 32-bit pixels.
class SurfaceMaskedFill : public ::testing::Test {
protected:
    void SetUp() override {
        canvas.Clear();
        region = CreateRectRgn(0, 0, kSize, kSize);
    }
    void TearDown() override { DeleteObject(region); }
    // Flushes GDI's batch first, as the pixels are read straight from memory, and masks off the
    // unused fourth byte.
    DWORD At(int x, int y) {
        GdiFlush();
        return pixels[y * kSize + x] & 0xFFFFFF;
    }
    // Counts exact matches in the 8 x 8 block whose top-left corner is (cx, cy). The block must
    // lie inside the canvas, as nothing checks the bounds.
    int CountInCell(int cx, int cy, DWORD value) {
        int n = 0;
        for (int y = cy; y < cy + 8; ++y)
            for (int x = cx; x < cx + 8; ++x)
                n += At(x, y) == value;
        return n;
    }
    static constexpr int kSize = 32;
    MemoryCanvas canvas{kSize, kSize};
    HDC dc = canvas.Dc();
    HRGN region = nullptr;
    const DWORD* pixels = reinterpret_cast<const DWORD*>(canvas.Bits());
};

constexpr DWORD kBlack = 0x000000, kWhite = 0xFFFFFF;

// Half transparency is 32 of 64 levels. The phase matters too: the pixel at the area's top-left
// corner is coloured.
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
    // A second cell further on shows that the pattern repeats across the area.
    EXPECT_EQ(CountInCell(8, 16, kBlack), 48);
    // Below 1/128 nothing is painted, yet the call succeeds.
    PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.007f, kMaskedFillDithered), 1);
    EXPECT_EQ(CountInCell(0, 0, kWhite), 64);
}

// A clear bit is a pixel left alone, and their number equals the level: for level 3, 0x77 has two
// and 0x7F one.
TEST_F(SurfaceMaskedFill, DitheredRowsColourTheirWhitePixelsLeftmostAtTheHighBit) {
    // Coverage rows bottom row first; a row's high bit is its leftmost pixel, and the cell is
    // laid from the area's top-left corner. Level n comes from a transparency of n / 64.
    struct Case {
        int level;
        BYTE rows[8];
    } cases[] = {
        {3, {0x77, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
        {10, {0x5D, 0xFF, 0x77, 0xFF, 0xD5, 0xFF, 0x77, 0xFF}},
        {17, {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFE}},
        {29, {0x55, 0xAA, 0x57, 0xAA, 0x55, 0xAA, 0x77, 0xAA}},
        // 40 is the complement of 24 (55 BB 55 EE ...).
        {40, {0xAA, 0x44, 0xAA, 0x11, 0xAA, 0x44, 0xAA, 0x11}},
    };
    // Neither the corner nor the size is a multiple of 8, so a pattern laid from the canvas
    // origin, or one that goes wrong in the cut cells at the right and bottom, would fail.
    const int left = 3, top = 5, width = 19, height = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        EXPECT_EQ(DrawMaskedFill(dc, region, left, top, width, height, RGB(0, 0, 0), float(c.level) / 64,
                                 kMaskedFillDithered),
                  1);
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool inside = x >= left && x < left + width && y >= top && y < top + height;
                // Row 0 of the cell is rows[7] and column 0 is bit 7. For level 3, pixel (3, 8) is
                // cell row 3, so it reads rows[4] = 0x7F, whose high bit is clear: it stays white.
                // Testing inside first keeps negative offsets from indexing the table.
                const bool coloured = inside && ((c.rows[7 - (y - top) % 8] >> (7 - (x - left) % 8)) & 1) != 0;
                // The counter rises for each mismatch, but only the first one is reported by
                // position.
                if (At(x, y) != (coloured ? kBlack : kWhite) && wrong++ == 0)
                    ADD_FAILURE() << "first wrong pixel at " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(SurfaceMaskedFill, ATransparencyOutsideItsRangeIsTakenAtItsNearerEnd) {
    // As a damaged fill record can give (a stored percentage above 100): above 1 leaves the
    // picture as it is, whatever the method and picture; below 0 is opaque, which the
    // blend and the masked transfer paint in the plain colour and the dithered method, as
    // for 0, leaves to the fill engine.
    HDC device = CreateCompatibleDC(nullptr);
    // Made compatible with the canvas DC, because a new memory DC holds a monochrome bitmap and a
    // bitmap compatible with that would be monochrome as well.
    HBITMAP plain = CreateCompatibleBitmap(dc, kSize, kSize);
    HGDIOBJ previous = SelectObject(device, plain);
    for (BYTE method : {kMaskedFillDithered, kMaskedFillBlended, kMaskedFillMaskBlt}) {
        for (HDC target : {dc, device}) {
            SCOPED_TRACE(int(method));
            // For the dithered method an opaque fill paints nothing here and the call still
            // returns 1, so white is expected.
            const DWORD opaque = method == kMaskedFillDithered ? kWhite : DWORD(0x102030);
            for (auto [transparency, want] : {std::pair{1.5f, kWhite}, {-0.5f, opaque}}) {
                PatBlt(target, 0, 0, kSize, kSize, WHITENESS);
                EXPECT_EQ(DrawMaskedFill(target, region, 0, 0, kSize, kSize, RGB(0x10, 0x20, 0x30), transparency, method),
                          1);
                int wrong = 0;
                for (int y = 0; y < kSize; ++y)
                    for (int x = 0; x < kSize; ++x) {
                        // GetPixel reads both targets alike. A COLORREF keeps red in its low byte,
                        // so the channels are repacked as 0xRRGGBB to compare with want.
                        const COLORREF c = GetPixel(target, x, y);
                        wrong += (DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c)) != want;
                    }
                EXPECT_EQ(wrong, 0) << transparency << (target == dc ? " in a DIB section" : " in a device bitmap");
            }
        }
    }
    // The bitmap must be out of the DC before it can be deleted.
    SelectObject(device, previous);
    DeleteObject(plain);
    DeleteDC(device);
}

// At 0.5, green and blue go from 255 towards 0 and land on 127.5, cut to 0x7F. Red is 255 in both
// colours, so it must come back as exactly 255 with no rounding loss.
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

// Only the number of coloured pixels is checked, not their places: 64 x (1 - 0.5) = 32 and 64 x (1
// - 0.25) = 48.
TEST_F(SurfaceMaskedFill, MaskedTransferPaintsItsShareOfEachCell) {
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.5f, kMaskedFillMaskBlt), 1);
    EXPECT_EQ(CountInCell(0, 0, kBlack), 32);
    EXPECT_EQ(CountInCell(16, 8, kBlack), 32);
    PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.25f, kMaskedFillMaskBlt), 1);
    EXPECT_EQ(CountInCell(0, 0, kBlack), 48);
}

// The automatic method takes the dither on the old Windows family and the masked transfer
// on the NT family; at 0.09 the two differ (the dither rounds to level 6 and colours 58
// pixels of a cell, the transfer truncates to 5 and colours 59).
TEST_F(SurfaceMaskedFill, AutomaticMethodFollowsTheWindowsFamily) {
    // Whitens the canvas, paints and returns a copy of all its pixels. The last picture stays on
    // the canvas, which the cell count at the end of the loop relies on.
    const auto picture = [&](BYTE method) {
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        EXPECT_EQ(DrawMaskedFill(dc, region, 2, 3, 27, 25, RGB(0, 0, 0), 0.09f, method), 1);
        std::vector<DWORD> out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                out.push_back(At(x, y));
        return out;
    };
    const std::vector<DWORD> dithered = picture(kMaskedFillDithered), transfer = picture(kMaskedFillMaskBlt);
    // If the two methods gave the same picture, the comparisons below could not tell which one was
    // chosen.
    ASSERT_NE(dithered, transfer);
    struct Case {
        const char* version;
        const std::vector<DWORD>& expected;
        int colouredInCell;
    } cases[] = {{"9x:4.10.2222", dithered, 58}, {"9x:4.90", dithered, 58}, {"nt:5.1.2600", transfer, 59},
                 {"nt:4.0", transfer, 59}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The variable is changed between calls in one process, so the family has to be looked up
        // anew on each call. It is unset straight after the fill, so that later tests do not
        // inherit it.
        setenv("PD_WINDOWS_VERSION", c.version, 1);
        const std::vector<DWORD> automatic = picture(kMaskedFillAuto);
        unsetenv("PD_WINDOWS_VERSION");
        EXPECT_TRUE(automatic == c.expected);
        // Counted from the area's own corner (2, 3), so the block is one whole pattern cell.
        EXPECT_EQ(CountInCell(2, 3, kBlack), c.colouredInCell);
    }
}

// The region ends at x = 16 while the area covers the full canvas. Cells on both sides of that
// edge are checked, with a loose bound inside because the methods colour different pixels.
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
    // A mode other than the default, so that a change of mapping mode left behind by the refused
    // call would show.
    SetMapMode(dc, MM_ISOTROPIC);
    EXPECT_EQ(DrawMaskedFill(dc, region, 0, 0, kSize, kSize, RGB(0, 0, 0), 0.5f, 5), 0);
    EXPECT_EQ(GetMapMode(dc), MM_ISOTROPIC);
}

}  // namespace

namespace {

// A 40 x 30 picture of varied pixels whose fourth bytes are set, held either as a 32-bit
// DIB section (top-down or bottom-up) or as a device bitmap.
struct BlendPicture {
    static constexpr int kWidth = 40, kHeight = 30;
    enum Kind { kTopDown, kBottomUp, kDevice };

    // Builds the bitmap, selects it and fills it with the Initial pattern. A device bitmap has no
    // memory to point at, so bits stays null, and Write and Read choose their path by that.
    explicit BlendPicture(Kind kind) {
        dc = CreateCompatibleDC(nullptr);
        if (kind == kDevice) {
            bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        } else {
            BITMAPINFO info{};
            // A negative height makes the DIB section top-down, a positive one bottom-up.
            info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, kind == kTopDown ? -kHeight : kHeight, 1, 32, BI_RGB,
                              0, 0, 0, 0, 0};
            bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
            bottomUp = kind == kBottomUp;
        }
        old = SelectObject(dc, bitmap);
        std::vector<DWORD> start(size_t(kWidth) * kHeight);
        for (size_t i = 0; i < start.size(); ++i)
            start[i] = Initial(int(i % kWidth), int(i / kWidth));
        Write(start);
    }
    // Puts the DC's first bitmap back before deleting, since a bitmap still selected cannot be
    // deleted.
    ~BlendPicture() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Gives a pixel from its position alone, so the test can recompute the picture without storing
    // it. Initial(1, 0) is 0x80250503: 37, 5 and 3 under a fourth byte of 0x80.
    static DWORD Initial(int x, int y) {
        return 0x80000000u | DWORD((x * 37 + y * 11) & 0xFF) << 16 | DWORD((x * 5 + y * 53) & 0xFF) << 8 |
               DWORD((x * y * 7 + 3) & 0xFF);
    }
    // Describes the exchange buffer as top-down, so that row 0 of the vector is the top row for a
    // device bitmap too.
    BITMAPINFO Info() const {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        return info;
    }
    // A DIB section's pixels are read and written in place, fourth bytes included.
    DWORD* Pixel(int x, int y) { return bits + size_t(bottomUp ? kHeight - 1 - y : y) * kWidth + x; }
    // Expects kWidth x kHeight pixels, top row first.
    void Write(const std::vector<DWORD>& pixels) {
        if (bits) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    *Pixel(x, y) = pixels[size_t(y) * kWidth + x];
            return;
        }
        BITMAPINFO info = Info();
        // SetDIBits requires that the bitmap is not selected into a DC, so it is taken out for the
        // call and put back afterwards.
        SelectObject(dc, old);
        SetDIBits(dc, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS);
        SelectObject(dc, bitmap);
    }
    // Returns the pixels top row first for any kind, flushing pending GDI drawing before memory is
    // touched.
    std::vector<DWORD> Read() {
        std::vector<DWORD> pixels(size_t(kWidth) * kHeight);
        GdiFlush();
        if (bits) {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    pixels[size_t(y) * kWidth + x] = *Pixel(x, y);
            return pixels;
        }
        BITMAPINFO info = Info();
        // GetDIBits has the same requirement as SetDIBits: the bitmap must be deselected while it
        // runs.
        SelectObject(dc, old);
        GetDIBits(dc, bitmap, 0, kHeight, pixels.data(), &info, DIB_RGB_COLORS);
        SelectObject(dc, bitmap);
        return pixels;
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    // Points into the DIB section's own memory, which goes away with the bitmap.
    DWORD* bits = nullptr;
    bool bottomUp = false;
};

// With the origin added, the area spans x from -3 to 27 and y from 7 to 47, of which the 40 x 30
// picture holds x 0-26 and y 7-29. The region stays in device coordinates and is not shifted by
// the origin.
TEST(BlendPixelsMasked, EveryPictureKindTakesTheSameBlendWithinTheRegion) {
    // An elliptic region (many rows of spans) and an area that runs off the picture's left
    // and bottom edges, placed through a shifted origin.
    const int x = -6, y = 9, width = 30, height = 40;
    const POINT origin{3, -2};
    const COLORREF colour = RGB(200, 30, 120);
    for (const float transparency : {0.0f, 0.3f, 0.5f, 0.999f, 1.0f}) {
        for (auto kind : {BlendPicture::kTopDown, BlendPicture::kBottomUp, BlendPicture::kDevice}) {
            SCOPED_TRACE(transparency);
            // The weights are in 1024ths and add up to 1024. For 0.3, e is 307 and f is 717, so
            // 200 over 37 gives (200 x 717 + 37 x 307) >> 10 = 151. At 0.999, f is 1, so this
            // nearly clear fill still goes through the sum.
            const int e = int(transparency * 1024 + 0.5f), f = 1024 - e;
            auto blend = [&](DWORD v, int shift, BYTE c) {
                return DWORD(((c * f + int((v >> shift) & 0xFF) * e) >> 10)) << shift;
            };
            BlendPicture picture(kind);
            HRGN region = CreateEllipticRgn(0, 4, 35, 29);
            SetViewportOrgEx(picture.dc, origin.x, origin.y, nullptr);
            EXPECT_EQ(BlendRegionPixels(picture.dc, region, x, y, width, height, colour, transparency), 1);
            SetViewportOrgEx(picture.dc, 0, 0, nullptr);
            const std::vector<DWORD> pixels = picture.Read();
            int blended = 0, wrong = 0;
            for (int py = 0; py < BlendPicture::kHeight; ++py)
                for (int px = 0; px < BlendPicture::kWidth; ++px) {
                    const DWORD before = BlendPicture::Initial(px, py);
                    const bool inside = PtInRegion(region, px, py) && px >= x + origin.x &&
                                        px < x + origin.x + width && py >= y + origin.y &&
                                        py < y + origin.y + height;
                    // Only three channels are blended, so the expected fourth byte is 0 inside the
                    // region and keeps its 0x80 outside.
                    const DWORD want = inside ? blend(before, 0, GetBValue(colour)) |
                                                    blend(before, 8, GetGValue(colour)) |
                                                    blend(before, 16, GetRValue(colour))
                                              : before;
                    const DWORD got = pixels[size_t(py) * BlendPicture::kWidth + px];
                    blended += inside;
                    // The fourth byte is compared for DIB sections only; for a device bitmap just
                    // the colour counts.
                    wrong += (got & 0xFFFFFF) != (want & 0xFFFFFF) ||
                             (kind != BlendPicture::kDevice && (got >> 24) != (want >> 24));
                    if (wrong == 1 && got != want)
                        ADD_FAILURE() << int(kind) << " at " << px << "," << py << ": " << std::hex << got << " not "
                                      << want;
                }
            EXPECT_EQ(wrong, 0) << int(kind);
            // Makes sure the region and the area really overlap, as an empty overlap would let the
            // comparison pass without testing a blend.
            EXPECT_GT(blended, 200);
            // The clip is left open as the copy through a picture leaves it.
            HRGN clip = CreateRectRgn(0, 0, 0, 0);
            // GetClipRgn returns 0 when the DC has no clip region, and it needs an existing region
            // handle to be passed in.
            EXPECT_EQ(GetClipRgn(picture.dc, clip), 0);
            DeleteObject(clip);
            DeleteObject(region);
        }
    }
}

}  // namespace
