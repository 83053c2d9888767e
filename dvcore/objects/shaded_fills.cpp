// Two-colour shadings: a base colour under outlines stepped one pixel and one colour
// step at a time.
#include "shaded_fills.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fill_engine.h"
#include "fill_frame.h"

namespace {

using fillframe::Frame;
using fillframe::ScopedPen;

// Shades a region by filling it with a base colour and then drawing closely spaced lines or nested
// outlines whose colours run between the fill's two colours. FillShaded checks the style, widens
// the frame, clips to the region, paints the base and hands over to one painter. Each painter
// normalises its frame again, turns its local points with Turn where the shape can rotate, and
// takes the colour of each step from Between. The painters rely on the clip, because their
// outlines reach beyond the figure. They stop at the first pen that cannot be made.
constexpr double kRadiansPerTenthShadedFills = 0.0017453292519943296;
constexpr double kPi = 3.14159265358979323846;
constexpr float kWidenAngle = 0.02f;
// Steps lie one pixel apart, so a pen two wide makes neighbours overlap and helps to cover the
// gaps that rounding leaves between turned lines.
constexpr int kLinePen = 2;
constexpr int kEllipsePen = 3;
constexpr int kStyleLinear = 17;
constexpr int kStyleMirrored = 18;
constexpr int kStyleCircle = 19;
constexpr int kStyleEllipse = 20;
constexpr int kStyleSquare = 21;
constexpr int kStyleRect = 22;

// A percentage slot, kept to 0..100: sizes and focus points outside it would reach past
// the figure by any multiple of it.
double PercentShadedFills(const PDFillAttr& fill, int slot) { return std::clamp(fill.Int(slot), 0, 100); }

// The shading's turn and the rule that places a local point around a pivot: positive
// angles turn counter-clockwise on the y-down device.
struct Turn {
    // Slot 16 holds tenths of a degree: 900 becomes about 1.5708 radians, a quarter turn.
    explicit Turn(const PDFillAttr& fill)
        : radians(fill.Int(16) * kRadiansPerTenthShadedFills), cosA(std::cos(radians)), sinA(std::sin(radians)) {}
    // Here u runs right and v runs down from the pivot. At a quarter turn the point u = 10, v = 0
    // lands 10 pixels above the pivot.
    POINT Place(double u, double v, double px, double py) const {
        return {LONG(px + std::round(u * cosA + v * sinA)), LONG(py - std::round(u * sinA - v * cosA))};
    }
    // The order matters: members are initialised as declared, and both cosA and sinA are computed
    // from radians.
    double radians, cosA, sinA;
};

// Colour step i of n between the first and the second colour.
COLORREF Between(const PDFillAttr& fill, int64_t i, int64_t n) {
    const COLORREF a = fill.Colour(7), b = fill.Colour(11);
    // Callers with a single step pass n = 0; the floor of 1 avoids dividing by zero and yields the
    // first colour. With n = 4, step 1 of a channel going from 0 to 255 gives 63.75, rounded to
    // 64.
    const double t = double(i) / double(std::max<int64_t>(n, 1));
    auto mix = [t](int from, int to) { return int(std::lround(from + (to - from) * t)); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// The painters' frame; false when it is too large to shade.
bool PainterFrame(const PDFillAttr* fill, int x, int y, int width, int height, Frame& f) {
    // Checked here as well as in FillShaded, since the painters can be called directly and
    // FillShaded passes them a widened frame. On false, f is left as it was.
    if (!fill || !fillframe::WithinLimits(x, y, width, height))
        return false;
    f = fillframe::Normalised(x, y, width, height);
    return true;
}

bool DrawOutline(HDC dc, int penWidth, COLORREF colour, const POINT* points, int count) {
    ScopedPen pen(dc, penWidth, colour);
    if (!pen.Ready())
        return false;
    // Polygon also fills its inside with the selected brush, so callers select a hollow brush
    // first.
    Polygon(dc, points, count);
    return true;
}

// The corners of a turned ellipse with semi-axes a and b, four quadrant runs of q
// points each.
std::vector<POINT> EllipseRing(const Turn& turn, int a, int b, double cx, double cy) {
    // The point count follows an estimate of the ellipse's perimeter: semi-axes of 10 and 10 give
    // (30 - 10) x pi, cut to 62. The absolute value keeps the root defined when a shrinking ring
    // has taken one axis below zero.
    int p = int16_t(int32_t(((a + b) * 1.5 - std::sqrt(std::fabs(double(a) * b))) * kPi));
    p = std::clamp(p, 32, 256);
    if (a > 32 && b > 32 && a + b < 8192)
        p /= 2;
    // Rounds up to whole quadrants: 62 points give q = 16 and a ring of 64. After the clamp and
    // halving p is at least 16, so q is at least 4 and the division by q - 1 below is defined.
    const int q = (p + 3) / 4;
    std::vector<POINT> ring(size_t(q) * 4);
    // One quadrant's angles, both ends included, are mirrored into the other three. The second and
    // fourth runs are filled backwards so that the corners follow each other around the ring;
    // otherwise the polygon would cross itself.
    for (int k = 0; k < q; ++k) {
        const double phi = k * (kPi / 2) / (q - 1);
        const double u = std::round(std::cos(phi) * a), v = -std::round(std::sin(phi) * b);
        ring[size_t(k)] = turn.Place(u, v, cx, cy);
        ring[size_t(2 * q - 1 - k)] = turn.Place(-u, v, cx, cy);
        ring[size_t(2 * q + k)] = turn.Place(-u, -v, cx, cy);
        ring[size_t(4 * q - 1 - k)] = turn.Place(u, -v, cx, cy);
    }
    return ring;
}

int PaintFocusRects(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill, bool square) {
    Frame f;
    if (!PainterFrame(fill, x, y, width, height, f))
        return 0;
    const Turn turn(*fill);
    const double fx = std::trunc(PercentShadedFills(*fill, 14) * 0.01 * f.width + f.x);
    const double fy = std::trunc(PercentShadedFills(*fill, 15) * 0.01 * f.height + f.y);
    // Slot 17 is the percentage taken off the figure's size: 0 keeps all of it, and 100 leaves no
    // rings, only the base colour.
    const double s = 1 - PercentShadedFills(*fill, 17) * 0.01;
    // The width and height of the box around the turned frame: 100 x 50 at a quarter turn gives e1
    // = 50 and e2 = 100.
    const double e1 = std::fabs(turn.cosA) * f.width + std::fabs(turn.sinA) * f.height;
    const double e2 = std::fabs(turn.sinA) * f.width + std::fabs(turn.cosA) * f.height;
    double sideW, sideH;
    int64_t rings;
    if (square) {
        sideW = sideH = std::trunc(std::max(e1, e2) * s);
        rings = int64_t(sideW) / 2;
    } else {
        sideW = e1 * s;
        sideH = e2 * s;
        // Adding 1 before halving gives an odd side its middle ring: a side of 51 has 26 rings,
        // one of 50 has 25.
        rings = int64_t(std::min(sideH, sideW) + 1) / 2;
    }
    const double left = std::trunc(fx - sideW / 2), top = std::trunc(fy - sideH / 2);
    const fillframe::ScopedHollowBrush hollow(dc);
    for (int64_t i = 0; i < rings; ++i) {
        // The sides are measured from the focus, since Place turns points about it; ring i is
        // moved in by i pixels on each side.
        const double l = left + double(i) - fx, t = top + double(i) - fy;
        const double r = left + sideW - double(i) - fx, b = top + sideH - double(i) - fy;
        const POINT ring[4] = {turn.Place(l, t, fx, fy), turn.Place(l, b, fx, fy), turn.Place(r, b, fx, fy),
                               turn.Place(r, t, fx, fy)};
        if (!DrawOutline(dc, kLinePen, Between(*fill, i, rings - 1), ring, 4))
            return 0;
    }
    return 1;
}

}  // namespace

int PaintAngledLinearShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill, int linear) {
    Frame f;
    if (!PainterFrame(fill, x, y, width, height, f))
        return 0;
    const Turn turn(*fill);
    const double cx = f.x + f.width / 2, cy = f.y + f.height / 2;
    const double share = PercentShadedFills(*fill, 17) * 0.01;
    const double along = std::fabs(turn.cosA) * f.width + std::fabs(turn.sinA) * f.height;
    const double across = std::fabs(turn.sinA) * f.width + std::fabs(turn.cosA) * f.height;
    const double t0 = std::trunc(cx - along / 2), t1 = std::trunc(t0 + along);
    // The part left out by slot 17 stays in the base colour: wholly before the first line for the
    // linear style, half on each side for the mirrored one. With across = 100 and a share of 0.2,
    // linear starts at cy - 30 and mirrored at cy - 40.
    const double s0 = std::trunc(cy - across / 2 + (linear ? across * share : across * share / 2));
    const int64_t lines = std::llround(across * (1 - share)) + 1;
    const int64_t middle = lines / 2;
    for (int64_t j = 0; j < lines; ++j) {
        // Linear runs from the first colour to the second. Mirrored has the first colour on the
        // middle line and the second towards both edges.
        const COLORREF colour = linear ? Between(*fill, j, lines - 1)
                                       : Between(*fill, std::min<int64_t>(std::llabs(j - middle), middle), middle);
        ScopedPen pen(dc, kLinePen, colour);
        if (!pen.Ready())
            return 0;
        const double v = s0 + double(j) - cy;
        const POINT line[2] = {turn.Place(t0 - cx, v, cx, cy), turn.Place(t1 - cx, v, cx, cy)};
        Polyline(dc, line, 2);
    }
    return 1;
}

int PaintCircleShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill) {
    Frame f;
    if (!PainterFrame(fill, x, y, width, height, f))
        return 0;
    // The diameter starts as the frame's diagonal, so a centred circle reaches the corners: a 30 x
    // 40 frame gives 50 before slot 17 reduces it.
    const int64_t d = int64_t(std::hypot(double(f.width), double(f.height)) * (1 - PercentShadedFills(*fill, 17) * 0.01));
    // The focus becomes a shift from the centre: 50 moves nothing, and 25 moves the circles left
    // by a quarter of the width.
    const double fx = (PercentShadedFills(*fill, 14) - 50) * 0.01, fy = (PercentShadedFills(*fill, 15) - 50) * 0.01;
    const int64_t left = int64_t(double(f.x - (d - f.width) / 2) + f.width * fx);
    const int64_t top = int64_t(double(f.y - (d - f.height) / 2) + f.height * fy);
    const int64_t circles = d / 2;
    const fillframe::ScopedHollowBrush hollow(dc);
    for (int64_t i = 0; i < circles; ++i) {
        ScopedPen pen(dc, kLinePen, Between(*fill, i, circles - 1));
        if (!pen.Ready())
            return 0;
        Ellipse(dc, int(left + i), int(top + i), int(left + d - i), int(top + d - i));
    }
    return 1;
}

int PaintRotatedEllipseShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill) {
    Frame f;
    if (!PainterFrame(fill, x, y, width, height, f))
        return 0;
    const Turn turn(*fill);
    const double cx = f.x + f.width / 2, cy = f.y + f.height / 2;
    const double s = 1 - PercentShadedFills(*fill, 17) * 0.01;
    // 1.4142 is close to the square root of 2, which stretches the ellipse until it passes through
    // the frame's corners: 100 x 50 gives semi-axes of 70 and 35.
    const int a = int(s * std::trunc(f.width * 1.4142)) / 2;
    const int b = int(s * std::trunc(f.height * 1.4142)) / 2;
    // Rings shrink until the shorter semi-axis is 0, so 70 and 35 need 36. An ellipse that is flat
    // from the start still gets two, one in each end colour.
    const int rings = std::min(a, b) == 0 ? 2 : std::min(a, b) + 1;
    const fillframe::ScopedHollowBrush hollow(dc);
    for (int i = 0; i < rings; ++i) {
        const std::vector<POINT> ring = EllipseRing(turn, a - i, b - i, cx, cy);
        if (!DrawOutline(dc, kEllipsePen, Between(*fill, i, rings - 1), ring.data(), int(ring.size())))
            return 0;
    }
    return 1;
}

int PaintSquareShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill) {
    return PaintFocusRects(dc, x, y, width, height, fill, true);
}

int PaintRectShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill) {
    return PaintFocusRects(dc, x, y, width, height, fill, false);
}

int FillShaded(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
               const PDFillAttr* fill) {
    if (!fill || !fillframe::WithinLimits(x, y, width, height))
        return 0;
    const int style = fill->Int(2);
    if (style < kStyleLinear || style > kStyleRect)
        return 0;
    const Frame f = fillframe::Widened(x, y, width, height, angle, centreX, centreY, kWidenAngle);
    if (SelectClipRgn(dc, region) == ERROR)
        return 0;
    // The base matches the outermost step, so no edge shows where the outlines stop: the mirrored
    // style ends in the second colour, while the others begin with the first.
    HBRUSH base = CreateSolidBrush(style == kStyleMirrored ? fill->Colour(11) : fill->Colour(7));
    int result = 0;
    if (base) {
        FillRgn(dc, region, base);
        DeleteObject(base);
        switch (style) {
        case kStyleLinear: result = PaintAngledLinearShade(dc, f.x, f.y, f.width, f.height, fill, 1); break;
        case kStyleMirrored: result = PaintAngledLinearShade(dc, f.x, f.y, f.width, f.height, fill, 0); break;
        case kStyleCircle: result = PaintCircleShade(dc, f.x, f.y, f.width, f.height, fill); break;
        case kStyleEllipse: result = PaintRotatedEllipseShade(dc, f.x, f.y, f.width, f.height, fill); break;
        case kStyleSquare: result = PaintSquareShade(dc, f.x, f.y, f.width, f.height, fill); break;
        default: result = PaintRectShade(dc, f.x, f.y, f.width, f.height, fill); break;
        }
    }
    // The clip is removed even when the brush or a painter failed; afterwards the DC has no clip
    // region, whatever it had before.
    SelectClipRgn(dc, nullptr);
    return result;
}
