// Kind-6 outline stroking.
#include "kind6_stroking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "arrowheads.h"
#include "geometry_rounding.h"
#include "outline_stroking.h"
#include "point_list.h"

using geometry::RoundToLong;
using geometry::TruncateToLong;

namespace {

// One factor for each style from kArrowFirstEx on: style 7 takes 1.5, style 10 takes 0.13.
constexpr double kKind6Factors[] = {1.5, 1.0, 2.65, 0.13, 1.7, 1.12, 0.8, 2.0, 2.0, 1.0, 1.0, 1.4};
constexpr double kPlainReach = 0.8;
constexpr double kCentredReach = 0.4;

POINT Lerp(POINT a, POINT b, double t) {
    return {TruncateToLong(a.x + (double(b.x) - a.x) * t), TruncateToLong(a.y + (double(b.y) - a.y) * t)};
}

// The point at arc length distance from the start of the list (the list walked in
// the given order); the far end when the list is shorter. index receives the segment.
POINT PointAtLength(const std::vector<POINT>& points, double distance, size_t* index) {
    // The list must not be empty. For (0,0), (10,0), (10,10) and distance 15 the second segment is
    // reached with t = 0.5, giving (10,5) and index 2; an index of points.size() tells the caller
    // that the list ended first.
    double walked = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        const double length = std::hypot(double(points[i].x) - points[i - 1].x, double(points[i].y) - points[i - 1].y);
        // The length test skips repeated points, which would otherwise divide by zero.
        if (length > 0 && walked + length >= distance) {
            *index = i;
            return Lerp(points[i - 1], points[i], (distance - walked) / length);
        }
        walked += length;
    }
    *index = points.size();
    return points.back();
}

bool DrawKind6Arrow(HDC dc, std::vector<POINT>& points, int style, int centred, int length, int width,
                    COLORREF colour) {
    if (style <= 1)
        return true;
    const double k = Kind6ArrowFactor(style);
    double f = style > 6 && centred ? kCentredReach : kPlainReach;
    // Style 10 keeps the full reach: uncentred at length 20 the reference lies 16 pixels along the
    // outline, where its factor of 0.13 would leave about 2.
    if (style != 10)
        f *= k;
    size_t index = 0;
    const POINT reference = PointAtLength(points, f * length, &index);
    POINT tip = points.front();
    // A reference equal to the tip would make d zero, so that tip is left unmoved.
    if (style > 6 && centred && (reference.x != tip.x || reference.y != tip.y)) {
        // Centred: the head straddles the end point.
        const double dx = double(tip.x) - reference.x, dy = double(tip.y) - reference.y;
        const double d = std::hypot(dx, dy), move = 0.5 * k * length;
        tip = {TruncateToLong(tip.x + dx / d * move), TruncateToLong(tip.y + dy / d * move)};
    }
    HBRUSH brush = CreateSolidBrush(colour);
    if (!brush)
        return false;
    DrawArrowhead(dc, reference.x, reference.y, tip.x, tip.y, width, brush, style, centred, length);
    DeleteObject(brush);
    return true;
}

// Moves every point before arc length distance onto that point.
void Trim(std::vector<POINT>& points, double distance) {
    size_t index = 0;
    const POINT cut = PointAtLength(points, distance, &index);
    if (index >= points.size()) {
        points.front() = points.back();
        return;
    }
    // Points are collapsed onto the cut, not erased, because StrokeOutlineEx goes on to draw the
    // list with its original count.
    for (size_t i = 0; i < index; ++i)
        points[i] = cut;
}

}  // namespace

double Kind6ArrowFactor(int style) {
    return style >= kArrowFirstEx && style <= kArrowLastEx ? kKind6Factors[style - kArrowFirstEx] : 0.0;
}

int DrawDashedPolyline(HDC dc, const POINT* points, int count, BOOL closed, int firstCount, int firstLength,
                       int secondCount, int secondLength, int gap) {
    if (!points || count < 1)
        return 0;
    std::vector<POINT> list(points, points + count);
    if (closed)
        list.push_back(points[0]);
    // With at least one pixel to a dash, each round of dash and gap advances along the segment, so
    // the inner loop ends.
    firstLength = std::max(firstLength, 1);
    secondLength = std::max(secondLength, 1);
    gap = std::max(gap, 0);
    // One period of dash lengths.
    std::vector<int> period;
    // Counts of 2 and 1 with lengths 10 and 4 give the period 10, 10, 4, with a gap after each
    // dash. If only one kind has a count, its length alone repeats.
    if (firstCount > 0 && secondCount > 0) {
        period.assign(size_t(std::min(firstCount, 1 << 16)), firstLength);
        period.insert(period.end(), size_t(std::min(secondCount, 1 << 16)), secondLength);
    } else {
        period.push_back(firstCount > 0 ? firstLength : secondLength);
    }
    size_t dash = 0;
    bool inDash = true;
    long long left = period[0];  // of the current dash or gap
    // Collects the corners passed within the current dash, so that a dash bending with the outline
    // is still one Polyline.
    std::vector<POINT> run{list[0]};
    MoveToEx(dc, list[0].x, list[0].y, nullptr);
    for (size_t i = 1; i < list.size(); ++i) {
        const POINT a = list[i - 1], b = list[i];
        const long long length = TruncateToLong(std::hypot(double(b.x) - a.x, double(b.y) - a.y));
        if (length == 0)
            continue;
        long long at = 0;
        // On a segment of 100 with dash 30 and gap 10 the boundaries fall at 30, 40, 70 and 80;
        // the dash begun at 80 uses up 20, and its last 10 carry over the corner into the next
        // segment.
        while (length - at >= left) {
            at += left;
            const POINT boundary = Lerp(a, b, double(at) / length);
            if (inDash) {
                run.push_back(boundary);
                Polyline(dc, run.data(), int(run.size()));
                left = gap;
            } else {
                MoveToEx(dc, boundary.x, boundary.y, nullptr);
                run.assign(1, boundary);
                dash = (dash + 1) % period.size();
                left = period[dash];
            }
            inDash = !inDash;
            if (left == 0 && !inDash) {
                // No gap: the next dash starts here.
                MoveToEx(dc, boundary.x, boundary.y, nullptr);
                run.assign(1, boundary);
                dash = (dash + 1) % period.size();
                left = period[dash];
                inDash = true;
            }
        }
        left -= length - at;
        // When a boundary fell exactly on b, run already starts with that point.
        if (inDash && at < length)
            run.push_back(b);
    }
    if (inDash && run.size() >= 2)
        Polyline(dc, run.data(), int(run.size()));
    else
        MoveToEx(dc, list.back().x, list.back().y, nullptr);
    return 1;
}

int StrokeOutlineEx(HDC dc, const POINT* points, int count, ShapeLineAttributesEx* line, BOOL closed) {
    if (!line || !points || count < 1)
        return 0;
    // A width that truncates to 0 (a small negative one too) is one pixel before any range check.
    if (std::trunc(line->lineWidth) == 0)
        line->lineWidth = 1.0f;
    if (!(line->lineWidth >= 0 && line->lineWidth <= kMaxLineWidth))
        return 0;
    if (line->compoundStyle == kLineNone)
        return 0;
    std::vector<POINT> copy(points, points + count);
    const int w = RoundToLong(line->lineWidth);
    if (!closed) {
        // Reversing the list lets the same code place the end arrow, walking back from the last
        // point. Both heads are placed on the untrimmed outline, before either Trim.
        std::vector<POINT> reversed(copy.rbegin(), copy.rend());
        if (!DrawKind6Arrow(dc, copy, line->beginArrowStyle, line->beginArrowCentred, line->beginArrowLength, w,
                            line->lineColor) ||
            !DrawKind6Arrow(dc, reversed, line->endArrowStyle, line->endArrowCentred, line->endArrowLength, w,
                            line->lineColor))
            return 0;
        // Style 7 with length 20 takes 1.5 x 0.8 x 20 = 24 pixels off the line's start.
        if (line->beginArrowStyle > 6)
            Trim(copy, Kind6ArrowFactor(line->beginArrowStyle) * kPlainReach * line->beginArrowLength);
        if (line->endArrowStyle > 6) {
            // Built from the copy already trimmed at its start, so both cuts survive.
            std::vector<POINT> back(copy.rbegin(), copy.rend());
            Trim(back, Kind6ArrowFactor(line->endArrowStyle) * kPlainReach * line->endArrowLength);
            copy.assign(back.rbegin(), back.rend());
        }
    }
    const LOGBRUSH brush{BS_SOLID, line->lineColor, 0};
    // Flat caps end the line at the trimmed point instead of reaching on into the arrowhead.
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, DWORD(w), &brush, 0, nullptr);
    if (!pen)
        return 0;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    BeginPath(dc);
    // Dashes are recorded as separate figures in the path, so StrokePath draws them all with the
    // one solid pen.
    if (line->dashStyle == kCustomDash)
        DrawDashedPolyline(dc, copy.data(), count, closed, line->firstDashCount, line->firstDashLength,
                           line->secondDashCount, line->secondDashLength, line->dashGap);
    else if (closed)
        Polygon(dc, copy.data(), count);
    else
        Polyline(dc, copy.data(), count);
    EndPath(dc);
    StrokePath(dc);
    // Clears any path left in dc should StrokePath have failed.
    AbortPath(dc);
    // The pen has to be out of dc before DeleteObject can free it.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    return 1;
}
