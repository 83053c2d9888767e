// One figure of a freeform as the freeform renderer builds it for its passes and for the
// effect shadow: its sub-paths, the line kind it was built with and its fill region.
#pragma once

#include <windows.h>

struct FreeformFigure {
    POINT** subpaths = nullptr;  // malloc lists, one per sub-path (null when it failed)
    int* subpathCounts = nullptr;
    int subpathCount = 0;
    int firstLineKind = 0;  // -2 when the figure's line switch was off
    HRGN region = nullptr;  // none when the figure is not filled
    const POINT* points = nullptr;  // the figure's own stored points
    int pointCount = 0;
};
