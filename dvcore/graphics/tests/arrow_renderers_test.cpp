// Bent, U-turn, curved, striped right and circular arrows: their figures point by point
// where the geometry fixes the numbers, their passes, and what they paint.
#include "arrow_renderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "composed_shape_testing.h"

namespace {

using ArrowRenderer = int (*)(HDC, int, const float*, float, int, int, int, int, int, int, int, int,
                              const ShapeFillAttributes*, ShapeLineAttributes*, const ShapeShadowAttributes*,
                              const ShapeThreeDAttributes*);

constexpr COLORREF kFillColourArrowRenderers = RGB(90, 140, 220);
constexpr COLORREF kShadowColourArrowRenderers = RGB(160, 160, 160);

struct Frame {
    int left, top, width, height;
};

// Draws with a solid fill, a black line and the given shadow; returns the recorded fills.
std::vector<FillCall> Fills(ArrowRenderer draw, std::vector<float> adjust, Frame f, int flipH = 0, int flipV = 0,
                            const ShapeShadowAttributes* shadow = nullptr, HDC dc = nullptr) {
    RecordingPasses passes;
    ShapeCanvas scratch(8, 8);
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourArrowRenderers, 0);
    ShapeLineAttributes line = SolidLine();
    // A heap copy of exactly the stored values, so that reading past them is caught.
    std::vector<float> stored(adjust);
    draw(dc ? dc : scratch.dc(), int(stored.size()), stored.empty() ? nullptr : stored.data(), 0,
         f.left + f.width / 2, f.top + f.height / 2, f.left, f.top, f.width, f.height, flipH, flipV, &fill, &line,
         shadow, nullptr);
    return RecordedFills();
}

COLORREF BackBandColour() {
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourArrowRenderers, 0);
    ShapeFillAttributes shaded;
    return FillRecordColor(MakeShadedFill(&shaded, &fill, -3));
}

// Index of the first occurrence of the run of points, or -1.
int Find(const PointList& list, const PointList& run) {
    const auto at = std::search(list.begin(), list.end(), run.begin(), run.end());
    return at == list.end() ? -1 : int(at - list.begin());
}

TEST(BentArrow, OutlineRunsFromTheTipRoundBothBends) {
    const std::vector<FillCall> fills = Fills(DrawBentArrowShape, {0.75f, 0.125f}, {0, 0, 1000, 800});
    ASSERT_EQ(fills.size(), 1u);
    const PointList& p = fills[0].points;
    ASSERT_GT(p.size(), 12u);
    // Tip, head's top corner, shaft's top edge, then the outer bend from the bend centre's x.
    EXPECT_EQ(PointList(p.begin(), p.begin() + 4), (PointList{{1000, 226}, {750, 0}, {750, 100}, {576, 100}}));
    // The outer bend ends level with the bend centre on the left edge; the upright's foot.
    EXPECT_GE(Find(p, {{0, 461}, {0, 800}, {313, 800}, {313, 461}}), 4);
    // The inner bend ends under the shaft; the head's back and lower corner close it.
    EXPECT_EQ(PointList(p.end() - 3, p.end()), (PointList{{576, 350}, {750, 350}, {750, 450}}));
}

TEST(BentArrow, FlipsMirrorAboutTheCentre) {
    const Frame f{0, 0, 1000, 800};
    const PointList plain = Fills(DrawBentArrowShape, {0.75f, 0.125f}, f)[0].points;
    const PointList both = Fills(DrawBentArrowShape, {0.75f, 0.125f}, f, 1, 1)[0].points;
    ASSERT_EQ(plain.size(), both.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(both[i], (POINT{1000 - plain[i].x, 800 - plain[i].y})) << i;
}

TEST(BentArrow, ValuesBeyondTheStoredCountAreTheDefaults) {
    const Frame f{0, 0, 400, 300};
    const PointList none = Fills(DrawBentArrowShape, {}, f)[0].points;
    const PointList first = Fills(DrawBentArrowShape, {0.6991f}, f)[0].points;
    const PointList both = Fills(DrawBentArrowShape, {0.6991f, 0.1343f}, f)[0].points;
    EXPECT_EQ(none, both);
    EXPECT_EQ(first, both);
    // The defaults give the ordinary arrow: head's back right of the centre, a real shaft.
    EXPECT_EQ(both[1], (POINT{280, 0}));
    EXPECT_EQ(both[2], (POINT{280, 40}));
}

TEST(UTurnArrow, LooksTheSameWhateverItsAdjustments) {
    const Frame f{0, 0, 1000, 800};
    const PointList plain = Fills(DrawUTurnArrowShape, {}, f)[0].points;
    for (const std::vector<float>& adjust : {std::vector<float>{0.1f}, std::vector<float>{0.9f, 0.05f, 0.7f, 0.3f},
                                             std::vector<float>{-3.0f, 40.0f}})
        EXPECT_EQ(Fills(DrawUTurnArrowShape, adjust, f)[0].points, plain);
    ASSERT_GT(plain.size(), 10u);
    EXPECT_EQ(PointList(plain.begin(), plain.begin() + 3), (PointList{{726, 529}, {1000, 307}, {863, 307}}));
    EXPECT_GE(Find(plain, {{0, 307}, {0, 800}, {283, 800}, {283, 307}}), 3);
    EXPECT_EQ(PointList(plain.end() - 2, plain.end()), (PointList{{580, 307}, {450, 307}}));
}

// Each band: its drawing place, whether it is the shaded back band, its curve's ends, the
// head's points and how far the returning curve is moved.
struct BandExpectation {
    bool back;
    POINT first, curveEnd;
    PointList head;
    POINT shift;
};
struct CurvedCase {
    const char* name;
    ArrowRenderer draw;
    float headAt;  // a2
    BandExpectation bands[2];
};

TEST(CurvedArrows, BandsComeInTheirOrderWithTheirHeads) {
    // Box (10, 20) 200 x 100; a0 0.5, a1 0.875. Right and left: yA 70, yM 95, f 25;
    // up and down: xA 110, xM 160, f 50.
    const CurvedCase cases[] = {
        {"right",
         DrawCurvedRightArrowShape,
         0.75f,
         {{true, {10, 58}, {210, 20}, {}, {0, 25}},
          {false, {10, 78}, {160, 107}, {{160, 120}, {210, 95}, {160, 70}}, {0, -25}}}},
        {"left",
         DrawCurvedLeftArrowShape,
         0.25f,
         {{false, {210, 82}, {60, 107}, {{60, 120}, {10, 95}, {60, 70}}, {0, -25}},
          {true, {10, 20}, {210, 62}, {}, {0, 25}}}},
        {"up",
         DrawCurvedUpArrowShape,
         0.25f,
         {{false, {135, 120}, {185, 45}, {{210, 45}, {160, 20}, {110, 45}}, {-50, 0}},
          {true, {60, 20}, {135, 120}, {}, {-50, 0}}}},
        {"down",
         DrawCurvedDownArrowShape,
         0.75f,
         {{true, {10, 120}, {94, 20}, {}, {50, 0}},
          {false, {77, 20}, {135, 95}, {{110, 95}, {160, 120}, {210, 95}}, {50, 0}}}},
    };
    for (const CurvedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FillCall> fills = Fills(c.draw, {0.5f, 0.875f, c.headAt}, {10, 20, 200, 100});
        ASSERT_EQ(fills.size(), 2u);
        for (int b = 0; b < 2; ++b) {
            const BandExpectation& e = c.bands[b];
            const PointList& p = fills[size_t(b)].points;
            EXPECT_EQ(fills[size_t(b)].colour, e.back ? BackBandColour() : kFillColourArrowRenderers) << b;
            const size_t curve = (p.size() - e.head.size()) / 2;
            ASSERT_GE(curve, 2u);
            ASSERT_EQ(p.size(), 2 * curve + e.head.size());
            EXPECT_EQ(p.front(), e.first) << b;
            EXPECT_EQ(p[curve - 1], e.curveEnd) << b;
            EXPECT_EQ(PointList(p.begin() + long(curve), p.begin() + long(curve + e.head.size())), e.head) << b;
            EXPECT_EQ(p[curve + e.head.size()], (POINT{e.curveEnd.x + e.shift.x, e.curveEnd.y + e.shift.y})) << b;
            EXPECT_EQ(p.back(), (POINT{e.first.x + e.shift.x, e.first.y + e.shift.y})) << b;
        }
    }
}

TEST(CurvedArrows, BandEdgeOnTheHeadsMiddleGivesABackBandOfNoThickness) {
    // T + a1 H = yM = 95: the back band returns along its own curve.
    const std::vector<FillCall> fills = Fills(DrawCurvedRightArrowShape, {0.5f, 0.75f, 0.75f}, {10, 20, 200, 100});
    ASSERT_EQ(fills.size(), 2u);
    const PointList& back = fills[0].points;
    for (size_t i = 0; i < back.size(); ++i)
        EXPECT_EQ(back[i], back[back.size() - 1 - i]) << i;
}

TEST(CurvedArrows, FlipsMirrorAboutTheBoxCentre) {
    const Frame f{10, 20, 200, 100};
    const std::vector<FillCall> plain = Fills(DrawCurvedRightArrowShape, {}, f);
    const std::vector<FillCall> flipped = Fills(DrawCurvedRightArrowShape, {}, f, 1, 0);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(flipped.size(), 2u);
    for (size_t b = 0; b < 2; ++b) {
        ASSERT_EQ(plain[b].points.size(), flipped[b].points.size());
        for (size_t i = 0; i < plain[b].points.size(); ++i)
            EXPECT_EQ(flipped[b].points[i], (POINT{220 - plain[b].points[i].x, plain[b].points[i].y}));
    }
}

TEST(CurvedArrows, EachBandCastsAPlainShadowBeforeItIsFilled) {
    ShapeCanvas canvas(240, 150);
    ShapeShadowAttributes shadow{1, 0, 0};
    shadow.shadowOffsetX = shadow.shadowOffsetY = 6;
    shadow.shadowColor = kShadowColourArrowRenderers;
    Fills(DrawCurvedDownArrowShape, {}, {10, 10, 200, 120}, 0, 0, &shadow, canvas.dc());
    EXPECT_GT(canvas.Count(kShadowColourArrowRenderers), 200);
    EXPECT_GT(canvas.Count(kFillColourArrowRenderers), 1000);
    EXPECT_GT(canvas.Count(BackBandColour()), 500);
}

TEST(StripedRightArrow, StripesAndArrowAreFilledAndStrokedButCastNoShadow) {
    ShapeCanvas canvas(1010, 510);
    ShapeShadowAttributes shadow{1, 0, 0};
    shadow.shadowOffsetX = shadow.shadowOffsetY = 5;
    shadow.shadowColor = kShadowColourArrowRenderers;
    const std::vector<FillCall> fills =
        Fills(DrawStripedRightArrowShape, {}, {0, 0, 1000, 500}, 0, 0, &shadow, canvas.dc());
    // The three parts are one region, filled once over the shape's box with no points.
    EXPECT_TRUE(fills.empty());
    ASSERT_EQ(RecordedRegionFills().size(), 1u);
    const RegionFillCall& call = RecordedRegionFills()[0];
    const PointList parts[] = {{{0, 125}, {0, 375}, {31, 375}, {31, 125}},
                               {{63, 125}, {63, 375}, {126, 375}, {126, 125}},
                               {{750, 0}, {750, 125}, {156, 125}, {156, 375}, {750, 375}, {750, 500}, {1000, 250}}};
    HRGN expected = CreateRectRgn(0, 0, 0, 0);
    for (const PointList& part : parts) {
        HRGN region = CreatePolygonRgn(part.data(), int(part.size()), ALTERNATE);
        CombineRgn(expected, expected, region, RGN_OR);
        DeleteObject(region);
    }
    EXPECT_EQ(call.region, RegionBytes(expected));
    DeleteObject(expected);
    EXPECT_TRUE(call.points.empty());
    EXPECT_EQ(call.box.left, 0);
    EXPECT_EQ(call.box.right, 1000);
    EXPECT_EQ(call.box.bottom, 500);
    EXPECT_EQ(call.colour, kFillColourArrowRenderers);
    EXPECT_EQ(canvas.Count(kShadowColourArrowRenderers), 0);
    EXPECT_EQ(canvas.At(15, 250), kFillColourArrowRenderers);
    EXPECT_EQ(canvas.At(47, 250), kTestWhite);
    EXPECT_EQ(canvas.At(31, 250), kTestBlack);
}

TEST(CircularArrow, HalfTurnWithFullInnerScaleIsABandOfNoWidthEndingInAHead) {
    // 180 to 0 degrees over the upper half; a2 0.5 puts the inner arc on the outer one.
    const std::vector<FillCall> fills = Fills(DrawCircularArrowShape, {180.0f, 0.0f, 0.5f}, {0, 0, 200, 100});
    ASSERT_EQ(fills.size(), 1u);
    const PointList& p = fills[0].points;
    ASSERT_EQ((p.size() - 5) % 2, 0u);
    const size_t n = (p.size() - 5) / 2;
    ASSERT_GE(n, 2u);
    EXPECT_EQ(p.front(), (POINT{0, 50}));
    EXPECT_EQ(p[n - 1], (POINT{200, 50}));
    for (size_t i = 0; i < n; ++i) {
        EXPECT_LE(p[i].y, 50) << i;
        EXPECT_EQ(p[n + 3 + i], p[n - 1 - i]) << i;
    }
    // Outer head corner W/8 out, tip (0.375 - 0.25) H down, inner corner mirrored.
    EXPECT_EQ(PointList(p.begin() + long(n), p.begin() + long(n + 3)), (PointList{{225, 50}, {200, 62}, {175, 50}}));
    EXPECT_EQ(p[2 * n + 3], p.front());
    EXPECT_EQ(p[2 * n + 4], p.front());
}

TEST(CircularArrow, InnerArcScalesTowardsTheCentreAndFlipsMirror) {
    const Frame f{0, 0, 200, 100};
    const PointList plain = Fills(DrawCircularArrowShape, {180.0f, 0.0f, 0.25f}, f)[0].points;
    const size_t n = (plain.size() - 5) / 2;
    ASSERT_GE(n, 2u);
    // k = 0.5: the inner arc's ends lie halfway to the centre (100, 50).
    EXPECT_EQ(plain[n + 3], (POINT{150, 50}));
    EXPECT_EQ(plain[2 * n + 2], (POINT{50, 50}));
    const PointList flipped = Fills(DrawCircularArrowShape, {180.0f, 0.0f, 0.25f}, f, 0, 1)[0].points;
    ASSERT_EQ(flipped.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_EQ(flipped[i], (POINT{plain[i].x, 100 - plain[i].y})) << i;
}

TEST(CircularArrow, ShadowAndFillBoxTakeInTheTipAndInnerHeadCorner) {
    // Ending at the top with a2 -0.4 (k 0.8): the tip (215, 4) lies right of the box, the
    // outer head corner (99, -12) above it is not taken in.
    static std::vector<RECT> boxes;
    boxes.clear();
    ShapePassPainters recorder;
    recorder.fillPath = [](HDC, POINT*, int, int left, int top, int width, int height, const ShapeFillAttributes*,
                           float, const POINT*, int, int) {
        boxes.push_back({left, top, left + width, top + height});
        return 1;
    };
    const ShapePassPainters installed = GetShapePassPainters();
    SetShapePassPainters(recorder);
    ShapeCanvas canvas(8, 8);
    const ShapeFillAttributes fill = SolidShapeFill(kFillColourArrowRenderers, 0);
    const float adjust[3] = {180.0f, 90.0f, -0.4f};
    for (int flipH : {0, 1})
        DrawCircularArrowShape(canvas.dc(), 3, adjust, 0, 100, 50, 0, 0, 200, 100, flipH, 0, &fill, nullptr, nullptr,
                               nullptr);
    SetShapePassPainters(installed);
    // The same box with the flip: it is taken before the points are mirrored.
    EXPECT_EQ(boxes, (std::vector<RECT>{{0, 0, 215, 100}, {0, 0, 215, 100}}));
}

TEST(CircularArrow, NoFillKindLeavesOnlyTheOutline) {
    ShapeCanvas canvas(230, 130);
    RecordingPasses passes;
    ShapeFillAttributes none{};
    none.fillKind = kLineNone;
    ShapeLineAttributes line = SolidLine();
    DrawCircularArrowShape(canvas.dc(), 0, nullptr, 0, 110, 60, 10, 10, 200, 100, 0, 0, &none, &line, nullptr,
                           nullptr);
    EXPECT_TRUE(RecordedFills().empty());
    EXPECT_GT(canvas.Count(kTestBlack), 200);
}

}  // namespace
