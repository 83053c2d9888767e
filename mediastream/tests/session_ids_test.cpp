/*
 * Pins down the bit layout and the comparisons of CMmSID and the written lengths of the roster and
 * channel records. The type sits in the top four bits, the server id starts at bit 20 and the
 * sequence lies below it.
 */
#include "channel_info.h"
#include "mm_sid.h"
#include "roster_info.h"

#include <gtest/gtest.h>

TEST(CMmSID, PacksTypeServerAndSequence) {
    CMmSID sid(2, 5, 7);
    // 2 << 28, 5 << 20 and 7 add up to 0x20500007.
    EXPECT_EQ(static_cast<DWORD>(sid), 0x20500007u);
    EXPECT_EQ(sid.GetType(), 2u);
    EXPECT_EQ(sid.GetServerId(), 5u);
    EXPECT_EQ(sid.GetSequence(), 7u);
    EXPECT_TRUE(sid.IsValid());
    // Parts are not masked: an oversized server id runs into the type.
    EXPECT_EQ(CMmSID(0, 0x305, 0).GetType(), 3u);
    // The sequence 0x100000 is bit 20 itself and so reads as server id 1.
    EXPECT_EQ(static_cast<DWORD>(CMmSID(1, 0, 0x100000)), 0x10100000u);
}

TEST(CMmSID, ValidTypesAreOneToSix) {
    for (DWORD type = 0; type < 16; ++type)
        EXPECT_EQ(CMmSID(type << 28).IsValid(), type >= 1 && type <= 6) << type;
    EXPECT_TRUE(CMmSID(0x10000000) < CMmSID(0xF0000000));
}

TEST(CMmSID, ComparesWithIdsAndPlainNumbers) {
    const CMmSID sid(5);
    EXPECT_TRUE(sid == 5);
    EXPECT_TRUE(5 == sid);
    EXPECT_FALSE(sid != 5);
    EXPECT_TRUE(sid != 6);
    EXPECT_TRUE(sid == 5u);
    EXPECT_FALSE(sid != 5u);
    EXPECT_TRUE(sid == 5ul);
    EXPECT_TRUE(5ul == sid);
    EXPECT_TRUE(sid != 6ul);
    // An unsigned long beyond 32 bits is another value, not its low half.
    EXPECT_TRUE(sid != 0x100000005ul);
    EXPECT_TRUE(CMmSID(0xFFFFFFFFu) == -1);
    EXPECT_TRUE(sid == CMmSID(5));
    EXPECT_TRUE(sid != CMmSID(6));
    EXPECT_TRUE(CMmSID(4) < sid);
    // Holds for an unsigned comparison only; as a signed number the left side would be negative.
    EXPECT_TRUE(CMmSID(0x80000000u) > sid);
}

TEST(CMmRecords, LengthsCountTheirWrittenForm) {
    // 22 fixed bytes and 3 for "abc"; the channel record below has 15 and 4 for "desc".
    EXPECT_EQ(CMmRosterInfo(1, 2, 3, "abc", 4).GetLength(), 25u);
    EXPECT_EQ(CMmRosterInfo().GetLength(), 22u);
    EXPECT_EQ(CMmChannelInfo().GetLength(), 15u);
    EXPECT_EQ(CMmChannelInfo(1, 2, 3, "desc", 9).GetLength(), 19u);
    EXPECT_EQ(CMmChannelInfo().GetTrafficType(), 0);
}
