// Auto-shape outline dispatch; basic polygons, flowchart polygons and the rectangular callout.
#include "auto_shape_outline.h"

#include <algorithm>

#include "auto_shape_adjustments.h"
#include "block_arrow_outline.h"
#include "shape_frame.h"
#include "star_outline.h"

using shape::Back;
using shape::CornerList;
using shape::Fwd;
using shape::kAsFlipV;
using shape::kIgnoresFlips;
using shape::kMid;
using shape::kSame;
using shape::PolygonShape;

namespace {

// Each value must equal the shape's case label in AutoShapeOutline, because it is also the type
// handed to ShapeAdjustments, which picks the defaults for absent adjustment values.
constexpr BYTE kOctagon = 6, kPlusSign = 11, kRectangularCallout = 105;

// Fixed fractions of the flowchart shapes, pentagon and callout (32-bit float constants).
constexpr double kFifth = 0.2f, kFourFifths = 0.8f;
// The pairs are complementary: 0.382 + 0.618 is 1 and 0.382 + 1.618 is 2. The first two are used
// as fractions of the height, and 0.382 and 1.618 as multiples of the half width, so the pentagon
// stays symmetric. Change them together.
constexpr double kGolden = 0.382f, kGoldenComplement = 0.618f, kGoldenLong = 1.618f;
// The two ends of the callout tail's base, as fractions of half an edge. With a half width of 100
// the base runs from 33 to 84.
constexpr double kCalloutNear = 0.333f, kCalloutFar = 0.836f;

// Corner insets of the octagon and plus sign, kept in the reference size's proportions.
struct Insets {
    // Kept unrounded, since rounding is left to InsetOf, where the frame edge has already been
    // added.
    double dx, dy;
};

// Computes how far the corners are cut in on each axis. Without a reference size both axes get the
// same distance, taken from the shorter side; with one, the cut is measured in reference units and
// then stretched along with the shape. When it returns false, *out is left unwritten and must not
// be read.
bool CornerInsets(const shape::Frame& f, double a0, const SIZE* ref, Insets* out) {
    if (!ref) {
        // For a frame of 200 by 100 and a0 of 0.25, both insets are 25, so the cuts keep equal
        // legs whatever the proportions of the frame.
        const double d = static_cast<double>(std::min(f.W, f.H)) * a0;
        *out = {d, d};
        return true;
    }
    // Both sides are divisors below, so a zero or negative one has to stop here.
    if (ref->cx <= 0 || ref->cy <= 0) return false;
    // The cut is rounded in reference units before it is scaled. A reference of 200 by 100 with a0
    // of 0.25 gives k = 25; in a frame of 400 by 100 that becomes dx = 50 and dy = 25. Converting
    // k to double first keeps the scaling free of integer overflow and truncation.
    const LONG k = geometry::RoundToLong(std::min(ref->cx, ref->cy) * a0);
    *out = {static_cast<double>(k) * f.W / ref->cx, static_cast<double>(k) * f.H / ref->cy};
    return true;
}

// The inner lines at which the cuts begin, as absolute coordinates like those of the frame, not as
// distances.
struct InsetEdges {
    LONG l, t, r, b;
};

// The inset is added to the edge before rounding, so each line is rounded once from its exact
// position. Insets larger than half the frame are not clamped; l then passes r, or t passes b.
InsetEdges InsetOf(const shape::Frame& f, const Insets& d) {
    return {geometry::RoundToLong(f.L + d.dx), geometry::RoundToLong(f.T + d.dy),
            geometry::RoundToLong(f.R - d.dx), geometry::RoundToLong(f.B - d.dy)};
}

// Marks a shape with undefined geometry. Writing 0 lets the caller tell this null from the one for
// an unserved type, where the count is left as it was. The pointer must already have been checked
// for null.
POINT* NoFigure(int* pointCount) {
    *pointCount = 0;
    return nullptr;
}

// Octagon and plus sign: corners cut by insets; no figure for a zero reference size.
template <typename Corners>
POINT* InsetOutline(int type, RECT rect, int adjustCount, const float* adjust, int* pointCount,
                    const SIZE* refSize, Corners corners) {
    // Has to come first, because both NoFigure and the corners callback write through this
    // pointer.
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    const ShapeAdjustments a(type, adjustCount, adjust);
    Insets d;
    // On failure d is still uninitialised, so the function must leave before InsetOf reads it.
    if (!CornerInsets(f, a[0], refSize, &d)) return NoFigure(pointCount);
    // The callback supplies the point order and the allocated list; its result, null included, is
    // passed on unchanged.
    return corners(f, InsetOf(f, d));
}

using A = const ShapeAdjustments&;

// Corners are fractions of the frame, with (0, 0) at the top left and y growing downwards. With
// a[0] of 0.25 the top edge runs from 0.25 to 1 and the bottom edge from 0 to 0.75, so both keep
// the same length.
CornerList ParallelogramCorners(A a) { return {{a[0], 0}, {1, 0}, {1 - a[0], 1}, {0, 1}}; }
const PolygonShape kParallelogram{2, {Back(1), Back(3), kSame}, ParallelogramCorners};

// The wide edge is on top. An a[0] of 0.25 leaves the bottom edge between 0.25 and 0.75, and at
// 0.5 its two corners meet, which makes a triangle.
CornerList TrapezoidCorners(A a) { return {{0, 0}, {1, 0}, {1 - a[0], 1}, {a[0], 1}}; }
const PolygonShape kTrapezoid{3, {kSame, Back(3), kAsFlipV}, TrapezoidCorners};

// Runs from the top by way of the left corner, the opposite direction to FlowchartDecisionCorners,
// although both give the same four points.
CornerList DiamondCorners(A) { return {{kMid, 0}, {0, kMid}, {kMid, 1}, {1, kMid}}; }
const PolygonShape kDiamond{4, kIgnoresFlips, DiamondCorners};

// a[0] places the apex along the top edge: 0.5 gives equal sides, while 0 or 1 puts the apex above
// a bottom corner.
CornerList IsoscelesTriangleCorners(A a) { return {{a[0], 0}, {1, 1}, {0, 1}}; }
const PolygonShape kIsoscelesTriangle{7, {Back(0), Back(2), Fwd(1)}, IsoscelesTriangleCorners};

// The right angle sits at the bottom left. The list goes down the left side first, so it runs the
// other way round from the isosceles triangle.
CornerList RightTriangleCorners(A) { return {{0, 0}, {0, 1}, {1, 1}}; }
const PolygonShape kRightTriangle{8, {Back(2), Back(1), Fwd(2)}, RightTriangleCorners};

// The slant is a fraction of the width, unlike the octagon's cut, which depends on the shorter
// side. A frame 200 wide with a[0] of 0.25 has its upper corners at 50 and 150 from the left.
CornerList HexagonCorners(A a) {
    return {{a[0], 0}, {1 - a[0], 0}, {1, kMid}, {1 - a[0], 1}, {a[0], 1}, {0, kMid}};
}
// The corners mirror onto each other on both axes, so a flip could alter the order of the points
// but not the figure.
const PolygonShape kHexagon{10, kIgnoresFlips, HexagonCorners};

CornerList FlowchartDecisionCorners(A) { return {{kMid, 0}, {1, kMid}, {kMid, 1}, {0, kMid}}; }
const PolygonShape kFlowchartDecision{63, kIgnoresFlips, FlowchartDecisionCorners};

// A parallelogram whose slant is fixed at a fifth of the width, so adjustment values have no
// effect on it. It carries the same flip rules as kParallelogram.
CornerList FlowchartDataCorners(A) { return {{kFifth, 0}, {1, 0}, {kFourFifths, 1}, {0, 1}}; }
const PolygonShape kFlowchartData{64, {Back(1), Back(3), kSame}, FlowchartDataCorners};

// The hexagon's corner order with a fixed slant of a fifth of the width; the adjustment values are
// not read.
CornerList FlowchartPreparationCorners(A) {
    return {{kFifth, 0}, {kFourFifths, 0}, {1, kMid}, {kFourFifths, 1}, {kFifth, 1}, {0, kMid}};
}
const PolygonShape kFlowchartPreparation{70, kIgnoresFlips, FlowchartPreparationCorners};

// Only the left end of the top edge is lowered, by a fifth of the height: in a frame 100 high it
// starts at 20 and rises to 0 on the right.
CornerList FlowchartManualInputCorners(A) { return {{0, kFifth}, {1, 0}, {1, 1}, {0, 1}}; }
const PolygonShape kFlowchartManualInput{
    71, {Back(1), Back(3), Fwd(2)}, FlowchartManualInputCorners};

// The trapezoid with its inset fixed at a fifth: in a frame 200 wide the bottom edge runs from 40
// to 160.
CornerList FlowchartManualOperationCorners(A) {
    return {{0, 0}, {1, 0}, {kFourFifths, 1}, {kFifth, 1}};
}
const PolygonShape kFlowchartManualOperation{
    72, {kSame, Back(3), kAsFlipV}, FlowchartManualOperationCorners};

// The sides go straight down for four fifths of the height, and the last fifth narrows to a point
// at the middle of the bottom edge.
CornerList FlowchartOffpageConnectorCorners(A) {
    return {{0, 0}, {1, 0}, {1, kFourFifths}, {kMid, 1}, {0, kFourFifths}};
}
const PolygonShape kFlowchartOffpageConnector{
    74, {kSame, Back(3), kAsFlipV}, FlowchartOffpageConnectorCorners};

// The cut takes a fifth of the width and a fifth of the height, so it is 40 by 20 in a frame of
// 200 by 100 and reaches 45 degrees only in a square.
CornerList FlowchartCardCorners(A) { return {{kFifth, 0}, {1, 0}, {1, 1}, {0, 1}, {0, kFifth}}; }
const PolygonShape kFlowchartCard{75, {Back(1), Back(3), Fwd(2)}, FlowchartCardCorners};

// The centre is listed twice on purpose: the outline passes through it on the way down and again
// on the way up, giving two triangles that touch at their tips. Without the second entry the left
// side would become one straight edge.
CornerList FlowchartCollateCorners(A) {
    return {{0, 0}, {1, 0}, {kMid, kMid}, {1, 1}, {0, 1}, {kMid, kMid}};
}
const PolygonShape kFlowchartCollate{79, kIgnoresFlips, FlowchartCollateCorners};

// The same points as the isosceles triangle with a[0] of 0.5, but with its own flip rules and no
// adjustment.
CornerList FlowchartExtractCorners(A) { return {{kMid, 0}, {1, 1}, {0, 1}}; }
const PolygonShape kFlowchartExtract{81, {kSame, Back(2), kAsFlipV}, FlowchartExtractCorners};

// The extract triangle turned upside down, with the flat edge on top and the tip at the middle of
// the bottom.
CornerList FlowchartMergeCorners(A) { return {{0, 0}, {1, 0}, {kMid, 1}}; }
const PolygonShape kFlowchartMerge{82, {kSame, Back(2), kAsFlipV}, FlowchartMergeCorners};

}  // namespace

// The flips are accepted for the common signature but not used: the insets are equal on opposite
// sides, so mirroring gives the same octagon.
POINT* OctagonOutline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount,
                      const SIZE* refSize) {
    return InsetOutline(kOctagon, rect, adjustCount, adjust, pointCount, refSize,
                        [pointCount](const shape::Frame& f, const InsetEdges& e) {
                            // Clockwise from the left end of the top edge. In a frame of 200 by
                            // 100 at the origin with an inset of 25 the list starts (25, 0), (175,
                            // 0), (200, 25), (200, 75).
                            return shape::CopyOutline({{e.l, f.T},
                                                       {e.r, f.T},
                                                       {f.R, e.t},
                                                       {f.R, e.b},
                                                       {e.r, f.B},
                                                       {e.l, f.B},
                                                       {f.L, e.b},
                                                       {f.L, e.t}},
                                                      pointCount);
                        });
}

// Symmetric like the octagon, so the flips are ignored here too.
POINT* PlusSignOutline(RECT rect, int adjustCount, const float* adjust, BYTE, BYTE, int* pointCount,
                       const SIZE* refSize) {
    return InsetOutline(kPlusSign, rect, adjustCount, adjust, pointCount, refSize,
                        [pointCount](const shape::Frame& f, const InsetEdges& e) {
                            // Uses the same four inner lines as the octagon, but adds the corners
                            // where they cross, which makes twelve points. With insets of 25 in a
                            // frame of 200 by 100 the upright bar spans x from 25 to 175 and the
                            // crossbar y from 25 to 75.
                            return shape::CopyOutline({{e.l, f.T},
                                                       {e.r, f.T},
                                                       {e.r, e.t},
                                                       {f.R, e.t},
                                                       {f.R, e.b},
                                                       {e.r, e.b},
                                                       {e.r, f.B},
                                                       {e.l, f.B},
                                                       {e.l, e.b},
                                                       {f.L, e.b},
                                                       {f.L, e.t},
                                                       {e.l, e.t}},
                                                      pointCount);
                        });
}

// Adjustment values and the horizontal flip are unused, because the figure is symmetric from left
// to right. A vertical flip is built as a separate list rather than by mirroring the finished
// points.
POINT* RegularPentagonOutline(RECT rect, int, const float*, BYTE, BYTE flipV, int* pointCount) {
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    // With f.L at 0 and a half width of 100, nearX is 38 and farX is 162, which lie equally far
    // from the middle.
    const LONG nearX = geometry::RoundToLong(f.L + kGolden * f.hw);
    const LONG farX = geometry::RoundToLong(f.L + kGoldenLong * f.hw);
    if (flipV) {
        // The side corners move to the complementary height: in a frame 100 high they are at 62
        // instead of 38.
        const LONG side = f.Y(kGoldenComplement);
        return shape::CopyOutline(
            {{nearX, f.T}, {farX, f.T}, {f.R, side}, {f.cx, f.B}, {f.L, side}}, pointCount);
    }
    const LONG side = f.Y(kGolden);
    // Both lists run clockwise, but this one starts at the apex and the flipped one at the left
    // end of its flat edge, so the index of a given corner depends on flipV.
    return shape::CopyOutline({{f.cx, f.T}, {f.R, side}, {farX, f.B}, {nearX, f.B}, {f.L, side}},
                              pointCount);
}

// Each line ties a function declared in the header to its table above. A new table shape needs a
// table, a line here, a declaration in the header and a case in AutoShapeOutline.
PD_POLYGON_OUTLINE(ParallelogramOutline, kParallelogram)
PD_POLYGON_OUTLINE(TrapezoidOutline, kTrapezoid)
PD_POLYGON_OUTLINE(DiamondOutline, kDiamond)
PD_POLYGON_OUTLINE(IsoscelesTriangleOutline, kIsoscelesTriangle)
PD_POLYGON_OUTLINE(RightTriangleOutline, kRightTriangle)
PD_POLYGON_OUTLINE(HexagonOutline, kHexagon)
PD_POLYGON_OUTLINE(FlowchartDecisionOutline, kFlowchartDecision)
PD_POLYGON_OUTLINE(FlowchartDataOutline, kFlowchartData)
PD_POLYGON_OUTLINE(FlowchartPreparationOutline, kFlowchartPreparation)
PD_POLYGON_OUTLINE(FlowchartManualInputOutline, kFlowchartManualInput)
PD_POLYGON_OUTLINE(FlowchartManualOperationOutline, kFlowchartManualOperation)
PD_POLYGON_OUTLINE(FlowchartOffpageConnectorOutline, kFlowchartOffpageConnector)
PD_POLYGON_OUTLINE(FlowchartCardOutline, kFlowchartCard)
PD_POLYGON_OUTLINE(FlowchartCollateOutline, kFlowchartCollate)
PD_POLYGON_OUTLINE(FlowchartExtractOutline, kFlowchartExtract)
PD_POLYGON_OUTLINE(FlowchartMergeOutline, kFlowchartMerge)

POINT* RectangularCalloutOutline(RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                                 BYTE flipV, int* pointCount) {
    // Checked before anything is allocated, since the count is written through this pointer later
    // on.
    if (!pointCount) return nullptr;
    const shape::Frame f(rect);
    const ShapeAdjustments a(kRectangularCallout, adjustCount, adjust);
    // The tip is mirrored once; the tail is then placed without further mirroring.
    const double u = flipH ? 1 - a[0] : a[0];
    // u and v are the tip's position as fractions of the rectangle; a value below 0 or above 1
    // puts it outside. A horizontal flip turns a u of -0.2 into 1.2.
    const double v = flipV ? 1 - a[1] : a[1];
    const POINT P{f.X(u), f.Y(v)};
    const LONG p1 = geometry::RoundToLong(kCalloutNear * f.hw);
    const LONG p2 = geometry::RoundToLong(kCalloutFar * f.hw);
    const LONG q1 = geometry::RoundToLong(kCalloutNear * f.hh);
    const LONG q2 = geometry::RoundToLong(kCalloutFar * f.hh);
    const LONG L = f.L, T = f.T, R = f.R, B = f.B;
    // The sum is formed in 64 bits and then clamped, so a rectangle near the limits of LONG cannot
    // overflow while the tail is placed.
    auto at = [](LONG base, int64_t offset) { return geometry::ClampToLong(base + offset); };

    // Room for the four corners, the two ends of the tail's base and the tip. The tail cases below
    // do not set the count themselves; they rely on this call for it.
    POINT* p = shape::AllocateOutline(7, pointCount);
    if (!p) return nullptr;
    // Copies one of two ready lists into p, depending on the half of the edge the tip lies over,
    // and reports whether it did. Both lists must hold exactly seven points, because the copy is
    // not checked against the size of the block.
    auto tail = [&](double along, std::initializer_list<POINT> first,
                    std::initializer_list<POINT> second) {
        // A tip exactly over the middle belongs to neither half; nothing is copied and the plain
        // rectangle is drawn.
        if (along == 0.5) return false;
        std::copy(along < 0.5 ? first.begin() : second.begin(),
                  along < 0.5 ? first.end() : second.end(), p);
        return true;
    };
    bool drawn = false;
    // The order of these tests decides which edge carries the tail when the tip lies beyond a
    // corner: below the rectangle the bottom edge wins, above and to the left the left edge, above
    // and to the right the top edge. For the bottom edge with L = 0 and a half width of 100, the
    // base is 33 to 84 or 133 to 184.
    if (v > 1) {
        drawn =
            tail(u, {{L, T}, {R, T}, {R, B}, {at(L, p2), B}, P, {at(L, p1), B}, {L, B}},
                 {{L, T}, {R, T}, {R, B}, {at(L, f.hw + p2), B}, P, {at(L, f.hw + p1), B}, {L, B}});
    } else if (u < 0) {
        drawn = tail(v, {{L, T}, {R, T}, {R, B}, {L, B}, {L, at(T, q1)}, P, {L, at(T, q2)}},
                     {{L, T}, {R, T}, {R, B}, {L, B}, {L, at(B, -q1)}, P, {L, at(B, -q2)}});
    } else if (v < 0) {
        drawn = tail(u, {{L, T}, {at(L, p1), T}, P, {at(L, p2), T}, {R, T}, {R, B}, {L, B}},
                     {{L, T}, {at(R, -p1), T}, P, {at(R, -p2), T}, {R, T}, {R, B}, {L, B}});
    } else if (u > 1) {
        drawn = tail(v, {{L, T}, {R, T}, {R, at(T, q1)}, P, {R, at(T, q2)}, {R, B}, {L, B}},
                     {{L, T}, {R, T}, {R, at(B, -q2)}, P, {R, at(B, -q1)}, {R, B}, {L, B}});
    }
    // Reached with drawn still false when the tip is inside the rectangle or on its border, or
    // exactly over the middle of an edge. The seven-point block is reused, so the count has to be
    // lowered to 4.
    if (!drawn) {
        const POINT box[4] = {{L, T}, {R, T}, {R, B}, {L, B}};
        std::copy(std::begin(box), std::end(box), p);
        *pointCount = 4;  // the rectangle alone
    }
    return p;
}

POINT* AutoShapeOutline(BYTE type, RECT rect, int adjustCount, const float* adjust, BYTE flipH,
                        BYTE flipV, int* pointCount, const SIZE* refSize) {
    // The labels repeat the type numbers held in the tables and constants above. If the two
    // differ, a shape is drawn with another type's default adjustments.
    switch (type) {
        case 2: return ParallelogramOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 3: return TrapezoidOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 4: return DiamondOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        // Types 6, 11 and 91 are the ones that receive refSize; for the others it has no effect.
        case 6: return OctagonOutline(rect, adjustCount, adjust, flipH, flipV, pointCount, refSize);
        case 7:
            return IsoscelesTriangleOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 8: return RightTriangleOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 10: return HexagonOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 11:
            return PlusSignOutline(rect, adjustCount, adjust, flipH, flipV, pointCount, refSize);
        case 12: return RegularPentagonOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 22: return LightningBoltOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 33: return RightArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 34: return LeftArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 35: return UpArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 36: return DownArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 37: return LeftRightArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 38: return UpDownArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 39: return QuadArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 40:
            return LeftRightUpArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 43: return LeftUpArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 44: return BentUpArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 50:
            return NotchedRightArrowOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 51: return PentagonOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 52: return ChevronOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 53:
            return RightArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 54:
            return LeftArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 55: return UpArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 56:
            return DownArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 57:
            return LeftRightArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV,
                                                pointCount);
        case 58:
            return UpDownArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 59:
            return QuadArrowCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 63:
            return FlowchartDecisionOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 64: return FlowchartDataOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 70:
            return FlowchartPreparationOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 71:
            return FlowchartManualInputOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 72:
            return FlowchartManualOperationOutline(rect, adjustCount, adjust, flipH, flipV,
                                                   pointCount);
        case 74:
            return FlowchartOffpageConnectorOutline(rect, adjustCount, adjust, flipH, flipV,
                                                    pointCount);
        case 75: return FlowchartCardOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 79:
            return FlowchartCollateOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 81:
            return FlowchartExtractOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 82: return FlowchartMergeOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 89: return Explosion1Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 90: return Explosion2Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 91: return Star4Outline(rect, adjustCount, adjust, flipH, flipV, pointCount, refSize);
        case 92: return Star5Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 93: return Star8Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 94: return Star16Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 95: return Star24Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 96: return Star32Outline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        case 105:
            return RectangularCalloutOutline(rect, adjustCount, adjust, flipH, flipV, pointCount);
        // The count is not written here, so a caller that wants to tell this null from an
        // undefined shape must set it to something other than 0 beforehand.
        default: return nullptr;
    }
}
