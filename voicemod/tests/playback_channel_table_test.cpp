/*
 * Checks how CPlaybackChannelTable gives its four playback channels to speakers. FindOrAllocate is
 * called for each packet and either finds the speaker's entry or takes a free one; AgeOut is
 * called once a tick and frees an entry that has been silent too long. A channel's number is the
 * index of its entry.
 */
#include "playback_channel_table.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaybackChannels, FourSpeakersGetChannelsAndAFifthGetsNone) {
    CPlaybackChannelTable table;
    for (DWORD user = 1; user <= 4; ++user) {
        BYTE index = kNoChannel;
        BOOL isNew = FALSE;
        ASSERT_TRUE(table.FindOrAllocate(100 + user, 0, FALSE, &index, &isNew));
        EXPECT_EQ(index, user - 1);
        EXPECT_TRUE(isNew);
    }
    BYTE index = kNoChannel;
    BOOL isNew = FALSE;
    EXPECT_FALSE(table.FindOrAllocate(200, 0, FALSE, &index, &isNew));
    EXPECT_FALSE(table.Contains(200));
    // A known speaker keeps his channel and counts his packets.
    ASSERT_TRUE(table.FindOrAllocate(103, 0, FALSE, &index, &isNew));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(isNew);
    // Two packets so far: the one that took the channel and this one.
    EXPECT_EQ(table.Entry(2).dwPlaybackNum, 2u);
    EXPECT_EQ(table.Entry(2).status, 3);
}

TEST(PlaybackChannels, ASilentSpeakerLosesHisChannelAfterFortyOneTicks) {
    CPlaybackChannelTable table;
    BYTE index = kNoChannel;
    BOOL isNew = FALSE;
    ASSERT_TRUE(table.FindOrAllocate(7, 0, FALSE, &index, &isNew));
    ASSERT_TRUE(table.FindOrAllocate(8, 0, FALSE, &index, &isNew));
    ASSERT_EQ(index, 1);
    BYTE freed[kPlaybackChannels] = {};
    DWORD count = 0;
    for (int tick = 1; tick <= 40; ++tick) {
        // Speaker 7 keeps talking; speaker 8 is silent.
        table.FindOrAllocate(7, 0, FALSE, &index, &isNew);
        ASSERT_FALSE(table.AgeOut(freed, &count)) << tick;
        ASSERT_EQ(count, 0u);
    }
    // Tick 41: the fortieth silent tick still kept speaker 8, and this one frees channel 1 only,
    // because speaker 7 was heard before every tick.
    table.FindOrAllocate(7, 0, FALSE, &index, &isNew);
    ASSERT_TRUE(table.AgeOut(freed, &count));
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(freed[0], 1);
    EXPECT_FALSE(table.Contains(8));
    EXPECT_EQ(table.Entry(1).userID, 0u);
    EXPECT_EQ(table.Entry(1).status, 0);
    // His next packet takes a channel again, afresh.
    ASSERT_TRUE(table.FindOrAllocate(8, 0, FALSE, &index, &isNew));
    EXPECT_TRUE(isNew);
    EXPECT_EQ(index, 1);
}

TEST(PlaybackChannels, SharedAndLockedEntries) {
    CPlaybackChannelTable table;
    BYTE index = kNoChannel;
    BOOL isNew = FALSE;
    ASSERT_TRUE(table.FindOrAllocate(1, 1, FALSE, &index, &isNew));
    // Found with the shared flag: 1, then 2; an entry of status 2 may be handed on
    // unless locked.
    table.FindOrAllocate(1, 0, TRUE, &index, &isNew);
    EXPECT_EQ(table.Entry(0).status, 1);
    table.FindOrAllocate(1, 0, TRUE, &index, &isNew);
    EXPECT_EQ(table.Entry(0).status, 2);
    for (DWORD user = 2; user <= 4; ++user)
        ASSERT_TRUE(table.FindOrAllocate(user, 0, FALSE, &index, &isNew));
    // Entry 0 has status 2 but was allocated with 1 as the second argument, so it stays with
    // speaker 1; the other three are taken too.
    EXPECT_FALSE(table.FindOrAllocate(5, 0, FALSE, &index, &isNew));

    BYTE touched = 0;
    EXPECT_TRUE(table.Touch(3, &touched));
    EXPECT_EQ(touched, 2);
    // An unknown speaker overwrites the index with kNoChannel, so the 2 from the call before does
    // not linger.
    EXPECT_FALSE(table.Touch(99, &touched));
    EXPECT_EQ(touched, kNoChannel);
    table.Clear();
    EXPECT_FALSE(table.Contains(1));
    EXPECT_EQ(table.m_values[0], -1);
}

}  // namespace
