// Action buttons: a bevelled frame with a mark on its inner face, the mark's parts filled
// in darker or lighter shades of the shape's own fill. Every renderer takes the bevel inset
// and, when the shape carries one, the reference size the inset was measured on; it
// returns non-zero when every drawing step succeeded.
#pragma once

#include <windows.h>

#include "shape_renderer_frame.h"

#define PD_ACTION_BUTTON_ARGS                                                                                       \
    HDC dc, int inset, float rotation, int centreX, int centreY, int left, int top, int width, int height,          \
        int flipH, int flipV, const ShapeFillAttributes *fill, ShapeLineAttributes *line,                            \
        const ShapeShadowAttributes *shadow, const ShapeThreeDAttributes *threeD, const SIZE *referenceSize

// The frame alone.
int DrawActionButtonCustom(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonHome(PD_ACTION_BUTTON_ARGS);
// The help and return marks are built before anything is drawn: 0 and nothing drawn, not
// even the frame, when they cannot be.
int DrawActionButtonHelp(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonInformation(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonBack(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonForward(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonBeginning(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonEnd(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonReturn(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonDocument(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonSound(PD_ACTION_BUTTON_ARGS);
int DrawActionButtonMovie(PD_ACTION_BUTTON_ARGS);

#undef PD_ACTION_BUTTON_ARGS
