// The view snapshot the host is sent of the sample's busiest page at 1,728 pixels across:
// the page's extent through the view's mapping, the copy of the view's picture and the
// call-out; beside it the plain copy of a bitmap of the same size that it rests on.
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

constexpr int kSnapWidth = 1728;

// The snapshots the host was sent and the width of the last one's picture.
int g_snapSent = 0;
int g_snapWidth = 0;
long CountSnapshots(PDCallbackType type, PDCallbackCommand command, void* value1, void*) {
    if (type == kDvHostViewSnapshotType && command == kDvHostViewSnapshot && value1) {
        ++g_snapSent;
        BITMAP info = {};
        const auto* snapshot = static_cast<const CDvViewSnapshotInfo*>(value1);
        g_snapWidth = snapshot->bitmap && GetObjectA(snapshot->bitmap, sizeof info, &info) ? info.bmWidth : 0;
    }
    return 0;
}

struct SnapshotViewer : BenchViewerHost {
    SnapshotViewer() : BenchViewerHost("SnapshotBenchHost") {
        if (!app) {
            return;
        }
        CPDMod::SetGlobalCallback(CountSnapshots);
        doc = BenchShowBusiestSamplePage(*app, nullptr);
        if (!doc) {
            return;
        }
        CPDPage* page = doc->GetCurrentPage();
        if (!page || page->GetWidth() <= 0 || page->GetHeight() <= 0) {
            doc = nullptr;
            return;
        }
        // 96 pixels an inch: the page comes out 1,728 pixels across.
        doc->SetZoom(static_cast<double>(kSnapWidth) * 1440 / 96 / page->GetWidth());
        height = static_cast<int>(static_cast<long long>(page->GetHeight()) * kSnapWidth / page->GetWidth());
        HDC screen = GetDC(nullptr);
        picture = CreateCompatibleBitmap(screen, kSnapWidth, height);
        ReleaseDC(nullptr, screen);
    }
    ~SnapshotViewer() {
        if (picture) {
            DeleteObject(picture);
        }
        CPDMod::SetGlobalCallback(nullptr);
    }
    CPDDocument* doc = nullptr;
    HBITMAP picture = nullptr;
    int height = 0;
};

void BM_SendViewSnapshot(benchmark::State& state) {
    SnapshotViewer viewer;
    if (!viewer.doc || !viewer.picture) {
        state.SkipWithError("the sample could not be shown");
        return;
    }
    g_snapSent = 0;
    for (auto _ : state) {
        viewer.app->SetSnapshotReason(2);
        benchmark::DoNotOptimize(viewer.app->SendViewSnapshot(viewer.picture));
        GdiFlush();
    }
    state.counters["height"] = viewer.height;
    state.counters["sent"] = static_cast<double>(g_snapSent) / static_cast<double>(state.iterations());
    state.counters["width"] = g_snapWidth;
}

void BM_PlainBitBlt(benchmark::State& state) {
    SnapshotViewer viewer;
    if (!viewer.doc || !viewer.picture) {
        state.SkipWithError("the sample could not be shown");
        return;
    }
    BITMAP info = {};
    GetObjectA(viewer.picture, sizeof info, &info);
    for (auto _ : state) {
        HBITMAP copy = CreateBitmap(kSnapWidth, viewer.height, info.bmPlanes, info.bmBitsPixel, nullptr);
        HDC from = CreateCompatibleDC(nullptr);
        HDC to = CreateCompatibleDC(nullptr);
        HGDIOBJ oldFrom = SelectObject(from, viewer.picture);
        HGDIOBJ oldTo = SelectObject(to, copy);
        benchmark::DoNotOptimize(BitBlt(to, 0, 0, kSnapWidth, viewer.height, from, 0, 0, SRCCOPY));
        SelectObject(from, oldFrom);
        SelectObject(to, oldTo);
        DeleteDC(to);
        DeleteDC(from);
        DeleteObject(copy);
        GdiFlush();
    }
    state.counters["height"] = viewer.height;
}

BENCHMARK(BM_SendViewSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBitBlt)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
