// Tagged animation values: their numeric views, stored sizes and stream form; and the
// rectangle, point and colour helpers of the animation.
#include "anim_value.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../objects/anim_geometry.h"
#include "archive.h"

namespace {

struct ValueCase {
    const char* name;
    AnimValue value;
    // Numeric view as a double. Colours, string keys and unset values have none and read as 0.
    double asFloat;
    BYTE asByte;
    // Bytes in the stream, counting the type byte in front of the payload.
    int stored;
};

TEST(AnimValues, ConvertAndSizeByType) {
    // The byte view drops the fraction and then keeps the low eight bits: 2.75 gives 2, -1.5 gives
    // -1 and so 255, and 1000 gives 1000 - 768 = 232. A short is unsigned, so 0xFFFF reads as
    // 65535 and not as -1.
    const ValueCase cases[] = {
        {"float", AnimValue::Float(2.75f), 2.75, 2, 5},
        {"negative float", AnimValue::Float(-1.5f), -1.5, 255, 5},
        {"int", AnimValue::Int(1000), 1000.0, 232, 5},
        {"negative int", AnimValue::Int(-2), -2.0, 254, 5},
        {"short", AnimValue::Short(0xFFFF), 65535.0, 255, 3},
        {"bool", AnimValue::Bool(true), 1.0, 1, 2},
        {"byte", AnimValue::Byte(200), 200.0, 200, 2},
        {"colour", AnimValue::Color(1, 2, 3), 0.0, 0, 4},
        {"narrow key", AnimValue::StringKey(false, 77), 0.0, 0, 5},
        {"wide key", AnimValue::StringKey(true, 77), 0.0, 0, 5},
        {"unset", AnimValue{}, 0.0, 0, 1},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(AnimValueToFloat(c.value), c.asFloat);
        EXPECT_EQ(AnimValueToByte(c.value), c.asByte);
        EXPECT_EQ(AnimValueStoredSize(c.value), c.stored);
    }
    AnimValue nine;
    nine.type = 9;
    EXPECT_EQ(AnimValueStoredSize(nine), 1);
    // Percentages above 100 are not clamped.
    EXPECT_DOUBLE_EQ(PercentToFraction(250), 2.5);
}

TEST(AnimValues, StreamHoldsTypeAndPayloadLittleEndian) {
    const AnimValue values[] = {AnimValue::Int(0x01020304), AnimValue::Short(0xA1B2), AnimValue::Color(9, 8, 7),
                                AnimValue::Bool(true), AnimValue::Float(2.75f)};
    CPDMemArchive ar;
    for (const AnimValue& v : values) {
        EXPECT_TRUE(AnimValueWrite(v, ar));
    }
    // Each value is its type byte followed by its payload, with no padding between values. The
    // float 2.75 is 0x40300000, stored as 0, 0, 0x30, 0x40.
    const BYTE expected[] = {2, 4, 3, 2, 1, 8, 0xB2, 0xA1, 6, 9, 8, 7, 1, 1, 3, 0, 0, 0x30, 0x40};
    ASSERT_EQ(ar.GetLength(), static_cast<int>(sizeof expected));
    EXPECT_EQ(std::memcmp(ar.GetData(), expected, sizeof expected), 0);
    ar.Seek(kPDSeekBegin, 0);
    for (const AnimValue& v : values) {
        AnimValue back;
        EXPECT_TRUE(AnimValueRead(back, ar));
        EXPECT_EQ(back.type, v.type);
        // Only the payload bytes that are stored for the type are compared; the stored size less
        // one leaves out the type byte.
        EXPECT_EQ(std::memcmp(back.payload, v.payload, AnimValueStoredSize(v) - 1), 0);
    }
}

TEST(AnimValues, UnknownTypeIsItsByteAloneAndShortPayloadReadsAsZero) {
    CPDMemArchive ar;
    AnimValue unset;
    unset.type = 255;
    AnimValueWrite(unset, ar);
    EXPECT_EQ(ar.GetLength(), 1);
    ar.Seek(kPDSeekBegin, 0);
    // Filled beforehand so that the test can tell a payload left alone from one that was cleared.
    AnimValue back = AnimValue::Int(0x55667788);
    EXPECT_TRUE(AnimValueRead(back, ar));
    EXPECT_EQ(back.type, 255);
    EXPECT_EQ(back.Dword(), 0x55667788u);  // payload untouched

    // A value cut short inside its payload keeps nothing of the earlier value.
    CPDMemArchive cut;
    // Type 2 is an integer with four payload bytes, of which only two are present.
    const BYTE bytes[] = {2, 0x11, 0x22};
    cut.Write(bytes, sizeof bytes);
    cut.Seek(kPDSeekBegin, 0);
    AnimValue partial = AnimValue::Int(-1);
    // The read still reports success, so a caller cannot detect a cut payload from the return
    // value. The value becomes 0, neither the partial 0x2211 nor the earlier -1.
    EXPECT_TRUE(AnimValueRead(partial, cut));
    EXPECT_EQ(partial.type, 2);
    EXPECT_EQ(partial.Dword(), 0u);
}

TEST(AnimGeometry, RectanglesIntersectWhenTheyTouch) {
    // Rectangles a and b share just the corner (10, 10), while c starts one unit to the right of
    // a.
    const RECT a{0, 0, 10, 10}, b{10, 10, 20, 20}, c{11, 0, 20, 10};
    EXPECT_TRUE(RectsIntersect(&a, &b));
    RECT out{};
    // Touching counts as intersecting, yet the common rectangle has no width or height. A caller
    // that needs a real area must check the size too.
    RectIntersect(&out, &a, &b);
    EXPECT_EQ(out.left, 10);
    EXPECT_EQ(out.top, 10);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 10);
    EXPECT_FALSE(RectsIntersect(&a, &c));
    // Set to ones so that the result for rectangles that do not meet has to be written, not left
    // over.
    out = {1, 1, 1, 1};
    RectIntersect(&out, &a, &c);
    EXPECT_FALSE(IsRectNonZero(&out));
    // The union spans the gap between the two, from 0 to 20.
    RectUnion(&out, &a, &c);
    EXPECT_EQ(out.right, 20);
    EXPECT_EQ(out.left, 0);
}

TEST(AnimGeometry, SkewWideningIsSymmetricAndBoundedNearAQuarterTurn) {
    const RECT r{100, 0, 200, 100};
    RECT plus{}, minus{};
    SkewRectByAngle(&plus, &r, 30.0f);
    SkewRectByAngle(&minus, &r, -30.0f);
    // tan 30° x 100 x 0.5 = 28.87, rounded 29.
    EXPECT_EQ(plus.left, 71);
    EXPECT_EQ(plus.right, 229);
    // The sign of the angle makes no difference: both sides widen by the same amount and the
    // height stays.
    EXPECT_EQ(minus.left, plus.left);
    EXPECT_EQ(minus.right, plus.right);
    EXPECT_EQ(plus.top, 0);
    EXPECT_EQ(plus.bottom, 100);
    // Near 90° the shift is held at the largest 16-bit magnitude, on both sides.
    const RECT tall{0, 0, 10, 30000};
    for (float angle : {89.99f, -89.99f}) {
        RECT out{};
        // Unbounded, the shift would be tan 89.99° x 30000 x 0.5, about 86 million.
        SkewRectByAngle(&out, &tall, angle);
        EXPECT_EQ(out.left, -32767) << angle;
        EXPECT_EQ(out.right, 10 + 32767) << angle;
    }
}

TEST(AnimGeometry, CentresRotationsAndPolylinePoints) {
    // The arguments are a packed corner and a packed size. Halves round up: 10 + 2.5 gives 13 and
    // 20 + 3.5 gives 24.
    EXPECT_EQ(RectCenter16(static_cast<DWORD>(MAKELONG(10, 20)), static_cast<DWORD>(MAKELONG(5, 7))),
              static_cast<DWORD>(MAKELONG(13, 24)));
    const RECT r{0, 0, 10, 20};
    RECT out{};
    // With no rotation the pivot must not matter, however far away it lies.
    RotatedRectBounds(&out, &r, POINT{5000, 5000}, 0.0);
    EXPECT_EQ(out.right, 10);
    EXPECT_EQ(out.bottom, 20);
    RotatedRectBounds(&out, &r, POINT{5, 10}, 90.0);
    // A quarter turn swaps width and height. Only the extents are checked, not the position.
    EXPECT_EQ(out.right - out.left, 20);
    EXPECT_EQ(out.bottom - out.top, 10);

    const DWORD points[] = {MAKELONG(0, 0), MAKELONG(10, 0), MAKELONG(10, 10)};
    const float lengths[] = {10, 10};
    EXPECT_EQ(PointOnPolyline(1.0f, 3, points, nullptr, 0), points[2]);
    EXPECT_EQ(PointOnPolyline(0.0f, 3, points, lengths, 20), points[0]);
    // The fraction is taken of the total length: 0.25 x 20 = 5 along the first segment, and 0.75 x
    // 20 = 15, which is 5 into the second.
    EXPECT_EQ(PointOnPolyline(0.25f, 3, points, lengths, 20), static_cast<DWORD>(MAKELONG(5, 0)));
    EXPECT_EQ(PointOnPolyline(0.75f, 3, points, lengths, 20), static_cast<DWORD>(MAKELONG(10, 5)));
    // Without segment lengths a path of three points stays at its first point, while two points
    // are interpolated directly and no points give 0. The ends need no lengths, as fraction 1
    // above shows.
    EXPECT_EQ(PointOnPolyline(0.5f, 3, points, nullptr, 20), points[0]);
    EXPECT_EQ(PointOnPolyline(0.5f, 2, points, nullptr, 0), static_cast<DWORD>(MAKELONG(5, 0)));
    EXPECT_EQ(PointOnPolyline(0.5f, 0, points, lengths, 20), 0u);

    const BYTE red[3] = {255, 0, 0};
    BYTE grey[3] = {};
    GrayColor24(grey, red);
    // The exact weighting is left open: pure red only has to become a neutral grey that is neither
    // black nor white.
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
    EXPECT_GT(grey[0], 0);
    EXPECT_LT(grey[0], 255);
}

}  // namespace
