// Shape geometry hot paths: curve flattening, polyline offsetting and auto-shape outlines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "arc_flattening.h"
#include "auto_shape_outline.h"
#include "bezier_flattening.h"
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

}  // namespace
