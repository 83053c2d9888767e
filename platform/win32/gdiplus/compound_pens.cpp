// Compound pens over Debian's GDI+ library, which keeps a pen's compound array and then
// strokes the pen's whole width. The bridge keeps each pen's array itself and draws a
// compound pen once, through a clip that leaves out the gaps between its bands: so the
// bands take the pen's own dashes, joins, caps and brush, and a translucent pen blends
// once. The array runs across the pen from the left of the line's direction on the page
// to its right, centred on the line, closed figures too. Arrowhead caps are not cut into
// bands: they are drawn again inside the gaps alone, each on a line end too short to show.
// Heads that filled caps draw themselves are left out of the same clip as the gaps.
#include "compound_pens.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "gdiplus_clip.h"

struct GpRegion {};

namespace {

using namespace gdiplus_clip;

using SetCompoundArrayFn = GpStatus(WINAPI*)(GpPen*, const REAL*, INT);
using DeletePenFn = GpStatus(WINAPI*)(GpPen*);
using DrawPointsIFn = GpStatus(WINAPI*)(GpGraphics*, GpPen*, const GpPoint*, INT);
using DrawPointsFn = GpStatus(WINAPI*)(GpGraphics*, GpPen*, const GpPointF*, INT);
using GetPenWidthFn = GpStatus(WINAPI*)(GpPen*, REAL*);
using GetPenCapFn = GpStatus(WINAPI*)(GpPen*, GpLineCap*);
using SetPenCapFn = GpStatus(WINAPI*)(GpPen*, GpLineCap);
using SetPenDashStyleFn = GpStatus(WINAPI*)(GpPen*, GpDashStyle);
using ClonePenFn = GpStatus(WINAPI*)(GpPen*, GpPen**);
using CreatePathFn = GpStatus(WINAPI*)(GpFillMode, GpPath**);
using DeletePathFn = GpStatus(WINAPI*)(GpPath*);
using AddPathPolygonFn = GpStatus(WINAPI*)(GpPath*, const GpPointF*, INT);

struct PenCalls : ClipCalls {
    SetCompoundArrayFn setCompoundArray = nullptr;
    DeletePenFn deletePen = nullptr;
    DrawPointsIFn drawLinesI = nullptr;
    DrawPointsIFn drawPolygonI = nullptr;
    DrawPointsFn drawLines = nullptr;
    DrawPointsFn drawPolygon = nullptr;
    GetPenWidthFn getPenWidth = nullptr;
    GetPenCapFn getStartCap = nullptr;
    GetPenCapFn getEndCap = nullptr;
    SetPenCapFn setStartCap = nullptr;
    SetPenCapFn setEndCap = nullptr;
    SetPenDashStyleFn setDashStyle = nullptr;
    ClonePenFn clonePen = nullptr;
    CreatePathFn createPath = nullptr;
    DeletePathFn deletePath = nullptr;
    AddPathPolygonFn addPathPolygon = nullptr;
};

constexpr GpLineCap kLineCapFlat = 0;
constexpr GpLineCap kLineCapCustom = 0xFF;
constexpr GpDashStyle kDashSolid = 0;
// The library joins with mitres up to 10 half-widths long and bevels sharper corners.
constexpr double kMitreLimit = 10;
// How far past the line the clip reaches, in pen widths and in units: caps and mitres lie
// well inside it.
constexpr double kClipReachWidths = 64, kClipReachUnits = 64;
// The line end that an arrowhead is drawn again on.
constexpr double kCapStub = 0.01;

std::mutex g_penLock;
PenCalls g_penCalls;
std::map<const GpPen*, std::vector<REAL>> g_arrays;

PenCalls CurrentPenCalls() {
    std::lock_guard lock(g_penLock);
    return g_penCalls;
}

// The array of a pen drawn in bands; empty for a pen drawn whole.
std::vector<REAL> ArrayOf(const GpPen* pen) {
    std::lock_guard lock(g_penLock);
    const auto found = g_arrays.find(pen);
    return found == g_arrays.end() ? std::vector<REAL>{} : found->second;
}

// An array GDI+ takes: an even count of at least two, rising from 0 to 1 at most.
bool IsSoundArray(const REAL* values, INT count) {
    if (!values || count < 2 || count % 2 != 0)
        return false;
    for (INT i = 0; i < count; ++i) {
        if (!(values[i] >= 0 && values[i] <= 1) || (i > 0 && values[i] < values[i - 1]))
            return false;
    }
    return true;
}

struct Gap {
    double from, to;  // fractions of the pen's width
};

// The stretches of the pen's width outside its bands.
std::vector<Gap> GapsOf(const std::vector<REAL>& array) {
    std::vector<Gap> gaps;
    double edge = 0;
    for (size_t i = 0; i + 1 < array.size(); i += 2) {
        if (array[i] > edge)
            gaps.push_back({edge, array[i]});
        edge = array[i + 1];
    }
    if (edge < 1)
        gaps.push_back({edge, 1});
    return gaps;
}

struct Vec {
    double x, y;
};

// The corners of the line, none repeated (a closed figure's last not repeating its first).
std::vector<Vec> CornersOf(const GpPointF* points, INT count, bool closed) {
    std::vector<Vec> corners;
    for (INT i = 0; i < count; ++i) {
        const Vec p{double(points[i].X), double(points[i].Y)};
        if (corners.empty() || p.x != corners.back().x || p.y != corners.back().y)
            corners.push_back(p);
    }
    if (closed && corners.size() > 1 && corners.front().x == corners.back().x && corners.front().y == corners.back().y)
        corners.pop_back();
    return corners;
}

// The unit normal to the left of the way from a to b, on the page (y grows downwards).
Vec LeftNormal(Vec a, Vec b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    return {dy / length, -dx / length};
}

// The line moved sideways by `offset` (to the left of its way when positive), its corners
// joined as the library joins the pen's.
std::vector<GpPointF> Beside(const std::vector<Vec>& line, double offset, bool closed) {
    const size_t n = line.size();
    const size_t segments = closed ? n : n - 1;
    std::vector<Vec> normals(segments);
    for (size_t i = 0; i < segments; ++i)
        normals[i] = LeftNormal(line[i], line[(i + 1) % n]);
    std::vector<GpPointF> out;
    auto add = [&](Vec p, Vec shift, double scale) {
        out.push_back({REAL(p.x + shift.x * scale), REAL(p.y + shift.y * scale)});
    };
    for (size_t i = 0; i < n; ++i) {
        const bool end = !closed && (i == 0 || i == n - 1);
        if (end) {
            add(line[i], normals[i == 0 ? 0 : segments - 1], offset);
            continue;
        }
        const Vec a = normals[(i + segments - 1) % segments], b = normals[i % segments];
        const double turn = 1 + a.x * b.x + a.y * b.y;  // 2 cos² of half the angle between them
        if (turn * kMitreLimit * kMitreLimit < 2) {
            add(line[i], a, offset);
            add(line[i], b, offset);
        } else {
            add(line[i], {a.x + b.x, a.y + b.y}, offset / turn);
        }
    }
    return out;
}

// Twice the area of the figure, positive when it turns clockwise on the page.
double TwiceArea(const std::vector<GpPointF>& figure) {
    double sum = 0;
    for (size_t i = 0; i < figure.size(); ++i) {
        const GpPointF& a = figure[i];
        const GpPointF& b = figure[(i + 1) % figure.size()];
        sum += double(a.X) * double(b.Y) - double(b.X) * double(a.Y);
    }
    return sum;
}

void TurnClockwise(std::vector<GpPointF>& figure, bool clockwise) {
    if ((TwiceArea(figure) > 0) != clockwise)
        std::reverse(figure.begin(), figure.end());
}

// The figures covering the gaps: a band beside an open line, two outlines (the band
// between them) beside a closed one. The library clips to the figures by their winding, so
// each gap turns against the clockwise box it is cut from, and a closed gap's inner outline
// against its outer one.
std::vector<std::vector<GpPointF>> GapFigures(const std::vector<Vec>& line, bool closed, double width,
                                              const std::vector<Gap>& gaps) {
    std::vector<std::vector<GpPointF>> figures;
    for (const Gap& gap : gaps) {
        std::vector<GpPointF> near = Beside(line, (0.5 - gap.from) * width, closed);
        std::vector<GpPointF> far = Beside(line, (0.5 - gap.to) * width, closed);
        if (closed) {
            const bool nearOuter = std::abs(TwiceArea(near)) > std::abs(TwiceArea(far));
            TurnClockwise(near, !nearOuter);
            TurnClockwise(far, nearOuter);
            figures.push_back(std::move(near));
            figures.push_back(std::move(far));
        } else {
            near.insert(near.end(), far.rbegin(), far.rend());
            TurnClockwise(near, false);
            figures.push_back(std::move(near));
        }
    }
    return figures;
}

double Cross(const GpPointF& o, const GpPointF& a, const GpPointF& b) {
    return (double(a.X) - o.X) * (double(b.Y) - o.Y) - (double(a.Y) - o.Y) * (double(b.X) - o.X);
}

bool IsConvex(const std::vector<GpPointF>& figure) {
    bool left = false, right = false;
    const size_t n = figure.size();
    for (size_t i = 0; i < n; ++i) {
        const double turn = Cross(figure[i], figure[(i + 1) % n], figure[(i + 2) % n]);
        left = left || turn < 0;
        right = right || turn > 0;
    }
    return !(left && right);
}

bool InTriangle(const GpPointF& p, const GpPointF& a, const GpPointF& b, const GpPointF& c) {
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

// The heights where the figure's outline crosses itself.
std::vector<double> Crossings(const std::vector<GpPointF>& figure) {
    const size_t n = figure.size();
    std::vector<double> heights;
    for (size_t i = 0; i < n; ++i) {
        const GpPointF &a = figure[i], &b = figure[(i + 1) % n];
        for (size_t k = i + 2; k < n; ++k) {
            const GpPointF &c = figure[k], &d = figure[(k + 1) % n];
            const double ab = Cross(a, b, c) * Cross(a, b, d), cd = Cross(c, d, a) * Cross(c, d, b);
            if (ab < 0 && cd < 0) {
                const double t = Cross(c, d, a) / (Cross(c, d, a) - Cross(c, d, b));
                heights.push_back(a.Y + (double(b.Y) - a.Y) * t);
            }
        }
    }
    return heights;
}

// The figure as trapezoids that do not overlap, counted by its outline's crossings, so any
// outline (one crossing itself too) is split whole: between each two heights where it has a
// corner or crosses itself, the stretches inside it.
std::vector<std::vector<GpPointF>> Trapezoids(const std::vector<GpPointF>& figure) {
    const size_t n = figure.size();
    std::vector<double> heights = Crossings(figure);
    for (const GpPointF& p : figure)
        heights.push_back(p.Y);
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    std::vector<std::vector<GpPointF>> pieces;
    for (size_t h = 0; h + 1 < heights.size(); ++h) {
        const double top = heights[h], bottom = heights[h + 1], middle = (top + bottom) / 2;
        struct Crossing {
            double atTop, atMiddle, atBottom;
        };
        std::vector<Crossing> crossings;
        for (size_t i = 0; i < n; ++i) {
            const GpPointF &a = figure[i], &b = figure[(i + 1) % n];
            if ((a.Y < middle) == (b.Y < middle))
                continue;
            auto at = [&](double y) { return a.X + (double(b.X) - a.X) * (y - a.Y) / (double(b.Y) - a.Y); };
            crossings.push_back({at(top), at(middle), at(bottom)});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& l, const Crossing& r) { return l.atMiddle < r.atMiddle; });
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            const Crossing &l = crossings[i], &r = crossings[i + 1];
            pieces.push_back({{REAL(l.atTop), REAL(top)},
                              {REAL(r.atTop), REAL(top)},
                              {REAL(r.atBottom), REAL(bottom)},
                              {REAL(l.atBottom), REAL(bottom)}});
        }
    }
    return pieces;
}

// The figure as convex pieces that do not overlap: itself when convex, else triangles cut
// off it one corner at a time, and what has no corner to cut in trapezoids.
std::vector<std::vector<GpPointF>> ConvexPieces(std::vector<GpPointF> figure) {
    // The library repeats a figure's first point at its end; a corner repeated hides ears.
    figure.erase(std::unique(figure.begin(), figure.end(),
                             [](const GpPointF& a, const GpPointF& b) { return a.X == b.X && a.Y == b.Y; }),
                 figure.end());
    while (figure.size() > 1 && figure.front().X == figure.back().X && figure.front().Y == figure.back().Y)
        figure.pop_back();
    if (figure.size() < 3)
        return {};
    if (IsConvex(figure))
        return {std::move(figure)};
    TurnClockwise(figure, true);
    std::vector<std::vector<GpPointF>> pieces;
    while (figure.size() > 3) {
        const size_t n = figure.size();
        bool cut = false;
        for (size_t i = 0; i < n && !cut; ++i) {
            const GpPointF &a = figure[(i + n - 1) % n], &b = figure[i], &c = figure[(i + 1) % n];
            // A corner turning the figure's way, with no other corner inside it, is an ear.
            if (Cross(a, b, c) <= 0)
                continue;
            bool ear = true;
            for (size_t k = 0; k < n && ear; ++k) {
                if (k != i && k != (i + n - 1) % n && k != (i + 1) % n)
                    ear = !InTriangle(figure[k], a, b, c);
            }
            if (ear) {
                pieces.push_back({a, b, c});
                figure.erase(figure.begin() + std::ptrdiff_t(i));
                cut = true;
            }
        }
        if (!cut) {
            // No ear (a figure crossing itself, or corners on each other's edges): the rest
            // in trapezoids, which lose none of it.
            for (auto& piece : Trapezoids(figure))
                pieces.push_back(std::move(piece));
            return pieces;
        }
    }
    pieces.push_back(std::move(figure));
    return pieces;
}

// The part of a figure inside a convex one, its stretches along the convex figure's
// outline included.
std::vector<GpPointF> InsideConvex(std::vector<GpPointF> figure, const std::vector<GpPointF>& convex) {
    const double way = TwiceArea(convex) > 0 ? 1 : -1;
    const size_t n = convex.size();
    for (size_t e = 0; e < n && !figure.empty(); ++e) {
        const GpPointF &a = convex[e], &b = convex[(e + 1) % n];
        auto inside = [&](const GpPointF& p) { return Cross(a, b, p) * way >= 0; };
        std::vector<GpPointF> kept;
        for (size_t i = 0; i < figure.size(); ++i) {
            const GpPointF &p = figure[i], &q = figure[(i + 1) % figure.size()];
            if (inside(p))
                kept.push_back(p);
            if (inside(p) != inside(q)) {
                const double dp = Cross(a, b, p), dq = Cross(a, b, q), t = dp / (dp - dq);
                kept.push_back({REAL(p.X + (double(q.X) - p.X) * t), REAL(p.Y + (double(q.Y) - p.Y) * t)});
            }
        }
        figure = std::move(kept);
    }
    return figure;
}

// Where two figures, each in convex pieces, meet: in convex pieces too.
std::vector<std::vector<GpPointF>> BothPieces(const std::vector<std::vector<GpPointF>>& a,
                                              const std::vector<std::vector<GpPointF>>& b) {
    std::vector<std::vector<GpPointF>> both;
    for (const auto& p : a) {
        for (const auto& q : b) {
            std::vector<GpPointF> common = InsideConvex(p, q);
            if (common.size() >= 3)
                both.push_back(std::move(common));
        }
    }
    return both;
}

struct PathOf {
    const PenCalls& calls;
    GpPath* path = nullptr;
    explicit PathOf(const PenCalls& c) : calls(c) { calls.createPath(Gdiplus::FillModeAlternate, &path); }
    ~PathOf() {
        if (path)
            calls.deletePath(path);
    }
    PathOf(const PathOf&) = delete;
    PathOf& operator=(const PathOf&) = delete;
    bool Add(const std::vector<GpPointF>& figure) {
        return path && calls.addPathPolygon(path, figure.data(), INT(figure.size())) == Gdiplus::Ok;
    }
};

// Draws the pen's arrowhead at one end of the line on a stub of it, inside the clip.
void DrawCapAlone(const PenCalls& calls, GpGraphics* graphics, GpPen* pen, Vec tip, Vec inner, bool atStart) {
    GpPen* stub = nullptr;
    if (calls.clonePen(pen, &stub) != Gdiplus::Ok || !stub)
        return;
    (atStart ? calls.setEndCap : calls.setStartCap)(stub, kLineCapFlat);
    calls.setDashStyle(stub, kDashSolid);
    const double dx = inner.x - tip.x, dy = inner.y - tip.y, length = std::hypot(dx, dy);
    const GpPointF end{REAL(tip.x), REAL(tip.y)};
    const GpPointF near{REAL(tip.x + dx / length * kCapStub), REAL(tip.y + dy / length * kCapStub)};
    const GpPointF line[2] = {atStart ? end : near, atStart ? near : end};
    calls.drawLines(graphics, stub, line, 2);
    calls.deletePen(stub);
}

GpStatus DrawInBands(const PenCalls& calls, GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count,
                     bool closed, const HeadOutlines& heads = {}) {
    auto whole = [&] {
        return closed ? calls.drawPolygon(graphics, pen, points, count) : calls.drawLines(graphics, pen, points, count);
    };
    const std::vector<REAL> array = ArrayOf(pen);
    REAL width = 0;
    if (array.empty() || !graphics || !points || count < 2 || calls.getPenWidth(pen, &width) != Gdiplus::Ok ||
        !(width > 0))
        return whole();
    const std::vector<Vec> line = CornersOf(points, count, closed);
    const std::vector<Gap> gaps = GapsOf(array);
    // A pen in one full band has no gaps, but the heads are left out all the same.
    if (line.size() < (closed ? 3u : 2u) || (gaps.empty() && heads.start.size() < 3 && heads.end.size() < 3))
        return whole();
    const auto figures = GapFigures(line, closed, double(width), gaps);

    const SavedClip saved(calls, graphics);
    if (!saved.Kept())
        return whole();
    // Everything about the line but the gaps: a clockwise box well past it, the gaps cut out.
    double left = line[0].x, top = line[0].y, right = left, bottom = top;
    for (const Vec& p : line) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        top = std::min(top, p.y), bottom = std::max(bottom, p.y);
    }
    for (const auto* figure : {&heads.start, &heads.end}) {
        for (const GpPointF& p : *figure) {
            left = std::min(left, double(p.X)), right = std::max(right, double(p.X));
            top = std::min(top, double(p.Y)), bottom = std::max(bottom, double(p.Y));
        }
    }
    const double reach = kClipReachWidths * double(width) + kClipReachUnits;
    const std::vector<GpPointF> box = {{REAL(left - reach), REAL(top - reach)},
                                       {REAL(right + reach), REAL(top - reach)},
                                       {REAL(right + reach), REAL(bottom + reach)},
                                       {REAL(left - reach), REAL(bottom + reach)}};
    // The library clips by winding: the box turns once, each gap and each head against it, and
    // (as the sets' union counts) where two of those meet turns back with the box and where
    // all three meet against it again, so every point of a gap or of either head is left out.
    struct Part {
        std::vector<std::vector<GpPointF>> pieces;  // convex, not overlapping
        bool clockwise;
    };
    std::vector<Part> parts;
    std::vector<std::vector<GpPointF>> keptOut;
    for (std::vector<GpPointF> figure : {heads.start, heads.end}) {
        if (figure.size() < 3)
            continue;
        TurnClockwise(figure, false);
        parts.push_back({ConvexPieces(figure), false});
        keptOut.push_back(std::move(figure));
    }
    if (parts.size() == 2) {
        std::vector<std::vector<GpPointF>> both = BothPieces(parts[0].pieces, parts[1].pieces);
        for (std::vector<GpPointF> piece : both) {
            TurnClockwise(piece, true);
            keptOut.push_back(std::move(piece));
        }
        parts.push_back({std::move(both), true});
    }
    for (const Part& part : parts) {
        for (const auto& piece : part.pieces) {
            for (const auto& gap : figures) {
                std::vector<GpPointF> common = InsideConvex(gap, piece);
                if (common.size() >= 3) {
                    TurnClockwise(common, !part.clockwise);
                    keptOut.push_back(std::move(common));
                }
            }
        }
    }
    GpStatus status = Gdiplus::GenericError;
    bool clipped = false;
    {
        PathOf outside(calls);
        bool made = outside.Add(box);
        for (const auto& figure : figures)
            made = made && outside.Add(figure);
        for (const auto& figure : keptOut)
            made = made && outside.Add(figure);
        if (made && calls.setClipPath(graphics, outside.path, kCombineIntersect) == Gdiplus::Ok) {
            clipped = true;
            status = whole();
        }
    }
    GpLineCap start = kLineCapFlat, end = kLineCapFlat;
    const bool capsRead = status == Gdiplus::Ok && !closed && calls.getStartCap(pen, &start) == Gdiplus::Ok &&
                          calls.getEndCap(pen, &end) == Gdiplus::Ok;
    // An end whose head the caller fills has no cap of the library's to draw again.
    if (!heads.start.empty())
        start = kLineCapFlat;
    if (!heads.end.empty())
        end = kLineCapFlat;
    if (capsRead && (start == kLineCapCustom || end == kLineCapCustom)) {
        PathOf inside(calls);
        bool made = true;
        for (const auto& figure : figures)
            made = made && inside.Add(figure);
        if (made && saved.Restore() &&
            calls.setClipPath(graphics, inside.path, kCombineIntersect) == Gdiplus::Ok) {
            if (start == kLineCapCustom)
                DrawCapAlone(calls, graphics, pen, line.front(), line[1], true);
            if (end == kLineCapCustom)
                DrawCapAlone(calls, graphics, pen, line.back(), line[line.size() - 2], false);
        }
    }
    saved.Restore();
    // A clip the library could not take draws the pen whole rather than nothing.
    return clipped ? status : whole();
}

GpStatus WINAPI SetPenCompoundArray(GpPen* pen, const REAL* values, INT count) {
    const PenCalls calls = CurrentPenCalls();
    const GpStatus status = calls.setCompoundArray(pen, values, count);
    if (status == Gdiplus::Ok && pen) {
        std::lock_guard lock(g_penLock);
        if (IsSoundArray(values, count))
            g_arrays[pen].assign(values, values + count);
        else
            g_arrays.erase(pen);
    }
    return status;
}

GpStatus WINAPI DeletePen(GpPen* pen) {
    const PenCalls calls = CurrentPenCalls();
    {
        std::lock_guard lock(g_penLock);
        g_arrays.erase(pen);
    }
    return calls.deletePen(pen);
}

// The integer calls are drawn as the library draws them, through their points in REALs.
GpStatus DrawInBandsI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count, bool closed) {
    const PenCalls calls = CurrentPenCalls();
    if (!points || count < 1)
        return closed ? calls.drawPolygonI(graphics, pen, points, count) : calls.drawLinesI(graphics, pen, points, count);
    std::vector<GpPointF> exact(static_cast<size_t>(count));
    for (INT i = 0; i < count; ++i)
        exact[size_t(i)] = {REAL(points[i].X), REAL(points[i].Y)};
    return DrawInBands(calls, graphics, pen, exact.data(), count, closed);
}

GpStatus WINAPI DrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count) {
    return DrawInBandsI(graphics, pen, points, count, false);
}

GpStatus WINAPI DrawPolygonI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count) {
    return DrawInBandsI(graphics, pen, points, count, true);
}

GpStatus WINAPI DrawLines(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count) {
    return DrawInBands(CurrentPenCalls(), graphics, pen, points, count, false);
}

}  // namespace

std::vector<std::vector<GpPointF>> CommonPieces(const std::vector<GpPointF>& a, const std::vector<GpPointF>& b) {
    if (a.size() < 3 || b.size() < 3)
        return {};
    return BothPieces(ConvexPieces(a), ConvexPieces(b));
}

GpStatus DrawLinesInBandsAround(GpGraphics* graphics, GpPen* pen, const GpPointF* points, INT count,
                                const HeadOutlines& heads) {
    return DrawInBands(CurrentPenCalls(), graphics, pen, points, count, false, heads);
}

namespace {

bool BindPenCalls(HMODULE module, PenCalls& c) {
    return BindCall(module, "GdipSetPenCompoundArray", c.setCompoundArray) &&
           BindCall(module, "GdipDeletePen", c.deletePen) && BindCall(module, "GdipDrawLinesI", c.drawLinesI) &&
           BindCall(module, "GdipDrawPolygonI", c.drawPolygonI) && BindCall(module, "GdipDrawLines", c.drawLines) &&
           BindCall(module, "GdipDrawPolygon", c.drawPolygon) &&
           BindCall(module, "GdipGetPenWidth", c.getPenWidth) &&
           BindCall(module, "GdipGetPenStartCap", c.getStartCap) && BindCall(module, "GdipGetPenEndCap", c.getEndCap) &&
           BindCall(module, "GdipSetPenStartCap", c.setStartCap) && BindCall(module, "GdipSetPenEndCap", c.setEndCap) &&
           BindCall(module, "GdipSetPenDashStyle", c.setDashStyle) && BindCall(module, "GdipClonePen", c.clonePen) &&
           BindCall(module, "GdipCreatePath", c.createPath) && BindCall(module, "GdipDeletePath", c.deletePath) &&
           BindCall(module, "GdipAddPathPolygon", c.addPathPolygon) && BindClipCalls(module, c);
}

}  // namespace

FARPROC CompoundPenEntry(HMODULE module, std::string_view name) {
    void (*entry)() = nullptr;
    if (name == "GdipSetPenCompoundArray")
        entry = reinterpret_cast<void (*)()>(&SetPenCompoundArray);
    else if (name == "GdipDeletePen")
        entry = reinterpret_cast<void (*)()>(&DeletePen);
    else if (name == "GdipDrawLinesI")
        entry = reinterpret_cast<void (*)()>(&DrawLinesI);
    else if (name == "GdipDrawPolygonI")
        entry = reinterpret_cast<void (*)()>(&DrawPolygonI);
    else if (name == "GdipDrawLines")
        entry = reinterpret_cast<void (*)()>(&DrawLines);
    else
        return nullptr;
    PenCalls calls;
    if (!BindPenCalls(module, calls))
        return nullptr;
    std::lock_guard lock(g_penLock);
    g_penCalls = calls;
    return reinterpret_cast<FARPROC>(entry);
}
