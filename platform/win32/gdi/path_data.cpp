// Figure building and flattening.
#include "path_data.h"

#include <algorithm>
#include <cmath>

namespace pd::gdi {
namespace {

// Builds figures as one flat list of typed points and turns their curves into line segments. Arc
// feeds its pieces through BezierTo, and Flattened later replaces each group of three curve points
// by lines. A curve's start is not stored with it but is the point before it, so the order of
// points matters. Closing a figure only flags its last point, and Flattened has to carry that flag
// over.
constexpr double kPi = 3.14159265358979323846;
constexpr double kFlatness = 0.25;  // device units
constexpr int kMaxBezierSteps = 256;

}  // namespace

void PathData::BezierTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    points.push_back({x1, y1, PT_BEZIERTO});
    points.push_back({x2, y2, PT_BEZIERTO});
    points.push_back({x3, y3, PT_BEZIERTO});
}

void PathData::Close() {
    if (!points.empty())
        points.back().type |= PT_CLOSEFIGURE;
}

void PathData::Arc(double cx, double cy, double rx, double ry, double start, double sweep, bool connect) {
    // Non-finite input adds nothing, not even a start point; a NaN would also make the conversion
    // to int below undefined.
    if (!std::isfinite(start) || !std::isfinite(sweep) || !std::isfinite(rx) || !std::isfinite(ry))
        return;
    sweep = std::clamp(sweep, -4 * kPi, 4 * kPi);  // more turns draw nothing new
    // Each Bézier spans at most a quarter turn. The small subtraction keeps rounding from giving a
    // full circle a fifth piece, and a sweep of 0 still gets one.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
    double step = sweep / segments;
    double a = start;
    double sx = cx + rx * std::cos(a), sy = cy + ry * std::sin(a);
    if (connect && !points.empty())
        LineTo(sx, sy);
    else
        MoveTo(sx, sy);
    for (int i = 0; i < segments; ++i) {
        double b = a + step;
        // Standard handle length for a circular arc, about 0.5523 for a quarter turn. It takes the
        // sign of step, so the handles follow the direction of travel.
        double k = 4.0 / 3.0 * std::tan(step / 4);
        double c1x = cx + rx * (std::cos(a) - k * std::sin(a)), c1y = cy + ry * (std::sin(a) + k * std::cos(a));
        double c2x = cx + rx * (std::cos(b) + k * std::sin(b)), c2y = cy + ry * (std::sin(b) - k * std::cos(b));
        BezierTo(c1x, c1y, c2x, c2y, cx + rx * std::cos(b), cy + ry * std::sin(b));
        a = b;
    }
}

PathData PathData::Flattened() const {
    PathData out;
    double px = 0, py = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const PathPoint& p = points[i];
        BYTE kind = p.type & ~PT_CLOSEFIGURE;
        // A curve cut short at the end of the list falls through, and its points become plain line
        // ends.
        if (kind == PT_BEZIERTO && i + 2 < points.size()) {
            const PathPoint& c1 = p;
            const PathPoint& c2 = points[i + 1];
            const PathPoint& e = points[i + 2];
            double len = std::hypot(c1.x - px, c1.y - py) + std::hypot(c2.x - c1.x, c2.y - c1.y) +
                         std::hypot(e.x - c2.x, e.y - c2.y);
            // The control polygon's length sets the step count: 100 units give sqrt(400) = 20
            // steps. A curve of no length still gets one, and the upper limit is reached at 16384
            // units.
            int steps = std::clamp(static_cast<int>(std::sqrt(len / kFlatness)), 1, kMaxBezierSteps);
            for (int s = 1; s <= steps; ++s) {
                double t = static_cast<double>(s) / steps, u = 1 - t;
                double x = u * u * u * px + 3 * u * u * t * c1.x + 3 * u * t * t * c2.x + t * t * t * e.x;
                double y = u * u * u * py + 3 * u * u * t * c1.y + 3 * u * t * t * c2.y + t * t * t * e.y;
                out.points.push_back({x, y, PT_LINETO});
            }
            out.points.back().type |= static_cast<BYTE>(e.type & PT_CLOSEFIGURE);
            px = e.x;
            py = e.y;
            i += 2;
            continue;
        }
        out.points.push_back({p.x, p.y, static_cast<BYTE>(kind == PT_BEZIERTO ? PT_LINETO | (p.type & PT_CLOSEFIGURE) : p.type)});
        px = p.x;
        py = p.y;
    }
    return out;
}

// Bézier controls count too, so the box contains the curve but may be larger than it. An empty
// path leaves the outputs unset.
bool PathData::Bounds(double& x0, double& y0, double& x1, double& y1) const {
    if (points.empty())
        return false;
    x0 = x1 = points[0].x;
    y0 = y1 = points[0].y;
    for (const PathPoint& p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return true;
}

}  // namespace pd::gdi
