/*
 * Pins the byte layout that the data stream writes and reads through the memory streams: integers
 * in both byte orders, floating values as ten-byte extended numbers, and texts behind a 32-bit
 * length. Most tests write into an output stream, compare the raw bytes, then lay an input stream
 * over the same buffer and read back. The rest feed handmade bytes, or lengths larger than the
 * data, and check that failures show in IsOk.
 */
#include "orvbase/data_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Copies the written bytes, so the result stays valid when the stream grows or goes away.
std::vector<BYTE> Bytes(const ORVMemoryOutputStream& out) {
    return {out.GetBuffer(), out.GetBuffer() + out.GetLength()};
}

}  // namespace

// The 14 bytes are a 4-byte 1, the 2-byte 0x1234 and an 8-byte value whose bytes all differ, so a
// misplaced byte shows.
TEST(ORVDataStream, StoresLeastSignificantByteFirstUnlessSwapped) {
    struct Case {
        BytesOrder order;
        std::vector<BYTE> expected;
    } cases[] = {
        {ORV_HOST_BYTE_ORDER, {0x01, 0, 0, 0, 0x34, 0x12, 8, 7, 6, 5, 4, 3, 2, 1}},
        {ORV_NETWORK_BYTE_ORDER, {0, 0, 0, 0x01, 0x12, 0x34, 1, 2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases) {
        ORVMemoryOutputStream out;
        ORVDataStream writer(&out);
        writer.SetNetWorkByteOrderTo(c.order);
        writer.Write32(1);
        writer << static_cast<WORD>(0x1234) << static_cast<ULONGLONG>(0x0102030405060708ull);
        EXPECT_EQ(Bytes(out), c.expected);

        // The input reads the output's buffer in place; writing to `out` from here on could move
        // that buffer.
        ORVMemoryInputStream in(out.GetBuffer(), out.GetLength());
        ORVDataStream reader(&in);
        reader.SetNetWorkByteOrderTo(c.order);
        ULONGLONG wide = 0;
        EXPECT_EQ(reader.Read32(), 1u);
        EXPECT_EQ(reader.Read16(), 0x1234);
        reader >> wide;
        EXPECT_EQ(wide, 0x0102030405060708ull);
        EXPECT_TRUE(reader.IsOk());
    }
}

// The first two bytes hold the sign and an exponent biased by 16383, the other eight a mantissa
// with its leading one stored. So 0.75, which is 1.5 * 2^-1, has exponent 0x3FFE and mantissa 0xC0
// followed by zeros. Negative zero and NaN are both expected as ten zero bytes.
TEST(ORVDataStream, WritesDoublesAsBigEndianExtended) {
    struct Case {
        double value;
        std::vector<BYTE> expected;
    } cases[] = {
        {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {-2.0, {0xC0, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-0.0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0.75, {0x3F, 0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {__builtin_nan(""), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {-__builtin_inf(), {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    // The byte order setting must not affect doubles, so both orders share one table.
    for (BytesOrder order : {ORV_HOST_BYTE_ORDER, ORV_NETWORK_BYTE_ORDER}) {
        for (const Case& c : cases) {
            ORVMemoryOutputStream out;
            ORVDataStream writer(&out);
            writer.SetNetWorkByteOrderTo(order);
            writer << c.value;
            EXPECT_EQ(Bytes(out), c.expected) << c.value;
        }
    }
}

TEST(ORVDataStream, ReadsBackDoublesAndFloats) {
    const double values[] = {1.0, -2.0, 3.141592653589793, 1e-300, -6.02e23, 0.0};
    ORVMemoryOutputStream out;
    ORVDataStream writer(&out);
    writer.WriteDouble(values, 6);
    writer << 0.5f;
    // Six doubles and one float at ten bytes apiece: the float takes the extended form too.
    ASSERT_EQ(out.GetLength(), 70u);
    ORVMemoryInputStream in(out.GetBuffer(), out.GetLength());
    ORVDataStream reader(&in);
    double back[6] = {};
    float single = 0;
    reader.ReadDouble(back, 6);
    reader >> single;
    // Exact comparison is right here, as the 64-bit mantissa holds all 53 bits of a double.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(back[i], values[i]);
    EXPECT_EQ(single, 0.5f);
    EXPECT_TRUE(reader.IsOk());
}

TEST(ORVDataStream, SwapsEveryArrayElement) {
    // Two 2-byte and two 4-byte values, most significant byte first; an element left unswapped
    // would read 0x0100 in place of 1.
    const BYTE bytes[] = {0x00, 0x01, 0x00, 0x02, 0, 0, 0, 3, 0, 0, 0, 4};
    ORVMemoryInputStream in(bytes, sizeof bytes);
    ORVDataStream reader(&in);
    reader.SetNetWorkByteOrderTo(ORV_NETWORK_BYTE_ORDER);
    WORD words[2] = {};
    DWORD dwords[2] = {};
    reader.Read16(words, 2);
    reader.Read32(dwords, 2);
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 2);
    EXPECT_EQ(dwords[0], 3u);
    EXPECT_EQ(dwords[1], 4u);
    EXPECT_TRUE(reader.IsOk());
}

TEST(ORVDataStream, TextsCarryA32BitLength) {
    ORVMemoryOutputStream out;
    ORVDataStream writer(&out);
    writer << ORVString() << "ab" << static_cast<const char*>(nullptr);
    // An empty string and a null pointer both leave just a zero length, and "ab" carries no
    // terminator.
    EXPECT_EQ(Bytes(out), (std::vector<BYTE>{0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));

    ORVMemoryInputStream in(out.GetBuffer(), out.GetLength());
    ORVDataStream reader(&in);
    // Starts as "x" so that the empty result proves the read replaced the old text.
    ORVString first("x"), second;
    reader >> first >> second;
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_EQ(second, ORVString("ab"));
    // 4 bytes for the empty text and 4 + 2 for "ab"; the third length is still unread.
    EXPECT_EQ(in.GetPosition(), 10u);
}

TEST(ORVDataStream, RefusesLengthsBeyondTheBytesPresent) {
    // Claims 0xFFFFFFFF bytes of text where one follows.
    const BYTE forgedText[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a'};
    ORVMemoryInputStream in(forgedText, sizeof forgedText);
    ORVDataStream reader(&in);
    ORVString text;
    reader >> text;
    EXPECT_FALSE(reader.IsOk());
    EXPECT_TRUE(text.IsEmpty());

    const BYTE shortRun[] = {1, 2, 3};
    ORVMemoryInputStream in2(shortRun, sizeof shortRun);
    ORVDataStream reader2(&in2);
    // Asks for 0x4000 * 4 = 65536 bytes from a stream of three.
    DWORD values[0x4000];
    reader2.Read32(values, 0x4000);
    EXPECT_FALSE(reader2.IsOk());
    EXPECT_EQ(reader2.Read32(), 0u);
}

TEST(ORVDataStream, IsOkFollowsTheStreamsOfItsMode) {
    ORVMemoryInputStream in(nullptr, 0);
    ORVMemoryOutputStream out;
    ORVDataStream both(&in, &out);
    EXPECT_TRUE(both.IsOk());
    out.SetError(ORV_STREAM_ERROR_NO_MEMORY);
    EXPECT_FALSE(both.IsOk());
    // Shares `in` with `both` but has no output, so the error set on `out` doesn't reach it.
    ORVDataStream inputOnly(&in);
    EXPECT_TRUE(inputOnly.IsOk());
    // Reading from the empty input sets the error on the shared stream itself.
    inputOnly.Read8();
    EXPECT_FALSE(both.IsOk());
    EXPECT_FALSE(inputOnly.IsOk());
}
