// The players' device-context model: map-mode scales, world transforms, the object table's
// creation rule and its bounds, the save stack, stock objects and clip page objects.
#include "meta_dc.h"

#include <gtest/gtest.h>

#include <memory>

#include "../../document/tests/document_fixture.h"
#include "shape_kinds.h"
#include "simple_objects.h"

namespace {

TEST(MetaDCState, NewStateSelectsStockObjectsAndDrawsOpaqueWhite) {
    // Stock objects are named by their GDI number with the top bit set: 7 is BLACK_PEN, 0
    // WHITE_BRUSH, 15 DEFAULT_PALETTE and 13 SYSTEM_FONT.
    CPDMetaDCState s;
    EXPECT_EQ(s.pen, 0x80000007u);
    EXPECT_EQ(s.brush, 0x80000000u);
    EXPECT_EQ(s.palette, 0x8000000Fu);
    EXPECT_EQ(s.font, 0x8000000Du);
    EXPECT_EQ(s.backgroundMode, OPAQUE);
    EXPECT_EQ(s.backgroundColor, 0x00FFFFFFu);
    EXPECT_EQ(s.GetMapMode(), MM_TEXT);
    EXPECT_FALSE(s.IsTransformActive());
}

// 960 px over 254 mm is 96 px per inch. A tenth of a millimetre is therefore 0.378 px, a
// thousandth of an inch 0.096 px, and a twip 96 / 1440 = 0.0667 px. The scalable modes divide
// viewport by window: 50 / 100 = 0.5 and -200 / 100 = -2. MM_ISOTROPIC takes the smaller magnitude
// for both axes and keeps each sign, giving 0.5 and -0.5.
TEST(MetaDCState, MapModesScaleLogicalUnitsToDevicePixels) {
    struct Case {
        int mode;
        float windowX, windowY, viewportX, viewportY;
        float scaleX, scaleY;
    };
    // Device 960 x 480 px over 254 x 127 mm: 3.7795 px per mm on both axes.
    const Case cases[] = {
        {MM_TEXT, 0, 0, 0, 0, 1.0f, 1.0f},
        {MM_LOMETRIC, 0, 0, 0, 0, 0.37795275f, 0.37795275f},
        {MM_HIENGLISH, 0, 0, 0, 0, 0.096f, 0.096f},
        {MM_TWIPS, 0, 0, 0, 0, 0.0666666f, 0.0666666f},
        {MM_ANISOTROPIC, 100, 100, 50, -200, 0.5f, -2.0f},
        {MM_ISOTROPIC, 100, 100, 50, -200, 0.5f, -0.5f},
    };
    for (const Case& c : cases) {
        CPDMetaDCState s;
        s.SetDevice(960, 480, 254, 127);
        // The mode is set before the extents because extents are ignored outside the two scalable
        // modes. A window extent of 0 in the table marks rows that set none.
        s.SetMapMode(c.mode);
        if (c.windowX != 0) {
            s.SetWindowExt(c.windowX, c.windowY);
            s.SetViewportExt(c.viewportX, c.viewportY);
        }
        EXPECT_NEAR(s.GetScaleX(), c.scaleX, 1e-5) << c.mode;
        EXPECT_NEAR(s.GetScaleY(), c.scaleY, 1e-5) << c.mode;
    }
}

TEST(MetaDCState, ExtentsAreIgnoredOutsideTheScalableModes) {
    CPDMetaDCState s;
    // The state is still in MM_TEXT, so this call and the next change nothing and both extents
    // stay at 1.
    s.SetWindowExt(100, 100);
    s.ScaleViewportExt(3, 1, 3, 1);
    EXPECT_EQ(s.GetWindowExtX(), 1.0f);
    EXPECT_EQ(s.GetScaleX(), 1.0f);
    s.SetMapMode(MM_ANISOTROPIC);
    s.SetWindowExt(100, 50);
    // The arguments are numerator and denominator for x, then for y. The zero is in the y pair,
    // but the valid x half isn't applied either: the width stays 100.
    s.ScaleWindowExt(1, 2, 1, 0);  // a zero denominator leaves the extent alone
    EXPECT_EQ(s.GetWindowExtX(), 100.0f);
    // The window becomes 100 * 1/2 = 50 by 50 * 2/1 = 100. The viewport is still 1, so the y scale
    // is 1 / 100 = 0.01.
    s.ScaleWindowExt(1, 2, 2, 1);
    EXPECT_EQ(s.GetWindowExtX(), 50.0f);
    EXPECT_FLOAT_EQ(s.GetScaleY(), 0.01f);
}

TEST(MetaDCState, WorldTransformsCombineInRowVectorOrder) {
    const XFORM identity{1, 0, 0, 1, 0, 0};
    const XFORM shift{1, 0, 0, 1, 10, 0};
    const XFORM scale{2, 0, 0, 2, 0, 0};

    CPDMetaDCState s;
    // Combining with the identity doesn't switch the transform on, whereas setting it outright
    // does, as the next lines show.
    s.ModifyWorldTransform(identity, MWT_LEFTMULTIPLY);
    EXPECT_FALSE(s.IsTransformActive());
    s.SetWorldTransform(identity);
    EXPECT_TRUE(s.IsTransformActive());  // set even for the identity

    s.ModifyWorldTransform(identity, MWT_IDENTITY);
    // Mode 4 is MWT_SET, which replaces the current transform instead of combining with it.
    s.ModifyWorldTransform(shift, 4);
    // The new matrix goes on the right, so it applies last and scales the shift too: 10 * 2 = 20.
    s.ModifyWorldTransform(scale, MWT_RIGHTMULTIPLY);  // shift, then scale
    EXPECT_EQ(s.GetTransform().eDx, 20.0f);
    s.ModifyWorldTransform(shift, 4);
    // The new matrix goes on the left, so it applies first and the shift of 10 stays as it was.
    s.ModifyWorldTransform(scale, MWT_LEFTMULTIPLY);  // scale, then shift
    EXPECT_EQ(s.GetTransform().eDx, 10.0f);
    EXPECT_EQ(s.GetTransform().eM11, 2.0f);
    // An unknown mode resets to the identity and switches the transform off.
    s.ModifyWorldTransform(scale, 99);
    EXPECT_FALSE(s.IsTransformActive());
    EXPECT_EQ(s.GetTransform().eM11, 1.0f);
}

// Sets the kind and nothing else, so the index checked later must come from Create.
std::unique_ptr<CPDMetaObjectEntry> Entry(int kind) {
    auto e = std::make_unique<CPDMetaObjectEntry>();
    e->kind = kind;
    return e;
}

TEST(MetaObjectTable, CreationPadsGapsAndReplacesInPlace) {
    CPDMetaObjectTable t;
    // Slot 0 exists from the start and holds no entry. In an EMF file handle 0 stands for the
    // metafile itself.
    EXPECT_EQ(t.GetCount(), 1);
    ASSERT_TRUE(t.Create(1, Entry(1)));
    // Creating at 5 when the table ends at 1 fills 2, 3 and 4 with entries of kind 0, so the count
    // is always the highest index plus one.
    ASSERT_TRUE(t.Create(5, Entry(3)));
    EXPECT_EQ(t.GetCount(), 6);
    for (int i : {2, 3, 4}) {
        EXPECT_EQ(t.GetKind(i), 0);
    }
    // Slot 3 is one of the padding entries. It is replaced where it is, and the count stays at 6.
    ASSERT_TRUE(t.Create(3, Entry(8)));
    EXPECT_EQ(t.GetKind(3), 8);
    EXPECT_EQ(t.GetEntry(3)->index, 3);
    EXPECT_EQ(t.GetCount(), 6);
    // The typed getter checks the kind: it gives a record for kind 3 and null for kind 1.
    EXPECT_NE(t.GetBrushRecord(5), nullptr);
    EXPECT_EQ(t.GetBrushRecord(1), nullptr);
}

TEST(MetaObjectTable, HostileIndexesAddNothing) {
    CPDMetaObjectTable t;
    for (int index : {0, -1, kPDMaxMetaObjectIndex + 1, 0x7FFFFFFF}) {
        EXPECT_FALSE(t.Create(index, Entry(1))) << index;
    }
    // The count is still 1, so a refused index doesn't pad the table on the way.
    EXPECT_EQ(t.GetCount(), 1);
    EXPECT_EQ(t.GetEntry(0), nullptr);
    EXPECT_EQ(t.GetEntry(0x7FFFFFFF), nullptr);
    // The limit is exclusive: with 4, index 3 is the last one accepted.
    t.SetHandleLimit(4);
    EXPECT_FALSE(t.Create(4, Entry(1)));
    EXPECT_TRUE(t.Create(3, Entry(1)));
}

TEST(MetaSaveStack, RestoreTakesTheAddressedStateOffTheStack) {
    CPDMetaDCState current;
    CPDMetaSaveStack stack;
    current.textColor = 1;
    stack.Save(current);
    current.textColor = 2;
    stack.Save(current);
    current.textColor = 3;

    // With two states saved, -3 reaches below the bottom, 0 names no state and 3 is above the top.
    // Each is refused and leaves the current state alone.
    EXPECT_FALSE(stack.Restore(-3, &current));
    EXPECT_FALSE(stack.Restore(0, &current));
    EXPECT_FALSE(stack.Restore(3, &current));
    EXPECT_EQ(current.textColor, 3u);

    // Negative numbers count back from the newest saved state and positive ones up from the
    // oldest, starting at 1.
    ASSERT_TRUE(stack.Restore(-1, &current));
    EXPECT_EQ(current.textColor, 2u);
    EXPECT_EQ(stack.GetCount(), 1);
    ASSERT_TRUE(stack.Restore(-1, &current));
    EXPECT_EQ(current.textColor, 1u);

    stack.Save(current);  // 1
    current.textColor = 4;
    stack.Save(current);  // 4
    ASSERT_TRUE(stack.Restore(1, &current));  // the first saved; the later one stays
    // The state with colour 4 is the one still on the stack.
    EXPECT_EQ(current.textColor, 1u);
    EXPECT_EQ(stack.GetCount(), 1);
}

TEST(MetaStockObjects, NumbersMapToTheirRecords) {
    // White, light grey, grey, dark grey and black brushes, then the hollow one.
    const COLORREF greys[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64), RGB(0, 0, 0)};
    // The stock numbers run from 0 to 4 in this order, so they also index the table of greys.
    for (DWORD n = WHITE_BRUSH; n <= BLACK_BRUSH; ++n) {
        EXPECT_EQ(MakeStockBrushRecord(n).lbStyle, static_cast<UINT>(BS_SOLID)) << n;
        EXPECT_EQ(MakeStockBrushRecord(n).lbColor, greys[n]) << n;
    }
    EXPECT_EQ(MakeStockBrushRecord(2).lbColor, 0x00808080u);
    EXPECT_EQ(MakeStockBrushRecord(5).lbStyle, static_cast<UINT>(BS_NULL));
    EXPECT_EQ(MakeStockBrushRecord(9).lbColor, 0x00FFFFFFu);  // others give white
    // Pen 6 is white and 8 is the null pen. 3 isn't a pen number and gives black.
    EXPECT_EQ(MakeStockPenRecord(6).lopnColor, 0x00FFFFFFu);
    EXPECT_EQ(MakeStockPenRecord(8).lopnStyle, static_cast<UINT>(PS_NULL));
    EXPECT_EQ(MakeStockPenRecord(3).lopnColor, 0u);
    // Numbers between or after the known groups: 15 is the default palette and 18 the DC brush,
    // and none of the three predicates accepts them.
    for (DWORD n : {9u, 15u, 18u}) {
        EXPECT_FALSE(IsStockBrush(n) || IsStockPen(n) || IsStockFont(n)) << n;
    }
    for (DWORD n : {10u, 13u, 16u, 17u}) {
        EXPECT_TRUE(IsStockFont(n)) << n;
    }
    auto font = NewStockFontRecord(SYSTEM_FONT);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->usage[0], nullptr);
}

class ClipObjects : public ::testing::Test {
protected:
    void SetUp() override {
        m_doc.SetWorkingPage(m_doc.NewPage());
        m_target.SetDocument(&m_doc);
    }
    // Needs at least one object in the last table. The result is null if the newest object isn't a
    // clip, and the tests use it unchecked, so call it after an asserted Add.
    CPDClipObject* Last() {
        CPDObjectTable* table = m_target.GetTable(m_target.GetTableCount() - 1);
        return dynamic_cast<CPDClipObject*>(table->GetEntry(table->GetObjectCount() - 1)->object);
    }
    // Sums over all the tables, since a shape may hold more than one.
    int Count() {
        int n = 0;
        for (int i = 0; i < m_target.GetTableCount(); ++i) {
            n += m_target.GetTable(i)->GetObjectCount();
        }
        return n;
    }

    TestApp m_app;
    CPDDocument m_doc{&m_app};
    CPDTableShape m_target;
};

TEST_F(ClipObjects, RegionModesBecomeClipModes) {
    // Paired by position with the clip modes on the next line, so RGN_AND gives 3 and RGN_COPY
    // gives 0. With no region data each still adds an object, whose key is kPDNoKey.
    const int regionModes[] = {RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY};
    const BYTE clipModes[] = {3, 2, 4, 1, 0};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(AddSelectClipRgnObject(regionModes[i], nullptr, 0, &m_doc, &m_target));
        EXPECT_EQ(Last()->GetMode(), clipModes[i]);
        EXPECT_EQ(Last()->GetRegionKey(), kPDNoKey);
    }
    // 6 is one past RGN_COPY, the last region mode. The count below shows that the refused call
    // added nothing.
    EXPECT_FALSE(AddSelectClipRgnObject(6, nullptr, 0, &m_doc, &m_target));
    EXPECT_EQ(Count(), 5);
}

TEST_F(ClipObjects, RectangleClipsNameARegionAndEmptyRegionsKeyZero) {
    // The same clip mode as RGN_AND, but here the rectangle is stored as a region and the object
    // carries its key.
    ASSERT_TRUE(AddIntersectClipObject(10, 20, 30, 40, &m_doc, &m_target));
    EXPECT_EQ(Last()->GetMode(), 3);
    EXPECT_NE(Last()->GetRegionKey(), kPDNoKey);
    ASSERT_TRUE(AddOffsetClipObject(5, 6, &m_doc, &m_target));
    EXPECT_EQ(Last()->GetMode(), 8);
    ASSERT_TRUE(AddSaveRestoreClipObject(kPDClipRestore, &m_doc, &m_target));
    EXPECT_EQ(Last()->GetMode(), 6);

    // Laid out like a RGNDATA block: a 32-byte header and room for one 16-byte rectangle, 48 bytes
    // in all. The count starts at 0, so it describes a valid but empty region.
    struct {
        RGNDATAHEADER h;
        RECT r;
    } region{{32, RDH_RECTANGLES, 0, 0, {0, 0, 0, 0}}, {}};
    ASSERT_TRUE(AddSelectClipRgnObject(RGN_COPY, reinterpret_cast<RGNDATA*>(&region), sizeof(region), &m_doc,
                                       &m_target));
    EXPECT_EQ(Last()->GetRegionKey(), 0u);
    // A count beyond the block is refused, nothing added.
    region.h.nCount = 5;
    // Five rectangles of 16 bytes are 80, so the header agrees with itself. The block would need
    // 112 bytes and just 48 are passed, so the refusal must come from comparing with the size
    // argument.
    region.h.nRgnSize = 80;
    const int before = Count();
    EXPECT_FALSE(AddSelectClipRgnObject(RGN_COPY, reinterpret_cast<RGNDATA*>(&region), sizeof(region), &m_doc,
                                        &m_target));
    EXPECT_EQ(Count(), before);
}

}  // namespace
