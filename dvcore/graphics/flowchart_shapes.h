// Flowchart symbols drawn as more than one polygon or with curved sides: an outer figure
// with all its passes, and inner lines on top of the fill.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

// The argument list every renderer here takes after the device context.
#define PD_FLOWCHART_ARGS                                                                                   \
    float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV, \
        const ShapeFillAttributes *fill, ShapeLineAttributes *line, const ShapeShadowAttributes *shadow,     \
        const ShapeThreeDAttributes *threeD

int DrawPredefinedProcessShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawInternalStorageShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawDocumentShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawMultidocumentShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawPunchedTapeShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawSummingJunctionShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawOrShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawSortShape(HDC dc, PD_FLOWCHART_ARGS);
