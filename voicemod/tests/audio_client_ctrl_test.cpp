#include "audio_client_ctrl.h"

#include "gipsve/standin_engine.h"
#include "hex_bytes.h"
#include "module_services.h"
#include "registry_sandbox.h"
#include "session_party.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr char kServer[] = "10.1.2.3";
constexpr WORD kPort = 5000;
constexpr char kTicket[] = "SECRET-TICKET-4711";
constexpr char kRandom[] = "RANDOM-0815";
constexpr DWORD kMeetingKey = 987654321;

std::string BinFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

class HostSink : public IMMAudioClientSink {
public:
    void OnJoinResult(DWORD code, const void* value) override {
        joinCodes.push_back(code);
        // Keeps the pointer, not a copy, so info can be read just as long as its sender keeps the
        // structure; the join test reads it before calling Release.
        info = static_cast<const MMSessionInfo*>(value);
    }
    void OnSessionLeft(DWORD code) override { leftCodes.push_back(code); }
    void OnRosterChanged(const DWORD*, DWORD, DWORD) override {}
    void OnSpeakerChanged(DWORD, DWORD) override {}
    void OnMuteChanged(DWORD, BOOL, BOOL) override {}
    void Reserved5() override {}
    void OnSessionStatus(DWORD status) override { statuses.push_back(status); }
    void OnNetworkQuality(double) override {}
    void OnSpeakerReset(DWORD, DWORD) override {}
    void OnTalking(const DWORD*, DWORD) override {}
    std::vector<DWORD> joinCodes;
    std::vector<DWORD> leftCodes;
    std::vector<DWORD> statuses;
    const MMSessionInfo* info = nullptr;
};

std::vector<std::string> g_lines;
void Capture(const char* line) { g_lines.emplace_back(line); }

class AudioClientControl : public testing::Test {
protected:
    void SetUp() override {
        SetAudioEngineAdapterForTest(&m_engine);
        CVoipRecordingMap::SetDefaultNames(("voicemod test ring " + std::to_string(getpid())).c_str(),
                                           ("voicemod test event " + std::to_string(getpid())).c_str());
    }
    void TearDown() override {
        m_control.reset();
        SetAudioEngineAdapterForTest(nullptr);
        CVoipRecordingMap::SetDefaultNames(nullptr, nullptr);
    }
    // Builds the control on first use rather than in SetUp, which lets a test write registry
    // values that the construction is to pick up. Later calls return the same object until
    // TearDown.
    CMMAudioClientCtrl& Control() {
        if (!m_control)
            m_control = std::make_unique<CMMAudioClientCtrl>(&m_host);
        return *m_control;
    }
    LONG Init() {
        MMMediaSessionInfo media{3, 0, 44};
        MMHostUserInfo user{"Ada", 77, 5, 1, nullptr, &media};
        return Control().MMInitAudio(nullptr, nullptr, reinterpret_cast<const BYTE*>(kTicket), sizeof kTicket - 1,
                                     &user, 0, reinterpret_cast<const BYTE*>(kRandom), sizeof kRandom - 1,
                                     kMeetingKey, 2, 3);
    }
    LONG Start(const char* address = kServer) {
        return Control().MMStartAudio(address, static_cast<DWORD>(std::strlen(address)), kPort, FALSE);
    }

    RegistrySandbox m_registry;
    CGipsStandInEngine m_engine;
    HostSink m_host;
    std::unique_ptr<CMMAudioClientCtrl> m_control;
};

TEST_F(AudioClientControl, ReadsItsOptionsIntoRange) {
    WriteRegString(kGroupAudio, kValueMicNumber, "0");
    WriteRegString(kGroupAudio, kValueCodecMode, "5");
    WriteRegString(kGroupAudio, kValueJitter, "12");
    WriteRegString(kGroupAudio, kValueListenMode, "3");
    // Values out of range are replaced, not clamped: jitter 12 becomes 5 although 9 is accepted
    // below, and microphone number 0 becomes 7 although 6 is accepted.
    EXPECT_EQ(Control().GetSpeakNumber(), 7u);
    EXPECT_EQ(Control().GetCodecMode(), 1u);
    EXPECT_EQ(Control().GetJitter(), 5u);
    EXPECT_TRUE(Control().GetListenMode());
    WriteRegString(kGroupAudio, kValueMicNumber, "6");
    WriteRegString(kGroupAudio, kValueCodecMode, "2");
    WriteRegString(kGroupAudio, kValueJitter, "9");
    // The control holds the values it read when it was built, so the new strings take effect with
    // this call.
    Control().ReadOptions();
    EXPECT_EQ(Control().GetSpeakNumber(), 6u);
    EXPECT_EQ(Control().GetCodecMode(), 2u);
    EXPECT_EQ(Control().GetJitter(), 9u);
}

TEST_F(AudioClientControl, JoinsThroughTheSessionLibraryAndReportsToTheHost) {
    ASSERT_EQ(Init(), 0);
    EXPECT_TRUE(m_engine.ChannelCount() == 5u);
    ASSERT_EQ(Start(), 0);
    ASSERT_TRUE(Control().IsJoined());
    // The result has to arrive before MMStartAudio returns, since nothing is pumped or awaited
    // here, and it has to arrive once.
    EXPECT_EQ(m_host.joinCodes, std::vector<DWORD>{MM_SINK_JOINED});
    ASSERT_NE(m_host.info, nullptr);
    EXPECT_EQ(m_host.info->first, 1);
    EXPECT_EQ(m_host.info->second, 8);
    EXPECT_NE(m_host.info->sessionId, 0);
    // Joined, the client's ring is configured for the recorder.
    ASSERT_NE(Control().GetRecordingMap(), nullptr);
    EXPECT_EQ(Control().GetRecordingMap()->GetView()[kHdrVoipPresent], 1);

    SessionParty other(BinFolder().c_str());
    ASSERT_TRUE(other.Join(kServer, kPort));
    EXPECT_EQ(other.sessionId, m_host.info->sessionId);
    EXPECT_NE(other.userId, Control().GetLocalUserId());

    // A command from the other party arrives decoded.
    const auto option = Hex("A1 01 00 02 00 03 00 00 00 00");
    ASSERT_EQ(other.session->SendCommand(other.sessionId, 1, static_cast<DWORD>(option.size()), option.data(), 0),
              0);
    const CAudioControlMsg& received = Control().GetLastCommand();
    EXPECT_EQ(received.type, MMMSG_TYPE_AUDIO_OPTION_V2);
    ASSERT_TRUE(std::holds_alternative<AudioOptionChange>(received.body));
    EXPECT_EQ(std::get<AudioOptionChange>(received.body).options[0].value, 3);

    Control().OnSessionStatus(m_host.info->sessionId, 4);
    EXPECT_EQ(m_host.statuses, std::vector<DWORD>{4});

    EXPECT_EQ(Control().Release(0), 0);
    EXPECT_EQ(Control().GetSession(), nullptr);
    EXPECT_EQ(m_host.leftCodes, std::vector<DWORD>{MM_SINK_LEFT});
    EXPECT_EQ(Control().GetRecordingMap(), nullptr);
}

TEST_F(AudioClientControl, ReceivedVoiceIsSplitIntoTwoRtpPacketsAndPlayedOnTheSpeakersChannel) {
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Start(), 0);
    SessionParty other(BinFolder().c_str());
    ASSERT_TRUE(other.Join(kServer, kPort));
    Control().GetSession()->JoinChannel(Control().GetLocalUserId(), 9, 0);
    AudioUserEntry speaker;
    speaker.userId = other.userId;
    speaker.speaker = TRUE;
    // The roster entry is written by hand; without it the sender is unknown and its voice dropped,
    // as the last packet of this test shows.
    Control().Roster()[other.userId] = speaker;

    // Flags 03, header (seq 0x0010, time stamp 0x1000, sender), 24 + 24 payload bytes.
    std::vector<BYTE> packet = Hex("03 80 04 00 10 00 00 10 00");
    for (int i = 0; i < 4; ++i)
        packet.push_back(static_cast<BYTE>(other.userId >> (24 - 8 * i)));
    // Each payload byte holds its own index, so the place of the split can be read off the values:
    // the second packet must run from 24 to 47.
    for (int i = 0; i < 48; ++i)
        packet.push_back(static_cast<BYTE>(i));
    ASSERT_EQ(packet.size(), 61u);
    ASSERT_EQ(other.session->SendVoiceData(9, 4, 1, 1, 0, 61, packet.data(), 0, 0), 0);
    EXPECT_EQ(Control().GetReceivedPackets(), 1u);
    const auto played = m_engine.GetChannel(0).received;
    ASSERT_EQ(played.size(), 2u);
    // One sequence number becomes two by doubling: 0x10 gives 0x20 and 0x21. The second half keeps
    // the time stamp 0x1000 and the first is put 240 earlier, 0x1000 - 0xF0 = 0x0F10.
    EXPECT_EQ(std::vector<BYTE>(played[0].begin(), played[0].begin() + 8), Hex("80 04 00 20 00 00 0F 10"));
    EXPECT_EQ(std::vector<BYTE>(played[1].begin(), played[1].begin() + 8), Hex("80 04 00 21 00 00 10 00"));
    EXPECT_EQ(played[0].size(), 36u);
    EXPECT_EQ(played[1][12], 24);
    EXPECT_EQ(played[1][35], 47);

    // A packet shorter than its flags announce, and one from an unknown user, are dropped.
    ASSERT_EQ(other.session->SendVoiceData(9, 4, 1, 1, 0, 40, packet.data(), 0, 0), 0);
    ASSERT_EQ(other.session->SendVoiceData(9, 4, 1, 1, 0, 20, packet.data(), 0, 0), 0);
    Control().Roster().erase(other.userId);
    ASSERT_EQ(other.session->SendVoiceData(9, 4, 1, 1, 0, 61, packet.data(), 0, 0), 0);
    EXPECT_EQ(Control().GetDroppedPackets(), 3u);
    EXPECT_EQ(m_engine.GetChannel(0).received.size(), 2u);

    // After 41 ticks without voice the channel is stopped.
    EXPECT_TRUE(m_engine.GetChannel(0).playing);
    for (int tick = 0; tick < 41; ++tick)
        Control().ResetUnusedChannels();
    EXPECT_FALSE(m_engine.GetChannel(0).playing);
    EXPECT_FALSE(Control().GetPlaybackTable().Contains(other.userId));
}

TEST_F(AudioClientControl, AServerAddressLongerThanItsLengthByteIsRefused) {
    ASSERT_EQ(Init(), 0);
    // 256 is the first length that no longer fits into one byte, 255 the last that does. The
    // refusal shows in the return value and not at the sink, and the same control can still be
    // started afterwards.
    const std::string address(256, 'a');
    EXPECT_EQ(Start(address.c_str()), -1);
    EXPECT_FALSE(Control().IsJoined());
    EXPECT_TRUE(m_host.joinCodes.empty());
    const std::string longest(255, 'a');
    EXPECT_EQ(Start(longest.c_str()), 0);
    EXPECT_TRUE(Control().IsJoined());
}

TEST_F(AudioClientControl, ABreakoutSessionNeedsTheMediaSessionInformation) {
    // The last member, the media session pointer, is null. MMInitAudio and an ordinary start
    // accept that, as the recorder test shows, but a start with TRUE as its last argument does
    // not.
    MMHostUserInfo user{"Bo", 1, 0, 0, nullptr, nullptr};
    ASSERT_EQ(Control().MMInitAudio(nullptr, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(Control().MMStartAudio(kServer, sizeof kServer - 1, kPort, TRUE), -1);
    EXPECT_FALSE(Control().IsJoined());
}

TEST_F(AudioClientControl, TracesNeverCarryTheTicketTheRandomNumberOrTheMeetingKey) {
    g_lines.clear();
    SetTraceDebugOutput(Capture);
    SetTraceLevel(20);
    Init();
    Start();
    Control().Release(0);
    // Output and level are put back before the checks, since a failing ASSERT_FALSE leaves the
    // test at once and would leave Capture installed for later tests.
    SetTraceLevel(-1);
    SetTraceDebugOutput(nullptr);
    ASSERT_FALSE(g_lines.empty());
    bool sawTicketLine = false;
    for (const std::string& line : g_lines) {
        EXPECT_EQ(line.find(kTicket), std::string::npos) << line;
        EXPECT_EQ(line.find(kRandom), std::string::npos) << line;
        EXPECT_EQ(line.find(std::to_string(kMeetingKey)), std::string::npos) << line;
        // Without this the test would also pass if the ticket were not traced at all; the masked
        // line proves that the place was reached.
        sawTicketLine |= line.find("session ticket: ***") != std::string::npos;
    }
    EXPECT_TRUE(sawTicketLine);
}

TEST(VoicePacket, SplitsEveryFlagCombinationAndRefusesShortPackets) {
    struct Case {
        BYTE flags;
        DWORD length;
        bool ok;
        DWORD first;
        DWORD second;
    };
    // Bit 1 gives the first packet 24 payload bytes instead of 4, bit 0 does so for the second.
    // The length is 1 flag byte, 12 header bytes and both payloads: 0x02 needs 1 + 12 + 24 + 4 =
    // 41 and yields 36 and 16. The refused cases are one byte short of that sum.
    const Case cases[] = {{0x03, 61, true, 36, 36}, {0x02, 41, true, 36, 16}, {0x01, 41, true, 16, 36},
                          {0x00, 21, true, 16, 16}, {0x03, 60, false, 0, 0},  {0x02, 40, false, 0, 0},
                          {0x00, 20, false, 0, 0}};
    for (const Case& c : cases) {
        std::vector<BYTE> packet(c.length, 0);
        packet[0] = c.flags;
        SplitVoice voice;
        EXPECT_EQ(SplitVoicePacket(packet.data(), c.length, voice), c.ok) << int(c.flags) << "/" << c.length;
        if (c.ok) {
            EXPECT_EQ(voice.firstLength, c.first);
            EXPECT_EQ(voice.secondLength, c.second);
        }
    }
    SplitVoice voice;
    EXPECT_FALSE(SplitVoicePacket(nullptr, 61, voice));
}

}  // namespace

namespace {

HWND MakeHostWindow() {
    // A class name can be registered once per process, so the flag lets several tests make host
    // windows.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &DefWindowProcA;
        windowClass.lpszClassName = "VoicemodTestHost";
        RegisterClassA(&windowClass);
        registered = true;
    }
    return CreateWindowExA(0, "VoicemodTestHost", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400,
                           nullptr, nullptr, nullptr, nullptr);
}

TEST_F(AudioClientControl, TakesOverTheVolumeWindowAndOnlyHidesItWhileInitialised) {
    HWND host = MakeHostWindow();
    ASSERT_NE(host, nullptr);
    MMHostUserInfo user{"Ada", 1, 0, 0, nullptr, nullptr};
    ASSERT_EQ(Control().MMInitAudio(host, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0), 0);
    HWND own = Control().GetOwnWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetParent(own), host);
    EXPECT_EQ(GetWindowLongA(host, GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
    EXPECT_EQ(GetPropA(host, "OrvNotMinimizedAfterSharing"), reinterpret_cast<HANDLE>(1));
    char title[32] = {};
    GetWindowTextA(host, title, sizeof title);
    EXPECT_STREQ(title, "Volume");
    RECT frame{};
    GetWindowRect(host, &frame);
    EXPECT_EQ(frame.left, 10);
    EXPECT_EQ(frame.right - frame.left, 280);
    EXPECT_EQ(frame.bottom - frame.top, 220);
    RECT hostClient{};
    RECT ownClient{};
    GetClientRect(host, &hostClient);
    GetClientRect(own, &ownClient);
    EXPECT_EQ(ownClient.right, hostClient.right);

    EXPECT_EQ(Control().MMShowVolumePanel(0), 0);
    EXPECT_FALSE(IsWindowVisible(host));
    Control().MMShowVolumePanel(1);
    EXPECT_TRUE(IsWindowVisible(host));
    // The default window procedure would destroy the window on this command, so the control has to
    // catch it and hide the host instead.
    SendMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_TRUE(IsWindow(host));
    EXPECT_FALSE(IsWindowVisible(host));

    // From here on a close goes through. The control's own window is a child of the host and is
    // destroyed with it, so its handle must be dropped too.
    Control().MMDestroyPanelWhenEndConf();
    SendMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(Control().GetOwnWindow(), nullptr);
}

TEST_F(AudioClientControl, WithoutAVolumeWindowThereIsNoWindowToShow) {
    MMHostUserInfo user{"Ada", 1, 0, 0, nullptr, nullptr};
    ASSERT_EQ(Control().MMInitAudio(nullptr, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0), 0);
    EXPECT_EQ(Control().GetOwnWindow(), nullptr);
    EXPECT_EQ(Control().MMShowVolumePanel(1), 0);
}

}  // namespace

namespace {

// Runs the thread's messages until the condition holds or a few seconds pass.
template <class F>
bool PumpUntil(F&& condition) {
    // 400 rounds with 10 ms of sleep wait at least four seconds. The queue is emptied before each
    // check, because timer messages are handled just when this thread dispatches them.
    for (int i = 0; i < 400; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        if (condition())
            return true;
        Sleep(10);
    }
    return false;
}

DWORD RingU32(const BYTE* view, DWORD offset) {
    DWORD value;
    std::memcpy(&value, view + offset, sizeof value);
    return value;
}

TEST_F(AudioClientControl, FeedsTheRecordersRingWhileTheRecorderRuns) {
    HWND host = MakeHostWindow();
    ASSERT_NE(host, nullptr);
    MMHostUserInfo user{"Ada", 1, 0, 0, nullptr, nullptr};
    ASSERT_EQ(Control().MMInitAudio(host, nullptr, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0), 0);
    ASSERT_EQ(Start(), 0);
    EXPECT_TRUE(Control().IsCommandTimerRunning());
    ASSERT_NE(Control().GetRecordingMap(), nullptr);
    BYTE* view = Control().GetRecordingMap()->GetView();
    EXPECT_FALSE(m_engine.GetChannel(4).sending);

    // The recorder starts: within a few ticks voice goes to it and silence fills ring 0.
    DWORD one = 1;
    // The test acts as the recorder by writing into the shared header. Both words are set to start
    // it, while clearing the running word alone stops it below.
    std::memcpy(view + kHdrRecorderAccepting, &one, 4);
    std::memcpy(view + kHdrRecorderRunning, &one, 4);
    ASSERT_TRUE(PumpUntil([&] { return Control().IsVoiceToRecorder() == TRUE; }));
    EXPECT_EQ(RingU32(view, kHdrVoipActive), 1u);
    EXPECT_TRUE(m_engine.GetChannel(4).sending);
    // Waits for slot 1, so that slot 0 is finished when its contents are checked.
    ASSERT_TRUE(PumpUntil([&] { return view[SlotOffset(0, 1) + kSlotFlag] == 1; }));
    EXPECT_EQ(RingU32(view + SlotOffset(0, 0), kSlotData), kSilenceMarker);
    EXPECT_EQ(view[SlotOffset(0, 0) + kSlotLength], 4);

    // Voice the engine sends goes to the ring instead of silence.
    std::vector<BYTE> rtp(36, 0x55);
    rtp[0] = 0x80;
    m_engine.inputLevel = 9;
    ASSERT_EQ(m_engine.Capture(4, rtp.data(), 36), 0);

    // The recorder stops: feeding and sending stop.
    DWORD zero = 0;
    std::memcpy(view + kHdrRecorderRunning, &zero, 4);
    ASSERT_TRUE(PumpUntil([&] { return Control().IsVoiceToRecorder() == FALSE; }));
    EXPECT_FALSE(m_engine.GetChannel(4).sending);
    bool sawVoice = false;
    // How many silence slots came before the voice depends on timing, so the slot is found by its
    // length: 24 for voice, the 36 captured bytes without their 12-byte header, against 4 for
    // silence. Engine level 9 is expected there as 16384.
    for (DWORD slot = 0; slot < kRingSlots; ++slot) {
        const BYTE* at = view + SlotOffset(0, slot);
        if (at[kSlotFlag] == 1 && at[kSlotLength] == 24) {
            sawVoice = RingU32(at, kSlotLevel) == 16384 && at[kSlotData] == 0x55;
            break;
        }
    }
    EXPECT_TRUE(sawVoice);
    Control().Release(0);
    EXPECT_FALSE(Control().IsCommandTimerRunning());
    DestroyWindow(host);
}

}  // namespace
