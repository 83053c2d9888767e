// Build effects that draw the object where it stands and show it part by part: in slats,
// bands, boxes, cells, squares or random lines, slid in, uncovered or faded in from black.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <type_traits>

#include "../graphics/masked_fill.h"
#include "../objects/object_site.h"
#include "../objects/composite_object.h"
#include "../objects/draw_attributes.h"
#include "../objects/fill_engine.h"
#include "../objects/gdi_helpers.h"
#include "anim_rounding.h"
#include "build_effect.h"
#include "dc_mapping.h"

namespace {

// Frame flags: show a rectangle as the buffer holds it; show and end the build frame; end
// without showing.
constexpr int kShow = IPDObjectPage::kRenderNoOverlay;
constexpr int kEnd = IPDObjectPage::kRenderNoOverlay | IPDObjectPage::kRenderCommit | IPDObjectPage::kRenderSnapshot;
// Only the uncover family ends this way: its last frame has already put the finished picture on
// screen, so the build frame closes without a second blit.
constexpr int kEndUnshown = kEnd | IPDObjectPage::kRenderNoBlit;

// Waits after each frame, in milliseconds.
constexpr DWORD kAppearWait = 101;
constexpr DWORD kBlindsWait = 61;
constexpr DWORD kBoxWait = 31;
constexpr DWORD kCheckerboardWait = 16;
constexpr DWORD kCoverWait = 9;
constexpr DWORD kFadeWait = 41;
// Indexed by code - 0x0F01, so the range check in the flash family is what keeps the index within
// 0 to 2.
constexpr DWORD kFlashWaits[] = {201, 601, 1001};
constexpr DWORD kSplitWait = 16;
constexpr DWORD kStripsWait = 16;
constexpr DWORD kUncoverWait = 6;
constexpr DWORD kWipeWait = 14;

// Flash once saves and restores a margin beyond the object's rectangle.
constexpr int kFlashSaveMargin = 20;
constexpr int kFlashShowMargin = 10;

constexpr int kBlindsSlats = 6;
// Strips grow by an eighth of a cell per frame, so the seventeenth frame, sixteen steps after the
// first, reaches two whole cells. That is what fills the gaps between the cells.
constexpr int kCheckerboardFrames = 17;
// Cells stand two cell heights apart, so six of them span twelve rows. Columns that start one row
// higher still reach the end of the eleventh, the larger row count.
constexpr int kCheckerboardCellsPerColumn = 6;
constexpr int kDissolveCellDivisor = 40;
constexpr int kDissolveCellBase = 10;

constexpr BuildFrameForms kBlindsFrames = {9, 4};
constexpr BuildFrameForms kBoxFrames = {14, 7};
// The uncover family takes its frame count from here too, so a change alters both families.
constexpr BuildFrameForms kCoverFrames = {40, 20};
constexpr BuildFrameForms kFadeFrames = {11, 5};
constexpr BuildFrameForms kSplitFrames = {26, 13};
constexpr BuildFrameForms kStripsDiagonals = {20, 10};
constexpr BuildFrameForms kWipeFrames = {20, 10};
constexpr BuildFrameForms kCheckerboardColumns = {16, 4};
constexpr BuildFrameForms kCheckerboardRows = {11, 3};

bool InRange(int code, int first, int last) { return code >= first && code <= last; }

// What every family needs before it draws: a composite, a page, a buffer and a size that
// is no negative extent.
bool CanRun(CPDCompositeObject* composite, IPDObjectPage* page, HDC* buffer, POINTS size) {
    // The pointer is tested before the handle behind it. A size of zero passes, so the frame code
    // must cope with empty extents.
    return composite && page && buffer && *buffer && size.x >= 0 && size.y >= 0;
}

// The buffer now shows the page with the object built.
void DrawFinal(CPDCompositeObject* composite, IPDObjectPage* page, HDC* buffer, POINTS position, POINTS size) {
    composite->Draw(buffer, 0);
    page->DrawObjectsPtSize(buffer, position, size);
}

// The numbers are read in whatever mapping the buffer has at the time: logical units in most
// families, device units wherever a DcDeviceUnits is in scope.
void Show(IPDObjectPage* page, CPDCompositeObject* composite, int x, int y, int width, int height) {
    page->RenderRectXYWH(composite, x, y, width, height, nullptr, kShow);
}

// A band of the given thickness across the object (rows from across) or down it (columns),
// one unit longer than the object.
void ShowBand(IPDObjectPage* page, CPDCompositeObject* composite, POINTS position, POINTS size, bool across, int at,
              int thickness) {
    // The place is an absolute coordinate, not an offset into the object: a y for a row band, an x
    // for a column band.
    if (across) {
        Show(page, composite, position.x, at, size.x + 1, thickness);
    } else {
        Show(page, composite, at, position.y, thickness, size.y + 1);
    }
}

void End(IPDObjectPage* page, CPDCompositeObject* composite, POINTS position, POINTS size) {
    page->RenderRectPtSize(composite, position, size, nullptr, kEnd);
}

// A family that draws the object where it stands, shows it by its frames and ends the build
// frame; a code outside its set shows nothing, and frames that cannot run do not end it.
template <typename Frames>
bool RevealInPlace(CPDCompositeObject* composite, IPDObjectPage* page, HDC* buffer, POINTS position, POINTS size,
                   bool known, Frames frames) {
    // Both tests come before any drawing, so a refused call leaves the buffer as it was.
    if (!CanRun(composite, page, buffer, size) || !known) {
        return false;
    }
    // The whole finished picture goes into the buffer first. The frames then only choose which
    // rectangles of it reach the screen, so they may overlap or repeat without changing the
    // result.
    DrawFinal(composite, page, buffer, position, size);
    // A false from the frames comes after the buffer was redrawn; the caller gets false with the
    // build frame still open.
    if (!frames()) {
        return false;
    }
    // Shows the full rectangle once more, which also covers whatever the frames left out.
    End(page, composite, position, size);
    return true;
}

// A device rectangle of the buffer held in a memory DC and bitmap of its own; released
// on every path.
class Picture {
public:
    Picture() = default;
    // The order is fixed by GDI: a bitmap cannot be deleted while it is selected into a DC, so the
    // former bitmap goes back first, then the bitmap is deleted, then the DC. Each handle is
    // tested because a failed Capture or Create may leave some of them null.
    ~Picture() {
        if (m_dc && m_previous) {
            SelectObject(m_dc, m_previous);
        }
        if (m_bitmap) {
            DeleteObject(m_bitmap);
        }
        if (m_dc) {
            DeleteDC(m_dc);
        }
    }
    // The handles have one owner; a copy would release them a second time.
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // A copy of the buffer's device rectangle; false when the DC or bitmap cannot be made.
    bool Capture(HDC* buffer, const RECT& rect) {
        // Fill a Picture once, by Capture or by Create, since both overwrite the handles without
        // releasing earlier ones.
        if (!GdiCopyRectToMemDC(&m_dc, &m_bitmap, buffer, &rect)) {
            return false;
        }
        m_previous = SelectObject(m_dc, m_bitmap);
        return m_previous != nullptr;
    }
    // An empty picture compatible with the buffer.
    bool Create(HDC buffer, int width, int height) {
        // Each step runs only if the one before it succeeded, so the single test of m_previous
        // covers all three. The bitmap is made from the buffer's DC because a new memory DC holds
        // a monochrome bitmap, and one compatible with it would be monochrome too.
        m_dc = CreateCompatibleDC(buffer);
        m_bitmap = m_dc ? CreateCompatibleBitmap(buffer, width, height) : nullptr;
        m_previous = m_bitmap ? SelectObject(m_dc, m_bitmap) : nullptr;
        return m_previous != nullptr;
    }
    // The handle is lent, not given: it is valid only while the Picture lives.
    HDC Dc() const { return m_dc; }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    // The bitmap the DC held before ours; non-null only once m_bitmap has been selected.
    HGDIOBJ m_previous = nullptr;
};

// The display rectangle in the buffer's device units.
RECT DeviceRect(HDC dc, POINTS position, POINTS size) {
    // Call this while the buffer still has its logical mapping, that is, before a DcDeviceUnits is
    // made on it; otherwise position and size would be taken for device units already.
    POINT origin = {position.x, position.y};
    LPtoDPPoints(dc, &origin, 1);
    LONG width = size.x;
    LONG height = size.y;
    LPtoDPSize(dc, &width, &height);
    return {origin.x, origin.y, origin.x + width, origin.y + height};
}

// Random picks over any count: each index comes out once, whatever the generator's range.
class ShuffledIndices {
public:
    bool Reset(int count) {
        m_left = count;
        // The nothrow form turns a failed allocation into a null pointer, reported as false below.
        // A count of zero allocates nothing and succeeds, and Empty() is then true at once.
        m_indices.reset(count > 0 ? new (std::nothrow) int[count] : nullptr);
        if (count > 0 && !m_indices) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            m_indices[i] = i;
        }
        return true;
    }
    bool Empty() const { return m_left == 0; }
    // The r-th index not yet taken, r drawn from two draws of the generator (30 bits).
    int Take() {
        // The set must not be empty, as the modulo would divide by zero; callers test Empty()
        // before each call.
        const unsigned draw = (unsigned(PDEffectRandom()) << 15) | unsigned(PDEffectRandom());
        const int r = static_cast<int>(draw % unsigned(m_left));
        const int index = m_indices[r];
        // The last remaining index fills the hole, so no search or shifting is needed. From 0, 1,
        // 2, 3 with r = 1 the call returns 1 and leaves 0, 3, 2 with m_left at 3.
        m_indices[r] = m_indices[--m_left];
        return index;
    }

private:
    std::unique_ptr<int[]> m_indices;
    int m_left = 0;
};

// The fade's frames in device units; the buffer's mapping is back when it returns.
bool FadeIn(CPDCompositeObject* composite, IPDObjectPage* page, HDC* buffer, const RECT& device) {
    const int X = device.left;
    const int Y = device.top;
    const int W = device.right - device.left;
    const int H = device.bottom - device.top;
    // From here on every coordinate given to the buffer is in device units, matching the rectangle
    // passed in.
    DcDeviceUnits mapping(*buffer);
    Picture object;
    // The picture is kept because the mask is drawn into the buffer itself; each frame needs an
    // undamaged copy to start from.
    if (!object.Capture(buffer, device)) {
        return false;
    }
    std::unique_ptr<std::remove_pointer_t<HRGN>, decltype(&DeleteObject)> region(
        CreateRectShapeRegion(*buffer, device.left, device.top, device.right, device.bottom, 0, nullptr),
        &DeleteObject);
    if (!region) {
        return false;
    }
    // The share of the object left visible by the black dither rises to the whole.
    const int n = BuildFrameCount(composite, kFadeFrames);
    for (int i = 0; i < n; ++i) {
        // With n = 5 the levels are 0.2, 0.4, 0.6, 0.8 and 1.
        const float level = float(i + 1) / float(n);
        BitBlt(*buffer, X, Y, W, H, object.Dc(), 0, 0, SRCCOPY);
        // The last frame goes without a mask, so the buffer ends up holding the finished picture
        // that the closing frame shows.
        if (i + 1 < n) {
            DrawMaskedFill(*buffer, region.get(), X, Y, W, H, RGB(0, 0, 0), level, kMaskedFillAuto);
        }
        Show(page, composite, X, Y, W, H);
        PDEffectWait(kFadeWait);
    }
    return true;
}

}  // namespace

bool BuildAppearEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                       POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0101, 0x0102) || code == 0x0F04;
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        // There are no partial frames here: the closing frame in RevealInPlace shows the object
        // whole, and the short form merely waits before it.
        if (IsShortBuildForm(composite)) {
            PDEffectWait(kAppearWait);
        }
        return true;
    });
}

bool BuildBlindsEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                       POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0301, 0x0302);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const int n = BuildFrameCount(composite, kBlindsFrames);
        const int slats = kBlindsSlats * n;
        // Here across means horizontal slats that open downwards, so the extent divided is the
        // height.
        const bool across = code == 0x0301;
        const int extent = across ? size.y : size.x;
        // The added unit makes n steps always cover a slat despite rounding. With an extent of 300
        // and n = 9, 300 / 54 rounds to 6 and g is 7; nine steps give 63 for a slat of 50, and the
        // excess overlaps the next slat.
        const int g = NearestInt(double(extent) / slats) + 1;
        const float sixth = float(extent) * (1.0f / kBlindsSlats);
        int s = 0;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < kBlindsSlats; ++j) {
                // The slat's start is kept as a fraction until the sum is rounded, so rounding
                // errors do not add up from slat to slat.
                const int at = NearestInt(double(s + (across ? position.y : position.x)) + j * double(sixth));
                ShowBand(page, composite, position, size, across, at, g);
            }
            // One wait for all six slats, so they open together.
            PDEffectWait(kBlindsWait);
            s += g;
        }
        return true;
    });
}

bool BuildBoxEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                    POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0C01, 0x0C02);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const int n = BuildFrameCount(composite, kBoxFrames);
        const int x = position.x;
        const int y = position.y;
        const int w = size.x;
        const int h = size.y;
        if (code == 0x0C01) {
            const int hh = h / 2;
            const int hw = w / 2;
            // Integer division rounds down, so one unit is added to make n steps pass the edge. A
            // height of 100 with n = 14 gives hh = 50 and dv = 4, and the last box reaches 56 from
            // the middle. An odd size is covered as well, since n steps always exceed the half
            // rounded down.
            const int dv = hh / n + 1;
            const int dh = hw / n + 1;
            RECT box = {x + hw - dh, y + hh - dv, x + hw + dh, y + hh + dv};
            for (int i = 0; i < n; ++i) {
                page->RenderRect(composite, box, nullptr, kShow);
                PDEffectWait(kBoxWait);
                InflateRect(&box, dh, dv);
            }
        } else {
            // Half of one frame's share, because strips close in from two opposite sides. A height
            // of 100 with n = 14 gives 7 / 2 + 1 = 4, and fourteen steps of 4 pass the middle at
            // 50.
            const int tv = (h / n) / 2 + 1;
            const int th = (w / n) / 2 + 1;
            int xl = x;
            int xr = x + w - th;
            int yt = y;
            int yb = y + h - tv;
            for (int i = 0; i < n; ++i) {
                // Each frame shows four full-length strips, a ring around what is still hidden;
                // they overlap at the corners.
                Show(page, composite, xl, y, th, h);
                Show(page, composite, xr, y, th, h);
                Show(page, composite, x, yt, w, tv);
                yt += tv;
                Show(page, composite, x, yb, w, tv);
                yb -= tv;
                PDEffectWait(kBoxWait);
                xr -= th;
                xl += th;
            }
        }
        return true;
    });
}

bool BuildCheckerboardEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                             POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0401, 0x0402);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const int k = BuildFrameCount(composite, kCheckerboardColumns);
        const int r = BuildFrameCount(composite, kCheckerboardRows);
        // The added unit keeps k cells at least as wide as the object: a width of 320 with k = 16
        // gives cells of 21, 336 in all.
        const int cw = SHORT(NearestInt(double(size.x) / k) + 1);
        const int ch = SHORT(NearestInt(double(size.y) / r) + 1);
        const int x = position.x;
        const int y = position.y;
        int s = 0;
        for (int frame = 0; frame < kCheckerboardFrames; ++frame) {
            // A strip starts one unit wide and never stops at its own cell. With cw = 21, s is 336
            // in the last frame and opened is 43, two cells and one unit, so each strip runs on
            // into the gap beside it.
            const int opened = s / 8 + 1;
            if (code == 0x0401) {
                // One column more than the object has, starting a cell to its left: only that
                // strip can grow into the gaps of the first visible column.
                for (int j = 0; j <= k; ++j) {
                    const int left = x - cw + j * cw;
                    const int top = (j % 2) ? y + ch : y;
                    for (int i = 0; i < kCheckerboardCellsPerColumn; ++i) {
                        Show(page, composite, left, top + 2 * ch * i, opened, ch);
                    }
                }
                PDEffectWait(kCheckerboardWait);
                s += cw;
            } else {
                for (int i = 0; i < kCheckerboardCellsPerColumn; ++i) {
                    for (int j = 0; j < k; ++j) {
                        // Odd columns start one cell higher, so growing down by two cells fills
                        // the gaps at the top of the object as well.
                        Show(page, composite, x + j * cw, y + 2 * ch * i - ((j % 2) ? ch : 0), cw, opened);
                    }
                }
                PDEffectWait(kCheckerboardWait);
                s += ch;
            }
        }
        return true;
    });
}

bool BuildCoverEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                      POINTS position, POINTS size) {
    if (!CanRun(composite, page, buffer, size) || !InRange(code, 0x0501, 0x0508)) {
        return false;
    }
    DrawFinal(composite, page, buffer, position, size);
    // Must be worked out before the mapping is switched on the lines below, because position and
    // size are logical.
    const RECT device = DeviceRect(*buffer, position, size);
    const int X = device.left;
    const int Y = device.top;
    const int W = device.right - device.left;
    const int H = device.bottom - device.top;
    DcDeviceUnits mapping(*buffer);
    Picture object;
    if (!object.Capture(buffer, device)) {
        return false;
    }
    const int n = BuildFrameCount(composite, kCoverFrames);
    // Counts down, so k / n is the share still outside. With W = 200 and n = 40 the first frame
    // has ex = 195 and shows 5 columns; at k = 0 the offsets are zero and the whole picture is in
    // place.
    for (int k = n - 1; k >= 0; --k) {
        const float ex = float(k) * float(W) / float(n);
        const float ey = float(k) * float(H) / float(n);
        const int slidX = NearestInt(X + ex);
        const int slidY = NearestInt(Y + ey);
        const int leftW = NearestInt(W - ex);
        const int leftH = NearestInt(H - ey);
        const int skipX = NearestInt(ex);
        const int skipY = NearestInt(ey);
        RECT to{};
        POINT from{};
        // The picture moves as one piece. Coming from the right or bottom, its leading part is
        // drawn at a moving place; coming from the left or top, the place is fixed and the source
        // offset skips the part not yet in. Code 0x0503 with skipX = 195 puts picture columns 195
        // to 199 at the left edge.
        switch (code) {
        case 0x0501: to = {slidX, Y, slidX + leftW, Y + H}; break;
        case 0x0502: to = {X, slidY, X + W, slidY + leftH}; break;
        case 0x0503: to = {X, Y, X + leftW, Y + H}, from = {skipX, 0}; break;
        case 0x0504: to = {X, Y, X + W, Y + leftH}, from = {0, skipY}; break;
        case 0x0505: to = {slidX, slidY, slidX + leftW, slidY + leftH}; break;
        case 0x0506: to = {X, slidY, X + leftW, slidY + leftH}, from = {skipX, 0}; break;
        case 0x0507: to = {slidX, Y, slidX + leftW, Y + leftH}, from = {0, skipY}; break;
        // The range check above leaves only 0x0508 for this branch.
        default: to = {X, Y, X + leftW, Y + leftH}, from = {skipX, skipY}; break;
        }
        BitBlt(*buffer, to.left, to.top, to.right - to.left, to.bottom - to.top, object.Dc(), from.x, from.y, SRCCOPY);
        Show(page, composite, to.left, to.top, to.right - to.left, to.bottom - to.top);
        PDEffectWait(kCoverWait);
    }
    // The mapping is still in device units, so the closing frame takes the device rectangle; End
    // would pass logical numbers.
    page->RenderRectXYWH(composite, X, Y, W + 1, H + 1, nullptr, kEnd);
    return true;
}

bool BuildDissolveEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                         POINTS position, POINTS size) {
    const bool known = code == 0x0601;
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        // The base keeps the cell at 10 units or more, so the divisions below cannot be by zero.
        // An object of 200 by 120 gives 120 / 40 + 10 = 13.
        const int c = std::min(size.x, size.y) / kDissolveCellDivisor + kDissolveCellBase;
        // One extra column, and one extra row below, hold the remainder of the division: 200 / 13
        // + 1 = 16 columns and 120 / 13 + 1 = 10 rows, 160 cells.
        const int columns = size.x / c + 1;
        ShuffledIndices cells;
        if (!cells.Reset(columns * (size.y / c + 1))) {
            return false;
        }
        while (!cells.Empty()) {
            const int i = cells.Take();
            // The index counts cells row by row. With 16 columns, index 37 is column 5 of row 2.
            Show(page, composite, position.x + c * (i % columns), position.y + c * (i / columns), c, c);
            PDEffectYield();
        }
        return true;
    });
}

bool BuildFadeEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                     POINTS position, POINTS size) {
    const bool known = code == 0x0701;
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        // DeviceRect runs as an argument, before FadeIn switches the mapping. The mapping is
        // restored on return, so RevealInPlace can close with logical units.
        return FadeIn(composite, page, buffer, DeviceRect(*buffer, position, size));
    });
}

bool BuildFlashOnceEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                          POINTS position, POINTS size) {
    if (!CanRun(composite, page, buffer, size) || !InRange(code, 0x0F01, 0x0F03)) {
        return false;
    }
    // The margins extend to the right and bottom only, as the corner stays at the position. An
    // object of 100 by 50 saves 120 by 70 and shows and restores 120 by 60, so the restored area
    // lies within the saved one.
    const int savedW = size.x + kFlashSaveMargin;
    const int savedH = size.y + kFlashSaveMargin;
    const int shownW = size.x + kFlashSaveMargin;
    const int shownH = size.y + kFlashShowMargin;
    POINT origin = {position.x, position.y};
    LPtoDPPoints(*buffer, &origin, 1);
    LONG deviceW = savedW;
    LONG deviceH = savedH;
    LPtoDPSize(*buffer, &deviceW, &deviceH);
    LONG restoreW = shownW;
    LONG restoreH = shownH;
    LPtoDPSize(*buffer, &restoreW, &restoreH);
    Picture saved;
    // Must come before DrawFinal: this is the picture without the built object that is put back
    // after the flash.
    if (!saved.Capture(buffer, {origin.x, origin.y, origin.x + deviceW, origin.y + deviceH})) {
        return false;
    }
    DrawFinal(composite, page, buffer, position, size);
    page->RenderRectXYWH(composite, position.x, position.y, shownW, shownH, nullptr, kShow);
    PDEffectWait(kFlashWaits[code - 0x0F01]);
    {
        // The device mapping is limited to this block; the closing frame after it passes logical
        // units again.
        DcDeviceUnits mapping(*buffer);
        BitBlt(*buffer, origin.x, origin.y, restoreW, restoreH, saved.Dc(), 0, 0, SRCCOPY);
    }
    // Shows the restored picture, which takes the object off the screen, and ends the build frame.
    page->RenderRectXYWH(composite, position.x, position.y, shownW, shownH, nullptr, kEnd);
    composite->ApplyHideAfterEffect(nullptr);
    return true;
}

bool BuildRandomBarsEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                           POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0901, 0x0902);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const bool lines = code == 0x0901;
        ShuffledIndices bars;
        // One index for each unit of height or width, so every line is shown once. An extent of
        // zero gives an empty set and goes straight to the closing frame.
        if (!bars.Reset(lines ? size.y : size.x)) {
            return false;
        }
        while (!bars.Empty()) {
            const int i = bars.Take();
            if (lines) {
                Show(page, composite, position.x, position.y + i, size.x, 1);
            } else {
                Show(page, composite, position.x + i, position.y, 1, size.y);
            }
        }
        return true;
    });
}

bool BuildSplitEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                      POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0E01, 0x0E04);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const int n = BuildFrameCount(composite, kSplitFrames);
        const bool bands = code == 0x0E01 || code == 0x0E02;
        const int start = bands ? position.y : position.x;
        const int extent = bands ? size.y : size.x;
        // Each half is covered in n steps, with a unit added against rounding. An extent of 260
        // with n = 26 gives 260 / 52 + 1 = 6, and 26 steps cover 156 of the 130 needed.
        const int g = NearestInt(double(extent) / (2 * n)) + 1;
        const bool out = code == 0x0E01 || code == 0x0E03;
        // Out: two bands from the middle outwards; in: from both edges to the middle.
        int l = out ? start + extent / 2 : start;
        // With that extent, moving out starts with bands at 124 and 130 from the start, either
        // side of the middle; moving in starts with bands at 0 and 254.
        int u = out ? l - g : start + extent - g;
        for (int i = 0; i < n; ++i) {
            ShowBand(page, composite, position, size, bands, out ? u : l, g);
            ShowBand(page, composite, position, size, bands, out ? l : u, g);
            // The same steps serve both directions, because u always moves towards the start and l
            // away from it.
            u -= g;
            l += g;
            PDEffectWait(kSplitWait);
        }
        return true;
    });
}

bool BuildStripsEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                       POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0A01, 0x0A08);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const int a = BuildFrameCount(composite, kStripsDiagonals);
        // The front must cross the width and also make up the lag of the last row, hence the sum
        // of both sizes. For 300 by 200 and a = 20, c is 26 and m is 8: the front row travels 520,
        // the last row trails by 7 * 26 = 182 and still gets 338, past the width of 300.
        const int c = (size.x + size.y) / a + 1;
        const int m = size.y / c + 1;
        // Left-Up and the others of the second four draw as their first four.
        const int direction = (code - 0x0A01) % 4;
        const bool fromRight = direction == 0 || direction == 2;
        const bool fromBottom = direction < 2;
        for (int k = 0; k <= a; ++k) {
            const int s = k * c;
            int X = fromRight ? position.x + size.x - s : position.x + s;
            int Y = fromBottom ? position.y + size.y - c : position.y;
            // One square per row, each row one square behind the row before it, which makes the
            // stepped diagonal.
            for (int t = 0; t < m; ++t) {
                Show(page, composite, X, Y, c, c);
                X += fromRight ? c : -c;
                Y += fromBottom ? -c : c;
            }
            PDEffectWait(kStripsWait);
        }
        return true;
    });
}

bool BuildUncoverEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                        POINTS position, POINTS size) {
    if (!CanRun(composite, page, buffer, size) || !InRange(code, 0x0801, 0x0808)) {
        return false;
    }
    const RECT device = DeviceRect(*buffer, position, size);
    const int X = device.left;
    const int Y = device.top;
    const int W = device.right - device.left;
    const int H = device.bottom - device.top;
    Picture before;
    // Taken before the object is drawn; it is the picture that slides away.
    if (!before.Capture(buffer, device)) {
        return false;
    }
    DrawFinal(composite, page, buffer, position, size);
    DcDeviceUnits mapping(*buffer);
    Picture after;
    Picture composed;
    // Taken after DrawFinal and in device units. The composed picture has no defined content yet;
    // the corner codes fill all of it before each use.
    if (!after.Capture(buffer, device) || !composed.Create(*buffer, W, H)) {
        return false;
    }
    auto place = [&](HDC from, int sx, int sy, int dx, int dy, int width, int height) {
        BitBlt(*buffer, dx, dy, width, height, from, sx, sy, SRCCOPY);
        Show(page, composite, dx, dy, width, height);
    };
    const int n = BuildFrameCount(composite, kCoverFrames);
    for (int k = n - 1; k >= 0; --k) {
        // What is left of the old picture: with W = 200 and n = 40 it starts at 195 and ends at 0,
        // when only the new picture remains.
        const int cx = NearestInt(double(k) * W / n);
        const int cy = NearestInt(double(k) * H / n);
        switch (code) {
        case 0x0801:
            // The old picture moves left as a whole, so its first W - cx columns are dropped and
            // the rest starts at X. The new picture stays still and is uncovered on the right.
            place(before.Dc(), W - cx, 0, X, Y, cx, H);
            place(after.Dc(), cx, 0, X + cx, Y, W - cx, H);
            break;
        case 0x0802:
            place(before.Dc(), 0, H - cy, X, Y, W, cy);
            place(after.Dc(), 0, cy, X, Y + cy, W, H - cy);
            break;
        case 0x0803:
            place(before.Dc(), 0, 0, X + W - cx, Y, cx, H);
            place(after.Dc(), 0, 0, X, Y, W - cx, H);
            break;
        case 0x0804:
            place(before.Dc(), 0, 0, X, Y + H - cy, W, cy);
            place(after.Dc(), 0, 0, X, Y, W, H - cy);
            break;
        default: {
            // The corner of the old picture that is left, over the new one.
            BitBlt(composed.Dc(), 0, 0, W, H, after.Dc(), 0, 0, SRCCOPY);
            // The old picture leaves towards the named corner, so it is drawn there while its
            // source starts at the opposite one. Composing off screen lets a single Show put out
            // the whole frame.
            const bool right = code == 0x0806 || code == 0x0808;
            const bool bottom = code == 0x0807 || code == 0x0808;
            BitBlt(composed.Dc(), right ? W - cx : 0, bottom ? H - cy : 0, cx, cy, before.Dc(), right ? 0 : W - cx,
                   bottom ? 0 : H - cy, SRCCOPY);
            place(composed.Dc(), 0, 0, X, Y, W, H);
            break;
        }
        }
        PDEffectWait(kUncoverWait);
    }
    // Leaves the buffer holding the complete new picture when the build frame ends.
    BitBlt(*buffer, X, Y, W, H, after.Dc(), 0, 0, SRCCOPY);
    page->RenderRectXYWH(composite, X, Y, W + 1, H + 1, nullptr, kEndUnshown);
    return true;
}

bool BuildWipeEffect(CPDCompositeObject* composite, IPDObjectPage* page, CDvViewBase*, int code, HDC* buffer,
                     POINTS position, POINTS size) {
    const bool known = InRange(code, 0x0B01, 0x0B04);
    return RevealInPlace(composite, page, buffer, position, size, known, [&] {
        const int n = BuildFrameCount(composite, kWipeFrames);
        const bool across = code == 0x0B01 || code == 0x0B03;
        const bool backwards = code == 0x0B01 || code == 0x0B02;
        const int start = across ? position.x : position.y;
        const int extent = across ? size.x : size.y;
        // A width of 300 with n = 20 gives steps of 16, 320 in all, so the far edge is always
        // passed.
        const int g = NearestInt(double(extent) / n) + 1;
        // Going backwards, the first band ends exactly at the far edge: at 284 for that width, and
        // the last one begins at -20, beyond the near edge.
        int e = backwards ? start + extent - g : start;
        for (int i = 0; i < n; ++i) {
            // Across the object the wipe moves columns.
            ShowBand(page, composite, position, size, !across, e, g);
            e += backwards ? -g : g;
            PDEffectWait(kWipeWait);
        }
        return true;
    });
}
