// Converters from the importers' float values (points, degrees, fractions) and colour values
// into the page format's twips, tenths and three-byte colours.
#pragma once

#include <windows.h>

// The presentation's colour scheme: indexes 1 to 8 (background, text and lines, shadows, title
// text, fills, accents 1 to 3).
struct PDColorScheme {
    BYTE valid = 0;
    DWORD colors[8] = {};
};

inline constexpr DWORD kPDColorTypeScheme = 2;

// Toward zero, clamped to the 32-bit range; NaN gives 0 (a bare cast of either is undefined).
int TruncToInt(double v);
// Half away from zero, as the page format's twips are rounded.
int RoundHalfAway(float v);
// The metafile players' rounding: add 0.5, truncate toward zero (−1.7 gives −1).
int RoundAddHalf(double v);

// Rounded x·20 in the low 16 bits, rounded y·20 in the high 16 bits.
DWORD PointsToTwipsPacked(float x, float y);
// Both 16-bit coordinates of a packed point times 20, each wrapping at 16 bits.
void ScalePointToTwips(DWORD* point);
int PointsToTwips(float v);
// a low and b high in out[0]; c low and d high in out[1].
void RectPointsToTwips(float a, float b, float c, float d, DWORD out[2]);
int ToTenths(float v);
int ToUnits1e7(float v);
int AbsToThousandths(float v);
int ToHundredths(float v);
int FractionToPercent(float v);

DWORD ResolveSchemeColor(DWORD rgb, DWORD index, DWORD type, const PDColorScheme* scheme);
BYTE* ResolveColor24(BYTE* out, DWORD rgb, DWORD index, DWORD type, const PDColorScheme* scheme);
