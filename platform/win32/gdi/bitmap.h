// Bitmaps: device-dependent and DIB-section pixel stores, and their 32-bpp views.
#pragma once

#include "gdi_object.h"
#include "pixel_store.h"

#include <cstdint>
#include <vector>

namespace pd::gdi {

struct Dc;

struct Bitmap : Object {
    static constexpr ObjectKind kKind = ObjectKind::Bitmap;
    Bitmap() : Object(kKind) {}
    int width = 0;
    int height = 0;
    int bpp = 32;                 // 1, 4, 8, 16, 24 or 32
    int stride = 0;               // bytes per row in memory
    bool bottom_up = false;       // memory row 0 is the bottom row (DIBs with a positive height)
    bool dib = false;             // a DIB section: GetObject reports its bits
    DWORD compression = BI_RGB;
    DWORD masks[3] = {0, 0, 0};   // for 16-bpp bit fields
    std::vector<RGBQUAD> colors;  // colour table for 1, 4 and 8 bpp
    PixelStore storage;
    Dc* selected_in = nullptr;    // a bitmap is selected into at most one DC
    // Rows and columns (top-down) outside which every fourth byte of a 32-bpp bitmap is zero:
    // colour fills write zero there, while copies and blends may carry a source's in.
    RECT fourth_bytes{0, 0, 0, 0};

    uint8_t* Row(int y) {  // y counted from the top
        return storage.data() + static_cast<size_t>(bottom_up ? height - 1 - y : y) * stride;
    }
    const uint8_t* Row(int y) const { return const_cast<Bitmap*>(this)->Row(y); }
    uint8_t* Bits() { return storage.data(); }
};

// Bytes per row: DIBs align rows to 4 bytes, device-dependent bitmaps to 2.
inline int DibStride(int width, int bpp) { return ((width * bpp + 31) / 32) * 4; }
inline int DdbStride(int width, int bpp) { return ((width * bpp + 15) / 16) * 2; }

// Makes a zeroed bitmap; null when the size is refused (too large or negative).
std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool dib, bool bottom_up);
// Widens b.fourth_bytes by area (top-down pixel coordinates, clipped to the bitmap).
void NoteFourthBytes(Bitmap& b, const RECT& area);
// The two-colour table of monochrome device bitmaps.
void SetMonoColors(Bitmap& b);

// n three-byte pixels (blue, green, red) as 0x00RRGGBB.
void Unpack24(const uint8_t* p, int n, uint32_t* out);
// Reads row y (from the top) as 0x00RRGGBB pixels; writes such pixels back.
void ReadRow(const Bitmap& b, int y, int x0, int count, uint32_t* out);
void WriteRow(Bitmap& b, int y, int x0, int count, const uint32_t* in);
// Reads a raw pixel's palette index or value (for monochrome sources).
uint32_t RawPixel(const Bitmap& b, int x, int y);
// The index of the closest entry of a colour table.
int NearestColorIndex(const std::vector<RGBQUAD>& colors, uint32_t pixel);

}  // namespace pd::gdi
