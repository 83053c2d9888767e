// A recorded glyph as the recorder writes it: its contours in written order with their
// controlled (stem edge) coordinates, and the standard and compact program encodings of it
// and of compound programs that reference stored ones. The coordinates are chosen by
// stem_edges.h.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

struct PDGlyphShape {
    // 'M' outer move, 'm' inner move, 'L' line, 'C' first control point, 'c' second control
    // point and curve end; one point each.
    std::vector<BYTE> ops;
    std::vector<POINT> points;
    // Per operation: the curve's subdivision depth on its first control point, else 0.
    std::vector<BYTE> depths;
    // Ascending, in pairs (the two edges of a stem).
    std::vector<LONG> xControl, yControl;
    // Pairs that could not be placed in order among the controlled ones.
    std::vector<LONG> xSecondary, ySecondary;
    // Per entry, controlled then secondary: how far the edge's ink reaches below and above it.
    struct Offsets {
        BYTE lower = 0, upper = 0;
        bool operator==(const Offsets&) const = default;
    };
    std::vector<Offsets> xOffsets, yOffsets;
    LONG box[4] = {};
    // What the sharing index orders shapes by (8 bytes, each an 8-bit sum): controlled y × 16
    // + controlled x; contours; over the outer contours, then over the inner ones: points,
    // corners of the first kind, corners of the second kind.
    std::vector<BYTE> signature;
    // The outline ran the other way round and was turned for writing; its edges are still
    // found in the order it was drawn in.
    bool reversed = false;
};

// A reference to a stored program, scaled then shifted (16.16).
struct PDGlyphElement {
    int64_t xScale = 65536, yScale = 65536, xOffset = 0, yOffset = 0;
    int size = 0;
    int offset = 0;
};

// The glyph extra items the shape's secondary coordinates and edge offsets need, with their
// count byte; empty when there are none.
std::vector<BYTE> PDGlyphExtraItems(const PDGlyphShape& shape);

// The standard program: counts, controlled coordinates, contours, end byte.
std::vector<BYTE> PDEncodeStandardProgram(const PDGlyphShape& shape);
// The compact program of the nibble-stream form; it ends with its size.
std::vector<BYTE> PDEncodeCompactProgram(const PDGlyphShape& shape);

std::vector<BYTE> PDEncodeStandardCompound(const std::vector<PDGlyphElement>& elements);
// expected: the section size the compound will be stored at. compactScales: scales as one byte.
std::vector<BYTE> PDEncodeCompactCompound(const std::vector<PDGlyphElement>& elements, int expected,
                                          bool compactScales);

// The largest x or y deviation, in 1/16384 outline unit, a fitted curve may have.
inline int64_t PDFitTolerance(int curveTolerance, int outlineRes) {
    return (int64_t(curveTolerance) * outlineRes + 2) >> 2;
}
