// Legacy outline stroking.
#include "legacy_stroking.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "arrowheads.h"
#include "dashed_polyline_drawing.h"
#include "geometry_rounding.h"
#include "pattern_bitmaps.h"
#include "plane_transform.h"
#include "point_list.h"
#include "polyline_offset.h"

using geometry::HeapArray;

namespace {

// Draws a shape's outline with GDI in one of two ways, picked by StrokeOutlineSpecial. Both copy
// the points, let LegacyArrow draw the heads and pull the ends of the copy back under them, and
// stop early when the pulled ends have crossed. The dash way then takes the parallel strokes of
// the compound style from LegacyStrokes, offsets the outline for each and strokes it with dashes
// scaled to that stroke's width. The pattern way takes its bands from PatternBands and fills one
// polygon between the two offset edges of each.
struct LegacyStroke {
    double offset;  // in widths
    int width;
};

// Strokes of the compound styles with widths as integer divisions of w.
std::vector<LegacyStroke> LegacyStrokes(int style, bool closed, int w) {
    // In styles 2 to 4 a closed outline has one stroke centred on it and the other outside; an
    // open one keeps both within half a width of it. With w = 9, style 2 puts strokes of 3 at 6
    // and 0 when closed, at 3 and -3 when open. 3 * w / 5 multiplies first to lose less: w = 7
    // gives 4, not 3.
    switch (style) {
    case 1: return {{0, w}};
    case 2: return closed ? std::vector<LegacyStroke>{{2.0 / 3, w / 3}, {0, w / 3}}
                          : std::vector<LegacyStroke>{{1.0 / 3, w / 3}, {-1.0 / 3, w / 3}};
    case 3: return closed ? std::vector<LegacyStroke>{{0.6, 3 * w / 5}, {0, w / 5}}
                          : std::vector<LegacyStroke>{{0.4, w / 5}, {-0.2, 3 * w / 5}};
    case 4: return closed ? std::vector<LegacyStroke>{{0.6, w / 5}, {0, 3 * w / 5}}
                          : std::vector<LegacyStroke>{{0.2, 3 * w / 5}, {-0.4, w / 5}};
    case 5: return {{0, w / 3}, {5.0 / 12, w / 6}, {-5.0 / 12, w / 6}};
    default: return {};
    }
}

// Draws one arrowhead, with a pattern brush when a pattern is given; false when the
// brush cannot be made. The head points the way the given points run (see DrawEndArrow).
bool LegacyArrow(HDC dc, const POINT* given, POINT* points, int count, bool atStart, int style, int lengthClass,
                 int widthClass, int w, COLORREF colour, const BYTE* pattern = nullptr) {
    if (style <= 1)
        return true;
    // A reference into the caller's copy: the pull-back below shortens the line stroked later,
    // while given keeps the original ends.
    POINT& tip = points[atStart ? 0 : count - 1];
    POINT reference = tip;
    FindNeighbourPoint(given, count, &reference, atStart ? 1 : 0);
    // Without a distinct neighbour there is no direction to point in, so the head is left out and
    // this still counts as success.
    if (reference.x == tip.x && reference.y == tip.y)
        return true;
    HBRUSH brush = pattern ? CreateDIBPatternBrushPt(pattern, DIB_RGB_COLORS) : CreateSolidBrush(colour);
    if (!brush)
        return false;
    DrawArrowhead(dc, reference.x, reference.y, tip.x, tip.y, std::max(w, 3), brush, style, lengthClass, widthClass);
    DeleteObject(brush);
    if (style == kArrowTriangle || style == kArrowStealth) {
        // Length class 2 with w = 6 moves the end about 10 pixels towards its neighbour, so that
        // the line's square end does not show beside the narrowing tip.
        const double pull = ArrowPullBack(lengthClass) * w;
        if (pull > 0)
            tip = PointAlongLine(&tip, &reference, float(pull));
    }
    return true;
}

// A pattern band lies between two offsets, in widths (positive outwards or to the left).
struct Band {
    double from, to;
};

// Each band is the matching stroke of LegacyStrokes, centre plus and minus half its width: the
// closed style 3 stroke at 0.6, three fifths wide, becomes 0.3 to 0.9. Change both tables
// together, or plain and patterned lines of one style will differ in shape.
std::vector<Band> PatternBands(int style, bool closed) {
    switch (style) {
    case 1: return {{-0.5, 0.5}};
    case 2: return closed ? std::vector<Band>{{0.5, 5.0 / 6}, {-1.0 / 6, 1.0 / 6}}
                          : std::vector<Band>{{1.0 / 6, 0.5}, {-0.5, -1.0 / 6}};
    case 3: return closed ? std::vector<Band>{{0.3, 0.9}, {-0.1, 0.1}} : std::vector<Band>{{0.3, 0.5}, {-0.5, 0.1}};
    case 4: return closed ? std::vector<Band>{{0.5, 0.7}, {-0.3, 0.3}} : std::vector<Band>{{-0.1, 0.5}, {-0.5, -0.3}};
    case 5: return {{1.0 / 3, 0.5}, {-1.0 / 6, 1.0 / 6}, {-0.5, -1.0 / 3}};
    default: return {};
    }
}

// One edge of a band: the outline moved by distance; a ring repeats its first point.
bool BandEdge(const std::vector<POINT>& path, double distance, bool closed, std::vector<POINT>* edge) {
    const int count = int(path.size());
    if (distance == 0) {
        *edge = path;
    } else {
        int made = 0;
        geometry::PointBuffer shifted(closed ? OffsetPolygon(path.data(), count, float(distance), &made)
                                             : OffsetPolyline(path.data(), count, float(distance), &made));
        if (!shifted || made < 1)
            return false;
        edge->assign(shifted.get(), shifted.get() + made);
    }
    // Each ring has to return to its start before the band polygon crosses to the other edge, or
    // the closing side would get no band.
    if (closed)
        edge->push_back(edge->front());
    return true;
}

}  // namespace

// Lengths alternate dash and gap in multiples of the width: style 5 at width 3 gives 12, 9, 3, 9.
// The caller releases the block with free. On failure dashes is null and count is left as it was.
bool MakeDashArray(int dashStyle, int width, int** dashes, int* count, BYTE* dots) {
    const int w = width;
    std::vector<int> pattern;
    *dots = 0;
    *dashes = nullptr;
    switch (dashStyle) {
    case 1: case 9: *count = 1; return true;
    case 2: pattern = {w, w}; break;
    case 3: pattern = {w, w}; *dots = 1; break;
    case 4: pattern = {4 * w, 3 * w}; break;
    case 5: pattern = {4 * w, 3 * w, w, 3 * w}; break;
    case 6: pattern = {8 * w, 3 * w, w, 3 * w, w, 3 * w}; break;
    case 7: pattern = {8 * w, 3 * w}; break;
    case 8: pattern = {8 * w, 3 * w, w, 3 * w}; break;
    default: return false;
    }
    *dashes = static_cast<int*>(std::malloc(pattern.size() * sizeof(int)));
    if (!*dashes)
        return false;
    std::copy(pattern.begin(), pattern.end(), *dashes);
    *count = int(pattern.size());
    return true;
}

int StrokeDashArrayPolyline(HDC dc, const POINT* points, int count, int width, COLORREF colour, const int* dashes,
                            int dashCount, BYTE dots, BOOL closed) {
    if (!points || count < 1)
        return 0;
    std::vector<POINT> list(points, points + count);
    if (closed)
        list.push_back(points[0]);
    const int n = int(list.size());
    if (dots) {
        HBRUSH brush = CreateSolidBrush(colour);
        if (!brush)
            return 0;
        HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        DashPolyline(list.data(), n, dashes, dashCount, 1, 0, &dc);
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(brush);
        return 1;
    }
    const LOGBRUSH solid{BS_SOLID, colour, 0};
    // Flat caps keep each dash at its exact length instead of growing into the gaps. A negative
    // width would become a huge DWORD, hence the floor of 0.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, DWORD(std::max(width, 0)), &solid,
                            0, nullptr);
    if (!pen)
        return 0;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // Calls up to EndPath are recorded, not drawn. StrokePath uses the pen selected when it runs,
    // so the pen must stay selected until then.
    BeginPath(dc);
    if (dashCount == 1 || !dashes) {
        // Polygon closes the figure and joins the start corner itself, so it takes the points
        // without the repeated first one.
        if (closed)
            Polygon(dc, points, count);
        else
            Polyline(dc, list.data(), n);
    } else {
        // A closed outline's last dash runs on into the first, so the start corner is joined.
        DashPolyline(list.data(), n, dashes, dashCount, 0, closed ? 1 : 0, &dc);
    }
    EndPath(dc);
    StrokePath(dc);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    return 1;
}

int StrokeOutlineWithDashArrays(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed) {
    if (!line || !points || count < 1)
        return 0;
    std::vector<POINT> copy(points, points + count);
    const int w = geometry::TruncateToLong(line->lineWidth);
    // Both heads take their direction from points, not copy; otherwise the first pull-back, if it
    // passed the other end of a short line, would turn the second head round.
    if (!LegacyArrow(dc, points, copy.data(), count, true, line->beginArrowStyle, line->beginArrowLengthClass,
                     line->beginArrowWidthClass, w, line->lineColor) ||
        !LegacyArrow(dc, points, copy.data(), count, false, line->endArrowStyle, line->endArrowLengthClass,
                     line->endArrowWidthClass, w, line->lineColor))
        return 0;
    if (PulledEndsCrossed(points, copy.data(), count, closed))
        return 1;
    const auto strokes = LegacyStrokes(line->compoundStyle, closed, w);
    if (strokes.empty())
        return 0;
    // Offsets of a closed outline point outwards whichever way round it is drawn.
    const float outwards = closed ? OutwardSign(copy.data(), count) : 1.0f;
    const std::vector<POINT> offsetFrom = WithoutChordPoints(copy.data(), count);
    for (const LegacyStroke& s : strokes) {
        geometry::PointBuffer shifted;
        const POINT* path = copy.data();
        int pathCount = count;
        if (s.offset != 0) {
            const float distance = float(s.offset * w) * outwards;
            const int n = int(offsetFrom.size());
            shifted.reset(closed ? OffsetPolygon(offsetFrom.data(), n, distance, &pathCount)
                                 : OffsetPolyline(offsetFrom.data(), n, distance, &pathCount));
            // A stroke that cannot be offset is left out; the others are still drawn.
            if (!shifted)
                continue;
            path = shifted.get();
        }
        int* dashes = nullptr;
        int dashCount = 0;
        BYTE dots = 0;
        // Dashes follow the stroke's own width: at w = 15, compound style 3 and dash style 2 give
        // dashes of 3 on the thin stroke and 9 on the thick one.
        if (!MakeDashArray(line->dashStyle, s.width, &dashes, &dashCount, &dots))
            return 0;
        StrokeDashArrayPolyline(dc, path, pathCount, s.width, line->lineColor, dashes, dashCount, dots, closed);
        std::free(dashes);
    }
    return 1;
}

int StrokePatternedOutline(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed) {
    if (!line || !points || count < 1)
        return 0;
    // Made before anything is drawn, so a failure here leaves the context untouched; heads and
    // bands share it.
    HeapArray<BYTE> pattern(CreatePatternDib(line->patternType, line->lineColor, line->patternBackColor));
    if (!pattern)
        return 0;
    std::vector<POINT> copy(points, points + count);
    const int w = geometry::RoundToLong(line->lineWidth);
    if (!LegacyArrow(dc, points, copy.data(), count, true, line->beginArrowStyle, line->beginArrowLengthClass,
                     line->beginArrowWidthClass, w, line->lineColor, pattern.get()) ||
        !LegacyArrow(dc, points, copy.data(), count, false, line->endArrowStyle, line->endArrowLengthClass,
                     line->endArrowWidthClass, w, line->lineColor, pattern.get()))
        return 0;
    if (PulledEndsCrossed(points, copy.data(), count, closed))
        return 1;
    const std::vector<Band> bands = PatternBands(line->compoundStyle, closed);
    if (bands.empty())
        return 0;
    // The sign comes from the outline as given, before thinning shortens the list.
    const float outwards = closed ? OutwardSign(copy.data(), int(copy.size())) : 1.0f;
    copy = WithoutChordPoints(copy.data(), int(copy.size()));
    HBRUSH brush = CreateDIBPatternBrushPt(pattern.get(), DIB_RGB_COLORS);
    if (!brush)
        return 0;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    // With winding fill, parts of a band that overlap at a sharp bend stay filled instead of
    // becoming holes.
    const int oldMode = SetPolyFillMode(dc, WINDING);
    int result = 1;
    for (const Band& band : bands) {
        std::vector<POINT> inner, outer;
        if (!BandEdge(copy, band.from * w * outwards, closed, &inner) ||
            !BandEdge(copy, band.to * w * outwards, closed, &outer)) {
            result = 0;
            continue;
        }
        // The outer edge is appended backwards to make one polygon. On a closed outline the two
        // rings then run opposite ways, their windings cancel inside the inner ring, and the
        // middle stays unfilled.
        inner.insert(inner.end(), outer.rbegin(), outer.rend());
        Polygon(dc, inner.data(), int(inner.size()));
    }
    SetPolyFillMode(dc, oldMode);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    return result;
}

int StrokeOutlineSpecial(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed) {
    if (!line)
        return 0;
    // Here kLineNone as the dash style selects a pattern line, not an absent one. Both targets
    // check points and count themselves.
    if (line->dashStyle == kLineNone)
        return StrokePatternedOutline(dc, points, count, line, closed);
    return StrokeOutlineWithDashArrays(dc, points, count, line, closed);
}
