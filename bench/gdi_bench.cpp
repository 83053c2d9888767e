// GDI hot paths: ternary-ROP blits and stretching over full-HD bitmaps, a large polygon
// fill and a paragraph of text; the ternary blit beside a plain loop of the same operation and
// the halftone shrink beside pixman's bilinear filter.
#include <windows.h>

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Each benchmark prepares its bitmaps, brushes or fonts first and then repeats a single drawing
// operation, so setup is not timed. Surface wraps a memory DC with a white 32-bit bitmap and is
// used by the GDI cases. The plain loop and the pixman case work on their own pixel vectors,
// filled to match those surfaces, to give figures to hold the GDI ones against.
constexpr int kWidth = 1920, kHeight = 1080;

struct Surface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Surface(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        // Gives the pixels a known value, since a bitmap created without bits has undefined
        // contents.
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Surface() {
        // The bitmap must leave the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void BitBltTernaryRop(benchmark::State& state) {
    Surface dst(kWidth, kHeight), src(kWidth, kHeight);
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 30, 90));
    // The raster operation takes its pattern operand from the brush selected in the destination
    // DC.
    SelectObject(dst.dc, brush);
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, 0x00B8074A);  // PSDPxax
    // Items are destination pixels, so rates compare directly with the plain loop.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    // A stock brush takes the hatch's place because a selected brush must not be deleted.
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}
BENCHMARK(BitBltTernaryRop)->Unit(benchmark::kMillisecond);

// PSDPxax with the same hatch as a plain loop over the same bitmaps' bits.
void BitBltTernaryRopPlainLoop(benchmark::State& state) {
    // Both buffers start white, as the two surfaces do.
    std::vector<uint32_t> dst(size_t(kWidth) * kHeight, 0xFFFFFF), src(size_t(kWidth) * kHeight, 0xFFFFFF);
    constexpr uint8_t kDiagCross[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
    // The 8 x 8 hatch is expanded once into pixels. Bit 7 is the leftmost column, so 0x81 colours
    // columns 0 and 7 of row 0. The colour 0xC81E5A is RGB(200, 30, 90) with red in the high byte,
    // unlike a COLORREF.
    uint32_t tile[8][8];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            tile[y][x] = (kDiagCross[y] >> (7 - x)) & 1 ? 0xC81E5Au : 0xFFFFFFu;
    for (auto _ : state) {
        for (int y = 0; y < kHeight; ++y) {
            uint32_t* d = dst.data() + size_t(y) * kWidth;
            const uint32_t* s = src.data() + size_t(y) * kWidth;
            // The tile repeats every 8 pixels both ways. The formula keeps the destination where
            // the source is 1 and takes the pattern where it is 0: with white source and
            // destination, FFFFFF ^ C81E5A = 37E1A5, and a second XOR with C81E5A gives FFFFFF
            // again.
            const uint32_t* t = tile[y & 7];
            for (int x = 0; x < kWidth; ++x)
                d[x] = (((d[x] ^ t[x & 7]) & s[x]) ^ t[x & 7]) & 0xFFFFFFu;
        }
        benchmark::DoNotOptimize(dst[0]);
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BitBltTernaryRopPlainLoop)->Unit(benchmark::kMillisecond);

void BitBltSrcCopy(benchmark::State& state) {
    Surface dst(kWidth, kHeight), src(kWidth, kHeight);
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BitBltSrcCopy)->Unit(benchmark::kMillisecond);

void StretchBltFullHd(benchmark::State& state) {
    Surface dst(kWidth, kHeight), src(kWidth / 2, kHeight / 2);
    // The mode comes from the registered argument, so COLORONCOLOR and HALFTONE are reported as
    // two separate benchmarks.
    SetStretchBltMode(dst.dc, static_cast<int>(state.range(0)));
    for (auto _ : state)
        StretchBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, kWidth / 2, kHeight / 2, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(StretchBltFullHd)->Arg(COLORONCOLOR)->Arg(HALFTONE)->Unit(benchmark::kMillisecond);

void StretchBltShrinkHalftone(benchmark::State& state) {
    Surface dst(kWidth / 2, kHeight / 2), src(kWidth, kHeight);
    SetStretchBltMode(dst.dc, HALFTONE);
    for (auto _ : state)
        StretchBlt(dst.dc, 0, 0, kWidth / 2, kHeight / 2, src.dc, 0, 0, kWidth, kHeight, SRCCOPY);
}
BENCHMARK(StretchBltShrinkHalftone)->Unit(benchmark::kMillisecond);

void StretchShrinkPixmanBilinear(benchmark::State& state) {
    std::vector<uint32_t> src(size_t(kWidth) * kHeight, 0xFFFFFF), dst(size_t(kWidth / 2) * (kHeight / 2));
    // The last argument is the row stride in bytes, 1920 * 4 = 7680. The image uses the vector's
    // memory directly, so the vector must outlive it.
    pixman_image_t* in = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, src.data(), kWidth * 4);
    pixman_image_t* out = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth / 2, kHeight / 2, dst.data(), kWidth / 2 * 4);
    pixman_transform_t t;
    // Pixman transforms map destination to source, so shrinking to half takes a scale of 2:
    // destination column 100 samples near source column 200.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(2.0), pixman_double_to_fixed(2.0));
    pixman_image_set_transform(in, &t);
    pixman_image_set_filter(in, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, in, nullptr, out, 0, 0, 0, 0, 0, 0, kWidth / 2, kHeight / 2);
        benchmark::DoNotOptimize(dst[0]);
    }
    pixman_image_unref(out);
    pixman_image_unref(in);
}
BENCHMARK(StretchShrinkPixmanBilinear)->Unit(benchmark::kMillisecond);

void PolygonThousandPoints(benchmark::State& state) {
    Surface dst(kWidth, kHeight);
    std::vector<POINT> pts(1000);
    for (size_t i = 0; i < pts.size(); ++i) {
        double a = 2 * 3.14159265358979 * i / pts.size();
        // Radii alternate around 500 and 300 to make a spiky star, with a ripple of up to 40. The
        // largest possible radius is 540, half the bitmap height, so the shape fits. Point 0 is
        // (1460, 540) and point 1, with a radius near 301.8, is (1261, 541).
        double r = (i % 2 ? 300 : 500) + 40 * std::sin(7 * a);
        pts[i] = POINT{static_cast<LONG>(960 + r * std::cos(a)), static_cast<LONG>(540 + r * std::sin(a))};
    }
    SelectObject(dst.dc, GetStockObject(GRAY_BRUSH));
    SetPolyFillMode(dst.dc, WINDING);
    for (auto _ : state)
        Polygon(dst.dc, pts.data(), static_cast<int>(pts.size()));
}
BENCHMARK(PolygonThousandPoints)->Unit(benchmark::kMillisecond);

void ParagraphOfText(benchmark::State& state) {
    Surface dst(800, 600);
    LOGFONTA lf{};
    // A negative height asks for a 16-pixel em height rather than a cell height.
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dst.dc, font);
    const char* text =
        "The viewer draws every page through the platform's drawing layer: shapes, fills, pictures and text. "
        "A paragraph like this one is broken into lines that fit the frame, measured with the font's own "
        "advances, and laid down glyph by glyph in the text colour over whatever the page holds already.";
    for (auto _ : state) {
        // Rebuilt for each pass because DrawText takes the rectangle by a writable pointer.
        RECT r{10, 10, 790, 590};
        DrawTextA(dst.dc, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    }
    // Deselects the font so that it can be deleted.
    SelectObject(dst.dc, old);
    DeleteObject(font);
}
BENCHMARK(ParagraphOfText)->Unit(benchmark::kMicrosecond);

}  // namespace
