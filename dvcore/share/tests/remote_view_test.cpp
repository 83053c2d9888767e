// The session view against a scripted node controller, the participant record and the
// clock stamp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "../../model/archive.h"
#include "../../model/module_globals.h"
#include "../../document/page.h"
#include "client_info.h"
#include "clock_sync.h"
#include "remote_view.h"
#include "share_globals.h"

namespace {

// Answers each call as scripted and lists what it was asked.
class FakeController : public IArmNodeController {
public:
    int Release() override { return Note("Release"); }
    int Enroll(IArmEnrollSink*, uint32_t, uint32_t, uint32_t, uint32_t) override { return Note("Enroll"); }
    int Unenroll(IArmEnrollSink*, uint32_t) override { return Note("Unenroll"); }
    int Control(int code, uint32_t pair[2]) override {
        if (code == kArmControlQueryFlags) pair[1] = flags;
        return Note("Control(" + std::to_string(code) + ")");
    }
    int JoinConference(const char*, uint16_t, IArmConferenceSink*, uint32_t) override {
        Note("JoinConference");
        return joinResult;
    }
    int LeaveConference(const char*, uint16_t, IArmConferenceSink*) override { return Note("LeaveConference"); }
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t* handle) override {
        *handle = 77;
        return Note("AttachSession");
    }
    int RegisterProperty(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const ArmPropertyRecord*,
                         const void*, uint32_t, uint32_t) override {
        Note("RegisterProperty");
        return registerResult;
    }
    int SendData(uint32_t, uint32_t, uint32_t, const void*, uint32_t, uint32_t) override { return Note("SendData"); }
    int DetachSession(uint32_t) override { return Note("DetachSession"); }
    int RequestGlobalIds(uint32_t, uint32_t, IArmGlobalIdSink*) override { return Note("RequestGlobalIds"); }
    int AllocGlobalId(uint32_t* id) override {
        *id = 1;
        return Note("AllocGlobalId");
    }
    int FreeGlobalId(uint32_t) override { return Note("FreeGlobalId"); }
    int SendSharedData(uint32_t, uint32_t, MBMEMHANDLE, uint32_t) override { return Note("SendSharedData"); }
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
    int Encode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int Decode(uint32_t, uint32_t, const void*, uint32_t*, void**, uint32_t) override { return kArmFailed; }
    int FreeBuffer(void*) override { return 0; }

    int Note(const std::string& call) {
        calls.push_back(call);
        return 0;
    }

    std::vector<std::string> calls;
    uint32_t flags = 0;
    int joinResult = 0;
    int registerResult = 0;
};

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
    CDvRemoteView view{nullptr};
};

TEST_F(RemoteView, NodeControllerIsTakenOnlyInPlayback) {
    CDvRemoteView live(nullptr);
    EXPECT_FALSE(live.SetNodeController(&controller));
    EXPECT_EQ(live.GetSessionState(), 0);
    EXPECT_EQ(view.GetSessionState(), 1);
    EXPECT_EQ(view.GetPresenterNode(), 0xFFFFFFFFu);
    PDSetSharingView(&view);
}

TEST_F(RemoteView, AlreadyJoinedAttachesAtOnce) {
    controller.joinResult = kArmAlreadyJoined;
    view.OnEnrollConfirm(0, 42);
    EXPECT_EQ(controller.calls, (std::vector<std::string>{"JoinConference", "AttachSession", "Control(-230)"}));
    EXPECT_EQ(view.GetEnrollParams().sessionHandle, 77u);
}

TEST_F(RemoteView, EncodingFlagFollowsBitTwoOfTheQueriedFlags) {
    controller.flags = kArmFlagEncoded | 1;
    CDvRemoteView::QueryEncoding();
    EXPECT_TRUE(CDvRemoteView::IsDataEncoded());
    controller.flags = 3;
    CDvRemoteView::QueryEncoding();
    EXPECT_FALSE(CDvRemoteView::IsDataEncoded());
    void* out = nullptr;
    int size = 0;
    EXPECT_FALSE(CDvRemoteView::EncodeData("x", 1, &out, &size));
    char* text = nullptr;
    EXPECT_FALSE(CDvRemoteView::DecodeText("x", 1, &text));
    EXPECT_EQ(text, nullptr);
}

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
    ASSERT_EQ(chdir("/"), 0);
    CDvRemoteView view(nullptr);
    EXPECT_EQ(view.Enroll(0, 1, 1, 1, "cwd"), 0);
    ASSERT_NE(getcwd(after, sizeof(after)), nullptr);
    EXPECT_STREQ(after, "/");
    view.Reset();
    ASSERT_EQ(chdir(before), 0);
}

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
    PDSwapBytes(&reversed[0], 4);
    PDSwapBytes(&reversed[4], 2);
    for (int offset = 6; offset < 46; offset += 4) PDSwapBytes(&reversed[offset], 4);
    CPDClientInfo refused;
    CPDMemArchive plain(reversed.data(), 46, false);
    EXPECT_FALSE(refused.Read(plain));
    EXPECT_EQ(refused.GetKind(), kPDClientAttendee);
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
    static uint64_t now = 0;
    PDSetTimeSource([] { return now; });
    now = 1000000000ull;
    EXPECT_EQ(PDGetStampDelay(1, now - 2500 * 10000ull), 2500);
    EXPECT_EQ(PDGetStampDelay(0, now - 2500 * 10000ull), 0);
    EXPECT_EQ(PDGetStampDelay(1, now + 10000000ull), 0);
    PDSetTimeSource(nullptr);

    CPDPage page(nullptr);
    EXPECT_EQ(page.GetClockStamp().GetValue(), 0u);
    EXPECT_EQ(page.GetClockStamp().GetTimeBase(), 0u);
}

}  // namespace
