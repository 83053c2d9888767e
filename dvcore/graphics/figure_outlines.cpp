// Per-figure outline entries.
#include "figure_outlines.h"

#include "arc_flattening.h"
#include "plane_transform.h"
#include "point_list.h"

using geometry::PointBuffer;

namespace {

// Turns a figure into a list of points, rotated about a centre or as it stands, and strokes that
// list with either of two line records. The public entries only choose the figure and whether it
// is closed; the type of their line argument selects the template instance, and through it the
// Stroke overload. Figures given as points pass through OutlinePoints, curved ones through
// OutlineFigure. Both test for an absent line first, so drawing nothing on purpose returns 1,
// while a missing record or an unbuilt list returns 0.
constexpr BYTE kArcClockwise = 1;

// The two overloads let the templates below call one name for both records; a further record type
// would need its own overload here.
int Stroke(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, BOOL closed) {
    return StrokeOutline(dc, points, count, line, closed);
}
int Stroke(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, BOOL closed) {
    return StrokeOutlineEx(dc, points, count, line, closed);
}

// Both styles must be kLineNone: a record with a dash style but no pattern is still stroked. A
// null record is not absent, so it falls through to the callers' next test and returns 0.
template <typename Line>
bool Absent(const Line* line) {
    return line && line->dashStyle == kLineNone && line->patternType == kLineNone;
}

// The given points, copied or turned, stroked.
template <typename Line>
int OutlinePoints(HDC dc, const POINT* points, int count, Line* line, float rotation, const POINT* centre,
                  BOOL closed) {
    // This comes before the argument checks, so an absent line returns 1 even with null points or
    // a count of 0.
    if (Absent(line))
        return 1;
    if (!line || !points || count < 1)
        return 0;
    // The stroker works on a separate list, never on the caller's points. A closed figure and an
    // open one use different rotation helpers, and a rotation of exactly 0 skips both. The count
    // was checked to be at least 1, so its conversion to size_t cannot wrap a negative number into
    // a huge one.
    PointBuffer figure(rotation == 0 ? geometry::CopyPoints(points, size_t(count))
                       : closed     ? RotatePolygon(points, count, centre, rotation)
                                    : RotatePolygonCopy(points, count, centre, rotation));
    if (!figure)
        return 0;
    return Stroke(dc, figure.get(), count, line, closed);
}

// A figure built by one of two makers: turned when a rotation is given, else flattened
// in place. Both take the count pointer last.
template <typename Line, typename Turned, typename Flat>
int OutlineFigure(HDC dc, Line* line, float rotation, BOOL closed, Turned turned, Flat flat) {
    if (Absent(line))
        return 1;
    if (!line)
        return 0;
    int count = 0;
    // Only one maker runs, and it reports the length of its list through count. Because count
    // starts at 0, a maker that leaves it unset ends in the 0 return below instead of a stroke
    // with a random length.
    PointBuffer figure(rotation != 0 ? turned(&count) : flat(&count));
    if (!figure || count < 1)
        return 0;
    return Stroke(dc, figure.get(), count, line, closed);
}

// Shares its name with a GDI function, as do Arc, Pie and Chord below; the extra line, rotation
// and centre arguments make calls resolve to these templates.
template <typename Line>
int Ellipse(HDC dc, int l, int t, int r, int b, Line* line, float rotation, const POINT* centre) {
    return OutlineFigure(
        dc, line, rotation, TRUE, [&](int* n) { return EllipsePolygon(l, t, r, b, centre, rotation, n); },
        [&](int* n) { return FlattenEllipse(l, t, r, b, n, 0); });
}

// The corner size goes unchanged to both makers, so the turned and the flat outline start from the
// same figure.
template <typename Line>
int RoundedRect(HDC dc, int l, int t, int r, int b, int cw, int ch, Line* line, float rotation,
                const POINT* centre) {
    return OutlineFigure(
        dc, line, rotation, TRUE, [&](int* n) { return RoundedRectPolygon(l, t, r, b, cw, ch, centre, rotation, n); },
        [&](int* n) { return FlattenRoundedRect(l, t, r, b, cw, ch, n, 0); });
}

template <typename Line>
int Arc(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, Line* line, float rotation,
        const POINT* centre, int direction) {
    // Reduced to 1 or 0 before it becomes a BYTE: a direction of 256 would otherwise be cut down
    // to 0 and reverse the arc.
    const BYTE clockwise = direction ? 1 : 0;
    // FALSE keeps the arc open, so its end is not joined back to its start.
    return OutlineFigure(
        dc, line, rotation, FALSE,
        [&](int* n) { return ArcPolygon(l, t, r, b, sx, sy, ex, ey, clockwise, centre, rotation, n); },
        [&](int* n) { return FlattenArcPoints(l, t, r, b, sx, sy, ex, ey, clockwise, n, 0); });
}

template <typename Line>
int Pie(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, Line* line, float rotation,
        const POINT* centre) {
    // There is no direction parameter here: this figure is built with kArcClockwise whether turned
    // or flat, and TRUE closes its outline.
    return OutlineFigure(
        dc, line, rotation, TRUE,
        [&](int* n) { return ArcKind224Polygon(l, t, r, b, sx, sy, ex, ey, kArcClockwise, centre, rotation, n); },
        [&](int* n) { return FlattenArcKind224(l, t, r, b, sx, sy, ex, ey, kArcClockwise, n, 0); });
}

template <typename Line>
int Chord(HDC dc, int l, int t, int r, int b, int sx, int sy, int ex, int ey, Line* line, float rotation,
          const POINT* centre) {
    // Differs from Pie only in the pair of makers, so a change to the direction or closing of one
    // probably belongs in the other too.
    return OutlineFigure(
        dc, line, rotation, TRUE,
        [&](int* n) { return ArcKind225Polygon(l, t, r, b, sx, sy, ex, ey, kArcClockwise, centre, rotation, n); },
        [&](int* n) { return FlattenArcKind225(l, t, r, b, sx, sy, ex, ey, kArcClockwise, n, 0); });
}

}  // namespace

int DrawOutlinePolyline(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, float rotation,
                        const POINT* centre) {
    return OutlinePoints(dc, points, count, line, rotation, centre, FALSE);
}
int DrawOutlinePolylineEx(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, float rotation,
                          const POINT* centre) {
    return OutlinePoints(dc, points, count, line, rotation, centre, FALSE);
}
int DrawOutlinePolygon(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, float rotation,
                       const POINT* centre) {
    return OutlinePoints(dc, points, count, line, rotation, centre, TRUE);
}
int DrawOutlinePolygonEx(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, float rotation,
                         const POINT* centre) {
    return OutlinePoints(dc, points, count, line, rotation, centre, TRUE);
}

int DrawRectOutline(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributes* line, float rotation,
                    const POINT* centre) {
    // The corners run round the edge, for example (0, 0), (0, 5), (10, 5), (10, 0) for a 10 by 5
    // box; swapping two neighbours would cross the sides. The first corner is not repeated,
    // because the polygon entry closes the figure.
    const POINT corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    return DrawOutlinePolygon(dc, corners, 4, line, rotation, centre);
}
int DrawRectOutlineEx(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributesEx* line, float rotation,
                      const POINT* centre) {
    // Keep this order the same as in DrawRectOutline, so that both records trace the box in the
    // same direction.
    const POINT corners[4] = {{left, top}, {left, bottom}, {right, bottom}, {right, top}};
    return DrawOutlinePolygonEx(dc, corners, 4, line, rotation, centre);
}

int DrawOutlineEllipse(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributes* line, float rotation,
                       const POINT* centre) {
    return Ellipse(dc, left, top, right, bottom, line, rotation, centre);
}
int DrawOutlineEllipseEx(HDC dc, int left, int top, int right, int bottom, ShapeLineAttributesEx* line,
                         float rotation, const POINT* centre) {
    return Ellipse(dc, left, top, right, bottom, line, rotation, centre);
}
int DrawOutlineRoundedRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                           ShapeLineAttributes* line, float rotation, const POINT* centre) {
    return RoundedRect(dc, left, top, right, bottom, cornerWidth, cornerHeight, line, rotation, centre);
}
int DrawOutlineRoundedRectEx(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                             ShapeLineAttributesEx* line, float rotation, const POINT* centre) {
    return RoundedRect(dc, left, top, right, bottom, cornerWidth, cornerHeight, line, rotation, centre);
}

int DrawOutlineArc(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                   ShapeLineAttributes* line, float rotation, const POINT* centre, int direction) {
    // Only the open arc entries hand a direction on; the closed figures below have none to pass.
    return Arc(dc, left, top, right, bottom, startX, startY, endX, endY, line, rotation, centre, direction);
}
int DrawOutlineArcEx(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                     ShapeLineAttributesEx* line, float rotation, const POINT* centre, int direction) {
    return Arc(dc, left, top, right, bottom, startX, startY, endX, endY, line, rotation, centre, direction);
}
int DrawOutlineArcKind224(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                          int endY, ShapeLineAttributes* line, float rotation, const POINT* centre) {
    return Pie(dc, left, top, right, bottom, startX, startY, endX, endY, line, rotation, centre);
}
int DrawOutlineArcKind224Ex(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                            int endY, ShapeLineAttributesEx* line, float rotation, const POINT* centre) {
    return Pie(dc, left, top, right, bottom, startX, startY, endX, endY, line, rotation, centre);
}
int DrawOutlineArcKind225(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                          int endY, ShapeLineAttributes* line, float rotation, const POINT* centre) {
    return Chord(dc, left, top, right, bottom, startX, startY, endX, endY, line, rotation, centre);
}
int DrawOutlineArcKind225Ex(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX,
                            int endY, ShapeLineAttributesEx* line, float rotation, const POINT* centre) {
    return Chord(dc, left, top, right, bottom, startX, startY, endX, endY, line, rotation, centre);
}
