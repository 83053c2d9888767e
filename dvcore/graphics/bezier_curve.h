// Cubic and quadratic Bezier pieces in double precision: halving, splitting, evaluation
// and flatness, shared by the flatteners and the curve fitting.
#pragma once

#include <array>

#include "vector_math.h"

namespace geometry {

using Cubic = std::array<DoublePoint, 4>;
using Quadratic = std::array<DoublePoint, 3>;

inline DoublePoint Lerp(const DoublePoint& a, const DoublePoint& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

inline DoublePoint Midpoint(const DoublePoint& a, const DoublePoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// de Casteljau at t = 0.5.
inline void Halve(const Cubic& c, Cubic* first, Cubic* second) {
    const DoublePoint m01 = Midpoint(c[0], c[1]), m12 = Midpoint(c[1], c[2]),
                      m23 = Midpoint(c[2], c[3]);
    const DoublePoint m012 = Midpoint(m01, m12), m123 = Midpoint(m12, m23);
    const DoublePoint mid = Midpoint(m012, m123);
    *first = {c[0], m01, m012, mid};
    *second = {mid, m123, m23, c[3]};
}

inline void Halve(const Quadratic& c, Quadratic* first, Quadratic* second) {
    const DoublePoint m01 = Midpoint(c[0], c[1]), m12 = Midpoint(c[1], c[2]);
    const DoublePoint mid = Midpoint(m01, m12);
    *first = {c[0], m01, mid};
    *second = {mid, m12, c[2]};
}

template <size_t N>
double PolygonLength(const std::array<DoublePoint, N>& c) {
    double length = 0;
    for (size_t i = 0; i + 1 < N; ++i) length += PointDistanceD(&c[i], &c[i + 1]);
    return length;
}

// Length of the control polygon minus the length of the chord.
template <size_t N>
double Flatness(const std::array<DoublePoint, N>& c) {
    return PolygonLength(c) - PointDistanceD(&c[0], &c[N - 1]);
}

// Evaluation by repeated linear interpolation of the control points.
template <size_t N>
DoublePoint Evaluate(std::array<DoublePoint, N> c, double u) {
    for (size_t level = N - 1; level > 0; --level)
        for (size_t i = 0; i < level; ++i) c[i] = Lerp(c[i], c[i + 1], u);
    return c[0];
}

}  // namespace geometry
