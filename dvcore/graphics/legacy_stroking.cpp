// Legacy outline stroking.
#include "legacy_stroking.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "arrowheads.h"
#include "dashed_polyline_drawing.h"
#include "geometry_rounding.h"
#include "plane_transform.h"
#include "point_list.h"
#include "polyline_offset.h"

namespace {

struct LegacyStroke {
    double offset;  // in widths
    int width;
};

// Strokes of the compound styles with widths as integer divisions of w.
std::vector<LegacyStroke> LegacyStrokes(int style, bool closed, int w) {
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

void LegacyArrow(HDC dc, POINT* points, int count, bool atStart, int style, int lengthClass, int widthClass, int w,
                 COLORREF colour) {
    if (style <= 1)
        return;
    POINT& tip = points[atStart ? 0 : count - 1];
    POINT reference = tip;
    FindNeighbourPoint(points, count, &reference, atStart ? 1 : 0);
    if (reference.x == tip.x && reference.y == tip.y)
        return;
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return;
    DrawArrowhead(dc, reference.x, reference.y, tip.x, tip.y, std::max(w, 3), brush, style, lengthClass, widthClass);
    DeleteObject(brush);
    if (style == kArrowTriangle || style == kArrowStealth) {
        const double pull = ArrowPullBack(lengthClass) * w;
        if (pull > 0)
            tip = PointAlongLine(&tip, &reference, float(pull));
    }
}

}  // namespace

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
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, DWORD(std::max(width, 0)), &solid,
                            0, nullptr);
    if (!pen)
        return 0;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    BeginPath(dc);
    if (dashCount == 1 || !dashes) {
        if (closed)
            Polygon(dc, points, count);
        else
            Polyline(dc, list.data(), n);
    } else {
        DashPolyline(list.data(), n, dashes, dashCount, 0, 0, &dc);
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
    LegacyArrow(dc, copy.data(), count, true, line->beginArrowStyle, line->beginArrowLengthClass,
                line->beginArrowWidthClass, w, line->lineColor);
    LegacyArrow(dc, copy.data(), count, false, line->endArrowStyle, line->endArrowLengthClass, line->endArrowWidthClass,
                w, line->lineColor);
    const auto strokes = LegacyStrokes(line->compoundStyle, closed, w);
    if (strokes.empty())
        return 0;
    for (const LegacyStroke& s : strokes) {
        geometry::PointBuffer shifted;
        const POINT* path = copy.data();
        int pathCount = count;
        if (s.offset != 0) {
            const float distance = float(s.offset * w);
            shifted.reset(closed ? OffsetPolygon(copy.data(), count, distance, &pathCount)
                                 : OffsetPolyline(copy.data(), count, distance, &pathCount));
            if (!shifted)
                continue;
            path = shifted.get();
        }
        int* dashes = nullptr;
        int dashCount = 0;
        BYTE dots = 0;
        if (!MakeDashArray(line->dashStyle, s.width, &dashes, &dashCount, &dots))
            return 0;
        StrokeDashArrayPolyline(dc, path, pathCount, s.width, line->lineColor, dashes, dashCount, dots, closed);
        std::free(dashes);
    }
    return 1;
}

int StrokeOutlineSpecial(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed) {
    if (!line || line->dashStyle == kLineNone)
        return 0;
    return StrokeOutlineWithDashArrays(dc, points, count, line, closed);
}
