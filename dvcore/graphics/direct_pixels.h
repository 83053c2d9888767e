// A memory context's 32-bit DIB section reached in place, and the rectangles a clip region
// leaves of an area: for fills that write each pixel once instead of going through copies.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <win32/pixel_run.h>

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
