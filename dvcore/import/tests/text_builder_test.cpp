// Text objects, their string and format resources, font recording in the page's and the
// document's font sets, the opaque box, and right-to-left reordering.
#include "text_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../../document/tests/document_fixture.h"
#include "emf_player.h"
#include "emf_test_support.h"
#include "font_sets.h"
#include "page_resources.h"
#include "ptr_array.h"
#include "shape_kinds.h"
#include "simple_objects.h"
#include "text_object.h"

namespace {

// Each case is reordered in place together with a companion array. The companions start as 0, 1, 2
// and so on, so afterwards each one tells where its character came from; advances stay with their
// characters in the same way. Digits keep their own order inside the reversed text: the second
// case takes positions 3, 4, 5 first and then 2, 1, 0.
TEST(RightToLeftRuns, ReorderIntoVisualOrder) {
    struct Case {
        std::u16string in;
        // The text alone does not prove a reordering: in the parenthesis case it looks unchanged,
        // and only `from`, {2, 1, 0}, shows that it was reversed and each parenthesis then swapped
        // for its mirror image.
        std::u16string out;
        std::vector<LONG> from;  // the logical position of each visual character
        // Two rows differ only in this value: with it, a Latin letter, a space and a Hebrew letter
        // are turned round as a whole; without it the same three characters stay as given.
        bool lookAhead = true;
    };
    const Case cases[] = {
        {u"\u05D0\u05D1\u05D2", u"\u05D2\u05D1\u05D0", {2, 1, 0}},
        {u"\u05D0\u05D1 123", u"123 \u05D1\u05D0", {3, 4, 5, 2, 1, 0}},
        {u"(\u05D0)", u"(\u05D0)", {2, 1, 0}},  // each parenthesis mirrored
        {u"\u05D0, \u05D1", u"\u05D1 ,\u05D0", {3, 2, 1, 0}},
        // The space before right-to-left text joins it: the Latin word sits between the two.
        {u"\u05D0 abc \u05D1", u"\u05D1 abc \u05D0", {6, 5, 2, 3, 4, 1, 0}},
        {u"a \u05D0", u"\u05D0 a", {2, 1, 0}},
        {u"a \u05D0", u"a \u05D0", {0, 1, 2}, false},
        // Punctuation before a space stays in its Latin phrase.
        {u"\u05D0 a, b", u"a, b \u05D0", {2, 3, 4, 5, 1, 0}},
        // The sheqel sign is one byte of the Hebrew code page, a neutral; a character the code
        // page lacks is left-to-right.
        {u"a\u20AA\u05D0", u"\u05D0\u20AAa", {2, 1, 0}},
        {u"a\u4E00\u05D0", u"a\u4E00\u05D0", {0, 1, 2}},
        // The look-ahead takes the next character's own value: U+00C0 counts, though the code
        // page lacks it.
        {u"a-\u00C0", u"\u00C0-a", {2, 1, 0}},
    };
    for (const Case& c : cases) {
        // `c` is a reference into `cases`, so the pointer difference is the row number. With a
        // copy as loop variable it would mean nothing.
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        std::u16string s = c.in;
        std::vector<LONG> companions(s.size());
        for (size_t i = 0; i < s.size(); ++i) {
            companions[i] = static_cast<LONG>(i);
        }
        ASSERT_TRUE(ReorderRightToLeftRun(reinterpret_cast<WCHAR*>(s.data()), static_cast<DWORD>(s.size()),
                                          companions.data(), c.lookAhead));
        EXPECT_EQ(s, c.out);
        EXPECT_EQ(companions, c.from);
    }
    // A run of one character and a null string both answer false here, so false can also mean that
    // there was nothing to reorder.
    WCHAR one[1] = {0x05D0};
    EXPECT_FALSE(ReorderRightToLeftRun(one, 1, nullptr, true));
    EXPECT_FALSE(ReorderRightToLeftRun(nullptr, 3, nullptr, true));
}

// InsertAt answers 1 or 0 and accepts an index up to and including the count. With two elements
// held, index 2 would append, while 3 would leave a gap and is refused.
TEST(PtrArrays, InsertAtTheCountAppendsAndPastItFails) {
    CPDPtrArray a;
    int x = 0, y = 0;
    EXPECT_EQ(a.InsertAt(0, &x), 1);
    EXPECT_EQ(a.InsertAt(1, &y), 1);
    EXPECT_EQ(a.InsertAt(3, &y), 0);
    // With the third argument true, a pointer the array already holds is refused. Had &x gone in
    // again at 0, a[1] would now be &x, so the next check also shows that nothing was shifted.
    EXPECT_EQ(a.InsertAt(0, &x, true), 0);
    EXPECT_EQ(a[1], &y);
}

// Gives each test a document with one working page and an empty table shape. Drawn objects collect
// in m_target, while the strings and formats they name by key are looked up on the page, and the
// fonts are recorded both for the page and for the document.
class TextBuilderTest : public ::testing::Test {
protected:
    // The page has to be the working page before a font is added, since the tests look up the
    // resulting formats and strings on m_page.
    void SetUp() override {
        m_page = m_doc.NewPage();
        m_doc.SetWorkingPage(m_page);
        m_target.SetDocument(&m_doc);
    }

    std::vector<CPDObject*> Drawn() { return DrawnObjects(m_target); }

    // Records what draw() draws in 20-pixel DejaVu Sans into an enhanced metafile and plays it
    // into the page.
    template <typename Draw>
    void PlayRecorded(Draw draw) {
        // In hundredths of a millimetre, so the frame is 50 mm square.
        const RECT frame{0, 0, 5000, 5000};
        HDC rec = CreateEnhMetaFileA(nullptr, nullptr, &frame, nullptr);
        // A failed ASSERT leaves only this helper and not the test, which is why callers check
        // HasFatalFailure before they use what was drawn.
        ASSERT_NE(rec, nullptr);
        HFONT font = CreateFontA(-20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "DejaVu Sans");
        HGDIOBJ old = SelectObject(rec, font);
        draw(rec);
        // The old font goes back before the recording is closed, and ours is deleted only after
        // that: a font must not be deleted while it is selected in a device context.
        SelectObject(rec, old);
        const std::vector<BYTE> bytes = CloseAndTakeBits(rec);
        DeleteObject(font);
        ASSERT_FALSE(bytes.empty());
        // The player gets a pointer into `bytes`, so the vector has to live until Play returns.
        CPDEmfPlayer player(bytes.data(), static_cast<DWORD>(bytes.size()), &m_doc, &m_target, RECT{0, 0, 0, 0});
        ASSERT_TRUE(player.Play());
    }

    // Works in two steps: the first finds or adds the font's usage and text format and gives the
    // format's key, the second makes them the document's current font, which BuildTextObject
    // needs. The key returned is the one a text record later carries as formatKey. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    DWORD SelectFont(const char* face) {
        PDFontRequest f;
        f.height = -240;
        f.face = face;
        CPDFontUsage* usage = nullptr;
        DWORD key = 0;
        EXPECT_TRUE(AddFontUsageObject(f, &m_doc, &usage, &key));
        EXPECT_TRUE(SelectDocFont(&m_doc, usage, key));
        return key;
    }

    // `s` comes by value because the run points straight into it and wants writable characters; it
    // lives until BuildTextObject returns. `advances`, when given, must hold one entry for each
    // character.
    bool Text(std::u16string s, LONG* advances = nullptr) {
        PDTextRun run;
        run.x = 100;
        run.y = 200;
        run.count = static_cast<DWORD>(s.size());
        run.chars = reinterpret_cast<WCHAR*>(s.data());
        run.advances = advances;
        run.align = TA_BASELINE | TA_CENTER;
        run.text = 0x0000FF;
        return BuildTextObject(run, &m_doc, &m_target);
    }

    // Must stay ahead of m_doc, whose initializer takes its address. In the other direction,
    // m_target is destroyed first, before the document it was given.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    CPDTableShape m_target;
};

// A run with characters fails as a whole when SelectFont was not called, and leaves nothing in the
// target. An empty run that only fills its box needs no font, as EmptyOpaqueTextFillsItsBox shows.
TEST_F(TextBuilderTest, WithoutACurrentFontNothingIsBuilt) {
    EXPECT_FALSE(Text(u"ab"));
    EXPECT_TRUE(Drawn().empty());
}

// The text record holds keys instead of contents, so the test follows stringKey and formatKey to
// the page's objects and checks what they hold.
TEST_F(TextBuilderTest, TextObjectNamesItsStringAndFormat) {
    const DWORD key = SelectFont("Liberation Sans");
    LONG advances[3] = {10, 20, 30};
    // The middle character, U+2219, is stored as U+00B7. It is replaced one for one, so the count
    // stays 3 and the advances still fit.
    ASSERT_TRUE(Text(u"a\u2219b", advances));
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    auto* text = dynamic_cast<CPDTextObject*>(drawn[0]);
    ASSERT_NE(text, nullptr);
    const PDTextRecord& r = text->GetRecord();
    EXPECT_EQ(r.x, 100);
    EXPECT_EQ(r.count, 3u);
    EXPECT_EQ(r.formatKey, key);
    EXPECT_EQ(r.flags, kPDTextWideChars | kPDTextHasAdvances);
    // 0x40 stands for centred and 2 for the baseline.
    EXPECT_EQ(r.alignment, 0x40 + 2);
    EXPECT_EQ(std::vector<LONG>(text->GetCharAdvances(), text->GetCharAdvances() + 3),
              (std::vector<LONG>{10, 20, 30}));
    auto* string = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(r.stringKey)));
    ASSERT_NE(string, nullptr);
    // Kind 1 holds 16-bit characters and GetCount counts characters; the face name in
    // TextFormatsKeepStyleAndVariant has kind 0 and is read as single bytes.
    EXPECT_EQ(string->GetKind(), 1);
    const auto* chars = static_cast<const char16_t*>(string->GetText());
    EXPECT_EQ(std::u16string(chars, chars + string->GetCount()), u"a\u00B7b");
    auto* format = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(key)));
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetRecord().height, -240);
}

// Characters are recorded in the order they first appear, each once: "aab" leaves a and b, and
// "bc" then adds only c. This relies on the second SelectFont finding the first font again, hence
// the equal keys and the counts of 1.
TEST_F(TextBuilderTest, OneFontRecordsEachCharacterOnce) {
    const DWORD first = SelectFont("Liberation Sans");
    ASSERT_TRUE(Text(u"aab"));
    const DWORD second = SelectFont("Liberation Sans");
    ASSERT_TRUE(Text(u"bc"));
    EXPECT_EQ(first, second);
    CPDPageFonts* page = PDGetPageFonts(m_page);
    ASSERT_EQ(page->GetCount(), 1);
    CPDDocFonts* doc = PDGetDocFonts(&m_doc);
    ASSERT_EQ(doc->GetCount(), 1);
    auto list = [](const CPDWordArray& a) {
        std::u16string s;
        for (int i = 0; i < a.GetSize(); ++i) {
            s += static_cast<char16_t>(a[i]);
        }
        return s;
    };
    EXPECT_EQ(list(page->GetAt(0)->GetCodes()), u"abc");
    EXPECT_EQ(list(doc->GetAt(0)->GetCodes()), u"abc");
    // The covered list holds characters that the document already had from elsewhere. This page
    // was the first to use all three, so it is empty.
    EXPECT_EQ(list(page->GetAt(0)->GetCoveredCodes()), u"");

    // A new page's usage finds the document already holding the characters.
    m_doc.SetWorkingPage(m_doc.NewPage());
    // Font usages are kept for each page, so the font is selected again to give the new page its
    // own.
    SelectFont("Liberation Sans");
    ASSERT_TRUE(Text(u"ad"));
    CPDPageFonts* next = PDGetPageFonts(m_doc.GetWorkingPage());
    // Of "ad", the document knows a from the first page and d is new, so the two land in different
    // lists of the same usage.
    EXPECT_EQ(list(next->GetAt(0)->GetCodes()), u"d");
    EXPECT_EQ(list(next->GetAt(0)->GetCoveredCodes()), u"a");
}

// The record's alignment byte, flags, colours and extra value, read from the run as given.
TEST_F(TextBuilderTest, RecordTakesAlignmentBackgroundAndExtraFromTheRun) {
    SelectFont("Liberation Sans");
    struct Case {
        DWORD align;
        int backgroundMode;
        DWORD options;
        // The high half holds the horizontal part, 0x10 left, 0x20 right, 0x40 centre and 0x80 for
        // TA_UPDATECP, and the low half the vertical one, 1 top, 2 baseline and 4 bottom.
        // TA_UPDATECP with right and baseline is thus 0x80 + 0x20 + 2 = 0xA2.
        BYTE alignment;
        BYTE flags;
    };
    const Case cases[] = {
        {TA_LEFT | TA_TOP, TRANSPARENT, 0, 0x11, kPDTextWideChars},
        {TA_RIGHT | TA_BOTTOM, OPAQUE, 0, 0x24, kPDTextWideChars | kPDTextOpaque},
        {TA_CENTER | TA_BASELINE, TRANSPARENT, 0, 0x42, kPDTextWideChars},
        {TA_UPDATECP | TA_RIGHT | TA_BASELINE, TRANSPARENT, 0, 0xA2, kPDTextWideChars},
        // Reading order leaves no trace in the byte; the options never make a text opaque.
        {TA_RTLREADING | TA_CENTER, TRANSPARENT, ETO_OPAQUE, 0x41, kPDTextWideChars},
    };
    for (const Case& c : cases) {
        std::u16string s = u"ab";
        PDTextRun run;
        run.x = 70000;  // only the low 16 bits are kept
        run.y = -5;
        run.count = 2;
        run.chars = reinterpret_cast<WCHAR*>(s.data());
        run.align = c.align;
        run.backgroundMode = c.backgroundMode;
        run.options = c.options;
        run.box = {0, 0, 10, 10};
        run.background = 0x00332211;
        run.text = 0x00665544;
        run.extra = 7;
        ASSERT_TRUE(BuildTextObject(run, &m_doc, &m_target)) << c.align;
        // Every round adds one object to the same target, so the newest is the last.
        auto* text = dynamic_cast<CPDTextObject*>(Drawn().back());
        ASSERT_NE(text, nullptr);
        const PDTextRecord& r = text->GetRecord();
        EXPECT_EQ(r.alignment, c.alignment) << c.align;
        EXPECT_EQ(r.flags, c.flags) << c.align;
        // 70000 - 65536 = 4464 is what remains in 16 bits.
        EXPECT_EQ(r.x, static_cast<SHORT>(70000 - 65536));
        EXPECT_EQ(r.y, -5);
        // A colour value has red in its lowest byte, so 0x00332211 is stored as 0x11, 0x22, 0x33:
        // red, green, blue.
        EXPECT_EQ((std::vector<BYTE>{r.background, r.background + 3}), (std::vector<BYTE>{0x11, 0x22, 0x33}));
        EXPECT_EQ((std::vector<BYTE>{r.text, r.text + 3}), (std::vector<BYTE>{0x44, 0x55, 0x66}));
        // The record's `options` takes the run's `extra`, not the run's own `options`, which
        // differ in the last row.
        EXPECT_EQ(r.options, 7);
        EXPECT_EQ(r.reservedKey, 0u);
        EXPECT_EQ(text->GetCharAdvances(), nullptr);
    }
}

// The text format keeps size, style and variant; the variant makes another font.
TEST_F(TextBuilderTest, TextFormatsKeepStyleAndVariant) {
    PDFontRequest f;
    f.height = -300;
    f.width = 5;
    f.escapement = 900;
    f.weight = FW_BOLD;
    f.italic = 1;
    f.underline = 1;
    f.strikeOut = 1;
    f.styleFlag6 = 1;
    f.styleFlag7 = 1;
    f.charSet = 177;
    f.averageWidth = 7;
    f.externalLeading = 3;
    f.face = "DejaVu Sans";
    f.variant = 1;
    CPDFontUsage* glyphs = nullptr;
    DWORD glyphKey = 0;
    ASSERT_TRUE(AddFontUsageObject(f, &m_doc, &glyphs, &glyphKey));
    auto* format = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(glyphKey)));
    ASSERT_NE(format, nullptr);
    const PDTextFormatRecord& r = format->GetRecord();
    EXPECT_EQ(r.height, -300);
    EXPECT_EQ(r.width, 5);
    EXPECT_EQ(r.escapement, 900);
    EXPECT_EQ(r.weight, FW_BOLD);
    // Bold shows only in the weight: bit 0x02 stays clear although the font is FW_BOLD.
    EXPECT_EQ(r.styleFlags, 0x01 | 0x04 | 0x08 | 0x40 | 0x80);
    EXPECT_EQ(r.charset, 177);
    EXPECT_EQ(r.third, 3);   // external leading
    EXPECT_EQ(r.fourth, 7);  // average width
    // The variant is kept twice, as the format's trailing value and as glyphIndex in the usage's
    // font record, and both have to agree with the request.
    EXPECT_EQ(format->GetTrailingValue(), 1);
    EXPECT_EQ(format->GetFontObject(), glyphs);
    auto* face = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(r.fontKey)));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetKind(), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(face->GetText()), face->GetCount()), "DejaVu Sans");
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(glyphs->GetType(), kPDTypeFontUsage);
    EXPECT_EQ(glyphs->GetFontRecord().weight, FW_BOLD);
    EXPECT_EQ(glyphs->GetFontRecord().charSet, 177);
    EXPECT_EQ(glyphs->GetFontRecord().glyphIndex, 1);

    // Nothing but the variant changes, so a new key and a new usage can only come from it. It has
    // to be part of the comparison that finds an existing font, or characters and glyph indexes
    // would be recorded in one list.
    f.variant = 0;
    CPDFontUsage* chars = nullptr;
    DWORD charKey = 0;
    ASSERT_TRUE(AddFontUsageObject(f, &m_doc, &chars, &charKey));
    EXPECT_NE(charKey, glyphKey);
    EXPECT_NE(chars, glyphs);
    // Adding the usage is enough to enter it on the page and in the document: no font was selected
    // and no text built in this test.
    EXPECT_EQ(PDGetPageFonts(m_page)->GetCount(), 2);
    EXPECT_EQ(PDGetDocFonts(&m_doc)->GetCount(), 2);
    // The same face string serves both formats.
    auto* second = dynamic_cast<CPDTextFormatObject*>(m_page->GetObjectByKey(static_cast<int>(charKey)));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetRecord().fontKey, r.fontKey);
}

// A face longer than a usage object keeps is still one font: its runs share one usage on the
// page and one entry in the document, whose characters are recorded once.
TEST_F(TextBuilderTest, ALongFaceIsOneFont) {
    // 300 characters are asked for and 254 are kept. A search that held the full requested name
    // against the shortened one would never match, and each selection would add another usage.
    const std::string face(300, 'F');
    const DWORD first = SelectFont(face.c_str());
    ASSERT_TRUE(Text(u"ab"));
    const DWORD second = SelectFont(face.c_str());
    ASSERT_TRUE(Text(u"bc"));
    EXPECT_EQ(first, second);
    CPDPageFonts* page = PDGetPageFonts(m_page);
    ASSERT_EQ(page->GetCount(), 1);
    CPDDocFonts* doc = PDGetDocFonts(&m_doc);
    ASSERT_EQ(doc->GetCount(), 1);
    // a, b and c: the b of the second run was found in the list of the first.
    EXPECT_EQ(page->GetAt(0)->GetCodes().GetSize(), 3);
    EXPECT_EQ(doc->GetAt(0)->GetCodes().GetSize(), 3);
    EXPECT_EQ(page->GetAt(0)->GetFaceName(), face.substr(0, 254));
}

// A run without characters can still draw: it fills its box with the brush, here 300 - 100 = 200
// wide and 200 - 100 = 100 high. The brush's own colour differs from the background on purpose, so
// that the key shows which of the two was used.
TEST_F(TextBuilderTest, EmptyOpaqueTextFillsItsBox) {
    const LOGBRUSH brush{BS_SOLID, 0x00FF0000, 0};
    PDTextRun run;
    run.box = {100, 100, 300, 200};
    run.options = ETO_OPAQUE;
    run.background = 0x0000FF00;
    run.brushKind = 3;
    run.brush = &brush;
    run.brushBytes = sizeof(brush);
    ASSERT_TRUE(BuildTextObject(run, &m_doc, &m_target));
    auto drawn = Drawn();
    ASSERT_EQ(drawn.size(), 1u);
    auto* fill = dynamic_cast<CPDPatBltObject*>(drawn[0]);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetRecord().width, 200);
    EXPECT_EQ(fill->GetRecord().height, 100);
    EXPECT_EQ(fill->GetRecord().brushKey, 0xFE00FF00u);  // the brush in the background colour

    // With neither ETO_OPAQUE nor an opaque background there is nothing to fill, and that counts
    // as success. Having to fill without a brush is a failure. Neither call adds an object, so the
    // count stays 1.
    run.options = 0;
    run.backgroundMode = TRANSPARENT;
    EXPECT_TRUE(BuildTextObject(run, &m_doc, &m_target));
    run.options = ETO_OPAQUE;
    run.brush = nullptr;
    EXPECT_FALSE(BuildTextObject(run, &m_doc, &m_target));
    EXPECT_EQ(Drawn().size(), 1u);

    // An opaque background fills without ETO_OPAQUE; a box without width or height fills nothing.
    run.brush = &brush;
    run.options = 0;
    run.backgroundMode = OPAQUE;
    run.rop3 = PATINVERT;
    ASSERT_TRUE(BuildTextObject(run, &m_doc, &m_target));
    // Drawn() returns a fresh list, so it is called again to see the second fill.
    drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    fill = dynamic_cast<CPDPatBltObject*>(drawn[1]);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->GetRecord().left, 100);
    EXPECT_EQ(fill->GetRecord().top, 100);
    // The record keeps only the high word of the raster operation, 0x5A for PATINVERT.
    EXPECT_EQ(fill->GetRecord().rop, PATINVERT >> 16);
    // The first box has no width and the second no height. Both answer true, since an empty area
    // is no error.
    for (const RECT box : {RECT{100, 100, 100, 200}, RECT{100, 200, 300, 200}}) {
        run.box = box;
        EXPECT_TRUE(BuildTextObject(run, &m_doc, &m_target));
    }
    EXPECT_EQ(Drawn().size(), 2u);
}

// A line that reads right to left, played from a metafile, is stored in the order it is seen,
// each advance staying with its character; the same line read left to right is kept as given.
TEST_F(TextBuilderTest, RightToLeftReadingLinesAreStoredInVisualOrder) {
    const std::u16string line = u"\u05D0\u05D1 ab";
    const INT dx[] = {10, 20, 30, 40, 50};
    PlayRecorded([&](HDC rec) {
        // The same characters and advances are recorded twice, and only TA_RTLREADING differs, so
        // any difference in what is stored comes from the reading order.
        for (const UINT align : {UINT{TA_BASELINE}, UINT{TA_BASELINE | TA_RTLREADING}}) {
            SetTextAlign(rec, align);
            ExtTextOutW(rec, 100, 100, 0, nullptr, reinterpret_cast<LPCWSTR>(line.data()), 5, dx);
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::u16string> chars;
    std::vector<std::vector<LONG>> advances;
    std::vector<BYTE> alignments;
    for (CPDObject* o : Drawn()) {
        auto* text = dynamic_cast<CPDTextObject*>(o);
        // Playback may draw objects that are not text; they are passed over so that index 0 is the
        // first line and index 1 the second.
        if (!text) {
            continue;
        }
        const PDTextRecord& r = text->GetRecord();
        auto* string = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(r.stringKey)));
        ASSERT_NE(string, nullptr);
        const auto* c = static_cast<const char16_t*>(string->GetText());
        chars.emplace_back(c, c + string->GetCount());
        ASSERT_NE(text->GetCharAdvances(), nullptr);
        advances.emplace_back(text->GetCharAdvances(), text->GetCharAdvances() + r.count);
        alignments.push_back(r.alignment);
    }
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0], line);
    EXPECT_EQ(chars[1], u"ab \u05D1\u05D0");
    // The advances are compared with those stored for the first line instead of `dx`, because
    // playback may convert them to the page's units. The visual order takes characters 3, 4, 2, 1
    // and 0, and the advances must follow it.
    const std::vector<LONG>& given = advances[0];
    ASSERT_EQ(given.size(), 5u);
    EXPECT_EQ(advances[1], (std::vector<LONG>{given[3], given[4], given[2], given[1], given[0]}));
    // The reading order is used up by the reordering and leaves no trace in the alignment byte.
    EXPECT_EQ(alignments[0], alignments[1]);
}

// Glyph indexes played from a metafile are stored as they are: a glyph that has a bullet's
// code is not a bullet, and a run that starts with glyph 0 is not empty. Characters still
// have their bullets replaced.
TEST_F(TextBuilderTest, GlyphIndexesAreKeptAsGiven) {
    // The second run gives its length explicitly, because a string built from the literal alone
    // would end at the leading zero. The third has the same U+2219 as the first but as a
    // character, so it alone is changed, to U+00B7.
    const std::vector<std::pair<UINT, std::u16string>> runs = {
        {ETO_GLYPH_INDEX, u"\u2219\u2027A"},
        {ETO_GLYPH_INDEX, std::u16string(u"\0A", 2)},
        {0, u"\u2219a"},
    };
    PlayRecorded([&](HDC rec) {
        for (const auto& [options, text] : runs) {
            ExtTextOutW(rec, 100, 100, options, nullptr, reinterpret_cast<LPCWSTR>(text.data()),
                        static_cast<UINT>(text.size()), nullptr);
        }
    });
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::u16string> stored;
    for (CPDObject* o : Drawn()) {
        // The text is collected in drawing order, so the three results line up with `runs`.
        if (auto* text = dynamic_cast<CPDTextObject*>(o)) {
            auto* string =
                dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(text->GetRecord().stringKey)));
            ASSERT_NE(string, nullptr);
            const auto* c = static_cast<const char16_t*>(string->GetText());
            stored.emplace_back(c, c + string->GetCount());
        }
    }
    EXPECT_EQ(stored, (std::vector<std::u16string>{runs[0].second, runs[1].second, u"\u00B7a"}));
}

// The comparison is by case too: "dejavu sans" is refused although font matching itself ignores
// case. The first check needs DejaVu Sans on the machine that runs the test.
TEST(FontFamilies, FaceMustMatchExactly) {
    HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_TRUE(FontFamilyInstalled(dc, "DejaVu Sans"));
    EXPECT_FALSE(FontFamilyInstalled(dc, "dejavu sans"));
    EXPECT_FALSE(FontFamilyInstalled(dc, "No Such Face"));
    DeleteDC(dc);
}

}  // namespace
