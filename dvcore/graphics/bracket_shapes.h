// Brackets, braces and the plaque: open bracket lines over the filled area they enclose,
// built from quarter-ellipse arcs.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

// Corner width and height from the bracket-pair geometry.
int DrawDoubleBracketShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY,
                           int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawDoubleBraceShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY, int left,
                         int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                         ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                         const ShapeThreeDAttributes* threeD);
int DrawPlaqueShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY, int left,
                    int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                    ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                    const ShapeThreeDAttributes* threeD);
// Corner width (twice the shape's width) and corner height; right brackets come flipped.
int DrawBracketShape(HDC dc, int cornerWidth, int cornerHeight, float rotation, int centreX, int centreY, int left,
                     int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                     ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                     const ShapeThreeDAttributes* threeD);
// The brace's width, arc height and tip offset from the top.
int DrawBraceShape(HDC dc, int braceWidth, int arcHeight, int tipOffset, float rotation, int centreX, int centreY,
                   int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                   ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawBraceShapeEarly(HDC dc, int braceWidth, int arcHeight, int tipOffset, float rotation, int centreX, int centreY,
                        int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                        ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                        const ShapeThreeDAttributes* threeD);
