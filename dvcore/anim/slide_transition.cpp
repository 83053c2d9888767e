// The slide transition player: the page's effect code and speed pick a family, which
// composes its frames in the page's buffer; and the families without geometry of their own.
#include "slide_transition.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "../objects/object_site.h"
#include "../model/page_header.h"
#include "../objects/draw_attributes.h"
#include "dc_mapping.h"

// Plays the change from the page's old picture to the new one. DrawSlideTransition works out the
// area in device pixels, looks the page's effect code up in a range table and calls the drawing
// function found there. The families here copy the new picture into the buffer, show it as a whole
// or in pieces through the page, and end with FinishTransition. Dissolve and random bars share one
// shuffling routine and differ in the shape of their cells. A family that returns false has not
// finished, so the player then copies, shows and commits the new picture itself.
const WORD RandomTransitionCodes[kRandomTransitionCodeCount] = {
    0x0301, 0x0302, 0x0C01, 0x0C02, 0x0401, 0x0402, 0x0501, 0x0502, 0x0503, 0x0504, 0x0505,
    0x0506, 0x0507, 0x0508, 0x0101, 0x0102, 0x0601, 0x0F09, 0x0701, 0x0901, 0x0902, 0x0E01,
    0x0E02, 0x0E03, 0x0E04, 0x0A05, 0x0A06, 0x0A07, 0x0A08, 0x0801, 0x0802, 0x0803, 0x0804,
    0x0805, 0x0806, 0x0807, 0x0808, 0x0B01, 0x0B02, 0x0B03, 0x0B04, 0x0F05, 0x0F06, 0x0F07,
    0x0F08, 0x0F0A, 0x0F0B, 0x0F10, 0x0F11, 0x0F12, 0x0F13, 0x0F14, 0x0F15};

namespace {

// Stands for a draw from RandomTransitionCodes. That table does not hold this code, so one draw
// always settles the effect.
constexpr WORD kRandomTransition = 0x0201;
constexpr WORD kRandomBarsAcross = 0x0901;
constexpr WORD kRandomBarsDown = 0x0902;
// Black stays on the screen for more than this many milliseconds.
constexpr DWORD kBlackPauseMs = 51;
// More cells than this are not worth an order array; the player copies plainly instead.
constexpr size_t kMaxRandomCells = size_t{1} << 22;

struct FamilyRangeSlideTransition {
    WORD first;
    WORD last;
    PDTransitionFamily family;
};

// Both ends of a range are inclusive and the ranges do not overlap, so their order has no effect
// on the lookup. A code added here is drawn at random only if RandomTransitionCodes lists it too.
constexpr FamilyRangeSlideTransition kFamiliesSlideTransition[] = {
    {0x0101, 0x0101, DrawCutTransition},
    {0x0102, 0x0102, DrawCutThroughBlackTransition},
    {0x0301, 0x0302, DrawBlindsTransition},
    {0x0401, 0x0402, DrawCheckerboardTransition},
    {0x0501, 0x0508, DrawCoverTransition},
    {0x0601, 0x0601, DrawDissolveTransition},
    {0x0701, 0x0701, DrawFadeTransition},
    {0x0801, 0x0808, DrawUncoverTransition},
    {0x0901, 0x0902, DrawRandomBarsTransition},
    {0x0A05, 0x0A08, DrawStripsTransition},
    {0x0B01, 0x0B04, DrawWipeTransition},
    {0x0C01, 0x0C02, DrawBoxTransition},
    {0x0E01, 0x0E04, DrawSplitTransition},
    {0x0F05, 0x0F05, DrawCircleTransition},
    {0x0F06, 0x0F06, DrawDiamondTransition},
    {0x0F07, 0x0F08, DrawCombTransition},
    {0x0F09, 0x0F09, DrawFadeTransition},
    {0x0F0A, 0x0F0A, DrawNewsflashTransition},
    {0x0F0B, 0x0F0B, DrawPlusTransition},
    {0x0F10, 0x0F10, DrawWedgeTransition},
    {0x0F11, 0x0F11, DrawWheel1Transition},
    {0x0F12, 0x0F12, DrawWheel2Transition},
    {0x0F13, 0x0F13, DrawWheel3Transition},
    {0x0F14, 0x0F14, DrawWheel4Transition},
    {0x0F15, 0x0F15, DrawWheel8Transition},
};

PDTransitionFamily FamilyOf(WORD code) {
    for (const FamilyRangeSlideTransition& range : kFamiliesSlideTransition) {
        if (code >= range.first && code <= range.last) {
            return range.family;
        }
    }
    // Codes in no range end here, such as 0x0509 or the 0 used for a page without transition data,
    // so the caller always gets a function it can call.
    return DrawPlainTransition;
}

// A draw from 0..bound-1: one generator result covers 32,768 values, two cover 2^30.
size_t RandomBelow(size_t bound) {
    // The bound must be at least 1, because it is the divisor below.
    if (bound <= 32768) {
        return static_cast<size_t>(PDEffectRandom()) % bound;
    }
    // The first result supplies the upper bits: results 1 and 5 give 32768 + 5 = 32773.
    const uint32_t wide = (static_cast<uint32_t>(PDEffectRandom()) << 15) | static_cast<uint32_t>(PDEffectRandom());
    return wide % bound;
}

// Shows cells 0..count-1 in random order, each once, spread over the speed's duration. Each
// pick takes one of the cells still hidden, so the picks end whatever the generator's range.
template <typename ShowCell>
bool ShowCellsInRandomOrder(size_t count, BYTE speed, ShowCell showCell) {
    // Nothing to show counts as success, so the family still goes on to finish the page.
    if (count == 0) {
        return true;
    }
    // The cap also keeps each index within 32 bits, below RandomBelow's 2^30, and exact when it is
    // compared as a float.
    if (count > kMaxRandomCells) {
        return false;
    }
    // The non-throwing form turns a failed allocation into false, which the player answers with a
    // plain copy.
    std::unique_ptr<uint32_t[]> hidden(new (std::nothrow) uint32_t[count]);
    if (!hidden) {
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        hidden[i] = static_cast<uint32_t>(i);
    }
    size_t shown = 0;
    RunTransitionProgress(
        TransitionStepMs(speed, static_cast<float>(count)),
        [&](float p, float) {
            // A late frame catches up: with 3 cells shown and p at 7.5, the loop shows five more
            // and stops at 8.
            while (shown < count && static_cast<float>(shown) < p) {
                const size_t left = count - shown;
                const size_t pick = RandomBelow(left);
                const uint32_t cell = hidden[pick];
                // The last hidden cell fills the gap, so the first left - 1 entries are again
                // exactly the hidden ones. From {0, 1, 2, 3}, picking index 1 shows cell 1 and
                // leaves {0, 3, 2}.
                hidden[pick] = hidden[left - 1];
                showCell(cell);
                ++shown;
            }
        },
        [&](float) { return shown >= count; });
    return true;
}

}  // namespace

void CopyNewPicture(HDC* buffer, HDC* newImage, const RECT& area) {
    BitBlt(*buffer, area.left, area.top, area.right - area.left, area.bottom - area.top, *newImage, 0, 0, SRCCOPY);
}

void ShowTransitionRect(IPDObjectPage* page, int x, int y, int width, int height) {
    page->PaintRectXYWH(x, y, width, height, nullptr, 0);
}

// Pass show as true when no frame has put the new picture on the screen yet; false adds
// kRenderNoBlit for families that have already shown it.
void FinishTransition(IPDObjectPage* page, const RECT& area, bool show) {
    const int finish = IPDObjectPage::kRenderSnapshot | IPDObjectPage::kRenderCommit;
    page->PaintRect(area, nullptr, show ? finish : finish | IPDObjectPage::kRenderNoBlit);
}

bool DrawCutTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE, const RECT& area, IPDObjectPage* page,
                       CDvViewBase*) {
    CopyNewPicture(buffer, newImage, area);
    FinishTransition(page, area, true);
    return true;
}

bool DrawCutThroughBlackTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE, const RECT& area, IPDObjectPage* page,
                                   CDvViewBase*) {
    // The old picture stays for the pause; nothing black is drawn.
    page->PaintRect(area, nullptr, 0);
    PDEffectWait(kBlackPauseMs);
    // The copy has to wait until the pause is over, since the buffer must hold the old picture
    // when it is painted above.
    CopyNewPicture(buffer, newImage, area);
    FinishTransition(page, area, true);
    return true;
}

bool DrawPlainTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE, const RECT& area, IPDObjectPage* page,
                         CDvViewBase*) {
    CopyNewPicture(buffer, newImage, area);
    ShowTransitionRect(page, area.left, area.top, area.right - area.left, area.bottom - area.top);
    FinishTransition(page, area, false);
    return true;
}

bool DrawDissolveTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD, BYTE speed, const RECT& area, IPDObjectPage* page,
                            CDvViewBase*) {
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // Checked before the casts below, where a negative size would turn into a huge cell count.
    if (width < 0 || height < 0) {
        return false;
    }
    // Cells grow with the shorter side and are at least 5 pixels wide: 800 x 600 gives 600 / 40 +
    // 5 = 20.
    const int side = std::min(width, height) / 40 + 5;
    // The extra column and row cover the remainder of the division. At 800 x 600 that makes 41 x
    // 31 = 1271 cells, and the outermost ones may reach past the area.
    const size_t columns = static_cast<size_t>(width / side + 1);
    const size_t rows = static_cast<size_t>(height / side + 1);
    CopyNewPicture(buffer, newImage, area);
    const bool shown = ShowCellsInRandomOrder(columns * rows, speed, [&](uint32_t cell) {
        // Cells are numbered row by row: with 41 columns of side 20, cell 45 is column 4 of row 1,
        // at offset (80, 20).
        ShowTransitionRect(page, area.left + side * static_cast<int>(cell % columns),
                           area.top + side * static_cast<int>(cell / columns), side, side);
    });
    if (!shown) {
        return false;
    }
    FinishTransition(page, area, false);
    return true;
}

bool DrawRandomBarsTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& area,
                              IPDObjectPage* page, CDvViewBase*) {
    if (code != kRandomBarsAcross && code != kRandomBarsDown) {
        return false;
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width < 0 || height < 0) {
        return false;
    }
    const bool across = code == kRandomBarsAcross;
    CopyNewPicture(buffer, newImage, area);
    // Each bar is one pixel thick, so an area 600 high takes 600 bars across, all within the same
    // duration that fewer bars would take.
    const bool shown =
        ShowCellsInRandomOrder(static_cast<size_t>(across ? height : width), speed, [&](uint32_t bar) {
            const int at = static_cast<int>(bar);
            if (across) {
                ShowTransitionRect(page, area.left, area.top + at, width, 1);
            } else {
                ShowTransitionRect(page, area.left + at, area.top, 1, height);
            }
        });
    if (!shown) {
        return false;
    }
    FinishTransition(page, area, false);
    return true;
}

bool DrawSlideTransition(HDC* buffer, HDC* newImage, HBITMAP newBitmap, IPDObjectPage* page, CDvViewBase* view) {
    // The only case that returns false; nothing has been drawn or changed by then.
    if (!buffer || !newImage || !newBitmap || !page || !*buffer || !*newImage) {
        return false;
    }
    POINT corners[2] = {{0, 0}, {static_cast<SHORT>(page->GetWidth()), static_cast<SHORT>(page->GetHeight())}};
    // Converted while the buffer still has its own mapping, before the DcDeviceUnits objects below
    // take over.
    LPtoDPPair(*buffer, corners);
    // A mapping that turns an axis round still covers the page from its low corner.
    RECT area = {std::min(corners[0].x, corners[1].x), std::min(corners[0].y, corners[1].y),
                 std::max(corners[0].x, corners[1].x), std::max(corners[0].y, corners[1].y)};
    DcDeviceUnits bufferUnits(*buffer);
    DcDeviceUnits imageUnits(*newImage);
    const PDTransitionInfo* info = page->GetTransition();
    WORD code = info ? info->effect : 0;
    const BYTE speed = info ? info->speed : 0;
    if (code == kRandomTransition) {
        // The drawn code replaces the random one for good, because families that serve several
        // codes choose their direction or variant from it.
        code = RandomTransitionCodes[PDEffectRandom() % kRandomTransitionCodeCount];
    }
    const bool drew = FamilyOf(code)(buffer, newImage, newBitmap, code, speed, area, page, view);
    if (!drew) {
        // The family finished nothing: the new picture still goes on the screen and becomes
        // the page's background.
        CopyNewPicture(buffer, newImage, area);
        FinishTransition(page, area, true);
    }
    // Restored only after the fallback above, which still draws with the area in device pixels.
    bufferUnits.Restore();
    imageUnits.Restore();
    // True whatever the family reported: the new picture is on the screen either way.
    return true;
}

int DrawSlideTransitionEntry(HDC* buffer, HDC* newImage, HBITMAP newBitmap, IPDObjectPage* page, CDvViewBase* view) {
    return DrawSlideTransition(buffer, newImage, newBitmap, page, view) ? 1 : 0;
}
