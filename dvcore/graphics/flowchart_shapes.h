// Flowchart symbols drawn as more than one polygon or with curved sides: an outer figure
// with all its passes, and inner lines on top of the fill.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

// Draws flowchart symbols that need inner lines or curved edges, each from a frame box, a rotation
// about a centre and two flips. The functions have identical parameter lists, so one function
// pointer type fits them all. Each call draws its whole symbol and depends on no earlier call. The
// line record is not const, unlike the fill, shadow and 3-D records.
int DrawPredefinedProcessShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width,
                               int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                               ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                               const ShapeThreeDAttributes* threeD);
// One upright and one level line over a box; a horizontal flip moves the upright line to the
// right.
int DrawInternalStorageShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                             int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// A single closed outline without inner lines. If its curve can't be built, nothing is drawn.
int DrawDocumentShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                      int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Three stacked sheets in one outline; a failed curve leaves out the inner edges too.
int DrawMultidocumentShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                           int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Levels that collapse at small heights are spread apart, so the figure can stand slightly outside
// its frame.
int DrawPunchedTapeShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                         int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The ellipse ignores the flips; the cross follows them.
int DrawSummingJunctionShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                             int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawOrShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The dividing line passes through the centre, level before rotation.
int DrawSortShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                  int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
