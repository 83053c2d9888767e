// Test helper for the callouts: rounded boxes filled, under the recording passes, as their
// flattened outline in the fill's colour.
#pragma once

#include <cstdlib>

#include "composed_shape_testing.h"

// Lasts as long as the recording passes that are current.
inline void RecordRoundedBoxFills() {
    ShapeFigurePainters figures = GetShapeFigurePainters();
    figures.fillRoundedRect = [](HDC dc, int l, int t, int r, int b, int cw, int ch, int, int, int, int,
                                 const ShapeFillAttributes* fill, float, const POINT*, int, int) {
        int n = 0;
        POINT* box = FlattenRoundedRect(l, t, r, b, cw, ch, &n, 0);
        const int painted = box ? RecordAndPaintFill(dc, box, n, fill) : 0;
        std::free(box);
        return painted;
    };
    SetShapeFigurePainters(figures);
}
