// Shape coverage: which device pixels a fill or a stroke touches, as an 8-bit mask or as
// spans per row.
#pragma once

#include "path_data.h"
#include "pixel_store.h"
#include "scan_converter.h"

#include <cstdint>
#include <vector>

namespace pd::gdi {

struct Coverage {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    PixelVector<uint8_t> mask;  // width x height, 0 or 255 (unless by_spans)
    // Fills come as spans in device pixels instead: rows from the top, each row's spans
    // left to right, all inside the box.
    bool by_spans = false;
    std::vector<CoverageSpan> spans;
    bool Empty() const { return width <= 0 || height <= 0; }
    bool At(int x, int y) const;
    // Turns spans into the mask (for callers that edit the coverage pixel by pixel).
    void ToMask();
};

struct StrokeStyle {
    double width = 1;
    DWORD pen_style = PS_SOLID;      // full style: cap, join and line style
    std::vector<double> dashes;      // empty = solid
    double miter_limit = 10;
    bool gaps = false;               // cover the gaps of the dashes instead of the dashes
};

// Pixels whose centres lie inside the figure (vertices on integer device coordinates).
// `offset` moves the figure first (0.5 puts vertices on pixel centres, for curved shapes).
Coverage FillCoverage(const PathData& path, int fill_mode, const RECT& limit, double offset = 0);
// Pixels of a wide or geometric stroke along the figure (centre line through pixel centres).
Coverage StrokeCoverage(const PathData& path, const StrokeStyle& style, const RECT& limit);
// A straight piece of a stroke's figure, and whether the next one starts where it ends.
struct FoldPiece {
    double x0, y0, x1, y1;
    bool joins_next;
};
// The turn at the end of each piece joined to the next (-1 where none), and whether a pen
// of `width` folds over there: half of it reaching past the radius the turn gives (the two
// pieces' mean length over the angle between them).
bool FoldTurns(const std::vector<FoldPiece>& pieces, double width, std::vector<double>& turns);
// One-pixel lines as GDI draws them (last pixel of each open figure left out), with an
// optional on/off pattern in pixels.
Coverage ThinLineCoverage(const PathData& path, const std::vector<int>& pattern, bool gaps, const RECT& limit);

}  // namespace pd::gdi
