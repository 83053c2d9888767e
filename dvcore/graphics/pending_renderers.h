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

int DrawUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawWaveShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawDoubleWaveShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawVerticalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*);
int DrawHorizontalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonCustom(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonHome(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonHelp(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonInformation(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonBack(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonForward(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonBeginning(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonEnd(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonReturn(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonDocument(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonSound(HDC, int, PD_RENDER_TAIL, const SIZE*);
int DrawActionButtonMovie(HDC, int, PD_RENDER_TAIL, const SIZE*);
