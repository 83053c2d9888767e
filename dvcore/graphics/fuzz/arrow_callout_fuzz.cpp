// Arrows of own geometry and callouts from stored adjustments, onto a small canvas. The
// input is a shape byte, a flags byte, width and height bytes, then up to ten 16-bit
// adjustments (fractions in 1/4096, the circular arrow's angles in 1/64 degree). Fractions
// stay within 8 so that figures stay near the canvas: the region rasteriser's cost grows
// with a figure's area, which says nothing about the code under test.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "arrow_renderers.h"
#include "auto_shape_geometry.h"
#include "callout_renderers.h"
#include "shape_fuzz_canvas.h"
#include "shape_shadows.h"

namespace {

// Each input picks one of 26 figures, eight arrows then eighteen callouts, and draws it once on a
// fresh canvas. The bytes after the header become adjustments shared by both paths, and the flag
// bits set flips, fill, shadow and depth. An arrow is drawn straight from its box and adjustments.
// A callout first has its geometry built from the same values, and the resulting point and count
// arrays go to the renderer for its type and are then freed here.
constexpr int kSide = 64;
// Bytes 0 to 3 are shape, flags, width and height, so adjustments start at offset 4.
constexpr size_t kHeader = 4;

using ArrowRenderer = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                              const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                              const ShapeThreeDAttributes*);
// The position in this table is the shape number: a first byte of 30 gives 30 % 26 = 4,
// DrawCurvedUpArrowShape.
const ArrowRenderer kArrows[] = {DrawBentArrowShape,        DrawUTurnArrowShape,      DrawCurvedRightArrowShape,
                                 DrawCurvedLeftArrowShape,  DrawCurvedUpArrowShape,   DrawCurvedDownArrowShape,
                                 DrawStripedRightArrowShape, DrawCircularArrowShape};
// Adding a renderer raises this count, which shifts the callouts' shape numbers and the modulus,
// so existing inputs then decode to other figures.
constexpr int kArrowCount = int(sizeof(kArrows) / sizeof(kArrows[0]));
// Must stay the index of DrawCircularArrowShape in kArrows, because it decides which adjustments
// are read as angles.
constexpr int kCircular = 7;
// Callout types after the arrows: 109 to 124, 227, 228.
constexpr int kCalloutCount = 18;

// A template because the two line records are separate types that share these field names; the
// plain and the Ex renderers each take their own.
template <typename Line>
Line PlainLine() {
    // Value-initialised, so the fields not set below are zero rather than stack contents that
    // would differ from run to run.
    Line line{};
    line.dashStyle = 1;
    line.compoundStyle = 1;
    line.patternType = kLineNone;
    line.lineWidth = 1;
    line.beginArrowStyle = line.endArrowStyle = kLineNone;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader)
        return 0;
    // Has to come before any drawing. The work happens on the first call only, behind a
    // function-local static, so later inputs pay just for the check.
    shape_fuzz::InstallSolidFillPasses();
    // 0 to 7 select an arrow and 8 to 25 a callout.
    const int shape = data[0] % (kArrowCount + kCalloutCount);
    const uint8_t flags = data[1];
    // The sizes run from 1 to 64, so the box is never empty and never larger than the canvas.
    const int width = 1 + data[2] % kSide, height = 1 + data[3] % kSide;
    std::vector<float> adjust;
    // Whole pairs only: an odd last byte is dropped, and bytes past offset 24 are ignored once ten
    // values are held.
    for (size_t at = kHeader; at + 2 <= size && adjust.size() < 10; at += 2) {
        int16_t v;
        // Copied rather than read through a cast pointer, since the input has no guaranteed
        // alignment.
        std::memcpy(&v, data + at, 2);
        // Just the circular arrow's first two values are angles. A stored 5760 is 90 degrees there
        // and about 1.41 as a fraction; the angles reach -512 to just under 512.
        adjust.push_back(shape == kCircular && adjust.size() < 2 ? v / 64.0f : v / 4096.0f);
    }
    shape_fuzz::Canvas canvas(kSide);
    ShapeFillAttributes fill = SolidShapeFill(RGB(0, 128, 0), 0);
    // This bit does two jobs: it turns the fill off here, and further down it selects the Ex
    // renderers for the callouts that have them. Those renderers therefore run here with fillKind
    // set to kLineNone.
    if (flags & 4)
        fill.fillKind = kLineNone;
    ShapeLineAttributes line = PlainLine<ShapeLineAttributes>();
    ShapeLineAttributesEx lineEx = PlainLine<ShapeLineAttributesEx>();
    ShapeShadowAttributes shadow{(flags & 8) ? 1 : kLineNone, BYTE(flags & 16), '0'};
    shadow.shadowOffsetX = (flags & 32) ? 3.5f : 0.0f;
    shadow.shadowOffsetY = (flags & 64) ? -2.0f : 0.0f;
    const ShapeThreeDAttributes threeD{(flags & 128) ? 1 : 0};
    const int flipH = flags & 1, flipV = (flags >> 1) & 1;
    // Centres the box. Both halvings round down: a width of 5 gives left 29 and a centre x of 29 +
    // 2 = 31.
    const int left = (kSide - width) / 2, top = (kSide - height) / 2;
    const int cx = left + width / 2, cy = top + height / 2;
    const int count = int(adjust.size());
    // With no adjustments the pointer is explicitly null and the count 0, because data() on an
    // empty vector may or may not be null.
    const float* values = adjust.empty() ? nullptr : adjust.data();
    if (shape < kArrowCount) {
        kArrows[shape](canvas.dc(), count, values, 0, cx, cy, left, top, width, height, flipH, flipV, &fill, &line,
                       &shadow, &threeD);
        return 0;
    }
    const int callout = shape - kArrowCount;
    // Callouts 0 to 15 map to types 109 to 124, and 16 and 17 to 227 and 228.
    const int type = callout < 16 ? 109 + callout : 227 + (callout - 16);
    const RECT box{left, top, left + width, top + height};
    int* counts = nullptr;
    int polylines = 0;
    // The geometry returns the points and, through counts, an array that goes with them; both are
    // released with free at the end.
    POINT* points = LineCalloutGeometry(type, box, count, values, BYTE(flipH), BYTE(flipV), &counts, &polylines);
    if (points && counts && polylines > 0) {
        const BYTE n = BYTE(polylines);
        LONG cw = 0, ch = 0;
        // Only the type 228 renderers take these two extra values, so they are computed from the
        // same box, adjustments and flips as the points.
        if (type == 228)
            ExtraShape228Geometry(type, box, count, values, BYTE(flipH), BYTE(flipV), &cw, &ch);
        const bool kind6 = (flags & 4) != 0;
        if (type == 228) {
            if (kind6)
                DrawExtraCallout2ShapeEx(canvas.dc(), points, counts, n, cw, ch, 0, cx, cy, left, top, width, height,
                                         flipH, flipV, &fill, &lineEx, &shadow, &threeD);
            else
                DrawExtraCallout2Shape(canvas.dc(), points, counts, n, cw, ch, 0, cx, cy, left, top, width, height,
                                       flipH, flipV, &fill, &line, &shadow, &threeD);
        } else if (type == 227) {
            if (kind6)
                DrawExtraCalloutShapeEx(canvas.dc(), points, counts, n, 0, cx, cy, left, top, width, height, flipH,
                                        flipV, &fill, &lineEx, &shadow, &threeD);
            else
                DrawExtraCalloutShape(canvas.dc(), points, counts, n, 0, cx, cy, left, top, width, height, flipH, flipV,
                                      &fill, &line, &shadow, &threeD);
        } else if (type >= 113 && type <= 120) {
            DrawBorderlessCalloutShape(canvas.dc(), points, counts, n, 0, cx, cy, left, top, width, height, flipH,
                                       flipV, &fill, &line, &shadow, &threeD);
        } else if (kind6) {
            DrawLineCalloutShapeEx(canvas.dc(), points, counts, n, 0, cx, cy, left, top, width, height, flipH, flipV,
                                   &fill, &lineEx, &shadow, &threeD);
        } else {
            DrawLineCalloutShape(canvas.dc(), points, counts, n, 0, cx, cy, left, top, width, height, flipH, flipV,
                                 &fill, &line, &shadow, &threeD);
        }
    }
    // Outside the condition, so a result with only one of the arrays is released too; free accepts
    // null.
    std::free(points);
    std::free(counts);
    return 0;
}
