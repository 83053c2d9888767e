// Rectangle helpers of the animation engine that shapes share: the 90-unit margin of an
// animated rectangle and the widening of a sheared one.
#pragma once

#include <windows.h>

#include <cmath>

// Widens by 90 units outward on each axis, whichever way the rectangle is oriented, then
// orders it.
inline RECT* InflateRect90(RECT* rect) {
    if (!rect) {
        return nullptr;
    }
    constexpr LONG kMargin = 90;
    auto widen = [](LONG& lo, LONG& hi) {
        if (hi < lo) {
            hi -= kMargin;
            lo += kMargin;
        } else {
            hi += kMargin;
            lo -= kMargin;
        }
        if (hi < lo) {
            LONG t = lo;
            lo = hi;
            hi = t;
        }
    };
    widen(rect->left, rect->right);
    widen(rect->top, rect->bottom);
    return rect;
}

// The rectangle widened on both sides by the horizontal shift of a shear by the angle.
inline void SkewRectByAngle(RECT* out, const RECT* rect, float degrees) {
    if (!out || !rect) {
        return;
    }
    double s = std::tan(degrees * 0.017453292519943295) * (static_cast<double>(rect->bottom) - rect->top) * 0.5;
    double rounded = s < 0 ? std::ceil(s - 0.5) : std::floor(s + 0.5);
    if (!(rounded > -32768.0 && rounded < 32768.0)) {
        rounded = 0;
    }
    SHORT shift = static_cast<SHORT>(rounded);
    LONG magnitude = shift < 0 ? -static_cast<LONG>(shift) : shift;
    *out = {rect->left - magnitude, rect->top, rect->right + magnitude, rect->bottom};
}
