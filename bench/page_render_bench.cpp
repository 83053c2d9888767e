// The sample's busiest page (60 composites) rendered through the page renderer onto a page
// picture of the caller's; beside the same page drawn straight into the caller's DIB
// section at three widths, cairo filling and stroking the composites' outlines (their
// display rectangles) at the same widths, a plain fill of a buffer of the picture's size,
// the page's white fill alone at two widths, and the busy page's shapes ten times over, so
// that the cost of each step and its growth show. Run with --benchmark_min_time=2 or more:
// the first iterations fault fresh memory in.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "dib_surface.h"

#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/objects/composite_object.h"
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

// The copying route (a printer's, or any caller whose DC is not a whole page picture): the
// page is drawn into a bitmap of its own and copied through the caller's clip.
void BM_RenderToDibThroughACopy(benchmark::State& state) {
    RenderBusiestPage(state, [](CPDPage& page, HDC* dc) {
        IntersectClipRect(*dc, 0, 0, page.GetWidth(), page.GetHeight());
        const bool drawn = page.RenderToDib(dc);
        SelectClipRgn(*dc, nullptr);
        return drawn;
    });
}
BENCHMARK(BM_RenderToDibThroughACopy)->Unit(benchmark::kMillisecond);

// The same objects drawn straight into the caller's picture: no bitmap of its own.
void BM_DrawWholeIntoDib(benchmark::State& state) {
    RenderBusiestPage(state, [](CPDPage& page, HDC* dc) {
        PatBlt(*dc, 0, 0, page.GetWidth(), page.GetHeight(), WHITENESS);
        return page.DrawWhole(dc);
    });
}
BENCHMARK(BM_DrawWholeIntoDib)->Unit(benchmark::kMillisecond);

// The page drawn straight into a DIB section state.range(0) pixels across, mapped from the
// page's units as the renderer maps them.
void BM_DrawWholeAtWidth(benchmark::State& state) {
    SampleDocument sample;
    if (!sample.page) {
        state.SkipWithError("the sample could not be built");
        return;
    }
    const int width = int(state.range(0));
    const int height = int(double(sample.page->GetHeight()) * width / sample.page->GetWidth() + 0.5);
    DibSurface surface(width, height);
    SetMapMode(surface.dc, MM_ANISOTROPIC);
    SetWindowExtEx(surface.dc, sample.page->GetWidth(), sample.page->GetHeight(), nullptr);
    SetViewportExtEx(surface.dc, width, height, nullptr);
    for (auto _ : state) {
        PatBlt(surface.dc, 0, 0, sample.page->GetWidth(), sample.page->GetHeight(), WHITENESS);
        benchmark::DoNotOptimize(sample.page->DrawWhole(&surface.dc));
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sample.page->GetObjectList().size()));
}
BENCHMARK(BM_DrawWholeAtWidth)->Arg(864)->Arg(1728)->Arg(3456)->Unit(benchmark::kMillisecond);

// Baseline: cairo clearing a picture of the same size and filling and stroking each
// composite's outline (its display rectangle) in a colour of its own, with antialiasing
// on (state.range(1) = 1) or off.
void BM_CairoOutlines(benchmark::State& state) {
    SampleDocument sample;
    if (!sample.page) {
        state.SkipWithError("the sample could not be built");
        return;
    }
    // The display rectangles are known once the page has been drawn.
    {
        PageCanvas canvas(sample.page->GetWidth(), sample.page->GetHeight());
        sample.page->DrawWhole(canvas.dc());
    }
    std::vector<RECT> outlines;
    for (CPDCompositeObject* c : sample.page->GetObjectList()) {
        RECT r{};
        c->GetDisplayRect(&r, true);
        outlines.push_back(r);
    }
    const int width = int(state.range(0));
    const double scale = double(width) / sample.page->GetWidth();
    const int height = int(sample.page->GetHeight() * scale + 0.5);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, state.range(1) ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 2.0);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (size_t i = 0; i < outlines.size(); ++i) {
            const RECT& r = outlines[i];
            cairo_rectangle(cr, r.left * scale, r.top * scale, (r.right - r.left) * scale, (r.bottom - r.top) * scale);
            cairo_set_source_rgb(cr, double(i * 37 % 256) / 255, double(i * 91 % 256) / 255, 0.5);
            cairo_fill_preserve(cr);
            cairo_set_source_rgb(cr, 0, 0, 0);
            cairo_stroke(cr);
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(outlines.size()));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoOutlines)
    ->ArgsProduct({{864, 1728, 3456}, {1, 0}})
    ->ArgNames({"width", "antialias"})
    ->Unit(benchmark::kMillisecond);

// The busy page's 60 shapes state.range(0) times over (each layer as large as the page's
// shapes, so ten layers hold ten times the drawing), through the page renderer: its cost
// should grow with the shapes, not faster.
void BM_RenderLayeredBusyPage(benchmark::State& state) {
    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = PDBuildBusyDocument(doc, int(state.range(0))) ? doc.LoadPage(0, false) : nullptr;
    if (!page) {
        state.SkipWithError("the page could not be built");
        return;
    }
    PageCanvas canvas(page->GetWidth(), page->GetHeight());
    for (auto _ : state) {
        benchmark::DoNotOptimize(page->RenderToDib(canvas.dc()));
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(page->GetObjectList().size()));
}
BENCHMARK(BM_RenderLayeredBusyPage)->Arg(1)->Arg(10)->ArgName("layers")->Unit(benchmark::kMillisecond);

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

// The page's white alone, through PatBlt, into a DIB section state.range(0) pixels across
// (the page's proportions): the fill every page render starts with, at sizes within the
// caches and far beyond them.
void BM_WhitePageAtWidth(benchmark::State& state) {
    const int width = int(state.range(0));
    const int height =
        CPDPage::GetRenderHeight(kPDDefaultPageWidth, kPDDefaultPageHeight) * width / CPDPage::kRenderWidth;
    DibSurface surface(width, height);
    for (auto _ : state) {
        PatBlt(surface.dc, 0, 0, width, height, WHITENESS);
        GdiFlush();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(surface.PixelCount() * sizeof(uint32_t)));
}
BENCHMARK(BM_WhitePageAtWidth)->Arg(1728)->Arg(3456)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
