// A composite of one filled rectangle drawn in its animated state on a 1,920 x 1,080 page
// in device pixels: plainly, and wrapped in the mask, opacity and skew layers alone and
// all three together.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstring>

#include "../dvcore/app/dv_app.h"
#include "../dvcore/document/document.h"
#include "../dvcore/document/page.h"
#include "../dvcore/objects/shape_objects.h"
#include "dib_surface.h"

namespace {

// Times the drawing of one composite under a chosen set of effect layers. The fixture builds the
// page, the shape and the composite; Layers then switches effects on from a bit mask, and the loop
// clears the surface and calls DrawAnimated. Layers runs once before the loop, so creating and
// filling the mask is not timed.
constexpr int kWidth = 1920, kHeight = 1080;

struct AnimatedSlide {
    AnimatedSlide() {
        page = doc.NewPage();
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {1, 0, 0, 0, 40, 90, 200, 0};
        fill->SetRecord(record);
        fill->SetDocument(&doc);
        const DWORD fillKey = DWORD(page->AddObject(fill, 2, false));
        shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetDocument(&doc);
        shape->SetPosition(MAKELONG(300, 200));
        shape->SetSize(MAKELONG(1200, 600));
        shape->SetFillKey(fillKey);
        page->AddObject(shape, 2, false);
        shape->GetFill(page);
        shape->GetLine(page);
        composite.SetDocument(&doc);
        CPDCompositePlacement p;
        p.x = 300;
        p.y = 200;
        p.width = 1200;
        p.height = 600;
        p.storedChildCount = 1;
        composite.SetPlacement(p);
        CPDCompositeChild entry{300, 200, shape, shape->GetKey()};
        composite.AddChild(&entry);
        composite.SaveOriginalPlacement();
    }
    // The shape was also added to the page, so the composite gives it up before its own
    // destruction.
    ~AnimatedSlide() { composite.RemoveAllChildren(); }
    // Layers: 1 mask (left third hidden), 2 opacity one half, 4 skew of 15 degrees.
    void Layers(HDC* dc, int layers) {
        if (layers & 1) {
            composite.CreateTargetMask(dc, false, nullptr);
            PDAnimMask mask;
            composite.GetTargetMask(&mask, nullptr);
            // Rows of one bit per pixel, rounded up to whole 16-bit words: a width of 1,200 gives
            // 1,215 / 16 = 75 words, or 150 bytes.
            const int row = (mask.width + 15) / 16 * 2;
            std::memset(mask.bits, 0, size_t(row) * (mask.height + 2));
            for (int y = 0; y < mask.height; ++y) {
                // Works in whole bytes, dropping any remainder: 1,200 / 3 / 8 = 50 bytes, which
                // covers 400 pixels.
                std::memset(mask.bits + y * row, 0xFF, size_t(mask.width / 3 / 8));
            }
            // The flag goes on after the bits are filled in, so the mask is complete before it
            // takes effect.
            composite.SetTargetEffectFlag(kPDAnimMasked, true, nullptr);
        }
        if (layers & 2) {
            composite.SetTargetOpacity(0.5f, nullptr);
        }
        if (layers & 4) {
            // The angle is in tenths of a degree, so 150 means 15 degrees.
            composite.SetTargetSkew(150, 0, nullptr);
        }
    }

    CDvApp app;
    CPDDocument doc{&app};
    CPDPage* page = nullptr;
    CPDPlainAutoShape* shape = nullptr;
    CPDCompositeObject composite;
};

void BM_DrawAnimated(benchmark::State& state) {
    AnimatedSlide slide;
    DibSurface surface(kWidth, kHeight);
    slide.Layers(&surface.dc, int(state.range(0)));
    for (auto _ : state) {
        // The clear is timed too, but it costs the same for every layer set, so differences
        // between the results come from the layers.
        PatBlt(surface.dc, 0, 0, kWidth, kHeight, WHITENESS);
        slide.composite.DrawAnimated(&surface.dc, false, 0, nullptr, nullptr);
        GdiFlush();
    }
    state.SetItemsProcessed(state.iterations());
}
// 0 plain, 1 mask, 2 opacity, 4 skew, 7 all three.
BENCHMARK(BM_DrawAnimated)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
