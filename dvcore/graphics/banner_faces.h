// Faces of the banner shapes (ribbons and scrolls): point lists in device coordinates that
// are mirrored for the shape's flips, filled and stroked open one by one, back to front.
#pragma once

#include <windows.h>

#include <vector>

#include "composed_shape_parts.h"
#include "shape_renderer_frame.h"

// The argument list every banner renderer starts with, and its faces' drawing context.
#define PD_BANNER_PARAMS                                                                                            \
    HDC dc, int adjustCount, const float *adjust, float rotation, int centreX, int centreY, int left, int top,      \
        int width, int height, int flipH, int flipV, const ShapeFillAttributes *fill, ShapeLineAttributes *line,     \
        const ShapeShadowAttributes *shadow, const ShapeThreeDAttributes *threeD
#define PD_BANNER                                                                                                   \
    banner_faces::Banner {                                                                                          \
        dc, {rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line, shadow, threeD        \
    }

namespace banner_faces {

using Face = std::vector<POINT>;

// What every face of one banner is drawn with.
struct Banner {
    HDC dc;
    shape_parts::Placement at;
    const ShapeFillAttributes* fill;
    ShapeLineAttributes* line;
    const ShapeShadowAttributes* shadow;
    const ShapeThreeDAttributes* threeD;

    POINT Centre() const { return at.Centre(); }
    // The curls' angular step: coarser when the 3-D record is on.
    double ArcStep() const;
    // The face mirrored for the flips, filled (in a shade of the fill for a non-zero level)
    // and stroked as an open polyline; with `rightCopy`, its mirror image about the centre
    // line is drawn after it the same way.
    void Draw(Face face, int level = 0, bool rightCopy = false) const;
    // The plain shadow of the outline, mirrored for the flips, when the shadow type draws one.
    void Shadow(Face outline) const;
    // An open polyline stroked alone, mirrored for the flips.
    void Stroke(Face points) const;
};

// The arc of the ellipse in the box from one angle to the other (degrees counter-clockwise
// from the right with y up), swept clockwise on the screen; empty when it cannot be made.
Face ArcByAngles(LONG left, LONG top, LONG right, LONG bottom, double from, double to, double step);

// Appends list[from .. to] (to inclusive; reversed when to < from), each point moved.
// False, with nothing appended, when an index lies outside the list.
bool AppendRun(Face& face, const Face& list, long from, long to, LONG dx = 0, LONG dy = 0);
// Appends `count` points of the list from `from` on, each point moved; false, with nothing
// appended, when they run outside the list.
bool AppendForward(Face& face, const Face& list, long from, long count, LONG dx = 0, LONG dy = 0);
// Appends the points of `face` from `from` on, mirrored about the vertical line x = cx, in
// reverse order.
void AppendMirroredReverse(Face& face, size_t from, LONG cx);
Face Moved(Face points, LONG dx, LONG dy);
Face Reversed(Face points);
// Every point mirrored by the rule.
template <typename Rule>
Face Mapped(Face points, Rule rule) {
    for (POINT& p : points)
        p = rule(p);
    return points;
}

}  // namespace banner_faces
