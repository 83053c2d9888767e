// Effects that animate text by word: one set of node copies per word after the first, each
// delayed a little more, and a pass that lasts for all of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "../../objects/composite_object.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/composite_holding.h"
#include "../../objects/tests/text_test_support.h"
#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_engine_support.h"
#include "anim_sequence.h"

namespace {

class AnimTextUnits : public TextPage {
protected:
    void SetUp() override {
        TextPage::SetUp();
        m_format = AddFormat(40);
    }
    void TearDown() override {
        m_composite.RemoveAllChildren();
        m_frames.clear();
        TextPage::TearDown();
    }

    // One shape holding one paragraph of the given text, as the composite's only child.
    void PlaceText(const std::u16string& text) { PlaceParagraphs({text}); }
    // One shape holding a paragraph of each text, in order, as the composite's only child.
    void PlaceParagraphs(const std::vector<std::u16string>& texts) {
        auto* shape = new CPDPlainAutoShape();
        shape->SetDocument(&m_doc);
        shape->SetPosition(static_cast<DWORD>(MAKELONG(100, 100)));
        shape->SetSize(static_cast<DWORD>(MAKELONG(400, 100)));
        m_page->AddObject(shape, kTestPageKind, false);
        auto* body = new CPDTextBody();
        body->SetDocument(&m_doc);
        shape->SetTextKey(static_cast<DWORD>(m_page->AddObject(body, kTestPageKind, false)));
        body = shape->GetTextBody(m_page);
        LONG y = 0;
        for (const std::u16string& text : texts) {
            auto object = MakeText(m_format, text, 100, y);
            const DWORD key = static_cast<DWORD>(m_page->AddObject(object.release(), kTestPageKind, false));
            m_frames.push_back(OneRunFrame(&m_doc, body, m_page, key, text));
            y += 40;
        }
        HoldAlone(m_composite, shape, 100, 100, 400, 100);
    }

    CPDTextFormatObject* m_format = nullptr;
    CPDCompositeObject m_composite;
    std::vector<std::unique_ptr<CPDTextFrame>> m_frames;
};

TEST_F(AnimTextUnits, ByWordEffectCopiesItsNodesForEveryFurtherWord) {
    PlaceText(u"one two three four five");
    ASSERT_EQ(m_composite.GetTextWordCount(), 5);
    FakeRecordDocument doc;
    enginetest::FakeAnimPage page;
    const DWORD target = static_cast<DWORD>(page.Register(&m_composite));
    for (BYTE background : {0, 1}) {
        SCOPED_TRACE(background);
        CPDAnimSequence owner;
        owner.SetPage(&page);
        CPDAnimEffectSequence sequence(&owner);
        auto* effect = new CPDAnimEffect(&sequence);
        AnimEffectRecord record;
        record.target = target;
        record.timing.duration = 500;
        record.textUnit = kAnimTextUnitWord;
        record.textUnitDelay = 10;
        record.animateBackground = background;
        effect->SetTiming(record);
        auto* node = new CPDAnimBehaviorNode(effect);
        AnimNodeRecord nodeRecord;
        nodeRecord.timing.duration = 500;
        nodeRecord.timing.delay = 20;
        nodeRecord.kind = kAnimBehaviorMotion;
        node->SetTiming(nodeRecord);
        auto* probe = new enginetest::ProbeBehavior();
        node->SetBehavior(probe);
        effect->AddBehaviorNode(node);
        sequence.AddEffect(effect);
        effect->BuildTextUnitCopies();
        // With the background the shape is unit 0 and the words are units 1 to 5.
        const int units = background ? 6 : 5;
        EXPECT_EQ(effect->GetTextUnitCount(), units);
        ASSERT_EQ(effect->GetTextUnitCopyCount(), units - 1);
        for (int k = 1; k < units; ++k) {
            CPDAnimBehaviorNode* copy = effect->GetTextUnitCopy(k - 1);
            EXPECT_EQ(copy->GetTextUnit(), k);
            EXPECT_EQ(copy->GetRecord().timing.delay, 20u + 50u * static_cast<DWORD>(k));
            EXPECT_EQ(copy->GetRecord().behaviorKey, kPDNoKey);
            // Each copy owns a copy of the behaviour.
            ASSERT_NE(copy->GetBehavior(), nullptr);
            EXPECT_NE(copy->GetBehavior(), probe);
        }
        EXPECT_EQ(effect->GetOnePassDuration(), background ? 750u : 700u);
        // The copy for the last word targets that word.
        CPDAnimTarget* last = effect->GetTextUnitCopy(units - 2)->GetTargetRecord();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->object, &m_composite);
        EXPECT_EQ(last->index, 0);
        EXPECT_EQ(last->itemIndex, 4);
    }
}

// An effect on one paragraph by words or letters has a unit for each word or letter of that
// paragraph: "four five" has 2 words and 8 letters, "one two three" 3 and 11.
TEST_F(AnimTextUnits, AParagraphEffectCountsTheUnitsOfItsParagraph) {
    PlaceParagraphs({u"one two three", u"four five"});
    FakeRecordDocument doc;
    enginetest::FakeAnimPage page;
    const DWORD target = static_cast<DWORD>(page.Register(&m_composite));
    struct Case {
        WORD paragraph;
        BYTE unit;
        int units;
    };
    const Case cases[] = {{1, kAnimTextUnitWord, 3}, {2, kAnimTextUnitWord, 2}, {1, kAnimTextUnitLetter, 11},
                          {2, kAnimTextUnitLetter, 8}, {3, kAnimTextUnitWord, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "paragraph " << c.paragraph << " unit " << int(c.unit));
        CPDAnimSequence owner;
        owner.SetPage(&page);
        CPDAnimEffectSequence sequence(&owner);
        auto* effect = new CPDAnimEffect(&sequence);
        AnimEffectRecord record;
        record.target = target;
        record.timing.duration = 500;
        record.textUnit = c.unit;
        record.buildLevel = 1;
        record.paragraph = c.paragraph;
        effect->SetTiming(record);
        auto* node = new CPDAnimBehaviorNode(effect);
        AnimNodeRecord nodeRecord;
        nodeRecord.timing.duration = 500;
        nodeRecord.kind = kAnimBehaviorMotion;
        node->SetTiming(nodeRecord);
        node->SetBehavior(new enginetest::ProbeBehavior());
        effect->AddBehaviorNode(node);
        sequence.AddEffect(effect);
        effect->BuildTextUnitCopies();
        EXPECT_EQ(effect->GetTextUnitCopyCount(), c.units - 1);
    }
}

}  // namespace
