// Block arrows, pentagon and chevron, and arrow callouts.
#include "block_arrow_outline.h"

#include "auto_shape_adjustments.h"
#include "shape_frame.h"

using shape::Back;
using shape::EmitPolygon;
using shape::Frame;
using shape::Fwd;
using shape::kAsFlipH;
using shape::kAsFlipV;
using shape::kIgnoresFlips;
using shape::kMid;
using shape::kSame;

namespace {

// Horizontal arrows ignore flipV, vertical ones flipH.
constexpr shape::FlipRules Horizontal(int k) { return {Back(k), kSame, kAsFlipH}; }
constexpr shape::FlipRules Vertical(int k) { return {kSame, Back(k), kAsFlipV}; }

}  // namespace

POINT* RightArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                         int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(33, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{0, a1}, {a0, a1}, {a0, 0}, {1, kMid}, {a0, 1}, {a0, 1 - a1}, {0, 1 - a1}},
                       Horizontal(3), flipH, flipV, pointCount);
}

POINT* LeftArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                        int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(34, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{0, kMid}, {a0, 0}, {a0, a1}, {1, a1}, {1, 1 - a1}, {a0, 1 - a1}, {a0, 1}},
                       Horizontal(3), flipH, flipV, pointCount);
}

POINT* UpArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                      int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(35, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{kMid, 0}, {1, a0}, {1 - a1, a0}, {1 - a1, 1}, {a1, 1}, {a1, a0}, {0, a0}},
                       Vertical(4), flipH, flipV, pointCount);
}

POINT* DownArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                        int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(36, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{a1, 0}, {1 - a1, 0}, {1 - a1, a0}, {1, a0}, {kMid, 1}, {0, a0}, {a1, a0}},
                       Vertical(4), flipH, flipV, pointCount);
}

POINT* LeftRightArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                             BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(37, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{0, kMid}, {a0, 0}, {a0, a1}, {1 - a0, a1}, {1 - a0, 0}, {1, kMid},
                        {1 - a0, 1}, {1 - a0, 1 - a1}, {a0, 1 - a1}, {a0, 1}},
                       kIgnoresFlips, flipH, flipV, pointCount);
}

POINT* UpDownArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                          int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(38, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{kMid, 0}, {1, a1}, {1 - a0, a1}, {1 - a0, 1 - a1}, {1, 1 - a1}, {kMid, 1},
                        {0, 1 - a1}, {a0, 1 - a1}, {a0, a1}, {0, a1}},
                       kIgnoresFlips, flipH, flipV, pointCount);
}

POINT* QuadArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                        int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(39, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2];
    return EmitPolygon(
        Frame(rect),
        {{kMid, 0},       {1 - a0, a2},     {1 - a1, a2},     {1 - a1, a1},     {1 - a2, a1},
         {1 - a2, a0},    {1, kMid},        {1 - a2, 1 - a0}, {1 - a2, 1 - a1}, {1 - a1, 1 - a1},
         {1 - a1, 1 - a2}, {1 - a0, 1 - a2}, {kMid, 1},       {a0, 1 - a2},     {a1, 1 - a2},
         {a1, 1 - a1},    {a2, 1 - a1},     {a2, 1 - a0},     {0, kMid},        {a2, a0},
         {a2, a1},        {a1, a1},         {a1, a2},         {a0, a2}},
        kIgnoresFlips, flipH, flipV, pointCount);
}

POINT* LeftRightUpArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE flipV,
                               int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(40, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], h = a[2] / 2;
    // Pointing down, the lower head is as long as the side heads: not a mirror image.
    if (flipV)
        return EmitPolygon(
            Frame(rect),
            {{0, 0.5 - a0},       {h, 0},           {h, a1 - a0},         {1 - h, a1 - a0},
             {1 - h, 0},          {1, 0.5 - a0},    {1 - h, 1 - 2 * a0},  {1 - h, 1 - a0 - a1},
             {1 - a1, 1 - a0 - a1}, {1 - a1, 1 - h}, {1 - a0, 1 - h},     {kMid, 1},
             {a0, 1 - h},         {a1, 1 - h},      {a1, 1 - a0 - a1},    {h, 1 - a0 - a1},
             {h, 1 - 2 * a0}},
            kIgnoresFlips, 0, 0, pointCount);
    return EmitPolygon(
        Frame(rect),
        {{kMid, 0},        {1 - a0, a2},     {1 - a1, a2},        {1 - a1, a0 + a1},
         {1 - h, a0 + a1}, {1 - h, 2 * a0},  {1, 0.5 + a0},       {1 - h, 1},
         {1 - h, 1 + a0 - a1}, {h, 1 + a0 - a1}, {h, 1},          {0, 0.5 + a0},
         {h, 2 * a0},      {h, a0 + a1},     {a1, a0 + a1},       {a1, a2},
         {a0, a2}},
        kIgnoresFlips, 0, 0, pointCount);
}

POINT* LeftUpArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                          int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(43, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], tip = (1 + a[0]) / 2, shaft = 1 + a[0] - a[1];
    return EmitPolygon(Frame(rect),
                       {{tip, 0}, {1, a2}, {a1, a2}, {a1, a1}, {a2, a1}, {a2, 1}, {0, tip},
                        {a2, a0}, {a2, shaft}, {shaft, shaft}, {shaft, a2}, {a0, a2}},
                       {Back(0), Back(6), Fwd(3)}, flipH, flipV, pointCount);
}

POINT* BentUpArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                          int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(44, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], tip = (1 + a[0]) / 2, shaft = 1 + a[0] - a[1],
                 foot = 2 + a[0] - 2 * a[1];
    return EmitPolygon(Frame(rect),
                       {{tip, 0}, {1, a2}, {a1, a2}, {a1, 1}, {0, 1}, {0, foot}, {shaft, foot},
                        {shaft, a2}, {a0, a2}},
                       {Back(0), Back(4), Fwd(3)}, flipH, flipV, pointCount);
}

POINT* NotchedRightArrowOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                                BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(50, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1];
    return EmitPolygon(Frame(rect),
                       {{0, a1}, {a0, a1}, {a0, 0}, {1, kMid}, {a0, 1}, {a0, 1 - a1}, {0, 1 - a1},
                        {(1 - 2 * a1) * (1 - a0), kMid}},
                       Horizontal(3), flipH, flipV, pointCount);
}

POINT* PentagonOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                       int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(51, adjustCount, adjust);
    const double a0 = a[0];
    return EmitPolygon(Frame(rect), {{0, 0}, {a0, 0}, {1, kMid}, {a0, 1}, {0, 1}}, Horizontal(2),
                       flipH, flipV, pointCount);
}

POINT* ChevronOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH, BYTE flipV,
                      int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(52, adjustCount, adjust);
    const double a0 = a[0];
    return EmitPolygon(Frame(rect), {{0, 0}, {a0, 0}, {1, kMid}, {a0, 1}, {0, 1}, {1 - a0, kMid}},
                       Horizontal(2), flipH, flipV, pointCount);
}

POINT* RightArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                                BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(53, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(Frame(rect),
                       {{0, 0}, {a0, 0}, {a0, a3}, {a2, a3}, {a2, a1}, {1, kMid}, {a2, 1 - a1},
                        {a2, 1 - a3}, {a0, 1 - a3}, {a0, 1}, {0, 1}},
                       Horizontal(5), flipH, flipV, pointCount);
}

POINT* LeftArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                               BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(54, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(Frame(rect),
                       {{0, kMid}, {a2, a1}, {a2, a3}, {a0, a3}, {a0, 0}, {1, 0}, {1, 1}, {a0, 1},
                        {a0, 1 - a3}, {a2, 1 - a3}, {a2, 1 - a1}},
                       Horizontal(5), flipH, flipV, pointCount);
}

POINT* UpArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                             BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(55, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(Frame(rect),
                       {{kMid, 0}, {1 - a1, a2}, {1 - a3, a2}, {1 - a3, a0}, {1, a0}, {1, 1}, {0, 1},
                        {0, a0}, {a3, a0}, {a3, a2}, {a1, a2}},
                       Vertical(6), flipH, flipV, pointCount);
}

POINT* DownArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                               BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(56, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(Frame(rect),
                       {{0, 0}, {1, 0}, {1, a0}, {1 - a3, a0}, {1 - a3, a2}, {1 - a1, a2}, {kMid, 1},
                        {a1, a2}, {a3, a2}, {a3, a0}, {0, a0}},
                       Vertical(6), flipH, flipV, pointCount);
}

POINT* LeftRightArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                                    BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(57, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(Frame(rect),
                       {{0, kMid}, {a2, a1}, {a2, a3}, {a0, a3}, {a0, 0}, {1 - a0, 0}, {1 - a0, a3},
                        {1 - a2, a3}, {1 - a2, a1}, {1, kMid}, {1 - a2, 1 - a1}, {1 - a2, 1 - a3},
                        {1 - a0, 1 - a3}, {1 - a0, 1}, {a0, 1}, {a0, 1 - a3}, {a2, 1 - a3},
                        {a2, 1 - a1}},
                       kIgnoresFlips, flipH, flipV, pointCount);
}

POINT* UpDownArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                                 BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(58, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(Frame(rect),
                       {{kMid, 0}, {1 - a1, a2}, {1 - a3, a2}, {1 - a3, a0}, {1, a0}, {1, 1 - a0},
                        {1 - a3, 1 - a0}, {1 - a3, 1 - a2}, {1 - a1, 1 - a2}, {kMid, 1}, {a1, 1 - a2},
                        {a3, 1 - a2}, {a3, 1 - a0}, {0, 1 - a0}, {0, a0}, {a3, a0}, {a3, a2},
                        {a1, a2}},
                       kIgnoresFlips, flipH, flipV, pointCount);
}

POINT* QuadArrowCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                               BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const ShapeAdjustments a(59, adjustCount, adjust);
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return EmitPolygon(
        Frame(rect),
        {{kMid, 0},        {1 - a1, a2},     {1 - a3, a2},     {1 - a3, a0},     {1 - a0, a0},
         {1 - a0, a3},     {1 - a2, a3},     {1 - a2, a1},     {1, kMid},        {1 - a2, 1 - a1},
         {1 - a2, 1 - a3}, {1 - a0, 1 - a3}, {1 - a0, 1 - a0}, {1 - a3, 1 - a0}, {1 - a3, 1 - a2},
         {1 - a1, 1 - a2}, {kMid, 1},        {a1, 1 - a2},     {a3, 1 - a2},     {a3, 1 - a0},
         {a0, 1 - a0},     {a0, 1 - a3},     {a2, 1 - a3},     {a2, 1 - a1},     {0, kMid},
         {a2, a1},         {a2, a3},         {a0, a3},         {a0, a0},         {a3, a0},
         {a3, a2},         {a1, a2}},
        kIgnoresFlips, flipH, flipV, pointCount);
}
