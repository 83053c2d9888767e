// Default adjustment values of the auto-shape types, in fractions (angles in degrees).
#include "auto_shape_adjustments.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct TypeDefaults {
    int type;
    std::initializer_list<float> values;
};

// The presentation program's defaults where it documents them; otherwise values that draw
// the shape in its ordinary proportions.
const TypeDefaults kDefaults[] = {
    {2, {0.25f}},
    {3, {0.25f}},
    {5, {0.1667f}},
    {6, {0.2929f}},
    {7, {0.5f}},
    {10, {0.25f}},
    {11, {0.25f}},
    {13, {0.25f}},
    {14, {0.25f}},
    {15, {0.125f}},
    // The fold where the early form reads it, seven eighths across and down.
    {16, {0.875f}},
    {17, {0.8111f}},
    {18, {0.25f}},
    {19, {0.125f}},
    // The upper half of a ring whose hole is half its width.
    {20, {180.0f, 0.25f}},
    // The disc a quarter in from each side; the rays fill the quarter outside it.
    {23, {0.25f}},
    {24, {0.5f}},
    {25, {-90.0f, 0.0f}},
    {26, {0.1667f}},
    {27, {0.0833f}},
    {28, {0.1667f}},
    {29, {0.0833f}},
    {30, {0.0833f}},
    {31, {0.0833f, 0.5f}},
    {32, {0.0833f, 0.5f}},
    {33, {0.75f, 0.25f}},
    {34, {0.25f, 0.25f}},
    {35, {0.25f, 0.25f}},
    {36, {0.75f, 0.25f}},
    {37, {0.2f, 0.25f}},
    {38, {0.25f, 0.2f}},
    {39, {0.3f, 0.4f, 0.2f}},
    {40, {0.3f, 0.4f, 0.2857f}},
    {41, {0.6991f, 0.1343f}},
    {43, {0.45f, 0.8333f, 0.28f}},
    {44, {0.45f, 0.8333f, 0.28f}},
    {45, {0.6f, 0.9f, 0.6667f}},
    {46, {0.6f, 0.9f, 0.3333f}},
    {47, {0.6f, 0.9f, 0.3333f}},
    {48, {0.6f, 0.9f, 0.6667f}},
    {49, {0.75f, 0.25f}},
    {50, {0.75f, 0.25f}},
    {51, {0.75f}},
    {52, {0.75f}},
    {53, {0.6667f, 0.25f, 0.8333f, 0.375f}},
    {54, {0.3333f, 0.25f, 0.1667f, 0.375f}},
    {55, {0.3333f, 0.25f, 0.1667f, 0.375f}},
    {56, {0.6667f, 0.25f, 0.8333f, 0.375f}},
    {57, {0.25f, 0.25f, 0.125f, 0.375f}},
    {58, {0.25f, 0.25f, 0.125f, 0.375f}},
    {59, {0.25f, 0.375f, 0.125f, 0.4375f}},
    {60, {180.0f, 0.0f, 0.2546f}},
    {91, {0.375f}},
    {93, {0.1175f}},
    {94, {0.125f}},
    {95, {0.125f}},
    {96, {0.125f}},
    {97, {0.25f, 0.75f}},
    {98, {0.25f, 0.25f}},
    {99, {0.25f, 0.75f, 0.125f}},
    {100, {0.25f, 0.25f, 0.875f}},
    {101, {0.125f}},
    {102, {0.125f}},
    {103, {0.125f, 0.5f}},
    {104, {0.0625f, 0.5f}},
    {105, {0.0625f, 1.2f}},
    {224, {-90.0f, 0.0f}},
    {225, {-90.0f, 0.0f}},
    {227, {-0.4667f, 1.125f, -0.1667f, 0.1875f, -0.0833f, 0.1875f}},
    {228, {-0.4667f, 1.125f, -0.1667f, 0.1875f, -0.0833f, 0.1875f, 0.1667f}},
};

// Line callouts: leaders of two axis-parallel points, two, three or four points.
constexpr float kCalloutAxis[] = {-0.0833f, 1.125f, -0.0833f, 0.1875f};
constexpr float kCalloutTwo[] = {-0.3833f, 1.125f, -0.0833f, 0.1875f};
constexpr float kCalloutThree[] = {-0.4667f, 1.125f, -0.1667f, 0.1875f, -0.0833f, 0.1875f};
constexpr float kCalloutFour[] = {1.0833f, 1.1296f, 1.1667f, 1.0f,
                                  1.1667f, 0.1875f, 1.0833f, 0.1875f};

constexpr float kActionButtonBevel = 0.0625f;

template <size_t N>
float At(const float (&values)[N], int index) {
    return index < static_cast<int>(N) ? values[index] : 0.0f;
}

}  // namespace

float AutoShapeDefaultAdjustment(int type, int index) {
    if (index < 0) return 0.0f;
    if (type >= 125 && type <= 136) return index == 0 ? kActionButtonBevel : 0.0f;
    if (type >= 109 && type <= 124) {
        switch ((type - 109) % 4) {
            case 0: return At(kCalloutAxis, index);
            case 1: return At(kCalloutTwo, index);
            case 2: return At(kCalloutThree, index);
            default: return At(kCalloutFour, index);
        }
    }
    for (const TypeDefaults& d : kDefaults)
        if (d.type == type)
            return index < static_cast<int>(d.values.size()) ? d.values.begin()[index] : 0.0f;
    return 0.0f;
}

ShapeAdjustments::ShapeAdjustments(int type, int storedCount, const float* stored) {
    const int usable = stored ? std::clamp(storedCount, 0, kMaxShapeAdjustments) : 0;
    for (int i = 0; i < kMaxShapeAdjustments; ++i)
        values_[i] = i < usable ? stored[i] : AutoShapeDefaultAdjustment(type, i);
}
