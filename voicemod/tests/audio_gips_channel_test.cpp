#include "audio_gips_channel.h"

#include "gipsve/standin_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Sent {
    DWORD length;
    WORD codecKind;
    LONG level;
};

class RecordingOwner : public IAudioChannelOwner {
public:
    void OnSendVoice(const BYTE*, DWORD length, WORD codecKind, LONG level) override {
        sent.push_back({length, codecKind, level});
    }
    void OnMicrophoneLevel(LONG level) override { micLevels.push_back(level); }
    void OnSpeakerLevel(LONG level) override { speakerLevels.push_back(level); }
    std::vector<Sent> sent;
    std::vector<LONG> micLevels;
    std::vector<LONG> speakerLevels;
};

class VoiceEngineAdapter : public testing::Test {
protected:
    // The owner is set before the test bodies run, as one test sends without opening. Engine and
    // owner are declared before the adapter and so outlive it.
    VoiceEngineAdapter() : m_adapter(&m_engine) { m_adapter.SetOwner(&m_owner); }
    std::vector<BYTE> Packet(size_t length) { return std::vector<BYTE>(length, 0x80); }

    CGipsStandInEngine m_engine;
    RecordingOwner m_owner;
    CAudioGIPSChannel m_adapter;
};

TEST_F(VoiceEngineAdapter, BeforeTheCodecPacketsCarryNoCodecAndNoLevelRule) {
    EXPECT_EQ(m_adapter.GetCodecKind(), kCodecKindNone);
    m_engine.inputLevel = 5;
    const auto packet = Packet(16);
    m_adapter.SendRtpPacket(0, packet.data(), 16);
    ASSERT_EQ(m_owner.sent.size(), 1u);
    EXPECT_EQ(m_owner.sent[0].codecKind, kCodecKindNone);
    // Unopened, the adapter passes the engine's level 5 on for a 16-byte packet; once open, a
    // packet of this size is reported with level 0.
    EXPECT_EQ(m_owner.sent[0].level, 5);
}

TEST_F(VoiceEngineAdapter, OpensFiveChannelsWithG723AndTheExtraChannelSending) {
    ASSERT_EQ(m_adapter.Open(), 1);
    EXPECT_EQ(m_adapter.Open(), 1);
    EXPECT_EQ(m_engine.ChannelCount(), 5u);
    EXPECT_EQ(m_adapter.GetCodecKind(), kCodecKindG723);
    EXPECT_STREQ(m_engine.sendCodec.plname, "G723");
    EXPECT_STREQ(m_adapter.GetCodec(0).plname, "ISAC");  // not the lower-case one
    EXPECT_STREQ(m_adapter.GetCodec(3).plname, "iLBC");
    EXPECT_EQ(m_engine.agc, 1);
    EXPECT_EQ(m_engine.ec, 0);
    // The four playback channels come first, so the sending one is the fifth, number 4.
    EXPECT_EQ(m_adapter.GetSendChannel(), 4);
    ASSERT_EQ(m_adapter.StartRecord(), 1);
    EXPECT_TRUE(m_engine.GetChannel(4).sending);
    EXPECT_TRUE(m_engine.GetChannel(4).playing);
    // The engine's capture thread hands packets to the adapter as its transport.
    const auto full = Packet(36);
    EXPECT_EQ(m_engine.Capture(4, full.data(), 36), 0);
    ASSERT_EQ(m_owner.sent.size(), 1u);
    EXPECT_EQ(m_owner.sent[0].codecKind, kCodecKindG723);
    m_adapter.CloseMediaDevice();
    EXPECT_EQ(m_engine.ChannelCount(), 0u);
    EXPECT_FALSE(m_adapter.IsOpen());
}

TEST_F(VoiceEngineAdapter, WithoutReceiveChannelZeroTheAdapterStaysClosed) {
    m_engine.LimitChannels(0);
    EXPECT_EQ(m_adapter.Open(), 0);
    EXPECT_FALSE(m_adapter.IsOpen());
    EXPECT_EQ(m_adapter.GetCodecKind(), kCodecKindNone);
}

TEST_F(VoiceEngineAdapter, LevelsFollowFrameSizesAndAreReportedEveryThirteenthPacket) {
    ASSERT_EQ(m_adapter.Open(), 1);
    m_engine.inputLevel = 7;
    const auto full = Packet(36);
    const auto shortFrame = Packet(16);
    m_adapter.SendRtpPacket(0, full.data(), 36);  // samples 7
    m_adapter.SendRtpPacket(0, shortFrame.data(), 16);
    // The 16-byte packet is a short frame and gets level 0 although the engine still gives 7. A
    // full frame of 36 bytes gets 1 even when the engine gives 0.
    EXPECT_EQ(m_owner.sent[1].level, 0);
    m_engine.inputLevel = 0;
    m_adapter.SendRtpPacket(0, full.data(), 36);  // samples 0, a full frame makes it 1
    EXPECT_EQ(m_owner.sent[2].level, 1);
    // Nine more packets make twelve, still without a report; the next is the thirteenth. The
    // packet of length -1 after it is refused and not passed on, so the owner still has 13.
    for (int i = 3; i < 12; ++i)
        m_adapter.SendRtpPacket(0, full.data(), 36);
    EXPECT_TRUE(m_owner.micLevels.empty());
    m_adapter.SendRtpPacket(0, full.data(), 36);
    EXPECT_EQ(m_owner.micLevels.size(), 1u);
    EXPECT_EQ(m_adapter.SendRtpPacket(0, full.data(), -1), 0);
    EXPECT_EQ(m_owner.sent.size(), 13u);
}

TEST_F(VoiceEngineAdapter, PlaysBackOnFourChannelsOnlyWhilePlayoutIsAllowed) {
    ASSERT_EQ(m_adapter.Open(), 1);
    const auto packet = Packet(36);
    EXPECT_EQ(m_adapter.StartPlayBack(packet.data(), 36, 4), 0);
    // The largest DWORD, which is what -1 converts to, is refused like 4; the valid indexes are 0
    // to 3.
    EXPECT_EQ(m_adapter.StartPlayBack(packet.data(), 36, 0xFFFFFFFF), 0);
    ASSERT_EQ(m_adapter.StartPlayBack(packet.data(), 36, 3), 1);
    EXPECT_TRUE(m_adapter.IsPlaying(3));
    EXPECT_EQ(m_engine.GetChannel(m_adapter.GetReceiveChannel(3)).received.size(), 1u);
    m_adapter.StopPlayBack(3);
    EXPECT_FALSE(m_engine.GetChannel(m_adapter.GetReceiveChannel(3)).playing);
    m_adapter.StopPlayOut();
    EXPECT_EQ(m_adapter.StartPlayBack(packet.data(), 36, 3), 0);
    m_adapter.StartPlayOut();
    m_engine.outputLevel = 6;
    for (int i = 0; i < 19; ++i)
        m_adapter.StartPlayBack(packet.data(), 36, 0);
    EXPECT_EQ(m_owner.speakerLevels, std::vector<LONG>{6});
}

TEST_F(VoiceEngineAdapter, RefusedPacketsOfChannelZeroAreCounted) {
    ASSERT_EQ(m_adapter.Open(), 1);
    EXPECT_EQ(m_adapter.StartPlayBack(nullptr, 36, 0), 0);
    const int channel = m_adapter.GetReceiveChannel(0);
    // Deletes the channel without telling the adapter, so the engine refuses the two packets that
    // follow. The null packet before them is turned away without being counted, which leaves 2.
    m_engine.GIPSVE_DeleteChannel(channel);
    const auto packet = Packet(36);
    m_adapter.StartPlayBack(packet.data(), 36, 0);
    m_adapter.StartPlayBack(packet.data(), 36, 0);
    EXPECT_EQ(m_adapter.GetUnplayableCount(), 2u);
}

}  // namespace
