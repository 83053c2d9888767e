// Picture shape image drawing.
#include "picture_shape.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "figure_outlines.h"
#include "image_module.h"
#include "image_rotate.h"
#include "image_scale.h"
#include "image_tone.h"
#include "outline_stroking.h"
#include "picture_fills.h"
#include "plain_fills.h"
#include "plane_transform.h"

namespace {

// Paints a picture shape into a DC: fill and outline first, then the picture over them. The two
// shape entries send PNG records straight to DrawPngPicture, which skips fill and outline, and
// otherwise choose a Variant for the shared DrawPicture. There the bitmap is mirrored while
// decoded, scaled to the frame plus its crop margins, cut, toned, turned and at last set through a
// clip region. The order matters: margins are measured in scaled pixels, and the key colour passes
// through toning before pixels are compared with it.
constexpr float kTurnFromPictureShape = 0.02f;
constexpr float kNeutralTonePictureShape = 0.5f;
constexpr float kToneTolerance = 0.02f;
constexpr COLORREF kUncoveredPictureShape = RGB(255, 255, 255);

bool PaintsBackground(const PDFillAttr* fill) {
    return fill && fill->Kind() != kFillKindNone && fill->Kind() != kFillKindBackground;
}

// How the two entries differ.
struct Variant {
    bool keyed;          // the transparent colour is honoured
    bool alwaysFiltered;  // the filtered rescaler whatever the sizes
    bool alwaysToned;     // brightness and contrast always applied (small offsets change nothing)
    bool contrastValue;   // contrast as a plain value, then brightness
};

// Takes over the image and returns a new one or null. A null input, as from a DIB that
// PackedDibImage refused, falls out here, so DrawPicture needs just one check after decoding and
// scaling.
OwnedImage24 ScaleTo(OwnedImage24 image, int width, int height, bool filtered) {
    if (!image || width <= 0 || height <= 0)
        return nullptr;
    if (filtered || UseFilteredScaling(int(image->width), int(image->height), width, height))
        return OwnedImage24(RescaleImage24(image.get(), width, height, kScaleTriangle));
    Image24* out = nullptr;
    if (StretchImage24(image.get(), &out, width, height) != kImageOk)
        return nullptr;
    return OwnedImage24(out);
}

// Recolours first, then tones. Brightness and contrast are stored around 0.5, so 0.51 becomes an
// offset of 0.01, inside the tolerance, and is skipped unless the variant always tones. The key
// travels by address, so DrawPicture later compares pixels with whatever value these steps leave
// in it.
bool Tone(Image24* image, const PDPictureShapeAttr& p, const Variant& v, COLORREF* key) {
    if (p.colourMode != 1 && ApplyPictureColorType(image, p.colourMode, key) != kImageOk)
        return false;
    const float brightness = p.brightness - kNeutralTonePictureShape, contrast = p.contrast - kNeutralTonePictureShape;
    // Here contrast goes in as stored, not as an offset from 0.5, and the tolerance is not
    // consulted; brightness stays an offset.
    if (v.contrastValue)
        return AdjustImageContrast24(image, p.contrast, key) == kImageOk &&
               AdjustImageBrightness24(image, brightness, key) == kImageOk;
    if (!v.alwaysToned && std::fabs(brightness) <= kToneTolerance && std::fabs(contrast) <= kToneTolerance)
        return true;
    return AdjustImageBrightnessContrast24(image, brightness, contrast, key) == kImageOk;
}

int DrawPicture(HDC dc, const PDPictureShapeAttr& p, int x, int y, int width, int height, float angle,
                const POINT* centre, bool flipH, bool flipV, const Variant& v) {
    bool mirrorH = flipH, mirrorV = flipV;
    // A negative size means the frame runs back from x: x 100 with width -40 becomes x 60, width
    // 40 and a toggled mirror, so a flip asked for as well cancels out.
    if (width < 0) {
        x += width;
        width = -width;
        mirrorH = !mirrorH;
    }
    if (height < 0) {
        y += height;
        height = -height;
        mirrorV = !mirrorV;
    }
    const int left = int(p.cropLeft), right = int(p.cropRight), top = int(p.cropTop), bottom = int(p.cropBottom);
    // The picture is scaled larger by the margins that are then cut: a 200 wide frame with margins
    // 10 and 30 scales to 240 and comes back to 200. The 64-bit sums let an overflow be refused
    // before narrowing to int.
    const int64_t scaledW = int64_t(width) + left + right, scaledH = int64_t(height) + top + bottom;
    if (scaledW <= 0 || scaledH <= 0 || scaledW > INT32_MAX || scaledH > INT32_MAX)
        return 0;
    OwnedImage24 image = ScaleTo(PackedDibImage(p.picture, mirrorH, mirrorV), int(scaledW), int(scaledH),
                                 v.alwaysFiltered);
    if (!image)
        return 0;
    Image24* cropped = nullptr;
    if (CropImage24(image.get(), &cropped, left, top, right, bottom) != kImageOk)
        return 0;
    if (cropped)  // null when there was nothing to cut
        image.reset(cropped);
    COLORREF key = p.transparentColour & 0xFFFFFF;
    const bool keyed = v.keyed && p.transparent;
    if (!Tone(image.get(), p, v, keyed ? &key : nullptr))
        return 0;
    const LONG w = LONG(image->width), h = LONG(image->height);
    if (std::fabs(angle) >= kTurnFromPictureShape) {
        Image24* turned = nullptr;
        if (RotateImage24(image.get(), &turned, -angle, kUncoveredPictureShape) != kImageOk)
            return 0;
        image.reset(turned);
    }
    // A negative left or top margin shrank the scaled picture, so it starts that far inside the
    // frame: x 100 with left -20 starts at 120.
    POINT origin{x + (left < 0 ? -left : 0), y + (top < 0 ? -top : 0)};
    POINT corners[4] = {{origin.x, origin.y}, {origin.x, origin.y + h}, {origin.x + w, origin.y + h},
                        {origin.x + w, origin.y}};
    POINT pivot = centre ? *centre : POINT{};
    const float turn = centre ? angle : 0.0f;
    HRGN region = CreateRotatedPolygonRegion(dc, corners, 4, ALTERNATE, turn, &pivot);
    if (!region)
        return 0;
    if (std::fabs(angle) >= kTurnFromPictureShape) {
        SIZE size{w, h};
        // The turned image fills the bounds of the turned frame, so the origin moves to their
        // corner. The clip region needs the unturned corners, which is why they are taken before
        // this.
        RotateRectBounds(&origin, &size, angle, &pivot);
    }
    int result = 0;
    if (SelectClipRgn(dc, region) != ERROR) {
        result = 1;
        if (!keyed) {
            SetImage24(dc, origin.x, origin.y, *image);
        } else if (OwnedImage24 below = CaptureImage24(dc, origin.x, origin.y, int(image->width),
                                                          int(image->height))) {
            // The picture is laid over a copy of the DC's pixels, leaving out those of the key
            // colour, and the mixture is written back; the key pixels thus show what was below.
            if (CopyImageExceptColor24(image.get(), below.get(), key) == kImageOk)
                SetImage24(dc, origin.x, origin.y, *below);
        } else {
            result = 0;
        }
        SelectClipRgn(dc, nullptr);
    }
    // SelectClipRgn works with a copy of the region, so this handle is still ours to delete.
    DeleteObject(region);
    return result;
}

}  // namespace

int DrawPngPicture(HDC dc, const PDPictureShapeAttr* picture, int x, int y, int width, int height, float angle,
                   const POINT* centre, int flipH, int flipV) {
    if (!picture || !picture->picture.data)
        return 0;
    // PNG pictures never reach DrawPicture, so negative sizes are turned into mirroring here as
    // well.
    if (width < 0) {
        flipH = !flipH;
        x += width;
        width = -width;
    }
    if (height < 0) {
        flipV = !flipV;
        y += height;
        height = -height;
    }
    RECT frame{x, y, x + width, y + height};
    if (angle != 0) {
        const POINT pivot = centre ? *centre : POINT{x + width / 2, y + height / 2};
        int count = 0;
        POINT* corners = RotateRectCorners(frame.left, frame.top, frame.right, frame.bottom, &pivot, angle, &count);
        if (corners) {
            POINT origin{};
            SIZE size{};
            PolygonBounds(corners, count, &origin, &size);
            frame = {origin.x, origin.y, origin.x + size.cx, origin.y + size.cy};
            std::free(corners);
        }
    }
    PDPngDraw(dc, frame.left, frame.top, frame.right, frame.bottom, angle, picture->picture.data,
              picture->picture.size, picture->colourMode, flipH, flipV);
    return 1;
}

int DrawPictureShapeImage(HDC dc, const PDPictureShapeAttr* picture, int x, int y, int width, int height,
                          const PDFillAttr* fill, ShapeLineAttributes* line, int, int, float angle,
                          const POINT* centre, int contrastValue, int flipH, int flipV) {
    if (!picture)
        return 0;
    if (picture->picture.format == kPictureFormatPng)
        return DrawPngPicture(dc, picture, x, y, width, height, angle, centre, flipH, flipV);
    // HALFTONE stretching needs the brush origin set again after the mode change; the old mode has
    // to be restored on each exit below.
    const int oldMode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    if (PaintsBackground(fill))
        FillQuad(dc, x, y, x + width, y + height, x, y, width, height, fill, angle, centre, flipH, flipV);
    if (line && (line->dashStyle != kLineNone || line->compoundStyle != kLineNone))
        DrawRectOutline(dc, x, y, x + width, y + height, line, angle, centre);
    // Without its bitmap the shape keeps its fill and outline.
    if (!picture->picture.data) {
        SetStretchBltMode(dc, oldMode);
        return 0;
    }
    const Variant variant{true, false, false, contrastValue != 0};
    const int result = DrawPicture(dc, *picture, x, y, width, height, angle, centre, flipH, flipV, variant);
    SetStretchBltMode(dc, oldMode);
    return result;
}

int DrawPictureShapeImageEx(HDC dc, const PDPictureShapeAttr* picture, int x, int y, int width, int height,
                            const PDFillAttr* fill, ShapeLineAttributesEx* line, int, int, float angle,
                            const POINT* centre) {
    if (!picture)
        return 0;
    if (picture->picture.format == kPictureFormatPng)
        return DrawPngPicture(dc, picture, x, y, width, height, angle, centre, 0, 0);
    const int oldMode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    if (PaintsBackground(fill))
        FillQuad(dc, x, y, x + width, y + height, x, y, width, height, fill, angle, centre, 0, 0);
    if (line && (line->dashStyle != kLineNone || line->compoundStyle != kLineNone))
        DrawRectOutlineEx(dc, x, y, x + width, y + height, line, angle, centre);
    if (!picture->picture.data) {
        SetStretchBltMode(dc, oldMode);
        return 0;
    }
    // No key colour, always the filtered rescaler, and toning even at the neutral 0.5; mirroring
    // comes only from negative sizes.
    const Variant variant{false, true, true, false};
    const int result = DrawPicture(dc, *picture, x, y, width, height, angle, centre, false, false, variant);
    SetStretchBltMode(dc, oldMode);
    return result;
}
