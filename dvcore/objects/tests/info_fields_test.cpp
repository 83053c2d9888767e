// Info-page fields: paragraphs split at their bracketed fields, the teleconference field
// filled line by line, long values cut with an ellipsis, and paragraphs below moved down.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shape_kinds.h"
#include "text_test_support.h"

namespace {

class InfoFieldPage : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        m_format = AddFormat(200);
        // The placeholder area: 1,000 to 6,000 across.
        m_shape.SetPosition(DWORD(1000) | (DWORD(1000) << 16));
        m_shape.SetSize(DWORD(5000) | (DWORD(3000) << 16));
        m_body.SetOwner(&m_shape);
    }
    std::unique_ptr<CPDTextFrame> Paragraph(std::initializer_list<std::pair<const char16_t*, SHORT>> runs, SHORT y) {
        std::vector<std::unique_ptr<CPDTextObject>> texts;
        for (const auto& run : runs) {
            texts.push_back(MakeText(m_format, run.first, run.second, y));
        }
        return FrameOf(std::move(texts), kPDNoKey);
    }
    static std::u16string TextOf(CPDTextObject* t) {
        t->GetStringObject(nullptr);
        const auto* chars = static_cast<const char16_t*>(t->GetText());
        return chars ? std::u16string(chars, t->GetRecord().count) : std::u16string();
    }
    static std::vector<std::u16string> Texts(CPDTextFrame& frame) {
        std::vector<std::u16string> out;
        for (CPDTextObject* t : frame.GetTextObjects()) {
            out.push_back(TextOf(t));
        }
        return out;
    }

    CPDTextFormatObject* m_format = nullptr;
    CPDPlainAutoShape m_shape;
};

TEST(InfoFieldNames, OnlyTheExactFieldNamesAreTheFields) {
    EXPECT_TRUE(IsTeleconferenceInfoField(u"[teleconference info]"));
    EXPECT_TRUE(IsItfnLinkField(u"[itfn link]"));
    EXPECT_FALSE(IsItfnLinkField(u"[itfn link] "));
    EXPECT_FALSE(IsItfnLinkField(u"[itfn lin"));
    EXPECT_FALSE(IsTeleconferenceInfoField(u"[itfn link]"));
    EXPECT_FALSE(IsTeleconferenceInfoField(nullptr));
    EXPECT_FALSE(IsItfnLinkField(nullptr));
}

TEST_F(InfoFieldPage, AParagraphWithoutABracketedFieldIsLeftAlone) {
    auto frame = Paragraph({{u"Agenda ] [ today", 1000}}, 1000);
    CPDTextObject* before = frame->GetTextObjects()[0];
    frame->RelayoutInfoField(u"[teleconference info]", u"a%b");
    ASSERT_EQ(frame->GetTextObjects().size(), 1u);
    EXPECT_EQ(frame->GetTextObjects()[0], before);
    EXPECT_EQ(before->GetRecord().x, 1000);
    EXPECT_TRUE(frame->GetOriginalTextObjects().empty());
}

TEST_F(InfoFieldPage, TheTeleconferenceFieldBecomesOneLineAPieceAndParagraphsBelowMove) {
    auto frame = Paragraph({{u"Dial [teleconference info] now", 1000}}, 1000);
    auto below = Paragraph({{u"Next", 1000}}, 1600);
    const SHORT weight = frame->GetTextObjects()[0]->GetFontWeight();
    const SHORT lineHeight = frame->GetLineHeight();
    ASSERT_GT(lineHeight, 0);
    RECT belowBefore{};
    below->GetTextBounds(&belowBefore);
    RECT before{};
    frame->GetTextBounds(&before);

    frame->RelayoutInfoField(u"[teleconference info]", u"123%456%789");
    // "Dial ", three lines of the value (the field's own object gone), " now".
    ASSERT_EQ(Texts(*frame), (std::vector<std::u16string>{u"Dial ", u"123", u"456", u"789", u" now"}));
    const std::vector<CPDTextObject*>& texts = frame->GetTextObjects();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(texts[size_t(i)]->GetRecord().y, 1000 + (i - 1) * lineHeight) << i;
        EXPECT_EQ(texts[size_t(i)]->GetRecord().x, texts[1]->GetRecord().x) << i;
    }
    EXPECT_EQ(texts[0]->GetFontWeight(), weight);
    // The text after the field starts a line of its own at the area's left.
    EXPECT_EQ(texts[4]->GetRecord().x, 1000);
    EXPECT_EQ(texts[4]->GetRecord().y, 1000 + 3 * lineHeight);
    RECT after{};
    frame->GetTextBounds(&after);
    ASSERT_GT(after.bottom, before.bottom);
    RECT belowAfter{};
    below->GetTextBounds(&belowAfter);
    EXPECT_EQ(belowAfter.top - belowBefore.top, after.bottom - before.bottom);
}

TEST_F(InfoFieldPage, TheBodyHandsTheValueToEveryParagraph) {
    auto first = Paragraph({{u"A [teleconference info]", 1000}}, 1000);
    auto second = Paragraph({{u"B [teleconference info]", 1000}}, 2000);
    BYTE record[kPDTextBodyRecordSize] = {};
    PDSetU16(record, kPDTextBodyCount, 2);
    m_body.SetRecord(record);
    EXPECT_EQ(m_body.ReplaceFieldText(u"[teleconference info]", u"1%2"), 2);
    EXPECT_EQ(Texts(*first), (std::vector<std::u16string>{u"A ", u"1", u"2"}));
    EXPECT_EQ(Texts(*second), (std::vector<std::u16string>{u"B ", u"1", u"2"}));
}

// A "%" field's value wraps back to the field's left, and so do the lines of the text after
// it, which the body re-lays out with the same value.
TEST_F(InfoFieldPage, TextAfterAPercentFieldWrapsToTheFieldsLeft) {
    std::u16string tail;
    std::u16string value;
    for (int i = 0; i < 10; ++i) {
        tail += u"abcdefghi ";
        value += u"012345678 ";
    }
    auto frame = Paragraph({{u"Dial: [dial%in]", 1000}, {tail.c_str(), 1000}, {u"end", 1000}}, 1000);
    // The paragraph runs down to 4,000, so that the lines made stay clear of the ellipsis.
    frame->GetTextObjects()[2]->SetPosition(DWORD(1000) | (DWORD(4000) << 16));
    BYTE record[kPDTextBodyRecordSize] = {};
    PDSetU16(record, kPDTextBodyCount, 1);
    m_body.SetRecord(record);
    EXPECT_EQ(m_body.ReplaceFieldText(u"[dial%in]", value.c_str()), 1);
    const std::vector<CPDTextObject*>& texts = frame->GetTextObjects();
    ASSERT_GE(texts.size(), 4u);
    ASSERT_EQ(TextOf(texts[0]), u"Dial: ");
    RECT prefix{};
    texts[0]->GetRunBounds(&prefix);
    const LONG fieldLeft = prefix.right;
    ASSERT_GT(fieldLeft, 1000);
    // Each line's first piece of the value and of the text after it starts at the field's left.
    std::u16string shownValue;
    std::u16string shownTail;
    int valueLines = 0;
    int tailLines = 0;
    LONG lastY = -1;
    for (size_t i = 1; i < texts.size(); ++i) {
        const std::u16string piece = TextOf(texts[i]);
        if (piece == u"end") {
            continue;
        }
        const bool ofValue = !piece.empty() && piece[0] >= u'0' && piece[0] <= u'9';
        (ofValue ? shownValue : shownTail) += piece;
        const LONG y = texts[i]->GetRecord().y;
        if (y != lastY) {
            SCOPED_TRACE(i);
            EXPECT_EQ(texts[i]->GetRecord().x, fieldLeft);
            ++(ofValue ? valueLines : tailLines);
            lastY = y;
        }
    }
    EXPECT_EQ(shownValue, value);
    EXPECT_EQ(shownTail, tail);
    EXPECT_GE(valueLines, 2);
    EXPECT_GE(tailLines, 1);
}

TEST_F(InfoFieldPage, FieldsAreSplitOnceAndWeighFiveMore) {
    auto frame = Paragraph({{u"[a] and [b]", 1000}, {u" plain", 3000}}, 1000);
    const SHORT weight = frame->GetTextObjects()[0]->GetFontWeight();
    frame->RelayoutInfoField(u"[zz]", u"x");
    ASSERT_EQ(Texts(*frame), (std::vector<std::u16string>{u"[a]", u" and ", u"[b]", u" plain"}));
    const std::vector<CPDTextObject*>& texts = frame->GetTextObjects();
    EXPECT_EQ(texts[0]->GetFontWeight(), weight + 5);
    EXPECT_EQ(texts[1]->GetFontWeight(), weight);
    EXPECT_EQ(texts[2]->GetFontWeight(), weight + 5);
    EXPECT_EQ(texts[2]->GetFieldIndex(), 1);
    EXPECT_EQ(texts[0]->GetFieldIndex(), 0);
    // Filling a field twice replaces its value; the split is not made again.
    frame->RelayoutInfoField(u"[b]", u"first");
    frame->RelayoutInfoField(u"[b]", u"second");
    EXPECT_EQ(Texts(*frame), (std::vector<std::u16string>{u"[a]", u" and ", u"second", u" plain"}));
    EXPECT_EQ(frame->GetOriginalTextObjects().size(), 2u);
}

TEST_F(InfoFieldPage, AValueRunningTwoLinesBelowTheFirstBottomEndsInAnEllipsis) {
    // A paragraph whose second run lies four lines below the first: the value may take lines
    // until two line heights past the paragraph's bottom.
    auto frame = Paragraph({{u"Host: [host]", 1000}, {u"tail", 1000}}, 1000);
    frame->GetTextObjects()[1]->SetPosition(DWORD(1000) | (DWORD(2000) << 16));
    RECT before{};
    frame->GetTextBounds(&before);
    const SHORT lineHeight = frame->GetLineHeight();
    std::u16string value;
    for (int i = 0; i < 80; ++i) {
        value += u"name" + std::u16string(1, char16_t(u'a' + i % 26)) + u" ";
    }
    frame->RelayoutInfoField(u"[host]", value.c_str());
    const std::vector<CPDTextObject*>& texts = frame->GetTextObjects();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(TextOf(texts[0]), u"Host: ");
    // The value's segments up to the one that took the ellipsis.
    std::u16string shown;
    size_t cut = 0;
    for (size_t i = 1; i < texts.size() && !cut; ++i) {
        const std::u16string piece = TextOf(texts[i]);
        RECT r{};
        texts[i]->GetRunBounds(&r);
        EXPECT_LE(r.right, 6000) << i;
        EXPECT_GE(r.left, 1000) << i;
        const LONG y = texts[i]->GetRecord().y;
        if (piece.size() >= 4 && piece.substr(piece.size() - 3) == u"...") {
            cut = i;
            EXPECT_GT(y + 2 * lineHeight, before.bottom);
        } else {
            EXPECT_LE(y + 2 * lineHeight, before.bottom) << i;
        }
        shown += piece;
    }
    ASSERT_NE(cut, 0u);
    // Lines one line height apart, more than one of them.
    EXPECT_GE(texts[cut]->GetRecord().y - texts[1]->GetRecord().y, 2 * lineHeight);
    EXPECT_EQ((texts[cut]->GetRecord().y - 1000) % lineHeight, 0);
    // Every character shown but the ellipsis is the value's, in order; the rest is dropped.
    EXPECT_EQ(shown.substr(0, shown.size() - 3), value.substr(0, shown.size() - 3));
    EXPECT_LT(shown.size(), value.size());
}

}  // namespace
