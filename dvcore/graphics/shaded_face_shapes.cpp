// Can, cube, bevel and folded corner.
#include "shaded_face_shapes.h"

#include <algorithm>

#include "auto_shape_adjustments.h"
#include "bezier_flattening.h"
#include "composed_shape_parts.h"
#include "geometry_rounding.h"
#include "point_list.h"
#include "shape_shadows.h"

using geometry::RoundToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// Draws shapes whose faces share one fill at different shade levels. Each shape lists its corners
// from the centre, moves them onto the device with a Placement and works from back to front:
// shadow where it has one, plain fill, shaded faces, outlines. Points must be placed before they
// are painted. The folded corner has two forms that differ in how the adjustment measures the cut.
// The functions return 1 even when a curve fails and nothing is drawn.
constexpr int kCanType = 13;
constexpr int kFoldedCornerType = 16;
constexpr int kLit = 3, kBrightest = 5, kShaded = -3, kDarkest = -5;
constexpr int kCurveSteps = 16;

LONG RoundL(double v) {
    return RoundToLong(v);
}

bool AddCurveThrough(LocalPath& path, std::initializer_list<POINT> knots) {
    const std::vector<POINT> list(knots);
    int n = 0;
    geometry::PointBuffer curve(FlattenCurveThroughPoints(list.data(), int(list.size()), &n, kCurveSteps));
    if (!curve || n <= 0)
        return false;
    path.AddList(curve.get(), n);
    return true;
}

// The fold: from the bottom cut point to the flap's tip, then the curve through the tip
// (taken four times) to the right cut point.
bool AddFold(LocalPath& fold, POINT bottomCut, POINT tip, POINT rightCut) {
    // Added as a plain point, so the first edge of the flap is straight.
    fold.Add(bottomCut.x, bottomCut.y);
    return AddCurveThrough(fold, {tip, tip, tip, tip, rightCut});
}

// Moves both paths in place, so they must arrive unplaced. The body is filled first because the
// flap lies over it. The flap's outline stays open: its missing side is the cut, which the body's
// closed outline already draws.
void DrawFoldedCorner(HDC dc, LocalPath& body, LocalPath& fold, const Placement& at, const ShapeFillAttributes* fill,
                      ShapeLineAttributes* line) {
    body.Place(at);
    fold.Place(at);
    shape_parts::FillFigure(dc, body.data(), body.size(), at, fill);
    shape_parts::FillShaded(dc, fold.data(), fold.size(), at, fill, kShaded);
    shape_parts::StrokeClosed(dc, body.data(), body.size(), at, line);
    shape_parts::StrokeOpen(dc, fold.data(), fold.size(), at, line);
}

}  // namespace

int DrawCanShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY, int left,
                 int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                 ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    (void)threeD;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    // Height of the lid as a fraction of the shape. For h = 200 and a = 0.25 the lid spans -100 to
    // -50, the sides run from -75 to 75 and the bottom arc's box spans 50 to 100.
    const double a = ShapeAdjustments(kCanType, adjustCount, adjust)[0];
    const double w = width, h = height;
    LocalPath lid, body;
    if (!lid.AddEllipse(RoundL(-w / 2), RoundL(-h / 2), RoundL(w / 2), RoundL(-h / 2 + a * h)))
        return 1;
    // The body starts at the lid's left end, goes down, along the bottom arc and up to the lid's
    // right end. Its fill closes straight across the lid's middle, which the lid then covers.
    body.Add(RoundL(-w / 2), RoundL(-h / 2 + a * h / 2));
    if (!body.AddArc(RoundL(-w / 2), RoundL(h / 2 - a * h), RoundL(w / 2), RoundL(h / 2), {RoundL(-w / 2), RoundL(h / 2 - a * h / 2)},
                     {RoundL(w / 2), RoundL(h / 2 - a * h / 2)}, false))
        return 1;
    body.Add(RoundL(w / 2), RoundL(-h / 2 + a * h / 2));
    lid.Place(at);
    body.Place(at);
    // The body alone is flat on top, so the lid's upper half is joined on to round the shadow off.
    if (shape_parts::PlainShadowOn(shadow)) {
        // The upper half of the top (the ellipse runs clockwise from its right end), then the body.
        std::vector<POINT> silhouette(lid.points().begin() + lid.size() / 2, lid.points().end());
        silhouette.insert(silhouette.end(), body.points().begin(), body.points().end());
        const POINT centre = at.Centre();
        DrawPolygonShadow(dc, silhouette.data(), int(silhouette.size()), left, at.top, width, height, fill, line,
                          shadow, rotation, &centre);
    }
    shape_parts::FillFigure(dc, body.data(), body.size(), at, fill);
    shape_parts::FillShaded(dc, lid.data(), lid.size(), at, fill, kLit);
    shape_parts::StrokeClosed(dc, lid.data(), lid.size(), at, line);
    // Stroked open, or a line would run straight across the lid.
    shape_parts::StrokeOpen(dc, body.data(), body.size(), at, line);
    return 1;
}

// The four unnamed numbers are not used; the depths alone set how far the back is offset from the
// front.
int DrawCubeShape(HDC dc, int, int, int, int, int depthX, int depthY, float rotation, int centreX, int centreY,
                  int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                  ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    const double w = width, h = height, dx = depthX, dy = depthY;
    LocalPath p;
    // Points 0 to 5 go round the outside and point 6 is the inner corner where the three visible
    // faces meet. For a 100 by 100 shape with depths of 20, the front face spans -50 to 30 across
    // and -30 to 50 down.
    p.Add({{RoundL(dx - w / 2), RoundL(-h / 2)},
           {RoundL(-w / 2), RoundL(dy - h / 2)},
           {RoundL(-w / 2), RoundL(h / 2)},
           {RoundL(w / 2 - dx), RoundL(h / 2)},
           {RoundL(w / 2), RoundL(h / 2 - dy)},
           {RoundL(w / 2), RoundL(-h / 2)},
           {RoundL(w / 2 - dx), RoundL(dy - h / 2)}});
    p.Place(at);
    const POINT* P = p.data();
    const POINT front[4] = {P[1], P[2], P[3], P[6]}, topFace[4] = {P[0], P[1], P[6], P[5]},
                side[4] = {P[3], P[4], P[5], P[6]};
    if (shape_parts::FillOn(fill)) {
        shape_parts::FillFigure(dc, front, 4, at, fill);
        shape_parts::FillShaded(dc, topFace, 4, at, fill, kLit);
        shape_parts::FillShaded(dc, side, 4, at, fill, kShaded);
    }
    const POINT ridge[3] = {P[1], P[6], P[5]}, edge[2] = {P[6], P[3]};
    // The first six points give the silhouette; the two open strokes add the three inner edges, so
    // no edge is drawn twice.
    shape_parts::StrokeClosed(dc, P, 6, at, line);
    shape_parts::StrokeOpen(dc, ridge, 3, at, line);
    shape_parts::StrokeOpen(dc, edge, 2, at, line);
    return 1;
}

int DrawBevelShape(HDC dc, int bevelWidth, float rotation, int centreX, int centreY, int left, int top, int width,
                   int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD,
                   const SIZE* referenceSize) {
    (void)threeD;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    const double w = width, h = height;
    double insetX = bevelWidth, insetY = bevelWidth;
    // Scales the bevel with the shape: a width of 10 for a 100 by 100 reference becomes 20 across
    // and 5 down in a shape of 200 by 50. A reference with a zero side is ignored, as it would
    // divide by zero.
    if (referenceSize && referenceSize->cx != 0 && referenceSize->cy != 0) {
        insetX = double(bevelWidth) * w / referenceSize->cx;
        insetY = double(bevelWidth) * h / referenceSize->cy;
    }
    // A bevel wider than half the shape meets at the centre.
    const LONG il = std::min<LONG>(RoundL(-w / 2 + insetX), 0), it = std::min<LONG>(RoundL(-h / 2 + insetY), 0);
    // For w = 100 and an inset of 60 the left side would land at 10 and the right at -10; both are
    // held at 0, so the inner rectangle does not turn inside out.
    const LONG ir = std::max<LONG>(RoundL(w / 2 - insetX), 0), ib = std::max<LONG>(RoundL(h / 2 - insetY), 0);
    LocalPath p;
    p.Add({{RoundL(-w / 2), RoundL(-h / 2)}, {RoundL(-w / 2), RoundL(h / 2)}, {RoundL(w / 2), RoundL(h / 2)}, {RoundL(w / 2), RoundL(-h / 2)}});
    // Same corner order as the outer rectangle, so O[k] and I[k] are the two ends of one mitre
    // line.
    p.Add({{il, it}, {il, ib}, {ir, ib}, {ir, it}});
    p.Place(at);
    const POINT* O = p.data();
    const POINT* I = p.data() + 4;
    if (shape_parts::PlainShadowOn(shadow)) {
        // The box is left unturned, since the rotation is passed on separately.
        const POINT box[4] = {{left, top}, {left + width, top}, {left + width, top + height}, {left, top + height}};
        const POINT centre = at.Centre();
        DrawPolygonShadow(dc, box, 4, left, top, width, height, fill, line, shadow, rotation, &centre);
    }
    if (shape_parts::FillOn(fill)) {
        shape_parts::FillFigure(dc, O, 4, at, fill);
        // Faces by their outer corners: left, bottom, right and top before any flip. The plain
        // fill under them stays visible in the inner rectangle.
        const struct {
            int a, b, level;
        } faces[4] = {{0, 1, kBrightest}, {1, 2, kShaded}, {2, 3, kDarkest}, {3, 0, kLit}};
        for (const auto& f : faces) {
            const POINT face[4] = {O[f.a], O[f.b], I[f.b], I[f.a]};
            shape_parts::FillShaded(dc, face, 4, at, fill, f.level);
        }
    }
    shape_parts::StrokeClosed(dc, O, 4, at, line);
    shape_parts::StrokeClosed(dc, I, 4, at, line);
    for (int k = 0; k < 4; ++k) {
        const POINT segment[2] = {O[k], I[k]};
        shape_parts::StrokeOpen(dc, segment, 2, at, line);
    }
    return 1;
}

int DrawFoldedCornerShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                          int left, int top, int width, int height, int flipH, int flipV,
                          const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    const double w = width, h = height;
    // This form measures the fold from the corner; without a stored value it is the fold
    // the early form's default leaves.
    const double a0 = adjust && adjustCount > 0 ? adjust[0] : 1.0 - AutoShapeDefaultAdjustment(kFoldedCornerType, 0);
    // The fold is equal on both axes and taken from the shorter side. For 400 by 200 and a0 =
    // 0.125, g is 25: the cut runs from (175, 100) to (200, 75) and the tip lies at (180, 80).
    const double g = a0 * std::min(w, h);
    const POINT F{RoundL(w / 2 - 0.8 * g), RoundL(h / 2 - 0.8 * g)};
    LocalPath body, fold;
    body.Add({{RoundL(-w / 2), RoundL(-h / 2)},
              {RoundL(-w / 2), RoundL(h / 2)},
              {RoundL(w / 2 - g), RoundL(h / 2)},
              {RoundL(w / 2), RoundL(h / 2 - g)},
              {RoundL(w / 2), RoundL(-h / 2)}});
    // Nothing has been painted yet, so a failed curve leaves no half-drawn shape.
    if (!AddFold(fold, {RoundL(w / 2 - g), RoundL(h / 2)}, F, {RoundL(w / 2), RoundL(h / 2 - g)}))
        return 1;
    DrawFoldedCorner(dc, body, fold, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV},
                     fill, line);
    return 1;
}

int DrawFoldedCornerShapeEarly(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                               int left, int top, int width, int height, int flipH, int flipV,
                               const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    const double w = width, h = height;
    // Here the adjustment is the part kept, not the part folded. For 400 by 200 and 0.875, gx is
    // 50 and gy 25: the cut runs from (150, 100) to (200, 75), with the tip at (160, 80).
    const double a = ShapeAdjustments(kFoldedCornerType, adjustCount, adjust)[0];
    // The cut is measured from the top left, on each axis.
    const double gx = (1 - a) * w, gy = (1 - a) * h;
    LocalPath body, fold;
    body.Add({{RoundL(-w / 2), RoundL(-h / 2)},
              {RoundL(-w / 2), RoundL(h / 2)},
              {RoundL(-w / 2 + a * w), RoundL(h / 2)},
              {RoundL(w / 2), RoundL(-h / 2 + a * h)},
              {RoundL(w / 2), RoundL(-h / 2)}});
    // The flap of the newer form, per axis: its tip 0.8 of the fold in from the corner. The
    // early curve's own points cross the cut between their second and third, which splits
    // the flap into a spike over the note and a sliver in the cut-away corner.
    if (!AddFold(fold, {RoundL(-w / 2 + a * w), RoundL(h / 2)}, {RoundL(w / 2 - 0.8 * gx), RoundL(h / 2 - 0.8 * gy)},
                 {RoundL(w / 2), RoundL(-h / 2 + a * h)}))
        return 1;
    DrawFoldedCorner(dc, body, fold, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV},
                     fill, line);
    return 1;
}
