// The transition player: what every code ends with, the random pick, the plain copy, the
// device units it borrows, the speed, and its own families (cut, cut through black, dissolve,
// random bars).
#include "slide_transition.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "dc_mapping_state.h"
#include "transition_fixture.h"

namespace {

using SlideTransitionTest = TransitionFixture;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Whether the player's own families (not the shaped ones, which other code draws) take the code.
bool OwnFamily(WORD code) {
    const int family = code >> 8;
    return family != 0x07 && !(family == 0x0F && code != 0x0F07 && code != 0x0F08);
}

int g_fixedRandom = 0;
int FixedRandom() { return g_fixedRandom; }

}  // namespace

TEST_F(SlideTransitionTest, EveryRandomCodeEndsOnTheNewPictureWithOneFinish) {
    // Sizes odd and even, wider and taller; a clock that ticks, and one that jumps past the
    // whole duration at the first reading. The end state does not hang on the size beyond
    // that: the families' frames at 400 x 300 have tests of their own.
    struct Case {
        int width;
        int height;
        DWORD clockStep;
    } cases[] = {{160, 120, 1}, {137, 211, 3}, {96, 64, 5000}};
    for (const Case& c : cases) {
        Prepare(c.width, c.height);
        const std::vector<DWORD> newPicture = Picture(NewColor);
        for (WORD code : RandomTransitionCodes) {
            SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code << std::dec << " " << c.width << "x"
                                            << c.height << " step " << c.clockStep);
            Prepare(c.width, c.height);
            ClockStep() = c.clockStep;
            const bool drew = Play(code);
            if (OwnFamily(code)) {
                EXPECT_TRUE(drew);
            }
            EXPECT_EQ(Differences(BackgroundPixels(), newPicture), 0u);
            EXPECT_EQ(Differences(m_screen->Pixels(), newPicture), 0u);
            ASSERT_FALSE(m_frames.empty());
            EXPECT_EQ(Finishes(), 1);
            const Frame& last = m_frames.back();
            EXPECT_TRUE(last.flags == 6 || last.flags == 14) << last.flags;
            EXPECT_TRUE(SameRect(last.rect, Area()));
            EXPECT_EQ(m_page->GetDrawBitmap(), nullptr);
        }
    }
}

TEST_F(SlideTransitionTest, RandomPlaysTheFamilyOfThePickedCode) {
    // The generator always gives v: random picks entry v % 53 and the run is the one of that
    // code itself (random never reaches a family, nor the plain copy, as itself).
    PDSetEffectRandom(&FixedRandom);
    for (int v : {0, 5, 14, 15, 16, 19, 20, 25, 29, 33, 37, 40, 44, 52, 53 + 21, 32767}) {
        const WORD picked = RandomTransitionCodes[v % kRandomTransitionCodeCount];
        SCOPED_TRACE(testing::Message() << "v " << v << std::hex << " code 0x" << picked);
        g_fixedRandom = v;
        Prepare(120, 90);
        PDSetEffectRandom(&FixedRandom);
        Play(0x0201);
        const std::vector<Frame> random = m_frames;
        Prepare(120, 90);
        PDSetEffectRandom(&FixedRandom);
        Play(picked);
        ASSERT_EQ(random.size(), m_frames.size());
        for (size_t i = 0; i < random.size(); ++i) {
            EXPECT_EQ(random[i].flags, m_frames[i].flags) << i;
            EXPECT_TRUE(SameRect(random[i].rect, m_frames[i].rect)) << i;
        }
        // Not the plain copy: one show of the area, then a finish without a show.
        EXPECT_FALSE(random.size() == 2 && random[1].flags == 14);
    }
}

TEST_F(SlideTransitionTest, CodesWithoutAFamilyDrawThePlainCopy) {
    for (WORD code : {0x0A01, 0x0A02, 0x0A03, 0x0A04, 0x0D01, 0x0D1D, 0x0F01, 0x9000, 0x0000, 0x0203, 0xFFFF}) {
        SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << code);
        Prepare(200, 150);
        EXPECT_TRUE(Play(static_cast<WORD>(code)));
        ASSERT_EQ(m_frames.size(), 2u);
        EXPECT_EQ(m_frames[0].flags, 0);
        EXPECT_TRUE(SameRect(m_frames[0].rect, Area()));
        EXPECT_EQ(m_frames[1].flags, 14);
        EXPECT_EQ(Differences(BackgroundPixels(), Picture(NewColor)), 0u);
        EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
    }
}

TEST_F(SlideTransitionTest, MissingPicturesOrPageDrawNothing) {
    HDC* buffer = m_page->GetRenderDC();
    HDC nullDc = nullptr;
    EXPECT_FALSE(DrawSlideTransition(nullptr, m_new->Dc(), NewBitmap(), m_page.get(), nullptr));
    EXPECT_FALSE(DrawSlideTransition(buffer, nullptr, NewBitmap(), m_page.get(), nullptr));
    EXPECT_FALSE(DrawSlideTransition(buffer, m_new->Dc(), nullptr, m_page.get(), nullptr));
    EXPECT_FALSE(DrawSlideTransition(buffer, m_new->Dc(), NewBitmap(), nullptr, nullptr));
    EXPECT_FALSE(DrawSlideTransition(buffer, &nullDc, NewBitmap(), m_page.get(), nullptr));
    EXPECT_EQ(DrawSlideTransitionEntry(nullptr, m_new->Dc(), NewBitmap(), m_page.get(), nullptr), 0);
    EXPECT_TRUE(m_frames.empty());
    EXPECT_EQ(Differences(m_screen->Pixels(), Picture(OldColor)), 0u);
    EXPECT_NE(m_page->GetDrawBitmap(), nullptr);
}

TEST_F(SlideTransitionTest, AFamilyThatCannotRunLeavesTheNewPictureShownAndFinished) {
    // A family given a code outside its set finishes nothing and says so; the player then
    // shows and finishes the new picture itself.
    const PDTransitionFamily own[] = {DrawBlindsTransition,  DrawBoxTransition,   DrawCheckerboardTransition,
                                      DrawCoverTransition,   DrawUncoverTransition, DrawSplitTransition,
                                      DrawStripsTransition,  DrawWipeTransition,  DrawCombTransition,
                                      DrawRandomBarsTransition};
    for (PDTransitionFamily family : own) {
        Prepare(80, 60);
        EXPECT_FALSE(PlayFamily(family, 0x0601));
        EXPECT_EQ(Finishes(), 0);
        EXPECT_EQ(Differences(m_screen->Pixels(), Picture(OldColor)), 0u);
    }
    // Through the player: the shaped families are drawn elsewhere; whatever they report,
    // the page ends on the new picture with one finish.
    Prepare(80, 60);
    Play(0x0F05);
    EXPECT_EQ(Finishes(), 1);
    EXPECT_EQ(Differences(BackgroundPixels(), Picture(NewColor)), 0u);
    EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
}

TEST_F(SlideTransitionTest, DissolveShowsEachCellOnceWhateverTheGenerator) {
    // 400 x 300: cells of 300 / 40 + 5 = 12, 34 columns by 26 rows. A generator stuck on one
    // value must end as well as a fair one.
    struct Case {
        const char* name;
        int fixed;  // -1: the seeded generator
    } cases[] = {{"seeded", -1}, {"always 0", 0}, {"always 32767", 32767}, {"always 883", 883}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare(400, 300);
        if (c.fixed >= 0) {
            g_fixedRandom = c.fixed;
            PDSetEffectRandom(&FixedRandom);
        }
        EXPECT_TRUE(Play(0x0601));
        const std::vector<RECT> shows = Shows();
        ASSERT_EQ(shows.size(), 884u);
        std::set<std::pair<int, int>> cells;
        for (const RECT& r : shows) {
            ASSERT_EQ(r.right - r.left, 12);
            ASSERT_EQ(r.bottom - r.top, 12);
            ASSERT_EQ(r.left % 12, 0);
            ASSERT_EQ(r.top % 12, 0);
            ASSERT_LT(r.left / 12, 34);
            ASSERT_LT(r.top / 12, 26);
            cells.insert({r.left, r.top});
        }
        EXPECT_EQ(cells.size(), 884u);
        EXPECT_EQ(Finishes(), 1);
        EXPECT_EQ(m_frames.back().flags, 14);
        EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
    }
}

TEST_F(SlideTransitionTest, RandomBarsShowEachLineOnceBeyondTheGeneratorsRange) {
    // Horizontal bars are rows, vertical ones columns; a column of 40,000 lines needs picks
    // past 32,767, which one generator result cannot reach.
    struct Case {
        WORD code;
        RECT area;
        size_t bars;
    } cases[] = {{0x0901, {0, 0, 400, 300}, 300}, {0x0902, {0, 0, 400, 300}, 400}, {0x0901, {0, 0, 2, 40000}, 40000}};
    for (const Case& c : cases) {
        for (int fixed : {-1, 0, 32767}) {
            SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code << std::dec << " bars " << c.bars
                                            << " fixed " << fixed);
            Prepare(400, 300);
            if (fixed >= 0) {
                g_fixedRandom = fixed;
                PDSetEffectRandom(&FixedRandom);
            }
            EXPECT_TRUE(DrawRandomBarsTransition(m_page->GetRenderDC(), m_new->Dc(), NewBitmap(), c.code, 3,
                                                 c.area, m_page.get(), nullptr));
            const std::vector<RECT> shows = Shows();
            ASSERT_EQ(shows.size(), c.bars);
            std::vector<bool> seen(c.bars, false);
            const int width = c.area.right - c.area.left;
            const int height = c.area.bottom - c.area.top;
            for (const RECT& r : shows) {
                const bool rows = c.code == 0x0901;
                ASSERT_EQ(r.right - r.left, rows ? width : 1);
                ASSERT_EQ(r.bottom - r.top, rows ? 1 : height);
                const size_t at = static_cast<size_t>(rows ? r.top : r.left);
                ASSERT_LT(at, c.bars);
                ASSERT_FALSE(seen[at]) << at;
                seen[at] = true;
            }
            EXPECT_EQ(Finishes(), 1);
        }
    }
}

TEST_F(SlideTransitionTest, CutThroughBlackPausesMoreThanFiftyMillisecondsOnTheOldPicture) {
    // Capture the screen just before the last operation: the old picture, shown over the whole
    // area; nothing black is drawn.
    CaptureBefore({1});
    EXPECT_TRUE(Play(0x0102));
    ASSERT_EQ(m_frames.size(), 2u);
    EXPECT_EQ(m_frames[0].flags, 0);
    EXPECT_TRUE(SameRect(m_frames[0].rect, Area()));
    EXPECT_EQ(m_frames[1].flags, 6);
    ASSERT_EQ(m_captures.count(1), 1u);
    EXPECT_EQ(Differences(m_captures[1], Picture(OldColor)), 0u);
    EXPECT_GT(m_frames[1].time - m_frames[0].time, 50u);
    EXPECT_EQ(Differences(BackgroundPixels(), Picture(NewColor)), 0u);
    EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
}

TEST_F(SlideTransitionTest, CutShowsAndFinishesAtOnce) {
    EXPECT_TRUE(Play(0x0101));
    ASSERT_EQ(m_frames.size(), 1u);
    EXPECT_EQ(m_frames[0].flags, 6);
    EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
}

TEST_F(SlideTransitionTest, SpeedByteSetsTheDuration) {
    // Wipe has 50 steps over factor x 1000 ms: slow 900, medium 700, any other byte 500.
    struct Case {
        BYTE speed;
        DWORD ms;
    } cases[] = {{1, 900}, {2, 700}, {0, 500}, {3, 500}, {255, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.speed));
        Prepare(100, 80);
        const DWORD start = Clock();
        Play(0x0B03, c.speed);
        const DWORD elapsed = m_frames.back().time - start;
        EXPECT_GE(elapsed, c.ms);
        EXPECT_LE(elapsed, c.ms + 5);
    }
    EXPECT_FLOAT_EQ(TransitionSpeedFactor(3), 0.5f);
    EXPECT_FLOAT_EQ(FadeSpeedFactor(3), 0.6f);
}

TEST_F(SlideTransitionTest, DeviceContextsComeBackWithExactlyTheirMapping) {
    // The page is 800 x 600 units, the buffer maps two units to a pixel: the area is the
    // 400 x 300 pixels of the buffer.
    for (WORD code : {0x0101, 0x0B03, 0x0803}) {
        SCOPED_TRACE(code);
        Prepare(400, 300);
        m_page->SetSize(800, 600);
        HDC buffer = *m_page->GetRenderDC();
        SetMapMode(buffer, MM_ANISOTROPIC);
        SetWindowExtEx(buffer, 800, 600, nullptr);
        SetViewportExtEx(buffer, 400, 300, nullptr);
        HDC image = m_new->Handle();
        SetMapMode(image, MM_ISOTROPIC);
        SetWindowExtEx(image, 1000, 1000, nullptr);
        SetViewportExtEx(image, 500, 250, nullptr);
        SetWindowOrgEx(image, 7, 9, nullptr);
        SetViewportOrgEx(image, -3, 4, nullptr);
        const DcMappingState bufferBefore = DcMappingState::Of(buffer);
        const DcMappingState imageBefore = DcMappingState::Of(image);
        EXPECT_TRUE(Play(code));
        EXPECT_TRUE(DcMappingState::Of(buffer) == bufferBefore);
        EXPECT_TRUE(DcMappingState::Of(image) == imageBefore);
        EXPECT_EQ(Differences(BackgroundPixels(), Picture(NewColor)), 0u);
        EXPECT_EQ(Differences(m_screen->Pixels(), Picture(NewColor)), 0u);
        // The finished buffer belongs to the page now; the buffer DC does not hold it again.
        EXPECT_NE(GetCurrentObject(buffer, OBJ_BITMAP), m_page->GetBackgroundBitmap());
    }
}

TEST_F(SlideTransitionTest, AnEmptyPageEndsAtOnceWithOneFinish) {
    for (WORD code : RandomTransitionCodes) {
        SCOPED_TRACE(code);
        Prepare(40, 30);
        m_page->SetSize(0, 0);
        Play(code);
        EXPECT_EQ(Finishes(), 1);
    }
}
