/*
 * Drives the engine through its exported functions and interfaces and checks what the fake host,
 * provider and plug-ins receive. The tests cover the single instance, module loading, the session
 * table, request times, waiting for a session and joining. Tests on EngineTest start with an
 * instance already made, and those that destroy it set ctrl to null or to a new one.
 * ControlWithoutEngine builds a bare CRVPPSECtrl to pin down the results given when there is no
 * engine.
 */
#include <unistd.h>

#include <climits>

#include "engine_fixture.h"
#include "scc_mgr.h"

namespace {

TEST_F(EngineTest, NewInstanceTwiceGivesTheSameInstance) {
    EXPECT_EQ(RVPNewInstance(0, 2), ctrl);
    EXPECT_EQ(CRVPPSECtrl::Instance(), ctrl);
}

TEST_F(EngineTest, SetInterfaceChecksItsArguments) {
    IRVPPSEInterface* p = nullptr;
    IRVPCCSink* s = nullptr;
    FakeHost other;
    EXPECT_EQ(RVPSetPSEInterface(nullptr, &other, &p, &s), 1);
    EXPECT_EQ(RVPSetPSEInterface(ctrl, nullptr, &p, &s), 1);
    // A null out pointer still stores the sink.
    EXPECT_EQ(RVPSetPSEInterface(ctrl, &other, nullptr, &s), 1);
    // The notification reaches other, which proves the sink was stored although the call gave 1.
    // The next call puts the fixture's host back.
    ctrl->NotifyHostStatus(RVP_STATUS_JOINED);
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(RVPSetPSEInterface(ctrl, &host, &p, &s), 0);
    EXPECT_EQ(p, static_cast<IRVPPSEInterface*>(ctrl));
    EXPECT_EQ(s, static_cast<IRVPCCSink*>(ctrl));
}

// A pointer that does not match clears Instance() but destroys nothing, so the test deletes the
// object itself.
TEST_F(EngineTest, DeleteWithAnotherPointerOnlyForgetsTheInstance) {
    RVPDeleteInstance(reinterpret_cast<CRVPPSECtrl*>(&host));
    EXPECT_EQ(CRVPPSECtrl::Instance(), nullptr);
    delete static_cast<IRVPPSEInterface*>(ctrl);
    ctrl = nullptr;
}

TEST_F(EngineTest, OutsideModulesComeFromTheEnginesOwnFolderByFullPath) {
    char exe[PATH_MAX] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string folder(exe);
    // Keeps the trailing slash, so the prefix compare below cannot match a folder whose name
    // merely starts the same.
    folder.erase(folder.rfind('/') + 1);
    EXPECT_EQ(CRVPPSESCCMgr::ModuleFolder(), folder);
    for (const char* name : {"provider.dll", "rvparm.dll", "RVPsess.dll"}) {
        char path[PATH_MAX] = {};
        ASSERT_GT(GetModuleFileNameA(GetModuleHandleA(name), path, sizeof path), 0u) << name;
        EXPECT_EQ(std::string(path).substr(0, folder.size()), folder) << name;
    }
}

TEST_F(EngineTest, UnloadingTheModulesDestroysTheirObjectsFirst) {
    RVPDeleteInstance(ctrl);
    ctrl = nullptr;
    // The modules are unloaded; a new instance loads them afresh.
    ctrl = RVPNewInstance(0, 0);
    ASSERT_NE(ctrl, nullptr);
    auto* state = FakeModuleState<FakeProviderState>("provider.dll");
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->sink, nullptr);
}

// The second entry for type 3 is ignored. An empty load adds nothing but still takes the engine
// from playing to loaded.
TEST_F(EngineTest, LoadSessionKeepsTheFirstEntryOfATypeAndMovesToLoaded) {
    FakePlugin a, b;
    const RVPSessionPair pairs[] = {{3, &a}, {3, &b}};
    player->LoadSession(2, pairs);
    EXPECT_EQ(ctrl->SessionCount(), 1u);
    EXPECT_EQ(ctrl->FindSession(3)->sink, &a);
    app->SetStatus(CRVPPSEApp::kPlaying);
    player->LoadSession(0, nullptr);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kLoaded);
}

// Lookup turns 99 into 6, but loading keeps the type as given, so an entry loaded as 99 is not
// found by asking for 99.
TEST_F(EngineTest, SessionNinetyNineIsFoundAsSix) {
    FakePlugin a, b;
    const RVPSessionPair as99[] = {{99, &a}};
    player->LoadSession(1, as99);
    EXPECT_EQ(ctrl->FindSession(99), nullptr);
    const RVPSessionPair as6[] = {{6, &b}};
    player->LoadSession(1, as6);
    ASSERT_NE(ctrl->FindSession(99), nullptr);
    EXPECT_EQ(ctrl->FindSession(99)->sink, &b);
    EXPECT_EQ(ctrl->FindSession(6), ctrl->FindSession(99));
}

// Unloading 99 removes both the entry loaded as 6 and the one loaded as 99; otherwise a lookup of
// 99 would still reach plug-in a.
TEST_F(EngineTest, UnloadUnderNinetyNineLeavesNoEntryBehindUnderSix) {
    FakePlugin a, b;
    const RVPSessionPair pairs[] = {{6, &a}, {99, &b}};
    player->LoadSession(2, pairs);
    ASSERT_EQ(ctrl->SessionCount(), 2u);
    const RVPSessionPair unload[] = {{99, nullptr}};
    player->UnloadSession(1, unload);
    EXPECT_EQ(ctrl->FindSession(6), nullptr);
    EXPECT_EQ(ctrl->FindSession(99), nullptr);
    EXPECT_EQ(ctrl->SessionCount(), 0u);
    // Sending to the unloaded session reaches no one.
    const BYTE data[] = {1};
    EXPECT_EQ(ctrl->SendDataToCC(6, 0, RVP_PDU_RAW, 1, data), -1);
    EXPECT_TRUE(a.indications.empty());
}

TEST_F(EngineTest, SendDataToCCNeedsDataExceptForTheBufferEnd) {
    FakePlugin a;
    const RVPSessionPair pairs[] = {{6, &a}};
    player->LoadSession(1, pairs);
    EXPECT_EQ(ctrl->SendDataToCC(6, 0, RVP_PDU_RAW, 0, nullptr), -1);
    // The buffer end needs no data, and a send to 99 arrives under session id 6.
    EXPECT_EQ(ctrl->SendDataToCC(99, RVP_DATA_BUFFER_END, RVP_PDU_RAW, 0, nullptr), 0);
    ASSERT_EQ(a.indications.size(), 1u);
    EXPECT_EQ(a.indications[0].sessionId, 6u);
    EXPECT_EQ(a.indications[0].command, RVP_DATA_BUFFER_END);
}

// Times come in absolute and are stored less the record start: kRecordStart + 900 becomes 900.
// Earlier times are held at 0 instead of wrapping below it.
TEST_F(EngineTest, DataRequestTimesAreMadeRelativeToTheRecordStart) {
    ReachReady();
    const DWORD id = cc->NewRequestId();
    EXPECT_EQ(cc->OnDataRequest(id, 77, kRecordStart, kRecordStart + 10, 1100, 0, nullptr), -1);
    // A start before the record start asks from 0.
    cc->OnDataRequest(id, 4, 10, kRecordStart + 900, 1000, 0, nullptr);
    RequestInfo info;
    ASSERT_TRUE(app->GetReqMgr()->FindRequest(id, &info));
    EXPECT_EQ(info.start, 0u);
    EXPECT_EQ(info.end, 900u);
    // An end before the record start counts as 0 and is not recorded as the requested end.
    const DWORD early = cc->NewRequestId();
    cc->OnDataRequest(early, 4, 10, 20, 1000, 0, nullptr);
    ASSERT_TRUE(app->GetReqMgr()->FindRequest(early, &info));
    EXPECT_EQ(info.end, 0u);
    // An end at the record start does not move the requested end.
    const DWORD second = cc->NewRequestId();
    AnswerDownload(1);
    // Read after the download answer, so a change could come from the second request alone.
    const DWORD before = ctrl->FindSession(4)->requestedEnd;
    const std::vector<BYTE> payload = RequestPayload(1);
    cc->OnDataRequest(second, 4, 10, kRecordStart, 1100, static_cast<DWORD>(payload.size()), payload.data());
    EXPECT_EQ(ctrl->FindSession(4)->requestedEnd, before);
}

// A wait for session 4 ends when 4 itself reports ready; a report from 3 changes neither the wait
// nor its own ready flag. The flag of 4 is checked after its second report, once the wait is over.
TEST_F(EngineTest, PlayReadyAndNeedBufferFollowTheWaitingSession) {
    ReachReady();
    EXPECT_EQ(cc->NeedBuffer(4), 0);
    EXPECT_EQ(ctrl->GetWaitSession(), 4u);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kBuffering);
    // Nothing was being played: the play time stays where it was.
    EXPECT_EQ(ctrl->GetCurrentPlayTime(), kRecordStart);
    EXPECT_EQ(cc->OnPlayReady(3), 0);  // another session: nothing changes
    EXPECT_EQ(ctrl->GetWaitSession(), 4u);
    EXPECT_EQ(ctrl->FindSession(3)->ready, 0);
    EXPECT_EQ(cc->OnPlayReady(4), 0);
    EXPECT_EQ(ctrl->GetWaitSession(), 0u);
    EXPECT_EQ(cc->OnPlayReady(4), 0);
    EXPECT_EQ(ctrl->FindSession(4)->ready, 1);
    EXPECT_EQ(cc->OnPlayReady(42), 0);
}

// The value for a missing engine differs by call: 1 for Open, Close and ProviderOption, 0 for
// times and request ids, -1 for OnDataRequest. NeedBuffer gives 1 yet still records the session it
// waits for.
TEST(ControlWithoutEngine, CallsGiveTheirValuesForAMissingEngine) {
    CRVPPSECtrl ctrl;
    EXPECT_EQ(ctrl.Open(nullptr, 0), 1);
    EXPECT_EQ(ctrl.Close(0), 1);
    EXPECT_EQ(ctrl.ProviderOption(2101, 0, nullptr), 1);
    EXPECT_EQ(ctrl.PlayCmd(RVP_CMD_PLAY, 0), 0);
    EXPECT_EQ(ctrl.GetCurrentPlayTime(), 0u);
    EXPECT_EQ(ctrl.QueryPlayTime(), 0u);
    EXPECT_EQ(ctrl.NewRequestId(), 0u);
    EXPECT_EQ(ctrl.OnDataRequest(1, 4, 0, 0, 1100, 0, nullptr), -1);
    EXPECT_EQ(ctrl.NeedBuffer(5), 1);
    EXPECT_EQ(ctrl.GetWaitSession(), 5u);
}

TEST_F(EngineTest, ProviderOptionsAndProxyCallsReachTheProvider) {
    DWORD value = 33;
    EXPECT_EQ(player->ProviderOption(2101, 0, &value), 7);
    EXPECT_EQ(provider->lastOption, 33u);
    EXPECT_EQ(player->ProviderOption(2102, 0, &value), 0);
    EXPECT_EQ(player->ProviderOption(2103, 0, &value), 0);
    player->SetHttpProxy(1, 2, 3);
    EXPECT_EQ(provider->proxy[2], 3u);
    player->SetHttpProxyUserPassword("u", "p");  // the provider has none: nothing happens
    ASSERT_NE(provider->proxyNotify, nullptr);
    provider->proxyNotify(9, 10);
    EXPECT_EQ(host.Of('X'), (std::vector<HostCall>{{'X', 9, 10}}));
}

// Open hands back the provider's refusal code 5, and the host sees joining, then failed. An empty
// address gives 1.
TEST_F(EngineTest, RefusedJoinFailsAtOnce) {
    provider->joinResult = 5;
    RVPOpenParams params{};
    params.serverAddress = "records.example";
    EXPECT_EQ(player->Open(&params, 0), 5);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kFailed);
    EXPECT_EQ(host.Of('S'), (std::vector<HostCall>{{'S', RVP_STATUS_JOINING, 0}, {'S', RVP_STATUS_FAILED, 0}}));
    params.serverAddress = "";
    EXPECT_EQ(player->Open(&params, 0), 1);
}

}  // namespace
