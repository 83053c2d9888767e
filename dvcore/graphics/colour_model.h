// Colour arithmetic: HSL and YUV conversions, HSL shading, the colour-animation
// interpolation modes, grey levels and the average colour of a DIB.
#pragma once

#include "win32/gdi.h"

void RgbToHsl(BYTE red, BYTE green, BYTE blue, double& h, double& s, double& l);
void HslToRgb(double h, double s, double l, BYTE& red, BYTE& green, BYTE& blue);
double HueToRgbComponent(double m1, double m2, double h);
void RgbToYuv(BYTE red, BYTE green, BYTE blue, float& y, float& u, float& v);
void YuvToRgb(float y, float u, float v, BYTE& red, BYTE& green, BYTE& blue);

// Multiplies each HSL component by (1 + its factor), clamped to [0, 1].
void ScaleColorHsl(BYTE red, BYTE green, BYTE blue, double dh, double ds, double dl, BYTE& outRed, BYTE& outGreen,
                   BYTE& outBlue);

// from, to and out are red, green, blue triplets; progress runs from 0 to 1.
void InterpolateColorHsl(const BYTE* from, const BYTE* to, float progress, BYTE mode, BYTE* out);

void RgbToGray(BYTE red, BYTE green, BYTE blue, BYTE& out1, BYTE& out2, BYTE& out3);
// The grey level alone, for the picture tone code.
BYTE GrayLevel(BYTE red, BYTE green, BYTE blue);

// header is followed by its colour table; 0 when the bitmap holds no pixels or an
// unsupported bit count.
COLORREF AverageDibColor(const BITMAPINFOHEADER* header, const void* bits);
// The average colour of a packed DIB (header, colour table, rows) of size bytes; white when
// the header, table or rows do not all lie inside it or the form is not plain 1, 4, 8 or 24 bits.
COLORREF PackedDibAverageColor(const BYTE* dib, uint32_t size);

// Interpolation modes of the colour animation.
inline constexpr BYTE kColorModeRgb = 0;
inline constexpr BYTE kColorModeStep = 1;
inline constexpr BYTE kColorModeHslUp = 32;
inline constexpr BYTE kColorModeHslDown = 33;
inline constexpr BYTE kColorModeHueThird = 48;
inline constexpr BYTE kColorModeHueHalf = 49;
inline constexpr BYTE kColorModeHueTwoThirds = 50;
inline constexpr BYTE kColorModeDesaturate = 64;
inline constexpr BYTE kColorModeLighten = 80;
inline constexpr BYTE kColorModeDarken = 81;
inline constexpr BYTE kColorModeYuv = 96;
inline constexpr BYTE kColorModeYuvBack = 97;
