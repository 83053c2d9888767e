// Animation targets of a composite: what the whole object, its shapes and its text each
// receive; the text body's counting; a paragraph's split into words or letters and its
// colours.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../objects/composite_object.h"
#include "../../objects/line_format.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/text_test_support.h"
#include "../../objects/text_anim_item.h"
#include "../../objects/text_frame_item.h"
#include "memory.h"

namespace {

// Builds a target the way the tests address one. A negative index names a part of the object: -1
// the whole, -2 its shapes, -3 its text, and -4 is used as an index that matches no part. An index
// from 0 up is a paragraph of the text. An item of -1 means the paragraph itself; otherwise it
// picks one word or letter of the split paragraph.
CPDAnimTarget TargetOf(int index, CPDCompositeObject* object = nullptr, int item = -1, int first = -1, int last = -1) {
    CPDAnimTarget t;
    t.index = index;
    t.itemIndex = item;
    t.firstLetter = first;
    t.lastLetter = last;
    t.object = object;
    return t;
}

// Calls GetStringObject before GetText and takes the length from the record's count, so no
// terminator is relied on. A null text pointer reads as an empty string.
std::u16string TextOf(CPDTextObject* text) {
    text->GetStringObject(nullptr);
    const auto* chars = static_cast<const char16_t*>(text->GetText());
    return chars ? std::u16string(chars, text->GetRecord().count) : std::u16string();
}

// Supplies the scene for the tests. Shapes, text bodies, texts and line formats are handed to
// m_page through AddObject, while paragraphs belong to m_frames, and the pointers the helpers
// return are borrowed from those two.
class AnimTargets : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        m_format = AddFormat(40);
    }
    void TearDown() override {
        // The frames are attached to a body and to the page, so they are destroyed before the base
        // fixture tears down.
        m_frames.clear();
        TextPage::TearDown();
    }

    // A plain rectangle on the page, with a text body of its own when asked.
    CPDPlainAutoShape* AddShape(SHORT x, SHORT y, SHORT w, SHORT h, bool withText, DWORD lineKey = kPDNoKey) {
        auto* shape = new CPDPlainAutoShape();
        shape->SetDocument(&m_doc);
        // Position and size each travel as one DWORD, with x or width in the low word and y or
        // height in the high word.
        shape->SetPosition(static_cast<DWORD>(MAKELONG(x, y)));
        shape->SetSize(static_cast<DWORD>(MAKELONG(w, h)));
        shape->SetLineKey(lineKey);
        m_page->AddObject(shape, kTestPageKind, false);
        if (withText) {
            auto* body = new CPDTextBody();
            body->SetDocument(&m_doc);
            // AddObject returns the key under which the page holds the body. The shape stores that
            // key, and the GetTextBody call that follows looks it up on the page.
            shape->SetTextKey(static_cast<DWORD>(m_page->AddObject(body, kTestPageKind, false)));
            shape->GetTextBody(m_page);
        }
        if (lineKey != kPDNoKey) {
            // Looks the line up by its key now, because the scaling test later calls GetLine
            // without a page.
            shape->GetLine(m_page);
        }
        return shape;
    }
    void Place(SHORT x, SHORT y, SHORT w, SHORT h, std::vector<CPDShape*> children) {
        Place(m_composite, x, y, w, h, std::move(children));
    }
    // Sets up a composite in a fixed order: placement, children, then SaveOriginalPlacement. The
    // saved placement is what later moves and scales are measured from, so it has to be taken once
    // the position and size are final.
    static void Place(CPDCompositeObject& composite, SHORT x, SHORT y, SHORT w, SHORT h,
                      std::vector<CPDShape*> children) {
        CPDCompositePlacement p;
        p.x = x;
        p.y = y;
        p.width = w;
        p.height = h;
        // Has to agree with the number of children added below, since the text queries depend on
        // whether the composite has one child. A test that adds a child afterwards raises this
        // count itself.
        p.storedChildCount = static_cast<BYTE>(children.size());
        composite.SetPlacement(p);
        for (CPDShape* child : children) {
            CPDCompositeChild entry;
            entry.object = child;
            composite.AddChild(&entry);
        }
        composite.SaveOriginalPlacement();
    }
    // A paragraph of the body holding the texts, each at its own place.
    CPDTextFrame* Paragraph(CPDTextBody* body, std::vector<std::pair<std::u16string, SHORT>> runs,
                            DWORD bulletKey = kPDNoKey, BYTE bulletKind = 0, DWORD pictureKey = kPDNoKey) {
        // Each run becomes a text object on the page plus a record of its start, its length and
        // its key. For "ab" followed by "cd", the records start at 0 and 2, both with length 2,
        // and the paragraph's string is "abcd".
        std::vector<PDTextRunRecord> records;
        std::u16string all;
        for (auto& [text, x] : runs) {
            auto object = MakeText(m_format, text, x, 0);
            const DWORD count = static_cast<DWORD>(text.size());
            all += text;
            const DWORD key = static_cast<DWORD>(m_page->AddObject(object.release(), kTestPageKind, false));
            // The run is already appended to the string here, so its start is the new total less
            // its own length: for "cd" after "ab", 4 - 2 = 2.
            records.push_back({static_cast<DWORD>(all.size()) - count, count, 0, key});
        }
        auto frame = std::make_unique<CPDTextFrame>();
        frame->SetDocument(&m_doc);
        CPDTextFrameInfo info;
        info.bulletKind = bulletKind;
        info.bulletTextKey = bulletKey;
        info.pictureBulletKey = pictureKey;
        info.textLength = static_cast<DWORD>(all.size());
        frame->SetFrameInfo(info);
        // The last argument is a size in bytes, and a UTF-16 unit takes two, so four characters
        // give 8.
        frame->SetItems(records.data(), static_cast<int>(records.size()), CopyText(all), info.textLength * 2);
        frame->AttachToBody(body, m_page);
        // The vector owns the frame through a unique_ptr. When it grows, the pointers move but the
        // frames don't, so a frame returned earlier stays valid until m_frames is cleared.
        m_frames.push_back(std::move(frame));
        return m_frames.back().get();
    }
    POINTS At(CPDShape* shape) const { return *shape->GetPosition(); }

    CPDTextFormatObject* m_format = nullptr;
    CPDCompositeObject m_composite;
    std::vector<std::unique_ptr<CPDTextFrame>> m_frames;
};

// MoveTargetTo turns an absolute destination into an offset from the composite's original
// position: from (100, 50) to (150, 80) is (50, 30). Measured from the first child at (120, 60) it
// would be (30, 20), and the second child at (300, 200) would land elsewhere.
TEST_F(AnimTargets, MoveToMeasuresFromTheCompositesOwnOriginalPosition) {
    struct Case {
        const char* name;
        // The value -10 isn't passed on as an index. It marks the case that calls MoveTargetTo
        // with a null target, which has to act like the whole object.
        int index;
        bool compositeMoves;
        bool shapesMove;
        bool textMoves;
    };
    const Case cases[] = {
        {"no target", -10, true, true, true},
        {"whole", -1, true, true, true},
        {"shapes", -2, true, true, false},
        {"text", -3, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh composite for each case, so that no position or offset carries over from the
        // case before.
        CPDCompositeObject composite;
        CPDPlainAutoShape* first = AddShape(120, 60, 40, 20, true);
        CPDPlainAutoShape* second = AddShape(300, 200, 10, 10, false);
        CPDTextBody* body = first->GetTextBody(m_page);
        Paragraph(body, {{u"ab", 130}});
        Place(composite, 100, 50, 200, 100, {first, second});
        const CPDAnimTarget target = TargetOf(c.index, &composite);
        composite.MoveTargetTo(150, 80, c.index == -10 ? nullptr : &target);
        const CPDCompositePlacement* p = composite.GetPlacement();
        EXPECT_EQ(p->x, c.compositeMoves ? 150 : 100);
        EXPECT_EQ(p->y, c.compositeMoves ? 80 : 50);
        // Every child moves by the same (50, 30), wherever the first child lies.
        EXPECT_EQ(At(first).x, c.shapesMove ? 170 : 120);
        EXPECT_EQ(At(first).y, c.shapesMove ? 90 : 60);
        EXPECT_EQ(At(second).x, c.shapesMove ? 350 : 300);
        EXPECT_EQ(At(second).y, c.shapesMove ? 230 : 200);
        const CPDAnimTarget text = TargetOf(-3);
        // The text reports the composite's place, (100, 50), and not that of its shape at (120,
        // 60). It moves for the whole object and for the text target, but stays put when the
        // shapes alone are moved.
        EXPECT_EQ(body->GetTargetPosition(&text).x, c.textMoves ? 150 : 100);
        EXPECT_EQ(body->GetTargetPosition(&text).y, c.textMoves ? 80 : 50);
        // Drops this case's paragraph before the next case builds its own shapes and body.
        m_frames.clear();
    }
}

// The placement starts at (100, 50) with size 200 by 100, so its centre is (200, 100). Halved to
// 100 by 50 about that centre, its corner comes to (200 - 50, 100 - 25) = (150, 75).
TEST_F(AnimTargets, ShapesTargetScalesAboutTheCentreAndTextTargetLeavesThePlacement) {
    CPDPlainAutoShape* shape = AddShape(100, 50, 200, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    Paragraph(body, {{u"ab", 110}});
    Place(100, 50, 200, 100, {shape});
    const CPDAnimTarget shapes = TargetOf(-2, &m_composite);
    const CPDAnimTarget text = TargetOf(-3, &m_composite);
    m_composite.ScaleTargetBy(0.5f, 0.5f, &shapes);
    // This pointer looks at the live placement, so the checks further down see the effect of the
    // later calls without fetching it again.
    const CPDCompositePlacement* p = m_composite.GetPlacement();
    EXPECT_EQ(p->width, 100);
    EXPECT_EQ(p->height, 50);
    EXPECT_EQ(p->x, 150);
    EXPECT_EQ(p->y, 75);
    EXPECT_EQ(shape->GetSize()->x, 100);
    EXPECT_EQ(body->GetTargetSize(&text).x, 200);  // the text is left alone
    m_composite.ScaleTargetBy(2.0f, 2.0f, &text);
    EXPECT_EQ(p->width, 100);  // the placement is left alone
    EXPECT_EQ(p->x, 150);
    // The text still had its full 200 by 100, because the shapes target didn't touch it, so
    // doubling gives 400 by 200 and not the 200 by 100 of a halved text.
    EXPECT_EQ(body->GetTargetSize(&text).x, 400);
    EXPECT_EQ(body->GetTargetSize(&text).y, 200);
    // A turn by whole turns leaves the position where the scale put it.
    m_composite.RotateTargetBy(3600, &shapes);
    EXPECT_EQ(p->x, 150);
    // The angle is stored as it was added up and isn't reduced to 0 after a full turn.
    EXPECT_EQ(p->angle, 3600);
}

// ScaleTargetTo divides the wanted size by the saved one to get its factors. The composite is
// placed with size 0 by 0, so each divisor is taken as 1 and the factors equal the wanted width
// and height.
TEST_F(AnimTargets, ScaleToOverASavedSizeOfNothingDividesByOne) {
    auto* line = new CPDLineFormat();
    BYTE record[kPDLineRecordSize] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
    // The line's width is what makes the factors visible: 10 times sqrt(3 * 12) = 10 * 6 = 60.
    PDSetU16(record, kPDLineWidth, 10);
    line->SetRecord(record);
    line->SetDocument(&m_doc);
    const DWORD lineKey = static_cast<DWORD>(m_page->AddObject(line, kTestPageKind, false));
    CPDPlainAutoShape* shape = AddShape(10, 10, 40, 40, false, lineKey);
    Place(10, 10, 0, 0, {shape});
    const CPDAnimTarget shapes = TargetOf(-2, &m_composite);
    // Factors 3 and 12 scale the line by sqrt(36).
    m_composite.ScaleTargetTo(3, 12, &shapes);
    EXPECT_EQ(shape->GetLine()->GetWidth(), 60);
    // Factors of 0 follow. The placement takes the size 0, and the line's width must not come out
    // as 0xFFFF.
    m_composite.ScaleTargetTo(0, 0, &shapes);
    EXPECT_EQ(m_composite.GetPlacement()->width, 0);
    EXPECT_NE(shape->GetLine()->GetWidth(), 0xFFFF);
}

// Opacity, skew, visibility and mask are kept apart for the whole object, its shapes and its text.
// Setting one part must leave the others as they were, and an index that names no part gets
// neutral answers.
TEST_F(AnimTargets, StateOperationsReachTheirPart) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 100, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    Paragraph(body, {{u"ab", 10}});
    Place(0, 0, 100, 100, {shape});
    const CPDAnimTarget whole = TargetOf(-1, &m_composite);
    const CPDAnimTarget shapes = TargetOf(-2, &m_composite);
    const CPDAnimTarget text = TargetOf(-3, &m_composite);
    const CPDAnimTarget nothing = TargetOf(-4, &m_composite);
    m_composite.SetTargetOpacity(0.5f, &whole);
    EXPECT_EQ(m_composite.GetTargetOpacity(nullptr), 0.5f);  // no target is the whole object
    EXPECT_TRUE(m_composite.TestTargetEffectFlag(kPDAnimFaded, nullptr));
    // Fading the whole object is recorded on the composite alone; the child's own factor changes
    // just for the shapes target.
    EXPECT_EQ(shape->GetEffectFactor(), 1.0f);
    // Full opacity clears the faded flag again, as a skew of 0 by 0 clears the skewed flag below.
    m_composite.SetTargetOpacity(1.0f, nullptr);
    EXPECT_FALSE(m_composite.TestTargetEffectFlag(kPDAnimFaded, &whole));
    m_composite.SetTargetOpacity(0.25f, &shapes);
    EXPECT_EQ(shape->GetEffectFactor(), 0.25f);
    m_composite.SetTargetOpacity(0.75f, &text);
    EXPECT_EQ(body->GetTargetOpacity(&text), 0.75f);
    EXPECT_EQ(m_composite.GetTargetOpacity(&text), 0.75f);
    EXPECT_EQ(m_composite.GetTargetOpacity(&whole), 1.0f);
    m_composite.SetTargetSkew(300, 0, &whole);
    EXPECT_TRUE(m_composite.TestTargetEffectFlag(kPDAnimSkewed, &whole));
    m_composite.SetTargetSkew(0, 0, &whole);
    EXPECT_FALSE(m_composite.TestTargetEffectFlag(kPDAnimSkewed, &whole));
    EXPECT_EQ(m_composite.GetTargetSkew(&nothing), nullptr);
    EXPECT_EQ(m_composite.GetTargetOpacity(&nothing), 1.0f);
    // Zeroed first, so the three values checked can only have been written by the call, which
    // gives a fixed default colour when the target matches no part.
    BYTE key[3] = {};
    m_composite.GetTargetKeyColor(key, nullptr, &nothing);
    EXPECT_EQ(key[0], 41);
    EXPECT_EQ(key[1], 247);
    EXPECT_EQ(key[2], 57);
    m_composite.SetTargetVisible(false, &text);
    // The text's visibility is separate from that of the shape that carries it, so hiding the text
    // leaves the shape showing.
    EXPECT_TRUE(shape->IsVisible());
    EXPECT_FALSE(m_composite.IsTargetVisible(&text));
    EXPECT_TRUE(m_composite.IsTargetVisible(&shapes));
    m_composite.SetTargetVisible(false, &shapes);
    EXPECT_FALSE(shape->IsVisible());

    // A mask handed over replaces the one held, which is freed (the leak check sees it).
    auto* firstBits = static_cast<BYTE*>(PDAlloc(8));
    // Both buffers pass to the composite with SetTargetMask, so the test must not free them
    // itself.
    auto* secondBits = static_cast<BYTE*>(PDAlloc(8));
    m_composite.SetTargetMask(PDAnimMask{8, 2, kPDMaskInverted, firstBits}, &whole);
    m_composite.SetTargetMask(PDAnimMask{8, 2, 0, secondBits}, &whole);
    // Receives the mask's fields along with a pointer to bits the composite still owns. It is for
    // looking at, not for freeing, and the bits are gone after FreeTargetMask.
    PDAnimMask held;
    m_composite.GetTargetMask(&held, &whole);
    EXPECT_EQ(held.bits, secondBits);
    m_composite.FreeTargetMask(&whole);
    m_composite.GetTargetMask(&held, &whole);
    EXPECT_EQ(held.bits, nullptr);
    EXPECT_EQ(held.width, 0);

    // With no child to ask, the shapes target falls back to opacity 1 and transparency 100.
    CPDCompositeObject empty;
    EXPECT_EQ(empty.GetTargetOpacity(&shapes), 1.0f);
    EXPECT_EQ(empty.GetTargetTransparency(0, &shapes), 100);
}

TEST_F(AnimTargets, OneChildColoursAreRefusedForManyChildrenAndSayNothingCame) {
    CPDPlainAutoShape* a = AddShape(0, 0, 10, 10, false);
    CPDPlainAutoShape* b = AddShape(20, 0, 10, 10, false);
    Place(0, 0, 30, 10, {a, b});
    // Starts at 7 so that the 0 below proves the count is written even when no array is returned.
    int count = 7;
    EXPECT_EQ(m_composite.GetTargetColors(&count, 0x401, nullptr), nullptr);
    EXPECT_EQ(count, 0);
}

// The paragraphs hold 2, 0 and 4 words. Finding one subtracts the word count of each paragraph
// passed: word 5 less the first 2 leaves 3, and the empty paragraph takes nothing off, so it is
// word 3 of paragraph 2. Word 6 lies past the end and gives -1.
TEST_F(AnimTargets, WordsAndLettersOfTheWholeTextMapToParagraphs) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 3, 3, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    Paragraph(body, {{u"ab cd", 0}});
    Paragraph(body, {{u"", 0}});
    Paragraph(body, {{u"w x y z", 0}});
    Place(0, 0, 3, 3, {shape});
    struct Case {
        int word;
        int paragraph;
        int inside;
    };
    const Case cases[] = {{1, 0, 1}, {2, 2, 0}, {5, 2, 3}, {6, -1, 6}};
    for (const Case& c : cases) {
        // FindParagraphOfWord rewrites its argument to the index inside the paragraph, so it is
        // given a copy. For a word past the end the value stays as it was.
        int word = c.word;
        EXPECT_EQ(m_composite.FindParagraphOfWord(&word), c.paragraph) << c.word;
        EXPECT_EQ(word, c.inside) << c.word;
    }
    // Spaces don't count as letters. The first paragraph has 4, so letter 5 is 5 - 4 = 1, the "x"
    // of the third.
    int letter = 5;  // a b c d | w x y z
    EXPECT_EQ(body->FindParagraphOfLetter(&letter), 2);
    EXPECT_EQ(letter, 1);
    int first = -1;
    int last = -1;
    // The word is counted over the whole text, but the letter range is counted within its own
    // paragraph: word 1 is "cd", letters 2 to 3.
    body->GetWordLetterRange(1, &first, &last);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 3);
    body->GetWordLetterRange(5, &first, &last);  // "z", letter 3 of its paragraph
    EXPECT_EQ(first, 3);
    EXPECT_EQ(last, 3);
    EXPECT_EQ(m_composite.GetTextWordCount(), 6);
    // Plus a half, truncated: 1.5 becomes 2.
    const CPDAnimTarget text = TargetOf(-3);
    body->ScaleTargetBy(0.5f, 0.5f, &text);
    EXPECT_EQ(body->GetTargetSize(&text).x, 2);
    EXPECT_EQ(body->GetTargetSize(&text).y, 2);
    // Two children make the text counts neutral.
    CPDPlainAutoShape* other = AddShape(0, 0, 3, 3, false);
    CPDCompositeChild entry;
    entry.object = other;
    m_composite.AddChild(&entry);
    // AddChild is paired with the stored count here, as in Place, so that both say two children.
    m_composite.SetStoredChildCount(2);
    int word = 1;
    EXPECT_EQ(m_composite.FindParagraphOfWord(&word), -1);
    EXPECT_EQ(m_composite.GetTextWordCount(), 0);
}

// The second argument of SplitTextItems picks the unit: 2 for words, 1 for letters. The same call
// is made through the composite and directly on the body.
TEST_F(AnimTargets, ParagraphsSplitIntoWordsOrLetters) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 300, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    CPDTextFrame* words = Paragraph(body, {{u"Hello  world", 0}});
    CPDTextFrame* letters = Paragraph(body, {{u"Hello  world", 0}});
    CPDTextFrame* empty = Paragraph(body, {{u"", 0}});
    CPDTextFrame* joined = Paragraph(body, {{u"ab", 0}, {u"cd e", 40}});
    Place(0, 0, 300, 100, {shape});
    m_composite.SplitTextItems(0, 2);
    m_composite.SplitTextItems(1, 1);
    body->SplitTextItems(2, 2);
    body->SplitTextItems(3, 2);
    ASSERT_EQ(words->GetItems().size(), 2u);
    EXPECT_EQ(TextOf(words->GetItems()[0]->GetTextObjects()[0]), u"Hello");
    // The spaces between words go to the item that follows them, so joining the items gives the
    // paragraph back in full.
    EXPECT_EQ(TextOf(words->GetItems()[1]->GetTextObjects()[0]), u"  world");
    // "Hello  world" has 12 characters, two of them spaces. The spaces join the letter after them,
    // which leaves 10 items, with "  w" as item 5.
    ASSERT_EQ(letters->GetItems().size(), 10u);
    EXPECT_EQ(TextOf(letters->GetItems()[0]->GetTextObjects()[0]), u"H");
    EXPECT_EQ(TextOf(letters->GetItems()[5]->GetTextObjects()[0]), u"  w");
    EXPECT_EQ(TextOf(letters->GetItems()[9]->GetTextObjects()[0]), u"d");
    // An empty paragraph still gets one item with one empty text, so a target on item 0 has
    // something to act on.
    ASSERT_EQ(empty->GetItems().size(), 1u);
    ASSERT_EQ(empty->GetItems()[0]->GetTextObjects().size(), 1u);
    EXPECT_EQ(TextOf(empty->GetItems()[0]->GetTextObjects()[0]), u"");
    // A word over two text objects stays one item of two fragments.
    ASSERT_EQ(joined->GetItems().size(), 2u);
    ASSERT_EQ(joined->GetItems()[0]->GetTextObjects().size(), 2u);
    EXPECT_EQ(TextOf(joined->GetItems()[0]->GetTextObjects()[1]), u"cd");
    EXPECT_EQ(TextOf(joined->GetItems()[1]->GetTextObjects()[0]), u" e");
    // A second split is ignored while items exist.
    body->SplitTextItems(0, 1);
    EXPECT_EQ(words->GetItems().size(), 2u);
    // The word's fragment stands where its characters stood.
    EXPECT_EQ(words->GetItems()[1]->GetTextObjects()[0]->GetRecord().x, 100);
}

TEST_F(AnimTargets, ParagraphColoursTakeBulletThenTextsFromTheRunningPosition) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 300, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    const DWORD bulletKey = static_cast<DWORD>(m_page->AddObject(MakeText(m_format, u"*", 0, 0).release(),
                                                                  kTestPageKind, false));
    // The first run starts at 40 and the second at 100. Bullet kind 1 with a text key gives a text
    // bullet, which is what the cast to CPDTextObjectAdapter below depends on.
    CPDTextFrame* frame = Paragraph(body, {{u"ab", 40}, {u"cd", 100}}, bulletKey, 1);
    Place(0, 0, 300, 100, {shape});
    ASSERT_NE(frame->GetListBulletAdapter(), nullptr);
    auto* bullet = static_cast<CPDTextObjectAdapter*>(frame->GetListBulletAdapter())->GetText();
    const BYTE colors[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    int used = -1;
    // Colours are three bytes per entry. They are handed out in the order bullet, first text,
    // second text, and used reports how many entries were taken so that a caller can go on from
    // there.
    frame->SetTargetColors(colors, 3, &used, 0x30, nullptr);
    EXPECT_EQ(used, 3);
    EXPECT_EQ(bullet->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(frame->GetTextObjects()[0]->GetColor(), RGB(4, 5, 6));
    EXPECT_EQ(frame->GetTextObjects()[1]->GetColor(), RGB(7, 8, 9));
    int count = 0;
    // The array comes back with count entries of three bytes, here 9 bytes, and the caller has to
    // release it with PDFree.
    BYTE* back = frame->GetTargetColors(&count, 0x30, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<BYTE>(back, back + 9), std::vector<BYTE>(colors, colors + 9));
    PDFree(back);
    // A single entry colours every part and reports 0 used, since the running position doesn't
    // advance.
    frame->SetTargetColors(colors + 6, 1, &used, 0x30, nullptr);
    EXPECT_EQ(used, 0);
    EXPECT_EQ(bullet->GetColor(), RGB(7, 8, 9));
    EXPECT_EQ(frame->GetTextObjects()[0]->GetColor(), RGB(7, 8, 9));
    // Two entries for three parts: the second text is not read past the array.
    frame->SetTargetColors(colors, 2, &used, 0x30, nullptr);
    EXPECT_EQ(used, 2);
    // Still the colour from the single-entry call: the bullet and the first text took the two
    // entries, so nothing was left for this one.
    EXPECT_EQ(frame->GetTextObjects()[1]->GetColor(), RGB(7, 8, 9));
    // The composite walks its one child's text with the same running position.
    const BYTE two[] = {10, 11, 12, 13, 14, 15};
    // With 0x10 in place of 0x30 the bullet takes no entry, so the first colour goes to the first
    // text.
    m_composite.SetTargetColors(two, 2, 0x10, nullptr);
    EXPECT_EQ(frame->GetTextObjects()[0]->GetColor(), RGB(10, 11, 12));
    EXPECT_EQ(frame->GetTextObjects()[1]->GetColor(), RGB(13, 14, 15));
}

TEST_F(AnimTargets, APictureBulletTakesNoColour) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 300, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    auto* picture = new CPDPictureShape();
    picture->SetDocument(&m_doc);
    picture->SetSize(static_cast<DWORD>(MAKELONG(30, 30)));
    const DWORD pictureKey = static_cast<DWORD>(m_page->AddObject(picture, kTestPageKind, false));
    // Bullet kind 3 with a picture key makes the bullet a shape. It takes no entry from the array,
    // so the first colour goes to the first text and reading back gives 2 entries, not 3.
    CPDTextFrame* frame = Paragraph(body, {{u"ab", 40}, {u"cd", 100}}, kPDNoKey, 3, pictureKey);
    Place(0, 0, 300, 100, {shape});
    ASSERT_NE(frame->GetListBulletAdapter(), nullptr);
    ASSERT_TRUE(frame->GetListBulletAdapter()->IsShape());
    const BYTE colors[] = {1, 2, 3, 4, 5, 6};
    int used = 0;
    frame->SetTargetColors(colors, 2, &used, 0x30, nullptr);
    EXPECT_EQ(used, 2);
    EXPECT_EQ(frame->GetTextObjects()[0]->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(frame->GetTextObjects()[1]->GetColor(), RGB(4, 5, 6));
    int count = 0;
    BYTE* back = frame->GetTargetColors(&count, 0x30, nullptr);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(std::vector<BYTE>(back, back + 6), std::vector<BYTE>(colors, colors + 6));
    PDFree(back);
}

// The shape lies at (0, 0) but the composite at (20, 30), which tells the two origins apart: a
// move by (5, 7) puts the word at (25, 37).
TEST_F(AnimTargets, ItemTargetsMoveOneWordFromTheCompositesOriginalPlace) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 300, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    CPDTextFrame* frame = Paragraph(body, {{u"ab cd", 0}});
    Place(20, 30, 300, 100, {shape});
    body->SplitTextItems(0, 2);
    ASSERT_EQ(frame->GetItems().size(), 2u);
    // Paragraph 0, item 1, letters 2 to 3, which is the word "cd".
    const CPDAnimTarget second = TargetOf(0, &m_composite, 1, 2, 3);
    m_composite.MoveTargetBy(5, 7, &second);
    EXPECT_EQ(frame->GetItems()[1]->GetPosition(nullptr).x, 25);
    EXPECT_EQ(frame->GetItems()[1]->GetPosition(nullptr).y, 37);
    EXPECT_EQ(body->GetTargetPosition(&second).x, 25);
    const CPDAnimTarget paragraph = TargetOf(0, &m_composite);
    EXPECT_EQ(body->GetTargetPosition(&paragraph).x, 20);  // the paragraph stayed
    m_composite.SetTargetOpacity(0.5f, &second);
    EXPECT_EQ(frame->GetItems()[1]->GetOpacity(nullptr), 0.5f);
    EXPECT_EQ(frame->GetItems()[0]->GetOpacity(nullptr), 1.0f);
    EXPECT_EQ(frame->GetTargetOpacity(&paragraph), 1.0f);
    // Paragraph 0 has two items, so item 5 doesn't exist. Its opacity reads as the neutral 1, and
    // its position falls back to the paragraph's.
    const CPDAnimTarget outside = TargetOf(0, &m_composite, 5, 0, 0);
    EXPECT_EQ(body->GetTargetOpacity(&outside), 1.0f);
    EXPECT_EQ(body->GetTargetPosition(&outside).x, 20);  // the paragraph's own
}

TEST_F(AnimTargets, FontKeysSizesAndStylesReachBulletParagraphAndItems) {
    CPDPlainAutoShape* shape = AddShape(0, 0, 300, 100, true);
    CPDTextBody* body = shape->GetTextBody(m_page);
    const DWORD bulletKey = static_cast<DWORD>(m_page->AddObject(MakeText(m_format, u"*", 0, 0).release(),
                                                                  kTestPageKind, false));
    CPDTextFrame* frame = Paragraph(body, {{u"ab", 40}, {u"cd", 100}}, bulletKey, 1);
    CPDTextFrame* plain = Paragraph(body, {{u"xy z", 0}});
    Place(0, 0, 300, 100, {shape});
    CPDTextObject* bullet = frame->GetBulletTextObject();
    ASSERT_NE(bullet, nullptr);
    const CPDAnimTarget first = TargetOf(0, &m_composite);
    const DWORD keys[] = {501, 502, 503};
    // The flag false means all parts, so the three keys go to the bullet, the first text and the
    // second text. With true, as in the second read below, the bullet alone answers.
    m_composite.SetTargetFontKeys(keys, 3, false, &first);
    EXPECT_EQ(bullet->GetFontKey(), 501u);
    EXPECT_EQ(frame->GetTextObjects()[0]->GetFontKey(), 502u);
    EXPECT_EQ(frame->GetTextObjects()[1]->GetFontKey(), 503u);
    int count = 0;
    DWORD* back = m_composite.GetTargetFontKeys(&count, false, &first);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::vector<DWORD>(back, back + 3), std::vector<DWORD>(keys, keys + 3));
    PDFree(back);
    back = m_composite.GetTargetFontKeys(&count, true, &first);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(back[0], 501u);
    PDFree(back);
    // The whole text walks both paragraphs with one running position.
    const SHORT sizes[] = {30, 32, 34, 36};
    int used = 0;
    // The first paragraph takes three sizes, 30 for its bullet and 32 and 34 for its texts, and
    // the second has no bullet and one text, which takes 36.
    body->SetTargetFontSizes(sizes, 4, &used, nullptr);
    EXPECT_EQ(used, 4);
    SHORT* heights = body->GetTargetFontSizes(&count, nullptr);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<SHORT>(heights, heights + 4), std::vector<SHORT>(sizes, sizes + 4));
    PDFree(heights);
    // The bullet keeps bit 8 of the style.
    m_composite.SetTargetStyleFlags(0x09, 0x09, &first);
    EXPECT_EQ(bullet->GetStyleFlags(0xFF), 0x01);
    EXPECT_EQ(frame->GetTextObjects()[1]->GetStyleFlags(0xFF), 0x09);
    EXPECT_EQ(m_composite.GetTargetStyleFlags(0xFF, &first), 0x01);  // the bullet answers
    BYTE record[20];
    // Filled with a non-zero pattern so that the check proves all 20 bytes are written as zero.
    std::memset(record, 0xAA, sizeof record);
    m_composite.GetTargetTextRecord(record, 0, &first);
    EXPECT_EQ(std::vector<BYTE>(record, record + 20), std::vector<BYTE>(20, 0));

    // Items: the first fragment answers; bullet-only keys change nothing.
    body->SplitTextItems(1, 2);
    ASSERT_EQ(plain->GetItems().size(), 2u);
    // The paragraph "xy z" splits into "xy" and " z", and this is the second.
    CPDTextFrameItem* word = plain->GetItems()[1];
    const DWORD two[] = {601, 602};
    // An item has no bullet of its own, so writing for the bullet alone uses no key. Reading with
    // the same flag, further down, still returns the first fragment's key.
    word->SetFontKeys(two, 2, &used, true, nullptr);
    EXPECT_EQ(used, 0);
    EXPECT_NE(word->GetTextObjects()[0]->GetFontKey(), 601u);
    const CPDAnimTarget item = TargetOf(1, &m_composite, 1, 2, 2);
    body->SetTargetFontKeys(two, 1, &used, false, &item);
    EXPECT_EQ(word->GetTextObjects()[0]->GetFontKey(), 601u);
    back = word->GetFontKeys(&count, true, nullptr);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(back[0], 601u);
    PDFree(back);
    // An item with no fragments: reading gives a null array, a count of 0 and style 0. The count
    // is preset to 5 to show that the call resets it.
    CPDTextFrameItem bare(plain);
    count = 5;
    EXPECT_EQ(bare.GetFontKeys(&count, false, nullptr), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bare.GetStyleFlags(0xFF, nullptr), 0);
}

// A child counts as visible content when it is shown and has something to see. A plain rectangle
// adds nothing by itself, so its text decides; an ellipse counts even with its text hidden, until
// the shape itself is hidden.
TEST_F(AnimTargets, VisibleContentAndGreyingGoThroughEveryChild) {
    EXPECT_FALSE(m_composite.HasVisibleContent());  // no children
    CPDPlainAutoShape* box = AddShape(0, 0, 100, 100, true);
    BYTE rectangle = 1;
    box->SetShapeType(&rectangle);
    CPDTextBody* body = box->GetTextBody(m_page);
    CPDTextFrame* frame = Paragraph(body, {{u"ab", 10}});
    Place(0, 0, 100, 100, {box});
    // An empty rectangle counts by its text alone.
    EXPECT_TRUE(m_composite.HasVisibleContent());
    const CPDAnimTarget text = TargetOf(-3, &m_composite);
    m_composite.SetTargetVisible(false, &text);
    EXPECT_FALSE(m_composite.HasVisibleContent());
    BYTE ellipse = 2;
    box->SetShapeType(&ellipse);
    EXPECT_TRUE(m_composite.HasVisibleContent());
    box->SetVisible(false);
    EXPECT_FALSE(m_composite.HasVisibleContent());
    EXPECT_TRUE(m_composite.HasAnimatedChildren() == m_composite.HasVisibleContent());

    CPDTextObject* run = frame->GetTextObjects()[0];
    run->SetColor(RGB(200, 0, 0));
    // The argument false greys the children and true restores them. SetColor above changed just
    // the current colour, not the stored one, which is why restoring ends at black and not at
    // (200, 0, 0).
    m_composite.ForwardToChildren(false);
    const DWORD grey = run->GetColor();
    EXPECT_NE(grey, static_cast<DWORD>(RGB(200, 0, 0)));
    EXPECT_EQ(GetRValue(grey), GetGValue(grey));
    // Restoring brings back the colour the text has stored (black), not the grey.
    m_composite.ForwardToChildren(true);
    EXPECT_EQ(run->GetColor(), 0u);
}

}  // namespace
