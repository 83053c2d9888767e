// A filter behaviour drawn through the composite's animated drawing: a box behind a wheel
// at half way, kept as a PNG and read back.
#include <gtest/gtest.h>

#include <surface_dc.h>

#include <string>
#include <vector>

#include "../../graphics/tests/test_artefacts.h"
#include "../../objects/composite_object.h"
#include "../../objects/fill_format.h"
#include "../../objects/shape_kinds.h"
#include "../../objects/tests/drawing_surface.h"
#include "../../objects/tests/composite_holding.h"
#include "../../objects/tests/text_test_support.h"
#include "anim_behavior_host.h"
#include "anim_filter.h"
#include "kept_picture.h"
#include "png_readback.h"

namespace {

constexpr DWORD kFilterDrawBlue = 0x0000FF;
constexpr DWORD kFilterDrawWhite = 0xFFFFFF;

class FilterDrawRedraw : public IPDAnimRedraw {
public:
    void InvalidateTargetRect(const RECT*) override { ++count; }
    int count = 0;
};

class FilterDrawing : public TextPage {
protected:
    // A blue box as the composite's only child.
    void BuildBox(SHORT x, SHORT y, SHORT w, SHORT h) {
        auto* fill = new CPDFillFormat();
        BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, 0, 0, 255, 0};
        fill->SetRecord(record);
        fill->SetDocument(&m_doc);
        const DWORD fillKey = static_cast<DWORD>(m_page->AddObject(fill, kTestPageKind, false));
        auto* shape = new CPDPlainAutoShape();
        BYTE type = 1;
        shape->SetShapeType(&type);
        shape->SetDocument(&m_doc);
        shape->SetPosition(static_cast<DWORD>(MAKELONG(x, y)));
        shape->SetSize(static_cast<DWORD>(MAKELONG(w, h)));
        shape->SetFillKey(fillKey);
        m_page->AddObject(shape, kTestPageKind, false);
        shape->GetFill(m_page);
        shape->GetLine(m_page);
        HoldAlone(m_composite, shape, x, y, w, h);
    }

    CPDCompositeObject m_composite;
};

TEST_F(FilterDrawing, ABoxBehindAOneSpokeWheelShowsItsRightHalfAtHalfWay) {
    BuildBox(40, 30, 120, 80);
    CPDAnimTarget target;
    target.object = &m_composite;
    DrawingSurface surface(200, 140);
    CPDAnimFilter wheel;
    wheel.SetValues({17, 18, 1});
    FilterDrawRedraw redraw;
    ASSERT_TRUE(wheel.Apply(surface.Dc(), 0.5f, &redraw, &target));
    EXPECT_EQ(redraw.count, 1);
    EXPECT_TRUE(m_composite.TestTargetEffectFlag(kPDAnimMasked, &target));
    m_composite.DrawAnimated(surface.Dc(), false, 0, &target, nullptr);
    EXPECT_EQ(surface.At(60, 70), kFilterDrawWhite);
    EXPECT_EQ(surface.At(140, 50), kFilterDrawBlue);
    EXPECT_EQ(surface.At(140, 100), kFilterDrawBlue);

    ASSERT_NO_FATAL_FAILURE(KeepPicture(surface, "anim_wheel_filter.png"));

    // At the end the mask is given up and the target drawn plainly; a restore brings back
    // the state before the first tick (no mask).
    ASSERT_TRUE(wheel.Apply(surface.Dc(), 1.0f, &redraw, &target));
    EXPECT_FALSE(m_composite.TestTargetEffectFlag(kPDAnimMasked, &target));
    ASSERT_TRUE(wheel.Apply(surface.Dc(), 0.3f, &redraw, &target));
    ASSERT_TRUE(wheel.Apply(surface.Dc(), -1.0f, &redraw, &target));
    EXPECT_FALSE(m_composite.TestTargetEffectFlag(kPDAnimMasked, &target));
    PDAnimMask held;
    m_composite.GetTargetMask(&held, &target);
    EXPECT_EQ(held.bits, nullptr);
}

}  // namespace
