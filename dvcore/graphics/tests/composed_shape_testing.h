// Test helpers for the composed shape renderers: a white 32-bit canvas, a fill pass that
// records every figure and paints it in the fill's colour, and a plain black line.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>
#include <surface_dc.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "arc_flattening.h"
#include "figure_shape_renderers.h"
#include "point_list_testing.h"
#include "shape_renderer_frame.h"
#include "shape_shadows.h"

// One polygon fill as the painter received it. The points are copied because callers may free
// their outline as soon as the fill returns.
struct FillCall {
    std::vector<POINT> points;
    COLORREF colour;
    int32_t kind;
};

// The list is one object for the whole test program and keeps growing until the next
// RecordingPasses clears it. References to its elements become invalid when another fill is
// recorded.
inline std::vector<FillCall>& RecordedFills() {
    static std::vector<FillCall> fills;
    return fills;
}

// Records the figure and paints it in the fill's colour.
inline int RecordAndPaintFill(HDC dc, const POINT* points, int count, const ShapeFillAttributes* fill) {
    const COLORREF colour = FillRecordColor(fill);
    // Recorded before any painting, so the entry exists even if the region or brush can't be
    // created. The fill is read here and must not be null.
    RecordedFills().push_back({std::vector<POINT>(points, points + count), colour, fill->fillKind});
    // ALTERNATE leaves out areas that the outline encloses an even number of times.
    HRGN region = CreatePolygonRgn(points, count, ALTERNATE);
    HBRUSH brush = CreateSolidBrush(colour);
    if (region && brush)
        FillRgn(dc, region, brush);
    if (brush)
        DeleteObject(brush);
    if (region)
        DeleteObject(region);
    // Reports success whether or not anything was painted; tests judge by the record or the
    // pixels.
    return 1;
}

// A region fill as the fill engine received it; the region kept as its data.
struct RegionFillCall {
    // Kept as bytes because the caller may delete the region after the call, which would leave a
    // stored handle useless.
    std::vector<BYTE> region;
    std::vector<POINT> points;
    COLORREF colour;
    RECT box;  // left, top, width, height
    float rotation;
    // Holds (-1, -1) when the caller passed no centre.
    POINT centre;
    int flipH, flipV;
};

inline std::vector<RegionFillCall>& RecordedRegionFills() {
    static std::vector<RegionFillCall> fills;
    return fills;
}

// The bytes of a region's data, for comparing regions.
inline std::vector<BYTE> RegionBytes(HRGN region) {
    // The first call only asks for the size. A null region gives size 0 and so an empty vector.
    const DWORD size = region ? GetRegionData(region, 0, nullptr) : 0;
    std::vector<BYTE> bytes(size);
    if (size)
        GetRegionData(region, size, reinterpret_cast<RGNDATA*>(bytes.data()));
    return bytes;
}

// Records the region fill and paints the region in the fill's colour.
inline int RecordAndPaintRegion(HDC dc, HRGN region, int left, int top, int width, int height,
                                const ShapeFillAttributes* fill, float rotation, const POINT* centre,
                                const POINT* points, int count, int flipH, int flipV) {
    const COLORREF colour = FillRecordColor(fill);
    // A null point list is recorded as empty, whatever the count says.
    RecordedRegionFills().push_back({RegionBytes(region),
                                     points ? std::vector<POINT>(points, points + count) : std::vector<POINT>(),
                                     colour,
                                     {left, top, width, height},
                                     rotation,
                                     centre ? *centre : POINT{-1, -1},
                                     flipH,
                                     flipV});
    HBRUSH brush = CreateSolidBrush(colour);
    if (brush) {
        // The region is only used here and stays the caller's to delete.
        FillRgn(dc, region, brush);
        DeleteObject(brush);
    }
    return 1;
}

// Installs the recording fill passes (polygons, and the ellipses of the oval shapes, as
// the ellipse flattened in its normalised box) and the real shadow passes for the
// object's lifetime.
class RecordingPasses {
public:
    // The shadow passes are put into the tables first and the recording fills are set after them,
    // so that the recording fills are the ones in force. Clearing both lists gives each test
    // counts that start at zero.
    RecordingPasses() {
        RecordedFills().clear();
        RecordedRegionFills().clear();
        ShapePassPainters p;
        UseShapeShadowPainters(&p);
        p.fillRegion = RecordAndPaintRegion;
        p.fillPath = [](HDC dc, POINT* points, int count, int, int, int, int, const ShapeFillAttributes* fill, float,
                        const POINT*, int, int) { return RecordAndPaintFill(dc, points, count, fill); };
        SetShapePassPainters(p);
        ShapeFigurePainters figures;
        UseShapeShadowFigurePainters(&figures);
        figures.fillEllipse = [](HDC dc, int l, int t, int r, int b, int, int, int, int,
                                 const ShapeFillAttributes* fill, float, const POINT*, int, int) {
            int n = 0;
            // Flipped shapes may hand over their corners in reverse, so they are sorted first. The
            // flattened outline is allocated for the caller and freed below; a null result paints
            // nothing and returns 0.
            POINT* ellipse = FlattenEllipse(std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b), &n, 0);
            const int painted = ellipse ? RecordAndPaintFill(dc, ellipse, n, fill) : 0;
            std::free(ellipse);
            return painted;
        };
        SetShapeFigurePainters(figures);
    }
    // Installs tables with just the shadow passes, not whatever was set before, so these objects
    // should not be nested. The records stay readable afterwards.
    ~RecordingPasses() {
        ShapePassPainters p;
        UseShapeShadowPainters(&p);
        SetShapePassPainters(p);
        ShapeFigurePainters figures;
        UseShapeShadowFigurePainters(&figures);
        SetShapeFigurePainters(figures);
    }
    // A copy's destructor would take the recording passes away while the first object is still in
    // use.
    RecordingPasses(const RecordingPasses&) = delete;
    RecordingPasses& operator=(const RecordingPasses&) = delete;
};

class ShapeCanvas {
public:
    ShapeCanvas(int width, int height) : canvas_(width, height, 32, MemoryCanvas::Kind::DeviceBitmap) {
        canvas_.Clear();
    }

    HDC dc() const { return canvas_.Dc(); }
    // GetPixel returns 0xFFFFFFFF outside the canvas, which the mask turns into white; a point off
    // the canvas therefore looks unpainted.
    COLORREF At(int x, int y) const { return GetPixel(dc(), x, y) & 0xFFFFFF; }
    // Kept in the test output folder for a person to look at.
    void Save(const std::string& name) const {
        const std::string path = ::testing::TempDir() + "/dvcore_graphics_" + name + ".png";
        EXPECT_TRUE(PdSaveDcPng(dc(), path.c_str())) << path;
    }
    // Counts exact matches only, reading the pixels one at a time.
    int Count(COLORREF colour) const {
        int n = 0;
        for (int y = 0; y < canvas_.Height(); ++y)
            for (int x = 0; x < canvas_.Width(); ++x)
                n += At(x, y) == colour;
        return n;
    }

private:
    MemoryCanvas canvas_;
};

constexpr COLORREF kTestWhite = RGB(255, 255, 255);
constexpr COLORREF kTestBlack = RGB(0, 0, 0);

// A continuous line without pattern or arrowheads. Fields not named here are zero.
inline ShapeLineAttributes SolidLine(COLORREF colour = kTestBlack, float width = 1) {
    ShapeLineAttributes line{};
    line.dashStyle = 1;
    line.compoundStyle = 1;
    line.lineColor = colour;
    line.patternType = kLineNone;
    line.lineWidth = width;
    line.beginArrowStyle = kLineNone;
    line.endArrowStyle = kLineNone;
    return line;
}

// The same plain line for the renderers that take the extended attributes, with its width fixed at
// 1.
inline ShapeLineAttributesEx SolidLineEx(COLORREF colour = kTestBlack) {
    ShapeLineAttributesEx line{};
    line.dashStyle = 1;
    line.compoundStyle = 1;
    line.lineColor = colour;
    line.patternType = kLineNone;
    line.lineWidth = 1;
    line.beginArrowStyle = line.endArrowStyle = kLineNone;
    return line;
}

inline ShapeLineAttributes NoLine() {
    ShapeLineAttributes line = SolidLine();
    // Only the dash style turns the line off; colour and width keep their ordinary values, so a
    // renderer has to test the style.
    line.dashStyle = kLineNone;
    return line;
}

// The tolerance itself still counts as near, and a NaN on either side gives false.
inline bool Near(double a, double b, double tolerance) { return a - b <= tolerance && b - a <= tolerance; }

// Takes the smallest x and y separately: (3, 9) and (5, 1) give (3, 1), which need not be a point
// of the list. An empty list gives (0, 0).
inline POINT PointsMinOf(const std::vector<POINT>& points) {
    POINT m = points.empty() ? POINT{0, 0} : points.front();
    for (const POINT& p : points) {
        m.x = std::min(m.x, p.x);
        m.y = std::min(m.y, p.y);
    }
    return m;
}
inline POINT PointsMaxOf(const std::vector<POINT>& points) {
    // Starts from the first point, since starting from zero would be wrong for a list with only
    // negative coordinates.
    POINT m = points.empty() ? POINT{0, 0} : points.front();
    for (const POINT& p : points) {
        m.x = std::max(m.x, p.x);
        m.y = std::max(m.y, p.y);
    }
    return m;
}
