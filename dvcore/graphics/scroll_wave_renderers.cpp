// Vertical and horizontal scrolls, wave and double wave.
#include "scroll_wave_renderers.h"

#include <algorithm>
#include <cstdint>

#include "arc_flattening.h"
#include "auto_shape_adjustments.h"
#include "banner_faces.h"
#include "geometry_rounding.h"
#include "point_list.h"

using banner_faces::AppendForward;
using banner_faces::ArcByAngles;
using banner_faces::Banner;
using banner_faces::Face;
using banner_faces::Mapped;
using banner_faces::Moved;
using banner_faces::Reversed;
using geometry::RoundToLong;

namespace {

// Paints scrolls and waves as filled faces through a Banner. A scroll sizes its rolls, builds
// three arcs for one roll and gets the other by turning them half round; the silhouette goes down
// as shadow, then the faces from back to front, so their order matters. A wave is one flattened
// curve joined to a shifted copy of itself. Failing geometry is found before the first paint, so a
// return of 0 leaves nothing half drawn.
constexpr int kVerticalScrollType = 101;
constexpr int kHorizontalScrollType = 102;
constexpr int kWaveType = 103;
constexpr int kDoubleWaveType = 104;
constexpr int kRollShade = 253;
// Degrees of the sine that fit across the curve's width: 360 is one full wave, 720 two.
constexpr double kWaveSpan = 360;
constexpr double kDoubleWaveSpan = 720;


// The roll's width rx and height ry, with their halves and quarters.
struct Rolls {
    // Halves and quarters drop the remainder: 25 gives 12 and 6.
    LONG rx, ry, hx, qx, hy, qy;
};

// False when a reference size of no extent would divide by zero.
bool RollSizes(double a0, int width, int height, const SIZE* reference, Rolls* r) {
    if (reference) {
        if (reference->cx <= 0 || reference->cy <= 0)
            return false;
        // The roll is measured in the reference size and then scaled per axis. With a0 = 0.125 and
        // a reference of 1000 by 2000, r0 is 125; a shape of 200 by 800 gets rx = 25 and ry = 50,
        // where without a reference both would be 25.
        const LONG r0 = RoundToLong(std::min(reference->cx, reference->cy) * a0);
        r->rx = RoundToLong(double(width) / reference->cx * r0);
        r->ry = RoundToLong(double(height) / reference->cy * r0);
    } else {
        r->rx = r->ry = RoundToLong(std::min(width, height) * a0);
    }
    r->hx = r->rx >> 1;
    r->qx = r->rx >> 2;
    r->hy = r->ry >> 1;
    r->qy = r->ry >> 2;
    return true;
}

// The face's points with its last point replaced by `first`.
Face EndingAt(Face points, POINT first) {
    if (!points.empty())
        points.back() = first;
    return points;
}

void Append(Face& face, const Face& more) { face.insert(face.end(), more.begin(), more.end()); }

// The sheet: `edge`, then its points in reverse order moved by (dx, dy), the last of them
// replaced by the first point.
Face Sheet(Face edge, LONG dx, LONG dy) {
    // Copied before the edge grows. The edge must not be empty, which the callers ensure by
    // testing their arcs.
    const POINT first = edge.front();
    Append(edge, EndingAt(Moved(Reversed(edge), dx, dy), first));
    return edge;
}

}  // namespace

int DrawVerticalScrollShape(PD_BANNER_PARAMS, const SIZE* referenceSize) {
    const double a0 = ShapeAdjustments(kVerticalScrollType, adjustCount, adjust)[0];
    Rolls r{};
    if (!RollSizes(a0, width, height, referenceSize, &r))
        return 0;
    const LONG L = left, T = top;
    const Banner banner = PD_BANNER;
    const double step = banner.ArcStep();
    // Centres the curl on the roll: for rx = 40 it spans L + 50 to L + 70 inside a roll from L +
    // 40 to L + 80.
    const LONG x = L + r.rx + r.hx - r.qx;
    const Face A1 = ArcByAngles(x, T + r.hy, x + r.hx, T + 2 * r.hy, -90, -270, step);
    const Face A2 = ArcByAngles(L + r.rx, T, L + 2 * r.rx, T + r.ry, -270, -90, step);
    const Face A3 = ArcByAngles(L + r.rx, T, L + 2 * r.rx, T + r.ry, -180, -270, step);
    if (A1.empty() || A2.empty() || A3.empty())
        return 0;
    // A half turn about (L + rx, T + height / 2), which carries the upper roll's arcs to the lower
    // one, a roll width to the left.
    const auto prime = [&](POINT p) { return POINT{2 * (L + r.rx) - p.x, 2 * T + height - p.y}; };
    const Face A1p = Mapped(A1, prime), A2p = Mapped(A2, prime), A3p = Mapped(A3, prime);
    const LONG xs = width - 2 * r.rx;

    // One outline round both rolls and the sheet, painted first so that the shadow lies under the
    // faces.
    Face shadowFace = A2p;
    shadowFace.push_back({shadowFace.back().x + r.hx, shadowFace.back().y});
    Append(shadowFace, A3);
    Append(shadowFace, Moved(A2, xs, 0));
    shadowFace.push_back({A3p.front().x + xs, shadowFace.back().y});
    Append(shadowFace, EndingAt(Moved(A3p, xs, 0), shadowFace.front()));
    banner.Shadow(shadowFace);

    // At an adjustment of 0 the roll faces are left out and only the sheet is painted.
    const bool rolled = a0 != 0;
    if (rolled) {
        Face curl = A1p;
        curl.insert(curl.end(),
                    {{A1p.back().x + r.rx, A1p.back().y}, {A1p.front().x + r.rx, A1p.front().y}, A1p.front()});
        banner.Draw(curl);
        Face roll = A1p;
        roll.push_back({A1p.back().x + r.hx, A1p.back().y});
        Append(roll, A3p);
        Append(roll, A2p);
        roll.push_back(A1p.front());
        banner.Draw(roll, kRollShade);
    }
    // The sheet comes after the lower roll and before the upper one, so it covers the first and is
    // covered by the second.
    Face edge = Reversed(A3);
    Append(edge, A3p);
    banner.Draw(Sheet(edge, xs, 0));
    if (rolled) {
        banner.Draw(Sheet(A2, xs, 0));
        // A1, then the second half of A2; when A2 is odd its last point gives way to A1's first.
        Face curl = A1;
        // With 17 points half is 8: points 8 to 15 are taken and point 16 is left out.
        const long half = long(A2.size()) / 2;
        AppendForward(curl, A2, half, half);
        curl.push_back(A1.front());
        banner.Draw(curl, kRollShade);
    }
    return 1;
}

int DrawHorizontalScrollShape(PD_BANNER_PARAMS, const SIZE* referenceSize) {
    const double a0 = ShapeAdjustments(kHorizontalScrollType, adjustCount, adjust)[0];
    Rolls r{};
    if (!RollSizes(a0, width, height, referenceSize, &r))
        return 0;
    const LONG L = left, T = top;
    const Banner banner = PD_BANNER;
    const double step = banner.ArcStep();
    const LONG y = T + r.ry + r.hy - r.qy;
    const Face A1 = ArcByAngles(L + r.hx, y, L + 2 * r.hx, y + r.hy, -180, -360, step);
    const Face A2 = ArcByAngles(L, T + r.ry, L + r.rx, T + 2 * r.ry, 0, -180, step);
    const Face A3 = ArcByAngles(L, T + r.ry, L + r.rx, T + 2 * r.ry, -180, -270, step);
    if (A1.empty() || A2.empty() || A3.empty())
        return 0;
    // The vertical scroll's half turn with the axes exchanged: about (L + width / 2, T + ry), from
    // the left roll to the right one.
    const auto prime = [&](POINT p) { return POINT{2 * L + width - p.x, 2 * (T + r.ry) - p.y}; };
    const Face A1p = Mapped(A1, prime), A2p = Mapped(A2, prime), A3p = Mapped(A3, prime);
    const LONG ys = height - 2 * r.ry;

    Face shadowFace = A3;
    shadowFace.push_back({A2p.front().x, shadowFace.back().y});
    Append(shadowFace, A2p);
    Append(shadowFace, Moved(A3p, 0, ys));
    shadowFace.push_back({A2.front().x, shadowFace.back().y});
    Append(shadowFace, EndingAt(Moved(A2, 0, ys), shadowFace.front()));
    banner.Shadow(shadowFace);

    const bool rolled = a0 != 0;
    if (rolled) {
        Face curl = A1p;
        curl.insert(curl.end(),
                    {{A1p.back().x, A1p.back().y + r.ry}, {A1p.front().x, A1p.front().y + r.ry}, A1p.front()});
        banner.Draw(curl);
        Face roll = A1p;
        Append(roll, A2p);
        Append(roll, A3p);
        roll.insert(roll.end(), {{A1p.front().x, A1p.front().y + r.hy}, A1p.front()});
        banner.Draw(roll, kRollShade);
    }
    Face edge = A3;
    Append(edge, Reversed(A3p));
    banner.Draw(Sheet(edge, 0, ys));
    if (rolled) {
        banner.Draw(Sheet(A2, 0, ys));
        Face curl = A1;
        AppendForward(curl, A2, 0, long(A2.size()) / 2);
        curl.push_back(A1.front());
        banner.Draw(curl, kRollShade);
    }
    return 1;
}

namespace {

// The band between the curve and the same curve shifted by (s, H - 2m), closed.
int DrawWave(double span, int type, PD_BANNER_PARAMS) {
    const ShapeAdjustments a(type, adjustCount, adjust);
    const LONG m = RoundToLong(height * a[0]);
    // The slant, 0 at an adjustment of 0.5. For width 100, 0.6 gives s = 20: the upper curve spans
    // 0 to 80 and its copy 20 to 100. At 0.4 s is -20 and the two spans change places, so the pair
    // still fills the width.
    const LONG s = RoundToLong(2.0 * width * (a[1] - 0.5));
    const int64_t x0 = a[1] > 0.5 ? int64_t(left) : int64_t(left) - s;
    const int64_t x1 = a[1] > 0.5 ? int64_t(left) + width - s : int64_t(left) + width;
    // A shift as wide as the shape leaves no curve.
    if (x1 <= x0 || x1 - x0 > kMaxFlattenPoints)
        return 0;
    const LONG y0 = top + m;
    POINT* raw = nullptr;
    int n = 0;
    if (!WaveCurve(m, 0, span, LONG(x0), y0, LONG(x1), y0, 1, &raw, &n) || n <= 0)
        return 0;
    geometry::PointBuffer curve(raw);
    Face outline(curve.get(), curve.get() + n);
    outline.reserve(2 * size_t(n) + 1);
    // Walks the copy backwards so the outline goes round the band instead of crossing itself. With
    // height 100 and m = 10 the curves' centre lines lie at 10 and 90.
    for (int i = n; i > 0; --i)
        outline.push_back({curve[i - 1].x + s, curve[i - 1].y + height - 2 * m});
    outline.push_back(outline.front());
    const Banner banner = PD_BANNER;
    banner.Shadow(outline);
    banner.Draw(outline);
    return 1;
}

}  // namespace

int DrawWaveShape(PD_BANNER_PARAMS) {
    return DrawWave(kWaveSpan, kWaveType, dc, adjustCount, adjust, rotation, centreX, centreY, left, top, width, height,
                    flipH, flipV, fill, line, shadow, threeD);
}

int DrawDoubleWaveShape(PD_BANNER_PARAMS) {
    return DrawWave(kDoubleWaveSpan, kDoubleWaveType, dc, adjustCount, adjust, rotation, centreX, centreY, left, top,
                    width, height, flipH, flipV, fill, line, shadow, threeD);
}
