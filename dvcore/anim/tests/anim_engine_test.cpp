// Playback of the animation engine: node passes, click groups, automatic play, the page
// sequence's steps and announcements, pause and resume, received states, and the drawing
// cache's target list, dirty rectangles and redraw.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../model/tests/fake_record_document.h"
#include "../../objects/page_resources.h"
#include "../../objects/shape_objects.h"
#include "../../objects/shape_kinds.h"
#include "anim_effect.h"
#include "anim_effect_sequence.h"
#include "anim_engine_support.h"
#include "anim_objects.h"
#include "archive.h"
#include "anim_sequence.h"

namespace {

using enginetest::FakeAnimPage;
using enginetest::Now;
using enginetest::ProbeBehavior;

// The fixture drives a page sequence by hand. The clock is the static variable behind
// enginetest::Now, the page is a fake that records what the engine tells it, and one composite is
// the target of the effects AddEffect makes. A test adds sequences and effects, calls Link, then
// sets Now and calls OnTimer, itself or through TickThrough, so no test waits for real time.
class AnimEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine now reads its ticks from Now. The value is static and outlives each test, so
        // it is set back to zero here.
        PDSetTickSource(&enginetest::ReadNow);
        Now() = 0;
        // Register gives the composite a key but leaves its ownership alone: it is a member of the
        // fixture and must not be deleted by the page. Effects name their target by this key.
        m_targetKey = static_cast<DWORD>(m_page.Register(&m_composite));
        HDC screen = CreateCompatibleDC(nullptr);
        // A new memory DC holds a monochrome bitmap, and a bitmap compatible with it is monochrome
        // too. That is enough for tests that count rectangles and calls; a test that reads colours
        // has to bring bitmaps of its own.
        m_base = CreateCompatibleBitmap(screen, 100, 80);
        m_background = CreateCompatibleBitmap(screen, 100, 80);
        DeleteDC(screen);
        m_sequence.reset(CPDAnimSequence::CPDAnimSequenceForPage(&m_page));
        m_sequence->SetDocument(&m_doc);
        m_sequence->SetPageBaseBitmap(m_base);
        m_sequence->PutBackgroundBitmap(m_background);
    }
    void TearDown() override {
        // The sequence goes before the bitmaps because it was given their handles, and GDI does
        // not delete a bitmap that is still selected into a DC.
        m_sequence.reset();
        DeleteObject(m_base);
        DeleteObject(m_background);
        PDSetTickSource(nullptr);
    }

    // Hands a new effect sequence to the page sequence, as its main one or at the end of the
    // interactive ones. Nothing in the fixture deletes it, so the returned pointer is good only as
    // long as m_sequence keeps the object.
    CPDAnimEffectSequence* AddSequence(bool main) {
        auto* sequence = new CPDAnimEffectSequence(m_sequence.get());
        sequence->SetDocument(&m_doc);
        if (main) {
            m_sequence->SetMainSequence(sequence);
        } else {
            m_sequence->AddInteractiveSequence(sequence);
        }
        return sequence;
    }
    // An effect on the composite with one motion node of the same timing, whose behaviour
    // reports into the returned probe.
    ProbeBehavior* AddEffect(CPDAnimEffectSequence* sequence, BYTE trigger, DWORD duration, AnimTiming node = {},
                             WORD effectType = 1, LONG repeat = 1) {
        auto* effect = new CPDAnimEffect(sequence);
        effect->SetDocument(&m_doc);
        effect->AttachDocument(&m_doc);
        AnimEffectRecord record;
        record.target = m_targetKey;
        // The index is the count before the effect is added, so the first effect gets 0 and the
        // second 1.
        record.index = static_cast<WORD>(sequence->GetListCount());
        record.timing.trigger = trigger;
        record.timing.duration = duration;
        record.timing.repeatCount = repeat;
        record.effectType = effectType;
        record.nodeCount = 1;
        effect->SetTiming(record);
        auto* behaviorNode = new CPDAnimBehaviorNode(effect);
        behaviorNode->SetDocument(&m_doc);
        AnimNodeRecord nodeRecord;
        nodeRecord.timing = node;
        // A node timing without a duration takes over the effect's duration and repeat count. One
        // that has a duration stays as given, so a node of 1000 ms played twice in both directions
        // can sit in an effect of 4000 ms.
        if (nodeRecord.timing.duration == 0) {
            nodeRecord.timing.duration = duration;
            nodeRecord.timing.repeatCount = repeat;
        }
        nodeRecord.kind = kAnimBehaviorMotion;
        behaviorNode->SetTiming(nodeRecord);
        auto* probe = new ProbeBehavior();
        behaviorNode->SetBehavior(probe);
        effect->AddBehaviorNode(behaviorNode);
        sequence->AddEffect(effect);
        // The record's effect count is held apart from the list, so it is brought into step after
        // each addition.
        sequence->SetEffectCount(static_cast<WORD>(sequence->GetListCount()));
        return probe;
    }
    // Call this once the effects are in place. It leaves the sequence ahead of its first click,
    // with a click index of -1.
    void Link() {
        m_sequence->LinkToPage(false);
        m_sequence->Reset();
    }
    // Timer ticks every 30 ms from the given tick up to and including the last.
    void TickThrough(DWORD from, DWORD last) {
        // The last tick is played only if it lies a multiple of 30 after the first: 5330 to 5600
        // is nine steps and ends on 5600, while 0 to 1000 would end on 990. Now keeps the last
        // tick played, and later calls on the sequence read it.
        for (DWORD t = from; t <= last; t += 30) {
            Now() = t;
            m_sequence->OnTimer(&m_rect);
        }
    }
    std::vector<int> Kinds() const {
        std::vector<int> kinds;
        for (const auto& step : m_page.m_steps) {
            kinds.push_back(step.kind);
        }
        return kinds;
    }

    FakeRecordDocument m_doc;
    // Page numbers count from zero, so page 3 of 10 has a page after it and page 9 is the last.
    FakeAnimPage m_page{3, 10};
    CPDCompositeObject m_composite;
    DWORD m_targetKey = 0;
    HBITMAP m_base = nullptr;
    HBITMAP m_background = nullptr;
    // The whole page, the same 1000 x 800 that the fake page reports as its size.
    RECT m_rect{0, 0, 1000, 800};
    // Declared after the page and the composite it points to, so it would be destroyed before them
    // even without the reset in TearDown.
    std::unique_ptr<CPDAnimSequence> m_sequence;
};

// Two repeats, each there and back, make four passes of 1000 ms, which fill the effect's 4000 ms
// exactly. The effect is driven through Advance and ApplyRunning, without the sequence's click and
// timer entries.
TEST_F(AnimEngine, RepeatedReversingNodePlaysFourPassesEverySecondBackwards) {
    AnimTiming node;
    node.duration = 1000;
    node.repeatCount = 2;
    node.autoReverse = 1;
    ProbeBehavior* probe = AddEffect(AddSequence(true), kAnimTriggerOnClick, 4000, node);
    CPDAnimEffect* effect = m_sequence->GetMainSequence()->GetEffect(0);
    CPDAnimBehaviorNode* behaviorNode = effect->GetBehaviorNode(0);
    EXPECT_EQ(behaviorNode->GetPassCount(), 4u);
    effect->Start(0);
    struct Sample {
        DWORD tick;
        double progress;
    };
    // Passes 2 and 4 run backwards; the last one ends where the first began.
    const Sample samples[] = {{250, 0.25}, {1250, 0.75}, {2250, 0.25}, {3250, 0.75}};
    // Each sample lies 250 ms into its pass. At 1250 the second pass has run a quarter of its way
    // backwards, so the progress is 1 - 0.25 = 0.75.
    size_t next = 0;
    // Steps of 50 ms land on every sample tick, and the run goes on past 4000 so that the node
    // gets its finishing step.
    for (DWORD t = 0; t <= 4100; t += 50) {
        effect->Advance(m_sequence->GetFrameDC(), t, &m_rect, m_sequence.get());
        effect->ApplyRunning(m_sequence->GetFrameDC(), t, &m_rect, m_sequence.get());
        if (next < std::size(samples) && t == samples[next].tick) {
            ASSERT_FALSE(probe->m_calls.empty());
            EXPECT_NEAR(probe->m_calls.back(), samples[next].progress, 1e-9) << t;
            ++next;
        }
    }
    EXPECT_EQ(next, std::size(samples));
    EXPECT_TRUE(behaviorNode->IsFinished());
    // The counter starts at zero, so 3 is the fourth pass.
    EXPECT_EQ(behaviorNode->GetPassCounter(), 3u);
    EXPECT_NEAR(probe->m_calls.back(), 0.0, 1e-9);
}

TEST_F(AnimEngine, PlayTimeEstimateCountsClicksAndAfterPreviousEffects) {
    CPDAnimEffectSequence* main = AddSequence(true);
    AddEffect(main, kAnimTriggerOnClick, 1000);
    AddEffect(main, kAnimTriggerWithPrevious, 500);
    AddEffect(main, kAnimTriggerAfterPrevious, 700);
    AddEffect(main, kAnimTriggerOnClick, 300);
    Link();
    // The four durations add up to only 2500 ms, so the estimate holds allowances beside the
    // effects' own time. The last check of this test shows one apart: 800 ms of effect and 6000 on
    // top for a single click.
    EXPECT_EQ(m_sequence->GetPlayTime(false), 10000u);
    // An endless repeat counts one pass here, whatever playback asked first.
    CPDAnimEffectSequence* other = AddSequence(false);
    AddEffect(other, kAnimTriggerOnClick, 800, {}, 1, -2);
    CPDAnimEffect* endless = other->GetEffect(0);
    // Playback gets the largest signed 32-bit value for an effect that does not end. It is asked
    // first on purpose: if that answer were kept and reused, the next call would not give the 800
    // ms of one pass.
    EXPECT_EQ(endless->GetActiveDuration(false), 2147483647u);
    EXPECT_EQ(endless->GetActiveDuration(true), 800u);
    EXPECT_EQ(other->EstimatePlayTime(false), 800u + 6000u);
}

TEST_F(AnimEngine, AutoPlayStartsTheNextClickGroupTwoSecondsAfterTheLastFinished) {
    CPDAnimEffectSequence* main = AddSequence(true);
    AddEffect(main, kAnimTriggerOnClick, 1000);
    ProbeBehavior* second = AddEffect(main, kAnimTriggerOnClick, 300);
    Link();
    m_sequence->BeginAutoPlay(&m_rect, 0);
    // Automatic play starts the first click group at once, without waiting for the two seconds.
    EXPECT_EQ(main->GetClickIndex(), 1);
    // The first group ends at the tick 1020, the first at or past its 1000 ms.
    TickThrough(0, 1020);
    // A finished group is emptied, and the pending flag then stands for the wait until the next
    // one.
    EXPECT_EQ(main->GetGroupSize(), 0);
    EXPECT_TRUE(main->IsAutoPending());
    // The wait runs from 1020 to 3020, so the tick at 3000 is still too early and 3030 is the
    // first that may start the second group.
    TickThrough(1050, 3000);
    EXPECT_EQ(main->GetClickIndex(), 1);
    EXPECT_TRUE(second->m_calls.empty());
    TickThrough(3030, 3030);
    EXPECT_EQ(main->GetClickIndex(), 2);
    // The group starts at the tick that noticed the wait was over, not at 3020 when it ran out.
    EXPECT_EQ(main->GetGroupStart(), 3030u);
    TickThrough(3060, 3600);
    EXPECT_EQ(m_page.m_elapsed, 5);
    // Automatic play announces its start with the same kind of step as a click does.
    EXPECT_EQ(Kinds().front(), kAnimStepNext);
}

TEST_F(AnimEngine, NextStepAtTheEndAnnouncesTheNextPageUnlessOnTheLast) {
    for (int pageNumber : {3, 9}) {
        SCOPED_TRACE(pageNumber);
        m_page.m_number = pageNumber;
        m_page.m_steps.clear();
        m_page.m_killed.clear();
        // Each pass gets a fresh sequence, so the last-page case does not inherit the played state
        // of the first. The document and both bitmaps belong to the sequence's setup and have to
        // be given again.
        m_sequence.reset(CPDAnimSequence::CPDAnimSequenceForPage(&m_page));
        m_sequence->SetDocument(&m_doc);
        m_sequence->SetPageBaseBitmap(m_base);
        m_sequence->PutBackgroundBitmap(m_background);
        AddEffect(AddSequence(true), kAnimTriggerOnClick, 1000);
        Link();
        ASSERT_TRUE(m_sequence->NextStep(&m_rect));
        EXPECT_EQ(m_sequence->GetTimerId(), kAnimTimerId);
        EXPECT_EQ(m_page.m_interval, kAnimTimerInterval);
        // A click while the group plays completes it.
        ASSERT_TRUE(m_sequence->NextStep(&m_rect));
        ASSERT_TRUE(m_sequence->IsCacheCreated());
        // Clears what the first two clicks announced, so that the checks below see the third click
        // alone.
        m_page.m_steps.clear();
        EXPECT_FALSE(m_sequence->NextStep(&m_rect));
        // With a page to follow, the click is announced with the state, then the next page as 3 +
        // 1 = 4 without one. The sequence also gives up its timer, its cache and the view's DC,
        // because another page takes over.
        if (pageNumber == 3) {
            ASSERT_EQ(m_page.m_steps.size(), 2u);
            EXPECT_EQ(m_page.m_steps[0].kind, kAnimStepNext);
            EXPECT_TRUE(m_page.m_steps[0].withState);
            EXPECT_EQ(m_page.m_steps[1].kind, kAnimStepNextPage);
            EXPECT_FALSE(m_page.m_steps[1].withState);
            EXPECT_EQ(m_page.m_steps[1].value, 4);
            EXPECT_EQ(m_page.m_killed, std::vector<UINT>{kAnimTimerId});
            EXPECT_EQ(m_sequence->GetTimerId(), 0u);
            EXPECT_FALSE(m_sequence->IsCacheCreated());
            EXPECT_EQ(m_page.m_viewDCsOut, 0);
        } else {
            // On the last page there is nowhere to go: the click is announced, and the timer and
            // the cache stay as they were.
            EXPECT_EQ(Kinds(), std::vector<int>{kAnimStepNext});
            EXPECT_TRUE(m_page.m_killed.empty());
            EXPECT_EQ(m_sequence->GetTimerId(), kAnimTimerId);
            EXPECT_TRUE(m_sequence->IsCacheCreated());
        }
    }
}

TEST_F(AnimEngine, PauseAndResumeLeaveEffectsWhereTheyWere) {
    ProbeBehavior* probe = AddEffect(AddSequence(true), kAnimTriggerOnClick, 1000);
    Link();
    ASSERT_TRUE(m_sequence->NextStep(&m_rect));
    TickThrough(0, 300);
    ASSERT_FALSE(probe->m_calls.empty());
    const double atPause = probe->m_calls.back();
    EXPECT_NEAR(atPause, 0.3, 1e-9);
    m_sequence->Pause(true);
    // A pause gives up the cache and the timer, and the resume has to bring both back before the
    // next tick can draw.
    EXPECT_FALSE(m_sequence->IsCacheCreated());
    EXPECT_EQ(m_sequence->GetTimerId(), 0u);
    // The pause lasts from 300 to 5300, and those 5000 ms must not count as play time. Tick 5300
    // therefore plays 0.3 again, and 5600 plays (5600 - 5000) / 1000 = 0.6.
    Now() = 5300;
    m_sequence->Resume(true);
    EXPECT_EQ(m_sequence->GetTimerId(), kAnimTimerId);
    EXPECT_TRUE(m_sequence->IsCacheCreated());
    TickThrough(5300, 5300);
    EXPECT_NEAR(probe->m_calls.back(), atPause, 1e-9);
    TickThrough(5330, 5600);
    EXPECT_NEAR(probe->m_calls.back(), 0.6, 1e-9);
    // A resume without a pause before it has no time to make up.
    Now() = 5700;
    m_sequence->Resume(false);
    TickThrough(5700, 5700);
    EXPECT_NEAR(probe->m_calls.back(), 0.7, 1e-9);
}

TEST_F(AnimEngine, ReceivedStepWithTheOwnStateRevertsNothing) {
    CPDAnimEffectSequence* main = AddSequence(true);
    ProbeBehavior* first = AddEffect(main, kAnimTriggerOnClick, 1000);
    AddEffect(main, kAnimTriggerOnClick, 1000);
    Link();
    ASSERT_TRUE(m_sequence->NextStep(&m_rect));
    TickThrough(0, 1020);
    ASSERT_TRUE(main->GetEffect(0)->IsFinished());
    // The state is compared as a separate copy, the way one received from elsewhere would be, so
    // equality has to come from its contents and not from the pointer.
    std::unique_ptr<CPDValueSet> same(m_sequence->CaptureState()->Clone());
    m_sequence->OnRemoteStep(kAnimStepNext, same.get(), &m_rect, 0);
    // The probe logs a revert as -1, so no such entry means that the matching state put nothing
    // back.
    for (double progress : first->m_calls) {
        EXPECT_NE(progress, -1.0);
    }
    // The step itself is still taken: the second group is now running with its one effect.
    EXPECT_EQ(main->GetClickIndex(), 2);
    EXPECT_EQ(main->GetGroupSize(), 1);
    // A state that differs is applied first: the first effect is put back.
    CPDValueSet empty;
    m_sequence->OnRemoteStep(kAnimStepNext, &empty, &m_rect, 0);
    EXPECT_EQ(first->m_calls.back(), -1.0);
    // The count covers both received steps. The matching state caused no refresh of the
    // background, and the differing one caused a single refresh.
    EXPECT_EQ(m_page.m_refreshes, 1);
}

TEST_F(AnimEngine, ReceivedTriggerActsForEveryIndexThatNamesASequence) {
    // Without a main sequence the first interactive sequence has index 0.
    CPDAnimEffectSequence* interactive = AddSequence(false);
    ProbeBehavior* probe = AddEffect(interactive, kAnimTriggerOnShapeClick, 500);
    Link();
    EXPECT_EQ(m_sequence->GetSequenceIndex(interactive), 0);
    // Index 1 lies past the only sequence, so the trigger is ignored and no group starts.
    m_sequence->OnRemoteStep(kAnimStepTrigger, nullptr, &m_rect, 1);
    EXPECT_EQ(interactive->GetGroupSize(), 0);
    m_sequence->OnRemoteStep(kAnimStepTrigger, nullptr, &m_rect, 0);
    EXPECT_EQ(interactive->GetGroupSize(), 1);
    EXPECT_EQ(m_sequence->GetTimerId(), kAnimTimerId);
    TickThrough(0, 600);
    // The tick at 600 is past the effect's 500 ms, yet the progress ends at exactly 1 and does not
    // overshoot.
    EXPECT_EQ(probe->m_calls.back(), 1.0);
}

TEST_F(AnimEngine, SequenceIndexesCountTheMainSequenceFirst) {
    AddSequence(false);
    AddSequence(false);
    CPDAnimEffectSequence* third = AddSequence(false);
    EXPECT_EQ(m_sequence->GetSequenceIndex(third), 2);
    EXPECT_EQ(m_sequence->GetSequenceByIndex(2), third);
    // Adding the main sequence moves every interactive one up by one, so the third goes from 2 to
    // 3. An index is therefore good only until a main sequence is set, and both lookups have to
    // follow the same rule.
    AddSequence(true);
    EXPECT_EQ(m_sequence->GetSequenceIndex(third), 3);
    EXPECT_EQ(m_sequence->GetSequenceByIndex(3), third);
    EXPECT_EQ(m_sequence->GetSequenceByIndex(4), nullptr);
}

TEST_F(AnimEngine, BadIndexesInAReceivedStateAreIgnored) {
    CPDAnimEffectSequence* main = AddSequence(true);
    ProbeBehavior* first = AddEffect(main, kAnimTriggerOnClick, 1000);
    ProbeBehavior* second = AddEffect(main, kAnimTriggerOnClick, 1000);
    Link();
    CPDValueSet received;
    // The first number is the sequence and the second its click index: there is no sequence 7, and
    // click 1000 is far past the end of the main sequence.
    received.AddItem(new CPDValueItem(7, 1, 0));
    received.AddItem(new CPDValueItem(0, 1000, 0));
    // An entry packs the sequence into its low word and the effect into its high word. These two
    // name effect 99 of sequence 0 and effect 0 of sequence 5, neither of which exists.
    received.AddSecondItem(new CPDValueSetEntry(0 | (99u << 16), 1, 0));
    received.AddSecondItem(new CPDValueSetEntry(5 | (0u << 16), 1, 0));
    m_sequence->ApplyState(&received, &m_rect);
    EXPECT_TRUE(first->m_calls.empty());
    EXPECT_TRUE(second->m_calls.empty());
    EXPECT_EQ(main->GetClickIndex(), -1);
    // The good entry of the same record acts: effect 1 ends, the click index moves.
    received.AddSecondItem(new CPDValueSetEntry(0 | (1u << 16), 1, 0));
    received.AddItem(new CPDValueItem(0, 2, 0));
    m_sequence->ApplyState(&received, &m_rect);
    // Click index 2 alone does not finish the first effect; an effect is ended only by an entry of
    // its own.
    EXPECT_TRUE(first->m_calls.empty());
    ASSERT_FALSE(second->m_calls.empty());
    // An effect ended by a received state goes straight to its final progress without playing the
    // steps between.
    EXPECT_EQ(second->m_calls.back(), 1.0);
    EXPECT_EQ(main->GetClickIndex(), 2);
}

TEST_F(AnimEngine, RunningTargetsCountTheirUses) {
    CPDAnimTarget whole;
    whole.object = &m_composite;
    whole.index = kPDTargetWhole;
    CPDAnimTarget paragraph = whole;
    paragraph.index = 0;
    // The paragraph is added before the whole object on purpose, so that the order checked below
    // cannot come from the order of the calls.
    m_sequence->AddRunningTarget(&paragraph);
    m_sequence->AddRunningTarget(&whole);
    m_sequence->AddRunningTarget(&whole);
    ASSERT_EQ(m_sequence->GetRunningTargetCount(), 2);
    // The whole object is drawn before its paragraphs.
    EXPECT_EQ(m_sequence->GetRunningTarget(0).index, kPDTargetWhole);
    // Adding the same target twice keeps one entry with two uses. The first removal takes away a
    // use, and the second takes away the entry.
    EXPECT_EQ(m_sequence->GetRunningTargetUses(0), 2);
    m_sequence->RemoveRunningTarget(&whole);
    ASSERT_EQ(m_sequence->GetRunningTargetCount(), 2);
    m_sequence->RemoveRunningTarget(&whole);
    ASSERT_EQ(m_sequence->GetRunningTargetCount(), 1);
    EXPECT_EQ(m_sequence->GetRunningTarget(0).index, 0);
    CPDAnimTarget none;
    none.object = nullptr;
    // A target without an object is not taken into the list.
    m_sequence->AddRunningTarget(&none);
    EXPECT_EQ(m_sequence->GetRunningTargetCount(), 1);
}

TEST_F(AnimEngine, TenDirtyRectanglesAreMergedNineAreNot) {
    for (int count : {9, 10}) {
        SCOPED_TRACE(count);
        m_sequence->ClearDirtyRects();
        for (int i = 0; i < count; ++i) {
            // Each rectangle is 10 wide and starts 5 after the one before. The tenth ends at 9 * 5
            // + 10 = 55, so the ten merge into 0 to 55 across and 10 to 20 down.
            RECT r{i * 5, 10, i * 5 + 10, 20};
            m_sequence->InvalidateTargetRect(&r);
        }
        m_sequence->MergeDirtyRects();
        if (count == 9) {
            EXPECT_EQ(m_sequence->GetDirtyRects().size(), 9u);
        } else {
            ASSERT_EQ(m_sequence->GetDirtyRects().size(), 1u);
            const RECT& merged = m_sequence->GetDirtyRects()[0];
            EXPECT_EQ(merged.left, 0);
            EXPECT_EQ(merged.right, 55);
            EXPECT_EQ(merged.top, 10);
            EXPECT_EQ(merged.bottom, 20);
        }
    }
}

TEST_F(AnimEngine, DirtyRectanglesAreClippedAndEmptyOnesDropped) {
    // The first sticks out at the top left and the second at the bottom right of the 1000 x 800
    // page. The third has no width and the fourth no size at all, so these two are dropped, as is
    // the null pointer after them.
    const RECT cases[] = {{-50, -20, 30, 40}, {990, 790, 1100, 900}, {5, 5, 5, 50}, {0, 0, 0, 0}};
    for (const RECT& r : cases) {
        m_sequence->InvalidateTargetRect(&r);
    }
    m_sequence->InvalidateTargetRect(nullptr);
    ASSERT_EQ(m_sequence->GetDirtyRects().size(), 2u);
    const RECT& a = m_sequence->GetDirtyRects()[0];
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.top, 0);
    EXPECT_EQ(a.right, 30);
    const RECT& b = m_sequence->GetDirtyRects()[1];
    EXPECT_EQ(b.right, 1000);
    EXPECT_EQ(b.bottom, 800);
}

namespace {

void FillBitmap(HBITMAP bitmap, COLORREF colour) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH brush = CreateSolidBrush(colour);
    RECT all{0, 0, 100, 80};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // A bitmap can be selected into one DC at a time, so it is taken out again before the DC goes
    // and is free for the sequence's own DCs.
    SelectObject(dc, old);
    DeleteDC(dc);
}

COLORREF BitmapPixel(HBITMAP bitmap, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The mask clears the top byte so that the result compares equal to an RGB value. A failed
    // read, which GDI reports with all bits set, comes out as white.
    const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

}  // namespace

// The quick-start document shown in a view draws past its page: its dirty rectangles are not
// clipped to the page, its background is rebuilt over the whole bitmap, and after a revert it
// only frees its rectangles (it repaints itself). Other documents, or the quick-start one
// without a view, keep to the page.
TEST_F(AnimEngine, TheQuickStartDocumentDrawsPastItsPage) {
    struct Case {
        bool quickStart;
        bool view;
    } cases[] = {{false, true}, {true, true}, {true, false}};
    // Bitmaps that hold colours, in place of the fixture's.
    m_sequence->ReleaseDrawCache();
    DeleteObject(m_base);
    DeleteObject(m_background);
    // One plane of 32 bits gives each pixel a full colour whatever the DC. The old handles were
    // deleted just above, so the sequence is given the new ones before it draws again.
    m_base = CreateBitmap(100, 80, 1, 32, nullptr);
    m_background = CreateBitmap(100, 80, 1, 32, nullptr);
    m_sequence->SetPageBaseBitmap(m_base);
    m_sequence->PutBackgroundBitmap(m_background);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quickStart << c.view);
        m_page.m_quickStart = c.quickStart;
        m_page.m_hasView = c.view;
        // The page is half as wide and half as high as the bitmaps, which leaves pixels such as
        // (80, 70) inside the bitmap but outside the page.
        m_page.m_width = 50;
        m_page.m_height = 40;
        m_sequence->ReleaseDrawCache();
        m_sequence->ClearDirtyRects();
        // The rectangle passes the page on all four sides: clipped it becomes 0, 0, 50, 40, and
        // unclipped it keeps its -10 on the left and its 60 at the bottom.
        const RECT outside{-10, -5, 70, 60};
        m_sequence->InvalidateTargetRect(&outside);
        ASSERT_EQ(m_sequence->GetDirtyRects().size(), 1u);
        const RECT& kept = m_sequence->GetDirtyRects()[0];
        const bool shown = c.quickStart && c.view;
        EXPECT_EQ(kept.left, shown ? -10 : 0);
        EXPECT_EQ(kept.bottom, shown ? 60 : 40);
        // Without a view the fake page gives out no DC, so only the clipping is checked for that
        // case.
        if (!c.view) {
            continue;
        }
        // The base is red and the background blue, so a red pixel in the background shows that the
        // rebuild copied the base there.
        FillBitmap(m_base, RGB(255, 0, 0));
        FillBitmap(m_background, RGB(0, 0, 255));
        m_sequence->RebuildBackground();
        EXPECT_EQ(BitmapPixel(m_background, 10, 10), RGB(255, 0, 0));
        EXPECT_EQ(BitmapPixel(m_background, 80, 70), shown ? RGB(255, 0, 0) : RGB(0, 0, 255));
        m_page.m_overlays = 0;
        m_sequence->RedrawDirty();
        EXPECT_TRUE(m_sequence->GetDirtyRects().empty());
        EXPECT_EQ(m_page.m_overlays, c.quickStart ? 0 : 1);
    }
    m_page.m_hasView = true;
}

TEST_F(AnimEngine, RedrawWaitsForBothPageBitmaps) {
    m_sequence->SetPageBaseBitmap(nullptr);
    RECT r{10, 10, 50, 50};
    m_sequence->InvalidateTargetRect(&r);
    m_sequence->Redraw();
    // The rectangle is kept while a bitmap is missing, so the first redraw that has both still
    // covers it.
    EXPECT_EQ(m_sequence->GetDirtyRects().size(), 1u);
    EXPECT_EQ(m_page.m_overlays, 0);
    m_sequence->SetPageBaseBitmap(m_base);
    m_sequence->Redraw();
    EXPECT_TRUE(m_sequence->GetDirtyRects().empty());
    EXPECT_EQ(m_page.m_overlays, 1);
}

TEST_F(AnimEngine, FramesGoToTheSnapshotOnlyWhileTheApplicationTakesThem) {
    for (bool wanted : {false, true}) {
        SCOPED_TRACE(wanted);
        m_page.m_wantsSnapshots = wanted;
        m_page.m_snapshots = 0;
        m_sequence->PrepareSnapshot(m_background);
        EXPECT_EQ(m_sequence->HasSnapshot(), wanted);
        RECT r{10, 10, 50, 50};
        m_sequence->InvalidateTargetRect(&r);
        m_sequence->Redraw();
        // The fake page counts no frame while it wants none, so in that case it is the HasSnapshot
        // check above that shows no snapshot was set up. When frames are wanted, one redraw sends
        // one frame.
        EXPECT_EQ(m_page.m_snapshots, wanted ? 1 : 0);
    }
}

TEST_F(AnimEngine, AfterEffectsDimOnceAndUndoOnlyWhatWasDone) {
    CPDAnimEffectSequence* main = AddSequence(true);
    AddEffect(main, kAnimTriggerOnClick, 100);
    CPDAnimEffect* effect = main->GetEffect(0);
    Link();
    // Both calls return whether they changed anything: there is nothing to undo before the first
    // dim, and a second dim or a second undo finds its work already done.
    EXPECT_FALSE(effect->UndoDim(m_sequence.get()));
    EXPECT_TRUE(effect->ApplyDim(m_sequence.get()));
    EXPECT_FALSE(effect->ApplyDim(m_sequence.get()));
    EXPECT_TRUE(effect->UndoDim(m_sequence.get()));
    EXPECT_FALSE(effect->UndoDim(m_sequence.get()));
}

TEST_F(AnimEngine, ClickAfterTheLastGroupHidesItThenChangesThePage) {
    CPDAnimEffectSequence* main = AddSequence(true);
    AddEffect(main, kAnimTriggerOnClick, 100);
    main->GetEffect(0)->GetTiming().afterEffect = kAnimAfterHideOnClick;
    Link();
    ASSERT_TRUE(m_sequence->NextStep(&m_rect));
    TickThrough(0, 150);
    EXPECT_EQ(main->GetClickIndex(), 1);
    // The effect has finished and no group is left, but the hide is still due, so this click
    // counts as a step. The one after it has nothing to do and returns false.
    EXPECT_TRUE(m_sequence->NextStep(&m_rect));
    EXPECT_FALSE(m_sequence->NextStep(&m_rect));
    // One step back undoes the hide only.
    EXPECT_TRUE(m_sequence->PreviousStep(&m_rect));
    EXPECT_TRUE(main->GetEffect(0)->IsFinished());
    // The second step back reverts the effect itself, which is why it no longer counts as
    // finished, and a third finds nothing before it.
    EXPECT_TRUE(m_sequence->PreviousStep(&m_rect));
    EXPECT_FALSE(main->GetEffect(0)->IsFinished());
    EXPECT_FALSE(m_sequence->PreviousStep(&m_rect));
}

// The hide after-effect and the step back that undoes it: the target really disappears and
// comes back, unless its page hides it meanwhile. The build-playing flag is left alone.
TEST_F(AnimEngine, StepBackUnhidesWhatTheHideAfterEffectHid) {
    auto child = std::make_unique<CPDPlainAutoShape>();
    CPDCompositeChild entry;
    entry.object = child.get();
    // The composite gets a plain pointer while the test keeps ownership. The fixture's composite
    // outlives the child, so the children have to be removed before this test returns.
    m_composite.AddChild(&entry);
    CPDCompositePlacement placement;
    placement.storedChildCount = 1;
    m_composite.SetPlacement(placement);
    CPDAnimEffectSequence* main = AddSequence(true);
    // An emphasis effect: the target stays visible before it starts.
    AddEffect(main, kAnimTriggerOnClick, 100, {}, 60);
    main->GetEffect(0)->GetTiming().afterEffect = kAnimAfterHideOnClick;
    Link();
    for (bool pageShows : {true, false}) {
        SCOPED_TRACE(pageShows);
        m_composite.ShowOnPage(true);
        ASSERT_TRUE(m_sequence->NextStep(&m_rect));
        TickThrough(0, 150);
        ASSERT_TRUE(child->IsVisible());
        ASSERT_TRUE(m_sequence->NextStep(&m_rect));
        EXPECT_FALSE(child->IsVisible());
        EXPECT_FALSE(m_composite.IsVisibleUnderAnimation());
        // Either value is set while the animation hides the object. Showing it on the page must
        // not bring it back, and hiding it must be remembered for the step back.
        m_composite.ShowOnPage(pageShows);
        EXPECT_FALSE(child->IsVisible());
        ASSERT_TRUE(m_sequence->PreviousStep(&m_rect));
        // The object is visible only if both the page and the animation allow it. Undoing the hide
        // clears the animation's part, so the page's setting decides.
        EXPECT_EQ(child->IsVisible(), pageShows);
        EXPECT_TRUE(m_composite.IsVisibleUnderAnimation());
        EXPECT_FALSE(m_composite.IsShown());
        // This step reverts the effect, so the second pass can start it again with a click.
        ASSERT_TRUE(m_sequence->PreviousStep(&m_rect));
        // The next click reads the clock before TickThrough sets it. Left at 150, the effect would
        // start later than the first ticks that play it.
        Now() = 0;
    }
    m_composite.RemoveAllChildren();
}

}  // namespace

namespace {

// Writes the sequence in the early form and copies the bytes out, because the buffer goes with the
// archive. The check is an EXPECT because a fatal one cannot be used in a function that returns a
// value.
std::vector<BYTE> EngineEarlyBytes(CPDAnimSequence& sequence) {
    CPDMemArchive ar;
    EXPECT_TRUE(sequence.Write(ar, kPDModeEarly));
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

}  // namespace

// Real behaviours under a click effect, played through the sequence's click and timer
// entries: the target moves, grows and fades in, and the step back puts it all back.
TEST_F(AnimEngine, RealBehavioursPlayOnClickAndTimerAndRevertOnStepBack) {
    // The early reader makes the behaviours through the factory.
    PDRegisterAnimClasses();
    CPDCompositePlacement placement;
    placement.x = 100;
    placement.y = 200;
    placement.width = 100;
    placement.height = 50;
    m_composite.SetPlacement(placement);
    // A shape inside gives the target its bounds, and so the behaviours a rectangle to redraw.
    auto* shape = new CPDPlainAutoShape();
    shape->SetPosition(static_cast<DWORD>(MAKELONG(100, 200)));
    shape->SetSize(static_cast<DWORD>(MAKELONG(100, 50)));
    shape->SetKey(900);
    // Adopt makes the page the owner of the shape and files it under the key 900 it already has,
    // the same key the composite's child entry names.
    m_page.Adopt(shape);
    CPDCompositeChild child{100, 200, shape, 900};
    m_composite.AddChild(&child);
    m_composite.SaveOriginalPlacement();
    CPDAnimEffectSequence* main = AddSequence(true);
    auto* effect = new CPDAnimEffect(main);
    effect->SetDocument(&m_doc);
    effect->AttachDocument(&m_doc);
    AnimEffectRecord record;
    record.target = m_targetKey;
    record.timing.trigger = kAnimTriggerOnClick;
    record.timing.duration = 1000;
    record.effectType = 1;
    record.nodeCount = 3;
    effect->SetTiming(record);
    // Wraps a behaviour in a node that lasts as long as the effect. The node's kind is the
    // behaviour's type less the common base, so it has to be derived from the type passed in to
    // match the object.
    auto addNode = [&](WORD type, CPDObject* behavior) {
        auto* node = new CPDAnimBehaviorNode(effect);
        node->SetDocument(&m_doc);
        AnimNodeRecord nodeRecord;
        nodeRecord.kind = static_cast<BYTE>(type - kAnimBehaviorTypeBase);
        nodeRecord.timing.duration = 1000;
        node->SetTiming(nodeRecord);
        behavior->SetDocument(&m_doc);
        node->SetBehavior(behavior);
        effect->AddBehaviorNode(node);
    };
    auto* motion = new CPDAnimMotion();
    PDAnimMotionValues by;
    by.byX = 5000;
    // The amount is in ten-thousandths of the page: 5000 moves the target by half of the 1000 wide
    // page, 500 in all.
    motion->SetValues(by);
    addNode(kPDTypeAnimMotion, motion);
    auto* scale = new CPDAnimScale();
    PDAnimScaleValues twice;
    // Sizes are in ten-thousandths too, so 20000 doubles the width from 100 to 200 and 10000
    // leaves the height at 50.
    twice.byX = 20000;
    twice.byY = 10000;
    scale->SetValues(twice);
    addNode(kPDTypeAnimScale, scale);
    auto* fade = new CPDAnimFilter();
    PDAnimFilterValues fadeIn;
    fadeIn.type = kAnimFilterFade;
    fadeIn.reveal = 1;
    fade->SetValues(fadeIn);
    addNode(kPDTypeAnimFilter, fade);
    main->AddEffect(effect);
    main->SetEffectCount(1);

    // The early form holds the behaviours inline: read back, they keep their values, and
    // the tree writes the same bytes.
    const std::vector<BYTE> stored = EngineEarlyBytes(*m_sequence);
    {
        FakeRecordDocument early(13);
        CPDMemArchive in(const_cast<BYTE*>(stored.data()), static_cast<int>(stored.size()), false);
        CPDAnimSequence back;
        back.SetDocument(&early);
        ASSERT_TRUE(back.Read(in, kPDModeEarly));
        // The reader has to end exactly where the writer did; bytes left over would mean that the
        // two disagree on the layout.
        EXPECT_EQ(in.GetPosition(), static_cast<int>(stored.size()));
        ASSERT_NE(back.GetMainSequence(), nullptr);
        CPDAnimEffect* read = back.GetMainSequence()->GetEffect(0);
        ASSERT_NE(read, nullptr);
        ASSERT_EQ(read->GetBehaviorNodeCount(), 3);
        auto* readMotion = dynamic_cast<CPDAnimMotion*>(read->GetBehaviorNode(0)->GetBehavior());
        auto* readScale = dynamic_cast<CPDAnimScale*>(read->GetBehaviorNode(1)->GetBehavior());
        auto* readFade = dynamic_cast<CPDAnimFilter*>(read->GetBehaviorNode(2)->GetBehavior());
        // A null here means that the factory made another class for that node, so this has to hold
        // before the values are read.
        ASSERT_TRUE(readMotion && readScale && readFade);
        EXPECT_EQ(readMotion->GetValues().byX, 5000);
        EXPECT_EQ(readScale->GetValues().byX, 20000);
        EXPECT_EQ(readScale->GetValues().byY, 10000);
        EXPECT_EQ(readFade->GetValues().type, kAnimFilterFade);
        EXPECT_EQ(readFade->GetValues().reveal, 1);
        EXPECT_EQ(EngineEarlyBytes(back), stored);
    }

    Link();
    CPDAnimTarget whole;
    whole.index = kPDTargetWhole;
    whole.object = &m_composite;
    // The click comes at 1000 and not at zero, so progress has to be measured from the effect's
    // start: tick 1500 is half way.
    Now() = 1000;
    ASSERT_TRUE(m_sequence->NextStep(&m_rect));
    // The first tick starts the nodes: nothing moved yet, the fade starts from nothing.
    m_sequence->OnTimer(&m_rect);
    EXPECT_EQ(m_composite.GetTargetPosition(&whole).x, 100);
    EXPECT_EQ(m_composite.GetTargetOpacity(&whole), 0.0f);
    // Only the rectangles the behaviours report are redrawn; each redraw ends with the overlay.
    m_sequence->ClearDirtyRects();
    const int overlays = m_page.m_overlays;
    Now() = 1500;
    m_sequence->OnTimer(&m_rect);
    EXPECT_EQ(m_page.m_overlays, overlays + 1);
    // Half way: a quarter of the 1000-wide page across, one and a half times as wide, half
    // faded in.
    EXPECT_EQ(m_composite.GetTargetPosition(&whole).x, 100 + 250);
    EXPECT_EQ(m_composite.GetTargetPosition(&whole).y, 200);
    EXPECT_EQ(m_composite.GetTargetSize(&whole).x, 150);
    EXPECT_EQ(m_composite.GetTargetSize(&whole).y, 50);
    EXPECT_NEAR(m_composite.GetTargetOpacity(&whole), 0.5f, 0.01f);
    TickThrough(1530, 2100);
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_EQ(m_composite.GetTargetPosition(&whole).x, 100 + 500);
    EXPECT_EQ(m_composite.GetTargetSize(&whole).x, 200);
    EXPECT_FLOAT_EQ(m_composite.GetTargetOpacity(&whole), 1.0f);
    // Back puts the target where it was.
    m_sequence->PreviousStep(&m_rect);
    EXPECT_FALSE(effect->IsFinished());
    EXPECT_EQ(m_composite.GetTargetPosition(&whole).x, 100);
    EXPECT_EQ(m_composite.GetTargetSize(&whole).x, 100);
    // Played and stepped back, the tree still writes the bytes it was made with.
    EXPECT_EQ(EngineEarlyBytes(*m_sequence), stored);
}

// What a behaviour asks of its node comes from the node's effect and page: texts by key
// only from narrow string objects, and the effect's type, repeat and duration.
TEST_F(AnimEngine, ANodeAnswersItsBehaviourFromItsEffectAndPage) {
    AddEffect(AddSequence(true), kAnimTriggerOnClick, 1500, {}, 62, 3);
    Link();
    CPDAnimEffect* effect = m_sequence->GetMainSequence()->GetEffect(0);
    CPDAnimBehaviorNode* node = effect->GetBehaviorNode(0);
    auto* narrow = new CPDStringObject();
    ASSERT_TRUE(narrow->SetText("#ppt_x+0.25", false, 11));
    auto* wide = new CPDStringObject();
    const WORD wideText[] = {'4', '5', 0};
    ASSERT_TRUE(wide->SetText(wideText, true, 2));
    narrow->SetKey(700);
    wide->SetKey(701);
    m_page.Adopt(narrow);
    m_page.Adopt(wide);
    // A narrow string is handed out as it is held. The wide one is an object of the same class,
    // but it gives null because the text is returned as narrow characters.
    ASSERT_NE(node->FindStringText(700), nullptr);
    EXPECT_STREQ(node->FindStringText(700), "#ppt_x+0.25");
    EXPECT_EQ(node->FindStringText(701), nullptr);
    // The effect's own key names no string; an unknown key and no key name nothing.
    EXPECT_EQ(node->FindStringText(m_targetKey), nullptr);
    EXPECT_EQ(node->FindStringText(702), nullptr);
    EXPECT_EQ(node->FindStringText(kPDNoKey), nullptr);
    EXPECT_EQ(node->GetEffectType(), 62);
    EXPECT_EQ(node->GetEffectRepeatCount(), 3);
    // Three repeats of 1500 ms give 4500.
    EXPECT_EQ(node->GetEffectActiveDuration(), 4500u);
    // A node without an effect has neither a record nor a page to ask, so it answers with -1 and
    // null and must not follow the missing pointer.
    CPDAnimBehaviorNode orphan;
    EXPECT_EQ(orphan.GetEffectType(), -1);
    EXPECT_EQ(orphan.FindStringText(700), nullptr);

    // A behaviour held by a node, or by a node's text-unit copy, answers to that node.
    auto* property = new CPDAnimProperty();
    property->SetDocument(&m_doc);
    // Starts from a valid record and changes only what ties it to its behaviour: the kind has to
    // match the new object, and no key is kept that would name a stored one.
    AnimNodeRecord record = node->GetRecord();
    record.kind = static_cast<BYTE>(kPDTypeAnimProperty - kAnimBehaviorTypeBase);
    record.behaviorKey = kPDNoKey;
    CPDAnimBehaviorNode holder(effect);
    holder.SetTiming(record);
    holder.SetBehavior(property);
    EXPECT_EQ(property->GetOwnerNode(), static_cast<IPDAnimBehaviorOwner*>(&holder));
    std::unique_ptr<CPDAnimBehaviorNode> copy(holder.Clone(2));
    ASSERT_NE(copy, nullptr);
    auto* copied = dynamic_cast<CPDAnimProperty*>(copy->GetBehavior());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, property);
    // The copied behaviour must be given the new node as its owner. If it kept the original's, it
    // would go on asking a node that may be gone before the copy is.
    EXPECT_EQ(copied->GetOwnerNode(), static_cast<IPDAnimBehaviorOwner*>(copy.get()));
}
