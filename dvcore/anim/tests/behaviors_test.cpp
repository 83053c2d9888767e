// Behaviours played on a composite: motion, scale, rotation, colour, property key points and
// formulas, set values, and the restore at progress -1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../objects/composite_object.h"
#include "../../objects/line_format.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/composite_holding.h"
#include "../../objects/tests/text_test_support.h"
#include "anim_behavior_host.h"
#include "anim_objects.h"
#include "memory.h"

namespace {

// Stands in for the effect node that a behaviour asks for texts and timing. Texts are looked up by
// key in a map the tests fill, and an unknown key gives null. The pointer returned belongs to the
// map's string, so it is good only while that entry stays unchanged.
class BehaviorOwner : public IPDAnimBehaviorOwner {
public:
    const char* FindStringText(DWORD key) override {
        ++lookups;
        auto it = texts.find(key);
        return it == texts.end() ? nullptr : it->second.c_str();
    }
    int GetEffectType() override { return effectType; }
    LONG GetEffectRepeatCount() override { return repeat; }
    DWORD GetEffectActiveDuration() override { return active; }

    std::map<DWORD, std::string> texts;
    // The defaults describe an effect that plays once; the opacity checks change the type and the
    // repeat count to reach other endings.
    int effectType = -1;
    LONG repeat = 1;
    DWORD active = 1000;
    int lookups = 0;
};

// Keeps a copy of each rectangle, so tests can count the redraws and look at their extent. It
// dereferences the pointer, so it must never be given null.
class BehaviorRedraw : public IPDAnimRedraw {
public:
    void InvalidateTargetRect(const RECT* rect) override { rects.push_back(*rect); }
    std::vector<RECT> rects;
};

// Puts one shape with a line on a page and lets a composite hold it at 100, 200 with size 400 by
// 300. Those numbers are the original placement that the expected results below count from, and
// the target points at the whole composite.
class AnimBehaviors : public TextPage {
protected:
    void SetUp() override {
        // The base set-up has to run first, because the page and document it provides are used
        // right after.
        TextPage::SetUp();
        auto* line = new CPDLineFormat();
        BYTE record[kPDLineRecordSize] = {1, 1, 1, 0, 0, 0, 0, 0, 0};
        PDSetU16(record, kPDLineWidth, 10);
        // The colour byte that the colour behaviours change and the tests read back; 128 leaves
        // room to see both wrapping and fading.
        record[kPDLineColor] = 128;
        line->SetRecord(record);
        line->SetDocument(&m_doc);
        // The line goes onto the page before the shape because AddObject returns the key that the
        // shape needs to refer to it.
        const DWORD lineKey = static_cast<DWORD>(m_page->AddObject(line, kTestPageKind, false));
        m_shape = new CPDPlainAutoShape();
        m_shape->SetDocument(&m_doc);
        m_shape->SetPosition(static_cast<DWORD>(MAKELONG(100, 200)));
        m_shape->SetSize(static_cast<DWORD>(MAKELONG(400, 300)));
        m_shape->SetLineKey(lineKey);
        m_page->AddObject(m_shape, kTestPageKind, false);
        // Called with the page once the key is set; the colour tests later call GetLine without a
        // page.
        m_shape->GetLine(m_page);
        HoldAlone(m_composite, m_shape, 100, 200, 400, 300);
        m_target.index = kPDTargetWhole;
        m_target.object = &m_composite;
    }
    POINTS Position() { return m_composite.GetTargetPosition(&m_target); }
    POINTS Size() { return m_composite.GetTargetSize(&m_target); }

    CPDPlainAutoShape* m_shape = nullptr;
    CPDCompositeObject m_composite;
    CPDAnimTarget m_target;
    BehaviorOwner m_owner;
    BehaviorRedraw m_redraw;
    // A page 1000 wide and 800 high. Motion offsets are in ten-thousandths of it, so 5000 is 500
    // across and 400 down.
    const RECT m_pageRect = {0, 0, 1000, 800};
};

// A "by" motion starts from where the first tick finds the target, while from/to offsets start
// from its original position. The target is moved from 100 to 300 first, so that the two starting
// points give different results.
TEST_F(AnimBehaviors, MotionByMovesFromTheFirstTickPositionAndRestores) {
    m_composite.MoveTargetTo(300, 200, &m_target);
    CPDAnimMotion motion;
    PDAnimMotionValues v;
    v.byX = 5000;
    motion.SetValues(v);
    // The first tick captures the position 300; the second adds 5000 / 10000 * 1000 = 500 to it
    // and reaches 800.
    ASSERT_TRUE(motion.Apply(0.0f, &m_pageRect, &m_redraw, &m_target));
    ASSERT_TRUE(motion.Apply(1.0f, &m_pageRect, &m_redraw, &m_target));
    EXPECT_EQ(Position().x, 800);
    EXPECT_EQ(Position().y, 200);
    ASSERT_EQ(m_redraw.rects.size(), 2u);
    // The redraw covers where the target was and where it went.
    EXPECT_LE(m_redraw.rects[1].left, 300);
    // The target ends at 800 and is 400 wide, so its right edge is at 1200; the left edge checked
    // above is the old position.
    EXPECT_GE(m_redraw.rects[1].right, 1200);
    // Progress -1 puts the captured position back and drops the capture, so the next tick would
    // capture afresh.
    ASSERT_TRUE(motion.Apply(-1.0f, &m_pageRect, &m_redraw, &m_target));
    EXPECT_EQ(Position().x, 300);
    EXPECT_FALSE(motion.IsCaptured());

    // From/to offsets count from the original position, whatever the first tick saw.
    CPDAnimMotion fromTo;
    PDAnimMotionValues w;
    w.fromX = 1000;
    w.toX = 2000;
    w.toY = -2500;
    fromTo.SetValues(w);
    // Halfway, x is 1500 ten-thousandths of 1000, or 150 from the original 100; y goes from 0 to
    // -2500, which gives -1250 of 800, or -100 from 200. A null redraw is accepted.
    fromTo.Apply(0.5f, &m_pageRect, nullptr, &m_target);
    EXPECT_EQ(Position().x, 100 + 150);
    EXPECT_EQ(Position().y, 200 - 100);
    // Without a target there is nothing to play on, and Apply reports false.
    EXPECT_FALSE(fromTo.Apply(0.5f, &m_pageRect, nullptr, nullptr));
}

// With no earlier tick there is nothing captured, so a restore succeeds and changes nothing. The
// target is moved away from 100, 200 first, otherwise a restore that jumped to the original
// position would go unnoticed.
TEST_F(AnimBehaviors, RestoreAtTheFirstTickLeavesTheTargetWhereItIs) {
    m_composite.MoveTargetTo(250, 260, &m_target);
    CPDAnimMotion motion;
    PDAnimMotionValues v;
    v.byX = 5000;
    motion.SetValues(v);
    ASSERT_TRUE(motion.Apply(-1.0f, &m_pageRect, &m_redraw, &m_target));
    EXPECT_EQ(Position().x, 250);
    EXPECT_EQ(Position().y, 260);
    EXPECT_FALSE(motion.IsCaptured());
    CPDAnimScale scale;
    // Factors of 20000 would double the width to 800 if this call played instead of restoring.
    scale.SetValues({20000, 20000, 0, 0, 0, 0});
    ASSERT_TRUE(scale.Apply(-1.0f, &m_redraw, &m_target));
    EXPECT_EQ(Size().x, 400);
}

// Packs x into the low word and y into the high word: {300, 400} becomes 0x0190012C. Going through
// WORD keeps a negative x from spreading into y's half.
DWORD* BehaviorPoints(const std::vector<std::pair<SHORT, SHORT>>& list) {
    auto* out = static_cast<DWORD*>(std::malloc(list.size() * sizeof(DWORD)));
    for (size_t i = 0; i < list.size(); ++i) {
        out[i] = static_cast<DWORD>(static_cast<WORD>(list[i].first)) |
                 (static_cast<DWORD>(static_cast<WORD>(list[i].second)) << 16);
    }
    return out;
}

BYTE* BehaviorCommands(const std::vector<BYTE>& list) {
    auto* out = static_cast<BYTE*>(std::malloc(list.size()));
    std::copy(list.begin(), list.end(), out);
    return out;
}

// One path and what its flattening must give. A nonzero flattened is an exact number of points.
// With zero, a nonzero lastX means a curve whose number of points isn't fixed, and a zero lastX
// means an empty result.
struct PathCaseB {
    const char* name;
    std::vector<std::pair<SHORT, SHORT>> points;
    std::vector<BYTE> commands;
    size_t flattened;
    SHORT lastX;
};

TEST_F(AnimBehaviors, MotionPathsFlattenAndSkipCurvesWithoutTheirPoints) {
    // In these rows command 2 moves, 0 draws a line, 1 marks a curve's points, and 255 gives a
    // point no command. A curve needs a current point and three points of its own: at the very
    // start it has no current point and nothing comes out; with two points left it is skipped and
    // just the move remains.
    const PathCaseB cases[] = {
        {"move and line", {{0, 0}, {300, 400}}, {2, 0}, 2, 300},
        {"leading point without command", {{9, 9}, {0, 0}, {300, 400}}, {255, 2, 0}, 2, 300},
        {"curve at the first point", {{0, 0}, {10, 10}, {20, 0}}, {1, 1, 1}, 0, 0},
        {"curve two from the end", {{0, 0}, {10, 10}, {20, 0}}, {2, 1, 1}, 1, 0},
        {"move and a curve", {{0, 0}, {0, 100}, {100, 100}, {100, 0}}, {2, 1, 1, 1}, 0, 100},
    };
    for (const PathCaseB& c : cases) {
        SCOPED_TRACE(c.name);
        CPDAnimMotion motion;
        PDAnimMotionValues v;
        v.pathCount = static_cast<WORD>(c.points.size());
        motion.SetValues(v);
        // Sizes are in bytes, four for a point and one for a command, and pathCount above must
        // agree with them.
        motion.SetPath(BehaviorPoints(c.points), static_cast<int>(c.points.size() * 4), BehaviorCommands(c.commands),
                       static_cast<int>(c.commands.size()));
        motion.FlattenPath();
        const auto& flat = motion.GetFlattened();
        if (c.flattened) {
            EXPECT_EQ(flat.size(), c.flattened);
        } else if (c.lastX) {
            // More than four points means the curve was divided into short lines rather than
            // having its four given points copied.
            EXPECT_GT(flat.size(), 4u);
        } else {
            EXPECT_TRUE(flat.empty());
        }
        if (!flat.empty()) {
            // Each length lies between two neighbouring points, so there is one fewer than there
            // are points, and none for a single point.
            EXPECT_EQ(motion.GetSegmentLengths().size(), flat.size() - 1);
            EXPECT_EQ(static_cast<SHORT>(LOWORD(flat.back())), c.lastX);
        }
    }
    CPDAnimMotion ten;
    PDAnimMotionValues v;
    v.pathCount = 10;
    ten.SetValues(v);
    // The size follows from pathCount alone, even though no path was set: each point counts five
    // bytes, four of coordinates and one of command, and ten of them add 50 to a fixed 38.
    EXPECT_EQ(ten.GetDataSize(), 88);
}

// A path takes the place of the "by" offset: byX alone would lead to 100 + 500 = 600, but the
// target ends on the path's last point, 300, 400.
TEST_F(AnimBehaviors, AMotionFollowsItsPathAndANewPathIsFlattenedAgain) {
    CPDAnimMotion motion;
    PDAnimMotionValues v;
    v.pathCount = 2;
    v.byX = 5000;
    motion.SetValues(v);
    motion.SetPath(BehaviorPoints({{0, 0}, {300, 400}}), 8, BehaviorCommands({2, 0}), 2);
    motion.Apply(1.0f, &m_pageRect, nullptr, &m_target);
    EXPECT_EQ(Position().x, 300);
    EXPECT_EQ(Position().y, 400);
    // The first Apply has already flattened the old path. SetPath must discard that result, or the
    // next tick would still end at 300, 400.
    motion.SetPath(BehaviorPoints({{0, 0}, {600, 40}}), 8, BehaviorCommands({2, 0}), 2);
    motion.Apply(1.0f, &m_pageRect, nullptr, &m_target);
    EXPECT_EQ(Position().x, 600);
    EXPECT_EQ(Position().y, 40);
}

// Factors are in ten-thousandths. Halfway to 15000 the factor is 1.25, so 400 becomes 500, while
// 10000 leaves the height alone.
TEST_F(AnimBehaviors, ScaleByAndFromToFactors) {
    CPDAnimScale by;
    by.SetValues({15000, 10000, 0, 0, 0, 0});
    ASSERT_TRUE(by.Apply(0.5f, &m_redraw, &m_target));
    EXPECT_EQ(Size().x, 500);
    EXPECT_EQ(Size().y, 300);
    CPDAnimScale fromTo;
    fromTo.SetValues({0, 0, 10000, 10000, 20000, 5000});
    // From/to factors apply to the original 400 by 300, giving 800 by 150; taken from the current
    // width of 500, the result would have been 1000.
    ASSERT_TRUE(fromTo.Apply(1.0f, &m_redraw, &m_target));
    EXPECT_EQ(Size().x, 800);
    EXPECT_EQ(Size().y, 150);
    // The first behaviour still holds its own capture, so it brings back the width 400 it found,
    // whatever the second has done since.
    ASSERT_TRUE(by.Apply(-1.0f, &m_redraw, &m_target));
    EXPECT_EQ(Size().x, 400);
}

// The angle is measured as an offset from the original one. The target already stands at 100, so
// turning by 900 gives 1000, and the restore returns to 100 rather than to 0.
TEST_F(AnimBehaviors, RotationByCountsFromTheStartOffset) {
    m_composite.RotateTargetBy16(100, &m_target);
    CPDAnimRotation rotation;
    rotation.SetValues({900, 0, 0});
    ASSERT_TRUE(rotation.Apply(1.0f, &m_redraw, &m_target));
    EXPECT_EQ(m_composite.GetTargetAngle(&m_target) - m_composite.GetTargetOriginalAngle(&m_target), 1000);
    ASSERT_TRUE(rotation.Apply(-1.0f, &m_redraw, &m_target));
    EXPECT_EQ(m_composite.GetTargetAngle(&m_target) - m_composite.GetTargetOriginalAngle(&m_target), 100);
}

// The sum is taken modulo 256 instead of being held at 255: 128 + 255 = 383, which wraps to 127.
TEST_F(AnimBehaviors, ColourByWrapsEachChannel) {
    CPDAnimColor colour;
    colour.SetValues({0x02, 0, {255, 0, 0}, {}, {}});
    ASSERT_TRUE(colour.Apply(1.0f, &m_redraw, &m_target));
    EXPECT_EQ(m_shape->GetLine()->GetRecord()[kPDLineColor], 127);
    ASSERT_TRUE(colour.Apply(-1.0f, &m_redraw, &m_target));
    EXPECT_EQ(m_shape->GetLine()->GetRecord()[kPDLineColor], 128);

    // All three colours zero: nothing changes unless the current colour leads.
    CPDAnimColor none;
    none.SetValues({0x02, 0, {}, {}, {}});
    none.Apply(1.0f, &m_redraw, &m_target);
    EXPECT_EQ(m_shape->GetLine()->GetRecord()[kPDLineColor], 128);
    CPDAnimColor toBlack;
    // The same three zero colours, but 0x0800 in the flags makes the current colour the start:
    // halfway from 128 to 0 is 64.
    toBlack.SetValues({0x0802, 0, {}, {}, {}});
    toBlack.Apply(0.5f, &m_redraw, &m_target);
    EXPECT_EQ(m_shape->GetLine()->GetRecord()[kPDLineColor], 64);
    // A mode the interpolation does not know gives the start colour.
    CPDAnimColor odd;
    // An ordinary blend from 10 to 200 would give 105 at the half; the unknown mode 7 stays at 10.
    odd.SetValues({0x02, 7, {}, {10, 20, 30}, {200, 200, 200}});
    odd.Apply(0.5f, &m_redraw, &m_target);
    EXPECT_EQ(m_shape->GetLine()->GetRecord()[kPDLineColor], 10);
}

AnimValue BehaviorNumber(float v) { return AnimValue::Float(v); }

// Numbers are interpolated between neighbouring points, while bytes step from one to the next.
// Point times run from 0 to 100 and progress from 0 to 1.
TEST_F(AnimBehaviors, KeyPointsInterpolateNumbersAndStepBytes) {
    CPDAnimProperty property;
    PDAnimPropertyValues v;
    v.attribute = kAttrOpacity;
    property.SetValues(v);
    auto add = [&](WORD time, AnimValue value) {
        auto* p = new CPDAnimPoint(&property);
        p->SetValues({time, value, 0});
        property.AddPoint(p);
    };
    add(0, BehaviorNumber(10));
    add(100, BehaviorNumber(20));
    // A quarter of the way from 10 to 20 is 12.5.
    EXPECT_DOUBLE_EQ(property.PointsToNumber(0.25f, &m_pageRect, false, &m_target), 12.5);

    CPDAnimProperty late;
    late.SetValues(v);
    auto* a = new CPDAnimPoint(&late);
    a->SetValues({20, BehaviorNumber(10), 0});
    auto* b = new CPDAnimPoint(&late);
    b->SetValues({100, BehaviorNumber(20), 0});
    late.AddPoint(a);
    late.AddPoint(b);
    // Progress 0.1 lies before the first point at time 20. The value rises from zero to that
    // point's 10, so half of that stretch gives 5. A tolerance is needed because 0.1f is not
    // exact.
    EXPECT_NEAR(late.PointsToNumber(0.1f, &m_pageRect, false, &m_target), 5.0, 1e-6);

    CPDAnimProperty bytes;
    bytes.SetValues(v);
    for (auto [time, byte] : {std::pair<WORD, BYTE>{0, 1}, {50, 2}, {100, 3}}) {
        auto* p = new CPDAnimPoint(&bytes);
        p->SetValues({time, AnimValue::Byte(byte), 0});
        bytes.AddPoint(p);
    }
    // A byte changes only after its point's time has passed: at exactly 0.5 the first value still
    // holds, and at 1.0 the value of the point at 100 hasn't taken over yet.
    EXPECT_EQ(bytes.PointsToByte(0.5f, &m_pageRect, false, &m_target), 1);
    EXPECT_EQ(bytes.PointsToByte(0.75f, &m_pageRect, false, &m_target), 2);
    EXPECT_EQ(bytes.PointsToByte(1.0f, &m_pageRect, false, &m_target), 2);

    CPDAnimProperty single;
    single.SetValues(v);
    auto* only = new CPDAnimPoint(&single);
    only->SetValues({50, BehaviorNumber(7), 0});
    single.AddPoint(only);
    // One point makes no pair to work between, so the number comes out as 0, even at the point's
    // own time, and the text key as -1.
    EXPECT_EQ(single.PointsToNumber(0.5f, &m_pageRect, false, &m_target), 0.0);
    EXPECT_EQ(single.PointsToTextKey(0.5f, false), -1);

    // Smoothing starts slowly, with 0.25 giving 0.13, but leaves the half and the end where they
    // are.
    EXPECT_FLOAT_EQ(SmoothProgress(0.25f), 0.13f);
    EXPECT_FLOAT_EQ(SmoothProgress(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(SmoothProgress(1.0f), 1.0f);
}

TEST_F(AnimBehaviors, AttributeConversions) {
    struct ConversionCase {
        WORD code;
        double v;
        bool truncating;
        int expected;
    };
    // Brightness counts from 50 and is held within 0 to 100, so -0.7 and 0.7 both end at a limit.
    // With truncating set, 0.7 is simply 70. Gamma -0.255 becomes -26, rounded away from zero.
    const ConversionCase cases[] = {
        {kAttrPictureBrightness, 0.0, false, 50},  {kAttrPictureBrightness, -0.7, false, 0},
        {kAttrPictureBrightness, 0.7, false, 100}, {kAttrPictureBrightness, 0.7, true, 70},
        {kAttrPictureGamma, -0.255, false, -26},
    };
    for (const ConversionCase& c : cases) {
        EXPECT_EQ(PDAnimPictureValue(c.code, c.v, c.truncating), c.expected) << c.code << " " << c.v;
    }
    EXPECT_EQ(PDAnimTransparencyPercent(0.25), 75);
    // 0.3 has no exact binary form, so this guards against the result slipping to 69.
    EXPECT_EQ(PDAnimTransparencyPercent(0.3), 70);
}

// The capture stores current size over original size in ten-thousandths: 800 / 400 gives 20000 in
// the first value and 150 / 300 gives 5000 in the second.
TEST_F(AnimBehaviors, FontSizeCaptureOfANothingSizedTargetCountsAsUnchanged) {
    m_composite.ScaleTargetTo(800, 150, &m_target);
    PDAnimCapture scaled;
    PDAnimCaptureAttribute(kAttrFontSize, &m_target, scaled, false);
    ASSERT_EQ(scaled.values.size(), 1u);
    EXPECT_EQ(scaled.values[0].Int(), 20000);
    EXPECT_EQ(scaled.second, 5000);

    // A composite that holds nothing has no size to divide by, and both ratios must then read
    // 10000, meaning unchanged.
    CPDCompositeObject empty;
    CPDCompositePlacement p;
    p.x = 10;
    p.y = 10;
    empty.SetPlacement(p);
    empty.SaveOriginalPlacement();
    CPDAnimTarget target;
    target.object = &empty;
    PDAnimCapture capture;
    PDAnimCaptureAttribute(kAttrFontSize, &target, capture, false);
    ASSERT_EQ(capture.values.size(), 1u);
    EXPECT_EQ(capture.values[0].Int(), 10000);
    EXPECT_EQ(capture.second, 10000);
}

// Numbers are used as given, so halfway from 500 to 1000 is a width of 750. Texts are found
// through the owner node, which has to be set before Apply.
TEST_F(AnimBehaviors, PropertyPlaysFromToAndFormulasAndRestores) {
    CPDAnimProperty width;
    PDAnimPropertyValues v;
    v.attribute = kAttrWidth;
    v.from = BehaviorNumber(500);
    v.to = BehaviorNumber(1000);
    width.SetValues(v);
    ASSERT_TRUE(width.Apply(0.5f, &m_pageRect, &m_redraw, &m_target));
    EXPECT_EQ(Size().x, 750);
    ASSERT_TRUE(width.Apply(-1.0f, &m_pageRect, &m_redraw, &m_target));
    EXPECT_EQ(Size().x, 400);

    // A formula with a page-unit variable is not scaled; a plain text is.
    m_owner.texts[77] = "#ppt_x";
    m_owner.texts[78] = "0.5";
    CPDAnimProperty x;
    x.SetOwnerNode(&m_owner);
    v.attribute = kAttrX;
    v.from = AnimValue::Int(0);
    v.to = AnimValue::StringKey(false, 77);
    x.SetValues(v);
    // Moved to 300 so that the result 100 can come only from the target's original x.
    m_composite.MoveTargetTo(300, 200, &m_target);
    x.Apply(1.0f, &m_pageRect, nullptr, &m_target);
    EXPECT_EQ(Position().x, 100);
    v.to = AnimValue::StringKey(false, 78);
    CPDAnimProperty half;
    half.SetOwnerNode(&m_owner);
    half.SetValues(v);
    half.Apply(1.0f, &m_pageRect, nullptr, &m_target);
    // The text "0.5" is a fraction of the page: 0.5 * 1000 = 500.
    EXPECT_EQ(Position().x, 500);
}

// A visibility property from hidden to shown switches at the half; what the page hides stays
// hidden, while the animation's own visibility follows the value either way.
TEST_F(AnimBehaviors, VisibilityPropertyShowsFromTheHalfOnlyWhereThePageShows) {
    // The two states are tracked apart: the composite's visibility under animation follows the
    // property, and the shape is visible only when the page shows it too.
    CPDAnimProperty visibility;
    PDAnimPropertyValues v;
    v.attribute = kAttrVisibility;
    v.from = AnimValue::Bool(false);
    v.to = AnimValue::Bool(true);
    visibility.SetValues(v);
    for (bool pageShows : {true, false}) {
        SCOPED_TRACE(pageShows);
        m_composite.ShowOnPage(pageShows);
        ASSERT_TRUE(visibility.Apply(0.25f, &m_pageRect, nullptr, &m_target));
        EXPECT_FALSE(m_shape->IsVisible());
        EXPECT_FALSE(m_composite.IsVisibleUnderAnimation());
        ASSERT_TRUE(visibility.Apply(0.75f, &m_pageRect, nullptr, &m_target));
        EXPECT_EQ(m_shape->IsVisible(), pageShows);
        EXPECT_TRUE(m_composite.IsVisibleUnderAnimation());
        // The end puts back the visibility found at the start, again only where the page shows.
        ASSERT_TRUE(visibility.Apply(0.25f, &m_pageRect, nullptr, &m_target));
        // The restore follows a tick that hid the target, so the visibility must come from the
        // capture made at this pass's first tick.
        ASSERT_TRUE(visibility.Apply(-1.0f, &m_pageRect, nullptr, &m_target));
        EXPECT_EQ(m_shape->IsVisible(), pageShows);
        EXPECT_TRUE(m_composite.IsVisibleUnderAnimation());
    }
    // Showing it on the page again is enough, because the restore left it visible under animation.
    m_composite.ShowOnPage(true);
    EXPECT_TRUE(m_shape->IsVisible());
}

// A set behaviour doesn't interpolate: it gives the same value at every progress until the
// restore.
TEST_F(AnimBehaviors, SetHoldsItsValueAndFormulasMeasureThePage) {
    const RECT wide = {0, 0, 12000, 9000};
    m_owner.texts[5] = "#ppt_x+0.25";
    m_owner.texts[6] = "45";
    CPDAnimSet x;
    x.SetOwnerNode(&m_owner);
    x.SetValues(kAttrX, AnimValue::StringKey(false, 5));
    m_composite.MoveTargetTo(700, 200, &m_target);
    // The original x is 100 and a quarter of 12000 is 3000, hence 3100. The later tick at 0.9
    // gives the same number, so the formula doesn't build on the position already reached.
    ASSERT_TRUE(x.Apply(0.3f, &wide, &m_redraw, &m_target));
    EXPECT_EQ(Position().x, 3100);
    ASSERT_TRUE(x.Apply(0.9f, &wide, &m_redraw, &m_target));
    EXPECT_EQ(Position().x, 3100);
    ASSERT_TRUE(x.Apply(-1.0f, &wide, &m_redraw, &m_target));
    EXPECT_EQ(Position().x, 700);

    auto offset = [&] {
        return m_composite.GetTargetAngle(&m_target) - m_composite.GetTargetOriginalAngle(&m_target);
    };
    // A plain number goes into the angle unchanged, 45, while the text "45" comes out ten times as
    // large, 450.
    CPDAnimSet plain;
    plain.SetValues(kAttrRotation, BehaviorNumber(45));
    plain.Apply(0.5f, &wide, nullptr, &m_target);
    EXPECT_EQ(offset(), 45);
    CPDAnimSet formula;
    formula.SetOwnerNode(&m_owner);
    formula.SetValues(kAttrRotation, AnimValue::StringKey(false, 6));
    formula.Apply(0.5f, &wide, nullptr, &m_target);
    EXPECT_EQ(offset(), 450);

    CPDAnimSet opacity;
    // For this effect type the set opacity holds during play but returns to full at progress 1.
    // With a repeat count of -1 it stays at 0.5 even then.
    m_owner.effectType = 62;
    opacity.SetOwnerNode(&m_owner);
    opacity.SetValues(kAttrOpacity, BehaviorNumber(0.5f));
    opacity.Apply(0.5f, &wide, nullptr, &m_target);
    EXPECT_FLOAT_EQ(m_composite.GetTargetOpacity(&m_target), 0.5f);
    opacity.Apply(1.0f, &wide, nullptr, &m_target);
    EXPECT_FLOAT_EQ(m_composite.GetTargetOpacity(&m_target), 1.0f);
    m_owner.repeat = -1;
    opacity.Apply(1.0f, &wide, nullptr, &m_target);
    EXPECT_FLOAT_EQ(m_composite.GetTargetOpacity(&m_target), 0.5f);

    // An attribute outside the table changes nothing but still redraws.
    CPDAnimSet nine;
    nine.SetValues(9, BehaviorNumber(1));
    m_redraw.rects.clear();
    EXPECT_TRUE(nine.Apply(0.5f, &wide, &m_redraw, &m_target));
    EXPECT_EQ(m_redraw.rects.size(), 1u);
    // The missing target is what makes Apply fail here, not the unknown attribute, which succeeded
    // just above.
    EXPECT_FALSE(nine.Apply(0.5f, &wide, &m_redraw, nullptr));

    // Both commands report success, but only 127 asks for a redraw.
    CPDAnimCommand verb;
    verb.SetValues(2, 0);
    m_redraw.rects.clear();
    EXPECT_TRUE(verb.Apply(0.5f, &m_redraw, &m_target));
    EXPECT_TRUE(m_redraw.rects.empty());
    CPDAnimCommand redraw;
    redraw.SetValues(127, 0);
    EXPECT_TRUE(redraw.Apply(0.5f, &m_redraw, &m_target));
    EXPECT_EQ(m_redraw.rects.size(), 1u);
}

// Fade works through the target's opacity and the wipe through its mask. Each must put back what
// it found: an opacity of 0.9, and a mask the target already held.
TEST_F(AnimBehaviors, FilterDrawsIntoTheTargetsMaskAndGivesItUpAtTheEnd) {
    CPDAnimFilter fade;
    fade.SetValues({kAnimFilterFade, 0, 0});
    m_composite.SetTargetOpacity(0.9f, &m_target);
    fade.Apply(nullptr, 0.25f, &m_redraw, &m_target);
    // Opacity is one minus the progress, 0.75 here, and isn't multiplied by the 0.9 found at the
    // start.
    EXPECT_FLOAT_EQ(m_composite.GetTargetOpacity(&m_target), 0.75f);
    fade.Apply(nullptr, -1.0f, &m_redraw, &m_target);
    EXPECT_FLOAT_EQ(m_composite.GetTargetOpacity(&m_target), 0.9f);

    // A mask the target held before the first tick comes back at the restore.
    const int rowBytes = 2;
    // Three rows of the mask and two more, ten bytes in all. Each gets a different value, so the
    // final loop can tell whether the whole block came back, extra rows included.
    auto* bits = static_cast<BYTE*>(PDAlloc(rowBytes * (3 + 2)));
    for (int i = 0; i < rowBytes * 5; ++i) {
        bits[i] = static_cast<BYTE>(0x30 + i);
    }
    m_composite.SetTargetMask(PDAnimMask{16, 3, 0, bits}, &m_target);
    m_composite.SetTargetEffectFlag(kPDAnimMasked, true, &m_target);
    CPDAnimFilter wipe;
    wipe.SetValues({18, 23, 0});
    wipe.Apply(nullptr, 0.5f, &m_redraw, &m_target);
    PDAnimMask held;
    m_composite.GetTargetMask(&held, &m_target);
    ASSERT_NE(held.bits, nullptr);
    // Sixteen pixels take two bytes a row; at the half the first eight are set and the other eight
    // clear.
    EXPECT_EQ(held.bits[0], 0xFF);
    EXPECT_EQ(held.bits[1], 0x00);
    wipe.Apply(nullptr, -1.0f, &m_redraw, &m_target);
    m_composite.GetTargetMask(&held, &m_target);
    ASSERT_NE(held.bits, nullptr);
    EXPECT_EQ(held.width, 16);
    EXPECT_EQ(held.height, 3);
    for (int i = 0; i < rowBytes * 5; ++i) {
        EXPECT_EQ(held.bits[i], 0x30 + i) << i;
    }
    EXPECT_TRUE(m_composite.TestTargetEffectFlag(kPDAnimMasked, &m_target));
    // Done last, once the loop above has finished reading the mask's bits.
    m_composite.FreeTargetMask(&m_target);
}

}  // namespace
