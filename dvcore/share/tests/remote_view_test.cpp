// The session view against a scripted node controller, the participant record and the
// clock stamp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "../../model/archive.h"
#include "../../model/module_globals.h"
#include "../../app/dv_app.h"
#include "../../document/host_callback.h"
#include "../../document/document.h"
#include "../../document/page.h"
#include "../../model/memory_block.h"
#include "client_info.h"
#include "clock_sync.h"
#include "pdu.h"
#include "remote_view.h"
#include "share_globals.h"

namespace {

// Answers each call as scripted and lists what it was asked.
class FakeController : public IArmNodeController {
public:
    // Only the call is noted and nothing is deleted: the tests own the controller as a member or a
    // local and still read its lists after the view has released it.
    int Release() override { return Note("Release"); }
    int Enroll(IArmEnrollSink*, uint32_t, uint32_t, uint32_t, uint32_t) override { return Note("Enroll"); }
    int Unenroll(IArmEnrollSink*, uint32_t) override { return Note("Unenroll"); }
    // Each control code goes into the call list as a number, so a test can look for
    // "Control(-230)". Only the flags query writes an answer, into the second value of the pair;
    // other codes leave the pair as it came.
    int Control(int code, uint32_t pair[2]) override {
        if (code == kArmControlQueryFlags) pair[1] = flags;
        return Note("Control(" + std::to_string(code) + ")");
    }
    // The call is noted before the scripted result is returned, so a join that does not give 0
    // still shows in the list.
    int JoinConference(const char*, uint16_t, IArmConferenceSink*, uint32_t) override {
        Note("JoinConference");
        return joinResult;
    }
    int LeaveConference(const char*, uint16_t, IArmConferenceSink*) override { return Note("LeaveConference"); }
    // 77 is the handle the tests look for in the enroll parameters after an attach, or set there
    // by hand when they skip the attach.
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t* handle) override {
        *handle = 77;
        return Note("AttachSession");
    }
    int RegisterProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const ArmPropertyRecord*,
                         const void* record, uint32_t size, uint32_t value) override {
        Note("RegisterProperty");
        auto* bytes = static_cast<const BYTE*>(record);
        // The record is copied, so a test can parse it after the call has returned. A null record
        // gives an empty copy whatever size was passed.
        registered.assign(bytes, bytes + (bytes ? size : 0));
        registeredValue = value;
        return registerResult;
    }
    int SendData(uint32_t, uint32_t target, uint32_t priority, const void* data, uint32_t length,
                 uint32_t) override {
        auto* bytes = static_cast<const BYTE*>(data);
        // The bytes are copied in the same call that notes "SendData", so the n-th entry here
        // belongs to the n-th "SendData" in the call list. The recording test relies on that
        // pairing to tell which message followed which call.
        sent.push_back({target, priority, std::vector<BYTE>(bytes, bytes + length)});
        return Note("SendData");
    }
    int DetachSession(uint32_t) override { return Note("DetachSession"); }
    int RequestGlobalIds(uint32_t, uint32_t, IArmGlobalIdSink*) override { return Note("RequestGlobalIds"); }
    int AllocGlobalId(uint32_t* id) override {
        *id = 1;
        return Note("AllocGlobalId");
    }
    int FreeGlobalId(uint32_t) override { return Note("FreeGlobalId"); }
    int SendSharedData(uint32_t, uint32_t, MBMEMHANDLE, uint32_t) override { return Note("SendSharedData"); }
    // Unlike most calls this one is not noted, so a view that asks for the count does not disturb
    // the call lists the tests compare exactly.
    int GetPendingCount(uint32_t, uint32_t* count) override {
        *count = 3;
        return 0;
    }
    int AnnounceData(uint32_t, uint32_t) override { return Note("AnnounceData"); }
    int DeleteSharedData(uint32_t, uint32_t) override { return Note("DeleteSharedData"); }
    int RemoveDocumentData(uint32_t, uint32_t) override { return Note("RemoveDocumentData"); }
    int RequestSharedData(uint32_t, uint32_t, IArmSharedDataSink*) override { return Note("RequestSharedData"); }
    int RequestData(uint32_t, uint32_t) override { return Note("RequestData"); }
    int CancelSharedData(uint32_t, uint32_t) override { return Note("CancelSharedData"); }
    int ReleaseDocumentData(uint32_t, uint32_t) override { return Note("ReleaseDocumentData"); }
    // Encoding and decoding fail in this controller and leave the output arguments untouched, so a
    // test sees what the view does when no converted buffer comes back.
    int Encode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int Decode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int FreeBuffer(void*) override { return 0; }

    // Returns 0 so that a method can note itself and answer in one statement. The scripted methods
    // ignore this result and return their own.
    int Note(const std::string& call) {
        calls.push_back(call);
        return 0;
    }

    struct Sent {
        uint32_t target;
        uint32_t priority;
        std::vector<BYTE> bytes;
    };
    std::vector<Sent> sent;
    std::vector<std::string> calls;
    std::vector<BYTE> registered;
    // Starts at a value no case expects, so a registration that carries 0 can be told from no
    // registration at all.
    uint32_t registeredValue = 0xFFFFFFFFu;
    uint32_t flags = 0;
    int joinResult = 0;
    int registerResult = 0;
};

// The view is put in playback before it is given the controller, because outside playback it
// refuses one. Tests that need messages to leave the queues turn playback off again afterwards.
class RemoteView : public ::testing::Test {
protected:
    void SetUp() override {
        view.SetPlayback(true);
        ASSERT_TRUE(view.SetNodeController(&controller));
    }
    void TearDown() override {
        view.SetNodeController(nullptr);
    }

    FakeController controller;
    // Declared after the controller, so it is destroyed first and the controller is still there
    // while the view goes.
    CDvRemoteView view{nullptr};
};

TEST_F(RemoteView, NodeControllerIsTakenOnlyInPlayback) {
    CDvRemoteView live(nullptr);
    // A fresh view is not in playback, so the controller is refused and the state stays 0. The
    // fixture's view took the same controller in playback and stands at 1.
    EXPECT_FALSE(live.SetNodeController(&controller));
    EXPECT_EQ(live.GetSessionState(), 0);
    EXPECT_EQ(view.GetSessionState(), 1);
    EXPECT_EQ(view.GetPresenterNode(), 0xFFFFFFFFu);
    PDSetSharingView(&view);
}

TEST_F(RemoteView, AlreadyJoinedAttachesAtOnce) {
    // When the join reports that the conference is already joined, the view attaches within the
    // same call, without a join confirmation from the test. The handle 77 that the attach hands
    // out must end up in the enroll parameters.
    controller.joinResult = kArmAlreadyJoined;
    view.OnEnrollConfirm(0, 42);
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"JoinConference", "AttachSession", "Control(-230)"}));
    EXPECT_EQ(view.GetEnrollParams().sessionHandle, 77u);
}

TEST_F(RemoteView, EncodingFlagFollowsBitTwoOfTheQueriedFlags) {
    controller.flags = kArmFlagEncoded | 1;
    CDvRemoteView::QueryEncoding();
    EXPECT_TRUE(CDvRemoteView::IsDataEncoded());
    // 3 sets bits 0 and 1 but not bit 2, so the flag that the first query raised has to drop
    // again. It follows the latest query and does not stick once set.
    controller.flags = 3;
    CDvRemoteView::QueryEncoding();
    EXPECT_FALSE(CDvRemoteView::IsDataEncoded());
    void* out = nullptr;
    int size = 0;
    EXPECT_FALSE(CDvRemoteView::EncodeData("x", 1, &out, &size));
    char* text = nullptr;
    // A failed decode has to leave the text pointer null, so that a caller does not go on to use
    // or free a buffer it was not given.
    EXPECT_FALSE(CDvRemoteView::DecodeText("x", 1, &text));
    EXPECT_EQ(text, nullptr);
}

// The view counts as registered only if the attach result is 0 and the controller accepts the
// participant record. The first attach fails on the record, the second passes both, and the third
// brings result 1 and takes the registered state away again.
TEST_F(RemoteView, RefusedParticipantRecordLeavesTheSessionNotReady) {
    controller.registerResult = kArmFailed;
    view.OnAttachConfirm(5, 0, 0x10010);
    EXPECT_FALSE(view.IsRegistered());
    controller.registerResult = 0;
    view.OnAttachConfirm(5, 0, 0x10010);
    EXPECT_TRUE(view.IsRegistered());
    EXPECT_EQ(view.GetSelfNodeData(), 0x10010u);
    view.OnAttachConfirm(5, 1, 0x10010);
    EXPECT_FALSE(view.IsRegistered());
}

TEST_F(RemoteView, RegisterConfirmationTakesTheDestinationOnlyFromAKindOneRecord) {
    // 9 stands in the destination beforehand, so a confirmation that should be ignored can be seen
    // to leave it alone. The first value of a record is its kind and the last one the destination:
    // kind 2 is ignored, kind 1 with a count of 0 is not read, and kind 1 with a count of 1
    // changes 9 to 33.
    view.GetEnrollParams().defaultDestination = 9;
    const uint32_t other[4] = {2, 1, 0, 33};
    view.OnRegisterConfirm(0, 0, 1, other);
    EXPECT_EQ(view.GetEnrollParams().defaultDestination, 9u);
    const uint32_t kindOne[4] = {1, 1, 0, 33};
    view.OnRegisterConfirm(0, 0, 0, kindOne);
    EXPECT_EQ(view.GetEnrollParams().defaultDestination, 9u);
    view.OnRegisterConfirm(0, 0, 1, kindOne);
    EXPECT_EQ(view.GetEnrollParams().defaultDestination, 33u);
    EXPECT_EQ(view.GetSessionState(), 1);
}

TEST_F(RemoteView, LeavingReleasesTheEngineInOrder) {
    // The handle is set by hand since no attach runs in this test. Leaving then works from the
    // inside out: the document data is released while the session is still attached, the session
    // is detached before the conference is left, and Release comes last, as no call can follow it.
    view.GetEnrollParams().sessionHandle = 77;
    view.LeaveSession();
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"ReleaseDocumentData", "DetachSession",
                                                          "LeaveConference", "Unenroll", "Release"}));
    EXPECT_EQ(view.GetNodeController(), nullptr);
    EXPECT_EQ(view.GetSessionState(), 0);
    view.LeaveSession();  // without a controller only the state
    EXPECT_EQ(controller.calls.size(), 5u);
}

TEST(RemoteViewLoader, EnginesAreLoadedWithoutChangingTheCurrentDirectory) {
    char before[4096], after[4096];
    ASSERT_NE(getcwd(before, sizeof(before)), nullptr);
    // From the root directory the engines cannot be found by a path relative to the directory the
    // tests were started in, and a change of directory during Enroll would show in the comparison.
    // The first directory is restored at the end, since it is shared by the whole process.
    ASSERT_EQ(chdir("/"), 0);
    CDvRemoteView view(nullptr);
    EXPECT_EQ(view.Enroll(0, 1, 1, 1, "cwd"), 0);
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(after, "/");
    view.Reset();
    ASSERT_EQ(chdir(before), 0);
}

// The 46 bytes are a four-byte value, a two-byte version at offset 4 and ten four-byte values from
// offset 6: 4 + 2 + 10 * 4 = 46. The first byte, 0x2E, is 46 again.
TEST(ClientInfo, RoundTripsInFortySixBytesAndAcceptsReversedOnlyWhenPrinting) {
    CPDClientInfo info;
    EXPECT_EQ(info.GetScreenWidth(), 800u);
    EXPECT_EQ(info.GetScreenHeightSize(), 600u);
    EXPECT_EQ(info.GetColorDepth(), 16u);
    info.SetKind(kPDClientPresenter);
    info.SetUserId(42);
    info.SetNode(0x10010);
    info.SetStateValue(2);
    info.SetSystemVersion(0x50001);
    info.SetScreenSize(1920, 1080);
    info.SetScreenMetrics(510, 290);
    info.SetColorDepth(32);
    info.SetSpareValue(5);
    CPDMemArchive ar;
    ASSERT_TRUE(info.Write(ar));
    ASSERT_EQ(ar.GetLength(), 46);
    std::vector<BYTE> bytes(ar.GetData(), ar.GetData() + 46);
    EXPECT_EQ(bytes[0], 0x2E);
    EXPECT_EQ(bytes[5], 0x01);

    CPDClientInfo copy;
    CPDMemArchive in(bytes.data(), 46, false);
    ASSERT_TRUE(copy.Read(in));
    EXPECT_EQ(in.GetPosition(), 46);
    EXPECT_EQ(copy.GetKind(), kPDClientPresenter);
    EXPECT_EQ(copy.GetUserId(), 42u);
    EXPECT_EQ(copy.GetNode(), 0x10010u);
    EXPECT_EQ(copy.GetStateValue(), 2u);
    EXPECT_EQ(copy.GetSystemVersion(), 0x50001u);
    EXPECT_EQ(copy.GetScreenWidth(), 1920u);
    EXPECT_EQ(copy.GetScreenHeight(), 1080u);
    EXPECT_EQ(copy.GetScreenWidthSize(), 510u);
    EXPECT_EQ(copy.GetScreenHeightSize(), 290u);
    EXPECT_EQ(copy.GetColorDepth(), 32u);
    EXPECT_EQ(copy.GetSpareValue(), 0u);  // not on the wire

    // Every value byte-reversed.
    std::vector<BYTE> reversed = bytes;
    // Each value has to be swapped in its own width. The loop runs over offsets 6, 10 and so on up
    // to 42, the last four-byte value ending at 46.
    PDSwapBytes(&reversed[0], 4);
    PDSwapBytes(&reversed[4], 2);
    for (int offset = 6; offset < 46; offset += 4) PDSwapBytes(&reversed[offset], 4);
    CPDClientInfo refused;
    CPDMemArchive plain(reversed.data(), 46, false);
    EXPECT_FALSE(refused.Read(plain));
    // A refused record leaves the default kind in place, although the bytes held a presenter.
    EXPECT_EQ(refused.GetKind(), kPDClientAttendee);
    // The printing switch is global, so it is turned on just for this one read and off again at
    // once. Left on, it would make later reads accept reversed records too.
    PDSetRemotePrinting(true);
    CPDClientInfo printed;
    CPDMemArchive printing(reversed.data(), 46, false);
    EXPECT_TRUE(printed.Read(printing));
    PDSetRemotePrinting(false);
    EXPECT_EQ(printed.GetScreenWidth(), 1920u);
    EXPECT_EQ(printed.GetNode(), 0x10010u);

    bytes[4] = 2;  // another version
    CPDMemArchive other(bytes.data(), 46, false);
    EXPECT_FALSE(CPDClientInfo().Read(other));
}

TEST(ClockStamp, DelayCountsOnlyAcceptedStampsAndNeverGoesNegative) {
    // Static, so the lambda can read it without a capture, and the time source does not refer to a
    // local that has gone.
    static uint64_t now = 0;
    PDSetTimeSource([] { return now; });
    now = 1000000000ull;
    // Times count in units of 100 nanoseconds and delays in milliseconds: 2500 * 10000 units back
    // gives 2500. With 0 as the first argument the same stamp gives 0, and a stamp one second
    // ahead of the clock, 10000000 units, gives 0 instead of -1000.
    EXPECT_EQ(PDGetStampDelay(1, now - 2500 * 10000ull), 2500);
    EXPECT_EQ(PDGetStampDelay(0, now - 2500 * 10000ull), 0);
    EXPECT_EQ(PDGetStampDelay(1, now + 10000000ull), 0);
    PDSetTimeSource(nullptr);

    CPDPage page(nullptr);
    EXPECT_EQ(page.GetClockStamp().GetValue(), 0u);
    EXPECT_EQ(page.GetClockStamp().GetTimeBase(), 0u);
}


// A participant record as another viewer registers it.
std::vector<BYTE> Record(DWORD kind, DWORD node) {
    CPDClientInfo info;
    info.SetKind(kind);
    info.SetNode(node);
    // The user id is derived from the node, so a test can tell whose record was kept: node 0x10002
    // must come back with user 0x10003.
    info.SetUserId(node + 1);
    CPDMemArchive ar;
    info.Write(ar);
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

TEST_F(RemoteView, ParticipantsAreListedOnceAndGiveTheHostAndPresenterNodes) {
    PDSetSharingView(&view);
    // Clears the presenter node first, so the node found at the end can only come from the notice.
    view.SetPresenterNode(0);
    std::vector<std::vector<BYTE>> records{Record(kPDClientAttendee, 0x10002), Record(kPDClientHost, 0x10001),
                                           Record(kPDClientSilent, 0x10003),
                                           Record(kPDClientPresenter, 0x10002),  // a second record of a listed node
                                           {1, 2, 3, 4, 5}, Record(kPDClientPresenter, 0x10004)};
    constexpr uint32_t kKey = 9;
    view.GetEnrollParams().conferenceKey = kKey;
    std::vector<ArmParticipant> added;
    for (auto& record : records) {
        // The entries point into the record vectors and copy nothing, so the records have to stay
        // unchanged until the notice has been handled. The node number in the entry is left 0
        // here; the nodes the view lists come from the records themselves.
        added.push_back({0, record.data(), static_cast<uint32_t>(record.size()), kKey});
    }
    // An entry without data but with a plausible size: the view has to look at the pointer, not
    // just at the length.
    added.push_back({0x10005, nullptr, 46, kKey});
    // Records of another conference change nothing.
    auto foreignHost = Record(kPDClientHost, 0x10006);
    auto foreignPresenter = Record(kPDClientPresenter, 0x10007);
    // The foreign host goes first and the foreign presenter last. If the view took them, the first
    // would shift every index and the last would replace 0x10004 as the presenter.
    added.insert(added.begin(), {0, foreignHost.data(), static_cast<uint32_t>(foreignHost.size()), kKey + 1});
    added.push_back({0, foreignPresenter.data(), static_cast<uint32_t>(foreignPresenter.size()), 0});
    EXPECT_EQ(view.OnParticipants(static_cast<uint16_t>(added.size()), added.data(), 0, nullptr), 0);

    // Of the records with the right key, the silent node, the second record of 0x10002, the
    // five-byte record and the one without data drop out. That leaves 0x10002, 0x10001 and 0x10004
    // at indexes 0, 1 and 2, in order of arrival.
    EXPECT_EQ(view.GetParticipantCount(), 3);
    EXPECT_EQ(view.GetLastParticipantIndex(), 2);
    EXPECT_EQ(view.FindParticipant(0x10002), 0);
    EXPECT_EQ(view.FindParticipant(0x10001), 1);
    EXPECT_EQ(view.FindParticipant(0x10004), 2);
    EXPECT_EQ(view.FindParticipant(0x10003), -1);
    EXPECT_EQ(view.FindParticipant(0x10006), -1);
    EXPECT_EQ(view.FindParticipant(0x10007), -1);
    ASSERT_NE(view.GetParticipant(0x10002), nullptr);
    // The first record of a node wins: the later one that calls 0x10002 a presenter does not
    // change its kind.
    EXPECT_EQ(view.GetParticipant(0x10002)->GetKind(), kPDClientAttendee);
    EXPECT_EQ(view.GetParticipant(0x10002)->GetUserId(), 0x10003u);
    EXPECT_EQ(view.GetParticipant(0x10003), nullptr);
    EXPECT_EQ(view.GetHostNode(), 0x10001u);
    EXPECT_EQ(view.GetPresenterNode(), 0x10004u);
    // Not presenting: nobody is told who presents.
    EXPECT_TRUE(controller.sent.empty());

    // Removal goes by node, and a node that is not listed is passed over. Later entries move up,
    // so 0x10004 goes from index 2 to 1 and an index must not be kept across a notice.
    const uint32_t gone[] = {0x10002, 0x9999};
    view.OnParticipants(0, nullptr, 2, gone);
    EXPECT_EQ(view.GetParticipantCount(), 2);
    EXPECT_EQ(view.FindParticipant(0x10002), -1);
    EXPECT_EQ(view.FindParticipant(0x10004), 1);
    view.OnParticipants(0, nullptr, 0, nullptr);
    EXPECT_EQ(view.GetParticipantCount(), 2);
}

int g_foreignCallouts = 0;
long ForeignKeyCallout(PDCallbackType, PDCallbackCommand, void*, void*) {
    ++g_foreignCallouts;
    return 0;
}

// Everything of the view that a participant notice can change, as text.
std::string ForeignKeyState(CDvRemoteView& view, const FakeController& controller) {
    std::string state;
    auto add = [&state](const char* name, unsigned long long value) {
        state += name;
        state += '=' + std::to_string(value) + ' ';
    };
    add("count", static_cast<unsigned>(view.GetParticipantCount()));
    add("last", static_cast<unsigned>(view.GetLastParticipantIndex()));
    for (DWORD node : {0x10020u, 0x10030u, 0x10040u, 0x10050u, 0x10060u}) {
        add("index", static_cast<unsigned>(view.FindParticipant(node)));
        if (CPDClientInfo* info = view.GetParticipant(node)) {
            add("kind", info->GetKind());
            add("user", info->GetUserId());
        }
    }
    add("host", view.GetHostNode());
    add("presenter", view.GetPresenterNode());
    add("session", static_cast<unsigned>(view.GetSessionState()));
    add("awaiting", static_cast<unsigned>(view.IsAwaiting()));
    for (int priority = 0; priority < kDvQueueCount; ++priority) {
        add("queued", static_cast<unsigned>(view.GetQueuedCount(priority)));
    }
    add("sent", controller.sent.size());
    for (const auto& sent : controller.sent) {
        add("target", sent.target);
        add("bytes", sent.bytes.size());
    }
    for (const std::string& call : controller.calls) {
        state += call + ' ';
    }
    add("callouts", static_cast<unsigned>(g_foreignCallouts));
    return state;
}

TEST_F(RemoteView, ANoticeOfAnotherConferenceChangesNothing) {
    PDSetSharingView(&view);
    PDSetHostCallback(&ForeignKeyCallout);
    g_foreignCallouts = 0;
    view.SetPlayback(false);
    // A presenter outside playback answers newcomers with a message. Without this state, a foreign
    // attendee wrongly taken in could pass without leaving a trace in the sent list.
    view.SetPresenting(true);
    view.GetEnrollParams().sessionHandle = 77;
    constexpr uint32_t kKey = 9;
    view.GetEnrollParams().conferenceKey = kKey;
    view.SetPresenterNode(0x10010);
    // One attendee of this conference is listed and has been told who presents.
    auto listed = Record(kPDClientAttendee, 0x10020);
    ArmParticipant own{0, listed.data(), static_cast<uint32_t>(listed.size()), kKey};
    view.OnParticipants(1, &own, 0, nullptr);
    ASSERT_EQ(view.GetParticipantCount(), 1);
    // The snapshot is taken after the view's own attendee is in, so it already holds one
    // participant and the message sent to it. The comparison therefore covers losing or altering
    // that entry as well as gaining others.
    const std::string before = ForeignKeyState(view, controller);

    // Every kind of record, under another key and under none: a host, a presenter, a new
    // attendee, a silent node, another record of the listed node, a record that does not read.
    std::vector<std::vector<BYTE>> records{Record(kPDClientHost, 0x10030),     Record(kPDClientPresenter, 0x10040),
                                           Record(kPDClientAttendee, 0x10050), Record(kPDClientSilent, 0x10060),
                                           Record(kPDClientHost, 0x10020),     {1, 2, 3}};
    // The keys are 10, 0 and the largest value, against the view's own key 9. Neither a zero key
    // nor one with all bits set may work as a wildcard.
    for (uint32_t key : {kKey + 1, 0u, 0xFFFFFFFFu}) {
        std::vector<ArmParticipant> added;
        for (auto& record : records) {
            added.push_back({0, record.data(), static_cast<uint32_t>(record.size()), key});
        }
        EXPECT_EQ(view.OnParticipants(static_cast<uint16_t>(added.size()), added.data(), 0, nullptr), 0);
        EXPECT_EQ(ForeignKeyState(view, controller), before) << key;
    }
    // The callback is global and counts for this test only, so it is taken out before other tests
    // run.
    PDSetHostCallback(nullptr);
}

// Registered again, the participant says its present role and carries the roster state
// that the active document keeps.
TEST(SessionRoster, ARepublishedParticipantCarriesItsRoleAndTheDocumentsRosterState) {
    CDvApp app;
    CPDDocument document(&app);
    document.SetDocumentId(0x20001);
    FakeController controller;
    CDvRemoteView view(nullptr);
    view.SetPlayback(true);
    ASSERT_TRUE(view.SetNodeController(&controller));
    view.SetApp(&app);
    struct Case {
        int presenter;
        bool withDocument;
        int roster;
        DWORD kind;
        uint32_t value;
    };
    // The role follows the presenter flag of the application and the value follows the roster
    // state of the active document. The last case keeps 5 in the document but makes no document
    // active, so the registered value has to be 0.
    const Case cases[] = {{0, true, 3, kPDClientAttendee, 3},
                          {1, true, 5, kPDClientPresenter, 5},
                          {1, false, 5, kPDClientPresenter, 0}};
    for (const Case& item : cases) {
        app.m_presenter = item.presenter;
        app.m_activeDocument = item.withDocument ? &document : nullptr;
        document.SetRosterState(item.roster);
        // Without this, a call that registers nothing would be judged by the record left from the
        // case before.
        controller.registered.clear();
        EXPECT_EQ(view.RepublishParticipant(), 1);
        CPDClientInfo info;
        CPDMemArchive in(controller.registered.data(), static_cast<int>(controller.registered.size()), false);
        ASSERT_TRUE(info.Read(in)) << item.roster;
        EXPECT_EQ(info.GetKind(), item.kind);
        EXPECT_EQ(controller.registeredValue, item.value);
    }
    // Locals go in reverse order, the view and the controller first, then the document, and the
    // application last. The links are cut here, so neither the view nor the application holds a
    // pointer to something already destroyed.
    app.m_activeDocument = nullptr;
    app.m_presenter = 0;
    view.SetApp(nullptr);
    view.SetNodeController(nullptr);
}

TEST_F(RemoteView, EmptyListGivesLastIndexZero) {
    EXPECT_EQ(view.GetParticipantCount(), 0);
    // The last index of an empty list is 0, the same as for a list of one. A caller has to check
    // the count before it uses the index.
    EXPECT_EQ(view.GetLastParticipantIndex(), 0);
    EXPECT_EQ(view.FindParticipant(0), -1);
}

TEST_F(RemoteView, APresenterTellsEachNewcomerButTheSilentOnesWhoPresents) {
    PDSetSharingView(&view);
    // Messages go out of the queues only outside playback.
    view.SetPlayback(false);
    view.SetPresenting(true);
    view.GetEnrollParams().sessionHandle = 77;
    view.SetPresenterNode(0x10010);
    auto attendee = Record(kPDClientAttendee, 0x10020);
    auto silent = Record(kPDClientSilent, 0x10030);
    auto self = Record(kPDClientPresenter, 0x10010);
    // The entries name no conference key and the view's own is not set in this test either, so
    // they count as belonging to its conference.
    ArmParticipant added[] = {{0, attendee.data(), static_cast<uint32_t>(attendee.size())},
                              {0, silent.data(), static_cast<uint32_t>(silent.size())},
                              {0, self.data(), static_cast<uint32_t>(self.size())}};
    view.OnParticipants(3, added, 0, nullptr);
    // Three newcomers give one message: the silent node is skipped, and so is 0x10010, which is
    // itself the presenter that would be announced.
    ASSERT_EQ(controller.sent.size(), 1u);
    EXPECT_EQ(controller.sent[0].target, 0x10020u);
    EXPECT_EQ(controller.sent[0].priority, 2u);
    const std::vector<BYTE>& bytes = controller.sent[0].bytes;
    ASSERT_EQ(PDPeekPduCode(bytes.data(), static_cast<int>(bytes.size())), PD_PDU_PRESENTER);
    CPDPresenterPdu message;
    CPDMemArchive in(const_cast<BYTE*>(bytes.data()), static_cast<int>(bytes.size()), false);
    ASSERT_TRUE(message.Read(in));
    EXPECT_EQ(message.m_first, 0u);
    EXPECT_EQ(message.m_node, 0x10010u);
    // The same newcomer again is not answered twice.
    view.OnParticipants(1, added, 0, nullptr);
    EXPECT_EQ(controller.sent.size(), 1u);
}

TEST(SessionView, SpecialDocumentsAreTheWhiteboardAndTheQuickStartDocument) {
    // A low word of zero is not enough to be special: 0xFFE00000 and 0 have one too and are
    // refused. One more in the low word, as in 0x10001, makes an ordinary document.
    const std::pair<DWORD, bool> cases[] = {{0x10000, true},   {0x0FFE0000, true}, {0, false},
                                            {0x10001, false},  {0xFFFF, false},    {0x0FFE0001, false},
                                            {0xFFE00000, false}};
    for (auto [id, special] : cases) {
        EXPECT_EQ(CDvRemoteView::IsSpecialDocument(id), special) << std::hex << id;
    }
}

// An application with a whiteboard of one page and an active document of three pages, the two
// kinds of document the view has to reach. The view finds them through the application, so the
// tests can change either side and look at the other.
class SessionDocuments : public ::testing::Test {
protected:
    void SetUp() override {
        whiteboard.SetDocumentId(0x10000);
        shared.SetDocumentId(0x20001);
        shared.SetPageCount(3);
        whiteboard.SetPageCount(1);
        // The sent and published state lives in the documents' page entries.
        for (int page = 0; page < 3; ++page) {
            AddEntry(shared, page);
        }
        AddEntry(whiteboard, 0);
        app.m_whiteboard = &whiteboard;
        app.m_activeDocument = &shared;
        // The list holds just the shared document; the whiteboard is reached through its own
        // pointer. A walk over all documents has to look in both places.
        app.m_documents.push_back(&shared);
        view.SetApp(&app);
    }
    void TearDown() override {
        // The application is the first member and so the last destroyed, after both documents. Its
        // pointers are cleared here so that it does not refer to them by then.
        app.m_documents.clear();
        app.m_whiteboard = nullptr;
        app.m_activeDocument = nullptr;
        view.m_document = nullptr;
    }

    static void AddEntry(CPDDocument& document, int page) {
        auto* entry = new CPDPageEntry;
        entry->m_pageNumber = static_cast<WORD>(page);
        document.AddPageEntry(entry);
    }

    // Writes the marks as text, the document before the colon and two characters for each page
    // after it. "SP:sp-psp" is a document sent and published whose page 1 is published but not
    // sent. The loop ends at the first page without an entry, so the one-page whiteboard gives
    // "--:--".
    std::string Marks(const CPDDocument& document) {
        std::string text = document.IsSent() ? "S" : "-";
        text += document.IsPublished() ? "P:" : "-:";
        for (int page = 0; page < 3 && document.GetPageEntry(page); ++page) {
            text += document.IsPageSent(page) ? "s" : "-";
            text += document.IsPagePublished(page) ? "p" : "-";
        }
        return text;
    }

    CDvApp app;
    CPDDocument whiteboard{&app};
    CPDDocument shared{&app};
    CDvRemoteView view{nullptr};
};

TEST_F(SessionDocuments, SharingStateFlagsSetTheSentMarks) {
    struct Case {
        WORD flags;
        int page;
        bool startOn;
        const char* marks;
    };
    // Bit 8 addresses the document, bit 9 the page given and bit 13 every page; bit 1, or neither
    // low bit, means on, and bit 0 alone means off. For example, 0x0201 with page 1 has bits 9 and
    // 0, so "SP:spspsp" becomes "SP:sp-psp". Bit 13 moves the document's own mark along with the
    // pages. The published marks stay as they were in every case.
    const Case cases[] = {
        {0x0101, 0, true, "-P:spspsp"},   // document off
        {0x0103, 0, false, "S-:------"},  // bit 1 wins over bit 0
        {0x0102, 0, false, "S-:------"},
        {0x0201, 1, true, "SP:sp-psp"},   // page 1 off
        {0x0302, 2, false, "S-:----s-"},  // document and page 2 on
        {0x0202, 3, false, "--:------"},  // a page the document does not have
        {0x0202, -1, false, "--:------"},
        {0x0002, 0, false, "--:------"},  // neither bit 8, 9 nor 13
        {0x0100, 0, false, "S-:------"},  // neither bit 0 nor 1: on
        {0x2001, 0, true, "-P:-p-p-p"},   // every page off
        {0x2302, 1, false, "S-:s-s-s-"},  // every page on; bits 8 and 9 not looked at
    };
    for (const Case& c : cases) {
        // Each case starts from the marks that make its effect visible: all on where something is
        // to be switched off, all off where something is to be switched on or nothing may happen.
        shared.SetAllPagesSent(c.startOn);
        shared.SetAllPagesPublished(c.startOn);
        EXPECT_TRUE(view.ApplySharingState(&shared, c.flags, c.page));
        EXPECT_EQ(Marks(shared), c.marks) << std::hex << c.flags << " page " << c.page;
    }
    // False is returned only for a missing document. Flags that address nothing, or a page that
    // does not exist, still give true, so the result does not say that a mark has changed.
    EXPECT_FALSE(view.ApplySharingState(nullptr, 0x0102, 0));
    EXPECT_TRUE(view.ApplySharingState(&shared, 0, 0));

    shared.SetAllPagesSent(false);
    shared.SetAllPagesPublished(false);
    CPDDocumentPdu document;
    document.m_sharingFlags = 0x0102;
    EXPECT_TRUE(view.ApplyDocumentSharingState(&shared, document));
    CPDPagePdu page;
    page.m_sharingFlags = 0x0202;
    page.m_page = 2;
    EXPECT_TRUE(view.ApplyPageSharingState(&shared, page));
    // The two messages add up: the first marks the document, the second page 2, and neither clears
    // what the other has set.
    EXPECT_EQ(Marks(shared), "S-:----s-");
    EXPECT_FALSE(view.ApplyPageSharingState(nullptr, page));
    EXPECT_FALSE(view.ApplyDocumentSharingState(nullptr, document));
}

TEST_F(SessionDocuments, DocumentsAreFoundByIdCurrentFirst) {
    EXPECT_EQ(view.GetCurrentDocument(), nullptr);
    view.m_document = &shared;
    EXPECT_EQ(view.GetCurrentDocument(), &shared);
    EXPECT_EQ(view.FindDocument(0x20001), &shared);
    EXPECT_EQ(view.FindDocument(0x10000), &whiteboard);
    EXPECT_EQ(view.FindDocument(0x20002), nullptr);
    // A view without an application and without a current document has nowhere to search and
    // answers null.
    CDvRemoteView alone(nullptr);
    EXPECT_EQ(alone.FindDocument(0x10000), nullptr);
}

TEST_F(SessionDocuments, RecordingRequestsResetTheMarksOfEveryDocument) {
    // Without an application there are no documents to record, so the request fails with -1 and
    // the channel stays off.
    CDvRemoteView bare(nullptr);
    EXPECT_EQ(bare.SendSessionRequest(kDvSessionStartRecording), -1);
    EXPECT_FALSE(bare.IsRecordingChannelOn());

    for (CPDDocument* document : {&whiteboard, &shared}) {
        document->SetAllPagesSent(true);
        document->SetAllPagesPublished(true);
    }
    EXPECT_EQ(view.SendSessionRequest(kDvSessionStartRecording), 0);
    EXPECT_TRUE(view.IsRecordingChannelOn());
    EXPECT_EQ(view.GetChannel().GetView(), &view);
    EXPECT_EQ(view.GetChannel().GetChannelValue(), 0);
    EXPECT_EQ(Marks(shared), "--:------");
    EXPECT_EQ(Marks(whiteboard), "--:--");

    EXPECT_EQ(view.SendSessionRequest(kDvSessionStopAndPublish), 0);
    EXPECT_FALSE(view.IsRecordingChannelOn());
    EXPECT_EQ(view.GetChannel().GetView(), nullptr);
    EXPECT_EQ(view.GetChannel().GetChannelValue(), -1);
    // Stopping with publication marks the document and its pages as published but does not bring
    // back the sent marks that the start has cleared.
    EXPECT_EQ(Marks(shared), "-P:-p-p-p");
    EXPECT_EQ(Marks(whiteboard), "-P:-p");

    // Starting again clears them again; a plain stop leaves them.
    view.SendSessionRequest(kDvSessionStartRecording);
    EXPECT_EQ(Marks(shared), "--:------");
    // A mark set during the recording, so that the plain stop has something it could wrongly
    // clear.
    shared.SetSent(true);
    EXPECT_EQ(view.SendSessionRequest(kDvSessionStopRecording), 0);
    EXPECT_FALSE(view.IsRecordingChannelOn());
    EXPECT_EQ(Marks(shared), "S-:------");
}

TEST_F(SessionDocuments, TheActiveDocumentIsRecordedOnlyByAPresenter) {
    CDvSessionChannel& channel = view.GetChannel();
    EXPECT_FALSE(channel.SendActiveDocument(0, &view, &app));  // not started
    // Started without a view and an application, the channel is on but has recorded nothing yet,
    // which lets the calls below be tested one at a time.
    channel.Start(0, nullptr, nullptr);
    EXPECT_FALSE(channel.SendActiveDocument(0, &view, nullptr));
    // True here does not mean that the document was recorded: without the presenter role the call
    // succeeds and leaves the recorded document at -1.
    EXPECT_TRUE(channel.SendActiveDocument(0, &view, &app));
    EXPECT_EQ(channel.GetRecordedDocument(), -1);
    app.m_presenter = 1;
    EXPECT_TRUE(view.IsPresenting());
    EXPECT_TRUE(channel.SendActiveDocument(0, &view, &app));
    EXPECT_EQ(channel.GetRecordedDocument(), 0x20001);
    EXPECT_TRUE(channel.NoteDataId(5));
    // The refusing flag is added to the default ones, and the same id that was accepted just
    // before is now turned down.
    channel.SetFlags(kDvChannelDefaultFlags | kDvChannelRefuseDataIds);
    EXPECT_FALSE(channel.NoteDataId(5));
    app.m_presenter = 0;
    channel.Stop();
}

// A presenter's recording starts with its active document: the header, the activation,
// the page shown and the zoom go into the recording, and the session hears which document
// and pages the recording holds.
TEST_F(SessionDocuments, StartingTheRecordingRecordsThePresentersActiveDocument) {
    FakeController controller;
    // Playback is on only while the controller is handed over. The recording runs with it off,
    // since messages leave the queues only then.
    view.SetPlayback(true);
    ASSERT_TRUE(view.SetNodeController(&controller));
    view.SetPlayback(false);
    view.GetEnrollParams().defaultDestination = 1;
    shared.SetName("deck");
    app.m_presenter = 1;
    view.GetChannel().Start(0, &view, &app);
    app.m_presenter = 0;
    view.GetChannel().Stop();
    // The controller goes before the view: the view lets go of it first.
    view.SetPlayback(true);
    view.SetNodeController(nullptr);
    // The records are the sends the recording control announces; the rest is the session's.
    std::vector<int> kinds;
    std::vector<std::vector<BYTE>> session;
    size_t send = 0;
    for (size_t i = 0; i < controller.calls.size(); ++i) {
        if (controller.calls[i] != "SendData") {
            continue;
        }
        const std::vector<BYTE>& bytes = controller.sent[send++].bytes;
        // A send belongs to the recording only if the control call stands directly before it in
        // the list. For such a send the byte at offset 4 is kept as its kind, or -1 if the message
        // is too short to have one.
        if (i > 0 && controller.calls[i - 1] == "Control(-200)") {
            kinds.push_back(bytes.size() > 4 ? bytes[4] : -1);
        } else {
            session.push_back(bytes);
        }
    }
    // The header, the activation and the page, each unannounced; the zoom.
    EXPECT_EQ(kinds, (std::vector<int>{128, 129, 131, 255}));
    ASSERT_EQ(session.size(), 1u);
    ASSERT_EQ(PDPeekPduCode(session[0].data(), static_cast<int>(session[0].size())), PD_PDU_CHANNEL);
    CPDChannelPdu notice;
    CPDMemArchive in(session[0].data(), static_cast<int>(session[0].size()), false);
    ASSERT_TRUE(notice.Read(in));
    EXPECT_EQ(notice.m_kind, 16u);
    // 0x2002 has bits 13 and 1 set, the combination that ApplySharingState reads as every page on.
    EXPECT_EQ(notice.m_value, 0x2002u);
    EXPECT_EQ(notice.m_values[0], 0x20001u);
    EXPECT_EQ(notice.m_values[1], 0u);
    EXPECT_EQ(view.GetChannel().GetRecordedDocument(), 0x20001);
    EXPECT_TRUE(shared.IsSent());
}

// The sharing view and the document keep one record: what one side marks, the other sees.
TEST_F(SessionDocuments, PagesMarkedByTheSessionAreSentForTheDocumentAndBack) {
    shared.SetAllPagesSent(false);
    EXPECT_TRUE(view.ApplySharingState(&shared, 0x2002, 0));
    EXPECT_TRUE(shared.AreAllPagesSent());
    // The low four bits hold 2 for sent and 1 for cleared, in the document's state as in the
    // page's, which is why the page checked below has to show 0x01 and not 0.
    EXPECT_EQ(shared.GetShareState() & 0x0F, 0x02u);
    EXPECT_TRUE(view.ApplySharingState(&shared, 0x0201, 1));
    EXPECT_FALSE(shared.AreAllPagesSent());
    EXPECT_TRUE(shared.IsPageSent(0));
    EXPECT_FALSE(shared.IsPageSent(1));
    EXPECT_EQ(shared.GetPageEntry(1)->m_state & 0x0F, 0x01u);

    // Marked through the document, cleared by the recording start of the sharing view.
    shared.SetPageSent(1, true);
    shared.SetPublished(true);
    // Only page 1 had to be marked again: clearing it earlier left the document and the other
    // pages sent. The pages show as published because a new page entry starts that way.
    EXPECT_EQ(Marks(shared), "SP:spspsp");
    EXPECT_EQ(view.SendSessionRequest(kDvSessionStartRecording), 0);
    EXPECT_EQ(Marks(shared), "--:------");
    view.SendSessionRequest(kDvSessionStopRecording);
}

TEST(SessionView, PageMarksStayWithinThePages) {
    CPDDocument document(nullptr);
    for (int page = 0; page < 3; ++page) {
        auto* entry = new CPDPageEntry;
        entry->m_pageNumber = static_cast<WORD>(page);
        document.AddPageEntry(entry);
    }
    // Pages 3 and -1 have no entry, so marking them is ignored, and asking for them later gives
    // false. The page count is not set in this test: the entries alone decide which pages exist.
    document.SetPageSent(3, true);
    document.SetPageSent(-1, true);
    document.SetPagePublished(0, false);
    document.SetPageSent(2, true);
    EXPECT_TRUE(document.IsPageSent(2));
    EXPECT_FALSE(document.IsPageSent(1));
    EXPECT_FALSE(document.IsPageSent(3));
    EXPECT_FALSE(document.IsPageSent(-1));
    EXPECT_FALSE(document.IsPagePublished(0));
    // Page 1 was not touched, so this is the starting state of an entry: published, but not sent.
    EXPECT_TRUE(document.IsPagePublished(1));
    CPDDocument empty(nullptr);
    // With no pages the call reports 0 and yet marks the document itself as sent.
    EXPECT_EQ(empty.SetAllPagesSent(true), 0);
    EXPECT_TRUE(empty.IsSent());
    EXPECT_FALSE(empty.IsPageSent(0));
}

TEST(SessionView, FreshViewRemembersNoPagesAndRemotePrintingIsSupported) {
    CDvRemoteView view(nullptr);
    // The starting values are 0xFFFFFFFE and 0xFFFE, not zeros, so the first page of a document is
    // not mistaken for one already announced or requested.
    EXPECT_EQ(view.GetLastAnnouncedPage().documentId, static_cast<DWORD>(-2));
    EXPECT_EQ(view.GetLastAnnouncedPage().page, static_cast<WORD>(-2));
    EXPECT_EQ(view.GetLastRequestedPage().documentId, static_cast<DWORD>(-2));
    EXPECT_EQ(view.GetLastRequestedPage().page, static_cast<WORD>(-2));
    EXPECT_EQ(view.GetRemotePrintingSupport(), 1u);
    view.SetRemotePrintingSupport(0);
    EXPECT_EQ(view.GetRemotePrintingSupport(), 0u);
    // Reset has to restore the support that was switched off just before, not merely leave it as
    // it is.
    view.Reset();
    EXPECT_EQ(view.GetRemotePrintingSupport(), 1u);
    EXPECT_EQ(view.GetChannel().GetFlags(), 17u);
    EXPECT_FALSE(view.GetChannel().IsStarted());
    EXPECT_EQ(view.GetChannel().GetRecordedDocument(), -1);
    // Blocks still queued go with the view.
    view.GetPublishBlocks().Add(new CPDMemBlock(8));
    view.GetRequestBlocks().Add(new CPDMemBlock(4));
}

}  // namespace
