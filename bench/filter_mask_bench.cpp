// One tick of the dissolve and of the eight-spoke wheel on a 1920 x 1080 mask, beside a
// plain memset of the same rows (the clearing every tick starts with).
#include <benchmark/benchmark.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "../dvcore/anim/filter_patterns.h"

namespace {

constexpr int kMaskWidth = 1920, kMaskHeight = 1080;

struct BenchMask {
    BenchMask() : rows(static_cast<size_t>((kMaskWidth + 15) / 16 * 2) * (kMaskHeight + 2)) {
        view.width = kMaskWidth;
        view.height = kMaskHeight;
        view.rowBytes = (kMaskWidth + 15) / 16 * 2;
        view.rows = rows.data();
    }
    std::vector<BYTE> rows;
    PDFilterMaskView view;
    PDFilterShown shown;
};

void BM_MaskMemset(benchmark::State& state) {
    BenchMask mask;
    for (auto _ : state) {
        std::memset(mask.rows.data(), 0xFF, mask.rows.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MaskMemset);

// Ticks through a whole play, as the dissolve keeps its cells from tick to tick.
void BM_DissolveTick(benchmark::State& state) {
    BenchMask mask;
    int tick = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(tick % 60 + 1) / 60.0f;
        PDDrawFilterPattern(7, 0, false, mask.view, x, mask.shown);
        ++tick;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DissolveTick);

void BM_EightSpokeWheelTick(benchmark::State& state) {
    BenchMask mask;
    int tick = 0;
    for (auto _ : state) {
        const float x = static_cast<float>(tick % 60 + 1) / 61.0f;
        PDDrawFilterPattern(17, 22, false, mask.view, x, mask.shown);
        ++tick;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EightSpokeWheelTick);

}  // namespace
