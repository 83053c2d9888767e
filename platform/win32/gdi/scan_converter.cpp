// Scan conversion by pixel centres: each edge steps down the rows by exact integer
// division, so a crossing is rounded the same however far down the edge it lies.
#include "scan_converter.h"

#include <algorithm>
#include <cstdint>

namespace pd::gdi {
namespace {

constexpr int kFixedShift = 8;
constexpr int64_t kFixedOne = int64_t{1} << kFixedShift;
// A centre exactly on an edge rounds towards the top and the left.
constexpr int64_t kBelowHalf = kFixedOne / 2 - 1;

// The pixel whose centre is at or right of a crossing at x (or the row whose centre is at
// or below an edge end at y).
int64_t PixelAtOrAfter(int64_t v) { return (v + kBelowHalf) >> kFixedShift; }
// The first row whose sampling line lies at or below y.
int64_t RowFrom(int64_t y) { return (y + kBelowHalf) >> kFixedShift; }

// a * b / d rounded down, and the remainder; d > 0. Products of factors under 2^31 are
// divided in 64 bits, the rest in 128.
int64_t FloorDiv(int64_t a, int64_t b, int64_t d, int64_t& rem) {
    constexpr int64_t kNarrow = int64_t{1} << 31;
    if (a > -kNarrow && a < kNarrow && b > -kNarrow && b < kNarrow) {
        const int64_t n = a * b;
        int64_t q = n / d, r = n % d;
        if (r < 0) {
            --q;
            r += d;
        }
        rem = r;
        return q;
    }
    const __int128 n = __int128(a) * b;
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {
        --q;
        r += d;
    }
    rem = static_cast<int64_t>(r);
    return static_cast<int64_t>(q);
}

struct ScanEdge {
    int64_t top, bottom;  // rows [top, bottom)
    int64_t x, rem;       // crossing of the current row's centre: x + rem / dy
    int64_t step, step_rem, dy;
    int dir;
};

void AddEdge(std::vector<ScanEdge>& edges, FixedPoint a, FixedPoint b, int height) {
    if (a.y == b.y)
        return;
    int dir = 1;
    if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
    }
    const int64_t top = std::max<int64_t>(RowFrom(a.y), 0);
    const int64_t bottom = std::min<int64_t>(RowFrom(b.y), height);
    if (bottom <= top)
        return;
    // Written in place: a copy through the stack stalls on its partial stores.
    ScanEdge& e = edges.emplace_back();
    e.top = top;
    e.bottom = bottom;
    e.dir = dir;
    e.dy = b.y - a.y;
    const int64_t dx = b.x - a.x;
    e.x = a.x + FloorDiv(top * kFixedOne + kBelowHalf - a.y, dx, e.dy, e.rem);
    // An edge over a single row never steps.
    if (bottom - top > 1)
        e.step = FloorDiv(dx, kFixedOne, e.dy, e.step_rem);
}

}  // namespace

void ScanFigures(const std::vector<std::vector<FixedPoint>>& figures, bool winding, int width, int height,
                 std::vector<CoverageSpan>& out) {
    std::vector<FixedEdge> pieces;
    // Figures of level and upright pieces only are boxes, which leave gaps as they are.
    bool boxes = true;
    for (const auto& f : figures)
        for (size_t i = 0; i < f.size(); ++i) {
            const FixedPoint a = f[i], b = f[(i + 1) % f.size()];
            boxes = boxes && (a.x == b.x || a.y == b.y);
            pieces.push_back({a, b});
        }
    ScanEdges(pieces, winding, boxes, width, height, out);
}

void ScanEdges(const std::vector<FixedEdge>& pieces, bool winding, bool boxes, int width, int height,
               std::vector<CoverageSpan>& out) {
    if (width <= 0 || height <= 0)
        return;
    // A sampling line just above the top of an edge carries its crossing no further out
    // than the figures' box in whole pixels.
    int64_t left = INT64_MAX, right = INT64_MIN;
    for (const FixedEdge& e : pieces) {
        left = std::min({left, e.a.x, e.b.x});
        right = std::max({right, e.a.x, e.b.x});
    }
    left = std::max<int64_t>(0, (left >> kFixedShift) << kFixedShift);
    right = std::min(int64_t{width} * kFixedOne, ((right + kFixedOne - 1) >> kFixedShift) << kFixedShift);
    std::vector<ScanEdge> edges;
    edges.reserve(pieces.size());
    for (const FixedEdge& e : pieces)
        AddEdge(edges, e.a, e.b, height);
    if (edges.empty())
        return;
    // In order of their first rows: counted into place over the rows they start on.
    int64_t lowest = height, highest = 0;
    for (const ScanEdge& e : edges) {
        lowest = std::min(lowest, e.top);
        highest = std::max(highest, e.top);
    }
    {
        std::vector<uint32_t> first(size_t(highest - lowest) + 2, 0);
        for (const ScanEdge& e : edges)
            ++first[size_t(e.top - lowest) + 1];
        for (size_t r = 1; r < first.size(); ++r)
            first[r] += first[r - 1];
        std::vector<ScanEdge> ordered(edges.size());
        for (const ScanEdge& e : edges)
            ordered[first[size_t(e.top - lowest)]++] = e;
        edges.swap(ordered);
    }
    const int mask = winding ? ~0 : 1;
    std::vector<ScanEdge*> active;
    size_t next = 0;
    int64_t y = edges.front().top;
    while (y < height && (next < edges.size() || !active.empty())) {
        if (active.empty() && edges[next].top > y)
            y = edges[next].top;
        if (y >= height)
            break;
        while (next < edges.size() && edges[next].top == y)
            active.push_back(&edges[next++]);
        // Few edges, nearly in order from the row above: insertion sort.
        for (size_t i = 1; i < active.size(); ++i) {
            ScanEdge* e = active[i];
            size_t j = i;
            for (; j > 0 && active[j - 1]->x > e->x; --j)
                active[j] = active[j - 1];
            active[j] = e;
        }
        int w = 0;
        int64_t start = 0;
        bool open = false;
        for (size_t i = 0; i < active.size(); ++i) {
            w += active[i]->dir;
            const int64_t x = PixelAtOrAfter(std::clamp(active[i]->x, left, right));
            if ((w & mask) != 0) {
                if (!open)
                    start = x;
                open = true;
                continue;
            }
            // A span of a slanted figure ends only where the next one starts more than a
            // pixel further on: a gap of one pixel between two spans is covered.
            if (!open || (!boxes && i + 1 < active.size() &&
                          PixelAtOrAfter(std::clamp(active[i + 1]->x, left, right)) <= x + 1))
                continue;
            const int64_t x0 = std::max<int64_t>(start, 0), x1 = std::min<int64_t>(x, width);
            if (x0 < x1)
                out.push_back({static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1)});
            open = false;
        }
        ++y;
        size_t kept = 0;
        for (ScanEdge* e : active) {
            if (e->bottom <= y)
                continue;
            e->x += e->step;
            e->rem += e->step_rem;
            if (e->rem >= e->dy) {
                ++e->x;
                e->rem -= e->dy;
            }
            active[kept++] = e;
        }
        active.resize(kept);
    }
}

}  // namespace pd::gdi
