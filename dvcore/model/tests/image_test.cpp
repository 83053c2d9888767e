// Stored images through each packing, the image modules, RLE decoding and bad input.
#include "image.h"
#include "image_module.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Allocations of these sizes fail while set (0: none), as they do when memory runs out.
std::atomic<size_t> g_failFirst{0};
// A second size lets one test refuse two different buffers during the same call.
std::atomic<size_t> g_failSecond{0};

}  // namespace

// The replacements pair malloc with free themselves; gcc sees only the new and the free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
// Replaces the allocator of the whole test program, not only of this file. It matches a size
// exactly, so a request one byte larger or smaller still succeeds. Size 0 never matches, since 0
// means that no failure is set, and it asks malloc for one byte because malloc(0) may return null.
void* operator new(size_t size) {
    if (size != 0 && (size == g_failFirst.load() || size == g_failSecond.load())) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
// Goes through the throwing form so that the chosen sizes fail here as well, as a null result.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized and nothrow forms are replaced too, so that memory from malloc goes back through free
// whichever form is called.
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

const unsigned char kSeeThrough[] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0, 0, 1,
                                     8, 6, 0, 0, 0, 244, 34, 127, 138, 0, 0, 0, 13, 73, 68, 65, 84, 120, 156, 99, 248,
                                     207, 192, 0, 70, 0, 14, 250, 2, 254, 245, 30, 76, 169, 0, 0, 0, 0, 73, 69, 78, 68,
                                     174, 66, 96, 130};
const unsigned char kOpaque[] = {137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0, 0, 1,
                                 8, 6, 0, 0, 0, 244, 34, 127, 138, 0, 0, 0, 14, 73, 68, 65, 84, 120, 156, 99, 248, 207,
                                 192, 0, 66, 255, 1, 15, 249, 3, 253, 133, 17, 153, 118, 0, 0, 0, 0, 73, 69, 78, 68, 174,
                                 66, 96, 130};

// The modules are built beside the test program.
class Images : public ::testing::Test {
protected:
    // The modules are loaded once for the whole suite, and 0 means success. Tests that pack,
    // decompress or look at PNG data use this fixture; the row tests further down work without it.
    static void SetUpTestSuite() { ASSERT_EQ(PDInitImageLibraries(GetModuleHandleA(nullptr)), 0); }
    static void TearDownTestSuite() { PDFreeImageLibraries(); }
};

// Bytes per row, rounded up to a multiple of four as DIB rows require: 10 pixels of 24 bits are 30
// bytes, and (240 + 31) / 32 * 4 gives 32.
size_t Row(int width, int bits) { return size_t((width * bits + 31) / 32) * 4; }

// A 24-bit bottom-up picture: smooth (packs well) or noisy (does not).
std::vector<uint8_t> Picture(int width, int height, bool noisy) {
    // The zero fill also covers the padding at the end of each row, so whole buffers can be
    // compared after a round trip.
    std::vector<uint8_t> px(Row(width, 24) * height, 0);
    uint32_t seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = px.data() + y * Row(width, 24) + x * 3;
            if (noisy) {
                // The seed starts the same on each call, so the same arguments give the same
                // picture.
                seed = seed * 1103515245 + 12345;
                // The noise adds 0 to 15 and may wrap in the byte: the last column of a 300-pixel
                // row gives 254, and 254 + 15 is stored as 13.
                p[0] = uint8_t(x * 255 / width + (seed >> 28));
                p[1] = uint8_t(y * 255 / height + ((seed >> 24) & 7));
                p[2] = uint8_t(128 + ((seed >> 20) & 15));
            } else {
                // Dropping the low four bits gives blocks of 16 by 16 equal pixels, and such long
                // repeats pack well.
                p[0] = uint8_t(x & 0xF0);
                p[1] = uint8_t(y & 0xF0);
                p[2] = 200;
            }
        }
    return px;
}

// The fields left at zero make it an uncompressed picture (BI_RGB). A negative height marks the
// rows as top-down.
BITMAPINFOHEADER Header(int width, int height, int bits) {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = WORD(bits);
    return h;
}

TEST_F(Images, TwentyFourBitPicturePacksAndUnpacksThroughEachKind) {
    struct Case {
        const char* what;
        int width, height;
        bool noisy;
        int quality;
        uint8_t packing;
    } cases[] = {
        {"small: raw", 10, 10, false, 75, kPDPackingRaw},
        {"smooth, no JPEG allowed: packed", 64, 64, false, 0, kPDPackingPacked},
        {"noisy and large: JPEG", 300, 300, true, 75, kPDPackingJpeg},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> px = Picture(c.width, c.height, c.noisy);
        BITMAPINFOHEADER h = Header(c.width, c.height, 24);
        PDStoredPixels stored;
        ASSERT_EQ(PDPackDib(&h, px.data(), c.quality, stored), 1) << c.what;
        EXPECT_EQ(stored.packing, c.packing) << c.what;
        EXPECT_EQ(stored.bitCount, 24) << c.what;
        EXPECT_TRUE(stored.palette.empty());
        std::vector<uint8_t> info, back;
        ASSERT_EQ(PDUnpackDib(c.width, c.height, stored.bitCount, stored.packing, nullptr, 0, stored.data.data(),
                              uint32_t(stored.data.size()), info, back),
                  1)
            << c.what;
        ASSERT_EQ(back.size(), px.size()) << c.what;
        if (c.packing != kPDPackingJpeg) {
            EXPECT_EQ(back, px) << c.what;
        } else {
            // JPEG is lossy, so the bytes cannot be compared exactly. The mean difference per byte
            // has to stay below 8, which a shifted or flipped picture is unlikely to meet.
            long total = 0;
            for (size_t i = 0; i < px.size(); ++i)
                total += std::abs(int(px[i]) - int(back[i]));
            EXPECT_LT(total / long(px.size()), 8) << "JPEG stays close to the picture";
        }
        BITMAPINFOHEADER out;
        // The unpacked info starts with the bitmap header. It is copied out because a byte vector
        // promises nothing about the type stored in it.
        std::memcpy(&out, info.data(), sizeof out);
        EXPECT_EQ(out.biWidth, c.width);
        EXPECT_EQ(out.biBitCount, 24);
    }
}

TEST_F(Images, SmallFullPaletteImagesBecomeTwentyFourBit) {
    // The two sizes lie on either side of the point where a full palette pays off. At 16 by 16,
    // 256 pixel bytes and 768 palette bytes make 1024, against 48 * 16 = 768 at 24 bits. At 20 by
    // 20, 400 + 768 = 1168 is less than 60 * 20 = 1200, so the palette stays.
    for (int side : {16, 20}) {
        // One block holds the header, 256 colors and the pixels in that order, because the palette
        // is looked for straight behind the header.
        std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + Row(side, 8) * side, 0);
        BITMAPINFOHEADER h = Header(side, side, 8);
        std::memcpy(dib.data(), &h, sizeof h);
        auto* colors = reinterpret_cast<RGBQUAD*>(dib.data() + sizeof h);
        for (int i = 0; i < 256; ++i)
            colors[i] = RGBQUAD{BYTE(i), BYTE(255 - i), 7, 0};
        uint8_t* px = dib.data() + sizeof h + 256 * sizeof(RGBQUAD);
        px[0] = 3;
        PDStoredPixels stored;
        ASSERT_EQ(PDPackDib(reinterpret_cast<BITMAPINFOHEADER*>(dib.data()), px, 75, stored), 1);
        if (side == 16) {
            EXPECT_EQ(stored.bitCount, 24);
            EXPECT_TRUE(stored.palette.empty());
            EXPECT_EQ(stored.data[0], 3);        // blue of palette entry 3
            EXPECT_EQ(stored.data[1], 255 - 3);  // green
        } else {
            EXPECT_EQ(stored.bitCount, 8);
            EXPECT_EQ(stored.palette.size(), 768u);
            // The stored palette has three bytes per color, 256 * 3 = 768, without the reserved
            // byte. Entry 3 starts at 9, so its blue is at 11.
            EXPECT_EQ(stored.palette[3 * 3 + 2], 3);  // stored red, green, blue
        }
    }
}

TEST_F(Images, JpegNeedsAtLeast2304Pixels) {
    for (int pixels : {2303, 2304}) {
        std::vector<uint8_t> px = Picture(pixels, 1, true);
        BITMAPINFOHEADER h = Header(pixels, 1, 24);
        PDStoredPixels stored;
        ASSERT_EQ(PDPackDib(&h, px.data(), 75, stored), 1);
        // One pixel below the limit JPEG must not be chosen. At 2304 the test asks only that
        // packing succeeds, since the choice may still fall on another packing.
        if (pixels == 2303) {
            EXPECT_NE(stored.packing, kPDPackingJpeg);
        }
    }
}

TEST_F(Images, CorruptJpegDataFailsCleanly) {
    std::vector<uint8_t> px = Picture(300, 300, true);
    BITMAPINFOHEADER h = Header(300, 300, 24);
    PDStoredPixels stored;
    ASSERT_EQ(PDPackDib(&h, px.data(), 75, stored), 1);
    ASSERT_EQ(stored.packing, kPDPackingJpeg);
    int w = 0, hh = 0;
    EXPECT_TRUE(PDJpegDecompress(stored.data.data(), uint32_t(stored.data.size()), &w, &hh));
    EXPECT_EQ(w, 300);
    struct Case {
        const char* what;
        // 0 keeps all the bytes. With poke also 0, the whole stream is scrambled instead.
        size_t keep;        // bytes kept
        size_t poke;        // a byte overwritten
    } cases[] = {{"cut in the header", 20, 0}, {"cut in the scan", 2000, 0}, {"no start-of-image marker", 0, 1}, {"garbage", 0, 0}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = stored.data;
        if (c.keep)
            bad.resize(c.keep);
        // A JPEG stream starts with FF D8, so clearing byte 1 destroys the start marker.
        if (c.poke)
            bad[c.poke] = 0x00;
        // Byte values are mixed up but the length stays: FF becomes (255 * 7 + 3) mod 256 = FC, so
        // even the first marker is gone.
        if (!c.keep && !c.poke)
            for (uint8_t& b : bad)
                b = uint8_t(b * 7 + 3);
        std::vector<uint8_t> info, back;
        // A truncated scan may still decode (the rest is padded); what matters is a clean answer.
        int result = PDUnpackDib(300, 300, 24, kPDPackingJpeg, nullptr, 0, bad.data(), uint32_t(bad.size()), info, back);
        // The cut at 2000 bytes is left out: the decoder may pad the missing part and report
        // success.
        if (c.keep == 20 || c.poke || (!c.keep && !c.poke)) {
            EXPECT_EQ(result, 0) << c.what;
        }
    }
    // The stored size must match the picture's.
    std::vector<uint8_t> info, back;
    // The data is intact here; only the width given by the caller differs from the one inside the
    // JPEG, and the picture is refused.
    EXPECT_EQ(PDUnpackDib(299, 300, 24, kPDPackingJpeg, nullptr, 0, stored.data.data(), uint32_t(stored.data.size()),
                          info, back),
              0);
}

TEST_F(Images, StoredFieldsThatDoNotFitAreRefused) {
    std::vector<uint8_t> raw(10, 0), info, back;
    // Ten rows of 32 bytes need 320 bytes, and 10 are given.
    EXPECT_EQ(PDUnpackDib(10, 10, 24, kPDPackingRaw, nullptr, 0, raw.data(), 10, info, back), 0);  // too few bytes
    EXPECT_EQ(PDUnpackDib(0, 10, 24, kPDPackingRaw, nullptr, 0, raw.data(), 10, info, back), 0);
    // Two rows of four bytes fit into the 10 given, so the missing palette is the reason for the
    // refusal.
    EXPECT_EQ(PDUnpackDib(2, 2, 8, kPDPackingRaw, nullptr, 0, raw.data(), 10, info, back), 0);  // no palette
    EXPECT_EQ(PDUnpackDib(2, 2, 24, 5, nullptr, 0, raw.data(), 10, info, back), 0);             // unknown packing
    // The result would have to be 192 * 64 = 12288 bytes, which these ten zero bytes do not unpack
    // to.
    EXPECT_EQ(PDUnpackDib(64, 64, 24, kPDPackingPacked, nullptr, 0, raw.data(), 10, info, back), 0);
}

TEST(ImageRows, RleDecodesRunsAndRefusesDataThatRunsPastItsEnd) {
    // Three pixels of 5, end of line, two pixels of 7, end of bitmap. Pixels that no run reaches
    // stay 0, so the rows are 5 5 5 0 and 7 7 0 0.
    const uint8_t rle[] = {0x03, 0x05, 0x00, 0x00, 0x02, 0x07, 0x00, 0x01};
    BITMAPINFOHEADER h = Header(4, 2, 8);
    h.biCompression = BI_RLE8;
    h.biSizeImage = sizeof rle;
    std::vector<uint8_t> px = PDDecodeRle8(&h, rle);
    ASSERT_EQ(px.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{5, 5, 5, 0}));
    EXPECT_EQ(std::vector<uint8_t>(px.begin() + 4, px.end()), (std::vector<uint8_t>{7, 7, 0, 0}));
    // The decoder rewrites the header to describe its output. A caller must not hand the same
    // header in again with the packed data, as the last check of this test shows.
    EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(h.biSizeImage, 8u);
    struct Case {
        const char* what;
        // The first run announces five literal pixels but only two bytes follow. The second is a
        // delta, which needs two more bytes and has one. An empty result is the sign of failure.
        std::vector<uint8_t> data;
    } bad[] = {{"absolute run past the end", {0x00, 0x05, 0x01, 0x02}}, {"delta past the end", {0x00, 0x02, 0x01}}};
    for (const Case& c : bad) {
        BITMAPINFOHEADER hb = Header(4, 2, 8);
        hb.biCompression = BI_RLE8;
        hb.biSizeImage = DWORD(c.data.size());
        EXPECT_TRUE(PDDecodeRle8(&hb, c.data.data()).empty()) << c.what;
    }
    const uint8_t rle4[] = {0x03, 0x12, 0x00, 0x03, 0x34, 0x50};
    // Eight pixels of 4 bits make one row of four bytes, with no padding.
    BITMAPINFOHEADER h4 = Header(8, 1, 4);
    h4.biCompression = BI_RLE4;
    h4.biSizeImage = sizeof rle4;
    px = PDDecodeRle4(&h4, rle4);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0], 0x12);
    EXPECT_EQ(px[1], 0x12);  // the byte stands at every even position of the run
    EXPECT_EQ(px[1] == 0x12 && px[2] == 0x34, true);
    EXPECT_TRUE(PDDecodeRle4(&h, rle).empty());  // the header no longer says RLE
}

TEST(ImageRows, TopDownRowsAreReversedOnly) {
    uint8_t px[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    // One pixel of 24 bits takes a padded row of 4 bytes, so the 12 bytes are three rows. The
    // outer rows change places, and the result 1 says that something was reversed.
    BITMAPINFOHEADER h = Header(1, -3, 24);
    EXPECT_EQ(PDFlipDibRows(&h, px), 1);
    EXPECT_EQ(px[0], 3);
    EXPECT_EQ(px[8], 1);
    h.biHeight = 3;
    // A positive height is already bottom-up: the answer is 0 and the pixels stay as the first
    // call left them.
    EXPECT_EQ(PDFlipDibRows(&h, px), 0);
    EXPECT_EQ(px[0], 3);
}

TEST_F(Images, PngTransparencyComesFromTheModule) {
    EXPECT_EQ(PDIsPngTransparent(kSeeThrough, sizeof kSeeThrough), 1);
    EXPECT_EQ(PDIsPngTransparent(kOpaque, sizeof kOpaque), 0);
}

// Uses a suite of its own because it unloads the modules. GoogleTest runs the tests of one suite
// together, so the Images tests, even those defined below, are not left without their modules.
TEST(ImageModules, MissingModulesFailSoftly) {
    PDFreeImageLibraries();
    // The same PNG gives 0 with the module loaded. Without it the answer falls back to
    // transparent.
    EXPECT_EQ(PDIsPngTransparent(kOpaque, sizeof kOpaque), 1);
    EXPECT_EQ(PDPngDraw(nullptr, 0, 0, 1, 1, 0, kOpaque, sizeof kOpaque, 0, FALSE, FALSE), 1);
    EXPECT_TRUE(PDPackBytes("abc", 3).empty());
    std::vector<uint8_t> px = Picture(64, 64, false);
    BITMAPINFOHEADER h = Header(64, 64, 24);
    PDStoredPixels stored;
    ASSERT_EQ(PDPackDib(&h, px.data(), 75, stored), 1);
    // A smooth picture of this size is packed when the modules are there. Without them packing
    // still succeeds and keeps the pixels unchanged.
    EXPECT_EQ(stored.packing, kPDPackingRaw);
    EXPECT_EQ(stored.data, px);
    EXPECT_FALSE(PDLoadJpegModule("/nonexistent/"));
}

}  // namespace

namespace {

TEST_F(Images, BitFieldImagesBecomeTwentyFourBit) {
    // The three masks must follow the header directly, as they do in a bit-field DIB in memory;
    // the packer is given only the header's address.
    struct {
        BITMAPINFOHEADER h;
        DWORD masks[3];
    } dib{};
    dib.h = Header(2, 1, 16);
    dib.h.biCompression = BI_BITFIELDS;
    dib.masks[0] = 0xF800;  // 5-6-5
    dib.masks[1] = 0x07E0;
    dib.masks[2] = 0x001F;
    // Two 16-bit pixels fill exactly one four-byte row.
    const uint16_t px[2] = {0xF800, 0x07FF};  // red; green and blue full
    PDStoredPixels stored;
    ASSERT_EQ(PDPackDib(&dib.h, px, 0, stored), 1);
    EXPECT_EQ(stored.bitCount, 24);
    ASSERT_GE(stored.data.size(), 6u);
    // Five bits of red are moved to the top of the byte, 31 << 3 = F8, and the low bits stay 0
    // rather than being stretched to FF. Six bits of green give 63 << 2 = FC.
    EXPECT_EQ(stored.data[2], 0xF8);  // red of the first pixel (blue, green, red order)
    EXPECT_EQ(stored.data[0], 0);
    EXPECT_EQ(stored.data[3], 0xF8);  // blue of the second
    EXPECT_EQ(stored.data[4], 0xFC);  // green: six bits
    dib.h.biBitCount = 24;
    EXPECT_EQ(PDPackDib(&dib.h, px, 0, stored), 0);  // bit fields only for 16 and 32 bits
    // The mask 07E0 has five zero bits below it, hence the shift of 5. It is six bits wide, so 8 -
    // 6 = 2 more places fill a byte.
    EXPECT_EQ(PDMaskShift(0x07E0), 5);
    EXPECT_EQ(PDMaskScale(0x07E0), 2);
}

TEST_F(Images, CompressibilityUsesTheWholeHeightOfShortImages) {
    // 20 rows: the band is the whole picture, and a ratio of 8 is enough.
    const int width = 200, height = 20;
    std::vector<uint8_t> flat(Row(width, 24) * height, 0x55);
    EXPECT_GE(PDIsDibCompressible(flat.data(), width, height, 24), 8);
    // Four rows of 12 bytes are only 48 bytes, so the answer is a fixed 1 and not a measured
    // ratio.
    EXPECT_EQ(PDIsDibCompressible(flat.data(), 4, 4, 24), 1);  // a band of 1024 bytes or less
    std::vector<uint8_t> noisy = Picture(width, height, true);
    uint32_t seed = 7;
    // Overwrites the gradient completely, since its regular parts could still pack. The high byte
    // of the generator is used because its low bits repeat after short cycles.
    for (uint8_t& b : noisy) {
        seed = seed * 1664525 + 1013904223;
        b = uint8_t(seed >> 24);
    }
    EXPECT_EQ(PDIsDibCompressible(noisy.data(), width, height, 24), 0);
}

}  // namespace

namespace {

// Memory that runs out while a picture is packed: the pixels are kept as they are when there
// is room for them, and the packing reports failure only when there is not; nothing stops.
TEST_F(Images, APictureIsKeptRawWhenMemoryForPackingRunsOut) {
    constexpr int kSide = 64;
    const std::vector<uint8_t> px = Picture(kSide, kSide, false);
    const size_t bytes = Row(kSide, 24) * kSide;
    ASSERT_EQ(px.size(), bytes);
    // The packer's output has 4096 bytes of room beyond the pixels.
    const size_t packing = bytes + 4096;
    struct Case {
        const char* what;
        size_t first, second;
        int result;
        uint8_t packed;
    } cases[] = {
        {"memory enough", 0, 0, 1, kPDPackingPacked},
        {"no memory for packing", packing, 0, 1, kPDPackingRaw},
        {"no memory for packing nor for the pixels", packing, bytes, 0, kPDPackingRaw},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BITMAPINFOHEADER h = Header(kSide, kSide, 24);
        PDStoredPixels stored;
        // The failures are set only around the one call. The picture is built before, and the
        // sizes are cleared before the checks, so that neither the test's own vectors nor
        // GoogleTest can hit them.
        g_failFirst = c.first;
        g_failSecond = c.second;
        const int result = PDPackDib(&h, px.data(), 0, stored);
        g_failFirst = 0;
        g_failSecond = 0;
        ASSERT_EQ(result, c.result);
        if (result == 0) {
            EXPECT_TRUE(stored.data.empty());
            // After a failure the packing and bit count are not checked; only the empty data
            // matters.
            continue;
        }
        EXPECT_EQ(stored.packing, c.packed);
        EXPECT_EQ(stored.bitCount, 24);
        if (c.packed == kPDPackingRaw) {
            EXPECT_EQ(stored.data, px);
        } else {
            EXPECT_LT(stored.data.size(), bytes);
        }
    }
}

}  // namespace
