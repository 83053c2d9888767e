// One full frame of a slide transition on a page 1,728 x 1,296 pixels: the cover's last
// frame (the whole new picture composed into the page's buffer and shown) with the finish that
// hands the buffer to the page; next to the two plain copies the frame amounts to.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <vector>

#include "../dvcore/objects/anim_clock.h"
#include "../dvcore/anim/slide_transition.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "dib_surface.h"

namespace {

constexpr int kWidth = 1728, kHeight = 1296;

// A page-sized surface filled with a hash of each pixel's index.
struct Surface : DibSurface {
    explicit Surface(DWORD seed) : DibSurface(kWidth, kHeight) {
        for (size_t i = 0; i < PixelCount(); ++i) {
            pixels[i] = (static_cast<DWORD>(i) * 2654435761u + seed) & 0xFFFFFF;
        }
    }
};

// Every reading jumps past the whole transition: the first frame is the last.
DWORD JumpingClock() {
    static DWORD now = 0;
    return now += 100000;
}

HBITMAP CopyOf(HDC source) {
    HBITMAP copy = CreateCompatibleBitmap(source, kWidth, kHeight);
    HDC dc = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(dc, copy);
    BitBlt(dc, 0, 0, kWidth, kHeight, source, 0, 0, SRCCOPY);
    SelectObject(dc, old);
    DeleteDC(dc);
    return copy;
}

void BM_CoverLastFrame(benchmark::State& state) {
    CDvApp app;
    CPDDocument doc{&app};
    CPDPage page(&doc);
    page.SetSize(kWidth, kHeight);
    Surface screen(1), next(2);
    page.CreateRenderDCs(&screen.dc);
    page.SetBackgroundBitmap(CopyOf(screen.dc));
    page.SetTargetDC(screen.dc);
    PDSetEffectClock(&JumpingClock);
    const RECT area = {0, 0, kWidth, kHeight};
    for (auto _ : state) {
        state.PauseTiming();
        page.SelectDrawBitmap();
        state.ResumeTiming();
        DrawCoverTransition(page.GetRenderDC(), &next.dc, next.bitmap, 0x0501, 3, area, &page, nullptr);
    }
    PDSetEffectClock(nullptr);
    page.DeleteRenderDCs();
}
BENCHMARK(BM_CoverLastFrame)->Unit(benchmark::kMillisecond);

// The baseline: the new picture into a buffer, the buffer to the screen.
void BM_TwoPlainCopies(benchmark::State& state) {
    Surface screen(1), next(2), buffer(3);
    for (auto _ : state) {
        BitBlt(buffer.dc, 0, 0, kWidth, kHeight, next.dc, 0, 0, SRCCOPY);
        BitBlt(screen.dc, 0, 0, kWidth, kHeight, buffer.dc, 0, 0, SRCCOPY);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TwoPlainCopies)->Unit(benchmark::kMillisecond);

}  // namespace
