// How a text object draws itself, with the effects that its shape and its format ask for:
// the shape's shadow cast by the text, the format's own text shadow and the embossed look.
#include <cmath>
#include "drawing_constants.h"
#include <cstdlib>
#include <cstring>

#include "colour_model.h"
#include "doc_base.h"
#include "effect_formats.h"
#include "fill_attributes.h"
#include "fill_engine.h"
#include "object_site.h"
#include "fill_format.h"
#include "record_fields.h"
#include "shape.h"
#include "text_body.h"
#include "text_frame.h"
#include "text_object.h"
#include "text_primitive.h"

namespace {

// Draws a text object as a stack of copies: shadows at the bottom, then the light and dark emboss
// edges, then the text itself. DrawContent, DrawOnPage and DrawRange choose the origin, rotation
// centre and angle, and for text in a frame they end in DrawWithEffects. It asks three placement
// methods whether an effect applies, where its copy goes and in which colour, and draws a copy for
// each that says yes. The choice of colours depends on the shape's fill and on whether the text
// colour still equals m_savedColor.
constexpr BYTE kStyleEmboss = 0x40;
constexpr BYTE kStyleShadow = 0x80;
constexpr double kScaleTolerance = 0.05;
constexpr BYTE kNewerCreator = 100;
constexpr BYTE kGreyMid = 128;
constexpr BYTE kGreyWhite = 255;
constexpr BYTE kGreyBlack = 0;
constexpr DWORD kWhite = 0xFFFFFF;
constexpr size_t kTexturePictureKey = 4;

// Offsets in the shadow record.
constexpr int kShadowKind = kPDShadowType;
constexpr int kShadowColor = kPDShadowColor;
constexpr int kShadowDx = kPDShadowOffsetX;
constexpr int kShadowDy = kPDShadowOffsetY;
constexpr int kShadowHalveAlpha = 17;
constexpr int kShadowScaleX = 22;
constexpr int kShadowScaleY = 24;
constexpr int kShadowNewColor = 31;
constexpr int kShadowTransparency = 34;

DWORD ColorAt(const BYTE* record, int offset) {
    return PDColorToDword(record + offset);
}

// Consulted only for documents below level kNewerCreator; the newer ones are judged by form and
// scale instead.
bool IsPresetShadowKind(BYTE kind) {
    return kind == 1 || kind == 2 || kind == 5 || kind == 6 || kind == 14 || kind == 255;
}

// A document that is not a CPDDocBase counts as level 0 and so takes the older shadow rules.
BYTE CreatorVersion(IPDRecordDocument* doc) {
    auto* base = dynamic_cast<CPDDocBase*>(doc);
    return base ? base->GetLevel() : 0;
}

// One device pixel by (dx, dy) in page units.
POINT DeviceStep(HDC dc, int dx, int dy) {
    // Converts two points and subtracts them, so that the origin of the mapping cancels out and
    // only its scale and direction remain. Without a device context the step comes back
    // unconverted.
    POINT p[2] = {{0, 0}, {dx, dy}};
    if (dc) {
        DPtoLP(dc, p, 2);
    }
    return POINT{p[1].x - p[0].x, p[1].y - p[0].y};
}

// Blends a colour towards white by the shadow's transparency.
DWORD BlendTowardsWhite(DWORD color, const BYTE* shadow) {
    // Read as signed, so a byte such as 0xFF is -1 and counts as no transparency.
    int transparency = static_cast<signed char>(shadow[kShadowTransparency]);
    if (transparency < 0) {
        transparency = 0;
    }
    // The share of the colour that stays, out of 255: a transparency of 50 gives 128, or 64 when
    // halved. At 128 a channel of 200 becomes 100 + 127 = 227, and black becomes 127.
    int a = 255 - transparency * 255 / 100;
    if (shadow[kShadowHalveAlpha]) {
        a /= 2;
    }
    BYTE c[3];
    PDColorFromDword(c, color);
    for (BYTE& channel : c) {
        channel = static_cast<BYTE>(channel * a / 255 + 255 - a);
    }
    return PDColorToDword(c);
}

DWORD Grey(BYTE level) {
    // Repeats the level in all three channels, so 128 becomes 0x808080.
    return static_cast<DWORD>(level) * 0x010101u;
}

}  // namespace

// Places the shape's shadow for the text of an unfilled shape. The outputs are written only when
// the result is true.
bool CPDTextObject::GetShadowPlacement(HDC, CPDShape* shape, POINT origin, POINT* outOrigin, DWORD* outColor,
                                       IPDObjectPage* page) {
    CPDShadowFormat* shadow = shape && shape->HasShadow() ? shape->GetShadow(page) : nullptr;
    if (!shadow) {
        return false;
    }
    const BYTE* r = shadow->GetRecord();
    CPDFillFormat* fill = shape->GetFill(page);
    bool unfilled = !fill || fill->GetKind() == 0;
    // Text that no longer has its saved colour casts a shadow in its present colour instead of the
    // one in the shadow record.
    bool colourUnchanged = std::memcmp(m_record.text, m_savedColor, 3) == 0;
    // The offsets are signed 16-bit values, so a shadow can also fall to the left or above: 0xFFF4
    // means -12.
    POINT offset{static_cast<SHORT>(PDGetU16(r, kShadowDx)), static_cast<SHORT>(PDGetU16(r, kShadowDy))};
    // Newer documents need a projected shadow at 100 percent scale both ways, and only their
    // colour is blended for transparency. Older ones shift the origin by the plain offset.
    if (CreatorVersion(m_document) >= kNewerCreator) {
        if (r[kPDShadowForm] != kPDShadowFormProjected || !unfilled || PDGetU16(r, kShadowScaleX) != 100 ||
            PDGetU16(r, kShadowScaleY) != 100) {
            return false;
        }
        // Projected as the shape's own shadow is, about the text's current rotation centre.
        POINT* projected = shape->ProjectShadowPoints(&origin, 1, m_currentCentre);
        if (!projected) {
            return false;
        }
        *outOrigin = projected[0];
        // The array of projected points is handed over to this method and is released with free,
        // not delete.
        std::free(projected);
        DWORD color = colourUnchanged ? ColorAt(r, kShadowNewColor) : GetColor();
        *outColor = BlendTowardsWhite(color, r);
        return true;
    }
    if (!IsPresetShadowKind(r[kShadowKind]) || !unfilled) {
        return false;
    }
    *outOrigin = POINT{origin.x + offset.x, origin.y + offset.y};
    *outColor = colourUnchanged ? ColorAt(r, kShadowColor) : GetColor();
    return true;
}

// Places the format's own shadow and picks a colour that stands out from the fill or background.
// The origin is written before the fill is judged, so it is meaningful only when the result is
// true.
bool CPDTextObject::GetTextShadowPlacement(HDC dc, CPDShape* shape, POINT origin, POINT* outOrigin, DWORD* outColor,
                                           DWORD background, IPDObjectPage* page) {
    CPDTextFormatObject* format = GetFormatObject(page);
    if (!format || !(format->GetRecord().styleFlags & kStyleShadow)) {
        return false;
    }
    // The distance grows with the text in whole device pixels: a height below 1000 gives 1, and
    // 2400 gives 3.
    int d = format->GetRecord().height / 1000 + 1;
    POINT step = DeviceStep(dc, d, d);
    *outOrigin = POINT{origin.x + step.x, origin.y + step.y};
    if (std::memcmp(m_record.text, m_savedColor, 3) != 0) {
        *outColor = GetColor();
        return true;
    }
    const BYTE* t = m_record.text;
    bool whiteBackground = (background & kWhite) == kWhite;
    // True when all three channels are at most 15; with t[0] that small, the sum stays below 4096
    // exactly when t[1] is at most 15.
    bool darkText = t[0] <= 15 && t[0] + 256 * t[1] < 4096 && t[2] <= 15;
    bool whiteText = GetColor() == kWhite;
    bool blackText = GetColor() == 0;
    CPDFillFormat* fill = shape ? shape->GetFill(page) : nullptr;
    BYTE level = kGreyMid;
    // -1 stands for no fill object, which is treated differently from kind 0, an existing fill
    // that is empty.
    int kind = fill ? fill->GetKind() : -1;
    const BYTE* fr = fill ? fill->GetRecord() : nullptr;
    if ((kind >= 1 && kind <= 4) || (kind >= 9 && kind <= 11)) {
        // fr is valid here, since these kinds need a fill object. A black first colour is handled
        // as kind 5, so the shadow is white, or mid grey under white text.
        if (fr[4] == 0 && fr[5] == 0 && fr[6] == 0) {
            kind = 5;
        } else {
            *outColor = Grey(whiteText ? kGreyBlack : (blackText ? kGreyWhite : kGreyMid));
            return true;
        }
    }
    switch (kind) {
    // Off a white background the two cases are opposites: dark text gets a black shadow without a
    // fill object but a white one with an empty fill.
    case -1:
        level = whiteBackground ? kGreyMid : (darkText ? kGreyBlack : kGreyWhite);
        break;
    case 0:
        level = whiteBackground ? kGreyMid : (darkText ? kGreyWhite : kGreyBlack);
        break;
    case 5:
        level = whiteText ? kGreyMid : kGreyWhite;
        break;
    case 6:
    case 12:
        level = kGreyMid;
        break;
    // For the other kinds no text shadow is drawn.
    default:
        return false;
    }
    *outColor = Grey(level);
    return true;
}

// Gives the places of the two edge copies, one device pixel up and left and one down and right,
// and the base colour from which both are shaded. As with the text shadow, the places may be set
// even when the result is false.
bool CPDTextObject::GetEmbossPlacement(HDC dc, CPDShape* shape, POINT origin, POINT* light, POINT* dark,
                                       DWORD* baseColor, IPDObjectPage* page) {
    CPDTextFormatObject* format = GetFormatObject(page);
    if (!format || !(format->GetRecord().styleFlags & kStyleEmboss)) {
        return false;
    }
    POINT up = DeviceStep(dc, -1, -1);
    POINT down = DeviceStep(dc, 1, 1);
    *light = POINT{origin.x + up.x, origin.y + up.y};
    *dark = POINT{origin.x + down.x, origin.y + down.y};
    if (std::memcmp(m_record.text, m_savedColor, 3) != 0) {
        *baseColor = GetColor();
        return true;
    }
    // While this flag is set the fill is not read again, so a changed fill shows only after the
    // flag has been cleared.
    if (m_effectColorValid) {
        *baseColor = PDColorToDword(m_effectColor);
        return true;
    }
    CPDFillFormat* fill = shape ? shape->GetFill(page) : nullptr;
    // Without a fill the text's background colour is used, and it is not cached, so a later change
    // of it takes effect at once.
    if (!fill) {
        *baseColor = PDColorToDword(m_record.background);
        return true;
    }
    const BYTE* fr = fill->GetRecord();
    DWORD color = 0;
    // The offset of the colour depends on the kind of fill, and kind 3 has a usable one only when
    // its byte 4 is 1 or 2.
    switch (fill->GetKind()) {
    case 0:
        *baseColor = PDColorToDword(m_record.background);
        return true;
    case 1:
    case 5:
        color = ColorAt(fr, 4);
        break;
    case 2:
    case 9:
    case 10:
    case 11:
        color = ColorAt(fr, 8);
        break;
    case 3:
        if (fr[4] != 1 && fr[4] != 2) {
            return false;
        }
        color = ColorAt(fr, 7);
        break;
    case 4: {
        // A texture embosses in its picture's average colour.
        PDPictureAttr picture;
        BuildPictureAttr(&picture, int(PDGetU32(fr, kTexturePictureKey)), dynamic_cast<CPDObjectDocument*>(m_document));
        color = PackedDibAverageColor(picture.data, picture.size);
        break;
    }
    case 6:
    case 12:
        color = kWhite;
        break;
    default:
        return false;
    }
    // Only colours worked out from a fill reach this point. Keeping the result saves, for a
    // texture, building the picture and averaging it on each draw.
    PDColorFromDword(m_effectColor, color);
    m_effectColorValid = 1;
    *baseColor = color;
    return true;
}

// Drawing.

void CPDTextObject::DrawWithEffects(HDC* dc, POINT origin, POINT centre, SHORT escapement, bool shared, int first,
                                    int count, IPDObjectPage* page) {
    CPDShape* shape = GetOwnerShape();
    CPDTextFormatObject* format = shared ? GetOriginalFormatObject(page) : GetFormatObject(page);
    GetStringObject(page);
    if (!shape || !format || !GetText()) {
        return;
    }
    shape->GetThreeD(page);
    shape->GetFill(page);
    // DrawTextRecord gets the angle through the format object, so the object's escapement is
    // replaced for the draw and put back at the end. A return added in between would leave the
    // format turned for its other users.
    SHORT kept = format->GetRecord().escapement;
    format->Record().escapement = escapement;

    PDTextDrawRecord record;
    record.stringFlags = m_record.flags;
    record.options = m_record.options;
    record.count = count;
    record.alignment = m_record.alignment;
    int charSize = (m_record.flags & kPDTextWideChars) ? 2 : 1;
    // The text pointer is untyped, so the start is counted in bytes: character 3 of a wide string
    // lies 6 bytes in.
    record.chars = static_cast<const BYTE*>(GetText()) + static_cast<ptrdiff_t>(first) * charSize;
    record.format = format;
    if ((m_record.flags & kPDTextHasAdvances) && m_advances) {
        // Moved by the same first, so that each advance stays with its character.
        record.advances = m_advances + first;
    }
    record.xScale = m_xScale;
    record.yScale = m_yScale;

    HDC raw = dc ? *dc : nullptr;
    DWORD background = PDColorToDword(m_record.background);
    POINT at{};
    DWORD color = 0;
    // Both shadows can apply at once; they are drawn before the text so that it covers them.
    if (GetShadowPlacement(raw, shape, origin, &at, &color, page)) {
        DrawTextRecord(dc, at, centre, background, color, record, 0, page);
    }
    if (GetTextShadowPlacement(raw, shape, origin, &at, &color, background, page)) {
        DrawTextRecord(dc, at, centre, background, color, record, 0, page);
    }
    DWORD main = GetColor();
    POINT light{};
    POINT dark{};
    DWORD base = 0;
    if (GetEmbossPlacement(raw, shape, origin, &light, &dark, &base, page)) {
        double h = 0;
        double s = 0;
        double l = 0;
        RgbToHsl(static_cast<BYTE>(base), static_cast<BYTE>(base >> 8), static_cast<BYTE>(base >> 16), h, s, l);
        BYTE c[3];
        // Lightness goes halfway to white for the light edge and to half for the dark one, with
        // hue and saturation kept: 0.4 gives 0.7 and 0.2.
        HslToRgb(h, s, (l + 1) * 0.5, c[0], c[1], c[2]);
        DrawTextRecord(dc, light, centre, background, PDColorToDword(c), record, 0, page);
        HslToRgb(h, s, l * 0.5, c[0], c[1], c[2]);
        DrawTextRecord(dc, dark, centre, background, PDColorToDword(c), record, 0, page);
        // Embossed text is drawn in the base colour rather than its own, so that it stands out
        // through its two edges.
        main = base;
    }
    DrawTextRecord(dc, origin, centre, background, main, record, 0, page);
    format->Record().escapement = kept;
}

// Text without a frame is drawn plainly, with no shadows or embossing; text in a frame takes the
// path through DrawWithEffects and needs an owner shape.
void CPDTextObject::DrawOnPage(HDC* dc, IPDObjectPage* page) {
    if (!m_frame) {
        CPDTextFormatObject* format = GetFormatObject(page);
        GetStringObject(page);
        if (!dc || !*dc || !format || !GetText()) {
            return;
        }
        PDTextDrawRecord record;
        record.stringFlags = m_record.flags;
        record.options = m_record.options;
        record.count = static_cast<int>(m_record.count);
        record.alignment = m_record.alignment;
        record.chars = GetText();
        record.format = format;
        if ((m_record.flags & kPDTextHasAdvances) && m_advances) {
            record.advances = m_advances;
        }
        record.xScale = m_xScale;
        record.yScale = m_yScale;
        POINT origin{m_record.x, m_record.y};
        DWORD background = PDColorToDword(m_record.background);
        // Scales within 0.05 of 1 count as unscaled and leave the viewport alone.
        if (std::fabs(m_xScale - 1.0) > kScaleTolerance || std::fabs(m_yScale - 1.0) > kScaleTolerance) {
            // Scaled about the text's own origin: the viewport is scaled and moved so that the
            // origin stays where it was.
            HDC raw = *dc;
            POINT before = origin;
            LPtoDP(raw, &before, 1);
            SIZE extent{};
            GetViewportExtEx(raw, &extent);
            POINT oldOrigin{};
            GetViewportOrgEx(raw, &oldOrigin);
            // The extent is divided by the scale: 600 at a scale of 1.5 becomes 400.
            int nx = static_cast<int>(extent.cx / m_xScale);
            int ny = static_cast<int>(extent.cy / m_yScale);
            // Multiplies by nx and divides by the old extent, which leaves nx. The 1 in place of a
            // zero extent avoids a division by zero.
            ScaleViewportExtEx(raw, nx, extent.cx != 0 ? extent.cx : 1, ny, extent.cy != 0 ? extent.cy : 1, nullptr);
            POINT after = origin;
            LPtoDP(raw, &after, 1);
            // Moves the viewport by what the scaling shifted: if the origin was at device x 300
            // and is now at 200, the viewport moves by 100.
            SetViewportOrgEx(raw, oldOrigin.x + before.x - after.x, oldOrigin.y + before.y - after.y, nullptr);
            DrawTextRecord(dc, origin, POINT{0, 0}, background, GetColor(), record, 1, page);
            // The saved values are set directly, because scaling back from the truncated nx could
            // miss the old extent.
            SetViewportExtEx(raw, extent.cx, extent.cy, nullptr);
            SetViewportOrgEx(raw, oldOrigin.x, oldOrigin.y, nullptr);
            return;
        }
        DrawTextRecord(dc, origin, POINT{0, 0}, background, GetColor(), record, 1, page);
        return;
    }
    if (m_hidden) {
        return;
    }
    CPDShape* shape = GetOwnerShape();
    if (!shape) {
        return;
    }
    // Takes the centre straight from the shape, whereas DrawCurrent uses the one held in
    // m_currentCentre.
    POINTS centre = *shape->GetRotationCenter();
    DrawWithEffects(dc, POINT{m_record.x, m_record.y}, POINT{centre.x, centre.y}, static_cast<SHORT>(-m_currentAngle),
                    false, 0, static_cast<int>(m_record.count), page);
}

void CPDTextObject::DrawContent(HDC* dc, bool whole, IPDObjectPage* page) {
    // Comes first, since the origins and centres used by both ways of drawing are layout results.
    EnsureLayout(page, false);
    // Drawing the whole ignores m_visible and m_hidden; the other way needs m_visible set and
    // m_hidden clear.
    if (whole) {
        DrawAnimated(dc, page);
    } else if (m_visible) {
        DrawCurrent(dc, page);
    }
}

void CPDTextObject::DrawAnimated(HDC* dc, IPDObjectPage* page) {
    CPDTextFormatObject* shared = GetOriginalFormatObject(page);
    if (!shared) {
        return;
    }
    // Worked out from the original format's own angle. DrawWithEffects changes that same object
    // but restores it, so repeated draws do not add up the base angle.
    auto escapement = static_cast<SHORT>(shared->GetRecord().escapement - m_baseAngle);
    DrawWithEffects(dc, m_layoutOrigin, m_rotationCentre, escapement, true, 0, static_cast<int>(m_record.count), page);
}

void CPDTextObject::DrawCurrent(HDC* dc, IPDObjectPage* page) {
    if (m_hidden) {
        return;
    }
    DrawWithEffects(dc, POINT{m_record.x, m_record.y}, m_currentCentre, static_cast<SHORT>(-m_currentAngle), false, 0,
                    static_cast<int>(m_record.count), page);
}

// Draws part of the text at a given origin or, when origin is null, where that part stands within
// the whole text.
void CPDTextObject::DrawRange(HDC* dc, const POINT* origin, int first, int count, IPDObjectPage* page) {
    // A range outside the text draws nothing rather than reading past the characters.
    if (first < 0 || count <= 0 || static_cast<DWORD>(first) + static_cast<DWORD>(count) > m_record.count) {
        return;
    }
    POINT at{m_record.x, m_record.y};
    if (origin) {
        at = *origin;
    } else if (m_record.alignment & kVerticalTextFlag) {
        at.y += WidthBefore(first, page);
    } else {
        at.x += WidthBefore(first, page);
    }
    DrawWithEffects(dc, at, m_currentCentre, static_cast<SHORT>(-m_currentAngle), false, first, count, page);
}
