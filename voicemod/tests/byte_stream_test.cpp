/*
 * Checks the byte streams by writing to or reading from a small message block, then comparing the
 * stream's good flag with the bytes or values left behind. Two streams over one block share its
 * read position.
 */
#include "byte_stream.h"

#include "hex_bytes.h"
#include "netkit/trace_file.h"

#include <gtest/gtest.h>

TEST(CCmByteStream, WritesIntegersMostSignificantByteFirst) {
    CCmMessageBlock mb(16);
    CCmByteStreamNetwork out(mb);
    // The empty string still writes its 16-bit length, hence the 00 00 before 00 02 61 62.
    out << static_cast<WORD>(0x1234) << static_cast<DWORD>(0x01020304) << CCmString() << CCmString("ab");
    EXPECT_TRUE(out.IsGood());
    EXPECT_EQ(Unread(mb), Hex("12 34 01 02 03 04 00 00 00 02 61 62"));
}

TEST(CCmByteStream, HostOrderReadTakesBytesAsTheyStand) {
    CCmMessageBlock mb(8, "\x04\x03\x02\x01\x01\x02\x03\x04", 8);
    CCmByteStreamHost host(mb);
    CCmByteStreamNetwork net(mb);
    DWORD a = 0, b = 0;
    // Takes 04 03 02 01, leaving 01 02 03 04 for the network read; the values match only on a
    // little-endian machine.
    host >> a;
    net >> b;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, 0x01020304u);
}

TEST(CCmByteStream, EmptyStringLeavesTheTargetAsItWas) {
    CCmMessageBlock mb(2, "\0\0", 2);
    CCmByteStreamNetwork in(mb);
    CCmString target = "kept";
    in >> target;
    EXPECT_TRUE(in.IsGood());
    EXPECT_EQ(target, "kept");
}

TEST(CCmByteStream, KeepsTheFirstFailureAndTracesEachLaterOperation) {
    CCmMessageBlock mb(3);
    CCmByteStreamNetwork out(mb);
    const DWORD before = g_orv_tracefile_MMP.GetRecordCount();
    out << static_cast<DWORD>(1);
    EXPECT_FALSE(out.IsGood());
    // Each byte would fit the three free ones, but the failed DWORD blocks later writes.
    out << static_cast<BYTE>(1) << static_cast<BYTE>(2);
    EXPECT_EQ(mb.GetTopLevelLength(), 0u);
    EXPECT_EQ(g_orv_tracefile_MMP.GetRecordCount(), before + 3);
    EXPECT_EQ(g_orv_tracefile_MMP.GetLastLine().rfind("0\tCCmByteStreamT::Write, can't write. m_ResultWrite=10009 this=", 0),
              0u);
}

TEST(CCmByteStream, RefusesStringsBeyondTheirLengthField) {
    CCmMessageBlock big(0x10010);
    CCmByteStreamNetwork out(big);
    // The block has room, so only the 16-bit length, at most 0xFFFF, can refuse this.
    out.WriteString(std::string(0x10000, 'x').data(), 0x10000);
    EXPECT_FALSE(out.IsGood());
    EXPECT_EQ(big.GetTopLevelLength(), 0u);

    // Claims 65535 bytes but holds one; the split literal keeps "a" out of the hex escape.
    CCmMessageBlock forged(3, "\xFF\xFF" "a", 3);
    CCmByteStreamNetwork in(forged);
    CCmString target;
    in >> target;
    EXPECT_FALSE(in.IsGood());
    EXPECT_TRUE(target.empty());
}
