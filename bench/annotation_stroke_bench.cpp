// A 2,000-point pen stroke drawn through the page view's pen tool as the pointer moves (each
// move drawn on the window, the finished stroke added to the page), beside the plain
// baseline of the same points drawn as one polyline on the same window.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench_viewer_host.h"
#include "../dvcore/app/dv_app.h"
#include "../dvcore/app/pd_mod.h"
#include "../dvcore/app/views.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"

namespace {

constexpr int kStrokeBenchPoints = 2000;
constexpr int kStrokeBenchPenTool = 12;

struct StrokeBenchViewer : BenchViewerHost {
    StrokeBenchViewer() : BenchViewerHost("StrokeBenchHost") {
        if (!app) {
            return;
        }
        doc = app ? app->CreateNamedDocument("", true, "stroke", nullptr, true, 0, true) : nullptr;
        if (!doc) {
            return;
        }
        doc->NewPage();
        doc->SaveWorkingPage();
        if (!doc->LoadPage(0, false)) {
            doc = nullptr;
            return;
        }
        app->m_activeDocument = doc;
        app->m_annotateMode = 1;
        doc->GetCurrentPage()->SetSize(12240, 15840);
        doc->SetZoom(1.0);
        view = dynamic_cast<CDvWbView*>(app->GetPageView());
        if (view) {
            view->m_document = doc;
        }
        // A wavy path across the view's client area.
        for (int i = 0; i < kStrokeBenchPoints; ++i) {
            points.push_back({20 + i * 600 / kStrokeBenchPoints,
                              200 + static_cast<int>(std::lround(120 * std::sin(i * 0.01)))});
        }
    }
    ~StrokeBenchViewer() {
        if (app) {
            app->GetToolSet().SelectNone();
        }
    }
    CPDDocument* doc = nullptr;
    CDvWbView* view = nullptr;
    std::vector<POINT> points;
};

void StrokeBenchMove(StrokeBenchViewer& viewer, CDvTool* tool, UINT message, POINT client) {
    POINT screen = client;
    ClientToScreen(viewer.view->m_hWnd, &screen);
    SetCursorPos(screen.x, screen.y);
    BOOL handled = FALSE;
    tool->OnToolMessage(&viewer.view->GetToolSite(), message, 0, 0, &handled);
}

// One segment-by-segment LineTo run of the points on the view's window, in seconds.
double StrokeBenchLineToSeconds(StrokeBenchViewer& viewer) {
    HDC dc = GetDC(viewer.view->m_hWnd);
    HPEN pen = CreatePen(PS_SOLID, 2, 0x0000FF);
    HGDIOBJ old = SelectObject(dc, pen);
    const auto start = std::chrono::steady_clock::now();
    MoveToEx(dc, viewer.points.front().x, viewer.points.front().y, nullptr);
    for (const POINT& point : viewer.points) {
        LineTo(dc, point.x, point.y);
    }
    GdiFlush();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(viewer.view->m_hWnd, dc);
    return spent.count();
}

void BM_PenStroke2000Points(benchmark::State& state) {
    StrokeBenchViewer viewer;
    if (!viewer.view || !viewer.view->m_hWnd || !viewer.app->GetToolSet().SelectTool(kStrokeBenchPenTool)) {
        state.SkipWithError("the page view could not take the pen");
        return;
    }
    CDvTool* tool = viewer.app->GetToolSet().GetCurrentTool();
    double stroke = 0;
    double baseline = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        StrokeBenchMove(viewer, tool, WM_LBUTTONDOWN, viewer.points.front());
        for (const POINT& point : viewer.points) {
            StrokeBenchMove(viewer, tool, WM_MOUSEMOVE, point);
        }
        StrokeBenchMove(viewer, tool, WM_LBUTTONUP, viewer.points.back());
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        stroke += spent.count();
        state.PauseTiming();
        baseline += StrokeBenchLineToSeconds(viewer);
        state.ResumeTiming();
    }
    // The stroke's cost as a multiple of plain LineTo over the same points, timed alike.
    state.counters["x_LineTo"] = baseline > 0 ? stroke / baseline : 0;
}

void BM_PlainPolyline2000Points(benchmark::State& state) {
    StrokeBenchViewer viewer;
    if (!viewer.view || !viewer.view->m_hWnd) {
        state.SkipWithError("the page view has no window");
        return;
    }
    HDC dc = GetDC(viewer.view->m_hWnd);
    HPEN pen = CreatePen(PS_SOLID, 2, 0x0000FF);
    HGDIOBJ old = SelectObject(dc, pen);
    for (auto _ : state) {
        // Segment by segment, as a stroke is drawn while the pointer moves.
        MoveToEx(dc, viewer.points.front().x, viewer.points.front().y, nullptr);
        for (const POINT& point : viewer.points) {
            LineTo(dc, point.x, point.y);
        }
        GdiFlush();
    }
    SelectObject(dc, old);
    DeleteObject(pen);
    ReleaseDC(viewer.view->m_hWnd, dc);
}

}  // namespace

BENCHMARK(BM_PenStroke2000Points)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainPolyline2000Points)->Unit(benchmark::kMillisecond);
