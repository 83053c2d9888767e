// The shared pass order of the auto-shape renderers.
#include "shape_renderer_frame.h"

#include <vector>

#include "shape_shadows.h"

namespace {

// Draws a shape as a set sequence of passes: shadow behind, fill, shadow in front, then outline.
// Shadow and fill go through one process-wide table of painters, which starts with the shadow
// painters filled in and the fill entries empty, so polygons show no fill until
// SetShapePassPainters installs one. Rectangles are drawn as four-corner polygons, while lines
// have no fill pass. The draw functions return 1 whatever was painted.
constexpr int32_t kShadowNever = 255;

// Built on first use. SetShapePassPainters replaces the whole table, so entries left null in the
// new one drop the shadow painters too.
ShapePassPainters& Painters() {
    static ShapePassPainters painters = [] {
        ShapePassPainters p;
        UseShapeShadowPainters(&p);
        return p;
    }();
    return painters;
}

bool HasLine(const ShapeLineAttributes* line) {
    // Both styles must be kLineNone for the outline to vanish; a patterned line without a dash
    // style is still stroked.
    return line && !(line->dashStyle == kLineNone && line->patternType == kLineNone);
}
bool ThreeDOn(const ShapeThreeDAttributes* threeD) { return threeD && threeD->on != 0; }
bool EffectAt(const ShapeShadowAttributes* shadow, char placement) {
    return shadow && shadow->effectShadow != 0 && shadow->placement == placement;
}

}  // namespace

void SetShapePassPainters(const ShapePassPainters& painters) { Painters() = painters; }
const ShapePassPainters& GetShapePassPainters() { return Painters(); }

int DrawPolygonShape(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int left,
                     int top, int width, int height, int flipH, int flipV, const ShapeFillAttributes* fill,
                     ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                     const ShapeThreeDAttributes* threeD) {
    const ShapePassPainters& p = Painters();
    const POINT centre{centreX, centreY};
    if (shadow) {
        // A record draws either its plain shadow or its effect shadow, never both.
        if (shadow->effectShadow == 0) {
            if (shadow->shadowType != kLineNone && shadow->shadowType != kShadowNever && p.polygonShadow)
                p.polygonShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, &centre);
        } else if (EffectAt(shadow, '0') && p.polygonEffectShadow) {
            p.polygonEffectShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, &centre);
        }
    }
    // The '1' shadow is drawn further down, so a three-dimensional shape gets only the shadows
    // handled above.
    if (ThreeDOn(threeD))
        return 1;
    if (HasFill(fill) && p.fillPath && points && count > 0) {
        // The fill engine may convert its list in place; it gets a copy.
        std::vector<POINT> copy(points, points + count);
        p.fillPath(dc, copy.data(), count, left, top, width, height, fill, rotation, &centre, flipH, flipV);
    }
    // This has to follow the fill, which would otherwise cover it; the outline then goes over
    // both.
    if (EffectAt(shadow, '1') && p.polygonEffectShadow)
        p.polygonEffectShadow(dc, points, count, left, top, width, height, fill, line, shadow, rotation, &centre);
    if (HasLine(line))
        DrawOutlinePolygon(dc, points, count, line, rotation, &centre);
    return 1;
}

int DrawRectangleShape(HDC dc, int rectLeft, int rectTop, int rectRight, int rectBottom, float rotation, int centreX,
                       int centreY, int left, int top, int width, int height, int flipH, int flipV,
                       const ShapeFillAttributes* fill, ShapeLineAttributes* line,
                       const ShapeShadowAttributes* shadow, const ShapeThreeDAttributes* threeD) {
    const POINT corners[4] = {{rectLeft, rectTop}, {rectLeft, rectBottom}, {rectRight, rectBottom}, {rectRight, rectTop}};
    return DrawPolygonShape(dc, 4, corners, rotation, centreX, centreY, left, top, width, height, flipH, flipV, fill,
                            line, shadow, threeD);
}

int DrawLineShape(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int, int, int,
                  int, int, int, ShapeLineAttributes* line, const ShapeShadowAttributes* shadow,
                  const ShapeThreeDAttributes* threeD) {
    const POINT centre{centreX, centreY};
    // Lines take only the '0' effect shadow; plain shadows and placement '1' draw nothing here.
    if (EffectAt(shadow, '0') && Painters().lineShadow)
        Painters().lineShadow(dc, points, count, line, shadow, rotation, &centre);
    if (ThreeDOn(threeD))
        return 1;
    if (HasLine(line))
        DrawOutlinePolyline(dc, points, count, line, rotation, &centre);
    return 1;
}

int DrawExtraShape226(HDC dc, int count, const POINT* points, float rotation, int centreX, int centreY, int, int,
                      int, int, int, int, ShapeLineAttributes* line, const ShapeShadowAttributes*,
                      const ShapeThreeDAttributes* threeD) {
    // StrokeSegmentPairs writes to the line record before its first stroke, so HasLine must rule
    // out a null record here.
    if (ThreeDOn(threeD) || !HasLine(line) || !points)
        return 1;
    const POINT centre{centreX, centreY};
    StrokeSegmentPairs(points, count, line,
                       [&](const POINT* pair) { DrawOutlinePolyline(dc, pair, 2, line, rotation, &centre); });
    return 1;
}
