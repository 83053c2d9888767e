// Flowchart storage and display symbols: outlines of elliptic arcs and straight sections,
// and the inner rim of the two cylinders.
#pragma once

#include "shape_renderer_frame.h"

// Storage and display symbols: 1, or 0 when an arc cannot be flattened (nothing drawn).
int DrawStoredDataShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                        int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The line record is the one attribute record passed without const here, so a caller that needs it
// unchanged should keep its own copy; fill, shadow and threeD are read-only through these
// pointers.
int DrawDelayShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                   int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Has the same parameter types in the same order as the other symbols here, so one function
// pointer type can serve them all.
int DrawSequentialAccessStorageShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width,
                                     int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                                     ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                                     const ShapeThreeDAttributes* threeD);
// The eight adjacent ints run centre, top left corner, size, flips; the compiler accepts them
// swapped, so check the order when adding a call.
int DrawMagneticDiskShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                          int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The box is given by its size, not its far edges: one from x 10 to 50 passes left 10 and width
// 40.
int DrawDirectAccessStorageShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width,
                                 int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                                 ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                                 const ShapeThreeDAttributes* threeD);
// The centre is passed apart from the box, so a caller that moves the symbol has to shift both.
int DrawDisplayShape(HDC dc, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                     int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                     const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
