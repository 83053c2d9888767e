// Words and letters of a paragraph: how runs are cut, what is counted, their bounds,
// their placement and drawing them one at a time.
#include "text_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_frame.h"
#include "text_test_support.h"

namespace {

// Lays out short paragraphs in a test font of known widths and checks the words and letters a
// frame cuts from them. A word is a list of segments, each naming a run, a first character and a
// length, because one word can cross runs. Words and letters must be built before they are read,
// bounded or placed, whereas the counts can be asked for beforehand. Expected positions come from
// 20-wide letters, a 10-wide space and a first run at x = 100.
struct Segment {
    int run;
    int first;
    int length;
};

class TextWords : public TextPage {
protected:
    // A paragraph of runs in "Test Sans" 40 high (letters 20 wide), side by side from x = 100.
    std::unique_ptr<CPDTextFrame> Paragraph(const std::vector<std::u16string>& runs, BYTE style = 0,
                                            DWORD bulletKey = kPDNoKey) {
        CPDTextFormatObject* format = AddFormat(40, style);
        std::vector<std::unique_ptr<CPDTextObject>> texts;
        SHORT x = 100;
        for (const std::u16string& run : runs) {
            texts.push_back(MakeText(format, run, x, 0));
            // Each run starts 20 units per character after the one before, counting spaces as 20
            // too: after "Hel" the next run starts at 100 + 3 * 20 = 160.
            x = static_cast<SHORT>(x + 20 * run.size());
        }
        return FrameOf(std::move(texts), bulletKey, bulletKey != kPDNoKey ? 1 : 0);
    }
    // Turns the frame's words into plain values that can be compared with a table, replacing each
    // segment's text pointer by its run number.
    static std::vector<std::vector<Segment>> Words(CPDTextFrame& frame) {
        std::vector<std::vector<Segment>> out;
        for (CPDTextWord* word : frame.GetWords()) {
            std::vector<Segment> segments;
            for (int i = 0; i < word->GetSegmentCount(); ++i) {
                const auto& texts = frame.GetTextObjects();
                // A text that is not one of the frame's runs would give the number of runs as its
                // index, which matches no expected segment.
                int run = static_cast<int>(std::find(texts.begin(), texts.end(), word->GetSegmentText(i)) -
                                           texts.begin());
                segments.push_back({run, word->GetSegmentFirst(i), word->GetSegmentLength(i)});
            }
            out.push_back(segments);
        }
        return out;
    }
};

// Kept in the same namespace as Segment, so that comparing the nested vectors finds it by
// argument-dependent lookup.
bool operator==(const Segment& a, const Segment& b) {
    return a.run == b.run && a.first == b.first && a.length == b.length;
}

}  // namespace

TEST_F(TextWords, RunsAreCutIntoWordsThatMaySpanRuns) {
    // The count has its own field because it need not equal the number of words built: a paragraph
    // of spaces counts 0 but builds one empty word.
    struct Case {
        const char* what;
        std::vector<std::u16string> runs;
        int count;
        std::vector<std::vector<Segment>> words;
    };
    // In "one  two" the space at index 3 ends the first word and the one at 4 is skipped, so the
    // second word starts at 5.
    const Case cases[] = {
        {"a word over two runs", {u"Hel", u"lo world"}, 2, {{{0, 0, 3}, {1, 0, 2}}, {{1, 3, 5}}}},
        {"a second space is skipped", {u"one  two"}, 2, {{{0, 0, 3}}, {{0, 5, 3}}}},
        {"a run opening with a space after a space opens an empty word",
         {u"ab ", u" cd"},
         2,
         {{{0, 0, 2}}, {{1, 0, 0}}, {{1, 1, 2}}}},
        {"tabs are word characters", {u"a\tb c"}, 2, {{{0, 0, 3}}, {{0, 4, 1}}}},
        {"a word ending a run that is not the last is counted where a later run closes it",
         {u"ab", u"cd"},
         1,
         {{{0, 0, 2}, {1, 0, 2}}}},
        {"only spaces", {u"   "}, 0, {{{0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        auto frame = Paragraph(c.runs);
        // Asked before BuildWords, so the count has to come from the runs and not from a finished
        // list.
        EXPECT_EQ(frame->GetWordCount(), c.count) << c.what;
        frame->BuildWords(nullptr);
        EXPECT_EQ(Words(*frame), c.words) << c.what;
        frame->BuildWords(nullptr);  // built once
        EXPECT_EQ(frame->GetWords().size(), c.words.size()) << c.what;
    }
}

TEST_F(TextWords, LettersAreTheCharactersOtherThanSpaces) {
    struct Case {
        std::vector<std::u16string> runs;
        // The index is the position within the run with spaces included: the "y" of " y" is at 1.
        std::vector<std::pair<int, int>> letters;  // run, index
    };
    const Case cases[] = {
        {{u"ab"}, {{0, 0}, {0, 1}}},
        {{u" a b "}, {{0, 1}, {0, 3}}},
        {{u"x", u" y"}, {{0, 0}, {1, 1}}},
    };
    for (const Case& c : cases) {
        auto frame = Paragraph(c.runs);
        EXPECT_EQ(frame->GetLetterCount(nullptr), static_cast<int>(c.letters.size()));
        frame->BuildLetters(nullptr);
        std::vector<std::pair<int, int>> got;
        for (CPDTextLetter* letter : frame->GetLetters()) {
            const auto& texts = frame->GetTextObjects();
            got.emplace_back(static_cast<int>(std::find(texts.begin(), texts.end(), letter->GetText()) - texts.begin()),
                             letter->GetIndex());
        }
        EXPECT_EQ(got, c.letters);
    }
}

TEST_F(TextWords, OnlyTheFirstWordAndLetterCarryTheBullet) {
    CPDTextFormatObject* format = AddFormat(40);
    // The bullet is a text object of its own on the page, and the frame finds it by the key
    // returned here.
    DWORD bulletKey = static_cast<DWORD>(m_page->AddObject(MakeText(format, u"*", 60, 0).release(),
                                                           kTestPageKind, false));
    auto frame = Paragraph({u"ab cd"}, 0, bulletKey);
    ASSERT_NE(frame->GetBulletTextObject(), nullptr);
    frame->BuildWords(nullptr);
    frame->BuildLetters(nullptr);
    ASSERT_EQ(frame->GetWords().size(), 2u);
    EXPECT_EQ(frame->GetWords()[0]->GetBullet(), frame->GetBulletTextObject());
    EXPECT_EQ(frame->GetWords()[1]->GetBullet(), nullptr);
    ASSERT_EQ(frame->GetLetters().size(), 4u);
    EXPECT_EQ(frame->GetLetters()[0]->GetBullet(), frame->GetBulletTextObject());
    EXPECT_EQ(frame->GetLetters()[1]->GetBullet(), nullptr);
    // The bullet (60..80) joins the first word's and the first letter's bounds.
    RECT r{};
    frame->GetWords()[0]->GetBounds(&r);
    // "ab" alone covers 100 to 140; joined with the bullet the rectangle starts at 60 and takes in
    // the gap from 80 to 100.
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 140);
    frame->GetLetters()[0]->GetBounds(&r);
    EXPECT_EQ(r.left, 60);
    EXPECT_EQ(r.right, 120);
}

TEST_F(TextWords, BoundsFollowTheMeasuredCharactersAndLeanForItalic) {
    auto frame = Paragraph({u"Hel", u"lo world"});
    frame->BuildWords(nullptr);
    frame->BuildLetters(nullptr);
    RECT r{};
    frame->GetWords()[0]->GetBounds(&r);
    // The word joins "Hel" at 100 to 160 with "lo" at 160 to 200.
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 50);
    // "world" follows "lo " and the test face's space is 10 wide.
    frame->GetWords()[1]->GetBounds(&r);
    EXPECT_EQ(r.left, 210);
    EXPECT_EQ(r.right, 310);
    // Widened by a thirty-second: 100 / 32 = 3 and 50 / 32 = 1.
    frame->GetWordBounds(&r, 1);
    EXPECT_EQ(r.left, 207);
    EXPECT_EQ(r.right, 313);
    EXPECT_EQ(r.top, -1);
    EXPECT_EQ(r.bottom, 51);
    frame->GetLetterBounds(&r, 3);  // the second run's "l", 20 wide: no widening
    EXPECT_EQ(r.left, 160);
    EXPECT_EQ(r.right, 180);
    // Index 2 is the first one past the two words. The rectangle still holds the previous result,
    // so zeros show that a bad index clears it.
    for (int index : {-1, 2, 1000}) {
        frame->GetWordBounds(&r, index);
        EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) << index;
    }
    frame->GetLetterBounds(&r, -1);
    EXPECT_TRUE(r.left == 0 && r.right == 0);

    auto italic = Paragraph({u"Hel", u"lo"}, kPDStyleItalic);
    italic->BuildWords(nullptr);
    italic->BuildLetters(nullptr);
    italic->GetWords()[0]->GetBounds(&r);
    // The first segment leans to 160 + 11; the second reaches 200 and leans the word by
    // another 50 x 0.239 = 11.
    EXPECT_EQ(r.left, 100);
    // The lean is cut to a whole number, 11.95 to 11, and the word's right edge takes it once:
    // 211, not 222.
    EXPECT_EQ(r.right, 200 + 11);
    italic->GetLetters()[0]->GetBounds(&r);
    EXPECT_EQ(r.right, 120 + 11);
}

TEST_F(TextWords, PlacementScalesAboutTheAnchorOfTheBounds) {
    auto frame = Paragraph({u"Hel", u"lo world"});
    frame->BuildWords(nullptr);
    frame->BuildLetters(nullptr);
    CPDTextWord* word = frame->GetWords()[0];  // bounds (100, 0)-(200, 50)
    // The offset (10, 5) moves the bounds to (110, 5)-(210, 55) before scaling, so the fixed point
    // is taken from the moved rectangle.
    word->SetPlacement(true, 1, 10, 5, 2.0f, 1.0f);
    struct Case {
        // Kind 1 holds the left edge at 110, 5 the right edge at 210 and 9 the centre at 160. The
        // moved segment start of 170 then goes to 230, 130 and 180.
        int anchor;
        bool placed;
        POINT at;
    };
    // The second segment starts at the second run's left, 160.
    const Case cases[] = {
        {1, true, {(170 - 110) * 2 + 110, 5}},
        {5, true, {(170 - 210) * 2 + 210, 5}},
        {9, true, {(170 - 160) * 2 + 160, 5}},
        {12, true, {(170 - 160) * 2 + 160, 5}},  // an unknown kind takes the centre
        {0, false, {}},
    };
    for (const Case& c : cases) {
        POINT at{};
        // Kind 0 refuses the placement, and the point is not checked in that case.
        EXPECT_EQ(word->PlaceSegment(c.anchor, 1, &at), c.placed) << c.anchor;
        if (c.placed) {
            EXPECT_EQ(at.x, c.at.x) << c.anchor;
            EXPECT_EQ(at.y, c.at.y) << c.anchor;
        }
    }
    // The scale ends up on the run's own text object, not just in the returned point.
    EXPECT_EQ(frame->GetTextObjects()[1]->GetXScale(), 2.0);
    POINT at{};
    EXPECT_FALSE(word->PlaceSegment(1, 5, &at));  // no such segment

    // The letter "w" (index 3 of the second run) is pushed past the three characters before it.
    CPDTextLetter* w = frame->GetLetters()[5];
    ASSERT_EQ(w->GetIndex(), 3);
    w->SetPlacement(true, 1, 0, 0, 1.0f, 1.0f);
    ASSERT_TRUE(w->Place(1, w->GetText(), &at));
    // The run starts at 160, and "l", "o" and the space before the letter add 20 + 20 + 10.
    EXPECT_EQ(at.x, 160 + 50);
    EXPECT_EQ(at.y, 0);

    // A negative index places every word; an index past the end none.
    frame->SetWordPlacement(-1, true, 9, 7, 0, 1.0f, 1.0f);
    ASSERT_TRUE(frame->GetWords()[1]->PlaceSegment(9, 0, &at));
    // "world" begins at character 3 of its run, 50 past 160, and the new offset adds 7.
    EXPECT_EQ(at.x, 160 + 50 + 7);
    frame->SetWordPlacement(2, true, 9, 1000, 0, 1.0f, 1.0f);
    ASSERT_TRUE(frame->GetWords()[1]->PlaceSegment(9, 0, &at));
    // Had index 2 reached a word, the offset of 1000 would show here; the earlier 7 is still in
    // force.
    EXPECT_EQ(at.x, 160 + 50 + 7);
}
