// Attribute records of the drawing facade and their unit conversions.
#include "draw_attributes.h"

#include <cmath>
#include <cstring>

#include "../model/doc_base.h"
#include "object_site.h"
#include "effect_formats.h"
#include "fill_attributes.h"
#include "fill_engine.h"
#include "fill_format.h"
#include "line_format.h"
#include "record_fields.h"

namespace {

// Turns the byte records of line, shadow and 3-D property objects into flat attribute structs in
// device units, which the caller supplies and owns. The builders for these three first reset the
// output to its "none" state, return it that way for a null property object, and otherwise read
// fields at fixed offsets. Lengths pass through the mapping of the given DC, so that DC must
// already carry the mapping used for drawing; angles become radians and percentages become
// fractions. Fills go on to the fill engine, and the point helpers convert coordinates in place.
SHORT I16At(const BYTE* record, int at) { return static_cast<SHORT>(PDGetU16(record, at)); }
int32_t DeviceLength(HDC dc, const BYTE* record, int at) { return ShortLengthToDevice(dc, I16At(record, at)); }

// A line's width keeps the fraction of a pixel that whole device units drop: the dashes are
// measured in it, and a 2.4-pixel line's dashes are a fifth longer than a 2-pixel one's.
constexpr LONG kWidthFractions = 64;
// Maps a vector 64 times as long as the width and divides the result by 64, because LPtoDP returns
// whole pixels. At 0.04 pixels per unit, a width of 60 maps 3840 units to about 154 and yields
// 2.41, where mapping 60 directly would yield 2. Subtracting the mapped origin cancels window and
// viewport offsets.
float LineWidthToDevice(HDC dc, SHORT width) {
    POINT p[2] = {{0, 0}, {LONG(width) * kWidthFractions, 0}};
    if (!LPtoDP(dc, p, 2)) {
        return 0;
    }
    return float(p[1].x - p[0].x) / float(kWidthFractions);
}

// Empties the record to its "none" values.
template <typename Line>
void ResetLine(Line* out) {
    *out = Line{};
    // Value initialisation leaves these slots at 0, which a record byte can also hold. -2 cannot
    // come from a byte, so it marks a slot that was never filled.
    out->dashStyle = kPDAttrNone;
    out->patternType = kPDAttrNone;
    out->beginArrowStyle = kPDAttrNone;
    out->endArrowStyle = kPDAttrNone;
}

template <typename Line>
void FillCommonLineSlots(Line* out, HDC dc, const BYTE* r) {
    out->compoundStyle = r[kPDLineStyle];
    const BYTE kind = r[kPDLineKind];
    // Kind 1 fills the dash slot and kind 2 the pattern slots, so at most one of the two leaves
    // kPDAttrNone. Other kinds keep both at "none" and the colour at 0, yet style and width are
    // still set.
    if (kind == 1) {
        out->dashStyle = r[kPDLineDashStyle];
        out->lineColor = Colour24(r + kPDLineColor);
        out->lineTransparency = PercentToFraction(r[kPDLineTransparency]);
    } else if (kind == 2) {
        out->lineColor = Colour24(r + 7);
        out->patternBackColor = Colour24(r + 10);
        out->patternType = r[6];
    }
    out->lineWidth = LineWidthToDevice(dc, I16At(r, kPDLineWidth));
}

void FillArrowSlots(ShapeLineAttributes* out, const BYTE* a) {
    out->beginArrowStyle = a[0];
    out->beginArrowLengthClass = a[1];
    out->beginArrowWidthClass = a[2];
    out->endArrowStyle = a[3];
    out->endArrowLengthClass = a[4];
    out->endArrowWidthClass = a[5];
}

// Takes the same six bytes as the other overload, but stores the second and third of each end as
// centring and length. The length byte is stored as it is, without mapping to device units.
void FillArrowSlots(ShapeLineAttributesEx* out, const BYTE* a) {
    out->beginArrowStyle = a[0];
    out->beginArrowCentred = a[1];
    out->beginArrowLength = a[2];
    out->endArrowStyle = a[3];
    out->endArrowCentred = a[4];
    out->endArrowLength = a[5];
}

}  // namespace

// Nothing to convert counts as success, so false means that LPtoDP itself failed.
bool LPtoDPPoints(HDC dc, POINT* points, int count) {
    if (!points || count <= 0) {
        return true;
    }
    return LPtoDP(dc, points, count) != FALSE;
}

bool LPtoDPPair(HDC dc, POINT* pair) { return LPtoDPPoints(dc, pair, 2); }

// Converts the extent as a vector from the origin, so offsets cancel out and a flipped axis gives
// a negative result. On failure both values keep their logical units.
bool LPtoDPSize(HDC dc, LONG* width, LONG* height) {
    if (!width || !height) {
        return true;
    }
    POINT p[2] = {{0, 0}, {*width, *height}};
    if (!LPtoDP(dc, p, 2)) {
        return false;
    }
    *width = p[1].x - p[0].x;
    *height = p[1].y - p[0].y;
    return true;
}

bool ShortPointsToDevice(HDC dc, const POINTS* points, int count, POINT* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = {points[i].x, points[i].y};
    }
    return LPtoDPPoints(dc, out, count);
}

SIZE ShortSizeToDevice(HDC dc, POINTS size) {
    LONG width = size.x;
    LONG height = size.y;
    if (!LPtoDPSize(dc, &width, &height)) {
        return {0, 0};
    }
    return {width, height};
}

LONG ShortLengthToDevice(HDC dc, SHORT length) {
    POINT p[2] = {{0, 0}, {length, 0}};
    if (!LPtoDP(dc, p, 2)) {
        return 0;
    }
    return p[1].x - p[0].x;
}

// The offset is applied before scaling, so the centre is in already shifted coordinates. With x
// 10, offset 5, centre 5 and scale 2, x becomes 15 and then 2 * 10 + 5 = 25. The angle in the
// transform is not applied here.
void TransformPoints(POINT* points, int count, const PDPlacementTransform& t) {
    for (int i = 0; i < count; ++i) {
        points[i].x += t.offset.x;
        points[i].y += t.offset.y;
        if (t.scaleX != 1.0f) {
            points[i].x = LONG(t.scaleX * float(points[i].x - t.centre.x) + float(t.centre.x) + 0.5f);
        }
        if (t.scaleY != 1.0f) {
            points[i].y = LONG(t.scaleY * float(points[i].y - t.centre.y) + float(t.centre.y) + 0.5f);
        }
    }
}

// Level 0 stands for a null document as well as one that is not a CPDDocBase.
BYTE PDDocumentLevel(IPDRecordDocument* doc) {
    auto* base = dynamic_cast<CPDDocBase*>(doc);
    return base ? base->GetLevel() : 0;
}

PDFillAttr* BuildFillAttr(PDFillAttr* out, CPDFillFormat* fill, IPDRecordDocument* doc) {
    // Picture, texture and multi-stop fills take their pictures and stops from the document.
    if (auto* document = dynamic_cast<CPDObjectDocument*>(doc); document && fill) {
        // The CPDObjectDocument argument selects another overload, so this is not a recursive
        // call.
        return BuildFillAttr(out, fill, document);
    }
    const BYTE* record = fill ? PDFillRecordOf(fill) : nullptr;
    return BuildFillAttrFromRecord(out, record, record ? kPDFillRecordSize : 0);
}

bool PDIsLineVariantEx(const CPDLineFormat* line) {
    return line && line->GetRecord()[kPDLineStyle] == kPDLineVariantEx;
}

PDLineAttr* BuildLineAttr(PDLineAttr* out, HDC dc, const CPDLineFormat* line, IPDRecordDocument*) {
    ResetLine(out);
    if (!line) {
        return out;
    }
    const BYTE* r = line->GetRecord();
    FillCommonLineSlots(out, dc, r);
    // The arrowhead slots stay at "none" unless the record flags its items as present and the
    // block exists.
    if (r[kPDLineItemsPresent] && line->GetArrowheads()) {
        FillArrowSlots(out, line->GetArrowheads());
    }
    return out;
}

PDLineAttrEx* BuildLineAttrEx(PDLineAttrEx* out, HDC dc, const CPDLineFormat* line, IPDRecordDocument*) {
    ResetLine(out);
    if (!line) {
        return out;
    }
    const BYTE* r = line->GetRecord();
    FillCommonLineSlots(out, dc, r);
    if (r[kPDLineItemsPresent]) {
        if (r[kPDLineStyle] == kPDLineVariantEx) {
            // The variant-6 item carries full 16-bit arrow lengths at offsets 4 and 12, and these
            // are mapped to device units.
            const BYTE* second = line->GetSecondItem();
            if (!second) {
                // Returning here also skips the third item, so the dash slots keep their reset
                // values.
                return out;
            }
            out->beginArrowStyle = second[0];
            out->beginArrowCentred = second[8];
            out->beginArrowLength = DeviceLength(dc, second, 4);
            out->endArrowStyle = second[9];
            out->endArrowCentred = second[16];
            out->endArrowLength = DeviceLength(dc, second, 12);
        } else {
            const BYTE* arrows = line->GetArrowheads();
            if (!arrows) {
                return out;
            }
            FillArrowSlots(out, arrows);
        }
    }
    // The third item does not depend on the items-present byte; a line without arrowheads can
    // still carry its own dash lengths.
    if (const BYTE* third = line->GetThirdItem()) {
        out->dashKind = third[0];
        out->firstDashCount = int(PDGetU32(third, 4));
        out->firstDashLength = DeviceLength(dc, third, 8);
        out->secondDashCount = int(PDGetU32(third, 12));
        out->secondDashLength = DeviceLength(dc, third, 16);
        out->dashGap = DeviceLength(dc, third, 20);
    }
    return out;
}

PDShadowAttr* BuildShadowAttr(PDShadowAttr* out, HDC dc, const CPDShadowFormat* shadow) {
    *out = PDShadowAttr{};
    if (!shadow) {
        return out;
    }
    const BYTE* r = shadow->GetRecord();
    out->type = r[kPDShadowType];
    out->offsetX = float(DeviceLength(dc, r, kPDShadowOffsetX));
    out->offsetY = float(DeviceLength(dc, r, kPDShadowOffsetY));
    out->colour = Colour24(r + kPDShadowColor);
    out->transparency = PercentToFraction(r[kPDShadowTransparency]);
    out->byte2 = r[2];
    // Bytes 14 and 15 are widened before shifting so that they land in the upper half: 3 and 4
    // there give 0x0403 as the high word.
    out->packed12 = PDGetU16(r, 12) | (DWORD(r[14]) << 16) | (DWORD(r[15]) << 24);
    out->byte16 = r[16];
    out->length17 = DeviceLength(dc, r, 17);
    out->length18 = DeviceLength(dc, r, 18);
    out->angle20 = TenthsToRadians(PDGetU16(r, 20));
    // Signed percentages become factors, so 150 gives 1.5 and -100 gives -1.
    out->scale22 = float(I16At(r, 22)) * 0.01f;
    out->scale24 = float(I16At(r, 24)) * 0.01f;
    out->angle26 = TenthsToRadians(PDGetU16(r, 26));
    out->angle28 = TenthsToRadians(PDGetU16(r, 28));
    out->byte30 = r[30];
    out->colour31 = Colour24(r + 31);
    out->percent34 = PercentToFraction(r[34]);
    out->value36 = PDGetU32(r, 36);
    out->value40 = PDGetU32(r, 40);
    out->value44 = PDGetU32(r, 44);
    return out;
}

PDThreeDAttr* BuildThreeDAttr(PDThreeDAttr* out, HDC dc, const CPDThreeDFormat* threeD, IPDRecordDocument*) {
    *out = PDThreeDAttr{};
    if (!threeD) {
        return out;
    }
    const BYTE* r = threeD->GetRecord();
    out->on = r[0];
    out->depth = float(DeviceLength(dc, r, 4));
    // Rotations are read as signed tenths of a degree: -450 gives about -0.785 radians.
    out->rotationX = TenthsToRadians(I16At(r, 8));
    out->rotationY = TenthsToRadians(I16At(r, 10));
    for (int i = 0; i < 4; ++i) {
        out->bytes12[i] = r[12 + i];
    }
    out->colour = Colour24(r + 17);
    out->byte16 = r[16];
    out->byte20 = r[20];
    return out;
}

void ZeroMediaRecord(BYTE out[16], int, IPDRecordDocument*) { std::memset(out, 0, 16); }

BYTE* PDFillRecordOf(CPDFillFormat* fill) { return fill ? fill->GetRecord() : nullptr; }
