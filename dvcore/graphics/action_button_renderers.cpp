// The twelve action buttons: the bevelled frame, then the mark drawn on its inner face.
#include "action_button_renderers.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bezier_flattening.h"
#include "composed_shape_parts.h"
#include "figure_shape_renderers.h"
#include "geometry_rounding.h"
#include "point_list.h"
#include "shaded_face_shapes.h"
#include "shape_shadows.h"

using geometry::RoundToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// Turns marks written as fractions of the face's side into whole coordinates, places them with the
// shape's own position and flips, and draws them with its line and shades of its fill. Each entry
// point packs its parameters into a Button, which carries them and the mark's scale through the
// call. Scale has to succeed before a fraction can become a coordinate; the plain frame alone does
// without it. Marks of polygons, ovals and lines go as tables through one loop, home and document
// are filled and stroked piece by piece, and return and help join lines and curves into one path
// first.
constexpr int kDark = 251;     // the fill at 60 %
constexpr int kShaded = 253;   // the fill at 80 %
constexpr int kLightened = 2;  // lighter than the fill
constexpr int kHelpCurveSteps = 4;
constexpr int kHelpHookSteps = 16;
// Compared with both the width and the height of a box in AddHelpArc; a box of 2 units either way
// is replaced by a straight line.
constexpr LONG kSmallestArcBox = 3;

// A position as a fraction of the face's side, with 0, 0 at the mark's middle and y growing
// downwards. On a side of 100, 0.3578 lies 36 units out.
struct MarkPoint {
    double x, y;
};

// Everything a button passes on unchanged, and the mark's scale.
struct Button {
    HDC dc;
    int inset;
    Placement at;
    const ShapeFillAttributes* fill;
    ShapeLineAttributes* line;
    const ShapeShadowAttributes* shadow;
    const ShapeThreeDAttributes* threeD;
    const SIZE* referenceSize;
    // Zero until Scale has run, and until then X and Y give 0 for every fraction.
    double sx = 0, sy = 0;

    // Rounding happens per coordinate and depends on nothing but the fraction, so two parts that
    // name the same fraction meet on the same unit with no gap between them.
    LONG X(double k) const { return RoundToLong(k * sx); }
    LONG Y(double k) const { return RoundToLong(k * sy); }
    POINT At(MarkPoint k) const { return {X(k.x), Y(k.y)}; }

    // The face's side, or with a reference size the reference mark stretched with the
    // shape; false when a reference size of no extent would divide by zero.
    bool Scale() {
        // Without a reference size the mark keeps its proportions: a 200 by 100 shape with an
        // inset of 10 gives 100 - 20 = 80 for both axes, and the longer side only leaves more room
        // round the mark. The 64-bit sum keeps twice a large inset from overflowing.
        if (!referenceSize) {
            sx = sy = double(int64_t(std::min(at.width, at.height)) - 2 * int64_t(inset));
            return true;
        }
        const LONG rw = referenceSize->cx, rh = referenceSize->cy;
        if (rw <= 0 || rh <= 0)
            return false;
        // The inset is taken off the reference's shorter side, and each axis is then stretched on
        // its own. A 100 by 50 reference with an inset of 5 gives a side of 40; drawn at 300 by
        // 100, sx is 40 * 300 / 100 = 120 and sy is 40 * 100 / 50 = 80, so the mark widens with
        // the shape.
        const long double side = static_cast<long double>(std::min(rw, rh)) - 2.0L * inset;
        sx = static_cast<float>(side * at.width / rw);
        sy = static_cast<float>(side * at.height / rh);
        return true;
    }

    // Hands over the inset and the reference size as they came in; sx and sy play no part here, so
    // this can run without Scale.
    int Frame() const {
        return DrawBevelShape(dc, inset, at.rotation, at.centreX, at.centreY, at.left, at.top, at.width, at.height,
                              at.flipH, at.flipV, fill, line, shadow, threeD, referenceSize);
    }

    // Points are added in the mark's own coordinates and placed once at the end. A path that comes
    // from here must not be placed again.
    LocalPath Path(std::initializer_list<MarkPoint> points) const {
        LocalPath path;
        for (const MarkPoint& k : points)
            path.Add(X(k.x), Y(k.y));
        path.Place(at);
        return path;
    }

    // A part with its own shadow, fill and outline, in a shade of the fill.
    int Shape(const LocalPath& path, int level) const {
        // The shade is made in a local copy, so every part starts from the shape's own fill and
        // not from the shade of the part before it.
        ShapeFillAttributes shaded;
        MakeShadedFill(&shaded, fill, level);
        return DrawPolygonShape(dc, path.size(), path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top,
                                at.width, at.height, at.flipH, at.flipV, &shaded, line, shadow, threeD);
    }
    int Shape(std::initializer_list<MarkPoint> points, int level) const { return Shape(Path(points), level); }

    // The two points are opposite corners of the oval's box. They go through Path like a polygon's
    // points, so the oval is placed the same way as the parts around it.
    int Oval(MarkPoint from, MarkPoint to, int level) const {
        LocalPath corners = Path({from, to});
        ShapeFillAttributes shaded;
        MakeShadedFill(&shaded, fill, level);
        const POINT* c = corners.data();
        return DrawOvalShape(dc, c[0].x, c[0].y, c[1].x, c[1].y, at.rotation, at.centreX, at.centreY, at.left,
                             at.top, at.width, at.height, at.flipH, at.flipV, &shaded, line, shadow, threeD);
    }

    // Takes no level, since a line has no inside to shade.
    int Line(MarkPoint from, MarkPoint to) const {
        LocalPath path = Path({from, to});
        return DrawLineShape(dc, path.size(), path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top,
                             at.width, at.height, at.flipH, at.flipV, line, shadow, threeD);
    }

    // Fill pass alone, no shadow and no 3-D test.
    void Filled(std::initializer_list<MarkPoint> points, int level) const {
        // Gives back no result, so a caller's return value can't reflect these fills.
        const LocalPath path = Path(points);
        shape_parts::FillShaded(dc, path.data(), path.size(), at, fill, level);
    }
    void Outline(std::initializer_list<MarkPoint> points, bool closed) const {
        // Closed adds the edge from the last point to the first. The open form is for inner edges
        // whose remaining sides another outline already draws.
        const LocalPath path = Path(points);
        if (closed)
            shape_parts::StrokeClosed(dc, path.data(), path.size(), at, line);
        else
            shape_parts::StrokeOpen(dc, path.data(), path.size(), at, line);
    }
};

// Has to list the same types in the same order as the header's declarations; a different list
// would define another overload and leave the declared function without a body.
#define PD_BUTTON_PARAMS                                                                                            \
    HDC dc, int inset, float rotation, int centreX, int centreY, int left, int top, int width, int height,          \
        int flipH, int flipV, const ShapeFillAttributes *fill, ShapeLineAttributes *line,                            \
        const ShapeShadowAttributes *shadow, const ShapeThreeDAttributes *threeD, const SIZE *referenceSize
// Picks up the parameters by name, so it expands only inside a function declared with
// PD_BUTTON_PARAMS. The values follow the member order of Button and Placement, and sx and sy are
// left at their zero defaults.
#define PD_BUTTON                                                                                                   \
    Button {                                                                                                        \
        dc, inset, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,       \
            shadow, threeD, referenceSize                                                                           \
    }

// The frame, then the straight parts of a mark in order.
struct StraightPart {
    enum Kind { kShape, kOval, kLine } kind;
    // Not read for kLine, which is why the tables give 0 there.
    int level;
    // An oval or a line reads points[0] and points[1] without a check, so its table entry must
    // hold at least two points.
    std::vector<MarkPoint> points;
};

// Takes the button by value because Scale writes into it. Parts are drawn in table order, so a
// later part covers an earlier one where they overlap.
int DrawStraightMark(Button b, const std::vector<StraightPart>& parts) {
    // Leaves before the frame is drawn, so a reference size without extent produces nothing at
    // all.
    if (!b.Scale())
        return 0;
    int result = b.Frame();
    for (const StraightPart& part : parts) {
        LocalPath path;
        for (const MarkPoint& k : part.points)
            path.Add(b.X(k.x), b.Y(k.y));
        path.Place(b.at);
        switch (part.kind) {
        // The &= still makes the call after an earlier failure, so the remaining parts are drawn
        // although the result is already 0.
        case StraightPart::kShape: result &= b.Shape(path, part.level); break;
        case StraightPart::kOval: result &= b.Oval(part.points[0], part.points[1], part.level); break;
        case StraightPart::kLine: result &= b.Line(part.points[0], part.points[1]); break;
        }
    }
    return result;
}

// The box of a quarter ellipse centred on `mid` through `a` and `b`: it reaches each end
// point's coordinate that lies away from the centre, the other way mirrored.
bool AddQuarterArc(LocalPath& path, POINT mid, POINT a, POINT b, bool clockwise) {
    // For the return mark's first arc on a side of 100, mid is 0, 9, a is 9, 9 and b is 0, 18. a.x
    // differs from mid.x, so x is 9; a.y does not, so y comes from b and is 18. Mirrored about mid
    // they become -9 and 0, which makes the box -9, 0 to 9, 18.
    const LONG x = a.x != mid.x ? a.x : b.x, y = a.y != mid.y ? a.y : b.y;
    const LONG x2 = 2 * mid.x - x, y2 = 2 * mid.y - y;
    return path.AddArc(std::min(x, x2), std::min(y, y2), std::max(x, x2), std::max(y, y2), a, b, clockwise);
}

// Knots are rounded by At before the curve is laid through them, so a curve whose first knot
// repeats the end of an arc starts on exactly that point.
bool AddCurveThrough(LocalPath& path, const Button& b, std::initializer_list<MarkPoint> knots, int steps) {
    std::vector<POINT> points;
    for (const MarkPoint& k : knots)
        points.push_back(b.At(k));
    int n = 0;
    // Owns the flattened points until the function returns, including on the early exit when the
    // count is not positive.
    geometry::PointBuffer curve(FlattenCurveThroughPoints(points.data(), int(points.size()), &n, steps));
    if (!curve || n <= 0)
        return false;
    path.AddList(curve.get(), n);
    return true;
}

// An arc of the question mark; one too small to draw is left to the straight line
// between its ends.
bool AddHelpArc(LocalPath& path, RECT box, POINT from, POINT to, bool clockwise) {
    // The callers get the bottom edge by mirroring the top one and a scale can be negative, so the
    // edges are put in order before their distances are tested.
    const LONG l = std::min(box.left, box.right), r = std::max(box.left, box.right);
    const LONG t = std::min(box.top, box.bottom), btm = std::max(box.top, box.bottom);
    if (r - l < kSmallestArcBox || btm - t < kSmallestArcBox) {
        path.Add({from, to});
        return true;
    }
    return path.AddArc(l, t, r, btm, from, to, clockwise);
}

}  // namespace

int DrawActionButtonCustom(PD_BUTTON_PARAMS) { return PD_BUTTON.Frame(); }

int DrawActionButtonBack(PD_BUTTON_PARAMS) {
    // Same triangle as the forward mark with the sign of x changed.
    return DrawStraightMark(PD_BUTTON,
                            {{StraightPart::kShape, kDark, {{0.3578, -0.3578}, {-0.3578, 0}, {0.3578, 0.3578}}}});
}

int DrawActionButtonForward(PD_BUTTON_PARAMS) {
    return DrawStraightMark(PD_BUTTON,
                            {{StraightPart::kShape, kDark, {{-0.3578, -0.3578}, {0.3578, 0}, {-0.3578, 0.3578}}}});
}

int DrawActionButtonBeginning(PD_BUTTON_PARAMS) {
    // The bar ends at -0.268 and the triangle's tip stops at -0.1781, which leaves a gap of about
    // 0.09 of the side. The end mark mirrors both parts.
    return DrawStraightMark(
        PD_BUTTON,
        {{StraightPart::kShape, kDark, {{-0.3578, -0.3578}, {-0.268, -0.3578}, {-0.268, 0.3578}, {-0.3578, 0.3578}}},
         {StraightPart::kShape, kDark, {{0.3578, -0.3578}, {-0.1781, 0}, {0.3578, 0.3578}}}});
}

int DrawActionButtonEnd(PD_BUTTON_PARAMS) {
    return DrawStraightMark(
        PD_BUTTON,
        {{StraightPart::kShape, kDark, {{0.268, -0.3578}, {0.3578, -0.3578}, {0.3578, 0.3578}, {0.268, 0.3578}}},
         {StraightPart::kShape, kDark, {{-0.3578, -0.3578}, {0.1781, 0}, {-0.3578, 0.3578}}}});
}

int DrawActionButtonInformation(PD_BUTTON_PARAMS) {
    // The dark disc must come first: the light dot and the letter's stem lie inside it and would
    // be covered by it.
    return DrawStraightMark(PD_BUTTON, {{StraightPart::kOval, kDark, {{-0.3578, -0.3578}, {0.3578, 0.3578}}},
                                        {StraightPart::kOval, kLightened, {{-0.0899, -0.335}, {0.0899, -0.1569}}},
                                        {StraightPart::kShape,
                                         kLightened,
                                         {{-0.134, -0.134},
                                          {-0.134, -0.0899},
                                          {-0.067, -0.0899},
                                          {-0.067, 0.2239},
                                          {-0.134, 0.2239},
                                          {-0.134, 0.268},
                                          {0.134, 0.268},
                                          {0.134, 0.2239},
                                          {0.067, 0.2239},
                                          {0.067, -0.134}}}});
}

int DrawActionButtonSound(PD_BUTTON_PARAMS) {
    // The speaker is one closed polygon; the three strokes to its right have no fill and fan out
    // from x 0.1781 to 0.3578.
    return DrawStraightMark(PD_BUTTON, {{StraightPart::kShape,
                                         kDark,
                                         {{-0.3578, -0.134},
                                          {-0.3578, 0.134},
                                          {-0.134, 0.134},
                                          {0.0898, 0.3578},
                                          {0.0898, -0.3578},
                                          {-0.134, -0.134}}},
                                        {StraightPart::kLine, 0, {{0.1781, -0.134}, {0.3578, -0.268}}},
                                        {StraightPart::kLine, 0, {{0.1781, 0}, {0.3578, 0}}},
                                        {StraightPart::kLine, 0, {{0.1781, 0.134}, {0.3578, 0.268}}}});
}

int DrawActionButtonMovie(PD_BUTTON_PARAMS) {
    // One closed silhouette. On a side of 100 it spans 72 units across and only 34 down, from -18
    // to 16.
    return DrawStraightMark(PD_BUTTON, {{StraightPart::kShape,
                                         kDark,
                                         {{-0.3578, -0.183}, {-0.3578, -0.0408}, {-0.3072, -0.0408},
                                          {-0.2941, -0.0572}, {-0.281, -0.0572}, {-0.281, 0.1585},
                                          {0.2075, 0.1585}, {0.2075, 0.0833}, {0.2843, 0.0833},
                                          {0.3235, 0.1258}, {0.3578, 0.1258}, {0.3578, -0.1373},
                                          {0.3235, -0.1373}, {0.2843, -0.1095}, {0.2075, -0.1095},
                                          {0.2075, -0.1373}, {0.1764, -0.1683}, {-0.2941, -0.1683},
                                          {-0.3072, -0.183}}}});
}

// Home and document: filled parts without shadow or 3-D test, then their edges.
int DrawActionButtonHome(PD_BUTTON_PARAMS) {
    Button b = PD_BUTTON;
    if (!b.Scale())
        return 0;
    // This is the value returned in the end, since the fills and strokes below report nothing.
    const int result = b.Frame();
    // Chimney and walls go down first, the roof covers their upper ends, and the door goes on top
    // of the wall.
    b.Filled({{0.2239, -0.1356}, {0.2239, -0.3121}, {0.134, -0.3121}, {0.134, -0.2255}}, kShaded);
    b.Filled({{-0.268, 0}, {-0.268, 0.3578}, {0.268, 0.3578}, {0.268, 0}}, kShaded);
    b.Filled({{0, -0.3578}, {-0.3578, 0}, {0.3578, 0}}, kDark);
    b.Filled({{-0.0441, 0.3578}, {-0.0441, 0.1781}, {0.0441, 0.1781}, {0.0441, 0.3578}}, kDark);
    // Runs round the whole house in one closed stroke, up and over the chimney, and so leaves out
    // the edges that lie inside the silhouette; the three open strokes after it add those.
    b.Outline({{0, -0.3578},
               {-0.3578, 0},
               {-0.268, 0},
               {-0.268, 0.3578},
               {0.268, 0.3578},
               {0.268, 0},
               {0.3578, 0},
               {0.2239, -0.1356},
               {0.2239, -0.3121},
               {0.134, -0.3121},
               {0.134, -0.2255}},
              true);
    b.Outline({{-0.268, 0}, {0.268, 0}}, false);
    // Left open at the bottom, where the silhouette already draws the wall's lower edge.
    b.Outline({{-0.0441, 0.3578}, {-0.0441, 0.1781}, {0.0441, 0.1781}, {0.0441, 0.3578}}, false);
    b.Outline({{0.134, -0.2255}, {0.2239, -0.1356}}, false);
    return result;
}

int DrawActionButtonDocument(PD_BUTTON_PARAMS) {
    Button b = PD_BUTTON;
    if (!b.Scale())
        return 0;
    const int result = b.Frame();
    b.Filled({{-0.268, -0.3578}, {-0.268, 0.3578}, {0.268, 0.3578}, {0.268, -0.1781}, {0.0898, -0.3578}}, kShaded);
    // The folded corner: a darker triangle whose long side is the diagonal cut of the page.
    b.Filled({{0.268, -0.1781}, {0.0898, -0.3578}, {0.0898, -0.1781}}, kDark);
    b.Outline({{-0.268, -0.3578}, {-0.268, 0.3578}, {0.268, 0.3578}, {0.268, -0.1781}, {0.0898, -0.3578}}, true);
    // Only the two inner edges of the fold; the diagonal belongs to the page outline.
    b.Outline({{0.0898, -0.3578}, {0.0898, -0.1781}, {0.268, -0.1781}}, false);
    return result;
}

int DrawActionButtonReturn(PD_BUTTON_PARAMS) {
    Button b = PD_BUTTON;
    if (!b.Scale())
        return 0;
    // Each distance is rounded once and then reused with either sign, so the arcs and straight
    // edges share their end points exactly. On a side of 100 these are 9, 18, 36 and 27 across and
    // 9, 18 and 36 down.
    const LONG ax = b.X(0.0899), bx = b.X(0.1781), cx = b.X(0.3578), dx = b.X(0.268);
    const LONG ay = b.Y(0.0899), by = b.Y(0.1781), cy = b.Y(0.3578);
    LocalPath path;
    // Starts with the arrowhead, whose tip is at 18, -36, then follows the inner edge of the hook
    // down, round and up its left arm, and comes back along the outer edge.
    path.Add({{cx, -by}, {bx, -cy}, {0, -by}, {ax, -by}});
    AddQuarterArc(path, {0, ay}, {ax, ay}, {0, by}, true);
    AddQuarterArc(path, {-ax, ay}, {-ax, by}, {-bx, ay}, true);
    path.Add({{-bx, -by}, {-cx, -by}});
    // The outer edge is walked the opposite way to the inner one, hence the cleared direction flag
    // on this arc and the next.
    AddQuarterArc(path, {-ax, ay}, {-cx, ay}, {-ax, cy}, false);
    AddQuarterArc(path, {0, ay}, {0, cy}, {dx, ay}, false);
    path.Add(dx, -by);
    // The results of the four arcs are not looked at one by one; the path is asked once, before it
    // is placed.
    if (!path.ok())
        return 0;
    path.Place(b.at);
    return b.Frame() & b.Shape(path, kDark);
}

int DrawActionButtonHelp(PD_BUTTON_PARAMS) {
    Button b = PD_BUTTON;
    if (!b.Scale())
        return 0;
    LocalPath path;
    // y0 is the height of the centre shared by both arcs of the hook. On a side of 100 it is -15
    // with tops at -36 and -25, so 2 * y0 - top puts the bottoms at 6 and -5.
    const LONG y0 = b.Y(-0.1536), y1 = b.Y(-0.3578), y2 = b.Y(-0.2549);
    bool built = AddHelpArc(path, {b.X(-0.2042), y1, b.X(0.2042), 2 * y0 - y1}, b.At({-0.2042, -0.1536}),
                            b.At({0.1471, -0.0131}), true);
    // Once a piece has failed, the && skips the curves and arcs that follow, and the test at the
    // end gives up the whole mark.
    built = built && AddCurveThrough(path, b,
                                     {{0.1471, -0.0131}, {0.1193, -0.0033}, {0.0948, 0}, {0.0686, 0.0163},
                                      {0.0507, 0.0654}},
                                     kHelpCurveSteps);
    // The foot of the stem, joining the right edge just drawn to the left edge that goes back up.
    path.Add({b.At({0.0507, 0.1781}), b.At({-0.0507, 0.1781})});
    built = built && AddCurveThrough(path, b,
                                     {{-0.0507, 0.0654}, {-0.0458, 0.031}, {-0.018, -0.0359}, {0.0294, -0.0735},
                                      {0.0621, -0.0784}},
                                     kHelpHookSteps);
    // The inner edge of the hook, walked against the outer arc so that the outline comes back to
    // the side it started from.
    built = built && AddHelpArc(path, {b.X(-0.1013), y2, b.X(0.1013), 2 * y0 - y2}, b.At({0.0621, -0.0784}),
                                b.At({-0.1013, -0.1536}), false);
    if (!built || !path.ok())
        return 0;
    path.Place(b.at);
    // The dot is an oval of its own and no part of the path. On a side of 100 it covers -8, 20 to
    // 8, 36, two units below the stem's foot at 18.
    return b.Frame() & b.Shape(path, kDark) & b.Oval({-0.0768, 0.2042}, {0.0768, 0.3578}, kDark);
}
