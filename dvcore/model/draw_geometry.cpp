// Small geometry for annotations and drawing tools.
#include "draw_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "string_helpers.h"

namespace {
// Works out arrow heads, curve points and hit tests for drawn lines, converts lengths through a
// device context's mapping, and draws tabbed text in straight or turned fonts. The vector helpers
// lead up to the perpendicular distance, on which the segment hit test rests. Both length
// conversions share one routine that takes the GDI call as an argument, and both text functions
// are one template given an 8-bit or 16-bit set of calls. No state is kept between calls.
constexpr double kShortestArrowSegment = 3.0;
constexpr double kTipExtension = 1.1;

LONG RoundHalfUp(double v) {
    return static_cast<LONG>(v + 0.5);
}

// Font escapements, in tenths of a degree, that tabbed text follows.
constexpr LONG kEscapementUp = 900;
constexpr LONG kEscapementLeft = 1800;
constexpr LONG kEscapementDown = 2700;

int ConvertedLength(HDC dc, int length, bool horizontal, BOOL(WINAPI* convert)(HDC, LPPOINT, int)) {
    // Converting two points and taking their difference cancels any origin offset; the absolute
    // value covers axes that run the other way.
    POINT points[2] = {{0, 0}, {length, length}};
    if (!convert(dc, points, 2)) {
        return 0;
    }
    return horizontal ? std::abs(points[1].x - points[0].x) : std::abs(points[1].y - points[0].y);
}

LONG SelectedFontEscapement(HDC dc) {
    LOGFONTA font = {};
    HGDIOBJ selected = GetCurrentObject(dc, OBJ_FONT);
    // A font that cannot be read counts as unturned, which sends the text down the single-call
    // path.
    return selected && GetObjectA(selected, sizeof font, &font) ? font.lfEscapement : 0;
}

// The 8-bit and 16-bit forms of the calls tabbed text is drawn with.
struct AnsiText {
    using Char = char;
    static const char* findTab(const char* s, int count) {
        return static_cast<const char*>(std::memchr(s, '\t', static_cast<size_t>(count)));
    }
    static LONG out(HDC dc, int x, int y, const char* s, int count, int tabCount, const INT* tabs, int origin) {
        return TabbedTextOutA(dc, x, y, s, count, tabCount, tabs, origin);
    }
    static DWORD extent(HDC dc, const char* s, int count) {
        return GetTabbedTextExtentA(dc, s, count, 0, nullptr);
    }
};

struct WideText {
    using Char = WCHAR;
    static const WCHAR* findTab(const WCHAR* s, int count) {
        return reinterpret_cast<const WCHAR*>(pd_wmemchr(reinterpret_cast<const WORD*>(s), u'\t', count));
    }
    static LONG out(HDC dc, int x, int y, const WCHAR* s, int count, int tabCount, const INT* tabs, int origin) {
        return TabbedTextOutW(dc, x, y, s, count, tabCount, tabs, origin);
    }
    static DWORD extent(HDC dc, const WCHAR* s, int count) {
        return GetTabbedTextExtentW(dc, s, count, 0, nullptr);
    }
};

// Text supplies the character type and the matching GDI calls. tabOrigin matters for unturned
// fonts only; in the segment loop each run measures its tabs from its own start.
template <typename Text>
LONG TabbedTextOut(HDC dc, int x, int y, const typename Text::Char* text, int count, int tabOrigin) {
    if (!dc || !text || count <= 0) {
        return 0;
    }
    const LONG escapement = SelectedFontEscapement(dc);
    if (escapement == 0) {
        return Text::out(dc, x, y, text, count, 0, nullptr, tabOrigin);
    }
    // A turned font draws each run along its own direction, so every tab-ended segment
    // starts where the one before it ended.
    int along = 0;
    int across = 0;
    while (count > 0) {
        const typename Text::Char* tab = Text::findTab(text, count);
        // The tab belongs to the segment it ends, so the measured width includes the jump to the
        // next stop: "ab\tc" is drawn as 3 characters, then 1.
        const int segment = tab ? static_cast<int>(tab - text) + 1 : count;
        if (!Text::out(dc, x, y, text, segment, 0, nullptr, 0)) {
            return 0;
        }
        const DWORD extent = Text::extent(dc, text, segment);
        const int width = LOWORD(extent);
        switch (escapement) {
        case kEscapementUp:
            // Text turned by 90 degrees runs up, and y grows downward here: a start at y 500 and a
            // width of 40 put the next segment at 460.
            y -= width;
            break;
        case kEscapementLeft:
            x -= width;
            break;
        case kEscapementDown:
            y += width;
            break;
        default:
            break;
        }
        along += width;
        across = HIWORD(extent);
        text += segment;
        count -= segment;
    }
    const bool vertical = escapement == kEscapementUp || escapement == kEscapementDown;
    // Widths of 40 and 30 with a height of 16 give low word 16 and high word 70 for vertical text,
    // and the reverse for the other case.
    return vertical ? MAKELONG(across, along) : MAKELONG(along, across);
}
}  // namespace

double PDDotProduct(PDVector a, PDVector b) {
    return a.x * b.x + a.y * b.y;
}

PDVector PDVectorDifference(PDVector a, PDVector b) {
    return {a.x - b.x, a.y - b.y};
}

double PDSquaredLength(PDVector v) {
    return PDDotProduct(v, v);
}

double PDVectorLength(PDVector v) {
    return std::sqrt(PDSquaredLength(v));
}

double PDPerpendicularDistance(PDVector v, PDVector d) {
    double dd = PDDotProduct(d, d);
    // A direction without length has no projection, and the division below would be by zero.
    if (dd == 0.0) {
        return PDVectorLength(v);
    }
    // k is the share of d that v covers. For v (3, 4) and d (10, 0) it is 0.3; taking (3, 0) away
    // leaves (0, 4), a distance of 4.
    double k = PDDotProduct(v, d) / dd;
    return PDVectorLength(PDVectorDifference(v, {k * d.x, k * d.y}));
}

bool PDComputeArrowHead(POINT from, POINT to, POINT out[3], double length, double width) {
    double dx = static_cast<double>(to.x) - from.x;
    double dy = static_cast<double>(to.y) - from.y;
    double e = std::sqrt(dx * dx + dy * dy);
    // Both values are divisors below, so neither may be zero.
    if (e < kShortestArrowSegment || length <= 0.0) {
        return false;
    }
    // The head takes up at most half of the line, so a short line keeps a visible shaft.
    length = std::min(length, e / 2);
    // The base lies length back from the end. For (0, 0) to (100, 0) with length 20 and width 5 it
    // is (80, 0), and the corners and tip become (80, 5), (102, 0) and (80, -5).
    POINT base = {static_cast<LONG>(to.x + (from.x - static_cast<double>(to.x)) * length / e),
                  static_cast<LONG>(to.y + (from.y - static_cast<double>(to.y)) * length / e)};
    double tx = static_cast<double>(to.x) - base.x;
    double ty = static_cast<double>(to.y) - base.y;
    // Swapping the components of the base-to-end vector, with opposite signs in the corners, turns
    // it by 90 degrees; dividing by length scales it to width.
    LONG sx = RoundHalfUp(width * ty / length);
    LONG sy = RoundHalfUp(width * tx / length);
    out[0] = {base.x - sx, base.y + sy};
    out[1] = {RoundHalfUp(base.x + kTipExtension * tx), RoundHalfUp(base.y + kTipExtension * ty)};
    out[2] = {base.x + sx, base.y - sy};
    return true;
}

void PDComputeCurvePoints(POINT p1, POINT p2, POINT out[3]) {
    // 64 bits keep the difference and its doubling from overflowing for points far apart.
    int64_t rise = static_cast<int64_t>(p2.y) - p1.y;
    // From (0, 0) to (90, 60) the three points are (0, 40), (45, 60) and (90, 0).
    out[0] = {p1.x, static_cast<LONG>(p1.y + rise * 2 / 3)};
    out[1] = {static_cast<LONG>((static_cast<int64_t>(p1.x) + p2.x) / 2), p2.y};
    out[2] = {p2.x, p1.y};
}

bool PDHitTestSegment(int x1, int y1, int x2, int y2, int px, int py, int tolerance) {
    double t = tolerance;
    // The distance below is to the endless line, so this box is what ends the hit area near the
    // segment's ends. With (0, 0) to (100, 0) and tolerance 3, the point (110, 0) lies on the line
    // but fails here.
    if (px < std::min(x1, x2) - t || py < std::min(y1, y2) - t || px > std::max(x1, x2) + t ||
        py > std::max(y1, y2) + t) {
        return false;
    }
    PDVector d = {static_cast<double>(x2) - x1, static_cast<double>(y2) - y1};
    // A segment without length is never hit, not even at its own point.
    if (PDSquaredLength(d) == 0.0) {
        return false;
    }
    PDVector v = {static_cast<double>(px) - x1, static_cast<double>(py) - y1};
    return PDPerpendicularDistance(v, d) <= t;
}

int PDDeviceToLogicalLength(HDC dc, int length, bool horizontal) {
    return ConvertedLength(dc, length, horizontal, DPtoLP);
}

int PDLogicalToDeviceLength(HDC dc, int length, bool horizontal) {
    return ConvertedLength(dc, length, horizontal, LPtoDP);
}

// The tab count and positions have no effect: the template passes none on, so GDI uses its default
// stops.
LONG PDTabbedTextOutA(HDC dc, int x, int y, const char* text, int count, int, const INT*, int tabOrigin) {
    return TabbedTextOut<AnsiText>(dc, x, y, text, count, tabOrigin);
}

LONG PDTabbedTextOutW(HDC dc, int x, int y, const WCHAR* text, int count, int, const INT*, int tabOrigin) {
    return TabbedTextOut<WideText>(dc, x, y, text, count, tabOrigin);
}
