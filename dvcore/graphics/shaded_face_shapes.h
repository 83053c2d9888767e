// The basic shapes that look three-dimensional through lit and shaded faces: can, cube,
// bevel and folded corner.
#pragma once

#include <windows.h>

#include "flowchart_shapes.h"

int DrawCanShape(HDC dc, int adjustCount, const float* adjust, PD_FLOWCHART_ARGS);
// The front face that the cube geometry gives is not read; dx and dy are the depth.
int DrawCubeShape(HDC dc, int faceLeft, int faceTop, int faceRight, int faceBottom, int depthX, int depthY,
                  PD_FLOWCHART_ARGS);
// The bevel's insets scale by the shape's size over the reference size, when one is given.
int DrawBevelShape(HDC dc, int bevelWidth, PD_FLOWCHART_ARGS, const SIZE* referenceSize);
int DrawFoldedCornerShape(HDC dc, int adjustCount, const float* adjust, PD_FLOWCHART_ARGS);
int DrawFoldedCornerShapeEarly(HDC dc, int adjustCount, const float* adjust, PD_FLOWCHART_ARGS);
