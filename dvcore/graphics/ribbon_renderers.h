// Ribbon banners: a band in front of two folds and two notched ends, built from the
// shape's box and adjustments and painted face by face, back to front. Each returns 1 when
// it drew and 0 when its geometry gives no figure or a curve cannot be built.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

#define PD_RIBBON_ARGS                                                                                              \
    HDC dc, int adjustCount, const float *adjust, float rotation, int centreX, int centreY, int left, int top,      \
        int width, int height, int flipH, int flipV, const ShapeFillAttributes *fill, ShapeLineAttributes *line,     \
        const ShapeShadowAttributes *shadow, const ShapeThreeDAttributes *threeD

int DrawUpRibbonShape(PD_RIBBON_ARGS);
int DrawDownRibbonShape(PD_RIBBON_ARGS);
int DrawCurvedUpRibbonShape(PD_RIBBON_ARGS);
int DrawCurvedDownRibbonShape(PD_RIBBON_ARGS);

#undef PD_RIBBON_ARGS
