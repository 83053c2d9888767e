/*
 * Turns the importers' float measures into the integers that the page format stores, such as twips
 * at 20 to the point. Apart from percentages, float results pass through TruncToInt, which clamps
 * them before the cast. Colours are either looked up in the presentation's scheme or passed on as
 * given.
 */
#include "unit_convert.h"

#include <cmath>
#include <cstdlib>

#include "color.h"

namespace {

WORD Low16(int v) {
    return static_cast<WORD>(static_cast<unsigned>(v) & 0xFFFF);
}

}  // namespace

// Truncation of a value outside the 32-bit range is undefined; clamp it first.
int TruncToInt(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v >= 2147483647.0) {
        return 2147483647;
    }
    if (v <= -2147483648.0) {
        return static_cast<int>(-2147483647 - 1);
    }
    return static_cast<int>(v);
}

int RoundHalfAway(float v) {
    return TruncToInt(v > 0 ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5);
}

int RoundAddHalf(double v) {
    return TruncToInt(v + 0.5);
}

// 1 and 2 points give 20 and 40 twips, packed as 0x00280014. A negative value keeps its low 16
// bits.
DWORD PointsToTwipsPacked(float x, float y) {
    return Low16(PointsToTwips(x)) | (static_cast<DWORD>(Low16(PointsToTwips(y))) << 16);
}

void ScalePointToTwips(DWORD* point) {
    // A coordinate of 4000 gives 80000, which is kept as 14464.
    auto x = static_cast<WORD>((*point & 0xFFFF) * 20u);
    auto y = static_cast<WORD>((*point >> 16) * 20u);
    *point = x | (static_cast<DWORD>(y) << 16);
}

int PointsToTwips(float v) {
    return RoundHalfAway(v * 20.0f);
}

void RectPointsToTwips(float a, float b, float c, float d, DWORD out[2]) {
    out[0] = PointsToTwipsPacked(a, b);
    out[1] = PointsToTwipsPacked(c, d);
}

int ToTenths(float v) {
    return TruncToInt(static_cast<double>(v * 10.0f));
}

int ToUnits1e7(float v) {
    return TruncToInt(static_cast<double>(v) * 10000000.0);
}

int AbsToThousandths(float v) {
    return RoundHalfAway(std::fabs(v) * 1000.0f);
}

int ToHundredths(float v) {
    return RoundHalfAway(v * 100.0f);
}

int FractionToPercent(float v) {
    // The negated test also sends NaN to 0.
    if (!(v > 0.0f)) {
        return 0;
    }
    if (v > 1.0f) {
        v = 1.0f;
    }
    return static_cast<int>(v * 100.0f);
}

DWORD ResolveSchemeColor(DWORD rgb, DWORD index, DWORD type, const PDColorScheme* scheme) {
    // Scheme indexes start at 1; outside 1 to 8, or without a valid scheme, rgb is returned.
    if (type == kPDColorTypeScheme && scheme && scheme->valid && index >= 1 && index <= 8) {
        return scheme->colors[index - 1];
    }
    return rgb;
}

BYTE* ResolveColor24(BYTE* out, DWORD rgb, DWORD index, DWORD type, const PDColorScheme* scheme) {
    SetColor24(out, ResolveSchemeColor(rgb, index, type, scheme));
    return out;
}
