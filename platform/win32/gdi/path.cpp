// Path calls: recording figures, and stroking, filling, clipping or flattening them.
#include "draw.h"
#include "metafile_recorder.h"
#include "stock_objects.h"
#include "stroke_spans.h"

#include "font_face.h"

#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>

using namespace pd::gdi;

namespace {

// Takes the finished path from the DC (GDI discards it once used).
bool TakePath(Dc& dc, PathData& out) {
    // Only a bracket that EndPath has finished yields a path; otherwise both the DC and out stay
    // as they were.
    if (dc.path_open || !dc.path_closed)
        return false;
    out = std::move(dc.path);
    // A moved-from vector has no guaranteed contents, so the path is emptied explicitly before the
    // next bracket.
    dc.path = PathData{};
    dc.path_closed = false;
    return true;
}

// Limits of 2^28 either way give an extent of 2^29, which still fits a 32-bit LONG.
constexpr RECT kUnlimited{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

RegionData PathRegion(const PathData& path, int mode) {
    return RegionFromCoverage(ShapeFillCoverage(path, mode, kUnlimited));
}

// Callbacks for FT_Outline_Decompose, with the struct itself as the user pointer. Coordinates
// arrive in 26.6 fixed point, so 96 becomes 1.5. Each callback must update last, because ConicTo
// needs the current point, and must return 0, because any other value stops the walk.
struct OutlineToPath {
    PathData* out;
    FT_Vector last{0, 0};
    static double X(const FT_Vector* v) { return v->x / 64.0; }
    static double Y(const FT_Vector* v) { return v->y / 64.0; }
    // FreeType does not announce the end of a contour, so the next start closes the previous one.
    // The last contour has no successor and is closed by WidenFigures.
    static int MoveTo(const FT_Vector* to, void* u) {
        auto* s = static_cast<OutlineToPath*>(u);
        if (!s->out->Empty())
            s->out->Close();
        s->out->MoveTo(X(to), Y(to));
        s->last = *to;
        return 0;
    }
    static int LineTo(const FT_Vector* to, void* u) {
        auto* s = static_cast<OutlineToPath*>(u);
        s->out->LineTo(X(to), Y(to));
        s->last = *to;
        return 0;
    }
    // Paths hold only cubic curves, so the quadratic is raised one degree: each new control lies
    // two thirds of the way from an end point to c. From 0 through 3 to 6 the controls become 2
    // and 4.
    static int ConicTo(const FT_Vector* c, const FT_Vector* to, void* u) {
        auto* s = static_cast<OutlineToPath*>(u);
        const double px = X(&s->last), py = Y(&s->last), cx = X(c), cy = Y(c), tx = X(to), ty = Y(to);
        s->out->BezierTo(px + 2 * (cx - px) / 3, py + 2 * (cy - py) / 3, tx + 2 * (cx - tx) / 3, ty + 2 * (cy - ty) / 3, tx, ty);
        s->last = *to;
        return 0;
    }
    static int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        auto* s = static_cast<OutlineToPath*>(u);
        s->out->BezierTo(X(c1), Y(c1), X(c2), Y(c2), X(to), Y(to));
        s->last = *to;
        return 0;
    }
};

}  // namespace

namespace pd::gdi {

// The input must already be flattened: each point after a figure's first goes to
// FT_Stroker_LineTo, so Bézier controls would turn into corners. If no stroker can be made, out is
// left alone; past that point it is overwritten, also on failure.
bool WidenFigures(const PathData& flat, double width, DWORD style, double miter_limit, PathData& out) {
    static constexpr double kLimit = 1 << 24;  // 26.6 coordinates with room to spare
    FT_Stroker stroker = nullptr;
    if (!FreeTypeLibrary() || FT_Stroker_New(FreeTypeLibrary(), &stroker))
        return false;
    const DWORD cap = style & PS_ENDCAP_MASK, join = style & PS_JOIN_MASK;
    // The stroker wants the radius in 26.6, hence width * 64 / 2: a width of 3 gives 96, or 1.5
    // units. The miter limit is 16.16 fixed point, and its clamp keeps the product within 32 bits.
    FT_Stroker_Set(stroker, static_cast<FT_Fixed>(width * 32),
                   cap == PS_ENDCAP_FLAT ? FT_STROKER_LINECAP_BUTT
                   : cap == PS_ENDCAP_SQUARE ? FT_STROKER_LINECAP_SQUARE : FT_STROKER_LINECAP_ROUND,
                   join == PS_JOIN_BEVEL ? FT_STROKER_LINEJOIN_BEVEL
                   : join == PS_JOIN_MITER ? FT_STROKER_LINEJOIN_MITER_FIXED : FT_STROKER_LINEJOIN_ROUND,
                   static_cast<FT_Fixed>(std::clamp(miter_limit, 1.0, 1000.0) * 65536));
    // Clamping comes before the conversion: 2^24 * 64 is 2^30, which fits even a 32-bit FT_Pos.
    auto at = [](const PathPoint& p) {
        return FT_Vector{static_cast<FT_Pos>(std::clamp(p.x, -kLimit, kLimit) * 64), static_cast<FT_Pos>(std::clamp(p.y, -kLimit, kLimit) * 64)};
    };
    bool ok = true;
    for (size_t i = 0; i < flat.points.size() && ok;) {
        // A figure runs up to the next PT_MOVETO. The search starts one past i, so every round
        // advances whatever type the first point has.
        size_t end = i + 1;
        while (end < flat.points.size() && (flat.points[end].type & ~PT_CLOSEFIGURE) != PT_MOVETO)
            ++end;
        const bool closed = (flat.points[end - 1].type & PT_CLOSEFIGURE) != 0;
        // A lone point has no segment to widen and adds nothing. The last argument of BeginSubPath
        // means open: such figures get end caps, closed ones get a join where they meet.
        if (end - i >= 2) {
            FT_Vector v = at(flat.points[i]);
            ok = !FT_Stroker_BeginSubPath(stroker, &v, !closed);
            for (size_t k = i + 1; k < end && ok; ++k) {
                v = at(flat.points[k]);
                ok = !FT_Stroker_LineTo(stroker, &v);
            }
            ok = ok && !FT_Stroker_EndSubPath(stroker);
        }
        i = end;
    }
    FT_UInt points = 0, contours = 0;
    if (ok)
        ok = !FT_Stroker_GetCounts(stroker, &points, &contours);
    FT_Outline outline{};
    if (ok && points > 0 && !FT_Outline_New(FreeTypeLibrary(), points, static_cast<FT_Int>(contours), &outline)) {
        // FT_Outline_New sets both counts to the allocated size, but FT_Stroker_Export appends
        // after the current counts. Without the reset it would write past the arrays.
        outline.n_points = 0;
        outline.n_contours = 0;
        FT_Stroker_Export(stroker, &outline);
        PathData result;
        OutlineToPath writer{&result};
        FT_Outline_Funcs funcs{&OutlineToPath::MoveTo, &OutlineToPath::LineTo, &OutlineToPath::ConicTo,
                               &OutlineToPath::CubicTo, 0, 0};
        ok = !FT_Outline_Decompose(&outline, &funcs, &writer);
        if (!result.Empty())
            result.Close();
        FT_Outline_Done(FreeTypeLibrary(), &outline);
        out = std::move(result);
    } else {
        // No points at all is a success with an empty result; points without an outline mean that
        // the allocation failed.
        ok = ok && points == 0;
        out = PathData{};
    }
    FT_Stroker_Done(stroker);
    return ok;
}

}  // namespace pd::gdi

extern "C" {

// A new bracket throws away any earlier path, open or finished. When RecordPathCall takes the
// call, the DC's path state is not touched here.
BOOL WINAPI BeginPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_BEGINPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        dc.path = PathData{};
        dc.path_open = true;
        dc.path_closed = false;
        return TRUE;
    });
}

// A bracket without any points may also be ended; it then counts as a finished, empty path.
BOOL WINAPI EndPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_ENDPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        if (!dc.path_open)
            return FALSE;
        dc.path_open = false;
        dc.path_closed = true;
        return TRUE;
    });
}

// Works in any state, so callers need no open bracket.
BOOL WINAPI AbortPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_ABORTPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        dc.path = PathData{};
        dc.path_open = dc.path_closed = false;
        return TRUE;
    });
}

BOOL WINAPI CloseFigure(HDC hdc) {
    if (RecordPathCall(hdc, EMR_CLOSEFIGURE))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        if (!dc.path_open || dc.path.Empty())
            return FALSE;
        dc.path.Close();
        return TRUE;
    });
}

// The path leaves the DC before drawing starts, so it is used up whatever DrawFigure does. The two
// flags select interior and outline, as the fill variants below show.
BOOL WINAPI StrokePath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_STROKEPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        PathData p;
        if (!TakePath(dc, p))
            return FALSE;
        DrawFigure(dc, p, false, true);
        return TRUE;
    });
}

BOOL WINAPI FillPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_FILLPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        PathData p;
        if (!TakePath(dc, p))
            return FALSE;
        DrawFigure(dc, p, true, false);
        return TRUE;
    });
}

BOOL WINAPI StrokeAndFillPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_STROKEANDFILLPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        PathData p;
        if (!TakePath(dc, p))
            return FALSE;
        DrawFigure(dc, p, true, true);
        return TRUE;
    });
}

// Unlike the drawing calls, this keeps the path finished in the DC, ready for a later stroke, fill
// or clip.
BOOL WINAPI FlattenPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_FLATTENPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        if (dc.path_open || !dc.path_closed)
            return FALSE;
        dc.path = dc.path.Flattened();
        return TRUE;
    });
}

BOOL WINAPI WidenPath(HDC hdc) {
    if (RecordPathCall(hdc, EMR_WIDENPATH))
        return TRUE;
    return WithDc(hdc, BOOL(FALSE), [](Dc& dc) {
        if (dc.path_open || !dc.path_closed)
            return FALSE;
        const Pen* pen = dc.s.pen.get();
        if (!pen || pen->LineStyle() == PS_NULL)
            return FALSE;
        // Cosmetic extended pens count as one device unit wide. Others scale with the DC but never
        // go below 1: width 2 at a scale of 3 gives 6, and width 0 gives 1.
        const double width = (pen->Geometric() || !pen->extended) ? std::max(1.0, pen->width * dc.LineScale()) : 1.0;
        const DWORD style = pen->extended ? pen->style : PS_ENDCAP_ROUND | PS_JOIN_ROUND;
        PathData widened;
        // The result goes into a separate object, so a failure leaves the DC's path intact.
        if (!WidenFigures(dc.path.Flattened(), width, style, dc.s.miter_limit, widened))
            return FALSE;
        dc.path = std::move(widened);
        return TRUE;
    });
}

// Once taken, the path is gone even if CombineClip then reports ERROR. The fill mode of the DC
// decides which overlaps belong to the region.
BOOL WINAPI SelectClipPath(HDC hdc, int mode) {
    if (RecorderOf(hdc)) {
        RecordFields(hdc, EMR_SELECTCLIPPATH, {static_cast<uint32_t>(mode)});
        return TRUE;
    }
    return WithDc(hdc, BOOL(FALSE), [mode](Dc& dc) {
        PathData p;
        if (!TakePath(dc, p))
            return FALSE;
        RegionData r = PathRegion(p, dc.s.poly_fill);
        return CombineClip(dc, &r, mode) != ERROR ? TRUE : FALSE;
    });
}

// Reads the path without consuming it. A count of 0 asks only for the number of points, and the
// pointers may then be null.
int WINAPI GetPath(HDC hdc, LPPOINT pts, LPBYTE types, int count) {
    auto dc = GetDc(hdc);
    if (!dc || dc->path_open || !dc->path_closed)
        return -1;
    int n = static_cast<int>(dc->path.points.size());
    if (count == 0)
        return n;
    // Arrays that are too short get nothing written, not a partial path.
    if (!pts || !types || count < n) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        const PathPoint& p = dc->path.points[size_t(i)];
        // Points are stored in device units while the caller gets logical ones. DpToLp changes its
        // arguments in place, so it works on copies, and rounding comes last.
        double x = p.x, y = p.y;
        dc->DpToLp(x, y);
        pts[i] = POINT{static_cast<LONG>(RoundToInt(x)), static_cast<LONG>(RoundToInt(y))};
        types[i] = p.type;
    }
    return n;
}

// Uses up the path as SelectClipPath does, and the resulting region is in device units.
HRGN WINAPI PathToRegion(HDC hdc) {
    auto dc = GetDc(hdc);
    PathData p;
    if (!dc || !TakePath(*dc, p))
        return nullptr;
    return MakeRegionHandle(PathRegion(p, dc->s.poly_fill));
}

}  // extern "C"
