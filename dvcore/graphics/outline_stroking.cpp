// Outline stroking on plain GDI: pens, compound offsets, pattern lines and arrowheads.
#include "outline_stroking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "arrowheads.h"
#include "gdiplus_loader.h"
#include "gdiplus_stroking.h"
#include "legacy_stroking.h"
#include "geometry_rounding.h"
#include "pattern_bitmaps.h"
#include "plane_transform.h"
#include "point_list.h"
#include "polyline_offset.h"

using geometry::HeapArray;
using geometry::PointBuffer;
using geometry::RoundToLong;

namespace {

constexpr int kMinArrowPen = 3;
// The dash styles with gaps: square and round dots, dashes and their mixes.
constexpr int kFirstDashStyle = 2, kLastDashStyle = 8;
// The compound styles of two or three strokes: double, thin-thick, thick-thin, triple.
constexpr int kFirstCompoundStyle = 2, kLastCompoundStyle = 5;

bool HasArrowhead(int style) { return style >= kArrowTriangle && style <= kArrowOval; }

struct Stroke {
    double offset;  // in widths; positive outwards / to the left
    double width;   // in widths
};

// Strokes of a compound style, in drawing order.
std::vector<Stroke> CompoundStrokes(int style, bool closed, bool sideFlag) {
    switch (style) {
    case 1: return {{0, 1}};
    case 2:
        if (closed)
            return {{2.0 / 3, 1.0 / 3}, {0, 1.0 / 3}};
        return {{1.0 / 3, 1.0 / 3}, {-1.0 / 3, 1.0 / 3}};
    case 3:
        if (closed)
            return {{0.6, 0.6}, {0, 0.2}};
        return sideFlag ? std::vector<Stroke>{{-0.4, 0.2}, {0.2, 0.6}} : std::vector<Stroke>{{0.4, 0.2}, {-0.2, 0.6}};
    case 4:
        if (closed)
            return {{0.6, 0.2}, {0, 0.6}};
        return sideFlag ? std::vector<Stroke>{{-0.4, 0.2}, {0.2, 0.6}} : std::vector<Stroke>{{0.4, 0.2}, {-0.2, 0.6}};
    case 5: {
        const double thin = closed ? 0.4 : 5.0 / 12;
        return {{0, 1.0 / 3}, {thin, 1.0 / 6}, {-thin, 1.0 / 6}};
    }
    default: return {};
    }
}

// The bands of a compound pattern line: those of the compound array GDI+ takes for the style,
// centred on the outline as GDI+ centres a compound line in a colour, open or closed, so a
// pattern line lies where the same line in a colour lies. The array runs from the left of the
// outline's way, the side a positive offset moves to: an open thin-thick line drawn the other
// way has its thin band on the other side, as it has in a colour.
std::vector<Stroke> CentredBands(int style) {
    REAL array[6];
    const int count = GdipCompoundArray(style, array);
    std::vector<Stroke> strokes;
    for (int i = 0; i + 1 < count; i += 2) {
        const double from = array[i], to = array[i + 1];
        strokes.push_back({0.5 - (from + to) / 2, to - from});
    }
    return strokes;
}

struct GdiObject {
    HGDIOBJ handle = nullptr;
    GdiObject() = default;
    explicit GdiObject(HGDIOBJ h) : handle(h) {}
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    ~GdiObject() {
        if (handle)
            DeleteObject(handle);
    }
};

// Draws the arrowhead at points[end] and pulls that end back under a pointed head. The
// head's direction comes from the given points: on a line shorter than the other head's
// pull the pulled end may have passed this one, and would turn this head backwards.
bool DrawEndArrow(HDC dc, const POINT* given, POINT* points, int count, bool atStart, int style, int lengthClass,
                  int widthClass, int width, const BYTE* pattern, COLORREF colour) {
    if (style <= 1)
        return true;
    POINT& tip = points[atStart ? 0 : count - 1];
    POINT reference = tip;
    FindNeighbourPoint(given, count, &reference, atStart ? 1 : 0);
    if (reference.x == tip.x && reference.y == tip.y)
        return true;  // every point coincides: no direction to draw a head in
    GdiObject brush(pattern ? CreateDIBPatternBrushPt(pattern, DIB_RGB_COLORS) : CreateSolidBrush(colour));
    if (!brush.handle)
        return false;
    DrawArrowhead(dc, reference.x, reference.y, tip.x, tip.y, std::max(width, kMinArrowPen),
                  static_cast<HBRUSH>(brush.handle), style, lengthClass, widthClass);
    if (style == kArrowTriangle || style == kArrowStealth) {
        const double pull = ArrowPullBack(lengthClass) * width;
        if (pull > 0)
            tip = PointAlongLine(&tip, &reference, float(pull));
    }
    return true;
}

}  // namespace

bool IsNtFamily() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

HPEN CreateDashPen(int dashStyle, COLORREF colour, int width) {
    const LOGBRUSH brush{BS_SOLID, colour, 0};
    const DWORD geometric = PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER;
    const DWORD w = DWORD(width);
    std::vector<DWORD> dashes;
    switch (dashStyle) {
    case 1: case 9: return ExtCreatePen(geometric | PS_SOLID, w, &brush, 0, nullptr);
    case 3: return ExtCreatePen(PS_GEOMETRIC | PS_DOT, w, &brush, 0, nullptr);
    case 2: dashes = {w, w}; break;
    case 4: dashes = {4 * w, 3 * w}; break;
    case 5: dashes = {4 * w, 3 * w, w, 3 * w}; break;
    case 6: dashes = {8 * w, 3 * w, w, 3 * w, w, 3 * w}; break;
    case 7: dashes = {8 * w, 3 * w}; break;
    case 8: dashes = {8 * w, 3 * w, w, 3 * w}; break;
    default: return nullptr;
    }
    return ExtCreatePen(geometric | PS_USERSTYLE, w, &brush, DWORD(dashes.size()), dashes.data());
}

HPEN CreatePatternPen(const BYTE* packedDib, int width) {
    LOGBRUSH brush{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<ULONG_PTR>(packedDib)};
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, DWORD(width), &brush, 0, nullptr);
}

bool OutlineSideFlag(POINT first, POINT second, bool invert) {
    const bool d = first.x != second.x ? first.x < second.x : second.y < first.y;
    return d != invert;
}

int StrokeOutlineGdi(HDC dc, const POINT* points, int count, const ShapeLineAttributes* line, BOOL closed) {
    if (!line || !points || count < 1 || line->compoundStyle == kLineNone)
        return 0;
    PointBuffer copy(geometry::CopyPoints(points, size_t(count)));
    if (!copy)
        return 0;
    const int w = RoundToLong(line->lineWidth);
    const bool patternLine = line->dashStyle == kLineNone;
    HeapArray<BYTE> pattern;
    if (patternLine) {
        pattern.reset(CreatePatternDib(line->patternType, line->lineColor, line->patternBackColor));
        if (!pattern)
            return 0;
    }
    if (!DrawEndArrow(dc, points, copy.get(), count, true, line->beginArrowStyle, line->beginArrowLengthClass,
                      line->beginArrowWidthClass, w, pattern.get(), line->lineColor) ||
        !DrawEndArrow(dc, points, copy.get(), count, false, line->endArrowStyle, line->endArrowLengthClass,
                      line->endArrowWidthClass, w, pattern.get(), line->lineColor))
        return 0;
    if (PulledEndsCrossed(points, copy.get(), count, closed))
        return 1;

    const bool invert = line->compoundStyle == 3;
    const bool side = count >= 2 && OutlineSideFlag(copy[0], copy[1], invert);
    const bool centred =
        patternLine && line->compoundStyle >= kFirstCompoundStyle && line->compoundStyle <= kLastCompoundStyle;
    const std::vector<Stroke> strokes =
        centred ? CentredBands(line->compoundStyle) : CompoundStrokes(line->compoundStyle, closed, side);
    if (strokes.empty())
        return 0;
    const float outwards = closed && !centred ? OutwardSign(copy.get(), count) : 1.0f;
    const std::vector<POINT> offsetFrom = WithoutChordPoints(copy.get(), count);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = GetCurrentObject(dc, OBJ_PEN);
    int result = 1;
    for (const Stroke& s : strokes) {
        const int strokeWidth = RoundToLong(s.width * w);
        GdiObject pen(patternLine ? CreatePatternPen(pattern.get(), strokeWidth)
                                  : CreateDashPen(line->dashStyle, line->lineColor, strokeWidth));
        if (!pen.handle) {
            result = 0;
            break;
        }
        PointBuffer shifted;
        const POINT* path = copy.get();
        int pathCount = count;
        if (s.offset != 0) {
            const float distance = float(s.offset * w) * outwards;
            const int n = int(offsetFrom.size());
            shifted.reset(closed ? OffsetPolygon(offsetFrom.data(), n, distance, &pathCount)
                                 : OffsetPolyline(offsetFrom.data(), n, distance, &pathCount));
            if (!shifted)
                continue;  // that stroke is left out
            path = shifted.get();
        }
        SelectObject(dc, pen.handle);
        if (closed)
            Polygon(dc, path, pathCount);
        else
            Polyline(dc, path, pathCount);
        SelectObject(dc, oldPen);
    }
    SelectObject(dc, oldBrush);
    return result;
}

int StrokeOutline(HDC dc, const POINT* points, int count, ShapeLineAttributes* line, BOOL closed) {
    if (!points)
        return 0;
    if (!line)
        return 1;
    // A width that truncates to 0 (a small negative one too) is one pixel before any range check.
    if (std::trunc(line->lineWidth) == 0)
        line->lineWidth = 1.0f;
    if (!(line->lineWidth >= 0 && line->lineWidth <= kMaxLineWidth))
        return 0;  // also NaN
    if (!IsNtFamily())
        return StrokeOutlineSpecial(dc, points, count, line, closed);
    // A GDI+ graphics over a DC copies the DC's whole bitmap out and back, so opaque solid
    // lines stay on plain GDI where it draws them as GDI+ would: single lines (but for a
    // stealth head, which GDI+ makes longer and wider with its notch nearer the tip), and open
    // double and triple lines, whose strokes centre on the path. Everything else goes to
    // GDI+: open thin-thick and thick-thin lines (GDI keeps the thin side of a line drawn
    // leftwards or straight down where the line drawn the other way has it, GDI+ sets the
    // bands across the way it runs), transparency, dashes in the line's own width
    // (GDI's pens take whole pixels), the arrowheads of a line narrower than 4 pixels, which
    // GDI sizes for a whole pen of at least 3 (GDI+ caps follow the real width), and closed
    // compound lines, which GDI+ centres on the outline where GDI keeps one stroke on it and
    // sets the other outside. Pattern lines keep GDI's pattern pen: the library's hatch styles
    // paint many of the 8 x 8 patterns with other pixels, and one pattern has no hatch at all;
    // compound pattern lines are set in GDI+'s bands there.
    const BYTE alpha = BYTE(std::clamp((1.0f - line->lineTransparency) * 255.0f, 0.0f, 255.0f));
    const bool patternLine = line->dashStyle == kLineNone;
    const bool dashed = line->dashStyle >= kFirstDashStyle && line->dashStyle <= kLastDashStyle;
    const bool thinArrowed = line->lineWidth < kMinArrowPen + 1 &&
                             (HasArrowhead(line->beginArrowStyle) || HasArrowhead(line->endArrowStyle));
    const bool stealth = line->beginArrowStyle == kArrowStealth || line->endArrowStyle == kArrowStealth;
    const bool openThinThick = !closed && (line->compoundStyle == 3 || line->compoundStyle == 4);
    const bool closedCompound = closed && line->compoundStyle >= kFirstCompoundStyle &&
                                line->compoundStyle <= kLastCompoundStyle;
    // A DC the library cannot draw on (a metafile) is stroked with plain GDI as well.
    if ((alpha < 255 || dashed || thinArrowed || stealth || openThinThick || closedCompound) &&
        !patternLine && LoadGdiPlus() &&
        StrokeOutlineGdiPlus(dc, points, count, line->lineColor, alpha, line, closed))
        return 1;
    return StrokeOutlineGdi(dc, points, count, line, closed);
}
