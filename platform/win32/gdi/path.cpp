// Path calls: recording figures, and stroking, filling, clipping or flattening them.
#include "draw.h"
#include "metafile_recorder.h"
#include "stock_objects.h"

#include <algorithm>
#include <cmath>

using namespace pd::gdi;

namespace {

// Takes the finished path from the DC (GDI discards it once used).
bool TakePath(Dc& dc, PathData& out) {
    if (dc.path_open || !dc.path_closed)
        return false;
    out = std::move(dc.path);
    dc.path = PathData{};
    dc.path_closed = false;
    return true;
}

constexpr RECT kUnlimited{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28};

RegionData PathRegion(const PathData& path, int mode) {
    Coverage c = FillCoverage(path, mode, kUnlimited);
    if (c.Empty())
        return RegionData{};
    return RegionFromMask(c.mask.data(), c.width, c.x0, c.y0, c.width, c.height);
}

}  // namespace

extern "C" {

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
    return WithDc(hdc, BOOL(FALSE), [](Dc&) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    });
}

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

int WINAPI GetPath(HDC hdc, LPPOINT pts, LPBYTE types, int count) {
    auto dc = GetDc(hdc);
    if (!dc || dc->path_open || !dc->path_closed)
        return -1;
    int n = static_cast<int>(dc->path.points.size());
    if (count == 0)
        return n;
    if (!pts || !types || count < n) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        const PathPoint& p = dc->path.points[size_t(i)];
        double x = p.x, y = p.y;
        dc->DpToLp(x, y);
        pts[i] = POINT{static_cast<LONG>(RoundToInt(x)), static_cast<LONG>(RoundToInt(y))};
        types[i] = p.type;
    }
    return n;
}

HRGN WINAPI PathToRegion(HDC hdc) {
    auto dc = GetDc(hdc);
    PathData p;
    if (!dc || !TakePath(*dc, p))
        return nullptr;
    return MakeRegionHandle(PathRegion(p, dc->s.poly_fill));
}

}  // extern "C"
