// Action buttons: the mark's scale with and without a reference size, flips, the shades and
// passes of the mark's parts, and marks that cannot be built.
#include "action_button_renderers.h"

#include <gtest/gtest.h>

#include "composed_shape_testing.h"
#include "record_only_passes.h"
#include "emf_trace.h"

namespace {

using Button = int (*)(HDC, int, float, int, int, int, int, int, int, int, int, const ShapeFillAttributes*,
                       ShapeLineAttributes*, const ShapeShadowAttributes*, const ShapeThreeDAttributes*, const SIZE*);

constexpr COLORREF kFillColour = RGB(200, 100, 50);
// The bevelled frame fills the whole box and its four faces before the mark.
constexpr size_t kFrameFills = 5;

struct Drawn {
    int result;
    std::vector<FillCall> mark;  // fills after the frame's
};

// A 10000 x 8000 button centred on (5000, 4000) with inset 1000.
Drawn DrawButton(Button draw, int flipH = 0, const SIZE* reference = nullptr,
                 const ShapeThreeDAttributes* threeD = nullptr) {
    // Recorder and trace are local to each call, so fills are read and copied into the result
    // before either goes out of scope.
    RecordOnlyPasses passes;
    EmfTrace trace;
    const ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
    ShapeLineAttributes line = NoLine();
    Drawn d;
    d.result = draw(trace.dc, 1000, 0, 5000, 4000, 0, 0, 10000, 8000, flipH, 0, &fill, &line, nullptr, threeD,
                    reference);
    const std::vector<FillCall>& fills = RecordedFills();
    // With five fills or fewer the mark stays empty, which also keeps the iterator below within
    // the vector. An empty mark therefore does not prove that the frame was painted completely.
    if (fills.size() > kFrameFills)
        d.mark.assign(fills.begin() + kFrameFills, fills.end());
    return d;
}

// Expected colours come from the same shading routine the header declares, so the tests check
// which level a part uses, not the colour arithmetic.
COLORREF Shade(int level) {
    const ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
    // Must outlive the call below, which reads the shaded record through the returned pointer.
    ShapeFillAttributes shaded;
    return FillRecordColor(MakeShadedFill(&shaded, &fill, level));
}

TEST(ActionButtons, TrianglesScaleWithTheFaceOrTheReferenceSize) {
    // The face is 8000 x 6000 after the inset and the mark reaches 2147 from the centre. The
    // reference leaves a short side of 4000 - 2000 = 2000, a third of 6000, so the reach is about
    // 715.7. Stretched by 10000 / 8000 and 8000 / 4000 it becomes 895 across and 1431 down, the
    // distances in the last case.
    const SIZE reference{8000, 4000};
    struct Case {
        const char* name;
        Button draw;
        int flipH;
        const SIZE* reference;
        // Compared point by point, so the starting corner and direction count too. A flip mirrors
        // x about 5000, turning 7147 into 2853, and leaves the order alone.
        PointList triangle;
    } cases[] = {
        {"back", DrawActionButtonBack, 0, nullptr, {{7147, 1853}, {2853, 4000}, {7147, 6147}}},
        {"back flipped is the forward mark", DrawActionButtonBack, 1, nullptr,
         {{2853, 1853}, {7147, 4000}, {2853, 6147}}},
        {"forward", DrawActionButtonForward, 0, nullptr, {{2853, 1853}, {7147, 4000}, {2853, 6147}}},
        {"back on a reference size", DrawActionButtonBack, 0, &reference, {{5895, 2569}, {4105, 4000}, {5895, 5431}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = DrawButton(c.draw, c.flipH, c.reference);
        EXPECT_EQ(d.result, 1);
        // A fatal check, since the lines below index the first fill.
        ASSERT_EQ(d.mark.size(), 1u);
        EXPECT_EQ(d.mark[0].points, c.triangle);
        EXPECT_EQ(d.mark[0].colour, Shade(251));
    }
}

TEST(ActionButtons, InformationMarkHasADotAndAStemInTheLightShade) {
    const Drawn d = DrawButton(DrawActionButtonInformation);
    ASSERT_EQ(d.mark.size(), 3u);  // disc, dot, stem
    EXPECT_EQ(d.mark[0].colour, Shade(251));
    // The disc reaches 2147 from the centre, the same distance as the triangle marks.
    EXPECT_EQ(PointsMinOf(d.mark[0].points), (POINT{5000 - 2147, 4000 - 2147}));
    EXPECT_EQ(d.mark[1].colour, Shade(2));
    EXPECT_EQ(PointsMinOf(d.mark[1].points), (POINT{5000 - 539, 4000 - 2010}));
    // The dot ends at y = 3059 and the stem starts at 3196, so a gap of 137 separates them.
    EXPECT_EQ(PointsMaxOf(d.mark[1].points), (POINT{5000 + 539, 4000 - 941}));
    EXPECT_EQ(d.mark[2].colour, Shade(2));
    EXPECT_EQ(PointsMinOf(d.mark[2].points), (POINT{5000 - 804, 4000 - 804}));
    EXPECT_EQ(PointsMaxOf(d.mark[2].points), (POINT{5000 + 804, 4000 + 1608}));
}

TEST(ActionButtons, ThreeDLeavesOnlyTheFilledMarksOfHomeAndDocument) {
    // Sets only the first member; the remaining ones are zero-initialised.
    const ShapeThreeDAttributes on{1};
    struct Case {
        const char* name;
        Button draw;
        // A count of 0 means no more than the five frame fills were recorded, as DrawButton drops
        // those.
        size_t flat, threeD;  // mark fills without and with the 3-D record
    } cases[] = {
        {"custom", DrawActionButtonCustom, 0, 0},
        {"home", DrawActionButtonHome, 4, 4},
        {"document", DrawActionButtonDocument, 2, 2},
        {"back", DrawActionButtonBack, 1, 0},
        {"beginning", DrawActionButtonBeginning, 2, 0},
        {"end", DrawActionButtonEnd, 2, 0},
        {"sound", DrawActionButtonSound, 1, 0},
        {"movie", DrawActionButtonMovie, 1, 0},
        {"return", DrawActionButtonReturn, 1, 0},
        {"help", DrawActionButtonHelp, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawButton(c.draw).mark.size(), c.flat);
        EXPECT_EQ(DrawButton(c.draw, 0, nullptr, &on).mark.size(), c.threeD);
    }
    // The home's walls and chimney at 80 %, roof and door at 60 %.
    const Drawn home = DrawButton(DrawActionButtonHome);
    // The colours are checked by paint order, so reordering the parts of the house fails here even
    // if the picture looks alike.
    ASSERT_EQ(home.mark.size(), 4u);
    EXPECT_EQ(home.mark[0].colour, Shade(253));
    EXPECT_EQ(home.mark[1].colour, Shade(253));
    EXPECT_EQ(home.mark[2].colour, Shade(251));
    EXPECT_EQ(home.mark[3].colour, Shade(251));
}

TEST(ActionButtons, UnfilledHomeShowsOnlyItsOutlines) {
    RecordOnlyPasses passes;
    EmfTrace trace;
    ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
    // Changes only the kind; the colour slots stay set, so a painter that ignored the kind would
    // still record a fill.
    fill.fillKind = 5;
    // A visible line is needed here, unlike in DrawButton, because the strokes are what the test
    // looks for.
    ShapeLineAttributes line = SolidLine();
    DrawActionButtonHome(trace.dc, 1000, 0, 5000, 4000, 0, 0, 10000, 8000, 0, 0, &fill, &line, nullptr, nullptr,
                         nullptr);
    // Covers the frame as well as the mark: the whole record must be empty, not just the part
    // after the first five fills.
    EXPECT_TRUE(RecordedFills().empty());
    std::vector<PointList> strokes;
    for (const EmfCall& c : EmfTrace::Figures(trace.Finish()))
        if (c.type == EMR_POLYLINE || c.type == EMR_POLYGON)
            strokes.push_back(c.points);
    // The eaves run across the house at the foot of the roof.
    bool eaves = false;
    // Matches only a separate two-point stroke running left to right, from x = 3392 to 6608; an
    // edge inside a longer polygon does not count.
    for (const PointList& s : strokes)
        eaves = eaves || s == PointList{{5000 - 1608, 4000}, {5000 + 1608, 4000}};
    EXPECT_TRUE(eaves);
}

TEST(ActionButtons, ReturnArrowRisesAtTheUpperRightAndStaysOnTheFace) {
    const Drawn d = DrawButton(DrawActionButtonReturn);
    ASSERT_EQ(d.mark.size(), 1u);
    const PointList& arrow = d.mark[0].points;
    // Guards the four-point slice below and shows that the arrow has more than a few straight
    // corners.
    ASSERT_GT(arrow.size(), 8u);
    // S = 6000: a = 539, b = 1069, c = 2147, d = 1608.
    const PointList head(arrow.begin(), arrow.begin() + 4);
    // In those terms the head is (5000 + c, 4000 - b), (5000 + b, 4000 - c), (5000, 4000 - b) and
    // (5000 + a, 4000 - b). The last point of the outline is at 5000 + d.
    EXPECT_EQ(head, (PointList{{7147, 2931}, {6069, 1853}, {5000, 2931}, {5539, 2931}}));
    EXPECT_EQ(arrow.back(), (POINT{6608, 2931}));
    // The bounds are the centre plus or minus 2147 both ways, well inside the face, which spans
    // 1000 to 9000 by 1000 to 7000.
    EXPECT_EQ(PointsMinOf(arrow), (POINT{2853, 1853}));
    EXPECT_EQ(PointsMaxOf(arrow), (POINT{7147, 6147}));
}

TEST(ActionButtons, HelpMarkIsAQuestionMarkAndItsDot) {
    const Drawn d = DrawButton(DrawActionButtonHelp);
    ASSERT_EQ(d.mark.size(), 2u);
    const PointList& hook = d.mark[0].points;
    ASSERT_FALSE(hook.empty());
    EXPECT_EQ(hook.front(), (POINT{5000 - 1225, 4000 - 922}));
    // The outer arc reaches the top of the face; the stem ends above the dot.
    EXPECT_EQ(PointsMinOf(hook).y, 4000 - 2147);
    // The stem ends at y = 5069 and the dot begins at 5225, a gap of 156.
    EXPECT_EQ(PointsMaxOf(hook).y, 4000 + 1069);
    EXPECT_EQ(PointsMinOf(d.mark[1].points), (POINT{5000 - 461, 4000 + 1225}));
    // The dot is 922 wide and 922 high, and its lower edge is the lowest point of the mark.
    EXPECT_EQ(PointsMaxOf(d.mark[1].points), (POINT{5000 + 461, 4000 + 2147}));
}

TEST(ActionButtons, ReferenceSizeWithoutExtentDrawsNothing) {
    // One case each for no width, no height and a negative width; the last has a usable height, so
    // either side alone must be enough to refuse.
    for (const SIZE reference : {SIZE{0, 4000}, SIZE{8000, 0}, SIZE{-5, 100}}) {
        RecordOnlyPasses passes;
        EmfTrace trace;
        const ShapeFillAttributes fill = SolidShapeFill(kFillColour, 0);
        // The line is visible so that a stray stroke would show up in the trace.
        ShapeLineAttributes line = SolidLine();
        EXPECT_EQ(DrawActionButtonBack(trace.dc, 1000, 0, 5000, 4000, 0, 0, 10000, 8000, 0, 0, &fill, &line, nullptr,
                                       nullptr, &reference),
                  0);
        // Together with the next check this rules out the frame too, so the refusal has to come
        // before anything is painted.
        EXPECT_TRUE(RecordedFills().empty());
        EXPECT_TRUE(EmfTrace::Figures(trace.Finish()).empty());
    }
}

}  // namespace
