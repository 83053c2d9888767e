// Block transfers: source fetch, stretching and the ternary raster operations.
#pragma once

#include "paint.h"

namespace pd::gdi {

// Logical source and destination rectangles (extents may be negative: mirroring).
struct BlitArea {
    int x, y, width, height;
    int src_x, src_y, src_width, src_height;
};

// BitBlt, StretchBlt and MaskBlt in one: the source may be null for pattern-only codes; the
// mask (1 bpp) selects the foreground code where its bit is set, the background code elsewhere.
bool StretchBltImpl(Dc& dst, const BlitArea& area, Dc* src, DWORD rop, const Bitmap* mask, int mask_x, int mask_y);

// PlgBlt between two DCs: the source rectangle onto the parallelogram whose corners (logical
// units of dst) are its top-left, top-right and bottom-left; the mask (1 bpp) may be null.
bool PlgBltImpl(Dc& dst, const POINT* pts, Dc& src, int x, int y, int width, int height, const Bitmap* mask, int mask_x,
                int mask_y);

// A stand-alone memory DC over a bitmap (not registered as a handle).
std::shared_ptr<Dc> TemporaryDc(std::shared_ptr<Bitmap> bitmap);

}  // namespace pd::gdi
