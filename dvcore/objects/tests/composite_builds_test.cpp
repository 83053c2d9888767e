// The composite's build: its steps and sub-steps with a text build, the mode its shapes draw
// by, stepping back, the random entry effect, after-effects and the action questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../../anim/build_effect.h"
#include "../../document/view_base.h"
#include "composite_object.h"
#include "composite_settings.h"
#include "drawing_surface.h"
#include "effect_formats.h"
#include "text_body.h"

namespace {

// A text body that counts paragraphs of its own: three by level, each built in sub-steps.
int g_paragraphs = 3;
// Read on each call of CountSteps, so a test may change it after the composite is made and the
// next step played sees the new count.
int g_subSteps = 1;
// Makes Prepare report failure, the one way a test here reaches the path where a text step can't
// be set up.
bool g_prepareFails = false;
// The three functions ignore the body and shape they are given. A test therefore steers every
// composite at once through the globals.
int CountByLevel(CPDTextBody*, const BYTE*) { return g_paragraphs; }
int CountSteps(CPDTextBody*, CPDShape*, int, const BYTE*) { return g_subSteps; }
bool Prepare(CPDTextBody*, CPDShape*, int, int) { return !g_prepareFails; }

// One call of the effect drawer. The code is the effect code when RecordDraw fills it, but the
// build mode test stores the mode in the same field.
struct Drawn {
    int code;
    int step;
    int subStep;
};
std::vector<Drawn> g_drawn;
// Step and sub-step are read from the composite during the call, because they are its running
// position and have moved on once the step is over.
int RecordDraw(CPDCompositeObject* composite, int code, HDC*, IPDObjectPage*, CDvViewBase*) {
    g_drawn.push_back({code, composite->GetBuildStep(), composite->GetSubStep()});
    return 1;
}

// The text operations and the effect drawer are set for the whole process, not per composite, so
// the fixture installs them before each test and takes them out afterwards.
class CompositeBuilds : public ::testing::Test, public ShapePage {
protected:
    void SetUp() override {
        g_paragraphs = 3;
        g_subSteps = 1;
        g_prepareFails = false;
        // The vector outlives a test, so draws left by an earlier one would otherwise be counted
        // in the next.
        g_drawn.clear();
        PDTextBuildOps ops;
        ops.countByLevel = CountByLevel;
        ops.countBuildSteps = CountSteps;
        ops.prepareBuild = Prepare;
        PDSetTextBuildOps(ops);
        PDSetBuildEffectDrawer(RecordDraw);
    }
    // Gives back empty operations and a null drawer, so that later fixtures don't call into the
    // functions above. The clock is cleared as well, though SetUp sets none, because one test
    // installs its own.
    void TearDown() override {
        PDSetTextBuildOps({});
        PDSetBuildEffectDrawer(nullptr);
        PDSetEffectClock(nullptr);
    }

    // A composite holding one rectangle, filled and outlined or neither, with text or not.
    CPDCompositeObject* MakeComposite(bool filled, bool text, const PDBuildRecord* build,
                                      const PDActionRecord* actions = nullptr) {
        // Both halves of the packed size are 0x64, or 100, the same as the placement's width and
        // height below. A shape without fill and outline leaves only its text to build, which
        // several tests rely on.
        CPDPlainAutoShape* shape =
            AddAutoShape(1, 0x00640064, filled ? AddSolidFill(0, 0, 255) : kPDShapeNoKey, filled ? AddLine(1) : kPDShapeNoKey);
        if (text) {
            shape->SetTextKey(Add(new CPDTextBody()));
            shape->GetTextBody(m_page);
        }
        auto* composite = new CPDCompositeObject();
        CPDCompositePlacement p;
        p.width = 100;
        p.height = 100;
        // Has to come before SetPlacement: the placement carries the keys of the build and action
        // settings into the composite. A null record means the composite has no settings of that
        // kind.
        LinkCompositeSettings(p, m_doc, *m_page, build, actions);
        composite->SetPlacement(p);
        CPDCompositeChild child{0, 0, shape, shape->GetKey()};
        composite->AddChild(&child);
        Add(composite);
        return composite;
    }

    // Sets entries 0, 1 and 3 of the text build and leaves entry 2 at the record's default.
    // TextBuild(1, 0, 1) is first level, by paragraphs, with the shape as a step of its own.
    static PDBuildRecord TextBuild(BYTE level, BYTE unit, BYTE background, WORD effect = 0) {
        PDBuildRecord r;
        r.entryEffect = effect;
        r.textBuild[0] = level;
        r.textBuild[1] = unit;
        r.textBuild[3] = background;
        return r;
    }

    // One call plays one whole step with all its sub-steps, so a build of four steps takes four
    // calls.
    void Play(CPDCompositeObject* composite) { composite->PlayBuildStep(m_surface.Dc(), m_page, &m_view); }

    // Larger than the 100 by 100 shape, so the point (50, 50) lies well inside both the surface
    // and the shape.
    DrawingSurface m_surface{120, 120};
    CDvViewBase m_view;
};

}  // namespace

TEST_F(CompositeBuilds, WithoutBuildSettingsEverythingIsNeutral) {
    // The shape has both a fill and text, so the neutral answers below come from the missing build
    // record and not from a lack of things to build.
    CPDCompositeObject* composite = MakeComposite(true, true, nullptr);
    EXPECT_FALSE(composite->HasEffectLink());
    EXPECT_TRUE(composite->IsBuildVisible());
    EXPECT_TRUE(composite->IsBuildDone());
    EXPECT_EQ(composite->GetBuildMode(), 3);
    EXPECT_EQ(composite->GetTotalBuildSteps(), 1);
    EXPECT_EQ(composite->GetBuildOrder(), 0u);
    EXPECT_FALSE(composite->StepBack(m_page));
    EXPECT_FALSE(composite->HasTimedEffect());
    EXPECT_FALSE(composite->RunClickAction(m_page, &m_view));
    // Filled with nines first, so the zeros checked below can only come from the call, which has
    // to write all four bytes and return the buffer it was given.
    BYTE info[4] = {9, 9, 9, 9};
    EXPECT_EQ(composite->GetBuildInfo(info), info);
    EXPECT_EQ(std::vector<BYTE>(info, info + 4), std::vector<BYTE>(4, 0));
}

TEST_F(CompositeBuilds, AFilledTextShapeBuildsItsShapeFirstThenEachParagraph) {
    const PDBuildRecord build = TextBuild(1, 0, 1);
    CPDCompositeObject* composite = MakeComposite(true, true, &build);
    EXPECT_TRUE(composite->HasTextBuild());
    EXPECT_FALSE(composite->IsWholeTextBuild());
    EXPECT_FALSE(composite->IsBuildVisible());
    // One step for the shape and one for each of the three paragraphs: 1 + 3 = 4.
    EXPECT_EQ(composite->GetTotalBuildSteps(), 4);

    // Changed after the total was read: sub-steps divide a step and don't add to the number of
    // steps.
    g_subSteps = 2;
    for (int step = 1; step <= 4; ++step) {
        Play(composite);
        EXPECT_EQ(composite->GetBuildStep(), step);
        EXPECT_EQ(composite->IsBuildFinished(), step == 4);
    }
    // The shape's own step has one sub-step; each paragraph step has the text's count.
    std::vector<std::pair<int, int>> steps;
    for (const Drawn& d : g_drawn) {
        steps.emplace_back(d.step, d.subStep);
    }
    // Seven draws in all: one for the shape, then 3 paragraphs times 2 sub-steps. Sub-steps count
    // from 1 and start again with each step.
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {4, 1}, {4, 2}}));
    EXPECT_TRUE(composite->IsBuildVisible());
}

TEST_F(CompositeBuilds, OwnTextStepIsOnlyTheFirstSubStepOfTheFirstStep) {
    const PDBuildRecord build = TextBuild(1, 0, 1);
    CPDCompositeObject* composite = MakeComposite(true, true, &build);
    composite->SetBuildStep(1);
    composite->SetSubStep(1);
    EXPECT_TRUE(composite->IsOwnTextStep());
    // The sub-step isn't set again here, so moving the step alone is enough to end the own text
    // step.
    composite->SetBuildStep(2);
    EXPECT_FALSE(composite->IsOwnTextStep());
    // The total is 4. A value cut down to the limit would give 4, so staying at 2 shows that the
    // call is ignored.
    composite->SetBuildStep(9);  // above the total: refused
    EXPECT_EQ(composite->GetBuildStep(), 2);
}

TEST_F(CompositeBuilds, BuildModeFollowsTheKindOfBuild) {
    struct Case {
        const char* name;
        bool filled;
        BYTE level;
        BYTE unit;
        BYTE background;
        bool textBuild;
        int mode;
    };
    // Level 16 by paragraphs brings everything in at once, so it is no text build and has a single
    // step. A finer unit or the first level makes it one. Both first-level rows give mode 3 here
    // because nothing is playing; the loop further down checks them during a step.
    const Case cases[] = {
        {"all levels by paragraphs on text alone", false, 16, 0, 0, false, 3},
        {"all levels by paragraphs with the shape", true, 16, 0, 1, false, 3},
        {"all levels by words on text alone", false, 16, 1, 0, true, 2},
        {"first level with the shape, not playing", true, 1, 0, 1, true, 3},
        {"first level over a kept shape, not playing", true, 1, 0, 0, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PDBuildRecord build = TextBuild(c.level, c.unit, c.background);
        CPDCompositeObject* composite = MakeComposite(c.filled, true, &build);
        EXPECT_EQ(composite->HasTextBuild(), c.textBuild);
        EXPECT_EQ(composite->GetBuildMode(), c.mode);
        if (!c.textBuild) {
            EXPECT_EQ(composite->GetTotalBuildSteps(), 1);
        }
    }
    // While its first step plays, a shape with a text build draws the shape alone; a kept
    // shape whose text alone builds draws the text.
    int modes[2] = {};
    int index = 0;
    for (BYTE background : {BYTE(1), BYTE(0)}) {
        const PDBuildRecord build = TextBuild(1, 0, background);
        CPDCompositeObject* composite = MakeComposite(true, true, &build);
        // The mode has to be read from inside the drawer, since it depends on the playing flag and
        // that flag is cleared before Play returns. The lambda captures nothing and so can be
        // passed as a plain function, which is why it writes to the global vector.
        PDSetBuildEffectDrawer([](CPDCompositeObject* c, int, HDC*, IPDObjectPage*, CDvViewBase*) {
            g_drawn.push_back({c->GetBuildMode(), c->GetBuildStep(), c->GetSubStep()});
            return 1;
        });
        g_drawn.clear();
        Play(composite);
        // Stops the test here if nothing was drawn, as front() on an empty vector is undefined.
        ASSERT_FALSE(g_drawn.empty());
        modes[index++] = g_drawn.front().code;
        EXPECT_FALSE(composite->IsShown()) << "the playing flag ends with the step";
    }
    // Background 1 ran first, so modes[0] belongs to the shape that builds with its text and
    // modes[1] to the kept shape. Mode 1 is the shape alone and mode 2 the text alone.
    EXPECT_EQ(modes[0], 1);
    EXPECT_EQ(modes[1], 2);
}

TEST_F(CompositeBuilds, StepBackNeedsAStartedBuildOfSeveralSteps) {
    const PDBuildRecord whole = TextBuild(16, 0, 1);
    // Without text and with level 16 the build has one step, so there is no earlier step to return
    // to. The refused call must also leave the build finished.
    CPDCompositeObject* single = MakeComposite(true, false, &whole);
    Play(single);
    EXPECT_TRUE(single->IsBuildFinished());
    EXPECT_FALSE(single->StepBack(m_page));
    EXPECT_TRUE(single->IsBuildFinished());

    const PDBuildRecord text = TextBuild(1, 0, 1);
    CPDCompositeObject* several = MakeComposite(true, true, &text);
    EXPECT_FALSE(several->StepBack(m_page)) << "step 0";
    Play(several);
    Play(several);
    // Two of the four steps have been played, so stepping back goes from 2 to 1.
    ASSERT_TRUE(several->StepBack(m_page));
    EXPECT_EQ(several->GetBuildStep(), 1);
    // Goes to one before the total, 4 - 1 = 3, so that the next play shows the last step. For that
    // reason the build doesn't count as finished here.
    several->RewindToLastStep(m_page);
    EXPECT_EQ(several->GetBuildStep(), 3);
    EXPECT_FALSE(several->IsBuildFinished());
}

TEST_F(CompositeBuilds, ARandomEntryEffectDrawsOneTableCodePerStep) {
    const PDBuildRecord build = TextBuild(1, 0, 0, kPDRandomEntryEffect);
    // The unfilled shape gets no step of its own, so twelve paragraphs make twelve steps, and
    // three sub-steps each give the 36 draws expected below.
    g_paragraphs = 12;
    g_subSteps = 3;
    CPDCompositeObject* composite = MakeComposite(false, true, &build);
    for (int step = 0; step < 12; ++step) {
        Play(composite);
    }
    ASSERT_EQ(g_drawn.size(), 36u);
    const WORD* table = kPDRandomBuildEffects;
    std::vector<int> perStep;
    // Each stride of three is one step. Its sub-steps must share a code, or a single paragraph
    // would change effect halfway through. The size asserted above keeps i + 2 in range.
    for (size_t i = 0; i < g_drawn.size(); i += 3) {
        EXPECT_EQ(g_drawn[i].code, g_drawn[i + 1].code);
        EXPECT_EQ(g_drawn[i].code, g_drawn[i + 2].code);
        EXPECT_NE(std::find(table, table + kPDRandomBuildEffectCount, WORD(g_drawn[i].code)),
                  table + kPDRandomBuildEffectCount);
        perStep.push_back(g_drawn[i].code);
    }
    // Each step draws anew: twelve steps do not all draw the same of 55 codes.
    EXPECT_GT(std::count_if(perStep.begin(), perStep.end(), [&](int c) { return c != perStep[0]; }), 0);
}

TEST_F(CompositeBuilds, RandomTableHoldsFiftyFiveDistinctCodesInItsOrder) {
    std::vector<WORD> codes(kPDRandomBuildEffects, kPDRandomBuildEffects + kPDRandomBuildEffectCount);
    // These positions are checked before the sort below, which reorders the copy. A random draw
    // picks by index, so the order of the table matters as well as its contents.
    EXPECT_EQ(codes.front(), 769);
    EXPECT_EQ(codes[10], 3844);
    EXPECT_EQ(codes[30], 3357);
    EXPECT_EQ(codes.back(), 3350);
    std::sort(codes.begin(), codes.end());
    // std::unique only drops equal neighbours, so it needs the sorted copy; it returns the end
    // exactly when no code occurs twice.
    EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end());
}

TEST_F(CompositeBuilds, AFailedTextPreparationCountsAsBuiltAndStopsPlaying) {
    const PDBuildRecord build = TextBuild(1, 1, 0);
    CPDCompositeObject* composite = MakeComposite(false, true, &build);
    // Set after the composite is made, since preparation happens while a step plays. One failed
    // Play must end the whole build, even with three paragraphs waiting, and must clear the
    // playing flag without reaching the drawer.
    g_prepareFails = true;
    Play(composite);
    EXPECT_TRUE(composite->IsBuildFinished());
    EXPECT_FALSE(composite->IsShown());
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(CompositeBuilds, WithoutTheEffectEngineAStepDrawsTheFinalPicture) {
    PDSetBuildEffectDrawer(nullptr);
    // The effect player runs: its frame waits end at once on a clock that moves on each reading.
    PDSetEffectClock([] {
        static DWORD now = 0;
        return ++now;
    });
    // 769 is the first code of the random table, so the step has a real entry effect to play and
    // not an empty one.
    const PDBuildRecord build = TextBuild(16, 0, 1, 769);
    CPDCompositeObject* composite = MakeComposite(true, false, &build);
    // Checked before playing, so the blue found afterwards can only come from the step.
    EXPECT_EQ(m_surface.At(50, 50), kWhite);
    Play(composite);
    EXPECT_EQ(m_surface.At(50, 50), kBlue);
    EXPECT_TRUE(composite->IsBuildFinished());
}

TEST_F(CompositeBuilds, NothingPlaysWithoutAContextPageOrView) {
    const PDBuildRecord build = TextBuild(16, 0, 1);
    CPDCompositeObject* composite = MakeComposite(true, false, &build);
    // Each call leaves out exactly one of the three arguments. A refused call must not use up a
    // step either, so the position stays at 0.
    composite->PlayBuildStep(nullptr, m_page, &m_view);
    composite->PlayBuildStep(m_surface.Dc(), nullptr, &m_view);
    composite->PlayBuildStep(m_surface.Dc(), m_page, nullptr);
    EXPECT_EQ(composite->GetBuildStep(), 0);
    EXPECT_TRUE(g_drawn.empty());
}

TEST_F(CompositeBuilds, DimAndHideAfterEffectsApplyAndResetUndoesThem) {
    PDBuildRecord dim = TextBuild(16, 0, 1);
    dim.afterEffect = kPDAfterDim;
    dim.dimColor[0] = 0x80;
    CPDCompositeObject* dimmed = MakeComposite(true, false, &dim);
    auto* dimShape = dynamic_cast<CPDShape*>(dimmed->GetChildAt(0)->object);
    // Dimming is applied without playing a step first. It sets a colour override on the child and
    // a flag on the composite, and ResetBuild has to clear both.
    dimmed->ApplyDimAfterEffect();
    EXPECT_TRUE(dimShape->HasColorOverride());
    EXPECT_TRUE(dimmed->AreChildrenDimmed());
    dimmed->ResetBuild(m_page);
    EXPECT_FALSE(dimShape->HasColorOverride());
    EXPECT_FALSE(dimmed->AreChildrenDimmed());

    PDBuildRecord hide = TextBuild(16, 0, 1);
    hide.afterEffect = kPDAfterHideAtNext;
    CPDCompositeObject* hidden = MakeComposite(true, false, &hide);
    auto* hideShape = dynamic_cast<CPDShape*>(hidden->GetChildAt(0)->object);
    // The build's only step is played before the hide, so the after-effect meets a finished build.
    Play(hidden);
    hidden->ApplyHideAfterEffect(m_page);
    EXPECT_TRUE(hideShape->IsHiddenByEffect());
    EXPECT_TRUE(hidden->IsHiddenAfterLastStep());
    hidden->ResetBuild(m_page);
    EXPECT_FALSE(hideShape->IsHiddenByEffect());

    // No after-effect: nothing changes.
    const PDBuildRecord none = TextBuild(16, 0, 1);
    // TextBuild leaves the after-effect at the record's default, so both calls have to leave the
    // shape as it is.
    CPDCompositeObject* plain = MakeComposite(true, false, &none);
    plain->ApplyDimAfterEffect();
    plain->ApplyHideAfterEffect(m_page);
    auto* plainShape = dynamic_cast<CPDShape*>(plain->GetChildAt(0)->object);
    EXPECT_FALSE(plainShape->HasColorOverride());
    EXPECT_FALSE(plainShape->IsHiddenByEffect());
}

TEST_F(CompositeBuilds, TimedStartWaitsForItsDelayAcrossTheTickCountWrap) {
    PDBuildRecord timed = TextBuild(16, 0, 1);
    timed.advanceMode = kPDAdvanceTimed;
    timed.delay = 300;
    CPDCompositeObject* composite = MakeComposite(true, false, &timed);
    EXPECT_TRUE(composite->HasTimedEffect());
    // The delay must be exceeded, not just reached: 1300 - 1000 is exactly 300 and still waits,
    // while 1301 gives 301 and starts.
    EXPECT_FALSE(composite->IsDelayElapsed(1000, 1300));
    EXPECT_TRUE(composite->IsDelayElapsed(1000, 1301));
    // The tick count wraps between the two readings. Unsigned subtraction still gives 0x200, or
    // 512, which is more than 300; comparing the readings directly would fail here.
    EXPECT_TRUE(composite->IsDelayElapsed(0xFFFFFF00u, 0x00000100u));
    composite->SuppressTimedStart();
    EXPECT_FALSE(composite->HasTimedEffect());
    // 4000 ticks have passed, far beyond the delay, so the suppression alone holds the start back
    // until ResetBuild lifts it.
    EXPECT_FALSE(composite->IsDelayElapsed(1000, 5000));
    composite->ResetBuild(m_page);
    EXPECT_TRUE(composite->HasTimedEffect());
}

TEST_F(CompositeBuilds, ActionQuestionsReadTheRightHalves) {
    struct Case {
        const char* name;
        BYTE clickKind, clickFlags, overKind, overFlags;
        bool click, mouseOver, highlight;
    };
    // The first half is the click, the second the mouse-over. Click kind 0 counts once a flag is
    // set, a mouse-over action needs a click half that is set too, and kind 0xFF switches its half
    // off, even when the highlight flag is present.
    const Case cases[] = {
        {"click next", 1, 0, 0xFF, 0, true, false, false},
        {"click kind 0 with flags", 0, 1, 0xFF, 0, true, false, false},
        {"nothing set", 0, 0, 0, 0, false, false, false},
        {"mouse-over without a click half", 0, 0, 1, 0, false, false, false},
        {"mouse-over with a click half", 2, 0, 1, 0, true, true, false},
        {"highlight asked", 0, 0, 0, kPDActionHighlight, false, false, true},
        {"no action settings", 0xFF, 0, 0xFF, kPDActionHighlight, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PDActionRecord halves[2];
        halves[0].kind = c.clickKind;
        halves[0].flags = c.clickFlags;
        halves[1].kind = c.overKind;
        halves[1].flags = c.overFlags;
        CPDCompositeObject* composite = MakeComposite(true, false, nullptr, halves);
        // True for each row, also where both kinds are 0xFF: the question is whether a settings
        // record exists, not whether it asks for anything.
        EXPECT_TRUE(composite->HasActionSettings());
        EXPECT_EQ(composite->HasClickAction(), c.click);
        EXPECT_EQ(composite->HasMouseOverAction(), c.mouseOver);
        EXPECT_EQ(composite->HighlightsOnHover(), c.highlight);
    }
}

TEST_F(CompositeBuilds, KeysNamingOtherObjectsAreNoSettings) {
    CPDCompositeObject* composite = MakeComposite(true, false, nullptr);
    const DWORD fill = AddSolidFill(1, 2, 3);
    // Copied so that only the two keys change and the rest of the placement stays valid.
    CPDCompositePlacement p = *composite->GetPlacement();
    // The key does name an object on the page, but a fill. The lookup must check the type, or the
    // fill's memory would be read as build or action settings.
    p.buildKey = fill;
    p.actionKey = fill;
    composite->SetPlacement(p);
    EXPECT_EQ(composite->GetEffect(m_page), nullptr);
    EXPECT_EQ(composite->GetActionSettings(), nullptr);
    EXPECT_FALSE(composite->HasClickAction());
    EXPECT_EQ(composite->GetBuildEffectCode(), 0);
    EXPECT_EQ(composite->GetTotalBuildSteps(), 1);
}
