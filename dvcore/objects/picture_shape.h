// The painters behind a picture shape: the shape's fill and rectangular outline, then
// the picture scaled to the frame with its crop margins, recoloured, toned, turned,
// clipped to the turned frame and set into the DC, optionally leaving out a key colour.
#pragma once

#include <windows.h>

#include <cstdint>

#include "fill_engine.h"

struct ShapeLineAttributes;
struct ShapeLineAttributesEx;

inline constexpr int32_t kPictureFormatPng = 2;

// The picture record the facade hands over, slots in this order.
struct PDPictureShapeAttr {
    uint32_t first = 0;  // not read by these painters
    int32_t colourMode = 1;
    float brightness = 0.5f;
    float contrast = 0.5f;
    float cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;  // device units; negative widens
    COLORREF transparentColour = 0;
    int32_t transparent = 0;
    PDPictureAttr picture;  // format kPictureFormatPng: PNG bytes; else a packed DIB
};

int DrawPictureShapeImage(HDC dc, const PDPictureShapeAttr* picture, int x, int y, int width, int height,
                          const PDFillAttr* fill, ShapeLineAttributes* line, int unused1, int unused2, float angle,
                          const POINT* centre, int contrastValue, int flipH, int flipV);
int DrawPictureShapeImageEx(HDC dc, const PDPictureShapeAttr* picture, int x, int y, int width, int height,
                            const PDFillAttr* fill, ShapeLineAttributesEx* line, int unused1, int unused2,
                            float angle, const POINT* centre);
// Hands the PNG bytes to the PNG module over the frame (its turned bounds when turned).
int DrawPngPicture(HDC dc, const PDPictureShapeAttr* picture, int x, int y, int width, int height, float angle,
                   const POINT* centre, int flipH, int flipV);
