// Lightning bolt, explosions and stars.
#include "star_outline.h"

#include <cmath>
#include <numbers>

#include "auto_shape_adjustments.h"
#include "shape_frame.h"

using geometry::ClampToLong;
using geometry::RoundToLong;
using geometry::TruncateToLong;

namespace {

// Corners as fractions of the rectangle (32-bit float constants with four decimals).
struct FractionCorner {
    // Shares of the width and height measured from the left and top edges; a flip replaces a share
    // with its complement.
    float kx, ky;
};

// The corners are listed in drawing order, and the table length becomes the point count, so a
// corner can be added or removed here without touching any other code.
constexpr FractionCorner kLightningBolt[] = {
    {0.382f, 0.0f},   {0.596f, 0.281f}, {0.514f, 0.314f}, {0.765f, 0.556f},
    {0.684f, 0.596f}, {1.0f, 1.0f},     {0.467f, 0.693f}, {0.566f, 0.645f},
    {0.236f, 0.452f}, {0.349f, 0.387f}, {0.0f, 0.177f},
};

constexpr FractionCorner kExplosion1[] = {
    {0.0163f, 0.1071f}, {0.337f, 0.2857f},  {0.3858f, 0.1071f}, {0.5f, 0.2678f},
    {0.6739f, 0.0f},    {0.6521f, 0.25f},   {0.8478f, 0.2053f}, {0.7771f, 0.3393f},
    {0.9783f, 0.375f},  {0.8152f, 0.4821f}, {1.0f, 0.6071f},    {0.7826f, 0.6f},
    {0.8424f, 0.8393f}, {0.6521f, 0.6785f}, {0.6141f, 0.9107f}, {0.4891f, 0.6964f},
    {0.3913f, 1.0f},    {0.3586f, 0.7142f}, {0.2174f, 0.8214f}, {0.2608f, 0.6428f},
    {0.0f, 0.6785f},    {0.1739f, 0.5446f}, {0.0f, 0.3928f},    {0.2174f, 0.3571f},
};

constexpr FractionCorner kExplosion2[] = {
    {0.685f, 0.0f},    {0.67f, 0.26f},     {0.835f, 0.146f}, {0.76f, 0.302f},   {1.0f, 0.302f},
    {0.79f, 0.4375f},  {0.8461f, 0.5227f}, {0.76f, 0.5625f}, {0.875f, 0.7187f}, {0.68f, 0.6667f},
    {0.695f, 0.7917f}, {0.565f, 0.7396f},  {0.54f, 0.875f},  {0.46f, 0.7917f},  {0.4f, 0.9167f},
    {0.345f, 0.8333f}, {0.225f, 1.0f},     {0.22f, 0.8437f}, {0.06f, 0.8229f},  {0.155f, 0.7083f},
    {0.0f, 0.5937f},   {0.18f, 0.5417f},   {0.06f, 0.3854f}, {0.25f, 0.3542f},  {0.205f, 0.1667f},
    {0.395f, 0.2917f}, {0.45f, 0.0833f},   {0.53f, 0.2083f},
};

// From this adjustment up, Star4Outline puts its inner corners on the centre itself. At 0.5 the
// factor in Star4Offsets is 0.5 as well, which lands on the centre anyway, so the switch moves the
// corners only slightly.
constexpr double kCollapseThreshold = 0.496;
constexpr double kGolden = 0.382f, kGoldenComplement = 0.618f;

// The complement of a four-decimal constant as its own four-decimal constant.
float Complement(float k) {
    // Rounding to four decimals before narrowing gives the same float as the written constant, so
    // 0.382f becomes exactly 0.618f instead of a neighbouring value. 0.5f stays exactly 0.5f,
    // which the centre test in FixedDrawing relies on after a flip.
    return static_cast<float>(std::round((1.0 - static_cast<double>(k)) * 10000.0) / 10000.0);
}

template <size_t N>
POINT* FixedDrawing(const FractionCorner (&table)[N], RECT rect, BYTE flipH, BYTE flipV,
                    int* pointCount, bool halfIsCentre) {
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    POINT* p = shape::AllocateOutline(N, pointCount);
    if (!p) return nullptr;
    for (size_t i = 0; i < N; ++i) {
        // Corners keep their table order under a flip, so a single flip reverses the direction of
        // travel round the outline, while both together restore it.
        const float kx = flipH ? Complement(table[i].kx) : table[i].kx;
        const float ky = flipV ? Complement(table[i].ky) : table[i].ky;
        // The exact comparison works because 0.5 has an exact float form. Only the fourth corner
        // of kExplosion1 meets it; there x comes from the frame's centre rather than from scaling.
        // The y share has no such case.
        p[i] = {halfIsCentre && kx == 0.5f ? f.cx : f.X(kx), f.Y(ky)};
    }
    return p;
}

// Inner corner offsets of the four-point star; false when the diagonal is 0.
bool Star4Offsets(double w, double h, double a0, LONG* dx, LONG* dy) {
    // The offsets run from the rectangle's sides towards the centre. For 1000 x 1000 and a0 =
    // 0.375: d = 1414, k = 1000 * -0.125 / 1414 + 0.5 = 0.4116, so both offsets are 412. A smaller
    // a0 gives smaller offsets and fatter arms.
    const LONG d = RoundToLong(std::sqrt(w * w + h * h));
    // With both sizes 0 the division below would be 0 / 0 and leave no number to round.
    if (d == 0) return false;
    const double k = std::sqrt(w * h) * (a0 - 0.5) / d + 0.5;
    *dx = RoundToLong(w * k);
    *dy = RoundToLong(h * k);
    return true;
}

// N points on the inscribed ellipse, inner corners at (0.5 - a0) of the size; truncated.
POINT* StarOutline(int type, int n, RECT rect, int adjustCount, const float* adjust,
                   int* pointCount) {
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    // Tips and inner corners alternate, hence two points per tip. The index arithmetic below needs
    // n to be a multiple of 4, so that a tip, not an inner corner, falls on each axis.
    POINT* v = shape::AllocateOutline(2 * n, pointCount);
    if (!v) return nullptr;
    // Widened so that the doubling in the mirror step cannot overflow before ClampToLong narrows
    // the result.
    const int64_t cx = f.cx, cy = f.cy;
    v[0] = {f.cx, f.T};
    // Computes only the upper right quarter, clockwise from the top tip. For n = 8 the steps are
    // 22.5 degrees, and k = 1, 2, 3 are inner corner, tip, inner corner.
    for (int k = 1; k < n / 2; ++k) {
        const double theta = k * std::numbers::pi / n;
        const double r = k % 2 == 0 ? 0.5 : 0.5 - a[0];
        v[k] = {TruncateToLong(cx + r * f.W * std::sin(theta)),
                TruncateToLong(cy - r * f.H * std::cos(theta))};
    }
    // The axis tips come straight from the frame, so they touch the rectangle's sides whatever the
    // trigonometry rounds to. For n = 8 they are indices 4, 8 and 12.
    v[n / 2] = {f.R, f.cy};
    v[n] = {f.cx, f.B};
    v[3 * n / 2] = {f.L, f.cy};
    // Reflects the finished first quarter instead of evaluating the other angles, which could
    // truncate differently and make the star lopsided. For n = 8 and k = 1, point 1 yields points
    // 7, 9 and 15.
    for (int k = 1; k < n / 2; ++k) {
        const LONG mx = ClampToLong(2 * cx - v[k].x), my = ClampToLong(2 * cy - v[k].y);
        v[n - k] = {v[k].x, my};
        v[n + k] = {mx, my};
        v[2 * n - k] = {mx, v[k].y};
    }
    return v;
}

}  // namespace

POINT* LightningBoltOutline(RECT rect, int, const float*, BYTE flipH, BYTE flipV, int* pointCount) {
    return FixedDrawing(kLightningBolt, rect, flipH, flipV, pointCount, false);
}

// Passes true because this table has a corner at x = 0.5 that must sit on the centre line.
POINT* Explosion1Outline(RECT rect, int, const float*, BYTE flipH, BYTE flipV, int* pointCount) {
    return FixedDrawing(kExplosion1, rect, flipH, flipV, pointCount, true);
}

POINT* Explosion2Outline(RECT rect, int, const float*, BYTE flipH, BYTE flipV, int* pointCount) {
    return FixedDrawing(kExplosion2, rect, flipH, flipV, pointCount, false);
}

POINT* Star4Outline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount,
                    const SIZE* refSize) {
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    const ShapeAdjustments a(91, adjustCount, adjust);
    const double w = static_cast<double>(f.W), h = static_cast<double>(f.H);
    // Still returns eight points, with the centre repeated between the tips. This comes before the
    // reference size is looked at, so an empty reference size does not suppress the collapsed
    // star.
    if (a[0] >= kCollapseThreshold) {
        const POINT c{f.cx, f.cy};
        return shape::CopyOutline({{f.cx, f.T}, c, {f.R, f.cy}, c, {f.cx, f.B}, c, {f.L, f.cy}, c},
                                  pointCount);
    }
    LONG dx = 0, dy = 0;
    bool defined;
    if (refSize) {
        // The extent test comes first because both reference sides are divisors in the scaling
        // below.
        defined = refSize->cx > 0 && refSize->cy > 0 &&
                  Star4Offsets(refSize->cx, refSize->cy, a[0], &dx, &dy);
        if (defined) {
            // The inner corner is placed on the reference size and then stretched per axis: an
            // offset of 412 on a reference width of 1000 becomes 824 on a width of 2000.
            dx = RoundToLong(w / refSize->cx * dx);
            dy = RoundToLong(h / refSize->cy * dy);
        }
    } else {
        defined = Star4Offsets(w, h, a[0], &dx, &dy);
    }
    if (!defined) {  // a zero diagonal or reference size: no figure
        *pointCount = 0;
        return nullptr;
    }
    // The sums are made in 64 bits and clamped, since an edge near the LONG limits could overflow.
    const LONG l = ClampToLong(int64_t{f.L} + dx), r = ClampToLong(int64_t{f.R} - dx);
    const LONG t = ClampToLong(int64_t{f.T} + dy), b = ClampToLong(int64_t{f.B} - dy);
    return shape::CopyOutline(
        {{f.cx, f.T}, {r, t}, {f.R, f.cy}, {r, b}, {f.cx, f.B}, {l, b}, {f.L, f.cy}, {l, t}},
        pointCount);
}

POINT* Star5Outline(RECT rect, int, const float*, BYTE, BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    // Measures in half widths from the left edge: with L = 0 and hw = 500, 0.382 gives 191. The
    // partner below measures from the right edge, giving 809 for R = 1000, so the two sides mirror
    // each other.
    auto fromLeft = [&f](double k) { return RoundToLong(f.L + k * f.hw); };
    auto fromRight = [&f](double k) { return RoundToLong(f.R - k * f.hw); };
    if (!flipV) {
        // j is the height of the horizontal arms. The notch between the feet lies 0.618 of the way
        // from there to the bottom: with j = 382 and B = 1000 it is 382 + 382 = 764.
        const LONG j = f.Y(kGolden);
        const LONG inner =
            ClampToLong(j + int64_t{RoundToLong(kGoldenComplement * (int64_t{f.B} - j))});
        return shape::CopyOutline({{f.cx, f.T},
                                   {f.X(kGoldenComplement), j},
                                   {f.R, j},
                                   {fromRight(kGoldenComplement), f.Y(kGoldenComplement)},
                                   {fromRight(kGolden), f.B},
                                   {f.cx, inner},
                                   {fromLeft(kGolden), f.B},
                                   {fromLeft(kGoldenComplement), f.Y(kGoldenComplement)},
                                   {f.L, j},
                                   {f.X(kGolden), j}},
                                  pointCount);
    } else {
        // The mirror image, from the mirror of corner 6 backwards.
        const LONG j = f.Y(kGoldenComplement);
        // Measured upwards from j: with T = 0 and j = 618 the notch is at 618 - 382 = 236, the
        // reflection of 764 in a height of 1000.
        const LONG inner =
            ClampToLong(j - int64_t{RoundToLong(kGoldenComplement * (int64_t{j} - f.T))});
        // Corner 6 counts from 0. Listing the corners backwards undoes the reversal a mirror
        // causes, so both variants run clockwise.
        return shape::CopyOutline({{fromLeft(kGolden), f.T},
                                   {f.cx, inner},
                                   {fromRight(kGolden), f.T},
                                   {fromRight(kGoldenComplement), f.Y(kGolden)},
                                   {f.R, j},
                                   {f.X(kGoldenComplement), j},
                                   {f.cx, f.B},
                                   {f.X(kGolden), j},
                                   {f.L, j},
                                   {fromLeft(kGoldenComplement), f.Y(kGolden)}},
                                  pointCount);
    }
}

// The flips are ignored because the outline is symmetric about both axes; the same holds for the
// larger stars below.
POINT* Star8Outline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount) {
    return StarOutline(93, 8, rect, adjustCount, adjust, pointCount);
}

POINT* Star16Outline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount) {
    return StarOutline(94, 16, rect, adjustCount, adjust, pointCount);
}

POINT* Star24Outline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount) {
    return StarOutline(95, 24, rect, adjustCount, adjust, pointCount);
}

POINT* Star32Outline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount) {
    return StarOutline(96, 32, rect, adjustCount, adjust, pointCount);
}
