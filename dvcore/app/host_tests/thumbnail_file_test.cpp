/*
 * Checks that thumbnail bitmaps can be read back from disk unchanged, that damaged ones are
 * refused and removed, and that the sorter's column arithmetic holds at its edges. The two file
 * tests follow one path: bytes are built in memory, written to a temporary file, then given to the
 * reader under test. The builder fills in the header fields one by one, so a case can spoil a
 * single field of an otherwise valid file. The layout test touches no files and compares a table
 * of pane widths with the computed grid.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "thumbnail_file.h"

namespace {

// A file as the sorter writes it: headers, then bottom-up 24-bit rows padded to 4 bytes.
std::vector<BYTE> ThumbFileBytes(LONG width, LONG height) {
    const DWORD image = PDThumbnailRowBytes(width) * static_cast<DWORD>(height);
    // The vector starts zeroed, so fields not written below, such as the compression at offset 30,
    // stay 0. For 20 x 10 the size is 54 + 60 * 10 = 654 bytes.
    std::vector<BYTE> bytes(kDvBmpFileHeaderBytes + kDvBmpInfoHeaderBytes + image);
    auto put16 = [&](size_t at, unsigned v) {
        bytes[at] = static_cast<BYTE>(v);
        bytes[at + 1] = static_cast<BYTE>(v >> 8);
    };
    // Writes the low byte first, as the bitmap format stores its numbers whatever the byte order
    // of the machine.
    auto put32 = [&](size_t at, DWORD v) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
        }
    };
    put16(0, 0x4D42);
    put32(2, static_cast<DWORD>(bytes.size()));
    put32(10, kDvBmpFileHeaderBytes + kDvBmpInfoHeaderBytes);
    put32(14, kDvBmpInfoHeaderBytes);
    put32(18, static_cast<DWORD>(width));
    put32(22, static_cast<DWORD>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, image);
    // A pattern that changes from byte to byte, so pixels read from a shifted offset would not
    // compare equal.
    for (size_t i = kDvBmpFileHeaderBytes + kDvBmpInfoHeaderBytes; i < bytes.size(); ++i) {
        bytes[i] = static_cast<BYTE>(i * 7);
    }
    return bytes;
}

// mkstemp replaces the X's in place, which is why the path is a writable array. It also creates
// the file, so the name is already taken on disk when it is returned; the descriptor is closed
// because the callers reopen by name.
std::string ThumbTempPath() {
    char path[] = "/tmp/pd_thumb_XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
        close(fd);
    }
    return path;
}

bool ThumbWrite(const std::string& path, const std::vector<BYTE>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. It
    // also flushes, so a full disk may show up only here.
    return std::fclose(file) == 0 && ok;
}

TEST(ThumbnailFile, ALetterThumbnailIsTheSizeAnOutsideReaderOpens) {
    // Letter pages at percent 50: w 120, h 155, an image of (w + 16) x (h + 28).
    const int w = PDSorterThumbWidth(50);
    // 120 * 15840 / 12240 is 155.3, expected as 155.
    const int h = PDSorterThumbHeight(15840.0 / 12240.0, w);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 155);
    const std::vector<BYTE> bytes = ThumbFileBytes(w + 16, h + 28);
    // A row of 136 pixels is 408 bytes, already a multiple of 4, so 408 * 183 + 54 = 74718.
    ASSERT_EQ(bytes.size(), 74718u);
    const std::string path = ThumbTempPath() + ".bmp";
    ASSERT_TRUE(ThumbWrite(path, bytes));
    const std::string command = "identify -format '%m %w %h' " + path + " 2>/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    // The format string prints no newline, so the line compares as it stands. With no output, as
    // when the tool is not installed, fgets returns null and the test stops here.
    ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
    pclose(pipe);
    // ImageMagick names the format of a 40-byte info header BMP3.
    EXPECT_STREQ(line, "BMP3 136 183");
    CDvThumbnailImage image;
    ASSERT_TRUE(PDReadThumbnailFile(path.c_str(), &image));
    EXPECT_EQ(image.info.biWidth, 136);
    EXPECT_EQ(image.info.biHeight, 183);
    // The pixels start after the 14 + 40 header bytes and are expected in file order, with no
    // flipping of the rows.
    EXPECT_EQ(image.bits, std::vector<BYTE>(bytes.begin() + 54, bytes.end()));
    std::remove(path.c_str());
}

TEST(ThumbnailFile, ABadFileIsRefusedAndDeleted) {
    struct Case {
        const char* what;
        size_t at;     // byte to change, or SIZE_MAX for none
        DWORD value;   // 32-bit value written there
        int resize;    // bytes added (or removed) at the end
    };
    // Each row breaks one thing in a valid 20 x 10 file whose image takes 600 bytes. A width of
    // 21, for example, needs rows of 64 bytes instead of 60, so the 600 bytes present no longer
    // match the header.
    const Case cases[] = {
        {"good", SIZE_MAX, 0, 0},
        {"one byte short", SIZE_MAX, 0, -1},
        {"one byte long", SIZE_MAX, 0, 1},
        {"image size larger", 34, PDThumbnailRowBytes(20) * 10 + 4, 0},
        {"image size smaller", 34, PDThumbnailRowBytes(20) * 9, 0},
        {"wider than the pixels", 18, 21, 0},
        {"higher than the pixels", 22, 11, 0},
        {"huge width", 18, 0x7FFFFFFF, 0},
        {"top-down", 22, static_cast<DWORD>(-10), 0},
        {"32-bit", 28, 32, 0},
        {"compressed", 30, 1, 0},
        {"file size field", 2, 100, 0},
        {"bits offset", 10, 60, 0},
        {"header size", 14, 108, 0},
    };
    for (const Case& item : cases) {
        std::vector<BYTE> bytes = ThumbFileBytes(20, 10);
        if (item.at != SIZE_MAX) {
            // The bit count at offset 28 is a 16-bit field; four bytes would run on into the
            // compression field at 30.
            const size_t width = item.at == 28 ? 2 : 4;
            for (size_t i = 0; i < width; ++i) {
                bytes[item.at + i] = static_cast<BYTE>(item.value >> (8 * i));
            }
        }
        // The sum is done in a signed type so that -1 shortens the file, 654 to 653.
        bytes.resize(static_cast<size_t>(static_cast<long>(bytes.size()) + item.resize));
        const bool good = std::strcmp(item.what, "good") == 0;
        CDvThumbnailImage image;
        EXPECT_EQ(PDParseThumbnailFile(bytes.data(), bytes.size(), &image), good) << item.what;
        const std::string path = ThumbTempPath();
        ASSERT_TRUE(ThumbWrite(path, bytes));
        EXPECT_EQ(PDReadThumbnailFile(path.c_str(), &image), good) << item.what;
        // The parser sees only memory, so the deletion is checked after the read from disk. The
        // good file must still be there, and the remove below clears it away.
        EXPECT_EQ(access(path.c_str(), F_OK) == 0, good) << item.what << ": a bad file is deleted";
        std::remove(path.c_str());
    }
    CDvThumbnailImage image;
    // A file that cannot be opened is a plain failure too; its folder does not exist.
    EXPECT_FALSE(PDReadThumbnailFile("/tmp/pd_thumb_none/missing.bmp", &image));
}

TEST(ThumbnailFile, TheSorterGridFitsColumnsToThePane) {
    struct Case {
        int client;
        int pages;
        int columns;
        int gap;
        bool bar;
    };
    const Case cases[] = {
        {150, 5, 1, 20, true},    // 150 < 140 + 70: one column
        {600, 3, 4, 20, false},   // 3 x 140 + 20 <= 600: all in one row
        {600, 10, 4, 24, false},  // (600 - 480) / 5
        {500, 10, 4, 20, true},   // (500 - 480) / 5 is below 20
        {60, 10, 1, 20, true},
        // At the edges: all pages in one row exactly filling the pane, and one pixel less;
        // spacing of exactly the least gap, and one less; the pane wide enough for a fourth
        // column, and one pixel less.
        {440, 3, 3, 20, false},   // 3 x 140 + 20 == 440
        {439, 3, 3, 20, true},    // (439 - 360) / 4 is 19
        {580, 10, 4, 20, false},  // (580 - 480) / 5 == 20
        {579, 10, 4, 20, true},
        {490, 10, 4, 20, true},   // 4 x 140 - 70 == 490: four columns, (490 - 480) / 5 is 2
        {489, 10, 3, 32, false},  // three: (489 - 360) / 4
    };
    for (const Case& item : cases) {
        CDvSortLayout layout;
        // With thumbnails 120 wide, a column counts as 140 with its least gap of 20. The expected
        // columns are (client + 70) / 140 rounded down, but at least 1: 490 gives 4, 489 gives 3
        // and 60 gives 1.
        PDLayoutSorter(item.client, 120, item.pages, &layout);
        EXPECT_EQ(layout.columns, item.columns) << item.client;
        EXPECT_EQ(layout.gap, item.gap) << item.client;
        EXPECT_EQ(layout.horizontalBar, item.bar) << item.client;
    }
}

}  // namespace
