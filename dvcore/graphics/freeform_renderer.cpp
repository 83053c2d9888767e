// Freeform shapes in the figure format and the single-path format.
#include "freeform_renderer.h"

#include <cstdlib>
#include <vector>

#include "bezier_flattening.h"
#include "composed_shape_parts.h"
#include "figure_outlines.h"
#include "plane_transform.h"
#include "point_list.h"
#include "shape_shadows.h"

using shape_parts::Placement;

namespace {

// How segment codes are read. FigureStrict takes only code 1 as a curve point and obeys the end
// code 6; SinglePathStrict takes every non-zero code, 6 included, as a curve point; Loose lets any
// non-zero code start a curve without looking at the codes after it, and closes the list.
enum class CurveRule { FigureStrict, SinglePathStrict, Loose };

// Stored curves far apart flatten into many points each; a path longer than this is refused.
constexpr size_t kMaxPathPoints = size_t{1} << 18;

// Appends the cubic from a to d, without its first point.
bool AppendCurve(std::vector<POINT>& list, POINT a, POINT b, POINT c, POINT d) {
    const POINT control[4] = {a, b, c, d};
    int n = 0;
    // The buffer object owns the flattened points, so both early returns below release them.
    geometry::PointBuffer curve(FlattenCubic(control, 4, &n, 0));
    // With n at least 1 the begin + 1 used below never passes the end; n of exactly 1 appends
    // nothing.
    if (!curve || n < 1)
        return false;
    // Counts all n points although n - 1 are added, so a list that has just taken a curve holds at
    // most 262143 points. It is tested before the insert, so a refused curve leaves the list
    // unchanged.
    if (list.size() + size_t(n) > kMaxPathPoints)
        return false;
    // Point a is left out because the walk has normally placed it already as the end of the
    // previous segment.
    list.insert(list.end(), curve.get() + 1, curve.get() + n);
    return true;
}

bool IsCurvePoint(int32_t code, CurveRule rule) {
    return rule == CurveRule::FigureStrict ? code == freeform_code::kCurve : code != freeform_code::kLine;
}

// Walks the entries by the rule; false when a curve cannot be flattened.
bool WalkEntries(int n, const POINT* P, const int32_t* codes, CurveRule rule, std::vector<POINT>& list) {
    // A false return may leave points in the list, so callers drop the list instead of using it.
    if (!P || !codes || n < 1)
        return false;
    // The first point is placed whatever its code, which is why a sub-path may begin with its own
    // sub-path code. It also means that a successful walk never yields an empty list.
    list.push_back(P[0]);
    int i = 1;
    while (i < n) {
        const int32_t code = codes[i];
        if (rule == CurveRule::Loose) {
            // A curve uses entries i to i + 2 and starts from i - 1. With four entries coded 0, 1,
            // 1, 1 the test at i = 1 is 3 < 4, so one curve runs from P[0] to P[3]; with three
            // entries it is 3 < 3, and both remaining points are added as straight ones.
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
            // Enough entries are left for two control points and an end point of their own.
            if (i + 2 < n) {
                // A curve point followed by something else has no second control point, so it
                // becomes a plain corner and the walk moves on by one.
                if (!IsCurvePoint(codes[i + 1], rule)) {
                    list.push_back(P[i++]);
                    continue;
                }
                // The third entry is the end point whatever its code. With codes 2, 1, 1, 0 the
                // curve ends on P[3], i becomes 3, and the line code there adds P[3] a second
                // time.
                if (!AppendCurve(list, P[i - 1], P[i], P[i + 1], P[i + 2]))
                    return false;
                // A curve whose end point is not a curve point leaves it to be added once more.
                i += IsCurvePoint(codes[i + 2], rule) ? 3 : 2;
            } else if (i + 1 < n && IsCurvePoint(codes[i + 1], rule)) {
                // Only two control points are left, so the curve ends on the first point of the
                // path. With three entries coded 2, 1, 1 it runs from P[0] through the controls
                // P[1] and P[2] back to P[0].
                if (!AppendCurve(list, P[i - 1], P[i], P[i + 1], P[0]))
                    return false;
                i += 2;
            } else {
                // A single curve point at the very end has nothing to bend towards and is joined
                // by a straight line.
                list.push_back(P[i++]);
            }
        } else if (code == freeform_code::kEndSubpath) {
            // Reached under FigureStrict only, since SinglePathStrict has already taken code 6 as
            // a curve point. Entries after it in the sub-path are ignored.
            break;
        } else {
            ++i;  // codes that place no point here
        }
    }
    // Added even when the last point already equals the first, so a loose list has at least two
    // points.
    if (rule == CurveRule::Loose)
        list.push_back(P[0]);
    return true;
}

// Copies the list into a block that the caller owns. On failure it returns null and leaves
// outCount as it was, so callers set their count to 0 beforehand.
POINT* ToHeap(const std::vector<POINT>& list, int* outCount) {
    POINT* out = geometry::CopyPoints(list.data(), list.size());
    if (out && outCount)
        *outCount = int(list.size());
    return out;
}

bool FillOn(const ShapeFillAttributes* fill) { return shape_parts::FillOn(fill); }

// One sub-path's list by the rule and, when the fill is drawn, its region turned about
// the centre; `built` sees the list before the region is made. Nothing is handed back
// when the list cannot be built or 3-D is on.
template <typename Built>
int BuildSubpath(CurveRule rule, int count, const POINT* points, const int32_t* codes, float rotation, POINT centre,
                 const ShapeFillAttributes* fill, const ShapeThreeDAttributes* threeD, POINT** outList,
                 int* outCount, HRGN* outRegion, Built built) {
    // All three outputs are required. They are cleared before anything can fail, so after a 0 from
    // a later step the caller finds null, 0 and null.
    if (!outList || !outCount || !outRegion)
        return 0;
    *outList = nullptr;
    *outCount = 0;
    *outRegion = nullptr;
    // Stops before the list is built, so with 3-D on neither the callback nor the region step
    // runs.
    if (shape_parts::ThreeDOn(threeD))
        return 0;
    std::vector<POINT> list;
    if (!WalkEntries(count, points, codes, rule, list))
        return 0;
    // Held in an owning buffer until the final release, while the vector stays available for the
    // region below.
    geometry::PointBuffer heap(ToHeap(list, outCount));
    if (!heap)
        return 0;
    // The callback sees unrotated points; whoever draws them has to apply the rotation itself.
    built(heap.get(), *outCount);
    // Only the region is made from turned points. The list handed back stays unrotated because the
    // stroke passes rotate it later, and turning it here would rotate the outline twice.
    if (FillOn(fill) && list.size() >= 2) {
        // If the turning fails the region stays null but the list is still returned, so a result
        // of 1 does not promise a region.
        geometry::PointBuffer turned(RotatePointArray(list.data(), int(list.size()), &centre, rotation));
        if (turned)
            *outRegion = CreatePolygonRgn(turned.get(), int(list.size()), ALTERNATE);
    }
    *outList = heap.release();
    return 1;
}

}  // namespace

// This overload only builds the list and needs no device context; the overload with an HDC also
// draws the shadow and makes the region. The caller owns the result.
POINT* BuildFreeformSubpathEx(int count, const POINT* points, const int32_t* codes, int* outCount) {
    std::vector<POINT> list;
    if (!WalkEntries(count, points, codes, CurveRule::Loose, list))
        return nullptr;
    return ToHeap(list, outCount);
}

// Leaves the path open, except where two trailing control points curve back to the start. The
// caller owns the result.
POINT* BuildFreeformSinglePathList(int count, const POINT* points, const int32_t* codes, int* outCount) {
    std::vector<POINT> list;
    if (!WalkEntries(count, points, codes, CurveRule::SinglePathStrict, list))
        return nullptr;
    return ToHeap(list, outCount);
}

// The unnamed parameters are not used; they keep the signature parallel to the kind-6 form, which
// needs them for its shadow. The empty callback means that nothing is drawn while this list is
// built.
int BuildFreeformSubpath(HDC, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                         int centreY, int, int, int, int, int, int, const ShapeFillAttributes* fill,
                         ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes* threeD,
                         POINT** outList, int* outCount, HRGN* outRegion) {
    return BuildSubpath(CurveRule::FigureStrict, count, points, codes, rotation, {centreX, centreY}, fill, threeD,
                        outList, outCount, outRegion, [](const POINT*, int) {});
}

namespace {

// Splits a figure's entries at every sub-path code after the first and builds each part;
// the parts' regions are combined so that sub-paths inside others cut holes.
template <typename Build>
int SplitFigure(FreeformFigure* out, int count, const POINT* points, const int32_t* codes, Build build) {
    if (!out || !points || !codes || count < 1)
        return 0;
    // Entry 0 always opens the first part, and the scan starts at 1 so that a sub-path code there
    // does not create an empty part. Codes 2, 0, 0, 2, 0, 0 give starts 0 and 3, hence two parts
    // of three entries.
    std::vector<int> starts{0};
    for (int i = 1; i < count; ++i)
        if (codes[i] == freeform_code::kSubpath)
            starts.push_back(i);
    const int n = int(starts.size());
    // Zeroed memory matters: the slot of a sub-path that cannot be built stays null with count 0,
    // which the stroke and release loops rely on.
    out->subpaths = static_cast<POINT**>(std::calloc(size_t(n), sizeof(POINT*)));
    out->subpathCounts = static_cast<int*>(std::calloc(size_t(n), sizeof(int)));
    if (!out->subpaths || !out->subpathCounts) {
        // The count is still 0 here, so only the arrays are freed. The release also resets the
        // whole record, including the line kind and points the caller had stored in it.
        ReleaseFreeformFigure(out);
        return 0;
    }
    // Set only once both arrays exist, so a non-zero count implies that they can be indexed.
    out->subpathCount = n;
    for (int s = 0; s < n; ++s) {
        const int from = starts[size_t(s)], to = s + 1 < n ? starts[size_t(s) + 1] : count;
        HRGN region = nullptr;
        // The result is ignored on purpose of keeping the rest: one sub-path that fails leaves its
        // slot empty and the others are still built.
        build(to - from, points + from, codes + from, &out->subpaths[s], &out->subpathCounts[s], &region);
        if (!region)
            continue;
        // The first region is adopted as it is and belongs to the figure from here on; later ones
        // are merged into it and deleted.
        if (!out->region) {
            out->region = region;
        } else {
            // Exclusive-or works by parity: an area covered by two sub-paths becomes a hole, and
            // one covered by three is filled again.
            CombineRgn(out->region, out->region, region, RGN_XOR);
            DeleteObject(region);
        }
    }
    return 1;
}

// The figures of a figure-format list, each built with its own header switches applied
// to copies of the records. `build` gets the figure, its entries and the switched records.
template <typename Line, typename Build>
std::vector<FreeformFigure> BuildFigures(int count, const POINT* points, const int32_t* codes,
                                         const ShapeFillAttributes* fill, const Line* line, Build build) {
    std::vector<FreeformFigure> figures;
    // The index of the open figure code, or -1 when no figure is open. An end code without a start
    // is skipped, and a second start before an end replaces the first.
    int start = -1;
    for (int i = 0; i < count; ++i) {
        if (codes[i] == freeform_code::kFigure) {
            start = i;
        } else if (codes[i] == freeform_code::kEndFigure && start >= 0) {
            const int k = start;
            start = -1;
            // Four entries, the figure code and three header slots, come before the figure's own.
            // With the start at 0 and the end at 9 this gives 5 entries, at indices 4 to 8.
            const int entries = i - k - 4;
            // Besides dropping empty figures, this guarantees that the header slots k + 1 to k + 3
            // read below lie before the end code.
            if (entries < 1)
                continue;
            ShapeFillAttributes figureFill = fill ? *fill : ShapeFillAttributes{kLineNone};
            Line figureLine = line ? *line : Line{};
            // Without a line record both line kinds are switched off, so the copy asks for no
            // stroke.
            if (!line)
                figureLine.dashStyle = figureLine.patternType = kLineNone;
            // The switch clears only the dash kind; a pattern kind in the record stays on and
            // still gets the figure stroked later.
            if (codes[k + 1] == 0)
                figureLine.dashStyle = kLineNone;
            // Takes effect through the region: with the fill off none is built, although the later
            // fill passes are given the caller's own record.
            if (codes[k + 3] == 0)
                figureFill.fillKind = kLineNone;
            FreeformFigure figure;
            figure.firstLineKind = figureLine.dashStyle;
            // Points into the caller's array and is not freed with the figure, so that array has
            // to outlive the figures.
            figure.points = points + k + 4;
            figure.pointCount = entries;
            build(&figure, entries, points + k + 4, codes + k + 4, &figureFill, &figureLine);
            // A plain member copy: the vector's element takes over the lists and region. The local
            // has no destructor, so nothing is freed twice, but it must not be released here.
            figures.push_back(figure);
        }
    }
    return figures;
}

// The figure's sub-paths stroked open (kind-6 lists are closed on their first point),
// unless both its kept line kind and the record's pattern kind are off; then freed.
template <typename Line, typename Stroke>
void StrokeAndRelease(std::vector<FreeformFigure>& figures, const Line* line, Stroke stroke) {
    for (FreeformFigure& figure : figures) {
        // The dash kind is the figure's own, after its switch, while the pattern kind comes from
        // the shared record. Either one being on is enough.
        const bool stroked = figure.firstLineKind != kLineNone || (line && line->patternType != kLineNone);
        for (int s = 0; s < figure.subpathCount && stroked && line; ++s)
            if (figure.subpaths[s])
                stroke(figure.subpaths[s], figure.subpathCounts[s]);
        // Runs even when nothing was stroked or the line record is null, so this call is what ends
        // the figures' lifetime.
        ReleaseFreeformFigure(&figure);
    }
}

}  // namespace

int BuildFreeformFigure(FreeformFigure* out, HDC dc, int count, const POINT* points, const int32_t* codes,
                        float rotation, int centreX, int centreY, int left, int top, int width, int height, int flipH,
                        int flipV, const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                        const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // Adapts the splitter's callback to the strict sub-path builder; each call gets pointers
    // already moved to its part, and the outputs go straight into the figure's slots.
    return SplitFigure(out, count, points, codes,
                       [&](int n, const POINT* p, const int32_t* c, POINT** list, int* listCount, HRGN* region) {
                           BuildFreeformSubpath(dc, n, p, c, rotation, centreX, centreY, left, top, width, height,
                                                flipH, flipV, fill, line, shadow, threeD, list, listCount, region);
                       });
}

int BuildFreeformFigureEx(FreeformFigure* out, HDC dc, int count, const POINT* points, const int32_t* codes,
                          float rotation, int centreX, int centreY, int left, int top, int width, int height,
                          int flipH, int flipV, const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    return SplitFigure(out, count, points, codes,
                       [&](int n, const POINT* p, const int32_t* c, POINT** list, int* listCount, HRGN* region) {
                           // Resolves to the overload with a device context, so splitting a kind-6
                           // figure can already draw shadows.
                           BuildFreeformSubpathEx(dc, n, p, c, rotation, centreX, centreY, left, top, width, height,
                                                  flipH, flipV, fill, line, shadow, threeD, list, listCount, region);
                       });
}

int BuildFreeformSubpathEx(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                           int centreY, int left, int top, int width, int height, int, int,
                           const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD, POINT** outList,
                           int* outCount, HRGN* outRegion) {
    const POINT centre{centreX, centreY};
    // Each sub-path casts its plain shadow as soon as it is built.
    return BuildSubpath(CurveRule::Loose, count, points, codes, rotation, centre, fill, threeD, outList, outCount,
                        outRegion, [&](const POINT* list, int n) {
                            // Runs before the figure is filled, so its shadow lies under its own
                            // fill. As figures are finished one by one, the shadow of a later
                            // figure can fall on an earlier one.
                            if (shape_parts::PlainShadowOn(shadow))
                                DrawPolygonShadowEx(dc, list, n, left, top, width, height, fill, line, shadow,
                                                    rotation, &centre);
                        });
}

// Frees with std::free, so the lists stored in a figure have to come from malloc or a compatible
// allocator. The closing reset makes a second call on the same figure harmless.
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
    // Nothing to draw counts as success, unlike the single-path form, which returns 0 for the same
    // input.
    if (!points || !codes || count < 1)
        return 1;
    const Placement at{rotation, centreX, centreY, left, top, width, height, flipH, flipV};
    const POINT centre = at.Centre();
    // All figures are built before anything is painted, because the effect shadow takes the whole
    // set at once.
    std::vector<FreeformFigure> figures = BuildFigures(
        count, points, codes, fill, line,
        [&](FreeformFigure* figure, int entries, const POINT* p, const int32_t* c, const ShapeFillAttributes* f,
            ShapeLineAttributes* l) {
            BuildFreeformFigure(figure, dc, entries, p, c, rotation, centreX, centreY, left, top, width, height,
                                flipH, flipV, f, l, shadow, threeD);
        });
    const int figureCount = int(figures.size());
    const bool effect = shadow && shadow->effectShadow;
    // Placement '0' puts the effect shadow under the fills and '1', further down, over them; with
    // other values neither call is made.
    if (effect && shadow->placement == '0')
        DrawFreeformShadow(dc, figures.data(), figureCount, left, top, width, height, fill, line, shadow, rotation,
                           &centre);
    // Each figure's region (its sub-paths' exclusive-or) with the figure's own stored points;
    // the regions go with the figures (the shadow over the fill asks which figures have one).
    for (const FreeformFigure& figure : figures)
        shape_parts::FillRegionOf(dc, figure.region, at, fill, figure.points, figure.pointCount);
    if (effect && shadow->placement == '1')
        DrawFreeformShadow(dc, figures.data(), figureCount, left, top, width, height, fill, line, shadow, rotation,
                           &centre);
    // Has to be last: it frees the lists and regions that the shadow and fill passes read, and it
    // puts the outlines on top.
    StrokeAndRelease(figures, line, [&](const POINT* list, int n) {
        DrawOutlinePolyline(dc, list, n, line, rotation, &centre);
    });
    return 1;
}

int DrawFreeformFiguresEx(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                          int centreY, int left, int top, int width, int height, int flipH, int flipV,
                          const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                          const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    if (!points || !codes || count < 1)
        return 1;
    // Each figure is filled as soon as it is built, with no flips.
    const Placement unflipped{rotation, centreX, centreY, left, top, width, height, 0, 0};
    const POINT centre = unflipped.Centre();
    std::vector<FreeformFigure> figures = BuildFigures(
        count, points, codes, fill, line,
        [&](FreeformFigure* figure, int entries, const POINT* p, const int32_t* c, const ShapeFillAttributes* f,
            ShapeLineAttributesEx* l) {
            BuildFreeformFigureEx(figure, dc, entries, p, c, rotation, centreX, centreY, left, top, width, height,
                                  flipH, flipV, f, l, shadow, threeD);
            // There is no region when the figure's fill is off or 3-D is on; its sub-paths, if
            // built, are still kept for the stroke.
            if (!figure->region)
                return;
            // Filled at once, with the points of its last sub-path.
            const int last = figure->subpathCount - 1;
            shape_parts::FillRegionOf(dc, figure->region, unflipped, fill, last >= 0 ? figure->subpaths[last] : nullptr,
                                      last >= 0 ? figure->subpathCounts[last] : 0);
            // The region has done its work after the fill. Clearing the pointer keeps the later
            // release from deleting the same handle again.
            DeleteObject(figure->region);
            figure->region = nullptr;
        });
    // Strokes start only after every figure has been filled, so no fill covers an outline.
    StrokeAndRelease(figures, line, [&](const POINT* list, int n) {
        DrawOutlinePolylineEx(dc, list, n, line, rotation, &centre);
    });
    return 1;
}

namespace {

// Overloaded on the line record type, as is StrokeList below, so that the SinglePath template can
// serve both kinds of record with the same calls.
int PlainShadow(HDC dc, const POINT* list, int n, const Placement& at, const ShapeFillAttributes* fill,
                const ShapeLineAttributes* line, const ShapeShadowAttributes* shadow, const POINT* centre) {
    return DrawPolygonShadow(dc, list, n, at.left, at.top, at.width, at.height, fill, line, shadow, at.rotation,
                             centre);
}
int PlainShadow(HDC dc, const POINT* list, int n, const Placement& at, const ShapeFillAttributes* fill,
                const ShapeLineAttributesEx* line, const ShapeShadowAttributes* shadow, const POINT* centre) {
    return DrawPolygonShadowEx(dc, list, n, at.left, at.top, at.width, at.height, fill, line, shadow, at.rotation,
                               centre);
}
void StrokeList(HDC dc, const POINT* list, int n, const Placement& at, ShapeLineAttributes* line) {
    shape_parts::StrokeOpen(dc, list, n, at, line);
}
void StrokeList(HDC dc, const POINT* list, int n, const Placement& at, ShapeLineAttributesEx* line) {
    const POINT centre = at.Centre();
    // Skips the stroke only when both kinds are off; a pattern without a dash style, or the
    // reverse, is still drawn.
    if (line && !(line->dashStyle == kLineNone && line->patternType == kLineNone))
        DrawOutlinePolylineEx(dc, list, n, line, at.rotation, &centre);
}

// The single-path passes over a built list: plain shadow, 3-D stop, fill, open outline.
template <typename Line>
int SinglePath(HDC dc, POINT* built, int n, const Placement& at, const ShapeFillAttributes* fill, Line* line,
               const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    // Takes ownership of the built list at once, so each return below frees it and the callers
    // must not.
    geometry::PointBuffer list(built);
    if (!list)
        return 0;
    const POINT centre = at.Centre();
    // Drawn before the 3-D test, so a single path keeps its plain shadow with 3-D on, whereas a
    // figure sub-path is not even built then.
    if (shape_parts::PlainShadowOn(shadow))
        PlainShadow(dc, list.get(), n, at, fill, line, shadow, &centre);
    if (shape_parts::ThreeDOn(threeD))
        return 1;
    // The fill comes before the outline, which would otherwise be partly covered by it.
    shape_parts::FillFigure(dc, list.get(), n, at, fill);
    StrokeList(dc, list.get(), n, at, line);
    return 1;
}

}  // namespace

int DrawFreeformSinglePath(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation, int centreX,
                           int centreY, int left, int top, int width, int height, int flipH, int flipV,
                           const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                           const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    int n = 0;
    // Built in a statement of its own because the order of evaluating arguments is not fixed:
    // inside the call below, n could be read before the builder had set it. A null list makes
    // SinglePath return 0.
    POINT* list = BuildFreeformSinglePathList(count, points, codes, &n);
    return SinglePath(dc, list, n, {rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                      shadow, threeD);
}

int DrawFreeformSinglePathEx(HDC dc, int count, const POINT* points, const int32_t* codes, float rotation,
                             int centreX, int centreY, int left, int top, int width, int height, int flipH, int flipV,
                             const ShapeFillAttributes* fill, ShapeLineAttributesEx* line,
                             const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    int n = 0;
    // Uses the loose rule, so the list ends on its first point and the open stroke still comes out
    // as a closed outline.
    POINT* list = BuildFreeformSubpathEx(count, points, codes, &n);
    return SinglePath(dc, list, n, {rotation, centreX, centreY, left, top, width, height, flipH, flipV}, fill, line,
                      shadow, threeD);
}
