// Freeform shapes: stored points with a parallel list of segment codes, turned into
// polylines (cubic curves flattened), filled figure by figure and stroked open.
#pragma once

#include <windows.h>

#include <cstdint>

#include "figure_outlines.h"
#include "freeform_figure.h"
#include "shape_renderer_frame.h"

// Segment codes of the figure format.
namespace freeform_code {
constexpr int32_t kLine = 0;
constexpr int32_t kCurve = 1;
constexpr int32_t kSubpath = 2;
constexpr int32_t kEndSubpath = 6;
constexpr int32_t kFigure = 7;
constexpr int32_t kEndFigure = 8;
}  // namespace freeform_code

// Documents of shape format version 100 or more: figures of sub-paths. Returns 1.
int DrawFreeformFigures(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                        int centreY, int left, int top, int width, int height, int flipH, int flipV,
                        const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Older documents: one path. 1, or 0 when the path cannot be built (nothing drawn).
int DrawFreeformSinglePath(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                           int centreY, int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);

// The kind-6 forms: loose curve rule, closed lists. The figure format draws each
// sub-path's plain shadow as it is built and fills each figure at once, unflipped; it has
// no effect shadow.
int DrawFreeformFiguresEx(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                          int centreY, int left, int top, int width, int height, int flipH, int flipV,
                          const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawFreeformSinglePathEx(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation,
                             int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                             const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Splits one figure's entries into sub-paths at every sub-path code after the first entry.
// The figure owns its lists and region afterwards (ReleaseFreeformFigure frees them).
int BuildFreeformFigure(FreeformFigure* out, HDC dc, int count, const POINT* points, const int32_t* codes,
                        float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                        int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// One sub-path's list (strict curve rule, open) and, when the fill is drawn, its region
// turned about the centre. 0 (nothing handed back) when it cannot be built or 3-D is on.
int BuildFreeformSubpath(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                         int centreY, int left, int top, int width, int height, int flipH, int flipV,
                         const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, POINT** outList,
                         int* outCount, HRGN* outRegion);
int BuildFreeformFigureEx(FreeformFigure* out, HDC dc, int count, const POINT* points, const int32_t* codes,
                          float rotation, int centreX, int centreY, int left, int top, int width, int height,
                          int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// One kind-6 sub-path: its closed loose-rule list, its plain shadow drawn at once, and its
// region when the fill is drawn. 0 (nothing handed back) when it cannot be built or 3-D is on.
int BuildFreeformSubpathEx(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                           int centreY, int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, POINT** outList,
                           int* outCount, HRGN* outRegion);
// The loose curve rule of the kind-6 forms: every non-zero code starts a curve where three
// more points follow; the list is closed back to its first point. Null when it cannot be built.
POINT* BuildFreeformSubpathEx(int count, const POINT* points, const int32_t* codes, int* outCount);
// The strict rule over a whole single-path list (any non-zero code is a curve point).
POINT* BuildFreeformSinglePathList(int count, const POINT* points, const int32_t* codes, int* outCount);

void ReleaseFreeformFigure(FreeformFigure* figure);
