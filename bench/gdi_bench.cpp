// GDI hot paths: ternary-ROP blits and stretching over full-HD bitmaps, a large polygon
// fill and a paragraph of text.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Surface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Surface(int w, int h) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void BitBltTernaryRop(benchmark::State& state) {
    Surface dst(kWidth, kHeight), src(kWidth, kHeight);
    HBRUSH brush = CreateHatchBrush(HS_DIAGCROSS, RGB(200, 30, 90));
    SelectObject(dst.dc, brush);
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, 0x00B8074A);  // PSDPxax
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
}
BENCHMARK(BitBltTernaryRop)->Unit(benchmark::kMillisecond);

void BitBltSrcCopy(benchmark::State& state) {
    Surface dst(kWidth, kHeight), src(kWidth, kHeight);
    for (auto _ : state)
        BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BitBltSrcCopy)->Unit(benchmark::kMillisecond);

void StretchBltFullHd(benchmark::State& state) {
    Surface dst(kWidth, kHeight), src(kWidth / 2, kHeight / 2);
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

void PolygonThousandPoints(benchmark::State& state) {
    Surface dst(kWidth, kHeight);
    std::vector<POINT> pts(1000);
    for (size_t i = 0; i < pts.size(); ++i) {
        double a = 2 * 3.14159265358979 * i / pts.size();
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
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "Arial");
    HFONT font = CreateFontIndirectA(&lf);
    HGDIOBJ old = SelectObject(dst.dc, font);
    const char* text =
        "The viewer draws every page through the platform's drawing layer: shapes, fills, pictures and text. "
        "A paragraph like this one is broken into lines that fit the frame, measured with the font's own "
        "advances, and laid down glyph by glyph in the text colour over whatever the page holds already.";
    for (auto _ : state) {
        RECT r{10, 10, 790, 590};
        DrawTextA(dst.dc, text, -1, &r, DT_WORDBREAK | DT_NOPREFIX);
    }
    SelectObject(dst.dc, old);
    DeleteObject(font);
}
BENCHMARK(ParagraphOfText)->Unit(benchmark::kMicrosecond);

}  // namespace
