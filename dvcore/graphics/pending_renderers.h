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

