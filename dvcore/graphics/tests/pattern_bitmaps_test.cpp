/*
 * Checks the packed 8 x 8 one-bit DIBs that CreatePatternDib and CreateCoverageDib return: a
 * 40-byte header, two 4-byte colours and eight 4-byte rows, 80 bytes in one block. Rows and
 * PixelOf decode a block by these fixed offsets. The tests compare the result with written-out
 * rows, with a count of black pixels and with what ImageMagick reads from the same bytes.
 */
#include "pattern_bitmaps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "point_list.h"

namespace {

using Packed = geometry::HeapArray<BYTE>;

// Returns the first byte of each row in stored order. That order is bottom-up because biHeight is
// positive, so element 0 is the lowest line of the picture. The other three bytes of a row are
// padding.
std::vector<BYTE> Rows(const BYTE* block) {
    std::vector<BYTE> rows;
    for (int r = 0; r < 8; ++r)
        rows.push_back(block[48 + r * 4]);
    return rows;
}

// Pixel (x, y), y counted from the top, as an RGB triple from the colour table.
std::array<BYTE, 3> PixelOf(const BYTE* block, int x, int y) {
    // The top line is stored last: y = 0 reads offset 48 + 7 * 4 = 76. The leftmost pixel is the
    // highest bit, so x = 0 shifts by 7.
    const int bit = (block[48 + (7 - y) * 4] >> (7 - x)) & 1;
    const BYTE* quad = block + 40 + bit * 4;
    return {quad[2], quad[1], quad[0]};
}

TEST(PatternDib, PacksHeaderColoursAndRows) {
    Packed dib(CreatePatternDib(7, RGB(10, 20, 30), RGB(200, 210, 220)));
    ASSERT_TRUE(dib);
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.get(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biWidth, 8);
    EXPECT_EQ(header.biHeight, 8);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 1);
    EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(header.biSizeImage, 32u);
    EXPECT_EQ(header.biXPelsPerMeter, 0);
    // Zero stands for the full table of two colours at one bit per pixel, which puts the pixel
    // rows at 40 + 2 * 4 = 48.
    EXPECT_EQ(header.biClrUsed, 0u);
    // Colour 0 the background, colour 1 the foreground, as blue, green, red, 0.
    const BYTE colours[8] = {220, 210, 200, 0, 30, 20, 10, 0};
    EXPECT_EQ(std::memcmp(dib.get() + 40, colours, 8), 0);
    EXPECT_EQ(Rows(dib.get()), (std::vector<BYTE>{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}));
    for (int r = 0; r < 8; ++r)
        EXPECT_EQ(dib[48 + r * 4 + 1] | dib[48 + r * 4 + 2] | dib[48 + r * 4 + 3], 0);
}

TEST(PatternDib, TypesAndLevels) {
    struct Case {
        int pattern;  // 0: a coverage level instead
        int level;
        std::vector<BYTE> rows;
    } cases[] = {
        {1, 0, {0x80, 0, 0, 0, 0x08, 0, 0, 0}},
        {30, 0, {0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}},
        {48, 0, {0x60, 0x92, 0x0C, 0, 0x60, 0x92, 0x0C, 0}},
        {0, 0, std::vector<BYTE>(8, 0xFF)},
        {0, 64, std::vector<BYTE>(8, 0x00)},
        {0, 32, {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}},
        {0, 63, {0x80, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Pattern 0 can mark a coverage case because CreatePatternDib rejects it, as the null
        // checks below show.
        Packed dib(c.pattern ? CreatePatternDib(c.pattern, 0, 0) : CreateCoverageDib(c.level));
        ASSERT_TRUE(dib);
        EXPECT_EQ(Rows(dib.get()), c.rows) << c.pattern << " " << c.level;
    }
    // A level is the number of black pixels out of 64. Level 63 leaves a single other pixel, bit
    // 0x80 of the first stored row, which is the bottom-left corner.
    for (int level = 0; level <= 64; ++level) {
        Packed dib(CreateCoverageDib(level));
        int black = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                black += PixelOf(dib.get(), x, y)[0] == 0;
        EXPECT_EQ(black, level);
    }
    EXPECT_EQ(CreatePatternDib(0, 0, 0), nullptr);
    EXPECT_EQ(CreatePatternDib(49, 0, 0), nullptr);
    EXPECT_EQ(CreateCoverageDib(65), nullptr);
    EXPECT_EQ(CreateCoverageDib(-1), nullptr);
}

// ImageMagick reads the block written as a BMP file and reports its 8 x 8 pixels.
TEST(PatternDib, OutsideReaderSeesTheSamePixels) {
    const char* convert = "/usr/bin/convert";
    if (!std::filesystem::exists(convert))
        GTEST_SKIP() << "ImageMagick is not installed";
    struct Case {
        BYTE* block;
    } cases[] = {{CreatePatternDib(7, RGB(255, 0, 0), RGB(0, 0, 255))},
                 {CreatePatternDib(33, RGB(1, 2, 3), RGB(250, 251, 252))},
                 {CreateCoverageDib(0)},
                 {CreateCoverageDib(64)},
                 {CreateCoverageDib(32)}};
    const auto path = std::filesystem::temp_directory_path() / "pattern_bitmaps_test.bmp";
    for (const Case& c : cases) {
        Packed dib(c.block);
        ASSERT_TRUE(dib);
        BITMAPFILEHEADER file{};
        file.bfType = 0x4D42;
        // The file is 14 + 80 = 94 bytes long, and its pixels start at 14 + 48 = 62, after both
        // headers and the colour table.
        file.bfSize = DWORD(sizeof file + kPackedPatternBytes);
        file.bfOffBits = DWORD(sizeof file + 48);
        {
            // The inner scope closes the stream, so the bytes are on disk before convert opens the
            // file.
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(&file), sizeof file);
            out.write(reinterpret_cast<const char*>(dib.get()), kPackedPatternBytes);
        }
        const std::string command = std::string(convert) + " '" + path.string() + "' -depth 8 rgb:-";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        ASSERT_TRUE(pipe);
        // The rgb:- output is raw triples from the top row down, 192 bytes in all, so pixel (x, y)
        // starts at (y * 8 + x) * 3.
        std::vector<BYTE> pixels(8 * 8 * 3);
        ASSERT_EQ(fread(pixels.data(), 1, pixels.size(), pipe.get()), pixels.size());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const auto expected = PixelOf(dib.get(), x, y);
                EXPECT_EQ(std::memcmp(&pixels[(y * 8 + x) * 3], expected.data(), 3), 0) << x << "," << y;
            }
    }
    std::filesystem::remove(path);
}

}  // namespace
