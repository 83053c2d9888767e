// Brackets, braces and the plaque: open bracket lines over the filled area they enclose,
// built from quarter-ellipse arcs.
#pragma once

#include <windows.h>

#include "flowchart_shapes.h"

// Corner width and height from the bracket-pair geometry.
int DrawDoubleBracketShape(HDC dc, int cornerWidth, int cornerHeight, PD_FLOWCHART_ARGS);
int DrawDoubleBraceShape(HDC dc, int cornerWidth, int cornerHeight, PD_FLOWCHART_ARGS);
int DrawPlaqueShape(HDC dc, int cornerWidth, int cornerHeight, PD_FLOWCHART_ARGS);
// Corner width (twice the shape's width) and corner height; right brackets come flipped.
int DrawBracketShape(HDC dc, int cornerWidth, int cornerHeight, PD_FLOWCHART_ARGS);
// The brace's width, arc height and tip offset from the top.
int DrawBraceShape(HDC dc, int braceWidth, int arcHeight, int tipOffset, PD_FLOWCHART_ARGS);
int DrawBraceShapeEarly(HDC dc, int braceWidth, int arcHeight, int tipOffset, PD_FLOWCHART_ARGS);
