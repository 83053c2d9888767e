/*
 * Checks filtered rescaling at three levels: Image24 pictures, DIBs with a header, and loose DIB
 * fields. Small hand-made inputs pin down rounding, palette lookup and the returned header, while
 * a photograph is compared with stored results of another resampler. RescaleImage24 reports
 * failure by a null picture and the two DIB calls by a status. The DIB calls hand over buffers
 * that the caller releases with free.
 */
#include "image_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image_testing.h"

namespace {

TEST(ImageScale, BoxHalvesTwoPixelsWithRoundingUp) {
    ImagePtr source = MakeImage({{{0, 0, 0}, {255, 255, 255}}});
    ImagePtr half(RescaleImage24(source.get(), 1, 1, kScaleBox));
    ASSERT_TRUE(half);
    EXPECT_EQ(PixelAt(half.get(), 0, 0), (Bgr{128, 128, 128}));  // 127.5 rounded up
}

// Mitchell's kernel does not pass through its samples, so filtering at a scale of one would soften
// the photograph. Equality in that mode shows that an unchanged size is copied rather than
// filtered.
TEST(ImageScale, SameSizeCopiesEveryByte) {
    ImagePtr source = ReadPpm(PD_TEST_DATA_DIR "/photo.ppm");
    ASSERT_TRUE(source);
    for (int mode : {kScaleBox, kScaleTriangle, kScaleMitchell}) {
        ImagePtr same(RescaleImage24(source.get(), static_cast<int>(source->width), static_cast<int>(source->height), mode));
        ASSERT_TRUE(same);
        // Compares row by row over width * 3 bytes so that the padding, which carries no picture,
        // has no say.
        for (uint32_t y = 0; y < source->height; ++y)
            ASSERT_EQ(std::memcmp(same->bits + y * same->stride, source->bits + y * source->stride, source->width * 3), 0)
                << "mode " << mode << " row " << y;
    }
}

TEST(ImageScale, ModesAboveTwoAreTheTriangle) {
    ImagePtr source = ReadPpm(PD_TEST_DATA_DIR "/photo.ppm");
    ASSERT_TRUE(source);
    ImagePtr triangle(RescaleImage24(source.get(), 23, 17, kScaleTriangle));
    ImagePtr five(RescaleImage24(source.get(), 23, 17, 5));
    ASSERT_TRUE(triangle && five);
    // Compares the whole buffer, row padding included.
    EXPECT_EQ(std::memcmp(triangle->bits, five->bits, static_cast<size_t>(triangle->size)), 0);
}

// Filtered rescaling checked against ImageMagick 6.9 (Debian's imagemagick) with the
// filter of the same name; references made once with
//   convert photo.ppm -filter <Box|Triangle|Mitchell> -resize <size>! -depth 8 photo_<filter>_<size>.ppm
// The two resamplers treat the picture's edges differently, so the rim a filter
// reaches over is left out; the box enlargement is by two, where no sample falls on
// a pixel boundary (ties go either way).
struct ReferenceCase {
    const char* file;
    int mode;
    // Pixels left out along each of the four edges of the scaled picture.
    int border;
};

TEST(ImageScale, AgreesWithAnIndependentResampler) {
    ImagePtr source = ReadPpm(PD_TEST_DATA_DIR "/photo.ppm");
    ASSERT_TRUE(source);
    const ReferenceCase cases[] = {
        {"photo_box_40x30.ppm", kScaleBox, 1},          {"photo_triangle_40x30.ppm", kScaleTriangle, 2},
        {"photo_mitchell_40x30.ppm", kScaleMitchell, 2}, {"photo_box_128x96.ppm", kScaleBox, 2},
        {"photo_triangle_100x75.ppm", kScaleTriangle, 2}, {"photo_mitchell_100x75.ppm", kScaleMitchell, 3},
    };
    // Largest difference allowed in any one channel, in levels out of 255.
    constexpr int kTolerance = 2;
    for (const ReferenceCase& c : cases) {
        ImagePtr reference = ReadPpm(std::string(PD_TEST_DATA_DIR "/") + c.file);
        ASSERT_TRUE(reference) << c.file;
        // The target size comes from the reference picture, so the size in the file name is never
        // parsed.
        ImagePtr scaled(RescaleImage24(source.get(), static_cast<int>(reference->width),
                                       static_cast<int>(reference->height), c.mode));
        ASSERT_TRUE(scaled);
        int worst = 0;
        // Adding the border on the left avoids subtracting it from an unsigned height, which would
        // wrap for a picture smaller than the border. With 30 rows and border 1, k runs from 1 to
        // 28.
        for (uint32_t k = c.border; k + c.border < reference->height; ++k)
            for (uint32_t x = c.border; x + c.border < reference->width; ++x) {
                const Bgr a = PixelAt(scaled.get(), x, k), b = PixelAt(reference.get(), x, k);
                // Keeps only the worst channel difference, so a failing case reports one number
                // instead of one line per pixel.
                for (int i = 0; i < 3; ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
            }
        EXPECT_LE(worst, kTolerance) << c.file;
    }
}

// Header and colour table in one block, as a packed DIB has them. The pointer from Header is good
// only until block is resized or destroyed.
struct DibBytes {
    std::vector<BYTE> block;
    BITMAPINFOHEADER* Header() { return reinterpret_cast<BITMAPINFOHEADER*>(block.data()); }
};

TEST(ImageScale, ScaleImageFilteredMakesA24BitHeader) {
    DibBytes dib{std::vector<BYTE>(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD))};
    *dib.Header() = {sizeof(BITMAPINFOHEADER), 2, -1, 1, 1, BI_RGB, 0, 0, 0, 2, 0};
    const RGBQUAD table[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(dib.block.data() + sizeof(BITMAPINFOHEADER), table, sizeof table);
    // The bits 0 and 1 in the two high places pick table entries 0 and 1; their average of 127.5
    // rounds up to 128.
    const BYTE bits[4] = {0x40, 0, 0, 0};  // black, white
    BITMAPINFOHEADER* header = nullptr;
    void* out = nullptr;
    ASSERT_EQ(ScaleImageFiltered(dib.Header(), bits, 1, 1, kScaleBox, &header, &out), kScaleOk);
    EXPECT_EQ(header->biSize, 40u);
    EXPECT_EQ(header->biWidth, 1);
    // The source height was -1, so the result does not inherit the top-down sign.
    EXPECT_EQ(header->biHeight, 1);
    EXPECT_EQ(header->biBitCount, 24);
    // One pixel of 3 bytes, padded to a four-byte row.
    EXPECT_EQ(header->biSizeImage, 4u);
    // The source header has 0 in both resolution fields, so these values are set by the call and
    // not carried over.
    EXPECT_EQ(header->biXPelsPerMeter, 2925);
    EXPECT_EQ(header->biYPelsPerMeter, 2925);
    EXPECT_EQ(static_cast<BYTE*>(out)[0], 128);
    // Header and bits are separate allocations, and both belong to the caller.
    free(header);
    free(out);
}

TEST(ImageScale, ScaleImageFilteredReadsOnlyTheDeclaredColourTable) {
    // Two table entries declared; a pixel index past them is black, not a read past
    // the block.
    DibBytes dib{std::vector<BYTE>(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD))};
    *dib.Header() = {sizeof(BITMAPINFOHEADER), 1, 1, 1, 8, BI_RGB, 0, 0, 0, 2, 0};
    const RGBQUAD table[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    std::memcpy(dib.block.data() + sizeof(BITMAPINFOHEADER), table, sizeof table);
    // Index 1 gives the blue byte 4 of the second entry; index 200 lies past the declared two and
    // gives 0.
    for (const auto& [index, expected] : {std::pair{BYTE(1), BYTE(4)}, std::pair{BYTE(200), BYTE(0)}}) {
        const BYTE bits[4] = {index, 0, 0, 0};
        BITMAPINFOHEADER* header = nullptr;
        void* out = nullptr;
        ASSERT_EQ(ScaleImageFiltered(dib.Header(), bits, 1, 1, kScaleBox, &header, &out), kScaleOk);
        EXPECT_EQ(static_cast<BYTE*>(out)[0], expected) << int(index);
        free(header);
        free(out);
    }
}

TEST(ImageScale, ScaleDibFilteredGivesRaw24BitFields) {
    const BYTE bits[8] = {10, 20, 30, 40, 50, 60, 0, 0};
    int bitCount = 0;
    // Starts as a non-null dummy so that the null check below proves the call wrote the slot.
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(1);
    void* out = nullptr;
    ASSERT_EQ(ScaleDibFiltered(2, 1, 24, nullptr, bits, 4, 2, kScaleTriangle, &bitCount, &table, &out), kScaleOk);
    EXPECT_EQ(bitCount, 24);
    EXPECT_EQ(table, nullptr);
    // The first of four samples sits at 0.25 in source pixels. The second pixel's centre at 1.5 is
    // 1.25 away, outside the triangle's reach of one, so the value stays 10.
    EXPECT_EQ(static_cast<BYTE*>(out)[0], 10);
    free(out);
}

TEST(ImageScale, RefusesWhatItCannotScale) {
    // Far smaller than the largest source claimed below, so that case must be refused from its
    // dimensions before any pixel is read.
    const BYTE bits[64] = {};
    int bitCount = 0;
    RGBQUAD* table = nullptr;
    void* out = nullptr;
    const struct {
        const char* name;
        LONG width, height;
        int bitCount;
        int newWidth, newHeight;
    } cases[] = {
        {"palette without a table", 2, 2, 8, 4, 4},
        {"unsupported depth", 2, 2, 12, 4, 4},
        {"no width", 0, 2, 24, 4, 4},
        {"zero target", 2, 2, 24, 0, 4},
        {"target beyond the pixel limit", 2, 2, 24, 100000, 100000},
        {"source beyond the pixel limit", 0x7FFFFFFF, 0x7FFFFFFF, 24, 4, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScaleDibFiltered(c.width, c.height, c.bitCount, nullptr, bits, c.newWidth, c.newHeight, kScaleBox,
                                   &bitCount, &table, &out),
                  kScaleFailed)
            << c.name;
        // A refusal must not leave a buffer behind; out is null on entry to each case.
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(ScaleDibFiltered(2, 2, 24, nullptr, nullptr, 4, 4, kScaleBox, &bitCount, &table, &out), kScaleFailed);
    EXPECT_EQ(RescaleImage24(nullptr, 4, 4, kScaleBox), nullptr);
}

}  // namespace
