/*
 * Runs a real audio control against an in-process session library and checks what leaves it: host
 * calls, window messages, commands, voice packets and engine frames. Most tests follow one path:
 * Join brings a recording party and then the control into the same server and port, scripts
 * exported by the library change the roster and channels, and the party sends speaker lists or
 * mutes. The control's reactions are then read from the party's recorded commands and voice, from
 * the host sink, and from the pumped window messages. These records grow throughout a test, so a
 * test drains the notes or remembers a starting index before the action it examines.
 */
#include "audio_client_ctrl.h"

#include "gipsve/standin_engine.h"
#include "module_services.h"
#include "registry_sandbox.h"
#include "session_party.h"
#include "tapi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

namespace {

// This must stay an array. Join passes sizeof kMeetServer - 1 as the name's length, here 8
// characters without the closing zero; a pointer would give the size of a pointer instead.
constexpr char kMeetServer[] = "10.9.8.7";
constexpr WORD kMeetPort = 6000;
constexpr DWORD kLocalNode = 77;
constexpr DWORD kSpeakerChannelId = 9;
constexpr DWORD kListenerChannelId = 10;

// Resolves the running program through its /proc link, so the libraries beside it are found
// whatever the working directory is.
std::string MeetBinFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path().string(); }

using Call = std::tuple<int, DWORD, DWORD, DWORD>;

// Every host-sink call as (slot, values).
class MeetHostSink : public IMMAudioClientSink {
public:
    // The first number of a Call is the position of the method in the interface, 0 to 9, and
    // unused values are recorded as 0. Tests compare whole tuples, so changing which argument goes
    // where changes what they expect.
    void OnJoinResult(DWORD code, const void*) override { calls.emplace_back(0, code, 0, 0); }
    void OnSessionLeft(DWORD code) override { calls.emplace_back(1, code, 0, 0); }
    void OnRosterChanged(const DWORD* nodes, DWORD count, DWORD code) override {
        // An empty roster change is recorded with node 0, because there is no first element to
        // read then.
        calls.emplace_back(2, count ? nodes[0] : 0, count, code);
    }
    void OnSpeakerChanged(DWORD node, DWORD code) override { calls.emplace_back(3, node, code, 0); }
    void OnMuteChanged(DWORD node, BOOL mute, BOOL bySelf) override { calls.emplace_back(4, node, mute, bySelf); }
    // Records nothing, so slot 5 does not occur among the calls.
    void Reserved5() override {}
    void OnSessionStatus(DWORD status) override { calls.emplace_back(6, status, 0, 0); }
    // The quality value is not kept; the tuple shows just that the call came.
    void OnNetworkQuality(double) override { calls.emplace_back(7, 0, 0, 0); }
    void OnSpeakerReset(DWORD node, DWORD value) override { calls.emplace_back(8, node, value, 0); }
    // Reads the first node without looking at a count, so it relies on being called with at least
    // one node.
    void OnTalking(const DWORD* nodes, DWORD) override { calls.emplace_back(9, nodes[0], 0, 0); }
    std::vector<Call> calls;
};

// A global because the window procedure is a plain function without access to the fixture. It
// fills while messages are dispatched, not when they are posted, and it outlives a single test,
// which is why SetUp empties it.
std::vector<std::pair<WORD, LPARAM>> g_meetNotes;
LRESULT CALLBACK MeetNotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The notification code is the low word of wParam and the value is lParam. A message is still
    // handed on to the default procedure after being noted.
    if (message == WM_COMMAND)
        g_meetNotes.emplace_back(static_cast<WORD>(wParam), lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeMeetNotifyWindow() {
    // A window class name can be registered once per process, while each test makes its own
    // window, so the registration is remembered across calls.
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &MeetNotifyProc;
        windowClass.lpszClassName = "VoicemodMeetNotify";
        RegisterClassA(&windowClass);
        registered = true;
    }
    return CreateWindowExA(0, "VoicemodMeetNotify", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

// The control's messages of one type, decoded.
std::vector<CAudioControlMsg> MessagesOfType(const SessionParty& party, BYTE type, size_t from = 0) {
    // Callers pass the size of party.commands taken before an action as the starting index, so
    // what was sent earlier in the test is left out.
    std::vector<CAudioControlMsg> found;
    for (size_t i = from; i < party.commands.size(); ++i) {
        const auto& bytes = party.commands[i];
        // The first byte of a command is its type. The check for an empty command comes first
        // because there would be no byte to read.
        if (!bytes.empty() && bytes[0] == type)
            found.push_back(DecodeAudioMsg(bytes.data(), static_cast<DWORD>(bytes.size())));
    }
    return found;
}

std::vector<BYTE> EncodeForTest(const CAudioControlMsg& msg) {
    // EncodeAudioMsg may return null; the result is then an empty vector, which PartySends treats
    // as a failure. A block can be a chain of pieces, so the length is that of the whole chain and
    // Read flattens it.
    std::unique_ptr<CCmMessageBlock> block = EncodeAudioMsg(msg);
    std::vector<BYTE> bytes(block ? block->GetChainedLength() : 0);
    if (block)
        block->Read(bytes.data(), static_cast<DWORD>(bytes.size()));
    return bytes;
}

// Builds an RTP frame with a 12-byte header followed by payload bytes equal to fill. The length
// must be at least 12, since the header is written without a check. 0x80 means version 2 with no
// contributing sources, and 4 is the payload type of G.723.
std::vector<BYTE> RtpFrame(DWORD length, WORD sequence, DWORD timeStamp, BYTE fill) {
    std::vector<BYTE> frame(length, fill);
    frame[0] = 0x80;
    frame[1] = 4;
    // Header numbers are big-endian: sequence 0x0010 becomes 00 10, and in the loop below time
    // stamp 0x1000 becomes 00 00 10 00.
    frame[2] = static_cast<BYTE>(sequence >> 8);
    frame[3] = static_cast<BYTE>(sequence);
    for (int i = 0; i < 4; ++i)
        frame[4 + i] = static_cast<BYTE>(timeStamp >> (24 - 8 * i));
    // The source id gets a value no test uses as a user id, so a check for the sender's id in this
    // place fails if the frame's own source id was carried over.
    std::fill(frame.begin() + 8, frame.begin() + 12, 0xEE);
    return frame;
}

// The bytes are widened to DWORD before shifting; otherwise a first byte of 0x80 or more would be
// shifted into the sign bit of an int.
DWORD MeetBig32(const BYTE* p) { return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | p[3]; }

// The modem lines the TAPI stand-in beside this program shows.
void ScriptModemLines(const std::vector<PdTapiLine>& lines) {
    // The handle is loaded on the first call and kept for the process, so the scripted lines stay
    // in one loaded copy of the library. The function returns void because the ASSERT macros need
    // that.
    static HMODULE tapi = LoadLibraryA((MeetBinFolder() + "/TAPI32.DLL").c_str());
    auto script = tapi ? reinterpret_cast<PdTapiSetLinesFn>(
                             reinterpret_cast<void (*)()>(GetProcAddress(tapi, "PdTapiSetLines")))
                       : nullptr;
    ASSERT_NE(script, nullptr);
    script(lines.data(), static_cast<DWORD>(lines.size()));
}

// The data bandwidth the conference engine holds for a conference.
LONG ArmBandwidth(DWORD conference) {
    // Gives -1 when the library or its export is missing, so a comparison with an expected
    // bandwidth such as 8 fails instead of calling through null.
    static HMODULE arm = LoadLibraryA((MeetBinFolder() + "/MBCARMCL.DLL").c_str());
    auto read = arm ? reinterpret_cast<MBArmDataBandwidthFn>(
                          reinterpret_cast<void (*)()>(GetProcAddress(arm, "MBArmDataBandwidth")))
                    : nullptr;
    return read ? read(conference) : -1;
}

// Holds one meeting: the party, the control under test and, for voice, a second control. Both
// controls use the same m_engine, so its channel counters cover playback for either of them.
// Controls are made on demand, which lets a test set the environment, modem lines or options
// before anything joins.
class AudioMeeting : public testing::Test {
protected:
    void SetUp() override {
        // Set before any control exists, and taken back in TearDown after the controls are gone,
        // so no control outlives the engine it was given.
        SetAudioEngineAdapterForTest(&m_engine);
        // The process id in the ring and event names keeps test programs running at the same time
        // from opening each other's recording map.
        CVoipRecordingMap::SetDefaultNames(("voicemod meet ring " + std::to_string(getpid())).c_str(),
                                           ("voicemod meet event " + std::to_string(getpid())).c_str());
        m_notify = MakeMeetNotifyWindow();
        g_meetNotes.clear();
        // The prober's first tick is static state that would otherwise carry over from the test
        // before.
        Prober::ResetFirstTickForTest();
        m_library = LoadLibraryA((MeetBinFolder() + "/mmlink.dll").c_str());
        ASSERT_NE(m_library, nullptr);
        // The scripts come from the same library the control joins through, so a scripted roster
        // or channel change reaches the session it has joined. The cast through void (*)() avoids
        // a compiler warning about converting between unlike function types.
        m_rosterScript = reinterpret_cast<MMStandInRosterChangedFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_library, "MMStandInRosterChanged")));
        m_channelScript = reinterpret_cast<MMStandInChannelChangedFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_library, "MMStandInChannelChanged")));
        m_memberState = reinterpret_cast<MMStandInMemberStateFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_library, "MMStandInMemberState")));
        ASSERT_TRUE(m_rosterScript && m_channelScript && m_memberState);
    }
    void TearDown() override {
        // The order matters: the controls go before the party, and all three before the engine
        // adapter is withdrawn and the library is freed. Left to the member destructors, they
        // would be destroyed after FreeLibrary, when the code they call may be gone.
        m_second.reset();
        m_control.reset();
        m_party.reset();
        unsetenv("PD_INTERNET_CONNECTION");
        // The modem lines live in a library that stays loaded, so an empty script keeps them from
        // reaching the next test.
        ScriptModemLines({});
        SetAudioEngineAdapterForTest(nullptr);
        CVoipRecordingMap::SetDefaultNames(nullptr, nullptr);
        DestroyWindow(m_notify);
        FreeLibrary(m_library);
    }
    CMMAudioClientCtrl& Control() {
        // Makes a control when there is none, so resetting m_control and calling this again gives
        // a fresh one with no memory of an earlier join.
        if (!m_control)
            m_control = std::make_unique<CMMAudioClientCtrl>(&m_host);
        return *m_control;
    }
    // Joins as presenter or attendee; the other party joins first, to see everything.
    void Join(CMMAudioClientCtrl& control, BOOL presenter, DWORD node = kLocalNode, const BYTE* key = nullptr,
              DWORD keyLength = 0) {
        // A party that is already there is kept, so a second control enters the same meeting.
        // Loops that need a new meeting reset m_party along with the control.
        if (!m_party) {
            m_party = std::make_unique<SessionParty>(MeetBinFolder().c_str());
            ASSERT_TRUE(m_party->Join(kMeetServer, kMeetPort));
        }
        MMHostUserInfo user{"Ada", node, 0, static_cast<DWORD>(presenter), nullptr, nullptr};
        // Just the main control gets the notification window. A second control runs without one,
        // so its messages cannot mix into what Notes returns.
        HWND notify = &control == m_control.get() ? m_notify : nullptr;
        // With a key the extended start is used, which turns on sealing of voice; both controls
        // must then be given the same key.
        if (key)
            control.MMInitAudioEx(nullptr, notify, nullptr, 0, &user, 0, 0, 0, 0, 1, key, keyLength);
        else
            control.MMInitAudio(nullptr, notify, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0);
        ASSERT_EQ(control.MMStartAudio(kMeetServer, sizeof kMeetServer - 1, kMeetPort, FALSE), 0);
        ASSERT_TRUE(control.IsJoined());
        // Taken from the main control even when the second one is joining, so m_local keeps
        // meaning the first control's user id.
        m_local = Control().GetLocalUserId();
    }
    void AddUsers(std::vector<CMmRosterInfo> users, DWORD kind = 1) {
        // Kind 1 adds the users and kind 2 removes them, so despite its name AddUsers(..., 2) is
        // how a test makes users leave.
        ASSERT_EQ(m_rosterScript(kMeetServer, kMeetPort, kind, users.data(), static_cast<DWORD>(users.size())), 0);
    }
    static CMmRosterInfo User(DWORD userId, DWORD nodeId, DWORD flags = 0) {
        // The user id comes first in this helper's arguments, but the constructor takes the node
        // id and the user id has to be set afterwards.
        CMmRosterInfo info(nodeId, 0, 0, "user" + std::to_string(userId), flags);
        info.SetUserId(userId);
        return info;
    }
    void Channels(DWORD kind = 1, const char* speakerName = "AUDIO_SPEAKER") {
        std::vector<CMmChannelInfo> channels{CMmChannelInfo(1, kSpeakerChannelId, 0, speakerName, 0),
                                             CMmChannelInfo(1, kListenerChannelId, 0, "AUDIO_LISTENER", 0)};
        // The count is fixed at 2 and must match the vector above. Changing speakerName lets a
        // test offer a channel that should not be recognised.
        ASSERT_EQ(m_channelScript(kMeetServer, kMeetPort, kind, channels.data(), 2), 0);
    }
    // The other party sends a speaker list to everybody.
    void PartySends(const CAudioControlMsg& msg) {
        // Goes through the session like a real participant's command, so the control decodes it
        // from bytes. The party's own messages do not show up among the commands it records.
        const std::vector<BYTE> bytes = EncodeForTest(msg);
        ASSERT_FALSE(bytes.empty());
        ASSERT_EQ(m_party->session->SendCommand(m_party->sessionId, 1, static_cast<DWORD>(bytes.size()), bytes.data(),
                                                0),
                  0);
    }
    void PartySpeakers(std::vector<AudioSpeakerEntry> entries) {
        CAudioControlMsg msg;
        msg.type = MMMSG_TYPE_AUDIO_SPEAKER;
        // An entry reads user id, channel slot, state (1 grants the floor, 0 takes it back) and a
        // last field that is 1 where a presenter holds the floor. The slot in a grant sent here
        // does not decide the receiver's slot: thirty users granted with slot 1 still end up on
        // different ones.
        msg.body = AudioSpeakerList{std::move(entries), 0};
        PartySends(msg);
    }
    std::vector<std::pair<WORD, LPARAM>> Notes() {
        MSG msg;
        // Notifications wait in the thread's message queue until they are dispatched here. Nothing
        // has to be waited for, because the actions in these tests happen on the calling thread.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        // Returning and emptying together means that a call yields just what came since the
        // previous one; a call whose result is ignored serves as a drain.
        auto notes = g_meetNotes;
        g_meetNotes.clear();
        return notes;
    }
    static bool Has(const std::vector<std::pair<WORD, LPARAM>>& notes, WORD code, LPARAM value) {
        return std::find(notes.begin(), notes.end(), std::make_pair(code, value)) != notes.end();
    }
    static size_t CountCode(const std::vector<std::pair<WORD, LPARAM>>& notes, WORD code) {
        return static_cast<size_t>(
            std::count_if(notes.begin(), notes.end(), [&](const auto& note) { return note.first == code; }));
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    RegistrySandbox m_registry;
    CGipsStandInEngine m_engine;
    MeetHostSink m_host;
    HWND m_notify = nullptr;
    HMODULE m_library = nullptr;
    MMStandInRosterChangedFn m_rosterScript = nullptr;
    MMStandInChannelChangedFn m_channelScript = nullptr;
    MMStandInMemberStateFn m_memberState = nullptr;
    std::unique_ptr<SessionParty> m_party;
    std::unique_ptr<CMMAudioClientCtrl> m_control;
    std::unique_ptr<CMMAudioClientCtrl> m_second;
    // A user id handed out by the session, not to be confused with kLocalNode, which is the node
    // id used in notes and host calls.
    DWORD m_local = 0;
};

// ---- Session events ----

TEST_F(AudioMeeting, JoinResultsReachTheHostAndTheNotificationWindow) {
    struct Case {
        const char* what;
        bool joinedBefore;
        DWORD result;
        std::vector<Call> calls;
        std::vector<std::pair<WORD, LPARAM>> notes;
    };
    // The note's code says which join it was, 31016 for a first and 31017 for a later one, and its
    // value says how it went: 2 while the library retries, 1 for failure. The host hears 18 in
    // either case, and a pending join tells nobody.
    const Case cases[] = {
        {"retrying first join", false, MM_ERROR_SESSION_RETRY, {{0, 18, 0, 0}}, {{31016, 2}}},
        {"retrying rejoin", true, MM_ERROR_SESSION_RETRY, {{0, 18, 0, 0}}, {{31017, 2}}},
        {"failed first join", false, 7, {{0, 18, 0, 0}}, {{31016, 1}}},
        {"failed rejoin", true, 7, {{0, 18, 0, 0}}, {{31017, 1}}},
        {"pending", true, MM_ERROR_SESSION_USER_JOIN_PENDING, {}, {}},
    };
    for (const Case& c : cases) {
        // Whether a join counts as a rejoin is remembered by the control, so each case needs a new
        // one.
        m_control.reset();
        m_host.calls.clear();
        MMHostUserInfo user{"Ada", kLocalNode, 0, 0, nullptr, nullptr};
        Control().MMInitAudio(nullptr, m_notify, nullptr, 0, &user, 0, nullptr, 0, 0, 0, 0);
        // Port 0: the library refuses at once, and nothing was joined yet.
        Control().MMStartAudio(kMeetServer, sizeof kMeetServer - 1, 0, FALSE);
        // A successful result delivered by hand is enough to make the next one count as a rejoin,
        // without a real session behind it.
        if (c.joinedBefore)
            Control().OnJoinResult(0, 0, 0x2002, 555);
        // Drops what starting and the first join produced, so the exact comparisons below see just
        // the result under test.
        Notes();
        m_host.calls.clear();
        Control().OnJoinResult(c.result, 4711, 0, 0);
        EXPECT_EQ(m_host.calls, c.calls) << c.what;
        EXPECT_EQ(Notes(), c.notes) << c.what;
        // This holds for the rejoin cases too, pending included, although the control was joined a
        // moment before.
        EXPECT_FALSE(Control().IsJoined()) << c.what;
        // The last error is the second argument, 4711, not the result code in the first.
        EXPECT_EQ(Control().MMGetLastError(), 4711) << c.what;
    }
}

TEST_F(AudioMeeting, ASuccessfulJoinReportsTheRecordAndTheLocalNodeAndARejoinSaysSo) {
    Join(Control(), FALSE);
    auto notes = Notes();
    EXPECT_TRUE(Has(notes, 31016, 0));
    EXPECT_TRUE(Has(notes, 31005, kLocalNode));
    EXPECT_EQ(CountCode(notes, 31017), 0u);
    // Guards the indexing below. The join result must come first, as code 17, followed by a roster
    // change with code 49 that names the local node alone.
    ASSERT_GE(m_host.calls.size(), 2u);
    EXPECT_EQ(m_host.calls[0], Call(0, 17, 0, 0));
    EXPECT_EQ(m_host.calls[1], Call(2, kLocalNode, 1, 49));
    ASSERT_NE(Control().GetSessionInfo(), nullptr);
    // The session info is compared with the low 16 bits of the party's session id.
    EXPECT_EQ(Control().GetSessionInfo()->sessionId, static_cast<WORD>(m_party->sessionId));

    // The leave is delivered straight to the control; the library's session stays open, so the
    // party's session id can be used again for the rejoin.
    Control().OnLeaveResult(0, 0, 0);
    EXPECT_FALSE(Control().IsJoined());
    notes = Notes();
    EXPECT_TRUE(Has(notes, 31004, kLocalNode));
    // A different user id, 1000 higher, as a server may hand out on a new join. What makes it a
    // rejoin is the control's memory, not the id.
    Control().OnJoinResult(0, 0, m_party->sessionId, m_local + 1000);
    notes = Notes();
    EXPECT_TRUE(Has(notes, 31017, 0));
    EXPECT_EQ(CountCode(notes, 31016), 0u);
    // A session id of 0 is refused.
    Control().OnLeaveResult(0, 0, 0);
    Control().OnJoinResult(0, 0, 0, 5);
    EXPECT_FALSE(Control().IsJoined());
}

TEST_F(AudioMeeting, LeaveResultsTellTheHostAndListTheUsersThatAreGone) {
    struct Case {
        const char* what;
        DWORD result;
        std::vector<Call> calls;
        std::vector<std::pair<WORD, LPARAM>> notes;
    };
    // In each case 31002 names node 5, whose user held the floor, and 31004 lists the nodes that
    // are gone. The local node is added last and just for a clean leave, while a retry adds
    // (31017, 2) instead. Any other failure leaves the host uninformed.
    const Case cases[] = {
        {"left", 0, {{1, 21, 0, 0}}, {{31002, 5}, {31004, 5}, {31004, 6}, {31004, kLocalNode}}},
        {"lost, library retries", MM_ERROR_SESSION_RETRY, {{1, 22, 0, 0}},
         {{31002, 5}, {31004, 5}, {31004, 6}, {31017, 2}}},
        {"failed", 9, {}, {{31002, 5}, {31004, 5}, {31004, 6}}},
    };
    for (const Case& c : cases) {
        // A fresh meeting per case, with the control released before the party it met.
        m_control.reset();
        m_party.reset();
        Join(Control(), FALSE);
        AddUsers({User(251, 5), User(252, 6)});
        PartySpeakers({{251, 1, 1, 0}});
        Notes();
        m_host.calls.clear();
        Control().OnLeaveResult(c.result, 33, 0);
        EXPECT_FALSE(Control().IsJoined()) << c.what;
        EXPECT_EQ(m_host.calls, c.calls) << c.what;
        EXPECT_EQ(Notes(), c.notes) << c.what;
        // A clean leave empties the roster. After a retry or a failure the old entries stay, even
        // though their nodes have been reported as gone.
        EXPECT_EQ(Control().Roster().empty(), c.result == 0) << c.what;
    }
}

TEST_F(AudioMeeting, APresenterWhoSpokeGetsTheFloorBackOnRejoiningUnderANewId) {
    Join(Control(), TRUE);
    PartySpeakers({{m_local, 1, 1, 1}});
    ASSERT_TRUE(Control().IsLocalSpeaker());
    // Kept because the floor taken under this id must be handed back in its name after the control
    // has a new one.
    const DWORD oldId = m_local;
    Control().OnLeaveResult(0, 0, 0);
    Notes();
    m_host.calls.clear();
    const size_t from = m_party->commands.size();
    Control().OnJoinResult(0, 0, m_party->sessionId, oldId + 50);
    const auto notes = Notes();
    EXPECT_TRUE(Has(notes, 31017, 0));
    EXPECT_TRUE(Has(notes, 31020, kLocalNode));
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), Call(3, kLocalNode, 52, 0)), m_host.calls.end());
    EXPECT_NE(std::find(m_host.calls.begin(), m_host.calls.end(), Call(8, kLocalNode, 0, 0)), m_host.calls.end());
    const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from);
    // Two separate messages in this order: state 0 for the old id, then a grant for the new one
    // marked as presenter. Other participants would otherwise still count the old id as a speaker.
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(std::get<AudioSpeakerList>(lists[0].body).entries,
              (std::vector<AudioSpeakerEntry>{{oldId, 0, 0, 0}}));
    EXPECT_EQ(std::get<AudioSpeakerList>(lists[1].body).entries,
              (std::vector<AudioSpeakerEntry>{{oldId + 50, 0, 0x01, 1}}));
    // The presenter's options go out once per session: not again on this rejoin.
    EXPECT_TRUE(MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_OPTION_V2, from).empty());
}

TEST_F(AudioMeeting, RosterAddsSkipTheLocalUserAndNodeAndTwoIdsOfOneNodeStay) {
    Join(Control(), FALSE);
    Notes();
    // The entry for m_local claims node 5 and the one for 900 claims the local node; both must be
    // ignored. With the local user plus 201, 202 and 203 the roster holds 1 + 3 = 4 entries.
    AddUsers({User(m_local, 5), User(900, kLocalNode), User(201, 5), User(202, 5), User(203, 6)});
    EXPECT_EQ(Control().Roster().size(), 4u);
    EXPECT_EQ(Control().Roster().count(900), 0u);
    EXPECT_EQ(Control().Roster().at(m_local).nodeId, kLocalNode);
    auto notes = Notes();
    EXPECT_TRUE(Has(notes, 31005, 5));
    EXPECT_TRUE(Has(notes, 31005, 6));

    // One of two user ids of node 5 leaves: the node stays.
    AddUsers({User(201, 5)}, 2);
    notes = Notes();
    EXPECT_FALSE(Has(notes, 31004, 5));
    // The host still hears of the departure, with code 50, although node 5 keeps its other user
    // and no 31004 is posted for it.
    EXPECT_EQ(m_host.calls.back(), Call(2, 5, 1, 50));
    AddUsers({User(202, 5), User(203, 6)}, 2);
    notes = Notes();
    EXPECT_TRUE(Has(notes, 31004, 5));
    EXPECT_TRUE(Has(notes, 31004, 6));
    EXPECT_EQ(Control().Roster().size(), 1u);
}

TEST_F(AudioMeeting, OnlyChannelsNamedExactlyBecomeCurrentAndAreJoined) {
    Join(Control(), FALSE);
    // One letter too many: a comparison by prefix would accept this name.
    Channels(1, "AUDIO_SPEAKERX");
    EXPECT_EQ(Control().CurrentSpeakerChannel(), nullptr);
    ASSERT_NE(Control().CurrentListenerChannel(), nullptr);
    // An attendee joins the listener channel only.
    EXPECT_EQ(m_memberState(Control().GetSession(), kListenerChannelId, nullptr), 1);
    EXPECT_EQ(m_memberState(Control().GetSession(), kSpeakerChannelId, nullptr), 0);
    Channels();
    ASSERT_NE(Control().CurrentSpeakerChannel(), nullptr);
    // The second script makes the speaker channel current, yet the attendee does not become a
    // member of it; knowing a channel and joining it are separate steps.
    EXPECT_EQ(static_cast<DWORD>(Control().CurrentSpeakerChannel()->GetChannalId()), kSpeakerChannelId);
    EXPECT_EQ(m_memberState(Control().GetSession(), kSpeakerChannelId, nullptr), 0);
}

TEST_F(AudioMeeting, StatusQualityAndCommandTypesReachTheirHandlers) {
    Join(Control(), TRUE);
    Notes();
    Control().OnNetworkQuality(0, 1, 1, 2);
    Control().OnSessionStatus(1, 3);
    auto notes = Notes();
    EXPECT_TRUE(Has(notes, 31014, 25));
    EXPECT_TRUE(Has(notes, 31015, 3));
    Control().OnNetworkQuality(0, 0, 0, 0);
    // A quality of 0 is reported as well and not taken for a missing value.
    EXPECT_TRUE(Has(Notes(), 31014, 0));

    // A status report 0 from the recording server ends recording.
    CAudioControlMsg report;
    // Value 3 produces two notes: (31019, 3) with the value itself and (31018, 1).
    report.type = MMMSG_TYPE_RVP_APP_STATUS_REPORT;
    report.body = AudioSidValue{CMmSID(1), 3};
    PartySends(report);
    notes = Notes();
    EXPECT_TRUE(Has(notes, 31019, 3));
    EXPECT_TRUE(Has(notes, 31018, 1));
    CAudioControlMsg info;
    info.type = MMMSG_TYPE_RVP_APP_INFO;
    AudioAppInfo started;
    // Code 1 with a callback address is answered by note (31018, 0), and it is this state that the
    // status query further down reports as 1.
    started.code = 1;
    started.callbackAddress = "http://cb";
    info.body = started;
    PartySends(info);
    EXPECT_TRUE(Has(Notes(), 31018, 0));
    EXPECT_EQ(Control().GetRecordingState(), 0u);
    // A status query is answered by the presenter with the running state.
    const size_t before = m_party->commands.size();
    report.body = AudioSidValue{CMmSID(1), 2};
    PartySends(report);
    // The presenter's answer goes to the others only: a second party hears it.
    SessionParty listener(MeetBinFolder().c_str());
    ASSERT_TRUE(listener.Join(kMeetServer, kMeetPort));
    PartySends(report);
    const auto answers = MessagesOfType(listener, MMMSG_TYPE_NET_RECORD_STATUS);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(std::get<AudioNetRecordStatus>(answers[0].body).status, 1);
    EXPECT_EQ(static_cast<DWORD>(std::get<AudioNetRecordStatus>(answers[0].body).sid), m_local);
    (void)before;
}

// What is not acted on is traced by its type and dropped: an unknown type as 0, a recording
// message that cannot be read as 48, any other as 150, a decoded one by its own type.
TEST_F(AudioMeeting, CommandsNotActedOnAreTracedByTypeAndDropped) {
    Join(Control(), TRUE);
    CAudioControlMsg report;
    report.type = MMMSG_TYPE_PROBE_REPORT;
    report.body = JitterInfo{};
    // The last two bytes, 04 00, announce an address of 1024 bytes, and the resize supplies
    // exactly that many. The message is complete, so what makes it unreadable is the address
    // length and not a missing end.
    std::vector<BYTE> longAddress = {MMMSG_TYPE_NET_RECORD_START, 0, 0, 0, 1, 0, 0, 0, 0, 0x04, 0x00};
    longAddress.resize(longAddress.size() + 1024, 'a');
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        int traced;
    } cases[] = {
        {"unknown type", {0x07}, 0},
        {"address of 1024 bytes", longAddress, 48},
        {"mute list cut short", {MMMSG_TYPE_AUDIO_MUTE_MIC, 2, 0, 0, 0, 9, 1, 0}, 150},
        {"decoded only", {151, 0, 0, 0, 1}, 151},
        {"probe report", EncodeForTest(report), 252},
    };
    // The trace hook is a plain function pointer, so the lambda cannot capture. A static pointer
    // can be used without capturing and is aimed at the current case's vector.
    static std::vector<std::string>* s_lines = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        s_lines = &lines;
        SetTraceDebugOutput([](const char* line) { s_lines->emplace_back(line); });
        SetTraceLevel(20);
        Notes();
        Control().OnCommandReceived(1, static_cast<DWORD>(c.bytes.size()), c.bytes.data());
        // Tracing is switched off before the vector goes out of scope; a later line would
        // otherwise be written through a dangling s_lines.
        SetTraceLevel(-1);
        SetTraceDebugOutput(nullptr);
        // The spelling is that of the trace text and must match it. The line end closes the
        // number, so an expected 48 does not also match 480.
        const std::string expected = "Receive Command: unknow type " + std::to_string(c.traced) + "\n";
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(expected) != std::string::npos; }),
                  1);
        EXPECT_TRUE(Notes().empty());
    }
}

TEST_F(AudioMeeting, AnAttendeeDoesNotAnswerAStatusQuery) {
    Join(Control(), FALSE);
    // Joined before the query, so an answer would be heard if there were one.
    SessionParty listener(MeetBinFolder().c_str());
    ASSERT_TRUE(listener.Join(kMeetServer, kMeetPort));
    CAudioControlMsg report;
    report.type = MMMSG_TYPE_RVP_APP_STATUS_REPORT;
    report.body = AudioSidValue{CMmSID(1), 2};
    PartySends(report);
    EXPECT_TRUE(MessagesOfType(listener, MMMSG_TYPE_NET_RECORD_STATUS).empty());
}

// ---- Floor control ----

TEST_F(AudioMeeting, WithOneSpeakerAllowedAPassTakesTheFloorFromTheHolderInOneMessage) {
    LONG one = 1;
    // The option is read as a LONG through a pointer, and it is set before joining so that the
    // limit already holds for the first speaker list.
    Control().MMSetOption(MM_OPTION_SPEAKER_NUMBER, &one);
    Join(Control(), TRUE);
    AddUsers({User(301, 5), User(302, 6), User(303, 7)});
    // 303 takes channel 0 and leaves it, so the holder 301 sits on channel 1.
    PartySpeakers({{303, 1, 1, 0}, {301, 1, 1, 0}, {303, 0, 0, 0}});
    ASSERT_TRUE(Control().Roster().at(301).confirmed);
    EXPECT_EQ(Control().Roster().at(301).channelSlot, 1);
    EXPECT_TRUE(Control().IsVoipReady());
    const size_t from = m_party->commands.size();
    const DWORD node6 = 6;
    // Returns 0 and sends at once, because the list above has made voice ready. The three
    // arguments are the nodes, their count and the mute mode.
    EXPECT_EQ(Control().MMPassMicrophone(&node6, 1, 0), 0);
    const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from);
    ASSERT_EQ(lists.size(), 1u);
    size_t bytes = 0;
    // Decoding hides the size on the wire, so the raw commands are searched for the length of the
    // speaker message.
    for (size_t i = from; i < m_party->commands.size(); ++i)
        bytes = m_party->commands[i][0] == MMMSG_TYPE_AUDIO_SPEAKER ? m_party->commands[i].size() : bytes;
    EXPECT_EQ(bytes, 32u);
    const auto& entries = std::get<AudioSpeakerList>(lists[0].body).entries;
    // The entry taking the floor back carries the slot 301 speaks on, 1, with state 0; the grant
    // to 302 follows. Both sit in one message, so receivers do not pass through a list with two
    // speakers or none.
    const std::vector<AudioSpeakerEntry> expected{{301, 1, 0, 0}, {302, 0, 0x01, 0}};
    EXPECT_EQ(entries, expected);
    // The sender applies the change to its own roster right away, without waiting for a message to
    // come back.
    EXPECT_FALSE(Control().Roster().at(301).speaker);
    EXPECT_TRUE(Control().Roster().at(302).speaker);
    // Passing to the node again sends nothing: it holds the floor.
    const size_t again = m_party->commands.size();
    Control().MMPassMicrophone(&node6, 1, 0);
    EXPECT_TRUE(MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, again).empty());
}

// After the session is left, while the library tries to come back, the old roster is still
// there: a pass to one of its nodes is refused, sends nothing and mutes nobody, and voice is
// not ready until the next join's first speaker list.
TEST_F(AudioMeeting, APassWhileTheSessionIsLeftIsRefusedAndSendsNothing) {
    const DWORD node6 = 6;
    // A mute mode other than 0 is tried too, since refusing the pass must also stop the muting
    // that would go with it.
    for (const LONG muteMode : {0, 2}) {
        SCOPED_TRACE(muteMode);
        m_control.reset();
        m_party.reset();
        Join(Control(), TRUE);
        AddUsers({User(401, 5), User(402, 6)});
        PartySpeakers({{401, 1, 1, 0}});
        ASSERT_TRUE(Control().IsVoipReady());
        // The retry result keeps the roster, so node 6 can still be looked up and the refusal has
        // to come from the session state.
        Control().OnLeaveResult(MM_ERROR_SESSION_RETRY, 33, 0);
        ASSERT_FALSE(Control().IsJoined());
        ASSERT_EQ(Control().Roster().count(402), 1u);
        EXPECT_FALSE(Control().IsVoipReady());
        Notes();
        m_host.calls.clear();
        const size_t from = m_party->commands.size();
        // Here the answer is -1. Before the first speaker list of a joined session a pass is saved
        // and returns 0, so the two not-ready states are told apart.
        EXPECT_EQ(Control().MMPassMicrophone(&node6, 1, muteMode), -1);
        EXPECT_EQ(m_party->commands.size(), from);
        EXPECT_FALSE(Control().Roster().at(402).speaker);
        EXPECT_TRUE(m_host.calls.empty());
        EXPECT_TRUE(Notes().empty());

        // Joined again, the same pass goes out once voice is ready.
        Control().OnJoinResult(0, 0, m_party->sessionId, m_local);
        ASSERT_TRUE(Control().IsJoined());
        AddUsers({User(402, 6)});
        // The first speaker list after the rejoin makes voice ready again; until then the pass
        // would be saved and not sent.
        PartySpeakers({{m_local, 1, 1, 1}});
        ASSERT_TRUE(Control().IsVoipReady());
        const size_t rejoined = m_party->commands.size();
        EXPECT_EQ(Control().MMPassMicrophone(&node6, 1, muteMode), 0);
        const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, rejoined);
        ASSERT_FALSE(lists.empty());
        const auto& entries = std::get<AudioSpeakerList>(lists.back().body).entries;
        ASSERT_FALSE(entries.empty());
        // The grant is the last entry; entries that take the floor from someone come before it.
        EXPECT_EQ(entries.back().userId, 402u);
        EXPECT_TRUE(Control().Roster().at(402).speaker);
    }
}

// Taking the floor back from a node names its holder with the channel slot he speaks on: alone,
// before the presenter who grabs the floor, or before the holder's newer user id on his node.
TEST_F(AudioMeeting, APassBackNamesTheHoldersChannelSlot) {
    enum Way { kPassBack, kPassBackAndGrab, kNewerIdOnTheNode };
    for (const Way way : {kPassBack, kPassBackAndGrab, kNewerIdOnTheNode}) {
        SCOPED_TRACE(way == kPassBack ? "pass back" : way == kPassBackAndGrab ? "pass back and grab" : "newer id");
        // Each way needs a new meeting, because the one before ended with 301 off the floor.
        m_control.reset();
        m_party.reset();
        Join(Control(), TRUE);
        AddUsers({User(301, 5), User(302, 6), User(303, 7)});
        // 303 takes channel 0 and leaves it, so the holder 301 sits on channel 1.
        PartySpeakers({{303, 1, 1, 0}, {301, 1, 1, 0}, {303, 0, 0, 0}});
        ASSERT_TRUE(Control().Roster().at(301).speaker);
        ASSERT_EQ(Control().Roster().at(301).channelSlot, 1);
        const size_t from = m_party->commands.size();
        DWORD node = 5;
        if (way == kPassBack) {
            EXPECT_EQ(Control().PassBackMicrophone(&node, 1), 0);
        } else if (way == kPassBackAndGrab) {
            EXPECT_EQ(Control().PassBackAndGrabMicrophone(node, 0), 0);
        } else {
            // No call to the control is made here: a second user id appearing on the speaker's
            // node is enough to move the floor from 301 to 311.
            AddUsers({User(311, 5)});
        }
        const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from);
        // A newer id also takes the speaker table's floor of the node afterwards: the first list
        // is the one that names the holder.
        ASSERT_EQ(lists.size(), way == kNewerIdOnTheNode ? 2u : 1u);
        const auto& entries = std::get<AudioSpeakerList>(lists[0].body).entries;
        // The first entry is the same for the three ways, 301 on slot 1 with state 0. A slot of 0
        // would name the place 303 has already left.
        std::vector<AudioSpeakerEntry> expected{{301, 1, 0, 0}};
        if (way == kPassBackAndGrab) {
            expected.push_back({m_local, 0, 0x01, 1});
        } else if (way == kNewerIdOnTheNode) {
            expected.push_back({311, 0, 0x01, 0});
        }
        EXPECT_EQ(entries, expected);
        EXPECT_FALSE(Control().Roster().at(301).speaker);
    }
}

TEST_F(AudioMeeting, AFullFloorPassesBackAMutedSpeakerFirstAndNeverThePresenter) {
    struct Case {
        const char* what;
        DWORD secondFlags;
        bool voiceChannels;
        DWORD expectedBack;
    };
    const Case cases[] = {
        {"muted first", kUserFlagMuted, true, 402},
        {"presenter without voice channel skipped", 0, true, 401},
    };
    for (const Case& c : cases) {
        m_control.reset();
        m_party.reset();
        // The limit of three is filled by the presenter, 401 and 402, so granting the floor to 403
        // must first take it from one of them.
        LONG three = 3;
        Control().MMSetOption(MM_OPTION_SPEAKER_NUMBER, &three);
        Join(Control(), TRUE);
        AddUsers({User(401, 5), User(402, 6, c.secondFlags), User(403, 7)});
        PartySpeakers({{m_local, 1, 1, 1}, {401, 1, 1, 0}, {402, 1, 1, 0}});
        ASSERT_TRUE(Control().Roster().at(m_local).confirmed) << c.what;
        // Checks that the roster flag really became a host mute, since the first case depends on
        // it.
        ASSERT_EQ(Control().Roster().at(402).muteState, c.secondFlags ? kMuteHost : kMuteNone) << c.what;
        if (c.voiceChannels) {
            BYTE index = 0;
            BOOL isNew = FALSE;
            // Gives 401 and 402 a playback channel but not the presenter. A choice based on a
            // missing channel alone would pick the presenter, which the second case rules out by
            // expecting 401.
            Control().GetPlaybackTable().FindOrAllocate(401, 0, FALSE, &index, &isNew);
            Control().GetPlaybackTable().FindOrAllocate(402, 0, FALSE, &index, &isNew);
        }
        const size_t from = m_party->commands.size();
        const DWORD node7 = 7;
        Control().MMPassMicrophone(&node7, 1, 0);
        const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from);
        ASSERT_EQ(lists.size(), 1u) << c.what;
        const auto& entries = std::get<AudioSpeakerList>(lists[0].body).entries;
        // One taken back and one granted, in that order, keeps the number of speakers at three.
        ASSERT_EQ(entries.size(), 2u) << c.what;
        EXPECT_EQ(entries[0].userId, c.expectedBack) << c.what;
        EXPECT_EQ(entries[0].state, 0) << c.what;
        EXPECT_EQ(entries[1].userId, 403u) << c.what;
        EXPECT_TRUE(Control().Roster().at(m_local).speaker) << c.what;
    }
}

TEST_F(AudioMeeting, PassesBeforeTheFirstSpeakerListWaitAndANinthIsDropped) {
    LONG seven = 7;
    // With a limit of seven and room for eight saved passes, the two bounds can be told apart in
    // the result.
    Control().MMSetOption(MM_OPTION_SPEAKER_NUMBER, &seven);
    Join(Control(), FALSE);
    std::vector<CMmRosterInfo> users;
    for (DWORD i = 0; i < 9; ++i)
        users.push_back(User(500 + i, 20 + i));
    AddUsers(users);
    const size_t from = m_party->commands.size();
    for (DWORD i = 0; i < 9; ++i) {
        const DWORD node = 20 + i;
        // Returns 0 for the ninth pass as well, although that one is dropped, so the return value
        // does not tell whether a pass was kept.
        EXPECT_EQ(Control().MMPassMicrophone(&node, 1, 0), 0);
    }
    EXPECT_TRUE(MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from).empty());
    // The first list makes voice ready: seven of the eight saved passes fit the limit.
    PartySpeakers({{999, 0, 0, 0}});
    // User 999 is not in the roster and gets state 0, so the list changes no speaker and serves
    // just to make voice ready.
    const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from);
    std::vector<DWORD> passedTo;
    for (const auto& list : lists)
        passedTo.push_back(std::get<AudioSpeakerList>(list.body).entries.back().userId);
    // Users 500 to 507 were saved and 508 was dropped; the limit then stops 507, which leaves 500
    // to 506 in the order the passes were made.
    EXPECT_EQ(passedTo, (std::vector<DWORD>{500, 501, 502, 503, 504, 505, 506}));
    // Saved passes are carried out once.
    PartySpeakers({{999, 0, 0, 0}});
    EXPECT_EQ(MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from).size(), 7u);

    // Eight slots keep passes: the ninth is not kept.
    m_control.reset();
    m_party.reset();
    Join(Control(), FALSE);
    AddUsers(users);
    // As with the other trace hooks, a static pointer lets the captureless lambda reach a local
    // vector. It keeps just the lines that tell of a saved pass.
    static std::vector<std::string>* s_saved = nullptr;
    std::vector<std::string> saved;
    s_saved = &saved;
    SetTraceDebugOutput([](const char* line) {
        if (std::strstr(line, "save to"))
            s_saved->emplace_back(line);
    });
    SetTraceLevel(20);
    for (DWORD i = 0; i < 9; ++i) {
        const DWORD node = 20 + i;
        Control().MMPassMicrophone(&node, 1, 0);
    }
    SetTraceLevel(-1);
    SetTraceDebugOutput(nullptr);
    ASSERT_EQ(saved.size(), 8u);
    // The places are counted from 0, so the eighth and last saved pass is reported as 7.
    EXPECT_NE(saved.back().find("save to 7"), std::string::npos);
}

TEST_F(AudioMeeting, AGrantIsNotAppliedWhenAllChannelSlotsAreTaken) {
    Join(Control(), FALSE);
    std::vector<CMmRosterInfo> users;
    std::vector<AudioSpeakerEntry> grants;
    // Thirty users are listed but just the first kSpeakerSlots get a grant. User 628 then sits on
    // slot 28, the last one, and 629 is left over.
    for (DWORD i = 0; i < 30; ++i) {
        users.push_back(User(600 + i, 100 + i));
        if (i < kSpeakerSlots)
            grants.push_back({600 + i, 1, 1, 0});
    }
    AddUsers(users);
    PartySpeakers(grants);
    DWORD nodes[32] = {};
    // The count goes in as the room in the array and comes back as the number of speakers, so it
    // has to be set to 32 again before the second call.
    LONG count = 32;
    Control().MMGetCurrentSpeaker(nodes, &count);
    EXPECT_EQ(count, static_cast<LONG>(kSpeakerSlots));
    EXPECT_EQ(Control().Roster().at(628).channelSlot, 28);
    PartySpeakers({{629, 1, 1, 0}});
    // The user stays in the roster without a confirmed floor, and the number of speakers does not
    // change.
    EXPECT_FALSE(Control().Roster().at(629).confirmed);
    count = 32;
    Control().MMGetCurrentSpeaker(nodes, &count);
    EXPECT_EQ(count, static_cast<LONG>(kSpeakerSlots));
}

TEST_F(AudioMeeting, AGrantToAnUnknownUserIsTakenBackByThePresenter) {
    Join(Control(), TRUE);
    const size_t from = m_party->commands.size();
    // User 4242 was never put in the roster. The presenter answers with state 0 for the same id,
    // so that a floor held by somebody unknown is released.
    PartySpeakers({{4242, 1, 1, 0}});
    const auto lists = MessagesOfType(*m_party, MMMSG_TYPE_AUDIO_SPEAKER, from);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(std::get<AudioSpeakerList>(lists[0].body).entries, (std::vector<AudioSpeakerEntry>{{4242, 0, 0, 0}}));
    // The local node cannot be the one the floor is taken back from.
    EXPECT_EQ(Control().PassBackAndGrabMicrophone(kLocalNode, 0), -1);
}

TEST_F(AudioMeeting, AHostMuteCannotBeUndoneThroughThePanelUnlessAllowed) {
    Join(Control(), FALSE);
    CAudioControlMsg mute;
    mute.type = MMMSG_TYPE_AUDIO_MUTE_MIC;
    mute.body = AudioMuteMic{{{m_local, 1, 0}}, 0};
    PartySends(mute);
    EXPECT_TRUE(Control().IsMuted());
    EXPECT_TRUE(Control().Panel().IsMicrophoneBoxChecked());
    EXPECT_TRUE(Has(Notes(), 31000, kLocalNode));
    // Clearing the box is refused: the control sets it again, so the panel keeps showing the real
    // mute state.
    Control().OnMicrophoneBox(FALSE);
    EXPECT_TRUE(Control().Panel().IsMicrophoneBoxChecked());
    EXPECT_TRUE(Control().IsMuted());
    // The same click is repeated once the permission is given, and this time it clears both the
    // box and the mute.
    Control().SetCanUnMuteSelfAnyTime(TRUE);
    Control().OnMicrophoneBox(FALSE);
    EXPECT_FALSE(Control().Panel().IsMicrophoneBoxChecked());
    EXPECT_FALSE(Control().IsMuted());
}

// ---- Voice ----

TEST_F(AudioMeeting, VoiceTravelsAsOnePacketOfTwoFramesAndComesBackAsTwo) {
    Join(Control(), TRUE);
    // Has neither a host sink nor a notification window, so the host calls and notes in this test
    // come from the sender alone.
    m_second = std::make_unique<CMMAudioClientCtrl>(nullptr);
    Join(*m_second, FALSE, 88);
    const DWORD receiverId = m_second->GetLocalUserId();
    // The script reaches both controls. Each skips the entry for itself and learns the other one,
    // which the receiver needs before it can accept the sender as a speaker.
    AddUsers({User(m_local, kLocalNode), User(receiverId, 88)});
    Channels();
    // The party is a member of the speaker channel so that it records the voice packets exactly as
    // they travel.
    ASSERT_EQ(m_party->session->JoinChannel(m_party->userId, kSpeakerChannelId, 0), 0);
    PartySpeakers({{m_local, 1, 1, 1}, {receiverId, 1, 1, 0}});
    ASSERT_TRUE(Control().IsLocalSpeaker());
    // The opposite of an attendee: a speaker is in the speaker channel and not in the listener
    // channel.
    EXPECT_EQ(m_memberState(Control().GetSession(), kSpeakerChannelId, nullptr), 1);
    EXPECT_EQ(m_memberState(Control().GetSession(), kListenerChannelId, nullptr), 0);
    ASSERT_TRUE(m_second->Roster().at(m_local).speaker);

    struct Case {
        DWORD secondLength;
        DWORD packetLength;
        BYTE flags;
    };
    // A packet is a 13-byte header followed by both payloads: 13 + 24 + 24 = 61 for two full
    // frames and 13 + 24 + 4 = 41 when the second is short. The lowest flag bit tells the two
    // apart.
    const Case cases[] = {{kFullFrameSize, 61, 0x03}, {kShortFrameSize, 41, 0x02}};
    // Starts even because a packet carries half the first frame's number. 0x0010 travels as 8 and
    // is rebuilt as 16 and 17; an odd start would come back shifted by one.
    WORD sequence = 0x0010;
    DWORD timeStamp = 0x1000;
    for (const Case& c : cases) {
        const auto first = RtpFrame(kFullFrameSize, sequence, timeStamp, 0x31);
        // A G.723 frame covers 30 ms, which at 8000 samples a second is 240 time stamp units.
        const auto second = RtpFrame(c.secondLength, static_cast<WORD>(sequence + 1), timeStamp + 240, 0x42);
        const size_t heard = m_party->voice.size();
        const DWORD played = m_engine.GetChannel(0).receivedCount;
        Control().OnSendVoice(first.data(), kFullFrameSize, kCodecKindG723, 5);
        // The first frame is held back until its partner arrives, so nothing has been sent yet.
        EXPECT_EQ(m_party->voice.size(), heard);
        Control().OnSendVoice(second.data(), c.secondLength, kCodecKindG723, 5);
        ASSERT_EQ(m_party->voice.size(), heard + 1);
        const auto& packet = m_party->voice.back();
        ASSERT_EQ(packet.size(), c.packetLength);
        EXPECT_EQ(packet[0], c.flags);
        EXPECT_EQ(packet[3] << 8 | packet[4], sequence / 2);
        // The packet carries the second frame's time stamp, and the receiver takes 240 off to
        // rebuild the first frame's.
        EXPECT_EQ(MeetBig32(&packet[5]), timeStamp + 240);
        // Bytes 9 to 12 hold the sender's user id in place of the source id RtpFrame wrote.
        EXPECT_EQ(MeetBig32(&packet[9]), m_local);
        EXPECT_EQ(std::vector<BYTE>(packet.begin() + 13, packet.begin() + 37), std::vector<BYTE>(24, 0x31));
        EXPECT_EQ(std::vector<BYTE>(packet.begin() + 37, packet.end()),
                  std::vector<BYTE>(c.secondLength - 12, 0x42));
        // The receiver's engine gets both frames back, consecutive, the first even.
        const auto& channel = m_engine.GetChannel(0);
        // Delivery is synchronous, so both frames have reached the engine by the time OnSendVoice
        // returns.
        ASSERT_EQ(channel.receivedCount, played + 2);
        const auto& a = channel.received[channel.received.size() - 2];
        const auto& b = channel.received.back();
        ASSERT_EQ(a.size(), kFullFrameSize);
        ASSERT_EQ(b.size(), c.secondLength);
        EXPECT_EQ(a[2] << 8 | a[3], sequence);
        EXPECT_EQ(b[2] << 8 | b[3], sequence + 1);
        EXPECT_EQ(MeetBig32(&a[4]), timeStamp);
        EXPECT_EQ(MeetBig32(&b[4]), timeStamp + 240);
        EXPECT_EQ(MeetBig32(&a[8]), m_local);
        EXPECT_EQ(std::vector<BYTE>(a.begin() + 12, a.end()), std::vector<BYTE>(24, 0x31));
        EXPECT_EQ(std::vector<BYTE>(b.begin() + 12, b.end()), std::vector<BYTE>(c.secondLength - 12, 0x42));
        // Two numbers and two frames of 240 per packet keep the next pair even and consecutive.
        sequence = static_cast<WORD>(sequence + 2);
        timeStamp += 480;
    }
    // An unmuted speaker's microphone level reaches the panel's meter.
    Control().OnMicrophoneLevel(7);
    EXPECT_EQ(Control().Panel().GetMicrophoneLevel(), 7);
    // Every ninth frame with a level tells that the local user talks.
    Notes();
    // The two cases above already sent four frames with a level, so the fifth pass of this loop
    // sends the ninth. The check at the top of the loop still finds no note after eight.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(Has(Notes(), 31003, kLocalNode)) << i;
        const auto frame = RtpFrame(kFullFrameSize, static_cast<WORD>(0x30 + i), 0x1800, 1);
        Control().OnSendVoice(frame.data(), kFullFrameSize, kCodecKindG723, 3);
    }
    EXPECT_TRUE(Has(Notes(), 31003, kLocalNode));
    EXPECT_EQ(m_host.calls.back(), Call(9, kLocalNode, 0, 0));
    // A muted speaker sends four silent packets.
    const size_t heard = m_party->voice.size();
    Control().MMActiveSpeaker(0);
    CAudioControlMsg mute;
    mute.type = MMMSG_TYPE_AUDIO_MUTE_MIC;
    mute.body = AudioMuteMic{{{m_local, 1, 1}}, 0};
    PartySends(mute);
    // The mute itself sends these packets; no further microphone frame is needed for them.
    ASSERT_EQ(m_party->voice.size(), heard + 4);
    EXPECT_EQ(m_party->voice.back().size(), 14u);
    EXPECT_EQ(MeetBig32(&m_party->voice.back()[9]), m_local);
    // While muted, the new level is ignored and the meter keeps the 7 from before.
    Control().OnMicrophoneLevel(3);
    EXPECT_EQ(Control().Panel().GetMicrophoneLevel(), 7);
    EXPECT_TRUE(Control().Panel().IsMicrophoneBoxChecked());
    // Muted, nothing more is sent.
    const auto frame = RtpFrame(kFullFrameSize, 0x40, 0x2000, 1);
    // Two frames, because a single one would be held back anyway and would prove nothing.
    Control().OnSendVoice(frame.data(), kFullFrameSize, kCodecKindG723, 5);
    Control().OnSendVoice(frame.data(), kFullFrameSize, kCodecKindG723, 5);
    EXPECT_EQ(m_party->voice.size(), heard + 4);
}

// The microphone is captured while the local user may speak or the meeting recorder takes
// his voice, and at no other time.
TEST_F(AudioMeeting, TheMicrophoneFollowsTheFloorTheMuteAndTheRecorder) {
    Join(Control(), FALSE);
    Channels();
    CAudioGIPSChannel* adapter = Control().GetAdapter();
    ASSERT_NE(adapter, nullptr);
    // Looks up the send channel anew at each call and reads the engine's own state, so it shows
    // what was really switched and not what the control believes.
    const auto capturing = [&] { return m_engine.GetChannel(adapter->GetSendChannel()).sending; };
    EXPECT_FALSE(capturing());
    PartySpeakers({{m_local, 1, 1, 0}});
    ASSERT_TRUE(Control().IsLocalSpeaker());
    EXPECT_TRUE(capturing());
    Control().DisableLocalMicrophone(TRUE);
    ASSERT_TRUE(Control().IsMuted());
    EXPECT_FALSE(capturing());
    // The recorder takes the voice: captured, muted or not.
    Control().SetVoiceToRecorder(TRUE);
    ASSERT_TRUE(Control().IsVoiceToRecorder());
    EXPECT_TRUE(capturing());
    // The recorder stops: a muted speaker is no longer captured.
    Control().SetVoiceToRecorder(FALSE);
    EXPECT_FALSE(capturing());
    Control().DisableLocalMicrophone(FALSE);
    EXPECT_TRUE(capturing());
    // In listen mode only while the talk key is held.
    LONG listen = 1;
    Control().MMSetOption(MM_OPTION_LISTEN_MODE, &listen);
    // Switching the recorder on and off makes the control decide about capturing again, now with
    // listen mode set and the talk key up.
    Control().SetVoiceToRecorder(TRUE);
    Control().SetVoiceToRecorder(FALSE);
    EXPECT_FALSE(capturing());
    Control().RequestMicrophone(1);
    EXPECT_TRUE(capturing());
    Control().RequestMicrophone(0);
    EXPECT_FALSE(capturing());
    listen = 0;
    Control().MMSetOption(MM_OPTION_LISTEN_MODE, &listen);
    Control().RequestMicrophone(0);
    // The floor is taken back from the unmuted speaker: no longer captured.
    Control().SetVoiceToRecorder(TRUE);
    Control().SetVoiceToRecorder(FALSE);
    ASSERT_TRUE(capturing());
    // State 0 for the local user takes the floor away. He is not muted at this point, so losing
    // the floor alone must end the capture.
    PartySpeakers({{m_local, 0, 0, 0}});
    ASSERT_FALSE(Control().IsLocalSpeaker());
    EXPECT_FALSE(capturing());
}

TEST_F(AudioMeeting, ShortAndHostileVoicePacketsAreDroppedAndSilenceGoesToTheRingUnplayed) {
    Join(Control(), FALSE);
    AddUsers({User(700, 5)});
    PartySpeakers({{700, 1, 1, 0}});
    Channels();
    // The party has to be a member of the listener channel to send voice on it.
    ASSERT_EQ(m_party->session->JoinChannel(m_party->userId, kListenerChannelId, 0), 0);
    BYTE* view = Control().GetRecordingMap()->GetView();
    const DWORD one = 1;
    // Plays the recorder's part by setting the accepting field directly in the shared map.
    std::memcpy(view + kHdrRecorderAccepting, &one, 4);
    Control().SetVoiceToRecorder(TRUE);
    ASSERT_TRUE(Control().IsVoiceToRecorder());

    std::vector<std::string> lines;
    static std::vector<std::string>* s_lines = nullptr;
    s_lines = &lines;
    SetTraceDebugOutput([](const char* line) { s_lines->emplace_back(line); });
    SetTraceLevel(20);
    // 20 bytes is one short of the smallest packet that can be split.
    std::vector<BYTE> packet(20, 0);
    Control().OnReceiveVoipData(kListenerChannelId, 0, 0, 0, 20, packet.data());
    SetTraceLevel(-1);
    SetTraceDebugOutput(nullptr);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("voip package size error") != std::string::npos; }));
    EXPECT_EQ(Control().GetDroppedPackets(), 1u);

    // A full frame and a silent short one: one is played, the ring gets voice and the marker.
    auto full = RtpFrame(kFullFrameSize, 0x20, 0x3000, 0x5A);
    // User 700 is 0x2BC, so the source id becomes 00 00 02 BC, the sender the control looks up in
    // its roster.
    for (int i = 0; i < 4; ++i)
        full[8 + i] = static_cast<BYTE>(700 >> (24 - 8 * i));
    std::vector<BYTE> voice{0x02};
    // The frame's 12-byte header follows the flag byte and so becomes bytes 1 to 12 of the packet:
    // 1 + 36 + 4 = 41.
    voice.insert(voice.end(), full.begin(), full.end());
    const BYTE marker[4] = {0x77, 0x27, 0x89, 0xCF};
    voice.insert(voice.end(), marker, marker + 4);
    ASSERT_EQ(voice.size(), 41u);
    const DWORD played = m_engine.GetChannel(0).receivedCount;
    ASSERT_EQ(m_party->session->SendVoiceData(kListenerChannelId, 4, 1, 1, 0, 41, voice.data(), 0, 0), 0);
    // The short second frame is not given to the engine, but it still takes a slot in the ring, as
    // checked below.
    EXPECT_EQ(m_engine.GetChannel(0).receivedCount, played + 1);
    const BYTE* first = view + SlotOffset(1, 0);
    const BYTE* second = view + SlotOffset(1, 1);
    ASSERT_EQ(first[kSlotFlag], 1);
    EXPECT_EQ(first[kSlotLength], 24);
    EXPECT_EQ(first[kSlotData], 0x5A);
    ASSERT_EQ(second[kSlotFlag], 1);
    EXPECT_EQ(second[kSlotLength], 4);
    EXPECT_EQ(std::memcmp(second + kSlotData, marker, 4), 0);

    // A contributing-source count past the frame's end writes nothing to the ring.
    voice[1] = 0x86;
    // The low four bits of 0x86 announce six contributing sources of 4 bytes each. The header
    // would then take 12 + 24 = 36 bytes, the whole frame, and leave no voice to write.
    voice[0] = 0x03;
    voice.resize(61, 0x11);
    ASSERT_EQ(m_party->session->SendVoiceData(kListenerChannelId, 4, 1, 1, 0, 61, voice.data(), 0, 0), 0);
    // The third slot is still unfilled, since the earlier packet used the first two.
    EXPECT_EQ(view[SlotOffset(1, 2) + kSlotFlag], 0);
    // The packet just sent counts as received even though nothing reached the ring; the 20-byte
    // one counted as dropped instead.
    EXPECT_EQ(Control().GetReceivedPackets(), 2u);

    // A user who does not hold the floor is not played.
    AddUsers({User(701, 6)});
    for (int i = 0; i < 4; ++i)
        voice[9 + i] = static_cast<BYTE>(701 >> (24 - 8 * i));
    // Restores a plain header, so the missing floor is the sole reason left for not playing the
    // packet.
    voice[1] = 0x80;
    // Both channels are added up because a newly allocated speaker could have been given either
    // one.
    const DWORD before = m_engine.GetChannel(1).receivedCount + m_engine.GetChannel(0).receivedCount;
    m_party->session->SendVoiceData(kListenerChannelId, 4, 1, 1, 0, 61, voice.data(), 0, 0);
    EXPECT_EQ(m_engine.GetChannel(1).receivedCount + m_engine.GetChannel(0).receivedCount, before);
}

TEST_F(AudioMeeting, SealedVoiceKeepsItsHeaderClearAndATamperedPacketIsDropped) {
    const BYTE key[] = "meeting key 1234";
    // sizeof counts the closing zero as part of the key. That does no harm as long as both
    // controls are given the same length.
    Join(Control(), TRUE, kLocalNode, key, sizeof key);
    m_second = std::make_unique<CMMAudioClientCtrl>(nullptr);
    Join(*m_second, FALSE, 88, key, sizeof key);
    const DWORD receiverId = m_second->GetLocalUserId();
    AddUsers({User(m_local, kLocalNode), User(receiverId, 88)});
    Channels();
    ASSERT_EQ(m_party->session->JoinChannel(m_party->userId, kSpeakerChannelId, 0), 0);
    PartySpeakers({{m_local, 1, 1, 1}, {receiverId, 1, 1, 0}});

    const auto first = RtpFrame(kFullFrameSize, 0x10, 0x1000, 0x31);
    const auto second = RtpFrame(kFullFrameSize, 0x11, 0x10F0, 0x42);
    const DWORD played = m_engine.GetChannel(0).receivedCount;
    Control().OnSendVoice(first.data(), kFullFrameSize, kCodecKindG723, 5);
    Control().OnSendVoice(second.data(), kFullFrameSize, kCodecKindG723, 5);
    ASSERT_EQ(m_party->voice.size(), 1u);
    std::vector<BYTE> sealed = m_party->voice.back();
    // Sealing adds 28 bytes to the packet, giving 89. The first 13 stay readable, because the
    // receiver needs the sender's id and the flags before it opens the rest.
    ASSERT_EQ(sealed.size(), 61u + 28u);
    EXPECT_EQ(sealed[0], 0x03);
    EXPECT_EQ(MeetBig32(&sealed[9]), m_local);
    EXPECT_NE(std::vector<BYTE>(sealed.begin() + 13, sealed.begin() + 37), std::vector<BYTE>(24, 0x31));
    ASSERT_EQ(m_engine.GetChannel(0).receivedCount, played + 2);
    const auto channel = m_engine.GetChannel(0);
    EXPECT_EQ(std::vector<BYTE>(channel.received.back().begin() + 12, channel.received.back().end()),
              std::vector<BYTE>(24, 0x42));

    // One changed byte, and the receiver drops the packet.
    sealed[30] ^= 0x01;
    const DWORD dropped = m_second->GetDroppedPackets();
    m_party->session->SendVoiceData(kSpeakerChannelId, 4, 1, 1, 0, static_cast<DWORD>(sealed.size()), sealed.data(),
                                    0, 0);
    EXPECT_EQ(m_engine.GetChannel(0).receivedCount, played + 2);
    EXPECT_EQ(m_second->GetDroppedPackets(), dropped + 1);
}

int g_fakeCryptLength = 0;
// Larger than the longest length used below, 1000, so the control could copy the reported number
// of bytes without reading past the block.
BYTE g_fakeCryptBlock[1024];
// Reports success with whatever length the test has set and ignores the key and the input, so the
// control's own length check can be tested with sizes a real packet would not produce.
int MeetFakeCrypt(const BYTE*, DWORD, const BYTE*, DWORD, int, BYTE** out, DWORD* outLength, int, int) {
    *out = g_fakeCryptBlock;
    *outLength = static_cast<DWORD>(g_fakeCryptLength);
    std::memset(g_fakeCryptBlock, 0, sizeof g_fakeCryptBlock);
    g_fakeCryptBlock[0] = 0x00;
    return 0;
}
int g_fakeFrees = 0;
// The block is static, so there is nothing to free; counting the calls shows whether the control
// gives back what it was handed.
void MeetFakeFree(BYTE*) { ++g_fakeFrees; }

TEST_F(AudioMeeting, APlaintextLongerThanTheFixedBufferIsDroppedNotCopied) {
    Join(Control(), FALSE);
    // The packet below is filled with zeros, so its sender is user id 0, and the roster needs an
    // entry for it.
    AddUsers({User(0, 5)});
    const BYTE key[] = "k";
    Control().SetAppEncryptionForTest(1, key, 1);
    Control().SetCryptoForTest(&MeetFakeCrypt, &MeetFakeFree);
    std::vector<BYTE> packet(61, 0);
    struct Case {
        int length;
        bool kept;
    };
    // The limits are tried from both sides: 227 bytes behind the 13-byte header make 240 and are
    // kept, while 228 are not. At the lower end 8 is kept and 5 is not.
    const Case cases[] = {{0, false}, {5, false}, {8, true}, {227, true}, {228, false}, {1000, false}};
    for (const Case& c : cases) {
        g_fakeCryptLength = c.length;
        const int frees = g_fakeFrees;
        const DWORD dropped = Control().GetDroppedPackets();
        Control().OnReceiveVoipData(0, 0, 0, 0, 61, packet.data());
        // The plaintext is freed exactly once whether it was kept or dropped.
        EXPECT_EQ(g_fakeFrees, frees + 1) << c.length;
        // Kept plaintexts reach the split (and fail it when too short for the frames).
        const bool splits = c.kept && 13 + c.length >= 21;
        EXPECT_EQ(Control().GetDroppedPackets(), dropped + (splits ? 0 : 1)) << c.length;
    }
}

// Tests the sealing library by itself, with no meeting or control, and therefore does without the
// fixture.
TEST(PeerCrypt, SealsSoThatOnlyTheSameKeyOpensAnUnchangedPacket) {
    HMODULE library = LoadLibraryA((MeetBinFolder() + "/peercrypt.dll").c_str());
    ASSERT_NE(library, nullptr);
    auto crypt = reinterpret_cast<CryptoDataExFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "CryptoDataEx")));
    auto release = reinterpret_cast<CryptoFreeFn>(reinterpret_cast<void (*)()>(GetProcAddress(library, "Free")));
    ASSERT_TRUE(crypt && release);
    const BYTE key[] = "first key";
    const BYTE other[] = "other key";
    std::vector<BYTE> plain(48);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<BYTE>(i * 7);
    BYTE* sealed = nullptr;
    DWORD sealedLength = 0;
    ASSERT_EQ(crypt(plain.data(), 48, key, sizeof key, kPeerCryptEncrypt, &sealed, &sealedLength, 1, 512), 0);
    ASSERT_EQ(sealedLength, 48u + 28u);
    // Copied before the release, because the buffer belongs to the library and must be given back
    // through its own function.
    std::vector<BYTE> box(sealed, sealed + sealedLength);
    release(sealed);
    struct Case {
        const char* what;
        size_t flip;
        const BYTE* key;
        DWORD keyLength;
        DWORD length;
        bool opens;
    };
    // A flip position equal to the box size means that no byte is changed. The length 27 is one
    // less than the 28 bytes sealing adds, so not even an empty plaintext would fit.
    const Case cases[] = {
        {"unchanged", box.size(), key, sizeof key, static_cast<DWORD>(box.size()), true},
        {"nonce changed", 0, key, sizeof key, static_cast<DWORD>(box.size()), false},
        {"ciphertext changed", 20, key, sizeof key, static_cast<DWORD>(box.size()), false},
        {"tag changed", box.size() - 1, key, sizeof key, static_cast<DWORD>(box.size()), false},
        {"other key", box.size(), other, sizeof other, static_cast<DWORD>(box.size()), false},
        {"cut short", box.size(), key, sizeof key, 27, false},
        {"no key", box.size(), key, 0, static_cast<DWORD>(box.size()), false},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> input = box;
        if (c.flip < input.size())
            input[c.flip] ^= 0x40;
        // Both outputs start with wrong values, so a failing call passes only if it really resets
        // them to null and 0.
        BYTE* opened = reinterpret_cast<BYTE*>(1);
        DWORD openedLength = 99;
        const int result =
            crypt(input.data(), c.length, c.key, c.keyLength, kPeerCryptDecrypt, &opened, &openedLength, 1, 512);
        if (c.opens) {
            EXPECT_EQ(result, 0) << c.what;
            ASSERT_EQ(openedLength, 48u) << c.what;
            EXPECT_EQ(std::vector<BYTE>(opened, opened + openedLength), plain) << c.what;
            release(opened);
        } else {
            EXPECT_NE(result, 0) << c.what;
            EXPECT_EQ(opened, nullptr) << c.what;
            EXPECT_EQ(openedLength, 0u) << c.what;
        }
    }
    FreeLibrary(library);
}

// ---- Options, recording, modem ----

TEST_F(AudioMeeting, ListenModeChangesOnlyOnOneAndNotifiesOnlyOnAChange) {
    Join(Control(), FALSE);
    Notes();
    // The first 1 switches on and the second changes nothing; 5 counts as off, so it switches
    // back, and the rest change nothing. Five calls thus give two notes.
    const LONG values[] = {1, 1, 5, 5, 0};
    const std::vector<std::pair<WORD, LPARAM>> expected{{31009, 1}, {31009, 0}};
    for (LONG v : values) {
        LONG value = v;
        Control().MMSetOption(MM_OPTION_LISTEN_MODE, &value);
    }
    EXPECT_EQ(Notes(), expected);
    EXPECT_FALSE(Control().GetListenMode());
    // Starts at 9 so that an option that writes nothing would normally show up in the comparison.
    LONG read = 9;
    Control().MMGetOption(0x20005, &read);
    EXPECT_EQ(read, static_cast<LONG>(Control().GetCodecMode()));
}

TEST_F(AudioMeeting, AnAttendeesRecordingStartWaitsUntilHePresents) {
    Join(Control(), FALSE);
    const size_t from = m_party->commands.size();
    // Returns 0 although nothing is sent: the request is kept with its arguments until the control
    // becomes presenter.
    EXPECT_EQ(Control().MMStartRVP(1234, "http://callback", 1, "here", TRUE), 0);
    EXPECT_TRUE(MessagesOfType(*m_party, MMMSG_TYPE_NET_RECORD_START, from).empty());
    EXPECT_EQ(Control().GetRecordingRequest(), 0u);
    // Becoming presenter is what sends the saved start, with the time stamp, addresses and flag
    // given earlier.
    Control().MMSetPresenter(1);
    const auto starts = MessagesOfType(*m_party, MMMSG_TYPE_NET_RECORD_START, from);
    ASSERT_EQ(starts.size(), 1u);
    const auto& start = std::get<AudioNetRecordStart>(starts[0].body);
    EXPECT_EQ(static_cast<DWORD>(start.sid), m_local);
    EXPECT_EQ(start.callbackTimeStamp, 1234u);
    EXPECT_EQ(start.callbackAddress, CCmString("http://callback"));
    EXPECT_EQ(start.location, CCmString("here"));
    EXPECT_EQ(start.flag, 1);
    // The presenter's stop goes out at once.
    Control().MMStopRVP(9);
    const auto stops = MessagesOfType(*m_party, MMMSG_TYPE_NET_RECORD_STOP, from);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(std::get<AudioSidValue>(stops[0].body).value, 9u);
    // An address of 1024 bytes or more sends nothing.
    const std::string longAddress(1024, 'a');
    Control().MMStartRVP(1, longAddress.c_str(), 0, nullptr, FALSE);
    // Still the one start from before, so the request with the long address added none.
    EXPECT_EQ(MessagesOfType(*m_party, MMMSG_TYPE_NET_RECORD_START, from).size(), 1u);
}

TEST_F(AudioMeeting, OnAModemLineOneOtherUnmutedSpeakerLowersTheBandwidth) {
    // Has to be set, like the modem lines, before Join creates the control. TearDown removes it
    // again.
    setenv("PD_INTERNET_CONNECTION", "modem", 1);
    ScriptModemLines({PdTapiLine{"Standard 28800 bps modem", 115200, 28800, FALSE, FALSE, FALSE}});
    Join(Control(), FALSE);
    ASSERT_TRUE(Control().IsModem());
    ASSERT_NE(Control().GetArmInstance(), nullptr);
    const DWORD conference = 0;  // the conference the meeting fixture joins
    EXPECT_EQ(ArmBandwidth(conference), kArmFullBandwidth);
    AddUsers({User(801, 5), User(802, 6)});
    PartySpeakers({{801, 1, 1, 0}});
    // Just the other speakers count: the local user does not hold the floor here, and 801 is the
    // one voice to be received.
    EXPECT_EQ(ArmBandwidth(conference), 8);
    // Two others: 28.8 - 32 stays at the least, 5.
    PartySpeakers({{802, 1, 1, 0}});
    // The second list named 802 alone, but lists are changes and not a full state, so 801 still
    // speaks and two voices are counted.
    EXPECT_EQ(ArmBandwidth(conference), 5);
    Control().Release(0);
    // Releasing must give the conference its full bandwidth back, because the engine keeps the
    // setting after the control has let go of it.
    EXPECT_EQ(ArmBandwidth(conference), kArmFullBandwidth);
    EXPECT_EQ(Control().GetArmInstance(), nullptr);

    // Without a known rate the line counts as 49 kbit/s.
    m_control.reset();
    m_party.reset();
    ScriptModemLines({});
    Join(Control(), FALSE);
    EXPECT_FLOAT_EQ(Control().GetModemBandwidth(), 49.0f);
}

TEST_F(AudioMeeting, ThePingGoesThroughTheSessionAndItsEchoIsTaken) {
    Join(Control(), FALSE);
    Prober* prober = Control().GetProber();
    ASSERT_NE(prober, nullptr);
    EXPECT_TRUE(prober->IsScheduled());
    // The timer is fired by hand, so the test does not depend on real time passing.
    prober->OnTimer(nullptr);
    const auto pings = MessagesOfType(*m_party, MMMSG_TYPE_PROBE_PING);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(std::get<PingInfo>(pings[0].body).senderId2, m_local);
    // The server's echo came back to the sender at once: the next tick loses nothing.
    prober->OnTimer(nullptr);
    EXPECT_EQ(prober->GetJitterInfo()->lost, 0u);
    // Left, pings go nowhere; another participant's ping of the same number that
    // arrives meanwhile is not this client's echo, and the ping counts as lost.
    Control().OnLeaveResult(0, 0, 0);
    EXPECT_FALSE(prober->IsScheduled());
    // This ping cannot be sent, but it still becomes the one whose echo is awaited.
    prober->Ping();
    PingInfo other = *prober->GetPingInfo();
    // The copy keeps the ping's number and differs just in the sender, so matching by number alone
    // would wrongly accept it.
    other.senderId2 = m_local + 1;
    CAudioControlMsg msg;
    msg.type = MMMSG_TYPE_PROBE_PING;
    msg.body = other;
    const std::vector<BYTE> bytes = EncodeForTest(msg);
    Control().OnCommandReceived(1, static_cast<DWORD>(bytes.size()), bytes.data());
    // A ping is judged when the next one is made, so this call is what counts the unanswered one
    // as lost.
    prober->Ping();
    EXPECT_EQ(prober->GetJitterInfo()->lost, 1u);
}

}  // namespace
