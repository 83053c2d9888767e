// Ternary raster operations over one span of pixels: hand-written loops for the common codes,
// loops generated from the truth table for the rest, and the product-term loop as the reference.
#pragma once

#include "paint.h"

#include <cstdint>

namespace pd::gdi {

// d[i] = op(p, s[i], d[i]) & 0xFFFFFF over n pixels, where p is pattern[i], or colour when
// pattern is null; source may be null when the operation does not read it. False, leaving d
// untouched, when the code has no loop of its own.
bool Rop3SpanFast(uint8_t index, uint32_t* d, const uint32_t* source, const uint32_t* pattern, uint32_t color, int n);
// Any code: the loop of its own, else the loop generated from its truth table.
void Rop3Span(uint8_t index, uint32_t* d, const uint32_t* source, const uint32_t* pattern, uint32_t color, int n);
// The ternary code that does what a binary (pen or brush mix) code does; the source is unread.
uint8_t Rop3IndexOfRop2(int rop2);
// The same through the operation's product terms; every code.
void Rop3SpanGeneral(const Rop3& op, uint32_t* d, const uint32_t* source, const uint32_t* pattern, uint32_t color,
                     int n);
// The pattern pixels of row y from x0 on, n of them, laid out flat (the paint is not solid).
void ExpandPatternRow(const Paint& paint, int y, int x0, int n, uint32_t* out);
// The same for the pattern's skip flags (the paint has them).
void ExpandSkipRow(const Paint& paint, int y, int x0, int n, uint8_t* out);
// d[i] = result[i] where keep[i] is set; the rest of d stays.
void SelectSpan(uint32_t* d, const uint32_t* result, const uint8_t* keep, int n);

}  // namespace pd::gdi
