/*
 * Exercises turning, stretching and shearing of 24-bit pictures and 1-bit masks against results
 * worked out by hand or reached by a second route. Most pictures carry their own memory
 * coordinates as colours, so a result pixel names the source pixel it was sampled from. The
 * Image24 calls take radians and the raw and DIB calls take degrees. Results arrive through a
 * pointer slot that starts out null; an Image24 is then owned by an ImagePtr, while raw buffers
 * are released with free and their slot is cleared before reuse.
 */
#include "image_rotate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numbers>
#include <vector>

#include "image_testing.h"

namespace {

// Pixel x of memory row y.
Bgr MemoryPixel(const Image24* image, uint32_t x, uint32_t y) {
    // Counts rows in memory order, unlike PixelAt, which counts from the picture's top.
    const BYTE* p = image->bits + y * image->stride + 3 * x;
    return {p[0], p[1], p[2]};
}

// A picture whose pixel at memory (x, y) is (x, y, 7).
ImagePtr Coordinates(uint32_t width, uint32_t height) {
    ImagePtr image(CreateImageLike(nullptr, width, height));
    // The loop below writes only the 3 * width pixel bytes of a row, so this is what gives the
    // padding a known value.
    std::memset(image->bits, 0, static_cast<size_t>(image->size));
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            BYTE* p = image->bits + y * image->stride + 3 * x;
            // Coordinates wrap beyond 255; the pictures built here are at most 64 wide and 48
            // high, so no two pixels of one picture are equal.
            p[0] = BYTE(x);
            p[1] = BYTE(y);
            p[2] = 7;
        }
    return image;
}

// The fill is stored as (3, 2, 1) and source pixels end in 7, so a single filled pixel would break
// the comparison.
TEST(ImageRotate, ZeroAngleCopiesEvenSizes) {
    ImagePtr source = Coordinates(4, 2);
    Image24* raw = nullptr;
    ASSERT_EQ(RotateImage24(source.get(), &raw, 0.0f, RGB(1, 2, 3)), kImageOk);
    ImagePtr turned(raw);
    ASSERT_EQ(turned->width, 4u);
    ASSERT_EQ(turned->height, 2u);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(MemoryPixel(turned.get(), x, y), MemoryPixel(source.get(), x, y));
}

// Sampling the source at (Y, 1 - X) makes destination (0, 0) read source (0, 1) and destination
// (0, 3) read (3, 1).
TEST(ImageRotate, QuarterTurnSwapsTheSides) {
    ImagePtr source = Coordinates(4, 2);
    Image24* raw = nullptr;
    ASSERT_EQ(RotateImage24(source.get(), &raw, std::numbers::pi_v<float> / 2, 0), kImageOk);
    ImagePtr turned(raw);
    ASSERT_EQ(turned->width, 2u);
    ASSERT_EQ(turned->height, 4u);
    // Destination (X, Y) samples source (Y, 1 - X).
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(MemoryPixel(turned.get(), x, y), (Bgr{BYTE(y), BYTE(1 - x), 7}));
    // raw still points at the picture that turned owns. The call must refuse rather than overwrite
    // the slot; source and angle are both acceptable, so only the slot can cause this.
    EXPECT_EQ(RotateImage24(source.get(), &raw, 1.0f, 0), kImageBadArgument);  // slot full
    Image24* empty = nullptr;
    EXPECT_EQ(RotateImage24(nullptr, &empty, 1.0f, 0), kImageBadArgument);
}

TEST(ImageRotate, OutsidePixelsTakeTheFillColour) {
    ImagePtr source = SolidImage(4, 4, {9, 9, 9});
    Image24* raw = nullptr;
    // At 45 degrees the bounding box of a 4 x 4 square is about 4 * 1.41 = 5.7 on a side, so its
    // corners lie outside the picture and the centre inside.
    ASSERT_EQ(RotateImage24(source.get(), &raw, std::numbers::pi_v<float> / 4, RGB(10, 20, 30)), kImageOk);
    ImagePtr turned(raw);
    EXPECT_GT(turned->width, 4u);
    EXPECT_EQ(MemoryPixel(turned.get(), 0, 0), (Bgr{30, 20, 10}));  // blue, green, red
    EXPECT_EQ(MemoryPixel(turned.get(), turned->width / 2, turned->height / 2), (Bgr{9, 9, 9}));
    // Every pixel is the fill or the picture's; the row padding is clear.
    ASSERT_GT(uint32_t(turned->stride), 3 * turned->width);
    for (uint32_t y = 0; y < turned->height; ++y) {
        for (uint32_t x = 0; x < turned->width; ++x) {
            const Bgr p = MemoryPixel(turned.get(), x, y);
            EXPECT_TRUE(p == (Bgr{30, 20, 10}) || p == (Bgr{9, 9, 9})) << x << "," << y;
        }
        // The assertion before the rows guarantees that there is padding here to look at; a width
        // divisible by four would have none.
        for (uint32_t i = 3 * turned->width; i < uint32_t(turned->stride); ++i)
            EXPECT_EQ(turned->bits[y * uint32_t(turned->stride) + i], 0) << y;
    }
}

// A picture and a mask of the same on and off pixels turn alike: where the picture shows
// white, black or its fill, the mask (once filled with 0, once with 1) shows 1 and 1, 0 and 0,
// or 0 and 1.
TEST(ImageRotate, PicturesTurnAsMasksOfTheSamePixelsDo) {
    // Widths on both sides of the 8-bit and 16-bit boundaries give mask rows of 2, 2, 2, 2 and 6
    // bytes, so partly used bytes and words are covered.
    for (int width : {1, 2, 7, 16, 33}) {
        for (int height : {1, 3, 8, 21}) {
            // Picture rows are padded to four bytes and mask rows to two. Width 33 gives 99
            // rounded up to 100, and three 16-bit words, 6 bytes.
            const int stride24 = (width * 3 + 3) & ~3, strideMask = ((width + 15) / 16) * 2;
            std::vector<BYTE> picture(size_t(stride24) * height, 0), mask(size_t(strideMask) * height, 0);
            // The x * y term changes the pattern from row to row, so a mixed-up row or column
            // shows. Row 0 has pixels 0, 3, 5, 8 and so on set.
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if ((x * 7 + y * 3 + x * y) % 5 < 2) {
                        std::memset(&picture[size_t(y) * stride24 + 3 * x], 0xFF, 3);
                        // The leftmost pixel is the high bit: x = 9 sets 0x40 in the row's second
                        // byte.
                        mask[size_t(y) * strideMask + x / 8] |= BYTE(0x80 >> (x % 8));
                    }
            // Runs from -180 to 359.7 degrees in steps of 0.7. Only the first angle is a whole
            // quarter turn, so nearly all cases have slanted edges, where picture and mask could
            // round differently.
            for (int tenths = -1800; tenths <= 3600; tenths += 7) {
                const float degrees = float(tenths) / 10;
                int w = 0, h = 0, w0 = 0, h0 = 0, w1 = 0, h1 = 0;
                // Declared inside the loop so that each angle starts with null slots instead of
                // the addresses freed at the end of the previous one.
                BYTE *turned = nullptr, *off = nullptr, *on = nullptr;
                // Fill level 9 is neither black nor white, so one byte of a turned pixel tells
                // whether it came from an off pixel, an on pixel or outside the picture.
                ASSERT_EQ(RotateBits24(width, height, picture.data(), degrees, &w, &h, &turned, RGB(9, 9, 9)), kImageOk);
                ASSERT_EQ(RotateMonoMask(width, height, mask.data(), degrees, &w0, &h0, &off, 0x00), kImageOk);
                ASSERT_EQ(RotateMonoMask(width, height, mask.data(), degrees, &w1, &h1, &on, 0xFF), kImageOk);
                // The sizes must agree before the pixels are compared, because w and h index all
                // three buffers below.
                ASSERT_TRUE(w == w0 && w == w1 && h == h0 && h == h1) << degrees;
                const int turnedStride = (w * 3 + 3) & ~3, turnedMask = ((w + 15) / 16) * 2;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // Source pixels and fill have three equal channels, so the first byte
                        // stands for the whole pixel.
                        const BYTE level = turned[size_t(y) * turnedStride + 3 * x];
                        const int bitOff = (off[size_t(y) * turnedMask + x / 8] >> (7 - x % 8)) & 1;
                        const int bitOn = (on[size_t(y) * turnedMask + x / 8] >> (7 - x % 8)) & 1;
                        const int expectedOff = level == 0xFF, expectedOn = level != 0;
                        ASSERT_TRUE(level == 0 || level == 9 || level == 0xFF) << int(level);
                        ASSERT_EQ(bitOff, expectedOff) << width << "x" << height << " " << degrees << " at " << x << "," << y;
                        ASSERT_EQ(bitOn, expectedOn) << width << "x" << height << " " << degrees << " at " << x << "," << y;
                    }
                free(turned);
                free(off);
                free(on);
            }
        }
    }
}

TEST(ImageRotate, RawAndDibEntriesTakeDegrees) {
    // Each row is two pixels, 6 bytes, plus 2 bytes of padding.
    const BYTE bits[] = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};  // 2 x 2
    int width = 0, height = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(RotateBits24(2, 2, bits, 90.0f, &width, &height, &out, 0), kImageOk);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(out[0], 3);  // (0, 0) samples (0, 1)
    free(out);
    out = nullptr;
    // RGBQUAD stores blue first, so entry 1 puts 50 into the first byte of a 24-bit pixel.
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {50, 60, 70, 0}};
    // One-bit DIB rows are padded to four bytes, unlike the two-byte rows of the masks. 0x80 gives
    // the first pixel index 1.
    const BYTE mono[] = {0x80, 0, 0, 0, 0x00, 0, 0, 0};
    ASSERT_EQ(RotateDib24(2, 2, 1, table, mono, 0.0f, &width, &height, &out, 0), kImageOk);
    EXPECT_EQ(out[0], 50);
    free(out);
    out = nullptr;
    // An unknown depth has its own status, distinct from the bad argument reported for null bits
    // on the next line.
    EXPECT_EQ(RotateDib24(2, 2, 12, nullptr, bits, 0.0f, &width, &height, &out, 0), kImageUnsupported);
    EXPECT_EQ(RotateDib24(2, 2, 24, nullptr, nullptr, 0.0f, &width, &height, &out, 0), kImageBadArgument);
    // A row of 2^30 pixels alone needs 3 * 2^30 bytes, more than an int holds. The array has 16
    // bytes, so the refusal has to come before any pixel is read.
    EXPECT_EQ(RotateBits24(1 << 30, 1 << 30, bits, 0.0f, &width, &height, &out, 0), kImageBadArgument);
    EXPECT_EQ(out, nullptr);
}

TEST(ImageRotate, MaskRotationKeepsTheFillOutside) {
    // 2 x 2 mask with only the first pixel of the first row set.
    const BYTE mask[] = {0x80, 0, 0x00, 0};
    int width = 0, height = 0;
    BYTE* out = nullptr;
    ASSERT_EQ(RotateMonoMask(2, 2, mask, 0.0f, &width, &height, &out, 0xFF), kImageOk);
    EXPECT_EQ(width, 2);
    // 0xC0 selects the row's two pixels; the other bits of the byte are padding.
    EXPECT_EQ(out[0] & 0xC0, 0x80);
    EXPECT_EQ(out[2] & 0xC0, 0x00);
    EXPECT_EQ(out[1], 0xFF);  // padding keeps the fill byte
    free(out);
    EXPECT_EQ(RotateMonoMask(2, 2, nullptr, 0.0f, &width, &height, &out, 0), kImageBadArgument);
}

TEST(ImageRotate, StretchNeverSamplesTheLastColumnAtTheSameSize) {
    ImagePtr source = Coordinates(4, 4);
    Image24* raw = nullptr;
    ASSERT_EQ(StretchImage24(source.get(), &raw, 4, 4), kImageOk);
    ImagePtr same(raw);
    // Column X samples X * 3/4: 0, 0, 1, 2.
    const BYTE expected[] = {0, 0, 1, 2};
    // The first byte of a Coordinates pixel is its column, so it shows directly which source
    // column was sampled.
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(MemoryPixel(same.get(), x, 3)[0], expected[x]);
    // The picture now belongs to same, so the slot is emptied for the next call.
    raw = nullptr;
    ASSERT_EQ(StretchImage24(source.get(), &raw, 8, 1), kImageOk);
    ImagePtr wide(raw);
    EXPECT_EQ(wide->width, 8u);
    EXPECT_EQ(StretchImage24(source.get(), &raw, 0, 1), kImageBadArgument);
}

// Turning a stretched picture in one step gives the bytes (padding included) of stretching
// it and turning the copy, for pictures shrunk, grown and kept in size, at angles all round;
// one scratch serves every case, so a case after a larger one finds its memory written.
TEST(ImageRotate, StretchedAndTurnedInOneStepIsTheTwoStepsPicture) {
    struct Case {
        uint32_t width, height;
        int newWidth, newHeight;
    };
    // The 64 x 48 case is followed by one that shrinks to 3 x 1, which must not let any of the
    // larger result's bytes show through.
    static const Case kCases[] = {{1, 1, 1, 1},  {2, 3, 5, 7},     {37, 23, 36, 22}, {37, 23, 12, 9},
                                  {16, 16, 31, 17}, {64, 48, 63, 47}, {5, 40, 3, 1},  {40, 5, 1, 3}};
    ImageScratch scratch;
    for (const Case& c : kCases) {
        ImagePtr source = Coordinates(c.width, c.height);
        // The 18 angles run from -20 to 371 degrees, past a full turn at both ends, and none is a
        // multiple of 90.
        for (int degrees = -20; degrees <= 380; degrees += 23) {
            const float angle = float(degrees) * std::numbers::pi_v<float> / 180;
            Image24* raw = nullptr;
            ASSERT_EQ(StretchImage24(source.get(), &raw, c.newWidth, c.newHeight), kImageOk);
            ImagePtr stretched(raw);
            raw = nullptr;
            ASSERT_EQ(RotateImage24(stretched.get(), &raw, angle, RGB(1, 2, 3)), kImageOk);
            ImagePtr expected(raw);
            // A plain struct that is not freed here: its bits live in the scratch, so they are
            // compared before the next call writes there again.
            Image24 got{};
            ASSERT_EQ(RotateStretchedImage24(source.get(), c.newWidth, c.newHeight, angle, RGB(1, 2, 3), scratch, &got),
                      kImageOk);
            ASSERT_EQ(got.width, expected->width);
            ASSERT_EQ(got.height, expected->height);
            // Stride and size are settled before memcmp, which reads expected->size bytes from
            // both buffers.
            ASSERT_EQ(got.stride, expected->stride);
            ASSERT_EQ(got.size, expected->size);
            ASSERT_EQ(std::memcmp(got.bits, expected->bits, size_t(expected->size)), 0)
                << c.width << "x" << c.height << " to " << c.newWidth << "x" << c.newHeight << " at " << degrees;
        }
    }
    Image24 got{};
    EXPECT_EQ(RotateStretchedImage24(nullptr, 2, 2, 0.0f, 0, scratch, &got), kImageBadArgument);
    ImagePtr source = Coordinates(4, 4);
    EXPECT_EQ(RotateStretchedImage24(source.get(), 0, 2, 0.0f, 0, scratch, &got), kImageBadArgument);
    // The result would need about 3 * 2^40 bytes. This is reported as lack of memory, whereas
    // RotateBits24 calls its oversized request a bad argument.
    EXPECT_EQ(RotateStretchedImage24(source.get(), 1 << 20, 1 << 20, 0.0f, 0, scratch, &got), kImageOutOfMemory);
}

TEST(ImageRotate, MaskStretchRepeatsBits) {
    const BYTE mask[] = {0xA5, 0};  // 8 pixels: 1 0 1 0 0 1 0 1
    BYTE* out = nullptr;
    ASSERT_EQ(StretchMonoMask(8, 1, mask, 16, 1, &out), kImageOk);
    EXPECT_EQ(out[0], 0xCC);  // 11 00 11 00
    EXPECT_EQ(out[1], 0x33);  // 00 11 00 11
    free(out);
    out = nullptr;
    ASSERT_EQ(StretchMonoMask(8, 1, mask, 3, 2, &out), kImageOk);
    free(out);
    // A non-null address that must never be dereferenced or freed: the call has to refuse on
    // seeing the slot occupied.
    BYTE* full = reinterpret_cast<BYTE*>(1);
    EXPECT_EQ(StretchMonoMask(8, 1, mask, 3, 2, &full), kImageBadArgument);
}

TEST(ImageRotate, ShearByZeroIsAPlainCopy) {
    const BYTE bits[] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    BITMAPINFOHEADER header{};
    BYTE* out = nullptr;
    // The negative height marks a top-down picture, and the header given back must keep that sign.
    ASSERT_TRUE(SkewBits24(2, -2, bits, 0.0f, &header, &out, 0));
    EXPECT_EQ(header.biWidth, 2);
    EXPECT_EQ(header.biHeight, -2);
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(header.biSizeImage, 16u);
    EXPECT_EQ(std::memcmp(out, bits, 16), 0);
    free(out);
}

TEST(ImageRotate, ShearMovesRowsRight) {
    // Four rows of one white pixel on a fill of black; 45 degrees gives f = 2.
    std::vector<BYTE> bits(4 * 4, 0);
    // Each row is one pixel of three bytes and one byte of padding.
    for (int r = 0; r < 4; ++r) bits[r * 4] = bits[r * 4 + 1] = bits[r * 4 + 2] = 255;
    BITMAPINFOHEADER header{};
    BYTE* out = nullptr;
    ASSERT_TRUE(SkewBits24(1, 4, bits.data(), 45.0f, &header, &out, RGB(0, 0, 0)));
    // f is half the height times the tangent, 2 * 1 = 2, and room for it is added on both sides: 1
    // + 2 * 2 = 5 pixels, 15 bytes, padded to the stride of 16 below.
    ASSERT_EQ(header.biWidth, 5);
    const int stride = 16;
    const int expected[] = {1, 2, 3, 2};  // rows advance by 2f/n; the last row sits at f
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out[r * stride + 3 * x], x == expected[r] ? 255 : 0) << r << "," << x;
    }
    free(out);
    out = nullptr;
    // The negative angle leans the other way inside an image of the same width.
    ASSERT_TRUE(SkewBits24(1, 4, bits.data(), -45.0f, &header, &out, RGB(0, 0, 0)));
    ASSERT_EQ(header.biWidth, 5);
    // Each position is 4 minus its counterpart above, the mirror image within five columns.
    const int mirrored[] = {3, 2, 1, 2};
    for (int r = 0; r < 4; ++r) {
        for (int x = 0; x < 5; ++x) EXPECT_EQ(out[r * stride + 3 * x], x == mirrored[r] ? 255 : 0) << r << "," << x;
    }
    free(out);
    out = nullptr;
    // The tangent here is over half a million, so the width would pass two million pixels. The
    // refusal must leave the slot null.
    EXPECT_FALSE(SkewBits24(1, 4, bits.data(), 89.9999f, &header, &out, 0));
    EXPECT_EQ(out, nullptr);
}

TEST(ImageRotate, SkewDibPicksTheShearByDepth) {
    const BYTE bits32[] = {1, 2, 3, 4, 5, 6, 7, 8};  // 1 x 2
    // SkewDib finds the colour table directly behind the header, so both must lie in one block,
    // even though the 32-bit case leaves the table unused.
    std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD));
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    *h = {sizeof(BITMAPINFOHEADER), 1, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    BITMAPINFOHEADER header{};
    BYTE* out = nullptr;
    // One degree over half of two rows shifts by only about 0.02 pixel, yet the 32-bit shear still
    // widens the picture by two pixels on each side.
    ASSERT_TRUE(SkewDib(h, bits32, 1.0f, &header, &out, RGB(9, 9, 9)));
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biWidth, 5);  // d = 2 on either side
    free(out);
    out = nullptr;
    // Only the depth changes. A colour count of zero means the full table for the depth, two
    // entries at one bit.
    h->biBitCount = 1;
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {1, 1, 1, 0}};
    std::memcpy(dib.data() + sizeof(BITMAPINFOHEADER), table, sizeof table);
    const BYTE mono[] = {0x80, 0, 0, 0, 0x80, 0, 0, 0};
    ASSERT_TRUE(SkewDib(h, mono, 0.0f, &header, &out, 0));
    EXPECT_EQ(header.biBitCount, 24);
    EXPECT_EQ(out[0], 1);
    free(out);
    out = nullptr;
    h->biBitCount = 12;
    EXPECT_FALSE(SkewDib(h, mono, 0.0f, &header, &out, 0));
}

}  // namespace
