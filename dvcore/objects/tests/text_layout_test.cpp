// Text measuring and bounds in the embedded font, line breaking, separators, ranges and
// scaling about a point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory.h"
#include "text_test_support.h"

namespace {

using TextLayout = TextPage;

std::u16string StringText(CPDStringObject* string) {
    if (!string || !string->GetText()) {
        return u"<null>";
    }
    const auto* chars = static_cast<const char16_t*>(string->GetText());
    return std::u16string(chars, string->GetCount());
}

}  // namespace

TEST_F(TextLayout, BoundsMeasureTheTextAndAddTheItalicOverhang) {
    struct Case {
        BYTE style;
        BYTE alignment;
        RECT bounds;
    };
    // "Hello" at height 40 measures 100; the height with its quarter is 50, and italic
    // text leans out by 50 x 0.239 = 11.
    const Case cases[] = {
        {0, 0x11, {10, 20, 110, 70}},
        {kPDStyleItalic, 0x11, {10, 20, 121, 70}},
        // Vertical text is the horizontal box turned about its top-left corner.
        {0, 0x19, {-40, 20, 10, 120}},
        {kPDStyleItalic, 0x19, {-40, 20, 10, 131}},
    };
    for (const Case& c : cases) {
        CPDTextFormatObject* format = AddFormat(40, c.style);
        auto text = MakeText(format, u"Hello", 10, 20, c.alignment);
        EXPECT_EQ(text->MeasureText(u"Hello", 5, m_page), 100);
        RECT r{};
        text->GetTextBounds(&r);
        EXPECT_EQ(r.left, c.bounds.left) << int(c.style) << " " << int(c.alignment);
        EXPECT_EQ(r.top, c.bounds.top);
        EXPECT_EQ(r.right, c.bounds.right) << int(c.style) << " " << int(c.alignment);
        EXPECT_EQ(r.bottom, c.bounds.bottom);
    }
}

TEST_F(TextLayout, RunBoundsAddAdvancesWhenTheRunHasThem) {
    CPDTextFormatObject* format = AddFormat(40);
    auto text = MakeText(format, u"Hello", 10, 20);
    PDTextRecord r = text->GetRecord();
    r.flags |= kPDTextHasAdvances;
    text->SetRecord(r);
    const LONG advances[5] = {7, 7, 7, 7, 7};
    text->SetCharAdvances(advances, sizeof advances);
    RECT run{};
    text->GetRunBounds(&run);
    EXPECT_EQ(run.right - run.left, 35);
    // The text bounds measure the drawn width, not the advances.
    RECT bounds{};
    text->GetTextBounds(&bounds);
    EXPECT_EQ(bounds.right - bounds.left, 100);
}

TEST_F(TextLayout, MeasuresNothingWithoutFaceObjectOrRenderer) {
    CPDTextFormatObject* format = AddFormat(40);
    format->SetFontObject(nullptr);
    format->Record().fontKey = 0x7777;
    auto text = MakeText(format, u"Hello");
    EXPECT_EQ(text->MeasureText(u"Hello", 5, m_page), 0);

    CPDTextFormatObject* good = AddFormat(40);
    auto other = MakeText(good, u"Hello");
    // The document's own renderer measures its text, whichever renderer is active: five
    // letters half an em of 40 wide.
    PDSetActiveFontRenderer(nullptr);
    EXPECT_EQ(other->MeasureText(u"Hello", 5, m_page), 100);
    // Text of no document, with no renderer active, measures nothing.
    good->SetDocument(nullptr);
    other->SetDocument(nullptr);
    EXPECT_EQ(other->MeasureText(u"Hello", 5, m_page), 0);
    EXPECT_EQ(other->MeasureText(nullptr, 5, m_page), 0);
}

// A face the document does not embed is drawn by the system's font, and measured in it: the
// width is that font's extent at the format's em, and the bounds hold it.
TEST_F(TextLayout, AFaceTheRendererLacksMeasuresInTheSystemFontThatDrawsIt) {
    struct Case {
        const char* face;
        SHORT height;
        const char16_t* text;
    };
    const Case cases[] = {{"Liberation Sans", 40, u"Hello"}, {"Liberation Serif", 120, u"Wide words"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const std::string narrow(c.face);
        CPDTextFormatObject* format = AddFormat(c.height, 0, std::u16string(narrow.begin(), narrow.end()));
        const std::u16string text(c.text);
        auto object = MakeText(format, text, 10, 20);
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontA(-c.height, 0, 0, 0, 400, 0, 0, 0, 0, OUT_TT_PRECIS, 0, 0, 0, c.face);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE extent{};
        GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &extent);
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        ASSERT_GT(extent.cx, 0);
        EXPECT_EQ(object->MeasureText(reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()), m_page),
                  extent.cx);
        RECT bounds{};
        object->GetTextBounds(&bounds);
        EXPECT_EQ(bounds.right - bounds.left, extent.cx);
    }
}

// A format whose codes are glyph indices is measured by the glyphs they name.
TEST_F(TextLayout, GlyphIndicesInAFaceTheRendererLacksMeasureAsTheGlyphs) {
    CPDTextFormatObject* format = AddFormat(60, 0, u"Liberation Sans");
    format->SetTrailingValue(1);
    const std::u16string glyphs = {43, 72, 79, 79, 82};
    auto object = MakeText(format, glyphs);
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(-60, 0, 0, 0, 400, 0, 0, 0, 0, OUT_TT_PRECIS, 0, 0, 0, "Liberation Sans");
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> indices(glyphs.begin(), glyphs.end());
    SIZE byGlyphs{}, byChars{};
    GetTextExtentPointI(dc, indices.data(), static_cast<int>(indices.size()), &byGlyphs);
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(glyphs.data()), static_cast<int>(glyphs.size()), &byChars);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    ASSERT_GT(byGlyphs.cx, 0);
    ASSERT_NE(byGlyphs.cx, byChars.cx);
    EXPECT_EQ(object->MeasureText(reinterpret_cast<const WCHAR*>(glyphs.data()), static_cast<int>(glyphs.size()), m_page),
              byGlyphs.cx);
}

TEST_F(TextLayout, FirstLineEndsAtCarriageReturnOrAtTheLastFittingSpace) {
    // Line breaking measures in the system's fonts: a face of cell height 100 on a
    // device whose units are pixels.
    CPDTextFormatObject* format = AddFormat(100);
    struct Case {
        std::u16string text;
        int width;
        std::u16string line;
        std::u16string textAfter;
    };
    const Case cases[] = {
        // CR LF ends the line whatever the width, and becomes two spaces.
        {u"Hi\r\nthere you", 100000, u"Hi  ", u"Hi  there you"},
        // Too wide: back to just after the last space that fits.
        {u"ab cdefghijklmnopqrstuvwxyz", 1000, u"ab ", u"ab cdefghijklmnopqrstuvwxyz"},
        // One word wider than the line is cut where it stops fitting.
        {u"Supercalifragilisticexpialidocious", 1000, u"", u"Supercalifragilisticexpialidocious"},
    };
    for (const Case& c : cases) {
        std::u16string buffer = c.text;
        CPDStringObject* line = CPDTextObject::SplitFirstLine(buffer.data(), static_cast<int>(buffer.size()),
                                                              c.width, &m_doc, format, m_page);
        ASSERT_NE(line, nullptr) << c.width;
        std::u16string got = StringText(line);
        if (c.line.empty()) {
            EXPECT_GT(got.size(), 0u);
            EXPECT_LT(got.size(), c.text.size());
            EXPECT_EQ(got, c.text.substr(0, got.size()));
        } else {
            EXPECT_EQ(got, c.line);
        }
        EXPECT_EQ(buffer, c.textAfter);
        delete line;
    }
    std::u16string word = u"word";
    EXPECT_EQ(CPDTextObject::SplitFirstLine(word.data(), 4, 1, &m_doc, format, m_page), nullptr);
    EXPECT_EQ(CPDTextObject::SplitFirstLine(word.data(), 0, 1000, &m_doc, format, m_page), nullptr);
    EXPECT_EQ(CPDTextObject::SplitFirstLine(word.data(), 4, 1000, nullptr, format, m_page), nullptr);
}

TEST(TextSeparators, SplitsAtPercentSkippingEmptyPieces) {
    struct Case {
        std::u16string text;
        bool twoOnly;
        std::vector<std::u16string> pieces;
    };
    const Case cases[] = {
        {u"a%%bc%d%", false, {u"a", u"bc", u"d"}},
        {u"%a%bc%d", true, {u"a", u"bc"}},
        {u"", false, {}},
        {std::u16string(3000, u'x'), false, {std::u16string(2047, u'x')}},
    };
    for (const Case& c : cases) {
        std::vector<WCHAR*> list;
        CPDTextObject::SplitAtSeparator(c.text.c_str(), &list, c.twoOnly);
        std::vector<std::u16string> got;
        for (WCHAR* piece : list) {
            got.emplace_back(piece);
            PDFree(piece);
        }
        EXPECT_EQ(got, c.pieces);
    }
}

TEST_F(TextLayout, RangeCopiesItsCharactersAndStartsAfterTheSkippedWidth) {
    CPDTextFormatObject* format = AddFormat(40);
    auto text = MakeText(format, u"Hello world", 100, 50);
    std::unique_ptr<CPDTextObject> range(text->CloneRange(6, 10));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->GetRecord().count, 5u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(range->GetText()), 5), u"world");
    // "Hello " is five letters of 20 and a space of 10.
    EXPECT_EQ(range->GetRecord().x, 100 + 110);
    EXPECT_EQ(range->GetRecord().y, 50);

    const LONG advances[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    PDTextRecord r = text->GetRecord();
    r.flags |= kPDTextHasAdvances;
    text->SetRecord(r);
    text->SetCharAdvances(advances, sizeof advances);
    std::unique_ptr<CPDTextObject> second(text->CloneRange(2, 3));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRecord().x, 100 + 3);
    ASSERT_EQ(second->GetCharAdvancesSize(), 8u);
    EXPECT_EQ(second->GetCharAdvances()[0], 3);
    EXPECT_EQ(second->GetCharAdvances()[1], 4);
    EXPECT_EQ(text->CloneRange(5, 11), nullptr);
    EXPECT_EQ(text->CloneRange(-1, 2), nullptr);
}

TEST_F(TextLayout, ScalingAboutAPointKeepsTheBaselineAnchored) {
    CPDTextFormatObject* format = AddFormat(40);
    struct Case {
        BYTE alignment;
        bool origin;
        float sx, sy;
        SHORT x, y;
    };
    const Case cases[] = {
        {0x11, false, 2.0f, 2.0f, 100, 60},    // y = 100 + 40 - 80
        {0x11, true, 2.0f, 2.0f, 200, 200},    // about (0, 0): y = 2 x 140 - 80
        {0x19, false, 2.0f, 1.0f, 140, 100},   // x = 100 - 40 + 80
    };
    for (const Case& c : cases) {
        auto text = MakeText(format, u"Hi", 100, 100, c.alignment);
        POINTS origin{0, 0};
        text->ScaleAbout(0, 0, c.sx, c.sy, c.origin ? &origin : nullptr);
        EXPECT_EQ(text->GetRecord().x, c.x) << int(c.alignment) << c.origin;
        EXPECT_EQ(text->GetRecord().y, c.y) << int(c.alignment) << c.origin;
        EXPECT_DOUBLE_EQ(text->GetXScale(), c.sx);
    }
}

TEST_F(TextLayout, FrameBoundsWidenByATenthAndTheScaleMarginAndLeanForItalic) {
    struct Case {
        BYTE style;
        float scale;
        RECT bounds;
    };
    // The frame is (10, 20) 100 x 50: a tenth is 10 across and 5 down, the scale margin 60
    // (120 at scale 2); italic text leans out by 0.239 x 40 = 9.
    const Case cases[] = {
        {0, 1.0f, {-60, -45, 180, 135}},
        {kPDStyleItalic, 1.0f, {-60, -45, 189, 135}},
        {0, 2.0f, {-120, -105, 240, 195}},
        {0, 0.5f, {-60, -45, 180, 135}},
    };
    for (const Case& c : cases) {
        CPDTextFormatObject* format = AddFormat(40, c.style);
        auto text = MakeText(format, u"Hello", 10, 20);
        text->SetScale(c.scale, c.scale);
        RECT r{};
        text->GetFrameBounds(&r);
        EXPECT_EQ(r.left, c.bounds.left) << c.scale;
        EXPECT_EQ(r.top, c.bounds.top) << c.scale;
        EXPECT_EQ(r.right, c.bounds.right) << int(c.style) << " " << c.scale;
        EXPECT_EQ(r.bottom, c.bounds.bottom) << c.scale;
    }
}
