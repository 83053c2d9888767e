// The build effect player: codes without a family, the buffer's mapping mode around a family,
// a family that cannot run, and the entry a composite's build step draws through.
#include <gtest/gtest.h>

#include <vector>

#include "build_fixture.h"
#include "dc_mapping_state.h"

namespace {

// Drives DrawBuildEffect and its entry function with effect codes and checks what they leave
// behind: recorded frames, screen pixels, the composite's placement, and the buffer DC's mapping
// and save level. SetUpPage has to come first in a test, since m_screen is null until then; a
// composite with one blue child is added after it. The frame list is static and shared, so a draw
// whose frames are counted apart must be preceded by a clear. The two helpers read the buffer DC
// and leave its save stack as they found it.
class BuildEffectPlayer : public BuildFixture {
protected:
    // Samples every seventh pixel in both directions, so a 200 by 150 page gives 29 x 22 = 638
    // values. GetPixel takes logical coordinates, so two samplings compare only under the same
    // mapping.
    std::vector<DWORD> BufferPixels() {
        std::vector<DWORD> out;
        HDC dc = *m_page->GetRenderDC();
        for (int y = 0; y < m_page->GetHeight(); y += 7) {
            for (int x = 0; x < m_page->GetWidth(); x += 7) {
                out.push_back(GetPixel(dc, x, y));
            }
        }
        return out;
    }
    // SaveDC answers the level it has just pushed, which is 1 on a DC with nothing saved. Popping
    // that level again and subtracting one gives the number of saves still outstanding, so 0 means
    // balanced.
    int SaveDepth() {
        HDC dc = *m_page->GetRenderDC();
        const int level = SaveDC(dc);
        RestoreDC(dc, level);
        return level - 1;
    }
};

}  // namespace

TEST_F(BuildEffectPlayer, CodesWithoutAFamilyDrawNothingAndAnswerTrue) {
    SetUpPage(200, 150);
    CPDCompositeObject* composite = AddComposite({50, 40, 150, 100}, {{50, 40, 150, 100}});
    const PlacementState before = TakePlacementState(composite);
    const std::vector<DWORD> buffer = BufferPixels();
    std::vector<int> codes = {0, 0x0201, 0x0D1E, 0x0F16, 0x8FFF, 0x9004, 0xFFFF, -1};
    // The transition-only codes.
    for (int code = 0x0F05; code <= 0x0F15; ++code) {
        codes.push_back(code);
    }
    for (int code : codes) {
        SCOPED_TRACE(code);
        EXPECT_TRUE(DrawBuildEffect(composite, code, m_page->GetRenderDC(), m_page, nullptr));
    }
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(BufferPixels(), buffer);
    EXPECT_EQ(m_screen->At(100, 70), kWhite);
    EXPECT_EQ(TakePlacementState(composite), before);
    EXPECT_EQ(GetMapMode(*m_page->GetRenderDC()), MM_TEXT);
    EXPECT_EQ(SaveDepth(), 0);
}

TEST_F(BuildEffectPlayer, FamiliesDrawInAScalableMappingThatIsUndoneOnceAfterwards) {
    SetUpPage(200, 150);
    CPDCompositeObject* composite = AddComposite({50, 40, 150, 100}, {{50, 40, 150, 100}});
    for (int mode : {MM_TEXT, MM_ANISOTROPIC}) {
        SCOPED_TRACE(mode);
        HDC dc = *m_page->GetRenderDC();
        SetMapMode(dc, mode);
        // Read before the draw, so the later comparison catches a save left open as well as one
        // restored twice.
        const int depth = SaveDepth();
        Frames().clear();
        EXPECT_TRUE(DrawBuildEffect(composite, 0x0D11, m_page->GetRenderDC(), m_page, nullptr));
        ASSERT_FALSE(Frames().empty());
        for (const BuildFrame& f : Frames()) {
            EXPECT_EQ(f.mapMode, MM_ANISOTROPIC);
        }
        EXPECT_EQ(GetMapMode(dc), mode);
        EXPECT_EQ(SaveDepth(), depth);
    }
    // Unit extents were kept: the object lies where its page units say.
    EXPECT_EQ(m_screen->At(100, 70), kBlue);
    // The child ends at x = 150, so blue at 160 would mean the switch to a scalable mapping had
    // shifted or enlarged it.
    EXPECT_EQ(m_screen->At(160, 70), kWhite);
}

TEST_F(BuildEffectPlayer, AFamilyThatCannotRunLeavesTheObjectShownAtItsPlaceAndAnswersTrue) {
    SetUpPage(200, 150);
    // The stretch family takes 0x9000-0x9003 but draws nothing for them.
    for (int code : {0x9000, 0x9003}) {
        SCOPED_TRACE(code);
        CPDCompositeObject* composite = AddComposite({50, 40, 150, 100}, {{50, 40, 150, 100}});
        const PlacementState before = TakePlacementState(composite);
        // Wiping the screen makes the blue checked below come from this round, not from the
        // composite drawn in the round before.
        m_screen->Clear();
        Frames().clear();
        EXPECT_TRUE(DrawBuildEffect(composite, code, m_page->GetRenderDC(), m_page, nullptr));
        // The size is asserted because the lines below index the first frame. That single frame
        // has flags 6, which also ends the build.
        ASSERT_EQ(Frames().size(), 1u);
        EXPECT_EQ(Frames()[0].flags, 6);
        EXPECT_EQ(Frames()[0].rect.left, 50);
        EXPECT_EQ(Frames()[0].rect.bottom, 100);
        EXPECT_EQ(m_screen->At(100, 70), kBlue);
        EXPECT_EQ(TakePlacementState(composite), before);
    }
}

TEST_F(BuildEffectPlayer, MissingArgumentsAreRefused) {
    SetUpPage(200, 150);
    CPDCompositeObject* composite = AddComposite({50, 40, 150, 100}, {{50, 40, 150, 100}});
    // A valid pointer to a null handle, a different case from the null pointer passed one call
    // earlier.
    HDC none = nullptr;
    EXPECT_FALSE(DrawBuildEffect(nullptr, 0x0D11, m_page->GetRenderDC(), m_page, nullptr));
    EXPECT_FALSE(DrawBuildEffect(composite, 0x0D11, nullptr, m_page, nullptr));
    EXPECT_FALSE(DrawBuildEffect(composite, 0x0D11, &none, m_page, nullptr));
    EXPECT_TRUE(Frames().empty());
    // Without a page the object is only drawn into the buffer.
    EXPECT_FALSE(DrawBuildEffect(composite, 0x0D11, m_page->GetRenderDC(), nullptr, nullptr));
    EXPECT_TRUE(Frames().empty());
    // The refused call has still painted the buffer. GetPixel answers a COLORREF, hence the
    // comparison with RGB.
    EXPECT_EQ(GetPixel(*m_page->GetRenderDC(), 100, 70), RGB(0, 0, 255));
}

TEST_F(BuildEffectPlayer, TheBuildStepEntryPlaysTheEffectUnlessAnotherDrawerIsSet) {
    SetUpPage(200, 150);
    CPDCompositeObject* composite = AddComposite({50, 40, 150, 100}, {{50, 40, 150, 100}});
    EXPECT_EQ(DrawBuildEffectEntry(composite, 0x0D17, m_page->GetRenderDC(), m_page, nullptr), 1);
    EXPECT_EQ(FramesOf(kPDFrameRender).size(), 12u);
    EXPECT_EQ(m_screen->At(100, 70), kBlue);
    Frames().clear();
    // The stretch family draws nothing for 0x9002, yet the entry still answers 1 and the build is
    // finished exactly once.
    EXPECT_EQ(DrawBuildEffectEntry(composite, 0x9002, m_page->GetRenderDC(), m_page, nullptr), 1);
    EXPECT_EQ(FinishCount(), 1);

    // Static, so that the lambda can count without capturing anything.
    static int s_calls = 0;
    PDSetBuildEffectDrawer([](CPDCompositeObject*, int code, HDC*, IPDObjectPage*, CDvViewBase*) {
        ++s_calls;
        // 7 differs from the 1 the built-in player gave above, so getting it back shows that the
        // drawer's own answer is passed through.
        return code == 0x0D17 ? 7 : 0;
    });
    Frames().clear();
    EXPECT_EQ(DrawBuildEffectEntry(composite, 0x0D17, m_page->GetRenderDC(), m_page, nullptr), 7);
    // TearDown does not reset the drawer, so it has to be cleared here or later tests would draw
    // through this lambda.
    PDSetBuildEffectDrawer(nullptr);
    EXPECT_EQ(s_calls, 1);
    EXPECT_TRUE(Frames().empty());
}

// The last frame of a build hands the buffer's bitmap to the page as its background; only
// the mapping the player borrowed comes back, never that bitmap into the buffer.
TEST_F(BuildEffectPlayer, AfterTheLastFrameOnlyTheMappingComesBack) {
    SetUpPage(200, 150);
    struct Case {
        const char* name;
        int code;
        // Flags expected on the closing frame. 22 is 16 + 6, so both values contain the two bits
        // FinishCount looks for.
        int lastFlags;
        int mode;
    } cases[] = {
        {"stretch in device units", 0x0D17, 6, MM_TEXT},
        {"wipe in device units", 0x0B03, 22, MM_TEXT},
        {"stretch in an isotropic mapping", 0x0D17, 6, MM_ISOTROPIC},
        {"wipe in an isotropic mapping", 0x0B03, 22, MM_ISOTROPIC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDCompositeObject* composite = AddComposite({50, 40, 150, 100}, {{50, 40, 150, 100}});
        // The build's last sub-step: its finish makes the buffer's bitmap the background.
        composite->SetSubStep(composite->GetBuildStepCount());
        // A finished case leaves the page without a draw bitmap, so one must be selected again
        // before the next case can draw.
        m_page->SelectDrawBitmap();
        HDC dc = *m_page->GetRenderDC();
        SetMapMode(dc, c.mode);
        if (c.mode == MM_ISOTROPIC) {
            // In an isotropic mapping the window extent must be set before the viewport extent,
            // because GDI adjusts the latter to keep both axes at one scale. Here both come to two
            // units per pixel, so nothing is adjusted.
            SetWindowExtEx(dc, 400, 300, nullptr);
            SetViewportExtEx(dc, 200, 150, nullptr);
        }
        // Nonzero origins that all differ make a lost or swapped one visible. In MM_TEXT, logical
        // (10, 10) lands on device (10 - 2 - 3, 10 - 1 + 4) = (5, 13).
        SetWindowOrgEx(dc, 2, 1, nullptr);
        SetViewportOrgEx(dc, -3, 4, nullptr);
        const DcMappingState before = DcMappingState::Of(dc);
        Frames().clear();
        EXPECT_TRUE(DrawBuildEffect(composite, c.code, m_page->GetRenderDC(), m_page, nullptr));
        ASSERT_FALSE(Frames().empty());
        EXPECT_EQ(Frames().back().flags, c.lastFlags);
        EXPECT_EQ(FinishCount(), 1);
        ASSERT_NE(m_page->GetBackgroundBitmap(), nullptr);
        EXPECT_EQ(m_page->GetDrawBitmap(), nullptr) << "the finish handed the buffer to the page";
        // RestoreDC brings back selected objects along with the mapping, so a plain save and
        // restore around the whole effect would select the handed-over bitmap into the buffer
        // again.
        EXPECT_NE(GetCurrentObject(dc, OBJ_BITMAP), m_page->GetBackgroundBitmap());
        EXPECT_TRUE(DcMappingState::Of(dc) == before);
        EXPECT_EQ(SaveDepth(), 0);
    }
}
