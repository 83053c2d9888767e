// A memory context's 32-bit DIB section reached in place, and the rectangles a clip region
// leaves of an area: for fills that write each pixel once instead of going through copies.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

struct DirectPixels {
    BYTE* top = nullptr;    // the top row
    ptrdiff_t stride = 0;   // bytes from a row to the one below it; negative for bottom-up bitmaps
    int width = 0;
    int height = 0;
    POINT shift{0, 0};      // device point = logical point + shift

    uint32_t* Row(int y) const { return reinterpret_cast<uint32_t*>(top + stride * y); }
};

// True when dc is a memory context drawing into a 32-bit DIB section (0x00RRGGBB words) and
// maps logical units onto its pixels by a whole-pixel shift only; fills `out`.
bool LockDirectPixels(HDC dc, DirectPixels& out);

// The device rectangles of region within bounds, top to bottom and left to right within a
// band; a null region leaves bounds whole. False when the region cannot be read.
bool ClipRectangles(HRGN region, const RECT& bounds, std::vector<RECT>& out);

// Sets n pixels to one value, 32 bytes a step: a plain loop leaves gcc -O2 storing one
// pixel at a time.
inline void FillPixelRun(uint32_t* p, ptrdiff_t n, uint32_t value) {
    uint32_t block[8];
    for (uint32_t& b : block)
        b = value;
    ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8)
        std::memcpy(p + i, block, sizeof block);
    for (; i < n; ++i)
        p[i] = value;
}
