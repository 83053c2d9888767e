// Plain and effect shadows, and the shaded fills of the faces.
#include "shape_shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "arc_flattening.h"
#include "colour_model.h"
#include "figure_shape_renderers.h"
#include "gdiplus_loader.h"
#include "gdiplus_stroking.h"
#include "geometry_rounding.h"
#include "plane_transform.h"
#include "point_list.h"

using geometry::PointBuffer;
using geometry::RoundToLong;

namespace {

// Builds and paints the shadows of shapes. For plain shadows, OffsetShadowPoints moves the outline
// by shadow type into one or two copies, and PolygonShadow paints these through the shape
// renderers with a null shadow record, so a shadow casts no shadow of its own. For effect shadows,
// the outline is transformed, turned into a GDI region and blended in one colour, and the line is
// stroked around it. Ovals, rounded rectangles and arcs are first flattened to points and then
// join these routes. The shaded fills of double shadows are derived from the shape's own fill.
constexpr int32_t kFillSolid = 1;
constexpr int32_t kFillPictureAverage = 4;
constexpr int32_t kFillCropped = 14;
constexpr COLORREF kWhite = 0xFFFFFF;
// Largest translucent area painted at once; larger shadows are cut to the device's clip.
constexpr LONG kMaxTranslucentSide = 1 << 14;

template <typename Line>
bool HasLine(const Line* line) {
    // A null record counts as no line, so callers may test it unchecked and use its fields only
    // after a true result.
    return line && !(line->dashStyle == kLineNone && line->patternType == kLineNone);
}

// Owns one GDI region and deletes it at the end of the scope. Copying is barred because two owners
// would delete the same handle. To hand the region out, take h and set it to null, as
// InnerShadowRegion does.
struct RegionHandle {
    HRGN h = nullptr;
    RegionHandle() = default;
    explicit RegionHandle(HRGN r) : h(r) {}
    RegionHandle(const RegionHandle&) = delete;
    RegionHandle& operator=(const RegionHandle&) = delete;
    ~RegionHandle() {
        if (h) DeleteObject(h);
    }
};

COLORREF ScaleChannels(COLORREF c, double factor, double add) {
    // Only the upper end is clamped, as the factors and additions passed in are not negative. With
    // 0.8 and 51, white stays 255 and a channel of 100 becomes 131, so the colour moves a fifth of
    // the way to white.
    auto ch = [&](BYTE v) { return BYTE(std::min(255.0, v * factor + add)); };
    return RGB(ch(GetRValue(c)), ch(GetGValue(c)), ch(GetBValue(c)));
}

COLORREF AdjustHsl(COLORREF c, double saturationChange, double lightnessChange) {
    BYTE r, g, b;
    ScaleColorHsl(GetRValue(c), GetGValue(c), GetBValue(c), 0, saturationChange, lightnessChange, r, g, b);
    return RGB(r, g, b);
}

COLORREF PresetGradientColor(int preset) {
    static const COLORREF kPresets[24] = {0x820000, 0,        0,        0xFFA66B, 0xF6E7D8, 0xCE9EFF,
                                          0xADD700, 0xFFC7C6, 0x00EFFF, 0xC68784, 0xCEE7D7, 0xFF9E32,
                                          0xC6E7FF, 0xCEEFFF, 0x9CAFD7, 0xAD03A5, 0x9C34FF, 0xADDFE7,
                                          0xADDFFF, 0x005584, 0xF9F9F9, 0xC6C7C6, 0xFFFFFF, 0x840500};
    // Presets count from 1. A number outside 1 to 24 gives black instead of reading past the
    // table.
    return preset >= 1 && preset <= 24 ? kPresets[preset - 1] : 0;
}

// The line record of a plain shadow copy: stroked only when the copy is not filled.
template <typename Line>
Line ShadowLine(const Line* line, COLORREF colour, float transparency) {
    Line out{};
    // A patterned line turns into a plain one of dash style 1, because patternType is cleared
    // below; keeping a dash style of kLineNone would leave such a line without a shadow. A null
    // line, or one that draws nothing, stays kLineNone.
    out.dashStyle = !line ? kLineNone : line->dashStyle == kLineNone && line->patternType == kLineNone ? kLineNone
                                    : line->patternType != kLineNone                                   ? 1
                                                                                                       : line->dashStyle;
    out.compoundStyle = line ? line->compoundStyle : 1;
    // The defaults for a null line only fill the record, since its dash style is already kLineNone
    // and nothing gets stroked.
    out.lineWidth = line ? line->lineWidth : 1;
    out.lineColor = colour;
    out.patternType = kLineNone;
    out.lineTransparency = transparency;
    out.beginArrowStyle = 1;
    out.endArrowStyle = 1;
    return out;
}

int DrawCopyPolygon(HDC dc, const POINT* copy, int count, int cx, int cy, int left, int top, int width, int height,
                    const ShapeFillAttributes* fill, ShapeLineAttributes* line) {
    // The rotation is 0 because OffsetShadowPoints has already turned the points; passing the
    // angle again would turn the copy twice.
    return DrawPolygonShape(dc, count, copy, 0, cx, cy, left, top, width, height, 0, 0, fill, line, nullptr, nullptr);
}
int DrawCopyPolygon(HDC dc, const POINT* copy, int count, int cx, int cy, int left, int top, int width, int height,
                    const ShapeFillAttributes* fill, ShapeLineAttributesEx* line) {
    return DrawPolygonShapeEx(dc, count, copy, 0, cx, cy, left, top, width, height, 0, 0, fill, line, nullptr,
                              nullptr);
}
// Takes the shape's own unturned points, unlike DrawCopyPolygon, so the rotation and centre are
// passed on.
int DrawEdgePolygon(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, float rotation,
                    const POINT* centre) {
    return DrawOutlinePolygon(dc, points, count, line, rotation, centre);
}
int DrawEdgePolygon(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, float rotation,
                    const POINT* centre) {
    return DrawOutlinePolygonEx(dc, points, count, line, rotation, centre);
}

// One copy drawn as a closed figure of its own, filled or stroked.
template <typename Line>
void DrawShadowCopy(HDC dc, const POINT* copy, int count, const ShapeFillAttributes* fill, const Line* strokeLine) {
    POINT origin{};
    SIZE size{};
    // The copy's own bounds stand in for the shape's box, so a moved, slanted or scaled copy is
    // drawn with a box and centre that fit it.
    PolygonBounds(copy, count, &origin, &size);
    Line line = strokeLine ? *strokeLine : Line{};
    if (!strokeLine) {
        // Both styles are set, because HasLine sees a line as soon as either of them differs from
        // kLineNone.
        line.dashStyle = kLineNone;
        line.patternType = kLineNone;
    }
    const ShapeFillAttributes none{kLineNone};
    // A copy that is flat in one direction, such as a horizontal line, still passes a width and
    // height of at least 1.
    DrawCopyPolygon(dc, copy, count, origin.x + size.cx / 2, origin.y + size.cy / 2, origin.x, origin.y,
                    std::max<LONG>(size.cx, 1), std::max<LONG>(size.cy, 1), fill ? fill : &none, &line);
}

// Fills the copy in `colour` unless the shape has no fill; else strokes it in `stroke`.
template <typename Line>
void FillOrStrokeCopy(HDC dc, const POINT* copy, int count, bool filled, const ShapeFillAttributes& fillRecord,
                      const Line* line, COLORREF stroke, float transparency) {
    // The flag is separate from the shape's fill because an obscured shadow is filled even when
    // the shape is not.
    if (filled) {
        DrawShadowCopy<Line>(dc, copy, count, &fillRecord, nullptr);
        return;
    }
    const Line shadowLine = ShadowLine(line, stroke, transparency);
    DrawShadowCopy(dc, copy, count, nullptr, &shadowLine);
}

// The shadow figure of an effect shadow: turned, scaled, skewed and moved.
POINT* EffectFigure(const POINT* points, int count, const ShapeShadowAttributes* s, float rotation,
                    const POINT* centre, const POINT* anchor = nullptr) {
    // Without a centre the turn is about the origin, so a rotated shape needs its centre passed
    // in. The returned list belongs to the caller.
    POINT pivot = centre ? *centre : POINT{0, 0};
    return TransformPolygon(points, count, s->placement, s->effectAlignment, s->effectScaleX, s->effectScaleY,
                            s->effectSkewX, s->effectSkewY, s->effectDistance, s->effectDirection, rotation, &pivot,
                            anchor);
}

HRGN PolygonRegion(const POINT* points, int count) {
    if (!points || count < 2)
        return nullptr;
    // ALTERNATE fills by even and odd crossings, so an outline that crosses itself can leave holes
    // in its shadow. The caller owns the region.
    return CreatePolygonRgn(points, count, ALTERNATE);
}

HRGN RotatedRegion(const POINT* points, int count, float rotation, const POINT* centre) {
    POINT pivot = centre ? *centre : POINT{0, 0};
    // CreatePolygonRgn copies the points, so the turned list can be freed as soon as the region
    // exists.
    PointBuffer turned(RotatePointArray(points, count, &pivot, rotation));
    return turned ? PolygonRegion(turned.get(), count) : nullptr;
}

// The shape rectangle inset by a cropped picture's crop (percent of the width or height).
RECT CroppedRect(int left, int top, int width, int height, const ShapeFillAttributes* fill) {
    RECT r{left, top, left + width, top + height};
    if (fill && fill->fillKind == kFillCropped) {
        auto pct = [&](int slot, int extent) {
            // The slot is read as a signed percentage and multiplied in 64 bits before the
            // division. A crop of 25 on a width of 200 moves the edge in by 50, and a negative
            // crop moves it outwards.
            return LONG(int64_t(int32_t(FillSlot(fill, slot))) * extent / 100);
        };
        r.left += pct(fill_slot::kCropLeft, width);
        r.right -= pct(fill_slot::kCropRight, width);
        r.top += pct(fill_slot::kCropTop, height);
        r.bottom -= pct(fill_slot::kCropBottom, height);
    }
    return r;
}

// The alignment point of the bounds of the shape rectangle turned about the centre.
POINT RotatedAlignmentPoint(int left, int top, int width, int height, const ShapeShadowAttributes* s,
                            float rotation, const POINT* centre) {
    int n = 0;
    POINT pivot = centre ? *centre : POINT{left + width / 2, top + height / 2};
    PointBuffer corners(RotateRectCorners(left, top, left + width, top + height, &pivot, rotation, &n));
    // If the corners cannot be turned, the pivot itself serves as the alignment point.
    if (!corners || n < 1)
        return pivot;
    // Alignment uses the upright bounds of the turned corners, not the turned rectangle. A 100 by
    // 50 box after a quarter turn has bounds 50 wide and 100 high, and the anchor is chosen on
    // those.
    const POINT lo = PointsMin(corners.get(), n), hi = PointsMax(corners.get(), n);
    return RectAnchorPoint(s->effectAlignment, &lo, &hi);
}

// The cropped rectangle's shadow, for the outer shadow of a cropped picture fill.
HRGN CropShadowRegion(int left, int top, int width, int height, const ShapeFillAttributes* fill,
                      const ShapeShadowAttributes* s, float rotation, const POINT* centre) {
    const RECT r = CroppedRect(left, top, width, height, fill);
    const POINT corners[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
    // The anchor comes from the uncropped box, so a change of crop does not move the point that
    // the shadow is aligned to.
    const POINT anchor = RotatedAlignmentPoint(left, top, width, height, s, rotation, centre);
    PointBuffer moved(EffectFigure(corners, 4, s, rotation, centre, &anchor));
    return moved ? PolygonRegion(moved.get(), 4) : nullptr;
}

// The shape rectangle (cropped for kind 14) less the part its transformed copy covers
// inside the shadow region.
HRGN InnerShadowRegion(HRGN shadowRegion, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                       const ShapeShadowAttributes* s, float rotation, const POINT* centre) {
    const RECT r = CroppedRect(left, top, width, height, fill);
    const POINT corners[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
    PointBuffer moved(EffectFigure(corners, 4, s, rotation, centre));
    RegionHandle movedRegion(moved ? PolygonRegion(moved.get(), 4) : nullptr);
    RegionHandle plain(RotatedRegion(corners, 4, rotation, centre));
    if (!movedRegion.h || !plain.h)
        return nullptr;
    // Only the overlap with the shadow figure is cut away below. With a null region the whole
    // moved rectangle is cut away.
    if (shadowRegion)
        CombineRgn(movedRegion.h, movedRegion.h, shadowRegion, RGN_AND);
    // What remains is the visible strip. For an unrotated box from 0 to 100 whose copy moves 10 to
    // the right, the copy covers 10 to 110 and the strip from 0 to 10 is left.
    CombineRgn(plain.h, plain.h, movedRegion.h, RGN_DIFF);
    HRGN out = plain.h;
    // Detached so that the destructor does not delete the region being returned; the caller must
    // delete it.
    plain.h = nullptr;
    return out;
}

void BoundsOf(const POINT* points, int count, POINT* topLeft, POINT* bottomRight) {
    *topLeft = PointsMin(points, count);
    *bottomRight = PointsMax(points, count);
}

}  // namespace

uint32_t FillSlot(const ShapeFillAttributes* fill, int slot) {
    // Slots count from 1, so slot 29 is the last element. A null record or a slot out of range
    // reads as 0, which a caller cannot tell from a stored 0.
    return fill && slot >= 1 && slot <= 29 ? fill->values[slot - 1] : 0;
}
void SetFillSlot(ShapeFillAttributes* fill, int slot, uint32_t value) {
    if (fill && slot >= 1 && slot <= 29)
        fill->values[slot - 1] = value;
}
float FillSlotFloat(const ShapeFillAttributes* fill, int slot) {
    const uint32_t bits = FillSlot(fill, slot);
    float value;
    // Slots hold raw 32 bits, so a float has to be copied bit for bit. A cast would turn the
    // pattern of 0.5 into a number of about a billion.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

ShapeFillAttributes SolidShapeFill(COLORREF colour, float transparency) {
    ShapeFillAttributes fill{kFillSolid};
    // The mask clears the top byte, leaving just the three colour channels.
    SetFillSlot(&fill, fill_slot::kColor, colour & kWhite);
    uint32_t bits;
    // Stored as the float's bit pattern, which is what FillSlotFloat reads back.
    std::memcpy(&bits, &transparency, sizeof bits);
    SetFillSlot(&fill, fill_slot::kTransparency, bits);
    return fill;
}

COLORREF FillRecordColor(const ShapeFillAttributes* fill) {
    if (!fill)
        return 0;
    auto colour = [&](int slot) { return COLORREF(FillSlot(fill, slot) & kWhite); };
    switch (fill->fillKind) {
    case 1: return colour(fill_slot::kColor);
    case 2:
    case 11: return colour(fill_slot::kForeColor);
    case 3:
    case 9: {
        const uint32_t type = FillSlot(fill, fill_slot::kGradientColorType);
        // Types 1 and 2 keep a colour, in a slot that depends on whether the fill kind is 3 or 9.
        if (type == 1 || type == 2)
            return colour(fill->fillKind == 3 ? fill_slot::kGradientColor : fill_slot::kGradientColorAlt);
        // Here the slot that holds a solid fill's transparency carries a preset number, so it is
        // read as an integer and not through FillSlotFloat.
        if (type == 3)
            return PresetGradientColor(int(FillSlot(fill, fill_slot::kTransparency)));
        return 0;
    }
    case kFillPictureAverage: return PackedDibAverageColor(fill->pictureDib, fill->pictureDibSize);
    case 10: return colour(fill_slot::kPictureBackColor);
    case 13: return fill->hasColorList ? fill->firstListColor & kWhite : kWhite;
    case 6:
    case 12:
    case 14:
    default: return kWhite;  // the background, stop and unknown kinds have no colour of their own
    }
}

ShapeFillAttributes* MakeShadedFill(ShapeFillAttributes* out, const ShapeFillAttributes* fill, int level) {
    // out and fill must be different records, because out is cleared before fill is read. A null
    // out is handed straight back.
    if (!out)
        return out;
    *out = ShapeFillAttributes{};
    if (!HasFill(fill)) {
        out->fillKind = kLineNone;
        return out;
    }
    // Kind 6 has no single colour, so its shades start from white. Levels 1 and 2 stay white, and
    // levels -1 and -2 darken by 50 and 100 instead of 40 and 80.
    const bool picture = fill->fillKind == 6;
    const COLORREF c = picture ? kWhite : FillRecordColor(fill);
    COLORREF shaded = 0;
    // The level is cut to a signed byte, so 254 acts as -2. A level that is not listed gives
    // black.
    switch (int8_t(level)) {
    case 0: shaded = c; break;
    case 3: shaded = ScaleChannels(c, 0.8, 51); break;
    case 5: shaded = ScaleChannels(c, 0.6, 102); break;
    case -3: shaded = ScaleChannels(c, 0.8, 0); break;
    case -5: shaded = ScaleChannels(c, 0.6, 0); break;
    case 1: shaded = picture ? kWhite : AdjustHsl(c, 2.0 / 3.0, 40.0 / 255.0); break;
    case 2: shaded = picture ? kWhite : AdjustHsl(c, 2.0 / 3.0, 120.0 / 255.0); break;
    case -2: shaded = AdjustHsl(c, 0, -(picture ? 100.0 : 80.0) / 255.0); break;
    case -1: shaded = AdjustHsl(c, 0, -(picture ? 50.0 : 40.0) / 255.0); break;
    default: shaded = 0; break;
    }
    *out = SolidShapeFill(shaded, fill->fillKind == kFillSolid ? FillSlotFloat(fill, fill_slot::kTransparency) : 0.0f);
    return out;
}

COLORREF LightenChannels(COLORREF colour) {
    // 153 is the largest channel that can take the full step, as 153 + 102 = 255. From 154 on the
    // result is held at 255 instead of wrapping round in the byte.
    auto ch = [](BYTE v) { return BYTE(v < 154 ? v + 102 : 255); };
    return RGB(ch(GetRValue(colour)), ch(GetGValue(colour)), ch(GetBValue(colour)));
}

POINT* OffsetShadowPoints(const POINT* points, int count, int left, int top, int width, int height,
                          const ShapeShadowAttributes* shadow, float rotation, const POINT* centre, int* copies) {
    // Unusable input and failed allocations return null and leave *copies unwritten. On success
    // the caller owns the list, and *copies tells how many outlines of count points it holds.
    if (!points || count < 1 || !shadow || !copies || count > kMaxFlattenPoints)
        return nullptr;
    const int type = shadow->shadowType;
    // This also turns away the values for no shadow and for one that is never drawn, since neither
    // lies within 1 to 20.
    if (type < 1 || type > 20)
        return nullptr;
    // Double shadows store two whole outlines back to back: the first at index 0, the second at
    // index count.
    const int n = (type == 13 || type == 17 || type == 18) ? 2 : 1;
    PointBuffer source;
    // The formulas below slant and scale against the edges of an upright box. The outline is
    // therefore turned first and the box replaced by the bounds of its turned corners, so the
    // shadow falls relative to the page and not to the shape's own axes.
    if (rotation != 0) {
        POINT pivot = centre ? *centre : POINT{left + width / 2, top + height / 2};
        source.reset(RotatePointArray(points, count, &pivot, rotation));
        int cornerCount = 0;
        PointBuffer corners(RotateRectCorners(left, top, left + width, top + height, &pivot, rotation, &cornerCount));
        if (!source || !corners)
            return nullptr;
        POINT origin{};
        SIZE size{};
        PolygonBounds(corners.get(), cornerCount, &origin, &size);
        left = origin.x;
        top = origin.y;
        width = size.cx;
        height = size.cy;
        // source lives until the function returns, so the redirected pointer stays valid through
        // the loop.
        points = source.get();
    }
    PointBuffer out(geometry::AllocPoints(size_t(count) * n));
    if (!out)
        return nullptr;
    // Each offset is rounded once, before it is doubled or added. An offset of 2.6 becomes 3, and
    // the farther copy of type 13 lies at exactly 6, where rounding after doubling would give 5.
    const double dx = RoundToLong(shadow->shadowOffsetX), dy = RoundToLong(shadow->shadowOffsetY);
    const double L = left, B = double(top) + height, R = double(left) + width;
    const double C = double(left) + width / 2;
    // Squeezes a height so that it nears 118 without reaching it: with k 125, a t of 125 gives 59
    // and a t of 1000 gives about 105. The zero test covers a point exactly k below the base,
    // where the division has no result.
    auto perspective = [](double t, double k) {
        const double d = t + k;
        return d == 0 ? 0.0 : 118.0 * t / d;
    };
    for (int i = 0; i < count; ++i) {
        // y grows downwards, so t is the height above the bottom edge and is negative below it.
        // Points on the base have t 0 and stay in place under the slanted and perspective types.
        const double x = points[i].x, y = points[i].y, t = B - y;
        double xs = x, ys = y;
        POINT* first = &out[size_t(i)];
        switch (type) {
        case 1: case 2: case 5: case 6: case 14: xs = x + dx; ys = y + dy; break;
        // The factors are the cosine and sine of 30 degrees, so an upright edge leans over but
        // keeps its length. With t 100, type 3 moves a point about 87 to the left and leaves it 50
        // above the base; types 4 and 8 lean to the right, and types 7 and 8 fall below the base.
        case 3: xs = x - 0.8660254 * t; ys = B - 0.5 * t; break;
        case 4: xs = x + 0.8660254 * t; ys = B - 0.5 * t; break;
        case 7: xs = x - 0.8660254 * t; ys = B + 0.5 * t; break;
        case 8: xs = x + 0.8660254 * t; ys = B + 0.5 * t; break;
        // Shrinks to three quarters from the top left corner. With L 0, a width of 200 and dx 10,
        // the copy spans 10 to 160. Type 10 grows to five quarters from the bottom right corner
        // instead.
        case 9: xs = L + dx + 0.75 * (x - L); ys = top + dy + 0.75 * (y - top); break;
        case 10: xs = R + dx - 1.25 * (R - x); ys = B + dy - 1.25 * (B - y); break;
        // ys is rounded first, and the sideways shift uses the rounded value so that both agree.
        // The fraction (B - ys) / 118 pulls points towards L - 165, so high edges converge there.
        // Type 12 mirrors this towards R + 165, and types 15 and 16 do the same below the base.
        case 11: ys = RoundToLong(B - perspective(t, 125)); xs = x - (x - L + 165) * (B - ys) / 118; break;
        case 12: ys = RoundToLong(B - perspective(t, 125)); xs = x + (R - x + 165) * (B - ys) / 118; break;
        case 15: ys = RoundToLong(B + perspective(t, 125)); xs = x - (x - L + 165) * (ys - B) / 118; break;
        case 16: ys = RoundToLong(B + perspective(t, 125)); xs = x + (R - x + 165) * (ys - B) / 118; break;
        // Both sides lean towards the centre line C, so the copy narrows evenly with height. The
        // larger constant 233 makes it rise more slowly than the other perspective types.
        case 19: ys = RoundToLong(B - perspective(t, 233)); xs = x + (C - x) * (B - ys) / 118; break;
        // Reflects the outline in its bottom edge: a point 30 above B lands 30 below it, with the
        // offset added.
        case 20: xs = x + dx; ys = 2 * B + dy - y; break;
        // The first copy lies at twice the offset and the second at the plain offset. The first is
        // painted earlier, so the nearer copy covers it.
        case 13: xs = x + 2 * dx; ys = y + 2 * dy; break;
        case 17: xs = x + dx; ys = y + dy; break;
        case 18: xs = x - dx; ys = y - dy; break;
        }
        *first = {RoundToLong(xs), RoundToLong(ys)};
        if (n == 2) {
            POINT* second = &out[size_t(count) + i];
            // Types 17 and 18 put their copies on opposite sides, in opposite order. Type 17 has
            // its second copy at minus the offset, while type 18 has it at plus the offset, as
            // type 13 does.
            if (type == 17)
                *second = {RoundToLong(x - dx), RoundToLong(y - dy)};
            else
                *second = {RoundToLong(x + dx), RoundToLong(y + dy)};
        }
    }
    *copies = n;
    return out.release();
}

namespace {

// The plain shadow of both line records. The kind-6 form draws nothing for an unfilled
// shape unless the shadow is obscured, and its double copies always use the shaded fills
// at levels 2 then -2.
template <typename Line>
int PolygonShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                  const ShapeFillAttributes* fill, const Line* line, const ShapeShadowAttributes* shadow,
                  float rotation, const POINT* centre) {
    constexpr bool kEx = std::is_same_v<Line, ShapeLineAttributesEx>;
    if (kEx && shadow && !HasFill(fill) && !shadow->shadowObscured)
        return 1;
    int copies = 0;
    PointBuffer list(OffsetShadowPoints(points, count, left, top, width, height, shadow, rotation, centre, &copies));
    // An unsupported shadow type ends here as well as a failed allocation, and both return 0
    // instead of the usual 1.
    if (!list)
        return 0;
    const COLORREF S = shadow->shadowColor & kWhite;
    const float T = shadow->shadowTransparency;
    const bool filled = HasFill(fill);
    if (copies == 1) {
        // The edge follows the shape itself and not the moved copy, so the outline is marked in
        // the shadow colour even where the copy does not reach.
        if (shadow->shadowObscured) {
            Line edge{};
            edge.dashStyle = 1;
            edge.compoundStyle = 1;
            edge.lineColor = S;
            edge.patternType = kLineNone;
            edge.lineTransparency = T;
            edge.lineWidth = 1;
            edge.beginArrowStyle = kLineNone;
            edge.endArrowStyle = kLineNone;
            DrawEdgePolygon(dc, points, count, &edge, rotation, centre);
        }
        // The copy is stroked only when the shape is unfilled and the shadow is not obscured.
        FillOrStrokeCopy(dc, list.get(), count, filled || shadow->shadowObscured, SolidShapeFill(S, T), line, S, T);
        return 1;
    }
    const int type = shadow->shadowType;
    const POINT* far = list.get();
    // The second outline starts at count, as OffsetShadowPoints laid it out. It is painted after
    // the first in each branch below, so it lies on top.
    const POINT* near = list.get() + count;
    const COLORREF lightS = AdjustHsl(S, 0, 120.0 / 255.0);
    ShapeFillAttributes first{}, second{};
    if (shadow->shadowObscured) {
        if (type == 13) {
            first = SolidShapeFill(lightS, T);
            second = SolidShapeFill(S, T);
        } else {
            // These shades come from the shape's own fill and not from the shadow colour. For an
            // unfilled shape they are empty fills, and with no line passed either, the copies have
            // nothing to paint.
            MakeShadedFill(&first, fill, 2);
            MakeShadedFill(&second, fill, -2);
        }
        DrawShadowCopy<Line>(dc, far, count, &first, nullptr);
        DrawShadowCopy<Line>(dc, near, count, &second, nullptr);
        return 1;
    }
    if (shadow->shadowOwnColor && !kEx) {
        // In types 17 and 18 the copy at minus the offset gets the lightened colour, whichever is
        // painted first. In type 13 it is the farther copy.
        const COLORREF k1 = (type == 13 || type == 18) ? LightenChannels(S) : S;
        const COLORREF k2 = type == 17 ? LightenChannels(S) : S;
        const Line line1 = ShadowLine(line, k1, T), line2 = ShadowLine(line, k2, T);
        const ShapeFillAttributes fill1 = SolidShapeFill(k1, T), fill2 = SolidShapeFill(k2, T);
        DrawShadowCopy(dc, far, count, filled ? &fill1 : nullptr, &line1);
        DrawShadowCopy(dc, near, count, filled ? &fill2 : nullptr, &line2);
        return 1;
    }
    if (type == 13) {
        first = SolidShapeFill(lightS, T);
        second = SolidShapeFill(S, T);
    } else {
        // The swap keeps the light shade on the minus side for type 17, matching type 18. With the
        // other line record the levels stay 2 then -2 in list order.
        const bool swapped = type == 17 && !kEx;
        MakeShadedFill(&first, fill, swapped ? -2 : 2);
        MakeShadedFill(&second, fill, swapped ? 2 : -2);
    }
    // A shape without fill strokes the first copy in the colour its fill would have had.
    const COLORREF firstStroke = type == 13 ? lightS : filled ? COLORREF(FillSlot(&first, fill_slot::kColor)) : 0;
    const Line line1 = ShadowLine(line, firstStroke, T), line2 = ShadowLine(line, S, T);
    // Unlike a single copy, a filled copy is stroked here too when the shape has a line, so the
    // line's width adds to the size of the shadow.
    DrawShadowCopy(dc, far, count, filled ? &first : nullptr, &line1);
    DrawShadowCopy(dc, near, count, filled ? &second : nullptr, &line2);
    return 1;
}

}  // namespace

int DrawPolygonShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                      const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return PolygonShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, centre);
}

int DrawPolygonShadowEx(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                        const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                        const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    // The type of the line record selects the template form. In this one shadowOwnColor has no
    // effect, and an unfilled shape needs an obscured shadow to get any.
    return PolygonShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, centre);
}

int DrawPolygonEffectShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                            const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                            const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    // Every placement other than '0' takes the inner route, and so does a null shadow, for which
    // that route returns at once.
    if (shadow && shadow->placement == '0')
        return DrawOuterEffectShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, centre);
    return DrawInnerEffectShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, centre);
}

int DrawOuterEffectShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                          const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    if (!shadow || !points || count < 2 || count > kMaxFlattenPoints)
        return 1;
    PointBuffer figure(EffectFigure(points, count, shadow, rotation, centre));
    if (!figure)
        return 1;
    RegionHandle region(PolygonRegion(figure.get(), count));
    POINT tl, br;
    // The bounds are those of the transformed figure, since the shadow may lie wholly outside the
    // shape.
    BoundsOf(figure.get(), count, &tl, &br);
    bool painted = false;
    if (HasFill(fill) && region.h) {
        if (fill->fillKind == kFillCropped) {
            RegionHandle crop(CropShadowRegion(left, top, width, height, fill, shadow, rotation, centre));
            // The crop narrows only the painted region; the outline below is still stroked from
            // the full figure.
            if (crop.h)
                CombineRgn(region.h, region.h, crop.h, RGN_AND);
        }
        FillRegionTranslucent(dc, region.h, tl, br, shadow);
        painted = true;
    }
    // The stroke comes after the fill and leaves out the region already painted. Where the two
    // overlapped, the colour would be blended twice and show as a denser band. If nothing was
    // painted, the stroke is not clipped.
    StrokeShadowOutline(dc, figure.get(), count, line, shadow, painted ? region.h : nullptr, TRUE);
    return 1;
}

int DrawInnerEffectShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                          const ShapeFillAttributes* fill, const ShapeLineAttributes*,
                          const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    // An inner shadow lies on the shape's surface, so an unfilled shape has none. The line is not
    // used either, as this kind of shadow is never stroked.
    if (!shadow || !HasFill(fill) || !points || count < 2 || count > kMaxFlattenPoints)
        return 1;
    PointBuffer figure(EffectFigure(points, count, shadow, rotation, centre));
    if (!figure)
        return 1;
    RegionHandle shadowRegion(PolygonRegion(figure.get(), count));
    RegionHandle inner(InnerShadowRegion(shadowRegion.h, left, top, width, height, fill, shadow, rotation, centre));
    POINT pivot = centre ? *centre : POINT{0, 0};
    PointBuffer outline(RotatePointArray(points, count, &pivot, rotation));
    if (!inner.h || !outline)
        return 1;
    RegionHandle own(PolygonRegion(outline.get(), count));
    if (!own.h)
        return 1;
    // InnerShadowRegion works on the shape's box, so the result has to be cut to the turned
    // outline. Otherwise a triangle's shadow would spill into the empty corners of its box.
    CombineRgn(inner.h, inner.h, own.h, RGN_AND);
    POINT tl, br;
    BoundsOf(outline.get(), count, &tl, &br);
    FillRegionTranslucent(dc, inner.h, tl, br, shadow);
    return 1;
}

int DrawFreeformShadow(HDC dc, const FreeformFigure* figures, int figureCount, int left, int top, int width,
                       int height, const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                       const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    if (!shadow || !figures || figureCount <= 0)
        return 1;
    const bool outer = shadow->placement == '0';
    if (!outer && !HasFill(fill))
        return 1;
    // Every sub-path's shadow figure, kept for the strokes.
    std::vector<std::vector<PointBuffer>> moved(static_cast<size_t>(figureCount));
    RegionHandle movedAll, plainAll;
    // The bounds start inside out, so the first call of widen sets them. If tl.x is still greater
    // than br.x after the loop, no sub-path gave a figure and there is nothing to draw.
    POINT tl{INT32_MAX, INT32_MAX}, br{INT32_MIN, INT32_MIN};
    auto widen = [&](const POINT* pts, int n) {
        POINT a, b;
        BoundsOf(pts, n, &a, &b);
        tl = {std::min(tl.x, a.x), std::min(tl.y, a.y)};
        br = {std::max(br.x, b.x), std::max(br.y, b.y)};
    };
    // Takes over the part: it either becomes the collected region or is merged in and deleted. The
    // caller has to clear its own handle afterwards.
    auto unite = [](RegionHandle& into, HRGN part) {
        if (!part)
            return;
        if (!into.h) {
            into.h = part;
            return;
        }
        CombineRgn(into.h, into.h, part, RGN_OR);
        DeleteObject(part);
    };
    for (int f = 0; f < figureCount; ++f) {
        const FreeformFigure& figure = figures[f];
        moved[size_t(f)].resize(size_t(std::max(figure.subpathCount, 0)));
        RegionHandle movedFigure, plainFigure;
        for (int s = 0; s < figure.subpathCount; ++s) {
            const POINT* pts = figure.subpaths ? figure.subpaths[s] : nullptr;
            const int n = figure.subpathCounts ? figure.subpathCounts[s] : 0;
            if (!pts || n < 1)
                continue;
            PointBuffer& shifted = moved[size_t(f)][size_t(s)];
            shifted.reset(EffectFigure(pts, n, shadow, rotation, centre));
            if (!shifted)
                continue;
            widen(outer ? shifted.get() : pts, n);
            // A figure without a region adds nothing to the fill, but its moved points are already
            // stored and can still be stroked.
            if (!figure.region || n < 2)
                continue;
            auto xorInto = [](RegionHandle& into, HRGN part) {
                if (!part)
                    return;
                if (!into.h) {
                    into.h = part;
                    return;
                }
                CombineRgn(into.h, into.h, part, RGN_XOR);
                DeleteObject(part);
            };
            // XOR within one figure keeps its holes: the inner sub-path of a ring removes the area
            // it shares with the outer one. Whole figures are then joined with OR, so two that
            // overlap do not cancel each other.
            xorInto(movedFigure, PolygonRegion(shifted.get(), n));
            xorInto(plainFigure, RotatedRegion(pts, n, rotation, centre));
        }
        unite(movedAll, movedFigure.h);
        // movedAll now owns or has consumed the handle; without clearing it the destructor would
        // delete the region a second time.
        movedFigure.h = nullptr;
        unite(plainAll, plainFigure.h);
        plainFigure.h = nullptr;
    }
    if (tl.x > br.x)
        return 1;
    if (outer) {
        bool painted = false;
        // The figures are painted as one united region, so places where they overlap are blended
        // just once.
        if (HasFill(fill) && movedAll.h) {
            if (fill->fillKind == kFillCropped) {
                RegionHandle crop(CropShadowRegion(left, top, width, height, fill, shadow, rotation, centre));
                if (crop.h)
                    CombineRgn(movedAll.h, movedAll.h, crop.h, RGN_AND);
            }
            FillRegionTranslucent(dc, movedAll.h, tl, br, shadow);
            painted = true;
        }
        for (int f = 0; f < figureCount; ++f) {
            // A patterned line keeps a figure in even if its first line kind is none.
            // StrokeShadowOutline still makes its own test of the shared record.
            if (figures[f].firstLineKind == kLineNone && (!line || line->patternType == kLineNone))
                continue;
            // The clip is the union of all figures, so one figure's stroke does not darken the
            // painted shadow of another. FALSE leaves the sub-paths unclosed.
            for (int s = 0; s < figures[f].subpathCount; ++s)
                if (moved[size_t(f)][size_t(s)])
                    StrokeShadowOutline(dc, moved[size_t(f)][size_t(s)].get(), figures[f].subpathCounts[s], line,
                                        shadow, painted ? movedAll.h : nullptr, FALSE);
        }
        return 1;
    }
    if (!plainAll.h)
        return 1;
    if (fill->fillKind == kFillCropped) {
        // For a cropped picture the strip follows the edges of the cropped rectangle and not those
        // of the moved outline. The null region means that the whole moved rectangle is cut away.
        RegionHandle inner(InnerShadowRegion(nullptr, left, top, width, height, fill, shadow, rotation, centre));
        if (!inner.h)
            return 1;
        CombineRgn(plainAll.h, plainAll.h, inner.h, RGN_AND);
    } else if (movedAll.h) {
        // The inner shadow is the part that the shape covers and its moved copy does not.
        CombineRgn(plainAll.h, plainAll.h, movedAll.h, RGN_DIFF);
    }
    FillRegionTranslucent(dc, plainAll.h, tl, br, shadow);
    return 1;
}

int DrawLineShadow(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    if (!shadow || !points || count < 1 || count > kMaxFlattenPoints)
        return 1;
    PointBuffer figure(EffectFigure(points, count, shadow, rotation, centre));
    // A line has no painted region to keep clear of, so no clip is passed, and the figure stays
    // open.
    if (figure)
        StrokeShadowOutline(dc, figure.get(), count, line, shadow, nullptr, FALSE);
    return 1;
}

int FillRegionTranslucent(HDC dc, HRGN region, POINT topLeft, POINT bottomRight, const ShapeShadowAttributes* shadow) {
    if (!dc || !region || !shadow)
        return 1;
    // Only the part that can show is painted, so a huge shadow allocates no huge bitmap.
    RECT area{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y}, visible{};
    if (GetClipBox(dc, &visible) == ERROR)
        return 1;
    const RECT box{std::max(area.left, visible.left), std::max(area.top, visible.top),
                   std::min(area.right, visible.right), std::min(area.bottom, visible.bottom)};
    const LONG w = std::min<LONG>(box.right - box.left, kMaxTranslucentSide);
    const LONG h = std::min<LONG>(box.bottom - box.top, kMaxTranslucentSide);
    // This also catches bounds and clip that do not meet, where the subtraction gives a negative
    // size.
    if (w <= 0 || h <= 0)
        return 1;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return 1;
    HDC memory = CreateCompatibleDC(dc);
    if (!memory) {
        DeleteObject(bitmap);
        return 1;
    }
    HGDIOBJ old = SelectObject(memory, bitmap);
    // Rows of a DIB are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
    // Stepping by 3 * w would slant the rows.
    const size_t stride = ((size_t(w) * 24 + 31) / 32) * 4;
    BYTE* row = static_cast<BYTE*>(bits);
    const COLORREF c = shadow->effectColor;
    for (LONG y = 0; y < h; ++y, row += stride)
        for (LONG x = 0; x < w; ++x) {
            // DIB pixels are stored blue first, then green and red. The rows run from the bottom
            // up, which makes no difference as they are all alike.
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    // The bitmap is a plain rectangle; the region gives the shadow its form. RGN_AND keeps the
    // clip already in force, so only the area inside both is blended.
    ExtSelectClipRgn(dc, region, RGN_AND);
    const double opacity = std::clamp(1.0 - double(shadow->effectTransparency), 0.0, 1.0);
    // One constant alpha serves the whole bitmap, as it has no alpha channel. A transparency of
    // 0.5 gives 127, because the cast drops the fraction.
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, BYTE(opacity * 255), 0};
    AlphaBlend(dc, box.left, box.top, w, h, memory, 0, 0, w, h, blend);
    // A null region removes the whole clip, including one selected before the call, so a caller
    // that goes on needing its own clip has to select it again.
    SelectClipRgn(dc, nullptr);
    // The bitmap must be out of the memory DC before it is deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    return 1;
}

int StrokeShadowOutline(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, HRGN clip, BOOL closed) {
    if (!HasLine(line) || !shadow || !points || count < 1)
        return 1;
    if (clip) {
        // Everything but the painted region.
        RegionHandle outside(CreateRectRgn(-(1 << 20), -(1 << 20), 1 << 20, 1 << 20));
        if (!outside.h)
            return 1;
        // The square reaches 1048576 units each way. For a region lying inside it, XOR leaves
        // everything but that region, so the stroke shows only where the fill did not paint.
        CombineRgn(outside.h, outside.h, clip, RGN_XOR);
        ExtSelectClipRgn(dc, outside.h, RGN_AND);
    }
    // Width, dash style and arrowheads carry over from the shape's line; only colour and
    // transparency are replaced, in a copy that leaves the caller's record untouched.
    ShapeLineAttributes pen = *line;
    pen.lineColor = shadow->effectColor & kWhite;
    // The two opacities multiply, so a half transparent shadow of a half transparent line has
    // opacity 0.25, which gives an alpha of 63 and a line transparency of 0.75.
    const double opacity = std::clamp(1.0 - double(shadow->effectTransparency), 0.0, 1.0) *
                           std::clamp(1.0 - double(line->lineTransparency), 0.0, 1.0);
    pen.lineTransparency = float(1.0 - opacity);
    // GDI+ whatever the line; a device it cannot draw on (a metafile) gets plain stroking.
    const bool widthOk = line->lineWidth >= 0 && line->lineWidth <= kMaxLineWidth;
    // The tests run in order, so GDI+ is loaded only for a width in range, and plain stroking
    // steps in when any of the three fails. It takes no alpha argument, which is why the
    // transparency is stored in the pen as well.
    if (!widthOk || !LoadGdiPlus() ||
        !StrokeOutlineGdiPlus(dc, points, count, pen.lineColor, BYTE(opacity * 255.0), &pen, closed))
        StrokeOutline(dc, points, count, &pen, closed);
    if (clip)
        SelectClipRgn(dc, nullptr);
    return 1;
}

namespace {

// The common signature of the polygon shadow painters, which lets a flattened figure go to the
// plain or the effect painter through one pointer.
template <typename Line>
using ShadowEntryOf = int (*)(HDC, const POINT*, int, int, int, int, int, const ShapeFillAttributes*, const Line*,
                              const ShapeShadowAttributes*, float, const POINT*);
using ShadowEntry = ShadowEntryOf<ShapeLineAttributes>;

template <typename Line>
int PassFlattened(POINT* figure, int n, ShadowEntryOf<Line> entry, HDC dc, int left, int top, int width, int height,
                  const ShapeFillAttributes* fill, const Line* line, const ShapeShadowAttributes* shadow,
                  float rotation, const POINT* centre) {
    // Takes ownership at once, so the figure is freed however the painter ends. A failed
    // flattening returns 0 with nothing drawn.
    PointBuffer list(figure);
    if (!list)
        return 0;
    return entry(dc, list.get(), n, left, top, width, height, fill, line, shadow, rotation, centre);
}

ShadowEntry EffectOrPlain(const ShapeShadowAttributes* shadow) {
    // A null shadow goes to the plain painter, where OffsetShadowPoints rejects it and the result
    // is 0.
    return shadow && shadow->effectShadow ? DrawPolygonEffectShadow : DrawPolygonShadow;
}

}  // namespace

namespace {

// The overloads choose by the type of the line record, so a template gets a painter that accepts
// its own record.
ShadowEntry PlainEntry(const ShapeLineAttributes*) { return DrawPolygonShadow; }
ShadowEntryOf<ShapeLineAttributesEx> PlainEntry(const ShapeLineAttributesEx*) { return DrawPolygonShadowEx; }

// The ordinary oval and rounded rectangle take an effect shadow when the record asks for
// one; the kind-6 forms only ever draw the plain shadow.
ShadowEntry ShadowEntryFor(const ShapeLineAttributes*, const ShapeShadowAttributes* shadow) {
    return EffectOrPlain(shadow);
}
ShadowEntryOf<ShapeLineAttributesEx> ShadowEntryFor(const ShapeLineAttributesEx*, const ShapeShadowAttributes*) {
    return DrawPolygonShadowEx;
}

template <typename Line>
int OvalShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int left, int top, int width,
               int height, const ShapeFillAttributes* fill, const Line* line, const ShapeShadowAttributes* shadow,
               float rotation, const POINT* centre) {
    int n = 0;
    POINT* figure = FlattenEllipse(rectLeft, rectTop, rectRight, rectBottom, &n, 0);
    // The rotation travels on with the flattened points, and the painter applies it when it builds
    // the shadow figure.
    return PassFlattened(figure, n, ShadowEntryFor(line, shadow), dc, left, top, width, height, fill, line, shadow,
                         rotation, centre);
}

template <typename Line>
int RoundedRectShadow(bool plainOnly, HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom,
                      int cornerWidth, int cornerHeight, int left, int top, int width, int height,
                      const ShapeFillAttributes* fill, const Line* line, const ShapeShadowAttributes* shadow,
                      float rotation, const POINT* centre) {
    int n = 0;
    POINT* figure = FlattenRoundedRect(rectLeft, rectTop, rectRight, rectBottom, cornerWidth, cornerHeight, &n, 0);
    // plainOnly passes over the effect test, so even a record with effectShadow set gets its plain
    // shadow. For the other line record both choices lead to DrawPolygonShadowEx.
    return PassFlattened(figure, n, plainOnly ? PlainEntry(line) : ShadowEntryFor(line, shadow), dc, left, top, width,
                         height, fill, line, shadow, rotation, centre);
}

template <typename Line>
int ArcFigureShadow(bool chord, HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                    int endX, int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                    const Line* line, const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    int n = 0;
    // chord decides only which flattening is used; everything after it is the same for both
    // figures.
    POINT* figure = chord ? FlattenArcKind225(boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, 1, &n, 0)
                          : FlattenArcKind224(boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, 1, &n, 0);
    // Arc figures go to the plain painter whatever effectShadow says.
    return PassFlattened(figure, n, PlainEntry(line), dc, left, top, width, height, fill, line, shadow, rotation,
                         centre);
}

}  // namespace

// The macros paste in the parameter names of the wrappers below, so those names and their order
// must match the templates. The type of line then selects the template form, which is why paired
// wrappers have the same body.
#define PD_OVAL_SHADOW_ARGS                                                                                   \
    dc, rectLeft, rectTop, rectRight, rectBottom, left, top, width, height, fill, line, shadow, rotation, centre
#define PD_ROUNDED_SHADOW_ARGS                                                                                \
    dc, rectLeft, rectTop, rectRight, rectBottom, cornerWidth, cornerHeight, left, top, width, height, fill, line, \
        shadow, rotation, centre
#define PD_ARC_SHADOW_ARGS                                                                                    \
    dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, left, top, width, height, fill, line,   \
        shadow, rotation, centre

int DrawOvalShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int left, int top, int width,
                   int height, const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return OvalShadow(PD_OVAL_SHADOW_ARGS);
}
int DrawOvalShadowEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int left, int top, int width,
                     int height, const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                     const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return OvalShadow(PD_OVAL_SHADOW_ARGS);
}

int DrawRoundedRectShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                          int cornerHeight, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                          const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                          const POINT* centre) {
    return RoundedRectShadow(false, PD_ROUNDED_SHADOW_ARGS);
}
int DrawRoundedRectShadowEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                            int cornerHeight, int left, int top, int width, int height,
                            const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                            const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return RoundedRectShadow(false, PD_ROUNDED_SHADOW_ARGS);
}
int DrawRoundedRectPlainShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                               int cornerHeight, int left, int top, int width, int height,
                               const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    // true is the only difference from DrawRoundedRectShadow: an effect shadow in the record is
    // not looked at.
    return RoundedRectShadow(true, PD_ROUNDED_SHADOW_ARGS);
}
int DrawRoundedRectPlainShadowEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                                 int cornerHeight, int left, int top, int width, int height,
                                 const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                                 const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return RoundedRectShadow(true, PD_ROUNDED_SHADOW_ARGS);
}

int DrawArcKind224Shadow(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                         int endX, int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                         const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                         const POINT* centre) {
    return ArcFigureShadow(false, PD_ARC_SHADOW_ARGS);
}
int DrawArcKind224ShadowEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                           int endX, int endY, int left, int top, int width, int height,
                           const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return ArcFigureShadow(false, PD_ARC_SHADOW_ARGS);
}
int DrawArcKind225Shadow(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                         int endX, int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                         const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                         const POINT* centre) {
    return ArcFigureShadow(true, PD_ARC_SHADOW_ARGS);
}
int DrawArcKind225ShadowEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                           int endX, int endY, int left, int top, int width, int height,
                           const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return ArcFigureShadow(true, PD_ARC_SHADOW_ARGS);
}
int DrawArcShadow(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                  int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                  const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                  const POINT* centre) {
    // Takes the same route as DrawArcKind224Shadow, with the same flattening and painter, so a
    // change to that route affects both.
    return ArcFigureShadow(false, PD_ARC_SHADOW_ARGS);
}
int DrawArcShadowEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                    int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                    const ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow, float rotation,
                    const POINT* centre) {
    return ArcFigureShadow(false, PD_ARC_SHADOW_ARGS);
}

#undef PD_OVAL_SHADOW_ARGS
#undef PD_ROUNDED_SHADOW_ARGS
#undef PD_ARC_SHADOW_ARGS

void UseShapeShadowFigurePainters(ShapeFigurePainters* painters) {
    if (!painters)
        return;
    painters->polygonShadowEx = DrawPolygonShadowEx;
    // The entries are matched by position. The three arc painters share one signature, so swapping
    // them would still compile and draw the wrong figure.
    painters->shadows = {DrawOvalShadow, DrawRoundedRectShadow, DrawArcShadow, DrawArcKind224Shadow,
                         DrawArcKind225Shadow};
    painters->shadowsEx = {DrawOvalShadowEx, DrawRoundedRectShadowEx, DrawArcShadowEx, DrawArcKind224ShadowEx,
                           DrawArcKind225ShadowEx};
}

void UseShapeShadowPainters(ShapePassPainters* painters) {
    if (!painters)
        return;
    // Only the three shadow entries are written. Fill entries already in the table stay as they
    // are, so the order of installing the two does not matter.
    painters->polygonShadow = DrawPolygonShadow;
    painters->polygonEffectShadow = DrawPolygonEffectShadow;
    painters->lineShadow = DrawLineShadow;
}
