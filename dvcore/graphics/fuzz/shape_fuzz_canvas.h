// What the shape fuzz targets share: a small 32-bit canvas and a fill pass that paints a
// figure's region in its fill's colour, installed once.
#pragma once

#include <windows.h>

#include "shape_shadows.h"

namespace shape_fuzz {

class Canvas {
public:
    explicit Canvas(int side) {
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateBitmap(side, side, 1, 32, nullptr);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    HDC dc() const { return dc_; }

private:
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

inline int FillSolid(HDC dc, POINT* points, int count, int, int, int, int, const ShapeFillAttributes* fill, float,
                     const POINT*, int, int) {
    HRGN region = CreatePolygonRgn(points, count, ALTERNATE);
    HBRUSH brush = CreateSolidBrush(FillRecordColor(fill));
    if (region && brush)
        FillRgn(dc, region, brush);
    if (brush)
        DeleteObject(brush);
    if (region)
        DeleteObject(region);
    return 1;
}

// The real shadow passes and the solid fill pass.
inline void InstallSolidFillPasses() {
    static const bool installed = [] {
        ShapePassPainters p;
        UseShapeShadowPainters(&p);
        p.fillPath = FillSolid;
        p.fillRegion = [](HDC dc, HRGN region, int, int, int, int, const ShapeFillAttributes* fill, float,
                          const POINT*, const POINT*, int, int, int) {
            HBRUSH brush = CreateSolidBrush(FillRecordColor(fill));
            if (!brush)
                return 0;
            FillRgn(dc, region, brush);
            DeleteObject(brush);
            return 1;
        };
        SetShapePassPainters(p);
        return true;
    }();
    (void)installed;
}

}  // namespace shape_fuzz
