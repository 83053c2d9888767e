// The drawing-facade entries of a picture shape and of a shape's text body: the picture
// record and its bitmap resource become the picture painter's attributes; the body's
// paragraphs draw their runs, bullets and picture bullets.
#include <cstring>
#include "drawing_constants.h"

#include "../graphics/gdiplus_loader.h"
#include "object_site.h"
#include "drawing_facade.h"
#include "fill_engine.h"
#include "picture_texture.h"
#include "fill_attributes.h"
#include "picture_shape.h"
#include "record_fields.h"
#include "record_object.h"
#include "shape_drawing.h"
#include "shape_kinds.h"
#include "text_body.h"
#include "text_frame.h"

namespace {

constexpr int kPictureCrop = 7;
constexpr BYTE kColourModeBits = 0x0F;
constexpr DWORD kNoPicture = 0xFFFFFFFF;

POINTS Unpack(DWORD packed) { return {SHORT(LOWORD(packed)), SHORT(HIWORD(packed))}; }

// The picture shape's attributes in device units; false without a picture key. A key whose
// bitmap is not there leaves the picture empty: the painter still draws the fill and the
// outline. The stored form of the picture is kept for GDI+ when asked (the newer documents'
// codes), else unpacked.
bool BuildPictureShapeAttr(HDC dc, CPDPictureShape& shape, IPDRecordDocument* doc, bool stored,
                           PDPictureShapeAttr* out) {
    const BYTE* record = shape.GetPictureRecord();
    const DWORD key = PDGetU32(record, kPDPictureKey);
    auto* document = dynamic_cast<CPDObjectDocument*>(doc);
    if (key == kNoPicture || !document) {
        return false;
    }
    const BYTE flags = record[kPDPictureFlags];
    const bool keyed = (flags & kPDPictureTransparentSet) != 0;
    out->colourMode = keyed ? (flags & kColourModeBits) : flags;
    out->brightness = float(record[kPDPictureFirstLevel]) * 0.01f;
    out->contrast = shape.HasAnimatedValue() ? shape.GetAnimatedValue() : float(record[kPDPictureSecondLevel]) * 0.01f;
    // Left with top and right with bottom convert as one size each.
    const POINTS first{SHORT(PDGetU16(record, kPictureCrop)), SHORT(PDGetU16(record, kPictureCrop + 4))};
    const POINTS second{SHORT(PDGetU16(record, kPictureCrop + 2)), SHORT(PDGetU16(record, kPictureCrop + 6))};
    const SIZE a = ShortSizeToDevice(dc, first);
    const SIZE b = ShortSizeToDevice(dc, second);
    out->cropLeft = float(a.cx);
    out->cropRight = float(a.cy);
    out->cropTop = float(b.cx);
    out->cropBottom = float(b.cy);
    if (keyed) {
        out->transparentColour = RGB(record[0], record[1], record[2]);
        out->transparent = 1;
    }
    if (stored) {
        BuildPictureAttrEx(&out->picture, int(key), document);
    } else {
        BuildPictureAttr(&out->picture, int(key), document);
    }
    return true;
}

// Slots of the picture-texture fill record that the GDI+ picture painter reads.
constexpr int kTextureFillKindGdiPlusShape = 14;
constexpr int kSlotKeyColourGdiPlusShape = 13;
constexpr int kSlotToneGdiPlusShape = 14;
constexpr int kSlotTurnWithShapeGdiPlusShape = 15;
constexpr int kSlotPlacementGdiPlusShape = 20;
constexpr int kSlotColourModeGdiPlusShape = 25;
constexpr uint32_t kNeutralToneGdiPlusShape = (50u << 8) | (50u << 16);  // opaque, brightness and contrast 50 %
constexpr uint32_t kStretchedGdiPlusShape = 1;
constexpr uint32_t kAutomaticColourGdiPlusShape = 1;

// The newer documents draw the picture alone through GDI+, stretched over the frame with
// neutral tone; 0 when GDI+ is missing or cannot decode the bytes.
int DrawPictureThroughGdiPlus(HDC dc, const PDPictureShapeAttr& picture, const PDDeviceFrame& frame, float angle) {
    if (!LoadGdiPlus()) {
        return 0;
    }
    PDFillAttr fill;
    fill.slots[0] = kTextureFillKindGdiPlusShape;
    fill.picture = picture.picture;
    // A key colour of 0 is none to the painter.
    fill.slots[kSlotKeyColourGdiPlusShape] = picture.transparent ? picture.transparentColour : 0;
    fill.slots[kSlotToneGdiPlusShape] = kNeutralToneGdiPlusShape;
    fill.slots[kSlotTurnWithShapeGdiPlusShape] = 1;
    fill.slots[kSlotPlacementGdiPlusShape] = kStretchedGdiPlusShape;
    fill.slots[kSlotColourModeGdiPlusShape] = kAutomaticColourGdiPlusShape;
    return DrawPictureGdiPlusEntry(dc, nullptr, frame.position.x, frame.position.y, frame.size.cx, frame.size.cy,
                                   angle, frame.centre.x, frame.centre.y, &fill);
}

}  // namespace

int DrawPictureShape(HDC* dcp, CPDPictureShape* shape, DWORD position, DWORD size, CPDFillFormat* fill,
                     CPDLineFormat* line, CPDShadowFormat* shadow, IPDRecordDocument* doc, float, DWORD rotation,
                     DWORD centre, BYTE flipH, BYTE flipV) {
    if (!dcp || !*dcp || !shape) {
        return 0;
    }
    HDC dc = *dcp;
    PDDrawScope scope(dc, doc, line);
    const POINTS s = Unpack(size);
    const POINTS p = Unpack(position);
    const DWORD middle = centre ? centre : MAKELONG(WORD(p.x + s.x / 2), WORD(p.y + s.y / 2));
    const PDDeviceFrame frame = PDFrameToDevice(dc, position, size, middle);
    const bool newer = scope.Level() >= kNewerPathsLevel;
    const bool ex = scope.VariantEx();
    PDPictureShapeAttr picture;
    if (!BuildPictureShapeAttr(dc, *shape, doc, newer && !ex, &picture)) {
        return 0;
    }
    // The newer documents show the picture alone: no fill, outline or shadow.
    scope.BuildRecords(newer && !ex ? nullptr : fill, newer && !ex ? nullptr : shadow, nullptr);
    scope.EnterDeviceUnits();
    const float angle = TenthsToRadians(SHORT(LOWORD(rotation)));
    if (newer && !ex) {
        if (picture.picture.data && DrawPictureThroughGdiPlus(dc, picture, frame, angle)) {
            return 1;
        }
        // Rows GDI+ cannot decode (raw or packed) are unpacked for the GDI painter.
        if (!BuildPictureShapeAttr(dc, *shape, doc, false, &picture)) {
            return 0;
        }
    }
    if (ex) {
        DrawPictureShapeImageEx(dc, &picture, frame.position.x, frame.position.y, frame.size.cx, frame.size.cy,
                                &scope.FillRecord(), scope.LineEx(), 0, 0, angle, &frame.centre);
    } else {
        DrawPictureShapeImage(dc, &picture, frame.position.x, frame.position.y, frame.size.cx, frame.size.cy,
                              newer ? nullptr : &scope.FillRecord(), newer ? nullptr : scope.Line(), 0, 0, angle,
                              &frame.centre, shape->HasAnimatedValue() ? 1 : 0, flipH ? 1 : 0, flipV ? 1 : 0);
    }
    return 1;
}

int DrawShapeTextBody(CPDTextBody* body, HDC* dc, IPDObjectPage* page) {
    if (!body || !dc || !*dc) {
        return 0;
    }
    body->DrawOnPage(dc, page);
    return static_cast<int>(body->GetFrames().size());
}
