// Shadows of shapes and the shaded faces of the 3-D looking shapes: plain shadows cast by
// type (moved, scaled, slanted or in perspective copies of the outline), effect shadows
// painted translucently behind or inside the shape, and lighter or darker solid fills
// derived from a shape's fill.
#pragma once

#include <windows.h>

#include "figure_shape_renderers.h"
#include "freeform_figure.h"
#include "shape_renderer_frame.h"

// Slots of the fill record (ShapeFillAttributes::values[slot - 1]) that the shading reads.
namespace fill_slot {
constexpr int kGradientColorType = 1;  // kinds 3 and 9: 1 one colour, 2 two, 3 preset
constexpr int kForeColor = 2;          // kinds 2 and 11
constexpr int kColor = 3;              // kind 1
constexpr int kTransparency = 4;       // kind 1 (float); the preset number for kinds 3 and 9
constexpr int kGradientColor = 6;      // kind 3
constexpr int kGradientColorAlt = 7;   // kind 9
constexpr int kPictureBackColor = 14;  // kind 10
constexpr int kCropLeft = 16, kCropRight = 17, kCropTop = 18, kCropBottom = 19;  // kind 14, percent
}  // namespace fill_slot

uint32_t FillSlot(const ShapeFillAttributes* fill, int slot);
void SetFillSlot(ShapeFillAttributes* fill, int slot, uint32_t value);
float FillSlotFloat(const ShapeFillAttributes* fill, int slot);
// A solid fill of one colour at a transparency (0 opaque to 1 invisible).
ShapeFillAttributes SolidShapeFill(COLORREF colour, float transparency);

// One representative colour of a fill.
COLORREF FillRecordColor(const ShapeFillAttributes* fill);
// A solid fill lighter (levels 1, 2, 3, 5) or darker (-1, -2, -3, -5) than the fill.
ShapeFillAttributes* MakeShadedFill(ShapeFillAttributes* out, const ShapeFillAttributes* fill, int level);
// Channels below 154 get 102 more, the others become 255.
COLORREF LightenChannels(COLORREF colour);

// The shadow copies of an outline by shadow type (1 to 20); *copies is 1 or 2 (then the
// list holds the far copy first). Null for other types, bad arguments or no memory.
POINT* OffsetShadowPoints(const POINT* points, int count, int left, int top, int width, int height,
                          const ShapeShadowAttributes* shadow, float rotation, const POINT* centre, int* copies);

// Plain shadow; 1, or 0 when no shadow list could be made.
int DrawPolygonShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                      const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);

// The plain shadow of a shape with the kind-6 line record: nothing for an unfilled shape
// unless the shadow is obscured; double copies always shaded at levels 2 then -2.
int DrawPolygonShadowEx(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                        const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                        const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
// Effect shadows; always 1.
int DrawPolygonEffectShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                            const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                            const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawOuterEffectShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                          const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawInnerEffectShadow(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                          const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawFreeformShadow(HDC dc, const FreeformFigure* figures, int figureCount, int left, int top, int width,
                       int height, const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                       const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawLineShadow(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
// Paints the region in the effect colour at the effect transparency; no clip afterwards.
int FillRegionTranslucent(HDC dc, HRGN region, POINT topLeft, POINT bottomRight, const ShapeShadowAttributes* shadow);
// Strokes in the effect colour, outside `clip` when one is given; no clip afterwards.
int StrokeShadowOutline(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, HRGN clip, BOOL closed);

// Per-figure entries: flatten the figure and pass it on; 0 when it cannot be flattened.
int DrawOvalShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int left, int top, int width,
                   int height, const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawRoundedRectShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                          int cornerHeight, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                          const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                          const POINT* centre);
int DrawRoundedRectPlainShadow(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                               int cornerHeight, int left, int top, int width, int height,
                               const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawArcKind224Shadow(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                         int endX, int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                         const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                         const POINT* centre);
int DrawArcKind225Shadow(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                         int endX, int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                         const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                         const POINT* centre);
int DrawArcShadow(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                  int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                  const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, float rotation,
                  const POINT* centre);

// Kind-6 per-figure entries: always the plain shadow (DrawPolygonShadowEx).
int DrawOvalShadowEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int left, int top, int width,
                     int height, const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                     const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawRoundedRectShadowEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                            int cornerHeight, int left, int top, int width, int height,
                            const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                            const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawRoundedRectPlainShadowEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                                 int cornerHeight, int left, int top, int width, int height,
                                 const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                                 const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawArcKind224ShadowEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                           int endX, int endY, int left, int top, int width, int height,
                           const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawArcKind225ShadowEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                           int endX, int endY, int left, int top, int width, int height,
                           const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
int DrawArcShadowEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                    int endY, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                    const ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow, float rotation,
                    const POINT* centre);
// Points the shadow entries of the figure renderers' table at the routines above.
void UseShapeShadowFigurePainters(ShapeFigurePainters* painters);
// Points the shadow entries of a pass table at the routines above.
void UseShapeShadowPainters(ShapePassPainters* painters);
