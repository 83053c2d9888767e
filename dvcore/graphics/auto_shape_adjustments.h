// The adjustment values a shape generator reads: the stored ones where the shape stores
// them, the type's defaults beyond the stored count.
#pragma once

#include <array>

// Most adjustment values any auto-shape reads.
constexpr int kMaxShapeAdjustments = 10;

// A value of 0 where the type has no default for that position.
float AutoShapeDefaultAdjustment(int type, int index);

class ShapeAdjustments {
public:
    ShapeAdjustments(int type, int storedCount, const float* stored);
    double operator[](int i) const { return values_[i]; }

private:
    std::array<double, kMaxShapeAdjustments> values_{};
};
