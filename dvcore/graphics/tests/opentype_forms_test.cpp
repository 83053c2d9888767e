#include "opentype_forms.h"
#include "font_copy_testing.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "win32/gdi.h"

namespace {

// A GSUB table built by hand: one script with a default language system holding
// 'init' (format-2 single substitution 10->110, 20->120) and 'fina' (format 1, +5).
// Both subtables share one coverage table, which must be converted only once.
std::vector<uint8_t> HandBuiltGsub(const char* scriptTag) {
    const uint16_t words[] = {
        1, 0, 10, 32, 58,                   // 0: header
        1, 0, 0, 8,                         // 10: ScriptList, tag patched below
        4, 0,                               // 18: Script, default LangSys at +4
        0, 0xFFFF, 2, 0, 1,                 // 22: LangSys, features 0 and 1
        2, 0, 0, 14, 0, 0, 20,              // 32: FeatureList, tags patched below
        0, 1, 0,                            // 46: Feature 'init' -> lookup 0
        0, 1, 1,                            // 52: Feature 'fina' -> lookup 1
        2, 6, 14,                           // 58: LookupList
        1, 0, 1, 16,                        // 64: Lookup 0 -> 80
        1, 0, 1, 18,                        // 72: Lookup 1 -> 90
        2, 16, 2, 110, 120,                 // 80: single substitution format 2
        1, 6, 5,                            // 90: single substitution format 1
        1, 2, 10, 20,                       // 96: coverage format 1
    };
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(uint8_t(w >> 8));
        bytes.push_back(uint8_t(w));
    }
    std::memcpy(&bytes[12], scriptTag, 4);
    std::memcpy(&bytes[34], "init", 4);
    std::memcpy(&bytes[40], "fina", 4);
    return bytes;
}

const WCHAR kAbCd[] = {0x0627, 0x0628, 0x0020, 0x062A, 0x062B};

TEST(JoiningForms, FollowWordPositions) {
    struct Case {
        std::vector<WCHAR> text;
        std::vector<uint32_t> forms;
    } cases[] = {
        {{kAbCd, kAbCd + 5}, {kTagInit, kTagFina, 0, kTagInit, kTagFina}},
        {{0x0628}, {kTagInit}},
        {{0x0628, 0x0628, 0x0020}, {kTagInit, kTagFina, kTagFina}},
        {{0x0628, 0x0628, 0x0628}, {kTagInit, kTagMedi, kTagFina}},
        {{0x0628, 0x0020, 0x0628, 0x0020, 0x0628}, {kTagInit, 0, kTagIsol, 0, kTagFina}},
        {{0x0628, 0x0020, 0x0628, 0x0628, 0x0628, 0x0628}, {kTagInit, 0, kTagInit, kTagMedi, kTagMedi, kTagFina}},
    };
    for (const Case& c : cases) {
        auto forms = ComputeJoiningForms(c.text.data(), int(c.text.size()));
        ASSERT_TRUE(forms);
        EXPECT_EQ(std::vector<uint32_t>(forms.get(), forms.get() + c.text.size()), c.forms);
    }
    EXPECT_EQ(ComputeJoiningForms(kAbCd, 0), nullptr);
}

TEST(JoiningForms, LanguageTagsPerCharset) {
    EXPECT_EQ(LangSysTagForCharset(178), MakeOpenTypeTag('A', 'R', 'B', ' '));
    EXPECT_EQ(LangSysTagForCharset(128), MakeOpenTypeTag('J', 'A', 'N', ' '));
    EXPECT_EQ(LangSysTagForCharset(0), MakeOpenTypeTag(' ', ' ', ' ', ' '));
}

TEST(GsubTable, SubstitutesByPositionInTheFirstScript) {
    for (const char* script : {"arab", "DFLT"}) {
        auto table = ConvertGsubTable(HandBuiltGsub(script));
        ASSERT_TRUE(table) << script;
        auto forms = ComputeJoiningForms(kAbCd, 5);
        WORD glyphs[] = {10, 20, 3, 20, 99};
        ApplyGsubTable(*table, forms.get(), glyphs, 5);
        // init: coverage index 0 -> Substitute[0], index 1 -> Substitute[1];
        // fina: +5 for a covered glyph, a glyph outside the coverage keeps its index.
        const WORD expected[] = {110, 25, 3, 120, 99};
        EXPECT_EQ(std::vector<WORD>(glyphs, glyphs + 5), std::vector<WORD>(expected, expected + 5)) << script;
    }
}

TEST(GsubTable, RefusesEveryTruncation) {
    const auto bytes = HandBuiltGsub("arab");
    for (size_t size = 0; size < bytes.size(); ++size)
        EXPECT_EQ(ConvertGsubTable(std::vector<uint8_t>(bytes.begin(), bytes.begin() + size)), nullptr) << size;
}

TEST(GsubTable, HostileOffsetsAreRefusedOrHarmless) {
    struct Case {
        size_t at;
        uint16_t value;
        bool accepted;
    } cases[] = {
        {4, 0xFFF0, false},   // ScriptList beyond the end
        {10, 0x4000, false},  // script count past the table
        {20, 0x7FFF, false},  // LangSys count past the table
        {84, 0xF000, false},  // Substitute count past the table
        {82, 0xFFE0, false},  // coverage offset beyond the end
        {82, 0, true},        // coverage at its own subtable: walked as both, once each
        {64, 5, true},        // a lookup type never applied is skipped
        {78, 0, true},        // subtable pointing at its own lookup
    };
    for (const Case& c : cases) {
        auto bytes = HandBuiltGsub("arab");
        bytes[c.at] = uint8_t(c.value >> 8);
        bytes[c.at + 1] = uint8_t(c.value);
        auto table = ConvertGsubTable(bytes);
        EXPECT_EQ(table != nullptr, c.accepted) << c.at;
        if (table) {
            auto forms = ComputeJoiningForms(kAbCd, 5);
            WORD glyphs[] = {10, 20, 3, 20, 10};
            ApplyGsubTable(*table, forms.get(), glyphs, 5);
        }
    }
}

class FontDc : public PDTestFontDc {};

TEST_F(FontDc, ArabicFontGetsInitialAndFinalForms) {
    PDTestFontCopy font("Orvane Arab", true);
    ASSERT_TRUE(font.ok());
    Select("Orvane Arab");
    // beh beh space teh teh: init fina - init fina
    const WCHAR text[] = {0x0628, 0x0628, 0x0020, 0x062A, 0x062A};
    auto glyphs = PDTestFreeTypeGlyphs(font.path(), {0x0628, 0x0628, 0x0020, 0x062A, 0x062A});
    const auto expected = PDTestFreeTypeGlyphs(font.path(), {0xFE91, 0xFE90, 0x0020, 0xFE97, 0xFE96});
    ASSERT_EQ(glyphs.size(), 5u);
    ASSERT_NE(glyphs[0], 0);
    char face[64] = {};
    GetTextFaceA(dc_, sizeof face, face);
    ASSERT_STREQ(face, "Orvane Arab");
    int outCount = -1;
    EXPECT_EQ(ApplyGsubSubstitutions(dc_, text, glyphs.data(), 5, &outCount), 1);
    EXPECT_EQ(outCount, 5);
    EXPECT_EQ(glyphs, expected);
}

TEST_F(FontDc, ShippedFontWithDefaultScriptFirstKeepsArabicGlyphs) {
    // DejaVu Sans lists DFLT first, whose language system has no positional forms.
    Select("DejaVu Sans");
    const WCHAR text[] = {0x0628, 0x0628};
    auto glyphs = PDTestFreeTypeGlyphs(kTestDejaVuSans, {0x0628, 0x0628});
    const auto before = glyphs;
    int outCount = -1;
    EXPECT_EQ(ApplyGsubSubstitutions(dc_, text, glyphs.data(), 2, &outCount), 1);
    EXPECT_EQ(outCount, 2);
    EXPECT_EQ(glyphs, before);
}

TEST_F(FontDc, FontWithoutGsubReturnsZero) {
    Select("Liberation Mono");
    const WCHAR text[] = {0x0628, 0x0628};
    WORD glyphs[] = {10, 20};
    int outCount = -1;
    EXPECT_EQ(ApplyGsubSubstitutions(dc_, text, glyphs, 2, &outCount), 0);
    EXPECT_EQ(outCount, -1);
    EXPECT_EQ(glyphs[0], 10);
    EXPECT_EQ(glyphs[1], 20);
}

}  // namespace
