// An 8 x 8 packed DIB pattern, blue with red on the diagonal from the bottom left, for the
// tests of pens that stroke with a pattern.
#pragma once

#include <windows.h>

#include <cstdint>

struct DiagonalPattern {
    BITMAPINFOHEADER header;
    RGBQUAD colours[2];
    uint32_t rows[8];

    DiagonalPattern() : header{sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 32, 0, 0, 0, 0} {
        colours[0] = {255, 0, 0, 0};  // blue
        colours[1] = {0, 0, 255, 0};  // red
        for (int i = 0; i < 8; ++i)
            rows[i] = 0x80u >> i;  // bottom row first: the bit of column 7 - i
    }
};
