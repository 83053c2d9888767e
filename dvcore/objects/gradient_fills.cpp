// Gradient fills of kinds 3 and 9 drawn with GDI lines and outlines from a colour ramp.
#include "gradient_fills.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "direct_pixels.h"
#include "fill_engine.h"
#include "fill_frame.h"
#include "image24.h"
#include "image_tone.h"
#include "plain_fills.h"
#include "plane_transform.h"
#include "point_list.h"
#include "shaded_fills.h"

namespace {

using fillframe::Frame;
using fillframe::ScopedPen;

constexpr float kTurnAngle = 0.01f;
constexpr float kWidenAngleGradientFills = 0.02f;
constexpr float kOpaqueLimit = 0.01f;
constexpr int kBandPen = 3;
constexpr int kClosingPen = 2;
// Shares beyond this many entries all step by 0; the bound keeps the count an integer.
constexpr int64_t kMaxSegmentEntries = int64_t{1} << 40;

enum ColourType { kOneColour = 1, kTwoColours = 2, kPreset = 3 };
enum Style {
    kHorizontal = 1,
    kVertical = 2,
    kDiagonalUp = 3,
    kDiagonalDown = 4,
    kFromCorner = 5,
    kFromTitle = 6,
    kFromCentre = 7,
    kFromPath = 9,
    kFirstShading = 17,
    kLastShading = 22,
};

COLORREF Entry(const BYTE* ramp, int index) {
    const BYTE* e = ramp + size_t(index) * 3;
    return RGB(e[0], e[1], e[2]);
}

// The entry the sweep reads at position index: from the front (direction 1) or the back.
int Directed(int index, int count, int direction) {
    index = std::clamp(index, 0, count - 1);
    return direction ? index : count - 1 - index;
}

POINT Offset(POINT p, int64_t dx, int64_t dy) { return {LONG(p.x + dx), LONG(p.y + dy)}; }

// Turns the four corners about the centre in place.
bool TurnCorners(POINT (&corners)[4], float angle, POINT centre) {
    geometry::PointBuffer turned(RotatePointArray(corners, 4, &centre, angle));
    if (!turned)
        return false;
    std::copy(turned.get(), turned.get() + 4, corners);
    return true;
}

// 8.8 fixed-point step that brings a coordinate across delta in the given number of
// pairs of ramp entries.
int64_t Step(int64_t delta, int count) { return delta * 512 / count; }

// The band painters: the quadrilateral's band runs from P[bandFrom] to P[bandTo] and
// sweeps towards P[sweepTo] two ramp entries a band; the closing line joins
// P[closeFrom] and P[closeTo].
struct BandLayout {
    int bandFrom, bandTo, sweepTo, closeFrom, closeTo;
};
constexpr BandLayout kAcrossRows{0, 1, 3, 3, 2};
constexpr BandLayout kAcrossColumns{0, 3, 1, 1, 2};

// A 3-pixel line with round ends between two points on one row covers the three rows about
// it and reaches one pixel past each end: the block [x0 - 1, x1 + 2) x [y - 1, y + 2). On a
// memory context that maps logical units straight onto pixels and copies its pen, such
// lines are drawn as those blocks, each pixel once in the colour of the last line over it.
constexpr int kBandReachBefore = 1;
constexpr int kBandReachAfter = 2;
constexpr int64_t kFarCoordinate = int64_t{1} << 30;

bool DrawsBlocksDirectly(HDC dc) {
    if (GetObjectType(dc) != OBJ_MEMDC || GetROP2(dc) != R2_COPYPEN)
        return false;
    // True colour, where a brush and a pen of one colour write the same pixel.
    BITMAP shown{};
    if (!GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof shown, &shown) || shown.bmBitsPixel < 24)
        return false;
    // A pure translation: the three points keep their distances and directions.
    constexpr LONG kFar = 1 << 20;
    POINT p[3] = {{0, 0}, {kFar, 0}, {0, kFar}};
    if (!LPtoDP(dc, p, 3))
        return false;
    return p[1].x - p[0].x == kFar && p[1].y == p[0].y && p[2].x == p[0].x && p[2].y - p[0].y == kFar;
}

LONG FarClamped(int64_t v) { return LONG(std::clamp(v, -kFarCoordinate, kFarCoordinate)); }

class ScopedSolidBrush {
public:
    explicit ScopedSolidBrush(COLORREF colour) : brush_(CreateSolidBrush(colour)) {}
    ~ScopedSolidBrush() {
        if (brush_)
            DeleteObject(brush_);
    }
    ScopedSolidBrush(const ScopedSolidBrush&) = delete;
    ScopedSolidBrush& operator=(const ScopedSolidBrush&) = delete;
    HBRUSH Get() const { return brush_; }

private:
    HBRUSH brush_;
};

void FillBlock(HDC dc, const int64_t (&box)[4], HBRUSH brush) {
    const RECT r{FarClamped(box[0]), FarClamped(box[1]), FarClamped(box[2]), FarClamped(box[3])};
    FillRect(dc, &r, brush);
}

// The pixels a target painted in place sets to black before anything is painted over them:
// the part of it a gradient's frame covers, under the region.
struct Darkening {
    DirectPixels pixels;
    std::vector<RECT> rects;
    void Apply() const {
        for (const RECT& r : rects)
            for (int y = r.top; y < r.bottom; ++y)
                pd::gdi::FillPixels(pixels.Row(y) + r.left, r.right - r.left, 0);
    }
};

// A 32-bit picture written in place within the rectangles of a clip: the blocks a brush
// would fill, each pixel in the colour a solid brush gives it.
class BlockPainter {
public:
    // False when the context is not one to write into; clip is in device units.
    bool Open(HDC dc, HRGN clip) {
        if (!LockDirectPixels(dc, pixels_))
            return false;
        return ClipRectangles(clip, RECT{0, 0, pixels_.width, pixels_.height}, clip_);
    }
    static uint32_t Pixel(COLORREF c) {
        return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    }
    // The logical box [left, top, right, bottom) in one colour.
    void Fill(const int64_t (&box)[4], uint32_t pixel) const {
        const int64_t left = box[0] + pixels_.shift.x, top = box[1] + pixels_.shift.y;
        const int64_t right = box[2] + pixels_.shift.x, bottom = box[3] + pixels_.shift.y;
        for (const RECT& r : clip_) {
            if (r.bottom <= top || r.top >= bottom)
                continue;
            const int x0 = int(std::max<int64_t>(r.left, left)), x1 = int(std::min<int64_t>(r.right, right));
            if (x0 >= x1)
                continue;
            const int y1 = int(std::min<int64_t>(r.bottom, bottom));
            for (int y = int(std::max<int64_t>(r.top, top)); y < y1; ++y)
                pd::gdi::FillPixels(pixels_.Row(y) + x0, x1 - x0, pixel);
        }
    }
    // Rows (or columns) from the logical line `first` on, each in its entry of `colours`
    // where `painted` says so, across the logical span [from, to) the other way.
    void FillLines(bool rows, int64_t first, const std::vector<uint32_t>& colours, const std::vector<bool>& painted,
                   int64_t from, int64_t to) const {
        const int64_t lineShift = rows ? pixels_.shift.y : pixels_.shift.x;
        const int64_t acrossShift = rows ? pixels_.shift.x : pixels_.shift.y;
        const int64_t start = first + lineShift, end = start + int64_t(colours.size());
        const int64_t low = from + acrossShift, high = to + acrossShift;
        for (const RECT& r : clip_) {
            const int64_t lines0 = std::max<int64_t>(rows ? r.top : r.left, start);
            const int64_t lines1 = std::min<int64_t>(rows ? r.bottom : r.right, end);
            const int64_t across0 = std::max<int64_t>(rows ? r.left : r.top, low);
            const int64_t across1 = std::min<int64_t>(rows ? r.right : r.bottom, high);
            if (lines0 >= lines1 || across0 >= across1)
                continue;
            if (rows) {
                for (int64_t y = lines0; y < lines1; ++y)
                    if (painted[size_t(y - start)])
                        pd::gdi::FillPixels(pixels_.Row(int(y)) + across0, across1 - across0, colours[size_t(y - start)]);
                continue;
            }
            // Columns: each painted run of them is the same row of colours, copied down.
            for (int64_t x = lines0; x < lines1;) {
                if (!painted[size_t(x - start)]) {
                    ++x;
                    continue;
                }
                int64_t runEnd = x + 1;
                while (runEnd < lines1 && painted[size_t(runEnd - start)])
                    ++runEnd;
                for (int64_t y = across0; y < across1; ++y)
                    std::memcpy(pixels_.Row(int(y)) + x, colours.data() + (x - start), size_t(runEnd - x) * 4);
                x = runEnd;
            }
        }
    }

    // FillLines across rows, every other pixel of the clip set to `rest` in the same pass.
    void FillRowsOver(int64_t first, const std::vector<uint32_t>& colours, const std::vector<bool>& painted,
                      int64_t from, int64_t to, uint32_t rest) const {
        const int64_t start = first + pixels_.shift.y, end = start + int64_t(colours.size());
        const int64_t low = from + pixels_.shift.x, high = to + pixels_.shift.x;
        for (const RECT& r : clip_) {
            const int64_t across0 = std::clamp<int64_t>(low, r.left, r.right);
            const int64_t across1 = std::clamp<int64_t>(high, across0, r.right);
            for (int y = r.top; y < r.bottom; ++y) {
                uint32_t* row = pixels_.Row(y);
                if (y < start || y >= end || !painted[size_t(y - start)]) {
                    pd::gdi::FillPixels(row + r.left, r.right - r.left, rest);
                    continue;
                }
                pd::gdi::FillPixels(row + r.left, across0 - r.left, rest);
                pd::gdi::FillPixels(row + across0, across1 - across0, colours[size_t(y - start)]);
                pd::gdi::FillPixels(row + across1, r.right - across1, rest);
            }
        }
    }

private:
    DirectPixels pixels_;
    std::vector<RECT> clip_;
};

// The 3-pixel square-ended block of the line from a to b when it lies on one row or column.
bool LineBlock(POINT a, POINT b, int64_t (&box)[4]) {
    if (a.x != b.x && a.y != b.y)
        return false;
    box[0] = int64_t{std::min(a.x, b.x)} - kBandReachBefore;
    box[1] = int64_t{std::min(a.y, b.y)} - kBandReachBefore;
    box[2] = int64_t{std::max(a.x, b.x)} + kBandReachAfter;
    box[3] = int64_t{std::max(a.y, b.y)} + kBandReachAfter;
    return true;
}

// A 2-pixel line with round ends from a to b on one row covers row y - 1 from one pixel after
// its left end and row y from one pixel before it, both to one pixel past its right end; on
// one column it covers the column and the one before it, end to end. Measured that way for
// coordinates up to this far, on the context and on the device.
constexpr int64_t kClosingBlockReach = int64_t{1} << 20;

int ClosingLineBlocks(HDC dc, const POINT (&line)[2], int64_t (&boxes)[2][4]) {
    POINT device[2] = {line[0], line[1]};
    if (!LPtoDP(dc, device, 2))
        return 0;
    for (const POINT& p : {line[0], line[1], device[0], device[1]})
        if (std::abs(int64_t{p.x}) > kClosingBlockReach || std::abs(int64_t{p.y}) > kClosingBlockReach)
            return 0;
    const POINT a = line[0], b = line[1];
    if (a.y == b.y) {
        const int64_t left = std::min(a.x, b.x), right = int64_t{std::max(a.x, b.x)} + 1;
        boxes[0][0] = left + 1, boxes[0][1] = a.y - 1, boxes[0][2] = right, boxes[0][3] = a.y;
        boxes[1][0] = left - 1, boxes[1][1] = a.y, boxes[1][2] = right, boxes[1][3] = int64_t{a.y} + 1;
        return 2;
    }
    if (a.x != b.x)
        return 0;
    boxes[0][0] = int64_t{a.x} - 1, boxes[0][1] = std::min(a.y, b.y);
    boxes[0][2] = int64_t{a.x} + 1, boxes[0][3] = int64_t{std::max(a.y, b.y)} + 1;
    return 1;
}

// The bands of PaintBands when they lie on rows or columns and move across them only: each
// row (or column) the bands reach is filled once, in the colour of the last band over it.
// -1 when the bands do not lie so; else 1, or 0 when a brush cannot be made.
// A darkening still to be done is done first, or, for rows written in place, in the same pass.
int PaintBandsAsBlocks(HDC dc, const BlockPainter* direct, const POINT (&quad)[4], const BandLayout& layout,
                       int64_t stepX, int64_t stepY, int direction, const BYTE* ramp, int count,
                       const Darkening* darken) {
    const POINT from = quad[layout.bandFrom], to = quad[layout.bandTo];
    const bool rows = from.y == to.y && stepX == 0;
    const bool columns = from.x == to.x && stepY == 0;
    if ((!rows && !columns) || (from.x == to.x && from.y == to.y))
        return -1;
    const int64_t step = rows ? stepY : stepX;
    const int64_t base = rows ? from.y : from.x;
    const int bands = int((int64_t{count} + 1) / 2);
    int64_t first = base, last = base;
    for (int64_t k = 0, acc = 0; k < bands; ++k, acc += step) {
        first = std::min(first, base + (acc >> 8));
        last = std::max(last, base + (acc >> 8));
    }
    // Which band each line across the sweep shows last; -1 where none reaches.
    const int64_t low = first - kBandReachBefore, high = last + kBandReachAfter;
    std::vector<int> shown(size_t(high - low), -1);
    for (int64_t k = 0, acc = 0; k < bands; ++k, acc += step) {
        const int64_t at = base + (acc >> 8) - low;
        for (int64_t i = at - kBandReachBefore; i < at + kBandReachAfter; ++i)
            shown[size_t(i)] = int(k);
    }
    int64_t box[4] = {};
    LineBlock(from, to, box);
    if (darken && !(direct && rows))
        darken->Apply();
    if (direct) {
        std::vector<uint32_t> colours(shown.size());
        std::vector<bool> painted(shown.size());
        for (size_t i = 0; i < shown.size(); ++i) {
            painted[i] = shown[i] >= 0;
            if (painted[i])
                colours[i] = BlockPainter::Pixel(Entry(ramp, Directed(2 * shown[i], count, direction)));
        }
        if (darken && rows)
            direct->FillRowsOver(low, colours, painted, box[0], box[2], 0);
        else
            direct->FillLines(rows, low, colours, painted, rows ? box[0] : box[1], rows ? box[2] : box[3]);
        return 1;
    }
    for (size_t i = 0; i < shown.size();) {
        size_t end = i + 1;
        const COLORREF colour = shown[i] < 0 ? 0 : Entry(ramp, Directed(2 * shown[i], count, direction));
        while (end < shown.size() && (shown[end] < 0) == (shown[i] < 0) &&
               (shown[end] < 0 || Entry(ramp, Directed(2 * shown[end], count, direction)) == colour))
            ++end;
        if (shown[i] >= 0) {
            const ScopedSolidBrush brush(colour);
            if (!brush.Get())
                return 0;
            const int64_t a = low + int64_t(i), b = low + int64_t(end);
            int64_t run[4] = {box[0], box[1], box[2], box[3]};
            run[rows ? 1 : 0] = a;
            run[rows ? 3 : 2] = b;
            FillBlock(dc, run, brush.Get());
        }
        i = end;
    }
    return 1;
}

// The closing line in blocks where it lies on a row or column; -1 where it does not.
int PaintClosingBlocks(HDC dc, const BlockPainter* direct, const POINT (&line)[2], COLORREF colour) {
    int64_t boxes[2][4];
    const int n = ClosingLineBlocks(dc, line, boxes);
    if (n == 0)
        return -1;
    if (direct) {
        // The bands may have been drawn as lines through the context first.
        GdiFlush();
        for (int i = 0; i < n; ++i)
            direct->Fill(boxes[i], BlockPainter::Pixel(colour));
        return 1;
    }
    const ScopedSolidBrush brush(colour);
    if (!brush.Get())
        return 0;
    for (int i = 0; i < n; ++i)
        FillBlock(dc, boxes[i], brush.Get());
    return 1;
}

// darken, when given, is done before anything is painted.
int PaintBands(HDC dc, HRGN region, POINT (&quad)[4], const BandLayout& layout, float angle, POINT centre,
               int direction, const BYTE* ramp, int count, const Darkening* darken = nullptr) {
    if (std::fabs(angle) > kTurnAngle && !TurnCorners(quad, angle, centre))
        return 0;
    SelectClipRgn(dc, region);
    const int64_t stepX = Step(int64_t{quad[layout.sweepTo].x} - quad[0].x, count);
    const int64_t stepY = Step(int64_t{quad[layout.sweepTo].y} - quad[0].y, count);
    int64_t accX = 0, accY = 0;
    const bool blocks = DrawsBlocksDirectly(dc);
    BlockPainter painter;
    const BlockPainter* direct = blocks && painter.Open(dc, region) ? &painter : nullptr;
    int result =
        blocks ? PaintBandsAsBlocks(dc, direct, quad, layout, stepX, stepY, direction, ramp, count, darken) : -1;
    if (result < 0 && darken)
        darken->Apply();
    if (result == 0) {
        SelectClipRgn(dc, nullptr);
        return 0;
    }
    for (int k = 0; result < 0 && 2 * int64_t{k} < count; ++k) {
        ScopedPen pen(dc, kBandPen, Entry(ramp, Directed(2 * k, count, direction)));
        if (!pen.Ready()) {
            result = 0;
            break;
        }
        const POINT line[2] = {Offset(quad[layout.bandFrom], accX >> 8, accY >> 8),
                               Offset(quad[layout.bandTo], accX >> 8, accY >> 8)};
        Polyline(dc, line, 2);
        accX += stepX;
        accY += stepY;
    }
    if (result < 0)
        result = 1;
    if (result) {
        const COLORREF closing = Entry(ramp, direction ? count - 1 : 0);
        const POINT line[2] = {quad[layout.closeFrom], quad[layout.closeTo]};
        const int closed = blocks ? PaintClosingBlocks(dc, direct, line, closing) : -1;
        if (closed < 0) {
            ScopedPen pen(dc, kClosingPen, closing);
            if (pen.Ready())
                Polyline(dc, line, 2);
            else
                result = 0;
        } else {
            result = closed;
        }
    }
    SelectClipRgn(dc, nullptr);
    return result;
}

int PaintBandsHorizontal(HDC dc, HRGN region, int x, int y, int width, int height, float angle, POINT centre,
                         int direction, const BYTE* ramp, int count, const Darkening* darken = nullptr) {
    POINT quad[4] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    return PaintBands(dc, region, quad, kAcrossRows, angle, centre, direction, ramp, count, darken);
}

int PaintBandsVertical(HDC dc, HRGN region, int x, int y, int width, int height, float angle, POINT centre,
                       int direction, const BYTE* ramp, int count) {
    POINT quad[4] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}};
    return PaintBands(dc, region, quad, kAcrossColumns, angle, centre, direction, ramp, count);
}

int PaintBandsDiagonalUp(HDC dc, HRGN region, int x, int y, int width, int slant, int depth, float angle,
                         POINT centre, int direction, const BYTE* ramp, int count) {
    POINT quad[4] = {{x, y}, {x + width, y - slant}, {x + width, y + depth}, {x, y + slant + depth}};
    return PaintBands(dc, region, quad, kAcrossRows, angle, centre, direction, ramp, count);
}

int PaintBandsDiagonalDown(HDC dc, HRGN region, int x, int y, int width, int slant, int depth, float angle,
                           POINT centre, int direction, const BYTE* ramp, int count) {
    POINT quad[4] = {{x, y - slant}, {x + width, y}, {x + width, y + slant + depth}, {x, y + depth}};
    return PaintBands(dc, region, quad, kAcrossRows, angle, centre, direction, ramp, count);
}

// The corners of a normalised frame: left-top, right-top, right-bottom, left-bottom.
void FrameCorners(const Frame& f, POINT (&corners)[4]) {
    corners[0] = {f.x, f.y};
    corners[1] = {f.x + f.width, f.y};
    corners[2] = {f.x + f.width, f.y + f.height};
    corners[3] = {f.x, f.y + f.height};
}

// Draws frames of the four corners, each corner moving by its 8.8 step per frame;
// frame k is drawn in the ramp entry colourOf(k).
template <typename ColourOf>
int PaintShrinkingFrames(HDC dc, HRGN region, const POINT (&corners)[4], const int64_t (&step)[4][2], int frames,
                         ColourOf colourOf) {
    int64_t acc[4][2] = {};
    SelectClipRgn(dc, region);
    const bool blocks = DrawsBlocksDirectly(dc);
    BlockPainter direct;
    const bool inPlace = blocks && direct.Open(dc, region);
    int result = 1;
    for (int k = 0; k < frames; ++k) {
        POINT outline[5];
        for (int i = 0; i < 4; ++i) {
            outline[i] = Offset(corners[i], acc[i][0] >> 8, acc[i][1] >> 8);
            acc[i][0] += step[i][0];
            acc[i][1] += step[i][1];
        }
        outline[4] = outline[0];
        // A frame whose sides lie on rows and columns is its four sides' blocks.
        int64_t sides[4][4];
        bool square = blocks;
        for (int i = 0; square && i < 4; ++i)
            square = LineBlock(outline[i], outline[i + 1], sides[i]);
        if (square && inPlace) {
            const uint32_t pixel = BlockPainter::Pixel(colourOf(k));
            for (const auto& side : sides)
                direct.Fill(side, pixel);
            continue;
        }
        if (square) {
            const ScopedSolidBrush brush(colourOf(k));
            if (!brush.Get()) {
                result = 0;
                break;
            }
            for (const auto& side : sides)
                FillBlock(dc, side, brush.Get());
            continue;
        }
        ScopedPen pen(dc, kBandPen, colourOf(k));
        if (!pen.Ready()) {
            result = 0;
            break;
        }
        Polyline(dc, outline, 5);
    }
    SelectClipRgn(dc, nullptr);
    return result;
}

// Steps that bring each corner to the target in the given number of frames.
void StepsTowards(const POINT (&corners)[4], POINT target, int frames, int64_t (&step)[4][2]) {
    for (int i = 0; i < 4; ++i) {
        step[i][0] = Step(int64_t{target.x} - corners[i].x, frames);
        step[i][1] = Step(int64_t{target.y} - corners[i].y, frames);
    }
}

int PaintCornerFrames(HDC dc, HRGN region, const Frame& f, float angle, POINT centre, int corner, int direction,
                      const BYTE* ramp, int count) {
    POINT corners[4];
    FrameCorners(f, corners);
    if (angle > kTurnAngle && !TurnCorners(corners, angle, centre))
        return 0;
    static constexpr int kTargetOfCorner[4] = {0, 1, 3, 2};
    int64_t step[4][2];
    StepsTowards(corners, corners[kTargetOfCorner[corner - 1]], count, step);
    return PaintShrinkingFrames(dc, region, corners, step, (count + 1) / 2,
                                [&](int k) { return Entry(ramp, Directed(2 * k, count, direction)); });
}

int PaintCenterFrames(HDC dc, HRGN region, const Frame& f, float angle, POINT centre, int direction,
                      const BYTE* ramp, int count) {
    POINT corners[4];
    FrameCorners(f, corners);
    if (angle > kTurnAngle && !TurnCorners(corners, angle, centre))
        return 0;
    const int half = std::max(count / 2, 1);
    int64_t step[4][2];
    StepsTowards(corners, centre, half, step);
    return PaintShrinkingFrames(dc, region, corners, step, half / 2 + 1, [&](int k) {
        return Entry(ramp, Directed(k == 0 ? 0 : 4 * (k - 1), count, direction));
    });
}

int PaintPathRings(HDC dc, HRGN region, int width, int height, float angle, POINT centre, int direction,
                   const BYTE* ramp, int count, const POINT* points, int pointCount) {
    if (!points || pointCount < 1)
        return 0;
    const int larger = std::max(std::abs(width), std::abs(height));
    if (larger < 2)
        return 1;
    const int rings = std::max(larger / 2, 2);
    geometry::PointBuffer shape(angle > kTurnAngle ? RotatePointArray(points, pointCount, &centre, angle)
                                                   : geometry::CopyPoints(points, size_t(pointCount)));
    geometry::PointBuffer ring(geometry::AllocPoints(size_t(pointCount) + 1));
    if (!shape || !ring)
        return 0;
    const int d = std::max(count / 2, 1);
    SelectClipRgn(dc, region);
    int result = 1;
    for (int j = 0; j <= d / 2; ++j) {
        const int64_t r = std::min<int64_t>(2 * int64_t{rings} * j / d, rings - 1);
        for (int i = 0; i < pointCount; ++i) {
            const POINT p = shape[size_t(i)];
            ring[size_t(i)] = {LONG(p.x + (int64_t{centre.x} - p.x) * r / (rings - 1)),
                               LONG(p.y + (int64_t{centre.y} - p.y) * r / (rings - 1))};
        }
        ring[size_t(pointCount)] = ring[0];
        const int index = j == 0 ? 0 : 4 * (j - 1);
        ScopedPen pen(dc, kBandPen, Entry(ramp, Directed(index, count, direction)));
        if (!pen.Ready()) {
            result = 0;
            break;
        }
        Polyline(dc, ring.get(), pointCount + 1);
    }
    SelectClipRgn(dc, nullptr);
    return result;
}

// Runs the driver of a style; 0 for styles without one and style 9 without points.
int DrawStyle(int style, HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
              int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count, const POINT* points,
              int pointCount) {
    using Driver = int (*)(HDC, HRGN, int, int, int, int, float, int, int, int, const BYTE*, const float*, int);
    // Styles 1 to 7; titles shade from the centre too.
    static constexpr Driver kDrivers[] = {DrawGradientHorizontal, DrawGradientVertical,   DrawGradientDiagonalUp,
                                          DrawGradientDiagonalDown, DrawGradientFromCorner, DrawGradientFromCenter,
                                          DrawGradientFromCenter};
    if (style >= kHorizontal && style <= kFromCentre)
        return kDrivers[style - kHorizontal](dc, region, x, y, width, height, angle, centreX, centreY, variant, ramp,
                                             floatRamp, count);
    if (style == kFromPath && points)
        return DrawGradientFromPath(dc, region, x, y, width, height, angle, centreX, centreY, variant, ramp,
                                    floatRamp, count, points, pointCount);
    return 0;
}

// The ramp's length for a frame: its larger side; 0 for an empty or oversized frame.
int RampCount(int x, int y, int width, int height) {
    if (!fillframe::WithinLimits(x, y, width, height))
        return 0;
    return std::max(std::abs(width), std::abs(height));
}

// A memory context standing in for the target over the part of it a frame covers: the
// gradient is painted at the target's coordinates into a black bitmap of just that part,
// then copied or blended over. Outside the part it reads as outside the target would.
class TargetCopy {
public:
    TargetCopy(HDC target, HRGN region, const Frame& frame) {
        HBITMAP shown = static_cast<HBITMAP>(GetCurrentObject(target, OBJ_BITMAP));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        if (!shown || !GetDIBits(target, shown, 0, 0, nullptr, &info, DIB_RGB_COLORS))
            return;
        width_ = std::abs(info.bmiHeader.biWidth);
        height_ = std::abs(info.bmiHeader.biHeight);
        if (DibImageBytes(width_, height_, 32) == 0)
            return;
        // A frame off the target still gets a pixel to paint into, so that painting reports
        // as it would; none of it is shown.
        Frame part = Inside(frame);
        if (part.width == 0)
            part = Frame{0, 0, 1, 1};
        dc_ = CreateCompatibleDC(target);
        if (dc_ && info.bmiHeader.biBitCount == 32) {
            // A 32-bit target gets a copy whose pixels can be painted in place.
            BITMAPINFO section{};
            section.bmiHeader = {sizeof(BITMAPINFOHEADER), part.width, -part.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            bitmap_ = CreateDIBSection(target, &section, DIB_RGB_COLORS, &bits, nullptr, 0);
        } else if (dc_) {
            bitmap_ = CreateCompatibleBitmap(target, part.width, part.height);
        }
        if (!bitmap_ || !SetWindowOrgEx(dc_, part.x, part.y, nullptr))
            return;
        // Clip regions are in device units, which here start at the part's corner.
        if (region) {
            region_ = CreateRectRgn(0, 0, 0, 0);
            if (!region_ || CombineRgn(region_, region, nullptr, RGN_COPY) == ERROR ||
                OffsetRgn(region_, -part.x, -part.y) == ERROR)
                return;
        }
        old_ = SelectObject(dc_, bitmap_);
    }
    ~TargetCopy() {
        if (old_)
            SelectObject(dc_, old_);
        if (bitmap_)
            DeleteObject(bitmap_);
        if (region_)
            DeleteObject(region_);
        if (dc_)
            DeleteDC(dc_);
    }
    TargetCopy(const TargetCopy&) = delete;
    TargetCopy& operator=(const TargetCopy&) = delete;

    bool Ready() const { return old_ != nullptr; }
    HDC Dc() const { return dc_; }
    // The target's clip region as the copy's device units place it; null when there is none.
    HRGN Region() const { return region_; }
    // The frame cut to the target; empty when they do not meet.
    Frame Inside(const Frame& f) const {
        const int64_t left = std::max<int64_t>(f.x, 0), top = std::max<int64_t>(f.y, 0);
        const int64_t right = std::min<int64_t>(int64_t{f.x} + f.width, width_);
        const int64_t bottom = std::min<int64_t>(int64_t{f.y} + f.height, height_);
        if (right <= left || bottom <= top)
            return Frame{0, 0, 0, 0};
        return Frame{int(left), int(top), int(right - left), int(bottom - top)};
    }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HRGN region_ = nullptr;
    HGDIOBJ old_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// Whether DrawStyle paints for a style and variant, resources allowing: the route that
// paints the target in place darkens the part first and must know beforehand.
bool StylePaints(int style, int variant, const POINT* points, int pointCount) {
    if (style >= kHorizontal && style <= kFromCorner)
        return variant >= 1 && variant <= 4;
    if (style == kFromTitle || style == kFromCentre)
        return variant == 1 || variant == 2;
    if (style == kFromPath)
        return points && pointCount >= 1 && (variant == 1 || variant == 2);
    return false;
}

// The target painted in place where that gives the pixels of painting a TargetCopy and
// copying it back: a 32-bit DIB section whose logical units are its pixels, drawn with the
// plain pen mix. The part under the region is set to the copy's black (Dark()), then
// painted through the region cut to the part, as the copy's edges cut it.
class TargetInPlace {
public:
    TargetInPlace(HDC target, HRGN region, const Frame& frame) {
        DirectPixels pixels;
        if (GetROP2(target) != R2_COPYPEN || !LockDirectPixels(target, pixels) || pixels.shift.x != 0 ||
            pixels.shift.y != 0)
            return;
        const RECT part{LONG(std::max(frame.x, 0)), LONG(std::max(frame.y, 0)),
                        LONG(std::clamp<int64_t>(int64_t{frame.x} + frame.width, 0, pixels.width)),
                        LONG(std::clamp<int64_t>(int64_t{frame.y} + frame.height, 0, pixels.height))};
        // An empty part still gets a clip: painting reports as it would and shows nothing.
        clip_ = part.left < part.right && part.top < part.bottom
                    ? CreateRectRgn(part.left, part.top, part.right, part.bottom)
                    : CreateRectRgn(0, 0, 0, 0);
        if (!clip_ || (region && CombineRgn(clip_, clip_, region, RGN_AND) == ERROR))
            return;
        darkening_.pixels = pixels;
        if (!ClipRectangles(clip_, part, darkening_.rects))
            return;
        ready_ = true;
    }
    ~TargetInPlace() {
        if (clip_)
            DeleteObject(clip_);
    }
    TargetInPlace(const TargetInPlace&) = delete;
    TargetInPlace& operator=(const TargetInPlace&) = delete;

    bool Ready() const { return ready_; }
    HRGN Region() const { return clip_; }
    // The part under the region, to be set to the copy's black before it is painted.
    const Darkening& Dark() const { return darkening_; }

private:
    HRGN clip_ = nullptr;
    Darkening darkening_;
    bool ready_ = false;
};

// BlendImageOntoTarget of the copy's pixels under the frame done in place, when the copy
// and the target are 32-bit pictures and the target maps its units straight onto its
// pixels: each pixel of the region once, its fourth byte cleared as the copy through a
// 24-bit picture clears it. False, with nothing done, when they are not such pictures.
bool BlendCopyInPlace(HDC dc, HRGN region, const TargetCopy& copy, const Frame& f, float transparency) {
    DirectPixels from, to;
    std::vector<RECT> spans;
    if (!LockDirectPixels(copy.Dc(), from) || !LockDirectPixels(dc, to) || to.shift.x != 0 || to.shift.y != 0 ||
        !(transparency >= 0.0f && transparency <= 1.0f))
        return false;
    const RECT shown{f.x, f.y, LONG(std::min<int64_t>(int64_t{f.x} + f.width, to.width)),
                     LONG(std::min<int64_t>(int64_t{f.y} + f.height, to.height))};
    // The copy holds the frame's part of the target; the frame lies inside it.
    if (shown.left < 0 || shown.top < 0 || shown.left + from.shift.x < 0 || shown.top + from.shift.y < 0 ||
        shown.right + from.shift.x > from.width || shown.bottom + from.shift.y > from.height ||
        !ClipRectangles(region, shown, spans))
        return false;
    for (const RECT& r : spans)
        for (int y = r.top; y < r.bottom; ++y) {
            BYTE* target = reinterpret_cast<BYTE*>(to.Row(y) + r.left);
            const BYTE* source = reinterpret_cast<const BYTE*>(from.Row(y + from.shift.y) + r.left + from.shift.x);
            const size_t n = size_t(r.right - r.left);
            BlendLevelsOnto(source, target, n * 4, transparency);
            for (size_t i = 0; i < n; ++i)
                target[i * 4 + 3] = 0;
        }
    SelectClipRgn(dc, nullptr);
    return true;
}

// The copy's pixels under the frame as a 24-bit image; null when it cannot be made.
Image24* ReadImage(const TargetCopy& copy, const Frame& f) {
    Image24* image = CreateImageLike(nullptr, uint32_t(f.width), uint32_t(f.height));
    if (!image)
        return nullptr;
    HDC dc = CreateCompatibleDC(copy.Dc());
    HBITMAP bitmap = dc ? CreateCompatibleBitmap(copy.Dc(), f.width, f.height) : nullptr;
    bool read = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(dc, bitmap);
        BitBlt(dc, 0, 0, f.width, f.height, copy.Dc(), f.x, f.y, SRCCOPY);
        SelectObject(dc, old);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), f.width, f.height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        read = GetDIBits(dc, bitmap, 0, UINT(f.height), image->bits, &info, DIB_RGB_COLORS) == f.height;
        DeleteObject(bitmap);
    }
    if (dc)
        DeleteDC(dc);
    if (!read)
        DestroyImage24(&image);
    return image;
}

// Preset ramps as their colour stops: each stop but the last starts a segment that
// runs to the next stop over the given share of the ramp.
struct PresetStop {
    BYTE red, green, blue;
    float share;
};
constexpr int kMaxPresetStops = 8;
using Preset = PresetStop[kMaxPresetStops];

// Unused stops are zero; a share of 0 ends the list.
constexpr Preset kPresets[] = {
    {{0, 0, 130, 0.3f}, {102, 0, 139, 0.5983333f}, {255, 0, 0, 0.1183333f}, {255, 128, 0, 0}},
    {{0, 0, 0, 0.2016667f}, {0, 0, 64, 0.545f}, {143, 0, 64, 0.27f}, {255, 191, 0, 0}},
    {{0, 0, 0, 0.5f}, {12, 22, 120, 0.5f}, {60, 40, 150, 0}},
    {{94, 150, 230, 1.05f}, {255, 236, 210, 0}},
    {{225, 235, 245, 0.3f}, {200, 215, 240, 0.15f}, {150, 175, 215, 0.3f}, {255, 225, 170, 0.25f},
     {215, 160, 95, 0}},
    {{160, 60, 30, 0.15f}, {225, 120, 60, 0.25f}, {250, 195, 120, 0.3f}, {255, 235, 170, 0.3f}, {255, 250, 215, 0}},
    {{0, 40, 100, 0.5f}, {0, 110, 170, 0.5f}, {0, 200, 220, 0}},
    {{200, 230, 250, 0.25f}, {110, 175, 230, 0.25f}, {40, 110, 190, 0.25f}, {110, 175, 230, 0.25f},
     {200, 230, 250, 0}},
    {{255, 240, 120, 0.3f}, {255, 160, 30, 0.35f}, {220, 50, 10, 0.35f}, {120, 10, 0, 0}},
    {{150, 170, 190, 0.5f}, {235, 240, 245, 0.5f}, {150, 170, 190, 0}},
    {{200, 230, 150, 0.5f}, {80, 140, 50, 0.5f}, {30, 70, 20, 0}},
    {{0, 80, 120, 0.2f}, {0, 150, 150, 0.2f}, {70, 120, 190, 0.2f}, {40, 60, 150, 0.2f}, {0, 130, 140, 0.2f},
     {30, 160, 110, 0}},
    {{250, 240, 200, 0.5f}, {230, 200, 120, 0.5f}, {190, 150, 70, 0}},
    {{255, 250, 235, 0.5f}, {245, 230, 195, 0.5f}, {225, 205, 160, 0}},
    {{120, 40, 20, 0.5f}, {170, 80, 45, 0.5f}, {100, 30, 15, 0}},
    {{160, 0, 200, 0.16f}, {0, 0, 255, 0.17f}, {0, 200, 255, 0.17f}, {0, 200, 0, 0.17f}, {255, 255, 0, 0.17f},
     {255, 130, 0, 0.16f}, {255, 0, 0, 0}},
    {{255, 50, 120, 0.25f}, {255, 150, 0, 0.25f}, {240, 240, 0, 0.25f}, {0, 200, 100, 0.25f}, {0, 120, 255, 0}},
    {{230, 200, 90, 0.3f}, {255, 245, 190, 0.3f}, {210, 160, 40, 0.4f}, {150, 100, 10, 0}},
    {{250, 230, 150, 0.5f}, {200, 150, 40, 0.5f}, {250, 230, 150, 0}},
    {{140, 110, 40, 0.25f}, {230, 210, 140, 0.25f}, {150, 120, 50, 0.25f}, {230, 210, 140, 0.25f},
     {140, 110, 40, 0}},
    {{240, 240, 240, 0.25f}, {90, 90, 90, 0.25f}, {250, 250, 250, 0.25f}, {120, 120, 120, 0.25f},
     {235, 235, 235, 0}},
    {{200, 200, 215, 0.3f}, {40, 40, 60, 0.2f}, {230, 230, 240, 0.2f}, {110, 110, 130, 0.3f}, {220, 220, 230, 0}},
    {{255, 255, 255, 0.3f}, {170, 170, 170, 0.2f}, {230, 230, 230, 0.2f}, {130, 130, 130, 0.3f}, {250, 250, 250, 0}},
    {{0, 20, 90, 0.3f}, {20, 60, 170, 0.2f}, {110, 150, 230, 0.2f}, {20, 60, 170, 0.3f}, {0, 20, 90, 0}},
};

}  // namespace

BYTE* BuildColorRamp(BYTE* ramp, float* floatRamp, int count, float start, float end,
                     const GradientColorSegment* segments, int segmentCount) {
    if (!ramp || !floatRamp || !segments || segmentCount < 0)
        return nullptr;
    count = std::max(count, 1);
    int64_t next = 0, written = 0;
    for (int s = 0; s < segmentCount; ++s) {
        const GradientColorSegment& seg = segments[s];
        const double wanted = double(count) * double(seg.share);
        if (!(wanted >= 1))
            continue;
        const int64_t n = int64_t(std::min(wanted, double(kMaxSegmentEntries)));
        const BYTE starts[3] = {seg.red, seg.green, seg.blue};
        const int32_t changes[3] = {seg.redChange, seg.greenChange, seg.blueChange};
        int16_t steps[3];
        for (int c = 0; c < 3; ++c)
            steps[c] = int16_t(int32_t(int64_t{changes[c]} * 256 / n));
        // The 16-bit accumulators hold (j + 1) steps at entry j; entries past the
        // ramp's end all land on its last entry, so only the final one is worked out.
        auto write = [&](int64_t j, int64_t at) {
            for (int c = 0; c < 3; ++c) {
                const int16_t acc = int16_t(uint16_t(uint64_t(j + 1) * uint64_t(int64_t{steps[c]})));
                ramp[size_t(at) * 3 + size_t(c)] = BYTE(starts[c] + (acc >> 8));
            }
        };
        const int64_t inside = std::min(n, int64_t{count} - next);
        for (int64_t j = 0; j < inside; ++j)
            write(j, next + j);
        if (n > inside)
            write(n - 1, count - 1);
        written = std::max(written, next + inside);
        next = std::min(next + n, int64_t{count} - 1);
    }
    // Entries that the truncated shares leave unreached repeat the last colour written.
    for (int64_t i = written; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            ramp[size_t(i) * 3 + size_t(c)] = written > 0 ? ramp[size_t(written - 1) * 3 + size_t(c)] : 0;
    for (int i = 0; i < count; ++i)
        floatRamp[i] = start + float(i) * (end - start) / float(count);
    return ramp;
}

BYTE* BuildPresetRamp(BYTE* ramp, float* floatRamp, int count, float start, float end, int preset) {
    if (preset < 1 || preset > int(std::size(kPresets)))
        return nullptr;
    const Preset& stops = kPresets[preset - 1];
    GradientColorSegment segments[kMaxPresetStops - 1];
    int n = 0;
    for (; n + 1 < kMaxPresetStops && stops[n].share > 0; ++n) {
        const PresetStop &a = stops[n], &b = stops[n + 1];
        segments[n] = {a.red,          a.green, a.blue, int32_t{b.red} - a.red, int32_t{b.green} - a.green,
                       int32_t{b.blue} - a.blue, a.share};
    }
    return BuildColorRamp(ramp, floatRamp, count, start, end, segments, n);
}

namespace {

GradientColorSegment SegmentBetween(COLORREF from, COLORREF to) {
    return {GetRValue(from),
            GetGValue(from),
            GetBValue(from),
            int32_t{GetRValue(to)} - GetRValue(from),
            int32_t{GetGValue(to)} - GetGValue(from),
            int32_t{GetBValue(to)} - GetBValue(from),
            1.0f};
}

// The shade of a colour by degree: 0 black, 0.5 the colour, 1 white.
COLORREF Shade(COLORREF colour, float degree) {
    // A stored degree runs to 2.55; past white or black there is nothing to reach.
    const float g = std::isnan(degree) ? 0.5f : std::clamp(degree, 0.0f, 1.0f);
    auto channel = [g](int v) {
        return BYTE(g >= 0.5f ? int((2 * g - 1) * float(255 - v) + float(v)) : int(g * float(2 * v)));
    };
    return RGB(channel(GetRValue(colour)), channel(GetGValue(colour)), channel(GetBValue(colour)));
}

}  // namespace

BYTE* BuildGradientRamp(BYTE* ramp, float* floatRamp, int count, const PDFillAttr* fill) {
    if (!fill)
        return nullptr;
    switch (fill->Int(1)) {
    case kOneColour: {
        const GradientColorSegment seg = SegmentBetween(fill->Colour(6), Shade(fill->Colour(6), fill->Float(7)));
        return BuildColorRamp(ramp, floatRamp, count, 0, 0, &seg, 1);
    }
    case kTwoColours: {
        const GradientColorSegment seg = SegmentBetween(fill->Colour(6), fill->Colour(9));
        return BuildColorRamp(ramp, floatRamp, count, 0, 0, &seg, 1);
    }
    case kPreset: return BuildPresetRamp(ramp, floatRamp, count, 0, 0, fill->Int(4));
    default: return nullptr;
    }
}

BYTE* BuildShadeRamp(BYTE* ramp, float* floatRamp, int count, const PDFillAttr* fill) {
    if (!fill)
        return nullptr;
    switch (fill->Int(1)) {
    case kOneColour:
    case kTwoColours: {
        const GradientColorSegment seg = SegmentBetween(fill->Colour(7), fill->Colour(11));
        return BuildColorRamp(ramp, floatRamp, count, fill->Float(12), fill->Float(13), &seg, 1);
    }
    case kPreset: return BuildPresetRamp(ramp, floatRamp, count, fill->Float(12), fill->Float(13), fill->Int(4));
    default: return nullptr;
    }
}

namespace {

// Style 1; a darkening given is done before anything is painted (in the painting's pass
// where one sweep writes rows in place).
int DrawHorizontal(HDC dc, HRGN region, int x, int y, int width, int height, float angle, POINT centre, int variant,
                   const BYTE* ramp, int count, const Darkening* darken) {
    if (!ramp || count < 1)
        return 0;
    const Frame f = fillframe::Normalised(x, y, width, height);
    const int half = f.height / 2;
    auto sweep = [&](int top, int h, int direction, const Darkening* first) {
        return PaintBandsHorizontal(dc, region, f.x, top, f.width, h, angle, centre, direction, ramp, count, first);
    };
    if ((variant == 3 || variant == 4) && darken)
        darken->Apply();
    switch (variant) {
    case 1: return sweep(f.y, f.height, !f.flipV, darken);
    case 2: return sweep(f.y, f.height, f.flipV, darken);
    // The halves share their middle row: the top one is painted first, whatever order the
    // compiler evaluates operands in, so the bottom one's colour is the one left there.
    case 3: {
        const int top = sweep(f.y, half + 1, 1, nullptr);
        return top & sweep(f.y + half, half + 1, 0, nullptr);
    }
    case 4: {
        const int top = sweep(f.y, half + 1, 0, nullptr);
        return top & sweep(f.y + half, half + 1, 1, nullptr);
    }
    default: return 0;
    }
}

}  // namespace

int DrawGradientHorizontal(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float*, int count) {
    return DrawHorizontal(dc, region, x, y, width, height, angle, POINT{centreX, centreY}, variant, ramp, count,
                          nullptr);
}

int DrawGradientVertical(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                         int centreY, int variant, const BYTE* ramp, const float*, int count) {
    if (!ramp || count < 1)
        return 0;
    const Frame f = fillframe::Normalised(x, y, width, height);
    const POINT centre{centreX, centreY};
    const int half = f.width / 2;
    auto sweep = [&](int left, int w, int direction) {
        return PaintBandsVertical(dc, region, left, f.y, w, f.height, angle, centre, direction, ramp, count);
    };
    switch (variant) {
    case 1: return sweep(f.x, f.width, !f.flipH);
    case 2: return sweep(f.x, f.width, f.flipH);
    // The halves share their middle column: the left one is painted first, whatever order
    // the compiler evaluates operands in, so the right one's colour is the one left there.
    case 3: {
        const int left = sweep(f.x, half + 1, 1);
        return left & sweep(f.x + half, half + 1, 0);
    }
    case 4: {
        const int left = sweep(f.x, half + 1, 0);
        return left & sweep(f.x + half, half + 1, 1);
    }
    default: return 0;
    }
}

namespace {

using DiagonalPainter = int (*)(HDC, HRGN, int, int, int, int, int, float, POINT, int, const BYTE*, int);

int DrawDiagonal(DiagonalPainter paint, HDC dc, HRGN region, int x, int y, int width, int height, float angle,
                 POINT centre, int variant, const BYTE* ramp, int count) {
    if (!ramp || count < 1)
        return 0;
    const Frame f = fillframe::Normalised(x, y, width, height);
    const int h = f.height;
    switch (variant) {
    case 1: return paint(dc, region, f.x, f.y, f.width, h, h, angle, centre, !f.flipV, ramp, count);
    case 2: return paint(dc, region, f.x, f.y, f.width, h, h, angle, centre, f.flipV, ramp, count);
    // The sweep at y is painted first, whatever order the compiler evaluates operands in.
    case 3: {
        const int first = paint(dc, region, f.x, f.y, f.width, h, 0, angle, centre, 1, ramp, count);
        return first & paint(dc, region, f.x, f.y + h, f.width, h, 0, angle, centre, 0, ramp, count);
    }
    case 4: {
        const int first = paint(dc, region, f.x, f.y, f.width, h, 0, angle, centre, 0, ramp, count);
        return first & paint(dc, region, f.x, f.y + h, f.width, h, 0, angle, centre, 1, ramp, count);
    }
    default: return 0;
    }
}

}  // namespace

int DrawGradientDiagonalUp(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float*, int count) {
    return DrawDiagonal(PaintBandsDiagonalUp, dc, region, x, y, width, height, angle, POINT{centreX, centreY},
                        variant, ramp, count);
}

int DrawGradientDiagonalDown(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                             int centreY, int variant, const BYTE* ramp, const float*, int count) {
    return DrawDiagonal(PaintBandsDiagonalDown, dc, region, x, y, width, height, angle, POINT{centreX, centreY},
                        variant, ramp, count);
}

int DrawGradientFromCorner(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float*, int count) {
    if (!ramp || count < 1 || variant < 1 || variant > 4)
        return 0;
    const Frame f = fillframe::Normalised(x, y, width, height);
    const int corner = ((int(f.flipH) + 2 * int(f.flipV)) ^ (variant - 1)) + 1;
    return PaintCornerFrames(dc, region, f, angle, POINT{centreX, centreY}, corner, 0, ramp, count);
}

int DrawGradientFromCenter(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float*, int count) {
    if (!ramp || count < 1 || (variant != 1 && variant != 2))
        return 0;
    const Frame f = fillframe::Normalised(x, y, width, height);
    return PaintCenterFrames(dc, region, f, angle, POINT{centreX, centreY}, variant == 2, ramp, count);
}

int DrawGradientFromPath(HDC dc, HRGN region, int, int, int width, int height, float angle, int centreX,
                         int centreY, int variant, const BYTE* ramp, const float*, int count, const POINT* points,
                         int pointCount) {
    if (!ramp || count < 1 || (variant != 1 && variant != 2))
        return 0;
    return PaintPathRings(dc, region, width, height, angle, POINT{centreX, centreY}, variant == 2, ramp, count,
                          points, pointCount);
}

int FillGradient(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
                 const PDFillAttr* fill, const POINT* points, int count) {
    if (!fill)
        return 0;
    const int rampCount = RampCount(x, y, width, height);
    if (rampCount == 0)
        return 0;
    const Frame wide = fillframe::Widened(x, y, width, height, angle, centreX, centreY, kWidenAngleGradientFills);
    std::vector<BYTE> ramp(size_t(rampCount) * 3);
    std::vector<float> floatRamp(static_cast<size_t>(rampCount));
    if (!BuildGradientRamp(ramp.data(), floatRamp.data(), rampCount, fill))
        return 0;
    floatRamp = {};
    const int style = fill->Int(2), variant = fill->Int(3);
    if (StylePaints(style, variant, points, count)) {
        const TargetInPlace inPlace(dc, region, wide);
        if (inPlace.Ready()) {
            int drawn;
            if (style == kHorizontal) {
                drawn = DrawHorizontal(dc, inPlace.Region(), x, y, width, height, angle, POINT{centreX, centreY},
                                       variant, ramp.data(), rampCount, &inPlace.Dark());
            } else {
                inPlace.Dark().Apply();
                drawn = DrawStyle(style, dc, inPlace.Region(), x, y, width, height, angle, centreX, centreY,
                                  variant, ramp.data(), nullptr, rampCount, points, count);
            }
            SelectClipRgn(dc, nullptr);
            return drawn;
        }
    }
    TargetCopy copy(dc, region, wide);
    if (!copy.Ready())
        return 0;
    SelectClipRgn(copy.Dc(), copy.Region());
    const int drawn = DrawStyle(style, copy.Dc(), copy.Region(), x, y, width, height, angle, centreX, centreY,
                                variant, ramp.data(), nullptr, rampCount, points, count);
    if (!drawn)
        return 0;
    SelectClipRgn(copy.Dc(), nullptr);
    SelectClipRgn(dc, region);
    BitBlt(dc, wide.x, wide.y, wide.width, wide.height, copy.Dc(), wide.x, wide.y, SRCCOPY);
    SelectClipRgn(dc, nullptr);
    return 1;
}

int FillGradientTransparent(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                            int centreY, const PDFillAttr* fill, const POINT* points, int count) {
    if (!fill)
        return 0;
    const int rampCount = RampCount(x, y, width, height);
    if (rampCount == 0)
        return 0;
    const float stored = fill->Float(12);
    const float transparency = std::isnan(stored) ? 0.0f : std::clamp(stored, 0.0f, 1.0f);
    const Frame wide = fillframe::Widened(x, y, width, height, angle, centreX, centreY, kWidenAngleGradientFills);
    std::optional<TargetCopy> copy;
    HDC painting = dc;
    HRGN clip = region;
    if (transparency >= kOpaqueLimit) {
        copy.emplace(dc, region, wide);
        if (!copy->Ready())
            return 0;
        painting = copy->Dc();
        clip = copy->Region();
    }
    std::vector<BYTE> ramp(size_t(rampCount) * 3);
    std::vector<float> floatRamp(static_cast<size_t>(rampCount));
    if (!BuildShadeRamp(ramp.data(), floatRamp.data(), rampCount, fill))
        return 0;
    if (SelectClipRgn(painting, clip) == ERROR)
        return 0;
    const int drawn = DrawStyle(fill->Int(2), painting, clip, x, y, width, height, angle, centreX, centreY,
                                fill->Int(3), ramp.data(), floatRamp.data(), rampCount, points, count);
    SelectClipRgn(painting, nullptr);
    if (!copy)
        return drawn;
    // A copy that nothing was painted into would lay black over the figure.
    if (!drawn)
        return 0;
    const Frame shown = copy->Inside(wide);
    if (shown.width == 0)
        return drawn;
    if (SelectClipRgn(dc, region) == ERROR)
        return 0;
    if (BlendCopyInPlace(dc, region, *copy, shown, transparency))
        return drawn;
    Image24* image = ReadImage(*copy, shown);
    copy.reset();
    const int blended =
        image ? BlendImageOntoTarget(dc, region, shown.x, shown.y, shown.width, shown.height, image, transparency) : 0;
    DestroyImage24(&image);
    SelectClipRgn(dc, nullptr);
    return blended ? drawn : 0;
}

int FillShadedOrGradient(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                         int centreY, const PDFillAttr* fill, const POINT* points, int count) {
    if (!fill)
        return 0;
    const int style = fill->Int(2);
    if ((style >= kHorizontal && style <= kFromCentre) || style == kFromPath)
        return FillGradientTransparent(dc, region, x, y, width, height, angle, centreX, centreY, fill, points,
                                       count);
    if (style >= kFirstShading && style <= kLastShading)
        return FillShaded(dc, region, x, y, width, height, angle, centreX, centreY, fill);
    return 0;
}
