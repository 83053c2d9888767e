#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../model/memory.h"
#include "../../graphics/tests/font_copy_testing.h"
#include "pres_cmap.h"

namespace {

constexpr const char* kCmapDejaVu = kTestDejaVuSans;

void CmapPut16(std::vector<BYTE>* b, unsigned v) {
    b->push_back(static_cast<BYTE>(v >> 8));
    b->push_back(static_cast<BYTE>(v));
}
void CmapPut32(std::vector<BYTE>* b, DWORD v) {
    CmapPut16(b, v >> 16);
    CmapPut16(b, v & 0xFFFF);
}

struct CmapSeg {
    WORD start, end;
    WORD delta;
    WORD rangeOffset;
};

// A format-4 subtable as a font stores it (big-endian); `length` 0 gives its true length.
std::vector<BYTE> CmapFormat4(const std::vector<CmapSeg>& segs, const std::vector<WORD>& glyphIds, unsigned length = 0,
                              unsigned format = 4) {
    const unsigned n = static_cast<unsigned>(segs.size());
    std::vector<BYTE> b;
    CmapPut16(&b, format);
    CmapPut16(&b, length ? length : 16 + 8 * n + 2 * static_cast<unsigned>(glyphIds.size()));
    CmapPut16(&b, 0);
    CmapPut16(&b, 2 * n);
    CmapPut16(&b, 0);
    CmapPut16(&b, 0);
    CmapPut16(&b, 0);
    for (const auto& s : segs) CmapPut16(&b, s.end);
    CmapPut16(&b, 0);
    for (const auto& s : segs) CmapPut16(&b, s.start);
    for (const auto& s : segs) CmapPut16(&b, s.delta);
    for (const auto& s : segs) CmapPut16(&b, s.rangeOffset);
    for (WORD g : glyphIds) CmapPut16(&b, g);
    return b;
}

struct CmapRec {
    WORD platform, encoding;
    size_t subtable;  // index into the subtables
};

// A whole 'cmap' table: header, encoding records, then the subtables one after the other.
std::vector<BYTE> CmapTable(const std::vector<CmapRec>& recs, const std::vector<std::vector<BYTE>>& subtables) {
    std::vector<BYTE> b;
    CmapPut16(&b, 0);
    CmapPut16(&b, static_cast<unsigned>(recs.size()));
    std::vector<DWORD> at;
    DWORD offset = 4 + 8 * static_cast<DWORD>(recs.size());
    for (const auto& s : subtables) {
        at.push_back(offset);
        offset += static_cast<DWORD>(s.size());
    }
    for (const auto& r : recs) {
        CmapPut16(&b, r.platform);
        CmapPut16(&b, r.encoding);
        CmapPut32(&b, at[r.subtable]);
    }
    for (const auto& s : subtables) b.insert(b.end(), s.begin(), s.end());
    return b;
}

// The subtable a table's bytes give, through the same steps as a font's table.
struct CmapLoaded {
    std::vector<BYTE> map;
    DWORD size = 0;
};
CmapLoaded CmapLoad(const std::vector<BYTE>& table) {
    CmapSource source;
    source.bytes = table.data();
    source.size = static_cast<DWORD>(table.size());
    CmapLoaded out;
    if (BYTE* p = LoadCmap(source, &out.size)) {
        out.map.assign(p, p + out.size);
        PDFree(p);
    }
    return out;
}
WORD CmapGlyph(const CmapLoaded& m, WCHAR c) {
    return LookupGlyphIndex(nullptr, m.map.empty() ? nullptr : m.map.data(), m.size, c);
}

// Maps 'A'..'Z' to 5.. and the closing segment.
std::vector<BYTE> CmapLatin(WORD delta) { return CmapFormat4({{0x41, 0x5A, delta, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}); }

TEST(CmapReader, LaterOfTwoWindowsRecordsWins) {
    const auto a = CmapLatin(static_cast<WORD>(5 - 0x41));
    const auto b = CmapLatin(static_cast<WORD>(9 - 0x41));
    // Encoding 0 then 1: the second (b) is used; 1 then 0: the second (a); a non-Windows record
    // after them changes nothing.
    const auto symbolFirst = CmapLoad(CmapTable({{3, 0, 0}, {3, 1, 1}, {0, 3, 0}}, {a, b}));
    EXPECT_EQ(CmapGlyph(symbolFirst, 'A'), 9);
    const auto unicodeFirst = CmapLoad(CmapTable({{3, 1, 1}, {3, 0, 0}, {1, 0, 1}}, {a, b}));
    EXPECT_EQ(CmapGlyph(unicodeFirst, 'A'), 5);
    EXPECT_EQ(CmapGlyph(unicodeFirst, 'Z'), 30);
}

TEST(CmapReader, SymbolFontIsReadThroughItsOnlyWindowsRecord) {
    const auto sub = CmapFormat4({{0xF020, 0xF0FF, static_cast<WORD>(3 - 0xF020), 0}, {0xFFFF, 0xFFFF, 1, 0}}, {});
    const auto m = CmapLoad(CmapTable({{1, 0, 0}, {3, 0, 0}}, {sub}));
    ASSERT_FALSE(m.map.empty());
    EXPECT_EQ(CmapGlyph(m, 0xF041), 3 + 0x21);
    EXPECT_EQ(CmapGlyph(m, 0x41), 0);
}

TEST(CmapReader, LookupFollowsTheSegments) {
    // Segment 0: 'a'..'c' through the glyph array (b unmapped); segment 1: 0x100..0x1FF by
    // delta, wrapping past 65535; the last segment maps U+FFFF by its own delta.
    const auto sub = CmapFormat4({{0x61, 0x63, 10, 6}, {0x100, 0x1FF, 0xFF10, 0}, {0xFFFF, 0xFFFF, 2, 0}},
                                 {40, 0, 42});
    const auto m = CmapLoad(CmapTable({{3, 1, 0}}, {sub}));
    ASSERT_EQ(m.size, 16u + 8 * 3 + 6);
    const struct {
        WCHAR c;
        WORD glyph;
    } cases[] = {
        {0x61, 50},    // glyph array 40 + delta 10
        {0x62, 0},     // a zero in the glyph array stays 0
        {0x63, 52},
        {0x60, 0},     // below the segment's start
        {0x64, 0},     // between segments
        {0x100, 0x10},  // (0x100 + 0xFF10) mod 65536
        {0x1FF, 0x10F},
        {0xFFFE, 0},
        {0xFFFF, 1},    // (0xFFFF + 2) mod 65536
    };
    for (const auto& c : cases) EXPECT_EQ(CmapGlyph(m, c.c), c.glyph) << std::hex << int(c.c);
    int index = -1;
    EXPECT_TRUE(FindCmapSegment(m.map.data(), m.size, 0x150, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(FindCmapSegment(m.map.data(), m.size, 0x64, &index));
}

TEST(CmapReader, PastTheLastEndCodeGivesZero) {
    // No closing 0xFFFF segment: everything above 'Z' finds no segment.
    const auto m = CmapLoad(CmapTable({{3, 1, 0}}, {CmapFormat4({{0x41, 0x5A, 0, 0}}, {})}));
    ASSERT_FALSE(m.map.empty());
    EXPECT_EQ(CmapGlyph(m, 0x5A), 0x5A);
    EXPECT_EQ(CmapGlyph(m, 0x5B), 0);
    EXPECT_EQ(CmapGlyph(m, 0xFFFF), 0);
    // Without any segment nothing is found.
    const auto none = CmapLoad(CmapTable({{3, 1, 0}}, {CmapFormat4({}, {})}));
    ASSERT_FALSE(none.map.empty());
    EXPECT_EQ(CmapGlyph(none, 0x41), 0);
}

TEST(CmapReader, GlyphArrayPositionIsCheckedAgainstTheSubtable) {
    // The range offset points at the last glyph id for 'a' and one word past the end for 'b'.
    const auto sub = CmapFormat4({{0x61, 0x62, 0, 4}, {0xFFFF, 0xFFFF, 1, 0}}, {77});
    const auto m = CmapLoad(CmapTable({{3, 1, 0}}, {sub}));
    ASSERT_FALSE(m.map.empty());
    EXPECT_EQ(CmapGlyph(m, 0x61), 77);
    EXPECT_EQ(CmapGlyph(m, 0x62), 0);
    // A size smaller than the subtable's length is refused whole.
    EXPECT_EQ(LookupGlyphIndex(nullptr, m.map.data(), m.size - 1, 0x61), 0);
}

TEST(CmapReader, LoadsHostOrderArraysAndReportsTheSize) {
    const auto sub = CmapFormat4({{0x61, 0x63, 0x1234, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {0xABCD});
    const auto table = CmapTable({{3, 1, 0}}, {sub});
    CmapSource source;
    source.bytes = table.data();
    source.size = static_cast<DWORD>(table.size());
    DWORD size = 99;
    EXPECT_EQ(LoadCmapFormat4(source, nullptr, 0, &size), 0);
    ASSERT_EQ(size, sub.size());
    std::vector<BYTE> small(size - 1, 0xEE);
    size = 0;
    EXPECT_EQ(LoadCmapFormat4(source, small.data(), static_cast<DWORD>(small.size()), &size), 0);
    EXPECT_EQ(size, sub.size());
    EXPECT_EQ(small, std::vector<BYTE>(sub.size() - 1, 0xEE));
    std::vector<WORD> words(sub.size() / 2);
    auto* buffer = reinterpret_cast<BYTE*>(words.data());
    ASSERT_EQ(LoadCmapFormat4(source, buffer, static_cast<DWORD>(sub.size()), &size), 1);
    const std::vector<WORD> expected = {4, static_cast<WORD>(sub.size()), 0, 4, 0, 0, 0,  // header
                                        0x63, 0xFFFF, 0,                                    // endCode, pad
                                        0x61, 0xFFFF, 0x1234, 1, 0, 0, 0xABCD};
    EXPECT_EQ(words, expected);
    EXPECT_EQ(CmapSegmentCount(buffer), 2);
    EXPECT_EQ(CmapEndCodes(buffer)[1], 0xFFFF);
    EXPECT_EQ(CmapStartCodes(buffer)[0], 0x61);
    EXPECT_EQ(CmapIdDeltas(buffer)[0], 0x1234);
    EXPECT_EQ(CmapIdRangeOffsets(buffer)[1], 0);
}

TEST(CmapReader, MalformedTablesGiveNoMap) {
    const auto good = CmapLatin(0);
    auto shortened = CmapTable({{3, 1, 0}}, {good});
    shortened.pop_back();  // the subtable runs past the table
    auto oddSegments = CmapTable({{3, 1, 0}}, {good});
    oddSegments[4 + 8 + 7] = 3;  // segCountX2 odd
    const struct {
        const char* what;
        std::vector<BYTE> table;
    } cases[] = {
        {"no Windows record", CmapTable({{0, 3, 0}, {1, 0, 0}}, {good})},
        {"not format 4", CmapTable({{3, 1, 0}}, {CmapFormat4({{0x41, 0x5A, 0, 0}}, {}, 0, 6)})},
        // Two segments need 32 bytes; the length says 30.
        {"shorter than its arrays", CmapTable({{3, 1, 0}}, {CmapFormat4({{0x41, 0x5A, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}, 30)})},
        {"shorter than a header", CmapTable({{3, 1, 0}}, {CmapFormat4({}, {}, 8)})},
        {"truncated", shortened},
        {"odd segment count", oddSegments},
        {"records past the end", std::vector<BYTE>{0, 0, 0, 3, 0, 3, 0, 1}},
        {"empty", std::vector<BYTE>{}},
        {"offset past the end", [] {
             auto t = CmapTable({{3, 1, 0}}, {CmapLatin(0)});
             t[8] = 0x7F;
             return t;
         }()},
    };
    for (const auto& c : cases) {
        const auto m = CmapLoad(c.table);
        EXPECT_TRUE(m.map.empty()) << c.what;
        EXPECT_EQ(m.size, 0u) << c.what;
    }
}

TEST(CmapReader, SwapRefusesASubtableShorterThanItsArrays) {
    // Three segments need 40 bytes; the length says 38 and the bytes hold 40.
    auto sub = CmapFormat4({{0x41, 0x5A, 0, 0}, {0x61, 0x7A, 0, 0}, {0xFFFF, 0xFFFF, 1, 0}}, {}, 38);
    sub.resize(40);
    const auto before = sub;
    EXPECT_FALSE(SwapCmapArrays(sub.data(), static_cast<DWORD>(sub.size())));
    EXPECT_EQ(sub, before);
    sub[3] = 40;
    EXPECT_FALSE(SwapCmapArrays(sub.data(), 39));
    ASSERT_TRUE(SwapCmapArrays(sub.data(), 40));
    EXPECT_EQ(CmapSegmentCount(sub.data()), 3);
    EXPECT_EQ(CmapStartCodes(sub.data())[1], 0x61);
}

TEST(CmapReader, ArabicRangeIsTold) {
    const WCHAR latin[] = {'a', 0x05D0, 0x06FF + 1};
    const WCHAR arabic[] = {'a', 0x0600};
    const WCHAR last[] = {0x06FF};
    EXPECT_FALSE(HasArabicText(latin, 3));
    EXPECT_TRUE(HasArabicText(arabic, 2));
    EXPECT_FALSE(HasArabicText(arabic, 1));
    EXPECT_TRUE(HasArabicText(last, 1));
    const WCHAR before[] = {0x05FF};
    EXPECT_FALSE(HasArabicText(before, 1));
}

class CmapFontDc : public PDTestFontDc {};

// HarfBuzz's shaping of a right-to-left run: glyphs in visual order.
std::vector<WORD> CmapHarfBuzzGlyphs(const std::string& file, const std::vector<WCHAR>& chars) {
    std::vector<WORD> glyphs;
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(face);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(chars.data()), static_cast<int>(chars.size()), 0,
                        static_cast<int>(chars.size()));
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
    for (unsigned i = 0; i < n; ++i) glyphs.push_back(static_cast<WORD>(info[i].codepoint));
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return glyphs;
}

TEST_F(CmapFontDc, FontMapAgreesWithFreeType) {
    Select("DejaVu Sans");
    DWORD size = 0;
    BYTE* map = LoadFontCmap(dc_, &size);
    ASSERT_NE(map, nullptr);
    EXPECT_GT(size, 16u);
    // Latin, Hebrew, Arabic (with presentation forms), a private-use and an absent character.
    const std::vector<WCHAR> chars = {'A', 'z', '0', ' ', 0x00E9, 0x05D0, 0x05E9, 0x05EA, 0x0627, 0x0628,
                                      0x062A, 0x0644, 0x064A, 0xFE91, 0xFEF4, 0x4E00, 0xFFFF};
    const auto expected = PDTestFreeTypeGlyphs(kCmapDejaVu, chars);
    ASSERT_EQ(expected.size(), chars.size());
    for (size_t i = 0; i < chars.size(); ++i)
        EXPECT_EQ(LookupGlyphIndex(dc_, map, size, chars[i]), expected[i]) << std::hex << int(chars[i]);
    EXPECT_NE(expected[5], 0);
    EXPECT_NE(expected[9], 0);
    EXPECT_EQ(expected[15], 0);
    PDFree(map);
}

TEST_F(CmapFontDc, HebrewRunBecomesGlyphsInVisualOrder) {
    Select("DejaVu Sans");
    // shin lamed vav mem: read right to left, stored left to right.
    std::vector<WCHAR> text = {0x05E9, 0x05DC, 0x05D5, 0x05DD};
    const auto expected = PDTestFreeTypeGlyphs(kCmapDejaVu, {0x05DD, 0x05D5, 0x05DC, 0x05E9});
    int outCount = 0;
    EXPECT_EQ(ApplyRunSubstitutions(dc_, text.data(), 4, &outCount, 1), 1);
    EXPECT_EQ(outCount, 4);
    EXPECT_EQ(text, std::vector<WCHAR>(expected.begin(), expected.end()));
    // Brackets read right to left turn round before they become glyphs: alef (bet) shows as
    // "(bet)alef" from the left.
    std::vector<WCHAR> bracketed = {0x05D0, '(', 0x05D1, ')'};
    const auto turned = PDTestFreeTypeGlyphs(kCmapDejaVu, {'(', 0x05D1, ')', 0x05D0});
    EXPECT_EQ(ApplyRunSubstitutions(dc_, bracketed.data(), 4, &outCount, 1), 1);
    EXPECT_EQ(bracketed, std::vector<WCHAR>(turned.begin(), turned.end()));
}

TEST_F(CmapFontDc, WithoutGlyphFlagOnlyTheOrderChanges) {
    Select("DejaVu Sans");
    std::vector<WCHAR> text = {0x05E9, 0x05DC, 0x05D5, 0x0628};
    int outCount = 0;
    EXPECT_EQ(ApplyRunSubstitutions(dc_, text.data(), 4, &outCount, 0), 1);
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(text, (std::vector<WCHAR>{0x0628, 0x05D5, 0x05DC, 0x05E9}));
}

TEST(CmapRun, WithoutAMapTheCharactersStay) {
    // No font to read a map from: the run is only put into visual order.
    std::vector<WCHAR> text = {0x0628, 0x064A, 0x062A};
    int outCount = 0;
    EXPECT_EQ(ApplyRunSubstitutions(nullptr, text.data(), 3, &outCount, 1), 1);
    EXPECT_EQ(outCount, 0);
    EXPECT_EQ(text, (std::vector<WCHAR>{0x062A, 0x064A, 0x0628}));
    EXPECT_EQ(ApplyRunSubstitutions(nullptr, nullptr, 3, &outCount, 1), 1);
    EXPECT_EQ(outCount, 0);
}

TEST_F(CmapFontDc, ArabicRunTakesTheFormsHarfBuzzGives) {
    PDTestFontCopy font("Cmap Arabic", true);
    ASSERT_TRUE(font.ok());
    Select("Cmap Arabic");
    // beh yeh teh, a lone beh, seen meem seen: initial, medial, final and isolated forms.
    const std::vector<WCHAR> logical = {0x0628, 0x064A, 0x062A, ' ', 0x0628, ' ', 0x0633, 0x0645, 0x0633};
    // The copy keeps every glyph index; HarfBuzz shapes the shipped file, whose script list is
    // still in the tag order it searches by.
    const auto expected = CmapHarfBuzzGlyphs(kCmapDejaVu, logical);
    ASSERT_EQ(expected.size(), logical.size());
    // The shaped run differs from the plain glyphs, so the forms were applied.
    auto plain = PDTestFreeTypeGlyphs(font.path(), logical);
    std::reverse(plain.begin(), plain.end());
    ASSERT_NE(plain, expected);
    std::vector<WCHAR> text = logical;
    int outCount = 0;
    EXPECT_EQ(ApplyRunSubstitutions(dc_, text.data(), static_cast<int>(text.size()), &outCount, 1), 1);
    EXPECT_EQ(outCount, static_cast<int>(text.size()));
    EXPECT_EQ(text, std::vector<WCHAR>(expected.begin(), expected.end()));
}

}  // namespace
