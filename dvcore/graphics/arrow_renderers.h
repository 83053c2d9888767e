// Block arrows whose figures need curves, several parts or regions: bent, U-turn, the four
// curved arrows, striped right and circular arrows. None has a kind-6 twin.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

// Every renderer takes the stored adjustments (the type's defaults beyond the count) and
// returns 1.
int DrawBentArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                       int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                       ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD);
// Fixed proportions: the adjustments are not read.
int DrawUTurnArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                        int left, int top, int width, int height, int flipH, int flipV,
                        const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Two bands each: the back band in a darker shade of the fill, the head band in the fill.
int DrawCurvedRightArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                              int left, int top, int width, int height, int flipH, int flipV,
                              const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                              const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawCurvedLeftArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                             int left, int top, int width, int height, int flipH, int flipV,
                             const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawCurvedUpArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                           int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawCurvedDownArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                             int left, int top, int width, int height, int flipH, int flipV,
                             const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Two stripes and the arrow, filled together; no shadow.
int DrawStripedRightArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                               int left, int top, int width, int height, int flipH, int flipV,
                               const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// a0 and a1: start and end angles in degrees; a2: half the inner ellipse's scale.
int DrawCircularArrowShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                           int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
