// Shape geometry hot paths: curve flattening, polyline offsetting, auto-shape outlines and the
// dash walk (beside a plain loop stepping the same segments); and transparent shapes painted
// over a page picture by each masked-fill method, beside plain loops doing the same.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dib_surface.h"
#include "arc_flattening.h"
#include "auto_shape_outline.h"
#include "bezier_flattening.h"
#include "dashed_polyline.h"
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

// Baseline: as many points as the flattening gives, on the same ellipse by sine and cosine.
void BM_PlainEllipsePoints(benchmark::State& state) {
    const LONG size = static_cast<LONG>(state.range(0));
    int n = 0;
    std::free(FlattenEllipse(0, 0, size, size / 2, &n, 0));
    const double rx = size / 2.0, ry = size / 4.0;
    for (auto _ : state) {
        auto* p = static_cast<POINT*>(std::malloc(sizeof(POINT) * size_t(n)));
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            p[i] = {static_cast<LONG>(std::lround(rx + rx * std::cos(a))), static_cast<LONG>(std::lround(ry + ry * std::sin(a)))};
        }
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_PlainEllipsePoints)->Arg(200)->Arg(20000);

// The points of a cubic at n even steps of its parameter, as a plain loop does it.
void CubicPoints(const POINT* c, int n, POINT* out) {
    for (int i = 0; i < n; ++i) {
        const double t = n > 1 ? double(i) / (n - 1) : 0, u = 1 - t;
        const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
        out[i] = {static_cast<LONG>(std::lround(b0 * c[0].x + b1 * c[1].x + b2 * c[2].x + b3 * c[3].x)),
                  static_cast<LONG>(std::lround(b0 * c[0].y + b1 * c[1].y + b2 * c[2].y + b3 * c[3].y))};
    }
}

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

// Baseline: the same chain, each segment sampled at even parameter steps, as many points in
// all as the walk by length gives.
void BM_PlainBezierChainPoints(benchmark::State& state) {
    std::vector<POINT> chain;
    for (int i = 0; i <= 300; ++i)
        chain.push_back({i * 40, static_cast<LONG>(400 * std::sin(i * 0.7))});
    int n = 0;
    std::free(FlattenBezier(chain.data(), static_cast<int>(chain.size()), &n, 8));
    const int segments = (static_cast<int>(chain.size()) - 1) / 3;
    const int each = std::max(2, n / segments);
    for (auto _ : state) {
        auto* p = static_cast<POINT*>(std::malloc(sizeof(POINT) * size_t(each) * size_t(segments)));
        for (int s = 0; s < segments; ++s)
            CubicPoints(chain.data() + 3 * s, each, p + size_t(s) * size_t(each));
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_PlainBezierChainPoints);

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

// Baseline: as many points as the adaptive flattening gives, at even parameter steps.
void BM_PlainCubicPoints(benchmark::State& state) {
    const POINT control[] = {{0, 0}, {0, 20000}, {20000, 20000}, {20000, 0}};
    int n = 0;
    std::free(FlattenCubic(control, 4, &n, 0));
    for (auto _ : state) {
        auto* p = static_cast<POINT*>(std::malloc(sizeof(POINT) * size_t(n)));
        CubicPoints(control, n, p);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_PlainCubicPoints);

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

// Baseline: each segment moved sideways along its normal, both ends, with no joins.
void BM_PlainOffsetSegments1000(benchmark::State& state) {
    std::vector<POINT> line;
    for (int i = 0; i < 1000; ++i)
        line.push_back({i * 20, static_cast<LONG>(300 * std::sin(i * 0.1))});
    for (auto _ : state) {
        auto* p = static_cast<POINT*>(std::malloc(sizeof(POINT) * 2 * line.size()));
        for (size_t i = 1; i < line.size(); ++i) {
            const double dx = line[i].x - line[i - 1].x, dy = line[i].y - line[i - 1].y;
            const double k = 6.0 / std::sqrt(dx * dx + dy * dy);
            const LONG ox = static_cast<LONG>(std::lround(-dy * k)), oy = static_cast<LONG>(std::lround(dx * k));
            p[2 * i - 2] = {line[i - 1].x + ox, line[i - 1].y + oy};
            p[2 * i - 1] = {line[i].x + ox, line[i].y + oy};
        }
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_PlainOffsetSegments1000);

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

// The dithered and masked-transfer methods over the same boxes.
void BM_MaskedFillBoxesOnAPage(benchmark::State& state) {
    const BYTE method = static_cast<BYTE>(state.range(0));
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
            if (!DrawMaskedFill(page.dc, regions[size_t(i)], r.left, r.top, r.right - r.left, r.bottom - r.top,
                                RGB(200, 40, 90), 0.4f, method))
                state.SkipWithError("not painted");
        }
        GdiFlush();
        benchmark::ClobberMemory();
    }
    for (HRGN r : regions)
        DeleteObject(r);
}
BENCHMARK(BM_MaskedFillBoxesOnAPage)
    ->Arg(kMaskedFillDithered)
    ->Arg(kMaskedFillMaskBlt)
    ->Unit(benchmark::kMicrosecond);

// Baseline of the two: the same white fill and an 8 x 8 coverage mask applied by a plain loop
// (the colour where the mask is set, the page left where it is not).
void BM_PlainPatternFillOnAPage(benchmark::State& state) {
    std::vector<uint32_t> page(size_t(kBlendPageWidth) * kBlendPageHeight);
    uint8_t mask[8];
    for (int y = 0; y < 8; ++y)  // six tenths of the cells: every pixel but the 2nd and 4th of five
        mask[y] = static_cast<uint8_t>(0xFF & ~(0x22u << (y % 3)));
    const uint32_t colour = 0x00C8285Au;
    for (auto _ : state) {
        std::memset(page.data(), 0xFF, page.size() * sizeof(uint32_t));
        for (int i = 0; i < kBlendBoxes; ++i) {
            const RECT r = BlendBox(i);
            for (int y = r.top; y < r.bottom; ++y) {
                uint32_t* row = page.data() + size_t(y) * kBlendPageWidth;
                const uint8_t bits = mask[y & 7];
                for (int x = r.left; x < r.right; ++x) {
                    if (bits & (0x80u >> (x & 7)))
                        row[x] = colour;
                }
            }
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainPatternFillOnAPage)->Unit(benchmark::kMicrosecond);

// A 1,000-point zigzag outline with a dash-dot pattern of 4 elements.
std::vector<POINT> DashOutline() {
    std::vector<POINT> line;
    for (int i = 0; i < 1000; ++i)
        line.push_back({i * 13, (i % 2) ? 40 : 0});
    return line;
}
constexpr int kDashPattern[] = {24, 8, 4, 8};

struct CountingDashSink : DashSink {
    void MoveTo(LONG x, LONG y) override { sum += x + y; }
    void LineTo(LONG x, LONG y) override {
        sum += x - y;
        ++lines;
    }
    void Polyline(const POINT* points, int count) override {
        for (int i = 0; i < count; ++i)
            sum += points[i].x;
        ++lines;
    }
    void Dot(LONG x, LONG y, LONG size) override { sum += x + y + size; }
    long long sum = 0;
    long long lines = 0;
};

void BM_WalkDashedPolyline(benchmark::State& state) {
    const std::vector<POINT> line = DashOutline();
    for (auto _ : state) {
        CountingDashSink sink;
        if (!WalkDashedPolyline(line.data(), static_cast<int>(line.size()), kDashPattern, 4, 0, 0, sink))
            state.SkipWithError("walk failed");
        benchmark::DoNotOptimize(sink.sum);
    }
}
BENCHMARK(BM_WalkDashedPolyline);

// Baseline: the same segments cut at every pattern element by a plain loop in doubles,
// handing each dash's ends to the same sink.
void BM_PlainDashCut(benchmark::State& state) {
    const std::vector<POINT> line = DashOutline();
    for (auto _ : state) {
        CountingDashSink sink;
        int element = 0;
        double left = kDashPattern[0];
        for (size_t i = 1; i < line.size(); ++i) {
            const double x0 = line[i - 1].x, y0 = line[i - 1].y;
            const double dx = line[i].x - x0, dy = line[i].y - y0;
            const double length = std::sqrt(dx * dx + dy * dy);
            double at = 0;
            while (length - at >= left) {
                at += left;
                const LONG x = static_cast<LONG>(std::lround(x0 + dx * at / length));
                const LONG y = static_cast<LONG>(std::lround(y0 + dy * at / length));
                if (element % 2 == 0)
                    sink.LineTo(x, y);
                else
                    sink.MoveTo(x, y);
                element = (element + 1) % 4;
                left = kDashPattern[element];
            }
            left -= length - at;
            if (element % 2 == 0)
                sink.LineTo(line[i].x, line[i].y);
        }
        benchmark::DoNotOptimize(sink.sum);
    }
}
BENCHMARK(BM_PlainDashCut);

}  // namespace
