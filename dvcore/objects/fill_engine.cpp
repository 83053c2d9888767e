// The fill dispatcher and the region-building entries.
#include "fill_engine.h"

#include <cstring>
#include <utility>

#include "arc_flattening.h"
#include "gdiplus_fills.h"
#include "gradient_fills.h"
#include "hatch_fills.h"
#include "picture_fills.h"
#include "picture_texture.h"
#include "plain_fills.h"
#include "plane_transform.h"
#include "point_list.h"

namespace {

// Paints a fill into a figure by building a GDI region from the figure, clipping to it and calling
// the painter of the fill's kind. The shape entries flatten their outline in the caller's units
// and pass it to FillPointList, which has it converted and rotated into a region, calls FillRegion
// and deletes the region. The region builders stop earlier and leave the region to the caller.
// Figure and frame are separate arguments: the figure limits where paint lands, while x, y, width
// and height are what the painter gets to lay the fill out.
constexpr float kWidenAngle = 0.01f;

}  // namespace

// Slots hold raw 32-bit patterns, so the float is copied bit for bit and not converted: 1.0f sits
// in its slot as 0x3F800000. The index is not checked and must be 0 to 29.
float PDFillAttr::Float(int i) const {
    float value;
    std::memcpy(&value, &slots[size_t(i)], sizeof value);
    return value;
}

void PDFillAttr::SetFloat(int i, float value) { std::memcpy(&slots[size_t(i)], &value, sizeof value); }

int FillRegion(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
               const PDFillAttr* fill, const POINT* points, int count, int flipH, int flipV) {
    if (!fill)
        return 1;
    POINT origin{x, y};
    SIZE size{width, height};
    // A mirrored frame is normalised into origin and size: x 100 with width -40 becomes origin 60,
    // width 40. The parameters themselves keep their signs for the painters that are called with
    // them below.
    if (size.cx < 0) {
        origin.x += size.cx;
        size.cx = -size.cx;
    }
    if (size.cy < 0) {
        origin.y += size.cy;
        size.cy = -size.cy;
    }
    // The upright box is replaced by the bounds of the turned frame, because the box of the
    // unturned frame would not reach the corners of a rotated figure. Angles up to 0.01 leave it
    // as it is.
    if (angle > kWidenAngle) {
        const POINT centre{centreX, centreY};
        RotateRectBounds(&origin, &size, angle, &centre);
    }
    // GDI takes clip regions in device units whatever the mapping mode, so region must already be
    // converted. It selects a copy, and the caller still owns the handle.
    SelectClipRgn(dc, region);
    int result = 1;
    switch (fill->Kind()) {
    // Kinds 1, 2, 4 and 6 get the normalised, widened box and no angle; the clip alone gives the
    // fill its turned outline.
    case kFillKindSolid: result = FillSolid(dc, region, origin.x, origin.y, size.cx, size.cy, fill); break;
    case kFillKindPattern: result = FillPattern(dc, region, origin.x, origin.y, size.cx, size.cy, fill); break;
    case kFillKindTexture: result = FillTexture(dc, region, origin.x, origin.y, size.cx, size.cy, fill); break;
    case kFillKindPicture: result = FillPictureStretched(dc, region, origin.x, origin.y, size.cx, size.cy, fill); break;
    // From here on the painters get the frame as it was passed, signs included. Except for the
    // hatch they also get the angle and centre, so any turning of the fill itself is up to them.
    case kFillKindPatternTransparent:
        result = FillPatternTransparent(dc, region, x, y, width, height, angle, centreX, centreY, fill);
        break;
    case kFillKindGradient:
        result = FillGradient(dc, region, x, y, width, height, angle, centreX, centreY, fill, points, count);
        break;
    case kFillKindHatch: result = FillHatch(dc, region, x, y, width, height, fill); break;
    case kFillKindShadedGradient:
        result = FillShadedOrGradient(dc, region, x, y, width, height, angle, centreX, centreY, fill, points, count);
        break;
    case 10: result = FillPicture(dc, region, x, y, width, height, angle, centreX, centreY, fill); break;
    case 12: result = FillPictureEx(dc, region, x, y, width, height, angle, centreX, centreY, fill); break;
    case 13:
        result = FillGradientGdiPlus(dc, region, x, y, width, height, angle, centreX, centreY, fill, points, count,
                                     flipH, flipV);
        break;
    case 14:
        result = FillPictureTexture(dc, region, x, y, width, height, angle, centreX, centreY, fill, points, count);
        break;
    default: break;  // none, background and unknown kinds paint nothing
    }
    // Every case breaks out to this line; a return inside the switch would leave dc clipped to the
    // figure.
    SelectClipRgn(dc, nullptr);
    return result ? 1 : 0;
}

HRGN CreateRotatedPolygonRegion(HDC dc, POINT* points, int count, int fillMode, float angle, POINT* centre) {
    if (!points || count < 2)
        return nullptr;
    // Regions live in device units, so a mapped context needs the conversion before rotation. It
    // overwrites the caller's arrays: calling twice with the same points would convert them twice.
    if (GetMapMode(dc) != MM_TEXT) {
        LPtoDP(dc, points, count);
        if (centre)
            LPtoDP(dc, centre, 1);
    }
    if (angle == 0)
        return CreatePolygonRgn(points, count, fillMode);
    // RotatePolygon returns a new array, which the buffer frees on return; CreatePolygonRgn has
    // copied the points by then.
    geometry::PointBuffer turned(RotatePolygon(points, count, centre, angle));
    if (!turned)
        return nullptr;
    return CreatePolygonRgn(turned.get(), count, fillMode);
}

int FillPointList(HDC dc, POINT* points, int count, int x, int y, int width, int height, const PDFillAttr* fill,
                  float angle, const POINT* centre, int flipH, int flipV) {
    if (!fill || fill->Kind() == kFillKindNone || fill->Kind() == kFillKindBackground)
        return 1;
    // The default pivot is the middle of the frame, not of the figure, in whole units: x 10 with
    // width 25 gives 22. It is a local copy, so the conversion in the next call leaves the
    // caller's centre alone.
    POINT pivot = centre ? *centre : POINT{x + width / 2, y + height / 2};
    HRGN region = CreateRotatedPolygonRegion(dc, points, count, ALTERNATE, angle, &pivot);
    if (!region)
        return 0;
    // After the call above, points and pivot are in device units if dc is mapped, while the frame
    // is passed on as received.
    const int result = FillRegion(dc, region, x, y, width, height, angle, pivot.x, pivot.y, fill, points, count,
                                  flipH, flipV);
    DeleteObject(region);
    return result;
}

int FillQuad(HDC dc, int left, int top, int right, int bottom, int x, int y, int width, int height,
             const PDFillAttr* fill, float angle, const POINT* centre, int flipH, int flipV) {
    // The corners run around the outline; listing them crosswise would give a bow tie instead of a
    // rectangle.
    POINT corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    return FillPointList(dc, corners, 4, x, y, width, height, fill, angle, centre, flipH, flipV);
}

HRGN CreateRectShapeRegion(HDC dc, int left, int top, int right, int bottom, float angle, const POINT* centre) {
    POINT corners[2] = {{left, top}, {right, bottom}};
    // Taken before the conversion, so that the default pivot goes through the same mapping as the
    // corners.
    POINT pivot = centre ? *centre : POINT{(left + right) / 2, (top + bottom) / 2};
    if (GetMapMode(dc) != MM_TEXT) {
        LPtoDP(dc, corners, 2);
        LPtoDP(dc, &pivot, 1);
    }
    if (angle == 0)
        return CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    int count = 0;
    // A turned rectangle no longer fits CreateRectRgn, so its corners are rotated into a polygon;
    // RotateRectCorners reports how many points it made.
    geometry::PointBuffer turned(
        RotateRectCorners(corners[0].x, corners[0].y, corners[1].x, corners[1].y, &pivot, angle, &count));
    if (!turned)
        return nullptr;
    return CreatePolygonRgn(turned.get(), count, ALTERNATE);
}

namespace {

constexpr BYTE kChordClockwise = 1;

// Lets the figure fills return 1 before any flattening. Kinds without a painter, such as 0, are
// not caught here: they go the whole way and end in FillRegion's default case.
bool PaintsNothing(const PDFillAttr* fill) {
    return !fill || fill->Kind() == kFillKindNone || fill->Kind() == kFillKindBackground;
}

// Converts the corners (and any further points) and the centre of a figure to device
// units when the context is mapped.
void FigureToDevice(HDC dc, POINT* points, int count, POINT* centre) {
    if (GetMapMode(dc) == MM_TEXT)
        return;
    LPtoDP(dc, points, count);
    if (centre)
        LPtoDP(dc, centre, 1);
}

// Takes the buffer by value, so the points are freed on return whether or not a region was made.
HRGN RegionOf(geometry::PointBuffer figure, int count) {
    if (!figure || count < 2)
        return nullptr;
    return CreatePolygonRgn(figure.get(), count, ALTERNATE);
}

// Fills a flattened figure through FillPointList; 0 when it could not be flattened.
int FillFlattened(HDC dc, POINT* figure, int count, int x, int y, int width, int height, const PDFillAttr* fill,
                  float angle, const POINT* centre, int flipH, int flipV) {
    // Takes ownership at once, so the flattened points are freed on each path, including the early
    // return.
    geometry::PointBuffer owned(figure);
    if (!owned || count < 1)
        return 0;
    return FillPointList(dc, owned.get(), count, x, y, width, height, fill, angle, centre, flipH, flipV);
}

}  // namespace

int FillRoundedRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight, int x, int y,
                    int width, int height, const PDFillAttr* fill, float angle, const POINT* centre, int flipH,
                    int flipV) {
    if (PaintsNothing(fill))
        return 1;
    int count = 0;
    // Flattened in the caller's units; the conversion to device units happens later in
    // FillPointList, so converting here as well would apply the mapping twice.
    POINT* figure = FlattenRoundedRect(left, top, right, bottom, cornerWidth, cornerHeight, &count, 0);
    return FillFlattened(dc, figure, count, x, y, width, height, fill, angle, centre, flipH, flipV);
}

int FillEllipseShape(HDC dc, int left, int top, int right, int bottom, int x, int y, int width, int height,
                     const PDFillAttr* fill, float angle, const POINT* centre, int flipH, int flipV) {
    if (PaintsNothing(fill))
        return 1;
    int count = 0;
    POINT* figure = FlattenEllipse(left, top, right, bottom, &count, 0);
    return FillFlattened(dc, figure, count, x, y, width, height, fill, angle, centre, flipH, flipV);
}

int FillArc225(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY, int x,
               int y, int width, int height, const PDFillAttr* fill, float angle, const POINT* centre, int flipH,
               int flipV) {
    if (PaintsNothing(fill))
        return 1;
    int count = 0;
    POINT* figure =
        FlattenArcKind225(left, top, right, bottom, startX, startY, endX, endY, kChordClockwise, &count, 0);
    return FillFlattened(dc, figure, count, x, y, width, height, fill, angle, centre, flipH, flipV);
}

int FillArc224(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
               BYTE closing, int x, int y, int width, int height, const PDFillAttr* fill, float angle,
               const POINT* centre, int flipH, int flipV) {
    if (PaintsNothing(fill))
        return 1;
    int count = 0;
    // Any non-zero closing is reduced to 1 before it reaches the flattener.
    POINT* figure = FlattenArcKind224(left, top, right, bottom, startX, startY, endX, endY, closing ? 1 : 0, &count, 0);
    return FillFlattened(dc, figure, count, x, y, width, height, fill, angle, centre, flipH, flipV);
}

int FillArc224Entry(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                    int closing, int x, int y, int width, int height, const PDFillAttr* fill, float angle,
                    const POINT* centre, int flipH, int flipV) {
    // Compared with zero before narrowing: a plain cast to BYTE would turn 256 into 0 and pick the
    // other direction.
    return FillArc224(dc, left, top, right, bottom, startX, startY, endX, endY, BYTE(closing != 0), x, y, width,
                      height, fill, angle, centre, flipH, flipV);
}

HRGN CreateShapeRegion(HDC dc, POINT* points, int count, int x, int y, int width, int height, const PDFillAttr* fill,
                       float angle, const POINT* centre) {
    if (PaintsNothing(fill) || !points || count < 2)
        return nullptr;
    // Same default pivot as FillPointList, so the region matches the area that entry would paint.
    // The points are converted in place here too.
    POINT pivot = centre ? *centre : POINT{x + width / 2, y + height / 2};
    return CreateRotatedPolygonRegion(dc, points, count, ALTERNATE, angle, &pivot);
}

HRGN CreateEllipseRegion(HDC dc, int left, int top, int right, int bottom, float angle, const POINT* centre) {
    POINT corners[2] = {{left, top}, {right, bottom}};
    POINT pivot = centre ? *centre : POINT{};
    // Unlike the fill entries, the region builders convert the box first and build the polygon in
    // device units. Without a centre, a null goes on to EllipsePolygon and the zero pivot stays
    // unused.
    FigureToDevice(dc, corners, 2, centre ? &pivot : nullptr);
    int count = 0;
    geometry::PointBuffer figure(EllipsePolygon(corners[0].x, corners[0].y, corners[1].x, corners[1].y,
                                                centre ? &pivot : nullptr, angle, &count));
    return RegionOf(std::move(figure), count);
}

HRGN CreateArc225Region(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                        float angle, const POINT* centre) {
    // The start and end points are converted with the box, so that the chord stays on it.
    POINT figurePoints[4] = {{left, top}, {right, bottom}, {startX, startY}, {endX, endY}};
    POINT pivot = centre ? *centre : POINT{};
    FigureToDevice(dc, figurePoints, 4, centre ? &pivot : nullptr);
    const POINT* f = figurePoints;
    int count = 0;
    geometry::PointBuffer figure(ArcKind225Polygon(f[0].x, f[0].y, f[1].x, f[1].y, f[2].x, f[2].y, f[3].x, f[3].y,
                                                   kChordClockwise, centre ? &pivot : nullptr, angle, &count));
    return RegionOf(std::move(figure), count);
}
