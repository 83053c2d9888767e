// Converters: rounding directions, 16-bit wrap of packed twips, clamping and scheme colours.
#include "unit_convert.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The signed cast matters: a packed 40000 is 0x9C40 and reads back as 40000 - 65536 = -25536, the
// wrapped value the tests expect.
SHORT LowShort(DWORD v) {
    return static_cast<SHORT>(v & 0xFFFF);
}
SHORT HighShort(DWORD v) {
    return static_cast<SHORT>(v >> 16);
}

TEST(UnitConvert, RoundingDirections) {
    struct Case {
        int got;
        int want;
    } cases[] = {
        {PointsToTwips(0.025f), 1},   {PointsToTwips(-0.025f), -1}, {PointsToTwips(0.02f), 0},
        {PointsToTwips(-0.02f), 0},   {PointsToTwips(12.5f), 250},  {ToTenths(-12.34f), -123},
        {ToTenths(12.39f), 123},      {ToHundredths(-0.125f), -13}, {ToHundredths(0.125f), 13},
        {AbsToThousandths(-1.2345f), 1235}, {ToUnits1e7(-0.5f), -5000000},
        {FractionToPercent(1.5f), 100}, {FractionToPercent(-0.2f), 0}, {FractionToPercent(NAN), 0},
        {FractionToPercent(0.257f), 25}, {RoundAddHalf(-1.7), -1}, {RoundAddHalf(1.7), 2},
        {RoundAddHalf(-0.4), 0},      {RoundHalfAway(-1.7f), -2},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    }
}

TEST(UnitConvert, OutOfRangeValuesClampInsteadOfOverflowing) {
    EXPECT_EQ(PointsToTwips(1e30f), 2147483647);
    // The lowest int is spelt as a subtraction because 2147483648 does not fit an int literal.
    EXPECT_EQ(PointsToTwips(-1e30f), -2147483647 - 1);
    EXPECT_EQ(ToUnits1e7(1000.0f), 2147483647);
    EXPECT_EQ(PointsToTwips(NAN), 0);
}

TEST(UnitConvert, PackedTwipsWrapAtSixteenBits) {
    // x is 2000 and y is 1: 2000 * 20 = 40000 wraps, while 1 * 20 = 20 must come through untouched
    // by the overflow next to it.
    DWORD point = 2000u | (1u << 16);
    ScalePointToTwips(&point);
    EXPECT_EQ(LowShort(point), -25536);
    EXPECT_EQ(HighShort(point), 20);

    DWORD packed = PointsToTwipsPacked(-1.5f, 2000.0f);
    EXPECT_EQ(LowShort(packed), -30);
    EXPECT_EQ(HighShort(packed), -25536);

    DWORD rect[2] = {};
    // 3.025 points are 60.5 twips, which round up to 61.
    RectPointsToTwips(1, -2, 3.025f, 4, rect);
    EXPECT_EQ(LowShort(rect[0]), 20);
    EXPECT_EQ(HighShort(rect[0]), -40);
    EXPECT_EQ(LowShort(rect[1]), 61);
    EXPECT_EQ(HighShort(rect[1]), 80);
}

TEST(UnitConvert, SchemeColours) {
    PDColorScheme scheme;
    scheme.valid = 1;
    for (DWORD i = 0; i < 8; ++i) {
        scheme.colors[i] = 0x100 + i;
    }
    // Scheme indexes count from 1, so 1 reads colors[0] and 8 reads colors[7]. An index of 0 or 9,
    // another colour type, a null scheme or an invalid one falls back to the plain colour.
    EXPECT_EQ(ResolveSchemeColor(0x123456, 1, kPDColorTypeScheme, &scheme), 0x100u);
    EXPECT_EQ(ResolveSchemeColor(0x123456, 8, kPDColorTypeScheme, &scheme), 0x107u);
    EXPECT_EQ(ResolveSchemeColor(0x123456, 9, kPDColorTypeScheme, &scheme), 0x123456u);
    EXPECT_EQ(ResolveSchemeColor(0x123456, 0, kPDColorTypeScheme, &scheme), 0x123456u);
    EXPECT_EQ(ResolveSchemeColor(0x123456, 3, 1, &scheme), 0x123456u);
    EXPECT_EQ(ResolveSchemeColor(0x123456, 3, kPDColorTypeScheme, nullptr), 0x123456u);
    scheme.valid = 0;
    EXPECT_EQ(ResolveSchemeColor(0x123456, 3, kPDColorTypeScheme, &scheme), 0x123456u);
    scheme.valid = 1;
    scheme.colors[1] = 0x00332211;
    BYTE rgb[3] = {};
    // The bytes come out lowest first, 0x11 from 0x00332211, and the return value is the caller's
    // own buffer.
    EXPECT_EQ(ResolveColor24(rgb, 0, 2, kPDColorTypeScheme, &scheme), rgb);
    EXPECT_EQ(rgb[0], 0x11);
    EXPECT_EQ(rgb[1], 0x22);
    EXPECT_EQ(rgb[2], 0x33);
}

}  // namespace
