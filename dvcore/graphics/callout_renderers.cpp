// Line, borderless and extra callouts and their rounded box, for both line records.
#include "callout_renderers.h"

#include <cstdint>
#include <vector>

#include "composed_shape_parts.h"
#include "figure_outlines.h"
#include "figure_shape_renderers.h"
#include "geometry_rounding.h"
#include "shape_shadows.h"

using geometry::ClampToLong;
using geometry::TruncateToLong;

namespace {

// The entries each line record draws with.
int Rectangle(HDC dc, int l, int t, int r, int b, float rotation, int cx, int cy, int left, int top, int width,
              int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
              const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // The helpers up to LineOn come in pairs that differ in the type of the line record. Overload
    // resolution picks the right one at compile time, so the templates below can use one name for
    // both records. A template that needs another drawing entry needs both overloads here.
    return DrawRectangleShape(dc, l, t, r, b, rotation, cx, cy, left, top, width, height, flipH, flipV, fill, line,
                              shadow, threeD);
}
int Rectangle(HDC dc, int l, int t, int r, int b, float rotation, int cx, int cy, int left, int top, int width,
              int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
              const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return DrawRectangleShapeEx(dc, l, t, r, b, rotation, cx, cy, left, top, width, height, flipH, flipV, fill, line,
                                shadow, threeD);
}
// Takes no fill, because a leader is drawn as a line and encloses no area. The points pass through
// untouched, with count telling how many belong to this one polyline.
int Polyline(HDC dc, int count, const POINT* points, float rotation, int cx, int cy, int left, int top, int width,
             int height, int flipH, int flipV, ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
             const ShapeThreeDAttributes* threeD) {
    return DrawLineShape(dc, count, points, rotation, cx, cy, left, top, width, height, flipH, flipV, line, shadow,
                         threeD);
}
int Polyline(HDC dc, int count, const POINT* points, float rotation, int cx, int cy, int left, int top, int width,
             int height, int flipH, int flipV, ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
             const ShapeThreeDAttributes* threeD) {
    return DrawLineShapeEx(dc, count, points, rotation, cx, cy, left, top, width, height, flipH, flipV, line, shadow,
                           threeD);
}
// Both shadow overloads take the line record as const, unlike the outline ones, and have no flip
// parameters, so a flipped shape reaches the shadow painter without its flips.
int PlainShadow(HDC dc, int l, int t, int r, int b, int cw, int ch, int left, int top, int width, int height,
                const ShapeFillAttributes* fill, const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                float rotation, const POINT* centre) {
    return DrawRoundedRectPlainShadow(dc, l, t, r, b, cw, ch, left, top, width, height, fill, line, shadow, rotation,
                                      centre);
}
int PlainShadow(HDC dc, int l, int t, int r, int b, int cw, int ch, int left, int top, int width, int height,
                const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) {
    return DrawRoundedRectPlainShadowEx(dc, l, t, r, b, cw, ch, left, top, width, height, fill, line, shadow,
                                        rotation, centre);
}
int RoundedOutline(HDC dc, int l, int t, int r, int b, int cw, int ch, ShapeLineAttributes* line, float rotation,
                   const POINT* centre) {
    return DrawOutlineRoundedRect(dc, l, t, r, b, cw, ch, line, rotation, centre);
}
int RoundedOutline(HDC dc, int l, int t, int r, int b, int cw, int ch, ShapeLineAttributesEx* line, float rotation,
                   const POINT* centre) {
    return DrawOutlineRoundedRectEx(dc, l, t, r, b, cw, ch, line, rotation, centre);
}

// A line counts as off only when the dash style and the pattern type are both kLineNone; either
// one being set is enough to draw the outline. A null record is also off, which lets RoundedBox
// skip its outline without a separate null test.
template <typename Line>
bool LineOn(const Line* line) {
    return line && !(line->dashStyle == kLineNone && line->patternType == kLineNone);
}

// Everything a callout renderer passes on unchanged.
template <typename Line>
struct Callout {
    // The members are filled by position from PD_CALLOUT_ARGS, so their order must match that
    // list. Neighbouring ints such as centreX and centreY could be swapped without any compile
    // error.
    HDC dc;
    // The points, the counts and the attribute records are borrowed from the caller and must
    // outlive the call; the struct frees nothing.
    const POINT* points;
    const int* counts;
    int polylines;
    float rotation;
    int centreX, centreY, left, top, width, height, flipH, flipV;
    const ShapeFillAttributes* fill;
    // Not const, because the line drawing entries take a mutable record.
    Line* line;
    const ShapeShadowAttributes* shadow;
    const ShapeThreeDAttributes* threeD;

    // The sum is formed in 64 bits before ClampToLong gets it. With left 2,147,483,000 and width
    // 1,000 it is 2,147,484,000, which an int cannot hold, and a plain int addition would be
    // undefined.
    int Right() const { return ClampToLong(int64_t(left) + width); }
    int Bottom() const { return ClampToLong(int64_t(top) + height); }
    // Gives the number of points the leader array must hold, and counts just the entries
    // DrawLeader walks over: counts {3, 0, 2} give 5. Zero and negative entries add nothing, and
    // null counts give 0. ExtraCallout sizes its moved copy by this, so the two loops must keep
    // the same skipping rule.
    size_t PointCount() const {
        size_t total = 0;
        for (int i = 0; counts && i < polylines; ++i)
            total += counts[i] > 0 ? size_t(counts[i]) : 0;
        return total;
    }
};

// Every polyline in turn, each with the line record's arrowheads.
template <typename Line>
void DrawLeader(const Callout<Line>& c, const POINT* points, Line* line) {
    if (!points || !c.counts)
        return;
    // Index of the current polyline's first point. For counts {3, 0, 2} the two polylines drawn
    // start at 0 and 3.
    size_t at = 0;
    for (int i = 0; i < c.polylines; ++i) {
        const int n = c.counts[i];
        // A skipped entry leaves the offset alone, as it owns no points in the array. It must not
        // end the loop either, since later polylines may still have points.
        if (n <= 0)
            continue;
        // The line record is a parameter and not taken from c, so that ExtraCallout can pass its
        // recoloured copy. The result is dropped, so one polyline that fails does not stop the
        // next.
        Polyline(c.dc, n, points + at, c.rotation, c.centreX, c.centreY, c.left, c.top, c.width, c.height, c.flipH,
                 c.flipV, line, c.shadow, c.threeD);
        at += size_t(n);
    }
}

// The rectangle and the shape frame are the same area here, so left and top are passed twice:
// first as the rectangle's corner, then as the frame. The one call receives the fill, line, shadow
// and 3-D records together.
template <typename Line>
void DrawBoxWithBorder(const Callout<Line>& c) {
    Rectangle(c.dc, c.left, c.top, c.Right(), c.Bottom(), c.rotation, c.centreX, c.centreY, c.left, c.top, c.width,
              c.height, c.flipH, c.flipV, c.fill, c.line, c.shadow, c.threeD);
}

// The box goes first so that the leader lies on top wherever the two overlap. The result is 1
// whatever the drawing calls return.
template <typename Line>
int LineCallout(const Callout<Line>& c) {
    DrawBoxWithBorder(c);
    DrawLeader(c, c.points, c.line);
    return 1;
}

// The line record reaches only the leader. The box goes through FillFigure as a plain four-point
// figure, so its border cannot appear even when the leader's line is on. The leader still receives
// the shadow and 3-D records.
template <typename Line>
int BorderlessCallout(const Callout<Line>& c) {
    // The corners run round the edge: top left, bottom left, bottom right, top right. Swapping two
    // neighbours would make the outline cross itself and fill two triangles instead of the
    // rectangle.
    const POINT corners[4] = {{c.left, c.top}, {c.left, c.Bottom()}, {c.Right(), c.Bottom()}, {c.Right(), c.top}};
    shape_parts::FillFigure(c.dc, corners, 4,
                            {c.rotation, c.centreX, c.centreY, c.left, c.top, c.width, c.height, c.flipH, c.flipV},
                            c.fill);
    DrawLeader(c, c.points, c.line);
    return 1;
}

// The leader's shadow is a copy of it moved by the shadow offsets (each coordinate
// truncated) in the shadow colour, drawn whatever the shadow type; then the box, then the
// leader itself.
template <typename Line, typename Box>
int ExtraCallout(const Callout<Line>& c, Box drawBox) {
    // A null shadow record gives zero offsets, so the condition below fails and the shadow colour
    // is never read through a null pointer.
    const float dx = c.shadow ? c.shadow->shadowOffsetX : 0.0f;
    const float dy = c.shadow ? c.shadow->shadowOffsetY : 0.0f;
    if ((dx != 0 || dy != 0) && c.line && c.points) {
        // Only the copy gets the shadow colour. The caller's record must keep its own, because the
        // box and the real leader are drawn with it afterwards.
        Line copy = *c.line;
        copy.lineColor = c.shadow->shadowColor;
        // The points are copied because the caller's array is const and is drawn again, unmoved,
        // at the end. Null counts give an empty vector, and DrawLeader then returns before using
        // its data pointer.
        std::vector<POINT> moved(c.points, c.points + c.PointCount());
        for (POINT& p : moved) {
            // An axis with no offset keeps its coordinate as it is. On the other, the offset is
            // added in double before the truncation: x 100 with offset 2.7 gives 102, and x -10
            // gives -7.
            if (dx != 0)
                p.x = TruncateToLong(double(p.x) + dx);
            if (dy != 0)
                p.y = TruncateToLong(double(p.y) + dy);
        }
        DrawLeader(c, moved.data(), &copy);
    }
    // The box is a callback so that the square and the rounded callouts share this order. Drawn
    // here, it covers the part of the leader's shadow that falls behind its filled area.
    drawBox();
    DrawLeader(c, c.points, c.line);
    return 1;
}

// Paints from back to front: shadow, fill, outline. The box edges are separate from the frame
// (left, top, width, height), so a caller may draw a box that differs from the shape's own bounds.
template <typename Line>
int RoundedBox(HDC dc, int l, int t, int r, int b, int cw, int ch, float rotation, int centreX, int centreY, int left,
               int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill, Line* line,
               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // The painters take the rotation centre by pointer. This local serves all three calls and
    // lasts until the last of them returns.
    const POINT centre{centreX, centreY};
    if (shape_parts::PlainShadowOn(shadow))
        PlainShadow(dc, l, t, r, b, cw, ch, left, top, width, height, fill, line, shadow, rotation, &centre);
    // The test stands after the shadow on purpose: with 3-D on, the plain shadow has already been
    // drawn, and only the flat fill and outline are left out.
    if (shape_parts::ThreeDOn(threeD))
        return 1;
    // The fill painter is looked up on each call and may be null. In that case the box loses its
    // fill but still gets its outline.
    const auto fillRoundedRect = GetShapeFigurePainters().fillRoundedRect;
    if (shape_parts::FillOn(fill) && fillRoundedRect)
        fillRoundedRect(dc, l, t, r, b, cw, ch, left, top, width, height, fill, rotation, &centre, flipH, flipV);
    if (LineOn(line))
        RoundedOutline(dc, l, t, r, b, cw, ch, line, rotation, &centre);
    return 1;
}

// The corner size is not part of Callout, so it travels beside it into the lambda. Capturing by
// reference is sound because ExtraCallout runs the lambda before it returns and does not store it.
template <typename Line>
int ExtraCallout2(const Callout<Line>& c, int cw, int ch) {
    return ExtraCallout(c, [&] {
        RoundedBox(c.dc, c.left, c.top, c.Right(), c.Bottom(), cw, ch, c.rotation, c.centreX, c.centreY, c.left,
                   c.top, c.width, c.height, c.flipH, c.flipV, c.fill, c.line, c.shadow, c.threeD);
    });
}

}  // namespace

// Lists the Callout members in declaration order, using the parameter names of the function it is
// expanded in. Each function that uses it must therefore name its parameters exactly like this.
// polylineCount is a BYTE and widens to int, which brace initialisation allows.
#define PD_CALLOUT_ARGS                                                                                            \
    dc, points, counts, polylineCount, rotation, centreX, centreY, left, top, width, height, flipH, flipV, fill, line, \
        shadow, threeD

// Each exported pair differs only in the Callout type it builds, which fixes the overloads used
// further down. The temporary Callout lives until the call has returned.
int DrawLineCalloutShape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                         int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                         const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return LineCallout(Callout<ShapeLineAttributes>{PD_CALLOUT_ARGS});
}
int DrawLineCalloutShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                           int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return LineCallout(Callout<ShapeLineAttributesEx>{PD_CALLOUT_ARGS});
}

int DrawBorderlessCalloutShape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                               int centreX, int centreY, int left, int top, int width, int height, int flipH,
                               int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return BorderlessCallout(Callout<ShapeLineAttributes>{PD_CALLOUT_ARGS});
}
int DrawBorderlessCalloutShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                                 int centreX, int centreY, int left, int top, int width, int height, int flipH,
                                 int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                                 const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return BorderlessCallout(Callout<ShapeLineAttributesEx>{PD_CALLOUT_ARGS});
}

int DrawExtraCalloutShape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                          int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                          const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // Named, unlike in the line and borderless entries, because both ExtraCallout and the lambda
    // need the same object.
    const Callout<ShapeLineAttributes> c{PD_CALLOUT_ARGS};
    return ExtraCallout(c, [&] { DrawBoxWithBorder(c); });
}
int DrawExtraCalloutShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                            int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                            const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                            const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Callout<ShapeLineAttributesEx> c{PD_CALLOUT_ARGS};
    return ExtraCallout(c, [&] { DrawBoxWithBorder(c); });
}

// Corner width and height stand between the polyline count and the rotation in this signature, but
// are left out of the macro's list and handed on separately.
int DrawExtraCallout2Shape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, int cornerWidth,
                           int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                           int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                           ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                           const ShapeThreeDAttributes* threeD) {
    return ExtraCallout2(Callout<ShapeLineAttributes>{PD_CALLOUT_ARGS}, cornerWidth, cornerHeight);
}
int DrawExtraCallout2ShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, int cornerWidth,
                             int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                             int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                             ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                             const ShapeThreeDAttributes* threeD) {
    return ExtraCallout2(Callout<ShapeLineAttributesEx>{PD_CALLOUT_ARGS}, cornerWidth, cornerHeight);
}

#undef PD_CALLOUT_ARGS

// Gives other code the same box that the rounded extra callout draws, without a leader. The box
// edges are used as passed, with no clamping and no check against the frame.
int DrawRoundedCalloutBox(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int cornerWidth,
                          int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                          int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return RoundedBox(dc, boxLeft, boxTop, boxRight, boxBottom, cornerWidth, cornerHeight, rotation, centreX, centreY,
                      left, top, width, height, flipH, flipV, fill, line, shadow, threeD);
}
int DrawRoundedCalloutBoxEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int cornerWidth,
                            int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                            int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                            ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                            const ShapeThreeDAttributes* threeD) {
    return RoundedBox(dc, boxLeft, boxTop, boxRight, boxBottom, cornerWidth, cornerHeight, rotation, centreX, centreY,
                      left, top, width, height, flipH, flipV, fill, line, shadow, threeD);
}
