// Double bracket, double brace, plaque, bracket and brace.
#include "bracket_shapes.h"

#include "composed_shape_parts.h"
#include "geometry_rounding.h"
#include "plane_transform.h"

using geometry::RoundToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// Sizes of 2 or less, negative ones counting as large, draw the straight forms.
bool TooSmallForArcs(int a, int b) {
    return uint32_t(a) <= 2 || uint32_t(b) <= 2;
}

// Half sizes of the box, for coordinates with the origin at its centre, in which the arcs and
// their mirror images are built.
struct Halves {
    LONG w, h;
};
// Rounding comes after halving, so for a width of 5 the range from -w to w spans 4 or 6 units.
Halves HalvesOf(const Placement& at) {
    return {RoundToLong(at.width / 2.0), RoundToLong(at.height / 2.0)};
}

// Both sides of a double bracket or brace: the left side, then the right one mirrored.
void DrawBracketPair(HDC dc, LocalPath& left, const Placement& at, const ShapeFillAttributes* fill,
                     ShapeLineAttributes* line) {
    if (!left.ok())
        return;
    LocalPath both = left;
    // Reversed, the right side starts at the bottom, so both sides join into one outline for the
    // fill. The mirroring is about the local origin and has to come before Place moves the points
    // to the device.
    both.AddMirroredReverse(0, size_t(left.size()), true, false);
    both.Place(at);
    shape_parts::FillFigure(dc, both.data(), both.size(), at, fill);
    // Stroked as two open runs, so the top and bottom joins that close the fill stay without a
    // line.
    shape_parts::StrokeOpen(dc, both.data(), left.size(), at, line);
    shape_parts::StrokeOpen(dc, both.data() + left.size(), both.size() - left.size(), at, line);
}

// The box filled, its left and right edges stroked.
void DrawStraightPair(HDC dc, const Placement& at, const ShapeFillAttributes* fill, ShapeLineAttributes* line) {
    // The box is used as it stands: a flip would map it onto itself and at most swap the two
    // stroked edges.
    const LONG l = at.left, t = at.top, r = at.left + at.width, b = at.top + at.height;
    const POINT box[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    shape_parts::FillFigure(dc, box, 4, at, fill);
    const POINT leftEdge[2] = {{l, t}, {l, b}}, rightEdge[2] = {{r, t}, {r, b}};
    shape_parts::StrokeOpen(dc, leftEdge, 2, at, line);
    shape_parts::StrokeOpen(dc, rightEdge, 2, at, line);
}

// A single bracket or brace: filled as a figure, stroked open.
void DrawOpenSide(HDC dc, LocalPath& path, const Placement& at, const ShapeFillAttributes* fill,
                  ShapeLineAttributes* line) {
    if (!path.ok())
        return;
    path.Place(at);
    shape_parts::FillFigure(dc, path.data(), path.size(), at, fill);
    shape_parts::StrokeOpen(dc, path.data(), path.size(), at, line);
}

// A straight line in device units, mirrored about the centre and stroked, never filled.
void DrawStraightSide(HDC dc, LocalPath& path, const Placement& at, ShapeLineAttributes* line) {
    const POINT centre = at.Centre();
    // These points are already in device units and skip Place, so the flips are applied here.
    // Comparing with 0 first keeps a flag such as 256 from becoming 0 in the BYTE.
    MirrorPointsAbout(path.data(), path.size(), &centre, BYTE(at.flipH != 0), BYTE(at.flipV != 0));
    shape_parts::StrokeOpen(dc, path.data(), path.size(), at, line);
}

// The left side of a double bracket (a quarter arc) or brace (quarter arc and tip arc),
// the lower half its upper half mirrored; the right side mirrors the left.
int DrawPairedSides(HDC dc, LONG cw, LONG ch, bool brace, const Placement& at, const ShapeFillAttributes* fill,
                    ShapeLineAttributes* line) {
    if (TooSmallForArcs(cw, ch)) {
        DrawStraightPair(dc, at, fill, line);
        return 1;
    }
    const Halves half = HalvesOf(at);
    const LONG w2 = cw / 2, h2 = ch / 2;
    LocalPath side;
    if (brace) {
        // The corner arc turns from its top to its left (false, counter-clockwise on the screen),
        // the tip arc from its right to its bottom (true). For a 100 by 80 box with cw 10 and ch
        // 20 the corner goes from (-40, -40) to (-45, -30) and the tip from (-45, -10) to (-50,
        // 0); the line between them is the straight stem.
        side.AddArc(-half.w + w2, -half.h, -half.w + cw + w2, -half.h + ch, {-half.w + cw, -half.h},
                    {-half.w + w2, -half.h + h2}, false);
        side.AddArc(-half.w - w2, -ch, -half.w + w2, 0, {-half.w + w2, -h2}, {-half.w, 0}, true);
    } else {
        // With the same numbers the bracket's corner goes from (-45, -40) to (-50, -30).
        side.AddArc(-half.w, -half.h, -half.w + cw, -half.h + ch, {-half.w + w2, -half.h}, {-half.w, -half.h + h2},
                    false);
    }
    // The mirrored half is added in reverse, so the side runs on from top to bottom in one line.
    side.AddMirroredReverse(0, size_t(side.size()), false, true);
    DrawBracketPair(dc, side, at, fill, line);
    return 1;
}

// ws only chooses between the straight and the curved form. The arcs take their width from the
// box: the stem lies at x = 0, the tip at -half.w and the two ends at half.w.
int DrawBraceWith(HDC dc, int ws, int ch, int tp, bool early, const Placement& at, const ShapeFillAttributes* fill,
                  ShapeLineAttributes* line) {
    if (TooSmallForArcs(ws, ch)) {
        const LONG l = at.left, t = at.top, r = at.left + at.width, cx = at.centreX;
        LocalPath path;
        // Goes out to the tip and back over the same line, so that the whole brace is one unbroken
        // stroke.
        path.Add({{r, t}, {cx, t}, {cx, t + tp}, {l, t + tp}, {cx, t + tp}, {cx, t + at.height}, {r, t + at.height}});
        DrawStraightSide(dc, path, at, line);
        return 1;
    }
    const Halves half = HalvesOf(at);
    const LONG c2 = ch / 2;
    // The tip offset counts from the top, or under flipV from the bottom: with a height of 100 and
    // an offset of 30 the tip lies 30 or 70 below the top of the local box.
    const LONG ty = -half.h + (at.flipV ? at.height - tp : tp);
    LocalPath path;
    path.AddArc(0, -half.h, 2 * half.w, -half.h + ch, {half.w, -half.h}, {0, -half.h + c2}, false);
    path.AddArc(-2 * half.w, ty - ch, 0, ty, {0, ty - c2}, {-half.w, ty}, true);
    // The early form makes the lower tip arc three times as tall: with ch 20 it meets the stem 30
    // below the tip instead of 10.
    if (early)
        path.AddArc(-2 * half.w, ty, 0, ty + 3 * ch, {-half.w, ty}, {0, ty + ch + c2}, true);
    else
        path.AddArc(-2 * half.w, ty, 0, ty + ch, {-half.w, ty}, {0, ty + c2}, true);
    path.AddArc(0, half.h - ch, 2 * half.w, half.h, {0, half.h - c2}, {half.w, half.h}, false);
    DrawOpenSide(dc, path, at, fill, line);
    return 1;
}

}  // namespace

int DrawDoubleBracketShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY,
                           int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line, const ShapeShadowAttributes*,
                           const ShapeThreeDAttributes*) {
    // The unnamed shadow and 3-D arguments have no effect here or in the double brace.
    return DrawPairedSides(dc, cornerWidth, cornerHeight, false,
                           Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line);
}

int DrawDoubleBraceShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY, int left,
                         int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                         ShapeLineAttributes* line, const ShapeShadowAttributes*, const ShapeThreeDAttributes*) {
    return DrawPairedSides(dc, cornerWidth, cornerHeight, true,
                           Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line);
}

int DrawPlaqueShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY, int left,
                    int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                    ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                    const ShapeThreeDAttributes* threeD) {
    const Halves half = HalvesOf(Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV});
    const LONG w2 = cornerWidth / 2, h2 = cornerHeight / 2;
    LocalPath corner;
    // The ellipse is centred on the corner of the box, so the quarter arc cuts into the plaque: a
    // 100 by 80 box with corners of 20 by 20 gets an arc from (-40, -40) to (-50, -30).
    corner.AddArc(-half.w - w2, -half.h - h2, -half.w + w2, -half.h + h2, {-half.w + w2, -half.h},
                  {-half.w, -half.h + h2}, true);
    if (!corner.ok())
        return 1;
    // Top left as built; bottom left, bottom right and top right mirrored so the outline runs on.
    LocalPath path = corner;
    const size_t n = size_t(corner.size());
    path.AddMirroredReverse(0, n, false, true);
    // Negating both coordinates amounts to two mirrorings, which keep the direction, so these
    // points go in unreversed, unlike the corners before and after them.
    for (size_t i = 0; i < n; ++i)
        path.Add(-corner.data()[i].x, -corner.data()[i].y);
    path.AddMirroredReverse(0, n, true, false);
    path.Place(Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV});
    return DrawPolygonShape(dc, path.size(), path.data(), rotation, centreX, centreY, left, top, width, height, flipH,
                            flipV, fill, line, shadow, threeD);
}

int DrawBracketShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY, int left,
                     int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                     ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                     const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    if (TooSmallForArcs(cornerWidth, cornerHeight)) {
        const LONG l = left, t = top, r = left + width, b = top + height;
        LocalPath path;
        path.Add({{r, t}, {l, t}, {l, b}, {r, b}});
        DrawStraightSide(dc, path, at, line);
        return 1;
    }
    const Halves half = HalvesOf(at);
    LocalPath path;
    // The ellipse is twice as wide as the shape, so the quarter arc starts on the right edge and
    // ends on the left one; cornerWidth takes no part in it. A 40 by 80 box with cornerHeight 20
    // gives an arc from (20, -40) to (-20, -30).
    path.AddArc(-half.w, -half.h, 3 * half.w, -half.h + cornerHeight, {half.w, -half.h},
                {-half.w, -half.h + cornerHeight / 2}, false);
    // The vertical back is the line between the end of the upper arc and the start of its mirror
    // image.
    path.AddMirroredReverse(0, size_t(path.size()), false, true);
    DrawOpenSide(dc, path, at, fill, line);
    return 1;
}

int DrawBraceShape(HDC dc, int braceWidth, int arcHeight, int tipOffset, float rotation, int centreX, int centreY,
                   int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                   ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                   const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    // With false the arcs above and below the tip are equally tall; DrawBraceShapeEarly differs in
    // passing true.
    return DrawBraceWith(dc, braceWidth, arcHeight, tipOffset, false,
                         Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line);
}

int DrawBraceShapeEarly(HDC dc, int braceWidth, int arcHeight, int tipOffset, float rotation, int centreX, int centreY,
                        int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                        ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                        const ShapeThreeDAttributes* threeD) {
    (void)shadow;
    (void)threeD;
    return DrawBraceWith(dc, braceWidth, arcHeight, tipOffset, true,
                         Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line);
}
