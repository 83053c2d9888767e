// Blits between DCs of every depth, stretching, masks, blending and the DIB calls.
#include "gdi_fixture.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {


TEST(Blits, DibSectionsOfEachDepthAndRowOrderStoreThePixelWhereExpected) {
    const std::vector<RGBQUAD> two{{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::vector<RGBQUAD> grey(256);
    for (int i = 0; i < 256; ++i)
        grey[size_t(i)] = RGBQUAD{BYTE(i), BYTE(i), BYTE(i), 0};
    struct Case {
        int bpp;
        bool top_down;
    } cases[] = {{1, true}, {1, false}, {8, true}, {8, false}, {24, true}, {24, false}, {32, true}, {32, false}};
    for (const Case& k : cases) {
        DibCanvas c(9, 3, k.bpp, k.top_down, k.bpp == 1 ? two : k.bpp == 8 ? grey : std::vector<RGBQUAD>{});
        ASSERT_NE(c.bitmap, nullptr);
        PatBlt(c.dc, 0, 0, 9, 3, BLACKNESS);
        SetPixel(c.dc, 8, 0, RGB(255, 255, 255));
        const uint8_t* top = c.RowBytes(0);
        switch (k.bpp) {
        case 1: EXPECT_EQ(top[1], 0x80) << k.top_down; break;
        case 8: EXPECT_EQ(top[8], 255) << k.top_down; break;
        case 24: EXPECT_EQ(top[24], 255) << k.top_down; break;
        case 32: EXPECT_EQ(top[32], 255) << k.top_down; break;
        }
        EXPECT_EQ(c.RowBytes(1)[0], 0) << k.bpp;
        EXPECT_EQ(GetPixel(c.dc, 8, 0), RGB(255, 255, 255)) << k.bpp;
        EXPECT_EQ(GetPixel(c.dc, 7, 0), RGB(0, 0, 0)) << k.bpp;
        DIBSECTION ds{};
        EXPECT_EQ(GetObjectA(c.bitmap, sizeof ds, &ds), int(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmBits, c.bits);
        EXPECT_EQ(ds.dsBmih.biHeight, k.top_down ? -3 : 3);
    }
}

TEST(Blits, MonochromeConversionsUseTextAndBackgroundColours) {
    DibCanvas colour(4, 1);
    HDC mono_dc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateCompatibleBitmap(mono_dc, 4, 1);  // a new memory DC makes monochrome bitmaps
    BITMAP bm;
    GetObjectA(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    HGDIOBJ old = SelectObject(mono_dc, mono);
    colour.At(0, 0) = kRed;
    colour.At(1, 0) = kGreen;
    colour.At(2, 0) = kRed;
    colour.At(3, 0) = kBlue;
    SetBkColor(colour.dc, RGB(255, 0, 0));
    BitBlt(mono_dc, 0, 0, 4, 1, colour.dc, 0, 0, SRCCOPY);  // background colour -> 1 (white)
    EXPECT_EQ(GetPixel(mono_dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(mono_dc, 1, 0), RGB(0, 0, 0));
    SetTextColor(colour.dc, RGB(0, 0, 255));
    SetBkColor(colour.dc, RGB(0, 255, 0));
    BitBlt(colour.dc, 0, 0, 4, 1, mono_dc, 0, 0, SRCCOPY);  // 0 -> text colour, 1 -> background
    EXPECT_EQ(colour.Rgb(0, 0), kGreen);
    EXPECT_EQ(colour.Rgb(1, 0), kBlue);
    SelectObject(mono_dc, old);
    DeleteObject(mono);
    DeleteDC(mono_dc);
}

TEST(Blits, StretchBltScalesMirrorsAndHalftones) {
    DibCanvas src(2, 1), dst(4, 2);
    src.At(0, 0) = kRed;
    src.At(1, 0) = kBlue;
    StretchBlt(dst.dc, 0, 0, 4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(dst.Rgb(0, 0), kRed);
    EXPECT_EQ(dst.Rgb(1, 1), kRed);
    EXPECT_EQ(dst.Rgb(2, 0), kBlue);
    StretchBlt(dst.dc, 3, 0, -4, 2, src.dc, 0, 0, 2, 1, SRCCOPY);  // mirrored
    EXPECT_EQ(dst.Rgb(0, 0), kBlue);
    EXPECT_EQ(dst.Rgb(3, 0), kRed);
    DibCanvas one(1, 1);
    SetStretchBltMode(one.dc, HALFTONE);
    StretchBlt(one.dc, 0, 0, 1, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    EXPECT_EQ(one.Rgb(0, 0), 0x800080u);  // the mean of red and blue
}

// The box an output pixel covers along one axis: from the pixel's start to its end rounded up,
// at least one source pixel; a mirrored axis counts from the other end.
std::pair<int, int> Box(int i, int n, int src, bool mirror) {
    const int64_t k = mirror ? n - 1 - i : i;
    const int a = int(k * src / n);
    return {a, std::min(src, std::max(a + 1, int(((k + 1) * src + n - 1) / n)))};
}

// HALFTONE shrinking against a box filter written here: each channel (the fourth byte too)
// the rounded mean of the covered source pixels, pixels outside the source counting as zero.
TEST(Blits, HalftoneShrinkIsTheRoundedMeanOfEachCoveredBox) {
    struct Case {
        int sx, sy, sw, sh;  // source rectangle in a 64x48 bitmap
        int dx, dy, dw, dh;  // destination (negative extent mirrors)
        const char* what;
    } cases[] = {
        {0, 0, 64, 48, 0, 0, 32, 24, "exact halves"},
        {3, 5, 61, 37, 1, 2, 23, 17, "uneven ratio"},
        {0, 0, 64, 48, 30, 0, -29, 11, "mirrored across"},
        {2, 1, 60, 45, 0, 20, 3, -2, "boxes of more than 256 pixels"},
        {0, 0, 64, 48, 0, 0, 40, 48, "one axis only"},
        {-4, 40, 30, 16, 0, 0, 9, 5, "source partly outside its bitmap"},
        {0, 0, 36, 48, 0, 0, 36, 13, "rows only"},
        {0, 0, 63, 48, 0, 0, 21, 16, "thirds"},
        {0, 0, 64, 48, 0, 0, 16, 12, "quarters"},
        {0, 0, 64, 48, 0, 0, 32, 24, "halves under a clip"},
    };
    std::mt19937 rng(2);
    DibCanvas src(64, 48);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            src.At(x, y) = rng();
    for (const Case& c : cases) {
        DibCanvas dst(36, 26);
        dst.Fill(0x123456);
        SetStretchBltMode(dst.dc, HALFTONE);
        // The clip starts the spans inside the rows of boxes.
        const bool clipped = std::string(c.what).find("clip") != std::string::npos;
        const RECT clip{5, 3, 20, 15};
        HRGN region = CreateRectRgn(clip.left, clip.top, clip.right, clip.bottom);
        if (clipped)
            SelectClipRgn(dst.dc, region);
        ASSERT_TRUE(StretchBlt(dst.dc, c.dx, c.dy, c.dw, c.dh, src.dc, c.sx, c.sy, c.sw, c.sh, SRCCOPY)) << c.what;
        SelectClipRgn(dst.dc, nullptr);
        DeleteObject(region);
        const int w = std::abs(c.dw), h = std::abs(c.dh);
        const int left = c.dw < 0 ? c.dx + c.dw + 1 : c.dx, top = c.dh < 0 ? c.dy + c.dh + 1 : c.dy;
        for (int y = 0; y < dst.height; ++y)
            for (int x = 0; x < dst.width; ++x) {
                const int i = x - left, j = y - top;
                const bool cut = clipped && (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom);
                if (i < 0 || j < 0 || i >= w || j >= h || cut) {
                    ASSERT_EQ(dst.At(x, y), 0x123456u) << c.what << " at " << x << "," << y;
                    continue;
                }
                auto [xa, xb] = Box(i, w, c.sw, c.dw < 0);
                auto [ya, yb] = Box(j, h, c.sh, c.dh < 0);
                uint64_t sum[4] = {}, n = 0;
                for (int v = ya; v < yb; ++v)
                    for (int u = xa; u < xb; ++u, ++n) {
                        const int px = c.sx + u, py = c.sy + v;
                        const uint32_t p = px >= 0 && py >= 0 && px < 64 && py < 48 ? src.At(px, py) : 0;
                        for (int ch = 0; ch < 4; ++ch)
                            sum[ch] += (p >> (8 * ch)) & 0xFF;
                    }
                uint32_t want = 0;
                for (int ch = 0; ch < 4; ++ch)
                    want |= uint32_t((sum[ch] + n / 2) / n) << (8 * ch);
                ASSERT_EQ(dst.At(x, y), want) << c.what << " at " << x << "," << y;
            }
    }
}

// The other modes when shrinking: nearest pixel, and the AND or OR of the covered box.
TEST(Blits, ShrinkingInTheOtherModesPicksOrCombinesPixels) {
    std::mt19937 rng(9);
    DibCanvas src(30, 20);
    for (int y = 0; y < src.height; ++y)
        for (int x = 0; x < src.width; ++x)
            src.At(x, y) = rng();
    for (int mode : {COLORONCOLOR, BLACKONWHITE, WHITEONBLACK}) {
        DibCanvas dst(7, 6);
        SetStretchBltMode(dst.dc, mode);
        ASSERT_TRUE(StretchBlt(dst.dc, 6, 0, -7, 6, src.dc, 1, 2, 29, 18, SRCCOPY));
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 7; ++i) {
                uint32_t want;
                if (mode == COLORONCOLOR) {
                    const int k = 6 - i;
                    want = src.At(1 + int((int64_t(k) * 2 + 1) * 29 / 14), 2 + int((int64_t(j) * 2 + 1) * 18 / 12));
                } else {
                    auto [xa, xb] = Box(i, 7, 29, true);
                    auto [ya, yb] = Box(j, 6, 18, false);
                    want = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0;
                    for (int v = ya; v < yb; ++v)
                        for (int u = xa; u < xb; ++u)
                            want = mode == BLACKONWHITE ? want & src.At(1 + u, 2 + v) : want | src.At(1 + u, 2 + v);
                }
                ASSERT_EQ(dst.At(i, j), want) << "mode " << mode << " at " << i << "," << j;
            }
    }
}

TEST(Blits, MaskBltChoosesTheOperationByMaskBit) {
    DibCanvas src(8, 1), dst(8, 1);
    src.Fill(kRed);
    dst.Fill(kWhite);
    const uint16_t mask_bits[1] = {0x00F0};  // first word of the row: pixels 0-3 set
    HBITMAP mask = CreateBitmap(8, 1, 1, 1, mask_bits);
    ASSERT_TRUE(MaskBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
    EXPECT_EQ(dst.Rgb(0, 0), kRed);
    EXPECT_EQ(dst.Rgb(3, 0), kRed);
    EXPECT_EQ(dst.Rgb(4, 0), kWhite);
    EXPECT_FALSE(MaskBlt(dst.dc, 0, 0, 8, 1, src.dc, 0, 0, mask, 4, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
    DeleteObject(mask);
}

TEST(Blits, AlphaBlendWeighsConstantAndPerPixelAlpha) {
    DibCanvas src(2, 1), dst(2, 1);
    dst.Fill(0x0000FF);
    src.At(0, 0) = 0xFFFF0000;  // opaque red
    src.At(1, 0) = 0x00000000;  // fully transparent
    BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, half));
    EXPECT_EQ(dst.Rgb(0, 0), 0x80007Fu);
    dst.Fill(0x0000FF);
    BLENDFUNCTION per_pixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, per_pixel));
    EXPECT_EQ(dst.Rgb(0, 0), kRed);
    EXPECT_EQ(dst.Rgb(1, 0), kBlue);
    EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 2, 1, src.dc, 1, 0, 2, 1, half));  // source out of range
}

TEST(Blits, TransparentBltSkipsTheKeyColour) {
    DibCanvas src(2, 1), dst(2, 1);
    dst.Fill(kWhite);
    src.At(0, 0) = kGreen;
    src.At(1, 0) = kRed;
    ASSERT_TRUE(TransparentBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 2, 1, RGB(0, 255, 0)));
    EXPECT_EQ(dst.Rgb(0, 0), kWhite);
    EXPECT_EQ(dst.Rgb(1, 0), kRed);
}

// Unscaled copies of true-colour DIBs: each depth and row order, a part of the DIB counted
// as its rows are (from the bottom for bottom-up DIBs), through a clip, by StretchDIBits onto
// a DC whose origin moves and by SetDIBitsToDevice also onto one that scales (its extent
// stays in pixels), whole and handed over in bands of rows.
TEST(Blits, UnscaledTrueColourDibCopiesPlaceEachPixel) {
    constexpr int kW = 23, kH = 11;
    enum Call { kStretch, kSetBits, kSetBitsBanded };
    struct Case {
        int bpp;
        bool bottom_up;
        Call call;
        int scale;
    };
    std::vector<Case> cases;
    for (int bpp : {32, 24})
        for (bool bottom_up : {false, true}) {
            cases.push_back({bpp, bottom_up, kStretch, 1});
            cases.push_back({bpp, bottom_up, kSetBits, 1});
            cases.push_back({bpp, bottom_up, kSetBits, 2});
            cases.push_back({bpp, bottom_up, kSetBitsBanded, 1});
        }
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.bpp) + (c.bottom_up ? " bottom-up" : " top-down") + " call " +
                                 std::to_string(c.call) + " scale " + std::to_string(c.scale);
        const int stride = ((kW * c.bpp + 31) / 32) * 4;
        std::vector<uint8_t> bits(size_t(stride) * kH);
        // Memory row r, column x holds a colour naming both.
        auto colour = [](int x, int r) { return uint32_t(x * 9 + 1) << 16 | uint32_t(r * 17 + 3) << 8 | 0x5A; };
        for (int r = 0; r < kH; ++r)
            for (int x = 0; x < kW; ++x) {
                const uint32_t v = colour(x, r) | 0xEE000000u;  // the unused byte is not a colour
                std::memcpy(bits.data() + size_t(r) * stride + size_t(x) * (c.bpp / 8), &v, size_t(c.bpp / 8));
            }
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, c.bottom_up ? kH : -kH, 1, WORD(c.bpp), BI_RGB, 0, 0, 0, 0, 0};
        DibCanvas target(40, 20);
        target.Fill(kGreen);
        if (c.scale != 1) {
            SetMapMode(target.dc, MM_ANISOTROPIC);
            SetWindowExtEx(target.dc, 1, 1, nullptr);
            SetViewportExtEx(target.dc, c.scale, c.scale, nullptr);
        }
        SetViewportOrgEx(target.dc, 2, 1, nullptr);
        HRGN clip = CreateRectRgn(0, 0, 30, 9);
        SelectClipRgn(target.dc, clip);
        constexpr int kX = 3, kY = 2, kSx = 4, kSy = 2, kSw = 15, kSh = 7;
        if (c.call == kStretch) {
            ASSERT_EQ(StretchDIBits(target.dc, kX, kY, kSw, kSh, kSx, kSy, kSw, kSh, bits.data(), &info,
                                    DIB_RGB_COLORS, SRCCOPY),
                      kH)
                << name;
        } else if (c.call == kSetBits) {
            ASSERT_EQ(SetDIBitsToDevice(target.dc, kX, kY, kSw, kSh, kSx, kSy, 0, kH, bits.data(), &info,
                                        DIB_RGB_COLORS),
                      kH)
                << name;
        } else {
            // Rows 0-4 then 5-10, counted from the DIB's first row in memory for a top-down
            // DIB and from its bottom row for a bottom-up one.
            const UINT first = 5;
            const size_t split = size_t(stride) * first;
            const uint8_t* low = bits.data();
            const uint8_t* high = bits.data() + split;
            ASSERT_EQ(SetDIBitsToDevice(target.dc, kX, kY, kSw, kSh, kSx, kSy, 0, first, low,
                                        &info, DIB_RGB_COLORS),
                      int(first))
                << name;
            ASSERT_EQ(SetDIBitsToDevice(target.dc, kX, kY, kSw, kSh, kSx, kSy, first, kH - first, high, &info,
                                        DIB_RGB_COLORS),
                      int(kH - first))
                << name;
        }
        const int top = c.bottom_up ? kH - (kSy + kSh) : kSy;  // the part's first row from the top
        const int left = kX * c.scale + 2, upper = kY * c.scale + 1;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                const int i = x - left, j = y - upper;
                const bool inside = i >= 0 && i < kSw && j >= 0 && j < kSh && x < 30 && y < 9;
                const int row = c.bottom_up ? kH - 1 - (top + j) : top + j;
                ASSERT_EQ(target.At(x, y), inside ? colour(kSx + i, row) : kGreen) << name << " at " << x << "," << y;
            }
        SelectClipRgn(target.dc, nullptr);
        DeleteObject(clip);
    }
}

// A palette DIB handed over in two bands of rows, bottom-up and top-down: the first band
// sets only its own rows of the copy (the rest stay as they were, not black), and the
// second completes the picture.
TEST(Blits, BandsOfAPaletteDibSetOnlyTheirOwnRows) {
    constexpr int kW = 6, kH = 5;
    constexpr UINT kFirstBand = 2;
    const int stride = (kW + 3) & ~3;
    for (bool bottom_up : {true, false}) {
        std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), kW, bottom_up ? kH : -kH, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
        for (int i = 0; i < 256; ++i)
            info->bmiColors[i] = RGBQUAD{BYTE(i), BYTE(i * 3), BYTE(255 - i), 0};
        std::vector<uint8_t> bits(size_t(stride) * kH);
        for (int r = 0; r < kH; ++r)
            for (int x = 0; x < kW; ++x)
                bits[size_t(r) * stride + x] = uint8_t(r * 16 + x + 1);
        // Memory row r's pixel x as the target holds it.
        auto colour = [](int x, int r) {
            const int i = r * 16 + x + 1;
            return uint32_t(255 - i) << 16 | uint32_t(i * 3 & 0xFF) << 8 | uint32_t(i);
        };
        DibCanvas target(10, 8);
        target.Fill(kGreen);
        constexpr int kX = 2, kY = 1;
        // A band's memory rows are scans [start, start + lines): from the bottom row of a
        // bottom-up DIB, from the top row of a top-down one. Row r of memory shows on target
        // row kY + (bottom_up ? kH - 1 - r : r).
        auto shownRow = [&](int r) { return kY + (bottom_up ? kH - 1 - r : r); };
        ASSERT_EQ(SetDIBitsToDevice(target.dc, kX, kY, kW, kH, 0, 0, 0, kFirstBand, bits.data(), info, DIB_RGB_COLORS),
                  int(kFirstBand));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                int r = -1;
                for (int k = 0; k < int(kFirstBand); ++k)
                    if (shownRow(k) == y)
                        r = k;
                const bool set = r >= 0 && x >= kX && x < kX + kW;
                ASSERT_EQ(target.At(x, y), set ? colour(x - kX, r) : kGreen)
                    << (bottom_up ? "bottom-up" : "top-down") << " first band at " << x << "," << y;
            }
        ASSERT_EQ(SetDIBitsToDevice(target.dc, kX, kY, kW, kH, 0, 0, kFirstBand, kH - kFirstBand,
                                    bits.data() + size_t(stride) * kFirstBand, info, DIB_RGB_COLORS),
                  int(kH - kFirstBand));
        for (int r = 0; r < kH; ++r)
            for (int x = 0; x < kW; ++x)
                ASSERT_EQ(target.At(kX + x, shownRow(r)), colour(x, r))
                    << (bottom_up ? "bottom-up" : "top-down") << " row " << r << " pixel " << x;
    }
}

// SetDIBitsToDevice of a true-colour DIB (copied row by row into the target) and of a
// palette DIB of the same colours (through a bitmap of its own) leave the same pixels:
// parts inside, across and past the DIB's edges (which read as black), each row order,
// through a clip, with a moved origin, whole and in bands.
TEST(Blits, TrueColourAndPaletteDibsSetTheSamePixels) {
    constexpr int kW = 12, kH = 9, kTargetW = 30, kTargetH = 24;
    struct Case {
        int x, y, width, height, src_x, src_y;
        bool clip;
        UINT band_start, band_lines;  // band_lines 0: the whole DIB
    };
    static const Case kCases[] = {
        {3, 2, 12, 9, 0, 0, false, 0, 0},  {5, 4, 6, 4, 3, 2, true, 0, 0},   {1, 1, 16, 12, 0, 0, false, 0, 0},
        {4, 3, 10, 7, -3, -2, true, 0, 0}, {2, 6, 9, 9, 5, 4, false, 0, 0},  {-4, -3, 20, 15, 2, 1, true, 0, 0},
        {3, 2, 12, 9, 0, 0, false, 3, 4},  {6, 5, 14, 11, -1, 2, true, 2, 9}, {0, 0, 12, 9, 0, 0, true, 8, 1},
    };
    const int stride8 = (kW + 3) & ~3;
    for (int bpp : {24, 32})
        for (bool bottom_up : {true, false})
            for (const Case& c : kCases) {
                const std::string name = std::to_string(bpp) + (bottom_up ? " bottom-up " : " top-down ") +
                                         std::to_string(&c - kCases);
                const int stride = ((kW * bpp + 31) / 32) * 4;
                std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
                auto* palette = reinterpret_cast<BITMAPINFO*>(header.data());
                palette->bmiHeader = {sizeof(BITMAPINFOHEADER), kW, bottom_up ? kH : -kH, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
                BITMAPINFO direct{};
                direct.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, bottom_up ? kH : -kH, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
                std::vector<uint8_t> indices(size_t(stride8) * kH), colours(size_t(stride) * kH);
                for (int r = 0; r < kH; ++r)
                    for (int x = 0; x < kW; ++x) {
                        const int i = r * kW + x + 1;
                        const RGBQUAD q{BYTE(i * 2), BYTE(255 - i), BYTE(i * 5 + 3), 0};
                        palette->bmiColors[i] = q;
                        indices[size_t(r) * stride8 + x] = uint8_t(i);
                        const uint8_t bytes[4] = {q.rgbBlue, q.rgbGreen, q.rgbRed, 0xEE};
                        std::memcpy(&colours[size_t(r) * stride + size_t(x) * (bpp / 8)], bytes, size_t(bpp / 8));
                    }
                DibCanvas expected(kTargetW, kTargetH), got(kTargetW, kTargetH);
                for (DibCanvas* t : {&expected, &got}) {
                    for (int y = 0; y < kTargetH; ++y)
                        for (int x = 0; x < kTargetW; ++x)
                            t->At(x, y) = uint32_t(x * 8) << 16 | uint32_t(y * 10) << 8 | 0x77;
                    SetViewportOrgEx(t->dc, 1, 2, nullptr);
                    if (c.clip) {
                        HRGN clip = CreateRectRgn(4, 3, 22, 17);
                        SelectClipRgn(t->dc, clip);
                        DeleteObject(clip);
                    }
                }
                // A band reaching past the DIB's last row is cut at it.
                const UINT start = c.band_start, lines = c.band_lines ? c.band_lines : kH;
                const int shown = int(std::min<UINT>(lines, kH - start));
                const int set = SetDIBitsToDevice(expected.dc, c.x, c.y, DWORD(c.width), DWORD(c.height), c.src_x,
                                                  c.src_y, start, lines, indices.data() + size_t(stride8) * start,
                                                  palette, DIB_RGB_COLORS);
                ASSERT_EQ(set, shown) << name;
                ASSERT_EQ(SetDIBitsToDevice(got.dc, c.x, c.y, DWORD(c.width), DWORD(c.height), c.src_x, c.src_y, start,
                                            lines, colours.data() + size_t(stride) * start, &direct, DIB_RGB_COLORS),
                          shown)
                    << name;
                for (int y = 0; y < kTargetH; ++y)
                    for (int x = 0; x < kTargetW; ++x)
                        ASSERT_EQ(got.At(x, y), expected.At(x, y)) << name << " at " << x << "," << y;
            }
}

// SetDIBitsToDevice maps its origin through every transform once and keeps its extent in
// pixels, whether the DIB's rows go straight into the target (24 bits) or through a bitmap
// of their own (a palette): under a world transform that doubles and moves, the 6 x 5
// picture from (2, 2) lies at device (7, 5), unscaled.
TEST(Blits, SetDibitsMapTheirOriginOnceThroughTheWorldTransform) {
    constexpr int kW = 6, kH = 5;
    for (const int bpp : {8, 24}) {
        const int stride = ((kW * bpp + 31) / 32) * 4;
        std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
        std::vector<uint8_t> bits(size_t(stride) * kH);
        auto colour = [](int x, int y) { return uint32_t(x * 30 + 10) << 16 | uint32_t(y * 40 + 20) << 8 | 0x33; };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint32_t c = colour(x, y);
                if (bpp == 8) {
                    const int i = y * kW + x;
                    info->bmiColors[i] = RGBQUAD{BYTE(c), BYTE(c >> 8), BYTE(c >> 16), 0};
                    bits[size_t(y) * stride + x] = uint8_t(i);
                } else {
                    std::memcpy(&bits[size_t(y) * stride + size_t(x) * 3], &c, 3);
                }
            }
        DibCanvas target(30, 30);
        target.Fill(kGreen);
        SetGraphicsMode(target.dc, GM_ADVANCED);
        const XFORM doubled{2, 0, 0, 2, 3, 1};
        SetWorldTransform(target.dc, &doubled);
        ASSERT_EQ(SetDIBitsToDevice(target.dc, 2, 2, kW, kH, 0, 0, 0, kH, bits.data(), info, DIB_RGB_COLORS), kH)
            << bpp;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x) {
                const bool inside = x >= 7 && x < 7 + kW && y >= 5 && y < 5 + kH;
                ASSERT_EQ(target.Rgb(x, y), inside ? colour(x - 7, y - 5) : kGreen) << bpp << " bits at " << x << "," << y;
            }
    }
}

// Under a world transform that turns or shears, a stretched DIB fills the same parallelogram,
// pixel for pixel, as StretchBlt from a DC holding the same picture (part of a bottom-up DIB).
TEST(Blits, StretchDibitsUnderATurnedWorldTransformFillTheParallelogramOfStretchBlt) {
    constexpr int kW = 7, kH = 6;
    DibCanvas picture(kW, kH, 24, false);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint32_t c = uint32_t(x * 30 + 10) << 16 | uint32_t(y * 40 + 20) << 8 | 0x33;
            std::memcpy(picture.RowBytes(y) + size_t(x) * 3, &c, 3);
        }
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, kH, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    const std::pair<const char*, XFORM> cases[] = {{"quarter turn", {0, 1, -1, 0, 30, 2}},
                                                   {"30 degrees", {0.866f, 0.5f, -0.5f, 0.866f, 12, 1}},
                                                   {"sheared", {1, 0, 0.6f, 1, 1, 3}},
                                                   {"sheared by one", {1, 0, 1, 1, 0, 3}}};
    for (const auto& [name, xform] : cases) {
        SCOPED_TRACE(name);
        DibCanvas viaDib(40, 40), viaBlt(40, 40), viaCorners(40, 40);
        viaCorners.Fill(kGreen);
        for (DibCanvas* target : {&viaDib, &viaBlt}) {
            target->Fill(kGreen);
            SetGraphicsMode(target->dc, GM_ADVANCED);
            SetWorldTransform(target->dc, &xform);
        }
        // Source rows 1 to 3 from the top: in the bottom-up DIB's own terms they start at row 2.
        ASSERT_EQ(StretchDIBits(viaDib.dc, 3, 2, 10, 9, 1, 2, 5, 3, picture.bits, &info, DIB_RGB_COLORS, SRCCOPY), kH);
        ASSERT_TRUE(StretchBlt(viaBlt.dc, 3, 2, 10, 9, picture.dc, 1, 1, 5, 3, SRCCOPY));
        int drawn = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(viaDib.Rgb(x, y), viaBlt.Rgb(x, y)) << x << "," << y;
                drawn += viaBlt.Rgb(x, y) != kGreen;
            }
        EXPECT_GT(drawn, 60);
        // Where the corners land on whole pixels, the same as PlgBlt onto them on a plain DC.
        POINT corners[3];
        bool whole = true;
        for (int i = 0; i < 3; ++i) {
            const double lx = i == 1 ? 13 : 3, ly = i == 2 ? 11 : 2;
            const double dx = lx * xform.eM11 + ly * xform.eM21 + xform.eDx, dy = lx * xform.eM12 + ly * xform.eM22 + xform.eDy;
            whole = whole && dx == std::floor(dx) && dy == std::floor(dy);
            corners[i] = POINT{LONG(dx), LONG(dy)};
        }
        if (whole) {
            ASSERT_TRUE(PlgBlt(viaCorners.dc, corners, picture.dc, 1, 1, 5, 3, nullptr, 0, 0));
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x)
                    ASSERT_EQ(viaBlt.Rgb(x, y), viaCorners.Rgb(x, y)) << x << "," << y;
        }
    }
}

// Corners at the ends of the int range, as metafile records may give them, on a turned DC
// and while recording: the far corners are worked out without overflow (the sanitizer
// build stops on any).
TEST(Blits, FarCornersOfExtremeBlitsOnTurnedAndRecordingDcsStayWithinRange) {
    DibCanvas picture(4, 4, 24, false);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    DibCanvas turned(16, 16);
    SetGraphicsMode(turned.dc, GM_ADVANCED);
    const XFORM quarter = {0, 1, -1, 0, 8, 0};
    SetWorldTransform(turned.dc, &quarter);
    HDC recording = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recording, nullptr);
    const int ends[] = {INT_MAX - 2, INT_MIN + 2, 0};
    const int extents[] = {5, -5};
    for (HDC dc : {turned.dc, recording})
        for (int at : ends)
            for (int from : ends)
                for (int extent : extents) {
                    StretchDIBits(dc, at, at, extent, extent, from, from, extent, extent, picture.bits, &info,
                                  DIB_RGB_COLORS, SRCCOPY);
                    StretchBlt(dc, at, at, extent, extent, picture.dc, from, from, extent, extent, SRCCOPY);
                    MaskBlt(dc, at, at, extent, extent, picture.dc, from, from, nullptr, 0, 0, SRCCOPY);
                }
    DeleteEnhMetaFile(CloseEnhMetaFile(recording));
}

// A DIB whose bits lie in the target's own lowest row in memory (the bottom row of a
// bottom-up section), copied to a part that reaches past the DIB's left edge: its pixels are
// read before the copy writes anything, also where the part's black comes first.
TEST(Blits, ADibInsideItsBottomUpTargetIsReadBeforeItIsOverwritten) {
    constexpr int kW = 24, kH = 4, kDibW = 8;
    for (const bool stretch : {false, true}) {
        DibCanvas c(kW, kH, 32, /*top_down_rows=*/false);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                c.At(x, y) = uint32_t(0x10000 * (y + 1) + x + 1);
        ASSERT_EQ(c.RowBytes(kH - 1), static_cast<uint8_t*>(c.bits));
        std::vector<uint32_t> original(kDibW);
        for (int x = 0; x < kDibW; ++x)
            original[size_t(x)] = c.At(x, kH - 1);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kDibW, 1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        // 20 x 4 from (0, 0): the DIB's one row shows on device row 3 from column 4.
        if (stretch)
            ASSERT_EQ(StretchDIBits(c.dc, 0, 0, 20, kH, -4, 0, 20, kH, c.bits, &info, DIB_RGB_COLORS, SRCCOPY), 1);
        else
            ASSERT_EQ(SetDIBitsToDevice(c.dc, 0, 0, 20, kH, -4, 0, 0, 1, c.bits, &info, DIB_RGB_COLORS), 1);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool inside = y == kH - 1 && x >= 4 && x < 4 + kDibW;
                ASSERT_EQ(c.Rgb(x, y), inside ? original[size_t(x - 4)] & 0xFFFFFF : 0u)
                    << (stretch ? "StretchDIBits" : "SetDIBitsToDevice") << " at " << x << "," << y;
            }
    }
}

// A part lying wholly outside the DIB reads black over its whole height, however far away
// its first row is (a stored record's row may be any number).
TEST(Blits, APartFarOutsideTheDibIsBlackOverItsWholeHeight) {
    struct Case {
        bool bottom_up;
        int src_y;
    };
    static const Case kCases[] = {{false, 100},     {false, INT_MAX - 1}, {false, INT_MAX},
                                  {true, -100},     {true, INT_MIN},      {true, INT_MIN + 1}};
    for (const Case& k : kCases) {
        DibCanvas c(6, 6);
        c.Fill(kGreen);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1, k.bottom_up ? 1 : -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        const uint32_t pixel = kRed;
        ASSERT_EQ(SetDIBitsToDevice(c.dc, 1, 1, 4, 4, 0, k.src_y, 0, 1, &pixel, &info, DIB_RGB_COLORS), 1);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const bool inside = x >= 1 && x < 5 && y >= 1 && y < 5;
                ASSERT_EQ(c.Rgb(x, y), inside ? kBlack : kGreen)
                    << (k.bottom_up ? "bottom-up" : "top-down") << " src_y " << k.src_y << " at " << x << "," << y;
            }
    }
}

// 32-bit DIBs whose bit fields move the colours (red in the low byte; ten bits a colour) are
// read and written by their masks: set to a device whole, stretched, and read back.
TEST(Blits, ThirtyTwoBitFieldsAreReadAndWrittenByTheirMasks) {
    struct Case {
        const char* name;
        DWORD masks[3];
        uint32_t (*word)(uint32_t rgb);  // the DIB word of a 0xRRGGBB colour
    };
    static const Case kCases[] = {
        {"usual bytes", {0xFF0000, 0xFF00, 0xFF}, [](uint32_t c) { return c; }},
        {"red low", {0xFF, 0xFF00, 0xFF0000},
         [](uint32_t c) { return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16; }},
        {"ten bits", {0x3FF00000, 0xFFC00, 0x3FF},
         [](uint32_t c) { return (c >> 16 & 0xFF) << 22 | (c >> 8 & 0xFF) << 12 | (c & 0xFF) << 2; }},
    };
    constexpr int kW = 11, kH = 3;
    auto colour = [](int x, int y) { return uint32_t(x * 20 + 5) << 16 | uint32_t(y * 70 + 9) << 8 | uint32_t(200 - x); };
    for (const Case& c : kCases) {
        std::vector<uint8_t> header(sizeof(BITMAPINFOHEADER) + 3 * sizeof(DWORD));
        auto* info = reinterpret_cast<BITMAPINFO*>(header.data());
        info->bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
        std::memcpy(header.data() + sizeof(BITMAPINFOHEADER), c.masks, sizeof c.masks);
        std::vector<uint32_t> words(size_t(kW) * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                words[size_t(y) * kW + size_t(x)] = c.word(colour(x, y));
        for (int call = 0; call < 2; ++call) {
            DibCanvas target(kW, kH);
            target.Fill(kGreen);
            if (call == 0)
                ASSERT_EQ(SetDIBitsToDevice(target.dc, 0, 0, kW, kH, 0, 0, 0, kH, words.data(), info, DIB_RGB_COLORS),
                          kH);
            else
                ASSERT_EQ(StretchDIBits(target.dc, 0, 0, kW, kH, 0, 0, kW, kH, words.data(), info, DIB_RGB_COLORS,
                                        SRCCOPY),
                          kH);
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(target.Rgb(x, y), colour(x, y)) << c.name << " call " << call << " at " << x << "," << y;
            // Read back in the same fields.
            std::vector<uint32_t> back(words.size(), 0xDEADBEEF);
            std::vector<uint8_t> asked(header);
            HGDIOBJ bitmap = GetCurrentObject(target.dc, OBJ_BITMAP);
            ASSERT_EQ(GetDIBits(target.dc, static_cast<HBITMAP>(bitmap), 0, kH, back.data(),
                                reinterpret_cast<BITMAPINFO*>(asked.data()), DIB_RGB_COLORS),
                      kH)
                << c.name;
            for (size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ(back[i], words[i]) << c.name << " word " << i;
        }
    }
}

// A DIB section copied onto its own DC one row further down, from its own bits: every row
// lands as it was before the copy, none smeared by rows already moved.
TEST(Blits, ADibCopiedOntoItselfMovesEveryRowAsItWas) {
    constexpr int kW = 9, kH = 7;
    DibCanvas c(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            c.At(x, y) = uint32_t(x * 20 + y);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    ASSERT_EQ(StretchDIBits(c.dc, 0, 1, kW, kH - 1, 0, 0, kW, kH - 1, c.bits, &info, DIB_RGB_COLORS, SRCCOPY), kH);
    for (int y = 1; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(c.Rgb(x, y), uint32_t(x * 20 + y - 1)) << x << "," << y;
}

// Copies onto a 24-bit DIB section kept as 32-bit pixels while drawn: a copy over all of it
// leaves nothing of the old picture; one whose clip leaves a gap or a border keeps the old
// pixels there.
TEST(Blits, CopiesOntoA24BitDibKeepWhatTheirClipLeavesOut) {
    constexpr int kW = 21, kH = 9;
    struct Case {
        const char* name;
        HRGN (*clip)();
        bool (*copied)(int x, int y);
    };
    static const Case kCases[] = {
        {"whole", []() -> HRGN { return nullptr; }, [](int, int) { return true; }},
        {"border", []() { return CreateRectRgn(1, 1, kW - 1, kH - 1); },
         [](int x, int y) { return x >= 1 && x < kW - 1 && y >= 1 && y < kH - 1; }},
        {"gap",
         []() {
             HRGN left = CreateRectRgn(0, 0, 8, kH), right = CreateRectRgn(11, 0, kW, kH);
             CombineRgn(left, left, right, RGN_OR);
             DeleteObject(right);
             return left;
         },
         [](int x, int) { return x < 8 || x >= 11; }},
    };
    DibCanvas source(kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            source.At(x, y) = uint32_t(x * 11) << 16 | uint32_t(y * 23) << 8 | 7;
    for (const Case& c : kCases) {
        DibCanvas target(kW, kH, 24);
        // The old picture, written straight into the bits.
        auto old = [](int x, int y) { return uint32_t(x * 7) << 16 | uint32_t(y * 5) << 8 | 0x99; };
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = target.RowBytes(y) + x * 3;
                p[0] = uint8_t(old(x, y));
                p[1] = uint8_t(old(x, y) >> 8);
                p[2] = uint8_t(old(x, y) >> 16);
            }
        HRGN clip = c.clip();
        SelectClipRgn(target.dc, clip);
        ASSERT_TRUE(BitBlt(target.dc, 0, 0, kW, kH, source.dc, 0, 0, SRCCOPY)) << c.name;
        SelectClipRgn(target.dc, nullptr);
        if (clip)
            DeleteObject(clip);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const uint8_t* p = target.RowBytes(y) + x * 3;
                const uint32_t got = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
                ASSERT_EQ(got, c.copied(x, y) ? source.Rgb(x, y) : old(x, y)) << c.name << " at " << x << "," << y;
            }
    }
}

// Three-byte pixels are read and written sixteen and four at a time: every start and width
// (short ones, and ones about the sixteen-pixel steps), across both directions and between
// two three-byte pictures, moves each pixel whole and touches no byte beside the copied run.
TEST(Blits, ThreeBytePixelsMoveWholeAtEveryStartAndWidth) {
    constexpr int kW = 72;
    std::vector<int> widths;
    for (int width = 1; width <= 13; ++width)
        widths.push_back(width);
    for (int width : {15, 16, 17, 31, 32, 33, 47, 48, 49, 63})
        widths.push_back(width);
    auto pattern = [](int x, int y) { return uint32_t(0x10 + x) << 16 | uint32_t(0x80 + x + y) << 8 | uint32_t(0xE0 - x); };
    auto bgr = [](DibCanvas& c, int x, int y) {
        const uint8_t* p = c.RowBytes(y) + x * 3;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    };
    for (int start = 0; start < 5; ++start) {
        for (int width : widths) {
            DibCanvas threes(kW, 2, 24), fours(kW, 2), others(kW, 2, 24);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kW; ++x) {
                    uint8_t* p = threes.RowBytes(y) + x * 3;
                    const uint32_t v = pattern(x, y);
                    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
                }
            fours.Fill(kWhite);
            ASSERT_TRUE(BitBlt(fours.dc, start, 0, width, 2, threes.dc, start, 0, SRCCOPY));
            GdiFlush();
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(fours.Rgb(x, y), x >= start && x < start + width ? pattern(x, y) : kWhite)
                        << "read " << start << "+" << width << " at " << x << "," << y;
            // Back the other way, over a picture of black pixels.
            for (int y = 0; y < 2; ++y)
                std::memset(threes.RowBytes(y), 0, size_t(kW) * 3);
            ASSERT_TRUE(BitBlt(threes.dc, start, 0, width, 2, fours.dc, start, 0, SRCCOPY));
            GdiFlush();
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(bgr(threes, x, y), x >= start && x < start + width ? pattern(x, y) : kBlack)
                        << "write " << start << "+" << width << " at " << x << "," << y;
            // And on into another three-byte picture, one pixel further right.
            for (int y = 0; y < 2; ++y)
                std::memset(others.RowBytes(y), 0x5A, size_t(kW) * 3);
            ASSERT_TRUE(BitBlt(others.dc, start + 1, 0, width, 2, threes.dc, start, 0, SRCCOPY));
            GdiFlush();
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < kW; ++x)
                    ASSERT_EQ(bgr(others, x, y),
                              x > start && x <= start + width ? pattern(x - 1, y) : uint32_t{0x5A5A5A})
                        << "between threes " << start << "+" << width << " at " << x << "," << y;
        }
    }
}

// Solid fills of every short length at every start within a word block set exactly their
// pixels: whitened, blackened, painted by a solid brush, or filled as a region.
TEST(Blits, SolidFillsSetExactlyTheirPixelsWhateverTheirLengthAndStart) {
    DibCanvas c{40, 4};
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    SelectObject(c.dc, brush);
    const struct {
        const char* name;
        uint32_t pixel;
        void (*fill)(HDC dc, int x, int width, HBRUSH brush);
    } fills[] = {
        {"whiteness", kWhite, [](HDC dc, int x, int width, HBRUSH) { PatBlt(dc, x, 1, width, 2, WHITENESS); }},
        {"blackness", kBlack, [](HDC dc, int x, int width, HBRUSH) { PatBlt(dc, x, 1, width, 2, BLACKNESS); }},
        {"brush", 0x0A141E, [](HDC dc, int x, int width, HBRUSH) { PatBlt(dc, x, 1, width, 2, PATCOPY); }},
        {"region", 0x0A141E,
         [](HDC dc, int x, int width, HBRUSH b) {
             HRGN r = CreateRectRgn(x, 1, x + width, 3);
             FillRgn(dc, r, b);
             DeleteObject(r);
         }},
    };
    for (const auto& f : fills) {
        SCOPED_TRACE(f.name);
        for (int x = 0; x < 8; ++x) {
            for (int width = 1; width <= 27; ++width) {
                c.Fill(kRed);
                f.fill(c.dc, x, width, brush);
                GdiFlush();
                int wrong = 0;
                for (int y = 0; y < 4; ++y)
                    for (int i = 0; i < 40; ++i) {
                        const bool inside = y >= 1 && y < 3 && i >= x && i < x + width;
                        wrong += c.Rgb(i, y) != (inside ? f.pixel : kRed);
                    }
                EXPECT_EQ(wrong, 0) << x << " " << width;
            }
        }
    }
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

// A fill of more memory than the caches hold (which goes around them) sets exactly the
// pixels its clip leaves, in its own colour, rows starting at any pixel.
TEST(Blits, FillsLargerThanTheCachesSetExactlyTheirPixels) {
    constexpr int kW = 2901, kH = 2900;  // 33.6 MB
    DibCanvas c{kW, kH};
    HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
    SelectObject(c.dc, brush);
    // A hole whose sides fall inside cache lines, and a clip that starts rows off their start.
    HRGN clip = CreateRectRgn(3, 1, kW, kH);
    HRGN hole = CreateRectRgn(1001, 700, 2003, 1900);
    CombineRgn(clip, clip, hole, RGN_DIFF);
    const struct {
        const char* name;
        DWORD rop;
        uint32_t pixel;
    } fills[] = {{"whiteness", WHITENESS, kWhite}, {"blackness", BLACKNESS, kBlack}, {"brush", PATCOPY, 0x0A141E}};
    for (const auto& f : fills) {
        c.Fill(kRed);
        SelectClipRgn(c.dc, clip);
        PatBlt(c.dc, 0, 0, kW, kH, f.rop);
        SelectClipRgn(c.dc, nullptr);
        GdiFlush();
        int64_t wrong = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const bool inside = x >= 3 && y >= 1 && !(x >= 1001 && x < 2003 && y >= 700 && y < 1900);
                wrong += c.Rgb(x, y) != (inside ? f.pixel : kRed);
            }
        EXPECT_EQ(wrong, 0) << f.name;
    }
    DeleteObject(hole);
    DeleteObject(clip);
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}

TEST(Blits, DibBitsRoundTripBetweenFormats) {
    DibCanvas c(3, 2);
    c.At(0, 0) = kRed;
    c.At(2, 1) = kBlue;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 3;
    info.bmiHeader.biHeight = 2;  // bottom-up
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    std::vector<uint8_t> bits(2 * 12);
    HGDIOBJ bitmap = GetCurrentObject(c.dc, OBJ_BITMAP);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    EXPECT_EQ(GetDIBits(c.dc, static_cast<HBITMAP>(bitmap), 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(bits[12 + 2], 0xFF);  // red of the top-left pixel, stored in the last row
    EXPECT_EQ(bits[6], 0xFF);       // blue of the bottom-right pixel, first row
    DibCanvas other(3, 2);
    EXPECT_EQ(SetDIBits(other.dc, other.bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(other.Rgb(0, 0), kRed);
    EXPECT_EQ(other.Rgb(2, 1), kBlue);
    DibCanvas shown(3, 2);
    EXPECT_EQ(StretchDIBits(shown.dc, 0, 0, 3, 2, 0, 0, 3, 2, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(shown.Rgb(0, 0), kRed);
    DibCanvas device(3, 2);
    EXPECT_EQ(SetDIBitsToDevice(device.dc, 0, 0, 3, 2, 0, 0, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 2);
    EXPECT_EQ(device.Rgb(2, 1), kBlue);
    info.bmiHeader.biBitCount = 7;
    EXPECT_EQ(SetDIBits(other.dc, other.bitmap, 0, 2, bits.data(), &info, DIB_RGB_COLORS), 0);
}

TEST(Surfaces, SurfaceDcDrawsThroughOriginAndVisibleRegion) {
    std::vector<uint32_t> pixels(20 * 10, 0xFFFFFF);
    HRGN visible = CreateRectRgn(0, 0, 5, 5);
    HDC dc = PdCreateSurfaceDC(pixels.data(), 20, 10, 20 * 4, 10, 2, visible);
    ASSERT_NE(dc, nullptr);
    PatBlt(dc, 0, 0, 100, 100, BLACKNESS);
    EXPECT_EQ(pixels[2 * 20 + 10], 0u);
    EXPECT_EQ(pixels[6 * 20 + 14], 0u);
    EXPECT_EQ(pixels[7 * 20 + 15], 0xFFFFFFu);
    EXPECT_EQ(pixels[0], 0xFFFFFFu);
    EXPECT_TRUE(PdSetSurfaceDCGeometry(dc, 0, 0, nullptr));
    PatBlt(dc, 0, 0, 1, 1, BLACKNESS);
    EXPECT_EQ(pixels[0], 0u);
    std::string path = ::testing::TempDir() + "/surface.png";
    EXPECT_TRUE(PdSaveDcPng(dc, path.c_str()));
    std::ifstream png(path, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    PdDeleteSurfaceDC(dc);
    DeleteObject(visible);
}

// Where a picture's fourth bytes may be set: anywhere in a new section (its bits are the
// caller's), nowhere after a colour fill over all of it, and then where blends reached and
// copies carried some in, in rows as they lie in memory. The other picture holds fourth
// bytes in its first column only.
TEST(Blits, FourthByteBoundsFollowCopiesAndBlendsUntilAWholeFill) {
    const RECT none{0, 0, 0, 0};
    struct Step {
        const char* name;
        void (*draw)(HDC dc, HDC other);
        RECT top_down, bottom_up;
    } steps[] = {
        {"new", [](HDC, HDC) {}, {0, 0, 8, 6}, {0, 0, 8, 6}},
        {"filled whole", [](HDC dc, HDC) { PatBlt(dc, 0, 0, 8, 6, WHITENESS); }, none, none},
        {"filled in part", [](HDC dc, HDC) { PatBlt(dc, 1, 1, 2, 2, BLACKNESS); }, none, none},
        {"brush", [](HDC dc, HDC) {
             const RECT r{0, 0, 8, 6};
             FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
         }, none, none},
        {"copied without any", [](HDC dc, HDC other) { BitBlt(dc, 0, 0, 3, 4, other, 1, 0, SRCCOPY); }, none, none},
        {"inverted", [](HDC dc, HDC other) { BitBlt(dc, 0, 0, 3, 4, other, 0, 0, NOTSRCCOPY); }, none, none},
        {"blended", [](HDC dc, HDC other) {
             AlphaBlend(dc, 2, 1, 3, 2, other, 1, 0, 3, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 128, 0});
         }, {2, 1, 5, 3}, {2, 3, 5, 5}},
        {"copied", [](HDC dc, HDC other) { BitBlt(dc, 6, 3, 2, 2, other, 0, 0, SRCCOPY); }, {2, 1, 8, 5}, {2, 1, 8, 5}},
        {"filled in part again", [](HDC dc, HDC) { PatBlt(dc, 0, 0, 8, 4, WHITENESS); }, {2, 1, 8, 5}, {2, 1, 8, 5}},
        {"clipped fill", [](HDC dc, HDC) {
             IntersectClipRect(dc, 0, 0, 6, 6);
             PatBlt(dc, 0, 0, 8, 6, WHITENESS);
             SelectClipRgn(dc, nullptr);
         }, {2, 1, 8, 5}, {2, 1, 8, 5}},
        {"filled over them", [](HDC dc, HDC) { PatBlt(dc, 1, 0, 7, 6, PATCOPY); }, none, none},
        {"stretched", [](HDC dc, HDC other) { StretchBlt(dc, 0, 0, 4, 2, other, 0, 0, 2, 1, SRCCOPY); },
         {0, 0, 4, 2}, {0, 4, 4, 6}},
    };
    for (const bool top_down : {true, false}) {
        DibCanvas picture(8, 6, 32, top_down);
        DibCanvas other(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                other.At(x, y) = (x == 0 ? 0x80000000u : 0u) | 0x102030u;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + (top_down ? " top-down" : " bottom-up"));
            step.draw(picture.dc, other.dc);
            RECT got{-1, -1, -1, -1};
            ASSERT_TRUE(PdBitmapFourthByteBounds(picture.bitmap, &got));
            const RECT& want = top_down ? step.top_down : step.bottom_up;
            EXPECT_EQ(got.left, want.left);
            EXPECT_EQ(got.top, want.top);
            EXPECT_EQ(got.right, want.right);
            EXPECT_EQ(got.bottom, want.bottom);
        }
    }
    RECT r;
    EXPECT_FALSE(PdBitmapFourthByteBounds(nullptr, &r));
}

// A device bitmap blended into carries those fourth bytes along when it is copied; one
// that nothing has blended into carries none.
TEST(Blits, CopiesFromDeviceBitmapsCarryTheFourthBytesBlendsLeftInThem) {
    DibCanvas picture(8, 6);
    DibCanvas blended(2, 2);
    PatBlt(picture.dc, 0, 0, 8, 6, WHITENESS);
    HDC device = CreateCompatibleDC(picture.dc);
    HBITMAP bitmap = CreateCompatibleBitmap(picture.dc, 8, 6);
    HGDIOBJ old = SelectObject(device, bitmap);
    RECT got{-1, -1, -1, -1};
    BitBlt(picture.dc, 0, 0, 8, 6, device, 0, 0, SRCCOPY);
    ASSERT_TRUE(PdBitmapFourthByteBounds(picture.bitmap, &got));
    EXPECT_TRUE(got.left == 0 && got.top == 0 && got.right == 0 && got.bottom == 0);
    AlphaBlend(device, 1, 2, 2, 2, blended.dc, 0, 0, 2, 2, BLENDFUNCTION{AC_SRC_OVER, 0, 200, 0});
    BitBlt(picture.dc, 0, 0, 8, 6, device, 0, 0, SRCCOPY);
    ASSERT_TRUE(PdBitmapFourthByteBounds(picture.bitmap, &got));
    EXPECT_EQ(got.left, 0);
    EXPECT_EQ(got.top, 2);
    EXPECT_EQ(got.right, 8);
    EXPECT_EQ(got.bottom, 4);
    EXPECT_NE(picture.At(1, 2) >> 24, 0u);
    SelectObject(device, old);
    DeleteObject(bitmap);
    DeleteDC(device);
}

}  // namespace
