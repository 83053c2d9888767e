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

int DrawRectangleShapeEx(HDC, int, int, int, int, PD_RENDER_TAIL_EX);
int DrawPlaqueShape(HDC, LONG, LONG, PD_RENDER_TAIL);
int DrawPolygonShapeEx(HDC, int, const POINT*, PD_RENDER_TAIL_EX);
int DrawPolygonShapeEx2(HDC, int, const POINT*, PD_RENDER_TAIL_EX);
int DrawAlternateProcessShape(HDC, RECT, LONG, LONG, PD_RENDER_TAIL);
int DrawRoundedRectangleShape(HDC, RECT, LONG, LONG, PD_RENDER_TAIL_EX);
int DrawOvalShape(HDC, int, int, int, int, PD_RENDER_TAIL);
int DrawOvalShapeEx(HDC, int, int, int, int, PD_RENDER_TAIL_EX);
int DrawCanShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCubeShape(HDC, RECT, LONG, LONG, PD_RENDER_TAIL);
int DrawBevelShape(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawFoldedCornerShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawFoldedCornerShapeEx(HDC, int, const float*, PD_RENDER_TAIL);
int DrawSmileyFaceShape(HDC, RECT, RECT, RECT, RECT, POINT, POINT, PD_RENDER_TAIL);
int DrawDonutShape(HDC, RECT, RECT, PD_RENDER_TAIL);
int DrawNoSymbolShape(HDC, RECT, RECT, float, PD_RENDER_TAIL, float);
int DrawBlockArcShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawHeartShape(HDC, PD_RENDER_TAIL);
int DrawSunShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawMoonShape(HDC, LONG, PD_RENDER_TAIL);
int DrawArcShape(HDC, RECT, POINT, POINT, PD_RENDER_TAIL, int);
int DrawArcShapeEx(HDC, RECT, POINT, POINT, PD_RENDER_TAIL_EX);
int DrawDoubleBracketShape(HDC, LONG, LONG, PD_RENDER_TAIL);
int DrawDoubleBraceShape(HDC, LONG, LONG, PD_RENDER_TAIL);
int DrawBracketShape(HDC, LONG, LONG, PD_RENDER_TAIL);
int DrawBraceShape(HDC, LONG, LONG, LONG, PD_RENDER_TAIL);
int DrawBraceShapeEx(HDC, LONG, LONG, LONG, PD_RENDER_TAIL);
int DrawBentArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawUTurnArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedLeftArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedUpArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedDownArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawStripedRightArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCircularArrowShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawPredefinedProcessShape(HDC, PD_RENDER_TAIL);
int DrawInternalStorageShape(HDC, PD_RENDER_TAIL);
int DrawDocumentShape(HDC, PD_RENDER_TAIL);
int DrawMultidocumentShape(HDC, PD_RENDER_TAIL);
int DrawPunchedTapeShape(HDC, PD_RENDER_TAIL);
int DrawSummingJunctionShape(HDC, PD_RENDER_TAIL);
int DrawOrShape(HDC, PD_RENDER_TAIL);
int DrawSortShape(HDC, PD_RENDER_TAIL);
int DrawStoredDataShape(HDC, PD_RENDER_TAIL);
int DrawDelayShape(HDC, PD_RENDER_TAIL);
int DrawSequentialAccessStorageShape(HDC, PD_RENDER_TAIL);
int DrawMagneticDiskShape(HDC, PD_RENDER_TAIL);
int DrawDirectAccessStorageShape(HDC, PD_RENDER_TAIL);
int DrawDisplayShape(HDC, PD_RENDER_TAIL);
int DrawUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedUpRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawCurvedDownRibbonShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawWaveShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawDoubleWaveShape(HDC, int, const float*, PD_RENDER_TAIL);
int DrawVerticalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*);
int DrawHorizontalScrollShape(HDC, int, const float*, PD_RENDER_TAIL, const RECT*);
int DrawLineCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL);
int DrawLineCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX);
int DrawAccentCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL);
int DrawAccentCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX);
int DrawExtraCalloutShape(HDC, const POINT*, int, int, PD_RENDER_TAIL);
int DrawExtraCalloutShapeEx(HDC, const POINT*, int, int, PD_RENDER_TAIL_EX);
int DrawExtraCallout2Shape(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL);
int DrawExtraCallout2ShapeEx(HDC, const POINT*, int, int, LONG, LONG, PD_RENDER_TAIL_EX);
int DrawActionButtonCustom(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonHome(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonHelp(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonInformation(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonBack(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonForward(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonBeginning(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonEnd(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonReturn(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonDocument(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonSound(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawActionButtonMovie(HDC, LONG, PD_RENDER_TAIL, const RECT*);
int DrawExtraArcShape(HDC, RECT, POINT, POINT, PD_RENDER_TAIL);
int DrawExtraArcShapeEx(HDC, RECT, POINT, POINT, PD_RENDER_TAIL_EX);
int DrawExtraArc2Shape(HDC, RECT, POINT, POINT, PD_RENDER_TAIL);
int DrawExtraArc2ShapeEx(HDC, RECT, POINT, POINT, PD_RENDER_TAIL_EX);
int DrawExtraShape226Ex(HDC, int, const POINT*, PD_RENDER_TAIL_EX_NO_FILL);
int DrawFreeformPolygon(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL);
int DrawFreeformPolygonEx(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL_EX);
int DrawFreeformCurve(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL);
int DrawFreeformCurveEx(HDC, int, const POINT*, const int32_t*, PD_RENDER_TAIL_EX);
int DrawLineShapeEx(HDC, int, const POINT*, PD_RENDER_TAIL_EX_NO_FILL);
