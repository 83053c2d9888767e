// The line callouts: a box with leader polylines (and an accent bar) pointing out of it,
// for both line records. The leaders come from the callout geometry in page pixels of the
// unrotated shape; the renderers apply no flip to them.
#pragma once

#include <windows.h>

#include "kind6_stroking.h"
#include "shape_renderer_frame.h"

// The leader array holds the polylines one after another, polyline i with counts[i]
// points. Every renderer returns 1.

// Box with shadow, fill and outline, then the leader.
int DrawLineCalloutShape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                         int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                         const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawLineCalloutShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                           int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Box filled only (no shadow, no outline, whatever the records hold), then the leader.
int DrawBorderlessCalloutShape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                               int centreX, int centreY, int left, int top, int width, int height, int flipH,
                               int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawBorderlessCalloutShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                                 int centreX, int centreY, int left, int top, int width, int height, int flipH,
                                 int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                                 const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// A copy of the leader moved by the shadow offsets in the shadow colour, under the box and
// the leader of the line callout.
int DrawExtraCalloutShape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                          int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                          const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawExtraCalloutShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, float rotation,
                            int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                            const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                            const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The same with a rounded box of the given corner ellipse.
int DrawExtraCallout2Shape(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, int cornerWidth,
                           int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                           int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                           ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                           const ShapeThreeDAttributes* threeD);
int DrawExtraCallout2ShapeEx(HDC dc, const POINT* points, const int* counts, BYTE polylineCount, int cornerWidth,
                             int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                             int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                             ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                             const ShapeThreeDAttributes* threeD);

// The rounded box: plain shadow by type (the effect flag is not read), then, unless 3-D is
// on, fill and outline.
int DrawRoundedCalloutBox(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int cornerWidth,
                          int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                          int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawRoundedCalloutBoxEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int cornerWidth,
                            int cornerHeight, float rotation, int centreX, int centreY, int left, int top, int width,
                            int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                            ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                            const ShapeThreeDAttributes* threeD);
