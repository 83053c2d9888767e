// The drawing-facade entries of a picture shape and of a shape's text body: the picture
// record and its bitmap resource become the picture painter's attributes; the body's
// paragraphs draw their runs, bullets and picture bullets.
#include <cstring>
#include "drawing_constants.h"

#include "object_site.h"
#include "drawing_facade.h"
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

// The picture shape's attributes in device units; false without a picture.
bool BuildPictureShapeAttr(HDC dc, CPDPictureShape& shape, IPDRecordDocument* doc, PDPictureShapeAttr* out) {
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
    if (PDDocumentLevel(doc) < kNewerPathsLevel) {
        BuildPictureAttr(&out->picture, int(key), document);
    } else {
        BuildPictureAttrEx(&out->picture, int(key), document);
    }
    return out->picture.data != nullptr;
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
    PDPictureShapeAttr picture;
    if (!BuildPictureShapeAttr(dc, *shape, doc, &picture)) {
        return 0;
    }
    const bool newer = scope.Level() >= kNewerPathsLevel;
    // The newer documents show the picture alone: no fill, outline or shadow.
    scope.BuildRecords(newer ? nullptr : fill, newer ? nullptr : shadow, nullptr);
    scope.EnterDeviceUnits();
    const float angle = TenthsToRadians(SHORT(LOWORD(rotation)));
    if (scope.VariantEx() && !newer) {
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
    body->EnsureItems(page);
    body->Draw(dc, 0);
    return static_cast<int>(body->GetFrames().size());
}
