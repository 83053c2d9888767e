// Shared pieces of the composed auto-shape renderers.
#include "composed_shape_parts.h"

#include "figure_shape_renderers.h"

#include <algorithm>

#include "arc_flattening.h"
#include "figure_shape_renderers.h"
#include "plane_transform.h"
#include "point_list.h"
#include "shape_shadows.h"

namespace shape_parts {

namespace {
constexpr int32_t kFillNothing = 5;
constexpr int32_t kShadowNever = 255;
}  // namespace

// A null list or a count below one adds nothing and leaves ok_ as it was.
void LocalPath::AddList(const POINT* points, int count) {
    if (points && count > 0)
        points_.insert(points_.end(), points, points + count);
}

// The buffer holds the flattener's list only until AddList has copied it into points_, so nothing
// keeps a pointer to it after the return.
bool LocalPath::AddArc(LONG left, LONG top, LONG right, LONG bottom, POINT start, POINT end, bool clockwise,
                       double step, bool fullTurnWhenClosed) {
    int n = 0;
    const BYTE direction = clockwise ? 1 : 0;
    geometry::PointBuffer arc(
        fullTurnWhenClosed
            ? FlattenArcSegment(left, top, right, bottom, start.x, start.y, end.x, end.y, direction, &n, step)
            : FlattenArcPoints(left, top, right, bottom, start.x, start.y, end.x, end.y, direction, &n, step));
    if (!arc || n <= 0) {
        // Points gathered so far stay and nothing here sets ok_ back to true, so a renderer can
        // build a whole path and check ok() once at the end.
        ok_ = false;
        return false;
    }
    AddList(arc.get(), n);
    return true;
}

bool LocalPath::AddEllipse(LONG left, LONG top, LONG right, LONG bottom, double step) {
    int n = 0;
    geometry::PointBuffer ellipse(FlattenEllipse(left, top, right, bottom, &n, step));
    if (!ellipse || n <= 0) {
        ok_ = false;
        return false;
    }
    AddList(ellipse.get(), n);
    return true;
}

// The flip negates coordinates about the origin, so it must run while the points are still
// relative to the shape's centre. With flipH, x = 10 and centreX = 100, the point lands at -10 +
// 100 = 90; moving first would give -110. Call this once, after all points are in, because a
// second call would move them again.
void LocalPath::Place(const Placement& at) {
    // Comparing with zero before the cast keeps a nonzero int such as 256 from turning into a zero
    // BYTE.
    NegatePointsForFlip(points_.data(), size(), BYTE(at.flipH != 0), BYTE(at.flipV != 0));
    OffsetPoints(points_.data(), size(), at.centreX, at.centreY);
}

// Appends the mirror image backwards so that the outline runs on from its last point: (5,1), (3,4)
// with negateY gains (3,-4), (5,-1). It mirrors about the origin and therefore belongs before
// Place.
void LocalPath::AddMirroredReverse(size_t from, size_t to, bool negateX, bool negateY) {
    // The end is fixed before the loop, so the appended points are not mirrored in turn; an empty
    // or reversed range adds nothing.
    to = std::min(to, points_.size());
    // Counting with i - 1 as the index lets the unsigned loop stop correctly when from is 0.
    for (size_t i = to; i > from; --i) {
        POINT p = points_[i - 1];
        if (negateX)
            p.x = -p.x;
        if (negateY)
            p.y = -p.y;
        points_.push_back(p);
    }
}

bool FillOn(const ShapeFillAttributes* fill) {
    return fill && fill->fillKind != kLineNone && fill->fillKind != kFillNothing;
}
// A line is off only when both the dash style and the pattern type are kLineNone; either one alone
// still draws.
bool LineOn(const ShapeLineAttributes* line) {
    return line && !(line->dashStyle == kLineNone && line->patternType == kLineNone);
}
bool ThreeDOn(const ShapeThreeDAttributes* threeD) { return threeD && threeD->on != 0; }
bool PlainShadowOn(const ShapeShadowAttributes* shadow) {
    return shadow && shadow->shadowType != kLineNone && shadow->shadowType != kShadowNever;
}

void FillFigure(HDC dc, const POINT* points, int count, const Placement& at, const ShapeFillAttributes* fill) {
    if (!FillOn(fill) || !points || count < 1)
        return;
    DrawPolygonShape(dc, count, points, at.rotation, at.centreX, at.centreY, at.left, at.top, at.width, at.height,
                     at.flipH, at.flipV, fill, nullptr, nullptr, nullptr);
}

void FillShaded(HDC dc, const POINT* points, int count, const Placement& at, const ShapeFillAttributes* fill,
                int level) {
    ShapeFillAttributes shaded;
    // FillFigure tests the fill that MakeShadedFill returns, and the local copy lives until that
    // drawing call is over.
    FillFigure(dc, points, count, at, MakeShadedFill(&shaded, fill, level));
}

void StrokeClosed(HDC dc, const POINT* points, int count, const Placement& at, ShapeLineAttributes* line) {
    if (!LineOn(line) || !points || count < 1)
        return;
    const POINT centre = at.Centre();
    DrawOutlinePolygon(dc, points, count, line, at.rotation, &centre);
}

void StrokeOpen(HDC dc, const POINT* points, int count, const Placement& at, ShapeLineAttributes* line) {
    if (!LineOn(line) || !points || count < 1)
        return;
    const POINT centre = at.Centre();
    DrawOutlinePolyline(dc, points, count, line, at.rotation, &centre);
}

namespace {

// Chord figures turn clockwise, as the chord outlines do.
constexpr BYTE kChordTurnsClockwise = 1;

// Takes over the list before testing it, so it is released on failure as well as on success.
// Callers must not use or free it afterwards; the region keeps its own copy of the outline.
HRGN RegionOfList(POINT* list, int count) {
    geometry::PointBuffer owned(list);
    return owned && count >= 2 ? CreatePolygonRgn(owned.get(), count, ALTERNATE) : nullptr;
}

}  // namespace

HRGN EllipseRegion(RECT box, const Placement& at) {
    const POINT centre = at.Centre();
    int n = 0;
    // The corners are sorted first, so a box running from 40 to 10 is passed as 10 to 40.
    POINT* list = EllipsePolygon(std::min(box.left, box.right), std::min(box.top, box.bottom),
                                 std::max(box.left, box.right), std::max(box.top, box.bottom), &centre, at.rotation, &n);
    return RegionOfList(list, n);
}

HRGN ChordRegion(RECT box, POINT from, POINT to, const Placement& at) {
    const POINT centre = at.Centre();
    int n = 0;
    POINT* list = ArcKind225Polygon(box.left, box.top, box.right, box.bottom, from.x, from.y, to.x, to.y,
                                    kChordTurnsClockwise, &centre, at.rotation, &n);
    return RegionOfList(list, n);
}

HRGN PolygonRegion(const POINT* points, int count, const Placement& at) {
    if (!points || count < 2)
        return nullptr;
    // An unturned polygon goes straight from the caller's array; a turned one is a new list that
    // RegionOfList releases.
    if (at.rotation == 0)
        return CreatePolygonRgn(points, count, ALTERNATE);
    const POINT centre = at.Centre();
    return RegionOfList(RotatePolygon(points, count, &centre, at.rotation), count);
}

void FillRegionOf(HDC dc, HRGN region, const Placement& at, const ShapeFillAttributes* fill, const POINT* points,
                  int count) {
    // The painter comes from a table and may be null, in which case nothing is drawn.
    const auto paint = GetShapePassPainters().fillRegion;
    if (!FillOn(fill) || !region || !paint)
        return;
    const POINT centre = at.Centre();
    // The count is forced to 0 when there are no points, so the painter does not get a length
    // without a list. The region is not deleted here.
    paint(dc, region, at.left, at.top, at.width, at.height, fill, at.rotation, &centre, points, points ? count : 0,
          at.flipH, at.flipV);
}

void DrawEllipseFigure(HDC dc, RECT box, const Placement& at, const ShapeFillAttributes* fill,
                       ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD) {
    DrawOvalShape(dc, box.left, box.top, box.right, box.bottom, at.rotation, at.centreX, at.centreY, at.left, at.top,
                  at.width, at.height, at.flipH, at.flipV, fill, line, shadow, threeD);
}

}  // namespace shape_parts
