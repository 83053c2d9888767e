// Real-to-integer conversions shared by the geometry code: half away from zero and
// truncation, both saturated so that out-of-range or undefined values cannot overflow.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace geometry {

constexpr double kLongMax = static_cast<double>(std::numeric_limits<LONG>::max());
constexpr double kLongMin = static_cast<double>(std::numeric_limits<LONG>::min());

// Truncates towards zero; NaN becomes 0 and values beyond LONG saturate.
inline LONG TruncateToLong(double v) {
    if (std::isnan(v)) return 0;
    if (v >= kLongMax) return std::numeric_limits<LONG>::max();
    if (v <= kLongMin) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

// Half away from zero: v + 0.5 truncated when v > 0, v - 0.5 truncated otherwise.
inline LONG RoundToLong(double v) { return TruncateToLong(v > 0 ? v + 0.5 : v - 0.5); }

// An exact integer result clamped into LONG.
inline LONG ClampToLong(int64_t v) {
    if (v > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (v < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(v);
}

}  // namespace geometry
