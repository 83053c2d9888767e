// Filled custom line caps over Debian's library, which keeps a cap made from a fill path but
// draws nothing for it and ignores its base inset. The bridge keeps each such cap's figure
// and inset, copies them into a pen when the pen takes the cap (as GDI+ does, so the cap may
// be deleted at once), and draws an open line with such a pen itself: each capped end's
// figure, scaled by the pen's width and turned to the line's way at that end, is filled with
// the pen's brush; the line, cut back by the inset in pen widths, is drawn through a clip
// that leaves the figures out (a pen in bands leaves them out with its gaps), so a
// translucent pen blends once where the line runs under a cap. Caps from a stroke path, and
// arrow caps, stay the library's.
#include "filled_caps.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "compound_pens.h"
#include "gdiplus_clip.h"

// A namespace of its own: the folder's files may be compiled as one unit.
namespace filled_caps {
namespace {

using namespace gdiplus_clip;

using CreateCapFn = GpStatus(WINAPI*)(GpPath*, GpPath*, GpLineCap, REAL, GpCustomLineCap**);
using SetCapInsetFn = GpStatus(WINAPI*)(GpCustomLineCap*, REAL);
using DeleteCapFn = GpStatus(WINAPI*)(GpCustomLineCap*);
using SetPenCustomCapFn = GpStatus(WINAPI*)(GpPen*, GpCustomLineCap*);
using SetPenCapFn = GpStatus(WINAPI*)(GpPen*, GpLineCap);
using DeletePenFn = GpStatus(WINAPI*)(GpPen*);
using DrawPointsIFn = GpStatus(WINAPI*)(GpGraphics*, GpPen*, const GpPoint*, INT);
using DrawPointsFn = GpStatus(WINAPI*)(GpGraphics*, GpPen*, const GpPointF*, INT);
using GetPenWidthFn = GpStatus(WINAPI*)(GpPen*, REAL*);
using GetPenBrushFn = GpStatus(WINAPI*)(GpPen*, GpBrush**);
using DeleteBrushFn = GpStatus(WINAPI*)(GpBrush*);
using GetPointCountFn = GpStatus(WINAPI*)(GpPath*, INT*);
using GetPathPointsFn = GpStatus(WINAPI*)(GpPath*, GpPointF*, INT);
using GetPathTypesFn = GpStatus(WINAPI*)(GpPath*, BYTE*, INT);
using CreatePath2Fn = GpStatus(WINAPI*)(const GpPointF*, const BYTE*, INT, GpFillMode, GpPath**);
using DeletePathFn = GpStatus(WINAPI*)(GpPath*);
using FillRectangleFn = GpStatus(WINAPI*)(GpGraphics*, GpBrush*, REAL, REAL, REAL, REAL);
using GetCompoundCountFn = GpStatus(WINAPI*)(GpPen*, INT*);

struct CapCalls : ClipCalls {
    CreateCapFn createCap = nullptr;
    SetCapInsetFn setCapInset = nullptr;
    DeleteCapFn deleteCap = nullptr;
    SetPenCustomCapFn setPenCustomStartCap = nullptr;
    SetPenCustomCapFn setPenCustomEndCap = nullptr;
    SetPenCapFn setPenStartCap = nullptr;
    SetPenCapFn setPenEndCap = nullptr;
    GetPenWidthFn getPenWidth = nullptr;
    GetPenBrushFn getPenBrush = nullptr;
    DeleteBrushFn deleteBrush = nullptr;
    GetPointCountFn getPointCount = nullptr;
    GetPathPointsFn getPathPoints = nullptr;
    GetPathTypesFn getPathTypes = nullptr;
    CreatePath2Fn createPath2 = nullptr;
    DeletePathFn deletePath = nullptr;
    FillRectangleFn fillRectangle = nullptr;
    GetCompoundCountFn getCompoundCount = nullptr;
    // The entries these calls hand on to: the pen's deletion and the line drawing without
    // filled caps (compound pens' own, or the library's).
    DeletePenFn nextDeletePen = nullptr;
    DrawPointsIFn nextDrawLinesI = nullptr;
    DrawPointsFn nextDrawLines = nullptr;
    // Compound pens' drawing that leaves figures out, when compound pens are the bridge's.
    decltype(&DrawLinesInBandsAround) drawLinesAround = nullptr;
};

constexpr GpLineCap kLineCapCustom = 0xFF;
// A path's point types: how the stretch to each point is drawn, and the mark of a figure's end.
constexpr BYTE kPointStart = 0, kPointLine = 1, kPointBezier = 3, kPointKindMask = 0x07, kPointCloses = 0x80;
// A head's outline in chords at most this far inside its curves, in units of the page
// (pixels), and at most so many chords to a curve.
constexpr double kChordDepth = 0.1;
constexpr int kMaxChordsPerCurve = 256;
// The library mitres joins up to 10 half-widths long.
constexpr double kMitreReach = 5;
// A cap's figure holds a few points; a path far longer is not a cap anyone draws.
constexpr INT kMaxFigurePoints = 1 << 12;

// A cap's fill path, one closed figure, in the cap's own units (pen widths: x across the
// line, y along it away from the line, the line's end at the origin), and how far the line
// stops short of its end.
struct Figure {
    std::vector<GpPointF> points;
    std::vector<BYTE> types;
    REAL inset = 0;
};

struct PenEnds {
    std::shared_ptr<const Figure> start, end;
};

std::mutex g_capLock;
CapCalls g_capCalls;
std::map<const GpCustomLineCap*, Figure> g_caps;
std::map<const GpPen*, PenEnds> g_pens;

CapCalls CurrentCapCalls() {
    std::lock_guard lock(g_capLock);
    return g_capCalls;
}

PenEnds EndsOf(const GpPen* pen) {
    std::lock_guard lock(g_capLock);
    const auto found = g_pens.find(pen);
    return found == g_pens.end() ? PenEnds{} : found->second;
}

// The figure of a fill path; false when it cannot be read or holds more than one figure
// (the library's own cap is then left alone).
bool ReadFigure(const CapCalls& calls, GpPath* path, Figure& figure) {
    INT count = 0;
    if (calls.getPointCount(path, &count) != Gdiplus::Ok || count < 3 || count > kMaxFigurePoints)
        return false;
    figure.points.resize(size_t(count));
    figure.types.resize(size_t(count));
    if (calls.getPathPoints(path, figure.points.data(), count) != Gdiplus::Ok ||
        calls.getPathTypes(path, figure.types.data(), count) != Gdiplus::Ok)
        return false;
    for (size_t i = 1; i < figure.types.size(); ++i) {
        if ((figure.types[i] & kPointKindMask) == kPointStart)
            return false;
    }
    return true;
}

GpStatus WINAPI CreateCustomLineCap(GpPath* fillPath, GpPath* strokePath, GpLineCap baseCap, REAL baseInset,
                                    GpCustomLineCap** cap) {
    const CapCalls calls = CurrentCapCalls();
    const GpStatus status = calls.createCap(fillPath, strokePath, baseCap, baseInset, cap);
    // GDI+ takes one path or the other: a stroke path makes a cap the library draws itself.
    Figure figure;
    if (status == Gdiplus::Ok && cap && *cap && fillPath && !strokePath && ReadFigure(calls, fillPath, figure)) {
        figure.inset = baseInset;
        std::lock_guard lock(g_capLock);
        g_caps[*cap] = std::move(figure);
    }
    return status;
}

GpStatus WINAPI SetCustomLineCapBaseInset(GpCustomLineCap* cap, REAL inset) {
    const CapCalls calls = CurrentCapCalls();
    const GpStatus status = calls.setCapInset(cap, inset);
    if (status == Gdiplus::Ok) {
        std::lock_guard lock(g_capLock);
        if (const auto found = g_caps.find(cap); found != g_caps.end())
            found->second.inset = inset;
    }
    return status;
}

GpStatus WINAPI DeleteCustomLineCap(GpCustomLineCap* cap) {
    const CapCalls calls = CurrentCapCalls();
    {
        std::lock_guard lock(g_capLock);
        g_caps.erase(cap);
    }
    return calls.deleteCap(cap);
}

// The pen keeps its own copy of the cap's figure at one end, or none.
void TakeCap(GpPen* pen, const GpCustomLineCap* cap, bool atStart) {
    std::lock_guard lock(g_capLock);
    std::shared_ptr<const Figure> figure;
    if (const auto found = g_caps.find(cap); found != g_caps.end())
        figure = std::make_shared<const Figure>(found->second);
    PenEnds& ends = g_pens[pen];
    (atStart ? ends.start : ends.end) = std::move(figure);
    if (!ends.start && !ends.end)
        g_pens.erase(pen);
}

GpStatus WINAPI SetPenCustomStartCap(GpPen* pen, GpCustomLineCap* cap) {
    const GpStatus status = CurrentCapCalls().setPenCustomStartCap(pen, cap);
    if (status == Gdiplus::Ok && pen)
        TakeCap(pen, cap, true);
    return status;
}

GpStatus WINAPI SetPenCustomEndCap(GpPen* pen, GpCustomLineCap* cap) {
    const GpStatus status = CurrentCapCalls().setPenCustomEndCap(pen, cap);
    if (status == Gdiplus::Ok && pen)
        TakeCap(pen, cap, false);
    return status;
}

// Any cap but the custom one puts the pen's custom cap at that end aside.
GpStatus WINAPI SetPenStartCap(GpPen* pen, GpLineCap style) {
    const GpStatus status = CurrentCapCalls().setPenStartCap(pen, style);
    if (status == Gdiplus::Ok && pen && style != kLineCapCustom)
        TakeCap(pen, nullptr, true);
    return status;
}

GpStatus WINAPI SetPenEndCap(GpPen* pen, GpLineCap style) {
    const GpStatus status = CurrentCapCalls().setPenEndCap(pen, style);
    if (status == Gdiplus::Ok && pen && style != kLineCapCustom)
        TakeCap(pen, nullptr, false);
    return status;
}

GpStatus WINAPI DeletePen(GpPen* pen) {
    const CapCalls calls = CurrentCapCalls();
    {
        std::lock_guard lock(g_capLock);
        g_pens.erase(pen);
    }
    return calls.nextDeletePen(pen);
}

struct Vec {
    double x, y;
};

double Distance(const GpPointF& a, const GpPointF& b) { return std::hypot(double(b.X) - a.X, double(b.Y) - a.Y); }

// The unit vector of the line's way at its end, out of the line: from the nearest point
// before the end that differs from it. False when every point is the end.
bool WayOut(const std::vector<GpPointF>& line, bool atStart, Vec& way) {
    const size_t n = line.size();
    const GpPointF& tip = atStart ? line.front() : line.back();
    for (size_t k = 1; k < n; ++k) {
        const GpPointF& p = atStart ? line[k] : line[n - 1 - k];
        const double length = Distance(p, tip);
        if (length > 0) {
            way = {(double(tip.X) - p.X) / length, (double(tip.Y) - p.Y) / length};
            return true;
        }
    }
    return false;
}

// The line with `cut` taken off its end along its way; the end's point moves, the points
// passed are dropped.
void CutBack(std::vector<GpPointF>& line, double cut, bool atStart) {
    if (atStart)
        std::reverse(line.begin(), line.end());
    while (cut > 0 && line.size() > 1) {
        const GpPointF& inner = line[line.size() - 2];
        GpPointF& tip = line.back();
        const double length = Distance(inner, tip);
        if (length > cut) {
            const double keep = (length - cut) / length;
            tip = {REAL(inner.X + (double(tip.X) - inner.X) * keep), REAL(inner.Y + (double(tip.Y) - inner.Y) * keep)};
            break;
        }
        cut -= length;
        line.pop_back();
    }
    if (atStart)
        std::reverse(line.begin(), line.end());
}

double LengthOf(const std::vector<GpPointF>& line) {
    double length = 0;
    for (size_t i = 1; i < line.size(); ++i)
        length += Distance(line[i - 1], line[i]);
    return length;
}

// Figures as one path: each a closed figure of its own.
struct Figures {
    std::vector<GpPointF> points;
    std::vector<BYTE> types;

    // Adds the figure turning the given way on the page, its point types kept for each
    // stretch when it is walked backwards.
    void Add(const std::vector<GpPointF>& figure, const std::vector<BYTE>& figureTypes, bool clockwise) {
        double twiceArea = 0;
        for (size_t i = 0; i < figure.size(); ++i) {
            const GpPointF& a = figure[i];
            const GpPointF& b = figure[(i + 1) % figure.size()];
            twiceArea += double(a.X) * b.Y - double(b.X) * a.Y;
        }
        const bool backwards = (twiceArea > 0) != clockwise;
        const size_t n = figure.size();
        for (size_t i = 0; i < n; ++i) {
            points.push_back(backwards ? figure[n - 1 - i] : figure[i]);
            BYTE type = i == 0 ? kPointStart
                               : BYTE((backwards ? figureTypes[n - i] : figureTypes[i]) & kPointKindMask);
            if (i + 1 == n)
                type |= kPointCloses;
            types.push_back(type);
        }
    }
};

struct PathOf {
    const CapCalls& calls;
    GpPath* path = nullptr;
    PathOf(const CapCalls& c, const Figures& figures, GpFillMode mode) : calls(c) {
        if (calls.createPath2(figures.points.data(), figures.types.data(), INT(figures.points.size()), mode, &path) !=
            Gdiplus::Ok)
            path = nullptr;
    }
    ~PathOf() {
        if (path)
            calls.deletePath(path);
    }
    PathOf(const PathOf&) = delete;
    PathOf& operator=(const PathOf&) = delete;
};

// The figure on the page at the line's end: scaled by the pen's width, its y axis along
// the way out of the line and its x axis a quarter turn anticlockwise of it on the page.
std::vector<GpPointF> Placed(const Figure& figure, const GpPointF& tip, Vec way, double width) {
    std::vector<GpPointF> placed;
    placed.reserve(figure.points.size());
    for (const GpPointF& p : figure.points) {
        const double x = double(p.X) * width, y = double(p.Y) * width;
        placed.push_back({REAL(tip.X + x * way.y + y * way.x), REAL(tip.Y - x * way.x + y * way.y)});
    }
    return placed;
}

// The figure's outline with its curves (runs of three points: two controls and the end)
// flattened into chords.
std::vector<GpPointF> Flattened(const std::vector<GpPointF>& points, const std::vector<BYTE>& types) {
    std::vector<GpPointF> out;
    auto isCurve = [&](size_t i) { return (types[i] & kPointKindMask) == kPointBezier; };
    for (size_t i = 0; i < points.size(); ++i) {
        if (out.empty() || i + 2 >= points.size() || !isCurve(i) || !isCurve(i + 1) || !isCurve(i + 2)) {
            out.push_back(points[i]);
            continue;
        }
        const GpPointF p0 = out.back(), c0 = points[i], c1 = points[i + 1], p1 = points[i + 2];
        // n chords lie within 3/4 of the control points' largest second difference / n² of the curve.
        const double bend = std::max(std::hypot(p0.X - 2.0 * c0.X + c1.X, p0.Y - 2.0 * c0.Y + c1.Y),
                                     std::hypot(c0.X - 2.0 * c1.X + p1.X, c0.Y - 2.0 * c1.Y + p1.Y));
        const double wanted = std::ceil(std::sqrt(0.75 * bend / kChordDepth));
        const int chords = wanted < kMaxChordsPerCurve ? std::max(1, int(wanted)) : kMaxChordsPerCurve;
        for (int k = 1; k <= chords; ++k) {
            const double t = double(k) / chords, u = 1 - t;
            const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
            out.push_back({REAL(a * p0.X + b * c0.X + c * c1.X + d * p1.X), REAL(a * p0.Y + b * c0.Y + c * c1.Y + d * p1.Y)});
        }
        i += 2;
    }
    return out;
}

struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool empty = true;
    void Add(const GpPointF& p) {
        if (empty) {
            left = right = p.X, top = bottom = p.Y;
            empty = false;
        }
        left = std::min(left, double(p.X)), right = std::max(right, double(p.X));
        top = std::min(top, double(p.Y)), bottom = std::max(bottom, double(p.Y));
    }
};

GpStatus DrawCapped(const CapCalls& calls, GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count) {
    const PenEnds ends = EndsOf(pen);
    REAL width = 0;
    if ((!ends.start && !ends.end) || !graphics || !points || count < 2 || calls.getPenWidth(pen, &width) != Gdiplus::Ok ||
        !(width > 0))
        return calls.nextDrawLinesI(graphics, pen, points, count);
    std::vector<GpPointF> line(static_cast<size_t>(count));
    Bounds bounds;
    for (INT i = 0; i < count; ++i) {
        line[size_t(i)] = {REAL(points[i].X), REAL(points[i].Y)};
        bounds.Add(line[size_t(i)]);
    }
    // The library clips to a path by itself, but to two together only through a bitmap of
    // limited size: so each step sets one path over the caller's clip. The heads are filled
    // through the clip of them all, each turned the same way and filled by winding, so that
    // where they overlap they blend once; the library's own fill of a path strokes its
    // outline as well, blending the edges twice. The line is drawn through a box around
    // everything with the heads turned the other way as holes.
    Figures heads, holes;
    HeadOutlines outlines;
    Bounds headBounds;
    double cuts = 0;
    struct Cut {
        double length;
        bool atStart;
    };
    std::vector<Cut> trims;
    for (const auto& [figure, atStart] : {std::pair{ends.start.get(), true}, std::pair{ends.end.get(), false}}) {
        Vec way{};
        if (!figure || !WayOut(line, atStart, way))
            continue;
        const std::vector<GpPointF> placed =
            Placed(*figure, atStart ? line.front() : line.back(), way, double(width));
        heads.Add(placed, figure->types, true);
        holes.Add(placed, figure->types, false);
        (atStart ? outlines.start : outlines.end) = Flattened(placed, figure->types);
        for (const GpPointF& p : placed)  // curves lie within their control points
            headBounds.Add(p), bounds.Add(p);
        const double cut = std::max(0.0, double(figure->inset) * width);
        trims.push_back({cut, atStart});
        cuts += cut;
    }
    if (headBounds.empty)
        return calls.nextDrawLinesI(graphics, pen, points, count);

    const SavedClip saved(calls, graphics);
    if (!saved.Kept())
        return calls.nextDrawLinesI(graphics, pen, points, count);
    GpBrush* brush = nullptr;
    if (calls.getPenBrush(pen, &brush) == Gdiplus::Ok && brush) {
        const PathOf clip(calls, heads, Gdiplus::FillModeWinding);
        if (clip.path && calls.setClipPath(graphics, clip.path, kCombineIntersect) == Gdiplus::Ok)
            calls.fillRectangle(graphics, brush, REAL(headBounds.left - 1), REAL(headBounds.top - 1),
                                REAL(headBounds.right - headBounds.left + 2), REAL(headBounds.bottom - headBounds.top + 2));
        saved.Restore();
        calls.deleteBrush(brush);
    }
    GpStatus status = Gdiplus::Ok;
    // A line no longer than its caps' insets is all under its caps.
    if (LengthOf(line) > cuts) {
        for (const Cut& trim : trims)
            CutBack(line, trim.length, trim.atStart);
        // Past the line's joins and the heads.
        const double reach = kMitreReach * double(width) + 16;
        const std::vector<GpPointF> box = {{REAL(bounds.left - reach), REAL(bounds.top - reach)},
                                           {REAL(bounds.right + reach), REAL(bounds.top - reach)},
                                           {REAL(bounds.right + reach), REAL(bounds.bottom + reach)},
                                           {REAL(bounds.left - reach), REAL(bounds.bottom + reach)}};
        Figures outside;
        outside.Add(box, {kPointStart, kPointLine, kPointLine,
                          kPointLine}, true);
        outside.points.insert(outside.points.end(), holes.points.begin(), holes.points.end());
        outside.types.insert(outside.types.end(), holes.types.begin(), holes.types.end());
        // Where the two heads meet, the box's turn comes back once, so that spot is left out once.
        for (const auto& both : CommonPieces(outlines.start, outlines.end))
            outside.Add(both, std::vector<BYTE>(both.size(), kPointLine), true);
        // A pen in bands clips its gaps out itself, and the library cannot take that path over
        // this one (it fails inside): the heads' outlines go into the gaps' path instead.
        INT bands = 0;
        if (calls.getCompoundCount(pen, &bands) == Gdiplus::Ok && bands > 0) {
            status = calls.drawLinesAround ? calls.drawLinesAround(graphics, pen, line.data(), INT(line.size()), outlines)
                                           : calls.nextDrawLines(graphics, pen, line.data(), INT(line.size()));
        } else {
            const PathOf clip(calls, outside, Gdiplus::FillModeWinding);
            if (clip.path && calls.setClipPath(graphics, clip.path, kCombineIntersect) == Gdiplus::Ok)
                status = calls.nextDrawLines(graphics, pen, line.data(), INT(line.size()));
        }
        saved.Restore();
    }
    return status;
}

GpStatus WINAPI DrawLinesI(GpGraphics* graphics, GpPen* pen, const GpPoint* points, INT count) {
    return DrawCapped(CurrentCapCalls(), graphics, pen, points, count);
}

template <typename Fn>
bool BindEntry(FARPROC entry, Fn& slot) {
    slot = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(entry));
    return slot != nullptr;
}

bool BindCapCalls(HMODULE module, CapCalls& c) {
    FARPROC drawLines = CompoundPenEntry(module, "GdipDrawLines");
    FARPROC deletePen = CompoundPenEntry(module, "GdipDeletePen");
    FARPROC drawLinesI = CompoundPenEntry(module, "GdipDrawLinesI");
    c.drawLinesAround = drawLines ? &DrawLinesInBandsAround : nullptr;
    return BindCall(module, "GdipCreateCustomLineCap", c.createCap) &&
           BindCall(module, "GdipSetCustomLineCapBaseInset", c.setCapInset) &&
           BindCall(module, "GdipDeleteCustomLineCap", c.deleteCap) &&
           BindCall(module, "GdipSetPenCustomStartCap", c.setPenCustomStartCap) &&
           BindCall(module, "GdipSetPenCustomEndCap", c.setPenCustomEndCap) &&
           BindCall(module, "GdipSetPenStartCap", c.setPenStartCap) &&
           BindCall(module, "GdipSetPenEndCap", c.setPenEndCap) && BindCall(module, "GdipGetPenWidth", c.getPenWidth) &&
           BindCall(module, "GdipGetPenBrushFill", c.getPenBrush) &&
           BindCall(module, "GdipDeleteBrush", c.deleteBrush) &&
           BindCall(module, "GdipGetPointCount", c.getPointCount) &&
           BindCall(module, "GdipGetPathPoints", c.getPathPoints) &&
           BindCall(module, "GdipGetPathTypes", c.getPathTypes) &&
           BindCall(module, "GdipCreatePath2", c.createPath2) && BindCall(module, "GdipDeletePath", c.deletePath) &&
           BindCall(module, "GdipFillRectangle", c.fillRectangle) && BindClipCalls(module, c) &&
           BindCall(module, "GdipGetPenCompoundCount", c.getCompoundCount) &&
           BindEntry(deletePen ? deletePen : GetProcAddress(module, "GdipDeletePen"), c.nextDeletePen) &&
           BindEntry(drawLinesI ? drawLinesI : GetProcAddress(module, "GdipDrawLinesI"), c.nextDrawLinesI) &&
           BindEntry(drawLines ? drawLines : GetProcAddress(module, "GdipDrawLines"), c.nextDrawLines);
}

}  // namespace
}  // namespace filled_caps

FARPROC FilledCapEntry(HMODULE module, std::string_view name) {
    void (*entry)() = nullptr;
    if (name == "GdipCreateCustomLineCap")
        entry = reinterpret_cast<void (*)()>(&filled_caps::CreateCustomLineCap);
    else if (name == "GdipSetCustomLineCapBaseInset")
        entry = reinterpret_cast<void (*)()>(&filled_caps::SetCustomLineCapBaseInset);
    else if (name == "GdipDeleteCustomLineCap")
        entry = reinterpret_cast<void (*)()>(&filled_caps::DeleteCustomLineCap);
    else if (name == "GdipSetPenCustomStartCap")
        entry = reinterpret_cast<void (*)()>(&filled_caps::SetPenCustomStartCap);
    else if (name == "GdipSetPenCustomEndCap")
        entry = reinterpret_cast<void (*)()>(&filled_caps::SetPenCustomEndCap);
    else if (name == "GdipSetPenStartCap")
        entry = reinterpret_cast<void (*)()>(&filled_caps::SetPenStartCap);
    else if (name == "GdipSetPenEndCap")
        entry = reinterpret_cast<void (*)()>(&filled_caps::SetPenEndCap);
    else if (name == "GdipDeletePen")
        entry = reinterpret_cast<void (*)()>(&filled_caps::DeletePen);
    else if (name == "GdipDrawLinesI")
        entry = reinterpret_cast<void (*)()>(&filled_caps::DrawLinesI);
    else
        return nullptr;
    filled_caps::CapCalls calls;
    if (!filled_caps::BindCapCalls(module, calls))
        return nullptr;
    std::lock_guard lock(filled_caps::g_capLock);
    filled_caps::g_capCalls = calls;
    return reinterpret_cast<FARPROC>(entry);
}
