// Lines, curves, closed shapes, rectangles and regions filled or framed, pixels and flood fill.
#include "draw.h"

#include "metafile_recorder.h"
#include "print_job.h"
#include "stroke_spans.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pd::gdi {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Run lengths in pixels for thin lines, drawn run first, then gap, and so on. An empty result
// means an unbroken line. PS_USERSTYLE also lands on the empty default, because StrokeFigure
// appends the pen's own runs to its copy. The vectors are static, so the returned reference stays
// valid between calls.
const std::vector<int>& CosmeticPattern(int style) {
    static const std::vector<int> kNone, kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
        kDashDotDot{9, 3, 3, 3, 3, 3}, kAlternate{1, 1};
    switch (style) {
    case PS_DASH: return kDash;
    case PS_DOT: return kDot;
    case PS_DASHDOT: return kDashDot;
    case PS_DASHDOTDOT: return kDashDotDot;
    case PS_ALTERNATE: return kAlternate;
    default: return kNone;
    }
}

// Dash lengths for wide strokes, in device units and growing with the pen: a PS_DASH pen 4 wide
// gives {12, 4}. The width counts as at least 1, so the built-in styles never yield a zero-length
// run.
std::vector<double> GeometricDashes(const Pen& pen, double width, double scale) {
    double w = std::max(1.0, width);
    switch (pen.LineStyle()) {
    case PS_DASH: return {3 * w, w};
    case PS_DOT: return {w, w};
    case PS_DASHDOT: return {3 * w, w, w, w};
    case PS_DASHDOTDOT: return {3 * w, w, w, w, w, w};
    case PS_USERSTYLE: {
        std::vector<double> d;
        for (DWORD e : pen.user_style)
            d.push_back(std::max(0.0, e * scale));
        double total = 0;
        for (double v : d)
            total += v;
        // A user style whose runs are all zero would give cairo a dash array it rejects as an
        // error. Clearing it makes the caller treat the line as solid, with no gaps to paint.
        if (total <= 0)
            d.clear();
        return d;
    }
    default: return {};
    }
}

}  // namespace

// The corners are ordered after mapping, not before, since a mirrored axis swaps them. With y
// scaled by -1 and no offset, t = 0 and b = 10 map to 0 and -10, and the result has top -10 and
// bottom 0.
RECT DeviceBox(const Dc& dc, int l, int t, int r, int b) {
    POINT a = dc.ToDevice(l, t), c = dc.ToDevice(r, b);
    return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

RegionData RegionToDevice(const Dc& dc, const RegionData& logical) {
    // At a scale of exactly 1 on both axes with no turn, mapping is a plain shift, so the whole
    // region can be moved at once without rebuilding it box by box.
    if (dc.ScaleX() == 1 && dc.ScaleY() == 1 && !dc.Turned()) {
        RegionData r = logical;
        POINT origin = dc.ToDevice(0, 0);
        r.Translate(origin.x, origin.y);
        return r;
    }
    int n = 0;
    // pixman lends this array out of the region itself: it must not be freed, and it stays good
    // while the region is unchanged. The result is therefore gathered in a separate region. The
    // const_cast is there because the call takes a non-const pointer although it just reads.
    const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(logical.get()), &n);
    RegionData out;
    for (int i = 0; i < n; ++i) {
        RECT b = DeviceBox(dc, boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2);
        // When the mapping shrinks, a thin box can end up with both edges on the same pixel. Such
        // a box covers nothing and is left out of the union.
        if (b.right > b.left && b.bottom > b.top) {
            RegionData one(b.left, b.top, b.right, b.bottom);
            pixman_region32_union(out.get(), out.get(), one.get());
        }
    }
    return out;
}

namespace {

// A wide stroke as spans where they give cairo's pixels, else through cairo's mask.
Coverage WideStrokeCoverage(const PathData& figure, const StrokeStyle& style, const RECT& limit) {
    Coverage spans;
    if (StrokeSpans(figure, style, limit, spans))
        return spans;
    return StrokeCoverage(figure, style, limit);
}

}  // namespace

// Where a shape's pixels can show: the clip's box. A fill's coverage is worked out only
// there, so a shape mostly clipped away costs the part that shows.
RECT ShownBox(const Canvas& canvas) { return canvas.Clip().Box(); }

// Strokes a figure already in device coordinates. Thin and wide pens take separate routes, but on
// both the gaps of a broken line are painted first in the background colour, if the background
// mode is opaque, and the ink goes on after them.
void StrokeFigure(Dc& dc, Canvas& canvas, const PathData& figure) {
    const Pen* pen = dc.s.pen.get();
    if (!pen || pen->LineStyle() == PS_NULL || figure.Empty())
        return;
    // A pen flagged dc_pen takes its colour from the DC at drawing time, so a later change of that
    // colour shows without selecting the pen again. A pattern takes precedence over either colour.
    Paint ink = pen->pattern ? BrushPaint(dc, pen->pattern.get())
                             : SolidPaint(PixelFromColor(pen->dc_pen ? dc.s.dc_pen_color : pen->color));
    Paint gap = SolidPaint(PixelFromColor(dc.s.bk_color));
    const bool opaque_gaps = dc.s.bk_mode == OPAQUE;
    const double scale = dc.LineScale();
    // Plain pens and geometric extended pens scale with the DC; an extended pen that is not
    // geometric stays one pixel wide whatever the scale. A plain pen of width 3 at scale 2 becomes
    // 6, while width 0 stays 0 and takes the thin route below.
    const double width = (pen->Geometric() || !pen->extended) ? pen->width * scale : 1;
    // Lines keep the whole picture as their mask's limit, not the clip's box: thin lines
    // step from where they enter the mask, and cairo's outline of a wide stroke cut to the
    // clip comes out a pixel different near the cut.
    const RECT limit = canvas.Bounds();
    // Up to 1.5 pixels the line is drawn as a thin one, with dash runs counted in pixels. A pen of
    // width 1 at scale 1.5 still comes here; at scale 2 it becomes a wide stroke with dashes in
    // proportion to its width.
    if (width <= 1.5) {
        // Taken as a copy, because user-style runs may be appended and the source is a static
        // table shared by every call.
        std::vector<int> pattern = CosmeticPattern(pen->LineStyle());
        if (pen->LineStyle() == PS_USERSTYLE)
            for (DWORD e : pen->user_style)
                pattern.push_back(static_cast<int>(std::min<DWORD>(e, 1u << 16)));
        if (!pattern.empty() && opaque_gaps)
            PaintCoverage(canvas, ThinLineCoverage(figure, pattern, true, limit), gap, dc.s.rop2);
        PaintCoverage(canvas, ThinLineCoverage(figure, pattern, false, limit), ink, dc.s.rop2);
        return;
    }
    StrokeStyle style;
    style.width = width;
    // Plain pens carry no cap or join choice of their own, so they get round ones.
    style.pen_style = pen->extended ? pen->style : PS_ENDCAP_ROUND | PS_JOIN_ROUND;
    style.miter_limit = dc.s.miter_limit;
    style.dashes = GeometricDashes(*pen, width, scale);
    if (!style.dashes.empty() && opaque_gaps) {
        // The gap pass copies the finished style and changes one flag, so width, caps and dash
        // lengths match those of the ink pass and the two fit together.
        StrokeStyle gaps = style;
        gaps.gaps = true;
        PaintCoverage(canvas, WideStrokeCoverage(figure, gaps, limit), gap, dc.s.rop2);
    }
    PaintCoverage(canvas, WideStrokeCoverage(figure, style, limit), ink, dc.s.rop2);
}

namespace {

// Printed pages take plain fills and solid strokes as vectors; other paints and mixes stay
// pixels (and go in as pictures).
bool PrintAsVectors(const Dc& dc, bool fill, bool stroke) {
    // One answer covers both fill and outline: if either part cannot go in as vectors, neither
    // does. Any mix mode but a plain copy depends on what already lies on the page, so it is
    // refused at once.
    if (!dc.print_job || dc.s.rop2 != R2_COPYPEN)
        return false;
    // A null brush passes, as does a null pen below, because PrintFigure then has nothing to draw
    // for that part.
    if (fill && dc.s.brush && dc.s.brush->style != BS_SOLID && dc.s.brush->style != BS_NULL)
        return false;
    const Pen* pen = dc.s.pen.get();
    if (stroke && pen && pen->LineStyle() != PS_NULL &&
        ((pen->LineStyle() != PS_SOLID && pen->LineStyle() != PS_INSIDEFRAME) || pen->pattern))
        return false;
    return true;
}

// Works on a copy, because DrawFigure goes on to use the unshifted figure for its pixel drawing
// after PrintFigure returns.
PathData Shifted(const PathData& figure, double d) {
    PathData out = figure;
    for (PathPoint& p : out.points) {
        p.x += d;
        p.y += d;
    }
    return out;
}

// Puts the figure on the printed page as vectors, fill first so that the outline lies over it. It
// relies on PrintAsVectors having accepted the brush and pen: it does not look at dash styles or
// pen patterns. The fill offset is in device units and is added to x and y alike.
void PrintFigure(Dc& dc, PrintVectorScope& vector, const RegionData& clip, const PathData& figure, bool fill, bool stroke,
                 double fill_offset) {
    cairo_t* cr = vector.Page();
    vector.Clip(clip);
    if (fill && dc.s.brush && dc.s.brush->style == BS_SOLID)
        vector.Fill(Shifted(figure, fill_offset), BrushPaint(dc, dc.s.brush.get()).color, dc.s.poly_fill == WINDING);
    const Pen* pen = dc.s.pen.get();
    double reach = 2;
    if (stroke && pen && pen->LineStyle() != PS_NULL) {
        // The same width rule as in StrokeFigure, but never below 1, so a pen of width 0 still
        // prints as a line one unit wide.
        const double width = (pen->Geometric() || !pen->extended) ? std::max(1.0, pen->width * dc.LineScale()) : 1.0;
        reach += width;
        const DWORD style = pen->extended ? pen->style : PS_ENDCAP_ROUND | PS_JOIN_ROUND;
        const DWORD cap = style & PS_ENDCAP_MASK, join = style & PS_JOIN_MASK;
        const bool thin = width <= 1.5;
        cairo_set_line_width(cr, width);
        // Thin lines get flat ends whatever the pen asks for, so the line does not reach past its
        // end points.
        cairo_set_line_cap(cr, thin || cap == PS_ENDCAP_FLAT ? CAIRO_LINE_CAP_BUTT
                               : cap == PS_ENDCAP_SQUARE    ? CAIRO_LINE_CAP_SQUARE
                                                            : CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, join == PS_JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                                : join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER : CAIRO_LINE_JOIN_ROUND);
        cairo_set_miter_limit(cr, dc.s.miter_limit);
        cairo_new_path(cr);
        // Whole coordinates name a pixel's corner, while cairo centres a stroke on its path. Moved
        // by 0.5, a one-unit line at x = 10 runs along 10.5 and covers 10 to 11, which is the
        // pixel column 10.
        const PathData line = Shifted(figure, thin ? 0.5 : fill_offset);
        for (size_t i = 0; i < line.points.size(); ++i) {
            const PathPoint& p = line.points[i];
            // The close flag shares the byte with the point type, so it is masked off before
            // comparing and tested by itself at the end of the loop body.
            const BYTE kind = p.type & ~PT_CLOSEFIGURE;
            if (kind == PT_MOVETO)
                cairo_move_to(cr, p.x, p.y);
            else if (kind == PT_BEZIERTO && i + 2 < line.points.size()) {
                cairo_curve_to(cr, p.x, p.y, line.points[i + 1].x, line.points[i + 1].y, line.points[i + 2].x, line.points[i + 2].y);
                i += 2;
            } else
                cairo_line_to(cr, p.x, p.y);
            if (line.points[i].type & PT_CLOSEFIGURE)
                cairo_close_path(cr);
        }
        const uint32_t ink = PixelFromColor(pen->dc_pen ? dc.s.dc_pen_color : pen->color);
        // The pixel value holds red in bits 16 to 23, green in 8 to 15 and blue in the lowest 8,
        // and cairo wants each from 0 to 1: 0xFF8000 becomes 1.0, about 0.5 and 0.
        cairo_set_source_rgb(cr, ((ink >> 16) & 0xFF) / 255.0, ((ink >> 8) & 0xFF) / 255.0, (ink & 0xFF) / 255.0);
        cairo_stroke(cr);
    }
    double x0, y0, x1, y1;
    // Reports the area drawn on, widened by the pen and rounded outwards. For a figure spanning x
    // = 10 to 20 with a pen 3 wide, reach is 5, so the rectangle runs from 5 to 26; the extra 1 is
    // there because a RECT's right and bottom edges are exclusive.
    if (figure.Bounds(x0, y0, x1, y1))
        vector.Touch(RECT{static_cast<LONG>(std::floor(x0 - reach)), static_cast<LONG>(std::floor(y0 - reach)),
                          static_cast<LONG>(std::ceil(x1 + reach)) + 1, static_cast<LONG>(std::ceil(y1 + reach)) + 1});
}

}  // namespace

// Common end point for the line and shape calls; the figure must already be in device coordinates.
// While a path is open the figure is added to it and nothing is painted, so the fill and stroke
// flags have no effect then.
void DrawFigure(Dc& dc, const PathData& figure, bool fill, bool stroke, double fill_offset) {
    if (dc.path_open) {
        dc.path.Append(figure);
        return;
    }
    // Held in an optional at function level so that, once made, the scope lasts through the pixel
    // drawing below as well. It is made before the canvas and so is destroyed after it.
    std::optional<PrintVectorScope> vector;
    if (PrintAsVectors(dc, fill, stroke))
        vector.emplace(dc);
    Canvas canvas(dc);
    if (vector && vector->Page() && canvas.Valid())
        PrintFigure(dc, *vector, canvas.Clip(), figure, fill, stroke, fill_offset);
    if (!canvas.Valid())
        return;
    // The fill comes before the outline, because the pen's line straddles the edge and must end up
    // on top. A brush that paints nothing skips the coverage work altogether.
    if (fill) {
        Paint paint = BrushPaint(dc, dc.s.brush.get());
        if (!paint.none)
            PaintCoverage(canvas, ShapeFillCoverage(figure, dc.s.poly_fill, ShownBox(canvas), fill_offset), paint, dc.s.rop2);
    }
    if (stroke)
        StrokeFigure(dc, canvas, figure);
}

// Maps the points one by one and keeps their types. That is enough for curves too: a Bézier curve
// under an affine transform is the curve of its transformed control points.
PathData ToDeviceFigure(const Dc& dc, const PathData& logical) {
    PathData fig;
    fig.points.reserve(logical.points.size());
    for (const PathPoint& p : logical.points)
        fig.points.push_back(DevicePoint(dc, p.x, p.y, p.type));
    return fig;
}

}  // namespace pd::gdi

using namespace pd::gdi;

namespace {

// Box for ellipses and arcs: GDI leaves out the right and bottom edges.
struct Oval {
    double cx, cy, rx, ry;
};

// Under a turned world transform ovals are built in logical units and mapped afterwards.
Oval OvalOf(const Dc& dc, int l, int t, int r, int b) {
    if (dc.Turned())
        return Oval{(l + double(r)) / 2, (t + double(b)) / 2, std::fabs(r - double(l)) / 2, std::fabs(b - double(t)) / 2};
    RECT box = DeviceBox(dc, l, t, r, b);
    double right = box.right - 1, bottom = box.bottom - 1;
    return Oval{(box.left + right) / 2.0, (box.top + bottom) / 2.0, std::max(0.0, (right - box.left) / 2.0),
                std::max(0.0, (bottom - box.top) / 2.0)};
}

// Angle of the ray from the centre towards a point that need not lie on the oval. Dividing by the
// radii first turns the oval into a circle, giving the angle that Arc expects: with radii 20 and
// 10, an offset of (20, 10) gives 45 degrees, not 26.6. A zero radius is replaced by 1 to avoid
// dividing by zero.
double AngleOn(const Oval& o, const Dc& dc, int x, int y) {
    POINT p = dc.Turned() ? POINT{x, y} : dc.ToDevice(x, y);
    double dx = (p.x - o.cx) / (o.rx > 0 ? o.rx : 1), dy = (p.y - o.cy) / (o.ry > 0 ? o.ry : 1);
    return std::atan2(dy, dx);
}

// Sweep from the start to the end radial in the DC's arc direction; the screen's y grows downwards.
double Sweep(const Dc& dc, double a1, double a2) {
    bool counter_clockwise = dc.s.arc_direction == AD_COUNTERCLOCKWISE;
    // Turned figures are built in logical units, where only the page mapping can mirror.
    if (dc.Turned() ? dc.ScaleX() * dc.ScaleY() < 0 : dc.Mirrored())
        counter_clockwise = !counter_clockwise;  // a flipped axis turns the direction round
    // The sign carries the direction: with y growing downwards, positive sweeps run clockwise.
    // From 0 to a quarter turn that is +90 degrees clockwise or -270 counter-clockwise. Equal
    // angles count as a full turn, not as nothing, because the loops also step on zero.
    double sweep = a2 - a1;
    if (counter_clockwise) {
        while (sweep >= 0)
            sweep -= 2 * kPi;
        if (sweep < -2 * kPi)
            sweep += 2 * kPi;
    } else {
        while (sweep <= 0)
            sweep += 2 * kPi;
        if (sweep > 2 * kPi)
            sweep -= 2 * kPi;
    }
    return sweep;
}

enum class ArcKind { Arc, Chord, Pie, ArcTo };

// Shared by the four arc calls. The oval, both angles and the figure must all be in one space:
// device units normally, logical units when the transform is turned, in which case the finished
// figure is mapped at the end.
BOOL ArcShape(HDC hdc, ArcKind kind, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    const DWORD record = kind == ArcKind::Arc ? EMR_ARC : kind == ArcKind::Chord ? EMR_CHORD
                         : kind == ArcKind::Pie ? EMR_PIE : EMR_ARCTO;
    // ArcTo goes on to move the current position.
    if (RecordShape(hdc, record, RECT{l, t, r, b}, {POINT{x1, y1}, POINT{x2, y2}}) && kind != ArcKind::ArcTo)
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        Oval o = OvalOf(dc, l, t, r, b);
        double a1 = AngleOn(o, dc, x1, y1), a2 = AngleOn(o, dc, x2, y2);
        double sweep = Sweep(dc, a1, a2);
        PathData fig;
        // A pie starts at the centre, and the last argument of Arc joins that point to the arc's
        // start with a line; closing the figure then draws the second radius.
        if (kind == ArcKind::Pie)
            fig.MoveTo(o.cx, o.cy);
        if (kind == ArcKind::ArcTo) {
            // The current position is stored in logical units, so it is mapped unless the figure
            // itself is being built in them.
            POINT cur = dc.Turned() ? dc.s.current : dc.ToDevice(dc.s.current.x, dc.s.current.y);
            fig.MoveTo(cur.x, cur.y);
        }
        fig.Arc(o.cx, o.cy, o.rx, o.ry, a1, sweep, kind == ArcKind::Pie || kind == ArcKind::ArcTo);
        bool closed = kind == ArcKind::Chord || kind == ArcKind::Pie;
        if (closed)
            fig.Close();
        if (dc.Turned())
            fig = ToDeviceFigure(dc, fig);
        if (kind == ArcKind::ArcTo) {
            // By now the figure is in device units on both routes, so its last point has to be
            // taken back to logical units before it is stored as the current position.
            double ex = fig.points.back().x, ey = fig.points.back().y;
            dc.DpToLp(ex, ey);
            dc.s.current = POINT{static_cast<LONG>(RoundToInt(ex)), static_cast<LONG>(RoundToInt(ey))};
        }
        DrawFigure(dc, fig, closed, true, 0.5);
        return TRUE;
    });
}

// Builds one open or closed figure from logical points. Callers pass at least two points, so there
// is always a first point for the lines to start from.
PathData PolyFigure(const Dc& dc, const POINT* pts, size_t count, bool close) {
    PathData fig;
    for (size_t i = 0; i < count; ++i) {
        POINT p = dc.ToDevice(pts[i].x, pts[i].y);
        if (i == 0)
            fig.MoveTo(p.x, p.y);
        else
            fig.LineTo(p.x, p.y);
    }
    if (close)
        fig.Close();
    return fig;
}

// Paints a region given in logical units, despite the name, with the DC's own brush or the one
// handed in. Inverting needs no brush: R2_NOT flips the destination and ignores the source, so the
// solid 0 passed with it has no influence on the result.
BOOL PaintDeviceRegion(HDC hdc, const RegionData& logical, HBRUSH brush_handle, bool use_current, int rop2,
                       bool invert) {
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        std::shared_ptr<Brush> brush = use_current ? dc.s.brush : Lookup<Brush>(brush_handle);
        if (!invert && !brush)
            return FALSE;
        Canvas canvas(dc);
        if (!canvas.Valid())
            return FALSE;
        // RegionToDevice maps each box to an upright box, which would be wrong under a rotation or
        // shear. Here the four corners are mapped instead and all the boxes are filled together as
        // one figure.
        if (dc.Turned()) {
            // Each box becomes a parallelogram.
            int n = 0;
            const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(logical.get()), &n);
            PathData fig;
            for (int i = 0; i < n; ++i) {
                fig.points.push_back(DevicePoint(dc, boxes[i].x1, boxes[i].y1, PT_MOVETO));
                fig.points.push_back(DevicePoint(dc, boxes[i].x2, boxes[i].y1, PT_LINETO));
                fig.points.push_back(DevicePoint(dc, boxes[i].x2, boxes[i].y2, PT_LINETO));
                fig.points.push_back(DevicePoint(dc, boxes[i].x1, boxes[i].y2, PT_LINETO));
                fig.Close();
            }
            Coverage c = FillCoverage(fig, WINDING, ShownBox(canvas));
            PaintCoverage(canvas, c, invert ? SolidPaint(0) : BrushPaint(dc, brush.get()), invert ? R2_NOT : rop2);
            return TRUE;
        }
        RegionData device = RegionToDevice(dc, logical);
        if (invert)
            PaintRegion(canvas, device, SolidPaint(0), R2_NOT);
        else
            PaintRegion(canvas, device, BrushPaint(dc, brush.get()), rop2);
        return TRUE;
    });
}

// Puts the edges in order, so a rectangle given as (10, 5, 2, 1) is treated as (2, 1, 10, 5).
RegionData LogicalRect(const RECT& r) {
    return RegionData(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                      std::max(r.top, r.bottom));
}

}  // namespace

extern "C" {

// The call is recorded and still carried out, since the position also has to move on a metafile DC
// for the calls that draw from it.
BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
    RecordFields(hdc, EMR_MOVETOEX, {static_cast<uint32_t>(x), static_cast<uint32_t>(y)});
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        if (old)
            *old = dc.s.current;
        dc.s.current = POINT{x, y};
        // The path holds device points while the current position stays logical, so the point is
        // mapped before it starts a new figure in the path.
        if (dc.path_open) {
            POINT p = dc.ToDevice(x, y);
            dc.path.MoveTo(p.x, p.y);
        }
        return TRUE;
    });
}

BOOL WINAPI LineTo(HDC hdc, int x, int y) {
    RecordLineTo(hdc, x, y);
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        // Both ends are mapped before the current position is overwritten below.
        POINT a = dc.ToDevice(dc.s.current.x, dc.s.current.y), b = dc.ToDevice(x, y);
        PathData fig;
        // When an open path already has points, the line carries on from its last one. Adding a
        // move here would start a separate figure and break joins and closing.
        if (!dc.path_open || dc.path.Empty())
            fig.MoveTo(a.x, a.y);
        fig.LineTo(b.x, b.y);
        dc.s.current = POINT{x, y};
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

BOOL WINAPI Polyline(HDC hdc, const POINT* pts, int count) {
    if (!pts || count < 2)
        return FALSE;
    if (RecordPoly(hdc, EMR_POLYLINE, pts, size_t(count)))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        DrawFigure(dc, PolyFigure(dc, pts, size_t(count), false), false, true);
        return TRUE;
    });
}

// Like Polyline, but with the current position put in front as the starting point, so a single
// point is enough.
BOOL WINAPI PolylineTo(HDC hdc, const POINT* pts, DWORD count) {
    if (!pts || !count)
        return FALSE;
    RecordPoly(hdc, EMR_POLYLINETO, pts, count);
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        std::vector<POINT> all{dc.s.current};
        all.insert(all.end(), pts, pts + count);
        PathData fig = PolyFigure(dc, all.data(), all.size(), false);
        // PolyFigure made the current position a move. With points already in the path that move
        // is dropped, and the figure then begins with a line that continues the path.
        if (dc.path_open && !dc.path.Empty())
            fig.points.erase(fig.points.begin());
        dc.s.current = pts[count - 1];
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

BOOL WINAPI PolyPolyline(HDC hdc, const POINT* pts, const DWORD* counts, DWORD polys) {
    if (!pts || !counts || !polys)
        return FALSE;
    if (RecordPolyPoly(hdc, EMR_POLYPOLYLINE, pts, counts, polys))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        PathData fig;
        size_t k = 0;
        // k is the running offset into the shared point array: counts of {3, 2} use points 0 to 2
        // and then 3 to 4. A count below 2 ends the call before anything is drawn, because drawing
        // waits until the whole figure is gathered.
        for (DWORD i = 0; i < polys; ++i) {
            if (counts[i] < 2)
                return FALSE;
            fig.Append(PolyFigure(dc, pts + k, counts[i], false));
            k += counts[i];
        }
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

BOOL WINAPI PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
    if (!pts || !counts || polys <= 0)
        return FALSE;
    if (RecorderOf(hdc)) {
        std::vector<DWORD> sizes(counts, counts + polys);
        return RecordPolyPoly(hdc, EMR_POLYPOLYGON, pts, sizes.data(), sizes.size());
    }
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        PathData fig;
        size_t k = 0;
        for (int i = 0; i < polys; ++i) {
            if (counts[i] < 2)
                return FALSE;
            // The polygons are gathered into one figure and filled together, so the fill mode
            // applies across them: with ALTERNATE, a square inside a larger square leaves a hole,
            // which separate fills would cover.
            fig.Append(PolyFigure(dc, pts + k, size_t(counts[i]), true));
            k += size_t(counts[i]);
        }
        DrawFigure(dc, fig, true, true);
        return TRUE;
    });
}

BOOL WINAPI Polygon(HDC hdc, const POINT* pts, int count) {
    if (pts && count >= 2 && RecordPoly(hdc, EMR_POLYGON, pts, size_t(count)))
        return TRUE;
    // One polygon is the case of a single count, so the address of the parameter serves as a
    // one-element array.
    return PolyPolygon(hdc, pts, &count, 1);
}

BOOL WINAPI PolyBezier(HDC hdc, const POINT* pts, DWORD count) {
    // One starting point plus three for each curve: 4, 7, 10 and so on. With 7 points, point 3
    // ends the first curve and starts the second.
    if (!pts || count < 4 || (count - 1) % 3)
        return FALSE;
    if (RecordPoly(hdc, EMR_POLYBEZIER, pts, count))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        PathData fig;
        POINT p = dc.ToDevice(pts[0].x, pts[0].y);
        fig.MoveTo(p.x, p.y);
        for (DWORD i = 1; i < count; ++i) {
            POINT q = dc.ToDevice(pts[i].x, pts[i].y);
            fig.points.push_back({double(q.x), double(q.y), PT_BEZIERTO});
        }
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

BOOL WINAPI PolyBezierTo(HDC hdc, const POINT* pts, DWORD count) {
    // The current position is the starting point here, so the count must be a plain multiple of 3.
    if (!pts || !count || count % 3)
        return FALSE;
    RecordPoly(hdc, EMR_POLYBEZIERTO, pts, count);
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        PathData fig;
        POINT p = dc.ToDevice(dc.s.current.x, dc.s.current.y);
        if (!dc.path_open || dc.path.Empty())
            fig.MoveTo(p.x, p.y);
        for (DWORD i = 0; i < count; ++i) {
            POINT q = dc.ToDevice(pts[i].x, pts[i].y);
            fig.points.push_back({double(q.x), double(q.y), PT_BEZIERTO});
        }
        dc.s.current = pts[count - 1];
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

BOOL WINAPI PolyDraw(HDC hdc, const POINT* pts, const BYTE* types, int count) {
    if (!pts || !types || count <= 0)
        return FALSE;
    RecordPolyDraw(hdc, pts, types, size_t(count));
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        // Checked first: GDI draws nothing when a type is wrong.
        for (int i = 0; i < count; ++i) {
            BYTE kind = types[i] & ~PT_CLOSEFIGURE;
            if (kind == PT_BEZIERTO) {
                // Curve points must come in threes. The bounds test stands first so that the two
                // types after it are not read past the end of the array.
                if (i + 2 >= count || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                    (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
                    return FALSE;
                i += 2;
            } else if (kind != PT_MOVETO && kind != PT_LINETO) {
                return FALSE;
            }
        }
        PathData fig;
        POINT cur = dc.ToDevice(dc.s.current.x, dc.s.current.y);
        if (!dc.path_open || dc.path.Empty())
            fig.MoveTo(cur.x, cur.y);
        // Closing a figure takes the current position back to where it began: the latest move in
        // this call, or the position on entry if there was none. It is kept in logical units, like
        // the current position.
        POINT figure_start = dc.s.current;
        for (int i = 0; i < count; ++i) {
            POINT q = dc.ToDevice(pts[i].x, pts[i].y);
            BYTE kind = types[i] & ~PT_CLOSEFIGURE;
            if (kind == PT_MOVETO)
                figure_start = pts[i];
            fig.points.push_back({double(q.x), double(q.y), kind});
            dc.s.current = pts[i];
            if (types[i] & PT_CLOSEFIGURE) {
                fig.Close();
                dc.s.current = figure_start;
            }
        }
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom) {
    if (RecordShape(hdc, EMR_RECTANGLE, RECT{left, top, right, bottom}, {}))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        // Built from the logical corners and mapped afterwards, since a turned rectangle is a
        // parallelogram that a device box cannot describe.
        if (dc.Turned()) {
            PathData fig;
            fig.MoveTo(left, top);
            fig.LineTo(right, top);
            fig.LineTo(right, bottom);
            fig.LineTo(left, bottom);
            fig.Close();
            DrawFigure(dc, ToDeviceFigure(dc, fig), true, true);
            return TRUE;
        }
        RECT b = DeviceBox(dc, left, top, right, bottom);
        // A rectangle with no pixels draws nothing but still counts as success.
        if (b.right - b.left < 1 || b.bottom - b.top < 1)
            return TRUE;
        PathData fig;
        fig.MoveTo(b.left, b.top);
        // The right and bottom edges are exclusive, so the outline runs along the last pixel
        // inside: a box from 0 to 10 is outlined from 0 to 9.
        fig.LineTo(b.right - 1, b.top);
        fig.LineTo(b.right - 1, b.bottom - 1);
        fig.LineTo(b.left, b.bottom - 1);
        fig.Close();
        DrawFigure(dc, fig, true, true);
        return TRUE;
    });
}

BOOL WINAPI RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
    if (RecordShape(hdc, EMR_ROUNDRECT, RECT{left, top, right, bottom}, {POINT{width, height}}))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        const bool turned = dc.Turned();
        // The turned route adds 1 to the right and bottom because 1 is taken off again just below
        // for both routes; its logical edges thus come out unchanged.
        RECT b = turned ? RECT{std::min(left, right), std::min(top, bottom), std::max(left, right) + 1,
                               std::max(top, bottom) + 1}
                        : DeviceBox(dc, left, top, right, bottom);
        double r = b.right - 1, btm = b.bottom - 1;
        // width and height are the full size of the corner ellipse, hence the halving, and they
        // cannot exceed the sides. With b.left = 0 and r = 20, a width of 30 is cut to 20 and
        // gives a radius of 10, so the two corners meet.
        double rx = std::min(std::fabs(width * (turned ? 1 : dc.ScaleX())), r - b.left) / 2;
        double ry = std::min(std::fabs(height * (turned ? 1 : dc.ScaleY())), btm - b.top) / 2;
        PathData fig;
        if (rx <= 0 || ry <= 0) {
            fig.MoveTo(b.left, b.top);
            fig.LineTo(r, b.top);
            fig.LineTo(r, btm);
            fig.LineTo(b.left, btm);
        } else {
            const double h = kPi / 2;
            // The corners run clockwise on screen from the top right, each a quarter turn. All but
            // the first are joined to the one before, which draws the straight sides; closing the
            // figure adds the top edge.
            fig.Arc(r - rx, b.top + ry, rx, ry, -h, h, false);
            fig.Arc(r - rx, btm - ry, rx, ry, 0, h, true);
            fig.Arc(b.left + rx, btm - ry, rx, ry, h, h, true);
            fig.Arc(b.left + rx, b.top + ry, rx, ry, 2 * h, h, true);
        }
        fig.Close();
        if (turned)
            fig = ToDeviceFigure(dc, fig);
        DrawFigure(dc, fig, true, true, turned ? 0 : 0.5);
        return TRUE;
    });
}

BOOL WINAPI Ellipse(HDC hdc, int left, int top, int right, int bottom) {
    if (RecordShape(hdc, EMR_ELLIPSE, RECT{left, top, right, bottom}, {}))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        Oval o = OvalOf(dc, left, top, right, bottom);
        PathData fig;
        fig.Arc(o.cx, o.cy, o.rx, o.ry, 0, 2 * kPi, false);
        fig.Close();
        if (dc.Turned())
            fig = ToDeviceFigure(dc, fig);
        DrawFigure(dc, fig, true, true, dc.Turned() ? 0 : 0.5);
        return TRUE;
    });
}

BOOL WINAPI Arc(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(hdc, ArcKind::Arc, l, t, r, b, x1, y1, x2, y2);
}
BOOL WINAPI ArcTo(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(hdc, ArcKind::ArcTo, l, t, r, b, x1, y1, x2, y2);
}
BOOL WINAPI Chord(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(hdc, ArcKind::Chord, l, t, r, b, x1, y1, x2, y2);
}
BOOL WINAPI Pie(HDC hdc, int l, int t, int r, int b, int x1, int y1, int x2, int y2) {
    return ArcShape(hdc, ArcKind::Pie, l, t, r, b, x1, y1, x2, y2);
}

BOOL WINAPI AngleArc(HDC hdc, int x, int y, DWORD radius, FLOAT start, FLOAT sweep) {
    if (radius > (1u << 24))
        return FALSE;
    RecordAngleArc(hdc, x, y, radius, start, sweep);  // then the current position moves on as drawn
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        // Angles count counter-clockwise in logical space, where y grows upwards on paper.
        double a = start * kPi / 180, s = sweep * kPi / 180;
        PathData logical;
        logical.MoveTo(dc.s.current.x, dc.s.current.y);
        // The negative vertical radius makes positive angles run upwards although y grows
        // downwards. With centre (100, 100), radius 50, start 0 and sweep 90, the arc goes from
        // (150, 100) to (100, 50).
        logical.Arc(x, y, radius, -static_cast<double>(radius), a, s, true);
        PathData fig = ToDeviceFigure(dc, logical);
        if (dc.path_open && !dc.path.Empty())
            fig.points.front().type = PT_LINETO;
        const PathPoint& end = logical.points.back();
        // Read from the logical figure, so the new position does not pass through device units and
        // back.
        dc.s.current = POINT{static_cast<LONG>(RoundToInt(end.x)), static_cast<LONG>(RoundToInt(end.y))};
        DrawFigure(dc, fig, false, true);
        return TRUE;
    });
}

// Rectangle fills on a metafile DC are kept as region records.
bool RecordRectRegion(HDC hdc, DWORD type, const RECT& rect, HBRUSH brush, int width) {
    if (!RecorderOf(hdc))
        return false;
    HRGN region = CreateRectRgnIndirect(&rect);
    RecordRegion(hdc, type, region, brush, width, width);
    DeleteObject(region);
    return true;
}

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect)
        return FALSE;
    if (RecorderOf(hdc)) {
        // Recorded as GDI records it: the brush selected around a pattern blit.
        if (!Lookup<Brush>(brush))
            return FALSE;
        // PatBlt paints with the selected brush, so the caller's brush is selected for this one
        // call and the earlier one is put back before returning.
        HGDIOBJ old = SelectObject(hdc, brush);
        const RECT r = LogicalRect(*rect).Box();
        BOOL ok = PatBlt(hdc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
        SelectObject(hdc, old);
        return ok;
    }
    return PaintDeviceRegion(hdc, LogicalRect(*rect), brush, false, R2_COPYPEN, false);
}

int WINAPI FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect)
        return FALSE;
    if (RecordRectRegion(hdc, EMR_FRAMERGN, *rect, brush, 1))
        return TRUE;
    RegionData outer = LogicalRect(*rect);
    RECT box = outer.Box();
    // The frame is one logical unit thick, taken before mapping: a box (0, 0, 10, 8) has the
    // inside (1, 1, 9, 7). The max calls keep the inside from turning inside out; for a box one
    // unit wide it is empty and the whole box is painted.
    RegionData inner(box.left + 1, box.top + 1, std::max(box.left + 1, box.right - 1), std::max(box.top + 1, box.bottom - 1));
    pixman_region32_subtract(outer.get(), outer.get(), inner.get());
    return PaintDeviceRegion(hdc, outer, brush, false, R2_COPYPEN, false);
}

BOOL WINAPI InvertRect(HDC hdc, const RECT* rect) {
    if (!rect)
        return FALSE;
    if (RecordRectRegion(hdc, EMR_INVERTRGN, *rect, nullptr, 0))
        return TRUE;
    return PaintDeviceRegion(hdc, LogicalRect(*rect), nullptr, false, R2_NOT, true);
}

BOOL WINAPI FillRgn(HDC hdc, HRGN region, HBRUSH brush) {
    auto r = Lookup<Region>(region);
    if (!r)
        return FALSE;
    if (RecordRegion(hdc, EMR_FILLRGN, region, brush, 0, 0))
        return TRUE;
    return PaintDeviceRegion(hdc, r->data, brush, false, R2_COPYPEN, false);
}

BOOL WINAPI PaintRgn(HDC hdc, HRGN region) {
    auto r = Lookup<Region>(region);
    if (!r)
        return FALSE;
    if (RecordRegion(hdc, EMR_PAINTRGN, region, nullptr, 0, 0))
        return TRUE;
    auto dc = GetDc(hdc);
    // Unlike the fills with a brush of their own, this one follows the DC's mix mode and its
    // selected brush.
    return PaintDeviceRegion(hdc, r->data, nullptr, true, dc ? dc->s.rop2 : R2_COPYPEN, false);
}

BOOL WINAPI InvertRgn(HDC hdc, HRGN region) {
    auto r = Lookup<Region>(region);
    if (!r)
        return FALSE;
    if (RecordRegion(hdc, EMR_INVERTRGN, region, nullptr, 0, 0))
        return TRUE;
    return PaintDeviceRegion(hdc, r->data, nullptr, false, R2_NOT, true);
}

BOOL WINAPI FrameRgn(HDC hdc, HRGN region, HBRUSH brush, int width, int height) {
    auto r = Lookup<Region>(region);
    if (!r || width < 0 || height < 0)
        return FALSE;
    if (RecordRegion(hdc, EMR_FRAMERGN, region, brush, width, height))
        return TRUE;
    // The frame is the region less the region eroded by the frame's width and height.
    RegionData inner = r->data;
    // A point stays in the inside if the region also holds the points width to its left and right
    // and height above and below. A region from 0 to 10 across, with width 2, is shifted to 2..12
    // and -2..8, which leaves 2..8. With both sizes 0 nothing is taken off and the frame is empty.
    const int shifts[4][2] = {{width, 0}, {-width, 0}, {0, height}, {0, -height}};
    for (const auto& s : shifts) {
        RegionData moved = r->data;
        moved.Translate(s[0], s[1]);
        inner.Intersect(moved);
    }
    RegionData frame;
    pixman_region32_subtract(frame.get(), const_cast<pixman_region32_t*>(r->data.get()), inner.get());
    return PaintDeviceRegion(hdc, frame, brush, false, R2_COPYPEN, false);
}

COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = GetDc(hdc);
    if (!dc)
        return CLR_INVALID;
    if (dc->recorder) {
        RecordFields(hdc, EMR_SETPIXELV, {static_cast<uint32_t>(x), static_cast<uint32_t>(y), color});
        POINT p{x, y};
        AddBounds(*dc, BoundsOf(*dc, &p, 1));
        return color & 0xFFFFFF;
    }
    Canvas canvas(*dc);
    POINT p = dc->ToDevice(x, y);
    // The clip test has to come before the row is indexed below, as that access checks no range
    // itself.
    if (!canvas.Valid() || !pixman_region32_contains_point(const_cast<pixman_region32_t*>(canvas.Clip().get()), p.x, p.y, nullptr))
        return CLR_INVALID;
    uint32_t v = PixelFromColor(color);
    // A monochrome canvas holds two values: the background colour and white are stored as white,
    // everything else as black. The return value is made from the stored pixel, so it can differ
    // from the colour asked for.
    if (canvas.Mono())
        v = (v == PixelFromColor(dc->s.bk_color) || v == 0xFFFFFF) ? 0xFFFFFF : 0;
    canvas.Row(p.y)[p.x] = v;
    // The pixel was written straight into the row rather than through the paint helpers, so the
    // canvas has to be told of the change here.
    canvas.MarkDirty();
    return ColorFromPixel(v);
}

BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
    auto dc = GetDc(hdc);
    if (!dc)
        return CLR_INVALID;
    Canvas canvas(*dc);
    POINT p = dc->ToDevice(x, y);
    if (!canvas.Valid() || !pixman_region32_contains_point(const_cast<pixman_region32_t*>(canvas.Clip().get()), p.x, p.y, nullptr))
        return CLR_INVALID;
    return ColorFromPixel(canvas.Row(p.y)[p.x]);
}

BOOL WINAPI ExtFloodFill(HDC hdc, int x, int y, COLORREF color, UINT type) {
    if (RecorderOf(hdc)) {
        RecordFields(hdc, EMR_EXTFLOODFILL, {static_cast<uint32_t>(x), static_cast<uint32_t>(y), color, type});
        return TRUE;
    }
    return WithDc(hdc, BOOL(FALSE), [&](Dc& dc) {
        Canvas canvas(dc);
        POINT start = dc.ToDevice(x, y);
        const RegionData& clip = canvas.Clip();
        auto inside = [&](int px, int py) {
            return pixman_region32_contains_point(const_cast<pixman_region32_t*>(clip.get()), px, py, nullptr) != 0;
        };
        if (!canvas.Valid() || !inside(start.x, start.y))
            return FALSE;
        const uint32_t key = PixelFromColor(color);
        // FLOODFILLSURFACE spreads over pixels that have the given colour; the other mode spreads
        // over anything until it meets that colour as a border.
        auto fillable = [&](int px, int py) {
            uint32_t v = canvas.Row(py)[px];
            return type == FLOODFILLSURFACE ? v == key : v != key;
        };
        if (!fillable(start.x, start.y))
            return FALSE;
        RECT b = clip.Box();
        // The area is first collected in a mask the size of the clip's box and painted once at the
        // end. The colour tests therefore read the original pixels throughout, even if the brush
        // paints in the colour being searched for.
        Coverage c;
        c.x0 = b.left;
        c.y0 = b.top;
        c.width = b.right - b.left;
        c.height = b.bottom - b.top;
        c.mask.resize(size_t(c.width) * c.height);
        std::fill(c.mask.begin(), c.mask.end(), uint8_t{0});
        // No range check here: callers must stay within the clip's box, which is why the span
        // loops and the pushes below compare with its edges first.
        auto mark = [&](int px, int py) -> uint8_t& { return c.mask[size_t(py - c.y0) * c.width + (px - c.x0)]; };
        std::vector<POINT> stack{start};
        while (!stack.empty()) {
            POINT p = stack.back();
            stack.pop_back();
            // The same pixel can be pushed several times, from neighbouring spans above and below,
            // so one that is already marked is dropped. This is also what brings the loop to an
            // end.
            if (mark(p.x, p.y) || !inside(p.x, p.y) || !fillable(p.x, p.y))
                continue;
            int l = p.x, r = p.x;
            // Widens the pixel to a full run on its row before marking, so the stack has to carry
            // rows above and below but not sideways steps. Diagonal neighbours are not followed.
            while (l - 1 >= b.left && !mark(l - 1, p.y) && inside(l - 1, p.y) && fillable(l - 1, p.y))
                --l;
            while (r + 1 < b.right && !mark(r + 1, p.y) && inside(r + 1, p.y) && fillable(r + 1, p.y))
                ++r;
            for (int i = l; i <= r; ++i) {
                mark(i, p.y) = 255;
                if (p.y - 1 >= b.top)
                    stack.push_back(POINT{i, p.y - 1});
                if (p.y + 1 < b.bottom)
                    stack.push_back(POINT{i, p.y + 1});
            }
        }
        // Painted with the DC's current brush as a plain copy, whatever mix mode the DC has set.
        PaintCoverage(canvas, c, BrushPaint(dc, dc.s.brush.get()), R2_COPYPEN);
        return TRUE;
    });
}

BOOL WINAPI FloodFill(HDC hdc, int x, int y, COLORREF color) { return ExtFloodFill(hdc, x, y, color, FLOODFILLBORDER); }

}  // extern "C"
