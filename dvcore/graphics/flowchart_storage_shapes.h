// Flowchart storage and display symbols: outlines of elliptic arcs and straight sections,
// and the inner rim of the two cylinders.
#pragma once

#include "flowchart_shapes.h"

// Storage and display symbols: 1, or 0 when an arc cannot be flattened (nothing drawn).
int DrawStoredDataShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawDelayShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawSequentialAccessStorageShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawMagneticDiskShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawDirectAccessStorageShape(HDC dc, PD_FLOWCHART_ARGS);
int DrawDisplayShape(HDC dc, PD_FLOWCHART_ARGS);
