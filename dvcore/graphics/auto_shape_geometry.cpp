// Geometry of the auto-shapes with renderers of their own.
#include "auto_shape_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "auto_shape_adjustments.h"
#include "geometry_rounding.h"
#include "point_list.h"

using geometry::ClampToLong;
using geometry::RoundToLong;
using geometry::TruncateToLong;

namespace {

// These types are fixed in their functions and choose the defaults that ShapeAdjustments fills in
// for values not stored.
constexpr int kRoundedRect = 5, kAlternateProcess = 62, kTerminator = 69, kCan = 13, kCube = 14,
              kSmiley = 17, kDonut = 18, kNoSymbol = 19, kMoon = 24, kArc = 25, kDoubleBracket = 26,
              kExtraShape226 = 226;
// Float literals widened to double: 0.44f is about 0.4399999976. Dropping the suffix can change a
// rounded corner by a pixel.
constexpr double kAlternateCorner = 0.44f, kTerminatorCorner = 0.33f;
constexpr float kBarAngleEven = 135.0f, kBarAngleOdd = 45.0f;

// Smiley constants (doubles).
constexpr double kSmileThreshold = 0.7628, kSmileSum = 1.529166, kSmileA = 0.811111,
                 kSmileB = 0.718055, kSmileScale = 0.529166, kStraightLow = 0.758,
                 kStraightHigh = 0.772;

// Rectangle edges with their extents. Sizes are 64-bit because the difference of two LONGs can
// exceed a LONG, and they are not made positive: a reversed rect gives negative sizes.
struct Box {
    explicit Box(const RECT& r)
        : L(r.left),
          T(r.top),
          R(r.right),
          B(r.bottom),
          W(int64_t{r.right} - r.left),
          H(int64_t{r.bottom} - r.top),
          m(std::min(W, H)) {}

    // L + rnd(f * W) and T + rnd(f * H).
    LONG X(double f) const { return ClampToLong(L + int64_t{RoundToLong(f * W)}); }
    // The share may lie outside 0 to 1, as callout leaders do: T = 100, H = 80 and f = 1.125 give
    // 190, below the bottom edge at 180.
    LONG Y(double f) const { return ClampToLong(T + int64_t{RoundToLong(f * H)}); }

    LONG L, T, R, B;
    // m is initialised from W and H, so it must stay declared after them.
    int64_t W, H, m;
};

// A size k at the reference size, scaled to the shape's size; false for a zero reference.
bool ScaleByReference(double k, const Box& box, const SIZE& ref, LONG* w, LONG* h) {
    // Refuses a negative reference as well, and leaves the outputs unwritten.
    if (ref.cx <= 0 || ref.cy <= 0) return false;
    *w = RoundToLong(k * box.W / ref.cx);
    *h = RoundToLong(k * box.H / ref.cy);
    return true;
}

// Does not check for positive sizes; ScaleByReference does that before the result is used.
LONG ReferenceMin(const SIZE& ref) { return std::min(ref.cx, ref.cy); }

// Corner of a share of the smaller side, kept in proportion to the reference size.
bool ProportionalCorner(double share, const Box& box, const SIZE* ref, LONG* w, LONG* h) {
    // Without a reference both corner sizes are equal, even in an oblong box.
    if (!ref) {
        *w = *h = RoundToLong(share * box.m);
        return true;
    }
    // The corner is rounded at the reference size and only then scaled. Share 0.3334, reference
    // 100 x 200 and box 200 x 200: 33.34 becomes 33, then 66 wide and 33 high; scaling first would
    // have given 67.
    return ScaleByReference(RoundToLong(share * ReferenceMin(*ref)), box, *ref, w, h);
}

double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Brings an angle into one positive turn. fmod keeps the sign of its operand, so -450 first gives
// -90 and then 270.
double Normalized(double degrees) {
    const double d = std::fmod(degrees, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// The memory comes from malloc: release it with free, and use it for plain types only, as no
// constructor runs.
template <typename T>
T* HeapArray(size_t n) {
    return static_cast<T*>(std::malloc(n * sizeof(T)));
}

}  // namespace

// Corner sizes of the three rounded types. Results are gathered in locals, so a refused type or
// reference leaves the outputs untouched. The flips are ignored because the corners are symmetric.
BOOL RoundedRectGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                         LONG* cornerWidth, LONG* cornerHeight, const SIZE* refSize) {
    if (!cornerWidth || !cornerHeight) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    LONG w = 0, h = 0;
    switch (type) {
        case kRoundedRect:
            // Twice the adjustment, a corner's full width instead of its radius: 0.1667 on a 300 x
            // 120 box gives 40.
            if (!ProportionalCorner(2 * a[0], box, refSize, &w, &h)) return FALSE;
            break;
        case kAlternateProcess:
            if (!ProportionalCorner(kAlternateCorner, box, refSize, &w, &h)) return FALSE;
            break;
        case kTerminator:
            // The corner takes the whole height, so the ends are fully round; the reference size
            // plays no part. A 300 x 100 box gives 99 by 100.
            w = RoundToLong(kTerminatorCorner * box.W);
            h = ClampToLong(box.H);
            break;
        default: return FALSE;
    }
    *cornerWidth = w;
    *cornerHeight = h;
    return TRUE;
}

// Reads the seventh adjustment, because the first six hold the callout leader that
// LineCalloutGeometry reads for type 228. The default 0.1667 on a 200 x 60 box gives 20.
BOOL ExtraShape228Geometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                           LONG* cornerWidth, LONG* cornerHeight) {
    if (!cornerWidth || !cornerHeight) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    *cornerWidth = *cornerHeight = RoundToLong(2 * a[6] * box.m);
    return TRUE;
}

// Finds the full ellipse whose arc, together with its centre, fills the rect, and the two end
// points on it. Angles are in degrees with y upwards. Start 90 and end 0 on a 100 x 50 rect give
// radii 100 and 50 and a centre at the bottom left corner.
BOOL ArcGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                 RECT* ellipseBox, POINT* firstPoint, POINT* secondPoint) {
    if (!ellipseBox || !firstPoint || !secondPoint) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(kArc, adjustCount, adjust);
    double start = a[0], end = a[1];
    // Mirroring once reverses the sense of rotation, so start and end change places: 90 and 0
    // flipped horizontally become 180 and 90. Flipping both ways is a half turn and keeps their
    // order.
    if (flipH && flipV) {
        start = a[0] + 180;
        end = a[1] + 180;
    } else if (flipH) {
        start = 180 - a[1];
        end = 180 - a[0];
    } else if (flipV) {
        start = 360 - a[1];
        end = 360 - a[0];
    }
    // An infinite angle would turn into NaN in fmod and pass through the comparisons below.
    if (!std::isfinite(start) || !std::isfinite(end)) return FALSE;
    // The arc covers the angles from the end counter-clockwise to the start.
    const double from = Normalized(end);
    const double span = Normalized(start - end);
    // Angles a whole number of turns apart, such as 0 and 360, are refused here too.
    if (span == 0) return FALSE;  // equal angles: no defined arc
    // Extents on the unit circle start at 0, so the centre always counts as part of the figure.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    auto include = [&](double x, double y) {
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
        ymin = std::min(ymin, y);
        ymax = std::max(ymax, y);
    };
    include(std::cos(Radians(start)), std::sin(Radians(start)));
    include(std::cos(Radians(end)), std::sin(Radians(end)));
    const std::array<std::array<double, 3>, 4> axes{
        {{0, 1, 0}, {90, 0, 1}, {180, -1, 0}, {270, 0, -1}}};
    // Between its ends an arc can reach furthest only on an axis; an axis counts when its
    // counter-clockwise distance from the arc's beginning is within the span.
    for (const auto& axis : axes)
        if (Normalized(axis[0] - from) <= span) include(axis[1], axis[2]);
    // Guards the two divisions that stretch the unit extents onto the rect.
    if (xmax - xmin == 0 || ymax - ymin == 0) return FALSE;
    const double rx = box.W / (xmax - xmin), ry = box.H / (ymax - ymin);
    // The vertical centre is taken from ymax because y grows upwards on the unit circle and
    // downwards on the device.
    const double cx = box.L - xmin * rx, cy = box.T + ymax * ry;

    struct End {
        double x, y;
    };
    auto at = [&](double degrees) {
        return End{cx + rx * std::cos(Radians(degrees)), cy - ry * std::sin(Radians(degrees))};
    };
    const bool oneFlip = (flipH != 0) != (flipV != 0);
    // Undoes the exchange made for a single flip, so that the first point still belongs to a[0].
    const End e1 = at(oneFlip ? end : start), e2 = at(oneFlip ? start : end);
    POINT p1{RoundToLong(e1.x), RoundToLong(e1.y)}, p2{RoundToLong(e2.x), RoundToLong(e2.y)};
    // Rounding must not merge two ends that differ.
    auto bump = [](LONG& v) { v = ClampToLong(int64_t{v} + 1); };
    // The end with the larger exact value moves on by one, keeping their order: 10.2 and 10.4 both
    // round to 10 and become 10 and 11. Win32 arc functions take coinciding ends as a whole
    // ellipse.
    if (p1.x == p2.x && e1.x != e2.x) bump(e1.x > e2.x ? p1.x : p2.x);
    if (p1.y == p2.y && e1.y != e2.y) bump(e1.y > e2.y ? p1.y : p2.y);
    *ellipseBox = {RoundToLong(cx - rx), RoundToLong(cy - ry), RoundToLong(cx + rx),
                   RoundToLong(cy + ry)};
    *firstPoint = p1;
    *secondPoint = p2;
    return TRUE;
}

// The remaining height is measured from the ellipse's rounded bottom, so the two heights add up to
// the rect's: with a share of 0.25 a height of 100 splits into 25 and 75. The flips have no effect
// here.
BOOL CanGeometry(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, RECT* topEllipse,
                 LONG* remainingHeight) {
    if (!topEllipse || !remainingHeight) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(kCan, adjustCount, adjust);
    *topEllipse = {box.L, box.T, box.R, RoundToLong(box.T + a[0] * box.H)};
    *remainingHeight = ClampToLong(int64_t{box.B} - topEllipse->bottom);
    return TRUE;
}

// The front face is the rect less the depth on one vertical and one horizontal side. Unflipped, a
// 200 x 100 rect at the origin with share 0.25 gives depth 25 and the face (0, 25, 175, 100).
BOOL CubeGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                  RECT* frontFace, LONG* depthX, LONG* depthY, const SIZE* refSize) {
    if (!frontFace || !depthX || !depthY) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(kCube, adjustCount, adjust);
    LONG dx, dy;
    if (!ProportionalCorner(a[0], box, refSize, &dx, &dy)) return FALSE;
    // The depth shows at the right and top unless flipped, and the face gives way on that side.
    // The returned depths do not change sign with the flips.
    const LONG l = flipH ? ClampToLong(int64_t{box.L} + dx) : box.L;
    const LONG r = flipH ? box.R : ClampToLong(int64_t{box.R} - dx);
    const LONG t = flipV ? box.T : ClampToLong(int64_t{box.T} + dy);
    const LONG b = flipV ? ClampToLong(int64_t{box.B} - dy) : box.B;
    *frontFace = {l, t, r, b};
    *depthX = dx;
    *depthY = dy;
    return TRUE;
}

// Measured on the smaller side so that one width serves all four edges: 0.125 on 200 x 80 gives
// 10. The type only chooses the default.
BOOL BevelGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                   LONG* bevelWidth) {
    if (!bevelWidth) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    *bevelWidth = RoundToLong(a[0] * box.m);
    return TRUE;
}

// The mouth is an arc of an ellipse centred in the face, returned as its box and two corner
// points. A horizontal flip is ignored, as the face is symmetric about its vertical axis.
BOOL SmileyFaceGeometry(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE flipV,
                        RECT* face, RECT* leftEye, RECT* rightEye, RECT* mouthBox,
                        POINT* firstCorner, POINT* secondCorner) {
    if (!face || !leftEye || !rightEye || !mouthBox || !firstCorner || !secondCorner) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(kSmiley, adjustCount, adjust);
    const int64_t L = box.L, T = box.T, W = box.W, H = box.H;
    // Multiplies before dividing; the other order would truncate the fraction to 0.
    auto x = [&](int64_t num, int64_t den) { return ClampToLong(L + W * num / den); };
    auto y = [&](int64_t num, int64_t den) { return ClampToLong(T + H * num / den); };
    // Each eye is a tenth of the face wide and high, centred a third of the way down and a third
    // in from its side.
    RECT left{x(17, 60), y(17, 60), x(23, 60), y(23, 60)};
    RECT right{x(37, 60), left.top, x(43, 60), left.bottom};

    const double a0 = a[0];
    const bool frown = a0 < kSmileThreshold;
    // A frown is first mirrored to a smile: 0.7 becomes 0.829166. From here f is the mouth's
    // lowest point as a share of the height, and kSmileSum - f is the height of its corners.
    const double f = frown ? kSmileSum - a0 : a0;
    const LONG cornerY = RoundToLong(T + (kSmileSum - f) * H);
    POINT c1{x(1, 4), cornerY}, c2{x(3, 4), cornerY};
    // Solves the ellipse through corners a quarter of the width from the centre. With half height
    // b = f - 0.5 and corner offset y below the centre, k is b * b - y * y, factored as (b - y) *
    // (b + y); b + y is the constant 0.529166. For f = 0.8111, k is about 0.0492 and A about 0.35
    // of the width.
    const double k = std::fabs((2 * f - kSmileA - kSmileB) * kSmileScale);
    const float A = static_cast<float>(std::sqrt(1 / k) * W * (f - 0.5) * 0.25);
    const int64_t mid = T + H / 2, cxm = L + W / 2;
    RECT mouth{RoundToLong(cxm - A), RoundToLong(mid - H * (f - 0.5)), RoundToLong(cxm + A),
               RoundToLong(mid + H * (f - 0.5))};
    if (frown) {
        // Computed as the matching smile, then turned over about the smile line.
        const int64_t yy = RoundToLong(T + kSmileThreshold * H);
        // Turning the arc over reverses its direction, so the corners change places as well.
        std::swap(c1, c2);
        // Reflection about yy: at height 1000 and T = 0, a corner at 700 with yy = 763 goes to
        // 826.
        c1.y = ClampToLong(2 * yy - c1.y);
        c2.y = ClampToLong(2 * yy - c2.y);
        const LONG top = ClampToLong(2 * yy - mouth.top),
                   bottom = ClampToLong(2 * yy - mouth.bottom);
        // The reflected top lies below the reflected bottom, so the edges are put back in order.
        mouth.top = std::min(top, bottom);
        mouth.bottom = std::max(top, bottom);
    }
    if (flipV) {
        auto flip = [mid](LONG& v) { v = ClampToLong(2 * mid - v); };
        // Mirrored edges are not reordered: with T = 0 and H = 60 an eye from 17 to 23 becomes top
        // 43 and bottom 37. Do not rely on top being the smaller value.
        for (RECT* r : {&left, &right, &mouth}) {
            flip(r->top);
            flip(r->bottom);
        }
        flip(c1.y);
        flip(c2.y);
    }
    // Close to the flat mouth k nears 0 and the ellipse widens without limit, so an empty box is
    // returned instead; the corner points stay valid for a straight line.
    if (a0 > kStraightLow && a0 < kStraightHigh) mouth = {0, 0, 0, 0};
    *face = rect;
    *leftEye = left;
    *rightEye = right;
    *mouthBox = mouth;
    *firstCorner = c1;
    *secondCorner = c2;
    return TRUE;
}

namespace {

// Insets each side by its own share of the width or height, not by one thickness: 0.25 of 200 x
// 100 gives (50, 25, 150, 75). Shares above 0.5 make the edges cross.
RECT InnerBox(const Box& box, double a0) {
    return {RoundToLong(box.L + a0 * box.W), RoundToLong(box.T + a0 * box.H),
            RoundToLong(box.L + (1 - a0) * box.W), RoundToLong(box.T + (1 - a0) * box.H)};
}

}  // namespace

BOOL DonutGeometry(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, RECT* outerBox,
                   RECT* innerBox) {
    if (!outerBox || !innerBox) return FALSE;
    const ShapeAdjustments a(kDonut, adjustCount, adjust);
    *outerBox = rect;
    *innerBox = InnerBox(Box(rect), a[0]);
    return TRUE;
}

// Built like the donut, plus the bar's angle: one flip mirrors the bar from 135 to 45 degrees, two
// flips cancel out.
BOOL NoSymbolGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                      RECT* outerBox, RECT* innerBox, float* barAngle) {
    if (!outerBox || !innerBox || !barAngle) return FALSE;
    const ShapeAdjustments a(kNoSymbol, adjustCount, adjust);
    *outerBox = rect;
    *innerBox = InnerBox(Box(rect), a[0]);
    *barAngle = (flipH != 0) == (flipV != 0) ? kBarAngleEven : kBarAngleOdd;
    return TRUE;
}

// A distance, not a coordinate: the rect's left edge is not added, and the flips do not change it.
BOOL MoonGeometry(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, LONG* innerOffset) {
    if (!innerOffset) return FALSE;
    const ShapeAdjustments a(kMoon, adjustCount, adjust);
    *innerOffset = RoundToLong(a[0] * Box(rect).W);
    return TRUE;
}

BOOL BracketPairGeometry(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                         LONG* cornerWidth, LONG* cornerHeight, const SIZE* refSize) {
    if (!cornerWidth || !cornerHeight) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(kDoubleBracket, adjustCount, adjust);
    // Rounded before doubling, so the size is always even: 0.1667 of 50 gives 8 and then 16, where
    // doubling first would give 17.
    if (!refSize) {
        *cornerWidth = *cornerHeight = ClampToLong(2 * int64_t{RoundToLong(a[0] * box.m)});
        return TRUE;
    }
    // The even size holds at the reference size only; scaling it to the box can give an odd one.
    const double k = 2 * static_cast<double>(RoundToLong(a[0] * ReferenceMin(*refSize)));
    LONG w, h;
    if (!ScaleByReference(k, box, *refSize, &w, &h)) return FALSE;
    *cornerWidth = w;
    *cornerHeight = h;
    return TRUE;
}

// The corner ellipse is twice as wide as the box, so a quarter of it spans the full width. With
// share 0.0833 a 20 x 120 box gives 40 by 20.
BOOL BracketGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                     LONG* cornerWidth, LONG* cornerHeight) {
    if (!cornerWidth || !cornerHeight) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    *cornerWidth = ClampToLong(2 * box.W);
    *cornerHeight = ClampToLong(2 * int64_t{RoundToLong(a[0] * box.H)});
    return TRUE;
}

// Unlike in BracketGeometry, the width is not doubled here. The middle offset is a share of the
// height without the rect's top added: 0.5 of 120 gives 60.
BOOL BraceGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                   LONG* width, LONG* cornerHeight, LONG* middleOffset) {
    if (!width || !cornerHeight || !middleOffset) return FALSE;
    const Box box(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    *width = ClampToLong(box.W);
    *cornerHeight = ClampToLong(2 * int64_t{RoundToLong(a[0] * box.H)});
    *middleOffset = RoundToLong(a[1] * box.H);
    return TRUE;
}

// Returns the points of one or two polylines in a single block, the leader first and then the
// accent bar, with the length of each in counts. For a type not listed it returns null and writes
// neither output.
POINT* LineCalloutGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE, BYTE,
                           int** counts, int* polylineCount) {
    if (!counts || !polylineCount) return nullptr;
    int leader = 0;  // points in the leader; 1 marks the axis-parallel two-point leader
    bool accentBar = false;
    switch (type) {
        case 109:
        case 113:
        case 117:
        case 121: leader = 1; break;
        case 110:
        case 118: leader = 2; break;
        case 111:
        case 119:
        case 227:
        case 228: leader = 3; break;
        case 112:
        case 120: leader = 4; break;
        case 114:
        case 122:
            leader = 2;
            accentBar = true;
            break;
        case 115:
        case 123:
            leader = 3;
            accentBar = true;
            break;
        case 116:
        case 124:
            leader = 4;
            accentBar = true;
            break;
        default: return nullptr;
    }
    const Box box(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    // The axis-parallel kind is marked 1 but still has two points.
    const int leaderPoints = std::max(leader, 2);
    const int polylines = accentBar ? 2 : 1;
    *polylineCount = polylines;
    // Once stored in counts the array belongs to the caller, even if the point allocation below
    // fails and the result is null.
    int* c = HeapArray<int>(polylines);
    if (!c) return nullptr;
    *counts = c;
    c[0] = leaderPoints;
    if (accentBar) c[1] = 2;
    POINT* p = geometry::AllocPoints(leaderPoints + (accentBar ? 2 : 0));
    if (!p) return nullptr;
    if (leader == 1) {
        // Axis-parallel leader; a slanted one is drawn as the straight segment.
        p[0] = {box.X(a[0]), box.Y(a[1])};
        p[1] = {box.X(a[2]), box.Y(a[3])};
        // A vertical leader is listed from the second height to the first. The defaults on a 120 x
        // 80 box at the origin give (-10, 15) and then (-10, 90).
        if (a[0] == a[2]) {
            p[0] = {box.X(a[0]), box.Y(a[3])};
            p[1] = {box.X(a[0]), box.Y(a[1])};
        }
        // A horizontal leader keeps the stored order. It is tested last, so it also decides when
        // both points coincide.
        if (a[1] == a[3]) {
            p[0] = {box.X(a[0]), box.Y(a[1])};
            p[1] = {box.X(a[2]), box.Y(a[1])};
        }
    } else {
        // Adjustments come in x, y pairs; four points read up to index 7, within the ten that are
        // held.
        for (int i = 0; i < leaderPoints; ++i) p[i] = {box.X(a[2 * i]), box.Y(a[2 * i + 1])};
    }
    if (accentBar) {
        // The bar stands at the leader's last point and runs the full height of the box.
        const LONG x = p[leaderPoints - 1].x;
        p[leaderPoints] = {x, box.T};
        p[leaderPoints + 1] = {x, box.B};
    }
    return p;
}

// Builds a quadrilateral around the line between two anchors, followed by the anchors themselves.
// Only the rect's smaller side is used, so the points do not move with the rect. The type has no
// defaults: without stored values the anchors coincide and the result is null.
POINT* ExtraShape226Geometry(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, float,
                             int* pointCount) {
    if (!pointCount) return nullptr;
    const Box box(rect);
    const ShapeAdjustments a(kExtraShape226, adjustCount, adjust);
    auto share = [&](int i) { return int64_t{TruncateToLong(a[i] * box.m)}; };
    const int64_t o = share(0), t = share(1), p = share(2), r = share(3);
    const int64_t dx = p - o, dy = r - t;
    // The distance between the anchors, truncated; the products are formed in double so that they
    // cannot overflow 64 bits. Anchors 30 and 40 apart give 50. Distinct whole points are at least
    // 1 apart, so only coinciding ones give 0.
    const int64_t w = static_cast<int64_t>(
        std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    if (w == 0) {  // coinciding anchors: no direction to build on
        *pointCount = 0;
        return nullptr;
    }
    // (x * y) / w, truncated toward zero, without overflow.
    auto div = [w](int64_t x, int64_t y) {
        // The product of two 64-bit values needs 128 bits; the quotient is clamped before it is
        // narrowed again.
        const __int128 q = static_cast<__int128>(x) * y / w;
        return std::clamp<__int128>(q, INT64_MIN, INT64_MAX);
    };
    const int64_t v = share(5);
    const int64_t q = static_cast<int64_t>(div(v, t - r));
    const int64_t b = share(4), c = share(6);
    // d and e are the distances of the second side at the first and second anchor; they may
    // differ, which slants that side.
    const int64_t d = share(7) + b - c, e = b + share(8) - c;
    auto L = [](__int128 value) {
        return ClampToLong(static_cast<int64_t>(std::clamp<__int128>(value, INT64_MIN, INT64_MAX)));
    };
    *pointCount = 6;
    // The count is already 6 at this point, so a failed allocation shows only in the null result.
    POINT* out = geometry::AllocPoints(6);
    if (!out) return nullptr;
    // Corners lie at right angles to the anchor line, v to one side and d or e to the other.
    // Anchors (0, 0) and (100, 0) with v = 10, d = 20 and e = 30 give (0, -10), (0, 20), (100, 30)
    // and (100, -10), in order round the figure.
    out[0] = {L(o - q), L(t - div(dx, v))};
    out[1] = {L(o + div(t - r, d)), L(t + div(d, dx))};
    out[2] = {L(p + div(t - r, e)), L(r + div(e, dx))};
    out[3] = {L(p - q), L(r - div(dx, v))};
    out[4] = {L(o), L(t)};
    out[5] = {L(p), L(r)};
    return out;
}
