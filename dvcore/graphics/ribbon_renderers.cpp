// Up and down ribbons, straight and curved.
#include "ribbon_renderers.h"

#include <cstdlib>
#include <limits>

#include "auto_shape_adjustments.h"
#include "banner_faces.h"
#include "bezier_flattening.h"
#include "geometry_rounding.h"
#include "point_list.h"

using banner_faces::AppendForward;
using banner_faces::AppendMirroredReverse;
using banner_faces::AppendRun;
using banner_faces::ArcByAngles;
using banner_faces::Banner;
using banner_faces::Face;
using geometry::RoundToLong;

namespace {

constexpr int kUpRibbonType = 97;
constexpr int kDownRibbonType = 98;
constexpr int kCurvedUpRibbonType = 99;
constexpr int kCurvedDownRibbonType = 100;
constexpr int kFoldShade = 253;
constexpr float kCentredBand = 0.375f;
constexpr double kCurvedBandBase = 0.374815;
constexpr float kCurveTolerance = 0.1f;
// The curve flattening writes into a list of at least this many points and grows it beyond.
constexpr int kCurveListStart = 50;


// The silhouette of a banner from its left half: the half, its mirror image in reverse
// order, and the half's first point again.
Face Silhouette(const Face& half, LONG cx) {
    Face outline = half;
    AppendMirroredReverse(outline, 0, cx);
    if (!half.empty())
        outline.push_back(half.front());
    return outline;
}

// The values both straight ribbons share.
struct StraightRibbon {
    LONG t, h, q, d, w8, w16, x1, x2, xn;
    StraightRibbon(LONG band, int left, int width, int height, int centreX, float a0) {
        t = band;
        h = t >> 1;
        q = t >> 2;
        d = height - t;
        w8 = width >> 3;
        w16 = width >> 4;
        x1 = RoundToLong(left + double(width) * a0);
        x2 = a0 == kCentredBand ? centreX : x1 + w8;
        xn = left + w8;
    }
};

// The band of a straight ribbon: `edge`, its mirror image in reverse order, and all of
// that in reverse order moved by dy.
Face StraightBand(const Face& edge, LONG cx, LONG dy) {
    Face band = edge;
    AppendMirroredReverse(band, 0, cx);
    const size_t half = band.size();
    for (size_t i = half; i > 0; --i)
        band.push_back({band[i - 1].x, band[i - 1].y + dy});
    return band;
}

}  // namespace

int DrawUpRibbonShape(PD_BANNER_PARAMS) {
    const ShapeAdjustments a(kUpRibbonType, adjustCount, adjust);
    const LONG L = left, T = top, H = height;
    const StraightRibbon r(RoundToLong((1 - a[1]) * H), left, width, height, centreX, float(a[0]));
    const LONG yb = T + H - 2 * r.h, yc = T + H - r.h, yn = T + r.t + (r.d >> 1), yt = T + r.t;
    const Banner banner = PD_BANNER;
    const double step = banner.ArcStep();
    const Face A1 = ArcByAngles(r.x1, yb, r.x1 + r.w16, yb + r.h, -90, -270, step);
    const Face A2 = ArcByAngles(r.x2 - r.w16, yc, r.x2, yc + r.h, -270, -90, step);
    const long c1 = long(A1.size()), c2 = long(A2.size()), k1 = c1 / 2, k2 = c2 / 2;
    if (c1 < 2 || c2 < 2)
        return 0;

    Face half{{r.x2, yb}};
    AppendRun(half, A2, k2 - 1, 2 * k2 - 2);
    half.insert(half.end(), {{L, T + H}, {r.xn, yn}, {L, yt}, {r.x1, yt}});
    AppendForward(half, A1, k1, k1, 0, -r.d);
    banner.Shadow(Silhouette(half, centreX));

    Face end;
    AppendForward(end, A2, k2, k2);
    end.insert(end.end(), {{L, T + H}, {r.xn, yn}, {L, yt}, {r.x2, yt}});
    banner.Draw(end, 0, true);

    // A1 backwards and A2 from its start: 2 k1 + k2 + 1 points with the closing corner.
    Face fold;
    AppendRun(fold, A1, c1 - 1, 0);
    AppendForward(fold, A2, 0, 2 * k1 + k2 - c1);
    fold.push_back({r.x2, yb});
    banner.Draw(fold, kFoldShade, true);

    Face edge;
    AppendForward(edge, A1, k1, k1);
    banner.Draw(StraightBand(edge, centreX, -r.d));
    banner.Stroke({{r.x1, yb + r.q}, {r.x1, yb + r.q - r.d}});
    return 1;
}

int DrawDownRibbonShape(PD_BANNER_PARAMS) {
    const ShapeAdjustments a(kDownRibbonType, adjustCount, adjust);
    const LONG L = left, T = top, H = height;
    const StraightRibbon r(RoundToLong(a[1] * H), left, width, height, centreX, float(a[0]));
    const LONG yn = T + (r.d >> 1);
    const Banner banner = PD_BANNER;
    const double step = banner.ArcStep();
    const Face A1 = ArcByAngles(r.x1, T + r.h, r.x1 + r.w16, T + 2 * r.h, -90, -270, step);
    const Face A2 = ArcByAngles(r.x2 - r.w16, T, r.x2, T + r.h, -270, -90, step);
    const long c1 = long(A1.size()), c2 = long(A2.size()), k1 = c1 / 2, k2 = c2 / 2;
    if (c1 < 2 || c2 < 2)
        return 0;

    Face half;
    AppendForward(half, A1, 0, k1, 0, r.d);
    half.insert(half.end(), {{r.x1, T + r.d}, {L, T + r.d}, {r.xn, yn}, {L, T}});
    AppendForward(half, A2, 0, k2);
    half.push_back({r.x2, T + 2 * r.h});
    banner.Shadow(Silhouette(half, centreX));

    Face end{{L, T}, {r.x2 - r.q, T}, {r.x2 - r.q, T}};
    AppendForward(end, A2, 1, k2 - 1);
    end.insert(end.end(), {{r.x2, T + r.d}, {L, T + r.d}, {r.xn, yn}, {L, T}});
    banner.Draw(end, 0, true);

    // A1 forwards and A2 backwards: 2 k1 + k2 + 1 points with the closing corner.
    Face fold = A1;
    const long fromA2 = 2 * k1 + k2 - c1;
    if (fromA2 > 0)
        AppendRun(fold, A2, c2 - 1, c2 - fromA2);
    fold.push_back({r.x2, T + 2 * r.h});
    banner.Draw(fold, kFoldShade, true);

    Face edge;
    AppendRun(edge, A1, k1 - 1, 0);
    const Face band = StraightBand(edge, centreX, r.d);
    banner.Draw(band);
    banner.Stroke({band.front(), {band.front().x, band.front().y + r.d}});
    return 1;
}

namespace {

// A curved ribbon: the lower (up ribbon) or upper (down ribbon) edge follows a quadratic
// curve; `dir` is -1 where the faces rise from that edge and 1 where they hang from it.
struct CurvedRibbon {
    LONG s, e, F, G, o, b, xn, yn, xb, xe, cornerY;
    int dir;
};

int DrawCurvedRibbon(const CurvedRibbon& v, const Banner& banner) {
    const shape_parts::Placement& at = banner.at;
    const LONG L = at.left, W = at.width, cx = at.centreX;
    // A band of no width, or one cut beyond the centre line, has no figure.
    if (v.b <= 0 || W <= 0)
        return 0;
    const DoublePoint control[3] = {{double(L), double(v.cornerY)},
                                    {double((int64_t(L) + cx) >> 1), double(v.cornerY + v.dir * v.s)},
                                    {double(cx), double(v.cornerY + v.dir * v.s)}};
    int k = 0;
    POINT* raw = geometry::AllocPoints(kCurveListStart);
    if (!raw)
        return 0;
    FlattenCurvedBand(control, &k, kCurveTolerance, &raw);
    geometry::PointBuffer list(raw);
    if (k <= 0)
        return 0;
    Face C(list.get(), list.get() + k);
    AppendMirroredReverse(C, 0, cx);
    const long n = 2 * long(k);

    long P = RoundToLong(double(n) * v.b / W);
    const long cut = n - long(RoundToLong(double(n) * v.o / W));
    // A centre wider than the curve (a0 past 0.3748) still draws: the ends run on into the
    // mirrored half, never past it.
    if (P <= 0 || P > n || cut < 2 || (cut >> 1) > n)
        return 0;
    P = P == 1 ? 2 : P;
    long m = cut >> 1;
    m = m == 1 ? 2 : m;
    const long first = (n - P) >> 1;

    // The y of the first left-half point nearest to x.
    auto heightAt = [&C, k](LONG x) {
        size_t best = 0;
        for (size_t i = 1; i < size_t(k); ++i)
            if (std::labs(long(C[i].x) - x) < std::labs(long(C[best].x) - x))
                best = i;
        return C[best].y;
    };
    const LONG ye = heightAt(v.xe), yb = heightAt(v.xb) + v.dir * v.e;

    Face Ce;
    bool ok = AppendForward(Ce, C, 0, m - 1);
    Ce.push_back({v.xe, ye});
    Face U;
    ok = ok && AppendForward(U, C, first, P, 0, v.dir * v.e);
    if (!ok)
        return 0;
    U.front() = {v.xb, yb};
    U.back() = {2 * cx - v.xb, yb};

    Face half{{v.xe, ye + v.dir * v.e}};
    AppendRun(half, Ce, long(Ce.size()) - 1, 0);
    half.insert(half.end(), {{L, v.cornerY}, {v.xn, v.yn}, {L, v.cornerY + v.dir * v.F}});
    AppendForward(half, C, 0, first, 0, v.dir * v.F);
    half.push_back({v.xb, half.back().y});
    AppendForward(half, U, 0, P >> 1, 0, v.dir * v.G);
    banner.Shadow(Silhouette(half, cx));

    Face end = Ce;
    AppendRun(end, Ce, long(Ce.size()) - 1, 0, 0, v.dir * v.F);
    end.insert(end.end(), {{v.xn, v.yn}, {L, v.cornerY}});
    banner.Draw(end, 0, true);

    if (v.e != 0)
        banner.Draw({{v.xb, yb}, {v.xe, ye}, {v.xe, ye + v.dir * v.G}, {v.xb, yb + v.dir * v.G}, {v.xb, yb}},
                    kFoldShade, true);

    Face band = U;
    AppendRun(band, U, long(U.size()) - 1, 0, 0, v.dir * v.G);
    band.push_back(U.front());
    banner.Draw(band);
    return 1;
}

}  // namespace

int DrawCurvedUpRibbonShape(PD_BANNER_PARAMS) {
    const ShapeAdjustments a(kCurvedUpRibbonType, adjustCount, adjust);
    const double W = width, H = height;
    CurvedRibbon v{};
    v.dir = -1;
    v.cornerY = top + height;
    v.s = RoundToLong(float(H * a[2]));
    v.e = RoundToLong(H * (1 - a[1] - a[2]));
    v.F = RoundToLong(H * (1 - a[2]) - v.e);
    v.G = height - v.e - v.s;
    v.o = RoundToLong(2 * W * (kCurvedBandBase - a[0]));
    v.b = RoundToLong(2 * W * (0.5 - a[0]));
    v.xn = left + (width >> 3);
    const int64_t ym = (int64_t(top) + height - v.F + top + height) >> 1;
    v.yn = RoundToLong(double(ym) - v.F * a[2] / 2);
    v.xb = RoundToLong(left + W * a[0]);
    v.xe = centreX - (v.o >> 1);
    return DrawCurvedRibbon(v, PD_BANNER);
}

int DrawCurvedDownRibbonShape(PD_BANNER_PARAMS) {
    const ShapeAdjustments a(kCurvedDownRibbonType, adjustCount, adjust);
    const double W = width, H = height;
    CurvedRibbon v{};
    v.dir = 1;
    v.cornerY = top;
    v.s = RoundToLong(H * (1 - a[2]));
    v.e = RoundToLong(H * a[1] - v.s);
    v.F = RoundToLong(H * a[2] - v.e);
    v.G = height - v.e - v.s;
    v.o = RoundToLong(2 * W * (kCurvedBandBase - a[0]));
    v.b = RoundToLong(2 * W * (0.5 - a[0]));
    v.xn = left + (width >> 3);
    const int64_t ym = (int64_t(v.F) + 2 * int64_t(top)) >> 1;
    v.yn = RoundToLong(double(ym) + (1 - a[2]) * v.F / 2);
    v.xb = RoundToLong(left + W * a[0]);
    v.xe = centreX - (v.o >> 1);
    return DrawCurvedRibbon(v, PD_BANNER);
}
