// Reaching a DIB section's pixels in place.
#include "direct_pixels.h"

#include <algorithm>
#include <cstring>

// Gives pixel-writing fills their two inputs: the address and layout of a bitmap's rows, and the
// rectangles they may touch. LockDirectPixels checks context type, bitmap format and mapping
// before it writes anything, so a false return leaves `out` as it was. ClipRectangles instead
// empties its list first, and an empty list with a true result means there is nothing to paint.
bool LockDirectPixels(HDC dc, DirectPixels& out) {
    if (GetObjectType(dc) != OBJ_MEMDC)
        return false;
    DIBSECTION section{};
    HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
    // GetObject reports the full DIBSECTION size only for a DIB section; an ordinary bitmap yields
    // the shorter BITMAP and is refused.
    if (!bitmap || GetObjectA(bitmap, sizeof section, &section) != int(sizeof section) || !section.dsBm.bmBits ||
        section.dsBm.bmBitsPixel != 32 || section.dsBmih.biCompression != BI_RGB || section.dsBm.bmWidth <= 0 ||
        section.dsBm.bmHeight <= 0 || section.dsBm.bmWidthBytes < section.dsBm.bmWidth * 4)
        return false;
    // Three points fix the mapping: a scale, turn or mirror of any size moves one of them.
    constexpr LONG kFar = 1 << 20;
    // A scale of 2 puts the second point 2 << 20 from the first and fails; a shift of (5, 7) moves
    // all three alike and becomes out.shift.
    POINT p[3] = {{0, 0}, {kFar, 0}, {0, kFar}};
    if (!LPtoDP(dc, p, 3) || p[1].x - p[0].x != kFar || p[1].y != p[0].y || p[2].x != p[0].x ||
        p[2].y - p[0].y != kFar)
        return false;
    // GDI may still hold batched drawing, which must reach the bitmap before its memory is touched
    // directly.
    GdiFlush();
    const ptrdiff_t stride = section.dsBm.bmWidthBytes;
    BYTE* bits = static_cast<BYTE*>(section.dsBm.bmBits);
    const bool bottomUp = section.dsBmih.biHeight > 0;
    out.width = section.dsBm.bmWidth;
    out.height = section.dsBm.bmHeight;
    // Bottom-up storage puts the top row last: 3 rows of 400 bytes give bits + 800 and a stride of
    // -400.
    out.top = bottomUp ? bits + stride * (out.height - 1) : bits;
    out.stride = bottomUp ? -stride : stride;
    out.shift = p[0];
    return true;
}

bool ClipRectangles(HRGN region, const RECT& bounds, std::vector<RECT>& out) {
    out.clear();
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top)
        return true;
    if (!region) {
        out.push_back(bounds);
        return true;
    }
    const DWORD size = GetRegionData(region, 0, nullptr);
    if (size < sizeof(RGNDATAHEADER))
        return false;
    std::vector<BYTE> data(size);
    if (GetRegionData(region, size, reinterpret_cast<RGNDATA*>(data.data())) != size)
        return false;
    RGNDATAHEADER header;
    std::memcpy(&header, data.data(), sizeof header);
    // The count is capped by the rectangles that fit in the bytes received, so the loop cannot
    // read past the buffer.
    const size_t count = std::min<size_t>(header.nCount, (size - sizeof header) / sizeof(RECT));
    for (size_t i = 0; i < count; ++i) {
        RECT r;
        std::memcpy(&r, data.data() + sizeof header + i * sizeof(RECT), sizeof r);
        r.left = std::max(r.left, bounds.left);
        r.top = std::max(r.top, bounds.top);
        r.right = std::min(r.right, bounds.right);
        r.bottom = std::min(r.bottom, bounds.bottom);
        if (r.left < r.right && r.top < r.bottom)
            out.push_back(r);
    }
    return true;
}
