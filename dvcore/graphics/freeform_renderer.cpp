// Freeform shapes in the figure format and the single-path format.
#include "freeform_renderer.h"

#include <cstdlib>
#include <vector>

#include "bezier_flattening.h"
#include "composed_shape_parts.h"
#include "plane_transform.h"
#include "point_list.h"
#include "shape_shadows.h"

using shape_parts::Placement;

namespace {

enum class CurveRule { FigureStrict, SinglePathStrict, Loose };

// Stored curves far apart flatten into many points each; a path longer than this is refused.
constexpr size_t kMaxPathPoints = size_t{1} << 18;

// Appends the cubic from a to d, without its first point.
bool AppendCurve(std::vector<POINT>& list, POINT a, POINT b, POINT c, POINT d) {
    const POINT control[4] = {a, b, c, d};
    int n = 0;
    geometry::PointBuffer curve(FlattenCubic(control, 4, &n, 0));
    if (!curve || n < 1)
        return false;
    if (list.size() + size_t(n) > kMaxPathPoints)
        return false;
    list.insert(list.end(), curve.get() + 1, curve.get() + n);
    return true;
}

bool IsCurvePoint(int32_t code, CurveRule rule) {
    return rule == CurveRule::FigureStrict ? code == freeform_code::kCurve : code != freeform_code::kLine;
}

// Walks the entries by the rule; false when a curve cannot be flattened.
bool WalkEntries(int n, const POINT* P, const int32_t* codes, CurveRule rule, std::vector<POINT>& list) {
    if (!P || !codes || n < 1)
        return false;
    list.push_back(P[0]);
    int i = 1;
    while (i < n) {
        const int32_t code = codes[i];
        if (rule == CurveRule::Loose) {
            if (code != freeform_code::kLine && i + 2 < n) {
                if (!AppendCurve(list, P[i - 1], P[i], P[i + 1], P[i + 2]))
                    return false;
                i += 3;
            } else {
                list.push_back(P[i++]);
            }
            continue;
        }
        if (code == freeform_code::kLine) {
            list.push_back(P[i++]);
        } else if (IsCurvePoint(code, rule)) {
            if (i + 2 < n) {
                if (!IsCurvePoint(codes[i + 1], rule)) {
                    list.push_back(P[i++]);
                    continue;
                }
                if (!AppendCurve(list, P[i - 1], P[i], P[i + 1], P[i + 2]))
                    return false;
                // A curve whose end point is not a curve point leaves it to be added once more.
                i += IsCurvePoint(codes[i + 2], rule) ? 3 : 2;
            } else if (i + 1 < n && IsCurvePoint(codes[i + 1], rule)) {
                if (!AppendCurve(list, P[i - 1], P[i], P[i + 1], P[0]))
                    return false;
                i += 2;
            } else {
                list.push_back(P[i++]);
            }
        } else if (code == freeform_code::kEndSubpath) {
            break;
        } else {
            ++i;  // codes that place no point here
        }
    }
    if (rule == CurveRule::Loose)
        list.push_back(P[0]);
    return true;
}

POINT* ToHeap(const std::vector<POINT>& list, int* outCount) {
    POINT* out = geometry::CopyPoints(list.data(), list.size());
    if (out && outCount)
        *outCount = int(list.size());
    return out;
}

bool FillOn(const ShapeFillAttributes* fill) { return shape_parts::FillOn(fill); }

// All sub-paths of a figure as one list whose even-odd fill is their exclusive-or.
std::vector<POINT> FigureFillList(const FreeformFigure& figure) {
    std::vector<std::vector<POINT>> lists;
    for (int s = 0; s < figure.subpathCount; ++s)
        if (figure.subpaths[s] && figure.subpathCounts[s] > 1)
            lists.emplace_back(figure.subpaths[s], figure.subpaths[s] + figure.subpathCounts[s]);
    std::vector<const std::vector<POINT>*> refs;
    for (const auto& l : lists)
        refs.push_back(&l);
    return shape_parts::JoinForEvenOdd(refs);
}

}  // namespace

POINT* BuildFreeformSubpathEx(int count, const POINT* points, const int32_t* codes, int* outCount) {
    std::vector<POINT> list;
    if (!WalkEntries(count, points, codes, CurveRule::Loose, list))
        return nullptr;
    return ToHeap(list, outCount);
}

POINT* BuildFreeformSinglePathList(int count, const POINT* points, const int32_t* codes, int* outCount) {
    std::vector<POINT> list;
    if (!WalkEntries(count, points, codes, CurveRule::SinglePathStrict, list))
        return nullptr;
    return ToHeap(list, outCount);
}

int BuildFreeformSubpath(HDC, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                         int centreY, int, int, int, int, int, int, const ShapeFillAttributes* fill,
                         ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes* threeD,
                         POINT** outList, int* outCount, HRGN* outRegion) {
    if (!outList || !outCount || !outRegion)
        return 0;
    *outList = nullptr;
    *outCount = 0;
    *outRegion = nullptr;
    if (shape_parts::ThreeDOn(threeD))
        return 0;
    std::vector<POINT> list;
    if (!WalkEntries(count, points, codes, CurveRule::FigureStrict, list))
        return 0;
    geometry::PointBuffer heap(ToHeap(list, outCount));
    if (!heap)
        return 0;
    if (FillOn(fill) && list.size() >= 2) {
        const POINT centre{centreX, centreY};
        geometry::PointBuffer turned(RotatePointArray(list.data(), int(list.size()), &centre, rotation));
        if (turned)
            *outRegion = CreatePolygonRgn(turned.get(), int(list.size()), ALTERNATE);
    }
    *outList = heap.release();
    return 1;
}

int BuildFreeformFigure(FreeformFigure* out, HDC dc, int count, const POINT* points, const int32_t* codes,
                        float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                        int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    if (!out || !points || !codes || count < 1)
        return 0;
    std::vector<int> starts{0};
    for (int i = 1; i < count; ++i)
        if (codes[i] == freeform_code::kSubpath)
            starts.push_back(i);
    const int n = int(starts.size());
    out->subpaths = static_cast<POINT**>(std::calloc(size_t(n), sizeof(POINT*)));
    out->subpathCounts = static_cast<int*>(std::calloc(size_t(n), sizeof(int)));
    if (!out->subpaths || !out->subpathCounts) {
        ReleaseFreeformFigure(out);
        return 0;
    }
    out->subpathCount = n;
    for (int s = 0; s < n; ++s) {
        const int from = starts[size_t(s)], to = s + 1 < n ? starts[size_t(s) + 1] : count;
        HRGN region = nullptr;
        BuildFreeformSubpath(dc, to - from, points + from, codes + from, rotation, centreX, centreY, left, top, width,
                             height, flipH, flipV, fill, line, shadow, threeD, &out->subpaths[s],
                             &out->subpathCounts[s], &region);
        if (!region)
            continue;
        if (!out->region) {
            out->region = region;
        } else {
            // Sub-paths inside others cut holes.
            CombineRgn(out->region, out->region, region, RGN_XOR);
            DeleteObject(region);
        }
    }
    return 1;
}

void ReleaseFreeformFigure(FreeformFigure* figure) {
    if (!figure)
        return;
    if (figure->subpaths)
        for (int s = 0; s < figure->subpathCount; ++s)
            std::free(figure->subpaths[s]);
    std::free(figure->subpaths);
    std::free(figure->subpathCounts);
    if (figure->region)
        DeleteObject(figure->region);
    *figure = FreeformFigure{};
}

int DrawFreeformFigures(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                        int centreY, int left, int top, int width, int height, int flipH, int flipV,
                        const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    if (!points || !codes || count < 1)
        return 1;
    const Placement at{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    const POINT centre = at.Centre();
    std::vector<FreeformFigure> figures;
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (codes[i] == freeform_code::kFigure) {
            start = i;
        } else if (codes[i] == freeform_code::kEndFigure && start >= 0) {
            const int k = start;
            start = -1;
            const int entries = i - k - 4;
            if (entries < 1)
                continue;
            // The figure's header switches apply to this figure only.
            ShapeFillAttributes figureFill = fill ? *fill : ShapeFillAttributes{kLineNone};
            ShapeLineAttributes figureLine = line ? *line : ShapeLineAttributes{};
            if (!line)
                figureLine.dashStyle = figureLine.patternType = kLineNone;
            if (codes[k + 1] == 0)
                figureLine.dashStyle = kLineNone;
            if (codes[k + 3] == 0)
                figureFill.fillKind = kLineNone;
            FreeformFigure figure;
            figure.firstLineKind = figureLine.dashStyle;
            figure.points = points + k + 4;
            figure.pointCount = entries;
            BuildFreeformFigure(&figure, dc, entries, points + k + 4, codes + k + 4, rotation, centreX, centreY, left,
                                top, width, height, flipH, flipV, &figureFill, &figureLine, shadow, threeD);
            figures.push_back(figure);
        }
    }
    const int figureCount = int(figures.size());
    const bool effect = shadow && shadow->effectShadow;
    if (effect && shadow->placement == '0')
        DrawFreeformShadow(dc, figures.data(), figureCount, left, top, width, height, fill, line, shadow, rotation,
                           &centre);
    for (const FreeformFigure& figure : figures) {
        if (!figure.region)
            continue;
        const std::vector<POINT> area = FigureFillList(figure);
        shape_parts::FillFigure(dc, area.data(), int(area.size()), at, fill);
    }
    if (effect && shadow->placement == '1')
        DrawFreeformShadow(dc, figures.data(), figureCount, left, top, width, height, fill, line, shadow, rotation,
                           &centre);
    for (FreeformFigure& figure : figures) {
        const bool stroked = figure.firstLineKind != kLineNone || (line && line->patternType != kLineNone);
        for (int s = 0; s < figure.subpathCount && stroked && line; ++s)
            if (figure.subpaths[s])
                DrawOutlinePolyline(dc, figure.subpaths[s], figure.subpathCounts[s], line, rotation, &centre);
        ReleaseFreeformFigure(&figure);
    }
    return 1;
}

int DrawFreeformSinglePath(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                           int centreY, int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    int n = 0;
    geometry::PointBuffer list(BuildFreeformSinglePathList(count, points, codes, &n));
    if (!list)
        return 0;
    const Placement at{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    const POINT centre = at.Centre();
    if (shape_parts::PlainShadowOn(shadow))
        DrawPolygonShadow(dc, list.get(), n, left, top, width, height, fill, line, shadow, rotation, &centre);
    if (shape_parts::ThreeDOn(threeD))
        return 1;
    shape_parts::FillFigure(dc, list.get(), n, at, fill);
    shape_parts::StrokeOpen(dc, list.get(), n, at, line);
    return 1;
}
