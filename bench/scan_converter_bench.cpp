// The scan converter on the two kinds of outline a page gives it most: the two offset sides
// of a wide stroke around a flattened ellipse (hundreds of edges one to three rows long)
// and a filled polygon of long slanted edges; each beside cairo filling the same outline
// without antialiasing into a mask of the same size.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "scan_converter.h"

namespace {

constexpr int kBoxW = 260, kBoxH = 200;
constexpr double kTau = 6.283185307179586;

pd::gdi::FixedPoint ScanBenchFixed(double x, double y) {
    return {int64_t(std::lround(x * 256)), int64_t(std::lround(y * 256))};
}

// Closed rings of points, each to be joined back to its first.
using ScanBenchRings = std::vector<std::vector<pd::gdi::FixedPoint>>;

// A ring of 12 px around an ellipse of radii 110 and 80 flattened into 300 pieces: the
// outer side one way round, the inner side the other.
ScanBenchRings StrokedEllipse() {
    constexpr int kPieces = 300;
    constexpr double kHalf = 6;
    ScanBenchRings rings(2);
    for (int i = 0; i < kPieces; ++i) {
        const double a = kTau * i / kPieces;
        const double rx = 110, ry = 80;
        const double x = 130 + rx * std::cos(a), y = 100 + ry * std::sin(a);
        // The normal of the ellipse at a.
        const double nx = ry * std::cos(a), ny = rx * std::sin(a), n = std::hypot(nx, ny);
        rings[0].push_back(ScanBenchFixed(x + kHalf * nx / n, y + kHalf * ny / n));
        rings[1].insert(rings[1].begin(), ScanBenchFixed(x - kHalf * nx / n, y - kHalf * ny / n));
    }
    return rings;
}

// A star of 48 points reaching from 30 to 95 px out: long edges crossing one another.
ScanBenchRings FilledStar() {
    constexpr int kPoints = 48;
    ScanBenchRings rings(1);
    for (int i = 0; i < kPoints; ++i) {
        const double a = kTau * i / kPoints * 7;
        const double r = i % 2 ? 30 : 95;
        rings[0].push_back(ScanBenchFixed(130 + r * std::cos(a) * 1.3, 100 + r * std::sin(a)));
    }
    return rings;
}

std::vector<pd::gdi::FixedEdge> ScanBenchEdges(const ScanBenchRings& rings) {
    std::vector<pd::gdi::FixedEdge> edges;
    for (const auto& ring : rings)
        for (size_t i = 0; i < ring.size(); ++i)
            edges.push_back({ring[i], ring[(i + 1) % ring.size()]});
    return edges;
}

void ScanOutline(benchmark::State& state, const ScanBenchRings& rings) {
    const std::vector<pd::gdi::FixedEdge> edges = ScanBenchEdges(rings);
    std::vector<pd::gdi::CoverageSpan> spans;
    for (auto _ : state) {
        spans.clear();
        pd::gdi::ScanEdges(edges, true, false, kBoxW, kBoxH, spans);
        benchmark::DoNotOptimize(spans.data());
    }
    state.counters["edges"] = double(edges.size());
    state.counters["spans"] = double(spans.size());
}

void CairoOutline(benchmark::State& state, const ScanBenchRings& rings) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, kBoxW, kBoxH);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    for (auto _ : state) {
        for (const auto& ring : rings) {
            cairo_move_to(cr, ring[0].x / 256.0, ring[0].y / 256.0);
            for (size_t i = 1; i < ring.size(); ++i)
                cairo_line_to(cr, ring[i].x / 256.0, ring[i].y / 256.0);
            cairo_close_path(cr);
        }
        cairo_fill(cr);
    }
    cairo_surface_flush(s);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void BM_ScanStrokedEllipse(benchmark::State& state) { ScanOutline(state, StrokedEllipse()); }
void BM_CairoStrokedEllipse(benchmark::State& state) { CairoOutline(state, StrokedEllipse()); }
void BM_ScanFilledStar(benchmark::State& state) { ScanOutline(state, FilledStar()); }
void BM_CairoFilledStar(benchmark::State& state) { CairoOutline(state, FilledStar()); }
BENCHMARK(BM_ScanStrokedEllipse);
BENCHMARK(BM_CairoStrokedEllipse);
BENCHMARK(BM_ScanFilledStar);
BENCHMARK(BM_CairoFilledStar);

}  // namespace
