// The oval, rounded-rectangle and arc renderers, and the kind-6 twins of every shared
// renderer. They keep the pass order of the renderer frame: shadow, fill, outline.
#pragma once

#include <windows.h>

#include "figure_outlines.h"
#include "shape_renderer_frame.h"

// Shadow painters of the standard figures for one line record.
template <typename Line>
struct FigureShadowPainters {
    // The figure comes as four edges (l, t, r, b), the frame box as left, top, width and height,
    // all plain ints, so a mixed-up order still compiles. No flip flags are passed, so any flip
    // has to be in the edges already.
    int (*oval)(HDC dc, int l, int t, int r, int b, int left, int top, int width, int height,
                const ShapeFillAttributes* fill, const Line* line, const ShapeShadowAttributes* shadow, float rotation,
                const POINT* centre) = nullptr;
    // The corner sizes stand between the figure's edges and the frame box. They are ints like
    // their neighbours, so the compiler won't notice if they trade places with left and top.
    int (*roundedRect)(HDC dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, int left, int top,
                       int width, int height, const ShapeFillAttributes* fill, const Line* line,
                       const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) = nullptr;
    // arc: the open arc of kind 25; pie: kind 224; chord: kind 225.
    using ArcShadow = int (*)(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, int left, int top,
                              int width, int height, const ShapeFillAttributes* fill, const Line* line,
                              const ShapeShadowAttributes* shadow, float rotation, const POINT* centre);
    // The three arc entries share one function type, so assigning the pie painter to arc, or the
    // reverse, compiles and only shows in the drawing. (sx, sy) is the start point and (ex, ey)
    // the end point.
    ArcShadow arc = nullptr;
    // Has no direction argument, unlike the fill of the same kind, fillArc224.
    ArcShadow pie = nullptr;
    // Set separately from arc and pie; filling one of them leaves this one null, and its pass is
    // then left out.
    ArcShadow chord = nullptr;
};

// The fills of the standard figures and the shadows the frame's table does not hold.
// A missing entry leaves its pass out.
struct ShapeFigurePainters {
    // Fills take no line record but do take the flips, which the shadow painters lack. The centre
    // comes as a POINT pointer, while the renderers receive centreX and centreY, so a renderer has
    // to build the POINT before the call.
    int (*fillEllipse)(HDC dc, int l, int t, int r, int b, int left, int top, int width, int height,
                       const ShapeFillAttributes* fill, float rotation, const POINT* centre, int flipH,
                       int flipV) = nullptr;
    // Takes the same edges and corner sizes as the roundedRect shadow, so both passes can be given
    // one geometry and line up.
    int (*fillRoundedRect)(HDC dc, int l, int t, int r, int b, int cornerWidth, int cornerHeight, int left, int top,
                           int width, int height, const ShapeFillAttributes* fill, float rotation, const POINT* centre,
                           int flipH, int flipV) = nullptr;
    // The one entry with a direction. Kind 25 uses this fill as well as kind 224, so a change to
    // the painter alters both kinds.
    int (*fillArc224)(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, int left, int top,
                      int width, int height, const ShapeFillAttributes* fill, float rotation, const POINT* centre,
                      int direction, int flipH, int flipV) = nullptr;
    // Differs from fillArc224 by the missing direction, so the compiler rejects a swap of these
    // two entries.
    int (*fillArc225)(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, int left, int top,
                      int width, int height, const ShapeFillAttributes* fill, float rotation, const POINT* centre,
                      int flipH, int flipV) = nullptr;
    // Takes an Ex line record and the outline as an array with its point count; a count larger
    // than the array would read past its end.
    int (*polygonShadowEx)(HDC dc, const POINT* points, int count, int left, int top, int width, int height,
                           const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, float rotation, const POINT* centre) = nullptr;
    // Two tables are needed because a function taking ShapeLineAttributes can't be stored in a
    // pointer whose line parameter is ShapeLineAttributesEx.
    FigureShadowPainters<ShapeLineAttributes> shadows;
    // Filled independently of shadows: installing only that table leaves the Ex renderers here
    // without their figure shadows.
    FigureShadowPainters<ShapeLineAttributesEx> shadowsEx;
};

// Installed once by the drawing facade.
void SetShapeFigurePainters(const ShapeFigurePainters& painters);
// The reference is const, so entries change only through SetShapeFigurePainters. Test an entry
// against null before calling it, since a null entry is a valid setting.
const ShapeFigurePainters& GetShapeFigurePainters();

// Every renderer returns 1.
int DrawPolygonShapeEx(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                       int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                       ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD);
// Takes four edges where the polygon twin takes points. These edges are separate from the frame
// box left, top, width, height, which has its own arguments.
int DrawRectangleShapeEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation,
                         int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                         const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// There is no fill parameter, because an open line encloses no area and has only the shadow and
// outline passes.
int DrawLineShapeEx(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                    int top, int width, int height, int flipH, int flipV, ShapeLineAttributesEx* line,
                    const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Has exactly the parameter list of DrawLineShapeEx, so one can be called in place of the other
// without a compile error.
int DrawExtraShape226Ex(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                        int top, int width, int height, int flipH, int flipV, ShapeLineAttributesEx* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);

// The ellipse in the rectangle; flips swap the rectangle's sides first.
int DrawOvalShape(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation, int centreX,
                  int centreY, int left, int top, int width, int height, int flipH, int flipV,
                  const ShapeFillAttributes* fill, ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                  const ShapeThreeDAttributes* threeD);
// Same arguments as DrawOvalShape but for the line record. The twins differ in name and not just
// by overload, so a null line argument is never ambiguous.
int DrawOvalShapeEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation, int centreX,
                    int centreY, int left, int top, int width, int height, int flipH, int flipV,
                    const ShapeFillAttributes* fill, ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                    const ShapeThreeDAttributes* threeD);
// The corner sizes come straight after the edges and before the rotation, whereas the painters
// have the frame box there.
int DrawRoundedRectangleShape(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                              int cornerHeight, float rotation, int centreX, int centreY, int left, int top,
                              int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                              ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                              const ShapeThreeDAttributes* threeD);
// Its line record fits only the shadowsEx table, so its shadow and that of the plain twin come
// from separately installed entries.
int DrawRoundedRectangleShapeEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                                int cornerHeight, float rotation, int centreX, int centreY, int left, int top,
                                int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                                ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                                const ShapeThreeDAttributes* threeD);

// Arc renderers: the ellipse's box, the start and end points. They have no 3-D step and
// no effect shadow. Kind 25 fills like kind 224 and strokes the open arc.
int DrawArcShape(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                 int endY, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                 int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                 const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, int direction);
// Takes no direction, unlike DrawArcShape, although the fill it shares with kind 224 needs one;
// that value can't come from the caller.
int DrawArcShapeEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                   int endY, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                   int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The threeD argument is accepted although arcs have no 3-D step, which keeps the tail of the list
// the same as in the other renderers.
int DrawExtraArcShape(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                      int endY, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                      int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// The box is the whole ellipse, not the bounds of the visible piece; the start and end points
// choose the piece.
int DrawExtraArcShapeEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                        int endX, int endY, float rotation, int centreX, int centreY, int left, int top, int width,
                        int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                        ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                        const ShapeThreeDAttributes* threeD);
// Has the same parameter list as DrawExtraArcShape, so only the function name decides which figure
// is drawn.
int DrawExtraArc2Shape(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                       int endX, int endY, float rotation, int centreX, int centreY, int left, int top, int width,
                       int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                       const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD);
// Differs from its plain twin only in the line type; a new argument in one belongs in both.
int DrawExtraArc2ShapeEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                         int endX, int endY, float rotation, int centreX, int centreY, int left, int top, int width,
                         int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                         ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                         const ShapeThreeDAttributes* threeD);
