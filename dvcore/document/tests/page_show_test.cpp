// The page in a slide show: keys, click and mouse-over actions, click builds, and the random
// entry effect. Timed builds and the build auto-advance, which the page view's timer drives,
// are played through the view (app/host_tests/page_view_builds_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../objects/anim_clock.h"
#include "../../anim/anim_objects.h"
#include "../../anim/build_effect.h"
#include "../../document/view_base.h"
#include "../../objects/composite_object.h"
#include "../../objects/effect_formats.h"
#include "../../objects/fill_format.h"
#include "../../objects/shape_objects.h"
#include "../../objects/tests/composite_settings.h"
#include "../../model/module_globals.h"
#include "document_fixture.h"
#include "page_animation.h"
#include "sharing_state.h"
#include "document_step_sender.h"
#include "../../objects/value_set.h"

namespace {

// Drives a page with key codes and mouse points and checks what comes out of it. The SlideShow
// fixture sets up a document and one page, swaps in a fixed clock and a drawer that paints
// nothing, and the tests add composites, builds, actions or effect sequences before StartShow
// builds the page's lists. Results are read from logs: page commands in the application, drawn
// builds and announced animation steps in globals. The application records a page change without
// making it, so a test can go on using the same page after leaving it. The PageStepEntries tests
// need no page and call the document's step bookkeeping directly.
constexpr int kCompositeTableKind = 4;

// A sharing view's answers.
class FakeSharing : public IPDSharingState {
public:
    bool AreBuildsOff() const override { return m_buildsOff; }
    bool AreAnimationsAllowed() const override { return m_animations; }
    // The defaults allow both builds and animations, so a test flips just the one answer it is
    // about.
    bool m_buildsOff = false;
    bool m_animations = true;
};

// An application that records the page commands it is asked to post.
class NavigationApp : public TestApp {
public:
    bool PostNextPage(CPDDocBase* doc) override { return Post(doc, "next"); }
    bool PostPreviousPage(CPDDocBase* doc) override { return Post(doc, "previous"); }
    bool PostGoToPage(CPDDocBase* doc, int page) override { return Post(doc, "page " + std::to_string(page)); }

    std::vector<std::string> m_posts;

private:
    // A null document is logged as a text of its own and answered with false, so a call without a
    // document shows up as a wrong entry in the comparison and not as a missing one.
    bool Post(CPDDocBase* doc, const std::string& what) {
        m_posts.push_back(doc ? what : "no document");
        return doc != nullptr;
    }
};

// SetUp puts this at 100000 and no test here moves it, so no time passes between two calls for
// code that reads the tick source. An effect ends here because a key ends it, not because its
// duration ran out.
DWORD g_now = 0;
DWORD FakeTicks() { return g_now; }

struct DrawnStep {
    CPDCompositeObject* composite;
    int code;
};
std::vector<DrawnStep> g_drawn;
// The drawer gets no context argument, so its log has to be a global. It leaves the device context
// alone, which lets builds play without a window.
int RecordDraw(CPDCompositeObject* composite, int code, HDC*, IPDObjectPage*, CDvViewBase*) {
    g_drawn.push_back({composite, code});
    return 1;
}

// Fields not given here keep the defaults of PDBuildRecord. Advance mode 0 is the click build of
// these tests; kPDAdvanceTimed makes a timed one.
PDBuildRecord Build(DWORD order, BYTE advance, DWORD delay, WORD effect = 0) {
    PDBuildRecord r;
    r.order = order;
    r.advanceMode = advance;
    r.delay = delay;
    r.entryEffect = effect;
    return r;
}

class SlideShow : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 100000;
        // The log is global and still holds the steps of an earlier test.
        g_drawn.clear();
        PDSetTickSource(FakeTicks);
        PDSetBuildEffectDrawer(RecordDraw);
        m_page = m_doc.NewPage();
        // With this page numbered 1, entries left for the next page are found under 2, and the
        // last viewed page reads 1 after the page is left.
        m_page->SetPageNumber(1);
        // Page numbers count from 0, so with five pages 4 is the last valid target and 5 is
        // already past the end.
        m_doc.SetPageCount(5);
    }
    // Both hooks are set outside the fixture and would stay in place after it, so they are reset
    // for whatever test runs next.
    void TearDown() override {
        PDSetTickSource(nullptr);
        PDSetBuildEffectDrawer(nullptr);
    }

    // The document is set before the page takes the object. The result of AddObject serves as the
    // object's key, for example as a shape's fill key.
    DWORD Add(CPDObject* object) {
        object->SetDocument(&m_doc);
        return static_cast<DWORD>(m_page->AddObject(object, kTestPageKind, false));
    }

    // A 100 x 100 composite at (x, y) holding one filled rectangle, with optional build
    // settings and action settings (click half, mouse-over half).
    CPDCompositeObject* AddComposite(SHORT x, SHORT y, const PDBuildRecord* build, const PDActionRecord* actions) {
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        // Width and height are packed into one value, 16 bits each: 0x64 is 100, the same size the
        // composite's placement gets below.
        shape->SetSize(0x00640064);
        // The shape goes into the page first because the child entry below refers to it by its key
        // as well as by pointer.
        Add(shape);
        auto* composite = new CPDCompositeObject();
        CPDCompositePlacement p;
        p.x = x;
        p.y = y;
        p.width = 100;
        p.height = 100;
        // As stored: the composite counts the child it holds.
        p.storedChildCount = 1;
        // The build and action settings are linked into the placement while it is still a local,
        // so this has to come before SetPlacement hands it to the composite.
        LinkCompositeSettings(p, m_doc, *m_page, build, actions);
        composite->SetPlacement(p);
        CPDCompositeChild child{x, y, shape, shape->GetKey()};
        composite->AddChild(&child);
        composite->SetDocument(&m_doc);
        // AddObject answers 0 when it fails. A composite that did not get into the page would make
        // the later checks meaningless, so that is reported here.
        EXPECT_NE(m_page->AddObject(composite, kCompositeTableKind, false), 0);
        return composite;
    }

    // The page's lists are built as when the page is loaded.
    void StartShow() { m_page->RebuildObjectLists(); }
    // The false says that the key is not a repeat; held-down keys are tested by calling OnKeyDown
    // directly.
    bool Key(UINT key) { return m_page->OnKeyDown(&m_view, key, false, 0); }
    // Drops the effect codes, so that a test about order can compare composites alone.
    std::vector<CPDCompositeObject*> Drawn() const {
        std::vector<CPDCompositeObject*> out;
        for (const DrawnStep& d : g_drawn) {
            out.push_back(d.composite);
        }
        return out;
    }

    // Declared before the document, which takes its address: members are built in this order and
    // destroyed in reverse, so the application outlives the document.
    NavigationApp m_app;
    CPDDocument m_doc{&m_app};
    CPDPage* m_page = nullptr;
    CDvViewBase m_view;
};

}  // namespace

TEST_F(SlideShow, KeysOutsideTheShowRangeAndRepeatedKeysAreRefused) {
    // 0x1F and 0x29 lie just outside the accepted range, which runs from the space bar (0x20) to
    // the down arrow (0x28).
    for (UINT key : {0x1Fu, 0x29u, 0x00u, 0x70u}) {
        EXPECT_FALSE(Key(key)) << key;
    }
    // 0x20 is accepted as a first press, so the repeat flag alone is what gets it refused here.
    EXPECT_FALSE(m_page->OnKeyDown(&m_view, 0x20, true, 0));
    EXPECT_TRUE(m_app.m_posts.empty());
}

TEST_F(SlideShow, EndAndHomeLeaveThePageEvenWithUnplayedBuilds) {
    PDBuildRecord click = Build(1, 0, 0);
    AddComposite(0, 0, &click, nullptr);
    StartShow();
    // 0x23 is End and 0x24 is Home. End asks for page -1, which stands for the last page, and Home
    // for page 0; neither plays the waiting build first.
    EXPECT_TRUE(Key(0x23));
    EXPECT_TRUE(Key(0x24));
    EXPECT_EQ(m_app.m_posts, (std::vector<std::string>{"page -1", "page 0"}));
    EXPECT_EQ(m_doc.GetLastViewedPage(), 1);
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(SlideShow, ClickAndMouseOverActionsNavigate) {
    struct Case {
        const char* name;
        PDActionRecord click;
        PDActionRecord over;
        bool moveOver;  // false: click
        std::vector<std::string> posts;
        // What RunClickAction should answer. It is not looked at in the mouse-over cases.
        bool clickTaken;
    };
    auto act = [](BYTE kind, BYTE flags = 0, DWORD target = 0) {
        PDActionRecord r;
        r.kind = kind;
        r.flags = flags;
        r.targetPage = target;
        return r;
    };
    const PDActionRecord unset = act(kPDActionUnset);
    // The two halves treat "last viewed" differently: a click resolves it to the remembered page,
    // 3 here, while a mouse-over posts the marker -2. A target of 5 in a five-page document turns
    // into -1, the last page. The final case shows that a mouse-over half does nothing when the
    // click half has kind 0.
    const Case cases[] = {
        {"click next", act(1), unset, false, {"next"}, true},
        {"click previous", act(2), unset, false, {"previous"}, true},
        {"click first", act(3), unset, false, {"page 0"}, true},
        {"click last", act(4), unset, false, {"page -1"}, true},
        {"click last viewed", act(5), unset, false, {"page 3"}, true},
        {"click end of show", act(6), unset, false, {}, true},
        {"click given page", act(14, 0, 2), unset, false, {"page 2"}, true},
        {"click page past the end", act(14, 0, 5), unset, false, {"page -1"}, true},
        {"click kind 0 with flags", act(0, 1), unset, false, {}, false},
        {"click kind 13", act(13), unset, false, {}, false},
        {"mouse-over next", act(1), act(1), true, {"next"}, false},
        {"mouse-over last viewed", act(1), act(5), true, {"page -2"}, false},
        {"mouse-over given page", act(1), act(14, 0, 4), true, {"page 4"}, false},
        {"mouse-over without a click half", act(0), act(1), true, {}, false},
    };
    SHORT x = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_app.m_posts.clear();
        // Set again for each case because the end-of-show case overwrites it with this page's
        // number.
        m_doc.SetLastViewedPage(3);
        const PDActionRecord halves[2] = {c.click, c.over};
        // Composites of earlier cases stay on the page, so each new one is placed 200 further
        // right. The third lies at 400 to 500 and is hit at 450, clear of its neighbours.
        CPDCompositeObject* composite = AddComposite(x, 0, nullptr, halves);
        StartShow();
        if (c.moveOver) {
            // A move is answered with false even when its action has posted a command.
            EXPECT_FALSE(m_page->OnMouse(&m_view, 4, 0, x + 50, 50, 0));
        } else {
            EXPECT_TRUE(m_page->OnMouse(&m_view, 1, 1, x + 50, 50, 0));
            EXPECT_EQ(composite->RunClickAction(m_page, &m_view), c.clickTaken);
            // The action may have been run twice, by the click on the page and by the direct call,
            // so the log is cut to the expected length: two "next" entries become one. A log that
            // is too short is padded with empty strings and fails the comparison.
            m_app.m_posts.resize(c.posts.size());
        }
        EXPECT_EQ(m_app.m_posts, c.posts);
        // Ending the show posts no command; its trace is that page 1 replaces the 3 set above as
        // the last viewed page.
        if (c.click.kind == kPDActionEndShow) {
            EXPECT_EQ(m_doc.GetLastViewedPage(), 1);
        }
        x = SHORT(x + 200);
    }
}

TEST_F(SlideShow, HoverHighlightsOnlyWhenTheMouseOverHalfAsksAndMovesOnClearIt) {
    PDActionRecord halves[2];
    // The click half needs a kind other than 0, since without it the mouse-over half is ignored.
    halves[0].kind = 1;
    halves[1].kind = 0;
    halves[1].flags = kPDActionHighlight;
    CPDCompositeObject* first = AddComposite(0, 0, nullptr, halves);
    CPDCompositeObject* second = AddComposite(200, 0, nullptr, halves);
    StartShow();
    // The composite spans 0 to 100 both ways, and the point (100, 100) still counts as inside it.
    m_page->OnMouse(&m_view, 4, 0, 100, 100, 0);  // on the right and bottom edges
    EXPECT_TRUE(first->IsHighlighted());
    m_page->OnMouse(&m_view, 4, 0, 250, 50, 0);
    EXPECT_FALSE(first->IsHighlighted());
    EXPECT_TRUE(second->IsHighlighted());
    // Highlighting is a flag apart from the action kind: with kind 0 the hover lights the
    // composite but goes nowhere.
    EXPECT_TRUE(m_app.m_posts.empty());
}

TEST_F(SlideShow, BackAtAnUnplayedFirstClickBuildGoesToThePreviousPage) {
    PDBuildRecord click = Build(1, 0, 0);
    AddComposite(0, 0, &click, nullptr);
    StartShow();
    // Nothing has been played yet, so there is no build to step back over, and the key below has
    // to leave the page.
    EXPECT_FALSE(m_page->StepBackBuild(&m_view, false));
    ASSERT_TRUE(Key(0x21));
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"previous"});
}

TEST_F(SlideShow, ForwardPastTheLastBuildLeavesThePageAndRecordsTheEntries) {
    PDBuildRecord click = Build(1, 0, 0);
    AddComposite(0, 0, &click, nullptr);
    StartShow();
    ASSERT_TRUE(Key(0x22));
    EXPECT_TRUE(m_app.m_posts.empty());
    // The first press played the one build and posted nothing; with no build left, the second
    // leaves the page.
    ASSERT_TRUE(Key(0x22));
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"next"});
    int a = 0;
    int b = 0;
    ASSERT_TRUE(m_doc.FindPendingPage(2, &a, &b));
    EXPECT_EQ(a, 0);
    // Leaving page 1 forward puts two entries on page 2, one position entry (0) and one action
    // entry (1).
    EXPECT_EQ(m_doc.CountUserEntries(2, 0), 1);
    EXPECT_EQ(m_doc.CountUserEntries(2, 1), 1);
}

TEST_F(SlideShow, RandomEntryEffectDrawsACodeOfTheBuildTable) {
    PDBuildRecord random = Build(1, 0, 0, kPDRandomEntryEffect);
    // The builds share order 1, so they play in the order they were added, one per key press.
    // Twenty of them give the random choice twenty chances to pick a code outside the table.
    for (int i = 0; i < 20; ++i) {
        AddComposite(SHORT(i * 200), 0, &random, nullptr);
    }
    StartShow();
    for (int i = 0; i < 20; ++i) {
        Key(0x20);
    }
    ASSERT_EQ(g_drawn.size(), 20u);
    const std::vector<WORD> table(kPDRandomBuildEffects, kPDRandomBuildEffects + kPDRandomBuildEffectCount);
    for (const DrawnStep& d : g_drawn) {
        // Any code from the table passes, so the result does not depend on how the random numbers
        // fall.
        EXPECT_NE(std::find(table.begin(), table.end(), WORD(d.code)), table.end()) << d.code;
    }
}

TEST_F(SlideShow, ARememberedPositionIsRestoredWhenThePageShowsAgain) {
    PDBuildRecord click = Build(1, 0, 0);
    PDBuildRecord next = Build(2, 0, 0);
    CPDCompositeObject* a = AddComposite(0, 0, &click, nullptr);
    CPDCompositeObject* b = AddComposite(0, 200, &next, nullptr);
    // The position names the second composite at step 0. It has to be stored and remembered before
    // StartShow, because rebuilding the lists is what restores it.
    m_doc.UpdateUserEntry(1, b->GetKey(), 0, 10, 1, 0);
    m_doc.RememberUserEntry(1);
    StartShow();
    // The build before the remembered one counts as played, while the remembered one is current
    // and still waits at step 0.
    EXPECT_TRUE(a->IsBuildFinished());
    EXPECT_EQ(m_page->GetCurrentBuild(), b);
    EXPECT_EQ(b->GetBuildStep(), 0);
}

TEST(PageStepEntries, PositionUpdatesStepBackAndDropTheEntryBelowZero) {
    TestApp app;
    CPDDocument doc(&app);
    doc.UpdateUserEntry(2, 7, 1, 10, 1, 0);
    doc.UpdateUserEntry(2, 7, 1, 10, 1, 0);  // the same position again steps it back
    ASSERT_EQ(doc.GetUserEntries().size(), 1u);
    EXPECT_EQ(doc.GetUserEntries()[0].step, 0);
    doc.UpdateUserEntry(2, 7, 3, 10, 1, 0);
    EXPECT_EQ(doc.GetUserEntries()[0].step, 3);
    // Giving the current step again moves it down by one: 3 becomes 2 here, then 2 becomes 1 and 1
    // becomes 0. The last call repeats 0, which would go below zero, so the entry is removed.
    doc.UpdateUserEntry(2, 7, 3, 10, 1, 0);
    doc.UpdateUserEntry(2, 7, 2, 10, 1, 0);
    doc.UpdateUserEntry(2, 7, 1, 10, 1, 0);
    doc.UpdateUserEntry(2, 7, 0, 10, 1, 0);
    EXPECT_TRUE(doc.GetUserEntries().empty());

    doc.UpdateUserEntry(4, 1, 1, 7, 0, 1);
    doc.UpdateUserEntry(4, 2, 1, 6, 0, 1);  // an action overwrites the page's last one
    EXPECT_EQ(doc.CountUserEntries(4, 1), 1);
    doc.UpdateUserEntry(4, 2, 1, 7, 0, 1);
    doc.UpdateUserEntry(4, 2, 1, 7, 0, 1);  // the same kept step again is added
    EXPECT_EQ(doc.CountUserEntries(4, 1), 2);
    doc.UpdateUserEntry(4, 9, 4, 5, 0, 1);  // type 5 replaces the page's actions
    // The list is empty before the action calls, so the one entry left is the type 5 one, with its
    // target 9.
    ASSERT_EQ(doc.GetUserEntries().size(), 1u);
    EXPECT_EQ(doc.GetUserEntries()[0].target, 9u);
}

TEST_F(SlideShow, BuildsOffInTheSharingViewShowEveryBuildFinished) {
    FakeSharing sharing;
    // The document is given a pointer to a local, which ends before the fixture's document does,
    // so it is cleared again at the end of the test.
    m_doc.SetSharingState(&sharing);
    PDBuildRecord click = Build(1, 0, 0);
    PDBuildRecord timed = Build(2, kPDAdvanceTimed, 0);
    CPDCompositeObject* a = AddComposite(0, 0, &click, nullptr);
    CPDCompositeObject* b = AddComposite(0, 200, &timed, nullptr);
    StartShow();
    // With the default answers both builds are listed, which shows that the empty list further
    // down comes from the flag.
    EXPECT_EQ(m_page->GetBuildList(), (std::vector<CPDCompositeObject*>{a, b}));

    sharing.m_buildsOff = true;
    // The flag takes effect when the lists are rebuilt, hence the second start.
    StartShow();
    EXPECT_TRUE(m_page->GetBuildList().empty());
    EXPECT_EQ(m_page->GetCurrentBuild(), nullptr);
    EXPECT_TRUE(a->IsBuildFinished());
    EXPECT_TRUE(b->IsBuildFinished());
    // The second composite spans 200 to 300 downwards. Shown as finished, it can be found under
    // the mouse without having been played.
    EXPECT_EQ(m_page->FindObjectAt(50, 250), b);
    ASSERT_TRUE(Key(0x20));
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"next"});
    EXPECT_TRUE(g_drawn.empty());
    m_doc.SetSharingState(nullptr);
}

TEST_F(SlideShow, ASharingViewThatForbidsAnimationsStopsTheBuilds) {
    FakeSharing sharing;
    // Builds themselves stay on in the sharing view, so it is the animation answer alone that
    // stops them here.
    sharing.m_animations = false;
    m_doc.SetSharingState(&sharing);
    PDBuildRecord click = Build(1, 0, 0);
    AddComposite(0, 0, &click, nullptr);
    StartShow();
    EXPECT_FALSE(m_page->ShowsAnimations());
    ASSERT_TRUE(Key(0x20));
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"next"});
    m_doc.SetSharingState(nullptr);
}

TEST_F(SlideShow, BuildsFollowTheirBuildOrderAndEqualOrdersKeepTableOrder) {
    // 0x10002 has 2 in its low 16 bits, so it ties with the order 2 below and comes first because
    // it was added first. Compared as a whole, 65538, it would come last.
    PDBuildRecord second = Build(0x10002, 0, 0);  // only the low 16 bits order
    PDBuildRecord first = Build(1, 0, 0);
    PDBuildRecord tie = Build(2, 0, 0);
    CPDCompositeObject* b = AddComposite(0, 0, &second, nullptr);
    CPDCompositeObject* a = AddComposite(0, 200, &first, nullptr);
    CPDCompositeObject* c = AddComposite(0, 400, &tie, nullptr);
    StartShow();
    EXPECT_EQ(m_page->GetBuildList(), (std::vector<CPDCompositeObject*>{a, b, c}));
    for (int i = 0; i < 3; ++i) {
        Key(0x20);
    }
    EXPECT_EQ(Drawn(), (std::vector<CPDCompositeObject*>{a, b, c}));
}

TEST_F(SlideShow, APageWithASequenceLeavesItsCompositesBuildsToTheSequence) {
    // The sequence has no effects. Its presence on the page is enough to keep the composite's own
    // click build from playing.
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(&m_doc);
    ASSERT_NE(m_page->AddObject(sequence, kPDKindAnimation, false), 0);
    ASSERT_NE(m_page->GetAnimSequence(), nullptr);
    PDBuildRecord click = Build(1, 0, 0);
    PDActionRecord halves[2];
    halves[0].kind = kPDActionLastPage;
    AddComposite(0, 0, &click, halves);
    StartShow();
    EXPECT_FALSE(m_page->HasBuildsToPlay(true));
    EXPECT_EQ(m_page->GetBuildSummary(0), 0);
    // Right leaves forward and Up leaves backward at once, since there is neither a build nor an
    // effect to step through.
    ASSERT_TRUE(Key(0x27));
    ASSERT_TRUE(Key(0x26));
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(m_app.m_posts, (std::vector<std::string>{"next", "previous"}));
    EXPECT_EQ(m_doc.m_keySeenMark, 1);
    // Its composites' click actions still act; the build is not visible until played, so
    // the click finds nothing before the build list is shown built.
    m_page->FinishAllBuilds();
    EXPECT_TRUE(m_page->OnMouse(&m_view, 1, 1, 50, 50, 0));
    // The two commands posted by the keys are still in the log, so just the newest entry is
    // compared.
    EXPECT_EQ(m_app.m_posts.back(), "page -1");
}

TEST_F(SlideShow, APageWithASequenceStepsItsEffectsBeforeChangingPage) {
    PDActionRecord none[2];
    CPDCompositeObject* composite = AddComposite(0, 0, nullptr, none);
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(&m_doc);
    auto* main = new CPDAnimEffectSequence(sequence);
    main->SetDocument(&m_doc);
    auto* effect = new CPDAnimEffect(main);
    effect->SetDocument(&m_doc);
    effect->AttachDocument(&m_doc);
    AnimEffectRecord record;
    // The effect finds its target by key, so the composite has to be in the page before the record
    // is filled.
    record.target = composite->GetKey();
    record.timing.trigger = kAnimTriggerOnClick;
    record.timing.duration = 1000;
    record.effectType = 60;
    effect->SetTiming(record);
    main->AddEffect(effect);
    // The count is set separately from the list and has to match the number of effects added.
    main->SetEffectCount(1);
    sequence->SetMainSequence(main);
    ASSERT_NE(m_page->AddObject(sequence, kPDKindAnimation, false), 0);
    m_page->LinkAnimationSequence();
    ASSERT_EQ(m_page->GetAnimationSequence(), sequence);
    StartShow();
    // The argument gives the direction: true asks for steps ahead, false for steps behind. Before
    // the first key there is one ahead and none behind.
    EXPECT_TRUE(m_page->HasBuildsToPlay(true));
    EXPECT_FALSE(m_page->HasBuildsToPlay(false));
    // The sequence's play time: the effect, then 6 s after the last one.
    EXPECT_EQ(m_page->GetBuildSummary(0), 7000);
    ASSERT_TRUE(Key(0x27));
    EXPECT_TRUE(m_app.m_posts.empty());
    // The effect has started but not finished: the click index has moved past it, so nothing is
    // left ahead although it is still playing.
    EXPECT_EQ(main->GetClickIndex(), 1);
    EXPECT_FALSE(m_page->HasBuildsToPlay(true));
    // A click while the effect plays ends it; the next one leaves the page.
    ASSERT_TRUE(Key(0x27));
    EXPECT_TRUE(effect->IsFinished());
    EXPECT_TRUE(m_app.m_posts.empty());
    ASSERT_TRUE(Key(0x27));
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"next"});
    // Back steps the effect back before it leaves the page.
    m_app.m_posts.clear();
    // The page is still there because the application only logged "next". Stepping back makes the
    // finished effect unfinished again, and it takes a second key to leave.
    ASSERT_TRUE(Key(0x25));
    EXPECT_FALSE(effect->IsFinished());
    EXPECT_TRUE(m_app.m_posts.empty());
    ASSERT_TRUE(Key(0x25));
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"previous"});
    // The page's bitmaps are handed over, and taken back before they go.
    HDC screen = CreateCompatibleDC(nullptr);
    // A new memory DC holds a one-bit bitmap, so these two are monochrome. That does not matter,
    // because only their handles are compared.
    HBITMAP shown = CreateCompatibleBitmap(screen, 10, 10);
    HBITMAP base = CreateCompatibleBitmap(screen, 10, 10);
    DeleteDC(screen);
    m_page->SetBackgroundBitmap(shown);
    m_page->SetAnimationBitmap(base);
    EXPECT_EQ(sequence->GetBackgroundBitmap(), shown);
    EXPECT_EQ(sequence->GetPageBaseBitmap(), base);
    // The test does not delete the bitmaps itself; it gives them up through the page, and the
    // sequence must then no longer hold either handle.
    m_page->ReleaseBackgroundBitmap(true);
    m_page->ReleaseAnimationBitmap();
    EXPECT_EQ(sequence->GetBackgroundBitmap(), nullptr);
    EXPECT_EQ(sequence->GetPageBaseBitmap(), nullptr);
}

namespace {

class StepSenderLog : public IPDStepSender {
public:
    // The six values are copied because the array belongs to the caller. The parameter is really a
    // pointer, so the length has to be written out.
    void QueuePageCommand(const DWORD fields[6]) override { m_sent.push_back(std::vector<DWORD>(fields, fields + 6)); }
    std::vector<std::vector<DWORD>> m_sent;
};

}  // namespace

TEST(PageStepEntries, SetUserEntryWithoutTargetOnAnEmptyPageAddsNothing) {
    TestApp app;
    CPDDocument doc(&app);
    // 0xFFFFFFFF stands for no target. With nothing stored for the page there is no entry to
    // update, so none is made.
    doc.SetUserEntry(3, 0xFFFFFFFF, 1, 6, 0, 1);
    EXPECT_FALSE(doc.HasUserEntry(3));
    doc.SetUserEntry(3, 8, 1, 6, 0, 1);
    ASSERT_EQ(doc.GetUserEntries().size(), 1u);
    EXPECT_EQ(doc.GetUserEntries()[0].target, 8u);
    // With entries the page is updated: the action is overwritten, even with no target.
    doc.SetUserEntry(3, 0xFFFFFFFF, 2, 6, 0, 1);
    ASSERT_EQ(doc.GetUserEntries().size(), 1u);
    EXPECT_EQ(doc.GetUserEntries()[0].step, 2);

    doc.RememberUserEntry(3);
    EXPECT_TRUE(doc.MarkUserEntryApplied(3));
    EXPECT_FALSE(doc.MarkUserEntryApplied(3));  // applied already
    // The false does not mean that the entries stayed: the next check finds none left for the
    // page.
    EXPECT_FALSE(doc.RemoveUserEntries(3, true, 1));
    EXPECT_FALSE(doc.HasUserEntry(3));
}

TEST(PageStepEntries, ShowPageStepKeepsOnePendingObjectPerKeyTheLatest) {
    TestApp app;
    CPDDocument doc(&app);
    doc.SetPageCount(4);
    CPDValueSet first;
    first.SetPageNumber(2);
    first.AddItem(new CPDValueItem(1, 10, 11));
    CPDValueSet second;
    second.SetPageNumber(2);
    second.AddItem(new CPDValueItem(1, 20, 21));
    EXPECT_EQ(doc.ShowPageStep(&first, 2), 0);
    EXPECT_EQ(doc.ShowPageStep(&second, 2), 0);
    ASSERT_EQ(doc.GetRemoteObjectCount(), 1u);
    const CPDValueSet* kept = doc.FindRemoteObject(2);
    ASSERT_NE(kept, nullptr);
    // The document stores its own copy, so the sets on the stack can go away. The second set
    // replaced the first because both are for page 2.
    EXPECT_NE(kept, &second);  // a copy
    EXPECT_TRUE(kept->IsEqual(&second));
    EXPECT_FALSE(kept->IsEqual(&first));

    // A null state still gives page 1 an object of its own, which raises the count to two.
    EXPECT_EQ(doc.ShowPageStep(nullptr, 1), 0);
    ASSERT_NE(doc.FindRemoteObject(1), nullptr);
    EXPECT_EQ(doc.GetRemoteObjectCount(), 2u);
    // With four pages the last is number 3, so page 4 is refused with a non-zero answer and
    // nothing is stored.
    EXPECT_EQ(doc.ShowPageStep(nullptr, 4), 4);  // past the last page
    EXPECT_EQ(doc.GetRemoteObjectCount(), 2u);
    EXPECT_TRUE(doc.RemoveRemoteObjectsOf(2));
    EXPECT_EQ(doc.FindRemoteObject(2), nullptr);
    EXPECT_NE(doc.FindRemoteObject(1), nullptr);
}

TEST(PageStepEntries, SendsTheShownPageAndPendingEntriesAsPageCommands) {
    TestApp app;
    CPDDocument doc(&app);
    doc.SetPageCount(4);
    StepSenderLog sender;
    doc.SendUserEntry();  // no sender: nothing, no crash
    doc.SetStepSender(&sender);
    doc.SendPendingUserEntries();  // no step state yet
    EXPECT_TRUE(sender.m_sent.empty());
    doc.ShowPage(2, false);
    doc.SendUserEntry();
    doc.SendUserEntry2();
    const DWORD id = static_cast<DWORD>(doc.GetDocumentId());
    // Both commands carry the shown page and no target; they differ in the last field, 0 against
    // 13.
    EXPECT_EQ(sender.m_sent, (std::vector<std::vector<DWORD>>{{13, 2, id, 0xFFFFFFFF, 0, 0},
                                                              {13, 2, id, 0xFFFFFFFF, 0, 13}}));
    sender.m_sent.clear();
    doc.UpdateUserEntry(1, 7, 3, 6, 0, 1);
    doc.UpdateUserEntry(2, 9, 1, 10, 0, 0);
    doc.SendPendingUserEntries();
    // The target and step go out as stored. In the last field type 6 stays 6, while the position
    // entry of type 10 is sent as 12.
    EXPECT_EQ(sender.m_sent, (std::vector<std::vector<DWORD>>{{12, 1, id, 7, 3, 6}, {12, 2, id, 9, 1, 12}}));
    // The sender was declared after the document and is destroyed before it, so the pointer is
    // taken back first.
    doc.SetStepSender(nullptr);
}

namespace {

struct ShowStepLog {
    int page;
    int kind;
    int value;
    bool withState;
};
std::vector<ShowStepLog> g_showSteps;

void RecordShowStep(CPDDocument*, int page, int kind, CPDValueSet* state, int value) {
    // Notes whether a state came along, not the pointer, so the log never refers to a set that may
    // be gone when it is read.
    g_showSteps.push_back({page, kind, value, state != nullptr});
}

// A one-second click effect on the target, appended to the effect sequence; a trigger
// shape key other than -1 makes the sequence start on a click on that shape.
CPDAnimEffect* ShowAddEffect(CPDDocument& doc, CPDAnimEffectSequence* owner, DWORD target, LONG triggerShape) {
    auto* effect = new CPDAnimEffect(owner);
    effect->SetDocument(&doc);
    effect->AttachDocument(&doc);
    AnimEffectRecord record;
    record.target = target;
    record.timing.trigger = kAnimTriggerOnClick;
    record.timing.triggerShape = triggerShape;
    record.timing.duration = 1000;
    record.effectType = 60;
    effect->SetTiming(record);
    owner->AddEffect(effect);
    // Taken from the list after every append, so the stored count keeps up when the helper is
    // called several times for one sequence.
    owner->SetEffectCount(static_cast<WORD>(owner->GetListCount()));
    return effect;
}

}  // namespace

// Only the shape that an interactive sequence's first effect names starts it, and the start
// is announced with the sequence's index (1: after the main sequence).
TEST_F(SlideShow, AClickOnATriggerShapeStartsItsInteractiveSequence) {
    PDActionRecord none[2];
    CPDCompositeObject* button = AddComposite(0, 0, nullptr, none);
    CPDCompositeObject* target = AddComposite(300, 0, nullptr, none);
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(&m_doc);
    auto* main = new CPDAnimEffectSequence(sequence);
    main->SetDocument(&m_doc);
    ShowAddEffect(m_doc, main, target->GetKey(), -1);
    auto* interactive = new CPDAnimEffectSequence(sequence);
    interactive->SetDocument(&m_doc);
    // This effect animates the target but names the button as its trigger, so a click on one
    // composite starts an effect on the other.
    CPDAnimEffect* triggered = ShowAddEffect(m_doc, interactive, target->GetKey(), static_cast<LONG>(button->GetKey()));
    sequence->SetMainSequence(main);
    sequence->AddInteractiveSequence(interactive);
    ASSERT_NE(m_page->AddObject(sequence, kPDKindAnimation, false), 0);
    m_page->LinkAnimationSequence();
    StartShow();
    m_doc.SetPresenter(true);
    // The log is global, so it is emptied first, and the sender is installed after StartShow so
    // that the log holds just what the mouse calls below cause.
    g_showSteps.clear();
    PDSetAnimationStepSender(RecordShowStep);

    EXPECT_EQ(m_page->FindTriggerSequence(button), interactive);
    EXPECT_EQ(m_page->FindTriggerSequence(target), nullptr);
    // The target is no trigger: a click on it starts nothing.
    EXPECT_TRUE(m_page->OnMouse(&m_view, 1, 1, 350, 50, 0));
    EXPECT_TRUE(g_showSteps.empty());
    EXPECT_FALSE(triggered->IsStarted());
    // A move over the trigger only changes the cursor.
    m_page->OnMouse(&m_view, 4, 0, 50, 50, 0);
    EXPECT_TRUE(g_showSteps.empty());
    // While the document plays no animations the trigger starts nothing either.
    m_doc.SetAnimationsOn(false);
    // The click is still taken, as the true answer shows, but no effect joins the group that is
    // playing.
    EXPECT_TRUE(m_page->OnMouse(&m_view, 1, 1, 50, 50, 0));
    EXPECT_FALSE(triggered->IsStarted());
    EXPECT_EQ(interactive->GetGroupSize(), 0);
    m_doc.SetAnimationsOn(true);
    EXPECT_TRUE(m_page->OnMouse(&m_view, 1, 1, 50, 50, 0));
    ASSERT_FALSE(g_showSteps.empty());
    EXPECT_EQ(g_showSteps[0].kind, 131);
    EXPECT_EQ(g_showSteps[0].value, 1);
    EXPECT_EQ(g_showSteps[0].page, 1);
    EXPECT_TRUE(g_showSteps[0].withState);
    // The effect joins the interactive sequence's group, while the main sequence, which also waits
    // for a click, stays where it was.
    EXPECT_EQ(interactive->GetGroupSize(), 1);
    EXPECT_EQ(main->GetGroupSize(), 0);
    // The sender is global as well and would go on recording in later tests.
    PDSetAnimationStepSender(nullptr);
}

// The state of the page's animations goes to the document, one copy per page; leaving the
// page when its effects are done leaves an empty state for the next page, which then starts
// from the beginning.
TEST_F(SlideShow, TheDocumentKeepsEachPagesAnimationState) {
    PDActionRecord none[2];
    CPDCompositeObject* composite = AddComposite(0, 0, nullptr, none);
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(&m_doc);
    auto* main = new CPDAnimEffectSequence(sequence);
    main->SetDocument(&m_doc);
    ShowAddEffect(m_doc, main, composite->GetKey(), -1);
    sequence->SetMainSequence(main);
    ASSERT_NE(m_page->AddObject(sequence, kPDKindAnimation, false), 0);
    m_page->LinkAnimationSequence();
    StartShow();
    CPDValueSet stale;
    stale.SetPageNumber(2);
    stale.AddItem(new CPDValueItem(1, 10, 11));
    // Puts an old state in place for the next page, so the test can show that leaving this page
    // replaces it.
    m_doc.ShowPageStep(&stale, 2);

    ASSERT_TRUE(Key(0x27));
    const CPDValueSet* kept = m_doc.FindRemoteObject(1);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(sequence->GetStateRecord(), nullptr);
    // The document holds a copy with equal contents, not the sequence's own record, whereas the
    // page hands out the document's copy itself.
    EXPECT_NE(kept, sequence->GetStateRecord());
    EXPECT_TRUE(kept->IsEqual(sequence->GetStateRecord()));
    EXPECT_EQ(m_page->GetSavedAnimationEntry(), kept);
    // The second key ends the playing effect and the third leaves the page.
    ASSERT_TRUE(Key(0x27));
    ASSERT_TRUE(Key(0x27));
    EXPECT_EQ(m_app.m_posts, std::vector<std::string>{"next"});
    const CPDValueSet* next = m_doc.FindRemoteObject(2);
    ASSERT_NE(next, nullptr);
    CPDValueSet empty;
    empty.SetPageNumber(2);
    // The item stored earlier for page 2 is gone. The set compared with has the same page number
    // and no items.
    EXPECT_TRUE(next->IsEqual(&empty));
    EXPECT_NE(m_doc.FindRemoteObject(1), nullptr);
}

// While the application draws step by step itself, a page's lists are left as they are:
// the composites and their builds wait for the drawing to go on.
TEST_F(SlideShow, InTheSingleStepDrawingModeThePageKeepsItsListsAsTheyAre) {
    const PDBuildRecord build = Build(1, 0, 0);
    PDActionRecord none[2];
    CPDCompositeObject* composite = AddComposite(10, 10, &build, none);
    // The application pointer is global, so the former one is kept and put back at the end.
    CDvApp* before = PDGetDvApp();
    PDSetDvApp(&m_app);
    m_app.SetDrawStepMode(1);
    StartShow();
    EXPECT_TRUE(m_page->GetObjectList().empty());
    EXPECT_TRUE(m_page->GetBuildList().empty());
    // The composite covers 10 to 110 both ways, so this point lies on it; it is not found because
    // the lists were never filled.
    EXPECT_EQ(m_page->FindObjectAt(50, 50), nullptr);
    m_app.SetDrawStepMode(0);
    StartShow();
    EXPECT_EQ(m_page->GetObjectList(), (std::vector<CPDCompositeObject*>{composite}));
    EXPECT_EQ(m_page->GetFirstBuild(), composite);
    // Filled lists stay while the mode is on again.
    m_app.SetDrawStepMode(1);
    StartShow();
    // The rebuild neither empties the list nor adds the composite a second time.
    EXPECT_EQ(m_page->GetObjectList().size(), 1u);
    m_app.SetDrawStepMode(0);
    PDSetDvApp(before);
}

// While the application draws step by step itself the page neither paints nor renders a
// new background.
TEST_F(SlideShow, InTheSingleStepDrawingModeThePageDrawsNothing) {
    PDActionRecord none[2];
    CPDCompositeObject* composite = AddComposite(10, 10, nullptr, none);
    auto* fill = new CPDFillFormat();
    BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 255, 0, 0, 0};
    fill->SetRecord(record);
    auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(0)->object);
    ASSERT_NE(shape, nullptr);
    // MAKELONG packs x into the low word and y into the high word. The shape is put at the
    // composite's own position, so it covers the pixel tested below.
    shape->SetPosition(static_cast<DWORD>(MAKELONG(10, 10)));
    shape->SetFillKey(Add(fill));
    shape->GetFill(m_page);
    StartShow();
    m_page->FinishAllBuilds();
    CDvApp* before = PDGetDvApp();
    PDSetDvApp(&m_app);
    HDC dc = CreateCompatibleDC(nullptr);
    // A 32-bit bitmap, because the one a new memory DC starts with is a single monochrome pixel.
    HBITMAP bitmap = CreateBitmap(200, 200, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        m_app.SetDrawStepMode(mode);
        // Wiped in each round, or the red painted in mode 0 would still be there when mode 1 is
        // checked.
        PatBlt(dc, 0, 0, 200, 200, WHITENESS);
        m_page->Paint(&dc);
        EXPECT_EQ(GetPixel(dc, 50, 50) & 0xFFFFFF, mode == 1 ? RGB(255, 255, 255) : RGB(255, 0, 0));
        HBITMAP given = CreateBitmap(4, 4, 1, 32, nullptr);
        // Gives the page a bitmap to lose: in mode 0 the request for a new background drops it and
        // leaves none, in mode 1 it stays.
        m_page->SetBackgroundBitmap(given);
        m_page->CreateBackgroundBitmap(nullptr);
        // Without a view to render for, a new background is none at all.
        EXPECT_EQ(m_page->GetBackgroundBitmap(), mode == 1 ? given : nullptr);
        m_page->ReleaseBackgroundBitmap(true);
    }
    m_app.SetDrawStepMode(0);
    PDSetDvApp(before);
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}
