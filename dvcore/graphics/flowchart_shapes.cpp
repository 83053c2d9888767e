// Predefined process, internal storage, document, multidocument, punched tape, summing
// junction, or and sort symbols.
#include "flowchart_shapes.h"

#include <vector>

#include "bezier_flattening.h"
#include "composed_shape_parts.h"
#include "geometry_rounding.h"
#include "point_list.h"

using geometry::RoundToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// Builds each symbol from points around the shape's centre, where -0.5 and 0.5 are the edges of
// the frame, then scales, places and draws them. PathOf turns fractions into a path, AddCurve
// appends a flattened curve, and DrawOuter and DrawInnerLine place the path and hand it to the
// polygon and line renderers. The outer figure must be drawn before the inner lines, as its fill
// would cover them. The summing junction and or symbols get their outer figure from an ellipse
// instead of a path. No state is kept between calls; the geometry travels in a Placement.
constexpr int kCurveSteps = 16;

// Shares of the width and height measured from the centre, with y growing downwards: {0.5, -0.5}
// is the top right corner.
struct Fraction {
    double fx, fy;
};

// Keeps the order of the list, which becomes the drawing order. With width 200 and height 100,
// {0.5, -0.5} gives the point (100, -50).
LocalPath PathOf(std::initializer_list<Fraction> corners, int width, int height) {
    LocalPath path;
    for (const Fraction& c : corners)
        path.Add(RoundToLong(c.fx * width), RoundToLong(c.fy * height));
    return path;
}

// Strokes an open line inside the figure. It uses the same Placement as the outer figure, so both
// turn and flip together.
void DrawInnerLine(HDC dc, std::initializer_list<Fraction> corners, const Placement& at, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    LocalPath path = PathOf(corners, at.width, at.height);
    path.Place(at);
    DrawLineShape(dc, path.size(), path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top, at.width,
                  at.height, at.flipH, at.flipV, line, shadow, threeD);
}

// Places the caller's own path, so the path must be complete before the call and not be placed
// again after it. A path that is not ok draws nothing and still returns 1.
int DrawOuter(HDC dc, LocalPath& path, const Placement& at, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
              const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    if (!path.ok())
        return 1;
    path.Place(at);
    return DrawPolygonShape(dc, path.size(), path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top,
                            at.width, at.height, at.flipH, at.flipV, fill, line, shadow, threeD);
}

// The smooth curve through the fractions, appended to the path.
bool AddCurve(LocalPath& path, std::initializer_list<Fraction> through, int width, int height) {
    // The knots are scaled to whole units first, so the curve runs through the same rounded points
    // a straight outline would use.
    LocalPath knots = PathOf(through, width, height);
    // Starts at 0 so that a call that sets no count is caught by the check below.
    int n = 0;
    geometry::PointBuffer curve(FlattenCurveThroughPoints(knots.data(), knots.size(), &n, kCurveSteps));
    if (!curve || n <= 0)
        return false;
    path.AddList(curve.get(), n);
    return true;
}

// Draws the ellipse from the frame box itself, not from centre-relative points.
void DrawOuterEllipse(HDC dc, const Placement& at, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    Placement plain = at;
    // Mirroring an ellipse on its own axes gives the same outline, so the flips are dropped here;
    // the inner lines still get them through the caller's Placement.
    plain.flipH = plain.flipV = 0;
    shape_parts::DrawEllipseFigure(dc, {at.left, at.top, at.left + at.width, at.top + at.height}, plain, fill, line,
                                   shadow, threeD);
}

}  // namespace

// A box with two upright bars, each 0.1214 of the width in from its side (0.5 - 0.3786).
int DrawPredefinedProcessShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width,
                               int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                               ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                               const ShapeThreeDAttributes* threeD) {
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    LocalPath box = PathOf({{-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}}, width, height);
    DrawOuter(dc, box, at, fill, line, shadow, threeD);
    // The bars are given no shadow, unlike the inner lines of the other symbols here, which
    // receive the caller's.
    DrawInnerLine(dc, {{-0.3786, -0.5}, {-0.3786, 0.5}}, at, line, nullptr, threeD);
    DrawInnerLine(dc, {{0.3786, -0.5}, {0.3786, 0.5}}, at, line, nullptr, threeD);
    return 1;
}

int DrawInternalStorageShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                             int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    LocalPath box = PathOf({{-0.5, -0.5}, {-0.5, 0.5}, {0.5, 0.5}, {0.5, -0.5}}, width, height);
    DrawOuter(dc, box, at, fill, line, shadow, threeD);
    // Both lines lie 0.1957 of the size in from the edge (0.5 - 0.3043), one from the left and one
    // from the top, and cross near the top left corner.
    DrawInnerLine(dc, {{-0.3043, -0.5}, {-0.3043, 0.5}}, at, line, shadow, threeD);
    DrawInnerLine(dc, {{-0.5, -0.3043}, {0.5, -0.3043}}, at, line, shadow, threeD);
    return 1;
}

int DrawDocumentShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                      int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    LocalPath path;
    // The wavy foot runs from left to right, so the path has to go on at the right side. If the
    // curve fails nothing is drawn, and the result is still 1.
    if (!AddCurve(path, {{-0.5, 0.4343}, {-0.25, 0.5}, {0.018, 0.4343}, {0.3578, 0.311}, {0.5, 0.305}}, width, height))
        return 1;
    // Up to the top right and across to the top left; closing the polygon gives the left side.
    path.Add(RoundToLong(0.5 * width), RoundToLong(-0.5 * height));
    path.Add(RoundToLong(-0.5 * width), RoundToLong(-0.5 * height));
    return DrawOuter(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                     line, shadow, threeD);
}

int DrawMultidocumentShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                           int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    LocalPath path;
    // The foot of the front sheet, left to right, ending at x 0.3614 where the steps below take
    // over.
    if (!AddCurve(path, {{-0.5, 0.4471}, {-0.2786, 0.5}, {0, 0.42}, {0.1757, 0.3586}, {0.3614, 0.3343}}, width, height))
        return 1;
    // Climbs the right side in two steps, crosses the top and descends the left side in two steps,
    // so three stacked sheets share one outline and one fill.
    LocalPath rest = PathOf({{0.3614, 0.2571},
                             {0.4257, 0.2529},
                             {0.4257, 0.17},
                             {0.5, 0.1657},
                             {0.5, -0.5},
                             {-0.3629, -0.5},
                             {-0.3629, -0.4157},
                             {-0.4286, -0.4157},
                             {-0.4286, -0.33},
                             {-0.5, -0.33}},
                            width, height);
    path.AddList(rest.data(), rest.size());
    DrawOuter(dc, path, at, fill, line, shadow, threeD);
    // Top and right edge of the middle sheet. Both ends are corners of the outline above, so a
    // change to those fractions must be made here too.
    DrawInnerLine(dc, {{-0.3629, -0.4157}, {0.4257, -0.4157}, {0.4257, 0.17}}, at, line, shadow, threeD);
    // The same for the front sheet, again from one outline corner to another.
    DrawInnerLine(dc, {{-0.4286, -0.33}, {0.3614, -0.33}, {0.3614, 0.2571}}, at, line, shadow, threeD);
    return 1;
}

int DrawPunchedTapeShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                         int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    LONG upper = RoundToLong(-0.5 * height), lower = RoundToLong(0.5 * height);
    LONG innerTop = RoundToLong(-0.2986 * height), innerBottom = RoundToLong(0.2986 * height);
    // The middle lines of the two waves. They stay fixed below while the crests and troughs move
    // away from them.
    const LONG waveTop = RoundToLong(-0.3986 * height), waveBottom = RoundToLong(0.3986 * height);
    LONG x0 = RoundToLong(-0.5 * width), x1 = RoundToLong(0.5 * width), mid = 0;
    // Rounding must leave every arc a box with height.
    if (innerTop <= waveTop || waveTop <= upper || waveBottom <= innerBottom || lower <= waveBottom) {
        // At height 0 all six levels are 0; this makes upper -1 and innerTop 1, so the first arc's
        // box runs from -1 to 1 around waveTop.
        --upper;
        ++lower;
        ++innerTop;
        --innerBottom;
    }
    if (x0 == 0 || x1 == 0) {
        x1 = RoundToLong(0.5 * width) + 1;
        mid = 1;
    }
    LocalPath path;
    // Each box is mirrored about its wave line, so the arc starts and ends at half its height.
    // Here the top edge dips down to innerTop.
    path.AddArc(x0, 2 * waveTop - innerTop, mid, innerTop, {x0, waveTop}, {mid, waveTop}, false);
    // The opposite flag makes the right half rise to upper, which completes the S of the top edge.
    path.AddArc(mid, upper, x1, 2 * waveTop - upper, {mid, waveTop}, {x1, waveTop}, true);
    // The bottom edge runs back from right to left so that the outline doesn't cross itself; this
    // half rises to innerBottom.
    path.AddArc(mid, innerBottom, x1, 2 * waveBottom - innerBottom, {x1, waveBottom}, {mid, waveBottom}, false);
    path.AddArc(x0, 2 * waveBottom - lower, mid, lower, {mid, waveBottom}, {x0, waveBottom}, true);
    return DrawOuter(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                     line, shadow, threeD);
}

int DrawSummingJunctionShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                             int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    DrawOuterEllipse(dc, at, fill, line, shadow, threeD);
    // The ends lie just inside the ellipse: 0.3529 squared, twice, is about 0.249, against 0.25 on
    // the ellipse.
    DrawInnerLine(dc, {{-0.3529, -0.3529}, {0.3529, 0.3529}}, at, line, shadow, threeD);
    DrawInnerLine(dc, {{-0.3529, 0.3529}, {0.3529, -0.3529}}, at, line, shadow, threeD);
    return 1;
}

int DrawOrShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    DrawOuterEllipse(dc, at, fill, line, shadow, threeD);
    // The cross reaches 0.5 on each axis, where the ellipse touches its frame.
    DrawInnerLine(dc, {{0, -0.5}, {0, 0.5}}, at, line, shadow, threeD);
    DrawInnerLine(dc, {{-0.5, 0}, {0.5, 0}}, at, line, shadow, threeD);
    return 1;
}

int DrawSortShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                  int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Placement at = Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    LocalPath diamond = PathOf({{0, -0.5}, {-0.5, 0}, {0, 0.5}, {0.5, 0}}, width, height);
    DrawOuter(dc, diamond, at, fill, line, shadow, threeD);
    // Joins the left and right corners of the diamond, halving it into two triangles.
    DrawInnerLine(dc, {{-0.5, 0}, {0.5, 0}}, at, line, shadow, threeD);
    return 1;
}
