// Freeform shapes from stored points and segment codes, through both formats' builders
// and renderers onto a small canvas. The input is a flags byte, then entries of one code
// byte and two 16-bit coordinates (taken modulo 256).
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "freeform_renderer.h"
#include "shape_fuzz_canvas.h"
#include "shape_shadows.h"

namespace {

constexpr int kSide = 64;
constexpr size_t kEntryBytes = 5;
constexpr int kReach = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    shape_fuzz::InstallSolidFillPasses();
    const uint8_t flags = data[0];
    std::vector<POINT> points;
    std::vector<int32_t> codes;
    for (size_t at = 1; at + kEntryBytes <= size; at += kEntryBytes) {
        int16_t x, y;
        std::memcpy(&x, data + at + 1, 2);
        std::memcpy(&y, data + at + 3, 2);
        codes.push_back(int32_t(data[at]) - ((flags & 16) ? 128 : 0));
        // Kept near the canvas: the region rasteriser's cost grows with the figure's area,
        // which says nothing about the code lists under test.
        points.push_back({x % kReach, y % kReach});
    }
    shape_fuzz::Canvas canvas(kSide);
    ShapeFillAttributes fill = SolidShapeFill(RGB(0, 128, 0), 0);
    if (flags & 32)
        fill.fillKind = -2;
    ShapeLineAttributes line{};
    line.dashStyle = 1;
    line.compoundStyle = 1;
    line.patternType = kLineNone;
    line.lineWidth = 1;
    line.beginArrowStyle = line.endArrowStyle = kLineNone;
    ShapeShadowAttributes shadow{(flags & 64) ? 13 : 1, BYTE(flags & 1), (flags & 2) ? '1' : '0'};
    shadow.shadowOffsetX = shadow.shadowOffsetY = 3;
    shadow.effectDistance = 4;
    shadow.effectTransparency = 0.5f;
    const float rotation = (flags & 4) ? 0.7f : 0.0f;
    const int count = int(points.size());
    if (flags & 128)
        DrawFreeformSinglePath(canvas.dc(), count, points.data(), codes.data(), rotation, 32, 32, 0, 0, kSide, kSide, 0,
                               0, &fill, &line, &shadow, nullptr);
    else
        DrawFreeformFigures(canvas.dc(), count, points.data(), codes.data(), rotation, 32, 32, 0, 0, kSide, kSide, 0, 0,
                            &fill, &line, &shadow, nullptr);
    // The kind-6 twins read the same lists by the loose rule.
    ShapeLineAttributesEx lineEx{};
    lineEx.dashStyle = 1;
    lineEx.compoundStyle = 1;
    lineEx.patternType = kLineNone;
    lineEx.lineWidth = 1;
    lineEx.beginArrowStyle = lineEx.endArrowStyle = kLineNone;
    if (flags & 8)
        DrawFreeformSinglePathEx(canvas.dc(), count, points.data(), codes.data(), rotation, 32, 32, 0, 0, kSide, kSide,
                                 0, 0, &fill, &lineEx, &shadow, nullptr);
    else
        DrawFreeformFiguresEx(canvas.dc(), count, points.data(), codes.data(), rotation, 32, 32, 0, 0, kSide, kSide, 0,
                              0, &fill, &lineEx, &shadow, nullptr);
    return 0;
}
