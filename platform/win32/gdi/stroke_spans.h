// Wide strokes of straight pieces, and fills of figures with curves, as spans: the outline
// cairo builds, worked out here in its own fixed-point steps and scanned by our converter,
// so that the pixels are cairo's without a mask, a cairo context or a copy.
#pragma once

#include "coverage.h"

namespace pd::gdi {

// Fills `out` with the spans of the stroke StrokeCoverage would draw and answers true, or
// answers false where this does not apply (curves, dashes, round caps or joins, strokes of
// level and upright pieces only, strokes folding over, outlines reaching the mask's edge);
// those stay with StrokeCoverage.
bool StrokeSpans(const PathData& path, const StrokeStyle& style, const RECT& limit, Coverage& out);

// Fills `out` with the spans of a figure with curves FillCoverage would fill, or answers
// false where this does not apply (no curves, or cut by the limit).
bool CurvedFillSpans(const PathData& path, int fill_mode, const RECT& limit, double offset, Coverage& out);

// FillCoverage, with figures of curves as spans where CurvedFillSpans applies.
Coverage ShapeFillCoverage(const PathData& path, int fill_mode, const RECT& limit, double offset = 0);

}  // namespace pd::gdi
