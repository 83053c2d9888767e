// What every auto-shape renderer shares: the pass order of shadow, fill and outline,
// the rules that leave a pass out, and the renderers other renderers build on.
#pragma once

#include <windows.h>

#include <cstdint>

#include "outline_stroking.h"

// Only the fields the renderers read; the full records belong to the drawing facade.
struct ShapeFillAttributes {
    int32_t fillKind;  // -2 no fill object; 5 draws nothing; 1 to 14 the fill engine's kinds
    // The kind's values, as slots 1 to 29 of the fill engine's description (shape_shadows.h
    // names the ones the shading reads), a picture fill's packed DIB and the first colour of
    // a stop gradient's list, which the slots do not hold.
    uint32_t values[29] = {};
    const BYTE* pictureDib = nullptr;
    uint32_t pictureDibSize = 0;
    bool hasColorList = false;
    COLORREF firstListColor = 0;
};
struct ShapeShadowAttributes {
    int32_t shadowType;  // -2 no shadow object; 255 never drawn
    BYTE effectShadow;   // non-zero: drawn by placement instead of by type
    char placement;      // '0' before the fill, '1' after it
    // Plain shadows, by type.
    float shadowOffsetX = 0, shadowOffsetY = 0;  // device pixels
    COLORREF shadowColor = 0;
    float shadowTransparency = 0;  // 0 opaque to 1 invisible
    int32_t shadowObscured = 0;    // non-zero: seen through the shape
    int32_t shadowOwnColor = 0;    // non-zero: the double shadows keep the shadow colour
    // Effect shadows, by placement.
    BYTE effectAlignment = 0;  // anchor of scaling and skewing, 0 to 8
    int32_t effectDistance = 0;
    float effectDirection = 0;  // radians
    float effectScaleX = 1, effectScaleY = 1;
    float effectSkewX = 0, effectSkewY = 0;  // radians
    COLORREF effectColor = 0;
    float effectTransparency = 0;
};
struct ShapeThreeDAttributes {
    int32_t on;  // non-zero: only the shadow pass runs
};

// The passes that live above this layer: the fill engine and the shadow painters.
// A missing entry leaves its pass out.
struct ShapePassPainters {
    int (*fillPath)(HDC dc, POINT* points, int count, int left, int top, int width, int height,
                    const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH, int flipV) = nullptr;
    int (*polygonShadow)(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                         const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                         const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) = nullptr;
    int (*polygonEffectShadow)(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                               const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                               const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) = nullptr;
    int (*lineShadow)(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) = nullptr;
    // Paints a region (device units) of a shape with its box, rotation and centre; the points,
    // when given, are the figure that point-led fills follow.
    int (*fillRegion)(HDC dc, HRGN region, int left, int top, int width, int height, const ShapeFillAttributes* fill,
                      float rotation, const POINT* centre, const POINT* points, int count, int flipH,
                      int flipV) = nullptr;
};

// Fill kind 5 paints nothing.
inline constexpr int32_t kFillNothing = 5;
inline bool HasFill(const ShapeFillAttributes* fill) {
    return fill && fill->fillKind != kLineNone && fill->fillKind != kFillNothing;
}

// Installed once by the drawing facade.
void SetShapePassPainters(const ShapePassPainters& painters);
const ShapePassPainters& GetShapePassPainters();

// Strokes points 2i and 2i + 1 as one segment each (an odd last point is left out); only
// the last segment keeps the record's arrowheads, which are put back afterwards.
template <typename Line, typename Stroke>
void StrokeSegmentPairs(const POINT* points, int count, Line* line, Stroke stroke) {
    const int beginStyle = line->beginArrowStyle, endStyle = line->endArrowStyle;
    line->beginArrowStyle = kLineNone;
    line->endArrowStyle = kLineNone;
    const int segments = count / 2;
    for (int i = 0; i < segments; ++i) {
        if (i == segments - 1) {
            line->beginArrowStyle = beginStyle;
            line->endArrowStyle = endStyle;
        }
        stroke(points + 2 * i);
    }
    line->beginArrowStyle = beginStyle;
    line->endArrowStyle = endStyle;
}

int DrawPolygonShape(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                     int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                     ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                     const ShapeThreeDAttributes* threeD);
int DrawRectangleShape(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation, int centreX,
                       int centreY, int left, int top, int width, int height, int flipH, int flipV,
                       const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                       const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawLineShape(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left, int top,
                  int width, int height, int flipH, int flipV, ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
int DrawExtraShape226(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                      int top, int width, int height, int flipH, int flipV, ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
