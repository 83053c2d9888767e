// The text object's stored form: length widths, advances, the line kind by format version,
// the saved state written back, and formats copied before they change.
#include "text_object.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../document/tests/document_fixture.h"
#include "record_test_support.h"

namespace {

// Builds text objects with known field values, writes them to record bytes, reads them back and
// compares the two sides. The record tests vary the character count, the document version or the
// live layout state between those steps. The other tests work in memory on colour overrides,
// hiding, formats shared by key, owned strings and field names. A document is set before an object
// is written, because its version decides which bytes are stored.
PDTextRecord Record(DWORD count) {
    PDTextRecord r;
    r.x = 120;
    r.y = -40;
    r.background[0] = 1;
    // The third colour byte lands in bits 16 to 23, so this 200 (0xC8) is what GetColor later
    // reports as 0xC80000.
    r.text[2] = 200;
    r.flags = kPDTextWideChars;
    r.options = 0x1234;
    r.count = count;
    r.stringKey = 0x80040002;
    r.formatKey = 0x80040003;
    r.reservedKey = 9;
    r.alignment = 0x12;
    r.lineKind = 8;
    return r;
}

// The advances flag must be in the record before SetRecord takes it; the widths follow in their
// own call, sized in bytes, so 32 characters pass 128.
std::unique_ptr<CPDTextObject> MakeText(TestDocument& doc, DWORD count, bool advances) {
    auto text = std::make_unique<CPDTextObject>();
    text->SetDocument(&doc);
    PDTextRecord r = Record(count);
    if (advances) {
        r.flags |= kPDTextHasAdvances;
    }
    text->SetRecord(r);
    if (advances) {
        std::vector<LONG> widths;
        for (DWORD i = 0; i < count; ++i) {
            // Every third width is negative and the largest other is 2999 * 10 = 29990, so all of
            // them fit the signed 16 bits an advance takes in the record.
            widths.push_back(i % 3 == 0 ? -3 : static_cast<LONG>(i % 3000 * 10));
        }
        text->SetCharAdvances(widths.data(), count * sizeof(LONG));
    }
    return text;
}

}  // namespace

TEST(TextObject, ThirtyTwoCharactersNeedATwoByteLength) {
    for (DWORD count : {31u, 32u, 5000u}) {
        TestDocument doc;
        auto text = MakeText(doc, count, true);
        Bytes bytes = WriteRecord(*text);
        // The low header bits hold the width of the length field less one: 31 characters expect 1
        // byte, 32 expect 2 and 5000 expect 4.
        int width = count < 32 ? 1 : (count < 5000 ? 2 : 4);
        EXPECT_EQ((bytes[1] & kPDHeaderLengthWidthMask) + 1, width) << count;
        std::unique_ptr<CPDObject> read = ReadRecord(bytes, &doc);
        ASSERT_NE(read, nullptr);
        auto* back = As<CPDTextObject>(read);
        ASSERT_EQ(back->GetCharAdvancesSize(), count * 4);
        EXPECT_EQ(back->GetCharAdvances()[0], -3);
        // The last advance differs in kind by count: index 30 gives -3, index 31 gives 310 and
        // index 4999 gives 1999 * 10 = 19990.
        EXPECT_EQ(back->GetCharAdvances()[count - 1], text->GetCharAdvances()[count - 1]);
        EXPECT_EQ(back->GetRecord().stringKey, 0x80040002u);
        EXPECT_EQ(back->GetRecord().formatKey, 0x80040003u);
        EXPECT_EQ(back->GetRecord().reservedKey, 9u);
        EXPECT_EQ(back->GetRecord().options, 0x1234);
        EXPECT_EQ(back->GetRecord().alignment, 0x12);
        EXPECT_EQ(back->GetSavedColor()[2], 200);
        // The size is that of the object in memory, where an advance takes four bytes: 31
        // characters give 48 + 124 = 172.
        EXPECT_EQ(back->GetDataSize(), static_cast<int>(48 + count * 4));
        EXPECT_EQ(WriteRecord(*back), bytes);
    }
}

TEST(TextObject, AdvanceStoredAs0xFFFDReadsAsMinusThree) {
    TestDocument doc;
    // A hand-built body for a count of one, so exactly one advance follows the fixed fields.
    Bytes body = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, kPDTextHasAdvances, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        AppendDWord(body, 0xFFFFFFFF);
    }
    // The last two bytes are the advance, low byte first: 0xFFFD must be sign-extended to -3 and
    // not read as 65533.
    Append(body, {0, 0, 0xFD, 0xFF});
    std::unique_ptr<CPDObject> read = ReadRecord(LatestRecord(kPDTypeText, 1, body), &doc);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(As<CPDTextObject>(read)->GetCharAdvances()[0], -3);
}

TEST(TextObject, LineKindIsStoredFromVersionThirteen) {
    TestDocument v12(12);
    auto text = MakeText(v12, 4, false);
    Bytes early = WriteRecord(*text);
    TestDocument v13(13);
    // The same object is written again under the newer version, so the one extra byte can only
    // come from the version.
    text->SetDocument(&v13);
    EXPECT_EQ(WriteRecord(*text).size(), early.size() + 1);

    std::unique_ptr<CPDObject> read = ReadRecord(early, &v12);
    ASSERT_NE(read, nullptr);
    // The object was built with line kind 8, but version 12 leaves it out of the bytes, so reading
    // falls back to 0.
    EXPECT_EQ(As<CPDTextObject>(read)->GetRecord().lineKind, 0);
    TestDocument latest;
    read->SetDocument(&latest);
    Bytes gained = WriteRecord(*read);
    std::unique_ptr<CPDObject> again = ReadRecord(gained, &latest);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(gained.size(), early.size() + 1 + 1);  // a latest header is one byte longer
}

TEST(TextObject, WritingStoresThePositionAndColourOfTheLayout) {
    TestDocument doc;
    auto text = MakeText(doc, 3, false);
    text->SaveOriginalPosition();
    std::unique_ptr<CPDObject> read = ReadRecord(WriteRecord(*text), &doc);
    auto* laidOut = As<CPDTextObject>(read);
    // The saved position and colour are what the next write has to store, so they are taken before
    // the layout changes below.
    laidOut->SaveOriginalPosition();
    laidOut->SetLayoutState(1, 0);
    laidOut->OffsetBy(MAKELONG(30, 40));
    laidOut->SetColor(0x00FF00);
    laidOut->SetCurrentAngle(900);
    // Storing the live state would give x = 120 + 30 = 150 and y = -40 + 40 = 0; the saved 120 and
    // -40 are expected instead.
    std::unique_ptr<CPDObject> back = ReadRecord(WriteRecord(*laidOut), &doc);
    EXPECT_EQ(As<CPDTextObject>(back)->GetRecord().x, 120);
    EXPECT_EQ(As<CPDTextObject>(back)->GetRecord().y, -40);
    EXPECT_EQ(As<CPDTextObject>(back)->GetColor(), 0xC80000u);
    // Writing also changes the object itself: the angle of 900 set above is back to 0 afterwards.
    EXPECT_EQ(laidOut->GetCurrentAngle(), 0);
}

TEST(TextObject, ColourOverrideAndEffects) {
    TestDocument doc;
    std::unique_ptr<CPDObject> read = ReadRecord(WriteRecord(*MakeText(doc, 1, false)), &doc);
    ASSERT_NE(read, nullptr);
    auto* text = As<CPDTextObject>(read);
    text->SetColorOverride(0x0000FF);
    // A second override does not replace the first, so red stays until the override is cleared.
    text->SetColorOverride(0x00FF00);
    EXPECT_EQ(text->GetColor(), 0x0000FFu);
    EXPECT_TRUE(text->ClearColorOverride());
    // The result tells whether there was an override to clear, hence false the second time.
    EXPECT_FALSE(text->ClearColorOverride());
    EXPECT_EQ(text->GetColor(), 0xC80000u);
    DWORD gray = CPDTextObject::GetGrayColor(0x3080F0);
    EXPECT_EQ(gray & 0xFF, (gray >> 8) & 0xFF);
    // Comparing with the whole shifted value also requires the top byte to be zero.
    EXPECT_EQ(gray & 0xFF, gray >> 16);
    text->SetTextColorFrom(false);
    EXPECT_EQ(text->GetColor(), CPDTextObject::GetGrayColor(0xC80000));
    text->SetTextColorFrom(true);
    EXPECT_EQ(text->GetColor(), 0xC80000u);
    // The results match the hidden state before each call: not hidden, then hidden, then still
    // hidden when it is shown again.
    EXPECT_FALSE(text->HideByEffect());
    EXPECT_TRUE(text->HideByEffect());
    EXPECT_TRUE(text->ShowByEffect());
}

class TextFormatSharing : public ::testing::Test {
protected:
    // Declared before the document, which is constructed with its address, so it is built first
    // and destroyed last.
    TestApp m_app;
    CPDDocument m_doc{&m_app};
};

TEST_F(TextFormatSharing, ChangingOneTextLeavesTheSharedFormatAlone) {
    CPDPage* page = m_doc.NewPage();
    auto* format = new CPDTextFormatObject();
    PDTextFormatRecord r;
    r.weight = 400;
    r.height = 20;
    r.fontKey = 0x51;
    format->SetRecord(r);
    format->SetDocument(&m_doc);
    int key = page->AddObject(format, kPDKindResource, true);
    CPDTextObject one;
    CPDTextObject two;
    for (CPDTextObject* text : {&one, &two}) {
        text->SetDocument(&m_doc);
        PDTextRecord record;
        // Both texts name the format by the same key and so resolve to one shared object.
        record.formatKey = static_cast<DWORD>(key);
        text->SetRecord(record);
        ASSERT_EQ(text->GetFormatObject(page), format);
    }
    one.SetFontWeight(700);
    one.SetFontHeight(40);
    // The second argument is the mask of bits to change: italic and underline are set, strike-out
    // is cleared.
    one.SetStyleFlags(kPDStyleItalic | kPDStyleUnderline, kPDStyleItalic | kPDStyleUnderline | kPDStyleStrikeOut);
    EXPECT_EQ(one.GetFontWeight(), 700);
    // The first change gave this text its own format, while the original stays reachable through
    // GetOriginalFormatObject.
    EXPECT_NE(one.GetFormatObject(page), format);
    EXPECT_EQ(one.GetOriginalFormatObject(page), format);
    EXPECT_EQ(one.GetStyleFlags(0xFF), kPDStyleItalic | kPDStyleUnderline);
    EXPECT_EQ(two.GetFontWeight(), 400);
    EXPECT_EQ(format->GetRecord().weight, 400);
    EXPECT_EQ(format->GetRecord().height, 20);
    EXPECT_EQ(format->GetRecord().styleFlags, 0);
    // Setting the "no key" value leaves the present font key in place.
    one.SetFontKey(kPDNoKey);
    EXPECT_EQ(one.GetFontKey(), 0x51u);

    // With no format to ask, the getters answer with defaults: weight 500, no font key and no
    // style bits.
    CPDTextObject none;
    none.SetDocument(&m_doc);
    EXPECT_EQ(none.GetFontWeight(), 500);
    EXPECT_EQ(none.GetFontKey(), kPDNoKey);
    EXPECT_EQ(none.GetStyleFlags(0xFF), 0);
}

TEST_F(TextFormatSharing, OwnTextReplacesAndClears) {
    CPDTextObject text;
    text.SetDocument(&m_doc);
    ASSERT_TRUE(text.SetText(u"hello", 5));
    EXPECT_TRUE(text.OwnsString());
    EXPECT_EQ(text.GetRecord().count, 5u);
    EXPECT_EQ(static_cast<const WCHAR*>(text.GetText())[4], u'o');
    ASSERT_TRUE(text.SetText(u"hi", 2));
    // The stored copy is terminated, so index 2 of a two-character text reads as zero.
    EXPECT_EQ(static_cast<const WCHAR*>(text.GetText())[2], 0);
    text.ClearText();
    EXPECT_EQ(text.GetText(), nullptr);
    EXPECT_EQ(text.GetRecord().stringKey, kPDNoKey);
    EXPECT_FALSE(text.OwnsString());
}

TEST(TextObject, FieldNames) {
    CPDTextObject text;
    EXPECT_FALSE(text.FieldNameEquals(u"<date>"));
    text.SetFieldName(u"<page%>", 7, 2);
    EXPECT_TRUE(text.FieldNameEquals(u"<page%>"));
    // Only the length of the stored name is compared: a longer string starting with it matches, a
    // shorter one does not.
    EXPECT_TRUE(text.FieldNameEquals(u"<page%> and more"));
    EXPECT_FALSE(text.FieldNameEquals(u"<page"));
    EXPECT_TRUE(text.FieldNameHasPercent());
    EXPECT_EQ(text.GetFieldIndex(), 2);
    text.SetFieldName(u"<date>", 6, 0);
    EXPECT_FALSE(text.FieldNameHasPercent());
    // A null name is ignored and the earlier one stays.
    text.SetFieldName(nullptr, 3, 1);
    EXPECT_TRUE(text.FieldNameEquals(u"<date>"));
}
