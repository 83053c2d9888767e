// Reading and writing caller-supplied DIBs (header, colour table or masks, pixel rows).
#pragma once

#include "bitmap.h"

namespace pd::gdi {

// A DIB description checked against its header: a Bitmap view without pixels of its own.
struct DibLayout {
    int width = 0;
    int height = 0;       // absolute
    bool bottom_up = true;
    int bpp = 0;
    int stride = 0;
    DWORD compression = BI_RGB;
    std::vector<RGBQUAD> colors;
    DWORD masks[3] = {0, 0, 0};
    size_t header_bytes = 0;  // header plus colour table or masks
};

// True for rows whose pixels go across as they lie: three bytes, or 32-bit words holding
// red, green and blue in their usual bytes (not bit fields that move them).
bool PlainTrueColor(const DibLayout& l);
// True when 32-bit bit fields put red, green and blue in other places than the usual bytes.
bool MovedThirtyTwoBitFields(DWORD compression, const DWORD (&masks)[3]);
// Checks a BITMAPINFO (uncompressed or bit fields); false for anything else.
bool ReadDibLayout(const BITMAPINFO* info, UINT usage, const Dc* dc, DibLayout& out);
// A bitmap object sharing nothing with the caller, filled from caller rows.
std::shared_ptr<Bitmap> BitmapFromDib(const DibLayout& layout, const void* bits, int first_row, int rows);
HBRUSH BrushFromPackedDib(const void* packed, UINT usage);
// The same brush without a handle (a pen's own); null for a DIB it cannot read.
std::shared_ptr<Brush> PatternFromPackedDib(const void* packed, UINT usage);
// A one-row bitmap of the DIB's format (no pixels yet).
Bitmap RowView(const DibLayout& layout);
// A row of 32- or 24-bit DIB pixels as 0x00RRGGBB.
void TrueColorRowTo32(const uint8_t* src, int bpp, int n, uint32_t* out);

}  // namespace pd::gdi
