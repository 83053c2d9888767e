// The auto-shape dispatcher with the arrows of own geometry and the callouts: what reaches
// their renderers from stored shapes.
#include <gtest/gtest.h>

#include <vector>

#include "auto_shape_dispatcher.h"
#include "drawing_facade.h"
#include "drawing_surface.h"
#include "effect_formats.h"
#include "simple_objects.h"

namespace {

DWORD Pack(int low, int high) { return DWORD(WORD(SHORT(low))) | (DWORD(WORD(SHORT(high))) << 16); }

constexpr DWORD kRedArrowCalloutDispatch = 0xFF0000;

class DispatchOnPage : public ::testing::Test, public ShapePage {
protected:
    // The shape at (x, y) in plain pixels with a solid blue fill.
    int Draw(DrawingSurface& surface, BYTE type, int x, int y, int width, int height, CPDLineFormat* line,
             CPDShadowFormat* shadow = nullptr, BYTE count = 0, const LONG* adjust = nullptr) {
        return DrawAutoShapeEntry(surface.Dc(), type, count, adjust, 0, Pack(x + width / 2, y + height / 2),
                                  Pack(x, y), Pack(width, height), 0, 0, Fill(), line, shadow, nullptr, &m_doc,
                                  nullptr);
    }
    CPDFillFormat* Fill() {
        if (!m_fill)
            m_fill = static_cast<CPDFillFormat*>(m_page->GetObjectByKey(int(AddSolidFill(0, 0, 255))));
        return m_fill;
    }
    // A black line one pixel wide.
    CPDLineFormat* Line(BYTE variant) {
        return static_cast<CPDLineFormat*>(m_page->GetObjectByKey(int(AddLine(1, variant))));
    }
    // A red shadow of the plain offset type.
    CPDShadowFormat* RedShadow(int dx, int dy) {
        auto* shadow = new CPDShadowFormat();
        BYTE record[kPDShadowRecordSize] = {1, 0, 0, 255, 0, 0};
        PDSetU16(record, kPDShadowOffsetX, WORD(dx));
        PDSetU16(record, kPDShadowOffsetY, WORD(dy));
        shadow->SetRecord(record);
        Add(shadow);
        return shadow;
    }
    static int CountOf(const DrawingSurface& surface, DWORD colour) {
        int n = 0;
        for (DWORD p : surface.Pixels())
            n += p == colour;
        return n;
    }

    CPDFillFormat* m_fill = nullptr;
};

TEST_F(DispatchOnPage, ArrowsOfOwnGeometryDrawOnlyWithTheOrdinaryLine) {
    for (BYTE type : {41, 42, 45, 46, 47, 48, 49, 60}) {
        SCOPED_TRACE(int(type));
        DrawingSurface ordinary(140, 120), kind6(140, 120);
        EXPECT_EQ(Draw(ordinary, type, 10, 10, 120, 100, Line(1)), 1);
        EXPECT_EQ(Draw(kind6, type, 10, 10, 120, 100, Line(6)), 1);
        EXPECT_GT(CountOf(ordinary, kBlue), 200);
        EXPECT_LT(CountOf(ordinary, kWhite), 140 * 120 - 1000);
        EXPECT_GT(CountOf(ordinary, kBlack), 100);
        EXPECT_EQ(CountOf(kind6, kWhite), 140 * 120);
    }
}

TEST_F(DispatchOnPage, ArrowsWithoutStoredValuesDrawWithTheDefaults) {
    // The bent arrow's defaults, stored or not, give the same figure.
    const LONG defaults[] = {6991000, 1343000};
    DrawingSurface stored(140, 120), none(140, 120), first(140, 120);
    Draw(stored, 41, 10, 10, 120, 100, Line(1), nullptr, 2, defaults);
    Draw(none, 41, 10, 10, 120, 100, Line(1));
    Draw(first, 41, 10, 10, 120, 100, Line(1), nullptr, 1, defaults);
    EXPECT_EQ(none.Pixels(), stored.Pixels());
    EXPECT_EQ(first.Pixels(), stored.Pixels());
    // The upright and the head are there.
    EXPECT_EQ(none.At(20, 100), kBlue);
    EXPECT_EQ(none.At(110, 40), kBlue);
}

TEST_F(DispatchOnPage, ExtraCalloutCastsALeaderCopyByTheShadowOffsets) {
    // Box (100, 20) 120 x 80; the default leader runs from (44, 110) up to (80, 35) and on
    // to (90, 35).
    DrawingSurface surface(260, 140);
    EXPECT_EQ(Draw(surface, 227, 100, 20, 120, 80, Line(1), RedShadow(4, 0)), 1);
    EXPECT_EQ(surface.At(160, 60), kBlue);
    EXPECT_EQ(surface.At(85, 35), kBlack);
    EXPECT_EQ(surface.At(92, 35), kRedArrowCalloutDispatch);      // the leader's copy, 4 px right
    EXPECT_EQ(surface.At(222, 60), kRedArrowCalloutDispatch);     // the box's own shadow
    EXPECT_EQ(surface.At(100, 60), kBlack);   // the box's outline
}

TEST_F(DispatchOnPage, CalloutWithoutBorderIsFilledOnly) {
    // Type 118 against the bordered type 110 with the same leader.
    DrawingSurface borderless(260, 140), bordered(260, 140);
    EXPECT_EQ(Draw(borderless, 118, 100, 20, 120, 80, Line(1), RedShadow(4, 4)), 1);
    EXPECT_EQ(Draw(bordered, 110, 100, 20, 120, 80, Line(1), RedShadow(4, 4)), 1);
    EXPECT_EQ(borderless.At(100, 60), kBlue);
    EXPECT_EQ(bordered.At(100, 60), kBlack);
    EXPECT_EQ(CountOf(borderless, kRedArrowCalloutDispatch), 0);
    EXPECT_GT(CountOf(bordered, kRedArrowCalloutDispatch), 300);
    // Both leaders are stroked, outside the box.
    int leader = 0;
    for (int y = 0; y < 140; ++y)
        for (int x = 0; x < 98; ++x)
            leader += borderless.At(x, y) == kBlack && bordered.At(x, y) == kBlack;
    EXPECT_GT(leader, 20);
}

}  // namespace
