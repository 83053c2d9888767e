// The sample's busiest page (60 composites) rendered through the page renderer, which
// draws into a bitmap of its own, reads it out and stretches it onto the caller's DC;
// beside the same page drawn straight into the caller's DIB section, and a plain fill of
// a buffer of the picture's size, so that the cost of each step shows.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../samples/page_canvas.h"
#include "../samples/sample_document.h"

namespace {

struct SampleDocument {
    SampleDocument() {
        built = PDBuildSampleDocument(doc);
        page = built ? doc.LoadPage(kPDSampleBusiestPage, false) : nullptr;
    }
    CDvApp app;
    CPDDocument doc{&app};
    bool built = false;
    CPDPage* page = nullptr;
};

// Renders the busiest page into a page-sized picture by the given step, once an iteration.
template <typename Step>
void RenderBusiestPage(benchmark::State& state, Step step) {
    SampleDocument sample;
    if (!sample.page) {
        state.SkipWithError("the sample could not be built");
        return;
    }
    PageCanvas canvas(sample.page->GetWidth(), sample.page->GetHeight());
    for (auto _ : state) {
        benchmark::DoNotOptimize(step(*sample.page, canvas.dc()));
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sample.page->GetObjectList().size()));
}

void BM_RenderToDib(benchmark::State& state) {
    RenderBusiestPage(state, [](CPDPage& page, HDC* dc) { return page.RenderToDib(dc); });
}
BENCHMARK(BM_RenderToDib)->Unit(benchmark::kMillisecond);

// The same objects drawn straight into the caller's picture: no bitmap of its own.
void BM_DrawWholeIntoDib(benchmark::State& state) {
    RenderBusiestPage(state, [](CPDPage& page, HDC* dc) {
        PatBlt(*dc, 0, 0, page.GetWidth(), page.GetHeight(), WHITENESS);
        return page.DrawWhole(dc);
    });
}
BENCHMARK(BM_DrawWholeIntoDib)->Unit(benchmark::kMillisecond);

// Touching every byte of a 1,728 x 2,236 32-bit picture once.
void BM_FillPictureBuffer(benchmark::State& state) {
    std::vector<DWORD> pixels(size_t(CPDPage::kRenderWidth) *
                              size_t(CPDPage::GetRenderHeight(kPDDefaultPageWidth, kPDDefaultPageHeight)));
    for (auto _ : state) {
        std::memset(pixels.data(), 0xFF, pixels.size() * sizeof(DWORD));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels.size() * sizeof(DWORD)));
}
BENCHMARK(BM_FillPictureBuffer)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
