/*
 * Drives Prober by hand, with a clock, a timer and a sink that only replay or record values, and
 * checks how CSpeakerInfoManager picks channels. A tick advances the clock, calls OnTimer and
 * leaves a ping in the sink; the test hands that ping back as its echo and compares the figures or
 * the reports. OnReceive answers 0 for an echo it counts and 1 for one it ignores.
 */
#include "prober.h"
#include "speaker_info_manager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

DWORD g_proberNow = 0;
DWORD ProberTestClock() { return g_proberNow; }

class ProberTestTimer : public Prober::ITimer {
public:
    // Nothing fires on its own: the seconds are only noted, and the tests call OnTimer themselves.
    int Schedule(CCmTimerWrapperIDSink*, DWORD seconds) override {
        scheduled.push_back(seconds);
        return 0;
    }
    void Cancel() override { ++cancels; }
    std::vector<DWORD> scheduled;
    int cancels = 0;
};

class ProberTestSink : public IAudioJitterProberSink {
public:
    int Ping(PingInfo* ping) override {
        pings.push_back(*ping);
        return 1;
    }
    int Report(JitterInfo* report) override {
        reports.push_back(*report);
        return 1;
    }
    std::vector<PingInfo> pings;
    std::vector<JitterInfo> reports;
};

class ProberTest : public testing::Test {
protected:
    void SetUp() override {
        // The first-tick state belongs to the class, not to the object, so an earlier test would
        // otherwise have used it up.
        Prober::ResetFirstTickForTest();
        g_proberNow = 1000;
        m_prober.SetClockForTest(&ProberTestClock);
        m_prober.SetTimerForTest(&m_timer);
        ASSERT_EQ(m_prober.Init(&m_sink, 11, 8, 22, 33, "Ada", 10, 6), 1);
    }
    void TearDown() override { m_prober.Release(); }
    // The echo of the last ping, after the given round trip.
    int Echo(DWORD roundTrip) {
        // Needs at least one ping. The clock is set from the ping's send time, so the round trip
        // is exact whatever went before.
        g_proberNow = m_sink.pings.back().sendTime + roundTrip;
        return m_prober.OnReceive(&m_sink.pings.back());
    }
    void Tick(DWORD advance = 10000) {
        g_proberNow += advance;
        m_prober.OnTimer(nullptr);
    }

    ProberTestTimer m_timer;
    ProberTestSink m_sink;
    Prober m_prober;
};

TEST_F(ProberTest, RoundTripsGiveDelayAndJitter) {
    EXPECT_EQ(m_prober.Start(), 1);
    EXPECT_EQ(m_timer.scheduled, std::vector<DWORD>{10});
    m_prober.Start();
    EXPECT_EQ(m_timer.scheduled.size(), 1u);
    Tick();
    ASSERT_EQ(m_sink.pings.size(), 1u);
    const PingInfo& first = m_sink.pings[0];
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.type, 8);
    EXPECT_EQ(first.senderId1, 11u);
    EXPECT_EQ(first.senderId2, 33u);
    EXPECT_EQ(first.sendTime, 11000u);
    EXPECT_EQ(Echo(100), 0);
    Tick();
    EXPECT_EQ(Echo(200), 0);
    // A reference to the live figures, so the checks after the third echo see them change. With
    // 100 and 200 the delay is 0.8 * 100 + 0.2 * 200 = 120 and the jitter |200 - 120| = 80; the
    // first echo gives no jitter.
    const JitterInfo& j = *m_prober.GetJitterInfo();
    EXPECT_EQ(j.avgDelay, 120u);
    EXPECT_EQ(j.maxDelay, 200u);
    EXPECT_EQ(j.minDelay, 100u);
    EXPECT_EQ(j.avgJitter, 80u);
    EXPECT_EQ(j.maxJitter, 80u);
    EXPECT_EQ(j.minJitter, 80u);
    EXPECT_EQ(j.lost, 0u);
    // A third round trip of 50: delay 0.8 * 120 + 10, jitter |50 - 106|.
    Tick();
    EXPECT_EQ(Echo(50), 0);
    EXPECT_EQ(j.avgDelay, 106u);
    EXPECT_EQ(j.minDelay, 50u);
    EXPECT_EQ(j.maxJitter, 80u);
    // 64 + 11.2 = 75.2, cut to 75.
    EXPECT_EQ(j.avgJitter, static_cast<DWORD>(0.8 * 80 + 0.2 * 56));
    m_prober.CancelTimer();
    EXPECT_EQ(m_timer.cancels, 1);
    EXPECT_FALSE(m_prober.IsScheduled());
}

TEST_F(ProberTest, SixLostPingsReportLostSixAndPenaltyFigures) {
    // No ping is echoed. The first tick sends without a report; the seventh reports the losses
    // counted on ticks 2 to 6, the thirteenth those of ticks 7 to 12, since a tick reports before
    // it counts its own loss.
    for (int tick = 0; tick < 13; ++tick)
        Tick();
    ASSERT_EQ(m_sink.reports.size(), 2u);
    // The first period's sixth loss counts in the second period.
    EXPECT_EQ(m_sink.reports[0].lost, 5u);
    const JitterInfo& second = m_sink.reports[1];
    EXPECT_EQ(second.total, 6u);
    EXPECT_EQ(second.lost, 6u);
    for (DWORD figure : {second.avgDelay, second.maxDelay, second.minDelay, second.avgJitter, second.maxJitter,
                         second.minJitter})
        EXPECT_EQ(figure, 10000u);
    EXPECT_EQ(second.identity[0], 11u);
    EXPECT_EQ(second.identity[1], 22u);
    EXPECT_EQ(second.identity[2], 33u);
    EXPECT_EQ(second.name, CCmString("Ada"));
    // Figures start again after a report; the ping before it is already lost in the next.
    EXPECT_EQ(m_prober.GetJitterInfo()->lost, 1u);
}

TEST_F(ProberTest, TheFirstTickAfterLoadNeverReportsButARejoinsDoes) {
    Tick();
    EXPECT_TRUE(m_sink.reports.empty());
    EXPECT_EQ(m_sink.pings.size(), 1u);
    // A new join starts the sequence at 0: the first tick now reports zeros.
    ASSERT_EQ(m_prober.Init(&m_sink, 11, 8, 22, 33, "Ada", 10, 6), 1);
    Tick();
    ASSERT_EQ(m_sink.reports.size(), 1u);
    EXPECT_EQ(m_sink.reports[0].total, 6u);
    EXPECT_EQ(m_sink.reports[0].lost, 0u);
    EXPECT_EQ(m_sink.reports[0].maxDelay, 0u);
}

TEST_F(ProberTest, OnlyTheCurrentPingsOwnEchoCounts) {
    Tick();
    // A copy, because the next ping may move the sink's vector.
    PingInfo echo = m_sink.pings.back();
    struct Case {
        const char* what;
        void (*change)(PingInfo&);
    };
    const Case cases[] = {
        {"older sequence", [](PingInfo& p) { --p.sequence; }},
        {"another sender", [](PingInfo& p) { p.senderId1 = 12; }},
        {"another session", [](PingInfo& p) { p.senderId2 = 34; }},
    };
    for (const Case& c : cases) {
        PingInfo changed = echo;
        c.change(changed);
        EXPECT_EQ(m_prober.OnReceive(&changed), 1) << c.what;
    }
    EXPECT_EQ(m_prober.OnReceive(nullptr), 1);
    // None of the refused echoes answered the ping, so this tick counts it as lost.
    Tick();
    EXPECT_EQ(m_prober.GetJitterInfo()->lost, 1u);
    // An echo that comes after the next ping went out is stale.
    EXPECT_EQ(m_prober.OnReceive(&echo), 1);
    EXPECT_EQ(Echo(30), 0);
    // The same echo a second time is refused as well.
    EXPECT_EQ(m_prober.OnReceive(&m_sink.pings.back()), 1);
}

TEST(ProberWithoutRecords, TicksAndPingsDoNothing) {
    Prober prober;
    ProberTestTimer timer;
    prober.SetTimerForTest(&timer);
    prober.OnTimer(nullptr);
    EXPECT_EQ(prober.Ping(), 0);
    EXPECT_EQ(prober.Report(), 0);
}

TEST(SpeakerTable, GivesTheLowestFreeChannelAndRefusesWhenAllAreTaken) {
    CSpeakerInfoManager table;
    LONG channel = 99;
    for (DWORD user = 1; user <= kSpeakerSlots; ++user) {
        ASSERT_TRUE(table.GetValidChannelID(user, TRUE, &channel));
        EXPECT_EQ(channel, static_cast<LONG>(user - 1));
        // GetValidChannelID only answers a channel; Update enters the speaker on it. The second
        // id, user + 100, is the one FindNode, FreeNode and SetMutedByHost go by.
        table.Update(user, user + 100, static_cast<BYTE>(channel), 1);
    }
    EXPECT_FALSE(table.GetValidChannelID(500, TRUE, &channel));
    EXPECT_EQ(channel, -1);
    // A speaker coming back gets a free channel again, his old one first.
    ASSERT_TRUE(table.GetValidChannelID(5, TRUE, &channel));
    EXPECT_EQ(channel, 4);
    // User 10 held channel 9, yet the next user gets 4: user 5 asked again but was not entered
    // with Update, so 4 is free too and lower.
    table.FreeNode(110);
    ASSERT_TRUE(table.GetValidChannelID(500, TRUE, &channel));
    EXPECT_EQ(channel, 4);
    // Not becoming a speaker answers the user's own channel, or leaves the value.
    channel = 77;
    EXPECT_TRUE(table.GetValidChannelID(20, FALSE, &channel));
    EXPECT_EQ(channel, 19);
    channel = 77;
    EXPECT_TRUE(table.GetValidChannelID(999, FALSE, &channel));
    EXPECT_EQ(channel, 77);
    ASSERT_NE(table.FindNode(120), nullptr);
    table.SetMutedByHost(120, TRUE);
    EXPECT_TRUE(table.FindNode(120)->mutedByHost);
    EXPECT_EQ(table.FindNode(110), nullptr);
}

}  // namespace
