// Bent, U-turn, curved, striped right and circular arrows.
#include "arrow_renderers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "arc_flattening.h"
#include "auto_shape_adjustments.h"
#include "bezier_flattening.h"
#include "composed_shape_parts.h"
#include "geometry_rounding.h"
#include "plane_transform.h"
#include "point_list.h"
#include "shape_shadows.h"

using geometry::ClampToLong;
using geometry::RoundToLong;
using geometry::TruncateToLong;
using shape_parts::LocalPath;
using shape_parts::Placement;

namespace {

// ShapeAdjustments takes one of these ids together with the caller's count and values, so each id
// must stay with its own arrow. The U-turn arrow has none because it ignores its adjustments.
constexpr int kBentArrowType = 41;
constexpr int kCurvedRightArrowType = 45;
constexpr int kCurvedLeftArrowType = 46;
constexpr int kCurvedUpArrowType = 47;
constexpr int kCurvedDownArrowType = 48;
constexpr int kStripedRightArrowType = 49;
constexpr int kCircularArrowType = 60;

// Bent arrow: the head's lower corner and the bend's centre, in fractions of the size.
constexpr double kBentHeadBottom = 0.0628704;
// The tip's height lies about midway between the head's upper corner at -0.5 and its lower corner
// at kBentHeadBottom: (-0.5 + 0.0629) / 2 is about -0.2186.
constexpr double kBentTip = -0.218;
constexpr double kBend = 0.0757;

// The curved arrows' back band is one shade darker; its curves are flattened to 0.1 into a
// list that starts with room for 100 points.
constexpr int kBackBandLevel = -3;
constexpr float kBandTolerance = 0.1f;
constexpr size_t kBandStartRoom = 100;

// Flattening tolerance for the circular arrow while 3-D is on. Otherwise that arrow passes 0.
constexpr double kSolidStep = 0.06;
constexpr double kArrowDegreesToRadians = 0.0174533;
constexpr BYTE kClockwise = 1;

// Local outline coordinates are rounded with R, while the curved arrows' frame values are cut with
// Trunc. Swapping one for the other moves edges by a pixel.
LONG R(double v) { return RoundToLong(v); }
LONG Clamped(int64_t v) { return ClampToLong(v); }
int64_t Trunc(double v) { return TruncateToLong(v); }

// Places a path built around the origin into device coordinates and hands it on with the full set
// of attributes. A failed or empty path draws nothing and still returns 1, so the result does not
// tell the caller that anything was painted.
int DrawOutline(HDC dc, LocalPath& path, const Placement& at, const ShapeFillAttributes* fill,
                ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    if (!path.ok() || path.size() == 0)
        return 1;
    // Must come before path.data() is read, since the points are still local until then.
    path.Place(at);
    return DrawPolygonShape(dc, path.size(), path.data(), at.rotation, at.centreX, at.centreY, at.left, at.top,
                            at.width, at.height, at.flipH, at.flipV, fill, line, shadow, threeD);
}

// The curved and circular arrows mirror in device coordinates about the box's centre.
POINT BoxCentre(int left, int top, int width, int height) {
    // The halves are integer divisions, so a width of 101 puts the centre 50 to the right of left.
    // The sums are 64-bit, so a box near the end of the int range is clamped instead of wrapping.
    return {Clamped(int64_t(left) + width / 2), Clamped(int64_t(top) + height / 2)};
}
void MirrorForFlips(std::vector<POINT>& points, POINT centre, int flipH, int flipV) {
    // The flips are compared with 0 before they are narrowed to BYTE. A plain cast would turn a
    // flag such as 256 into 0 and lose the flip.
    if (flipH || flipV)
        MirrorPointsAbout(points.data(), int(points.size()), &centre, BYTE(flipH != 0), BYTE(flipV != 0));
}

// One band of a curved arrow: a quadratic curve, the head's points after its end, and the
// curve again backwards, moved across by the band's thickness.
struct Band {
    // Selects the shaded fill in DrawBands; it has no effect on the outline.
    bool back;
    // Start, control point and end of the edge that is flattened. The curve must end at the head,
    // because the head points follow its last point directly.
    DoublePoint control[3];
    // Only the first headCount entries are read; the back bands leave the array empty and pass 0.
    POINT head[3];
    int headCount;
    // Offset from the flattened edge to the opposite one. The sign says on which side the band
    // lies, and each band here uses just one of the two axes.
    int64_t dx, dy;
};

// Builds one ring from a single flattened curve, so both edges have the same number of points and
// stay parallel. With 10 curve points and 3 head points the result has 23. The last point is the
// first one moved by (dx, dy); the closing edge between them is not added. An empty result means
// no memory or no curve.
std::vector<POINT> BandOutline(const Band& band) {
    POINT* list = static_cast<POINT*>(std::malloc(kBandStartRoom * sizeof(POINT)));
    if (!list)
        return {};
    int count = 0;
    // The list goes in by address because flattening may replace the block with a larger one. For
    // that reason the owning buffer is created only after this call, from whatever pointer comes
    // back.
    FlattenCurvedBand(band.control, &count, kBandTolerance, &list);
    const geometry::PointBuffer owned(list);
    if (count <= 0)
        return {};
    std::vector<POINT> outline(list, list + count);
    outline.insert(outline.end(), band.head, band.head + band.headCount);
    // Walking backwards starts the second edge beside the head, so the ring does not cross itself
    // there. Adding the 64-bit offset widens the sum before it is clamped.
    for (int i = count; i > 0; --i)
        outline.push_back({Clamped(list[i - 1].x + band.dx), Clamped(list[i - 1].y + band.dy)});
    return outline;
}

// Each band in turn: plain shadow, fill (the back band shaded), open outline; no 3-D step.
int DrawBands(HDC dc, const Band* bands, int bandCount, const Placement& at, const ShapeFillAttributes* fill,
              ShapeLineAttributes* line, const ShapeShadowAttributes* shadow) {
    // Two centres are in play: the placement's own centre goes to the shadow, while flips mirror
    // about the middle of the box.
    const POINT centre = at.Centre();
    const POINT mirror = BoxCentre(at.left, at.top, at.width, at.height);
    // Array order is paint order: the second band covers the first where they overlap, so each
    // arrow lists last the band that must lie on top.
    for (int b = 0; b < bandCount; ++b) {
        std::vector<POINT> outline = BandOutline(bands[b]);
        // A band that could not be built is skipped and the other is still drawn; the function
        // returns 1 either way.
        if (outline.empty())
            continue;
        // Flips are applied once to the points, before shadow, fill and stroke, so all three see
        // the same mirrored outline.
        MirrorForFlips(outline, mirror, at.flipH, at.flipV);
        const int n = int(outline.size());
        if (shape_parts::PlainShadowOn(shadow))
            DrawPolygonShadow(dc, outline.data(), n, at.left, at.top, at.width, at.height, fill, line, shadow,
                              at.rotation, &centre);
        if (bands[b].back)
            shape_parts::FillShaded(dc, outline.data(), n, at, fill, kBackBandLevel);
        else
            shape_parts::FillFigure(dc, outline.data(), n, at, fill);
        shape_parts::StrokeOpen(dc, outline.data(), n, at, line);
    }
    return 1;
}

DoublePoint D(int64_t x, int64_t y) { return {double(x), double(y)}; }
POINT P(int64_t x, int64_t y) { return {Clamped(x), Clamped(y)}; }

// The box and the values the curved arrows share, in device pixels.
struct CurvedFrame {
    int64_t L, T, W, H, R, B;
    int64_t head;   // xh for the right and left arrows, yh for the up and down arrows
    int64_t start;  // yA or xA: the head's far side
    int64_t mid;    // yM or xM: the head's middle
    int64_t f;      // the band's thickness
};

// Derives the frame for arrows that point sideways: a[2] runs along the width, a[0] and a[1] along
// the height. The initializer follows the field order of CurvedFrame, so reordering the fields
// would silently mix up the values.
CurvedFrame HorizontalFrame(int type, int adjustCount, const float* adjust, int left, int top, int width,
                            int height) {
    const ShapeAdjustments a(type, adjustCount, adjust);
    CurvedFrame c{left, top, width, height, int64_t(left) + width, int64_t(top) + height, 0, 0, 0, 0};
    c.head = Trunc(double(c.L) + a[2] * double(c.W));
    c.start = Trunc(double(c.T) + a[0] * double(c.H));
    // The head spans from start to the bottom edge, so its middle is halfway between them. With T
    // = 0, H = 100 and a[0] = 0.5, start is 50 and mid is 75.
    c.mid = (c.start + c.B) / 2;
    // a[1] marks one edge of the band, half a thickness from mid, hence the doubling. Continuing
    // the example, a[1] = 0.875 gives 2 * (87.5 - 75) = 25.
    c.f = Trunc(2 * (double(c.T) + a[1] * double(c.H) - double(c.mid)));
    return c;
}

// The same derivation with the axes exchanged: a[2] runs along the height, a[0] and a[1] along the
// width, and the head spans from start to the right edge. With L = 10, W = 200, a[0] = 0.5 and
// a[1] = 0.875, start is 110, mid 160 and f 50.
CurvedFrame VerticalFrame(int type, int adjustCount, const float* adjust, int left, int top, int width,
                          int height) {
    const ShapeAdjustments a(type, adjustCount, adjust);
    CurvedFrame c{left, top, width, height, int64_t(left) + width, int64_t(top) + height, 0, 0, 0, 0};
    c.head = Trunc(double(c.T) + a[2] * double(c.H));
    c.start = Trunc(double(c.L) + a[0] * double(c.W));
    c.mid = (c.start + c.R) / 2;
    c.f = Trunc(2 * (double(c.L) + a[1] * double(c.W) - double(c.mid)));
    return c;
}

}  // namespace

// Works in coordinates centred on the box, from -hw to hw and -hh to hh, with y downwards. The
// ring runs from the tip over the head's upper corner, along the shaft and round the outer bend to
// the foot, then back round the inner bend to the head's lower corner.
int DrawBentArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                       int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                       ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD) {
    const ShapeAdjustments a(kBentArrowType, adjustCount, adjust);
    const double w = width, h = height;
    const LONG hw = R(w / 2), hh = R(h / 2);
    // Adjustments are fractions from the left and top edges; subtracting 0.5 moves them to the
    // centred origin. For w = 100, a[0] = 0.7 gives xh = 20.
    const LONG xh = R((a[0] - 0.5) * w), ys = R((a[1] - 0.5) * h);
    // yi lies a[1] * h above the head's lower corner, just as ys lies a[1] * h below its upper
    // corner, so the shaft stays centred on the head. The foot is twice a[1] of the width across,
    // measured from kBentHeadBottom rather than from the left edge.
    const LONG xi = R((kBentHeadBottom - 2 * a[1]) * w), yi = R((kBentHeadBottom - a[1]) * h);
    const LONG cx = R(kBend * w), cy = R(kBend * h);
    LocalPath path;
    path.Add({{hw, R(kBentTip * h)}, {xh, -hh}, {xh, ys}});
    // The far sides of the ellipse are the near sides reflected in the bend's centre: -hw and 2 *
    // cx + hw average to cx. This arc goes from the top to the left side; the inner one has the
    // same centre and is walked the opposite way.
    path.AddArc(-hw, ys, Clamped(2 * int64_t(cx) + hw), Clamped(2 * int64_t(cy) - ys), {cx, ys}, {-hw, cy}, false);
    path.Add({{-hw, hh}, {xi, hh}});
    path.AddArc(xi, yi, Clamped(2 * int64_t(cx) - xi), Clamped(2 * int64_t(cy) - yi), {xi, cy}, {cx, yi}, true);
    path.Add({{xh, yi}, {xh, R(kBentHeadBottom * h)}});
    return DrawOutline(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                       line, shadow, threeD);
}

// Every proportion is fixed, so the adjustment parameters are unnamed and ignored.
int DrawUTurnArrowShape(HDC dc, int, const float*, float rotation, int centreX, int centreY, int left, int top,
                        int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                        ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                        const ShapeThreeDAttributes* threeD) {
    const double w = width, h = height;
    const LONG hw = R(w / 2), hh = R(h / 2);
    // The level of both curves' ends, where the arms meet the turn.
    const LONG turn = R(-0.1157 * h);
    const LONG outerRight = R(0.3629 * w);
    const LONG innerLeft = R(-0.2171 * w), innerRight = R(0.08 * w), innerTop = R(-0.23 * h);
    LocalPath path;
    path.Add({{R(0.2257 * w), R(0.1614 * h)}, {hw, turn}});
    // The box is made symmetric about turn, so the half ellipse ends level with the arms. With h =
    // 1000, turn is -116 and the box runs from -500 to 268, whose middle is -116 again.
    path.AddArc(-hw, -hh, outerRight, Clamped(2 * int64_t(turn) + hh), {outerRight, turn}, {-hw, turn}, false);
    path.Add({{-hw, hh}, {innerLeft, hh}});
    // The inner curve is also centred on turn, but goes from left to right because the ring is now
    // on its way back to the head.
    path.AddArc(innerLeft, innerTop, innerRight, Clamped(2 * int64_t(turn) - innerTop), {innerLeft, turn},
                {innerRight, turn}, true);
    path.Add(R(-0.05 * w), turn);
    return DrawOutline(dc, path, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                       line, shadow, threeD);
}

int DrawCurvedRightArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                              int left, int top, int width, int height, int flipH, int flipV,
                              const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                              const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    // The head's tip is on the right edge and both bands begin at the left edge.
    const CurvedFrame c = HorizontalFrame(kCurvedRightArrowType, adjustCount, adjust, left, top, width, height);
    // The back band comes first so that the front one covers it where they meet at the left. The
    // front curve is the lower edge and moves up by f: with mid = 75 and f = 25 it reaches the
    // head at 87 and its upper edge leaves it at 62. The head points therefore run from the bottom
    // corner over the tip to the top corner.
    const Band bands[2] = {
        {true,
         {D(c.L, c.H / 2 + c.T - c.f / 2), D(c.L, c.T + c.H / 20), D(c.R, c.T)},
         {},
         0,
         0,
         c.f},
        {false,
         {D(c.L, c.f / 3 + c.H / 2 + c.T), D(c.L, c.f / 2 + c.mid - c.H / 20), D(c.head, c.mid + c.f / 2)},
         {P(c.head, c.B), P(c.R, c.mid), P(c.head, c.start)},
         3,
         0,
         -c.f},
    };
    return DrawBands(dc, bands, 2, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                     line, shadow);
}

int DrawCurvedLeftArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                             int left, int top, int width, int height, int flipH, int flipV,
                             const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    const CurvedFrame c = HorizontalFrame(kCurvedLeftArrowType, adjustCount, adjust, left, top, width, height);
    // Here the front band comes first and the back band is painted over it at the right edge. The
    // head points again start at the bottom corner, because the front curve is the lower edge.
    const Band bands[2] = {
        {false,
         {D(c.R, c.T + c.H / 2 + c.f / 2), D(c.R, c.f / 2 + c.mid - c.H / 20), D(c.head, c.mid + c.f / 2)},
         {P(c.head, c.B), P(c.L, c.mid), P(c.head, c.start)},
         3,
         0,
         -c.f},
        {true, {D(c.L, c.T), D(c.R, c.T + c.H / 20), D(c.R, c.T + c.H / 2 - c.f / 3)}, {}, 0, 0, c.f},
    };
    return DrawBands(dc, bands, 2, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                     line, shadow);
}

int DrawCurvedUpArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                           int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    const CurvedFrame c = VerticalFrame(kCurvedUpArrowType, adjustCount, adjust, left, top, width, height);
    // Both curves are right-hand edges moved left by f. That is why the back one starts at L + f,
    // so that its other edge lands on L, and why the head points begin at the right corner.
    const Band bands[2] = {
        {false,
         {D(c.W / 2 + c.f / 2 + c.L, c.B), D(c.f / 2 + c.mid - c.W / 20, c.B), D(c.mid + c.f / 2, c.head)},
         {P(c.R, c.head), P(c.mid, c.T), P(c.start, c.head)},
         3,
         -c.f,
         0},
        {true, {D(c.L + c.f, c.T), D(c.L + c.f + c.W / 20, c.B), D(c.W / 2 + c.f / 2 + c.L, c.B)}, {}, 0, -c.f, 0},
    };
    return DrawBands(dc, bands, 2, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                     line, shadow);
}

int DrawCurvedDownArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                             int left, int top, int width, int height, int flipH, int flipV,
                             const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    const CurvedFrame c = VerticalFrame(kCurvedDownArrowType, adjustCount, adjust, left, top, width, height);
    // Both curves are left-hand edges moved right by f, so the head points begin at start, the
    // left corner. The front band comes second and covers the back one where they overlap at the
    // top.
    const Band bands[2] = {
        {true, {D(c.L, c.B), D(c.L + c.W / 20, c.T), D(c.W / 2 + c.L - c.f / 3, c.T)}, {}, 0, c.f, 0},
        {false,
         {D(c.W / 2 + c.L - (2 * c.f) / 3, c.T), D(c.mid - c.W / 20 - c.f / 2, c.T), D(c.mid - c.f / 2, c.head)},
         {P(c.start, c.head), P(c.mid, c.B), P(c.R, c.head)},
         3,
         c.f,
         0},
    };
    return DrawBands(dc, bands, 2, Placement{rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill,
                     line, shadow);
}

int DrawStripedRightArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                               int left, int top, int width, int height, int flipH, int flipV,
                               const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                               const ShapeShadowAttributes*, const ShapeThreeDAttributes*) {
    const ShapeAdjustments a(kStripedRightArrowType, adjustCount, adjust);
    const double w = width, h = height;
    const LONG hw = R(w / 2), hh = R(h / 2);
    // The shaft is symmetric about the middle line, so its lower edge is the negated upper one.
    // The negation is done in 64 bits because the smallest LONG has no positive counterpart.
    const LONG xh = R((a[0] - 0.5) * w), ys = R((a[1] - 0.5) * h), below = Clamped(-int64_t(ys));
    // Edges of the two stripes and the start of the shaft. For w = 1000 the stripes cover -500 to
    // -469 and -437 to -374, and the shaft starts at -344.
    const LONG s1 = R(-0.4686 * w), s2 = R(-0.4371 * w), s3 = R(-0.3743 * w), shaft = R(-0.3443 * w);
    LocalPath parts[3];
    parts[0].Add({{-hw, ys}, {-hw, below}, {s1, below}, {s1, ys}});
    parts[1].Add({{s2, ys}, {s2, below}, {s3, below}, {s3, ys}});
    parts[2].Add({{xh, -hh}, {xh, ys}, {shaft, ys}, {shaft, below}, {xh, below}, {xh, hh}, {hw, 0}});
    const Placement at{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    // One region of the three parts, filled once: a fill laid over the shape (a picture,
    // a gradient) spans the whole arrow, not each part on its own.
    HRGN whole = nullptr;
    for (LocalPath& part : parts) {
        // Each part is placed even when the fill is off, because the strokes below read the same
        // points.
        part.Place(at);
        if (!shape_parts::FillOn(fill))
            continue;
        HRGN region = shape_parts::PolygonRegion(part.data(), part.size(), at);
        if (!region)
            continue;
        if (!whole) {
            // The first region is kept as the accumulator and now belongs to whole. Later ones are
            // merged into it and deleted at once, so one handle is left to release after the fill.
            // whole stays null when the fill is off or no region could be made.
            whole = region;
        } else {
            CombineRgn(whole, whole, region, RGN_OR);
            DeleteObject(region);
        }
    }
    shape_parts::FillRegionOf(dc, whole, at, fill);
    if (whole)
        DeleteObject(whole);
    // Outlines are drawn after the single fill, each part closed on its own, so the gaps between
    // the stripes stay visible.
    for (LocalPath& part : parts)
        shape_parts::StrokeClosed(dc, part.data(), part.size(), at, line);
    return 1;
}

// Builds a ring segment from one flattened arc: the outer edge, a head at its end, and the same
// points scaled towards the centre as the inner edge. The 3-D attributes only change the
// flattening tolerance here.
int DrawCircularArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                           int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const ShapeAdjustments a(kCircularArrowType, adjustCount, adjust);
    const LONG right = Clamped(int64_t(left) + width), bottom = Clamped(int64_t(top) + height);
    int n = 0;
    // a[0] and a[1] are the start and end angles in degrees. The buffer owns the returned list,
    // and n is filled in by the call, so it must not be read earlier.
    const geometry::PointBuffer outer(FlattenArcByAngles(left, top, right, bottom, a[0], a[1], kClockwise, &n,
                                                         shape_parts::ThreeDOn(threeD) ? kSolidStep : 0));
    if (!outer || n <= 0)
        return 1;
    const POINT c = BoxCentre(left, top, width, height);
    const double k = 2 * std::fabs(a[2]);
    // Scales a point about the centre by k. With a[2] = 0.25, k is 0.5, so x = 200 around a centre
    // of 100 becomes 150. At a[2] = 0.5 the inner edge coincides with the outer one.
    auto inner = [&](POINT p) { return POINT{R(k * p.x + (1 - k) * c.x), R(k * p.y + (1 - k) * c.y)}; };
    const POINT O = outer[size_t(n - 1)], I = inner(O);
    const double theta = a[1] * kArrowDegreesToRadians;
    const int64_t mx = (int64_t(O.x) + I.x) / 2, my = (int64_t(O.y) + I.y) / 2;
    // Moves out from the arc's end along the angle by an eighth of the box. Sine is subtracted
    // because device y grows downwards while the angle grows counterclockwise.
    const int64_t h1x = Trunc(O.x + std::cos(theta) * width / 8), h1y = Trunc(O.y - std::sin(theta) * height / 8);
    const double reach = 0.375 - a[2] / 2;
    const POINT tip = P(Trunc(double(mx) + std::sin(theta) * reach * width),
                        Trunc(double(my) + std::cos(theta) * reach * height));
    // Reflects the first corner in the middle of the band, which keeps the head centred on it. In
    // the same example the corners are (225, 100) and (125, 100).
    const POINT h2 = P(2 * mx - h1x, 2 * my - h1y);

    std::vector<POINT> figure(outer.get(), outer.get() + n);
    figure.insert(figure.end(), {P(h1x, h1y), tip, h2});
    for (int i = n; i > 0; --i)
        figure.push_back(inner(outer[size_t(i - 1)]));
    figure.push_back(inner(outer[0]));
    // The outline is stroked open, so the starting point is repeated to get the edge across the
    // tail drawn.
    figure.push_back(outer[0]);

    // The shadow and the fill take a box widened to the head as it lies before the flips.
    const LONG boxLeft = std::min({LONG(left), tip.x, h2.x}), boxTop = std::min({LONG(top), tip.y, h2.y});
    const LONG boxRight = std::max({right, tip.x, h2.x}), boxBottom = std::max({bottom, tip.y, h2.y});
    // The extents are computed in 64 bits and capped, since the difference of two LONG values may
    // not fit an int.
    const Placement at{rotation,
                       centreX,
                       centreY,
                       boxLeft,
                       boxTop,
                       int(std::min<int64_t>(int64_t(boxRight) - boxLeft, INT32_MAX)),
                       int(std::min<int64_t>(int64_t(boxBottom) - boxTop, INT32_MAX)),
                       flipH,
                       flipV};
    // Mirrors about the centre of the caller's box, not of the widened one, so a flip leaves the
    // ring in place and only the head changes sides.
    MirrorForFlips(figure, c, flipH, flipV);
    const POINT centre = at.Centre();
    const int count = int(figure.size());
    if (shape_parts::PlainShadowOn(shadow))
        DrawPolygonShadow(dc, figure.data(), count, at.left, at.top, at.width, at.height, fill, line, shadow, rotation,
                          &centre);
    shape_parts::FillFigure(dc, figure.data(), count, at, fill);
    shape_parts::StrokeOpen(dc, figure.data(), count, at, line);
    return 1;
}
