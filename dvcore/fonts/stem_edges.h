// The hints of one glyph: the edges of its contours along x and y (straight and nearly
// straight runs, the flat ends of curves at their extrema) and the controlled coordinates
// chosen from them, with the offsets and the secondary pairs that go with them.
#pragma once

#include "glyph_program.h"

// Picks the shape's controlled coordinates from the edges of its contours: straight and
// nearly straight runs along an axis and the flat tops and bottoms of curves at their extrema.
// A stem is at least 1 % of the em (outlineRes units per em) wide. With flatEdges a lone
// flat bottom at the baseline and a lone flat top are controlled too.
void PDChooseControlled(PDGlyphShape& shape, int outlineRes, bool flatEdges);

// A run of a contour along an axis: where it lies across the axis, where it starts and ends
// and the point it was opened at along the axis; runs opened between the same two turns of
// the contour share an identifier. ink: the ink lies on the side of increasing position.
struct PDStemEdge {
    LONG pos, start, end, anchor;
    int id;
    bool ink, extremum;
    bool operator==(const PDStemEdge&) const = default;
};
// The edges of each contour, per contour in order of position: the runs along x placed by
// their y (yList), or those along y placed by their x.
std::vector<PDStemEdge> PDShapeEdges(const PDGlyphShape& shape, bool yList);

