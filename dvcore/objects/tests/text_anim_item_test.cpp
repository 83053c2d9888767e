// A list bullet's face for the animation engine, and the origins that text targets turn
// and scale about.
#include "text_anim_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "composite_object.h"
#include "shape_kinds.h"
#include "text_frame.h"
#include "text_frame_item.h"
#include "text_test_support.h"

namespace {

// Tests the adapters through which an animation handles a paragraph's bullet or a single text, and
// the origins and placement that a text body, its paragraphs and its items give to effects. The
// fixture puts a 400 by 200 shape into a composite and makes it the owner of the body inherited
// from the base page. Each test then builds frames from texts at chosen positions, and these
// frames register with that body. The expected numbers follow from those positions and from a
// 40-high face with letters 20 wide.
class TextAnimItems : public TextPage {
protected:
    void SetUp() override {
        // The document and the format used below come from the base fixture, so its set-up has to
        // run first.
        TextPage::SetUp();
        m_format = AddFormat(40);
        m_shape.SetDocument(&m_doc);
        m_shape.SetSize(MAKELONG(400, 200));
        m_shape.SetParentComposite(&m_composite);
        m_body.SetOwner(&m_shape);
    }
    void TearDown() override {
        // m_shape is destroyed before the base fixture's members, and the body is one of those.
        // Clearing the owner keeps the body from pointing at a shape that is gone.
        m_body.SetOwner(nullptr);
        TextPage::TearDown();
    }
    std::vector<std::unique_ptr<CPDTextObject>> Texts(std::vector<std::pair<std::u16string, POINT>> runs) {
        std::vector<std::unique_ptr<CPDTextObject>> out;
        for (auto& [text, at] : runs) {
            // Positions are narrowed to 16 bits, so a run's x and y must fit a SHORT.
            out.push_back(MakeText(m_format, text, static_cast<SHORT>(at.x), static_cast<SHORT>(at.y)));
        }
        return out;
    }

    CPDTextFormatObject* m_format = nullptr;
    CPDCompositeObject m_composite;
    CPDPlainAutoShape m_shape;
};

}  // namespace

TEST_F(TextAnimItems, ParagraphsMakeTheAdapterTheirBulletKindAsks) {
    // The page takes over the bullet text through release(), and from here on the bullet is known
    // by the key the page returns.
    DWORD bulletKey = static_cast<DWORD>(
        m_page->AddObject(MakeText(m_format, u"*", 10, 0).release(), kTestPageKind, false));
    auto* picture = new CPDPictureShape();
    picture->SetDocument(&m_doc);
    picture->SetSize(MAKELONG(30, 30));
    DWORD pictureKey = static_cast<DWORD>(m_page->AddObject(picture, kTestPageKind, false));
    struct Case {
        BYTE kind;
        DWORD bullet;
        bool made;
        bool shape;
    };
    // Kinds 1 and 2 need a bullet key and give a text adapter, so kind 1 without a key gives none.
    // Kind 3 works from the picture key alone and gives a shape adapter. Kinds 0 and 4 give
    // nothing even with a bullet key.
    const Case cases[] = {
        {0, bulletKey, false, false}, {1, bulletKey, true, false}, {2, bulletKey, true, false},
        {1, kPDNoKey, false, false},  {3, kPDNoKey, true, true},   {4, bulletKey, false, false},
    };
    for (const Case& c : cases) {
        auto frame = FrameOf(Texts({{u"one", {100, 0}}}), c.bullet, c.kind, c.kind == 3 ? pictureKey : kPDNoKey,
                             POINTS{70, 5});
        IPDAnimItem* adapter = frame->GetListBulletAdapter();
        ASSERT_EQ(adapter != nullptr, c.made) << int(c.kind);
        if (!adapter) {
            continue;
        }
        EXPECT_EQ(adapter->IsShape(), c.shape);
        if (c.shape) {
            // The picture bullet stands at the paragraph's origin under the owner's composite.
            EXPECT_EQ(picture->GetPosition()->x, 70);
            EXPECT_EQ(picture->GetPosition()->y, 5);
            EXPECT_EQ(picture->GetParentComposite(), &m_composite);
            EXPECT_EQ(adapter->GetCurrentRotation(nullptr), 0);
            EXPECT_EQ(adapter->GetSize(), static_cast<DWORD>(MAKELONG(30, 30)));
            // Told the paragraph, the picture answers a paragraph target with its origin.
            PDAnimTarget paragraph{0, -1};
            POINTS origin = picture->GetTargetContentOrigin(&paragraph);
            EXPECT_EQ(origin.x, frame->GetContentOrigin().x);
            EXPECT_EQ(origin.y, frame->GetContentOrigin().y);
            // Without colours of its own the picture gives the default colour.
            int count = 0;
            // The array is the caller's to free with delete[]. The default 0x030201 is a COLORREF
            // with red in the low byte, which gives red 1, green 2 and blue 3.
            std::unique_ptr<PDRgb[]> colors(adapter->GetColors(&count, 0, 0x030201));
            ASSERT_EQ(count, 1);
            EXPECT_EQ(colors[0].red, 1);
            EXPECT_EQ(colors[0].blue, 3);
        }
    }
}

TEST_F(TextAnimItems, TextAdapterActsOnItsTextAndLeavesItWhenDeleted) {
    auto text = MakeText(m_format, u"Hi", 100, 20);
    auto adapter = std::make_unique<CPDTextObjectAdapter>(text.get());
    adapter->SetColorOverride(0x0000FF);
    EXPECT_TRUE(adapter->HasColorOverride());
    EXPECT_EQ(text->GetColor(), 0x0000FFu);
    adapter->ClearColorOverride();
    EXPECT_FALSE(text->HasColorOverride());
    adapter->HideByEffect();
    EXPECT_TRUE(text->IsHiddenByEffect());
    EXPECT_TRUE(adapter->IsHiddenByEffect());
    adapter->ShowByEffect();
    adapter->SetVisible(false);
    EXPECT_EQ(text->m_visible, 0);
    EXPECT_FALSE(adapter->IsVisible());
    adapter->SetScaleExact(2.0, 3.0);
    EXPECT_EQ(text->GetXScale(), 2.0);
    EXPECT_EQ(text->GetYScale(), 3.0);
    const PDRgb colors[] = {{1, 2, 3}, {4, 5, 6}};
    int used = 1;
    // With used at 1 the text takes colors[1], {4, 5, 6}, which packs to 0x060504 with red lowest,
    // and the counter moves on to 2.
    adapter->SetColors(colors, 2, &used, 0);
    EXPECT_EQ(text->GetColor(), 0x060504u);
    EXPECT_EQ(used, 2);
    RECT viaAdapter{};
    RECT own{};
    adapter->GetBounds(&viaAdapter);
    text->GetTextBounds(&own);
    EXPECT_TRUE(EqualRect(&viaAdapter, &own));
    // A quarter turn of a 40 x 20 box about its top-left corner; corners are rounded by
    // adding a half and truncating, so -20 lands on -19.
    RECT box{0, 0, 40, 20};
    // The angle is in tenths of a degree. With x' = -y and y' = x the corner (40, 20) goes to
    // (-20, 40), so before rounding the box spans -20 to 0 across and 0 to 40 down.
    adapter->InflateForRotation(&box, 900, POINT{0, 0});
    EXPECT_EQ(box.left, -19);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(box.bottom, 40);
    EXPECT_FALSE(adapter->IsShape());
    // The adapter only refers to the text; the unique_ptr in this test remains the owner, so the
    // text can still be asked for its bounds.
    adapter.reset();
    text->GetTextBounds(&own);  // still whole
    EXPECT_EQ(own.left, 100);
}

TEST_F(TextAnimItems, TargetsTakeTheOriginOfTheWholeTextTheParagraphOrTheItem) {
    // Text 40 high: 50 with descent; letters 20 wide.
    auto first = FrameOf(Texts({{u"abcd", {100, 0}}}), kPDNoKey);              // box (100,0)-(180,50)
    auto second = FrameOf(Texts({{u"ab", {120, 100}}, {u"c", {200, 100}}}), kPDNoKey);  // (120,100)-(220,150)
    CPDTextObject* text = second->GetTextObjects()[0];
    // The middle of the paragraph's box (120,100)-(220,150): (120 + 220) / 2 = 170 and (100 + 150)
    // / 2 = 125.
    EXPECT_EQ(second->GetContentOrigin().x, 170);
    EXPECT_EQ(second->GetContentOrigin().y, 125);
    EXPECT_EQ(m_body.GetFrames().size(), 2u);
    // The body's box is the union of both paragraphs, (100,0)-(220,150), hence x 100, width 120
    // and height 150.
    EXPECT_EQ(m_body.GetTextPosition().x, 100);
    EXPECT_EQ(m_body.GetTextSize().x, 120);
    EXPECT_EQ(m_body.GetTextSize().y, 150);

    CPDTextFrameItem item(second.get());
    CPDTextObject* fragment = text->CloneRange(1, 1);  // "b" at 140
    ASSERT_NE(fragment, nullptr);
    item.AddTextObject(fragment);
    EXPECT_EQ(fragment->GetFrameItem(), &item);
    // This link lets the text find the item when it is asked about an item target; without it the
    // answer is 0, as the end of the test shows.
    text->SetFrameItem(&item);
    item.SetAnimatedShift(POINTS{5, -5});

    struct Case {
        const char* what;
        PDAnimTarget target;
        POINTS origin;
        POINTS animated;
    };
    // The whole text answers with the middle of (100,0)-(220,150), which is (160,75). The item
    // answers with the middle of its one fragment, (140,100)-(160,150), which is (150,125). Only
    // the item target takes the animated shift: 150 + 5 and 125 - 5.
    const Case cases[] = {
        {"whole text", {-3, -1}, {160, 75}, {160, 75}},
        {"its paragraph", {1, -1}, {170, 125}, {170, 125}},
        {"its item", {1, 0}, {150, 125}, {155, 120}},
    };
    for (const Case& c : cases) {
        POINTS o = text->GetTargetOrigin(&c.target);
        POINTS a = text->GetTargetAnimatedOrigin(&c.target);
        EXPECT_EQ(o.x, c.origin.x) << c.what;
        EXPECT_EQ(o.y, c.origin.y) << c.what;
        EXPECT_EQ(a.x, c.animated.x) << c.what;
        EXPECT_EQ(a.y, c.animated.y) << c.what;
    }
    text->SetFrameItem(nullptr);
    PDAnimTarget itemTarget{1, 0};
    EXPECT_EQ(text->GetTargetOrigin(&itemTarget).x, 0);  // no item to ask
    // Destroying a frame also takes it off the body's list, so the body is left with the first
    // paragraph only.
    second.reset();
    EXPECT_EQ(m_body.GetFrames().size(), 1u);
}

TEST_F(TextAnimItems, ABuildMovesTheBodysParagraphsFromTheirSavedPlaceAndPutsThemBack) {
    auto first = FrameOf(Texts({{u"abcd", {100, 0}}}), kPDNoKey);
    auto second = FrameOf(Texts({{u"ab", {120, 100}}, {u"c", {200, 100}}}), kPDNoKey);
    std::vector<CPDTextObject*> texts = {first->GetTextObjects()[0], second->GetTextObjects()[0],
                                         second->GetTextObjects()[1]};
    const std::vector<POINT> start = {{100, 0}, {120, 100}, {200, 100}};
    // Both the moves and the final restore work from the placement saved here, so it has to be
    // taken before the first change.
    m_body.SaveItemPlacement();
    // Each move starts from the saved place, not from the last move.
    m_body.OffsetAndScaleItems(-500, 7, 1.0f, 1.0f, POINTS{0, 0});
    // If the previous move still counted, the first text would stand at 100 - 500 + 30 = -370
    // instead of 130.
    m_body.OffsetAndScaleItems(30, 40, 1.0f, 1.0f, POINTS{100, 0});
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i]->GetRecord().x, start[i].x + 30) << i;
        EXPECT_EQ(texts[i]->GetRecord().y, start[i].y + 40) << i;
    }
    // Scaling works about the given point: the text at 120 goes to 100 + (120 - 100) * 2 = 140,
    // and its own x scale doubles too.
    m_body.OffsetAndScaleItems(0, 0, 2.0f, 2.0f, POINTS{100, 0});
    EXPECT_EQ(texts[1]->GetRecord().x, 140);
    EXPECT_DOUBLE_EQ(texts[1]->GetXScale(), 2.0);
    // The restore below has to undo this effect state as well as the moves and the scaling.
    m_body.ApplyEffectState(1, 9, 10, 10, 0.5f, 0.5f);

    m_body.RestoreItemPlacement();
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(texts[i]->GetRecord().x, start[i].x) << i;
        EXPECT_EQ(texts[i]->GetRecord().y, start[i].y) << i;
        EXPECT_DOUBLE_EQ(texts[i]->GetXScale(), 1.0) << i;
    }
}
