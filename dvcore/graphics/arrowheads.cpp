// Arrowhead figures and their drawing.
#include "arrowheads.h"

#include <cmath>

#include "geometry_rounding.h"
#include "point_list.h"
#include "polyline_offset.h"

using geometry::PointBuffer;
using geometry::RoundToLong;
using geometry::TruncateToLong;

namespace {

// Full extents in pixels; ArrowheadFigure halves breadth, and for some styles along, with integer
// division, so an odd size loses a pixel: breadth 27 reaches 13 to each side.
struct Size2 {
    LONG along = 0;    // A
    LONG breadth = 0;  // B
};

// Extent along the axis per length for the kind-6 styles (index style - 7).
constexpr double kExAlongFactor[] = {1.5, 1.0, 2.65, 0.13, 1.0, 1.12, 0.8, 2.0, 2.0, 1.0, 1.0, 1.4};
constexpr double kDoubleTriangleStep = 0.7;
constexpr double kCurvedBackControl = 0.4;

bool IsOrdinary(int style) { return style >= kArrowTriangle && style <= kArrowOval; }

// For styles 2 to 6 the sizes are multiples of the pen width: pen 3 in class 2 gives 3 * 2.6667,
// rounded to 8. The other styles ignore penWidth and lengthClass. The style must be within 2 to
// 18, since it indexes the factor table.
Size2 FigureSize(int penWidth, int style, int lengthClass, int widthClass) {
    if (IsOrdinary(style))
        return {RoundToLong(penWidth * ArrowClassFactor(lengthClass)), RoundToLong(penWidth * ArrowClassFactor(widthClass))};
    const LONG len = widthClass;
    if (style == 11)
        return {len, len};
    // Breadth differs from the length here, which the table cannot express: 10 pixels give 11
    // along and 10 across.
    if (style == 12)
        return {TruncateToLong(len * 1.12), TruncateToLong(len * 1.06)};
    return {TruncateToLong(len * kExAlongFactor[style - kArrowFirstEx]), len};
}

// Quadratic curve points at steps of 1/(steps) from t = 0 to 1, truncated.
void AddCurve(std::vector<POINT>& out, double x0, double y0, double cx, double cy, double x1, double y1, int steps) {
    // Both ends are included, so steps + 1 points are added; steps must not be 0.
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps, u = 1 - t;
        out.push_back({TruncateToLong(u * u * x0 + 2 * t * u * cx + t * t * x1),
                       TruncateToLong(u * u * y0 + 2 * t * u * cy + t * t * y1)});
    }
}

LONG Frac(double f, LONG a) { return RoundToLong(f * a); }

// Three curves joined by straight edges: the upper back corner, the lower back corner, then the
// tip from below to above, 6 + 6 + 11 points. Corner offsets are shares of the length a, also
// vertically.
std::vector<POINT> RoundedTriangle(LONG tx, LONG ty, LONG a, LONG hb) {
    std::vector<POINT> v;
    const double back = double(tx) - a;
    AddCurve(v, back + Frac(0.09, a), ty - hb + Frac(0.03, a), back, ty - hb + Frac(0.01, a), back,
             ty - hb + Frac(0.08, a), 5);
    AddCurve(v, back, ty + hb - Frac(0.08, a), back, ty + hb - Frac(0.01, a), back + Frac(0.09, a),
             ty + hb - Frac(0.03, a), 5);
    // The control point lies as far ahead of the tip as the ends lie behind it, so the middle
    // point, t = 0.5, lands on tx itself.
    AddCurve(v, tx - Frac(0.0512, a), ty + Frac(0.05, a), tx + Frac(0.0512, a), ty, tx - Frac(0.0512, a),
             ty - Frac(0.05, a), 10);
    return v;
}

std::vector<POINT> RoundedStealth(LONG tx, LONG ty, LONG a, LONG hb) {
    std::vector<POINT> v;
    const double back = double(tx) - a;
    AddCurve(v, back + Frac(0.06, a), ty - hb, back - Frac(0.04, a), ty - hb + Frac(0.04, a), back + Frac(0.04, a),
             ty - hb + Frac(0.1, a), 5);
    // The notch in the back, 0.275 of the length behind the tip; it must stay between the two back
    // corners for the outline to run round in order.
    v.push_back({tx - Frac(0.275, a), ty});
    AddCurve(v, back + Frac(0.04, a), ty + hb - Frac(0.1, a), back - Frac(0.04, a), ty + hb - Frac(0.04, a),
             back + Frac(0.06, a), ty + hb, 5);
    AddCurve(v, tx - Frac(0.04, a), ty + Frac(0.05, a), tx + Frac(0.04, a), ty, tx - Frac(0.04, a),
             ty - Frac(0.05, a), 10);
    return v;
}

// Turns and fills count points from first on, so a figure of several polygons can be drawn piece
// by piece. False means that no turned points were obtained and nothing was drawn.
bool FillTurned(HDC dc, const std::vector<POINT>& figure, size_t first, size_t count, POINT tip, POINT reference) {
    PointBuffer turned(RotateToDirection(figure.data() + first, int(count), &tip, &reference, &tip));
    if (!turned)
        return false;
    Polygon(dc, turned.get(), int(count));
    return true;
}

void FillCircle(HDC dc, POINT centre, int diameter) {
    // Halved in floating point to keep the half pixel of an odd width; integer halving would
    // shrink a circle of 3 to 2.
    const double r = diameter / 2.0;
    Ellipse(dc, RoundToLong(centre.x - r), RoundToLong(centre.y - r), RoundToLong(centre.x + r),
            RoundToLong(centre.y + r));
}

}  // namespace

double ArrowClassFactor(int sizeClass) {
    switch (sizeClass) {
    case 1: return 2.0;
    case 2: return 2.6667;
    case 3: return 5.0;
    default: return 0.0;
    }
}

std::vector<POINT> ArrowheadFigure(POINT tip, int penWidth, int style, int lengthClass, int widthClass) {
    // Also keeps the style inside the factor table read by FigureSize.
    if (style < kArrowTriangle || style > kArrowLastEx)
        return {};
    // The oval is not refused for a class outside the table: its sizes fall to 0.
    if (IsOrdinary(style) && style != kArrowOval &&
        (ArrowClassFactor(lengthClass) == 0 || ArrowClassFactor(widthClass) == 0))
        return {};
    const Size2 size = FigureSize(penWidth, style, lengthClass, widthClass);
    const LONG tx = tip.x, ty = tip.y, a = size.along, hb = size.breadth / 2, halfA = size.along / 2;
    switch (style) {
    case 2: case 7: case 9: case 13:
    case kArrowOpen:
        // DrawArrowhead relies on this order for the open style: the two arm ends first, the tip
        // last.
        return {{tx - a, ty - hb}, {tx - a, ty + hb}, {tx, ty}};
    case kArrowStealth:
        // The notch is two thirds of the length behind the tip: a = 8 puts it at tx - 5.
        return {{tx - a, ty - hb}, {tx - 2 * a / 3, ty}, {tx - a, ty + hb}, {tx, ty}};
    case kArrowDiamond:
        return {{tx - halfA, ty}, {tx, ty + hb}, {tx + halfA, ty}, {tx, ty - hb}};
    case kArrowOval:
    case 16:
        return {{tx - halfA, ty - hb}, {tx + halfA, ty + hb}};
    case 8: case 10:
        return {{tx - a, ty - hb}, {tx - a, ty + hb}, {tx, ty + hb}, {tx, ty - hb}};
    case 11: {
        // Each moved x is truncated on its own, not moved by a truncated step.
        const double back = kDoubleTriangleStep * widthClass;
        const LONG farX = TruncateToLong(double(tx - a) - back), nearX = TruncateToLong(double(tx) - back);
        return {{tx - a, ty - hb}, {tx - a, ty + hb}, {tx, ty}, {farX, ty - hb}, {farX, ty + hb}, {nearX, ty}};
    }
    case 12: case 15:
        return RoundedTriangle(tx, ty, a, hb);
    case 14:
        return RoundedStealth(tx, ty, a, hb);
    case 17:
        // Subtracting halfA twice instead of a keeps the diamond symmetric for an odd length: a =
        // 9 spans 8 pixels, 4 each way.
        return {{tx - halfA - halfA, ty}, {tx - halfA, ty + hb}, {tx, ty}, {tx - halfA, ty - hb}};
    case 18: {
        std::vector<POINT> v;
        // The curve reaches only half way to its control point, so a size of 10 hollows the back
        // by 2 pixels, not 4.
        AddCurve(v, double(tx) - a, ty - hb, double(tx) - a + kCurvedBackControl * widthClass, ty, double(tx) - a,
                 ty + hb, 20);
        v.push_back({tx, ty});
        return v;
    }
    default:
        return {};
    }
}

int DrawArrowhead(HDC dc, int referenceX, int referenceY, int tipX, int tipY, int penWidth, HBRUSH brush, int style,
                  int lengthClass, int widthClass) {
    const POINT tip{tipX, tipY}, reference{referenceX, referenceY};
    const std::vector<POINT> figure = ArrowheadFigure(tip, penWidth, style, lengthClass, widthClass);
    // Refusals return before anything is selected into dc, so there is nothing to restore.
    if (figure.empty())
        return 0;
    HGDIOBJ nullPen = GetStockObject(NULL_PEN);
    if (!nullPen)
        return 0;
    // Without the null pen, Polygon and Ellipse would also outline the figure with the current pen
    // and widen it.
    HGDIOBJ oldPen = SelectObject(dc, nullPen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    bool drawn = true;
    switch (style) {
    case kArrowOval:
        // Drawn from its box as it stands, centred on the tip and not turned to the line.
        Ellipse(dc, figure[0].x, figure[0].y, figure[1].x, figure[1].y);
        break;
    case 16: {
        // Equal points give no direction and a zero length to divide by; nothing is drawn, yet the
        // result is 1.
        if (reference.x == tip.x && reference.y == tip.y)
            break;
        const double dx = double(tip.x) - reference.x, dy = double(tip.y) - reference.y, length = std::hypot(dx, dy);
        const Size2 size = FigureSize(penWidth, style, lengthClass, widthClass);
        const LONG halfA = size.along / 2, hb = size.breadth / 2;
        // Moves the centre back along the line so that the edge meets the tip. Size 10, reference
        // (0, 0) and tip (30, 40): the direction is (0.6, 0.8), halfA and hb are 5, and the centre
        // is (27, 36).
        const LONG cx = RoundToLong(tip.x - dx / length * halfA), cy = RoundToLong(tip.y - dy / length * hb);
        Ellipse(dc, cx - halfA, cy - hb, cx + halfA, cy + hb);
        break;
    }
    case kArrowOpen: {
        // Two arms as bars of the pen width, rounded at their ends by circles.
        PointBuffer turned(RotateToDirection(figure.data(), 3, &tip, &reference, &tip));
        if (!turned) {
            drawn = false;
            break;
        }
        for (int arm = 0; arm < 2; ++arm) {
            PointBuffer plus(OffsetSegment(&turned[arm], &tip, penWidth / 2.0f));
            PointBuffer minus(OffsetSegment(&turned[arm], &tip, -penWidth / 2.0f));
            if (plus && minus) {
                // Out along one side and back along the other; another order would cross the
                // outline.
                const POINT bar[4] = {plus[0], plus[1], minus[1], minus[0]};
                Polygon(dc, bar, 4);
            }
        }
        FillCircle(dc, turned[0], penWidth);
        FillCircle(dc, turned[1], penWidth);
        // Closes the joint where the two bars meet.
        FillCircle(dc, tip, penWidth);
        break;
    }
    case 11:
        // The list holds two triangles; filled as one polygon they would be joined by extra edges.
        drawn = FillTurned(dc, figure, 0, 3, tip, reference) && FillTurned(dc, figure, 3, 3, tip, reference);
        break;
    default:
        drawn = FillTurned(dc, figure, 0, figure.size(), tip, reference);
        break;
    }
    // Cases leave by break, not return, so that the old brush and pen are selected back on failure
    // too.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    return drawn ? 1 : 0;
}
