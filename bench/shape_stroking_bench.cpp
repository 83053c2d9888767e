// Auto-shape drawing: 1,000 filled rectangles (and ovals) with dashed 3-px outlines into
// a page 1,728 pixels wide, through the renderers, next to the same figures drawn with
// plain GDI calls.
#include <benchmark/benchmark.h>

#include <windows.h>

#include "fill_engine.h"
#include "figure_shape_renderers.h"
#include "shape_renderer_frame.h"

namespace {

// Measures how many filled, outlined shapes a second the shape renderers draw into a memory
// bitmap, against plain GDI calls on the same boxes. ShapeBox gives the same box for the same
// index in all four benchmarks. The renderer pair first installs a painter callback that does the
// filling with the shared SolidFill record, draws, and then clears the callback again, so the
// order of install, draw and reset matters. The GDI pair needs no such setup and creates its brush
// and pen anew for each shape.
constexpr int kWidth = 1728, kHeight = 1296, kShapes = 1000;

struct Page {
    Page() {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
        old = SelectObject(dc, bitmap);
    }
    ~Page() {
        // The bitmap has to leave the DC before it is deleted, since GDI does not delete a bitmap
        // that is still selected.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

RECT ShapeBox(int i) {
    // The steps scatter the boxes while the remainders keep them on the page: x stays below 1608
    // and the width below 120, y below 1206 and the height below 90. Box 50 is at x 1850 % 1608 =
    // 242 and y 2650 % 1206 = 238, and measures 110 by 80.
    const int x = (i * 37) % (kWidth - 120), y = (i * 53) % (kHeight - 90);
    return {x, y, x + 100 + i % 20, y + 60 + i % 30};
}

PDFillAttr& SolidFill() {
    // Filled in on the first call and shared from then on, so setting up the record is not paid
    // for per shape. Callers get a reference to the one copy, and a change through it would show
    // in later fills.
    static PDFillAttr fill = [] {
        PDFillAttr f;
        f.slots[0] = kFillKindSolid;
        f.slots[3] = RGB(200, 220, 255);
        return f;
    }();
    return fill;
}

void BM_RectangleShapes(benchmark::State& state) {
    Page page;
    ShapePassPainters painters;
    // The fill attributes handed in are left unnamed and ignored; the colour comes from SolidFill.
    // The lambda captures nothing, so it holds no pointer to this function's locals.
    painters.fillPath = [](HDC dc, POINT* points, int count, int left, int top, int width, int height,
                           const ShapeFillAttributes*, float rotation, const POINT* centre, int flipH, int flipV) {
        return FillPointList(dc, points, count, left, top, width, height, &SolidFill(), rotation, centre, flipH,
                             flipV);
    };
    SetShapePassPainters(painters);
    ShapeFillAttributes fill{kFillKindSolid};
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            const RECT r = ShapeBox(i);
            ShapeLineAttributes line{};
            line.dashStyle = 4;
            line.compoundStyle = 1;
            line.patternType = kLineNone;
            line.lineWidth = 3;
            // The box goes in twice, as corners and as origin with size, along with its midpoint:
            // box 0, from 0,0 to 100,60, has its centre at 50,30.
            DrawRectangleShape(page.dc, r.left, r.top, r.right, r.bottom, 0, (r.left + r.right) / 2,
                               (r.top + r.bottom) / 2, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, &fill,
                               &line, nullptr, nullptr);
        }
        // GDI may batch calls, so the flush makes the round's drawing finish inside the round that
        // is timed.
        GdiFlush();
    }
    // The painters outlive this function, so they are emptied here to keep the callback from
    // reaching whatever draws next.
    SetShapePassPainters({});
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_RectangleShapes)->Unit(benchmark::kMillisecond);

// The same boxes as ovals: each ellipse flattened twice, for its region and its outline.
void BM_OvalShapes(benchmark::State& state) {
    Page page;
    ShapeFigurePainters painters;
    // Ovals go through a separate set of painters, with its own setter and its own reset below,
    // but share the SolidFill record.
    painters.fillEllipse = [](HDC dc, int l, int t, int r, int b, int left, int top, int width, int height,
                              const ShapeFillAttributes*, float rotation, const POINT* centre, int flipH, int flipV) {
        return FillEllipseShape(dc, l, t, r, b, left, top, width, height, &SolidFill(), rotation, centre, flipH,
                                flipV);
    };
    SetShapeFigurePainters(painters);
    ShapeFillAttributes fill{kFillKindSolid};
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            const RECT r = ShapeBox(i);
            ShapeLineAttributes line{};
            line.dashStyle = 4;
            line.compoundStyle = 1;
            line.patternType = kLineNone;
            line.lineWidth = 3;
            DrawOvalShape(page.dc, r.left, r.top, r.right, r.bottom, 0, (r.left + r.right) / 2,
                          (r.top + r.bottom) / 2, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, &fill,
                          &line, nullptr, nullptr);
        }
        GdiFlush();
    }
    SetShapeFigurePainters({});
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_OvalShapes)->Unit(benchmark::kMillisecond);

// Baseline of the ovals: GDI's own ellipse with the same brush and pen.
void BM_OvalsPlainGdi(benchmark::State& state) {
    Page page;
    const LOGBRUSH brush{BS_SOLID, 0, 0};
    // Lengths of dash and gap in the pen's units: 12 on and 9 off, or four and three times the
    // pen's width of 3.
    const DWORD dashes[] = {12, 9};
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            const RECT r = ShapeBox(i);
            HBRUSH fill = CreateSolidBrush(RGB(200, 220, 255));
            // User-defined dashes at this width need a geometric pen. Flat caps keep the dashes at
            // their stated length, where round or square ones would eat into the gaps.
            HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &brush, 2, dashes);
            HGDIOBJ oldBrush = SelectObject(page.dc, fill);
            HGDIOBJ oldPen = SelectObject(page.dc, pen);
            Ellipse(page.dc, r.left, r.top, r.right, r.bottom);
            // Pen and brush are swapped out before being deleted, because a selected object must
            // not be destroyed.
            SelectObject(page.dc, oldPen);
            SelectObject(page.dc, oldBrush);
            DeleteObject(pen);
            DeleteObject(fill);
        }
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_OvalsPlainGdi)->Unit(benchmark::kMillisecond);

// Baseline: the same figures with one region fill and one dashed pen each.
void BM_RectanglesPlainGdi(benchmark::State& state) {
    Page page;
    const LOGBRUSH brush{BS_SOLID, 0, 0};
    const DWORD dashes[] = {12, 9};
    for (auto _ : state) {
        for (int i = 0; i < kShapes; ++i) {
            const RECT r = ShapeBox(i);
            HBRUSH fill = CreateSolidBrush(RGB(200, 220, 255));
            // The region takes the fill alone, so the outline is a separate step below. FillRgn
            // does not take ownership, and the region is deleted right after use.
            HRGN region = CreateRectRgn(r.left, r.top, r.right, r.bottom);
            FillRgn(page.dc, region, fill);
            DeleteObject(region);
            DeleteObject(fill);
            HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT | PS_JOIN_MITER, 3, &brush, 2, dashes);
            HGDIOBJ old = SelectObject(page.dc, pen);
            // Polygon also fills with the current brush; the null brush leaves just the outline
            // and keeps the region's colour visible.
            SelectObject(page.dc, GetStockObject(NULL_BRUSH));
            // Four corners are enough, as Polygon joins the last back to the first.
            const POINT corners[4] = {{r.left, r.top}, {r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}};
            Polygon(page.dc, corners, 4);
            SelectObject(page.dc, old);
            DeleteObject(pen);
        }
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * kShapes);
}
BENCHMARK(BM_RectanglesPlainGdi)->Unit(benchmark::kMillisecond);

}  // namespace
