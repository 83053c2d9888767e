// The text frame: its stored form in both forms, counts checked against the record, the
// text objects it resolves, their joint bounds, and its text helpers.
#include "text_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "memory.h"
#include "record_test_support.h"
#include "text_body.h"
#include "text_test_support.h"

namespace {

// Nearly every field gets a value of its own or a nonzero one, so a field dropped or misplaced in
// storing shows up in the comparison. The text length and run count are not set here; callers that
// need them fill them in.
CPDTextFrameInfo SampleInfo() {
    CPDTextFrameInfo info;
    info.x = 1440;
    info.y = -720;
    info.secondX = 3;
    info.secondY = 4;
    info.level = 2;
    info.secondByte = 9;
    info.alignment = 1;
    info.baselineAlignment = 2;
    info.spaceAfterRule = 1;
    info.spaceAfter = 0x1234;
    info.spaceBeforeRule = 0;
    info.spaceBefore = 240;
    info.lineRule = 1;
    info.lineSpacing = 20;
    info.direction = 1;
    info.wordWrap = 1;
    info.farEastLineBreak = 1;
    info.hangingPunctuation = 1;
    info.bulletKind = 1;
    info.bulletStyle = 7;
    info.bulletChar = 0x2022;
    info.bulletStart = 3;
    info.bulletNumber = 4;
    info.pictureBulletKey = kPDNoKey;
    info.bulletSize = 90;
    info.bulletColor[0] = 10;
    info.bulletColor[1] = 20;
    info.bulletColor[2] = 30;
    info.bulletTextKey = kPDNoKey;
    return info;
}

// A frame of "Hello world" in two runs.
std::unique_ptr<CPDTextFrame> SampleFrame(IPDRecordDocument* doc, const PDTextRunRecord* runs = nullptr,
                                          int runCount = 2) {
    // The two runs meet without a gap: the first covers characters 0 to 5, "Hello ", and the
    // second starts at 6 and covers the 5 of "world", which adds up to the text's 11.
    static const PDTextRunRecord kRuns[2] = {{0, 6, 0x0000FF, 0x80040001}, {6, 5, 0x00FF00, 0x80040002}};
    auto frame = std::make_unique<CPDTextFrame>();
    frame->SetDocument(doc);
    frame->AttachDocument(doc);
    CPDTextFrameInfo info = SampleInfo();
    std::u16string text = u"Hello world";
    // The record counts characters, here 11, while SetItems below takes the size of the same text
    // in bytes, 22.
    info.textLength = static_cast<DWORD>(text.size());
    info.runCount = static_cast<WORD>(runCount);
    frame->SetFrameInfo(info);
    frame->SetItems(runs ? runs : kRuns, runCount, CopyText(text), static_cast<DWORD>(text.size() * 2));
    return frame;
}

// The stored part of the record: everything but the bytes that are not stored.
void ExpectSameInfo(const CPDTextFrameInfo& a, const CPDTextFrameInfo& b) {
    CPDTextFrameInfo x = a;
    CPDTextFrameInfo y = b;
    // The whole struct is compared byte for byte, so the text length and run count must match as
    // well as the formatting.
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);
}

// Compares the record, then the runs, then the characters. A failed ASSERT leaves only this
// helper, so the calling test goes on after it.
void ExpectSameContent(CPDTextFrame& read, CPDTextFrame& written) {
    ExpectSameInfo(*read.GetFrameInfo(), *written.GetFrameInfo());
    // The run counts must agree before the loop, because it uses one index into both frames.
    ASSERT_EQ(read.GetRunCount(), written.GetRunCount());
    for (int i = 0; i < read.GetRunCount(); ++i) {
        EXPECT_TRUE(const_cast<CPDTextRun*>(read.GetRun(i))->IsEqual(written.GetRun(i))) << i;
    }
    ASSERT_EQ(read.GetTextSize(), written.GetTextSize());
    // A frame without characters can return null from GetText, and memcmp must not be given a null
    // pointer.
    if (read.GetTextSize() > 0) {
        EXPECT_EQ(std::memcmp(read.GetText(), written.GetText(), read.GetTextSize()), 0);
    }
}

// Where a byte pattern first lies in bytes.
size_t Find(const Bytes& bytes, const Bytes& pattern) {
    // Only the first match is reported, so a pattern has to be long enough not to turn up earlier
    // in the record by chance.
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

}  // namespace

TEST(TextFrameStored, RoundTripsInTheLatestAndEarlyForms) {
    for (BYTE version : {BYTE{14}, BYTE{12}}) {
        TestDocument doc(version);
        auto frame = SampleFrame(&doc);
        // 72 fixed bytes, two for each of the 11 characters and 16 for each of the two runs: 72 +
        // 22 + 32 = 126.
        EXPECT_EQ(frame->GetDataSize(), 72 + 2 * 11 + 16 * 2);
        Bytes bytes = WriteRecord(*frame);
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<CPDObject> read = ReadRecord(bytes, &doc);
        ASSERT_NE(read, nullptr) << int(version);
        auto* back = As<CPDTextFrame>(read);
        ASSERT_NE(back, nullptr);
        ExpectSameContent(*back, *frame);
        EXPECT_EQ(back->GetDataSize(), frame->GetDataSize());
        // Writing the frame that was read must give the same bytes again, which also covers stored
        // state that ExpectSameContent does not look at.
        EXPECT_EQ(WriteRecord(*back), bytes) << int(version);
    }
}

TEST(TextFrameStored, LatestBodyEndingAfterTheCountsHasNoRunsNorText) {
    TestDocument doc;
    auto frame = std::make_unique<CPDTextFrame>();
    frame->SetDocument(&doc);
    CPDTextFrameInfo info = SampleInfo();
    frame->SetFrameInfo(info);
    Bytes bytes = WriteRecord(*frame);
    // The counts end the record; make them promise three runs and ten characters.
    ASSERT_EQ(Bytes(bytes.end() - 6, bytes.end()), (Bytes{0, 0, 0, 0, 0, 0}));
    // The last six bytes are the four-byte text length followed by the two-byte run count, low
    // byte first. Setting the low bytes changes the counts but not the size of the record, so its
    // header still fits.
    bytes[bytes.size() - 6] = 10;
    bytes[bytes.size() - 2] = 3;
    std::unique_ptr<CPDObject> read = ReadRecord(bytes, &doc);
    ASSERT_NE(read, nullptr);
    auto* back = As<CPDTextFrame>(read);
    // GetRunCount tells how many runs the frame holds, while the record keeps the 3 it was read
    // with; code that walks the runs must go by the former.
    EXPECT_EQ(back->GetRunCount(), 0);
    EXPECT_EQ(back->GetText(), nullptr);
    EXPECT_EQ(back->GetFrameInfo()->runCount, 3);
    EXPECT_EQ(back->GetFrameInfo()->bulletChar, 0x2022);
    // Drawn, it has nothing to draw.
    HDC dc = CreateCompatibleDC(nullptr);
    back->Draw(&dc, 0);
    EXPECT_TRUE(back->GetTextObjects().empty());
    DeleteDC(dc);
}

TEST(TextFrameStored, LatestBodyEndingAfterTheRunsKeepsItsTextLengthWhenSavedAgain) {
    TestDocument doc;
    auto frame = SampleFrame(&doc);
    // "Hello world" in two runs, with the characters cut off: the runs end the body.
    Bytes bytes = WriteRecord(*frame);
    // The patch below writes a four-byte length at byte 3, which is right only while the header
    // uses this length width.
    ASSERT_EQ(bytes[1] & kPDHeaderLengthWidthMask, 3);
    // The characters come last in the record, so dropping 22 bytes removes exactly the text and
    // leaves both runs whole.
    bytes.resize(bytes.size() - 2 * 11);
    DWORD length = static_cast<DWORD>(bytes.size());
    // The stored length counts the whole record, header included, and has to be lowered along with
    // the cut.
    std::memcpy(&bytes[3], &length, 4);
    std::unique_ptr<CPDObject> read = ReadRecord(bytes, &doc);
    ASSERT_NE(read, nullptr);
    auto* back = As<CPDTextFrame>(read);
    EXPECT_EQ(back->GetText(), nullptr);
    // The length stays 11 although no characters were read, and the runs, which cover 6 + 5
    // characters, still agree with it.
    EXPECT_EQ(back->GetFrameInfo()->textLength, 11u);
    ASSERT_EQ(back->GetRunCount(), 2);

    // Saved and opened again, the frame is still there with the same runs and length.
    Bytes again = WriteRecord(*back);
    std::unique_ptr<CPDObject> reread = ReadRecord(again, &doc);
    ASSERT_NE(reread, nullptr);
    auto* second = As<CPDTextFrame>(reread);
    ExpectSameContent(*second, *back);
    EXPECT_EQ(second->GetRun(0)->m_count, 6u);
    EXPECT_EQ(second->GetRun(1)->m_first, 6u);
    EXPECT_EQ(second->GetRun(1)->m_count, 5u);
    // With no characters held, the writer keeps the record's length of 11 instead of storing 0, so
    // the bytes come out the same as the shortened record.
    EXPECT_EQ(again, bytes);
}

TEST(TextFrameStored, CountsThatTheRecordCannotHoldAreRefused) {
    struct Case {
        const char* what;
        // Each pattern is replaced by one of equal size, so nothing after it shifts and the
        // header's length stays true; only the count itself is wrong.
        Bytes find;
        Bytes replace;
    };
    // Counts: text length 11, run count 2; the second run's first and count 6 and 5.
    const Case cases[] = {
        {"text longer than the record", {11, 0, 0, 0, 2, 0}, {0xFF, 0xFF, 0xFF, 0x7F, 2, 0}},
        {"more runs than the record", {11, 0, 0, 0, 2, 0}, {11, 0, 0, 0, 0xFF, 0xFF}},
        {"run longer than the text", {6, 0, 0, 0, 5, 0, 0, 0}, {6, 0, 0, 0, 12, 0, 0, 0}},
        {"run count huge against its text", {6, 0, 0, 0, 5, 0, 0, 0}, {6, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (BYTE version : {BYTE{14}, BYTE{12}}) {
        TestDocument doc(version);
        auto frame = SampleFrame(&doc);
        Bytes good = WriteRecord(*frame);
        for (const Case& c : cases) {
            // Each case starts again from the good record, so a refusal can come only from the one
            // count changed here.
            Bytes bad = good;
            size_t at = Find(bad, c.find);
            ASSERT_NE(at, std::string::npos) << c.what;
            std::copy(c.replace.begin(), c.replace.end(), bad.begin() + static_cast<ptrdiff_t>(at));
            // The huge run count, 0xFFFFFFFF, is the case where adding it to the first character 6
            // would wrap to 5 in 32 bits and look acceptable, so the count has to be checked by
            // itself.
            EXPECT_EQ(ReadRecord(bad, &doc), nullptr) << c.what << " v" << int(version);
        }
        // A run's first character counts in the whole text of its body: a later paragraph's runs
        // start past their own paragraph's text, and are read.
        Bytes later = good;
        size_t at = Find(later, {6, 0, 0, 0, 5, 0, 0, 0});
        ASSERT_NE(at, std::string::npos);
        // The run now starts at 40 and ends at 45, well past the 11 characters here. Only its
        // count, 5, is held against the text length, so a check on first plus count would refuse
        // valid paragraphs.
        later[at] = 40;
        std::unique_ptr<CPDObject> read = ReadRecord(later, &doc);
        ASSERT_NE(read, nullptr) << " v" << int(version);
        auto* back = As<CPDTextFrame>(read);
        ASSERT_EQ(back->GetRunCount(), 2);
        EXPECT_EQ(back->GetRun(1)->m_first, 40u);
        EXPECT_EQ(back->GetRun(1)->m_count, 5u);
    }
}

TEST(TextFrameStored, WriterStoresTheCountsOfWhatFollows) {
    TestDocument doc;
    auto frame = SampleFrame(&doc);
    // The record promises more than the frame holds.
    CPDTextFrameInfo info = *frame->GetFrameInfo();
    // The frame holds 11 characters and 2 runs, so 99 and 7 must not reach the stored record; a
    // reader would look for data that does not follow.
    info.textLength = 99;
    info.runCount = 7;
    frame->SetFrameInfo(info);
    Bytes bytes = WriteRecord(*frame);
    std::unique_ptr<CPDObject> read = ReadRecord(bytes, &doc);
    ASSERT_NE(read, nullptr);
    auto* back = As<CPDTextFrame>(read);
    EXPECT_EQ(back->GetFrameInfo()->textLength, 11u);
    EXPECT_EQ(back->GetFrameInfo()->runCount, 2);
    EXPECT_EQ(back->GetRunCount(), 2);
    EXPECT_EQ(std::u16string(back->GetText(), 11), u"Hello world");
}

TEST(TextFrameParts, PartsCompareTheirOwnBytesOfTheRecord) {
    TestDocument doc;
    auto one = SampleFrame(&doc);
    auto two = SampleFrame(&doc);
    // The parts look into their frame's record and keep no copy: the changes made to the second
    // frame below show through parts created before them.
    CPDParagraphFormat a(one.get());
    CPDParagraphFormat b(two.get());
    CPDBulletFormat bulletA(one.get());
    CPDBulletFormat bulletB(two.get());
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_TRUE(bulletA.IsEqual(&bulletB));
    // The bullet colour lies within both parts, so this one change makes the paragraph formats
    // differ as well as the bullets.
    two->GetFrameInfo()->bulletColor[1] = 99;
    EXPECT_FALSE(a.IsEqual(&b));
    EXPECT_FALSE(bulletA.IsEqual(&bulletB));
    *two->GetFrameInfo() = *one->GetFrameInfo();
    two->GetFrameInfo()->x = 7;  // outside both parts
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_EQ(a.GetDataSize(), 52);
    EXPECT_EQ(bulletA.GetDataSize(), 32);
}

TEST(TextFrameText, AnsiTextDropsTrailingLineEndsAndBracketsNeedBothSides) {
    struct Case {
        std::u16string text;
        const char* ansi;  // null: none
        bool bracket;
    };
    // Text made up only of line ends gives null, not an empty string. "] before [" has both
    // brackets, but the closing one comes first, so it does not count as a field.
    const Case cases[] = {
        {u"Agenda [date]\r\n", "Agenda [date]", true},
        {u"\r\n\r", nullptr, false},
        {u"] before [", "] before [", false},
        {u"x", "x", false},
    };
    for (const Case& c : cases) {
        CPDTextFrame frame;
        frame.SetItems(nullptr, 0, CopyText(c.text), static_cast<DWORD>(c.text.size() * 2));
        char* ansi = frame.GetTextAnsi();
        if (c.ansi) {
            ASSERT_NE(ansi, nullptr);
            EXPECT_STREQ(ansi, c.ansi);
        } else {
            EXPECT_EQ(ansi, nullptr);
        }
        // The caller owns the returned text and releases it with PDFree, which is also reached
        // here with null.
        PDFree(ansi);
        EXPECT_EQ(frame.HasBracketField(), c.bracket);
    }
    CPDTextFrame empty;
    EXPECT_EQ(empty.GetTextAnsi(), nullptr);
    EXPECT_FALSE(empty.HasBracketField());
}

using TextFrameOnPage = TextPage;

TEST_F(TextFrameOnPage, BoundsOfOneTextGrowByAThirtySecondOnEachSide) {
    CPDTextFormatObject* format = AddFormat(40);
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(MakeText(format, u"ABCDEFGHIJKLMNOP", 1000, 2000));  // 16 x 20 = 320 wide
    auto frame = FrameOf(std::move(texts), kPDNoKey);
    ASSERT_EQ(frame->GetTextObjects().size(), 1u);
    EXPECT_EQ(frame->GetTextObjects()[0]->GetFrame(), frame.get());
    RECT r{};
    frame->GetTextBounds(&r);
    // The margin is the width shifted right by five: 320 >> 5 = 10, giving 990 and 1330.
    EXPECT_EQ(r.left, 1000 - 10);
    EXPECT_EQ(r.right, 1320 + 10);
    EXPECT_EQ(r.top, 2000 - 1);  // 50 high: 50 >> 5 = 1
    EXPECT_EQ(r.bottom, 2050 + 1);
}

TEST_F(TextFrameOnPage, BulletKeysOfZeroOrNoneResolveNoBulletAndRunsKeepTheirOrder) {
    CPDTextFormatObject* format = AddFormat(40);
    auto bullet = MakeText(format, u"*", 0, 0);
    // The page takes over the bullet text and returns the key under which the frame can find it.
    DWORD bulletKey = static_cast<DWORD>(m_page->AddObject(bullet.release(), kTestPageKind, false));
    for (DWORD key : {DWORD{0}, kPDNoKey, bulletKey}) {
        std::vector<std::unique_ptr<CPDTextObject>> texts;
        texts.push_back(MakeText(format, u"one", 100, 0));
        texts.push_back(MakeText(format, u"two", 200, 0));
        auto frame = FrameOf(std::move(texts), key);
        // Only the real key gives a bullet; 0 and kPDNoKey both mean there is none, and neither
        // may disturb the two runs checked below.
        EXPECT_EQ(frame->GetBulletTextObject() != nullptr, key == bulletKey);
        ASSERT_EQ(frame->GetTextObjects().size(), 2u);
        EXPECT_EQ(frame->GetTextObjects()[0]->GetRecord().x, 100);
        // "one" takes characters 0 to 2, so the second text starts at character 3.
        EXPECT_EQ(frame->GetTextObjects()[1]->GetFirstChar(), 3);
    }
}

TEST_F(TextFrameOnPage, DimmingAndHidingReachEveryTextOnceAndUndoOnce) {
    CPDTextFormatObject* format = AddFormat(40);
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(MakeText(format, u"one", 100, 0));
    texts.push_back(MakeText(format, u"two", 200, 0));
    auto frame = FrameOf(std::move(texts), kPDNoKey);
    CPDTextObject* first = frame->GetTextObjects()[0];
    first->SetColor(0x112233);
    frame->ApplyDimColor(0x808080);
    frame->ApplyDimColor(0x404040);  // already dimmed: no second override
    EXPECT_TRUE(frame->IsDimmed());
    // The second call changed nothing: the colour is still that of the first dimming, not
    // 0x404040.
    EXPECT_EQ(first->GetColor(), 0x808080u);
    frame->ClearDimColor();
    // A single clear brings back the text's own colour. Had the second dimming been stacked on the
    // first, one override would still be in place here.
    EXPECT_EQ(first->GetColor(), 0x112233u);
    EXPECT_FALSE(frame->IsDimmed());
    frame->Hide();
    EXPECT_TRUE(frame->GetTextObjects()[1]->IsHiddenByEffect());
    frame->Show();
    EXPECT_FALSE(frame->GetTextObjects()[1]->IsHiddenByEffect());
    EXPECT_FALSE(frame->IsHidden());
}

TEST_F(TextFrameOnPage, PlacementAnchorsScaleTheTextAboutTheChosenPoint) {
    CPDTextFormatObject* format = AddFormat(40);
    std::vector<std::unique_ptr<CPDTextObject>> texts;
    texts.push_back(MakeText(format, u"ABCDEFGHIJKLMNOP", 1000, 2000));
    auto frame = FrameOf(std::move(texts), kPDNoKey);
    CPDTextObject* text = frame->GetTextObjects()[0];
    // Bounds (990, 1999)-(1330, 2051); the text's own top-left is (1000, 2000).
    struct Case {
        int anchor;
        POINT expected;
    };
    // Each expected point is the anchor plus twice the text's offset from it. About the
    // bottom-right, x is 1330 + 2 x (1000 - 1330) = 670 and y is 2051 + 2 x (2000 - 2051) = 1949.
    const Case cases[] = {
        {1, {1010, 2001}},  // about the top-left (990, 1999)
        {5, {670, 1949}},   // about the bottom-right (1330, 2051)
        {9, {840, 1975}},   // about the centre (1160, 2025)
    };
    for (const Case& c : cases) {
        // The placement is set before each call because PlaceTextObject takes its scales from the
        // frame. Every case starts from the text's own (1000, 2000), so results do not build on
        // each other.
        frame->SetPlacement(true, c.anchor, 0, 0, 2.0f, 2.0f);
        POINT at{};
        ASSERT_TRUE(frame->PlaceTextObject(c.anchor, text, &at));
        EXPECT_EQ(at.x, c.expected.x) << c.anchor;
        EXPECT_EQ(at.y, c.expected.y) << c.anchor;
        // The scale is still 2 after the later cases, so placing sets it and does not multiply it
        // into the previous one.
        EXPECT_DOUBLE_EQ(text->GetXScale(), 2.0);
    }
    POINT unused{};
    // Anchors just outside 1 to 9 are refused, and the caller must check the result before using
    // the point.
    EXPECT_FALSE(frame->PlaceTextObject(0, text, &unused));
    EXPECT_FALSE(frame->PlaceTextObject(10, text, &unused));
}
