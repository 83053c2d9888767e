// Block arrows, pentagon and chevron, and arrow callouts.
#include "block_arrow_outline.h"

#include "auto_shape_adjustments.h"
#include "shape_frame.h"

using shape::Back;
using shape::CornerList;
using shape::Fwd;
using shape::kAsFlipH;
using shape::kAsFlipV;
using shape::kIgnoresFlips;
using shape::kMid;
using shape::kSame;
using shape::PolygonOutline;
using shape::PolygonShape;

namespace {

// Horizontal arrows ignore flipV, vertical ones flipH.
constexpr shape::FlipRules Horizontal(int k) { return {Back(k), kSame, kAsFlipH}; }
constexpr shape::FlipRules Vertical(int k) { return {kSame, Back(k), kAsFlipV}; }

using A = const ShapeAdjustments&;

// Corners are fractions of the box, clockwise from the upper left of the shaft, with y downwards.
// a[0] is where the head begins and a[1] the shaft's upper edge: with 0.75 and 0.25 the shaft
// fills the middle half of the height and the head the last quarter of the width.
CornerList RightArrowCorners(A a) {
    return {{0, a[1]}, {a[0], a[1]},     {a[0], 0},    {1, kMid},
            {a[0], 1}, {a[0], 1 - a[1]}, {0, 1 - a[1]}};
}
// Corner 3 is the tip. Read backwards from it and mirrored left to right, the list follows the
// order of LeftArrowCorners, still clockwise.
const PolygonShape kRightArrow{33, Horizontal(3), RightArrowCorners};

CornerList LeftArrowCorners(A a) {
    return {{0, kMid},     {a[0], 0},        {a[0], a[1]}, {1, a[1]},
            {1, 1 - a[1]}, {a[0], 1 - a[1]}, {a[0], 1}};
}
const PolygonShape kLeftArrow{34, Horizontal(3), LeftArrowCorners};

// The first adjustment still measures along the arrow: a[0] is the depth of the head, a[1] the
// left side of the shaft.
CornerList UpArrowCorners(A a) {
    return {{kMid, 0}, {1, a[0]},    {1 - a[1], a[0]}, {1 - a[1], 1},
            {a[1], 1}, {a[1], a[0]}, {0, a[0]}};
}
const PolygonShape kUpArrow{35, Vertical(4), UpArrowCorners};

CornerList DownArrowCorners(A a) {
    return {{a[1], 0}, {1 - a[1], 0}, {1 - a[1], a[0]}, {1, a[0]},
            {kMid, 1}, {0, a[0]},     {a[1], a[0]}};
}
const PolygonShape kDownArrow{36, Vertical(4), DownArrowCorners};

// Both heads are a0 long, so the shaft shrinks to nothing at a0 = 0.5 and beyond that the heads
// would cross.
CornerList LeftRightArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1];
    return {{0, kMid}, {a0, 0},     {a0, a1},         {1 - a0, a1}, {1 - a0, 0},
            {1, kMid}, {1 - a0, 1}, {1 - a0, 1 - a1}, {a0, 1 - a1}, {a0, 1}};
}
const PolygonShape kLeftRightArrow{37, kIgnoresFlips, LeftRightArrowCorners};

// The adjustments swap roles against the single up arrow: a0 is the shaft's left side and a1 the
// length of the heads.
CornerList UpDownArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1];
    return {{kMid, 0}, {1, a1},     {1 - a0, a1}, {1 - a0, 1 - a1}, {1, 1 - a1},
            {kMid, 1}, {0, 1 - a1}, {a0, 1 - a1}, {a0, a1},         {0, a1}};
}
const PolygonShape kUpDownArrow{38, kIgnoresFlips, UpDownArrowCorners};

// a0 sets the width of the heads, a1 that of the shafts and a2 the length of the heads. With 0.3,
// 0.4 and 0.2 the upper head spans 0.3 to 0.7 and is 0.2 deep, and its shaft spans 0.4 to 0.6.
CornerList QuadArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2];
    return {{kMid, 0},        {1 - a0, a2},     {1 - a1, a2},     {1 - a1, a1},
            {1 - a2, a1},     {1 - a2, a0},     {1, kMid},        {1 - a2, 1 - a0},
            {1 - a2, 1 - a1}, {1 - a1, 1 - a1}, {1 - a1, 1 - a2}, {1 - a0, 1 - a2},
            {kMid, 1},        {a0, 1 - a2},     {a1, 1 - a2},     {a1, 1 - a1},
            {a2, 1 - a1},     {a2, 1 - a0},     {0, kMid},        {a2, a0},
            {a2, a1},         {a1, a1},         {a1, a2},         {a0, a2}};
}
const PolygonShape kQuadArrow{39, kIgnoresFlips, QuadArrowCorners};

// The side arrows are centred on y = 0.5 + a0, and their heads are h long, half the length of the
// upper one. With 0.3, 0.4 and 0.2 the side heads span 0.6 to 1, their tips lie at 0.8 and the bar
// runs from 0.7 to 0.9.
CornerList LeftRightUpArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], h = a[2] / 2;
    return {{kMid, 0},       {1 - a0, a2},  {1 - a1, a2}, {1 - a1, a0 + a1},    {1 - h, a0 + a1},
            {1 - h, 2 * a0}, {1, 0.5 + a0}, {1 - h, 1},   {1 - h, 1 + a0 - a1}, {h, 1 + a0 - a1},
            {h, 1},          {0, 0.5 + a0}, {h, 2 * a0},  {h, a0 + a1},         {a1, a0 + a1},
            {a1, a2},        {a0, a2}};
}
const PolygonShape kLeftRightUpArrow{40, kIgnoresFlips, LeftRightUpArrowCorners};

// Pointing down, the lower head is as long as the side heads: not a mirror image.
CornerList LeftRightDownArrowCorners(A a) {
    // The side arrows are those of the upward list with y replaced by 1 - y: with 0.3, 0.4 and 0.2
    // the bar runs from 0.1 to 0.3. The lower head begins at 1 - h = 0.9.
    const double a0 = a[0], a1 = a[1], h = a[2] / 2;
    return {{0, 0.5 - a0},
            {h, 0},
            {h, a1 - a0},
            {1 - h, a1 - a0},
            {1 - h, 0},
            {1, 0.5 - a0},
            {1 - h, 1 - 2 * a0},
            {1 - h, 1 - a0 - a1},
            {1 - a1, 1 - a0 - a1},
            {1 - a1, 1 - h},
            {1 - a0, 1 - h},
            {kMid, 1},
            {a0, 1 - h},
            {a1, 1 - h},
            {a1, 1 - a0 - a1},
            {h, 1 - a0 - a1},
            {h, 1 - 2 * a0}};
}
// Carries the same number as the upward table, as LeftRightUpArrowOutline picks one of the two for
// a single shape.
const PolygonShape kLeftRightDownArrow{40, kIgnoresFlips, LeftRightDownArrowCorners};

CornerList LeftUpArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], tip = (1 + a0) / 2, shaft = 1 + a0 - a1;
    return {{tip, 0}, {1, a2},  {a1, a2},    {a1, a1},       {a2, a1},    {a2, 1},
            {0, tip}, {a2, a0}, {a2, shaft}, {shaft, shaft}, {shaft, a2}, {a0, a2}};
}
// One mirroring turns the direction of the list round and two restore it, hence a forward rule for
// both flips together.
const PolygonShape kLeftUpArrow{43, {Back(0), Back(6), Fwd(3)}, LeftUpArrowCorners};

// `foot` makes the bar along the bottom as thick as the upright shaft, in fractions of the box.
// With a0 = 0.4 and a1 = 0.8, shaft is 0.6 and foot 0.8, so both are 0.2 thick.
CornerList BentUpArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], tip = (1 + a0) / 2, shaft = 1 + a0 - a1,
                 foot = 2 + a0 - 2 * a1;
    return {{tip, 0},  {1, a2},       {a1, a2},    {a1, 1}, {0, 1},
            {0, foot}, {shaft, foot}, {shaft, a2}, {a0, a2}};
}
const PolygonShape kBentUpArrow{44, {Back(0), Back(4), Fwd(3)}, BentUpArrowCorners};

// The notch runs parallel to the head's edges: its depth is the head's length times the shaft's
// share of the height. With 0.75 and 0.25 that is 0.5 * 0.25 = 0.125.
CornerList NotchedRightArrowCorners(A a) {
    const double a0 = a[0], a1 = a[1];
    return {{0, a1}, {a0, a1},     {a0, 0},     {1, kMid},
            {a0, 1}, {a0, 1 - a1}, {0, 1 - a1}, {(1 - 2 * a1) * (1 - a0), kMid}};
}
const PolygonShape kNotchedRightArrow{50, Horizontal(3), NotchedRightArrowCorners};

CornerList PentagonCorners(A a) { return {{0, 0}, {a[0], 0}, {1, kMid}, {a[0], 1}, {0, 1}}; }
const PolygonShape kPentagon{51, Horizontal(2), PentagonCorners};

// The notch is as deep as the point is long, so front and back run parallel: 0.75 makes both 0.25.
CornerList ChevronCorners(A a) {
    return {{0, 0}, {a[0], 0}, {1, kMid}, {a[0], 1}, {0, 1}, {1 - a[0], kMid}};
}
const PolygonShape kChevron{52, Horizontal(2), ChevronCorners};

// a0 ends the box, a3 is the shaft's upper edge, a2 the start of the head and a1 its upper corner.
// The shaft has a length while a0 < a2, and the head is wider than the shaft while a1 < a3.
CornerList RightArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{0, 0},       {a0, 0},      {a0, a3},     {a2, a3}, {a2, a1}, {1, kMid},
            {a2, 1 - a1}, {a2, 1 - a3}, {a0, 1 - a3}, {a0, 1},  {0, 1}};
}
const PolygonShape kRightArrowCallout{53, Horizontal(5), RightArrowCalloutCorners};

// Measured from the left, the order turns round: the head ends at a2 and the box begins at a0, so
// here a2 has to be the smaller.
CornerList LeftArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{0, kMid}, {a2, a1}, {a2, a3},     {a0, a3},     {a0, 0},     {1, 0},
            {1, 1},    {a0, 1},  {a0, 1 - a3}, {a2, 1 - a3}, {a2, 1 - a1}};
}
const PolygonShape kLeftArrowCallout{54, Horizontal(5), LeftArrowCalloutCorners};

CornerList UpArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{kMid, 0}, {1 - a1, a2}, {1 - a3, a2}, {1 - a3, a0}, {1, a0}, {1, 1},
            {0, 1},    {0, a0},      {a3, a0},     {a3, a2},     {a1, a2}};
}
const PolygonShape kUpArrowCallout{55, Vertical(6), UpArrowCalloutCorners};

CornerList DownArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{0, 0},    {1, 0},   {1, a0},  {1 - a3, a0}, {1 - a3, a2}, {1 - a1, a2},
            {kMid, 1}, {a1, a2}, {a3, a2}, {a3, a0},     {0, a0}};
}
const PolygonShape kDownArrowCallout{56, Vertical(6), DownArrowCalloutCorners};

CornerList LeftRightArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{0, kMid},        {a2, a1},         {a2, a3},         {a0, a3},     {a0, 0},
            {1 - a0, 0},      {1 - a0, a3},     {1 - a2, a3},     {1 - a2, a1}, {1, kMid},
            {1 - a2, 1 - a1}, {1 - a2, 1 - a3}, {1 - a0, 1 - a3}, {1 - a0, 1},  {a0, 1},
            {a0, 1 - a3},     {a2, 1 - a3},     {a2, 1 - a1}};
}
const PolygonShape kLeftRightArrowCallout{57, kIgnoresFlips, LeftRightArrowCalloutCorners};

CornerList UpDownArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{kMid, 0},    {1 - a1, a2},     {1 - a3, a2},     {1 - a3, a0},     {1, a0},
            {1, 1 - a0},  {1 - a3, 1 - a0}, {1 - a3, 1 - a2}, {1 - a1, 1 - a2}, {kMid, 1},
            {a1, 1 - a2}, {a3, 1 - a2},     {a3, 1 - a0},     {0, 1 - a0},      {0, a0},
            {a3, a0},     {a3, a2},         {a1, a2}};
}
const PolygonShape kUpDownArrowCallout{58, kIgnoresFlips, UpDownArrowCalloutCorners};

// Runs of eight corners lead from one tip to the next, clockwise from the top; the fifth corner of
// a run, such as (1 - a0, a0), belongs to the central box.
CornerList QuadArrowCalloutCorners(A a) {
    const double a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    return {{kMid, 0},        {1 - a1, a2},     {1 - a3, a2},     {1 - a3, a0},
            {1 - a0, a0},     {1 - a0, a3},     {1 - a2, a3},     {1 - a2, a1},
            {1, kMid},        {1 - a2, 1 - a1}, {1 - a2, 1 - a3}, {1 - a0, 1 - a3},
            {1 - a0, 1 - a0}, {1 - a3, 1 - a0}, {1 - a3, 1 - a2}, {1 - a1, 1 - a2},
            {kMid, 1},        {a1, 1 - a2},     {a3, 1 - a2},     {a3, 1 - a0},
            {a0, 1 - a0},     {a0, 1 - a3},     {a2, 1 - a3},     {a2, 1 - a1},
            {0, kMid},        {a2, a1},         {a2, a3},         {a0, a3},
            {a0, a0},         {a3, a0},         {a3, a2},         {a1, a2}};
}
const PolygonShape kQuadArrowCallout{59, kIgnoresFlips, QuadArrowCalloutCorners};

}  // namespace

PD_POLYGON_OUTLINE(RightArrowOutline, kRightArrow)
PD_POLYGON_OUTLINE(LeftArrowOutline, kLeftArrow)
PD_POLYGON_OUTLINE(UpArrowOutline, kUpArrow)
PD_POLYGON_OUTLINE(DownArrowOutline, kDownArrow)
PD_POLYGON_OUTLINE(LeftRightArrowOutline, kLeftRightArrow)
PD_POLYGON_OUTLINE(UpDownArrowOutline, kUpDownArrow)
PD_POLYGON_OUTLINE(QuadArrowOutline, kQuadArrow)
PD_POLYGON_OUTLINE(LeftUpArrowOutline, kLeftUpArrow)
PD_POLYGON_OUTLINE(BentUpArrowOutline, kBentUpArrow)
PD_POLYGON_OUTLINE(NotchedRightArrowOutline, kNotchedRightArrow)
PD_POLYGON_OUTLINE(PentagonOutline, kPentagon)
PD_POLYGON_OUTLINE(ChevronOutline, kChevron)
PD_POLYGON_OUTLINE(RightArrowCalloutOutline, kRightArrowCallout)
PD_POLYGON_OUTLINE(LeftArrowCalloutOutline, kLeftArrowCallout)
PD_POLYGON_OUTLINE(UpArrowCalloutOutline, kUpArrowCallout)
PD_POLYGON_OUTLINE(DownArrowCalloutOutline, kDownArrowCallout)
PD_POLYGON_OUTLINE(LeftRightArrowCalloutOutline, kLeftRightArrowCallout)
PD_POLYGON_OUTLINE(UpDownArrowCalloutOutline, kUpDownArrowCallout)
PD_POLYGON_OUTLINE(QuadArrowCalloutOutline, kQuadArrowCallout)

// flipH is ignored; under flipV the arrow points down with a list of its own.
PD_SHAPE_OUTLINE(LeftRightUpArrowOutline) {
    // Both tables ignore the flips, so passing flipV on does not turn the chosen list again.
    return PolygonOutline(flipV ? kLeftRightDownArrow : kLeftRightUpArrow, rect, adjustCount,
                          adjust, flipH, flipV, pointCount);
}
