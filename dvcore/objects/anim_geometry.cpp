// Rectangle, point and colour helpers of the animation engine.
#include "anim_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "colour_model.h"
#include "plane_transform.h"

namespace {

// Half away from zero.
double AnimGeometryRound(double v) { return v > 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5); }

}  // namespace

// Both rectangles must be ordered. Shared edges count as meeting: 0..10 and 10..20 intersect.
bool RectsIntersect(const RECT* a, const RECT* b) {
    return !(b->left > a->right || b->top > a->bottom || b->right < a->left || b->bottom < a->top);
}

// The result is built in a local first, so out may be a or b, as PDUniteBounds relies on.
RECT* RectUnion(RECT* out, const RECT* a, const RECT* b) {
    RECT r = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
    *out = r;
    return out;
}

// Rectangles that only touch give a result without width or height, such as 10..10; rectangles
// that lie apart give all zeros.
RECT* RectIntersect(RECT* out, const RECT* a, const RECT* b) {
    RECT r = {};
    if (RectsIntersect(a, b)) {
        r = {std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
             std::min(a->bottom, b->bottom)};
    }
    *out = r;
    return out;
}

// Tests the four sides and not the extent: an empty rectangle at 5,5 still counts as non-zero.
bool IsRectNonZero(const RECT* rect) { return rect->left || rect->top || rect->right || rect->bottom; }

RECT* InflateRect90(RECT* rect) {
    if (!rect) {
        return nullptr;
    }
    constexpr LONG kMargin = 90;
    // A reversed pair moves outward by its own orientation: lo 500 and hi 100 become 590 and 10,
    // then the swap orders them as 10..590.
    auto widen = [](LONG& lo, LONG& hi) {
        if (hi < lo) {
            hi -= kMargin;
            lo += kMargin;
        } else {
            hi += kMargin;
            lo -= kMargin;
        }
        if (hi < lo) {
            std::swap(lo, hi);
        }
    };
    widen(rect->left, rect->right);
    widen(rect->top, rect->bottom);
    return rect;
}

// When there is no turn or the corners cannot be made, the result is the rectangle as given.
// Otherwise it is the upright box around the turned corners.
RECT* RotatedRectBounds(RECT* out, const RECT* rect, POINT centre, double degrees) {
    RECT r = *rect;
    if (degrees != 0.0) {
        int count = 0;
        POINT* corners = RotateRectCorners(rect->left, rect->top, rect->right, rect->bottom, &centre,
                                           degrees * kPDAnimDegree, &count);
        if (corners && count > 0) {
            r = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
            for (int i = 1; i < count; ++i) {
                r.left = std::min(r.left, corners[i].x);
                r.top = std::min(r.top, corners[i].y);
                r.right = std::max(r.right, corners[i].x);
                r.bottom = std::max(r.bottom, corners[i].y);
            }
        }
        // The corner block belongs to this function; free accepts null when none was made.
        free(corners);
    }
    *out = r;
    return out;
}

// The shift is half the height times the tangent of the angle, and its sign is dropped. At 45
// degrees a height of 200 gives 100, so both sides move out by 100.
void SkewRectByAngle(RECT* out, const RECT* rect, float degrees) {
    if (!out || !rect) {
        return;
    }
    double s = AnimGeometryRound(std::tan(degrees * kPDAnimDegree) * (static_cast<double>(rect->bottom) - rect->top) * 0.5);
    // Near a quarter turn the shift outgrows 16 bits: it is held at the largest magnitude
    // instead of wrapping into some arbitrary value.
    if (std::isnan(s)) {
        s = 0;
    }
    s = std::clamp(s, -32767.0, 32767.0);
    LONG magnitude = std::labs(static_cast<LONG>(static_cast<SHORT>(s)));
    *out = {rect->left - magnitude, rect->top, rect->right + magnitude, rect->bottom};
}

// The added half rounds the centre, and the cast then cuts toward zero: origin 10 with size 5
// gives 13.
POINTS RectCenter16(POINTS origin, POINTS size) {
    return {static_cast<SHORT>(static_cast<int>(origin.x + size.x * 0.5 + 0.5)),
            static_cast<SHORT>(static_cast<int>(origin.y + size.y * 0.5 + 0.5))};
}

// x is in the low word and y in the high word; the casts to SHORT bring back the sign of negative
// coordinates.
DWORD RectCenter16(DWORD origin, DWORD size) {
    POINTS o = {static_cast<SHORT>(LOWORD(origin)), static_cast<SHORT>(HIWORD(origin))};
    POINTS s = {static_cast<SHORT>(LOWORD(size)), static_cast<SHORT>(HIWORD(size))};
    POINTS c = RectCenter16(o, s);
    return MAKELONG(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
}

// lengths holds count - 1 segment lengths and total is their sum. With lengths 30 and 40 and t
// 0.5, d is 35; the sum reaches 70 at the second segment, so the point is placed 35 back from that
// segment's end.
DWORD PointOnPolyline(float t, int count, const DWORD* points, const float* lengths, float total) {
    if (!points || count <= 0) {
        return 0;
    }
    if (t == 0.0f || count == 1) {
        return points[0];
    }
    if (t == 1.0f) {
        return points[count - 1];
    }
    auto x = [&](int i) { return static_cast<double>(static_cast<SHORT>(LOWORD(points[i]))); };
    auto y = [&](int i) { return static_cast<double>(static_cast<SHORT>(HIWORD(points[i]))); };
    if (count == 2) {
        auto px = static_cast<SHORT>(static_cast<int>(x(0) * (1 - t) + x(1) * t + 0.5));
        auto py = static_cast<SHORT>(static_cast<int>(y(0) * (1 - t) + y(1) * t + 0.5));
        return MAKELONG(static_cast<WORD>(px), static_cast<WORD>(py));
    }
    if (!lengths || total == 0.0f) {
        return points[0];
    }
    const float d = t * total;
    float sum = 0;
    int segment = 0;
    for (; segment < count - 1; ++segment) {
        sum += lengths[segment];
        if (sum >= d) {
            break;
        }
    }
    // Rounding in the float sum can leave it just short of d, and the loop then ends one past the
    // last segment.
    segment = std::min(segment, count - 2);
    POINT end = {static_cast<LONG>(x(segment + 1)), static_cast<LONG>(y(segment + 1))};
    POINT start = {static_cast<LONG>(x(segment)), static_cast<LONG>(y(segment))};
    POINT p = PointAlongLine(&end, &start, sum - d);
    return MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
}

BYTE* GrayColor24(BYTE out[3], const BYTE in[3]) {
    BYTE a = 0, b = 0, c = 0;
    RgbToGray(in[0], in[1], in[2], a, b, c);
    out[0] = out[1] = out[2] = a;
    return out;
}

void PDUniteBounds(RECT* acc, const RECT& part, bool) {
    // A part with no extent at all (all zero) adds nothing, rather than reaching to the origin.
    if (!IsRectNonZero(&part)) {
        return;
    }
    // An all-zero accumulation holds nothing yet, so a text rectangle does not reach to the
    // origin either.
    if (!IsRectNonZero(acc)) {
        *acc = part;
        return;
    }
    // Passing acc as both input and output works because RectUnion finishes reading before it
    // writes.
    RectUnion(acc, acc, &part);
}
