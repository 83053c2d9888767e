// Scan conversion of polygons in fixed point: the pixels a fill covers, as spans per row.
#pragma once

#include <cstdint>
#include <vector>

namespace pd::gdi {

// A point in 1/256 pixel.
struct FixedPoint {
    int64_t x, y;
};

// Pixels [x0, x1) of row y.
struct CoverageSpan {
    int y, x0, x1;
};

// Appends the spans of pixels whose centres lie inside the closed figures (each figure is
// closed back to its first point), limited to [0, width) x [0, height), row by row from
// the top and left to right within a row. A centre on a left or top edge is inside, on a
// right or bottom edge outside. Unless every piece is level or upright, a gap of a single
// pixel between two spans of a row is covered.
void ScanFigures(const std::vector<std::vector<FixedPoint>>& figures, bool winding, int width, int height,
                 std::vector<CoverageSpan>& out);

// A directed edge from `a` to `b`.
struct FixedEdge {
    FixedPoint a, b;
};

// The same for loose edges, closed or not, in any order; `boxes` when every piece of the
// shape they outline is level or upright (then single-pixel gaps stay open).
void ScanEdges(const std::vector<FixedEdge>& edges, bool winding, bool boxes, int width, int height,
               std::vector<CoverageSpan>& out);

}  // namespace pd::gdi
