// The clock synchronisation node: its timer's warm-up and waiting, and the averaging and
// acceptance of samples.
#include "clock_sync.h"

#include <gtest/gtest.h>

namespace {

// Runs the timer's work as its ticks would; whether the node was still there after.
int TicksUntilDone(int limit) {
    for (int tick = 1; tick <= limit; ++tick) {
        PDClockSyncTimer(nullptr, WM_TIMER, 0, 0);
        if (!PDGetClockSync()) {
            return tick;
        }
    }
    return -1;
}

class ClockSyncTest : public ::testing::Test {
protected:
    void TearDown() override {
        PDStopClockSync(1);
        PDSetClockOffset(0, false);
        PDSetTimeSource(nullptr);
    }

    CPDNodeBase m_root{nullptr};
};

TEST_F(ClockSyncTest, WithoutSamplesTheTimerEndsAfterThirtySecondsWithNoOffset) {
    PDSetClockOffset(12345, true);
    EXPECT_FALSE(PDStartClockSync(nullptr));
    EXPECT_FALSE(PDIsClockAccepted());
    ASSERT_TRUE(PDStartClockSync(&m_root));
    ASSERT_NE(PDGetClockSync(), nullptr);
    EXPECT_EQ(m_root.GetChildren().size(), 1u);
    EXPECT_EQ(TicksUntilDone(400), 301);
    EXPECT_FALSE(PDIsClockAccepted());
    EXPECT_TRUE(m_root.GetChildren().empty());
    // Stamps then carry flag 0 and their receivers count no delay.
    EXPECT_EQ(PDGetStampDelay(0, PDGetSyncedTime() - 25000000), 0);
}

TEST_F(ClockSyncTest, SamplesCloseToTheReferenceAreAcceptedOthersGiveTheirAverage) {
    struct Case {
        int64_t sample;
        int count;
        bool accepted;
        int64_t offset;
    } cases[] = {
        {5000000, 20, true, 0},           // within a second of the reference
        {20000000, 20, false, 20000000},  // two seconds off: the average stands
        {5000000, 9, false, 5000000},     // too few samples to accept
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(PDStartClockSync(&m_root));
        for (int i = 0; i < c.count; ++i) {
            PDGetClockSync()->AddSample(c.sample);
        }
        // A full set ends the wait at the first tick after the two-second warm-up.
        int expected = c.count >= 20 ? 21 : 301;
        EXPECT_EQ(TicksUntilDone(400), expected) << c.sample;
        EXPECT_EQ(PDIsClockAccepted(), c.accepted) << c.sample;
    }
    CPDClockSync node(&m_root);
    node.Configure(20, 2);
    for (int i = 0; i < 10; ++i) {
        node.AddSample(i < 5 ? 20000000 : 40000000);
    }
    EXPECT_EQ(node.GetAverage(), 30000000);
    EXPECT_FALSE(node.IsAccepted());
    EXPECT_EQ(node.GetOffset(), 30000000);
}

TEST_F(ClockSyncTest, ConfigureBoundsTheTargetAndIgnoresNonPositiveValues) {
    CPDClockSync node(&m_root);
    node.Configure(500, 2);
    EXPECT_EQ(node.GetSampleTarget(), 100);
    node.AddSample(7);
    node.Configure(0, 2);
    node.Configure(20, -1);
    EXPECT_EQ(node.GetSampleTarget(), 100);
    EXPECT_EQ(node.GetSampleCount(), 1);
    node.Configure(20, 2);
    EXPECT_EQ(node.GetSampleCount(), 0);
    EXPECT_EQ(node.GetAverage(), 0);
}

TEST_F(ClockSyncTest, StoppingOrLosingTheParentEndsTheSynchronisation) {
    EXPECT_FALSE(PDStopClockSync(0));
    ASSERT_TRUE(PDStartClockSync(&m_root));
    EXPECT_TRUE(PDStopClockSync(1));
    EXPECT_EQ(PDGetClockSync(), nullptr);
    {
        CPDNodeBase parent(nullptr);
        ASSERT_TRUE(PDStartClockSync(&parent));
        // A restart replaces the running node.
        ASSERT_TRUE(PDStartClockSync(&parent));
        EXPECT_NE(PDGetClockSync(), nullptr);
        EXPECT_EQ(parent.GetChildren().size(), 1u);
    }
    EXPECT_EQ(PDGetClockSync(), nullptr);
    PDClockSyncTimer(nullptr, WM_TIMER, 0, 0);
}

// Acceptance holds up to one second (10,000,000 units) from the reference, either way.
TEST_F(ClockSyncTest, AcceptanceEndsExactlyOneSecondFromTheReference) {
    struct Case {
        int64_t sample;
        bool accepted;
    } cases[] = {{10000000, true}, {10000001, false}, {-10000000, true}, {-10000001, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sample);
        CPDClockSync node(&m_root);
        node.Configure(20, 2);
        for (int i = 0; i < 10; ++i) {
            node.AddSample(c.sample);
        }
        EXPECT_EQ(node.IsAccepted(), c.accepted);
        EXPECT_EQ(node.GetOffset(), c.accepted ? 0 : c.sample);
    }
}

uint64_t g_now = 0;
uint64_t FixedNow() { return g_now; }

TEST_F(ClockSyncTest, StampDelayIsTheSyncedDifferenceInMilliseconds) {
    g_now = 0x0123456789ABCDEFull;
    PDSetTimeSource(FixedNow);
    PDSetClockOffset(0, false);
    struct Case {
        BYTE flag;
        int64_t sentBefore;
        int delay;
    } cases[] = {
        {1, 25000000, 2500}, {1, 10000000, 1000}, {1, 9999, 0}, {1, 10000, 1}, {1, -5000000, 0}, {0, 25000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentBefore);
        EXPECT_EQ(PDGetStampDelay(c.flag, g_now - static_cast<uint64_t>(c.sentBefore)), c.delay);
    }
    // The receiver's own offset counts in its synchronised time.
    PDSetClockOffset(20000000, true);
    EXPECT_EQ(PDGetStampDelay(1, g_now), 2000);
}

}  // namespace
