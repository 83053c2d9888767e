// A page of 200 simple objects (pattern fills, recorded rectangles and polygons with a pen
// and brush from the page's resources, region fills) drawn into a 1,728-pixel-wide memory DC,
// next to the same figures drawn with plain GDI calls.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../objects/simple_objects.h"
#include "document.h"
#include "memory.h"
#include "page.h"

namespace {

constexpr int kWidth = 1728;
constexpr int kHeight = 2236;
// The kind follows i % 4, which gives 50 pattern fills, 100 paths and 50 region fills.
constexpr int kObjects = 200;
constexpr int kPolygonPoints = 12;

// A memory DC with its own 32-bit bitmap. Members are initialised in declaration order, so the DC
// and bitmap exist before SelectObject joins them. The destructor puts the old bitmap back first,
// because GDI does not delete a bitmap that is still selected into a DC.
struct Surface {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// Scatters the figures repeatably while leaving 200 pixels free at the right and bottom, more than
// any figure placed here needs. For i = 20 the point is (1940 % 1528, 4220 % 2036) = (412, 148).
POINT At(int i) {
    return POINT{(i * 97) % (kWidth - 200), (i * 211) % (kHeight - 200)};
}

// Twelve points in a 150-pixel box whose first point is At(i) itself. Point 5 lies at offset (185
// % 150, 265 % 150) = (35, 115). The outline crosses itself.
std::vector<POINT> Outline(int i) {
    std::vector<POINT> points;
    POINT c = At(i);
    for (int k = 0; k < kPolygonPoints; ++k) {
        points.push_back({c.x + (k * 37) % 150, c.y + (k * 53) % 150});
    }
    return points;
}

// Builds the document, its resources and the drawn objects once, outside the timing. The member
// order matters: the page comes from the document, and the objects, declared last, are destroyed
// before the document they were given.
struct Page {
    std::unique_ptr<CPDDocument> doc = std::make_unique<CPDDocument>(nullptr);
    CPDPage* page = doc->NewPage();
    std::vector<std::unique_ptr<CPDDrawnObject>> objects;

    // Files a resource on the page and returns its key. Records refer to pens, brushes and regions
    // by such keys, so the resources are added before the objects that use them.
    DWORD Add(CPDObject* object) {
        object->SetDocument(doc.get());
        return static_cast<DWORD>(page->AddObject(object, kPDKindResource, true));
    }

    Page() {
        auto* pen = new CPDPenObject();
        PDPenRecord penRecord;
        penRecord.width = 3;
        pen->SetRecord(penRecord);
        DWORD penKey = Add(pen);
        auto* brush = new CPDBrushObject();
        PDBrushRecord brushRecord;
        brushRecord.color[1] = 200;
        brush->SetRecord(brushRecord);
        DWORD brushKey = Add(brush);
        auto* region = new CPDRegionDataObject();
        // Four 60 x 20 bars, each 40 right of and 30 below the last; SetRects takes their size in
        // bytes, not their count.
        auto* rects = static_cast<RECT*>(PDAlloc(4 * sizeof(RECT)));
        for (int k = 0; k < 4; ++k) {
            rects[k] = RECT{k * 40, k * 30, k * 40 + 60, k * 30 + 20};
        }
        region->SetRects(rects, 4 * sizeof(RECT));
        DWORD regionKey = Add(region);

        for (int i = 0; i < kObjects; ++i) {
            POINT at = At(i);
            switch (i % 4) {
            case 0: {
                auto fill = std::make_unique<CPDPatBltObject>();
                PDPatBltRecord r;
                r.left = static_cast<SHORT>(at.x);
                r.top = static_cast<SHORT>(at.y);
                r.width = 180;
                r.height = 120;
                // 0xF0 is the operation index within PATCOPY (0x00F00021), the code the plain
                // version passes to PatBlt.
                r.rop = 0xF0;
                // Unlike the other records, this one holds no key from Add. Its low 24 bits equal
                // RGB(255, 0, 0), the plain version's red.
                r.brushKey = 0xFE0000FF;
                fill->SetRecord(r);
                objects.push_back(std::move(fill));
                break;
            }
            case 1:
            case 2: {
                auto path = std::make_unique<CPDPathObject>();
                PDPathRecord r;
                // The plain version draws a Rectangle where this is 5 and a Polygon where it is
                // 11.
                r.operation = i % 4 == 1 ? 5 : 11;
                r.modes = 0x30;
                r.mix = R2_COPYPEN;
                r.penKey = penKey;
                r.brushKey = brushKey;
                std::vector<POINT> points = Outline(i);
                r.pointCount = static_cast<WORD>(points.size());
                path->SetRecord(r);
                // One type byte goes with each point, so both arrays have pointCount entries.
                std::vector<BYTE> types(points.size(), 2);
                path->SetPoints(types.data(), points.data(), false);
                objects.push_back(std::move(path));
                break;
            }
            default: {
                // No position from At goes into this record, just as the plain version fills its
                // one region in the same place each time.
                auto fill = std::make_unique<CPDRegionFillObject>();
                PDRegionFillRecord r;
                r.mix = R2_COPYPEN;
                r.brushKey = brushKey;
                r.regionKey = regionKey;
                fill->SetRecord(r);
                objects.push_back(std::move(fill));
                break;
            }
            }
            objects.back()->SetDocument(doc.get());
        }
    }
};

void BM_DrawPageObjects(benchmark::State& state) {
    Page page;
    Surface surface;
    for (auto _ : state) {
        for (auto& object : page.objects) {
            object->DrawOnPage(&surface.dc, page.page);
        }
        // GDI may batch drawing calls; reading a pixel back makes it carry them out, so their cost
        // falls within this pass.
        benchmark::DoNotOptimize(GetPixel(surface.dc, 10, 10));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
BENCHMARK(BM_DrawPageObjects)->Unit(benchmark::kMillisecond);

// The same figures through plain GDI calls, with pens, brushes and the region made once.
void BM_DrawPlainGdi(benchmark::State& state) {
    Surface surface;
    HPEN pen = CreatePen(PS_SOLID, 3, 0);
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // CombineRgn needs an existing region as its destination, so the union starts from an empty
    // one. Each part can be deleted at once because its area has been merged in.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (int k = 0; k < 4; ++k) {
        HRGN part = CreateRectRgn(k * 40, k * 30, k * 40 + 60, k * 30 + 20);
        CombineRgn(region, region, part, RGN_OR);
        DeleteObject(part);
    }
    for (auto _ : state) {
        for (int i = 0; i < kObjects; ++i) {
            POINT at = At(i);
            switch (i % 4) {
            case 0:
                SelectObject(surface.dc, red);
                PatBlt(surface.dc, at.x, at.y, 180, 120, PATCOPY);
                break;
            case 1:
            case 2: {
                std::vector<POINT> points = Outline(i);
                SelectObject(surface.dc, pen);
                // Selected again for each figure because the pattern fill case leaves the red
                // brush in the DC.
                SelectObject(surface.dc, green);
                if (i % 4 == 1) {
                    // Only the first two points count here: the second is 37 right and 53 down, so
                    // the rectangle spans 55 x 71. For i = 1 it runs from (97, 211) to (152, 282).
                    Rectangle(surface.dc, points[0].x, points[0].y, points[1].x + 18, points[1].y + 18);
                } else {
                    Polygon(surface.dc, points.data(), static_cast<int>(points.size()));
                }
                break;
            }
            default:
                // FillRgn is given its brush directly, so the one selected in the DC does not
                // matter.
                FillRgn(surface.dc, region, green);
                break;
            }
        }
        benchmark::DoNotOptimize(GetPixel(surface.dc, 10, 10));
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
    DeleteObject(region);
    DeleteObject(red);
    DeleteObject(green);
    DeleteObject(pen);
}
BENCHMARK(BM_DrawPlainGdi)->Unit(benchmark::kMillisecond);

}  // namespace
