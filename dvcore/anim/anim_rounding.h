// Real-to-integer conversions of transition and build frames: half away from zero or
// truncated, on the geometry code's saturated conversions.
#pragma once

#include <windows.h>

#include <algorithm>

#include "../graphics/geometry_rounding.h"

// Frame values saturate at 2^30, so that the sum of two stays in range.
inline constexpr double kFrameIntLimit = 1073741824.0;

inline int NearestInt(double value) {
    return static_cast<int>(geometry::RoundToLong(std::clamp(value, -kFrameIntLimit, kFrameIntLimit)));
}

inline int TruncInt(double value) {
    return static_cast<int>(geometry::TruncateToLong(std::clamp(value, -kFrameIntLimit, kFrameIntLimit)));
}

// Into the 16-bit range of placements.
inline SHORT NearestShort(double value) {
    return static_cast<SHORT>(std::clamp<LONG>(geometry::RoundToLong(value), -32768, 32767));
}

inline SHORT TruncShort(double value) {
    return static_cast<SHORT>(std::clamp<LONG>(geometry::TruncateToLong(value), -32768, 32767));
}
