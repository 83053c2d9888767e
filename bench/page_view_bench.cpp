// The page view painting the sample's busiest page at zoom 0.5, 1 and 2: the full paint
// (page drawn, masked and cached) and the paint from the page's cached image, both with
// the annotations drawn over. The viewer runs inside a host window as a meeting client
// creates it.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>

#include "bench_sample_page.h"
#include "bench_viewer_host.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/pd_mod.h"
#include "../dvcore/app/views.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../samples/sample_document.h"

namespace {

struct ViewerWithSample : BenchViewerHost {
    ViewerWithSample() : BenchViewerHost("PageViewBenchHost") {
        if (!app) {
            return;
        }
        doc = BenchShowBusiestSamplePage(*app, &view);
    }
    ~ViewerWithSample() {
    }
    CPDDocument* doc = nullptr;
    CDvWbView* view = nullptr;
};

void PaintBusiestPage(benchmark::State& state, bool cached) {
    ViewerWithSample viewer;
    if (!viewer.view || !viewer.doc) {
        state.SkipWithError("the sample could not be shown");
        return;
    }
    viewer.doc->SetZoom(static_cast<double>(state.range(0)) / 1000);
    RECT client{};
    GetClientRect(viewer.view->m_hWnd, &client);
    HDC window = GetDC(viewer.view->m_hWnd);
    HBITMAP bitmap = CreateCompatibleBitmap(window, client.right, client.bottom);
    HDC memory = CreateCompatibleDC(window);
    ReleaseDC(viewer.view->m_hWnd, window);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    viewer.view->PaintView(memory);
    for (auto _ : state) {
        if (!cached) {
            viewer.doc->GetDisplayPage()->ReleaseBackgroundBitmap(true);
        }
        benchmark::DoNotOptimize(viewer.view->PaintView(memory));
        GdiFlush();
    }
    state.counters["full"] = viewer.view->GetFullPaints();
    state.counters["cached"] = viewer.view->GetCachedPaints();
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

void BM_PaintViewFull(benchmark::State& state) { PaintBusiestPage(state, false); }
void BM_PaintViewCached(benchmark::State& state) { PaintBusiestPage(state, true); }
BENCHMARK(BM_PaintViewFull)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintViewCached)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
