// Outlines of standard figures (ellipse, arcs, rounded rectangle) for both line records,
// and the kind-6 twins of the point-list entries. Each turns or flattens its figure,
// strokes it and frees the list; 1 at once for an absent line, 0 without a record or
// when the figure cannot be built. A null centre turns about the figure's middle.
#pragma once

#include <windows.h>

#include "kind6_stroking.h"
#include "outline_stroking.h"

int DrawOutlinePolylineEx(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, float rotation,
                          const POINT* centre);
int DrawOutlinePolygonEx(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, float rotation,
                         const POINT* centre);
int DrawRectOutlineEx(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributesEx* line, float rotation,
                      const POINT* centre);

int DrawOutlineEllipse(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributes* line, float rotation,
                       const POINT* centre);
int DrawOutlineEllipseEx(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributesEx* line,
                         float rotation, const POINT* centre);
int DrawOutlineRoundedRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                           ShapeLineAttributes* line, float rotation, const POINT* centre);
int DrawOutlineRoundedRectEx(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                             ShapeLineAttributesEx* line, float rotation, const POINT* centre);

// The arc's box, then its start and end points. The open arc follows the direction
// flag; the kind-224 (pie) and kind-225 (chord) figures are closed.
int DrawOutlineArc(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                   ShapeLineAttributes* line, float rotation, const POINT* centre, int direction);
int DrawOutlineArcEx(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                     ShapeLineAttributesEx* line, float rotation, const POINT* centre, int direction);
int DrawOutlineArcKind224(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                          int endY, ShapeLineAttributes* line, float rotation, const POINT* centre);
int DrawOutlineArcKind224Ex(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                            int endY, ShapeLineAttributesEx* line, float rotation, const POINT* centre);
int DrawOutlineArcKind225(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                          int endY, ShapeLineAttributes* line, float rotation, const POINT* centre);
int DrawOutlineArcKind225Ex(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                            int endY, ShapeLineAttributesEx* line, float rotation, const POINT* centre);
