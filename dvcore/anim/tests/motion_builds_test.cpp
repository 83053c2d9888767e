// Motion builds: the path of a crawl and a fly, every family's frames, waits and first size,
// the placement put back after each, the short form of text builds, and the families' answers
// to codes outside their set and to an object without width.
#include <gtest/gtest.h>

#include <vector>

#include "build_fixture.h"

namespace {

using MotionBuilds = BuildFixture;

// Render frames only (peek also cleans the buffer with blits).
std::vector<BuildFrame> Renders() { return BuildFixture::FramesOf(kPDFrameRender); }

}  // namespace

TEST_F(MotionBuilds, CrawlFromLeftRunsAHundredFramesFromLeftOfThePageToItsPlace) {
    SetUpPage(3200, 160, false);
    CPDCompositeObject* composite = AddComposite({1000, 30, 3000, 130}, {{1000, 30, 3000, 130}});
    Watched() = composite;
    EXPECT_TRUE(DrawBuildEffect(composite, 0x0D0D, Buffer(), m_page, nullptr));

    const std::vector<BuildFrame> frames = Renders();
    ASSERT_EQ(frames.size(), 100u);
    EXPECT_EQ(frames.front().placement.x, -1970);
    EXPECT_EQ(frames.front().child.x, -1970);
    EXPECT_EQ(frames[1].placement.x, -1940);
    EXPECT_EQ(frames.back().placement.x, 1000);
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].placement.y, 30) << i;
        EXPECT_EQ(frames[i].flags, i + 1 == frames.size() ? 6 : 1) << i;
    }
    // The update rectangle holds the previous and the new position, 300 units wider each way.
    const RECT second = frames[1].rect;
    EXPECT_EQ(second.left, -1970 - 300);
    EXPECT_EQ(second.right, -1940 + 2000 + 300);
    EXPECT_EQ(second.top, 30 - 300);
    EXPECT_EQ(second.bottom, 130 + 300);
    EXPECT_EQ(FinishCount(), 1);
    EXPECT_EQ(composite->GetPlacement()->x, 1000);
}

TEST_F(MotionBuilds, FlyFromLeftTakesFourteenFramesAndEndsAtItsPlace) {
    SetUpPage(3200, 160, false);
    CPDCompositeObject* composite = AddComposite({1000, 30, 3000, 130}, {{1000, 30, 3000, 130}});
    Watched() = composite;
    EXPECT_TRUE(DrawBuildEffect(composite, 0x0D01, Buffer(), m_page, nullptr));
    const std::vector<BuildFrame> frames = Renders();
    ASSERT_EQ(frames.size(), 14u);
    // (1000 - -2000) / 14 a frame: the first frame is 13 steps before the place.
    EXPECT_EQ(frames.front().placement.x, 1000 - 2786);
    EXPECT_EQ(frames.back().placement.x, 1000);
    EXPECT_EQ(frames.back().flags, 6);
}

TEST_F(MotionBuilds, AMovingObjectLeavesNoTraceOnTheScreenOrInTheBuffer) {
    SetUpPage(500, 400);
    CPDCompositeObject* composite = AddComposite({300, 250, 500, 350}, {{300, 250, 500, 350}});
    EXPECT_TRUE(DrawBuildEffect(composite, 0x0D01, Buffer(), m_page, nullptr));
    EXPECT_EQ(m_screen->At(400, 300), kBlue);
    EXPECT_EQ(m_screen->At(499, 349), kBlue);
    // The object crossed here on its way in.
    EXPECT_EQ(m_screen->At(100, 300), kWhite);
    EXPECT_EQ(m_screen->At(290, 300), kWhite);
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 100, 300), RGB(255, 255, 255));
}

TEST_F(MotionBuilds, DiagonalAndVerticalMovesStartOutsideThePageOnTheirSide) {
    SetUpPage(500, 400, false);
    struct Case {
        int code;
        POINTS first;
    } cases[] = {
        // Fly From Bottom-Right: from (PW, PH), 13/14 of the way back.
        {0x0D08, {486, 389}},
        // Fly From Top: from y = -h, 13 steps of 350 / 14.
        {0x0D02, {300, -75}},
        // Crawl From Down: from y = PH, 99 steps of 1.5, the half rounded away from zero.
        {0x0D10, {300, 399}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CPDCompositeObject* composite = AddComposite({300, 250, 500, 350}, {{300, 250, 500, 350}});
        Watched() = composite;
        Frames().clear();
        EXPECT_TRUE(DrawBuildEffect(composite, c.code, Buffer(), m_page, nullptr));
        const std::vector<BuildFrame> frames = Renders();
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.front().placement.x, c.first.x);
        EXPECT_EQ(frames.front().placement.y, c.first.y);
        EXPECT_EQ(frames.back().placement.x, 300);
        EXPECT_EQ(frames.back().placement.y, 250);
    }
}

TEST_F(MotionBuilds, EveryMotionBuildRunsItsFramesAndPutsThePlacementBack) {
    SetUpPage(500, 400, false);
    struct Case {
        int code;
        size_t frames;
        DWORD wait;
        POINTS firstSize;
    } cases[] = {
        {0x0D01, 14, 11, {200, 100}},  {0x0D04, 14, 11, {200, 100}},  {0x0D08, 14, 21, {200, 100}},
        {0x0D09, 14, 21, {200, 100}},  {0x0D0A, 14, 21, {200, 100}},  {0x0D0B, 14, 21, {200, 100}},
        {0x0D0C, 14, 21, {200, 100}},  {0x0D0D, 100, 14, {200, 100}}, {0x0D0E, 100, 14, {200, 100}},
        {0x0D0F, 100, 14, {200, 100}}, {0x0D10, 100, 14, {200, 100}}, {0x0D11, 12, 21, {17, 8}},
        {0x0D12, 12, 21, {139, 69}},   {0x0D13, 12, 21, {750, 375}},  {0x0D14, 12, 21, {383, 192}},
        {0x0D15, 12, 21, {53, 27}},    {0x0D16, 12, 21, {1850, 925}}, {0x0D17, 12, 21, {17, 100}},
        {0x0D18, 12, 21, {17, 100}},   {0x0D19, 12, 21, {200, 8}},    {0x0D1A, 12, 21, {17, 100}},
        {0x0D1B, 12, 21, {200, 8}},    {0x0D1C, 75, 22, {13, 100}},   {0x0D1D, 27, 21, {7, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Two children; the second off the first's corner.
        CPDCompositeObject* composite =
            AddComposite({300, 250, 500, 350}, {{300, 250, 500, 350}, {350, 270, 400, 310}});
        Watched() = composite;
        const PlacementState before = TakePlacementState(composite);
        Frames().clear();
        const DWORD clockBefore = ClockReadings();

        EXPECT_TRUE(DrawBuildEffect(composite, c.code, Buffer(), m_page, nullptr));

        EXPECT_EQ(TakePlacementState(composite), before);
        const std::vector<BuildFrame> frames = Renders();
        ASSERT_EQ(frames.size(), c.frames);
        EXPECT_EQ(frames.front().childSize.x, c.firstSize.x);
        EXPECT_EQ(frames.front().childSize.y, c.firstSize.y);
        // The last frame shows the object whole at its place.
        EXPECT_EQ(frames.back().child.x, 300);
        EXPECT_EQ(frames.back().child.y, 250);
        EXPECT_EQ(frames.back().childSize.x, 200);
        EXPECT_EQ(frames.back().childSize.y, 100);
        EXPECT_EQ(FinishCount(), 1);
        for (size_t i = 0; i + 1 < frames.size(); ++i) {
            ASSERT_EQ(frames[i].flags, 1) << i;
        }
        EXPECT_EQ(frames.back().flags, 6);
        // Every frame waits its time: a wait of n milliseconds reads the clock n + 1 times.
        EXPECT_EQ(ClockReadings() - clockBefore, c.frames * (c.wait + 1));
        auto* shape = dynamic_cast<CPDShape*>(composite->GetChildAt(0)->object);
        EXPECT_FALSE(shape->IsRotationCenterPending());
    }
}

TEST_F(MotionBuilds, PeekShowsOnlyItsRectangleAndCleansWhereTheObjectStoodOutside) {
    SetUpPage(1000, 800);
    CPDCompositeObject* composite = AddComposite({600, 500, 800, 600}, {{600, 500, 800, 600}});
    Watched() = composite;
    EXPECT_TRUE(DrawBuildEffect(composite, 0x0D09, Buffer(), m_page, nullptr));
    const std::vector<BuildFrame> renders = Renders();
    const std::vector<BuildFrame> blits = FramesOf(kPDFrameBlit);
    ASSERT_EQ(renders.size(), 14u);
    ASSERT_EQ(blits.size(), 13u);
    for (const BuildFrame& f : renders) {
        EXPECT_EQ(f.rect.left, 600);
        EXPECT_EQ(f.rect.right, 800);
    }
    // Peek From Left: the object slides out of the left edge, 13/14 of its width back.
    EXPECT_EQ(renders.front().placement.x, 600 - 186);
    EXPECT_EQ(blits.front().rect.left, 400);
    EXPECT_EQ(blits.front().rect.right, 800);
    // Nothing of the object is left outside its rectangle, neither on screen nor in the buffer.
    EXPECT_EQ(m_screen->At(700, 550), kBlue);
    EXPECT_EQ(m_screen->At(590, 550), kWhite);
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 590, 550), RGB(255, 255, 255));
}

TEST_F(MotionBuilds, TextBuildsUseTheShortFormAndItsWaits) {
    SetUpPage(500, 400, false);
    PDTextBuildOps ops;
    ops.countBuildSteps = [](CPDTextBody*, CPDShape*, int, const BYTE*) { return 3; };
    PDSetTextBuildOps(ops);
    struct Case {
        int code;
        size_t frames;
        DWORD wait;
    } cases[] = {
        {0x0D01, 7, 11}, {0x0D0D, 50, 14}, {0x0D1D, 14, 40 / 3 + 1}, {0x0D1C, 35, 42 / 3 + 1}, {0x0D11, 6, 21},
    };
    const BYTE byParagraph[4] = {1, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        CPDCompositeObject* composite = AddComposite({300, 250, 500, 350}, {{300, 250, 500, 350}}, c.code, byParagraph);
        GiveText(composite);
        ASSERT_EQ(composite->GetBuildStepCount(), 3);
        const PlacementState before = TakePlacementState(composite);
        Frames().clear();
        const DWORD clockBefore = ClockReadings();
        EXPECT_TRUE(DrawBuildEffect(composite, c.code, Buffer(), m_page, nullptr));
        EXPECT_EQ(Renders().size(), c.frames);
        EXPECT_EQ(ClockReadings() - clockBefore, c.frames * (c.wait + 1));
        EXPECT_EQ(TakePlacementState(composite), before);
    }
    PDSetTextBuildOps({});
}

// The side the object starts from is told by half its right and bottom coordinates against
// the page's centre (500, 400), not by its centre. Twelve frames; the first (k = 11) has the
// object at 0.267 of its size about its centre, moved by k x (mx, my).
TEST_F(MotionBuilds, ZoomCenterTellsTheSideByHalfTheRightAndBottomCoordinates) {
    struct Case {
        RECT box;
        POINT first;
    } cases[] = {
        // Centre (700, 550) below and right of the page's, half the bottom (300) above it and
        // half the right (400) left of it: my = (20 + 500 - 400) / 12, mx = (40 + 600 - 500) / 12.
        {{600, 500, 800, 600}, {545, 426}},
        // Half the right coordinate (500) is not right of the centre line: mx = (20 + 900 - 500) / 12
        // (the centre, 950, would have taken (900 - 500) / 12 and started at 569).
        {{900, 500, 1000, 600}, {551, 426}},
        // Half the bottom (425) below the centre line: my = (700 - 400) / 12; half the right
        // (400) left of it: mx = (600 - 500) / 12.
        {{600, 700, 800, 850}, {587, 484}},
    };
    SetUpPage(1000, 800, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box.left * 10000 + c.box.top);
        CPDCompositeObject* composite = AddComposite(c.box, {c.box});
        Watched() = composite;
        Frames().clear();
        EXPECT_TRUE(DrawBuildEffect(composite, 0x0D15, Buffer(), m_page, nullptr));
        const std::vector<BuildFrame> frames = Renders();
        ASSERT_EQ(frames.size(), 12u);
        EXPECT_EQ(frames.front().child.x, c.first.x);
        EXPECT_EQ(frames.front().child.y, c.first.y);
        for (const BuildFrame& f : frames) {
            EXPECT_EQ(f.rect.left, 0);
            EXPECT_EQ(f.rect.right, 1000);
            EXPECT_EQ(f.rect.bottom, 800);
        }
        EXPECT_EQ(frames.back().child.x, c.box.left);
        EXPECT_EQ(frames.back().child.y, c.box.top);
    }
}

TEST_F(MotionBuilds, AnObjectWithoutWidthOrHeightIsShownAtItsPlaceAtOnce) {
    SetUpPage(1000, 800);
    const RECT flat[] = {{600, 500, 600, 600}, {600, 500, 800, 500}};
    for (const RECT& r : flat) {
        CPDCompositeObject* composite = AddComposite(r, {r});
        Watched() = composite;
        const PlacementState before = TakePlacementState(composite);
        Frames().clear();
        EXPECT_TRUE(DrawBuildEffect(composite, 0x0D15, Buffer(), m_page, nullptr));
        const std::vector<BuildFrame> frames = Renders();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].flags, 6);
        EXPECT_EQ(frames[0].child.x, 600);
        EXPECT_EQ(frames[0].child.y, 500);
        EXPECT_EQ(TakePlacementState(composite), before);
    }
}

TEST_F(MotionBuilds, AFamilyGivenACodeOutsideItsSetDrawsNothingAndLeavesThePlacement) {
    SetUpPage(1000, 800);
    CPDCompositeObject* composite = AddComposite({600, 500, 800, 600}, {{600, 500, 800, 600}});
    const PlacementState before = TakePlacementState(composite);
    const RECT page = {0, 0, 1000, 800};
    const POINTS at = {600, 500};
    const POINTS size = {200, 100};
    HDC* buffer = m_page->GetRenderDC();
    EXPECT_FALSE(BuildCrawlEffect(composite, m_page, nullptr, 0x0D01, buffer, at, size, page));
    EXPECT_FALSE(BuildFlyEffect(composite, m_page, nullptr, 0x0D0D, buffer, at, size, page));
    EXPECT_FALSE(BuildZoomEffect(composite, m_page, nullptr, 0x0D17, buffer, at, size, page));
    EXPECT_FALSE(BuildPeekEffect(composite, m_page, nullptr, 0x0D08, buffer, at, size));
    EXPECT_FALSE(BuildStretchEffect(composite, m_page, nullptr, 0x9001, buffer, at, size));
    EXPECT_FALSE(BuildSwivelEffect(composite, m_page, nullptr, 0x0D1D, buffer, at, size));
    EXPECT_FALSE(BuildSpiralEffect(composite, m_page, nullptr, 0x0D1C, buffer, at, size));
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(TakePlacementState(composite), before);
    // Without a buffer nothing runs either.
    HDC none = nullptr;
    EXPECT_FALSE(BuildSwivelEffect(composite, m_page, nullptr, 0x0D1C, &none, at, size));
    EXPECT_FALSE(BuildFlyEffect(composite, nullptr, nullptr, 0x0D01, buffer, at, size, page));
    EXPECT_TRUE(Frames().empty());
}
