// Basic shapes built from ellipses, regions and flattened arcs: smiley face, donut, no
// symbol, block arc, heart, sun and moon.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

// Boxes and mouth points from the smiley geometry, in device units.
int DrawSmileyFaceShape(HDC dc, RECT face, RECT firstEye, RECT secondEye, RECT mouthBox, POINT firstMouthPoint,
                        POINT secondMouthPoint, float rotation, int centreX, int centreY, int left, int top, int width,
                        int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawDonutShape(HDC dc, RECT outerBox, RECT innerBox, float rotation, int centreX, int centreY, int left, int top,
                   int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                   ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The bar angle is 135 when the flips are equal, else 45; the first adjustment comes last.
int DrawNoSymbolShape(HDC dc, RECT outerBox, RECT innerBox, float barAngle, float rotation, int centreX, int centreY,
                      int left, int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                      ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                      const ShapeThreeDAttributes* threeD, float firstAdjustment);
int DrawBlockArcShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY, int left,
                      int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                      ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                      const ShapeThreeDAttributes* threeD);
int DrawHeartShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                   int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawSunShape(HDC dc, int adjustCount, const float* adjust, float rotation, int centreX, int centreY, int left,
                 int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                 ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The inner arc's inset from the moon geometry.
int DrawMoonShape(HDC dc, int innerInset, float rotation, int centreX, int centreY, int left, int top, int width,
                  int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
