// Shape renderers that the auto-shape dispatcher and the freeform drawing call and that are
// not built yet: each draws nothing and reports failure until its own renderer replaces it.
#pragma once

#include <windows.h>

#include <cstdint>

#include "kind6_stroking.h"
#include "shape_renderer_frame.h"

// The common tail: rotation (radians), centre, frame, flips and the attribute records.
#define PD_RENDER_TAIL                                                                                  \
    float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*, ShapeLineAttributes*, \
        const ShapeShadowAttributes*, const ShapeThreeDAttributes*
#define PD_RENDER_TAIL_EX                                                                                 \
    float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*, ShapeLineAttributesEx*, \
        const ShapeShadowAttributes*, const ShapeThreeDAttributes*
#define PD_RENDER_TAIL_EX_NO_FILL                                                                      \
    float, int, int, int, int, int, int, int, int, ShapeLineAttributesEx*, const ShapeShadowAttributes*, \
        const ShapeThreeDAttributes*

int DrawBentArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawUTurnArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedLeftArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedUpArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedDownArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawStripedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCircularArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawLineCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL);
int DrawLineCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX);
int DrawAccentCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL);
int DrawAccentCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX);
int DrawExtraCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL);
int DrawExtraCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX);
int DrawExtraCallout2Shape(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL);
int DrawExtraCallout2ShapeEx(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL_EX);
