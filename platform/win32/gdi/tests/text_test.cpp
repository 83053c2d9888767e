// Font matching, text metrics and extents, and text drawing.
#include "gdi_fixture.h"
#include "font_ink_rows.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Width of a string in Liberation Sans at `em` pixels, measured with FreeType itself.
int LiberationSansWidth(const char* text, int em) {
    // FreeType is driven directly here, apart from GDI, so that the extent GDI reports can be
    // checked against a separate measurement.
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    std::string file = fontink::MatchedFile("Liberation Sans");
    // A font matcher may answer with a substitute, and measuring that would give a misleading
    // width, so the path must name the wanted family. These checks are EXPECT because ASSERT can't
    // be used in a function that returns a value.
    EXPECT_NE(file.find("LiberationSans"), std::string::npos) << file;
    EXPECT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
    int width = 0;
    for (const char* p = text; *p; ++p) {
        // Hinting can change a glyph's advance and an embedded bitmap can bring its own, so both
        // are turned off to get the scaled outline's advance.
        FT_Load_Char(face, static_cast<unsigned char>(*p), FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        // Advances are 26.6 fixed point, and adding 32 before the shift rounds to the nearest
        // pixel: 11.25 pixels is 720, and (720 + 32) >> 6 is 11. Rounding is done per glyph, so
        // three such glyphs make 33, where rounding the sum of 33.75 would make 34.
        width += static_cast<int>((face->glyph->advance.x + 32) >> 6);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return width;
}

// Builds a logical font from a face, a height and a weight, with every other field zero: the
// natural width and ANSI_CHARSET. A negative height asks for that em size, a positive one for the
// height of the whole cell. The caller owns the handle and deletes it once it is out of the device
// context.
HFONT MakeFont(const char* face, int height, int weight = FW_NORMAL) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    // The copy stops one short of the array, and the zeroed structure supplies the terminator even
    // for a name that fills it.
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

TEST(Text, ArialMeasuresAsLiberationSans) {
    // Only the device context matters here. Extents and metrics don't depend on the size of the
    // surface, so ten pixels square is enough.
    DibCanvas c(10, 10);
    HFONT font = MakeFont("Arial", -20);
    HGDIOBJ old = SelectObject(c.dc, font);
    const char* text = "The quick brown fox jumps over the lazy dog";
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, text, int(std::strlen(text)), &size));
    // The advances must match to the pixel over the whole sentence, so one glyph rounded
    // differently is enough to fail.
    EXPECT_EQ(size.cx, LiberationSansWidth(text, 20));
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_EQ(size.cy, tm.tmHeight);
    // A height of -20 asks for the em, which is the cell height less the internal leading, so the
    // difference must be exactly 20 while tmHeight itself may be larger.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
    char name[64];
    GetTextFaceA(c.dc, sizeof name, name);
    EXPECT_STREQ(name, "Arial");  // the asked face, served by its metric-compatible stand-in
    // The old font goes back first because an object must not be deleted while it is selected into
    // a device context.
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// The character set asked for decides the one reported, though the face is the same each time:
// symbol stays symbol, while both ANSI and default come back as ANSI.
TEST(Text, FontsAskedForInTheSymbolSetRealiseInIt) {
    DibCanvas c(10, 10);
    for (const BYTE charSet : {BYTE{SYMBOL_CHARSET}, BYTE{ANSI_CHARSET}, BYTE{DEFAULT_CHARSET}}) {
        LOGFONTA lf{};
        lf.lfHeight = -20;
        lf.lfCharSet = charSet;
        std::strcpy(lf.lfFaceName, "Liberation Sans");
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(c.dc, font);
        TEXTMETRICA tm{};
        ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
        EXPECT_EQ(tm.tmCharSet, charSet == SYMBOL_CHARSET ? SYMBOL_CHARSET : ANSI_CHARSET) << int(charSet);
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
}

TEST(Text, FaceNameIsTheAskedOneOnlyWhenAStandInServesIt) {
    struct Case {
        const char* asked;
        const char* answered;
    } cases[] = {
        {"arial", "Arial"},
        {"Courier New", "Courier New"},
        {"Liberation Sans", "Liberation Sans"},
        {"No Such Face Anywhere", "DejaVu Sans"},  // the fallback answers its own name
    };
    DibCanvas c(10, 10);
    for (const Case& k : cases) {
        HFONT font = MakeFont(k.asked, -12);
        HGDIOBJ old = SelectObject(c.dc, font);
        char name[64] = {};
        // The expected count leaves out the terminator: 5 for "Arial", 11 for "DejaVu Sans".
        EXPECT_EQ(GetTextFaceA(c.dc, sizeof name, name), int(std::strlen(k.answered))) << k.asked;
        EXPECT_STREQ(name, k.answered) << k.asked;
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
}

// The counterpart of the negative heights used elsewhere: 30 is here the whole cell, internal
// leading included. One pixel of slack allows for rounding when a scale is picked to fit ascent
// and descent into it.
TEST(Text, PositiveHeightIsTheCellHeight) {
    DibCanvas c(10, 10);
    HFONT font = MakeFont("Times New Roman", 30);
    HGDIOBJ old = SelectObject(c.dc, font);
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(c.dc, &tm));
    EXPECT_NEAR(tm.tmHeight, 30, 1);
    char name[64];
    GetTextFaceA(c.dc, sizeof name, name);
    EXPECT_STREQ(name, "Times New Roman");
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(Text, ExtentsAddUpAndFitCountsCharacters) {
    DibCanvas c(10, 10);
    HFONT font = MakeFont("Courier New", -10);
    HGDIOBJ old = SelectObject(c.dc, font);
    SIZE one{}, four{};
    GetTextExtentPoint32A(c.dc, "W", 1, &one);
    GetTextExtentPoint32A(c.dc, "iiii", 4, &four);
    EXPECT_EQ(four.cx, 4 * one.cx);  // fixed pitch
    int fit = 0;
    int dx[4];
    SIZE s{};
    // The limit is exactly two advances wide, so this also checks that a character ending right on
    // the limit still fits.
    ASSERT_TRUE(GetTextExtentExPointA(c.dc, "iiii", 4, 2 * one.cx, &fit, dx, &s));
    EXPECT_EQ(fit, 2);
    // The array holds running totals, not single widths, so its last entry is the whole extent. It
    // is expected to be filled for all four characters although only two fit.
    EXPECT_EQ(dx[3], four.cx);
    ABC abc{};
    ASSERT_TRUE(GetCharABCWidthsA(c.dc, 'W', 'W', &abc));
    // The space before the glyph, its black box and the space after it add up to the advance. The
    // outer two are signed and may be negative, while abcB is unsigned, hence the cast.
    EXPECT_EQ(abc.abcA + int(abc.abcB) + abc.abcC, one.cx);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(Text, TabbedExtentsExpandTabsFromTheOrigin) {
    DibCanvas c(10, 10);
    HFONT font = MakeFont("Courier New", -10);
    HGDIOBJ old = SelectObject(c.dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(c.dc, &tm);
    // In a fixed-pitch face the average width is every character's advance, so all expected
    // positions can be written as multiples of it.
    const int w = tm.tmAveCharWidth;
    ASSERT_GT(w, 0);
    const INT one[] = {5 * w};
    const INT two[] = {3 * w, 4 * w};
    struct Case {
        const char* text;
        int tabs;
        const INT* stops;
        int width;  // in characters
    };
    // A tab moves to the next stop strictly past the current position; with no stops given they
    // lie every 8 characters, and a single stop repeats. "ab\tc" goes 2, 8, 9. With one stop at 5,
    // "a\tb\tc" goes 1, 5, 6, 10, 11. With stops at 3 and 4 it goes 1, 3, 4, and since 4 is
    // already reached and the list is used up, the default stop at 8 applies, ending at 9.
    const Case cases[] = {
        {"ab\tc", 0, nullptr, 9}, {"a\tb\tc", 1, one, 11}, {"a\tb\tc", 2, two, 9}, {"\t\t", 0, nullptr, 16},
    };
    for (const Case& k : cases) {
        const size_t n = std::strlen(k.text);
        std::u16string wide(k.text, k.text + n);
        // Both results pack the width into the low word and the height into the high word, so
        // comparing the wide call with the narrow one checks both at once.
        DWORD narrow = GetTabbedTextExtentA(c.dc, k.text, int(n), k.tabs, k.stops);
        EXPECT_EQ(LOWORD(narrow), k.width * w) << k.text;
        EXPECT_EQ(HIWORD(narrow), tm.tmHeight) << k.text;
        EXPECT_EQ(GetTabbedTextExtentW(c.dc, wide.c_str(), int(n), k.tabs, k.stops), narrow) << k.text;
    }
    // Drawn text starting past the tab origin reaches the stop counted from the origin.
    EXPECT_EQ(LOWORD(TabbedTextOutA(c.dc, 2 * w, 0, "\tX", 2, 0, nullptr, 0)), 7 * w);
    // The stop is 5 characters past an origin of 1, so at 6. The X ends at 7, and less the start
    // at 2 that leaves 5. In the call above, the origin is 0 and the default stop 8, so the X ends
    // at 9 and the width is 7.
    EXPECT_EQ(LOWORD(TabbedTextOutA(c.dc, 2 * w, 0, "\tX", 2, 1, one, w)), 5 * w);
    // A null string with a count of one must give zero instead of being read.
    EXPECT_EQ(GetTabbedTextExtentW(c.dc, nullptr, 1, 0, nullptr), 0u);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

TEST(Text, TextOutDrawsInTextColourWithinItsBox) {
    DibCanvas c(120, 40);
    c.Fill(0xFFFFFF);
    HFONT font = MakeFont("Arial", -24, FW_BOLD);
    HGDIOBJ old = SelectObject(c.dc, font);
    // RGB() puts red in the low byte, while the canvas reports pixels with red in the high one, so
    // this colour is looked for as 0xFF0000 below.
    SetTextColor(c.dc, RGB(255, 0, 0));
    SetBkMode(c.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(c.dc, 4, 4, "HIH", 3));
    SIZE size{};
    GetTextExtentPoint32A(c.dc, "HIH", 3, &size);
    int red = 0, outside = 0;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // Any change from white counts as ink for the box check, including edge pixels blended
            // with the background. Only pixels in the full text colour count as red.
            bool inked = c.Rgb(x, y) != 0xFFFFFF;
            red += c.Rgb(x, y) == 0xFF0000;
            outside += inked && (x < 4 || y < 4 || x >= 4 + size.cx || y >= 4 + size.cy);
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(outside, 0);
    c.Save("text");
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// A run's ink stands where the font's own metrics put it for each vertical alignment, through
// both text outputs: the rows come from FreeType reading the font file directly.
TEST(Text, CapitalsStandAtTheRowsTheFontsMetricsGive) {
    // With y at 60 in a canvas 160 high, there is room for a cell above the anchor (TA_BOTTOM) as
    // well as below it (TA_TOP), so no ink is clipped at an edge.
    constexpr int kEm = 40, kX = 150, kY = 60;
    const fontink::CapitalRows rows = fontink::RowsOf("Liberation Sans", 'H', kEm);
    ASSERT_TRUE(rows.ok) << rows.file;
    struct Case {
        UINT align;
        fontink::Anchor anchor;
        bool extended;
    };
    const Case cases[] = {
        {TA_TOP, fontink::Anchor::Top, false},           {TA_TOP, fontink::Anchor::Top, true},
        {TA_BASELINE, fontink::Anchor::Baseline, false}, {TA_BASELINE, fontink::Anchor::Baseline, true},
        {TA_BOTTOM, fontink::Anchor::Bottom, false},     {TA_BOTTOM, fontink::Anchor::Bottom, true},
    };
    for (const Case& k : cases) {
        DibCanvas c(400, 160);
        c.Fill(0xFFFFFF);
        HFONT font = MakeFont("Liberation Sans", -kEm);
        HGDIOBJ old = SelectObject(c.dc, font);
        // The value replaces all alignment flags. Each of the three carries no horizontal flag,
        // which means left alignment, and the check on the left edge relies on that.
        SetTextAlign(c.dc, k.align);
        SetBkMode(c.dc, TRANSPARENT);
        const WCHAR text[] = {'H', 'H', 'H'};
        ASSERT_TRUE(k.extended ? ExtTextOutW(c.dc, kX, kY, 0, nullptr, text, 3, nullptr)
                               : TextOutW(c.dc, kX, kY, text, 3));
        // The start values lie outside the canvas, so if nothing is drawn top stays 160 and bottom
        // -1, and the row checks fail instead of passing on stale numbers.
        int top = c.height, bottom = -1, left = c.width;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.Rgb(x, y) != 0xFFFFFF) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                    left = std::min(left, x);
                }
        const int baseline = fontink::BaselineRow(rows, kY, k.anchor);
        const std::string what = "align " + std::to_string(k.align) + (k.extended ? " ExtTextOutW" : " TextOutW");
        // The font's rows are offsets from the baseline, so the baseline row for this anchor is
        // worked out first and added to them.
        EXPECT_NEAR(top, baseline + rows.inkTop, 1) << what;
        EXPECT_NEAR(bottom, baseline + rows.inkBottom, 1) << what;
        EXPECT_GE(left, kX) << what;
        // The ink may start a little right of the anchor because of the H's own side bearing. An
        // eighth of the em allows 5 pixels, so columns 150 to 155 pass.
        EXPECT_LE(left, kX + kEm / 8) << what;
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
}

TEST(Text, DrawTextWrapsAndMeasures) {
    DibCanvas c(200, 200);
    HFONT font = MakeFont("Arial", -12);
    HGDIOBJ old = SelectObject(c.dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(c.dc, &tm);
    // The width of 60 is the limit for wrapping. The height starts at zero because DT_CALCRECT
    // only measures: nothing is painted and the rectangle is adjusted to the text.
    RECT r{0, 0, 60, 0};
    int h = DrawTextA(c.dc, "one two three four five six", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GT(h, tm.tmHeight);
    // The height must be more than one line and a whole number of lines, so no extra spacing may
    // slip in between them.
    EXPECT_EQ(h % tm.tmHeight, 0);
    EXPECT_LE(r.right, 60);
    RECT single{0, 0, 200, 0};
    EXPECT_EQ(DrawTextA(c.dc, "one two", -1, &single, DT_SINGLELINE | DT_CALCRECT), tm.tmHeight);
    SelectObject(c.dc, old);
    DeleteObject(font);
}

// Glyph numbers HarfBuzz's own command-line shaper gives for a text in a font file.
std::vector<WCHAR> HbShape(const std::string& file, const char* utf8) {
    // The path and the text go to the shell in single quotes, so neither may contain one. The
    // options strip names, positions and clusters, leaving only glyph numbers in the output.
    std::string cmd = "hb-shape --no-glyph-names --no-positions --no-clusters '" + file + "' '" + utf8 + "'";
    FILE* p = popen(cmd.c_str(), "r");
    std::vector<WCHAR> out;
    if (!p)
        return out;
    char line[512] = {};
    // If the tool isn't installed, popen still succeeds through the shell but no line arrives. The
    // result is then empty, which callers check before using it.
    if (std::fgets(line, sizeof line, p)) {
        for (const char* c = line; *c; ++c)
            if (*c >= '0' && *c <= '9') {
                // Takes each run of digits as one number. For "[12|345]" the 3 makes strtoul read
                // 345, the inner loop steps on to the 5, and the outer loop then moves to the
                // bracket, so no digit is read twice.
                out.push_back(static_cast<WCHAR>(std::strtoul(c, nullptr, 10)));
                while (c[1] >= '0' && c[1] <= '9')
                    ++c;
            }
    }
    pclose(p);
    return out;
}

// Counts the pixels that differ between two canvases. The loops follow the size of the first, so
// the second must be at least as large.
int InkDifference(DibCanvas& a, DibCanvas& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += a.Rgb(x, y) != b.Rgb(x, y);
    return n;
}


TEST(Text, ComplexScriptsAreShapedAsHarfBuzzShapesThem) {
    const std::string file = fontink::MatchedFile("DejaVu Sans");
    // The UTF-8 bytes go to hb-shape and the UTF-16 text to GDI, so both must spell the same
    // letters in the same reading order.
    struct Case {
        const char* what;
        const char* utf8;
        std::u16string text;
        UINT options;
    } cases[] = {
        {"Arabic joins (and ligates lam-alef)", "\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85", u"\u0633\u0644\u0627\u0645", 0},
        {"Hebrew runs right to left", "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d", u"\u05e9\u05dc\u05d5\u05dd", ETO_RTLREADING},
    };
    for (const Case& k : cases) {
        const std::vector<WCHAR> expected = HbShape(file, k.utf8);
        ASSERT_FALSE(expected.empty()) << "hb-shape (libharfbuzz-bin) is needed";
        DibCanvas shaped(200, 60), by_index(200, 60);
        shaped.Fill(0xFFFFFF);
        by_index.Fill(0xFFFFFF);
        HFONT font = MakeFont("DejaVu Sans", -32);
        HGDIOBJ old1 = SelectObject(shaped.dc, font), old2 = SelectObject(by_index.dc, font);
        const auto* text = reinterpret_cast<LPCWSTR>(k.text.c_str());
        const int n = static_cast<int>(k.text.size());
        // Sixteen slots are more than these four-letter words need. nGlyphs carries the capacity
        // in and the number of glyphs out, hence the resize after the call.
        std::vector<WCHAR> glyphs(16);
        GCP_RESULTSW r{};
        r.lStructSize = sizeof r;
        r.lpGlyphs = glyphs.data();
        r.nGlyphs = UINT(glyphs.size());
        // An extent limit of -1 goes with flags that don't ask for a limit, so the whole text is
        // placed.
        ASSERT_NE(GetCharacterPlacementW(shaped.dc, text, n, -1, &r, GCP_REORDER | GCP_LIGATE), 0u);
        glyphs.resize(r.nGlyphs);
        EXPECT_EQ(glyphs, expected) << k.what;
        // ExtTextOutW draws exactly those glyphs.
        ASSERT_TRUE(ExtTextOutW(shaped.dc, 10, 10, k.options, nullptr, text, UINT(n), nullptr));
        // The reference canvas gets HarfBuzz's glyph numbers directly. They are already in
        // left-to-right visual order, even for right-to-left text, so they can be drawn as they
        // stand.
        ASSERT_TRUE(ExtTextOutW(by_index.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, expected.data(), UINT(expected.size()),
                                nullptr));
        EXPECT_EQ(InkDifference(shaped, by_index), 0) << k.what;
        // The extent is the shaped width.
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(shaped.dc, text, n, &size));
        // The placement call returns the width in its low word, and with no result structure it
        // only measures.
        EXPECT_EQ(DWORD(size.cx), LOWORD(GetCharacterPlacementW(shaped.dc, text, n, -1, nullptr, 0)));
        shaped.Save("text_shaped");
        SelectObject(shaped.dc, old1);
        SelectObject(by_index.dc, old2);
        DeleteObject(font);
    }
}

// A face without a script's letters draws them, as the system's font linking does, in a face
// that has them: the same glyphs as HarfBuzz gives that face, not the missing-glyph boxes.
TEST(Text, LettersAFaceLacksAreDrawnInAFaceThatHasThem) {
    const std::string file = fontink::MatchedFile("DejaVu Sans");
    const std::u16string hebrew = u"\u05e9\u05dc\u05d5\u05dd";
    const std::vector<WCHAR> expected = HbShape(file, "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d");
    ASSERT_FALSE(expected.empty()) << "hb-shape (libharfbuzz-bin) is needed";
    const auto* text = reinterpret_cast<LPCWSTR>(hebrew.c_str());
    const int n = static_cast<int>(hebrew.size());
    // This canvas is the reference for every face below: the Hebrew drawn by glyph number in
    // DejaVu Sans, at the same height and position.
    DibCanvas covering(200, 60);
    covering.Fill(0xFFFFFF);
    HFONT dejavu = MakeFont("DejaVu Sans", -32);
    HGDIOBJ old_covering = SelectObject(covering.dc, dejavu);
    ASSERT_TRUE(ExtTextOutW(covering.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, expected.data(), UINT(expected.size()),
                            nullptr));
    SIZE want{};
    ASSERT_TRUE(GetTextExtentPoint32W(covering.dc, text, n, &want));
    for (const char* face : {"Liberation Serif", "Liberation Sans", "Times New Roman"}) {
        DibCanvas linked(200, 60);
        linked.Fill(0xFFFFFF);
        HFONT font = MakeFont(face, -32);
        HGDIOBJ old = SelectObject(linked.dc, font);
        ASSERT_TRUE(ExtTextOutW(linked.dc, 10, 10, ETO_RTLREADING, nullptr, text, UINT(n), nullptr));
        // Not one pixel may differ, so the borrowed letters must match in size and baseline as
        // well as in shape.
        EXPECT_EQ(InkDifference(linked, covering), 0) << face;
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32W(linked.dc, text, n, &size));
        EXPECT_EQ(size.cx, want.cx) << face;
        // Placement measures as drawn, while its glyphs stay the font's own: none for these.
        std::vector<WCHAR> glyphs(8, 1);
        GCP_RESULTSW r{};
        r.lStructSize = sizeof r;
        r.lpGlyphs = glyphs.data();
        r.nGlyphs = UINT(glyphs.size());
        EXPECT_EQ(LOWORD(GetCharacterPlacementW(linked.dc, text, n, -1, &r, 0)), DWORD(want.cx)) << face;
        glyphs.resize(r.nGlyphs);
        // Glyph 0 is a font's missing-glyph entry. The buffer was filled with ones, so four zeros
        // show that the call wrote them.
        EXPECT_EQ(glyphs, std::vector<WCHAR>(size_t(n), 0)) << face;
        // Letters the face has stay in it.
        char name[64];
        GetTextFaceA(linked.dc, sizeof name, name);
        EXPECT_STREQ(name, face);
        EXPECT_EQ(GetTextExtentPoint32A(linked.dc, "Hello", 5, &size), TRUE);
        SIZE latin{};
        GetTextExtentPoint32A(covering.dc, "Hello", 5, &latin);
        // The width of "Hello" serves as the sign of which face was used: had linking moved the
        // Latin letters to DejaVu Sans too, both widths would be equal.
        EXPECT_NE(size.cx, latin.cx) << face;
        linked.Save("text_linked");
        SelectObject(linked.dc, old);
        DeleteObject(font);
    }
    SelectObject(covering.dc, old_covering);
    DeleteObject(dejavu);
}

// Without language processing the characters are drawn as given: each one's own glyph, in the
// given order, not reordered or joined (the caller has put them in the order they are seen), as
// if drawn one by one; without the flag the run is read (right to left, joined) and differs.
TEST(Text, IgnoringLanguageDrawsEachCharactersGlyphInTheGivenOrder) {
    const std::string file = fontink::MatchedFile("DejaVu Sans");
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face ft;
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &ft), 0);
    const struct {
        const char* what;
        std::u16string text;
    } cases[] = {
        {"Hebrew seen order", u"\u05dd\u05d5\u05dc\u05e9"},
        {"Arabic letters unjoined", u"\u0633\u0644\u0627\u0645"},
    };
    for (const auto& k : cases) {
        std::vector<WCHAR> nominal;
        // The character map gives each letter's basic glyph without any shaping, which is what
        // drawing without language processing should produce.
        for (char16_t c : k.text) nominal.push_back(static_cast<WCHAR>(FT_Get_Char_Index(ft, c)));
        DibCanvas given(200, 60), by_index(200, 60), one_by_one(200, 60), read(200, 60);
        HFONT font = MakeFont("DejaVu Sans", -32);
        for (DibCanvas* c : {&given, &by_index, &one_by_one, &read}) {
            c->Fill(0xFFFFFF);
            // The previous fonts aren't kept. At the end of each round a stock font is selected
            // into all four contexts instead, so that this font can be deleted.
            SelectObject(c->dc, font);
        }
        const auto* text = reinterpret_cast<LPCWSTR>(k.text.c_str());
        const UINT n = UINT(k.text.size());
        ASSERT_TRUE(ExtTextOutW(given.dc, 10, 10, ETO_IGNORELANGUAGE, nullptr, text, n, nullptr));
        ASSERT_TRUE(ExtTextOutW(by_index.dc, 10, 10, ETO_GLYPH_INDEX, nullptr, nominal.data(), UINT(nominal.size()),
                                nullptr));
        ASSERT_TRUE(ExtTextOutW(read.dc, 10, 10, 0, nullptr, text, n, nullptr));
        int x = 10;
        for (UINT i = 0; i < n; ++i) {
            // A single letter has no neighbours to join or change places with, so drawing them one
            // at a time at summed advances gives the given order without the flag.
            ASSERT_TRUE(ExtTextOutW(one_by_one.dc, x, 10, 0, nullptr, text + i, 1, nullptr));
            SIZE size{};
            ASSERT_TRUE(GetTextExtentPoint32W(one_by_one.dc, text + i, 1, &size));
            x += size.cx;
        }
        EXPECT_EQ(InkDifference(given, by_index), 0) << k.what;
        EXPECT_EQ(InkDifference(given, one_by_one), 0) << k.what;
        // The opposite check: the canvas read as language must differ clearly. Without it the test
        // would also pass if the flag had no effect.
        EXPECT_GT(InkDifference(read, one_by_one), 100) << k.what;
        for (DibCanvas* c : {&given, &by_index, &one_by_one, &read}) SelectObject(c->dc, GetStockObject(SYSTEM_FONT));
        DeleteObject(font);
    }
    FT_Done_Face(ft);
    FT_Done_FreeType(lib);
}

// A font's width widens or narrows its glyphs until the average character is that wide, as a
// width of zero leaves them as the face draws them: ink, advances and the reported average
// all follow; the height stays.
TEST(Text, AWidthWidensTheGlyphsByItsShareOfTheAverageCharacter) {
    constexpr int kEm = -40;
    struct Ink {
        int left, right, top, bottom;
    };
    // Draws and measures "HHH" at one font width and returns the bounds of the ink, with metrics
    // and extent passed back through the pointers. Height, text and position are fixed, so any
    // difference between calls comes from the width.
    const auto draw = [](int width, TEXTMETRICA* tm, SIZE* extent) {
        DibCanvas c(600, 100);
        c.Fill(0xFFFFFF);
        LOGFONTA lf{};
        lf.lfHeight = kEm;
        lf.lfWidth = width;
        std::strncpy(lf.lfFaceName, "Liberation Sans", LF_FACESIZE - 1);
        HFONT font = CreateFontIndirectA(&lf);
        HGDIOBJ old = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        EXPECT_TRUE(TextOutA(c.dc, 10, 10, "HHH", 3));
        GetTextMetricsA(c.dc, tm);
        GetTextExtentPoint32A(c.dc, "HHH", 3, extent);
        // The box starts inverted. With no ink, right stays below left, which the caller checks on
        // the natural-width drawing before using it as a yardstick.
        Ink ink{c.width, -1, c.height, -1};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (c.Rgb(x, y) != 0xFFFFFF) {
                    ink.left = std::min(ink.left, x);
                    ink.right = std::max(ink.right, x);
                    ink.top = std::min(ink.top, y);
                    ink.bottom = std::max(ink.bottom, y);
                }
        SelectObject(c.dc, old);
        DeleteObject(font);
        return ink;
    };
    TEXTMETRICA natural{};
    SIZE naturalExtent{};
    const Ink plain = draw(0, &natural, &naturalExtent);
    ASSERT_GT(natural.tmAveCharWidth, 0);
    ASSERT_GT(plain.right, plain.left);
    for (const double factor : {2.0, 0.5, 1.5}) {
        SCOPED_TRACE(factor);
        const int width = static_cast<int>(natural.tmAveCharWidth * factor + 0.5);
        TEXTMETRICA tm{};
        SIZE extent{};
        const Ink ink = draw(width, &tm, &extent);
        // The font width is a whole number, so the real ratio can differ from the factor: an
        // average of 17 at 0.5 gives a width of 9, a share of about 0.53. Expected sizes use this
        // share.
        const double share = double(width) / natural.tmAveCharWidth;
        // Both edges are inclusive, so a pixel is added to get the width: columns 10 to 19 are 10
        // pixels.
        EXPECT_NEAR(ink.right - ink.left + 1, (plain.right - plain.left + 1) * share, 3);
        EXPECT_NEAR(extent.cx, naturalExtent.cx * share, 3);
        EXPECT_NEAR(tm.tmAveCharWidth, width, 1);
        EXPECT_EQ(tm.tmHeight, natural.tmHeight);
        EXPECT_EQ(ink.top, plain.top);
        EXPECT_EQ(ink.bottom, plain.bottom);
    }
    // Only its size counts.
    TEXTMETRICA tm{};
    SIZE negative{}, positive{};
    // A negative width must act like its positive counterpart. The metrics are overwritten by each
    // call and only the extents are compared.
    draw(-natural.tmAveCharWidth * 2, &tm, &negative);
    draw(natural.tmAveCharWidth * 2, &tm, &positive);
    EXPECT_EQ(negative.cx, positive.cx);
}

// The extent of glyph indices is that of the glyphs they name: the characters' own extent
// when the indices are those the font maps the characters to.
TEST(Text, GlyphIndicesMeasureAsTheCharactersTheyName) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    FT_Face face;
    const std::string file = fontink::MatchedFile("Liberation Sans");
    ASSERT_EQ(FT_New_Face(lib, file.c_str(), 0, &face), 0);
    DibCanvas c(10, 10);
    HFONT font = MakeFont("Liberation Sans", -30);
    HGDIOBJ old = SelectObject(c.dc, font);
    for (const char* text : {"HHH", "Wide words", "i"}) {
        SCOPED_TRACE(text);
        std::vector<WCHAR> chars;
        std::vector<WORD> glyphs;
        for (const char* p = text; *p; ++p) {
            chars.push_back(static_cast<WCHAR>(*p));
            // The indices come from FreeType's reading of the font file, not from GDI, so the two
            // extents compared below don't share one mapping. The strings are plain ASCII, so each
            // char converts directly to a character code.
            glyphs.push_back(static_cast<WORD>(FT_Get_Char_Index(face, static_cast<FT_ULong>(*p))));
        }
        SIZE byChars{}, byGlyphs{};
        ASSERT_TRUE(GetTextExtentPoint32W(c.dc, chars.data(), int(chars.size()), &byChars));
        ASSERT_TRUE(GetTextExtentPointI(c.dc, glyphs.data(), int(glyphs.size()), &byGlyphs));
        // Equality alone would also hold if both calls reported zero.
        EXPECT_GT(byGlyphs.cx, 0);
        EXPECT_EQ(byGlyphs.cx, byChars.cx);
        EXPECT_EQ(byGlyphs.cy, byChars.cy);
    }
    SIZE none{};
    // A null array with a count of one must be refused.
    EXPECT_FALSE(GetTextExtentPointI(c.dc, nullptr, 1, &none));
    SelectObject(c.dc, old);
    DeleteObject(font);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

}  // namespace
