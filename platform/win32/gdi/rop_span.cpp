// Span loops for the raster operations. Each common code gets a plain loop over flat arrays
// that the compiler vectorises; a solid pattern or an absent source is a constant operand.
#include "rop_span.h"

#include <algorithm>
#include <cstring>

namespace pd::gdi {
namespace {

struct Flat {
    const uint32_t* p;
    uint32_t operator[](int i) const { return p[i]; }
};
struct Same {
    uint32_t v;
    uint32_t operator[](int) const { return v; }
};

template <class S, class P, class Op>
void Loop(uint32_t* d, S s, P p, int n, Op op) {
    for (int i = 0; i < n; ++i)
        d[i] = op(p[i], s[i], d[i]) & 0xFFFFFFu;
}

template <class Op>
void Run(uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t color, int n, Op op) {
    if (p) {
        if (s)
            Loop(d, Flat{s}, Flat{p}, n, op);
        else
            Loop(d, Same{0}, Flat{p}, n, op);
    } else if (s) {
        Loop(d, Flat{s}, Same{color}, n, op);
    } else {
        Loop(d, Same{0}, Same{color}, n, op);
    }
}

}  // namespace

bool Rop3SpanFast(uint8_t index, uint32_t* dst, const uint32_t* src, const uint32_t* pat, uint32_t color, int n) {
    using U = uint32_t;
    switch (index) {
    case 0x00: Run(dst, src, pat, color, n, [](U, U, U) { return U(0); }); return true;           // BLACKNESS
    case 0x11: Run(dst, src, pat, color, n, [](U, U s, U d) { return ~(s | d); }); return true;  // NOTSRCERASE
    case 0x33: Run(dst, src, pat, color, n, [](U, U s, U) { return ~s; }); return true;          // NOTSRCCOPY
    case 0x44: Run(dst, src, pat, color, n, [](U, U s, U d) { return s & ~d; }); return true;    // SRCERASE
    case 0x55: Run(dst, src, pat, color, n, [](U, U, U d) { return ~d; }); return true;          // DSTINVERT
    case 0x5A: Run(dst, src, pat, color, n, [](U p, U, U d) { return p ^ d; }); return true;     // PATINVERT
    case 0x66: Run(dst, src, pat, color, n, [](U, U s, U d) { return s ^ d; }); return true;     // SRCINVERT
    case 0x88: Run(dst, src, pat, color, n, [](U, U s, U d) { return s & d; }); return true;     // SRCAND
    case 0xA0: Run(dst, src, pat, color, n, [](U p, U, U d) { return p & d; }); return true;     // DPa
    case 0xB8: Run(dst, src, pat, color, n, [](U p, U s, U d) { return ((d ^ p) & s) ^ p; }); return true;  // PSDPxax
    case 0xBB: Run(dst, src, pat, color, n, [](U, U s, U d) { return ~s | d; }); return true;    // MERGEPAINT
    case 0xC0: Run(dst, src, pat, color, n, [](U p, U s, U) { return p & s; }); return true;     // MERGECOPY
    case 0xCC: Run(dst, src, pat, color, n, [](U, U s, U) { return s; }); return true;           // SRCCOPY
    case 0xEE: Run(dst, src, pat, color, n, [](U, U s, U d) { return s | d; }); return true;     // SRCPAINT
    case 0xF0: Run(dst, src, pat, color, n, [](U p, U, U) { return p; }); return true;           // PATCOPY
    case 0xFA: Run(dst, src, pat, color, n, [](U p, U, U d) { return p | d; }); return true;     // DPo
    case 0xFB: Run(dst, src, pat, color, n, [](U p, U s, U d) { return p | ~s | d; }); return true;  // PATPAINT
    case 0xFF: Run(dst, src, pat, color, n, [](U, U, U) { return U(0xFFFFFF); }); return true;    // WHITENESS
    default: return false;
    }
}

void Rop3SpanGeneral(const Rop3& op, uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t color, int n) {
    for (int i = 0; i < n; ++i)
        d[i] = op(p ? p[i] : color, s ? s[i] : 0, d[i]);
}

void ExpandPatternRow(const Paint& paint, int y, int x0, int n, uint32_t* out) {
    if (n <= 0)
        return;
    const int w = paint.width, h = paint.height;
    const int py = ((y - paint.org_y) % h + h) % h;
    const int px = ((x0 - paint.org_x) % w + w) % w;
    const uint32_t* row = paint.pixels.data() + size_t(py) * w;
    // One period from the phase, then doubling copies: the row repeats every w pixels.
    int first = std::min(w - px, n);
    std::memcpy(out, row + px, size_t(first) * 4);
    if (first < n)
        std::memcpy(out + first, row, size_t(std::min(px, n - first)) * 4);
    for (int len = w; len < n; len *= 2)
        std::memcpy(out + len, out, size_t(std::min(len, n - len)) * 4);
}

}  // namespace pd::gdi
