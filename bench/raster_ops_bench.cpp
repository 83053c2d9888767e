// Raster operations over full-HD 32-bpp DIB sections, each next to a plain loop doing the same
// operation on the same buffers (Gdi<X> against Plain<X>); pattern copy also against pixman
// filling from a repeating 8x8 tile; mix modes and MaskBlt likewise. (HALFTONE shrinking
// against pixman bilinear is in gdi_bench.)
#include <windows.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// A memory DC with a full-HD bitmap selected into it, whose pixels are also reachable through
// bits, so GDI calls and plain loops can work on the same kind of buffer.
struct Dib {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
    explicit Dib(uint32_t seed) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = kWidth;
        // A negative height makes the rows run from the top down, so row y starts at bits + y *
        // kWidth. Rows of 32-bit pixels need no padding.
        bi.bmiHeader.biHeight = -kHeight;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
        // The generator is seeded by the caller, so equal seeds give equal pixels and the GDI and
        // plain versions start from the same data.
        std::mt19937 rng(seed);
        for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i)
            bits[i] = rng() & 0xFFFFFF;
    }
    // The DC's original bitmap goes back first, because a bitmap should not be deleted while it is
    // selected into a DC.
    ~Dib() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

enum class Brush { Solid, Hatched };
constexpr COLORREF kFore = RGB(200, 30, 90), kBack = RGB(10, 220, 140);
constexpr uint8_t kDiagCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};

// A COLORREF keeps red in its low byte, while a 32-bpp pixel keeps blue there, so the two are
// swapped: kFore is 0x5A1EC8 as a COLORREF and 0xC81E5A as a pixel.
uint32_t Pixel(COLORREF c) { return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c); }

// The hatched brush's 8x8 pixels, for the plain loops.
struct Tile {
    // Indexed by row, then column. The highest bit of a pattern byte is the leftmost pixel. Set
    // bits take the foreground colour and clear ones the background, as an opaque hatch brush
    // paints.
    uint32_t rows[8][8];
    Tile() {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                rows[y][x] = (kDiagCross[y] >> (7 - x)) & 1 ? Pixel(kFore) : Pixel(kBack);
    }
    const uint32_t* operator[](int y) const { return rows[y]; }
};

// The operations: code, brush, whether a source is read, and the plain expression.
#define PD_ROP(Name, Code, Kind, Source, Expr)                                  \
    struct Name {                                                               \
        static constexpr DWORD rop = Code;                                      \
        static constexpr Brush brush = Brush::Kind;                             \
        static constexpr bool source = Source;                                  \
        static uint32_t Op(uint32_t p, uint32_t s, uint32_t d) {                \
            (void)p, (void)s, (void)d;                                          \
            return (Expr) & 0xFFFFFFu;                                          \
        }                                                                       \
    };
// Bits 16 to 23 of a raster code are its truth table, found by putting p = 0xF0, s = 0xCC and d =
// 0xAA into the expression: p ^ d gives 0x5A, as in PATINVERT, 0x005A0049. A new entry's code and
// expression must agree in this way, or the two benchmarks would time different operations. Op
// masks its result to 24 bits because ~ would otherwise set the unused top byte.
PD_ROP(PatInvertSolid, PATINVERT, Solid, false, p ^ d)
PD_ROP(PatInvertHatched, PATINVERT, Hatched, false, p ^ d)
PD_ROP(PatCopyHatched, PATCOPY, Hatched, false, p)
PD_ROP(DstInvert, DSTINVERT, Solid, false, ~d)
PD_ROP(SrcInvert, SRCINVERT, Solid, true, s ^ d)
PD_ROP(SrcAnd, SRCAND, Solid, true, s & d)
PD_ROP(SrcPaint, SRCPAINT, Solid, true, s | d)
PD_ROP(PatPaintHatched, PATPAINT, Hatched, true, p | ~s | d)
PD_ROP(MergeCopyHatched, MERGECOPY, Hatched, true, p & s)
PD_ROP(PsdpxaxHatched, 0x00B8074A, Hatched, true, ((d ^ p) & s) ^ p)
// Codes without a loop of their own: the loops generated from the truth table.
PD_ROP(DsxnSolid, 0x00990066, Solid, true, ~(s ^ d))
PD_ROP(PsdxxHatched, 0x00960000, Hatched, true, p ^ s ^ d)
PD_ROP(SelectHatched, 0x00E20000, Hatched, true, (s & p) | (~s & d))
PD_ROP(DsaxHatched, 0x006A0000, Hatched, true, (s & p) ^ d)
PD_ROP(PdsoxSolid, 0x001E0000, Solid, true, p ^ (s | d))
#undef PD_ROP

template <class C>
void Gdi(benchmark::State& state) {
    // Seeds 1 and 2 are the ones Plain uses too, so both start from the same destination and
    // source.
    Dib dst(1), src(2);
    HBRUSH brush = C::brush == Brush::Solid ? CreateSolidBrush(kFore) : CreateHatchBrush(HS_DIAGCROSS, kFore);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    // A hatch brush fills the gaps between its lines with the background colour, so this must
    // match the kBack used by Tile.
    SetBkColor(dst.dc, kBack);
    for (auto _ : state) {
        // PatBlt has no source, so codes that read one go through BitBlt. The choice is made at
        // compile time and costs the loop nothing.
        if constexpr (C::source)
            BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, C::rop);
        else
            PatBlt(dst.dc, 0, 0, kWidth, kHeight, C::rop);
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    // Items are pixels, so the reported rates compare directly across these benchmarks. The
    // product starts from the 64-bit iteration count, so it does not overflow an int.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // The brush is taken out of the DC before it is deleted.
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}

template <class C>
void Plain(benchmark::State& state) {
    // The source is made even for operations that do not read it, which keeps the setup the same
    // for all of them.
    Dib dst(1), src(2);
    const Tile tile;
    const uint32_t color = Pixel(kFore);
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* d = dst.bits + size_t(y) * kWidth;
            const uint32_t* s = src.bits + size_t(y) * kWidth;
            // The pattern repeats every eight rows and columns from the bitmap's corner, where the
            // brush origin is by default: pixel (10, 9) takes tile row 1, column 2.
            const uint32_t* t = tile[y & 7];
            for (int x = 0; x < kWidth; ++x) {
                // The brush kind and the use of a source are constants of the type C, so the
                // compiler can settle both tests once instead of at each pixel.
                uint32_t p = C::brush == Brush::Solid ? color : t[x & 7];
                d[x] = C::Op(p, C::source ? s[x] : 0, d[x]);
            }
        }
        // Makes the pixels count as used, so the compiler cannot drop the loop's work.
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Registers the two versions of an operation next to each other, so they also stand together in
// the report.
#define PD_PAIR(Name)                                                   \
    BENCHMARK_TEMPLATE(Gdi, Name)->Unit(benchmark::kMillisecond);       \
    BENCHMARK_TEMPLATE(Plain, Name)->Unit(benchmark::kMillisecond);
PD_PAIR(PatInvertSolid)
PD_PAIR(PatInvertHatched)
PD_PAIR(PatCopyHatched)
PD_PAIR(DstInvert)
PD_PAIR(SrcInvert)
PD_PAIR(SrcAnd)
PD_PAIR(SrcPaint)
PD_PAIR(PatPaintHatched)
PD_PAIR(MergeCopyHatched)
PD_PAIR(PsdpxaxHatched)
PD_PAIR(DsxnSolid)
PD_PAIR(PsdxxHatched)
PD_PAIR(SelectHatched)
PD_PAIR(DsaxHatched)
PD_PAIR(PdsoxSolid)
#undef PD_PAIR

// Mix modes: a full-screen hatched fill through SetROP2, over a region (PaintRgn) and over a
// shape (Rectangle, through its coverage), next to a plain loop of the same mix.
struct XorPen {
    // A mix mode combines only the pen or brush pixel with the destination, so Op has no source
    // here. The mode and the expression must describe the same mix.
    static constexpr int code = R2_XORPEN;
    static uint32_t Op(uint32_t p, uint32_t d) { return (p ^ d) & 0xFFFFFFu; }
};
struct MaskNotPen {
    static constexpr int code = R2_MASKNOTPEN;
    // Destination bits survive only where the brush has zeros.
    static uint32_t Op(uint32_t p, uint32_t d) { return (~p & d) & 0xFFFFFFu; }
};
struct MergePenNot {
    static constexpr int code = R2_MERGEPENNOT;
    // Inverting d sets the unused top byte, which the mask clears again.
    static uint32_t Op(uint32_t p, uint32_t d) { return (p | ~d) & 0xFFFFFFu; }
};

// Shape picks the drawing call: Rectangle when true, PaintRgn when false. Both cover the same
// pixels with the same brush and mix.
template <class C, bool Shape>
void GdiMix(benchmark::State& state) {
    Dib dst(1);
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, kFore);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    // Without a pen, Rectangle fills one pixel less at the right and bottom, which is why the call
    // below passes kWidth + 1 and kHeight + 1 to cover the whole bitmap.
    HGDIOBJ old_pen = SelectObject(dst.dc, GetStockObject(NULL_PEN));
    SetBkColor(dst.dc, kBack);
    // The mode applies to filled interiors as well as to lines, so it governs both drawing calls.
    SetROP2(dst.dc, C::code);
    // Made once, so that creating the region is not timed.
    HRGN all = CreateRectRgn(0, 0, kWidth, kHeight);
    for (auto _ : state) {
        if (Shape)
            Rectangle(dst.dc, 0, 0, kWidth + 1, kHeight + 1);
        else
            PaintRgn(dst.dc, all);
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    DeleteObject(all);
    SelectObject(dst.dc, old_pen);
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}

// One plain loop stands beside both forms of GdiMix, since they change the same pixels. The
// destination has the same seed as theirs.
template <class C>
void PlainMix(benchmark::State& state) {
    Dib dst(1);
    const Tile tile;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* d = dst.bits + size_t(y) * kWidth;
            const uint32_t* t = tile[y & 7];
            for (int x = 0; x < kWidth; ++x)
                d[x] = C::Op(t[x & 7], d[x]);
        }
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The shape's own cost: the same Rectangle copying a solid brush, no mix to do.
void GdiShapeCopy(benchmark::State& state) {
    Dib dst(1);
    // The mix mode is left at the default, R2_COPYPEN, so the brush simply replaces the
    // destination.
    HBRUSH brush = CreateSolidBrush(kFore);
    HGDIOBJ old = SelectObject(dst.dc, brush);
    HGDIOBJ old_pen = SelectObject(dst.dc, GetStockObject(NULL_PEN));
    for (auto _ : state) {
        Rectangle(dst.dc, 0, 0, kWidth + 1, kHeight + 1);
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    SelectObject(dst.dc, old_pen);
    SelectObject(dst.dc, old);
    DeleteObject(brush);
}
BENCHMARK(GdiShapeCopy)->Unit(benchmark::kMillisecond);

// Three results for each mix: the region, the shape and the plain loop, in that order.
#define PD_MIX(Name)                                                         \
    BENCHMARK_TEMPLATE(GdiMix, Name, false)->Unit(benchmark::kMillisecond);  \
    BENCHMARK_TEMPLATE(GdiMix, Name, true)->Unit(benchmark::kMillisecond);   \
    BENCHMARK_TEMPLATE(PlainMix, Name)->Unit(benchmark::kMillisecond);
PD_MIX(XorPen)
PD_MIX(MaskNotPen)
PD_MIX(MergePenNot)
#undef PD_MIX

// MaskBlt: set mask bits copy the source, clear ones apply PSDPxax with the hatched brush.
struct MaskFixture {
    // The same seeds as in the other benchmarks. These two free their own GDI objects, so the
    // destructor below has only the mask to delete.
    Dib dst{1}, src{2};
    HBITMAP mask;
    // Kept after the bitmap is made, because PlainMaskBlt reads the mask from here while GDI uses
    // the bitmap.
    std::vector<uint8_t> bits;
    // 1920 / 8 gives 240 bytes a row. CreateBitmap expects rows of whole 16-bit words, so a width
    // that gave an odd number of bytes would need padding here.
    static constexpr int kMaskStride = kWidth / 8;
    MaskFixture() : bits(size_t(kMaskStride) * kHeight) {
        std::mt19937 rng(3);
        for (uint8_t& b : bits)
            b = static_cast<uint8_t>(rng());
        mask = CreateBitmap(kWidth, kHeight, 1, 1, bits.data());
    }
    ~MaskFixture() { DeleteObject(mask); }
};

void GdiMaskBlt(benchmark::State& state) {
    MaskFixture f;
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, kFore);
    HGDIOBJ old = SelectObject(f.dst.dc, brush);
    SetBkColor(f.dst.dc, kBack);
    for (auto _ : state) {
        // MAKEROP4 puts the truth table of the second code above the first: SRCCOPY, 0x00CC0020,
        // with 0x00B8074A gives 0xB8CC0020. The first code applies where the mask is set, so
        // swapping the two would invert the mask's meaning.
        MaskBlt(f.dst.dc, 0, 0, kWidth, kHeight, f.src.dc, 0, 0, f.mask, 0, 0, MAKEROP4(SRCCOPY, 0x00B8074A));
        benchmark::DoNotOptimize(f.dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    SelectObject(f.dst.dc, old);
    DeleteObject(brush);
}
BENCHMARK(GdiMaskBlt)->Unit(benchmark::kMillisecond);

void PlainMaskBlt(benchmark::State& state) {
    MaskFixture f;
    const Tile tile;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* d = f.dst.bits + size_t(y) * kWidth;
            const uint32_t* s = f.src.bits + size_t(y) * kWidth;
            const uint32_t* t = tile[y & 7];
            const uint8_t* m = f.bits.data() + size_t(y) * MaskFixture::kMaskStride;
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t p = t[x & 7];
                // Pixel x has its mask bit in byte x >> 3, counted from the high end: x = 10 is
                // bit 5 of byte 1. Where that bit is clear, each source bit that is one keeps the
                // destination bit and each that is zero takes the pattern bit.
                d[x] = ((m[x >> 3] >> (7 - (x & 7))) & 1 ? s[x] : ((d[x] ^ p) & s[x]) ^ p) & 0xFFFFFFu;
            }
        }
        benchmark::DoNotOptimize(f.dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(PlainMaskBlt)->Unit(benchmark::kMillisecond);


// Pattern copy as pixman does it: SRC from a repeating 8x8 tile.
void PixmanTile(benchmark::State& state) {
    Dib dst(1);
    uint32_t tile[64];
    // The same pixels as Tile, in one flat array: i = 10 is row 1, column 2.
    for (int i = 0; i < 64; ++i)
        tile[i] = (kDiagCross[i / 8] >> (7 - i % 8)) & 1 ? Pixel(kFore) : Pixel(kBack);
    // The stride is in bytes, eight pixels of four bytes each. pixman works on the caller's
    // memory, so the array must outlive the image.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_x8r8g8b8, 8, 8, tile, 32);
    pixman_image_set_repeat(src, PIXMAN_REPEAT_NORMAL);
    // Wraps the bitmap's own pixels, so pixman writes straight into them. The image is released
    // below, before dst is destroyed.
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, dst.bits, kWidth * 4);
    for (auto _ : state) {
        // There is no mask image, and all offsets are zero, so the tile starts at the corner as it
        // does in the plain loops.
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, out, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dst.bits[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    pixman_image_unref(out);
    pixman_image_unref(src);
}
BENCHMARK(PixmanTile)->Unit(benchmark::kMillisecond);

}  // namespace
