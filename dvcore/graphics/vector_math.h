// Double-precision plane vectors and the small helpers the curve code builds on.
#pragma once

struct DoublePoint {
    double x;
    double y;
};

// Each helper gives 0 or null when a pointer is null.
double VecSquaredLength(const DoublePoint* v);
double VecLength(const DoublePoint* v);
double VecDot(const DoublePoint* a, const DoublePoint* b);
double PointDistanceD(const DoublePoint* a, const DoublePoint* b);
DoublePoint* VecNegate(DoublePoint* v);
DoublePoint* VecNormalize(DoublePoint* v);
DoublePoint* VecScaleTo(DoublePoint* v, double length);
DoublePoint* VecMul(DoublePoint* out, const DoublePoint* v, double s);
DoublePoint* VecAdd(const DoublePoint* a, const DoublePoint* b, DoublePoint* out);
