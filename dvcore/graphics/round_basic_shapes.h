// Basic shapes built from ellipses, regions and flattened arcs: smiley face, donut, no
// symbol, block arc, heart, sun and moon.
#pragma once

#include <windows.h>

#include "flowchart_shapes.h"

// Boxes and mouth points from the smiley geometry, in device units.
int DrawSmileyFaceShape(HDC dc, RECT face, RECT firstEye, RECT secondEye, RECT mouthBox, POINT firstMouthPoint,
                        POINT secondMouthPoint, PD_FLOWCHART_ARGS);
int DrawDonutShape(HDC dc, RECT outerBox, RECT innerBox, PD_FLOWCHART_ARGS);
// The bar angle is 135 when the flips are equal, else 45; the first adjustment comes last.
int DrawNoSymbolShape(HDC dc, RECT outerBox, RECT innerBox, float barAngle, PD_FLOWCHART_ARGS,
                      float firstAdjustment);
int DrawBlockArcShape(HDC dc, int adjustCount, const float* adjust, PD_FLOWCHART_ARGS);
int DrawHeartShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawSunShape(HDC dc, int adjustCount, const float* adjust, PD_FLOWCHART_ARGS);
// The inner arc's inset from the moon geometry.
int DrawMoonShape(HDC dc, int innerInset, PD_FLOWCHART_ARGS);
