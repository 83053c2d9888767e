// The argument tail every shape renderer shares, for the dispatcher's renderer tables.
#pragma once

#include <windows.h>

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

