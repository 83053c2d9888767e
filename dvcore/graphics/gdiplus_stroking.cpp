// The GDI+ stroking path.
#include "gdiplus_stroking.h"

#include <algorithm>
#include <vector>

#include "arrowheads.h"
#include "gdiplus_binding.h"

namespace {

// Draws a shape outline with a pen that is built, used and deleted within one call.
// StrokeOutlineGdiPlus makes the graphics and the pen, may replace the pen's colour with a hatch
// brush, and then has three setters add compound bars, dashes and end caps before it draws an open
// or closed figure. The array helpers write at most six values into the caller's buffer and return
// how many they wrote. Cap figures are measured in pen widths, with the end of the line at the
// origin and negative y running back along the line.
constexpr GpUnit kUnitWorld = 0;
constexpr GpDashStyle kDashCustom = 5;
constexpr GpDashCap kDashCapFlat = 0;
constexpr GpDashCap kDashCapRound = 2;
constexpr GpLineCap kLineCapRound = 2;
constexpr GpLineCap kLineCapCustom = 255;
constexpr GpHatchStyle kHatchUnknown = 52;
constexpr GpFillMode kFillAlternate = 0;

// Hatch styles of the pattern types 1 to 48; 39 has none of its own.
constexpr BYTE kHatchOfPattern[48] = {6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 29, 28, 20, 21,
                                      49, 46, 25, 24, 18, 19, 48, 44, 22, 23, 31, 30, 26, 27, 33, 32,
                                      35, 4,  39, 50, 34, 36, 52, 38, 51, 41, 47, 40, 43, 42, 45, 37};

// A path made for one cap and deleted with it.
struct PathHolder {
    GpPath* path = nullptr;
    PathHolder() { GdipCreatePath(kFillAlternate, &path); }
    ~PathHolder() {
        if (path)
            GdipDeletePath(path);
    }
    PathHolder(const PathHolder&) = delete;
    PathHolder& operator=(const PathHolder&) = delete;
};

// Builds a cap from a filled path: the box is read only for an ellipse, the figure and count only
// for a polygon. The inset is how far before its end the line stops, so that it does not show
// through the cap. The caller owns the result.
GpCustomLineCap* FilledCap(const GpPointF* figure, int count, bool ellipse, REAL inset, const GpRectF& box) {
    PathHolder fill;
    if (!fill.path)
        return nullptr;
    if (ellipse)
        GdipAddPathEllipse(fill.path, box.X, box.Y, box.Width, box.Height);
    else
        GdipAddPathPolygon(fill.path, figure, count);
    GpCustomLineCap* cap = nullptr;
    if (GdipCreateCustomLineCap(fill.path, nullptr, 0, 0, &cap) != Gdiplus::Ok || !cap)
        return nullptr;
    GdipSetCustomLineCapBaseInset(cap, inset);
    return cap;
}

void SetEndCap(GpPen* pen, int style, int lengthClass, int widthClass, bool atStart) {
    GpCustomLineCap* cap = nullptr;
    // The triangle is the one arrowhead GDI+ offers ready made, as a filled adjustable arrow;
    // styles 3 to 6 need a figure of their own.
    if (style == kArrowTriangle) {
        GpAdjustableArrowCap* arrow = nullptr;
        GdipCreateAdjustableArrowCap(REAL(ArrowClassFactor(lengthClass)), REAL(ArrowClassFactor(widthClass)), TRUE,
                                     &arrow);
        cap = arrow;
    } else if (style >= kArrowOpen && style <= kArrowOval) {
        cap = CreateGdipArrowCap(style, lengthClass, widthClass);
    } else {
        return;
    }
    // A cap that cannot be made leaves the pen's default cap.
    if (!cap)
        return;
    if (atStart) {
        GdipSetPenStartCap(pen, kLineCapCustom);
        GdipSetPenCustomStartCap(pen, cap);
    } else {
        GdipSetPenEndCap(pen, kLineCapCustom);
        GdipSetPenCustomEndCap(pen, cap);
    }
    GdipDeleteCustomLineCap(cap);
}

}  // namespace

// COLORREF keeps red in its lowest byte and ARGB keeps blue there, so the two swap places: red
// 0x12, green 0x34, blue 0x56 with alpha 255 turns 0x00563412 into 0xFF123456.
ARGB ColorRefToArgb(COLORREF colour, BYTE alpha) {
    return ARGB(alpha) << 24 | ARGB(GetRValue(colour)) << 16 | ARGB(GetGValue(colour)) << 8 | GetBValue(colour);
}

GpHatchStyle PatternToHatchStyle(int patternType) {
    if (patternType < 1 || patternType > 48)
        return kHatchUnknown;
    // Types count from 1 and the table from 0, so type 1 gives 6 and type 48 gives 37.
    return kHatchOfPattern[patternType - 1];
}

// Values come in pairs, the start and end of each bar across the pen. Style 3 on a pen 10 wide
// gives a bar of 2, a gap of 2 and a bar of 6. The buffer must hold six values, the length of
// style 5.
int GdipCompoundArray(int compoundStyle, REAL* out) {
    std::vector<REAL> array;
    switch (compoundStyle) {
    case 2: array = {0, 1.0f / 3, 2.0f / 3, 1}; break;
    case 3: array = {0, 0.2f, 0.4f, 1}; break;
    case 4: array = {0, 0.6f, 0.8f, 1}; break;
    case 5: array = {0, 1.0f / 6, 1.0f / 3, 2.0f / 3, 5.0f / 6, 1}; break;
    default: return 0;
    }
    std::copy(array.begin(), array.end(), out);
    return int(array.size());
}

// Lengths alternate between dash and gap and scale with the pen: style 5 on a pen 2 wide draws 8,
// skips 6, draws 2, skips 6. The buffer must hold six values, the length of style 6.
int GdipDashArray(int dashStyle, REAL* out) {
    std::vector<REAL> array;
    switch (dashStyle) {
    case 2: case 3: array = {1, 1}; break;
    case 4: array = {4, 3}; break;
    case 5: array = {4, 3, 1, 3}; break;
    case 6: array = {9, 3, 1, 3, 1, 3}; break;
    case 7: array = {8, 3}; break;
    case 8: array = {8, 3, 1, 3}; break;
    default: return 0;
    }
    std::copy(array.begin(), array.end(), out);
    return int(array.size());
}

void SetGdipCompoundLine(GpPen* pen, int compoundStyle) {
    if (compoundStyle == 1)
        return;
    REAL array[6];
    const int count = GdipCompoundArray(compoundStyle, array);
    GdipSetPenCompoundArray(pen, array, count);
}

void SetGdipDashStyle(GpPen* pen, int dashStyle) {
    // These styles leave the pen solid; kLineNone is also the value under which a pattern line may
    // be drawn.
    if (dashStyle == 1 || dashStyle == 9 || dashStyle == kLineNone)
        return;
    GdipSetPenDashStyle(pen, kDashCustom);
    // Styles 2 and 3 share the array 1, 1, so the dash cap alone tells them apart: flat ends give
    // squares, round ends give dots.
    if (dashStyle == 2)
        GdipSetPenDashCap197819(pen, kDashCapFlat);
    else if (dashStyle == 3)
        GdipSetPenDashCap197819(pen, kDashCapRound);
    REAL array[6];
    if (const int count = GdipDashArray(dashStyle, array); count > 0)
        GdipSetPenDashArray(pen, array, count);
}

void SetGdipPenCaps(GpPen* pen, const ShapeLineAttributes* line) {
    SetEndCap(pen, line->beginArrowStyle, line->beginArrowLengthClass, line->beginArrowWidthClass, true);
    SetEndCap(pen, line->endArrowStyle, line->endArrowLengthClass, line->endArrowWidthClass, false);
}

GpCustomLineCap* CreateGdipArrowCap(int style, int lengthClass, int widthClass) {
    const REAL l = REAL(ArrowClassFactor(lengthClass));
    const REAL w = REAL(ArrowClassFactor(widthClass));
    switch (style) {
    case kArrowOpen: {
        PathHolder stroke;
        if (!stroke.path)
            return nullptr;
        // Two arms run back from the tip at the line's end. The path is passed as a stroke, not a
        // fill, so the head stays open.
        const GpPointF open[3] = {{-w / 2, -l}, {0, 0}, {w / 2, -l}};
        GdipAddPathLine2(stroke.path, open, 3);
        GpCustomLineCap* cap = nullptr;
        if (GdipCreateCustomLineCap(nullptr, stroke.path, 0, 0, &cap) != Gdiplus::Ok || !cap)
            return nullptr;
        GdipSetCustomLineCapStrokeCaps(cap, kLineCapRound, kLineCapRound);
        return cap;
    }
    case kArrowStealth: {
        if (w == 0)
            return nullptr;  // the back notch divides by the width
        // The notch edges run from the barbs towards a point 0.55 l behind the tip and are cut
        // where they meet the pen's edges, half a pen width from the axis. With l and w both 3, g
        // is 0.5 + 1.65 = 2.15 and the barbs lie at 3.3. Using g as the inset too ends the line
        // exactly at the notch.
        const REAL g = 0.5f * l / w + 0.55f * l;
        const GpPointF figure[5] = {{-0.55f * w, -1.1f * l}, {0, 0}, {0.55f * w, -1.1f * l}, {0.5f, -g}, {-0.5f, -g}};
        return FilledCap(figure, 5, false, g, {});
    }
    case kArrowDiamond: {
        if (w == 0)
            return nullptr;
        // The diamond is centred on the line's end and its rear corner is cut off at the pen's
        // width. With l and w both 3, h is 1.5 - 0.5 = 1, and the line stops there.
        const REAL h = l / 2 - l / (2 * w);
        const GpPointF figure[5] = {{-w / 2, 0}, {0, l / 2}, {w / 2, 0}, {0.5f, -h}, {-0.5f, -h}};
        return FilledCap(figure, 5, false, h, {});
    }
    // The box is centred on the line's end, so half of the oval reaches beyond it; with no inset
    // the line runs on to the centre.
    case kArrowOval: return FilledCap(nullptr, 0, true, 0, {-w / 2, -l / 2, w, l});
    default: return nullptr;
    }
}

int StrokeOutlineGdiPlus(HDC dc, const POINT* points, int count, COLORREF colour, BYTE alpha,
                         const ShapeLineAttributes* line, BOOL closed) {
    if (!points || count < 1 || !line)
        return 0;
    GpGraphics* graphics = nullptr;
    if (GdipCreateFromHDC(dc, &graphics) != Gdiplus::Ok || !graphics)
        return 0;
    GpPen* pen = nullptr;
    // Lines thinner than 1 are widened to 1, so a width of 0 still draws.
    GdipCreatePen1(ColorRefToArgb(colour, alpha), std::max(line->lineWidth, 1.0f), kUnitWorld, &pen);
    if (!pen) {
        GdipDeleteGraphics(graphics);
        return 0;
    }
    // Pattern lines are opaque whatever the transparency. Some libraries keep the brush
    // itself in the pen rather than a copy, so it lives until the pen is gone.
    GpHatch* hatch = nullptr;
    // Only a line without a dash style but with a pattern gets a hatch. If the brush cannot be
    // made, the pen keeps the solid colour it was created with.
    if (line->dashStyle == kLineNone && line->patternType != kLineNone) {
        GdipCreateHatchBrush(PatternToHatchStyle(line->patternType), ColorRefToArgb(line->lineColor, 255),
                             ColorRefToArgb(line->patternBackColor, 255), &hatch);
        if (hatch)
            GdipSetPenBrushFill(pen, hatch);
    }
    SetGdipCompoundLine(pen, line->compoundStyle);
    SetGdipDashStyle(pen, line->dashStyle);
    SetGdipPenCaps(pen, line);
    // The points are passed on by a cast instead of a copy, which relies on both structures having
    // the same size.
    static_assert(sizeof(GpPoint) == sizeof(POINT));
    const auto* list = reinterpret_cast<const GpPoint*>(points);
    if (closed)
        GdipDrawPolygonI(graphics, pen, list, count);
    else
        GdipDrawLinesI(graphics, pen, list, count);
    GdipDeletePen(pen);
    if (hatch)
        GdipDeleteBrush(hatch);
    GdipDeleteGraphics(graphics);
    return 1;
}
