// The line, shadow and 3-D attribute records and the unit conversions behind them.
#include "draw_attributes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "drawing_surface.h"

namespace {

// A context mapping twips to pixels, so that lengths visibly convert (15 twips a pixel).
class AttributeRecords : public ::testing::Test {
protected:
    // The mapping stays on the context for the whole test, so each builder given Dc() divides
    // lengths by 15.
    AttributeRecords() { m_surface.MapTwips(); }
    HDC Dc() const { return m_surface.Handle(); }

    DrawingSurface m_surface{4, 4};
};

// Bytes left out of the list stay zero, so a case spells out a record only as far as its last
// interesting byte. The list must not be longer than kPDLineRecordSize. The width is a
// little-endian word at bytes 4 and 5.
CPDLineFormat MakeLine(std::initializer_list<int> bytes) {
    CPDLineFormat line;
    BYTE record[kPDLineRecordSize] = {};
    int i = 0;
    for (int b : bytes) {
        record[i++] = BYTE(b);
    }
    line.SetRecord(record);
    return line;
}

}  // namespace

TEST_F(AttributeRecords, LineKindsFillTheirSlots) {
    // One structure serves all the cases below, so each build must also reset the slots that the
    // previous kind filled. The dash style 3 of the solid line, for instance, has to return to -2
    // for the pattern line.
    PDLineAttr out;
    BuildLineAttr(&out, Dc(), nullptr, nullptr);
    EXPECT_EQ(out.dashStyle, -2);
    EXPECT_EQ(out.patternType, -2);
    EXPECT_EQ(out.beginArrowStyle, -2);
    EXPECT_EQ(out.endArrowStyle, -2);
    EXPECT_EQ(out.lineWidth, 0.0f);

    // Kind 1: dash style 3, compound 2, width 150 twips, colour (10, 20, 30), 40 % transparent.
    CPDLineFormat solid = MakeLine({1, 3, 2, 0, 150, 0, 10, 20, 30, 40});
    BuildLineAttr(&out, Dc(), &solid, nullptr);
    EXPECT_EQ(out.dashStyle, 3);
    EXPECT_EQ(out.compoundStyle, 2);
    EXPECT_EQ(out.lineColor, RGB(10, 20, 30));
    EXPECT_FLOAT_EQ(out.lineTransparency, 0.4f);
    EXPECT_EQ(out.lineWidth, 10.0f);
    EXPECT_EQ(out.patternType, -2);

    // Kind 2: pattern 5 from byte 6, colours at 7 and 10.
    CPDLineFormat pattern = MakeLine({2, 3, 1, 0, 30, 0, 5, 1, 2, 3, 4, 5, 6});
    BuildLineAttr(&out, Dc(), &pattern, nullptr);
    // Byte 1 is 3 here as well, but a pattern line does not take it as a dash style.
    EXPECT_EQ(out.dashStyle, -2);
    EXPECT_EQ(out.patternType, 5);
    EXPECT_EQ(out.lineColor, RGB(1, 2, 3));
    EXPECT_EQ(out.patternBackColor, RGB(4, 5, 6));
    EXPECT_EQ(out.lineWidth, 2.0f);

    // Kind 0 draws no line but keeps its width.
    CPDLineFormat none = MakeLine({0, 3, 1, 0, 30});
    BuildLineAttr(&out, Dc(), &none, nullptr);
    EXPECT_EQ(out.dashStyle, -2);
    EXPECT_EQ(out.patternType, -2);
    EXPECT_EQ(out.lineWidth, 2.0f);
}

TEST_F(AttributeRecords, ArrowheadsNeedTheirFlagAndTheirItem) {
    const BYTE arrows[kPDArrowheadBytes] = {1, 2, 3, 4, 5, 6};
    // Byte 13 is the arrowhead flag. The arrowheads themselves are a separate item, set later with
    // SetArrowRecord.
    CPDLineFormat line = MakeLine({1, 1, 1, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    PDLineAttr out;
    BuildLineAttr(&out, Dc(), &line, nullptr);
    EXPECT_EQ(out.beginArrowStyle, -2);  // flag set, no item
    line.SetArrowRecord(arrows);
    BuildLineAttr(&out, Dc(), &line, nullptr);
    // The six bytes are two triples, begin then end: the style comes first in each and the width
    // class last, hence 1 and 3, then 4 and 6.
    EXPECT_EQ(out.beginArrowStyle, 1);
    EXPECT_EQ(out.beginArrowWidthClass, 3);
    EXPECT_EQ(out.endArrowStyle, 4);
    EXPECT_EQ(out.endArrowWidthClass, 6);
}

TEST_F(AttributeRecords, VariantSixTakesItsSecondAndThirdItems) {
    // The begin arrow has its style at byte 0 and its length at 4, the end arrow its style at 9
    // and its length at 12. Lengths are twips: 30 becomes 2 pixels and 45 becomes 3.
    BYTE second[kPDLineSecondItemSize] = {7};
    PDSetU16(second, 4, 30);
    second[8] = 1;
    second[9] = 8;
    PDSetU16(second, 12, 45);
    second[16] = 0;
    // Two pairs of dash count and length, at 4 and 8 and at 12 and 16, then the gap at 20. Counts
    // pass through unchanged, while lengths convert: 150, 450 and 75 twips give 10, 30 and 5
    // pixels.
    BYTE third[kPDLineThirdItemSize] = {9};
    PDSetU32(third, 4, 2);
    PDSetU16(third, 8, 150);
    PDSetU32(third, 12, 1);
    PDSetU16(third, 16, 450);
    PDSetU16(third, 20, 75);

    CPDLineFormat line = MakeLine({1, 9, 6, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    // Setting the third item first shows that the dash slots depend on the second item too, not
    // only on their own.
    line.SetThirdItem(third);
    PDLineAttrEx out;
    // Flag set without the second item: the arrow and dash slots keep their defaults.
    BuildLineAttrEx(&out, Dc(), &line, nullptr);
    EXPECT_EQ(out.beginArrowStyle, -2);
    EXPECT_EQ(out.endArrowStyle, -2);
    EXPECT_EQ(out.dashKind, 0);
    EXPECT_EQ(out.dashGap, 0);

    line.SetSecondItem(second);
    BuildLineAttrEx(&out, Dc(), &line, nullptr);
    EXPECT_EQ(out.beginArrowStyle, 7);
    EXPECT_EQ(out.beginArrowCentred, 1);
    EXPECT_EQ(out.beginArrowLength, 2);
    EXPECT_EQ(out.endArrowStyle, 8);
    EXPECT_EQ(out.endArrowLength, 3);
    EXPECT_EQ(out.dashKind, 9);
    EXPECT_EQ(out.firstDashCount, 2);
    EXPECT_EQ(out.firstDashLength, 10);
    EXPECT_EQ(out.secondDashCount, 1);
    EXPECT_EQ(out.secondDashLength, 30);
    EXPECT_EQ(out.dashGap, 5);
    EXPECT_TRUE(PDIsLineVariantEx(&line));
}

TEST_F(AttributeRecords, ShadowAndThreeDSlots) {
    PDShadowAttr shadow;
    BuildShadowAttr(&shadow, Dc(), nullptr);
    EXPECT_EQ(shadow.type, -2);
    EXPECT_EQ(shadow.offsetX, 0.0f);

    CPDShadowFormat format;
    BYTE r[kPDShadowRecordSize] = {2, 50, 3, 10, 20, 30};
    // Offsets are signed words: -30 twips must come out as -2 pixels, not as a large positive
    // length.
    PDSetU16(r, 6, WORD(-30));
    PDSetU16(r, 8, 45);
    // packed12 joins the word at 12 with the two bytes after it: 0x1234 is the low half, 0x56
    // fills bits 16 to 23 and 0x78 the top byte.
    PDSetU16(r, 12, 0x1234);
    r[14] = 0x56;
    r[15] = 0x78;
    // Angles are tenths of a degree, so 900 is 90 degrees or pi / 2. The scale beside it is a
    // signed percentage, so -150 gives -1.5.
    PDSetU16(r, 20, 900);
    PDSetU16(r, 22, WORD(-150));
    r[31] = 1;
    r[34] = 25;
    PDSetU32(r, 44, 0xDEADBEEF);
    format.SetRecord(r);
    BuildShadowAttr(&shadow, Dc(), &format);
    EXPECT_EQ(shadow.type, 2);
    EXPECT_EQ(shadow.offsetX, -2.0f);
    EXPECT_EQ(shadow.offsetY, 3.0f);
    EXPECT_EQ(shadow.colour, RGB(10, 20, 30));
    EXPECT_FLOAT_EQ(shadow.transparency, 0.5f);
    EXPECT_EQ(shadow.byte2, 3);
    EXPECT_EQ(shadow.packed12, 0x78561234u);
    EXPECT_NEAR(shadow.angle20, M_PI / 2, 1e-4);
    EXPECT_FLOAT_EQ(shadow.scale22, -1.5f);
    EXPECT_EQ(shadow.colour31, RGB(1, 0, 0));
    EXPECT_FLOAT_EQ(shadow.percent34, 0.25f);
    EXPECT_EQ(shadow.value44, 0xDEADBEEFu);

    PDThreeDAttr threeD;
    BuildThreeDAttr(&threeD, Dc(), nullptr, nullptr);
    EXPECT_EQ(threeD.on, 0);
    CPDThreeDFormat solid;
    BYTE t[kPDThreeDRecordSize] = {4};
    PDSetU32(t, 4, 0x10000 + 150);  // only the low half is a length
    PDSetU16(t, 8, WORD(-1800));
    // Bytes 12 to 15 are copied as a group and byte 16 stands alone. The colour starts at 17, so a
    // 7 there is its red part.
    t[12] = 1;
    t[15] = 4;
    t[16] = 9;
    t[17] = 7;
    t[20] = 3;
    solid.SetRecord(t);
    BuildThreeDAttr(&threeD, Dc(), &solid, nullptr);
    EXPECT_EQ(threeD.on, 4);
    EXPECT_EQ(threeD.depth, 10.0f);
    EXPECT_NEAR(threeD.rotationX, -M_PI, 1e-3);
    EXPECT_EQ(threeD.bytes12[0], 1);
    EXPECT_EQ(threeD.bytes12[3], 4);
    EXPECT_EQ(threeD.colour, RGB(7, 0, 0));
    EXPECT_EQ(threeD.byte16, 9);
    EXPECT_EQ(threeD.byte20, 3);
}

TEST_F(AttributeRecords, ConversionsFollowTheMapping) {
    const POINTS points[] = {{150, 300}, {-15, 0}};
    POINT device[2] = {};
    EXPECT_TRUE(ShortPointsToDevice(Dc(), points, 2, device));
    EXPECT_EQ(device[0].x, 10);
    EXPECT_EQ(device[0].y, 20);
    // -15 twips is one pixel to the left, so the sign survives the conversion.
    EXPECT_EQ(device[1].x, -1);
    const SIZE size = ShortSizeToDevice(Dc(), {300, -150});
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, -10);
    EXPECT_EQ(ShortLengthToDevice(Dc(), 45), 3);
    EXPECT_EQ(TenthsToRadians(0), 0.0f);
    EXPECT_NEAR(TenthsToRadians(1800), M_PI, 1e-4);
    EXPECT_FLOAT_EQ(ScaleBy1e7(2500000), 0.25f);
    // A count of zero succeeds even with a null array, so callers need no check of their own for
    // empty input.
    EXPECT_TRUE(LPtoDPPoints(Dc(), nullptr, 0));
}
