// Figures in device units: the current path of a DC and the outline of every shape drawn.
#pragma once

#include "win32/gdi.h"

#include <vector>

namespace pd::gdi {

struct PathPoint {
    double x;
    double y;
    BYTE type;  // PT_MOVETO, PT_LINETO or PT_BEZIERTO, optionally with PT_CLOSEFIGURE
};

struct PathData {
    std::vector<PathPoint> points;

    void MoveTo(double x, double y) { points.push_back({x, y, PT_MOVETO}); }
    void LineTo(double x, double y) { points.push_back({x, y, PT_LINETO}); }
    void BezierTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void Close();
    void Append(const PathData& other) { points.insert(points.end(), other.points.begin(), other.points.end()); }
    bool Empty() const { return points.empty(); }
    // Adds an elliptic arc (centre, radii, angles in radians, y downwards) as Béziers;
    // a positive sweep turns clockwise on the screen.
    void Arc(double cx, double cy, double rx, double ry, double start, double sweep, bool connect);
    // Replaces Béziers by line segments.
    PathData Flattened() const;
    bool Bounds(double& x0, double& y0, double& x1, double& y1) const;
};

}  // namespace pd::gdi
