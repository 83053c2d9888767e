// Renderers of the standard figures and the kind-6 twins of the shared renderers.
#include "figure_shape_renderers.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "shape_shadows.h"

namespace {

// Draws whole shapes as a fixed series of passes, shadow, then fill, then outline, for both line
// records. The oval, rounded rectangle and arc templates wrap each pass in a lambda and hand the
// three to a pass function, which decides from the attributes which of them run and in what order.
// Their shadows and fills go through function pointers in one shared table that can be replaced at
// run time, while outlines call the figure outline entries directly. A null pointer in the table
// skips its pass, and results of the passes are ignored: the renderers return 1 even when nothing
// was drawn.
constexpr int32_t kShadowNever = 255;

// The table is filled with the shadow module's painters on the first call, whichever entry makes
// it, so no start-up order is needed. The reference is to the live table, and a later change
// through it affects the draws that follow.
ShapeFigurePainters& Painters() {
    static ShapeFigurePainters painters = [] {
        ShapeFigurePainters p;
        UseShapeShadowFigurePainters(&p);
        return p;
    }();
    return painters;
}

// A line is missing only when both styles are kLineNone; a dash style with no pattern still counts
// as a line. A null record has no line.
template <typename Line>
bool HasLine(const Line* line) {
    return line && !(line->dashStyle == kLineNone && line->patternType == kLineNone);
}
bool ThreeDOn(const ShapeThreeDAttributes* threeD) { return threeD && threeD->on != 0; }
// Two type values switch the shadow off, kLineNone and kShadowNever; any other type draws it. The
// effect flag plays no part here, so callers that care about it must test it themselves.
bool DrawnByType(const ShapeShadowAttributes* shadow) {
    return shadow && shadow->shadowType != kLineNone && shadow->shadowType != kShadowNever;
}
// placement holds a character, so it is compared with '0' or '1' and not with the numbers 0 and 1.
// Without the effect flag the placement is ignored.
bool EffectAt(const ShapeShadowAttributes* shadow, char placement) {
    return shadow && shadow->effectShadow != 0 && shadow->placement == placement;
}

// The pass order of a closed figure drawn with the ordinary record: shadow (plain by
// type, or an effect shadow placed before the fill), 3-D stop, fill, an effect shadow
// placed after the fill, outline.
template <typename Shadow, typename Fill, typename Outline>
void ClosedPasses(const ShapeFillAttributes* fill, const ShapeLineAttributes* line,
                  const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, Shadow drawShadow,
                  Fill drawFill, Outline drawOutline) {
    // With the effect flag at 0 the type alone decides; with it set the type is ignored and
    // placement '0' is required. An effect shadow with placement '1' is therefore skipped here and
    // drawn after the fill, and no shape gets two shadows.
    if (shadow && (shadow->effectShadow == 0 ? DrawnByType(shadow) : EffectAt(shadow, '0')))
        drawShadow();
    // Stopping here also drops a shadow with placement '1', since that pass comes later; only a
    // shadow drawn above remains.
    if (ThreeDOn(threeD))
        return;
    if (HasFill(fill))
        drawFill();
    // Drawn over the fill but still under the outline, so the order of these last three steps must
    // hold.
    if (EffectAt(shadow, '1'))
        drawShadow();
    if (HasLine(line))
        drawOutline();
}

// The kind-6 order: the shadow by type whatever the effect flag, then as above.
template <typename Shadow, typename Fill, typename Outline>
void ClosedPassesEx(const ShapeFillAttributes* fill, const ShapeLineAttributesEx* line,
                    const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, Shadow drawShadow,
                    Fill drawFill, Outline drawOutline) {
    // A record with the effect flag set and placement '1' still gets its shadow here, before the
    // fill, as long as its type draws one.
    if (DrawnByType(shadow))
        drawShadow();
    if (ThreeDOn(threeD))
        return;
    if (HasFill(fill))
        drawFill();
    if (HasLine(line))
        drawOutline();
}

// Arcs: shadow by type, fill, outline; no 3-D step and no effect shadow.
template <typename Line, typename Shadow, typename Fill, typename Outline>
void ArcPasses(const ShapeFillAttributes* fill, const Line* line, const ShapeShadowAttributes* shadow,
               Shadow drawShadow, Fill drawFill, Outline drawOutline) {
    // The arc renderers take a 3-D record in their signatures but do not pass it on, so fill and
    // outline run even when 3-D is on.
    if (DrawnByType(shadow))
        drawShadow();
    if (HasFill(fill))
        drawFill();
    if (HasLine(line))
        drawOutline();
}

// The argument serves only to pick the overload by its type and is not read, so a null line is
// fine here.
const FigureShadowPainters<ShapeLineAttributes>& Shadows(const ShapeLineAttributes*) { return Painters().shadows; }
const FigureShadowPainters<ShapeLineAttributesEx>& Shadows(const ShapeLineAttributesEx*) {
    return Painters().shadowsEx;
}

template <typename Line>
int OvalShape(HDC dc, int l, int t, int r, int b, float rotation, POINT centre, int left, int top, int width,
              int height, int flipH, int flipV, const ShapeFillAttributes* fill, Line* line,
              const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // Mirroring swaps the edges: a box from 10 to 50 becomes left 50, right 10. The lambdas below
    // capture the edges by reference and run later, so all three passes see the swapped values,
    // while the caller's own are untouched. The centre of rotation is not moved.
    if (flipH)
        std::swap(l, r);
    if (flipV)
        std::swap(t, b);
    const ShapeFigurePainters& p = Painters();
    const auto shadowPass = [&] {
        // The painter is looked up when the pass runs, and a null one leaves the shape without a
        // shadow but does not stop the later passes.
        if (auto paint = Shadows(line).oval)
            paint(dc, l, t, r, b, left, top, width, height, fill, line, shadow, rotation, &centre);
    };
    const auto fillPass = [&] {
        if (p.fillEllipse)
            p.fillEllipse(dc, l, t, r, b, left, top, width, height, fill, rotation, &centre, flipH, flipV);
    };
    // The choice must be made at compile time: each outline entry takes one record type, so the
    // unused branch would not compile for the other. It also fixes which pass order applies.
    if constexpr (std::is_same_v<Line, ShapeLineAttributes>)
        ClosedPasses(fill, line, shadow, threeD, shadowPass, fillPass,
                     [&] { DrawOutlineEllipse(dc, l, t, r, b, line, rotation, &centre); });
    else
        ClosedPassesEx(fill, line, shadow, threeD, shadowPass, fillPass,
                       [&] { DrawOutlineEllipseEx(dc, l, t, r, b, line, rotation, &centre); });
    return 1;
}

template <typename Line>
int RoundedShape(HDC dc, int l, int t, int r, int b, int cw, int ch, float rotation, POINT centre, int left, int top,
                 int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill, Line* line,
                 const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const ShapeFigurePainters& p = Painters();
    // Unlike in the oval, the edges are not swapped for a flip. The flip flags reach only the fill
    // painter, so shadow and outline are the same with or without them.
    const auto shadowPass = [&] {
        if (auto paint = Shadows(line).roundedRect)
            paint(dc, l, t, r, b, cw, ch, left, top, width, height, fill, line, shadow, rotation, &centre);
    };
    const auto fillPass = [&] {
        if (p.fillRoundedRect)
            p.fillRoundedRect(dc, l, t, r, b, cw, ch, left, top, width, height, fill, rotation, &centre, flipH, flipV);
    };
    // Only the ordinary record honours effect shadows; the same shadow record drawn through the
    // other branch is judged by its type alone.
    if constexpr (std::is_same_v<Line, ShapeLineAttributes>)
        ClosedPasses(fill, line, shadow, threeD, shadowPass, fillPass,
                     [&] { DrawOutlineRoundedRect(dc, l, t, r, b, cw, ch, line, rotation, &centre); });
    else
        ClosedPassesEx(fill, line, shadow, threeD, shadowPass, fillPass,
                       [&] { DrawOutlineRoundedRectEx(dc, l, t, r, b, cw, ch, line, rotation, &centre); });
    return 1;
}

// Chosen at run time, unlike the line record, and used to pick the shadow painter, the fill
// painter and the outline. A new value needs a case in all three places, since the last branch of
// each takes whatever is left over.
enum class ArcFigure { Open, Pie, Chord };

template <typename Line>
int ArcShape(ArcFigure figure, HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, float rotation,
             POINT centre, int left, int top, int width, int height, int flipH, int flipV,
             const ShapeFillAttributes* fill, Line* line, const ShapeShadowAttributes* shadow, int direction) {
    const ShapeFigurePainters& p = Painters();
    const auto& shadows = Shadows(line);
    // The pointer is copied out before any pass runs, so the shadow pass uses the painter that was
    // set when the call began. The fill pass reads its pointer from the table only when it runs.
    const auto shadowPaint = figure == ArcFigure::Open ? shadows.arc : figure == ArcFigure::Pie ? shadows.pie
                                                                                                : shadows.chord;
    const auto shadowPass = [&] {
        if (shadowPaint)
            shadowPaint(dc, l, t, r, b, sx, sy, ex, ey, left, top, width, height, fill, line, shadow, rotation,
                        &centre);
    };
    // An open arc is filled by the same painter as the pie, so it has a filled area even though
    // its outline stays open. Only the chord has a painter of its own, and that one takes no
    // direction.
    const auto fillPass = [&] {
        if (figure == ArcFigure::Chord) {
            if (p.fillArc225)
                p.fillArc225(dc, l, t, r, b, sx, sy, ex, ey, left, top, width, height, fill, rotation, &centre, flipH,
                             flipV);
        } else if (p.fillArc224) {
            p.fillArc224(dc, l, t, r, b, sx, sy, ex, ey, left, top, width, height, fill, rotation, &centre, direction,
                         flipH, flipV);
        }
    };
    // The record type is settled at compile time and the figure at run time, which gives six
    // outline entries. Only the two open ones receive the direction; the closed outlines are
    // always built clockwise, whatever direction the fill was given.
    const auto outlinePass = [&] {
        if constexpr (std::is_same_v<Line, ShapeLineAttributes>) {
            if (figure == ArcFigure::Open)
                DrawOutlineArc(dc, l, t, r, b, sx, sy, ex, ey, line, rotation, &centre, direction);
            else if (figure == ArcFigure::Pie)
                DrawOutlineArcKind224(dc, l, t, r, b, sx, sy, ex, ey, line, rotation, &centre);
            else
                DrawOutlineArcKind225(dc, l, t, r, b, sx, sy, ex, ey, line, rotation, &centre);
        } else {
            if (figure == ArcFigure::Open)
                DrawOutlineArcEx(dc, l, t, r, b, sx, sy, ex, ey, line, rotation, &centre, direction);
            else if (figure == ArcFigure::Pie)
                DrawOutlineArcKind224Ex(dc, l, t, r, b, sx, sy, ex, ey, line, rotation, &centre);
            else
                DrawOutlineArcKind225Ex(dc, l, t, r, b, sx, sy, ex, ey, line, rotation, &centre);
        }
    };
    // The lambdas hold references to this function's parameters and locals, so they must be used
    // up before it returns; ArcPasses calls them at once.
    ArcPasses(fill, line, shadow, shadowPass, fillPass, outlinePass);
    return 1;
}

}  // namespace

// Replaces the whole table, so a member left null in the argument switches that pass off. To
// change one painter, copy the current table with GetShapeFigurePainters, alter the copy and set
// it back.
void SetShapeFigurePainters(const ShapeFigurePainters& painters) { Painters() = painters; }
// Returns the live table and not a snapshot: a reference kept by a caller shows later
// replacements, so copy it to restore the old painters afterwards.
const ShapeFigurePainters& GetShapeFigurePainters() { return Painters(); }

int DrawPolygonShapeEx(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                       int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                       ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                       const ShapeThreeDAttributes* threeD) {
    const POINT centre{centreX, centreY};
    // The fill comes from the shared pass painters, a different table from the one that holds this
    // shape's shadow painter. Replacing the figure painters alone leaves polygon fills unchanged.
    const ShapePassPainters& frame = GetShapePassPainters();
    ClosedPassesEx(
        fill, line, shadow, threeD,
        [&] {
            if (auto paint = Painters().polygonShadowEx)
                paint(dc, points, count, left, top, width, height, fill, line, shadow, rotation, &centre);
        },
        [&] {
            // The count must be positive before the copy is made, since points + count would
            // otherwise lie before the start of the range. Shadow and outline are called without
            // this test and get the points as given.
            if (frame.fillPath && points && count > 0) {
                // The fill engine may convert its list in place; it gets a copy.
                std::vector<POINT> copy(points, points + count);
                // The copy is gone once this lambda returns, so the painter must finish with the
                // list during the call.
                frame.fillPath(dc, copy.data(), count, left, top, width, height, fill, rotation, &centre, flipH,
                               flipV);
            }
        },
        [&] { DrawOutlinePolygonEx(dc, points, count, line, rotation, &centre); });
    return 1;
}

int DrawRectangleShapeEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation,
                         int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                         const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                         const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // The corners follow the edge in order, as the rectangle outline does, and reach the shared
    // polygon code as four points. A rectangle thus gets its shadow, 3-D stop and fill by the same
    // rules as any other polygon.
    const POINT corners[4] = {{rectLeft, rectTop}, {rectLeft, rectBottom}, {rectRight, rectBottom}, {rectRight, rectTop}};
    return DrawPolygonShapeEx(dc, 4, corners, rotation, centreX, centreY, left, top, width, height, flipH, flipV,
                              fill, line, shadow, threeD);
}

// The unnamed parameters, among them the box, the flips and the shadow, have no effect here: a
// line has neither fill nor shadow in this renderer, only its outline pass.
int DrawLineShapeEx(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int, int, int,
                    int, int, int, ShapeLineAttributesEx* line, const ShapeShadowAttributes*,
                    const ShapeThreeDAttributes* threeD) {
    // With 3-D on the line is left out entirely; that still returns 1, the same as a drawn line.
    if (ThreeDOn(threeD) || !HasLine(line))
        return 1;
    const POINT centre{centreX, centreY};
    DrawOutlinePolylineEx(dc, points, count, line, rotation, &centre);
    return 1;
}

int DrawExtraShape226Ex(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int, int,
                        int, int, int, int, ShapeLineAttributesEx* line, const ShapeShadowAttributes*,
                        const ShapeThreeDAttributes* threeD) {
    // Points are tested here, unlike in DrawLineShapeEx, because pointers into the list are handed
    // on pair by pair and the null test in the outline code would come too late.
    if (ThreeDOn(threeD) || !HasLine(line) || !points)
        return 1;
    const POINT centre{centreX, centreY};
    // Each pair is stroked as an open polyline of its own, so consecutive pairs are not joined.
    // All of them turn about the one shape centre and keep their positions relative to each other.
    StrokeSegmentPairs(points, count, line,
                       [&](const POINT* pair) { DrawOutlinePolylineEx(dc, pair, 2, line, rotation, &centre); });
    return 1;
}

int DrawOvalShape(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation, int centreX,
                  int centreY, int left, int top, int width, int height, int flipH, int flipV,
                  const ShapeFillAttributes* fill, ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                  const ShapeThreeDAttributes* threeD) {
    // The line type deduced here selects the ordinary pass order, in which an effect shadow may be
    // placed after the fill.
    return OvalShape(dc, rectLeft, rectTop, rectRight, rectBottom, rotation, {centreX, centreY}, left, top, width,
                     height, flipH, flipV, fill, line, shadow, threeD);
}
int DrawOvalShapeEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation, int centreX,
                    int centreY, int left, int top, int width, int height, int flipH, int flipV,
                    const ShapeFillAttributes* fill, ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                    const ShapeThreeDAttributes* threeD) {
    // The same call as in DrawOvalShape, but the record type leads to the kind-6 order and the
    // other set of shadow painters.
    return OvalShape(dc, rectLeft, rectTop, rectRight, rectBottom, rotation, {centreX, centreY}, left, top, width,
                     height, flipH, flipV, fill, line, shadow, threeD);
}

int DrawRoundedRectangleShape(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                              int cornerHeight, float rotation, int centreX, int centreY, int left, int top,
                              int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                              ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                              const ShapeThreeDAttributes* threeD) {
    // The corner size passes through without being limited here, so the painters and the outline
    // code receive whatever the caller gave.
    return RoundedShape(dc, rectLeft, rectTop, rectRight, rectBottom, cornerWidth, cornerHeight, rotation,
                        {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, threeD);
}
int DrawRoundedRectangleShapeEx(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, int cornerWidth,
                                int cornerHeight, float rotation, int centreX, int centreY, int left, int top,
                                int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                                ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                                const ShapeThreeDAttributes* threeD) {
    return RoundedShape(dc, rectLeft, rectTop, rectRight, rectBottom, cornerWidth, cornerHeight, rotation,
                        {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, threeD);
}

int DrawArcShape(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                 int endY, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                 int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                 const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*, int direction) {
    // This is the one arc renderer that lets the caller choose the direction, and it affects both
    // the fill and the outline.
    return ArcShape(ArcFigure::Open, dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, rotation,
                    {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, direction);
}
int DrawArcShapeEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                   int endY, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                   int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                   const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    // With no direction parameter, 1 is passed, which gives a clockwise outline. The shape matches
    // DrawArcShape called with direction 1.
    return ArcShape(ArcFigure::Open, dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, rotation,
                    {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, 1);
}
int DrawExtraArcShape(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY, int endX,
                      int endY, float rotation, int centreX, int centreY, int left, int top, int width, int height,
                      int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                      const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    // The 1 reaches the fill painter only, since the pie's outline has its own fixed clockwise
    // setting; changing one without the other could make the fill and its border disagree.
    return ArcShape(ArcFigure::Pie, dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, rotation,
                    {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, 1);
}
int DrawExtraArcShapeEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                        int endX, int endY, float rotation, int centreX, int centreY, int left, int top, int width,
                        int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                        ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                        const ShapeThreeDAttributes*) {
    return ArcShape(ArcFigure::Pie, dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, rotation,
                    {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, 1);
}
int DrawExtraArc2Shape(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                       int endX, int endY, float rotation, int centreX, int centreY, int left, int top, int width,
                       int height, int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                       const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes*) {
    // The final 1 merely completes the argument list: none of the chord's passes reads the
    // direction.
    return ArcShape(ArcFigure::Chord, dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, rotation,
                    {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, 1);
}
int DrawExtraArc2ShapeEx(HDC dc, int boxLeft, int boxTop, int boxRight, int boxBottom, int startX, int startY,
                         int endX, int endY, float rotation, int centreX, int centreY, int left, int top, int width,
                         int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                         ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow,
                         const ShapeThreeDAttributes*) {
    return ArcShape(ArcFigure::Chord, dc, boxLeft, boxTop, boxRight, boxBottom, startX, startY, endX, endY, rotation,
                    {centreX, centreY}, left, top, width, height, flipH, flipV, fill, line, shadow, 1);
}
