// Pieces the composed auto-shape renderers share: a point list built about the shape's
// centre from arcs and points, then flipped and moved into place, and the single passes
// (fill only, outline only) that a renderer runs on its parts.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <vector>

#include "shape_renderer_frame.h"

namespace shape_parts {

// The placement arguments every renderer passes on unchanged.
struct Placement {
    float rotation;
    int centreX, centreY, left, top, width, height, flipH, flipV;
    POINT Centre() const { return {centreX, centreY}; }
};

// A point list that grows from points and flattened arcs; `ok` turns false for good when
// an arc cannot be flattened.
class LocalPath {
public:
    void Add(LONG x, LONG y) { points_.push_back({x, y}); }
    void Add(std::initializer_list<POINT> points) { points_.insert(points_.end(), points); }
    void AddList(const POINT* points, int count);
    // The arc of the ellipse in the box from the start to the end point (step 0: default);
    // with `fullTurnWhenClosed`, equal points give the whole ellipse round from that point.
    bool AddArc(LONG left, LONG top, LONG right, LONG bottom, POINT start, POINT end, bool clockwise,
                double step = 0, bool fullTurnWhenClosed = false);
    // The ellipse in the box, from its right end clockwise.
    bool AddEllipse(LONG left, LONG top, LONG right, LONG bottom, double step = 0);
    // Negates x for flipH and y for flipV, then moves by the centre.
    void Place(const Placement& at);
    // The points [from, size) mirrored: y negated (or x), in reverse order.
    void AddMirroredReverse(size_t from, size_t to, bool negateX, bool negateY);

    const POINT* data() const { return points_.data(); }
    POINT* data() { return points_.data(); }
    int size() const { return int(points_.size()); }
    bool ok() const { return ok_; }
    std::vector<POINT>& points() { return points_; }

private:
    std::vector<POINT> points_;
    bool ok_ = true;
};

bool FillOn(const ShapeFillAttributes* fill);
bool LineOn(const ShapeLineAttributes* line);
bool ThreeDOn(const ShapeThreeDAttributes* threeD);
// A shadow record whose type draws a plain shadow.
bool PlainShadowOn(const ShapeShadowAttributes* shadow);

// Fill pass only (shadow, 3-D and outline left out).
void FillFigure(HDC dc, const POINT* points, int count, const Placement& at, const ShapeFillAttributes* fill);
// Fill pass with a shaded copy of the fill.
void FillShaded(HDC dc, const POINT* points, int count, const Placement& at, const ShapeFillAttributes* fill,
                int level);
void StrokeClosed(HDC dc, const POINT* points, int count, const Placement& at, ShapeLineAttributes* line);
void StrokeOpen(HDC dc, const POINT* points, int count, const Placement& at, ShapeLineAttributes* line);
// The oval shape of the box (in either corner order) with all its passes.
void DrawEllipseFigure(HDC dc, RECT box, const Placement& at, const ShapeFillAttributes* fill,
                       ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD);
// Alternate-fill regions of figures turned about the placement's centre; null when the
// figure cannot be made. The ellipse of a box in either corner order; the chord figure of
// the ellipse between two points; a polygon of at least two points.
HRGN EllipseRegion(RECT box, const Placement& at);
HRGN ChordRegion(RECT box, POINT from, POINT to, const Placement& at);
HRGN PolygonRegion(const POINT* points, int count, const Placement& at);
// Fill pass over a region with the placement's box, rotation, centre and flips; the points
// (or none) go to the fills that follow a figure. Nothing for an absent fill or region.
void FillRegionOf(HDC dc, HRGN region, const Placement& at, const ShapeFillAttributes* fill,
                  const POINT* points = nullptr, int count = 0);

}  // namespace shape_parts
