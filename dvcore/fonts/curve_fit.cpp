#include "curve_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The fit works in 1/16384 outline unit with parameters and unit vectors in 2.14.
constexpr int kCfShift = 14;
constexpr int64_t kCfOne = int64_t(1) << kCfShift;
// Products with 2.14 values round by this, a little under a half.
constexpr int64_t kCfRound = 8096;
constexpr int kCfIterations = 4;

struct CfVec {
    int64_t x, y;
};

CfVec CfSub(CfVec a, CfVec b) { return {a.x - b.x, a.y - b.y}; }
CfVec CfAdd(CfVec a, CfVec b) { return {a.x + b.x, a.y + b.y}; }
int64_t CfMul(int64_t a, int64_t b) { return (a * b + kCfRound) >> kCfShift; }
CfVec CfScale(CfVec v, int64_t k) { return {CfMul(v.x, k), CfMul(v.y, k)}; }
CfVec CfFine(POINT p) { return {int64_t(p.x) * kCfOne, int64_t(p.y) * kCfOne}; }
POINT CfCoarse(CfVec v) {
    return POINT{static_cast<LONG>((v.x + kCfOne / 2) >> kCfShift), static_cast<LONG>((v.y + kCfOne / 2) >> kCfShift)};
}
int64_t CfDet(POINT a, POINT b) { return int64_t(a.x) * b.y - int64_t(a.y) * b.x; }
POINT CfDelta(POINT from, POINT to) { return POINT{to.x - from.x, to.y - from.y}; }
bool CfSame(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

int64_t CfIsqrt(int64_t v) {
    if (v <= 0) return 0;
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (r > 0 && r * r > v) --r;
    while ((r + 1) * (r + 1) <= v) ++r;
    return r;
}

// A direction as a 2.14 unit vector; exact along an axis.
CfVec CfUnit(POINT d) {
    if (d.x == 0) return {0, d.y > 0 ? kCfOne : -kCfOne};
    if (d.y == 0) return {d.x > 0 ? kCfOne : -kCfOne, 0};
    const int64_t length = CfIsqrt(int64_t(d.x) * d.x + int64_t(d.y) * d.y);
    return {int64_t(d.x) * kCfOne / length, int64_t(d.y) * kCfOne / length};
}

// Bernstein weights of t in 2.14.
void CfWeights(int64_t t, int64_t (&b)[4]) {
    const int64_t s = kCfOne - t;
    b[0] = CfMul(CfMul(s, s), s);
    b[1] = 3 * CfMul(CfMul(s, s), t);
    b[2] = 3 * CfMul(CfMul(s, t), t);
    b[3] = CfMul(CfMul(t, t), t);
}

CfVec CfBezier(const CfVec (&p)[4], int64_t t) {
    int64_t b[4];
    CfWeights(t, b);
    CfVec r{0, 0};
    for (int i = 0; i < 4; ++i) r = CfAdd(r, CfScale(p[i], b[i]));
    return r;
}

// A sample stands for a stretch of the run; on-curve samples name their point for splits.
struct CfSample {
    CfVec at;
    size_t point;  // SIZE_MAX for a sample on a curve
};

std::vector<CfSample> CfSamples(const std::vector<PDRunPoint>& run, size_t a, size_t b) {
    std::vector<CfSample> out;
    for (size_t i = a + 1; i < b; ++i) {
        const PDRunPoint& q = run[i];
        if (!q.off) {
            out.push_back({CfFine(q.p), i});
            continue;
        }
        if (i + 1 < b && run[i + 1].off) {
            // Two controls: the cubic's points at 1/3 and 2/3.
            static constexpr int64_t kThirds[2][4] = {{19418, 29127, 14564, 2427}, {2427, 14564, 29127, 19418}};
            const POINT p[4] = {run[i - 1].p, q.p, run[i + 1].p, run[i + 2].p};
            for (const auto& w : kThirds) {
                int64_t x = 0, y = 0;
                for (int k = 0; k < 4; ++k) x += w[k] * p[k].x, y += w[k] * p[k].y;
                out.push_back({{(x * kCfOne + 0x8000) >> 16, (y * kCfOne + 0x8000) >> 16}, SIZE_MAX});
            }
            ++i;
            continue;
        }
        // One control: the quadratic's midpoint.
        const POINT s = run[i - 1].p, e = run[i + 1].p;
        out.push_back({{((int64_t(s.x) + 2 * q.p.x + e.x + 2) >> 2) * kCfOne, ((int64_t(s.y) + 2 * q.p.y + e.y + 2) >> 2) * kCfOne},
                       SIZE_MAX});
    }
    return out;
}

// Progress along the chord in 2.14, the mean of x and y progress; an axis the chord does not
// move along is left out. False when the chord has no length.
bool CfChordParams(POINT s, POINT e, const std::vector<CfSample>& samples, std::vector<int64_t>* params) {
    const int64_t cx = e.x - s.x, cy = e.y - s.y;
    params->clear();
    if (cx == 0 && cy == 0) return false;
    const CfVec origin = CfFine(s);
    for (const CfSample& k : samples) {
        const int64_t dx = (k.at.x - origin.x) >> kCfShift, dy = (k.at.y - origin.y) >> kCfShift;
        int64_t t = 0;
        if (cx != 0 && cy != 0) {
            t = ((dy * 65536 / cy) + (dx * 65536 / cx) + 4) >> 3;
        } else if (cx != 0) {
            t = ((dx * 65536 / cx) + 2) >> 2;
        } else {
            t = ((dy * 65536 / cy) + 2) >> 2;
        }
        params->push_back(std::clamp<int64_t>(t, 0, kCfOne));
    }
    return true;
}

// Where the start tangent and the backward end tangent meet, as distances along each in
// 1/16384 unit; false when they are parallel or meet behind either end.
bool CfMeet(POINT s, POINT e, POINT t0, POINT t1, double* along0, double* along1, POINT* at) {
    const double ax = t0.x, ay = t0.y, bx = -t1.x, by = -t1.y;
    const double cx = double(e.x) - s.x, cy = double(e.y) - s.y;
    // s + u * t0 = e + v * (-t1)
    const double d = ax * -by - ay * -bx;
    if (d == 0) return false;
    const double u = (cx * -by - cy * -bx) / d, v = (ax * cy - ay * cx) / d;
    if (!(u > 0) || !(v > 0)) return false;
    const double l0 = std::sqrt(ax * ax + ay * ay), l1 = std::sqrt(bx * bx + by * by);
    *along0 = u * l0 * double(kCfOne);
    *along1 = v * l1 * double(kCfOne);
    *at = POINT{static_cast<LONG>(std::lround(s.x + u * ax)), static_cast<LONG>(std::lround(s.y + u * ay))};
    return true;
}

// One cubic with the run's end tangents through its samples within the tolerance. The
// parameters the fit ends with are left in params (by sample).
bool CfFit(POINT s, POINT e, POINT t0, POINT t1, double limit0, double limit1, const std::vector<CfSample>& samples,
           int64_t tolerance, std::vector<int64_t>* params, PDCubicPiece* cubic) {
    std::vector<int64_t>& t = *params;
    const CfVec p0 = CfFine(s), p3 = CfFine(e);
    const CfVec h0 = CfUnit(t0), h1 = CfUnit(POINT{-t1.x, -t1.y});
    const int64_t max0 = static_cast<int64_t>(std::min(limit0, 1e15)), max1 = static_cast<int64_t>(std::min(limit1, 1e15));
    const bool perpendicular = h0.x * h1.x + h0.y * h1.y == 0;
    for (int iteration = 0; iteration < kCfIterations; ++iteration) {
        int64_t c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            int64_t b[4];
            CfWeights(t[i], b);
            const CfVec a1 = CfScale(h0, b[1]), a2 = CfScale(h1, b[2]);
            const CfVec rest = CfSub(samples[i].at, CfAdd(CfScale(p0, b[0] + b[1]), CfScale(p3, b[2] + b[3])));
            c11 += CfMul(a1.x, a1.x) + CfMul(a1.y, a1.y);
            c12 += CfMul(a1.x, a2.x) + CfMul(a1.y, a2.y);
            c22 += CfMul(a2.x, a2.x) + CfMul(a2.y, a2.y);
            x1 += CfMul(a1.x, rest.x) + CfMul(a1.y, rest.y);
            x2 += CfMul(a2.x, rest.x) + CfMul(a2.y, rest.y);
        }
        __int128 l1 = 0, l2 = 0;
        if (perpendicular) {
            // Each handle alone against the samples.
            if (c11 > 0) l1 = __int128(x1) * kCfOne / c11;
            if (c22 > 0) l2 = __int128(x2) * kCfOne / c22;
        } else {
            const __int128 det = __int128(c11) * c22 - __int128(c12) * c12;
            if (det <= 0) return false;
            l1 = (__int128(x1) * c22 - __int128(x2) * c12) * kCfOne / det;
            l2 = (__int128(c11) * x2 - __int128(c12) * x1) * kCfOne / det;
        }
        // Handles reach at most to where the tangents meet.
        const int64_t len1 = static_cast<int64_t>(std::clamp<__int128>(l1, 0, max0));
        const int64_t len2 = static_cast<int64_t>(std::clamp<__int128>(l2, 0, max1));
        const CfVec p[4] = {p0, CfAdd(p0, CfScale(h0, len1)), CfAdd(p3, CfScale(h1, len2)), p3};
        int64_t worst = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const CfVec d = CfSub(samples[i].at, CfBezier(p, t[i]));
            worst = std::max<int64_t>({worst, std::llabs(d.x), std::llabs(d.y)});
        }
        if (worst <= tolerance) {
            *cubic = PDCubicPiece{CfCoarse(p[1]), CfCoarse(p[2]), e};
            return true;
        }
        // One Newton step per parameter towards the nearest point of the curve.
        for (size_t i = 0; i < samples.size(); ++i) {
            const int64_t u = t[i], v = kCfOne - u;
            const CfVec d = CfAdd(CfAdd(CfScale(CfSub(p[1], p[0]), CfMul(v, v)), CfScale(CfSub(p[2], p[1]), 2 * CfMul(v, u))),
                                  CfScale(CfSub(p[3], p[2]), CfMul(u, u)));
            if (d.x / kCfOne == 0 && d.y / kCfOne == 0) return false;
            const CfVec r = CfSub(samples[i].at, CfBezier(p, u));
            const __int128 num = __int128(r.x) * d.x + __int128(r.y) * d.y;
            const __int128 den = 3 * (__int128(d.x) * d.x + __int128(d.y) * d.y);
            t[i] = std::clamp<int64_t>(u + static_cast<int64_t>(num * kCfOne / den), 0, kCfOne);
        }
    }
    return false;
}

void CfEmitLine(POINT to, std::vector<PDCubicPiece>& out) {
    PDCubicPiece line{to, to, to};
    line.line = true;
    out.push_back(line);
}

// The run's own pieces: lines as lines, quadratics raised exactly.
void CfEmitAsDrawn(const std::vector<PDRunPoint>& run, size_t a, size_t b, std::vector<PDCubicPiece>& out) {
    for (size_t i = a + 1; i <= b; ++i) {
        if (!run[i].off) {
            CfEmitLine(run[i].p, out);
        } else if (i + 2 <= b && run[i + 1].off) {
            out.push_back(PDCubicPiece{run[i].p, run[i + 1].p, run[i + 2].p});
            i += 2;
        } else if (i + 1 <= b) {
            out.push_back(PDExactCubic(run[i - 1].p, run[i].p, run[i + 1].p));
            ++i;
        }
    }
}

void CfConvert(const std::vector<PDRunPoint>& run, size_t a, size_t b, POINT t0, POINT t1, int64_t tolerance,
               std::vector<PDCubicPiece>& out);

// Splits at the interior on-curve point whose parameter is nearest one half; false when there
// is none.
bool CfSplit(const std::vector<PDRunPoint>& run, size_t a, size_t b, POINT t0, POINT t1, const std::vector<CfSample>& samples,
             const std::vector<int64_t>& params, int64_t tolerance, std::vector<PDCubicPiece>& out) {
    size_t at = SIZE_MAX, count = 0;
    int64_t nearest = INT64_MAX;
    for (size_t k = 0; k < samples.size(); ++k) {
        if (samples[k].point == SIZE_MAX) continue;
        ++count;
        // Without parameters (a run that ends where it starts) the middle one by count.
        const int64_t distance = params.empty() ? 0 : std::llabs(params[k] - kCfOne / 2);
        if (distance < nearest) nearest = distance, at = samples[k].point;
    }
    if (at == SIZE_MAX) return false;
    if (params.empty()) {
        size_t seen = 0;
        for (const CfSample& k : samples) {
            if (k.point != SIZE_MAX && seen++ == (count - 1) / 2) at = k.point;
        }
    }
    size_t before = at, after = at;
    while (before > a && CfSame(run[before].p, run[at].p)) --before;
    while (after < b && CfSame(run[after].p, run[at].p)) ++after;
    CfConvert(run, a, at, t0, CfDelta(run[before].p, run[at].p), tolerance, out);
    CfConvert(run, at, b, CfDelta(run[at].p, run[after].p), t1, tolerance, out);
    return true;
}

void CfConvert(const std::vector<PDRunPoint>& run, size_t a, size_t b, POINT t0, POINT t1, int64_t tolerance,
               std::vector<PDCubicPiece>& out) {
    if (b <= a) return;
    const size_t n = b - a + 1;
    if (n == 2) {
        CfEmitLine(run[b].p, out);
        return;
    }
    const POINT s = run[a].p, e = run[b].p, chord = CfDelta(s, e);
    const std::vector<CfSample> samples = CfSamples(run, a, b);
    std::vector<int64_t> params;
    const bool measured = CfChordParams(s, e, samples, &params);
    if (!measured) params.clear();
    // The run bends one way when its end tangents lie on opposite sides of the chord.
    if ((CfDet(t0, chord) > 0) != (CfDet(t1, chord) > 0)) {
        if (n == 3 || (n == 4 && run[a + 1].off && run[a + 2].off)) {
            CfEmitAsDrawn(run, a, b, out);
            return;
        }
        double limit0 = 0, limit1 = 0;
        POINT meet{};
        PDCubicPiece cubic{};
        if (measured && CfMeet(s, e, t0, t1, &limit0, &limit1, &meet) && !CfSame(meet, s) && !CfSame(meet, e) &&
            CfFit(s, e, t0, t1, limit0, limit1, samples, tolerance, &params, &cubic)) {
            out.push_back(cubic);
            return;
        }
    }
    // A run that does not fit (or bends both ways) is split; one that cannot be keeps its pieces.
    if (!CfSplit(run, a, b, t0, t1, samples, params, tolerance, out)) {
        CfEmitAsDrawn(run, a, b, out);
    }
}

}  // namespace

PDCubicPiece PDExactCubic(POINT from, POINT c, POINT to) {
    // In 16.16: a truncating third, then rounded.
    auto third = [](int64_t v) { return static_cast<LONG>((v * 65536 / 3 + 0x8000) >> 16); };
    return PDCubicPiece{POINT{third(int64_t(from.x) + 2 * c.x), third(int64_t(from.y) + 2 * c.y)},
                        POINT{third(int64_t(to.x) + 2 * c.x), third(int64_t(to.y) + 2 * c.y)}, to};
}

bool PDSmoothJoint(POINT before, POINT p, POINT after) {
    const int64_t ux = p.x - before.x, uy = p.y - before.y, ox = after.x - p.x, oy = after.y - p.y;
    // A turn in either axis, or a segment along an axis, keeps a point where it is.
    if (ux == 0 || uy == 0 || ox == 0 || oy == 0 || (ux > 0) != (ox > 0) || (uy > 0) != (oy > 0)) return false;
    // Midpoints rounded to whole units leave the three points a little off one line.
    const double det = double(ux) * oy - double(uy) * ox;
    return det * det * 256 <= double(ux * ux + uy * uy) * double(ox * ox + oy * oy);
}

int PDTurnClass(POINT in, POINT out) {
    // Each delta widened to its two neighbouring directions, a unit either way.
    auto neighbours = [](POINT d, POINT* ccw, POINT* cw) {
        const LONG a = d.x, b = d.y;
        if (a > 0 && b > 0) *ccw = {a - 1, b + 1}, *cw = {a + 1, b - 1};
        else if (a > 0 && b == 0) *ccw = {a - 1, 1}, *cw = {a - 1, -1};
        else if (a > 0) *ccw = {a + 1, b + 1}, *cw = {a - 1, b - 1};
        else if (a == 0 && b > 0) *ccw = {-1, b - 1}, *cw = {1, b - 1};
        else if (a == 0) *ccw = {1, b + 1}, *cw = {-1, b + 1};
        else if (b > 0) *ccw = {a - 1, b - 1}, *cw = {a + 1, b + 1};
        else if (b == 0) *ccw = {a + 1, -1}, *cw = {a + 1, 1};
        else *ccw = {a + 1, b - 1}, *cw = {a - 1, b + 1};
    };
    POINT o1, o2, i1, i2;
    neighbours(out, &o1, &o2);
    neighbours(in, &i1, &i2);
    const int64_t t = CfDet(o1, i1), u = CfDet(o2, i1), v = CfDet(o1, i2), w = CfDet(o2, i2);
    if (t > 0 && u > 0 && v > 0 && w > 0) return 0x100;
    if (t < 0 && u >= 0) return 0;
    if (t < 0 && v < 0 && w < 0) return 0x200;
    if (u < 0 && v > 0) return 0x300;
    return 0;
}

bool PDShortAndParallel(POINT shortDelta, POINT other) {
    auto within = [](int64_t s, int64_t o) { return s == 0 || ((s > 0) == (o > 0) && std::llabs(s) < std::llabs(o >> 2)); };
    return within(shortDelta.x, other.x) && within(shortDelta.y, other.y) && CfDet(shortDelta, other) == 0;
}

void PDConvertRun(const std::vector<PDRunPoint>& run, int64_t tolerance, std::vector<PDCubicPiece>& out) {
    if (run.size() < 2) return;
    const size_t last = run.size() - 1;
    CfConvert(run, 0, last, CfDelta(run[0].p, run[1].p), CfDelta(run[last - 1].p, run[last].p), tolerance, out);
}

void PDFitQuadraticRun(POINT from, const std::vector<PDQuadPiece>& run, int64_t tolerance,
                       std::vector<PDCubicPiece>& out) {
    std::vector<PDRunPoint> points{{from, false}};
    for (const PDQuadPiece& q : run) {
        points.push_back({q.c, true});
        points.push_back({q.to, false});
    }
    PDConvertRun(points, tolerance, out);
}

namespace {

// The depth estimate keeps its halves in floating point.
struct CdVec {
    double x, y;
};

CdVec CdSub(CdVec a, CdVec b) { return {a.x - b.x, a.y - b.y}; }
CdVec CdAdd(CdVec a, CdVec b) { return {a.x + b.x, a.y + b.y}; }
CdVec CdMul(CdVec a, double k) { return {a.x * k, a.y * k}; }
double CdDot(CdVec a, CdVec b) { return a.x * b.x + a.y * b.y; }
double CdDet(CdVec a, CdVec b) { return a.x * b.y - a.y * b.x; }
CdVec CdOf(POINT p) { return {double(p.x), double(p.y)}; }

constexpr int kCfMaxHalvings = 14;

struct CfPiece {
    CdVec c1, c2, e;  // relative to the piece's start
};

// The farther control point's signed distance from the chord, times the chord length.
double CfFlatness(const CfPiece& p) { return std::fmax(CdDet(p.c1, p.e), CdDet(p.c2, p.e)); }
double CfLength(const CfPiece& p) { return std::floor(std::sqrt(CdDot(p.e, p.e))); }

void CfHalve(const CfPiece& p, CfPiece* first, CfPiece* second) {
    const CdVec a{0, 0};
    const CdVec ab = CdMul(CdAdd(a, p.c1), 0.5), bc = CdMul(CdAdd(p.c1, p.c2), 0.5), cd = CdMul(CdAdd(p.c2, p.e), 0.5);
    const CdVec abc = CdMul(CdAdd(ab, bc), 0.5), bcd = CdMul(CdAdd(bc, cd), 0.5), mid = CdMul(CdAdd(abc, bcd), 0.5);
    *first = CfPiece{ab, abc, mid};
    *second = CfPiece{CdSub(bcd, mid), CdSub(cd, mid), CdSub(p.e, mid)};
}

// Halvings until the kept piece lies within a unit of its chord, plus one when it still
// bends more than half a unit. keep: 0 the half that bends more, 1 always the first, 2 always
// the second; sides: which halves were kept.
int CfEstimate(CfPiece p, int keep, int* halvings, int* sides) {
    int k = 0;
    *sides = 0;
    while (k < kCfMaxHalvings && CfFlatness(p) > CfLength(p)) {
        CfPiece a, b;
        CfHalve(p, &a, &b);
        bool second = keep == 2;
        if (keep == 0) {
            const double la = std::fmax(CfLength(a), 1), lb = std::fmax(CfLength(b), 1);
            second = std::floor(2 * CfFlatness(b) / lb) >= std::floor(2 * CfFlatness(a) / la);
        }
        p = second ? b : a;
        *sides |= second ? 2 : 1;
        ++k;
    }
    *halvings = k;
    return k + (2 * CfFlatness(p) > CfLength(p) ? 1 : 0);
}

}  // namespace

int PDCurveDepth(POINT from, POINT c1, POINT c2, POINT to) {
    CfPiece p{CdSub(CdOf(c1), CdOf(from)), CdSub(CdOf(c2), CdOf(from)), CdSub(CdOf(to), CdOf(from))};
    // One orientation for every curve: the end in the first quadrant, the bend positive.
    if (p.e.x < 0) p.c1.x = -p.c1.x, p.c2.x = -p.c2.x, p.e.x = -p.e.x;
    if (p.e.y < 0) p.c1.y = -p.c1.y, p.c2.y = -p.c2.y, p.e.y = -p.e.y;
    if (CdDet(p.c1, p.e) + CdDet(p.c2, p.e) < 0) {
        std::swap(p.c1.x, p.c1.y), std::swap(p.c2.x, p.c2.y), std::swap(p.e.x, p.e.y);
    }
    const double m = CfFlatness(p);
    if (p.e.x + p.e.y >= m && CfLength(p) >= m) {
        return 2 * m > CfLength(p) ? 1 : 0;
    }
    int k = 0, sides = 0, unused = 0, ignored = 0;
    int depth = CfEstimate(p, 0, &k, &sides);
    if (k >= 2 && sides != 3) {
        depth = std::max(depth, CfEstimate(p, sides == 1 ? 2 : 1, &unused, &ignored));
    }
    return std::min(depth, 15);
}
