/*
 * Checks the 24-bit bitmap record: how it is allocated, filled from DIBs of other depths, cropped,
 * flipped, mirrored and copied with a colour key. The expected values fix one layout,
 * blue-green-red pixels in rows padded to four bytes, with the bottom row first in memory. Results
 * mostly come back through a pointer slot that starts out null, and the tests hand it to an
 * ImagePtr, which then owns the image. PixelAt counts rows from the top of the picture, while
 * direct reads of bits count them from the bottom.
 */
#include "image24.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "image_testing.h"

namespace {

// A row takes width * 3 bytes rounded up to a multiple of four: 5 pixels need 15 bytes and get 16,
// while 4 pixels need exactly 12 and get no padding.
TEST(Image24, StrideIsPaddedToFourBytes) {
    const struct {
        uint32_t width;
        int32_t stride;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    for (const auto& c : cases) {
        ImagePtr image(CreateImageLike(nullptr, c.width, 3));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->stride, c.stride) << c.width;
        EXPECT_EQ(image->size, c.stride * 3);
    }
    EXPECT_EQ(CreateImageLike(nullptr, 0, 3), nullptr);
    EXPECT_EQ(CreateImageLike(nullptr, 100000, 100000), nullptr);  // beyond the pixel limit
}

// The widths leave 1, 2, 3, 1 and 3 padding bytes. A width of 4 would leave none, and the inner
// loop would check nothing.
TEST(Image24, RowPaddingOfANewImageIsZero) {
    for (uint32_t width : {1u, 2u, 3u, 5u, 7u}) {
        SCOPED_TRACE(width);
        ImagePtr image(CreateImageLike(nullptr, width, 9));
        ASSERT_TRUE(image);
        for (uint32_t y = 0; y < image->height; ++y) {
            const BYTE* row = image->bits + static_cast<size_t>(y) * static_cast<size_t>(image->stride);
            for (int32_t x = static_cast<int32_t>(width) * 3; x < image->stride; ++x) {
                ASSERT_EQ(row[x], 0) << "row " << y << " byte " << x;
            }
        }
    }
}

// One source depth with the two pixels it must yield. The expected colours are in blue, green, red
// order, the same order as the first three members of RGBQUAD, so table entries and results
// compare directly.
struct DibCase {
    const char* name;
    int bitCount;
    std::vector<BYTE> bits;  // one row of two pixels, padded
    Bgr first, second;
};

TEST(Image24, ConvertsEveryBitDepth) {
    RGBQUAD table[256] = {};
    table[1] = {10, 20, 30, 0};
    table[2] = {40, 50, 60, 0};
    table[0xAB] = {70, 80, 90, 0};
    // Packed pixels start at the high bits: 0x40 is 01000000, so the first pixel uses entry 0 and
    // the second entry 1, and 0x12 gives entries 1 and 2. At 16 bits each channel is shifted up by
    // three, so a full 31 becomes 248 and not 255. At 32 bits the fourth byte, 99 here, is
    // dropped.
    const DibCase cases[] = {
        {"1 bit", 1, {0x40, 0, 0, 0}, {0, 0, 0}, {10, 20, 30}},
        {"4 bits", 4, {0x12, 0, 0, 0}, {10, 20, 30}, {40, 50, 60}},
        {"8 bits", 8, {0xAB, 2, 0, 0}, {70, 80, 90}, {40, 50, 60}},
        // 0x7FFF is every five-bit channel full; 0x7C00 is red alone.
        {"16 bits", 16, {0xFF, 0x7F, 0x00, 0x7C}, {248, 248, 248}, {0, 0, 248}},
        {"24 bits", 24, {1, 2, 3, 4, 5, 6, 0, 0}, {1, 2, 3}, {4, 5, 6}},
        {"32 bits", 32, {1, 2, 3, 99, 4, 5, 6, 99}, {1, 2, 3}, {4, 5, 6}},
    };
    for (const DibCase& c : cases) {
        Image24* raw = nullptr;
        ASSERT_TRUE(CreateImage24(2, 1, c.bitCount, table, c.bits.data(), &raw)) << c.name;
        ImagePtr image(raw);
        EXPECT_EQ(PixelAt(image.get(), 0, 0), c.first) << c.name;
        EXPECT_EQ(PixelAt(image.get(), 1, 0), c.second) << c.name;
    }
}

TEST(Image24, ConversionRefusesWhatItCannotRead) {
    const BYTE bits[16] = {};
    BYTE* out = nullptr;
    EXPECT_EQ(ConvertDibTo24(2, 1, 8, nullptr, bits, &out), kImageBadArgument);  // no colour table
    EXPECT_EQ(ConvertDibTo24(2, 1, 12, nullptr, bits, &out), kImageUnsupported);
    EXPECT_EQ(ConvertDibTo24(2, 1, 24, nullptr, nullptr, &out), kImageBadArgument);
    // In 32 bits this pixel count wraps to 0, so a size check has to use wider arithmetic to catch
    // it.
    EXPECT_EQ(ConvertDibTo24(1u << 30, 1u << 30, 24, nullptr, bits, &out), kImageBadArgument);
    EXPECT_EQ(out, nullptr);
    Image24* image = nullptr;
    EXPECT_FALSE(CreateImage24(2, 1, 24, nullptr, nullptr, &image));
    EXPECT_FALSE(CreateImage24(0x7FFFFFFF, 0x7FFFFFFF, 24, nullptr, bits, &image));
    EXPECT_EQ(image, nullptr);
}

TEST(Image24, TopDownAndMirroredDibsBecomeBottomUp) {
    // Two rows in memory: the first is the top of a top-down bitmap.
    const BYTE bits[] = {1, 1, 1, 2, 2, 2, 0, 0, 3, 3, 3, 4, 4, 4, 0, 0};
    struct Case {
        LONG width, height;
        Bgr topLeft, bottomRight;
    } const cases[] = {
        {2, 2, {3, 3, 3}, {2, 2, 2}},    // bottom-up: the last row is the top
        {2, -2, {1, 1, 1}, {4, 4, 4}},   // top-down
        {-2, 2, {4, 4, 4}, {1, 1, 1}},   // mirrored
        {-2, -2, {2, 2, 2}, {3, 3, 3}},  // both
    };
    for (const Case& c : cases) {
        Image24* raw = nullptr;
        ASSERT_TRUE(CreateImage24(c.width, c.height, 24, nullptr, bits, &raw));
        ImagePtr image(raw);
        // The sign of the height only gives the row order of the source; the record stores the
        // magnitude.
        EXPECT_EQ(image->height, 2u);
        EXPECT_EQ(PixelAt(image.get(), 0, 0), c.topLeft) << c.width << "x" << c.height;
        EXPECT_EQ(PixelAt(image.get(), 1, 1), c.bottomRight) << c.width << "x" << c.height;
    }
    // A slot that is not null makes the call fail. The 1 is only a marker and is never wrapped in
    // an ImagePtr, which would try to free it.
    Image24* occupied = reinterpret_cast<Image24*>(1);
    EXPECT_FALSE(CreateImage24(2, 2, 24, nullptr, bits, &occupied));
}

TEST(Image24, CropCountsTheTopMarginFromThePicturesTop) {
    ImagePtr image = MakeImage({{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}},
                                {{4, 0, 0}, {5, 0, 0}, {6, 0, 0}},
                                {{7, 0, 0}, {8, 0, 0}, {9, 0, 0}}});
    Image24* raw = nullptr;
    EXPECT_EQ(CropImage24(image.get(), &raw, 0, 0, 0, 0), kImageOk);
    EXPECT_EQ(raw, nullptr);  // nothing to crop, nothing made
    // One column goes at the left and one row at the top, leaving 5, 6, 8 and 9. Since the top row
    // is last in memory, counting the margin from the start of bits would leave 2 at the top left
    // instead of 5.
    ASSERT_EQ(CropImage24(image.get(), &raw, 1, 1, 0, 0), kImageOk);
    ImagePtr cropped(raw);
    EXPECT_EQ(cropped->width, 2u);
    EXPECT_EQ(cropped->height, 2u);
    EXPECT_EQ(PixelAt(cropped.get(), 0, 0), (Bgr{5, 0, 0}));
    EXPECT_EQ(PixelAt(cropped.get(), 1, 1), (Bgr{9, 0, 0}));
    raw = nullptr;
    // Margins larger than the 3 x 3 picture still leave one pixel, and a negative margin is
    // accepted.
    ASSERT_EQ(CropImage24(image.get(), &raw, 10, -3, 10, 10), kImageOk);
    ImagePtr tiny(raw);
    EXPECT_EQ(tiny->width, 1u);
    EXPECT_EQ(tiny->height, 1u);
    EXPECT_EQ(CropImage24(nullptr, &raw, 1, 0, 0, 0), kImageBadArgument);
}

TEST(Image24, FlipAndMirrorMakeNewRecords) {
    ImagePtr image = MakeImage({{{1, 0, 0}, {2, 0, 0}}, {{3, 0, 0}, {4, 0, 0}}});
    Image24* flipped = nullptr;
    Image24* mirrored = nullptr;
    ASSERT_EQ(FlipImageRows24(image.get(), &flipped), kImageOk);
    ASSERT_EQ(MirrorImage24(image.get(), &mirrored), kImageOk);
    ImagePtr f(flipped), m(mirrored);
    EXPECT_EQ(PixelAt(f.get(), 0, 0), (Bgr{3, 0, 0}));
    EXPECT_EQ(PixelAt(m.get(), 0, 0), (Bgr{2, 0, 0}));
    // The ImagePtr f took a copy of the pointer, so flipped still holds the address.
    EXPECT_EQ(FlipImageRows24(image.get(), &flipped), kImageBadArgument);  // slot already full
    EXPECT_EQ(MirrorImage24(nullptr, &mirrored), kImageBadArgument);
}

// A COLORREF keeps red in its low byte while the pixels start with blue, so the key RGB(255, 0, 0)
// has to match the stored bytes 0, 0, 255.
TEST(Image24, CopyExceptColorKeepsTargetUnderTheKey) {
    ImagePtr source = MakeImage({{{0, 0, 255}, {9, 9, 9}}});
    ImagePtr target = SolidImage(2, 1, {1, 1, 1});
    ASSERT_EQ(CopyImageExceptColor24(source.get(), target.get(), RGB(255, 0, 0)), kImageOk);
    EXPECT_EQ(PixelAt(target.get(), 0, 0), (Bgr{1, 1, 1}));
    EXPECT_EQ(PixelAt(target.get(), 1, 0), (Bgr{9, 9, 9}));
}

TEST(Image24, CopyExceptColorRefusesASmallerTarget) {
    ImagePtr source = SolidImage(8, 4, {5, 5, 5});
    // One target is too narrow and the other too low. The pixel check shows that the first pixel
    // was not written before the refusal.
    for (auto size : {std::pair{4u, 4u}, std::pair{8u, 2u}}) {
        ImagePtr target = SolidImage(size.first, size.second, {1, 1, 1});
        EXPECT_EQ(CopyImageExceptColor24(source.get(), target.get(), 0), kImageBadArgument);
        EXPECT_EQ(PixelAt(target.get(), 0, 0), (Bgr{1, 1, 1}));
    }
    // A larger target takes the pixels at the same place of each row.
    ImagePtr large = SolidImage(9, 5, {1, 1, 1});
    ASSERT_EQ(CopyImageExceptColor24(source.get(), large.get(), 0), kImageOk);
    // The strides differ, 24 bytes for the source and 28 for the target, so each side must step by
    // its own. In the second row, pixel 7 is the last one copied and pixel 8 keeps the target's
    // colour.
    EXPECT_EQ(large->bits[large->stride + 7 * 3], 5);
    EXPECT_EQ(large->bits[large->stride + 8 * 3], 1);
    EXPECT_EQ(CopyImageExceptColor24(nullptr, large.get(), 0), kImageBadArgument);
}

TEST(Image24, RecordsWithImpossibleFieldsAreRefused) {
    ImagePtr image = SolidImage(4, 4, {0, 0, 0});
    Image24 bad = *image;
    bad.stride = 4;  // shorter than a row
    Image24* out = nullptr;
    EXPECT_EQ(FlipImageRows24(&bad, &out), kImageBadArgument);
    bad = *image;
    // Four rows of 12 bytes need 48, and this size covers only one of them.
    bad.size = bad.stride;  // fewer bytes than rows
    EXPECT_EQ(MirrorImage24(&bad, &out), kImageBadArgument);
}

}  // namespace
