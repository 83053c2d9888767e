// The numbers that adjustment values decide for the auto-shapes drawn by renderers of
// their own: corner sizes, inner rectangles, arc ellipses and end points, callout leaders.
// Adjustment values beyond adjustCount are the type's defaults. Each returns TRUE when it
// wrote its outputs, FALSE (nothing written) for a null output, a type it does not serve or
// a geometry that is undefined (a zero reference size, a zero arc, coinciding anchors).
#pragma once

#include <windows.h>

BOOL RoundedRectGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                         BYTE flipV, LONG* cornerWidth, LONG* cornerHeight, const SIZE* refSize);
BOOL ExtraShape228Geometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                           BYTE flipV, LONG* cornerWidth, LONG* cornerHeight);
BOOL ArcGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                 RECT* ellipseBox, POINT* firstPoint, POINT* secondPoint);
BOOL CanGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                 RECT* topEllipse, LONG* remainingHeight);
BOOL CubeGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                  RECT* frontFace, LONG* depthX, LONG* depthY, const SIZE* refSize);
BOOL BevelGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                   BYTE flipV, LONG* bevelWidth);
BOOL SmileyFaceGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                        RECT* face, RECT* leftEye, RECT* rightEye, RECT* mouthBox,
                        POINT* firstCorner, POINT* secondCorner);
BOOL DonutGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                   RECT* outerBox, RECT* innerBox);
BOOL NoSymbolGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                      RECT* outerBox, RECT* innerBox, float* barAngle);
BOOL MoonGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                  LONG* innerOffset);
BOOL BracketPairGeometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                         LONG* cornerWidth, LONG* cornerHeight, const SIZE* refSize);
BOOL BracketGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                     BYTE flipV, LONG* cornerWidth, LONG* cornerHeight);
BOOL BraceGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                   BYTE flipV, LONG* width, LONG* cornerHeight, LONG* middleOffset);

// The leader polylines (and accent bar) of a line callout: the point list is returned, the
// per-polyline counts are a malloc array stored through `counts`. Null for other types.
POINT* LineCalloutGeometry(int type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                           BYTE flipV, int** counts, int* polylineCount);
// Six points relative to the rectangle's top-left corner, stroked two by two; null (point
// count 0) when the anchor points coincide.
POINT* ExtraShape226Geometry(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                             BYTE flipV, float rotation, int* pointCount);
