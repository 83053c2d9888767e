// Transitions that reveal the new picture in rectangles (blinds, box, checkerboard, split,
// strips, wipe, comb) and the two that slide a picture (cover, uncover).
#include <algorithm>

#include "../objects/object_site.h"
#include "anim_directions.h"
#include "slide_transition.h"

namespace {

// The area's corner and size.
struct Area {
    // Draws the transitions frame by frame, one function for each family of codes. Each function
    // returns false for a code outside its family before it draws, so a caller can tell that
    // nothing was handled. Most put the whole new picture in the buffer first and then only choose
    // which rectangles to show; cover and uncover compose the buffer anew in each frame.
    // RunTransitionProgress gets the step time, a frame callback and an end test, and
    // FinishTransition closes the run. Some callbacks grow by p - q and keep their fronts in
    // captured variables, others work out the whole shape from p.
    explicit Area(const RECT& r)
        : left(r.left), top(r.top), right(r.right), bottom(r.bottom), width(r.right - r.left),
          height(r.bottom - r.top) {}
    int left, top, right, bottom, width, height;
};

// The frame code repeats these counts as literals: 54 is 6 slats times 9 steps, 56 is two halves
// of 28 steps, and the comb is full at 18, one step before its end. A changed count needs its
// literals changed with it.
constexpr float kBlindsSteps = 9;
constexpr float kBoxSteps = 28;
constexpr float kCheckerboardSteps = 17;
constexpr float kCoverSteps = 22;
constexpr float kUncoverSteps = 15;
constexpr float kSplitSteps = 26;
constexpr float kStripsSteps = 20;
constexpr float kWipeSteps = 50;
constexpr float kCombSteps = 19;
constexpr int kSlats = 6;
constexpr int kStripDiagonals = 21;
constexpr int kCombTeethPerSide = 10;

// The sides the code names: a covering picture moves toward them, an uncovered one leaves
// toward them.
bool SlideAxesOf(WORD code, WORD family, NamedSides* axes) {
    // The subtraction is done in int, so a code below the family gives a negative variant and is
    // refused instead of wrapping. The range test also guards the table index: 0x0503 in family
    // 0x0500 is variant 3 and reads entry 2.
    const int variant = code - family;
    if (variant < 1 || variant > 8) {
        return false;
    }
    *axes = kDirectionSides[variant - 1];
    return true;
}

// One axis of the covering picture's rectangle, the remaining distance being gap.
struct Span {
    int at;
    int size;
    int source;
};

// Gives where the visible part lands, how long it is and where it starts in the picture. With low
// 0, extent 800 and gap 200, a slide toward the low edge gives 200, 600, 0, and one toward the
// high edge gives 0, 600, 200. An axis without motion takes the full extent.
Span CoverSpan(AxisSide slide, int low, int extent, float gap) {
    switch (slide) {
        case AxisSide::kLow: {
            // The size is taken from the rounded position, so the span ends exactly at the far
            // edge however the gap rounds.
            const int at = NearestInt(low + gap);
            return {at, low + extent - at, 0};
        }
        case AxisSide::kHigh: {
            const int size = NearestInt(extent - gap);
            return {low, size, extent - size};
        }
        case AxisSide::kNone:
            break;
    }
    return {low, extent, 0};
}

}  // namespace

bool DrawBlindsTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect,
                          IPDObjectPage* page, CDvViewBase*) {
    if (code != 0x0301 && code != 0x0302) {
        return false;
    }
    const Area a(rect);
    const bool across = code == 0x0302;
    const int extent = across ? a.width : a.height;
    // Kept as a fraction so that rounding does not add up over the slats: an extent of 800 gives
    // 133.33, and the slats start at 0, 133, 267, 400, 533 and 667.
    const float slat = extent * (1.0f / 6);
    // Lines opened for each unit of progress. The extra 1 makes the steps cover a slat: 800 gives
    // 16, and 9 times 16 is 144, more than 133.33.
    const int rate = NearestInt(extent * (1.0f / 54)) + 1;
    int opened = 0;
    CopyNewPicture(buffer, newImage, rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kBlindsSteps),
        [&](float p, float q) {
            // The 1 added here pays for the line shared with the previous frame, so a p - q of 1
            // at rate 16 shows 17 lines and advances 16.
            int lines = TruncInt((p - q) * rate + 1);
            if (lines > slat) {
                lines = TruncInt(slat + 1);
            }
            // Stops at the slat's end. With 128 of 133.33 lines opened, the frame shows 6 and
            // opened becomes 133; after that lines is 1 and opened stands still.
            if (lines + opened > slat) {
                lines = TruncInt(slat - opened + 1);
            }
            for (int i = 0; i < kSlats; ++i) {
                if (across) {
                    ShowTransitionRect(page, NearestInt(a.left + opened + i * slat), a.top, lines, a.height);
                } else {
                    ShowTransitionRect(page, a.left, NearestInt(a.top + opened + i * slat), a.width, lines);
                }
            }
            // Each frame overlaps the last by one line.
            opened += lines - 1;
        },
        [](float q) { return q >= kBlindsSteps; });
    FinishTransition(page, rect, false);
    return true;
}

bool DrawBoxTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect, IPDObjectPage* page,
                       CDvViewBase*) {
    if (code != 0x0C01 && code != 0x0C02) {
        return false;
    }
    const Area a(rect);
    CopyNewPicture(buffer, newImage, rect);
    if (code == 0x0C01) {
        // A rectangle grows from the centre.
        const int halfHeight = a.height / 2;
        const int halfWidth = a.width / 2;
        // Starts empty at the centre; each frame pushes all four sides outward and paints the
        // whole box again.
        RECT box = {a.left + halfWidth, a.top + halfHeight, a.left + halfWidth, a.top + halfHeight};
        RunTransitionProgress(
            TransitionStepMs(speed, kBoxSteps),
            [&](float p, float q) {
                const float d = p - q;
                // The integer division drops a remainder, which the 1 beside it makes up for: a
                // half height of 300 gives 11 lines a step, and 28 steps reach 308.
                int dv = TruncInt((halfHeight / 28 + 1) * d + 1);
                // The last term is the distance left to the top plus one line. The box thus passes
                // the edge by one line and then dv is 0. That line also completes an odd height:
                // 601 has a half of 300, and the lower side needs 301.
                dv = std::min({dv, halfHeight + 1, static_cast<int>(box.top) - a.top + 1});
                int dh = TruncInt((halfWidth / 28 + 1) * d + 1);
                dh = std::min({dh, halfWidth + 1, static_cast<int>(box.left) - a.left + 1});
                box = {box.left - dh, box.top - dv, box.right + dh, box.bottom + dv};
                page->PaintRect(box, nullptr, 0);
            },
            [](float q) { return q >= kBoxSteps; });
    } else {
        // Four strips close in from the edges. The right and bottom strips start at the
        // edge: one line in, the corner pixel would never be shown.
        const int halfHeight = a.height / 2;
        const int halfWidth = a.width / 2;
        const int rateV = a.height / 56 + 1;
        const int rateH = a.width / 56 + 1;
        int leftEdge = a.left;
        int rightEdge = a.right;
        int topEdge = a.top;
        int bottomEdge = a.bottom;
        RunTransitionProgress(
            TransitionStepMs(speed, kBoxSteps),
            [&](float p, float q) {
                const float d = p - q;
                int c = TruncInt(d * rateV + 1);
                // Keeps the strips within half the area. Once the top front has gone halfHeight
                // lines, c is 1 and topEdge no longer moves; e does the same for the left front.
                c = std::min({c, halfHeight + 1, halfHeight - (topEdge - a.top) + 1});
                int e = TruncInt(d * rateH + 1);
                e = std::min({e, halfWidth + 1, halfWidth - (leftEdge - a.left) + 1});
                ShowTransitionRect(page, leftEdge, a.top, e, a.height);
                leftEdge += e - 1;
                // Moved before the strip is shown because a rectangle starts at its low side. The
                // left strip is shown first and moved after, with one line of overlap.
                rightEdge -= e;
                ShowTransitionRect(page, rightEdge, a.top, e, a.height);
                ShowTransitionRect(page, a.left, topEdge, a.width, c);
                topEdge += c - 1;
                bottomEdge -= c;
                ShowTransitionRect(page, a.left, bottomEdge, a.width, c);
            },
            [](float q) { return q >= kBoxSteps; });
    }
    FinishTransition(page, rect, false);
    return true;
}

bool DrawCheckerboardTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect,
                                IPDObjectPage* page, CDvViewBase*) {
    if (code != 0x0401 && code != 0x0402) {
        return false;
    }
    const Area a(rect);
    // Sixteen columns and eleven rows, each rounded and widened by one so that the cells cover the
    // area: a width of 800 gives 51, and 16 times 51 is 816.
    const int cellWidth = NearestInt(a.width * (1.0f / 16)) + 1;
    const int cellHeight = NearestInt(a.height * (1.0f / 11)) + 1;
    CopyNewPicture(buffer, newImage, rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kCheckerboardSteps),
        [&](float p, float) {
            if (code == 0x0401) {
                // The opening is worked out from p alone, so a long gap between frames loses
                // nothing. It is about one cell at p 8 and two cells from p 16, when each
                // rectangle has also covered the gap up to the next one in its row.
                const int opened = p >= 16 ? 2 * cellWidth : NearestInt(p * cellWidth * (1.0f / 8)) + 1;
                for (int j = 0; j <= 16; ++j) {
                    // Starts one cell left of the area. Without that extra column, the first cell
                    // of the even rows would have no rectangle growing over it.
                    const int x = a.left - cellWidth + j * cellWidth;
                    const int y = j % 2 ? a.top + cellHeight : a.top;
                    for (int row = 0; row < 6; ++row) {
                        ShowTransitionRect(page, x, y + 2 * row * cellHeight, opened, cellHeight);
                    }
                }
            } else {
                const int opened = p >= 16 ? 2 * cellHeight : NearestInt(p * cellHeight * (1.0f / 8)) + 1;
                for (int i = 0; i < 6; ++i) {
                    // Odd columns start one cell above the area, which makes the checker pattern;
                    // six openings of two cells still reach past the eleventh row.
                    for (int j = 0; j < 16; ++j) {
                        ShowTransitionRect(page, a.left + j * cellWidth,
                                           a.top + 2 * cellHeight * i - (j % 2 ? cellHeight : 0), cellWidth, opened);
                    }
                }
            }
        },
        [](float q) { return q >= kCheckerboardSteps; });
    FinishTransition(page, rect, false);
    return true;
}

bool DrawCoverTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect, IPDObjectPage* page,
                         CDvViewBase*) {
    NamedSides axes{};
    if (!SlideAxesOf(code, 0x0500, &axes)) {
        return false;
    }
    // The new picture is not copied up front here: each frame overwrites only the covered part of
    // the buffer, and the rest keeps what it held.
    const Area a(rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kCoverSteps),
        [&](float p, float) {
            // The distance still to go. With a width of 880 it is 840 at p 0, so 40 columns show
            // at once, 440 at p 10 and 0 from p 21, which leaves the last step for the picture in
            // its final place.
            const float left = p >= 21 ? 0.0f : (21 - p) * a.width * (1.0f / 22);
            const Span x = CoverSpan(axes.x, a.left, a.width, left);
            const float up = p >= 21 ? 0.0f : (21 - p) * a.height * (1.0f / 22);
            const Span y = CoverSpan(axes.y, a.top, a.height, up);
            BitBlt(*buffer, x.at, y.at, x.size, y.size, *newImage, x.source, y.source, SRCCOPY);
            ShowTransitionRect(page, x.at, y.at, x.size, y.size);
        },
        [](float q) { return q >= kCoverSteps; });
    FinishTransition(page, rect, false);
    return true;
}

bool DrawUncoverTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect,
                           IPDObjectPage* page, CDvViewBase*) {
    NamedSides axes{};
    if (!SlideAxesOf(code, 0x0800, &axes)) {
        return false;
    }
    const Area a(rect);
    HDC work = CreateCompatibleDC(*buffer);
    if (!work) {
        return false;
    }
    HBITMAP old = CreateCompatibleBitmap(*buffer, a.width, a.height);
    if (!old) {
        DeleteDC(work);
        return false;
    }
    // Keeps the old picture aside before the first frame, because the frames draw over the buffer
    // and still need its old pixels. The DC's own bitmap is remembered so that it can be put back
    // before the copy is deleted.
    HGDIOBJ previous = SelectObject(work, old);
    BitBlt(work, 0, 0, a.width, a.height, *buffer, a.left, a.top, SRCCOPY);
    const bool diagonal = axes.x != AxisSide::kNone && axes.y != AxisSide::kNone;
    RunTransitionProgress(
        TransitionStepMs(speed, kUncoverSteps),
        [&](float p, float) {
            // What is left of the old picture on each axis.
            const int cx = axes.x == AxisSide::kNone ? a.width
                           : p >= 14             ? 1
                                                 : NearestInt(a.width * (1.0f / 15) * (14 - p));
            // A moving axis shrinks but does not reach 0: a height of 600 leaves 560 lines at p 0,
            // 280 at p 7 and 1 from p 14. An axis without motion keeps its full extent.
            const int cy = axes.y == AxisSide::kNone ? a.height
                           : p >= 14             ? 1
                                                 : NearestInt(a.height * (1.0f / 15) * (14 - p));
            // The old picture's visible part: its far side when it leaves toward the low edge.
            const int oldX = axes.x == AxisSide::kLow ? a.width - cx : 0;
            const int oldY = axes.y == AxisSide::kLow ? a.height - cy : 0;
            // The remaining piece stays against the edge it leaves by. With 200 of 800 columns
            // left, leaving toward the high edge puts source column 0 at 600, and leaving toward
            // the low edge puts source column 600 at 0.
            const int atX = a.left + (axes.x == AxisSide::kHigh ? a.width - cx : 0);
            const int atY = a.top + (axes.y == AxisSide::kHigh ? a.height - cy : 0);
            // A diagonal move uncovers an L shape, which one rectangle cannot hold, so the new
            // picture is laid down whole, the old piece goes on top and the full area is shown.
            if (diagonal) {
                CopyNewPicture(buffer, newImage, rect);
                BitBlt(*buffer, atX, atY, cx, cy, work, oldX, oldY, SRCCOPY);
                ShowTransitionRect(page, a.left, a.top, a.width, a.height);
                return;
            }
            BitBlt(*buffer, atX, atY, cx, cy, work, oldX, oldY, SRCCOPY);
            ShowTransitionRect(page, atX, atY, cx, cy);
            // The uncovered part of the new picture lies beside the old one.
            int newX = 0;
            int newY = 0;
            int newWidth = a.width;
            int newHeight = a.height;
            if (axes.x != AxisSide::kNone) {
                // The same offset serves as source and destination, so the new picture stands
                // still while the old one slides off it.
                newX = axes.x == AxisSide::kLow ? cx : 0;
                newWidth = a.width - cx;
            } else {
                newY = axes.y == AxisSide::kLow ? cy : 0;
                newHeight = a.height - cy;
            }
            BitBlt(*buffer, a.left + newX, a.top + newY, newWidth, newHeight, *newImage, newX, newY, SRCCOPY);
            ShowTransitionRect(page, a.left + newX, a.top + newY, newWidth, newHeight);
        },
        [](float q) { return q >= kUncoverSteps; });
    CopyNewPicture(buffer, newImage, rect);
    // The frames leave a line of the old picture; the last show takes it away.
    FinishTransition(page, rect, true);
    // The copy must be out of the DC before it can be deleted, hence restore, delete the bitmap,
    // delete the DC.
    SelectObject(work, previous);
    DeleteObject(old);
    DeleteDC(work);
    return true;
}

bool DrawSplitTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect,
                         IPDObjectPage* page, CDvViewBase*) {
    if (code < 0x0E01 || code > 0x0E04) {
        return false;
    }
    const Area a(rect);
    const bool bandsAcross = code <= 0x0E02;
    const bool outward = code == 0x0E01 || code == 0x0E03;
    // The axis the bands move along, and the other one.
    const int low = bandsAcross ? a.top : a.left;
    const int extent = bandsAcross ? a.height : a.width;
    const int high = low + extent;
    const int half = extent / 2;
    // Each front has half the extent to cross in 26 steps, hence 52. An extent of 520 gives 11
    // lines a step, 286 in all for a half of 260.
    const int rate = NearestInt(extent * (1.0f / 52)) + 1;
    auto showBand = [&](int at, int size) {
        if (bandsAcross) {
            ShowTransitionRect(page, a.left, at, a.width + 1, size);
        } else {
            ShowTransitionRect(page, at, a.top, size, a.height + 1);
        }
    };
    // Outward: the two fronts leave the middle; inward: they leave the edges.
    int front = outward ? low + half : low;
    int back = outward ? front : high;
    CopyNewPicture(buffer, newImage, rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kSplitSteps),
        [&](float p, float q) {
            int size = TruncInt((p - q) * rate + 1);
            if (size > half + 1) {
                size = half + 2;
            }
            if (outward) {
                // Both fronts share one size, limited by the one going up, which has the longer
                // way when the extent is odd: 301 lines against 300 for 601. It ends one line past
                // the edge, after which size is 0.
                if (front + size > high) {
                    size = high - front + 1;
                }
                // The back band is moved before it is shown, since its new lines lie below the old
                // front; the forward band is shown first and moved after.
                back -= size;
                showBand(back, size);
                showBand(front, size);
                front += size;
            } else {
                // Each inward band may run two lines past half the extent, so the two overlap in
                // the middle: for 601 each covers 302 lines. Later frames get size 0.
                if (front + size > low + half + 1) {
                    size = low + half + 1 - front + 1;
                }
                showBand(front, size);
                back -= size;
                showBand(back, size);
                front += size;
            }
        },
        [](float q) { return q >= kSplitSteps; });
    FinishTransition(page, rect, false);
    return true;
}

bool DrawStripsTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect,
                          IPDObjectPage* page, CDvViewBase*) {
    if (code < 0x0A01 || code > 0x0A08) {
        return false;
    }
    const Area a(rect);
    // The 1 lets twenty squares span width plus height, so the last diagonal reaches the far
    // corner: 800 by 600 gives a side of 71, and 20 times 71 is 1420.
    const int side = (a.width + a.height) / 20 + 1;
    const int perDiagonal = a.height / side + 1;
    // Left-Up, Right-Up, Left-Down, Right-Down, the same for 0x0A01-0x0A04 and 0x0A05-0x0A08.
    const int variant = (code - 0x0A01) % 4;
    const bool fromRight = variant == 0 || variant == 2;
    const bool fromBottom = variant <= 1;
    int drawn = 0;
    CopyNewPicture(buffer, newImage, rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kStripsSteps),
        [&](float p, float) {
            // Catches up on all diagonals due by now, so a late frame skips none: p 3.5 brings the
            // total to 4. The end test counts drawn diagonals instead of progress, so the run does
            // not stop with some left.
            while (drawn < kStripDiagonals && static_cast<float>(drawn) < p) {
                // Each diagonal starts at the top or bottom edge, one side further along than the
                // last, and climbs or descends from there; part of its squares fall outside the
                // area.
                int x = fromRight ? a.left + a.width - side * drawn : a.left + side * drawn;
                int y = fromBottom ? a.top + a.height - side : a.top;
                for (int i = 0; i < perDiagonal; ++i) {
                    ShowTransitionRect(page, x, y, side, side);
                    x += fromRight ? side : -side;
                    y += fromBottom ? -side : side;
                }
                ++drawn;
            }
        },
        [&](float) { return drawn >= kStripDiagonals; });
    FinishTransition(page, rect, false);
    return true;
}

bool DrawWipeTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect, IPDObjectPage* page,
                        CDvViewBase*) {
    if (code < 0x0B01 || code > 0x0B04) {
        return false;
    }
    const Area a(rect);
    const bool across = code == 0x0B01 || code == 0x0B03;
    const bool fromHigh = code == 0x0B01 || code == 0x0B02;
    const int low = across ? a.left : a.top;
    const int extent = across ? a.width : a.height;
    const int rate = NearestInt(extent * (1.0f / 50)) + 1;
    int edge = fromHigh ? low + extent : low;
    CopyNewPicture(buffer, newImage, rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kWipeSteps),
        [&](float p, float q) {
            int size = std::min(TruncInt((p - q) * rate + 1), extent);
            int at = edge;
            if (fromHigh) {
                // Cuts the band so that the front stops one line past the edge: at 10 lines from
                // low, a size of 17 becomes 11. The next frame then gets size 0 and the front
                // rests. The branch below does the same at the high edge.
                if (size + low > edge) {
                    size = edge - low + 1;
                }
                edge -= size;
                at = edge;
            } else {
                if (edge + size > low + extent) {
                    size = low + extent - edge + 1;
                }
                edge += size;
            }
            if (across) {
                ShowTransitionRect(page, at, a.top, size, a.height + 1);
            } else {
                ShowTransitionRect(page, a.left, at, a.width + 1, size);
            }
        },
        [](float q) { return q >= kWipeSteps; });
    FinishTransition(page, rect, false);
    return true;
}

bool DrawCombTransition(HDC* buffer, HDC* newImage, HBITMAP, WORD code, BYTE speed, const RECT& rect, IPDObjectPage* page,
                        CDvViewBase*) {
    if (code != 0x0F07 && code != 0x0F08) {
        return false;
    }
    const Area a(rect);
    const bool across = code == 0x0F07;
    // Teeth stand across the comb's length; ten come from each side.
    const int length = across ? a.width : a.height;
    // Twenty slots across the area, rounded up by one so that they cover it: a height of 600 gives
    // 31, and 20 times 31 is 620.
    const int tooth = (across ? a.height : a.width) / 20 + 1;
    CopyNewPicture(buffer, newImage, rect);
    RunTransitionProgress(
        TransitionStepMs(speed, kCombSteps),
        [&](float p, float) {
            // Each frame shows the full reach from the edge: with a length of 800 it is 400 at p 9
            // and the whole length from p 18.
            const int reach = p >= 18 ? length : NearestInt(length * p * (1.0f / 18));
            for (int k = 0; k < kCombTeethPerSide; ++k) {
                if (across) {
                    // These teeth take the odd slots and those from the opposite side the even
                    // ones, so at full reach the two sets fill the area without a gap.
                    ShowTransitionRect(page, a.left, a.top + tooth + 2 * tooth * k, reach, tooth);
                    ShowTransitionRect(page, a.right - reach, a.top + 2 * tooth * k, reach, tooth);
                } else {
                    ShowTransitionRect(page, a.left + tooth + 2 * tooth * k, a.top, tooth, reach);
                    ShowTransitionRect(page, a.left + 2 * tooth * k, a.bottom - reach, tooth, reach);
                }
            }
        },
        [](float q) { return q >= kCombSteps; });
    FinishTransition(page, rect, false);
    return true;
}
