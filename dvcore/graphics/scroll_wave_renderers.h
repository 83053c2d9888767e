// Scrolls (a sheet with a roll at each end, painted face by face) and waves (a band between
// two sine curves). Each returns 1 when it drew and 0 when its geometry gives no figure or
// a curve cannot be built.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

#define PD_SCROLL_WAVE_ARGS                                                                                         \
    HDC dc, int adjustCount, const float *adjust, float rotation, int centreX, int centreY, int left, int top,      \
        int width, int height, int flipH, int flipV, const ShapeFillAttributes *fill, ShapeLineAttributes *line,     \
        const ShapeShadowAttributes *shadow, const ShapeThreeDAttributes *threeD

// The reference size, when the shape carries one, scales the rolls with the shape.
int DrawVerticalScrollShape(PD_SCROLL_WAVE_ARGS, const SIZE *referenceSize);
int DrawHorizontalScrollShape(PD_SCROLL_WAVE_ARGS, const SIZE *referenceSize);
int DrawWaveShape(PD_SCROLL_WAVE_ARGS);
int DrawDoubleWaveShape(PD_SCROLL_WAVE_ARGS);

#undef PD_SCROLL_WAVE_ARGS
