// Ternary raster operations over one span of pixels: loops of their own for the common codes,
// the product-term loop for the rest.
#pragma once

#include "paint.h"

#include <cstdint>

namespace pd::gdi {

// d[i] = op(p, s[i], d[i]) & 0xFFFFFF over n pixels, where p is pattern[i], or colour when
// pattern is null; source may be null when the operation does not read it. False, leaving d
// untouched, when the code has no loop of its own.
bool Rop3SpanFast(uint8_t index, uint32_t* d, const uint32_t* source, const uint32_t* pattern, uint32_t color, int n);
// The same through the operation's product terms; every code.
void Rop3SpanGeneral(const Rop3& op, uint32_t* d, const uint32_t* source, const uint32_t* pattern, uint32_t color,
                     int n);
// The pattern pixels of row y from x0 on, n of them, laid out flat (the paint is not solid).
void ExpandPatternRow(const Paint& paint, int y, int x0, int n, uint32_t* out);

}  // namespace pd::gdi
