// Smiley face, donut, no symbol, block arc, heart, sun and moon.
#include "round_basic_shapes.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "arc_flattening.h"
#include "auto_shape_adjustments.h"
#include "composed_shape_parts.h"
#include "figure_outlines.h"
#include "figure_shape_renderers.h"
#include "geometry_rounding.h"
#include "point_list.h"
#include "polyline_offset.h"
#include "shape_shadows.h"

using geometry::RoundToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// Draws round shapes along two paths. Ellipse-based ones hand boxes to fill and outline helpers,
// combining GDI regions where a hole has to be cut. Arc-based ones collect a LocalPath in
// coordinates measured from the shape's centre, which DrawOutline places on the device and passes
// to DrawPolygonShape with the shadow and 3-D settings. The sun mixes an ellipse with eight
// separate triangles. The functions return 1 even when they draw nothing.
constexpr int kBlockArcType = 20;
constexpr int kSunType = 23;
constexpr int kEyeLevel = -1;
constexpr double kSolidStep = 0.06;
constexpr double kPi = 3.14159265358979323846;
constexpr double kOuterThird = 0.3333;
constexpr int kBarAngleRising = 45;
constexpr int kClockwise = 1;

LONG R(double v) {
    return RoundToLong(v);
}

// Step handed to AddArc, the same for every arc of one outline: 0.06 with 3-D on, otherwise 0.
double StepFor(const ShapeThreeDAttributes* threeD) {
    return shape_parts::ThreeDOn(threeD) ? kSolidStep : 0;
}

// Orders the edges, since a flip can leave left beyond right: {50, 10, 20, 40} becomes {20, 10,
// 50, 40}.
RECT Normalised(RECT r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

void StrokeEllipse(HDC dc, RECT box, const Placement& at, ShapeLineAttributes* line) {
    if (!shape_parts::LineOn(line))
        return;
    const RECT r = Normalised(box);
    // Rotation is about the shape's centre, not the ellipse's own, so an eye turns with the face
    // it sits in.
    const POINT centre = at.Centre();
    DrawOutlineEllipse(dc, r.left, r.top, r.right, r.bottom, line, at.rotation, &centre);
}

// The chord figure's outline of the ellipse between two points.
void StrokeChord(HDC dc, RECT box, POINT from, POINT to, const Placement& at, ShapeLineAttributes* line) {
    if (!shape_parts::LineOn(line))
        return;
    const POINT centre = at.Centre();
    DrawOutlineArcKind225(dc, box.left, box.top, box.right, box.bottom, from.x, from.y, to.x, to.y, line, at.rotation,
                          &centre);
}

// Moves the path's points in place, so a path can go through here only once. A path that is not ok
// is dropped here, so callers need not test each AddArc.
int DrawOutline(HDC dc, LocalPath& path, const Placement& at, const ShapeFillAttributes* fill,
                ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    if (!path.ok())
        return 1;
    path.Place(at);
    return DrawPolygonShape(dc, path.size(), path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top,
                            at.width, at.height, at.flipH, at.flipV, fill, line, shadow, threeD);
}

// Both points where the line meets the inner ellipse; false when it meets it in fewer.
bool ChordPoints(RECT inner, const POINT* segment, POINT out[2]) {
    // The segment is tested for null before its two points are read. A tangent or a miss cannot
    // bound a cap.
    return segment &&
           IntersectLineEllipse(inner.left, inner.top, inner.right, inner.bottom, &segment[0], &segment[1], out) == 2;
}

}  // namespace

// Paints face, then eyes, then outlines, as later parts cover earlier ones. The mouth exists only
// as a stroke, so without a line there is none.
int DrawSmileyFaceShape(HDC dc, RECT face, RECT firstEye, RECT secondEye, RECT mouthBox, POINT firstMouthPoint,
                        POINT secondMouthPoint, float rotation, int centreX, int centreY, int left, int top, int width,
                        int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    // Fetched from a table of painters and possibly unset; the fills are then skipped and the
    // outlines still drawn.
    const auto fillEllipse = GetShapeFigurePainters().fillEllipse;
    if (shape_parts::FillOn(fill) && fillEllipse) {
        const POINT centre = at.Centre();
        fillEllipse(dc, face.left, face.top, face.right, face.bottom, left, top, width, height, fill, rotation,
                    &centre, flipH, flipV);
        ShapeFillAttributes shaded;
        MakeShadedFill(&shaded, fill, kEyeLevel);
        for (const RECT& eye : {firstEye, secondEye})
            fillEllipse(dc, eye.left, eye.top, eye.right, eye.bottom, left, top, width, height, &shaded, rotation,
                        &centre, flipH, flipV);
    }
    if (!shape_parts::LineOn(line))
        return 1;
    StrokeEllipse(dc, face, at, line);
    StrokeEllipse(dc, firstEye, at, line);
    StrokeEllipse(dc, secondEye, at, line);
    // An all-zero box is the sign for a flat mouth, drawn as a straight line between the two mouth
    // points.
    if (mouthBox.left || mouthBox.top || mouthBox.right || mouthBox.bottom) {
        // A box turned upside down by a flip keeps its order: the arc turns the other way
        // and stays the short one between the corners.
        const POINT centre = at.Centre();
        // The second point is passed before the first to go with kClockwise. Order and direction
        // belong together: changing one alone would trace the rest of the ellipse.
        DrawOutlineArc(dc, mouthBox.left, mouthBox.top, mouthBox.right, mouthBox.bottom, secondMouthPoint.x,
                       secondMouthPoint.y,
                       firstMouthPoint.x, firstMouthPoint.y, line, at.rotation, &centre, kClockwise);
    } else {
        const POINT straight[2] = {firstMouthPoint, secondMouthPoint};
        shape_parts::StrokeOpen(dc, straight, 2, at, line);
    }
    return 1;
}

int DrawDonutShape(HDC dc, RECT outerBox, RECT innerBox, float rotation, int centreX, int centreY, int left, int top,
                   int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                   ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                   const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    if (shape_parts::FillOn(fill)) {
        // The outer ellipse's region less the inner one's, filled as one.
        HRGN ring = shape_parts::EllipseRegion(outerBox, at);
        // CombineRgn may write into one of its sources, so the ring is cut in place. Without a
        // hole region the whole outer ellipse is filled.
        if (HRGN hole = shape_parts::EllipseRegion(innerBox, at)) {
            if (ring)
                CombineRgn(ring, ring, hole, RGN_DIFF);
            DeleteObject(hole);
        }
        shape_parts::FillRegionOf(dc, ring, at, fill);
        if (ring)
            DeleteObject(ring);
    }
    StrokeEllipse(dc, innerBox, at, line);
    StrokeEllipse(dc, outerBox, at, line);
    return 1;
}

int DrawNoSymbolShape(HDC dc, RECT outerBox, RECT innerBox, float barAngle, float rotation, int centreX, int centreY,
                      int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                      ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                      const ShapeThreeDAttributes* threeD, float firstAdjustment) {
    (void)shadow;
    if (shape_parts::ThreeDOn(threeD))
        return 1;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    const RECT o = outerBox;
    if (firstAdjustment > kOuterThird) {
        if (shape_parts::FillOn(fill)) {
            HRGN disc = shape_parts::EllipseRegion(o, at);
            shape_parts::FillRegionOf(dc, disc, at, fill);
            if (disc)
                DeleteObject(disc);
        }
        StrokeEllipse(dc, o, at, line);
        const LONG W = o.right - o.left, H = o.bottom - o.top;
        // The factor sits just above a third so that truncation keeps exact thirds: W = 300 gives
        // 100.002 and so 100, where 0.33333 would give 99.
        const LONG tw3 = LONG(std::trunc(0.33334 * W)), th3 = LONG(std::trunc(0.33334 * H));
        StrokeEllipse(dc, {o.left + tw3, o.top + th3, o.left + 2 * tw3, o.top + 2 * th3}, at, line);
        return 1;
    }
    const int64_t W = int64_t(o.right) - o.left, H = int64_t(o.bottom) - o.top;
    // A single flip mirrors the bar, so it runs from top right to bottom left; two flips cancel
    // out and leave it running from top left to bottom right.
    const bool oneFlip = (flipH != 0) != (flipV != 0);
    const POINT from = oneFlip ? POINT{o.right, o.top} : POINT{o.left, o.top};
    const POINT to = oneFlip ? POINT{o.left, o.bottom} : POINT{o.right, o.bottom};
    const double innerW = double(innerBox.right) - innerBox.left, innerH = double(innerBox.bottom) - innerBox.top;
    // The bar is as thick as the ring on the shorter axis: an outer box of 200 by 100 with an
    // inner height of 60 gives 20, with edges 10 to each side of the diagonal.
    const LONG bar = W > H ? R((double(H) - innerH) / 2) : R((double(W) - innerW) / 2);
    geometry::PointBuffer first(OffsetSegment(&from, &to, -bar / 2.0f));
    geometry::PointBuffer second(OffsetSegment(&from, &to, bar / 2.0f));
    POINT A[2], B[2];
    // A bar as wide as the inner ellipse leaves no chord to cut along: no figure then.
    if (!ChordPoints(innerBox, first.get(), A) || !ChordPoints(innerBox, second.get(), B))
        return 1;
    // The order of a chord's ends decides which side the cap lies on. Both bar edges run the same
    // way but their caps face apart, so the second cap takes its ends in the opposite order, and a
    // 45 degree bar swaps both.
    const bool rising = std::lround(barAngle) == kBarAngleRising;
    const POINT cap1From = rising ? A[0] : A[1], cap1To = rising ? A[1] : A[0];
    const POINT cap2From = rising ? B[1] : B[0], cap2To = rising ? B[0] : B[1];
    if (shape_parts::FillOn(fill)) {
        // The outer ellipse's region less both caps: the ring and the bar, filled as one.
        HRGN shape = shape_parts::EllipseRegion(o, at);
        for (const auto& [capFrom, capTo] : {std::pair{cap1From, cap1To}, std::pair{cap2From, cap2To}}) {
            // A cap region that cannot be made is skipped, leaving that side filled; one that was
            // made is deleted once subtracted.
            if (HRGN cap = shape_parts::ChordRegion(innerBox, capFrom, capTo, at)) {
                if (shape)
                    CombineRgn(shape, shape, cap, RGN_DIFF);
                DeleteObject(cap);
            }
        }
        shape_parts::FillRegionOf(dc, shape, at, fill);
        if (shape)
            DeleteObject(shape);
    }
    StrokeEllipse(dc, o, at, line);
    StrokeChord(dc, innerBox, cap1From, cap1To, at, line);
    StrokeChord(dc, innerBox, cap2From, cap2To, at, line);
    return 1;
}

// Traces the inner arc one way and the outer arc back. The first adjustment is an angle in
// degrees, the second the inner half-axis as a fraction of the full width and height, so 0.5 would
// reach the outer ellipse.
int DrawBlockArcShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY, int left,
                      int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                      ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                      const ShapeThreeDAttributes* threeD) {
    const ShapeAdjustments a(kBlockArcType, adjustCount, adjust);
    const double turn = (360.0 - a[0]) * kPi / 180.0;
    const double c = std::cos(turn), s = std::sin(turn), t = a[1];
    const LONG tw = R(t * width), th = R(t * height), hw = width / 2, hh = height / 2;
    const double step = StepFor(threeD);
    const bool wholeTurn = a[0] < -90;
    LocalPath path;
    // Each arc's ends mirror each other across the vertical axis. At 180 degrees c is -1 and s is
    // 0, so the inner arc runs from (-tw, 0) to (tw, 0) and the outer one from (hw, 0) back to
    // (-hw, 0).
    const POINT innerFrom{R(tw * c), R(th * s)}, innerTo{-R(tw * c), R(th * s)};
    const POINT outerFrom{-R(hw * c), R(hh * s)}, outerTo{R(hw * c), R(hh * s)};
    // When an end's x rounds to 0 both ends coincide, which could mean no arc or a full one; an
    // angle below -90 picks the full one. Each arc is tested by itself, because the smaller one
    // can round to 0 where the larger does not.
    path.AddArc(-tw, -th, tw, th, innerFrom, innerTo, true, step, wholeTurn && innerFrom.x == 0);
    path.AddArc(-hw, -hh, hw, hh, outerFrom, outerTo, false, step, wholeTurn && outerFrom.x == 0);
    return DrawOutline(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                       line, shadow, threeD);
}

// Goes from the notch over the left lobe to the left flank, straight to the bottom tip, then from
// the right flank over the right lobe back to the notch.
int DrawHeartShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                   int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const double w = width, h = height;
    const double step = StepFor(threeD);
    const POINT notch{0, R(-0.3971 * h)};
    LocalPath path;
    // The far edges are twice the lobe's rounded centre less the near edge, which keeps that
    // centre exact. For w = 1000 the box runs from -493 to -440 + 493 = 53, a little past the
    // middle.
    path.AddArc(R(-0.4929 * w), R(-h / 2), 2 * R(-0.22 * w) - R(-0.4929 * w), 2 * R(-0.2514 * h) - R(-h / 2), notch,
                {R(-0.45 * w), R(-0.1171 * h)}, false, step);
    path.Add(0, R(h / 2));
    path.AddArc(2 * R(0.22 * w) - R(0.4929 * w), R(-h / 2), R(0.4929 * w), 2 * R(-0.2514 * h) - R(-h / 2),
                {R(0.45 * w), R(-0.1171 * h)}, notch, false, step);
    return DrawOutline(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                       line, shadow, threeD);
}

int DrawSunShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY, int left,
                 int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                 ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    // With 3-D on nothing of the sun is drawn.
    if (shape_parts::ThreeDOn(threeD))
        return 1;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    // Half-axis of the disc as a fraction of the shape, so a larger adjustment makes a smaller
    // disc. At 0.25 the top ray's base lies at -0.2986 of the height, clear of the disc's edge at
    // -0.25.
    const double k = 0.5 - ShapeAdjustments(kSunType, adjustCount, adjust)[0];
    const double w = width, h = height;
    LocalPath disc;
    disc.Add({{R(-k * w), R(-k * h)}, {R(k * w), R(k * h)}});
    disc.Place(at);
    shape_parts::DrawEllipseFigure(dc, {disc.data()[0].x, disc.data()[0].y, disc.data()[1].x, disc.data()[1].y}, at,
                                   fill, line, nullptr, nullptr);
    // The top ray and the top-left ray, as fractions of the width and height; the others
    // are these turned by quarter turns anticlockwise.
    struct Corner {
        double fx, fy;
    };
    const Corner straight[3] = {{0, -0.5}, {-0.2857 * k, -1.1943 * k}, {0.2857 * k, -1.1943 * k}};
    const Corner diagonal[3] = {{-0.3528, -0.3528}, {-1.0457 * k, -0.64 * k}, {-0.64 * k, -1.0457 * k}};
    for (int quarter = 0; quarter < 4; ++quarter) {
        for (const Corner* ray : {straight, diagonal}) {
            LocalPath triangle;
            for (int i = 0; i < 3; ++i) {
                Corner c = ray[i];
                // Takes the top tip (0, -0.5) to the left tip (-0.5, 0). Turning comes before
                // scaling, so in a 400 by 200 shape the tips reach -100 at the top and -200 at the
                // left.
                for (int q = 0; q < quarter; ++q)
                    c = {c.fy, -c.fx};
                triangle.Add(R(c.fx * w), R(c.fy * h));
            }
            triangle.Place(at);
            DrawPolygonShape(dc, 3, triangle.data(), rotation, centreX, centreY, left, top, width, height, flipH, flipV,
                             fill, line, nullptr, nullptr);
        }
    }
    return 1;
}

int DrawMoonShape(HDC dc, int innerInset, float rotation, int centreX, int centreY, int left, int top, int width,
                  int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const LONG hw = R(width / 2.0), hh = R(height / 2.0), d = innerInset;
    const double step = StepFor(threeD);
    LocalPath path;
    // The box is twice the shape's width and centred on its right edge. For hw = 100 it runs from
    // -100 to 300, and the arc joins the two right corners by way of the left edge.
    path.AddArc(-hw, -hh, 3 * hw, hh, {hw, -hh}, {hw, hh}, false, step);
    // Same centre with each side moved in by d, walked back from the lower horn to the upper. The
    // crescent is d thick at its middle.
    path.AddArc(-hw + d, -hh, 3 * hw - d, hh, {hw, hh}, {hw, -hh}, true, step);
    return DrawOutline(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                       line, shadow, threeD);
}
