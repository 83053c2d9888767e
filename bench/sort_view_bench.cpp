// The slide sorter drawing the thumbnails of 100 letter pages: the first time, when each is
// rendered and written to its cached file, and afterwards, when each is read from its file.
// The viewer runs inside a host window as a meeting client creates it.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>

#include "bench_viewer_host.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/pd_mod.h"
#include "../dvcore/app/views.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"

namespace {

// Times the slide sorter painting 100 page thumbnails, with the cached files either deleted before
// each pass or already in place. SortBenchViewer builds the document, gives its pages a size,
// attaches the sorter view and prepares a bitmap to paint into; its DrawAll is one pass.
// SortBenchPaint serves both benchmarks and differs by one flag, which decides between an untimed
// pass up front and an untimed deletion in every round. The thumbnail files are removed again when
// the viewer goes away.
constexpr int kSortBenchPages = 100;

struct SortBenchViewer : BenchViewerHost {
    SortBenchViewer() : BenchViewerHost("SortViewBenchHost") {
        if (!app) {
            return;
        }
        doc = app ? app->CreateNamedDocument("", true, "sorter", nullptr, true, 0, true) : nullptr;
        if (!doc) {
            return;
        }
        for (int i = 0; i < kSortBenchPages; ++i) {
            doc->NewPage();
            doc->SaveWorkingPage();
        }
        for (int i = 0; i < doc->GetPageEntryCount(); ++i) {
            CPDPageEntry* entry = doc->GetPageEntry(i);
            // Letter size in twips: 8.5 x 1440 = 12240 and 11 x 1440 = 15840. It is set before
            // ComputeThumbSize runs.
            entry->m_right = 12240;
            entry->m_bottom = 15840;
        }
        app->m_activeDocument = doc;
        // The view is taken by position, so the dynamic cast checks its type. A different view
        // there gives null, which SortBenchPaint reports as a failed setup.
        sorter = dynamic_cast<CDvWbSortView*>(static_cast<CDvViewBase*>(app->GetViews()[2]));
        if (sorter) {
            sorter->m_document = doc;
            sorter->ComputeThumbSize();
        }
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), 1024, -768, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, surface);
    }
    ~SortBenchViewer() {
        // This body runs before the base class is torn down, so the document and the sorter are
        // still usable here, and the sorter drops its document pointer first.
        if (doc) {
            doc->DeleteThumbnailFiles();
        }
        if (sorter) {
            sorter->m_document = nullptr;
        }
        SelectObject(dc, old);
        DeleteObject(surface);
        DeleteDC(dc);
    }
    // Every page's thumbnail in a grid of 6 columns; false when one could not be drawn.
    bool DrawAll() {
        for (int i = 0; i < kSortBenchPages; ++i) {
            // Rows wrap after four, so later pages paint over earlier ones and the origins stay
            // within 820,580 on the 1024 by 768 surface. Page 25 is column 1, row 4 % 4 = 0, and
            // lands at 180,10 like page 1.
            if (!sorter->DrawThumbnail(dc, i, 20 + (i % 6) * 160, 10 + (i / 6 % 4) * 190)) {
                return false;
            }
        }
        return true;
    }
    CPDDocument* doc = nullptr;
    CDvWbSortView* sorter = nullptr;
    HDC dc = nullptr;
    HBITMAP surface = nullptr;
    HGDIOBJ old = nullptr;
};

void SortBenchPaint(benchmark::State& state, bool cached) {
    SortBenchViewer viewer;
    // The constructor can return early and leave these null, and DrawAll uses the sorter
    // unchecked, so the test has to come first.
    if (!viewer.sorter || !viewer.doc || !viewer.surface) {
        state.SkipWithError("the sorter could not be set up");
        return;
    }
    // This pass writes the files that the timed rounds then read.
    if (cached && !viewer.DrawAll()) {
        state.SkipWithError("a thumbnail could not be drawn");
        return;
    }
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            // Deleting with the clock stopped makes every round render afresh without charging it
            // for the clean-up.
            viewer.doc->DeleteThumbnailFiles();
            state.ResumeTiming();
        }
        if (!viewer.DrawAll()) {
            state.SkipWithError("a thumbnail could not be drawn");
            return;
        }
    }
    // Read after the loop, these show which path the thumbnails took, rendering or file.
    state.counters["rendered"] = viewer.sorter->GetRenderedThumbs();
    state.counters["from_file"] = viewer.sorter->GetCachedThumbs();
}

void BM_SorterFirstPaint100Pages(benchmark::State& state) { SortBenchPaint(state, false); }
void BM_SorterCachedPaint100Pages(benchmark::State& state) { SortBenchPaint(state, true); }

}  // namespace

BENCHMARK(BM_SorterFirstPaint100Pages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SorterCachedPaint100Pages)->Unit(benchmark::kMillisecond);
