// A user's entered text laid out into lines inside its paragraph, the text below moved by the
// growth, and the meeting-link popup shown under an information page's link line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../document/view_base.h"
#include "../../objects/link_popup.h"
#include "shape_kinds.h"
#include "text_frame.h"
#include "text_test_support.h"
#include "win32_wrappers.h"

namespace {

class FakePopup : public CDvLinkPopup {
public:
    void SetText(const char* text) override { m_text = text ? text : ""; }
    void SetFont(const LOGFONTA& font) override { m_font = font; }
    void SetHighlightColor(COLORREF color) override { m_highlight = color; }
    int GetTextWidth() override { return m_text.empty() ? 0 : 77; }
    void Resize(int width, int height) override { m_size = POINT{width, height}; }
    void MoveTo(int x, int y) override { m_at = POINT{x, y}; }

    std::string m_text;
    LOGFONTA m_font{};
    COLORREF m_highlight = 0;
    POINT m_size{-1, -1};
    POINT m_at{-1, -1};
};

// The document's page view, as far as its text needs it.
class FakeView : public CDvViewBase, public IDvPageViewText {
public:
    FakeView() : m_dc(CreateCompatibleDC(nullptr)) { m_viewKind = kDvPageViewKind; }
    ~FakeView() override { DeleteDC(m_dc); }
    HDC GetDrawingDC() override {
        ++m_taken;
        return m_dc;
    }
    void ReleaseDrawingDC(HDC dc) override {
        EXPECT_EQ(dc, m_dc);
        --m_taken;
    }
    CDvLinkPopup* GetLinkPopup() override { return &m_popup; }
    const char* GetMeetingLinkText() override { return m_link; }

    HDC m_dc;
    int m_taken = 0;
    FakePopup m_popup;
    const char* m_link = "https://x";
};

class TextLines : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        m_shape.SetDocument(&m_doc);
        m_shape.SetSize(MAKELONG(4000, 2000));
        m_body.SetOwner(&m_shape);
        m_app.SetViewList({&m_view});
        PDSetActivePageView(&m_view);
    }
    void TearDown() override {
        PDSetActivePageView(nullptr);
        m_app.SetViewList({});
        m_body.SetOwner(nullptr);
        TextPage::TearDown();
    }
    // A paragraph of one text at (100, 200) of the given line kind, stored on the page.
    CPDTextObject* Line(CPDTextFormatObject* format, BYTE lineKind, BYTE lineRule = 0, WORD spacing = 0) {
        auto text = MakeText(format, u"x", 100, 200);
        PDTextRecord r = text->GetRecord();
        r.lineKind = lineKind;
        text->SetRecord(r);
        std::vector<std::unique_ptr<CPDTextObject>> texts;
        texts.push_back(std::move(text));
        m_frame = FrameOf(std::move(texts), kPDNoKey);
        CPDTextFrameInfo info = *m_frame->GetFrameInfo();
        info.lineRule = lineRule;
        info.lineSpacing = spacing;
        m_frame->SetFrameInfo(info);
        return m_frame->GetTextObjects()[0];
    }
    static std::u16string Chars(CPDTextObject* text) {
        text->GetStringObject(nullptr);
        const auto* chars = static_cast<const char16_t*>(text->GetText());
        return chars ? std::u16string(chars, text->GetRecord().count) : std::u16string();
    }
    std::vector<std::pair<std::u16string, int>> Lines() {
        std::vector<std::pair<std::u16string, int>> out;
        for (CPDTextObject* text : m_frame->GetTextObjects()) {
            out.emplace_back(Chars(text), text->GetRecord().y);
        }
        return out;
    }

    CPDPlainAutoShape m_shape;
    FakeView m_view;
    std::unique_ptr<CPDTextFrame> m_frame;
};

}  // namespace

TEST_F(TextLines, EachLineOfTheEnteredTextStepsDownByTheParagraphsSpacing) {
    struct Case {
        BYTE level;
        BYTE lineRule;
        WORD spacing;
        int step;
    };
    // 40 high: a line is 48; spacing counts hundredths in newer documents, twentieths before.
    const Case cases[] = {{0, 0, 0, 48}, {100, 1, 200, 96}, {0, 1, 20, 48}, {100, 1, 50, 24}};
    for (const Case& c : cases) {
        m_doc.m_level = c.level;
        CPDTextFormatObject* format = AddFormat(40);
        CPDTextObject* text = Line(format, 0, c.lineRule, c.spacing);
        text->BuildLines(u"one\r\ntwo\r\nthree", 0, &m_doc, MAKELONG(3000, 0), m_page);
        using L = std::vector<std::pair<std::u16string, int>>;
        EXPECT_EQ(Lines(), (L{{u"one  ", 200}, {u"two  ", 200 + c.step}, {u"three", 200 + 2 * c.step}}))
            << c.step;
        EXPECT_TRUE(m_frame->GetTextObjects()[1]->IsLineSegment());
        EXPECT_FALSE(text->IsLineSegment());
        // Laid out again, the earlier lines go and the new ones take their place.
        text->BuildLines(u"a\r\nb", 0, &m_doc, MAKELONG(3000, 0), m_page);
        EXPECT_EQ(Lines(), (L{{u"a  ", 200}, {u"b", 200 + c.step}})) << c.step;
        m_frame.reset();
    }
}

TEST_F(TextLines, NothingIsLaidOutWithoutAViewTextOrOwnerAndKindNineOnlyEmpties) {
    CPDTextFormatObject* format = AddFormat(40);
    CPDTextObject* text = Line(format, 0);
    PDSetActivePageView(nullptr);
    text->BuildLines(u"one\r\ntwo", 0, &m_doc, MAKELONG(3000, 0), m_page);
    EXPECT_EQ(Chars(text), u"x");
    PDSetActivePageView(&m_view);
    text->BuildLines(u"", 0, &m_doc, MAKELONG(3000, 0), m_page);
    text->BuildLines(nullptr, 0, &m_doc, MAKELONG(3000, 0), m_page);
    EXPECT_EQ(Chars(text), u"x");
    EXPECT_EQ(m_frame->GetTextObjects().size(), 1u);

    CPDTextObject* cleared = Line(format, 9);
    cleared->BuildLines(u"one\r\ntwo", 0, &m_doc, MAKELONG(3000, 0), m_page);
    EXPECT_EQ(cleared->GetRecord().count, 0u);
    EXPECT_EQ(m_frame->GetTextObjects().size(), 1u);
    EXPECT_EQ(m_view.m_taken, 0);
}

TEST_F(TextLines, TextOfAnotherCharacterSetTakesTheSystemsDefaultFace) {
    CPDTextFormatObject* format = AddFormat(40);
    auto other = static_cast<BYTE>(PDGetSystemCharset() == 128 ? 0 : 128);
    format->Record().charset = other;
    CPDTextObject* text = Line(format, 0);
    text->BuildLines(u"hi", 0, &m_doc, MAKELONG(3000, 0), m_page);
    CPDTextFormatObject* now = text->GetFormatObject(m_page);
    ASSERT_NE(now, nullptr);
    EXPECT_NE(now, format);  // made private
    EXPECT_EQ(now->GetRecord().charset, PDGetSystemCharset());
    EXPECT_EQ(format->GetRecord().charset, other);  // the shared format is left alone
    auto* face = dynamic_cast<CPDStringObject*>(m_page->GetObjectByKey(static_cast<int>(now->GetRecord().fontKey)));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetCount(), 1u);
    EXPECT_EQ(Chars(text), u"hi");
}

TEST_F(TextLines, GrowthMovesLowerTextOfTheBodysParagraphs) {
    CPDTextFormatObject* format = AddFormat(40);
    // Text of another line kind than the entered line's, near it and well below it.
    std::vector<std::unique_ptr<CPDTextObject>> lower;
    lower.push_back(MakeText(format, u"near", 100, 260));  // within 80 of the line: stays
    lower.push_back(MakeText(format, u"below", 100, 600));
    for (auto& t : lower) {
        PDTextRecord r = t->GetRecord();
        r.lineKind = 1;
        t->SetRecord(r);
    }
    auto below = FrameOf(std::move(lower), kPDNoKey);
    CPDTextFrame* belowFrame = below.get();
    DWORD key = static_cast<DWORD>(m_page->AddObject(below.release(), kTestPageKind, false));
    m_body.SetItemKeys({key});
    CPDTextObject* text = Line(format, 0);
    text->BuildLines(u"a\r\nb\r\nc", 0, &m_doc, MAKELONG(3000, 0), m_page);
    EXPECT_EQ(belowFrame->GetTextObjects()[0]->GetRecord().y, 260);
    EXPECT_EQ(belowFrame->GetTextObjects()[1]->GetRecord().y, 600 + 2 * 48);
    // One line fewer moves it back up by a line.
    text->BuildLines(u"a\r\nb", 0, &m_doc, MAKELONG(3000, 0), m_page);
    EXPECT_EQ(belowFrame->GetTextObjects()[1]->GetRecord().y, 600 + 48);
}

TEST_F(TextLines, InformationLineShowsTheMeetingLinkPopupUnderItsLines) {
    CPDTextFormatObject* format = AddFormat(40);
    auto entryText = MakeText(format, u"[itfn link]", 100, 230);
    entryText->SetColor(0x123456);
    DWORD entryKey = static_cast<DWORD>(m_page->AddObject(entryText.release(), kTestPageKind, false));
    CPDTextFieldRef entry;
    entry.m_fieldId = 9;
    entry.m_key = entryKey;
    m_doc.AddUserEntry(entry);
    struct Case {
        const char* link;
        bool shown;
        std::vector<std::u16string> lines;
    };
    // With a link of more than two characters only two pieces are laid out.
    const Case cases[] = {
        {"https://x", true, {u"first", u"second"}},
        {"ab", false, {u"first", u"second", u"third"}},
    };
    for (const Case& c : cases) {
        m_view.m_link = c.link;
        m_view.m_popup = FakePopup();
        CPDTextObject* text = Line(format, 4);
        text->BuildLines(u"first%second%third", 0, &m_doc, MAKELONG(3000, 0), m_page);
        std::vector<std::u16string> lines;
        for (auto& [chars, y] : Lines()) {
            lines.push_back(chars);
        }
        EXPECT_EQ(lines, c.lines) << c.link;
        const FakePopup& popup = m_view.m_popup;
        EXPECT_EQ(popup.m_inUse, c.shown ? 1 : 0) << c.link;
        if (c.shown) {
            // Two lines grow the text by one; the entry lies near, so one more line.
            EXPECT_EQ(popup.m_at.x, 100);
            EXPECT_EQ(popup.m_at.y, 200 + 48 + 48);
            EXPECT_EQ(popup.m_originY, 200 + 48 + 48);
            EXPECT_EQ(popup.m_size.x, 77);  // no width: the text's own
            EXPECT_EQ(popup.m_size.y, 48);
            EXPECT_EQ(popup.m_text, c.link);
            EXPECT_EQ(popup.m_highlight, 0x123456u);
            EXPECT_EQ(popup.m_font.lfHeight, 40);
            EXPECT_STREQ(popup.m_font.lfFaceName, "Test Sans");
            EXPECT_EQ(popup.m_showRequested[0], 1);
        }
        m_frame.reset();
    }
    EXPECT_EQ(m_view.m_taken, 0);
}

// An information page's link field filled by the host shows the document's page view's
// popup for the link, even while that view is not the one on screen.
TEST_F(TextLines, TheLinkFieldShowsItsDocumentsPopupWhileNoViewIsOnScreen) {
    PDSetActivePageView(nullptr);
    CPDTextFormatObject* format = AddFormat(40);
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(MakeText(format, u"Join: [itfn link]", 100, 200));
    texts[0]->SetColor(0x123456);
    m_frame = FrameOf(std::move(texts), kPDNoKey);
    BYTE record[kPDTextBodyRecordSize] = {};
    PDSetU16(record, kPDTextBodyCount, 1);
    m_body.SetRecord(record);
    EXPECT_EQ(m_body.ReplaceFieldText(u"[itfn link]", u"x"), 1);
    const FakePopup& popup = m_view.m_popup;
    EXPECT_EQ(popup.m_inUse, 1);
    EXPECT_EQ(popup.m_text, "https://x");
    EXPECT_EQ(popup.m_showRequested[0], 1);
    EXPECT_EQ(popup.m_showRequested[1], 1);
    EXPECT_EQ(popup.m_highlight, 0x123456u);
    // One line below the field, as high as a line, and wider than the field by 40.
    const LONG lineHeight = m_frame->GetLineHeight();
    EXPECT_EQ(popup.m_size.y, lineHeight);
    EXPECT_EQ(popup.m_originY, 200 + lineHeight);
    EXPECT_GT(popup.m_size.x, 40);
    EXPECT_EQ(m_view.m_taken, 0);
}

// A user's text placed on the page by the document's placeholder entry is laid out into lines
// in its paragraph, one line step apart; a length short of the text takes only that many
// characters.
// A user's text placed where the page held 8-bit characters is kept as the UTF-16 it is: each
// line reads, measures and saves as the characters entered, not as their bytes.
TEST_F(TextLines, AUsersTextReplacingEightBitCharactersReadsAsEntered) {
    CPDTextFormatObject* format = AddFormat(40);
    CPDTextObject* text = Line(format, 0);
    auto* narrow = new CPDStringObject();
    narrow->SetDocument(&m_doc);
    ASSERT_TRUE(narrow->SetText("x", false, 1));
    text->TakeStringObject(narrow);
    PDTextRecord r = text->GetRecord();
    r.flags = static_cast<BYTE>(r.flags & ~kPDTextWideChars);
    text->SetRecord(r);
    ASSERT_EQ(text->GetWideText(m_page), u"x");
    m_doc.AddUserEntry({7, 0, text->GetKey(), static_cast<WORD>(m_page->GetPageNumber())});
    EXPECT_TRUE(m_page->SetUserText(7, reinterpret_cast<const WCHAR*>(u"one\r\ntwo"), -1, &m_doc));
    std::vector<std::pair<std::u16string, int>> lines;
    for (CPDTextObject* line : m_frame->GetTextObjects()) {
        lines.emplace_back(line->GetWideText(m_page), line->GetRecord().y);
        EXPECT_NE(line->GetRecord().flags & kPDTextWideChars, 0);
    }
    EXPECT_EQ(lines, (std::vector<std::pair<std::u16string, int>>{{u"one  ", 200}, {u"two", 248}}));
}

TEST_F(TextLines, AUsersTextPlacedThroughTheDocumentIsLaidOutIntoLines) {
    CPDTextFormatObject* format = AddFormat(40);
    CPDTextObject* text = Line(format, 0);
    m_doc.AddUserEntry({7, 0, text->GetKey(), static_cast<WORD>(m_page->GetPageNumber())});
    EXPECT_TRUE(m_page->SetUserText(7, reinterpret_cast<const WCHAR*>(u"one\r\ntwo\r\nthree"), -1, &m_doc));
    EXPECT_EQ(Lines(), (std::vector<std::pair<std::u16string, int>>{{u"one  ", 200}, {u"two  ", 248}, {u"three", 296}}));
    EXPECT_TRUE(m_page->SetUserText(7, reinterpret_cast<const WCHAR*>(u"six\r\nseven"), 3, &m_doc));
    EXPECT_EQ(Lines(), (std::vector<std::pair<std::u16string, int>>{{u"six", 200}}));
}
