// Shape geometry hot paths: curve flattening, polyline offsetting and auto-shape outlines;
// and transparent shapes blended over a page picture, beside a plain loop doing the same.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dib_surface.h"
#include "arc_flattening.h"
#include "auto_shape_outline.h"
#include "bezier_flattening.h"
#include "masked_fill.h"
#include "polyline_offset.h"

namespace {

void BM_FlattenEllipse(benchmark::State& state) {
    const LONG size = static_cast<LONG>(state.range(0));
    for (auto _ : state) {
        int n = 0;
        POINT* p = FlattenEllipse(0, 0, size, size / 2, &n, 0);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_FlattenEllipse)->Arg(200)->Arg(20000);

// A wavy chain of 100 cubic segments, walked every 8 units.
void BM_FlattenBezierChain(benchmark::State& state) {
    std::vector<POINT> chain;
    for (int i = 0; i <= 300; ++i)
        chain.push_back({i * 40, static_cast<LONG>(400 * std::sin(i * 0.7))});
    for (auto _ : state) {
        int n = 0;
        POINT* p = FlattenBezier(chain.data(), static_cast<int>(chain.size()), &n, 8);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_FlattenBezierChain);

void BM_FlattenCubic(benchmark::State& state) {
    const POINT control[] = {{0, 0}, {0, 20000}, {20000, 20000}, {20000, 0}};
    for (auto _ : state) {
        int n = 0;
        POINT* p = FlattenCubic(control, 4, &n, 0);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_FlattenCubic);

void BM_OffsetPolyline1000(benchmark::State& state) {
    std::vector<POINT> line;
    for (int i = 0; i < 1000; ++i)
        line.push_back({i * 20, static_cast<LONG>(300 * std::sin(i * 0.1))});
    for (auto _ : state) {
        int n = 0;
        POINT* p = OffsetPolyline(line.data(), static_cast<int>(line.size()), 6.0f, &n);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_OffsetPolyline1000);

void BM_EveryAutoShapeOutline(benchmark::State& state) {
    const RECT rect{100, 200, 10100, 6200};
    for (auto _ : state) {
        for (int type = 0; type < 256; ++type) {
            int n = 0;
            POINT* p =
                AutoShapeOutline(static_cast<BYTE>(type), rect, 0, nullptr, 0, 0, &n, nullptr);
            benchmark::DoNotOptimize(p);
            std::free(p);
        }
    }
}
BENCHMARK(BM_EveryAutoShapeOutline);

// Fifteen shape-sized boxes (220 x 170) blended four tenths of the way towards a colour
// in a 1,728 x 2,236 page picture painted white first, as a page of transparent shapes
// is drawn: rows a page row apart, read and written.
constexpr int kBlendPageWidth = 1728, kBlendPageHeight = 2236, kBlendBoxes = 15;
RECT BlendBox(int i) {
    const int x = 100 + (i % 3) * 500, y = 100 + (i / 3) * 400;
    return RECT{x, y, x + 220, y + 170};
}

void BM_BlendBoxesOnAPage(benchmark::State& state) {
    DibSurface page(kBlendPageWidth, kBlendPageHeight);
    std::vector<HRGN> regions;
    for (int i = 0; i < kBlendBoxes; ++i) {
        const RECT r = BlendBox(i);
        regions.push_back(CreateRectRgn(r.left, r.top, r.right, r.bottom));
    }
    for (auto _ : state) {
        PatBlt(page.dc, 0, 0, kBlendPageWidth, kBlendPageHeight, WHITENESS);
        for (int i = 0; i < kBlendBoxes; ++i) {
            const RECT r = BlendBox(i);
            DrawMaskedFill(page.dc, regions[size_t(i)], r.left, r.top, r.right - r.left, r.bottom - r.top,
                           RGB(200, 40, 90), 0.4f, kMaskedFillBlended);
        }
        GdiFlush();
        benchmark::ClobberMemory();
    }
    for (HRGN r : regions)
        DeleteObject(r);
}
BENCHMARK(BM_BlendBoxesOnAPage)->Unit(benchmark::kMicrosecond);

// Baseline: the same white fill (memset) and the same weighing, a channel at a time.
void BM_PlainBlendOnAPage(benchmark::State& state) {
    std::vector<uint32_t> page(size_t(kBlendPageWidth) * kBlendPageHeight);
    const int f = 1024 - 410;  // towards the colour by 0.6 of the weight, as 0.4 transparency
    const uint32_t colour[3] = {90, 40, 200};  // blue, green, red
    for (auto _ : state) {
        std::memset(page.data(), 0xFF, page.size() * sizeof(uint32_t));
        for (int i = 0; i < kBlendBoxes; ++i) {
            const RECT r = BlendBox(i);
            for (int y = r.top; y < r.bottom; ++y) {
                uint32_t* row = page.data() + size_t(y) * kBlendPageWidth;
                for (int x = r.left; x < r.right; ++x) {
                    uint32_t out = 0;
                    for (int c = 0; c < 3; ++c) {
                        const uint32_t v = (row[x] >> (8 * c)) & 0xFF;
                        out |= ((colour[c] * uint32_t(f) + v * uint32_t(1024 - f)) >> 10) << (8 * c);
                    }
                    row[x] = out;
                }
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainBlendOnAPage)->Unit(benchmark::kMicrosecond);

}  // namespace
