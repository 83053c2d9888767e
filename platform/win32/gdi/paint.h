// Per-pixel combination: the 16 binary and 256 ternary raster operations over a canvas.
#pragma once

#include "coverage.h"
#include "dc.h"
#include <win32/pixel_run.h>

#include <cstddef>
#include <cstring>

namespace pd::gdi {

// A brush resolved for one DC: solid colour or a tiled pattern anchored at the brush origin.
struct Paint {
    bool none = true;              // null brush or null pen
    bool solid = true;
    uint32_t color = 0;            // 0x00RRGGBB
    int width = 0, height = 0;     // pattern size
    std::vector<uint32_t> pixels;  // pattern pixels
    std::vector<uint8_t> skip;     // pattern pixels left alone (transparent hatch background)
    int org_x = 0, org_y = 0;
    uint32_t At(int x, int y) const {
        if (solid)
            return color;
        int px = ((x - org_x) % width + width) % width, py = ((y - org_y) % height + height) % height;
        return pixels[size_t(py) * width + px];
    }
    bool Skips(int x, int y) const {
        if (skip.empty())
            return false;
        int px = ((x - org_x) % width + width) % width, py = ((y - org_y) % height + height) % height;
        return skip[size_t(py) * width + px] != 0;
    }
};

Paint BrushPaint(const Dc& dc, const Brush* brush);
Paint SolidPaint(uint32_t pixel);

inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    unsigned t = static_cast<unsigned>(rop2 - 1);
    uint32_t r = 0;
    if (t & 1) r |= ~p & ~d;
    if (t & 2) r |= ~p & d;
    if (t & 4) r |= p & ~d;
    if (t & 8) r |= p & d;
    return r & 0xFFFFFF;
}

// The ternary operation as at most four product terms (or the complement of them).
struct Rop3 {
    explicit Rop3(uint8_t index);
    uint32_t operator()(uint32_t p, uint32_t s, uint32_t d) const {
        uint32_t r = 0;
        for (int i = 0; i < count; ++i)
            r |= (p ^ terms[i][0]) & (s ^ terms[i][1]) & (d ^ terms[i][2]);
        return (invert ? ~r : r) & 0xFFFFFF;
    }
    uint32_t terms[4][3];
    int count = 0;
    bool invert = false;
    bool uses_pattern, uses_source, uses_dest;
};

// Applies the paint through the ROP2 to the covered pixels inside the clip.
void PaintCoverage(Canvas& canvas, const Coverage& coverage, const Paint& paint, int rop2);
// Applies the paint through the ROP2 to a device region (inside the clip).
void PaintRegion(Canvas& canvas, const RegionData& region, const Paint& paint, int rop2);
// Visits each clipped span of a device rectangle: f(y, x0, x1).
template <class F>
void ForEachSpan(const RegionData& clip, const RECT& r, F f) {
    RegionData area(r.left, r.top, r.right, r.bottom);
    area.Intersect(clip);
    int n = 0;
    const pixman_box32_t* boxes = pixman_region32_rectangles(area.get(), &n);
    for (int i = 0; i < n; ++i)
        for (int y = boxes[i].y1; y < boxes[i].y2; ++y)
            f(y, boxes[i].x1, boxes[i].x2);
}

}  // namespace pd::gdi
