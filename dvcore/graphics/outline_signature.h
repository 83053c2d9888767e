// The argument list every auto-shape outline generator shares; a few also take the
// reference size.
#pragma once

#include <windows.h>

#define PD_SHAPE_OUTLINE(name)                                                           \
    POINT* name(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV, \
                int* pointCount)
#define PD_SHAPE_OUTLINE_REF(name)                                                       \
    POINT* name(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV, \
                int* pointCount, const SIZE* refSize)
