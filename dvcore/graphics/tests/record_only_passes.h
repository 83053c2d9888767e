// Test helper: the recording fill passes without the painting, for shapes drawn at sizes
// whose regions would be slow to paint and that the tests compare by their points.
#pragma once

#include "composed_shape_testing.h"

class RecordOnlyPasses : public RecordingPasses {
public:
    RecordOnlyPasses() {
        ShapePassPainters p = GetShapePassPainters();
        p.fillPath = [](HDC, POINT* points, int count, int, int, int, int, const ShapeFillAttributes* fill, float,
                        const POINT*, int, int) { return Record(points, count, fill); };
        SetShapePassPainters(p);
        ShapeFigurePainters figures = GetShapeFigurePainters();
        figures.fillEllipse = [](HDC, int l, int t, int r, int b, int, int, int, int, const ShapeFillAttributes* fill,
                                 float, const POINT*, int, int) {
            int n = 0;
            POINT* ellipse = FlattenEllipse(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b), &n, 0);
            const int recorded = ellipse ? Record(ellipse, n, fill) : 0;
            std::free(ellipse);
            return recorded;
        };
        SetShapeFigurePainters(figures);
    }

private:
    static int Record(const POINT* points, int count, const ShapeFillAttributes* fill) {
        RecordedFills().push_back({std::vector<POINT>(points, points + count), FillRecordColor(fill), fill->fillKind});
        return 1;
    }
};
