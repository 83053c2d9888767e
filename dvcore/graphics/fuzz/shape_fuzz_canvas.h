// What the shape fuzz targets share: a small 32-bit canvas and a fill pass that paints a
// figure's region in its fill's colour, installed once.
#pragma once

#include <windows.h>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "shape_shadows.h"

namespace shape_fuzz {

class Canvas {
public:
    explicit Canvas(int side) : canvas_(side, side, 32, MemoryCanvas::Kind::DeviceBitmap) {}
    HDC dc() const { return canvas_.Dc(); }

private:
    MemoryCanvas canvas_;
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
