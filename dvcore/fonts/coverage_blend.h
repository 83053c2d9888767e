// Blending of glyph coverage into 24-bit pixels.
#pragma once

#include <windows.h>

// The weight of an 8-bit coverage value. The blend formula (2k + k/32) serves k up to 126
// and wraps above it, so full coverage is scaled into that range first: a solid glyph
// interior keeps weight 255 instead of wrapping to almost nothing.
inline int PDCoverageWeight(BYTE coverage) {
    int k = (coverage * 126 + 127) / 255;
    return (2 * k + k / 32) % 256;
}

// Blends a colour into one blue-green-red pixel by a weight of 0 to 255.
inline void PDBlendPixel(BYTE* pixel, COLORREF colour, int weight) {
    if (weight == 0) {
        return;
    }
    const int text[3] = {GetBValue(colour), GetGValue(colour), GetRValue(colour)};
    for (int i = 0; i < 3; ++i) {
        pixel[i] = static_cast<BYTE>((text[i] * weight + pixel[i] * (256 - weight)) / 256);
    }
}
