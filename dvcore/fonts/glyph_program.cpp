#include "glyph_program.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kGpMaxGroup = 10;
constexpr int kGpShortcutIndexes = 16;
constexpr int kGpMaxDepth = 7;
constexpr BYTE kGpExtraItemsFlag = 0x08;

void GpPut(std::vector<BYTE>& out, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

int GpIndexOf(const std::vector<LONG>& table, LONG v) {
    auto at = std::find(table.begin(), table.end(), v);
    return at == table.end() ? -1 : static_cast<int>(at - table.begin());
}

// ---- edges and controlled coordinates ----

constexpr size_t kGpMaxEdges = 30;
constexpr size_t kGpMaxEntries = 19;
constexpr int kGpTurnMask = 0x300;
constexpr int kGpCornerJoin = 0x20, kGpCornerInflection = 0x40, kGpCornerExtremum = 0x80;
constexpr int kGpSlopeShift[4] = {1, 2, 4, 6};
// Offsets and limits are these parts of the em (in 1/65536).
constexpr int kGpMinStemPart = 655, kGpMinOffsetPart = 131, kGpMaxOffsetPart = 655, kGpBaselinePart = 350;

// Near-horizontal (1) or near-vertical (2) with how far it leans: 0 exactly along the axis,
// 1 within 1/16, 2 within 1/8, 3 within 1/4.
struct GpDir {
    int kind = 0;
    int sub = 0;
};

GpDir GpDirection(POINT d) {
    if (d.x == 0 && d.y == 0) return {};
    if (d.x == 0) return {2, 0};
    if (d.y == 0) return {1, 0};
    const int64_t ax = std::llabs(d.x), ay = std::llabs(d.y);
    auto lean = [](int64_t minor, int64_t major) { return minor * 16 <= major ? 1 : minor * 8 <= major ? 2 : 3; };
    if (ay >= 4 * ax) return {2, lean(ax, ay)};
    if (ax >= 4 * ay) return {1, lean(ay, ax)};
    return {};
}

// The directions just counter-clockwise (first) and clockwise (second) of d.
void GpNeighbours(POINT d, POINT* ccw, POINT* cw) {
    const LONG a = d.x, b = d.y;
    if (a > 0 && b > 0) *ccw = {a - 1, b + 1}, *cw = {a + 1, b - 1};
    else if (a > 0 && b == 0) *ccw = {a - 1, 1}, *cw = {a - 1, -1};
    else if (a > 0) *ccw = {a + 1, b + 1}, *cw = {a - 1, b - 1};
    else if (a == 0 && b > 0) *ccw = {-1, b - 1}, *cw = {1, b - 1};
    else if (a == 0) *ccw = {1, b + 1}, *cw = {-1, b + 1};
    else if (b > 0) *ccw = {a - 1, b - 1}, *cw = {a + 1, b + 1};
    else if (b == 0) *ccw = {a + 1, -1}, *cw = {a + 1, 1};
    else *ccw = {a + 1, b - 1}, *cw = {a - 1, b + 1};
}

int64_t GpDet(POINT p, POINT q) { return int64_t(p.x) * q.y - int64_t(p.y) * q.x; }

// 0x100 and 0x200 for clear turns one way and the other, 0x300 for a turn back, 0 for none.
int GpTurnClass(POINT in, POINT out) {
    POINT o1, o2, i1, i2;
    GpNeighbours(out, &o1, &o2);
    GpNeighbours(in, &i1, &i2);
    const int64_t t = GpDet(o1, i1), u = GpDet(o2, i1), v = GpDet(o1, i2), w = GpDet(o2, i2);
    if (t > 0 && u > 0 && v > 0 && w > 0) return 0x100;
    if (t < 0 && u >= 0) return 0;
    if (t < 0 && v < 0 && w < 0) return 0x200;
    if (u < 0 && v > 0) return 0x300;
    return 0;
}

// Whether d is short beside the parallel delta D: each component 0 or, with D's sign, below
// a quarter of D's.
bool GpShortParallel(POINT d, POINT big) {
    auto part = [](LONG a, LONG b) { return a == 0 || ((a > 0) == (b > 0) && std::labs(a) < std::labs(b >> 2)); };
    return part(d.x, big.x) && part(d.y, big.y) && GpDet(d, big) == 0;
}

struct GpPoint {
    POINT p{};
    bool off = false;
    int corner = 0;
    // Set on corners: the segments in and out (in outline order) and their directions.
    POINT in{}, out{};
    GpDir inDir, outDir;
};

// The contours of a shape as cyclic point lists, each point classed as a corner or not.
std::vector<std::vector<GpPoint>> GpContours(const PDGlyphShape& s) {
    std::vector<std::vector<GpPoint>> all;
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const BYTE op = s.ops[i];
        if (op == 'M' || op == 'm') all.emplace_back();
        if (all.empty()) continue;
        GpPoint g;
        g.p = s.points[i];
        g.off = op == 'C' || (op == 'c' && i + 1 < s.ops.size() && s.ops[i + 1] == 'c');
        std::vector<GpPoint>& c = all.back();
        if (!g.off && !c.empty() && !c.back().off && c.back().p.x == g.p.x && c.back().p.y == g.p.y) continue;
        c.push_back(g);
    }
    for (std::vector<GpPoint>& c : all) {
        if (c.size() > 1 && !c.back().off && c.back().p.x == c.front().p.x && c.back().p.y == c.front().p.y) c.pop_back();
        if (s.reversed) std::reverse(c.begin(), c.end());
        const size_t n = c.size();
        // The curves' bends: the sign of the turn from the first control leg to the last.
        auto bend = [&c, n](size_t endAt) {
            const POINT e = c[endAt].p, c2 = c[(endAt + n - 1) % n].p, c1 = c[(endAt + n - 2) % n].p, st = c[(endAt + n - 3) % n].p;
            return GpDet(POINT{c1.x - st.x, c1.y - st.y}, POINT{e.x - c2.x, e.y - c2.y}) > 0;
        };
        for (size_t k = 0; k < n && n >= 3; ++k) {
            GpPoint& q = c[k];
            if (q.off) continue;
            const GpPoint& prev = c[(k + n - 1) % n];
            const GpPoint& next = c[(k + 1) % n];
            const POINT in{q.p.x - prev.p.x, q.p.y - prev.p.y}, out{next.p.x - q.p.x, next.p.y - q.p.y};
            if ((in.x == 0 && in.y == 0) || (out.x == 0 && out.y == 0)) continue;
            int corner = GpTurnClass(in, out);
            // A turn back in x or y, or a segment along an axis, marks an extremum.
            const bool keeps = in.x && out.x && (in.x > 0) == (out.x > 0) && in.y && out.y && (in.y > 0) == (out.y > 0);
            if (corner == 0) {
                if (prev.off && next.off) {
                    // Curves bending different ways meet at an inflection.
                    corner = bend(k) != bend((k + 3) % n) ? kGpCornerInflection : keeps ? 0 : kGpCornerExtremum;
                } else if (prev.off != next.off) {
                    corner = (prev.off ? GpShortParallel(out, in) : GpShortParallel(in, out)) ? 0 : kGpCornerJoin;
                } else if (GpDet(in, out) != 0) {
                    corner = keeps ? 0 : kGpCornerExtremum;
                }
            }
            if (corner == 0) continue;
            q.corner = corner;
            q.in = in, q.out = out;
            q.inDir = GpDirection(in), q.outDir = GpDirection(out);
        }
    }
    return all;
}

struct GpEdge {
    LONG pos = 0, start = 0, end = 0, anchor = 0;
    int id = 0;
    bool ink = false, extremum = false, used = false, onStem = false;
    LONG Lo() const { return std::min(start, end); }
    LONG Hi() const { return std::max(start, end); }
};

void GpEmitEdge(std::vector<GpEdge>& list, const GpEdge& e) {
    if (e.start == e.end) return;
    if (list.size() == kGpMaxEdges) {
        auto extent = [](const GpEdge& x) { return std::labs(x.end - x.start); };
        auto shortest = std::min_element(list.begin(), list.end(), [&](const GpEdge& a, const GpEdge& b) { return extent(a) < extent(b); });
        if (extent(e) < extent(*shortest)) return;
        list.erase(shortest);
    }
    list.insert(std::upper_bound(list.begin(), list.end(), e, [](const GpEdge& a, const GpEdge& b) { return a.pos < b.pos; }), e);
}

// The edges of one contour along one axis (yList: near-horizontal runs, placed by their y),
// walked against the outline's order between the points where the contour turns or runs
// across the axis.
std::vector<GpEdge> GpEdgeList(const std::vector<GpPoint>& c, bool yList, bool reversed, int* counter) {
    std::vector<GpEdge> list;
    const int kind = yList ? 1 : 2, across = yList ? 2 : 1;
    auto pos = [yList](const GpPoint& q) { return yList ? q.p.y : q.p.x; };
    auto al = [yList](const GpPoint& q) { return yList ? q.p.x : q.p.y; };
    auto boundary = [across](const GpPoint& q) {
        return (q.corner & kGpTurnMask) != 0 || q.inDir.kind == across || q.outDir.kind == across;
    };
    const size_t n = c.size();
    size_t first = n;
    for (size_t k = n; k-- > 0;) {
        if (boundary(c[k])) {
            first = k;
            break;
        }
    }
    if (first == n) return list;
    LONG reference = al(c[first]);
    bool open = false;
    int openShift = 1;
    GpEdge e;
    // Written contours keep their ink on the left (on the right in a reversed outline's own
    // order): ink lies above a rightward edge, left of a downward one.
    auto at = [&](const GpPoint& q, const GpDir& d, POINT travel) {
        if (d.kind != kind) return;
        const int s = kGpSlopeShift[d.sub];
        const LONG a = al(q);
        if (open && e.pos == pos(q)) {
            e.end = a;
            return;
        }
        LONG from = reference;
        if (open) {
            e.end += (a - e.end) >> openShift;
            GpEmitEdge(list, e);
            from = e.end;
        }
        e = GpEdge();
        e.pos = pos(q);
        e.start = a - ((a - from) >> s);
        e.end = a;
        e.anchor = a;
        e.id = *counter;
        e.extremum = q.corner == kGpCornerExtremum;
        e.ink = (yList ? travel.x > 0 : travel.y < 0) != reversed;
        reference = e.start;
        openShift = s;
        open = true;
    };
    size_t k = first;
    at(c[k], c[k].inDir, c[k].in);
    for (;;) {
        const size_t next = (k + n - 1) % n;
        const GpPoint& q = c[next];
        at(q, q.outDir, q.out);
        if (boundary(q) && open) {
            ++*counter;
            e.end = (e.end + al(q)) >> 1;
            GpEmitEdge(list, e);
            open = false;
        }
        if (next == first) break;
        reference = al(q);
        k = next;
        at(q, q.inDir, q.in);
    }
    return list;
}

// Both lists of every contour; an identifier is never shared between contours.
void GpShapeEdges(const PDGlyphShape& shape, std::vector<GpEdge>* xs, std::vector<GpEdge>* ys) {
    int counter = 0;
    for (const std::vector<GpPoint>& c : GpContours(shape)) {
        for (const GpEdge& e : GpEdgeList(c, true, shape.reversed, &counter)) ys->push_back(e);
        for (const GpEdge& e : GpEdgeList(c, false, shape.reversed, &counter)) xs->push_back(e);
    }
}

struct GpLimits {
    LONG minStem, minOffset, maxOffset, baseline;
};

struct GpAxis {
    std::vector<LONG> control, secondary;
    std::vector<PDGlyphShape::Offsets> controlOffsets, secondaryOffsets;
};

void GpEnter(GpAxis& t, LONG lo, PDGlyphShape::Offsets loOffsets, LONG hi, PDGlyphShape::Offsets hiOffsets) {
    const size_t total = t.control.size() + t.secondary.size();
    if (!t.control.empty() && t.control.back() >= lo) {
        // Out of order: kept beside the controlled pairs.
        if (total > kGpMaxEntries - 1) {
            if (t.secondary.size() >= 2) {
                t.secondary.end()[-2] = lo, t.secondary.back() = hi;
                t.secondaryOffsets.end()[-2] = loOffsets, t.secondaryOffsets.back() = hiOffsets;
            }
            return;
        }
        t.secondary.push_back(lo), t.secondary.push_back(hi);
        t.secondaryOffsets.push_back(loOffsets), t.secondaryOffsets.push_back(hiOffsets);
        return;
    }
    if (total < kGpMaxEntries && t.control.size() < kGpMaxEntries) {
        t.control.push_back(lo), t.control.push_back(hi);
        t.controlOffsets.push_back(loOffsets), t.controlOffsets.push_back(hiOffsets);
    }
}

// After the ninth edge of a run every further one takes the tenth place.
void GpAddToGroup(std::vector<GpEdge*>& group, GpEdge* e) {
    if (group.size() == kGpMaxGroup) group.pop_back();
    group.push_back(e);
}

std::vector<LONG> GpPositions(const std::vector<GpEdge*>& group) {
    std::vector<LONG> out;
    for (const GpEdge* e : group) {
        if (std::find(out.begin(), out.end(), e->pos) == out.end()) out.push_back(e->pos);
    }
    return out;
}

struct GpStem {
    LONG b = 0, d = 0;
    int64_t score = 0;
};

// How many position pairs scored as stems; the best one (the first of equals) in *best.
int GpScore(const std::vector<GpEdge*>& ink, const std::vector<GpEdge*>& other, LONG minStem, GpStem* best) {
    int scored = 0;
    *best = GpStem();
    for (LONG b : GpPositions(ink)) {
        for (LONG d : GpPositions(other)) {
            if (d - b < minStem) continue;
            int64_t score = 0;
            for (const GpEdge* h : ink) {
                if (h->pos != b || h->used) continue;
                for (const GpEdge* l : other) {
                    if (l->pos != d || l->used) continue;
                    // Long edges overlapping closely make a stem; extrema must face each other.
                    const int64_t v = int64_t(std::min(h->Hi(), l->Hi())) - std::max(h->Lo(), l->Lo());
                    if (v < 1) continue;
                    int64_t w = ((int64_t(l->Hi()) + h->Hi() - 2 * v - l->Lo() - h->Lo()) >> 2) + v - ((int64_t(d) - b) >> 2);
                    if (h->extremum && l->extremum) w -= std::llabs(int64_t(h->anchor) - l->anchor) >> 3;
                    if (w > 0) score += w;
                }
            }
            if (score > 0) {
                ++scored;
                if (score > best->score) *best = GpStem{b, d, score};
            }
        }
    }
    return scored;
}

// How far the edges opened together with those at p reach below and above it, within
// [minOffset, limit]; they take part in no later stem.
PDGlyphShape::Offsets GpOffsets(std::vector<GpEdge*>& group, LONG p, LONG limit, const GpLimits& lim, bool unusedOnly,
                                bool markOnStem) {
    std::vector<int> ids;
    for (const GpEdge* e : group) {
        if (e->pos == p && (!unusedOnly || !e->used)) ids.push_back(e->id);
    }
    PDGlyphShape::Offsets o;
    const LONG most = std::min<LONG>(limit, 255);
    for (GpEdge* e : group) {
        if (markOnStem && e->pos == p) e->onStem = true;
        if (std::find(ids.begin(), ids.end(), e->id) == ids.end()) continue;
        e->used = true;
        const LONG d = e->pos - p;
        if (d > 0 && d >= lim.minOffset && d <= most) o.upper = std::max<BYTE>(o.upper, static_cast<BYTE>(d));
        if (d < 0 && -d >= lim.minOffset && -d <= most) o.lower = std::max<BYTE>(o.lower, static_cast<BYTE>(-d));
    }
    return o;
}

// The flattest position among the edges before the first that lies on a stem, the first edge's
// position counting most; false when there is none.
bool GpFlatEdge(const std::vector<GpEdge*>& ordered, LONG* at) {
    std::vector<GpEdge*> run;
    for (GpEdge* e : ordered) {
        if (e->onStem) break;
        run.push_back(e);
    }
    if (run.empty()) return false;
    const LONG first = run.front()->pos;
    int64_t best = 0;
    bool found = false;
    for (LONG q : GpPositions(run)) {
        int64_t score = 0;
        for (const GpEdge* e : run) {
            if (e->pos == q) score += int64_t(e->Hi()) - e->Lo() - std::labs(q - first);
        }
        if (!found || score > best) best = score, *at = q, found = true;
    }
    return true;
}

GpAxis GpControlAxis(std::vector<GpEdge> edges, const GpLimits& lim, bool flat) {
    std::stable_sort(edges.begin(), edges.end(), [](const GpEdge& a, const GpEdge& b) { return a.pos < b.pos; });
    GpAxis t;
    size_t i = 0;
    while (i < edges.size() && !edges[i].ink) ++i;
    std::vector<GpEdge*> ink, other;
    bool firstRound = true;
    while (i < edges.size()) {
        for (; i < edges.size() && edges[i].ink; ++i) GpAddToGroup(ink, &edges[i]);
        other.clear();
        for (; i < edges.size() && !edges[i].ink; ++i) GpAddToGroup(other, &edges[i]);
        struct Entered {
            LONG b, d;
            PDGlyphShape::Offsets ob, od;
        };
        std::vector<Entered> stems;
        GpStem s;
        const int scored = GpScore(ink, other, lim.minStem, &s);
        for (int round = 0; round < 2 && s.score > 0; ++round) {
            const LONG half = std::min<LONG>(lim.maxOffset, (s.d - s.b) / 2);
            const PDGlyphShape::Offsets ob = GpOffsets(ink, s.b, half, lim, false, round == 0);
            const PDGlyphShape::Offsets od = GpOffsets(other, s.d, half, lim, false, round == 0);
            stems.push_back(Entered{s.b, s.d, ob, od});
            if (scored < 2) break;
            GpScore(ink, other, lim.minStem, &s);
        }
        LONG at = 0;
        if (firstRound && flat && GpFlatEdge(ink, &at) && at <= lim.baseline) {
            const PDGlyphShape::Offsets o = GpOffsets(ink, at, lim.maxOffset, lim, true, false);
            GpEnter(t, at, o, at, o);
        }
        std::sort(stems.begin(), stems.end(), [](const Entered& a, const Entered& b) { return a.b < b.b; });
        for (const Entered& e : stems) GpEnter(t, e.b, e.ob, e.d, e.od);
        firstRound = false;
        // Unpaired ink edges wait for the next run of other edges.
        if (scored) ink.clear();
    }
    LONG at = 0;
    std::vector<GpEdge*> fromTop(other.rbegin(), other.rend());
    if (flat && GpFlatEdge(fromTop, &at) && at > 0) {
        const PDGlyphShape::Offsets o = GpOffsets(other, at, lim.maxOffset, lim, true, false);
        GpEnter(t, at, o, at, o);
    }
    return t;
}

}  // namespace

void PDChooseControlled(PDGlyphShape& shape, int outlineRes, bool flatEdges) {
    auto part = [outlineRes](int fraction) { return static_cast<LONG>((int64_t(outlineRes) * fraction + 0x8000) >> 16); };
    const GpLimits lim{std::max<LONG>(1, part(kGpMinStemPart)), part(kGpMinOffsetPart), part(kGpMaxOffsetPart),
                       part(kGpBaselinePart)};
    shape.xControl.clear(), shape.yControl.clear(), shape.xSecondary.clear(), shape.ySecondary.clear();
    shape.xOffsets.clear(), shape.yOffsets.clear();
    // Far beyond any em the edge arithmetic would overflow; such a shape gets no hints.
    constexpr LONG kMostCoordinate = 1 << 27;
    for (const POINT& p : shape.points) {
        if (std::labs(p.x) > kMostCoordinate || std::labs(p.y) > kMostCoordinate) return;
    }
    std::vector<GpEdge> xs, ys;
    GpShapeEdges(shape, &xs, &ys);
    for (int axis = 0; axis < 2; ++axis) {
        GpAxis t = GpControlAxis(axis == 0 ? ys : xs, lim, axis == 0 && flatEdges);
        std::vector<PDGlyphShape::Offsets> offsets(t.controlOffsets);
        offsets.insert(offsets.end(), t.secondaryOffsets.begin(), t.secondaryOffsets.end());
        (axis == 0 ? shape.yControl : shape.xControl) = std::move(t.control);
        (axis == 0 ? shape.ySecondary : shape.xSecondary) = std::move(t.secondary);
        (axis == 0 ? shape.yOffsets : shape.xOffsets) = std::move(offsets);
    }
}

std::vector<PDStemEdge> PDShapeEdges(const PDGlyphShape& shape, bool yList) {
    std::vector<GpEdge> xs, ys;
    GpShapeEdges(shape, &xs, &ys);
    std::vector<PDStemEdge> out;
    for (const GpEdge& e : yList ? ys : xs) out.push_back(PDStemEdge{e.pos, e.start, e.end, e.anchor, e.id, e.ink, e.extremum});
    return out;
}

std::vector<BYTE> PDGlyphExtraItems(const PDGlyphShape& s) {
    constexpr BYTE kSecondaryItem = 1, kOffsetItem = 2;
    constexpr size_t kMostOffsetBytes = 240;
    std::vector<BYTE> out{0};
    if (!s.xSecondary.empty() || !s.ySecondary.empty()) {
        std::vector<BYTE> d;
        for (const std::vector<LONG>* axis : {&s.xSecondary, &s.ySecondary}) {
            d.push_back(static_cast<BYTE>(axis->size() / 2));
            for (LONG v : *axis) GpPut(d, static_cast<uint16_t>(v), 2);
        }
        out.push_back(static_cast<BYTE>(d.size())), out.push_back(kSecondaryItem);
        out.insert(out.end(), d.begin(), d.end());
        ++out[0];
    }
    auto anyOffset = [](const std::vector<PDGlyphShape::Offsets>& v) {
        return std::any_of(v.begin(), v.end(), [](const PDGlyphShape::Offsets& o) { return o.lower || o.upper; });
    };
    if (anyOffset(s.xOffsets) || anyOffset(s.yOffsets)) {
        std::vector<BYTE> d;
        bool full = false;
        for (const std::vector<PDGlyphShape::Offsets>* axis : {&s.xOffsets, &s.yOffsets}) {
            const size_t countAt = d.size();
            d.push_back(0);
            int previous = 0;
            for (int j = 0; j < static_cast<int>(axis->size()) && !full; ++j) {
                for (const int v : {-int((*axis)[static_cast<size_t>(j)].lower), int((*axis)[static_cast<size_t>(j)].upper)}) {
                    if (v == 0) continue;
                    std::vector<BYTE> e;
                    if (j - previous < 8 && v >= -8 && v <= 7) {
                        e.push_back(static_cast<BYTE>((j - previous) * 16 + (v & 15)));
                    } else {
                        if (j < 63) {
                            e.push_back(static_cast<BYTE>(j - 63));
                        } else {
                            e.push_back(192), e.push_back(static_cast<BYTE>(j));
                        }
                        if (v >= -128 && v <= 127) {
                            e.push_back(static_cast<BYTE>(v));
                        } else {
                            e.push_back(0), GpPut(e, static_cast<uint16_t>(v), 2);
                        }
                    }
                    if (d.size() + e.size() > kMostOffsetBytes) {
                        full = true;
                        break;
                    }
                    d.insert(d.end(), e.begin(), e.end());
                    ++d[countAt];
                    previous = j;
                }
            }
        }
        out.push_back(static_cast<BYTE>(d.size())), out.push_back(kOffsetItem);
        out.insert(out.end(), d.begin(), d.end());
        ++out[0];
    }
    if (out[0] == 0) out.clear();
    return out;
}

namespace {
// ---- standard programs ----

struct GpStdWriter {
    std::vector<BYTE>& out;
    const PDGlyphShape& s;
    POINT previous{0, 0};

    static int Form(LONG v, LONG previous, const std::vector<LONG>& table, int* index) {
        if (v == previous) return 3;
        *index = GpIndexOf(table, v);
        if (*index >= 0) return 0;
        const LONG d = v - previous;
        return d >= -128 && d <= 127 ? 2 : 1;
    }
    int Nibble(POINT p) const {
        int i = 0;
        return Form(p.x, previous.x, s.xControl, &i) | (Form(p.y, previous.y, s.yControl, &i) << 2);
    }
    void Arg(LONG v, LONG previous, const std::vector<LONG>& table) {
        int index = 0;
        switch (Form(v, previous, table, &index)) {
        case 0: out.push_back(static_cast<BYTE>(index)); break;
        case 1: GpPut(out, static_cast<uint16_t>(v), 2); break;
        case 2: out.push_back(static_cast<BYTE>(static_cast<int8_t>(v - previous))); break;
        default: break;
        }
    }
    void Args(POINT p) {
        Arg(p.x, previous.x, s.xControl);
        Arg(p.y, previous.y, s.yControl);
        previous = p;
    }
};

// ---- compact programs ----

constexpr uint16_t kGpCommonPatterns[16] = {0x0FFF, 0x03AA, 0x0CAA, 0x0AA3, 0x0AAC, 0x0AAA, 0x02AA, 0x08AA,
                                            0x0AA2, 0x0AA8, 0x00AA, 0x0555, 0x0155, 0x0455, 0x0551, 0x0554};
constexpr int kGpPointDigits[8] = {1, 2, 4, 5, 6, 8, 9, 10};
constexpr int kGpMiddleDigits[4] = {5, 6, 9, 10};

template <size_t N>
int GpDigitIndex(const int (&digits)[N], int nibble) {
    for (size_t i = 0; i < N; ++i) {
        if (digits[i] == nibble) return static_cast<int>(i);
    }
    return -1;
}

struct GpNibbles {
    std::vector<BYTE> bytes;
    bool half = false;
    void N(int v) {
        v &= 15;
        if (!half) {
            bytes.push_back(static_cast<BYTE>(v << 4));
        } else {
            bytes.back() = static_cast<BYTE>(bytes.back() | v);
        }
        half = !half;
    }
    void B(int v) { N(v >> 4), N(v); }
    void W12(int v) { N(v >> 8), B(v); }
    void W16(int v) { B(v >> 8), B(v); }
    // A form-3 delta: 12 bits when they hold it, else a sign nibble and 16 bits.
    void Wide(LONG d) {
        if (d >= -2048 && d <= 2047) {
            W12(d);
        } else {
            N(d < 0 ? 15 : 0);
            W16(d);
        }
    }
};

// Steps through the distinct controlled values from `from` to `to`: s >= 0 is the (s + 1)-th
// value above, s < 0 the (-s)-th below. False when `to` is not controlled or too far.
bool GpStep(const std::vector<LONG>& table, LONG from, LONG to, int lo, int hi, int* step) {
    if (to == from || GpIndexOf(table, to) < 0) return false;
    std::vector<LONG> u(table);
    std::sort(u.begin(), u.end());
    u.erase(std::unique(u.begin(), u.end()), u.end());
    int k = 0;
    for (LONG v : u) {
        if (to > from ? (v > from && v <= to) : (v >= to && v < from)) ++k;
    }
    *step = to > from ? k - 1 : -k;
    return *step >= lo && *step <= hi;
}

struct GpArg {
    int form = 0;
    LONG value = 0;
};

// The form of one coordinate against its prediction, coded from the one before it.
GpArg GpCompactArg(LONG v, LONG predicted, LONG before, const std::vector<LONG>& table) {
    if (v == predicted) return {0, 0};
    const LONG d = v - before;
    if (d >= -8 && d <= 7) return {1, d};
    int step = 0;
    if (GpStep(table, before, v, -8, 7, &step)) return {2, step};
    if (d >= -128 && d <= 127) return {2, d};
    return {3, d};
}

void GpPutArg(GpNibbles& n, const GpArg& a) {
    switch (a.form) {
    case 1: n.N(a.value + 8); break;
    case 2: n.B(a.value); break;
    case 3: n.Wide(a.value); break;
    default: break;
    }
}

// The next controlled value beyond b coming from a.
LONG GpBeyond(const std::vector<LONG>& table, LONG a, LONG b) {
    LONG best = b;
    bool found = false;
    for (LONG v : table) {
        if (a < b && v > b && (!found || v < best)) best = v, found = true;
        if (a > b && v < b && (!found || v > best)) best = v, found = true;
    }
    return best;
}

}  // namespace

std::vector<BYTE> PDEncodeStandardProgram(const PDGlyphShape& s) {
    std::vector<BYTE> out;
    out.push_back(0);
    const size_t nx = s.xControl.size(), ny = s.yControl.size();
    if (nx || ny) {
        if (nx < 16 && ny < 16) {
            out[0] |= 0x04;
            out.push_back(static_cast<BYTE>(ny * 16 + nx));
        } else {
            if (nx) out[0] |= 0x01, out.push_back(static_cast<BYTE>(nx));
            if (ny) out[0] |= 0x02, out.push_back(static_cast<BYTE>(ny));
        }
        std::vector<LONG> all(s.xControl);
        all.insert(all.end(), s.yControl.begin(), s.yControl.end());
        LONG previous = 0;
        size_t mask = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (i % 8 == 0) mask = out.size(), out.push_back(0);
            const LONG d = all[i] - previous;
            if (d >= 0 && d <= 255) {
                out.push_back(static_cast<BYTE>(d));
            } else {
                out[mask] = static_cast<BYTE>(out[mask] | (1 << (i % 8)));
                GpPut(out, static_cast<uint16_t>(all[i]), 2);
            }
            previous = all[i];
        }
    }
    const std::vector<BYTE> extra = PDGlyphExtraItems(s);
    if (!extra.empty()) {
        out[0] |= kGpExtraItemsFlag;
        out.insert(out.end(), extra.begin(), extra.end());
    }
    GpStdWriter w{out, s};
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const POINT p = s.points[i];
        switch (s.ops[i]) {
        case 'M':
        case 'm':
            out.push_back(static_cast<BYTE>((s.ops[i] == 'M' ? 0x50 : 0x40) | w.Nibble(p)));
            w.Args(p);
            break;
        case 'L': {
            const int n = w.Nibble(p);
            const int xi = GpIndexOf(s.xControl, p.x), yi = GpIndexOf(s.yControl, p.y);
            if (n == (0 | (3 << 2)) && xi < kGpShortcutIndexes) {
                out.push_back(static_cast<BYTE>(0x20 + xi));
                w.previous = p;
            } else if (n == (3 | (0 << 2)) && yi < kGpShortcutIndexes) {
                out.push_back(static_cast<BYTE>(0x30 + yi));
                w.previous = p;
            } else {
                out.push_back(static_cast<BYTE>(0x10 | n));
                w.Args(p);
            }
            break;
        }
        case 'C': {
            const POINT c1 = p, c2 = s.points[i + 1], e = s.points[i + 2];
            i += 2;
            const int n1 = w.Nibble(c1);
            GpStdWriter probe = w;
            probe.previous = c1;
            const int n2 = probe.Nibble(c2);
            probe.previous = c2;
            const int n3 = probe.Nibble(e);
            const int second = (n3 << 4) | n2;
            const int depth = std::min<int>(i - 2 < s.depths.size() ? s.depths[i - 2] : 0, kGpMaxDepth);
            if (n1 == 0xE && second == 0xB8) {
                out.push_back(static_cast<BYTE>(0x60 + depth));
            } else if (n1 == 0xB && second == 0xE2) {
                out.push_back(static_cast<BYTE>(0x70 + depth));
            } else {
                out.push_back(static_cast<BYTE>(((8 + depth) << 4) | n1));
                w.Args(c1);
                out.push_back(static_cast<BYTE>(second));
                w.Args(c2);
                w.Args(e);
                break;
            }
            // The short forms keep only the bytes that change.
            w.Args(c1), w.Args(c2), w.Args(e);
            break;
        }
        default:
            break;
        }
    }
    out.push_back(0);
    return out;
}

std::vector<BYTE> PDEncodeCompactProgram(const PDGlyphShape& s) {
    BYTE flags = 0;
    std::vector<LONG> ys(s.yControl);
    if (ys.size() >= 2 && ys[1] == ys[0]) {
        flags |= 0x04;
        ys.erase(ys.begin() + 1);
    }
    if (s.yControl.size() >= 3 && s.yControl.size() % 2 == 0 && ys.size() >= 2 && ys.back() == ys[ys.size() - 2]) {
        ys.pop_back();
    }
    const std::vector<LONG>& xs = s.xControl;
    struct Value {
        LONG diff;
        bool wide;
    };
    std::vector<Value> values;
    bool huge = false;
    for (const std::vector<LONG>* axis : {&xs, static_cast<const std::vector<LONG>*>(&ys)}) {
        LONG previous = 0;
        for (LONG v : *axis) {
            const LONG d = v - previous;
            huge |= d < -2048 || d > 2047;
            values.push_back(Value{d, d < 0 || d > 255});
            previous = v;
        }
    }
    int form = 0;
    if (!xs.empty() || !ys.empty()) form = huge ? 3 : (xs.size() > 15 || ys.size() > 15) ? 2 : 1;
    flags = static_cast<BYTE>(flags | form);
    const size_t firstY = xs.size();
    bool masks = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i == 0 && !xs.empty()) {
            if (values[i].wide) flags |= 0x10;
        } else if (i == firstY && !ys.empty()) {
            if (values[i].wide) flags |= 0x20;
        } else {
            masks |= values[i].wide;
        }
    }
    if (masks) flags |= 0x40;
    const std::vector<BYTE> extra = PDGlyphExtraItems(s);
    if (!extra.empty()) flags |= kGpExtraItemsFlag;
    GpNibbles n;
    n.B(flags);
    if (form == 1) {
        n.B(static_cast<int>(ys.size() * 16 + xs.size()));
    } else if (form > 1) {
        n.B(static_cast<int>(xs.size())), n.B(static_cast<int>(ys.size()));
    }
    // The first x and the first y are marked by the flags; the others in groups of 4 by masks.
    std::vector<size_t> others;
    for (size_t i = 0; i < values.size(); ++i) {
        if (!(i == 0 && !xs.empty()) && !(i == firstY && !ys.empty())) others.push_back(i);
    }
    size_t nextOther = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const bool first = (i == 0 && !xs.empty()) || (i == firstY && !ys.empty());
        if (!first && masks && nextOther % 4 == 0) {
            int mask = 0;
            for (size_t k = 0; k < 4 && nextOther + k < others.size(); ++k) {
                if (values[others[nextOther + k]].wide) mask |= 1 << k;
            }
            n.N(mask);
        }
        if (!first) ++nextOther;
        const Value& v = values[i];
        if (!v.wide) {
            n.B(v.diff);
        } else if (form == 3) {
            n.W16(v.diff);
        } else {
            n.W12(v.diff);
        }
    }
    for (BYTE b : extra) n.B(b);

    POINT cur{0, 0}, before{0, 0};
    bool firstMove = true;
    auto general = [&](POINT p) {
        const GpArg ax = GpCompactArg(p.x, cur.x, cur.x, s.xControl), ay = GpCompactArg(p.y, cur.y, cur.y, s.yControl);
        n.N(ax.form | (ay.form << 2));
        GpPutArg(n, ax), GpPutArg(n, ay);
    };
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const POINT p = s.points[i];
        switch (s.ops[i]) {
        case 'M':
        case 'm':
            if (!firstMove) n.N(6);
            firstMove = false;
            general(p);
            before = cur, cur = p;
            break;
        case 'L': {
            if (p.x == cur.x && p.y == cur.y) break;
            const bool xOnly = p.y == cur.y, yOnly = p.x == cur.x;
            int step = 0;
            if (xOnly && GpStep(s.xControl, cur.x, p.x, -4, 3, &step)) {
                n.N(0), n.N(step & 7);
            } else if (yOnly && GpStep(s.yControl, cur.y, p.y, -4, 3, &step)) {
                n.N(0), n.N((step & 7) | 8);
            } else if (xOnly || yOnly) {
                const LONG d = xOnly ? p.x - cur.x : p.y - cur.y;
                if (d >= -128 && d <= 127) {
                    n.N(xOnly ? 1 : 2), n.B(d);
                } else {
                    n.N(xOnly ? 3 : 4), n.Wide(d);
                }
            } else {
                n.N(5);
                general(p);
            }
            before = cur, cur = p;
            break;
        }
        case 'C': {
            const POINT S = cur, c1 = p, c2 = s.points[i + 1], e = s.points[i + 2];
            i += 2;
            const std::vector<LONG>&tx = s.xControl, &ty = s.yControl;
            if (c1.y == S.y && e.x == c2.x) {
                const GpArg a[4] = {GpCompactArg(c1.x, S.x, S.x, tx),
                                    GpCompactArg(c2.x, GpBeyond(tx, S.x, c1.x), c1.x, tx),
                                    GpCompactArg(c2.y, c1.y, c1.y, ty),
                                    GpCompactArg(e.y, GpBeyond(ty, c1.y, c2.y), c2.y, ty)};
                const int P = a[0].form | (a[1].form << 2) | (a[2].form << 4) | (a[3].form << 6);
                const int lo = GpDigitIndex(kGpMiddleDigits, P & 15), hi = GpDigitIndex(kGpMiddleDigits, P >> 4);
                if (P == 0xAA) {
                    n.N(7);
                } else if (lo >= 0 && hi >= 0) {
                    n.N(9), n.N(lo + 4 * hi);
                } else {
                    n.N(11), n.B(P);
                }
                for (const GpArg& x : a) GpPutArg(n, x);
            } else if (c1.x == S.x && e.y == c2.y) {
                const GpArg a[4] = {GpCompactArg(c1.y, S.y, S.y, ty),
                                    GpCompactArg(c2.x, c1.x, c1.x, tx),
                                    GpCompactArg(c2.y, GpBeyond(ty, S.y, c1.y), c1.y, ty),
                                    GpCompactArg(e.x, GpBeyond(tx, c1.x, c2.x), c2.x, tx)};
                const int P = a[0].form | (a[1].form << 2) | (a[2].form << 4) | (a[3].form << 6);
                const int lo = GpDigitIndex(kGpMiddleDigits, P & 15), hi = GpDigitIndex(kGpMiddleDigits, P >> 4);
                if (P == 0xAA) {
                    n.N(8);
                } else if (lo >= 0 && hi >= 0) {
                    n.N(10), n.N(lo + 4 * hi);
                } else {
                    n.N(12), n.B(P);
                }
                for (const GpArg& x : a) GpPutArg(n, x);
            } else {
                const POINT predicted{2 * S.x - before.x, 2 * S.y - before.y};
                const GpArg a[6] = {GpCompactArg(c1.x, predicted.x, S.x, tx), GpCompactArg(c1.y, predicted.y, S.y, ty),
                                    GpCompactArg(c2.x, c1.x, c1.x, tx),       GpCompactArg(c2.y, c1.y, c1.y, ty),
                                    GpCompactArg(e.x, c2.x, c2.x, tx),        GpCompactArg(e.y, c2.y, c2.y, ty)};
                const int n1 = a[0].form | (a[1].form << 2), n2 = a[2].form | (a[3].form << 2),
                          n3 = a[4].form | (a[5].form << 2);
                const int pattern = n1 | (n2 << 4) | (n3 << 8);
                const auto common = std::find(std::begin(kGpCommonPatterns), std::end(kGpCommonPatterns), pattern);
                const int i1 = GpDigitIndex(kGpPointDigits, n1), i2 = GpDigitIndex(kGpMiddleDigits, n2),
                          i3 = GpDigitIndex(kGpPointDigits, n3);
                if (common != std::end(kGpCommonPatterns)) {
                    n.N(13), n.N(static_cast<int>(common - std::begin(kGpCommonPatterns)));
                } else if (i1 >= 0 && i2 >= 0 && i3 >= 0) {
                    n.N(14), n.B(i3 * 32 + i2 * 8 + i1);
                } else {
                    n.N(15), n.N(n3), n.N(n2), n.N(n1);
                }
                for (const GpArg& x : a) GpPutArg(n, x);
            }
            before = c2, cur = e;
            break;
        }
        default:
            break;
        }
    }
    return n.bytes;
}

std::vector<BYTE> PDEncodeStandardCompound(const std::vector<PDGlyphElement>& elements) {
    std::vector<BYTE> out;
    out.push_back(static_cast<BYTE>(0x80 | elements.size()));
    PDGlyphShape none;
    for (const PDGlyphElement& e : elements) {
        const size_t at = out.size();
        out.push_back(0);
        BYTE flags = 0;
        if (e.xScale != 65536) {
            flags |= 0x10;
            GpPut(out, static_cast<uint16_t>(e.xScale >> 4), 2);
        }
        if (e.yScale != 65536) {
            flags |= 0x20;
            GpPut(out, static_cast<uint16_t>(e.yScale >> 4), 2);
        }
        GpStdWriter w{out, none};
        const POINT shift{static_cast<LONG>((e.xOffset + 0x8000) >> 16), static_cast<LONG>((e.yOffset + 0x8000) >> 16)};
        flags |= static_cast<BYTE>(w.Nibble(shift));
        w.Args(shift);
        if (e.size >= 256) {
            flags |= 0x40;
            GpPut(out, static_cast<uint32_t>(e.size), 2);
        } else {
            out.push_back(static_cast<BYTE>(e.size));
        }
        if (e.offset >= 0x10000) {
            flags |= 0x80;
            GpPut(out, static_cast<uint32_t>(e.offset), 3);
        } else {
            GpPut(out, static_cast<uint32_t>(e.offset), 2);
        }
        out[at] = flags;
    }
    return out;
}

std::vector<BYTE> PDEncodeCompactCompound(const std::vector<PDGlyphElement>& elements, int expected,
                                          bool compactScales) {
    std::vector<BYTE> out;
    out.push_back(static_cast<BYTE>(0x80 | elements.size()));
    for (size_t k = elements.size(); k-- > 0;) {
        const PDGlyphElement& e = elements[k];
        std::vector<BYTE> fields;
        int digits[2] = {0, 0};
        for (int axis = 0; axis < 2; ++axis) {
            const int64_t scale = axis ? e.yScale : e.xScale;
            const int64_t offset = ((axis ? e.yOffset : e.xOffset) + 0x8000) >> 16;
            const bool unit = compactScales ? (scale >= 0xFF00 && scale <= 0x100FF) : (scale >= 0xFFF8 && scale <= 0x10007);
            const bool small = offset >= -128 && offset <= 127;
            if (scale == 0 && offset == 0) {
                digits[axis] = 5;
                continue;
            }
            digits[axis] = unit ? (offset == 0 ? 0 : small ? 1 : 2) : (small ? 3 : 4);
            if (!unit) {
                if (compactScales) {
                    fields.push_back(static_cast<BYTE>(((scale + 256) >> 9) - 1));
                } else {
                    GpPut(fields, static_cast<uint16_t>((scale + 8) >> 4), 2);
                }
            }
            if (digits[axis] != 0) GpPut(fields, static_cast<uint32_t>(offset), small ? 1 : 2);
        }
        int s = 6;
        const bool precedes = e.offset + e.size == expected;
        if (precedes && e.size < 256) {
            s = 0;
        } else if (precedes && e.size < 512) {
            s = 1;
        } else if (precedes && e.size <= 0x7FFF) {
            s = 2;
        } else if (e.size < 512 && e.offset < expected && expected - e.offset <= 0x7FFF) {
            s = 3;
        } else if (e.size < 512 && e.offset <= 0x7FFF) {
            s = 4;
        } else if (e.size < 512 && e.offset <= 0x7FFFFF) {
            s = 5;
        }
        out.push_back(static_cast<BYTE>(36 * s + 6 * digits[1] + digits[0]));
        out.insert(out.end(), fields.begin(), fields.end());
        const uint32_t size = static_cast<uint32_t>(e.size), offset = static_cast<uint32_t>(e.offset);
        switch (s) {
        case 0: out.push_back(static_cast<BYTE>(size)); break;
        case 1: out.push_back(static_cast<BYTE>(size - 256)); break;
        case 2: GpPut(out, size, 2); break;
        case 3: GpPut(out, size * 32768 + static_cast<uint32_t>(expected - e.offset), 3); break;
        case 4: GpPut(out, size * 32768 + offset, 3); break;
        case 5: GpPut(out, size * 0x800000u + offset, 4); break;
        default: GpPut(out, size, 2), GpPut(out, offset, 3); break;
        }
        if (precedes) expected = e.offset;
    }
    return out;
}
