// Double-precision plane vectors.
#include "vector_math.h"

#include <cmath>

double VecSquaredLength(const DoublePoint* v) { return v ? v->x * v->x + v->y * v->y : 0.0; }

double VecLength(const DoublePoint* v) { return v ? std::sqrt(VecSquaredLength(v)) : 0.0; }

double VecDot(const DoublePoint* a, const DoublePoint* b) {
    return a && b ? a->x * b->x + a->y * b->y : 0.0;
}

double PointDistanceD(const DoublePoint* a, const DoublePoint* b) {
    if (!a || !b) return 0.0;
    const DoublePoint d{a->x - b->x, a->y - b->y};
    return VecLength(&d);
}

DoublePoint* VecNegate(DoublePoint* v) {
    if (v) {
        v->x = -v->x;
        v->y = -v->y;
    }
    return v;
}

// A vector of length zero has no direction and is left as it is, which avoids a division by zero.
DoublePoint* VecNormalize(DoublePoint* v) {
    const double length = VecLength(v);
    if (v && length != 0.0) {
        v->x /= length;
        v->y /= length;
    }
    return v;
}

// Keeps the direction and sets the length: (3, 4) scaled to 10 becomes (6, 8). A negative length
// turns the vector round, and a zero vector stays zero.
DoublePoint* VecScaleTo(DoublePoint* v, double length) {
    const double current = VecLength(v);
    if (v && current != 0.0) {
        v->x *= length / current;
        v->y *= length / current;
    }
    return v;
}

DoublePoint* VecMul(DoublePoint* out, const DoublePoint* v, double s) {
    if (!out) return out;
    // A null vector counts as zero, so the output is still written.
    if (!v) {
        *out = {0.0, 0.0};
        return out;
    }
    *out = {v->x * s, v->y * s};
    return out;
}

DoublePoint* VecAdd(const DoublePoint* a, const DoublePoint* b, DoublePoint* out) {
    // With a null operand the output keeps its old value. The sum is complete before it is stored,
    // so out may be a or b.
    if (a && b && out) *out = {a->x + b->x, a->y + b->y};
    return out;
}
