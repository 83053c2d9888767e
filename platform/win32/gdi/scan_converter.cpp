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
        // Short edges: a 32-bit division is quicker. The sign of a slope is as likely one
        // way as the other, so the rounding down goes without a branch.
        if (n > -kNarrow && n < kNarrow && d < kNarrow) {
            const int32_t n32 = static_cast<int32_t>(n), d32 = static_cast<int32_t>(d);
            const int32_t q = n32 / d32, r = n32 % d32;
            const int32_t below = -static_cast<int32_t>(r < 0);
            rem = r + (d32 & below);
            return int64_t{q} + below;
        }
        const int64_t q = n / d, r = n % d;
        const int64_t below = -static_cast<int64_t>(r < 0);
        rem = r + (d & below);
        return q + below;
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
    int64_t x, rem;  // crossing of the first row's centre: x + rem / dy, then the remainder
    int64_t step, step_rem, dy;
    int32_t top, bottom;  // rows [top, bottom)
    int32_t dir;
};

// An edge crossing the current row: what sorting and dropping read, small enough to move
// about cheaply; the rest of its stepping stays in its ScanEdge.
struct ActiveSlot {
    int64_t x;  // whole part of the crossing of the row's centre
    int32_t bottom;
    uint32_t edge;  // index * 2, plus 1 for an edge going up: the row pass reads a record only to step it
};

// Moves the crossing x of edge e down a row. The carry of the remainder has no branch: it
// goes either way at random.
inline void StepRow(ScanEdge& e, int64_t& x) {
    e.rem += e.step_rem;
    const int64_t carry = e.rem >= e.dy;
    x += e.step + carry;
    e.rem -= e.dy & -carry;
}

// Sets `e` to the edge from a to b over the rows it crosses; false where it crosses none.
// Written in place: a copy through the stack stalls on its partial stores.
bool SetEdge(ScanEdge& e, FixedPoint a, FixedPoint b, int height) {
    if (a.y == b.y)
        return false;
    int dir = 1;
    if (a.y > b.y) {
        std::swap(a, b);
        dir = -1;
    }
    const int64_t top = std::max<int64_t>(RowFrom(a.y), 0);
    const int64_t bottom = std::min<int64_t>(RowFrom(b.y), height);
    if (bottom <= top)
        return false;
    e.top = static_cast<int32_t>(top);
    e.bottom = static_cast<int32_t>(bottom);
    e.dir = dir;
    e.dy = b.y - a.y;
    const int64_t dx = b.x - a.x;
    e.x = a.x + FloorDiv(top * kFixedOne + kBelowHalf - a.y, dx, e.dy, e.rem);
    // An edge over a single row never steps.
    e.step = e.step_rem = 0;
    if (bottom - top > 1)
        e.step = FloorDiv(dx, kFixedOne, e.dy, e.step_rem);
    return true;
}

// Working lists kept from one scan to the next (a page scans thousands of small figures);
// given back when a large figure has grown them.
struct ScanScratch {
    std::vector<ScanEdge> edges;
    std::vector<ActiveSlot> active;
    std::vector<uint32_t> first, order;
    std::vector<FixedEdge> pieces;
};

// Enough for a page's stroke outlines; a few hundred kilobytes at most stay with a thread.
constexpr size_t kScratchKept = size_t{1} << 12;

ScanScratch& TheScanScratch() {
    thread_local ScanScratch scratch;
    return scratch;
}

template <typename T>
void TrimScratch(std::vector<T>& v) {
    if (v.capacity() > kScratchKept)
        std::vector<T>().swap(v);
}

}  // namespace

void ScanFigures(const std::vector<std::vector<FixedPoint>>& figures, bool winding, int width, int height,
                 std::vector<CoverageSpan>& out) {
    std::vector<FixedEdge>& pieces = TheScanScratch().pieces;
    pieces.clear();
    // Figures of level and upright pieces only are boxes, which leave gaps as they are.
    bool boxes = true;
    for (const auto& f : figures)
        for (size_t i = 0; i < f.size(); ++i) {
            const FixedPoint a = f[i], b = f[i + 1 < f.size() ? i + 1 : 0];
            boxes = boxes && (a.x == b.x || a.y == b.y);
            pieces.push_back({a, b});
        }
    ScanEdges(pieces, winding, boxes, width, height, out);
    TrimScratch(TheScanScratch().pieces);
}

void ScanEdges(const std::vector<FixedEdge>& pieces, bool winding, bool boxes, int width, int height,
               std::vector<CoverageSpan>& out) {
    // Slots hold an edge's index doubled.
    if (width <= 0 || height <= 0 || pieces.size() >= (size_t{1} << 31))
        return;
    ScanScratch& scratch = TheScanScratch();
    // A sampling line just above the top of an edge carries its crossing no further out
    // than the figures' box in whole pixels.
    int64_t left = INT64_MAX, right = INT64_MIN;
    // Lists only grow: a shrink and a regrowth would clear every entry again.
    std::vector<ScanEdge>& edges = scratch.edges;
    if (edges.size() < pieces.size())
        edges.resize(pieces.size());
    size_t count = 0;
    int32_t lowest = height, highest = 0, last_top = 0;
    bool in_order = true;
    for (const FixedEdge& p : pieces) {
        const bool a_first = p.a.x < p.b.x;
        const int64_t lo = a_first ? p.a.x : p.b.x, hi = a_first ? p.b.x : p.a.x;
        left = lo < left ? lo : left;
        right = hi > right ? hi : right;
        if (!SetEdge(edges[count], p.a, p.b, height))
            continue;
        const int32_t top = edges[count++].top;
        in_order &= top >= last_top;
        last_top = top;
        lowest = std::min(lowest, top);
        highest = std::max(highest, top);
    }
    if (count == 0) {
        TrimScratch(scratch.edges);
        return;
    }
    left = std::max<int64_t>(0, (left >> kFixedShift) << kFixedShift);
    right = std::min(int64_t{width} * kFixedOne, ((right + kFixedOne - 1) >> kFixedShift) << kFixedShift);
    const auto pixel_of = [left, right](int64_t x) { return PixelAtOrAfter(std::clamp(x, left, right)); };
    // A box, the commonest figure of all: two upright edges over the same rows, one down and
    // one up, give the same span on every row.
    if (count == 2) {
        const ScanEdge& e = edges[0];
        const ScanEdge& f = edges[1];
        if (e.step == 0 && e.step_rem == 0 && f.step == 0 && f.step_rem == 0 && e.top == f.top &&
            e.bottom == f.bottom && e.dir != f.dir) {
            const int64_t x0 = std::max<int64_t>(pixel_of(std::min(e.x, f.x)), 0);
            const int64_t x1 = std::min<int64_t>(pixel_of(std::max(e.x, f.x)), width);
            if (x0 < x1)
                for (int32_t y = e.top; y < e.bottom; ++y)
                    out.push_back({y, static_cast<int>(x0), static_cast<int>(x1)});
            TrimScratch(scratch.edges);
            return;
        }
    }
    // The edges' indices in order of their first rows, ties in the order given; the records
    // themselves stay where they are.
    std::vector<uint32_t>& order = scratch.order;
    if (order.size() < count)
        order.resize(count);
    constexpr size_t kFewEdges = 16;
    if (in_order) {
        for (size_t i = 0; i < count; ++i)
            order[i] = static_cast<uint32_t>(i);
    } else if (count <= kFewEdges) {
        for (size_t i = 0; i < count; ++i) {
            const int32_t top = edges[i].top;
            size_t j = i;
            for (; j > 0 && edges[order[j - 1]].top > top; --j)
                order[j] = order[j - 1];
            order[j] = static_cast<uint32_t>(i);
        }
    } else {
        // Counted into place over the rows they start on.
        std::vector<uint32_t>& first = scratch.first;
        first.assign(size_t(highest - lowest) + 2, 0);
        for (size_t i = 0; i < count; ++i)
            ++first[size_t(edges[i].top - lowest) + 1];
        for (size_t r = 1; r < first.size(); ++r)
            first[r] += first[r - 1];
        for (size_t i = 0; i < count; ++i)
            order[first[size_t(edges[i].top - lowest)]++] = static_cast<uint32_t>(i);
    }
    // The edges crossing the current row, left to right.
    std::vector<ActiveSlot>& active_list = scratch.active;
    if (active_list.size() < count)
        active_list.resize(count);
    ActiveSlot* const active = active_list.data();
    ScanEdge* const edge_at = edges.data();
    const uint32_t* const waiting = order.data();
    // Room for about a span an edge, which most figures keep within, grown by at least
    // double: callers append the spans of many figures to one list.
    if (out.capacity() - out.size() < count)
        out.reserve(std::max(out.size() + count, 2 * out.capacity()));
    size_t live = 0;
    const int mask = winding ? ~0 : 1;
    size_t next = 0;
    for (int32_t y = edge_at[waiting[0]].top; y < height;) {
        if (live == 0) {
            if (next == count)
                break;
            y = std::max(y, edge_at[waiting[next]].top);
        }
        for (; next < count; ++next) {
            const uint32_t n = waiting[next];
            const ScanEdge& e = edge_at[n];
            if (e.top != y)
                break;
            active[live++] = ActiveSlot{e.x, e.bottom, n * 2 + (e.dir < 0)};
        }
        // Few edges, nearly in order from the row above: insertion sort, which keeps edges
        // at one crossing in the order they came.
        for (size_t i = 1; i < live; ++i) {
            if (!(active[i - 1].x > active[i].x))
                continue;
            const ActiveSlot a = active[i];
            size_t j = i;
            for (; j > 0 && active[j - 1].x > a.x; --j)
                active[j] = active[j - 1];
            active[j] = a;
        }
        // One pass: the row's spans from the crossings, each edge stepped on to the next
        // row after its crossing (and the one after it) have been read, and edges ending
        // here dropped.
        int w = 0;
        int64_t start = 0;
        bool open = false;
        size_t kept = 0;
        const int32_t below = y + 1;
        for (size_t i = 0; i < live; ++i) {
            ActiveSlot& a = active[i];
            w += 1 - 2 * int(a.edge & 1);
            const int64_t x = pixel_of(a.x);
            if ((w & mask) != 0) {
                if (!open)
                    start = x;
                open = true;
            } else if (open &&
                       // A span of a slanted figure ends only where the next one starts more
                       // than a pixel further on: a gap of one pixel between two spans is covered.
                       (boxes || i + 1 == live || pixel_of(active[i + 1].x) > x + 1)) {
                const int64_t x0 = std::max<int64_t>(start, 0), x1 = std::min<int64_t>(x, width);
                if (x0 < x1)
                    out.push_back({y, static_cast<int>(x0), static_cast<int>(x1)});
                open = false;
            }
            if (a.bottom <= below)
                continue;
            StepRow(edge_at[a.edge >> 1], a.x);
            // Moved up over the edges dropped before it (their crossings are read).
            if (kept != i)
                active[kept] = a;
            ++kept;
        }
        live = kept;
        y = below;
        // Two edges alone (the two sides of a band of a stroke, most often): stepped
        // together without the list over the rows where neither ends nor another starts,
        // still kept in order of their crossings, ties as they were. They span the row
        // between them when the rule puts the pixels there inside.
        if (live == 2) {
            int32_t stop = std::min(active[0].bottom, active[1].bottom) - 1;
            if (next < count)
                stop = std::min(stop, edge_at[waiting[next]].top);
            if (stop <= y)
                continue;
            ActiveSlot first = active[0], second = active[1];
            const int turns = 2 - 2 * int(first.edge & 1) - 2 * int(second.edge & 1);
            const bool inside = (turns & mask) == 0;
            for (; y < stop; ++y) {
                if (second.x < first.x)
                    std::swap(first, second);
                const int64_t x0 = std::max<int64_t>(pixel_of(first.x), 0);
                const int64_t x1 = std::min<int64_t>(pixel_of(second.x), width);
                if (inside && x0 < x1)
                    out.push_back({y, static_cast<int>(x0), static_cast<int>(x1)});
                StepRow(edge_at[first.edge >> 1], first.x);
                StepRow(edge_at[second.edge >> 1], second.x);
            }
            active[0] = first;
            active[1] = second;
        }
    }
    TrimScratch(scratch.edges);
    TrimScratch(scratch.order);
    TrimScratch(scratch.active);
    TrimScratch(scratch.first);
}

}  // namespace pd::gdi
