#include "curve_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kCfIterations = 4;
constexpr double kCfUnit = 16384.0;

struct CfVec {
    double x, y;
};

CfVec CfSub(CfVec a, CfVec b) { return {a.x - b.x, a.y - b.y}; }
CfVec CfAdd(CfVec a, CfVec b) { return {a.x + b.x, a.y + b.y}; }
CfVec CfMul(CfVec a, double k) { return {a.x * k, a.y * k}; }
double CfDot(CfVec a, CfVec b) { return a.x * b.x + a.y * b.y; }
double CfDet(CfVec a, CfVec b) { return a.x * b.y - a.y * b.x; }
CfVec CfOf(POINT p) { return {double(p.x), double(p.y)}; }
LONG CfRound(double v) { return static_cast<LONG>(std::lround(v)); }

CfVec CfBezier(const CfVec (&b)[4], double t) {
    const double s = 1 - t;
    return CfAdd(CfAdd(CfMul(b[0], s * s * s), CfMul(b[1], 3 * s * s * t)),
                 CfAdd(CfMul(b[2], 3 * s * t * t), CfMul(b[3], t * t * t)));
}

CfVec CfDerivative(const CfVec (&b)[4], double t) {
    const double s = 1 - t;
    return CfAdd(CfAdd(CfMul(CfSub(b[1], b[0]), 3 * s * s), CfMul(CfSub(b[2], b[1]), 6 * s * t)),
                 CfMul(CfSub(b[3], b[2]), 3 * t * t));
}

CfVec CfUnit(CfVec v) {
    const double l = std::sqrt(CfDot(v, v));
    return l > 0 ? CfMul(v, 1 / l) : v;
}

// One cubic with the run's end tangents through its samples, or false when none is close enough.
bool CfFit(POINT from, const std::vector<PDQuadPiece>& run, int64_t tolerance, PDCubicPiece* cubic,
           std::vector<double>* params) {
    const CfVec s = CfOf(from), e = CfOf(run.back().to);
    const CfVec t1 = CfUnit(CfSub(CfOf(run.front().c), s)), t2 = CfUnit(CfSub(CfOf(run.back().c), e));
    const CfVec chord = CfSub(e, s);
    // The run must bend one way: its end tangents on opposite sides of the chord.
    const bool side1 = CfDet(t1, chord) > 0, side2 = CfDet(CfMul(t2, -1), chord) > 0;
    if (side1 == side2) return false;
    // The handles reach at most to where the tangents meet.
    const double cross = CfDet(t1, t2);
    if (cross == 0) return false;
    const double k1 = CfDet(chord, t2) / cross, k2 = CfDet(t1, chord) / -cross;
    if (k1 <= 0 || k2 <= 0) return false;

    // Samples: each piece's midpoint and the on-curve points between pieces.
    std::vector<CfVec> samples;
    POINT a = from;
    for (size_t i = 0; i < run.size(); ++i) {
        const PDQuadPiece& q = run[i];
        samples.push_back({double((int64_t(a.x) + 2 * q.c.x + q.to.x + 2) >> 2),
                           double((int64_t(a.y) + 2 * q.c.y + q.to.y + 2) >> 2)});
        if (i + 1 < run.size()) samples.push_back(CfOf(q.to));
        a = q.to;
    }
    // Parameters by progress along the chord; an axis the chord does not move along is left out.
    std::vector<double>& t = *params;
    t.clear();
    for (const CfVec& p : samples) {
        double sum = 0;
        int axes = 0;
        if (chord.x != 0) sum += (p.x - s.x) / chord.x, ++axes;
        if (chord.y != 0) sum += (p.y - s.y) / chord.y, ++axes;
        if (axes == 0) return false;
        t.push_back(sum / axes);
    }
    const double limit = double(tolerance) / kCfUnit;
    for (int iteration = 0; iteration < kCfIterations; ++iteration) {
        double c11 = 0, c12 = 0, c22 = 0, x1 = 0, x2 = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const double u = t[i], v = 1 - u;
            const CfVec a1 = CfMul(t1, 3 * v * v * u), a2 = CfMul(t2, 3 * v * u * u);
            const CfVec rest = CfSub(samples[i], CfAdd(CfMul(s, v * v * v + 3 * v * v * u), CfMul(e, 3 * v * u * u + u * u * u)));
            c11 += CfDot(a1, a1), c12 += CfDot(a1, a2), c22 += CfDot(a2, a2);
            x1 += CfDot(a1, rest), x2 += CfDot(a2, rest);
        }
        const double det = c11 * c22 - c12 * c12;
        double l1 = 0, l2 = 0;
        if (std::fabs(det) > 1e-12) {
            l1 = (x1 * c22 - x2 * c12) / det;
            l2 = (c11 * x2 - c12 * x1) / det;
        } else if (c11 > 0 && c22 > 0) {
            l1 = x1 / c11, l2 = x2 / c22;
        }
        l1 = std::fmin(std::fmax(l1, 0.0), k1);
        l2 = std::fmin(std::fmax(l2, 0.0), k2);
        const CfVec b[4] = {s, CfAdd(s, CfMul(t1, l1)), CfAdd(e, CfMul(t2, l2)), e};
        double worst = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            const CfVec d = CfSub(samples[i], CfBezier(b, t[i]));
            const double deviation = std::fmax(std::fabs(d.x), std::fabs(d.y));
            // A deviation that is not a number fails the fit.
            if (!(deviation <= worst)) worst = deviation;
        }
        if (worst <= limit) {
            *cubic = PDCubicPiece{POINT{CfRound(b[1].x), CfRound(b[1].y)}, POINT{CfRound(b[2].x), CfRound(b[2].y)},
                                  run.back().to};
            return true;
        }
        for (size_t i = 0; i < samples.size(); ++i) {
            const CfVec d1 = CfDerivative(b, t[i]);
            const double len = CfDot(d1, d1);
            if (std::fabs(d1.x) < 3 && std::fabs(d1.y) < 3) return false;
            t[i] += CfDot(CfSub(samples[i], CfBezier(b, t[i])), d1) / len;
        }
    }
    return false;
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

void PDFitQuadraticRun(POINT from, const std::vector<PDQuadPiece>& run, int64_t tolerance,
                       std::vector<PDCubicPiece>& out) {
    if (run.empty()) return;
    if (run.size() == 1) {
        out.push_back(PDExactCubic(from, run[0].c, run[0].to));
        return;
    }
    PDCubicPiece cubic{};
    std::vector<double> t;
    if (CfFit(from, run, tolerance, &cubic, &t)) {
        out.push_back(cubic);
        return;
    }
    // Split at the on-curve point whose parameter is nearest the middle (samples alternate
    // midpoints and on-curve points, so on-curve point k is sample 2k + 1).
    size_t split = 0;
    double nearest = 2;
    for (size_t k = 0; k + 1 < run.size(); ++k) {
        const double at = 2 * k + 1 < t.size() ? t[2 * k + 1] : double(k + 1) / double(run.size());
        if (std::fabs(at - 0.5) < nearest) nearest = std::fabs(at - 0.5), split = k;
    }
    const std::vector<PDQuadPiece> first(run.begin(), run.begin() + static_cast<std::ptrdiff_t>(split) + 1);
    const std::vector<PDQuadPiece> second(run.begin() + static_cast<std::ptrdiff_t>(split) + 1, run.end());
    PDFitQuadraticRun(from, first, tolerance, out);
    PDFitQuadraticRun(run[split].to, second, tolerance, out);
}

namespace {

constexpr int kCfMaxHalvings = 14;

struct CfPiece {
    CfVec c1, c2, e;  // relative to the piece's start
};

// The farther control point's signed distance from the chord, times the chord length.
double CfFlatness(const CfPiece& p) { return std::fmax(CfDet(p.c1, p.e), CfDet(p.c2, p.e)); }
double CfLength(const CfPiece& p) { return std::floor(std::sqrt(CfDot(p.e, p.e))); }

void CfHalve(const CfPiece& p, CfPiece* first, CfPiece* second) {
    const CfVec a{0, 0};
    const CfVec ab = CfMul(CfAdd(a, p.c1), 0.5), bc = CfMul(CfAdd(p.c1, p.c2), 0.5), cd = CfMul(CfAdd(p.c2, p.e), 0.5);
    const CfVec abc = CfMul(CfAdd(ab, bc), 0.5), bcd = CfMul(CfAdd(bc, cd), 0.5), mid = CfMul(CfAdd(abc, bcd), 0.5);
    *first = CfPiece{ab, abc, mid};
    *second = CfPiece{CfSub(bcd, mid), CfSub(cd, mid), CfSub(p.e, mid)};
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
    CfPiece p{CfSub(CfOf(c1), CfOf(from)), CfSub(CfOf(c2), CfOf(from)), CfSub(CfOf(to), CfOf(from))};
    // One orientation for every curve: the end in the first quadrant, the bend positive.
    if (p.e.x < 0) p.c1.x = -p.c1.x, p.c2.x = -p.c2.x, p.e.x = -p.e.x;
    if (p.e.y < 0) p.c1.y = -p.c1.y, p.c2.y = -p.c2.y, p.e.y = -p.e.y;
    if (CfDet(p.c1, p.e) + CfDet(p.c2, p.e) < 0) {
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
