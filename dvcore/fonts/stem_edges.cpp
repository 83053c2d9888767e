#include "stem_edges.h"

#include "curve_fit.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr size_t kSeMaxGroup = 10;

constexpr size_t kSeMaxEdges = 30;
constexpr size_t kSeMaxEntries = 19;
constexpr int kSeTurnMask = 0x300;
constexpr int kSeCornerJoin = 0x20, kSeCornerInflection = 0x40, kSeCornerExtremum = 0x80;
constexpr int kSeSlopeShift[4] = {1, 2, 4, 6};
// Offsets and limits are these parts of the em (in 1/65536).
constexpr int kSeMinStemPart = 655, kSeMinOffsetPart = 131, kSeMaxOffsetPart = 655, kSeBaselinePart = 350;

// Near-horizontal (1) or near-vertical (2) with how far it leans: 0 exactly along the axis,
// 1 within 1/16, 2 within 1/8, 3 within 1/4.
struct SeDir {
    int kind = 0;
    int sub = 0;
};

SeDir SeDirection(POINT d) {
    if (d.x == 0 && d.y == 0) return {};
    if (d.x == 0) return {2, 0};
    if (d.y == 0) return {1, 0};
    const int64_t ax = std::llabs(d.x), ay = std::llabs(d.y);
    auto lean = [](int64_t minor, int64_t major) { return minor * 16 <= major ? 1 : minor * 8 <= major ? 2 : 3; };
    if (ay >= 4 * ax) return {2, lean(ax, ay)};
    if (ax >= 4 * ay) return {1, lean(ay, ax)};
    return {};
}

int64_t SeDet(POINT p, POINT q) { return int64_t(p.x) * q.y - int64_t(p.y) * q.x; }

struct SePoint {
    POINT p{};
    bool off = false;
    int corner = 0;
    // Set on corners: the segments in and out (in outline order) and their directions.
    POINT in{}, out{};
    SeDir inDir, outDir;
};

// The contours of a shape as cyclic point lists, each point classed as a corner or not.
std::vector<std::vector<SePoint>> SeContours(const PDGlyphShape& s) {
    std::vector<std::vector<SePoint>> all;
    for (size_t i = 0; i < s.ops.size(); ++i) {
        const BYTE op = s.ops[i];
        if (op == 'M' || op == 'm') all.emplace_back();
        if (all.empty()) continue;
        SePoint g;
        g.p = s.points[i];
        g.off = op == 'C' || (op == 'c' && i + 1 < s.ops.size() && s.ops[i + 1] == 'c');
        std::vector<SePoint>& c = all.back();
        if (!g.off && !c.empty() && !c.back().off && c.back().p.x == g.p.x && c.back().p.y == g.p.y) continue;
        c.push_back(g);
    }
    for (std::vector<SePoint>& c : all) {
        if (c.size() > 1 && !c.back().off && c.back().p.x == c.front().p.x && c.back().p.y == c.front().p.y) c.pop_back();
        if (s.reversed) std::reverse(c.begin(), c.end());
        const size_t n = c.size();
        // The curves' bends: the sign of the turn from the first control leg to the last.
        auto bend = [&c, n](size_t endAt) {
            const POINT e = c[endAt].p, c2 = c[(endAt + n - 1) % n].p, c1 = c[(endAt + n - 2) % n].p, st = c[(endAt + n - 3) % n].p;
            return SeDet(POINT{c1.x - st.x, c1.y - st.y}, POINT{e.x - c2.x, e.y - c2.y}) > 0;
        };
        for (size_t k = 0; k < n && n >= 3; ++k) {
            SePoint& q = c[k];
            if (q.off) continue;
            const SePoint& prev = c[(k + n - 1) % n];
            const SePoint& next = c[(k + 1) % n];
            const POINT in{q.p.x - prev.p.x, q.p.y - prev.p.y}, out{next.p.x - q.p.x, next.p.y - q.p.y};
            if ((in.x == 0 && in.y == 0) || (out.x == 0 && out.y == 0)) continue;
            int corner = PDTurnClass(in, out);
            // A turn back in x or y, or a segment along an axis, marks an extremum.
            const bool keeps = in.x && out.x && (in.x > 0) == (out.x > 0) && in.y && out.y && (in.y > 0) == (out.y > 0);
            if (corner == 0) {
                if (prev.off && next.off) {
                    // Curves bending different ways meet at an inflection.
                    corner = bend(k) != bend((k + 3) % n) ? kSeCornerInflection : keeps ? 0 : kSeCornerExtremum;
                } else if (prev.off != next.off) {
                    corner = (prev.off ? PDShortAndParallel(out, in) : PDShortAndParallel(in, out)) ? 0 : kSeCornerJoin;
                } else if (SeDet(in, out) != 0) {
                    corner = keeps ? 0 : kSeCornerExtremum;
                }
            }
            if (corner == 0) continue;
            q.corner = corner;
            q.in = in, q.out = out;
            q.inDir = SeDirection(in), q.outDir = SeDirection(out);
        }
    }
    return all;
}

struct SeEdge {
    LONG pos = 0, start = 0, end = 0, anchor = 0;
    int id = 0;
    bool ink = false, extremum = false, used = false, onStem = false;
    LONG Lo() const { return std::min(start, end); }
    LONG Hi() const { return std::max(start, end); }
};

void SeEmitEdge(std::vector<SeEdge>& list, const SeEdge& e) {
    if (e.start == e.end) return;
    if (list.size() == kSeMaxEdges) {
        auto extent = [](const SeEdge& x) { return std::labs(x.end - x.start); };
        auto shortest = std::min_element(list.begin(), list.end(), [&](const SeEdge& a, const SeEdge& b) { return extent(a) < extent(b); });
        if (extent(e) < extent(*shortest)) return;
        list.erase(shortest);
    }
    list.insert(std::upper_bound(list.begin(), list.end(), e, [](const SeEdge& a, const SeEdge& b) { return a.pos < b.pos; }), e);
}

// The edges of one contour along one axis (yList: near-horizontal runs, placed by their y),
// walked against the outline's order between the points where the contour turns or runs
// across the axis.
std::vector<SeEdge> SeEdgeList(const std::vector<SePoint>& c, bool yList, bool reversed, int* counter) {
    std::vector<SeEdge> list;
    const int kind = yList ? 1 : 2, across = yList ? 2 : 1;
    auto pos = [yList](const SePoint& q) { return yList ? q.p.y : q.p.x; };
    auto al = [yList](const SePoint& q) { return yList ? q.p.x : q.p.y; };
    auto boundary = [across](const SePoint& q) {
        return (q.corner & kSeTurnMask) != 0 || q.inDir.kind == across || q.outDir.kind == across;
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
    SeEdge e;
    // Written contours keep their ink on the left (on the right in a reversed outline's own
    // order): ink lies above a rightward edge, left of a downward one.
    auto at = [&](const SePoint& q, const SeDir& d, POINT travel) {
        if (d.kind != kind) return;
        const int s = kSeSlopeShift[d.sub];
        const LONG a = al(q);
        if (open && e.pos == pos(q)) {
            e.end = a;
            return;
        }
        LONG from = reference;
        if (open) {
            e.end += (a - e.end) >> openShift;
            SeEmitEdge(list, e);
            from = e.end;
        }
        e = SeEdge();
        e.pos = pos(q);
        e.start = a - ((a - from) >> s);
        e.end = a;
        e.anchor = a;
        e.id = *counter;
        e.extremum = q.corner == kSeCornerExtremum;
        e.ink = (yList ? travel.x > 0 : travel.y < 0) != reversed;
        reference = e.start;
        openShift = s;
        open = true;
    };
    size_t k = first;
    at(c[k], c[k].inDir, c[k].in);
    for (;;) {
        const size_t next = (k + n - 1) % n;
        const SePoint& q = c[next];
        at(q, q.outDir, q.out);
        if (boundary(q) && open) {
            ++*counter;
            e.end = (e.end + al(q)) >> 1;
            SeEmitEdge(list, e);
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
void SeShapeEdges(const PDGlyphShape& shape, std::vector<SeEdge>* xs, std::vector<SeEdge>* ys) {
    int counter = 0;
    for (const std::vector<SePoint>& c : SeContours(shape)) {
        for (const SeEdge& e : SeEdgeList(c, true, shape.reversed, &counter)) ys->push_back(e);
        for (const SeEdge& e : SeEdgeList(c, false, shape.reversed, &counter)) xs->push_back(e);
    }
}

struct SeLimits {
    LONG minStem, minOffset, maxOffset, baseline;
};

struct SeAxis {
    std::vector<LONG> control, secondary;
    std::vector<PDGlyphShape::Offsets> controlOffsets, secondaryOffsets;
};

void SeEnter(SeAxis& t, LONG lo, PDGlyphShape::Offsets loOffsets, LONG hi, PDGlyphShape::Offsets hiOffsets) {
    const size_t total = t.control.size() + t.secondary.size();
    if (!t.control.empty() && t.control.back() >= lo) {
        // Out of order: kept beside the controlled pairs.
        if (total > kSeMaxEntries - 1) {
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
    if (total < kSeMaxEntries && t.control.size() < kSeMaxEntries) {
        t.control.push_back(lo), t.control.push_back(hi);
        t.controlOffsets.push_back(loOffsets), t.controlOffsets.push_back(hiOffsets);
    }
}

// After the ninth edge of a run every further one takes the tenth place.
void SeAddToGroup(std::vector<SeEdge*>& group, SeEdge* e) {
    if (group.size() == kSeMaxGroup) group.pop_back();
    group.push_back(e);
}

std::vector<LONG> SePositions(const std::vector<SeEdge*>& group) {
    std::vector<LONG> out;
    for (const SeEdge* e : group) {
        if (std::find(out.begin(), out.end(), e->pos) == out.end()) out.push_back(e->pos);
    }
    return out;
}

struct SeStem {
    LONG b = 0, d = 0;
    int64_t score = 0;
};

// How many position pairs scored as stems; the best one (the first of equals) in *best.
int SeScore(const std::vector<SeEdge*>& ink, const std::vector<SeEdge*>& other, LONG minStem, SeStem* best) {
    int scored = 0;
    *best = SeStem();
    for (LONG b : SePositions(ink)) {
        for (LONG d : SePositions(other)) {
            if (d - b < minStem) continue;
            int64_t score = 0;
            for (const SeEdge* h : ink) {
                if (h->pos != b || h->used) continue;
                for (const SeEdge* l : other) {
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
                if (score > best->score) *best = SeStem{b, d, score};
            }
        }
    }
    return scored;
}

// How far the edges opened together with those at p reach below and above it, within
// [minOffset, limit]; they take part in no later stem.
PDGlyphShape::Offsets SeOffsets(std::vector<SeEdge*>& group, LONG p, LONG limit, const SeLimits& lim, bool unusedOnly,
                                bool markOnStem) {
    std::vector<int> ids;
    for (const SeEdge* e : group) {
        if (e->pos == p && (!unusedOnly || !e->used)) ids.push_back(e->id);
    }
    PDGlyphShape::Offsets o;
    const LONG most = std::min<LONG>(limit, 255);
    for (SeEdge* e : group) {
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
bool SeFlatEdge(const std::vector<SeEdge*>& ordered, LONG* at) {
    std::vector<SeEdge*> run;
    for (SeEdge* e : ordered) {
        if (e->onStem) break;
        run.push_back(e);
    }
    if (run.empty()) return false;
    const LONG first = run.front()->pos;
    int64_t best = 0;
    bool found = false;
    for (LONG q : SePositions(run)) {
        int64_t score = 0;
        for (const SeEdge* e : run) {
            if (e->pos == q) score += int64_t(e->Hi()) - e->Lo() - std::labs(q - first);
        }
        if (!found || score > best) best = score, *at = q, found = true;
    }
    return true;
}

SeAxis SeControlAxis(std::vector<SeEdge> edges, const SeLimits& lim, bool flat) {
    std::stable_sort(edges.begin(), edges.end(), [](const SeEdge& a, const SeEdge& b) { return a.pos < b.pos; });
    SeAxis t;
    size_t i = 0;
    while (i < edges.size() && !edges[i].ink) ++i;
    std::vector<SeEdge*> ink, other;
    bool firstRound = true;
    while (i < edges.size()) {
        for (; i < edges.size() && edges[i].ink; ++i) SeAddToGroup(ink, &edges[i]);
        other.clear();
        for (; i < edges.size() && !edges[i].ink; ++i) SeAddToGroup(other, &edges[i]);
        struct Entered {
            LONG b, d;
            PDGlyphShape::Offsets ob, od;
        };
        std::vector<Entered> stems;
        SeStem s;
        const int scored = SeScore(ink, other, lim.minStem, &s);
        for (int round = 0; round < 2 && s.score > 0; ++round) {
            const LONG half = std::min<LONG>(lim.maxOffset, (s.d - s.b) / 2);
            const PDGlyphShape::Offsets ob = SeOffsets(ink, s.b, half, lim, false, round == 0);
            const PDGlyphShape::Offsets od = SeOffsets(other, s.d, half, lim, false, round == 0);
            stems.push_back(Entered{s.b, s.d, ob, od});
            if (scored < 2) break;
            SeScore(ink, other, lim.minStem, &s);
        }
        LONG at = 0;
        if (firstRound && flat && SeFlatEdge(ink, &at) && at <= lim.baseline) {
            const PDGlyphShape::Offsets o = SeOffsets(ink, at, lim.maxOffset, lim, true, false);
            SeEnter(t, at, o, at, o);
        }
        std::sort(stems.begin(), stems.end(), [](const Entered& a, const Entered& b) { return a.b < b.b; });
        for (const Entered& e : stems) SeEnter(t, e.b, e.ob, e.d, e.od);
        firstRound = false;
        // Unpaired ink edges wait for the next run of other edges.
        if (scored) ink.clear();
    }
    LONG at = 0;
    std::vector<SeEdge*> fromTop(other.rbegin(), other.rend());
    if (flat && SeFlatEdge(fromTop, &at) && at > 0) {
        const PDGlyphShape::Offsets o = SeOffsets(other, at, lim.maxOffset, lim, true, false);
        SeEnter(t, at, o, at, o);
    }
    return t;
}

}  // namespace

void PDChooseControlled(PDGlyphShape& shape, int outlineRes, bool flatEdges) {
    auto part = [outlineRes](int fraction) { return static_cast<LONG>((int64_t(outlineRes) * fraction + 0x8000) >> 16); };
    const SeLimits lim{std::max<LONG>(1, part(kSeMinStemPart)), part(kSeMinOffsetPart), part(kSeMaxOffsetPart),
                       part(kSeBaselinePart)};
    shape.xControl.clear(), shape.yControl.clear(), shape.xSecondary.clear(), shape.ySecondary.clear();
    shape.xOffsets.clear(), shape.yOffsets.clear();
    // Far beyond any em the edge arithmetic would overflow; such a shape gets no hints.
    constexpr LONG kMostCoordinate = 1 << 27;
    for (const POINT& p : shape.points) {
        if (std::labs(p.x) > kMostCoordinate || std::labs(p.y) > kMostCoordinate) return;
    }
    std::vector<SeEdge> xs, ys;
    SeShapeEdges(shape, &xs, &ys);
    for (int axis = 0; axis < 2; ++axis) {
        SeAxis t = SeControlAxis(axis == 0 ? ys : xs, lim, axis == 0 && flatEdges);
        std::vector<PDGlyphShape::Offsets> offsets(t.controlOffsets);
        offsets.insert(offsets.end(), t.secondaryOffsets.begin(), t.secondaryOffsets.end());
        (axis == 0 ? shape.yControl : shape.xControl) = std::move(t.control);
        (axis == 0 ? shape.ySecondary : shape.xSecondary) = std::move(t.secondary);
        (axis == 0 ? shape.yOffsets : shape.xOffsets) = std::move(offsets);
    }
}

std::vector<PDStemEdge> PDShapeEdges(const PDGlyphShape& shape, bool yList) {
    std::vector<SeEdge> xs, ys;
    SeShapeEdges(shape, &xs, &ys);
    std::vector<PDStemEdge> out;
    for (const SeEdge& e : yList ? ys : xs) out.push_back(PDStemEdge{e.pos, e.start, e.end, e.anchor, e.id, e.ink, e.extremum});
    return out;
}

