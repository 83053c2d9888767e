// Glyph outlines in the documented polygon format, font tables, enumeration and added fonts.
#include "gdi_fixture.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Tests glyph outlines, glyph bitmaps, raw font tables and font enumeration on one selected font.
// FontCase selects Arial at an em of 40 pixels and restores the DC afterwards. Its Outline method
// fetches glyph data for a format, and ParseOutline walks the native or Bezier form of that data,
// counting contours and curve records for the tests to check. Tests of errors and metrics call GDI
// directly.
struct Parsed {
    int contours = 0;
    std::map<WORD, int> records;  // type -> count
    bool well_formed = true;
    bool points_per_curve_ok = true;
};

// The buffer is a chain of contours, each a TTPOLYGONHEADER followed by curve records, with cb
// giving the length of both together. Parsing stops at the first malformed contour and returns the
// counts so far. An empty buffer is well formed with no contours.
Parsed ParseOutline(const std::vector<uint8_t>& buf) {
    Parsed p;
    size_t pos = 0;
    while (pos < buf.size()) {
        TTPOLYGONHEADER h;
        if (buf.size() - pos < sizeof h)
            return p.well_formed = false, p;
        std::memcpy(&h, buf.data() + pos, sizeof h);
        // A cb smaller than the header would keep the walk from advancing properly, and one larger
        // than the remainder would run off the buffer.
        if (h.dwType != TT_POLYGON_TYPE || h.cb < sizeof h || h.cb > buf.size() - pos)
            return p.well_formed = false, p;
        ++p.contours;
        size_t at = pos + sizeof h, end = pos + h.cb;
        while (at < end) {
            WORD head[2];
            std::memcpy(head, buf.data() + at, 4);
            ++p.records[head[0]];
            // Each cubic segment takes three points, two controls and an end, so the count must be
            // a multiple of 3.
            if (head[0] == TT_PRIM_CSPLINE && head[1] % 3)
                p.points_per_curve_ok = false;
            // A quadratic record needs at least one control point and an end point.
            if (head[0] == TT_PRIM_QSPLINE && head[1] < 2)
                p.points_per_curve_ok = false;
            at += 4 + size_t(head[1]) * sizeof(POINTFX);
        }
        // The records must fill the contour exactly; passing its end means a point count disagrees
        // with cb.
        if (at != end)
            return p.well_formed = false, p;
        pos = end;
    }
    return p;
}

struct FontCase : ::testing::Test {
    DibCanvas c{4, 4};
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    void SetUp() override {
        LOGFONTA lf{};
        lf.lfHeight = -40;
        std::strcpy(lf.lfFaceName, "Arial");
        font = CreateFontIndirectA(&lf);
        old = SelectObject(c.dc, font);
    }
    void TearDown() override {
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
    // Calls three times: for the size, for the data, and with a buffer one byte short, which must
    // fail. The last call is skipped for empty glyphs. The metrics are left in gm for the caller.
    std::vector<uint8_t> Outline(UINT ch, UINT format, GLYPHMETRICS& gm) {
        const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        DWORD n = GetGlyphOutlineW(c.dc, ch, format, &gm, 0, nullptr, &identity);
        EXPECT_NE(n, GDI_ERROR);
        std::vector<uint8_t> buf(n);
        EXPECT_EQ(GetGlyphOutlineW(c.dc, ch, format, &gm, n, buf.data(), &identity), n);
        if (n > 0) {
            EXPECT_EQ(GetGlyphOutlineW(c.dc, ch, format, &gm, n - 1, buf.data(), &identity), GDI_ERROR);
        }
        return buf;
    }
};

// The bar of 'l' is one straight-sided contour, while 'O' has an outer and an inner one, both
// curved.
TEST_F(FontCase, NativeOutlinesUseLinesAndQuadraticSplines) {
    GLYPHMETRICS gm{};
    Parsed l = ParseOutline(Outline('l', GGO_NATIVE, gm));
    EXPECT_TRUE(l.well_formed);
    EXPECT_EQ(l.contours, 1);
    EXPECT_EQ(l.records[TT_PRIM_QSPLINE], 0);
    EXPECT_GT(l.records[TT_PRIM_LINE], 0);
    Parsed o = ParseOutline(Outline('O', GGO_NATIVE, gm));
    EXPECT_TRUE(o.well_formed);
    EXPECT_EQ(o.contours, 2);
    EXPECT_GT(o.records[TT_PRIM_QSPLINE], 0);
    EXPECT_TRUE(o.points_per_curve_ok);
    // By now gm describes 'O', the last glyph fetched.
    EXPECT_GT(gm.gmBlackBoxY, 20u);
    EXPECT_GT(gm.gmptGlyphOrigin.y, 20);  // top of the glyph above the baseline
}

TEST_F(FontCase, BezierOutlinesUseCubicSplinesOnly) {
    GLYPHMETRICS gm{};
    Parsed o = ParseOutline(Outline('O', GGO_BEZIER, gm));
    EXPECT_TRUE(o.well_formed);
    EXPECT_EQ(o.contours, 2);
    EXPECT_EQ(o.records[TT_PRIM_QSPLINE], 0);
    EXPECT_GT(o.records[TT_PRIM_CSPLINE], 0);
    EXPECT_TRUE(o.points_per_curve_ok);
}

TEST_F(FontCase, BitmapFormatsCoverTheBlackBoxAtTheirLevels) {
    // 'l' is a plain upright bar: full in its middle column, empty off the box.
    struct Case {
        UINT format;
        int top;  // the value of a fully covered pixel
    } cases[] = {{GGO_BITMAP, 1}, {GGO_GRAY2_BITMAP, 4}, {GGO_GRAY4_BITMAP, 16}, {GGO_GRAY8_BITMAP, 64}};
    for (const Case& k : cases) {
        GLYPHMETRICS gm{};
        std::vector<uint8_t> bits = Outline('l', k.format, gm);
        const UINT w = gm.gmBlackBoxX, h = gm.gmBlackBoxY;
        ASSERT_GT(h, 20u) << k.format;
        // Rows are padded to 4 bytes in both layouts. A box 5 pixels wide takes 4 bytes at one bit
        // per pixel and 8 at one byte per pixel.
        const size_t stride = k.format == GGO_BITMAP ? ((w + 31) / 32) * 4 : ((w + 3) / 4) * 4;
        ASSERT_EQ(bits.size(), stride * h) << k.format;
        auto at = [&](UINT x, UINT y) {
            // In the one-bit format the leftmost pixel is the highest bit of its byte, so x = 0 is
            // shifted down by 7.
            return k.format == GGO_BITMAP ? (bits[y * stride + x / 8] >> (7 - x % 8)) & 1 : bits[y * stride + x];
        };
        int full = 0, highest = 0;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                highest = std::max(highest, int(at(x, y)));
                full += at(x, y) == k.top;
            }
        EXPECT_EQ(highest, k.top) << k.format;
        EXPECT_GE(full, int(h)) << k.format;  // at least a column's worth of solid pixels
        EXPECT_EQ(at(w / 2, h / 2), k.top) << k.format;
    }
    // A space has no pixels.
    GLYPHMETRICS gm{};
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // Zero here means no bitmap data, not failure, and the advance is still filled in.
    EXPECT_EQ(GetGlyphOutlineW(c.dc, ' ', GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity), 0u);
    EXPECT_GT(gm.gmCellIncX, 0);
}

TEST_F(FontCase, MetricsMatchTheAdvance) {
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS gm{};
    EXPECT_NE(GetGlyphOutlineW(c.dc, 'W', GGO_METRICS, &gm, 0, nullptr, &identity), GDI_ERROR);
    SIZE s{};
    GetTextExtentPoint32A(c.dc, "W", 1, &s);
    EXPECT_EQ(gm.gmCellIncX, s.cx);
    // The matrix is required, so a null one gives an error.
    EXPECT_EQ(GetGlyphOutlineW(c.dc, 'W', GGO_NATIVE, &gm, 0, nullptr, nullptr), GDI_ERROR);
}

TEST_F(FontCase, FontDataGivesTheFontsOwnTables) {
    // The tag is packed with its first letter in the lowest byte, the order in which GetFontData
    // expects it.
    const DWORD cmap = 'c' | ('m' << 8) | ('a' << 16) | (DWORD('p') << 24);
    DWORD size = GetFontData(c.dc, cmap, 0, nullptr, 0);
    ASSERT_NE(size, GDI_ERROR);
    std::vector<uint8_t> table(size);
    EXPECT_EQ(GetFontData(c.dc, cmap, 0, table.data(), size), size);
    EXPECT_EQ(table[0], 0);  // version 0
    EXPECT_EQ(table[1], 0);
    EXPECT_GT(table[3], 0);  // at least one encoding table
    // Table 0 stands for the whole font file, which must be larger than one of its tables.
    EXPECT_GT(GetFontData(c.dc, 0, 0, nullptr, 0), size);
    EXPECT_EQ(GetFontData(c.dc, cmap, size + 1, nullptr, 0), GDI_ERROR);
    EXPECT_EQ(GetFontData(c.dc, 'z' | ('z' << 8) | ('z' << 16) | (DWORD('z') << 24), 0, nullptr, 0), GDI_ERROR);
    OUTLINETEXTMETRICA otm{};
    EXPECT_EQ(GetOutlineTextMetricsA(c.dc, sizeof otm, &otm), sizeof otm);
    EXPECT_EQ(otm.otmEMSquare, 2048u);
}

TEST_F(FontCase, FontDataReadsASliceAtAnOffset) {
    const DWORD cmap = 'c' | ('m' << 8) | ('a' << 16) | (DWORD('p') << 24);
    const DWORD size = GetFontData(c.dc, cmap, 0, nullptr, 0);
    ASSERT_NE(size, GDI_ERROR);
    ASSERT_GT(size, 12u);
    std::vector<uint8_t> table(size);
    ASSERT_EQ(GetFontData(c.dc, cmap, 0, table.data(), size), size);
    // Eight bytes from offset 4 (the first encoding record), then a read that the end cuts short.
    std::vector<uint8_t> slice(8, 0xEE);
    EXPECT_EQ(GetFontData(c.dc, cmap, 4, slice.data(), 8), 8u);
    EXPECT_EQ(slice, std::vector<uint8_t>(table.begin() + 4, table.begin() + 12));
    std::vector<uint8_t> tail(16, 0xEE);
    EXPECT_EQ(GetFontData(c.dc, cmap, size - 3, tail.data(), 16), 3u);
    EXPECT_EQ(std::vector<uint8_t>(tail.begin(), tail.begin() + 3), std::vector<uint8_t>(table.end() - 3, table.end()));
    // Only three bytes were left in the table, so the fourth must still be filler.
    EXPECT_EQ(tail[3], 0xEE);
    // An offset exactly at the end reads zero bytes without an error; the test above expects
    // GDI_ERROR one byte further on.
    EXPECT_EQ(GetFontData(c.dc, cmap, size, tail.data(), 16), 0u);
}

int CALLBACK Collect(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM param) {
    auto* names = reinterpret_cast<std::vector<std::string>*>(param);
    names->push_back(lf->lfFaceName);
    EXPECT_EQ(type, DWORD(TRUETYPE_FONTTYPE));
    return 1;
}

TEST_F(FontCase, EnumeratesFamiliesAndAddsFontsForTheProcess) {
    std::vector<std::string> names;
    LOGFONTA lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExA(c.dc, &lf, Collect, reinterpret_cast<LPARAM>(&names), 0);
    EXPECT_NE(std::find(names.begin(), names.end(), "Liberation Sans"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Arial"), names.end());
    // Collect appends, so the list of all families must be emptied before the second enumeration.
    names.clear();
    std::strcpy(lf.lfFaceName, "Arial");
    EnumFontFamiliesExA(c.dc, &lf, Collect, reinterpret_cast<LPARAM>(&names), 0);
    // Once for each of its six sets.
    EXPECT_EQ(names, std::vector<std::string>(6, "Arial"));
    const char* file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    EXPECT_GE(AddFontResourceA(file), 1);
    EXPECT_TRUE(RemoveFontResourceA(file));
    // One addition is balanced by one removal, so a second removal finds nothing to remove.
    EXPECT_FALSE(RemoveFontResourceA(file));
    EXPECT_EQ(AddFontResourceA("/nonexistent/font.ttf"), 0);
}

}  // namespace
