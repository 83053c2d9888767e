// A slide of 50 composites, each holding one autoshape with a solid, pattern or
// half-transparent fill and an outline of one to three pixels, drawn through the drawing
// facade into a page 1,728 pixels wide; next to the same figures drawn with plain GDI.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <memory>
#include <vector>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/objects/shape_objects.h"

namespace {

// Times a slide of autoshapes drawn through document objects against bare GDI rectangles at the
// same places. Slide builds the document side once: fill, line and shape go onto a page, the shape
// refers to the other two by key, and a composite carries the shape with its position. Page
// supplies the bitmap, and MapTwips must run before drawing because Placement works in twips. Both
// benchmarks then clear the page and draw the 50 figures in every round.
constexpr int kWidth = 1728, kHeight = 1296, kObjects = 50;
constexpr int kPageTwips = 14400;  // ten inches across
// Picked by i % 8, so the index must follow the number of entries. The fill repeats every 3 and
// the type every 8, so 24 shapes run through each pairing of the two and 50 cover them at least
// twice.
constexpr BYTE kTypes[] = {1, 2, 4, 8, 10, 56, 12, 5};

struct Page {
    Page() {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // The negative height makes the bitmap top-down, with its first row at the top.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Page() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    void MapTwips() {
        // The mode comes first, since the extents are ignored under fixed mapping modes. Equal
        // extents on both axes keep the scale square: 14400 twips over 1728 pixels is 8.33 twips a
        // pixel, and the 1296 rows cover 10800 twips.
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowExtEx(dc, kPageTwips, kPageTwips, nullptr);
        SetViewportExtEx(dc, kWidth, kWidth, nullptr);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

RECT Placement(int i) {
    // The ranges keep the largest frame, 1800 by 1300, inside the page's 14400 by 10800 twips.
    // Object 10 gets x 13730 % 12400 = 1330, y 9770 % 9300 = 470, and a size of 1500 by 900.
    const int x = (i * 1373) % (kPageTwips - 2000), y = (i * 977) % (10800 - 1500);
    return {x, y, x + 1200 + (i % 7) * 100, y + 900 + (i % 5) * 100};
}

struct Slide {
    Slide() {
        page = doc.NewPage();
        for (int i = 0; i < kObjects; ++i) {
            const RECT r = Placement(i);
            auto* fill = new CPDFillFormat();
            BYTE fillRecord[kPDFillRecordSize] = {};
            switch (i % 3) {
            case 0: fillRecord[0] = 1, fillRecord[4] = 40, fillRecord[5] = 90, fillRecord[6] = 200; break;
            case 1: fillRecord[0] = 2, fillRecord[4] = 7, fillRecord[5] = 255, fillRecord[8] = 0; break;
            default: fillRecord[0] = 1, fillRecord[4] = 200, fillRecord[7] = 50; break;
            }
            fill->SetRecord(fillRecord);
            auto* line = new CPDLineFormat();
            BYTE lineRecord[kPDLineRecordSize] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
            // The products are taken before the divisions, so little is lost to truncation: the
            // three widths come out as 15, 31 and 46.
            PDSetU16(lineRecord, kPDLineWidth, WORD(15 * (1 + i % 3) * kPageTwips / kWidth / 8));
            line->SetRecord(lineRecord);
            const DWORD fillKey = Add(fill);
            const DWORD lineKey = Add(line);
            auto* shape = new CPDPlainAutoShape();
            BYTE type = kTypes[i % 8];
            shape->SetShapeType(&type);
            // Width goes in the low word and height in the high word.
            shape->SetSize(DWORD(WORD(r.right - r.left)) | (DWORD(WORD(r.bottom - r.top)) << 16));
            shape->SetFillKey(fillKey);
            shape->SetLineKey(lineKey);
            Add(shape);
            // Called after the shape has its document and keys. The results are dropped; any work
            // done on first use falls here, outside the timed loop.
            shape->GetFill(page);
            shape->GetLine(page);
            auto composite = std::make_unique<CPDCompositeObject>();
            composite->SetDocument(&doc);
            // Positions fit a SHORT because Placement stays below 14400.
            CPDCompositeChild entry{SHORT(r.left), SHORT(r.top), shape, shape->GetKey()};
            composite->AddChild(&entry);
            composites.push_back(std::move(composite));
        }
    }
    ~Slide() {
        // The shapes were also added to the page, so the composites let go of them before the
        // members are destroyed.
        for (auto& c : composites) {
            c->RemoveAllChildren();
        }
    }
    DWORD Add(CPDObject* object) {
        object->SetDocument(&doc);
        return DWORD(page->AddObject(object, 2, false));
    }

    // Order matters: the document takes the application's address, so it is built after it, and
    // destruction runs in reverse, with the composites first.
    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = nullptr;
    std::vector<std::unique_ptr<CPDCompositeObject>> composites;
};

void BM_SlideThroughFacade(benchmark::State& state) {
    Slide slide;
    Page page;
    page.MapTwips();
    for (auto _ : state) {
        // Wiping to white gives the half-transparent fills the same background in each round
        // instead of letting them build up.
        PatBlt(page.dc, 0, 0, kPageTwips, kPageTwips, WHITENESS);
        for (auto& composite : slide.composites) {
            composite->Draw(&page.dc, 0);
        }
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SlideThroughFacade)->Unit(benchmark::kMillisecond);

// The baseline: the frames as plain rectangles with a brush and a pen, no property records.
void BM_SlidePlainGdi(benchmark::State& state) {
    Page page;
    page.MapTwips();
    HBRUSH brush = CreateSolidBrush(RGB(40, 90, 200));
    // 15 logical units, or 1.8 pixels under this mapping. Pen and brush are made once, so their
    // creation is not timed here.
    HPEN pen = CreatePen(PS_SOLID, 15, RGB(0, 0, 0));
    HGDIOBJ oldBrush = SelectObject(page.dc, brush);
    HGDIOBJ oldPen = SelectObject(page.dc, pen);
    for (auto _ : state) {
        PatBlt(page.dc, 0, 0, kPageTwips, kPageTwips, WHITENESS);
        for (int i = 0; i < kObjects; ++i) {
            const RECT r = Placement(i);
            Rectangle(page.dc, r.left, r.top, r.right, r.bottom);
        }
        GdiFlush();
    }
    SelectObject(page.dc, oldBrush);
    SelectObject(page.dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_SlidePlainGdi)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
