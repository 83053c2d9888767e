// The embedded-font renderer: measuring and drawing a 200-character run from a generated
// package, next to the system text path drawing the same run.
#include <windows.h>

#include <benchmark/benchmark.h>

#include <vector>

#include "../dvcore/fonts/font_renderer.h"
#include "../dvcore/fonts/tests/package_builder.h"

namespace {

// Times one 200-character run three ways: measured by the embedded-font renderer, drawn by it, and
// drawn by the system text path. Fixture loads a generated package from memory and describes the
// run, and Surface supplies a white bitmap to draw on. A font instance is selected before the
// loop, after the DC is set when drawing, so loading and selecting stay out of the figures.
constexpr int kRunLength = 200;
constexpr int kWidth = 2400, kHeight = 60;

struct Surface {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    Surface() {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
        SetBkMode(dc, TRANSPARENT);
        SetTextAlign(dc, TA_BASELINE);
    }
    ~Surface() {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

std::vector<WORD> RunCodes() {
    std::vector<WORD> codes;
    for (int i = 0; i < kRunLength; ++i) {
        // Every seventh code is a space, and the letter follows i itself: index 5 is 'f', index 6
        // a space and index 7 'h', not 'g'.
        codes.push_back(static_cast<WORD>(i % 7 == 6 ? ' ' : 'a' + i % 26));
    }
    return codes;
}

struct Fixture {
    // Declared before the renderer, so the bytes it was given by pointer are destroyed after it.
    pdtest::PackageBytes package = pdtest::BuildPackage(pdtest::AsciiRecipe());
    CPDFontRenderer renderer;
    PDRunDescription run;
    Fixture() {
        renderer.LoadFontFromPackage(kPDFontSourceMemory, package.data(), static_cast<long>(package.size()), 0);
        run.SetFaceName("Test Sans");
        run.weight = 400;
        run.ySize = -16;
    }
};

void MeasureEmbeddedRun(benchmark::State& state) {
    Fixture f;
    f.renderer.SelectFontInstance(f.run);
    std::vector<WORD> codes = RunCodes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.renderer.MeasureText(codes.data(), kRunLength, nullptr));
    }
    // Counts characters, so all three benchmarks report characters per second.
    state.SetItemsProcessed(state.iterations() * kRunLength);
}

void DrawEmbeddedRun(benchmark::State& state) {
    Fixture f;
    Surface s;
    f.renderer.SetDC(s.dc);
    f.renderer.SelectFontInstance(f.run);
    std::vector<WORD> codes = RunCodes();
    for (auto _ : state) {
        PDTextRun text{4, 40, codes.data(), kRunLength, nullptr, {0, 0}};
        benchmark::DoNotOptimize(f.renderer.DrawGlyphRun(text, f.run, POINT{4, 40}, true));
    }
    state.SetItemsProcessed(state.iterations() * kRunLength);
}

// The baseline: the same run through the system text output.
void DrawSystemRun(benchmark::State& state) {
    Surface s;
    std::vector<WORD> codes = RunCodes();
    // Widens nothing: WORD and char16_t are both 16 bits, and the copy is made once, outside the
    // timing.
    std::u16string text(codes.begin(), codes.end());
    for (auto _ : state) {
        benchmark::DoNotOptimize(CPDFontRenderer::DrawTextFallback(s.dc, 4, 40, text.data(), kRunLength, nullptr, false));
    }
    state.SetItemsProcessed(state.iterations() * kRunLength);
}

}  // namespace

BENCHMARK(MeasureEmbeddedRun);
BENCHMARK(DrawEmbeddedRun);
BENCHMARK(DrawSystemRun);
