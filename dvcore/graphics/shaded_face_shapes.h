// The basic shapes that look three-dimensional through lit and shaded faces: can, cube,
// bevel and folded corner.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

int DrawCanShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY, int left,
                 int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                 ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The front face that the cube geometry gives is not read; dx and dy are the depth.
int DrawCubeShape(HDC dc, int faceLeft, int faceTop, int faceRight, int faceBottom, int depthX, int depthY,
                  float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                  int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The bevel's insets scale by the shape's size over the reference size, when one is given.
int DrawBevelShape(HDC dc, int bevelWidth, float rotation, int centreX, int centreY, int left, int top, int width,
                   int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, const SIZE* referenceSize);
int DrawFoldedCornerShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                          int left, int top, int width, int height, int flipH, int flipV,
                          const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawFoldedCornerShapeEarly(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY,
                               int left, int top, int width, int height, int flipH, int flipV,
                               const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
