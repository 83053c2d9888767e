// Enhanced metafiles: recording, playback against direct drawing, the byte form and bad input.
#include "diagonal_pattern.h"
#include "gdi_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>

namespace {

constexpr int kSize = 64;

void DrawScene(HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 200, 200, nullptr);
    SetViewportExtEx(dc, kSize, kSize, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255));
    HPEN pen = CreatePen(PS_SOLID, 6, RGB(0, 128, 0));
    HGDIOBJ old_brush = SelectObject(dc, red);
    HGDIOBJ old_pen = SelectObject(dc, pen);
    Rectangle(dc, 10, 10, 90, 90);
    SelectObject(dc, hatch);
    Ellipse(dc, 100, 20, 190, 110);
    SelectObject(dc, GetStockObject(NULL_PEN));
    const POINT tri[] = {{20, 190}, {100, 120}, {180, 190}};
    Polygon(dc, tri, 3);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, 0, 100, nullptr);
    LineTo(dc, 200, 100);
    RECT r{150, 150, 190, 190};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SetROP2(dc, R2_XORPEN);
    Rectangle(dc, 60, 60, 140, 140);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(red);
    DeleteObject(hatch);
    DeleteObject(pen);
}

HENHMETAFILE RecordScene() {
    HDC ref = CreateCompatibleDC(nullptr);
    // A frame of exactly the picture's size in hundredths of a millimetre.
    RECT frame{0, 0, kSize * GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES),
               kSize * GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES)};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, "test\0scene\0");
    DeleteDC(ref);
    DrawScene(rec);
    const BYTE note[] = "note";
    EXPECT_TRUE(GdiComment(rec, sizeof note, note));
    return CloseEnhMetaFile(rec);
}

int Differences(DibCanvas& a, DibCanvas& b) {
    int n = 0;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            n += a.Rgb(x, y) != b.Rgb(x, y);
    return n;
}

TEST(Metafile, PlayedDrawingMatchesDirectDrawing) {
    DibCanvas direct(kSize, kSize), played(kSize, kSize);
    direct.Fill(0xFFFFFF);
    played.Fill(0xFFFFFF);
    DrawScene(direct.dc);
    HENHMETAFILE emf = RecordScene();
    ASSERT_NE(emf, nullptr);
    RECT whole{0, 0, kSize, kSize};
    ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &whole));
    direct.Save("emf_direct");
    played.Save("emf_played");
    // The frame's rounding to hundredths of a millimetre may move an edge by a pixel.
    EXPECT_LT(Differences(direct, played), kSize * kSize / 50);
    EXPECT_EQ(played.Rgb(kSize / 4, kSize / 4), direct.Rgb(kSize / 4, kSize / 4));
    EXPECT_EQ(GetMapMode(played.dc), MM_TEXT);  // the DC's state comes back
    DeleteEnhMetaFile(emf);
}

TEST(Metafile, BytesRoundTripAndHeaderDescribesThePicture) {
    HENHMETAFILE emf = RecordScene();
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    ASSERT_GT(size, sizeof(ENHMETAHEADER));
    std::vector<BYTE> bytes(size);
    ASSERT_EQ(GetEnhMetaFileBits(emf, size, bytes.data()), size);
    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    EXPECT_EQ(h.dSignature, ENHMETA_SIGNATURE);
    EXPECT_EQ(h.nBytes, size);
    EXPECT_GE(h.nHandles, 4);
    EXPECT_EQ(h.nDescription, 12u);
    EXPECT_GE(h.rclBounds.right, kSize - 2);
    HENHMETAFILE copy = SetEnhMetaFileBits(size, bytes.data());
    ASSERT_NE(copy, nullptr);
    UINT copy_size = GetEnhMetaFileBits(copy, 0, nullptr);
    EXPECT_EQ(copy_size, size);
    DeleteEnhMetaFile(copy);
    DeleteEnhMetaFile(emf);
}

TEST(Metafile, FarOffDrawingGivesAFrameWithinRange) {
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    MoveToEx(dc, -100000000, 0, nullptr);
    LineTo(dc, 100000000, 10);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ENHMETAHEADER h{};
    ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    // Hundredths of a millimetre at 96 pixels per inch: 100,000,000 px is 2,645,833,333.
    EXPECT_EQ(h.rclFrame.left, std::numeric_limits<LONG>::min());
    EXPECT_EQ(h.rclFrame.right, std::numeric_limits<LONG>::max());
    EXPECT_LT(std::abs(h.rclFrame.top), 100);
    DeleteEnhMetaFile(emf);
}

struct Seen {
    int records = 0;
    bool comment = false;
    DWORD last = 0;
};

int CALLBACK Visit(HDC hdc, HANDLETABLE* table, const ENHMETARECORD* record, int handles, LPARAM param) {
    auto* seen = reinterpret_cast<Seen*>(param);
    ++seen->records;
    seen->last = record->iType;
    if (record->iType == EMR_GDICOMMENT) {
        seen->comment = record->dParm[0] == 5 && std::memcmp(&record->dParm[1], "note", 4) == 0;
        return 1;
    }
    EXPECT_TRUE(PlayEnhMetaFileRecord(hdc, table, record, UINT(handles))) << record->iType;
    return 1;
}

TEST(Metafile, EnumerationVisitsEveryRecordAndPlaysThem) {
    HENHMETAFILE emf = RecordScene();
    ENHMETAHEADER h{};
    GetEnhMetaFileHeader(emf, sizeof h, &h);
    DibCanvas played(kSize, kSize);
    played.Fill(0xFFFFFF);
    Seen seen;
    RECT whole{0, 0, kSize, kSize};
    ASSERT_TRUE(EnumEnhMetaFile(played.dc, emf, Visit, &seen, &whole));
    EXPECT_EQ(DWORD(seen.records), h.nRecords);
    EXPECT_TRUE(seen.comment);
    EXPECT_EQ(seen.last, DWORD(EMR_EOF));
    EXPECT_EQ(played.Rgb(kSize / 4, kSize / 4), 0xFF0000u);
    DeleteEnhMetaFile(emf);
}

TEST(Metafile, CorruptBytesAreRefused) {
    HENHMETAFILE emf = RecordScene();
    UINT size = GetEnhMetaFileBits(emf, 0, nullptr);
    std::vector<BYTE> bytes(size);
    GetEnhMetaFileBits(emf, size, bytes.data());
    DeleteEnhMetaFile(emf);
    uint32_t header_size;
    std::memcpy(&header_size, bytes.data() + 4, 4);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    } cases[] = {
        {"signature", 40, 0x12345678},
        {"header size beyond the data", 4, 0x7FFFFFF0},
        {"record size not a multiple of four", header_size + 4, 13},
        // Within the whole file, but past the bytes after the record's start.
        {"record size past the bytes left", header_size + 4, uint32_t(bytes.size() - header_size + 4)},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bad = bytes;
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        EXPECT_EQ(SetEnhMetaFileBits(UINT(bad.size()), bad.data()), nullptr) << c.what;
    }
    EXPECT_EQ(SetEnhMetaFileBits(40, bytes.data()), nullptr);
    // A record whose counts overrun its size plays as a failed record, not a crash.
    std::vector<BYTE> overrun = bytes;
    size_t pos = header_size;
    while (pos < overrun.size()) {
        uint32_t type, rsize;
        std::memcpy(&type, overrun.data() + pos, 4);
        std::memcpy(&rsize, overrun.data() + pos + 4, 4);
        if (type == EMR_POLYGON) {
            uint32_t huge = 0x40000000;
            std::memcpy(overrun.data() + pos + 24, &huge, 4);
            break;
        }
        pos += rsize;
    }
    HENHMETAFILE bad = SetEnhMetaFileBits(UINT(overrun.size()), overrun.data());
    ASSERT_NE(bad, nullptr);
    DibCanvas c(kSize, kSize);
    RECT whole{0, 0, kSize, kSize};
    EXPECT_TRUE(PlayEnhMetaFile(c.dc, bad, &whole));
    DeleteEnhMetaFile(bad);
}

// A geometric pen of an 8 x 8 DIB pattern (blue, with red on the diagonal from the bottom
// left) recorded with a line 10 pixels wide across the picture.
std::vector<BYTE> RecordPatternLine() {
    const DiagonalPattern dib;
    HDC ref = CreateCompatibleDC(nullptr);
    RECT frame{0, 0, kSize * GetDeviceCaps(ref, HORZSIZE) * 100 / GetDeviceCaps(ref, HORZRES),
               kSize * GetDeviceCaps(ref, VERTSIZE) * 100 / GetDeviceCaps(ref, VERTRES)};
    HDC rec = CreateEnhMetaFileA(ref, nullptr, &frame, nullptr);
    DeleteDC(ref);
    const LOGBRUSH lb{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<ULONG_PTR>(&dib)};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 10, &lb, 0, nullptr);
    EXPECT_NE(pen, nullptr);
    HGDIOBJ old = SelectObject(rec, pen);
    MoveToEx(rec, 2, 32, nullptr);
    LineTo(rec, 62, 32);
    SelectObject(rec, old);
    DeleteObject(pen);
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    std::vector<BYTE> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, UINT(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    return bytes;
}

// Where the first record of the type starts, or 0.
size_t FindRecord(const std::vector<BYTE>& bytes, uint32_t wanted) {
    uint32_t header_size = 0;
    std::memcpy(&header_size, bytes.data() + 4, 4);
    for (size_t pos = header_size; pos + 8 <= bytes.size();) {
        uint32_t type, size;
        std::memcpy(&type, bytes.data() + pos, 4);
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (type == wanted)
            return pos;
        if (size < 8)
            break;
        pos += size;
    }
    return 0;
}

uint32_t U32At(const std::vector<BYTE>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The picture played at its own size: inside the line each pixel is the pattern's, laid
// from the picture's corner; off the line the picture stays white.
int PatternPixels(const std::vector<BYTE>& bytes, bool expect_pattern) {
    HENHMETAFILE emf = SetEnhMetaFileBits(UINT(bytes.size()), bytes.data());
    EXPECT_NE(emf, nullptr);
    if (!emf)
        return 0;
    DibCanvas c(kSize, kSize);
    c.Fill(0xFFFFFF);
    RECT whole{0, 0, kSize, kSize};
    PlayEnhMetaFile(c.dc, emf, &whole);
    DeleteEnhMetaFile(emf);
    int pattern = 0;
    for (int y = 29; y < 35; ++y) {
        for (int x = 4; x < 60; ++x) {
            const uint32_t want = x % 8 == 7 - y % 8 ? 0xFF0000u : 0x0000FFu;
            if (expect_pattern) {
                EXPECT_EQ(c.Rgb(x, y), want) << x << ", " << y;
            }
            pattern += c.Rgb(x, y) == want;
        }
    }
    EXPECT_EQ(c.Rgb(32, 20), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(32, 44), 0xFFFFFFu);
    return pattern;
}

// A recorded pattern pen carries its pattern in its record, as the pen of a DIB pattern
// brush: a DIB-pattern brush style and the 8 x 8 DIB at offsets inside the record. Played
// back, the line shows the pattern's two colours.
TEST(Metafile, APatternPenKeepsItsPattern) {
    const std::vector<BYTE> bytes = RecordPatternLine();
    const size_t pen = FindRecord(bytes, EMR_EXTCREATEPEN);
    ASSERT_NE(pen, 0u);
    const uint32_t size = U32At(bytes, pen + 4), off_bmi = U32At(bytes, pen + 12), cb_bmi = U32At(bytes, pen + 16),
                   off_bits = U32At(bytes, pen + 20), cb_bits = U32At(bytes, pen + 24);
    EXPECT_EQ(U32At(bytes, pen + 36), uint32_t(BS_DIBPATTERNPT));
    EXPECT_EQ(U32At(bytes, pen + 40), uint32_t(DIB_RGB_COLORS));
    ASSERT_GE(cb_bmi, sizeof(BITMAPINFOHEADER));
    ASSERT_LE(uint64_t(off_bmi) + cb_bmi, size);
    ASSERT_LE(uint64_t(off_bits) + cb_bits, size);
    ASSERT_GE(off_bmi, 52u) << "after the pen's fields";
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes.data() + pen + off_bmi, sizeof h);
    EXPECT_EQ(h.biWidth, 8);
    ASSERT_EQ(std::abs(h.biHeight), 8);
    ASSERT_EQ(h.biBitCount, 32);
    ASSERT_EQ(cb_bits, 8u * 8 * 4);
    for (int row = 0; row < 8; ++row) {
        const int from_top = h.biHeight > 0 ? 7 - row : row;
        for (int x = 0; x < 8; ++x) {
            const uint32_t pixel = U32At(bytes, pen + off_bits + size_t(row * 8 + x) * 4) & 0xFFFFFF;
            EXPECT_EQ(pixel, x == 7 - from_top ? 0xFF0000u : 0x0000FFu) << "row " << row << ", " << x;
        }
    }
    EXPECT_GT(PatternPixels(bytes, true), 300);
}

// The same record as a third-party EMF library (libUEMF) reads it, through a small reader
// program: every record passes the library's checks, the pen has a DIB-pattern brush, and its
// DIB's rows, bottom first, hold the pattern: red where the row's number meets the column.
TEST(Metafile, AnotherReaderFindsThePatternPensDib) {
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string reader = std::string(bin ? bin : ".") + "/uemf_reader";
    if (access(reader.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no third-party reader built";
    const std::vector<BYTE> bytes = RecordPatternLine();
    const std::string file = ::testing::TempDir() + "/pattern_pen.emf", out = file + ".txt";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    ASSERT_EQ(std::system((reader + " " + file + " > " + out).c_str()), 0);
    std::string expected = "brush 3\ndib 8 8\n";
    expected[6] = char('0' + BS_DIBPATTERNPT);
    for (int row = 0; row < 8; ++row)
        for (int x = 0; x < 8; ++x)
            expected += std::string(x == row ? "ff0000" : "0000ff") + (x == 7 ? "\n" : " ");
    std::string got;
    f = std::fopen(out.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        got.append(buffer, n);
    std::fclose(f);
    EXPECT_EQ(got, expected);
}

// A pattern pen record whose DIB fields point outside the record, or hold fewer bytes than
// the DIB needs, makes no pen: the picture plays on without the pattern, and nothing is read
// past the record.
TEST(Metafile, APatternPenWithBadDibFieldsMakesNoPen) {
    const std::vector<BYTE> bytes = RecordPatternLine();
    const size_t pen = FindRecord(bytes, EMR_EXTCREATEPEN);
    ASSERT_NE(pen, 0u);
    const uint32_t size = U32At(bytes, pen + 4);
    struct Case {
        const char* what;
        size_t field;  // from the record's start
        uint32_t value;
    } const cases[] = {
        {"header offset past the record", 12, size},
        {"header offset inside the record's head", 12, 4},
        {"header size past the record", 16, size},
        {"header size of all bits", 16, 0xFFFFFFFFu},
        {"header smaller than a header", 16, 12},
        {"bits offset past the record", 20, size - 4},
        {"bits size past the record", 24, 0xFFFFFFF0u},
        {"fewer bits than the rows", 24, 8 * 4},
        {"width the bits cannot hold", U32At(bytes, pen + 12) + 4, 4096},
        {"height of all bits", U32At(bytes, pen + 12) + 8, 0x80000000u},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bad = bytes;
        std::memcpy(bad.data() + pen + c.field, &c.value, 4);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PatternPixels(bad, false), 0);
    }
}

}  // namespace

namespace {

// Pictures written by a third-party EMF library (libUEMF) through a small generator program.
TEST(Metafile, PlaysPicturesMadeByAnotherWriter) {
    const char* bin = std::getenv("PD_TEST_BIN");
    std::string writer = std::string(bin ? bin : ".") + "/uemf_writer";
    if (access(writer.c_str(), X_OK) != 0)
        GTEST_SKIP() << "no third-party writer built";
    std::string file = ::testing::TempDir() + "/uemf_picture.emf";
    ASSERT_EQ(std::system((writer + " " + file).c_str()), 0);
    HENHMETAFILE emf = GetEnhMetaFileA(file.c_str());
    ASSERT_NE(emf, nullptr);
    DibCanvas c(64, 64);
    c.Fill(0xFFFFFF);
    RECT whole{0, 0, 64, 64};
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, emf, &whole));
    c.Save("uemf_played");
    EXPECT_EQ(c.Rgb(15, 15), 0xFF0000u);  // rectangle inside
    EXPECT_EQ(c.Rgb(4, 15), 0x0000FFu);   // its frame
    EXPECT_EQ(c.Rgb(48, 25), 0x00FF00u);  // triangle
    EXPECT_EQ(c.Rgb(32, 50), 0u);         // ellipse
    EXPECT_EQ(c.Rgb(2, 62), 0xFFFFFFu);
    DeleteEnhMetaFile(emf);
}

}  // namespace

// A Windows metafile handle keeps its bytes as given and gives them back; bytes that are no
// metafile are refused.
TEST(Metafile, WindowsMetafileHandlesKeepTheirBytes) {
    // The standard header (memory metafile, 9 words, version 0x300, 12 words long) and the end.
    const std::vector<BYTE> bytes = {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                                     3, 0, 0, 0, 0, 0};
    HMETAFILE mf = SetMetaFileBitsEx(UINT(bytes.size()), bytes.data());
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(GetObjectType(mf), DWORD(OBJ_METAFILE));
    ASSERT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), UINT(bytes.size()));
    std::vector<BYTE> back(bytes.size());
    EXPECT_EQ(GetMetaFileBitsEx(mf, UINT(back.size() - 1), back.data()), 0u) << "too small";
    ASSERT_EQ(GetMetaFileBitsEx(mf, UINT(back.size()), back.data()), UINT(bytes.size()));
    EXPECT_EQ(back, bytes);
    EXPECT_TRUE(DeleteMetaFile(mf));
    EXPECT_FALSE(DeleteMetaFile(mf));
    EXPECT_EQ(GetMetaFileBitsEx(mf, 0, nullptr), 0u);

    struct Case {
        const char* what;
        size_t offset;
        BYTE value;
    } const cases[] = {
        {"type", 0, 3}, {"header size", 2, 8}, {"version", 5, 2}, {"size past the bytes", 6, 13}, {"size below the header", 6, 8},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> bad = bytes;
        bad[c.offset] = c.value;
        EXPECT_EQ(SetMetaFileBitsEx(UINT(bad.size()), bad.data()), nullptr) << c.what;
    }
    EXPECT_EQ(SetMetaFileBitsEx(17, bytes.data()), nullptr);
    EXPECT_EQ(SetMetaFileBitsEx(UINT(bytes.size()), nullptr), nullptr);
}
