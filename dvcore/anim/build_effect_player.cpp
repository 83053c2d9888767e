// The build effect player: the rectangle a build sub-step draws, the buffer's mapping mode
// and the family each effect code is drawn by.
#include "../objects/object_site.h"
#include "../objects/composite_object.h"
#include "build_effect.h"
#include "dc_mapping.h"

namespace {

struct FamilyRange {
    int first;
    int last;
    PDBuildFamily family;
    PDBuildFamilyInPage familyInPage;
};

constexpr FamilyRange kFamilies[] = {
    {0x0101, 0x0102, BuildAppearEffect, nullptr},
    {0x0F04, 0x0F04, BuildAppearEffect, nullptr},
    {0x0301, 0x0302, BuildBlindsEffect, nullptr},
    {0x0401, 0x0402, BuildCheckerboardEffect, nullptr},
    {0x0501, 0x0508, BuildCoverEffect, nullptr},
    {0x0601, 0x0601, BuildDissolveEffect, nullptr},
    {0x0701, 0x0701, BuildFadeEffect, nullptr},
    {0x0801, 0x0808, BuildUncoverEffect, nullptr},
    {0x0901, 0x0902, BuildRandomBarsEffect, nullptr},
    {0x0A01, 0x0A08, BuildStripsEffect, nullptr},
    {0x0B01, 0x0B04, BuildWipeEffect, nullptr},
    {0x0C01, 0x0C02, BuildBoxEffect, nullptr},
    {0x0D01, 0x0D08, nullptr, BuildFlyEffect},
    {0x0D09, 0x0D0C, BuildPeekEffect, nullptr},
    {0x0D0D, 0x0D10, nullptr, BuildCrawlEffect},
    {0x0D11, 0x0D16, nullptr, BuildZoomEffect},
    {0x0D17, 0x0D1B, BuildStretchEffect, nullptr},
    {0x9000, 0x9003, BuildStretchEffect, nullptr},
    {0x0D1C, 0x0D1C, BuildSwivelEffect, nullptr},
    {0x0D1D, 0x0D1D, BuildSpiralEffect, nullptr},
    {0x0E01, 0x0E04, BuildSplitEffect, nullptr},
    {0x0F01, 0x0F03, BuildFlashOnceEffect, nullptr},
};

const FamilyRange* FamilyOf(int code) {
    for (const FamilyRange& range : kFamilies) {
        if (code >= range.first && code <= range.last) {
            return &range;
        }
    }
    return nullptr;
}

}  // namespace

bool IsShortBuildForm(CPDCompositeObject* composite) { return composite->GetBuildStepCount() >= 2; }

int BuildFrameCount(CPDCompositeObject* composite, BuildFrameForms forms) {
    return IsShortBuildForm(composite) ? forms.shortForm : forms.longForm;
}

bool DrawBuildEffect(CPDCompositeObject* composite, int code, HDC* buffer, IPDObjectPage* page, CDvViewBase* view) {
    if (!composite || !buffer || !*buffer) {
        return false;
    }
    if (!page) {
        composite->Draw(buffer, 0);
        return false;
    }
    const FamilyRange* range = FamilyOf(code);
    if (!range) {
        return true;
    }
    RECT display = {};
    composite->GetDisplayRect(&display, false);
    const POINTS position = {SHORT(display.left), SHORT(display.top)};
    const POINTS size = {SHORT(display.right - display.left), SHORT(display.bottom - display.top)};
    const RECT pageRect = {0, 0, page->GetWidth(), page->GetHeight()};

    // The families scale the buffer's page units; its extents stay as they are. Only the
    // mapping comes back afterwards: the last frame hands the buffer's bitmap to the page.
    SavedDcMapping mapping;
    if (GetMapMode(*buffer) != MM_ANISOTROPIC && mapping.Save(*buffer)) {
        SetMapMode(*buffer, MM_ANISOTROPIC);
    }
    const bool finished = range->family ? range->family(composite, page, view, code, buffer, position, size)
                                        : range->familyInPage(composite, page, view, code, buffer, position, size,
                                                              pageRect);
    if (!finished) {
        // The step still ends with the object built: drawn where it stands and shown.
        composite->Draw(buffer, 0);
        page->RenderRect(composite, display, nullptr, IPDObjectPage::kRenderSnapshot | IPDObjectPage::kRenderCommit);
    }
    mapping.Restore();
    // Answered true whatever the family reported: the step has ended with the object built.
    return true;
}
