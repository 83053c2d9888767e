// Span loops for the raster operations. Each common code gets its own loop; a solid pattern
// or an absent source is a constant operand. The loops work on explicit four-pixel vectors
// so that every compiler produces wide code, not only those that vectorise plain loops.
#include "rop_span.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace pd::gdi {
namespace {

// Four pixels; bitwise operations on it act on each lane as on a single pixel.
typedef uint32_t Quad __attribute__((vector_size(16)));

Quad LoadQuad(const uint32_t* p) {
    Quad v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreQuad(uint32_t* p, Quad v) { std::memcpy(p, &v, sizeof v); }

struct Flat {
    const uint32_t* p;
    uint32_t operator[](int i) const { return p[i]; }
    Quad At(int i) const { return LoadQuad(p + i); }
};
struct Same {
    uint32_t v;
    uint32_t operator[](int) const { return v; }
    Quad At(int) const { return Quad{} + v; }
};

// True when a starts less than eight pixels before d: reading eight pixels ahead of the
// writes would then see pixels that one pixel at a time would already have rewritten.
bool Trails(const uint32_t* d, const uint32_t* a) {
    const uintptr_t da = reinterpret_cast<uintptr_t>(d), aa = reinterpret_cast<uintptr_t>(a);
    return a && aa < da && da - aa < 8 * sizeof(uint32_t);
}
bool Trails(const uint32_t* d, Flat a) { return Trails(d, a.p); }
bool Trails(const uint32_t*, Same) { return false; }

template <class S, class P, class Op>
void Loop(uint32_t* d, S s, P p, int n, Op op) {
    int i = 0;
    if (!Trails(d, s) && !Trails(d, p)) {
        const Quad mask = Quad{} + 0xFFFFFFu;
        for (; i <= n - 8; i += 8) {
            const Quad a = op(p.At(i), s.At(i), LoadQuad(d + i)) & mask;
            const Quad b = op(p.At(i + 4), s.At(i + 4), LoadQuad(d + i + 4)) & mask;
            StoreQuad(d + i, a);
            StoreQuad(d + i + 4, b);
        }
        for (; i <= n - 4; i += 4)
            StoreQuad(d + i, op(p.At(i), s.At(i), LoadQuad(d + i)) & mask);
    }
    for (; i < n; ++i)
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

// A function of two operands by its truth table: bit (a << 1 | b) is f(a, b).
template <unsigned T, class V>
inline V Binary(V a, V b) {
    if constexpr (T == 0x0) return V{};
    else if constexpr (T == 0x1) return ~(a | b);
    else if constexpr (T == 0x2) return ~a & b;
    else if constexpr (T == 0x3) return ~a;
    else if constexpr (T == 0x4) return a & ~b;
    else if constexpr (T == 0x5) return ~b;
    else if constexpr (T == 0x6) return a ^ b;
    else if constexpr (T == 0x7) return ~(a & b);
    else if constexpr (T == 0x8) return a & b;
    else if constexpr (T == 0x9) return ~(a ^ b);
    else if constexpr (T == 0xA) return b;
    else if constexpr (T == 0xB) return ~a | b;
    else if constexpr (T == 0xC) return a;
    else if constexpr (T == 0xD) return a | ~b;
    else if constexpr (T == 0xE) return a | b;
    else return ~V{};
}

// The ternary code split on the pattern: g0(s, d) where the pattern bit is clear, g1 where it
// is set, joined in the fewest operations the two halves allow.
template <unsigned I, class V>
inline V Ternary(V p, V s, V d) {
    constexpr unsigned g0 = I & 0xF, g1 = I >> 4;
    if constexpr (g0 == g1) {
        return Binary<g0>(s, d);
    } else if constexpr (g1 == (g0 ^ 0xF)) {
        return p ^ Binary<g0>(s, d);
    } else if constexpr (g0 == 0) {
        return p & Binary<g1>(s, d);
    } else if constexpr (g1 == 0) {
        return ~p & Binary<g0>(s, d);
    } else if constexpr (g0 == 0xF) {
        return ~p | Binary<g1>(s, d);
    } else if constexpr (g1 == 0xF) {
        return p | Binary<g0>(s, d);
    } else {
        const V a = Binary<g0>(s, d);
        return a ^ ((a ^ Binary<g1>(s, d)) & p);
    }
}

template <unsigned I>
void Kernel(uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t color, int n) {
    constexpr bool reads_pattern = (I >> 4) != (I & 0xF);
    constexpr bool reads_source = ((I >> 2) & 0x33) != (I & 0x33);
    auto op = [](auto pv, auto sv, auto dv) { return Ternary<I>(pv, sv, dv); };
    // Only the operand shapes the code can meet are instantiated.
    if constexpr (reads_pattern && reads_source)
        Run(d, s, p, color, n, op);
    else if constexpr (reads_pattern)
        p ? Loop(d, Same{0}, Flat{p}, n, op) : Loop(d, Same{0}, Same{color}, n, op);
    else if constexpr (reads_source)
        s ? Loop(d, Flat{s}, Same{0}, n, op) : Loop(d, Same{0}, Same{0}, n, op);
    else
        Loop(d, Same{0}, Same{0}, n, op);
}

using KernelFn = void (*)(uint32_t*, const uint32_t*, const uint32_t*, uint32_t, int);

template <size_t... I>
constexpr std::array<KernelFn, 256> MakeKernels(std::index_sequence<I...>) {
    return {&Kernel<unsigned(I)>...};
}

constexpr std::array<KernelFn, 256> kKernels = MakeKernels(std::make_index_sequence<256>{});

}  // namespace

void Rop3Span(uint8_t index, uint32_t* d, const uint32_t* source, const uint32_t* pattern, uint32_t color, int n) {
    if (!Rop3SpanFast(index, d, source, pattern, color, n))
        kKernels[index](d, source, pattern, color, n);
}

uint8_t Rop3IndexOfRop2(int rop2) {
    // The binary table has bit (p << 1 | d); the ternary one bit (p << 2 | s << 1 | d).
    const unsigned t = static_cast<unsigned>(rop2 - 1) & 0xF;
    unsigned index = 0;
    for (unsigned n = 0; n < 8; ++n)
        index |= ((t >> (((n >> 2) << 1) | (n & 1))) & 1) << n;
    return static_cast<uint8_t>(index);
}

bool Rop3SpanFast(uint8_t index, uint32_t* dst, const uint32_t* src, const uint32_t* pat, uint32_t color, int n) {
    switch (index) {
    // BLACKNESS
    case 0x00: Run(dst, src, pat, color, n, [](auto, auto, auto d) { return decltype(d){}; }); return true;
    case 0x11: Run(dst, src, pat, color, n, [](auto, auto s, auto d) { return ~(s | d); }); return true;  // NOTSRCERASE
    case 0x33: Run(dst, src, pat, color, n, [](auto, auto s, auto) { return ~s; }); return true;  // NOTSRCCOPY
    case 0x44: Run(dst, src, pat, color, n, [](auto, auto s, auto d) { return s & ~d; }); return true;  // SRCERASE
    case 0x55: Run(dst, src, pat, color, n, [](auto, auto, auto d) { return ~d; }); return true;  // DSTINVERT
    case 0x5A: Run(dst, src, pat, color, n, [](auto p, auto, auto d) { return p ^ d; }); return true;  // PATINVERT
    case 0x66: Run(dst, src, pat, color, n, [](auto, auto s, auto d) { return s ^ d; }); return true;  // SRCINVERT
    case 0x88: Run(dst, src, pat, color, n, [](auto, auto s, auto d) { return s & d; }); return true;  // SRCAND
    case 0xA0: Run(dst, src, pat, color, n, [](auto p, auto, auto d) { return p & d; }); return true;  // DPa
    // PSDPxax
    case 0xB8: Run(dst, src, pat, color, n, [](auto p, auto s, auto d) { return ((d ^ p) & s) ^ p; }); return true;
    case 0xBB: Run(dst, src, pat, color, n, [](auto, auto s, auto d) { return ~s | d; }); return true;  // MERGEPAINT
    case 0xC0: Run(dst, src, pat, color, n, [](auto p, auto s, auto) { return p & s; }); return true;  // MERGECOPY
    case 0xCC: Run(dst, src, pat, color, n, [](auto, auto s, auto) { return s; }); return true;  // SRCCOPY
    case 0xEE: Run(dst, src, pat, color, n, [](auto, auto s, auto d) { return s | d; }); return true;  // SRCPAINT
    case 0xF0: Run(dst, src, pat, color, n, [](auto p, auto, auto) { return p; }); return true;  // PATCOPY
    case 0xFA: Run(dst, src, pat, color, n, [](auto p, auto, auto d) { return p | d; }); return true;  // DPo
    // PATPAINT
    case 0xFB: Run(dst, src, pat, color, n, [](auto p, auto s, auto d) { return p | ~s | d; }); return true;
    // WHITENESS
    case 0xFF: Run(dst, src, pat, color, n, [](auto, auto, auto d) { return ~decltype(d){}; }); return true;
    default: return false;
    }
}

void Rop3SpanGeneral(const Rop3& op, uint32_t* d, const uint32_t* s, const uint32_t* p, uint32_t color, int n) {
    for (int i = 0; i < n; ++i)
        d[i] = op(p ? p[i] : color, s ? s[i] : 0, d[i]);
}

namespace {

template <class T>
void ExpandTiledRow(const Paint& paint, const T* tile, int y, int x0, int n, T* out) {
    if (n <= 0)
        return;
    const int w = paint.width, h = paint.height;
    const int py = ((y - paint.org_y) % h + h) % h;
    const int px = ((x0 - paint.org_x) % w + w) % w;
    const T* row = tile + size_t(py) * w;
    // One period from the phase, then doubling copies: the row repeats every w pixels.
    int first = std::min(w - px, n);
    std::memcpy(out, row + px, size_t(first) * sizeof(T));
    if (first < n)
        std::memcpy(out + first, row, size_t(std::min(px, n - first)) * sizeof(T));
    for (int len = w; len < n; len *= 2)
        std::memcpy(out + len, out, size_t(std::min(len, n - len)) * sizeof(T));
}

}  // namespace

void ExpandPatternRow(const Paint& paint, int y, int x0, int n, uint32_t* out) {
    ExpandTiledRow(paint, paint.pixels.data(), y, x0, n, out);
}

void ExpandSkipRow(const Paint& paint, int y, int x0, int n, uint8_t* out) {
    ExpandTiledRow(paint, paint.skip.data(), y, x0, n, out);
}

void SelectSpan(uint32_t* d, const uint32_t* result, const uint8_t* keep, int n) {
    for (int i = 0; i < n; ++i)
        d[i] = keep[i] ? result[i] : d[i];
}

}  // namespace pd::gdi
