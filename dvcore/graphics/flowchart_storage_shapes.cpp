// Stored data, delay, sequential access storage, magnetic disk, direct access storage and
// display symbols.
#include "flowchart_storage_shapes.h"

#include "composed_shape_parts.h"
#include "geometry_rounding.h"

using geometry::RoundToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// The outline (and, for the cylinders, the inner arc from `innerFrom` on) placed and drawn.
int DrawStorageOutline(HDC dc, LocalPath& path, int innerFrom, const Placement& at, const ShapeFillAttributes* fill,
                       ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD) {
    // Returns 0 before anything is drawn; all six symbols pass this result on.
    if (!path.ok())
        return 0;
    path.Place(at);
    // With innerFrom 40 and 60 points, the polygon gets points 0 to 39 and the line the last 20.
    // Any negative value means no inner arc; 0 would count as a split.
    const int outline = innerFrom >= 0 ? innerFrom : path.size();
    int result = DrawPolygonShape(dc, outline, path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top,
                                  at.width, at.height, at.flipH, at.flipV, fill, line, shadow, threeD);
    // Stroked after the polygon, whose fill would hide it. The & turns the result to 0 if either
    // renderer returns 0.
    if (innerFrom >= 0)
        result &=
            DrawLineShape(dc, path.size() - innerFrom, path.data() + innerFrom, at.rotation, at.centreX, at.centreY,
                          at.left, at.top, at.width, at.height, at.flipH, at.flipV, line, shadow, threeD);
    return result;
}

// Scales a fraction of the size to a rounded offset from the centre: with W 300, X(-0.5) is -150.
// Callers convert to double explicitly because braces don't allow an int variable to narrow to
// double.
struct Scaled {
    double W, H;
    LONG X(double k) const { return RoundToLong(k * W); }
    LONG Y(double k) const { return RoundToLong(k * H); }
};

}  // namespace

// The left side bulges outwards and the right side is hollowed by the same kind of arc; the
// straight top and bottom come from joining the arcs.
int DrawStoredDataShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                        int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Scaled s{double(width), double(height)};
    LocalPath path;
    const LONG x0 = s.X(-0.5), y0 = s.Y(-0.5), y1 = s.Y(0.5), xl = s.X(-0.3343), xr = s.X(0.3329), x1 = s.X(0.5);
    // The box is mirrored about xl, so the arc meets the top and bottom edges at xl. With width
    // 1000, x0 is -500 and xl is -334, and the box ends at -168.
    path.AddArc(x0, y0, 2 * xl - x0, y1, {xl, y1}, {xl, y0}, true);
    // Centred on the right edge, so half of this ellipse lies outside the frame; the flag picks
    // the half that curves inwards to xr.
    path.AddArc(xr, y0, 2 * x1 - xr, y1, {x1, y0}, {x1, y1}, false);
    return DrawStorageOutline(dc, path, -1,
                              Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                              shadow, threeD);
}

int DrawDelayShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                   int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Scaled s{double(width), double(height)};
    LocalPath path;
    const LONG x0 = s.X(-0.5), y0 = s.Y(-0.5), y1 = s.Y(0.5);
    // Negating the rounded half keeps the box symmetric about 0, where the arc starts and ends,
    // even if the two signs round differently.
    path.AddArc(-s.X(0.5), y0, s.X(0.5), y1, {0, y0}, {0, y1}, true);
    // Continues from the arc's lower end to the bottom left, then the top left; closing the
    // polygon gives the top edge.
    path.Add({{x0, y1}, {x0, y0}});
    return DrawStorageOutline(dc, path, -1,
                              Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                              shadow, threeD);
}

int DrawSequentialAccessStorageShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width,
                                     int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                                     ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                                     const ShapeThreeDAttributes* threeD) {
    const Scaled s{double(width), double(height)};
    LocalPath path;
    const LONG y1 = s.Y(0.5), tailX = s.X(0.4714), tailY = s.Y(0.3414);
    // Goes the long way round, from the lower right over the top and left to the bottom. The start
    // lies on the ellipse, as 0.3657 and 0.3414 squared add up to about 0.25.
    path.AddArc(s.X(-0.5), s.Y(-0.5), s.X(0.5), y1, {s.X(0.3657), tailY}, {0, y1}, false);
    // The tail: along the bottom to tailX, up to tailY, and back to the arc's start at the same
    // height when the polygon closes.
    path.Add({{tailX, y1}, {tailX, tailY}});
    return DrawStorageOutline(dc, path, -1,
                              Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                              shadow, threeD);
}

// An upright cylinder whose outline and inner rim share one path, split at the index kept in
// inner.
int DrawMagneticDiskShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                          int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Scaled s{double(width), double(height)};
    LocalPath path;
    const LONG c = s.Y(-0.3429), d = s.Y(0.3429), x0 = s.X(-0.5), x1 = s.X(0.5), y0 = s.Y(-0.5), y1 = s.Y(0.5);
    // The back rim of the lid, right to left. With height 1000, c is -343 and y0 is -500, so the
    // lid's box runs from -500 to -186.
    path.AddArc(x0, y0, x1, 2 * c - y0, {x1, c}, {x0, c}, false);
    path.AddArc(x0, 2 * d - y1, x1, y1, {x0, d}, {x1, d}, false);
    // Read before the next arc is added, so it is the index of that arc's first point.
    const int inner = path.size();
    // The same box as the lid, with the ends swapped, which gives the lower half: the front rim.
    path.AddArc(x0, y0, x1, 2 * c - y0, {x0, c}, {x1, c}, false);
    return DrawStorageOutline(dc, path, inner,
                              Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                              shadow, threeD);
}

// The cylinder lying on its side, with its visible end face on the right.
int DrawDirectAccessStorageShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width,
                                 int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                                 ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                                 const ShapeThreeDAttributes* threeD) {
    const Scaled s{double(width), double(height)};
    LocalPath path;
    const LONG e = s.X(0.3343), f = s.X(-0.3343), x0 = s.X(-0.5), x1 = s.X(0.5), y0 = s.Y(-0.5), y1 = s.Y(0.5);
    // With width 1000, e is 334 and x1 is 500, so the end face's box runs from 168 to 500, centred
    // on e.
    path.AddArc(2 * e - x1, y0, x1, y1, {e, y1}, {e, y0}, false);
    path.AddArc(x0, y0, 2 * f - x0, y1, {f, y0}, {f, y1}, false);
    const int inner = path.size();
    // The inner half of the end face; it runs from top to bottom so that the same flag takes it
    // through the left side.
    path.AddArc(2 * e - x1, y0, x1, y1, {e, y0}, {e, y1}, false);
    return DrawStorageOutline(dc, path, inner,
                              Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                              shadow, threeD);
}

int DrawDisplayShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                     int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                     const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const Scaled s{double(width), double(height)};
    LocalPath path;
    const LONG e = s.X(0.3343), x1 = s.X(0.5), y0 = s.Y(-0.5), y1 = s.Y(0.5);
    // Runs from top to bottom through the right edge, so the next point has to be on the bottom
    // edge.
    path.AddArc(2 * e - x1, y0, x1, y1, {e, y0}, {e, y1}, true);
    // Along the bottom, out to the tip at half height on the left, and back to the top edge;
    // closing the polygon joins it to the arc's start.
    path.Add({{s.X(-0.3343), y1}, {s.X(-0.5), 0}, {s.X(-0.3343), y0}});
    return DrawStorageOutline(dc, path, -1,
                              Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                              shadow, threeD);
}
