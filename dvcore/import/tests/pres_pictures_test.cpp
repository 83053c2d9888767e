// Metafile files read without their placeable header, and the one bitmap of a metafile, over
// well-formed and lying sizes.
#include "pres_pictures.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../model/memory.h"

#ifdef PD_HAVE_UEMF
#include <uwmf.h>
#endif

namespace {

using PictBytes = std::vector<BYTE>;

// Least significant byte first, the order metafiles and DIBs store their fields in: 0x00CC0020
// goes in as 20 00 CC 00.
void pictPut32(PictBytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(v >> (8 * i)));
}
void pictPut16(PictBytes& b, WORD v) {
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

// A packed DIB: header of `headerSize` bytes, `colors` table entries, rows of a pattern.
PictBytes pictDib(LONG width, LONG height, WORD bits, DWORD used, DWORD headerSize = 40, DWORD colors = 0) {
    PictBytes d;
    pictPut32(d, headerSize);
    pictPut32(d, static_cast<DWORD>(width));
    pictPut32(d, static_cast<DWORD>(height));
    pictPut16(d, 1);
    pictPut16(d, bits);
    pictPut32(d, 0);
    // An image size of zero makes the reader work out the length of the rows from width, height
    // and bits.
    pictPut32(d, 0);
    pictPut32(d, 0);
    pictPut32(d, 0);
    pictPut32(d, used);
    pictPut32(d, 0);
    d.resize(headerSize, 0xEE);
    // Rows are padded to four bytes: 2 pixels of 24 bits give (48 + 31) / 32 * 4 = 8, and 3 pixels
    // of 8 bits give 4.
    DWORD stride = (bits * static_cast<DWORD>(width) + 31) / 32 * 4;
    size_t rest = colors * 4 + stride * static_cast<DWORD>(height < 0 ? -height : height);
    // Neighbouring bytes differ, so a copy shifted by a few bytes fails the comparison.
    for (size_t i = 0; i < rest; ++i) d.push_back(static_cast<BYTE>(i * 7 + 1));
    return d;
}

// The copy the extraction makes: the plain 40-byte header, then what follows the given header.
PictBytes pictPacked(const PictBytes& dib) {
    PictBytes out(dib.begin(), dib.begin() + 40);
    out[0] = 40;
    out[1] = out[2] = out[3] = 0;
    // The low two bytes are enough for the header sizes built here, 40 and 124.
    DWORD headerSize = dib[0] | dib[1] << 8;
    out.insert(out.end(), dib.begin() + headerSize, dib.end());
    return out;
}

// A record: size in words (or `claimed` when given), function, parameters.
PictBytes pictRecord(WORD function, const PictBytes& params, int64_t claimed = -1) {
    PictBytes r;
    PictBytes body = params;
    // A size in words cannot express an odd length, so a zero byte evens it out.
    if (body.size() % 2) body.push_back(0);
    pictPut32(r, claimed >= 0 ? static_cast<DWORD>(claimed) : static_cast<DWORD>((6 + body.size()) / 2));
    pictPut16(r, function);
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// META_STRETCHDIB: rop, usage, 8 coordinates, then the DIB at record byte 28.
PictBytes pictStretchDib(const PictBytes& dib) {
    PictBytes p;
    pictPut32(p, 0x00CC0020);
    pictPut16(p, 0);
    // The values do not matter to the tests, but their number does: 6 + 4 + 2 + 16 puts the DIB at
    // byte 28.
    for (int i = 0; i < 8; ++i) pictPut16(p, 2);
    p.insert(p.end(), dib.begin(), dib.end());
    return pictRecord(0x0F43, p);
}
// META_DIBSTRETCHBLT: rop, 8 coordinates, DIB at byte 26.
PictBytes pictDibStretchBlt(const PictBytes& dib) {
    PictBytes p;
    pictPut32(p, 0x00CC0020);
    for (int i = 0; i < 8; ++i) pictPut16(p, 2);
    p.insert(p.end(), dib.begin(), dib.end());
    return pictRecord(0x0B41, p);
}
// META_DIBBITBLT: rop, 6 coordinates, DIB at byte 22 when the operation reads a source.
PictBytes pictDibBitBlt(DWORD rop, const PictBytes& dib) {
    PictBytes p;
    pictPut32(p, rop);
    for (int i = 0; i < 6; ++i) pictPut16(p, 2);
    p.insert(p.end(), dib.begin(), dib.end());
    return pictRecord(0x0940, p);
}
// A mode record draws nothing, so it may stand beside the bitmap; the text record draws and rules
// the bitmap out.
PictBytes pictSetBkMode() { return pictRecord(0x0102, {1, 0}); }
PictBytes pictTextOut() { return pictRecord(0x0521, {1, 0, 'A', 0, 0, 0, 0, 0}); }

// Puts an 18-byte header before the records and an end record after them. The total size in words
// sits at bytes 6 to 9, which the file tests patch. One 2 by 2 bitmap of 24 bits gives 18 + 84 + 6
// = 108 bytes, so 54 words.
PictBytes pictMetafile(const std::vector<PictBytes>& records) {
    PictBytes body;
    for (const auto& r : records) body.insert(body.end(), r.begin(), r.end());
    PictBytes eof = pictRecord(0x0000, {});
    body.insert(body.end(), eof.begin(), eof.end());
    PictBytes m;
    pictPut16(m, 1);
    pictPut16(m, 9);
    pictPut16(m, 0x0300);
    pictPut32(m, static_cast<DWORD>((18 + body.size()) / 2));
    pictPut16(m, 0);
    pictPut32(m, 0);
    pictPut16(m, 0);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

TEST(PresPictures, ExtractsTheOneBitmapOfAMetafile) {
    const PictBytes dib24 = pictDib(2, 2, 24, 0);
    // No used colours at 8 bits stands for a full table of 256 entries, 1024 bytes before the
    // rows.
    const PictBytes dib8 = pictDib(3, -2, 8, 0, 40, 256);
    const PictBytes dib8Used = pictDib(3, 2, 8, 2, 40, 2);
    const PictBytes dibV5 = pictDib(2, 2, 24, 0, 124);
    // The same width as the truncated one below, but with its rows present, so that refusal must
    // come from the missing bytes and not from the width.
    const PictBytes wide = pictDib(1000, 2, 24, 0);
    PictBytes truncatedWide = pictDib(2, 2, 24, 0);
    // Each row now needs 3000 bytes, 6000 for both, while 16 are there.
    truncatedWide[4] = 0xE8;  // width 1000 over the rows of a width of 2
    truncatedWide[5] = 0x03;
    // The 257 entries are really in the record, so the refusal rests on the colour limit and not
    // on running out of bytes.
    const PictBytes tooManyColours = pictDib(3, 2, 8, 257, 40, 257);  // more than 8 bits can index
    PictBytes lyingHeader = dib24;
    lyingHeader[0] = 0xFF;  // a header larger than the record
    // `count` is the number of bitmap-drawing records met, with or without a usable source: a
    // pattern blt counts, and so does a DIB that is refused. A record whose own size is impossible
    // ends the walk uncounted, so a good bitmap after a size of zero is not reached. `expected`
    // points at the DIBs above, which must outlive the table.
    struct {
        const char* name;
        std::vector<PictBytes> records;
        int count;
        const PictBytes* expected;  // null: no bitmap
    } const cases[] = {
        {"stretch with modes", {pictSetBkMode(), pictStretchDib(dib24), pictSetBkMode()}, 1, &dib24},
        {"text besides", {pictStretchDib(dib24), pictSetBkMode(), pictTextOut()}, 1, nullptr},
        {"two bitmaps", {pictStretchDib(dib24), pictStretchDib(dib24)}, 2, nullptr},
        {"stretch blt", {pictDibStretchBlt(dib8)}, 1, &dib8},
        {"used colours", {pictStretchDib(dib8Used)}, 1, &dib8Used},
        {"larger header", {pictStretchDib(dibV5)}, 1, &dibV5},
        {"bit blt with source", {pictDibBitBlt(0x00CC0020, dib24)}, 1, &dib24},
        {"bit blt without source", {pictDibBitBlt(0x00F00021, {})}, 1, nullptr},
        {"bitmap then pattern blt", {pictStretchDib(dib24), pictDibBitBlt(0x00F00021, {})}, 2, nullptr},
        {"rows past the record", {pictStretchDib(truncatedWide)}, 1, nullptr},
        {"header past the record", {pictStretchDib(lyingHeader)}, 1, nullptr},
        {"more colours than the bits index", {pictStretchDib(tooManyColours)}, 1, nullptr},
        {"a wide bitmap", {pictStretchDib(wide)}, 1, &wide},
        {"size past the end", {pictRecord(0x0F43, {1, 2, 3, 4}, 0x7FFFFFFF)}, 0, nullptr},
        {"size zero stops", {pictRecord(0x0102, {1, 0}, 0), pictStretchDib(dib24)}, 0, nullptr},
        {"size below its head", {pictRecord(0x0F43, {}, 2)}, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PictBytes metafile = pictMetafile(c.records);
        // No case expects -1, so a call that leaves the count unwritten fails.
        int count = -1;
        DWORD size = 0;
        BYTE* dib = ExtractSingleDib(metafile.data(), static_cast<DWORD>(metafile.size()), &count, &size);
        EXPECT_EQ(count, c.count);
        if (c.expected) {
            // Stops before the range below is built from a null pointer.
            ASSERT_NE(dib, nullptr);
            EXPECT_EQ(PictBytes(dib, dib + size), pictPacked(*c.expected));
        } else {
            EXPECT_EQ(dib, nullptr);
        }
        PDFree(dib);
    }
    // Both calls pass no place for the size. Ten bytes cannot hold the 18-byte header, so the
    // count is 0.
    int count = -1;
    EXPECT_EQ(ExtractSingleDib(nullptr, 100, &count, nullptr), nullptr);
    const PictBytes shortFile(10, 0);
    EXPECT_EQ(ExtractSingleDib(shortFile.data(), 10, &count, nullptr), nullptr);
    EXPECT_EQ(count, 0);
}

class PresPicturesFile : public ::testing::Test {
protected:
    void SetUp() override { m_path = ::testing::TempDir() + "/pres_pictures_test.wmf"; }
    void TearDown() override { std::remove(m_path.c_str()); }
    // Replaces what an earlier case left at the shared path. The stream closes on return, so the
    // bytes are in the file before the reader opens it.
    void Write(const PictBytes& bytes) {
        std::ofstream out(m_path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string m_path;
};

TEST_F(PresPicturesFile, ReadsTheCountedBytesFromTheMetafilesStart) {
    const PictBytes metafile = pictMetafile({pictStretchDib(pictDib(2, 2, 24, 0))});
    PictBytes placeable;
    pictPut32(placeable, 0x9AC6CDD7);
    // The placeable header is 22 bytes long. Its fields after the key are filler, and the checksum
    // does not match them (0x1111 where the words before it combine to 0x5711), yet the file is
    // expected to be read.
    placeable.resize(22, 0x11);
    placeable.insert(placeable.end(), metafile.begin(), metafile.end());
    PictBytes trailing = metafile;
    trailing.insert(trailing.end(), 30, 0x55);  // bytes after the counted ones stay out
    PictBytes overstated = metafile;
    // Byte 9 is the top byte of the size in words, so 54 becomes 0x10000036.
    overstated[9] = 0x10;  // counts more words than the file holds: what is there is taken
    PictBytes understated = metafile;
    // 4 words are 8 bytes, less than the 18 of the header.
    understated[6] = 4;  // fewer than its own header
    understated[7] = understated[8] = understated[9] = 0;
    struct {
        const char* name;
        PictBytes file;
        bool ok;
    } const cases[] = {
        {"plain", metafile, true},         {"placeable", placeable, true},
        {"trailing", trailing, true},      {"overstated", overstated, true},
        {"understated", understated, false}, {"header only", PictBytes(metafile.begin(), metafile.begin() + 12), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.file);
        // Starts at 1 so that the 0 expected on failure has to be written by the call.
        DWORD size = 1;
        BYTE* bytes = ReadMetafileFile(m_path.c_str(), &size);
        if (c.ok) {
            ASSERT_NE(bytes, nullptr);
            PictBytes got(bytes, bytes + size);
            // The header is returned as it stands in the file, patched size included, so this case
            // is compared with its own bytes.
            if (std::string(c.name) == "overstated") {
                EXPECT_EQ(got, overstated);
            } else {
                EXPECT_EQ(got, metafile);
            }
        } else {
            EXPECT_EQ(bytes, nullptr);
            EXPECT_EQ(size, 0u);
        }
        PDFree(bytes);
    }
    DWORD size = 1;
    EXPECT_EQ(ReadMetafileFile((m_path + ".absent").c_str(), &size), nullptr);
}

#ifdef PD_HAVE_UEMF
// Metafiles written by a third-party library: one bitmap with mode records yields it; with text
// besides, nothing.
TEST_F(PresPicturesFile, TakesTheBitmapOfAMetafileAnotherWriterWrote) {
    for (bool withText : {false, true}) {
        SCOPED_TRACE(withText);
        WMFTRACK* wt = nullptr;
        ASSERT_EQ(wmf_start(m_path.c_str(), 65536, 65536, &wt), 0);
        U_PAIRF* inch = U_PAIRF_set(1.0f, 1.0f);
        ASSERT_EQ(wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(inch, 1440)), wt, 1), 0);
        free(inch);
        // The last argument hands the record to the library to free. A failed assertion here
        // leaves the lambda, not the test.
        auto put = [&](char* rec) { ASSERT_TRUE(rec && wmf_append(reinterpret_cast<U_METARECORD*>(rec), wt, 1) == 0); };
        put(U_WMRSETBKMODE_set(1));
        // Two rows of two 3-byte pixels, each padded from 6 to 8 bytes.
        const char rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
        U_BITMAPINFOHEADER header = bitmapinfoheader_set(2, 2, 1, 24, 0, 16, 0, 0, 0, 0);
        PU_BITMAPINFO info = bitmapinfo_set(header, nullptr);
        put(U_WMRSTRETCHDIB_set(point16_set(0, 0), point16_set(100, 100), point16_set(0, 0), point16_set(2, 2), 0,
                                0x00CC0020, info, sizeof rows, rows));
        // The record holds its own copy of the bitmap info, so this one is released separately.
        free(info);
        if (withText) put(U_WMRTEXTOUT_set(point16_set(10, 10), const_cast<char*>("Hi")));
        put(U_WMRSETBKMODE_set(2));
        put(U_WMREOF_set());
        // The file is complete once this returns, so reading has to wait until here.
        ASSERT_EQ(wmf_finish(wt), 0);
        wmf_free(&wt);

        DWORD size = 0;
        BYTE* metafile = ReadMetafileFile(m_path.c_str(), &size);
        ASSERT_NE(metafile, nullptr);
        std::ifstream in(m_path, std::ios::binary);
        PictBytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Keeps `begin() + 22` below within the file.
        ASSERT_GT(file.size(), 22u);
        // Exactly the placeable header is dropped, and the size the library wrote covers the rest.
        EXPECT_EQ(PictBytes(metafile, metafile + size), PictBytes(file.begin() + 22, file.end()));
        int count = 0;
        DWORD dibSize = 0;
        BYTE* dib = ExtractSingleDib(metafile, size, &count, &dibSize);
        EXPECT_EQ(count, 1);
        if (withText) {
            EXPECT_EQ(dib, nullptr);
        } else {
            ASSERT_NE(dib, nullptr);
            ASSERT_EQ(dibSize, 40u + sizeof rows);
            // Byte 14 of the header is the low byte of the bits per pixel.
            EXPECT_EQ(dib[14], 24);
            // At 24 bits there is no colour table, so the rows follow the header at byte 40.
            EXPECT_EQ(PictBytes(dib + 40, dib + dibSize), PictBytes(rows, rows + sizeof rows));
        }
        // The bitmap and the metafile are separate allocations, each released by the caller.
        PDFree(dib);
        PDFree(metafile);
    }
}
#endif

}  // namespace
