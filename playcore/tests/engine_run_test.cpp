#include "engine_fixture.h"

#include "conf_info.h"

#include <thread>

namespace {

// The framework codes among the calls, without progress and play-time reports.
std::vector<HostCall> Milestones(const FakeHost& host) {
    std::vector<HostCall> out;
    for (const HostCall& c : host.calls) {
        if (c.what == 'S' || (c.what == 'E' && (c.code == RVP_EVENT_JOINED || c.code == RVP_EVENT_READY)) ||
            c.what == 'I')
            out.push_back(c);
    }
    // Repeated ready events stand for one.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

TEST_F(EngineTest, ScriptedRunReachesReadyWithTheFrameworkCodesInOrder) {
    ReachReady();
    EXPECT_EQ(provider->joins, 1);
    EXPECT_EQ(provider->joinPort, 8080u);
    EXPECT_EQ(provider->joinBuffer1, (std::vector<BYTE>{1, 2, 3}));
    EXPECT_EQ(app->GetRecordStart(), kRecordStart);
    EXPECT_EQ(app->GetRecordEnd(), kRecordEnd);

    // The session that fetches by request is asked for the first 40 s, in absolute times.
    ASSERT_EQ(fetched.requests.size(), 1u);
    EXPECT_EQ(fetched.requests[0].start, kRecordStart);
    EXPECT_EQ(fetched.requests[0].end, kRecordStart + CRVPPSEApp::kFirstDownload);
    EXPECT_EQ(fetched.requests[0].download, 1u);
    AnswerDownload(1);
    TickThroughQueue();
    Tick();

    const std::vector<HostCall> expected = {
        {'S', RVP_STATUS_JOINING, 0}, {'S', RVP_STATUS_JOINED, 0}, {'E', RVP_EVENT_JOINED, 0},
        {'I', 5003, 100},             {'I', 5002, 100},            {'I', 5001, 100},
        {'I', 5004, 100},             {'I', 5005, 100},            {'E', RVP_EVENT_READY, 0},
    };
    EXPECT_EQ(Milestones(host), expected);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kReady);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_DOWNLOADED, CRVPPSEApp::kFirstDownload}), 1u);

    // At the loaded step the played session got its queued data, the last with 2006,
    // and every session the user-data message.
    ASSERT_FALSE(played.indications.empty());
    EXPECT_EQ(played.CountKind(RVP_PDU_INIT_DATA), 1u);
    EXPECT_EQ(played.RawTimes(RVP_DATA_LOADED), (std::vector<DWORD>{kRecordStart + 500}));
    EXPECT_EQ(played.RawTimes(RVP_DATA_LOADED_LAST), (std::vector<DWORD>{kRecordStart + 1500}));
    EXPECT_EQ(played.CountKind(RVP_PDU_USER_DATA), 1u);
    EXPECT_EQ(fetched.CountKind(RVP_PDU_USER_DATA), 1u);
    EXPECT_EQ(reader->conferenceFeeds, 2);
}

TEST_F(EngineTest, PlayPauseSeekAndStopMoveTheStateMachine) {
    ReachReady();
    AnswerDownload(1);
    TickThroughQueue();

    ASSERT_EQ(player->PlayCmd(RVP_CMD_PLAY, kRecordStart), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPlaying);
    // The played session gets its position, in absolute time.
    ASSERT_EQ(played.CountKind(RVP_PDU_POSITION), 1u);
    CRVPPositionPdu position;
    const auto& sent = played.indications.back().bytes;
    ASSERT_TRUE(DecodePdu(position, sent.data(), static_cast<DWORD>(sent.size())));
    EXPECT_EQ(position.m_position, kRecordStart);
    EXPECT_EQ(fetched.requests.back().start, kRecordStart);
    EXPECT_EQ(fetched.requests.back().end, kRecordStart + CRVPPSEApp::kPlayRequestSpan);

    // Data arriving while playing is delivered by play time, 20 ms ahead.
    RecordBytes session;
    session.Raw(DataRecord(kRecordStart + 100, {'x'})).Raw(DataRecord(kRecordStart + 400, {'y'}));
    Deliver(DownloadBlock(0, {{3, 0, session.b}}));
    Tick(5);  // play time 80
    EXPECT_EQ(ctrl->GetCurrentPlayTime(), kRecordStart + 80);
    EXPECT_EQ(played.RawTimes(RVP_DATA_PLAY), (std::vector<DWORD>{kRecordStart + 100}));

    ASSERT_EQ(player->PlayCmd(RVP_CMD_PAUSE, kRecordStart + 300), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPaused);
    EXPECT_EQ(ctrl->GetCurrentPlayTime(), kRecordStart + 300);
    host.calls.clear();
    Tick(11);
    EXPECT_EQ(host.Of('T'), (std::vector<HostCall>{{'T', kRecordStart + 300, 0}}));

    ASSERT_EQ(player->PlayCmd(RVP_CMD_RESUME, kRecordStart + 300), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPlaying);
    Tick(5);
    EXPECT_EQ(played.RawTimes(RVP_DATA_PLAY), (std::vector<DWORD>{kRecordStart + 100, kRecordStart + 400}));

    // A seek asks the fetching session from the new time and waits until it is ready.
    ASSERT_EQ(player->PlayCmd(RVP_CMD_SKIP, kRecordStart + 5000), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kSkipping);
    EXPECT_EQ(fetched.requests.back().start, kRecordStart + 5000);
    EXPECT_EQ(fetched.requests.back().end, kRecordStart + 5000 + CRVPPSEApp::kSkipRequestSpan);
    host.calls.clear();
    Tick(10);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kSkipping);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_BUFFERING, 50}), 1u);
    cc->OnPlayReady(4);
    Tick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPaused);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_READY, 0}), 1u);
    EXPECT_EQ(ctrl->GetCurrentPlayTime(), kRecordStart + 5000);

    ASSERT_EQ(player->PlayCmd(RVP_CMD_STOP, 0), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kStopped);
    ASSERT_EQ(player->PlayCmd(RVP_CMD_PLAY, kRecordStart), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPlaying);
    EXPECT_EQ(ctrl->GetCurrentPlayTime(), kRecordStart);

    ASSERT_EQ(player->PlayCmd(RVP_CMD_CLOSE, 0), 1);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kClosed);
    EXPECT_EQ(provider->leaves, 1);
}

TEST_F(EngineTest, PauseDuringSkipIsAppliedWhenTheSkipFinishes) {
    ReachReady();
    AnswerDownload(1);
    TickThroughQueue();
    player->PlayCmd(RVP_CMD_PLAY, kRecordStart);
    player->PlayCmd(RVP_CMD_SKIP, kRecordStart + 2000);
    player->PlayCmd(RVP_CMD_PAUSE, kRecordStart + 2000);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kSkipping);
    host.calls.clear();
    cc->OnPlayReady(4);
    Tick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPaused);
    EXPECT_EQ(app->GetPrevStatus(), CRVPPSEApp::kPlaying);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_READY, 0}), 0u);
}

TEST_F(EngineTest, SkipFinishesAfterThirtySecondsWithoutReadyPlugins) {
    ReachReady();
    AnswerDownload(1);
    TickThroughQueue();
    player->PlayCmd(RVP_CMD_PLAY, kRecordStart);
    player->PlayCmd(RVP_CMD_SKIP, kRecordStart + 2000);
    Tick(CRVPPSEApp::kThirtySecondTicks);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kSkipping);
    Tick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPaused);
}

TEST_F(EngineTest, ReadyIsReportedOnEveryTickUntilPlayWhenEnoughIsBuffered) {
    ReachReady();
    AnswerDownload(1);
    TickThroughQueue();
    host.calls.clear();
    Tick(4);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_READY, 0}), 4u);
}

TEST_F(EngineTest, PlayWithTooLittleBufferedStartsBuffering) {
    ReachReady();  // nothing of session 4 fetched yet
    player->PlayCmd(RVP_CMD_PLAY, kRecordStart);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kBuffering);
    AnswerDownload(2);
    TickThroughQueue();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kBuffering);
    Tick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPlaying);
    EXPECT_GE(host.Count({'E', RVP_EVENT_BUFFERING, 100}), 1u);
}

TEST_F(EngineTest, JoinFailureAndFailingStatusesEndInIdle) {
    OpenAndJoin();
    provider->sink->OnStatus(3003);  // queued as 6, a failing code
    TickThroughQueue();
    const std::vector<HostCall> tail(host.calls.end() - 2, host.calls.end());
    EXPECT_EQ(tail, (std::vector<HostCall>{{'S', RVP_STATUS_FAILED, 0}, {'P', 6, 0}}));
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kIdle);
    EXPECT_FALSE(app->GetTimer().IsRunning());
}

TEST_F(EngineTest, NewerRecordVersionFailsTheEngine) {
    OpenAndJoin();
    LoadTwoSessions();
    Deliver(DownloadBlock(0, {{100, 0, DataRecord(kRecordStart, Script({{kFakeRecordVersion, 13}}))}}));
    TickThroughQueue();
    EXPECT_EQ(host.Count({'P', 158, 0}), 1u);
    EXPECT_EQ(host.Count({'S', RVP_STATUS_FAILED, 0}), 1u);
}

TEST_F(EngineTest, ConnectWaitOnlyTracesAfterThirtySeconds) {
    RVPOpenParams params{};
    params.serverAddress = "records.example";
    ASSERT_EQ(player->Open(&params, 0), 0);
    Tick(CRVPPSEApp::kThirtySecondTicks + 5);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kConnecting);
}

// A provider that hands its data over on a thread of its own: nothing of it is parsed there;
// the engine's next tick parses it, in its order, and the plug-ins get it on the engine's
// thread.
TEST_F(EngineTest, DataFromTheProvidersThreadReachesThePlugInsOnTheEnginesTick) {
    OpenAndJoin();
    LoadTwoSessions();
    std::thread provider([this] { DeliverRecording(); });
    provider.join();
    EXPECT_TRUE(played.indications.empty());
    EXPECT_EQ(host.Count({'I', 5003, 100}), 0u);
    EXPECT_EQ(reader->conferenceFeeds, 0);
    Tick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kReady);
    EXPECT_EQ(reader->conferenceFeeds, 2);
    EXPECT_EQ(played.RawTimes(RVP_DATA_LOADED), (std::vector<DWORD>{kRecordStart + 500}));
    EXPECT_EQ(played.RawTimes(RVP_DATA_LOADED_LAST), (std::vector<DWORD>{kRecordStart + 1500}));
    ASSERT_FALSE(played.threads.empty());
    ASSERT_FALSE(fetched.threads.empty());
    for (const FakePlugin* plugin : {&played, &fetched})
        for (DWORD thread : plugin->threads)
            EXPECT_EQ(thread, GetCurrentThreadId());
}

// While the telephony session has given no segments the loaded step waits: the init data,
// the user data and the user events went out once, and play becomes ready once segments come.
TEST_F(EngineTest, InitDataGoesOutOnceWhileTheTelephonySegmentsAreAwaited) {
    OpenAndJoin();
    LoadTwoSessions();
    cc->GetSessionData(0, nullptr);
    DeliverRecording();
    Tick(100);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kLoaded);
    EXPECT_EQ(host.Count({'I', 5004, 100}), 1u);
    EXPECT_EQ(host.Count({'I', 5005, 100}), 1u);
    EXPECT_EQ(played.CountKind(RVP_PDU_INIT_DATA), 1u);
    EXPECT_EQ(played.CountKind(RVP_PDU_USER_DATA), 1u);
    EXPECT_EQ(fetched.CountKind(RVP_PDU_USER_DATA), 1u);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_READY, 0}), 0u);
    RVPTeleSegment segment{};
    segment.start = kRecordStart;
    segment.end = kRecordEnd;
    segment.step = 1;
    cc->GetSessionData(1, &segment);
    Tick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kReady);
    EXPECT_EQ(host.Count({'I', 5004, 100}), 1u);
    EXPECT_EQ(played.CountKind(RVP_PDU_USER_DATA), 1u);
}

TEST_F(EngineTest, HeartBeatRunsOnEveryTick) {
    OpenAndJoin();
    const int before = provider->heartBeats;
    Tick(3);
    EXPECT_EQ(provider->heartBeats, before + 3);
}

}  // namespace

namespace {

TEST_F(EngineTest, LaterDownloadsAskFromTheBufferedEndOnward) {
    ReachReady();
    AnswerDownload(1);
    fetched.requests.clear();
    do
        Tick();
    while (fetched.requests.empty() && app->GetTickCounter() < 100);
    ASSERT_EQ(fetched.requests.size(), 1u);
    EXPECT_EQ(fetched.requests[0].download, 1u);
    EXPECT_EQ(fetched.requests[0].start, kRecordStart + CRVPPSEApp::kFirstDownload + 1);
    EXPECT_EQ(fetched.requests[0].end, kRecordEnd);
    // Once everything is fetched the provider is told and no more downloads are asked for.
    AnswerDownload(1);
    TickThroughQueue();
    EXPECT_TRUE(app->IsDownloadComplete());
    EXPECT_EQ(provider->downloadCompletes, 1);
    fetched.requests.clear();
    Tick(40);
    EXPECT_TRUE(fetched.requests.empty());
}

}  // namespace

namespace {

struct SaEvent {
    DWORD time, sessionType, code;
    std::string text;
    bool operator==(const SaEvent&) const = default;
};

std::ostream& operator<<(std::ostream& os, const SaEvent& e) {
    return os << e.time << '/' << e.sessionType << '/' << e.code << " \"" << e.text << '"';
}

DWORD U32At(const std::vector<BYTE>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<DWORD>(b[at + 3]) << 24);
}

// The entries of an SA info as the host receives it: a 20-byte header, then entries of six
// u32 and a zero-terminated text.
std::vector<SaEvent> SaEvents(const std::vector<BYTE>& b) {
    std::vector<SaEvent> out;
    if (b.size() < 20)
        return out;
    const DWORD count = U32At(b, 12);
    size_t at = 20;
    for (DWORD i = 0; i < count && at + 24 <= b.size(); ++i) {
        const DWORD length = U32At(b, at);
        if (length < 25 || at + length > b.size())
            break;
        out.push_back({U32At(b, at + 4), U32At(b, at + 8), U32At(b, at + 12),
                       std::string(reinterpret_cast<const char*>(b.data() + at + 24))});
        at += length;
    }
    return out;
}

class EngineWithFramework : public EngineTest {
protected:
    void SetUp() override {
        // The host program has the player framework loaded; the resource module lies beside it.
        framework = LoadLibraryA("rvppfw.dll");
        ASSERT_NE(framework, nullptr);
        EngineTest::SetUp();
    }
    void TearDown() override {
        EngineTest::TearDown();
        if (framework)
            FreeLibrary(framework);
    }
    HMODULE framework = nullptr;
};

TEST_F(EngineWithFramework, TheEventListCarriesTheResourceModulesTexts) {
    ReachReady();
    ASSERT_EQ(host.infos.count(5001), 1u);
    const std::vector<SaEvent> expected = {
        {kRecordStart, 100, 256, "Recording started"},
        // The event recorded in session 3's index, then the span in which session 3 has data.
        {kRecordStart + 10, 3, 1, "Document shared"},
        {kRecordStart + 500, 3, 0, "Presenter changed"},
        {kRecordEnd, 3, 1, "Document shared"},
        {kRecordEnd, 100, 257, "Recording stopped"},
    };
    EXPECT_EQ(SaEvents(host.infos[5001]), expected);
    // The header's total length and count agree with the entries.
    const std::vector<BYTE>& bytes = host.infos[5001];
    EXPECT_EQ(U32At(bytes, 0), bytes.size());
    EXPECT_EQ(U32At(bytes, 12), expected.size());
    // The module is freed with the list when the engine goes.
    EXPECT_NE(GetModuleHandleA("rvpres.dll"), nullptr);
    RVPDeleteInstance(ctrl);
    ctrl = nullptr;
    EXPECT_EQ(GetModuleHandleA("rvpres.dll"), nullptr);
}

TEST_F(EngineTest, WithoutThePlayerFrameworkTheEventListIsEmpty) {
    ASSERT_EQ(GetModuleHandleA("rvppfw.dll"), nullptr);
    ReachReady();
    ASSERT_EQ(host.infos.count(5001), 1u);
    EXPECT_TRUE(SaEvents(host.infos[5001]).empty());
    EXPECT_EQ(host.infos[5001].size(), 20u);
}

// The recording's first data block asks the provider for the token time: the engine keeps
// the answer, and the event list the host gets carries it in its header.
TEST_F(EngineTest, TheFirstDataBlockTakesTheProvidersTokenTime) {
    provider->tokenTime = 4242;
    app->SetTokenTime(99);
    ReachReady();
    EXPECT_EQ(app->GetTokenTime(), 4242u);
    ASSERT_EQ(host.infos.count(5001), 1u);
    const std::vector<BYTE>& bytes = host.infos[5001];
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(U32At(bytes, 8), 4242u);
}

// A provider module whose instance was refused still leaves the engine its provider
// manager: the first data block that reaches the data parser makes the conference-info
// keeper, with token time 0 (the provider cannot be asked).
TEST(EngineWithoutProviderInstance, TheFirstDataBlockMakesTheKeeperWithTokenTimeZero) {
    // The host holds the provider module, so its state outlives the engine's load.
    HMODULE module = LoadLibraryA("provider.dll");
    ASSERT_NE(module, nullptr);
    FakeProviderState* provider = FakeModuleState<FakeProviderState>("provider.dll");
    ASSERT_NE(provider, nullptr);
    *provider = FakeProviderState{};
    provider->createResult = 5;
    FakeHost host;
    IRVPPSEInterface* player = nullptr;
    IRVPCCSink* cc = nullptr;
    CRVPPSECtrl* ctrl = RVPNewInstance(0, 1);
    ASSERT_NE(ctrl, nullptr);
    ASSERT_EQ(RVPSetPSEInterface(ctrl, &host, &player, &cc), 0);
    EXPECT_EQ(player->ProviderOption(CRVPPSECtrl::kOptionProviderMissing, 0, nullptr), 1);
    CRVPPSEApp* app = ctrl->GetEngine();
    app->SetTokenTime(99);
    ASSERT_NE(provider->sink, nullptr);
    EXPECT_EQ(app->GetParser()->GetConfInfo(), nullptr);
    const std::vector<BYTE> block = DownloadBlock(0, {{3, 0, DataRecord(1500, {'a'})}});
    provider->sink->OnData(static_cast<DWORD>(block.size()), block.data());
    ASSERT_NE(app->GetParser()->GetConfInfo(), nullptr);
    EXPECT_NE(app->GetParser()->GetConfInfo()->GetSaInfo(), nullptr);
    EXPECT_EQ(app->GetTokenTime(), 0u);
    RVPDeleteInstance(ctrl);
    *provider = FakeProviderState{};
    FreeLibrary(module);
}

// A provider module that refuses its instance ends the module loading there: the recording
// readers are never made, the join is never asked, and the engine stays connecting whatever
// the refused provider still delivers.
TEST(EngineWithoutProviderInstance, LoadsNoReaderAndGoesNoFurtherThanConnecting) {
    HMODULE providerModule = LoadLibraryA("provider.dll");
    HMODULE readerModule = LoadLibraryA("rvparm.dll");
    ASSERT_NE(providerModule, nullptr);
    ASSERT_NE(readerModule, nullptr);
    FakeProviderState* provider = FakeModuleState<FakeProviderState>("provider.dll");
    FakeReaderState* reader = FakeModuleState<FakeReaderState>("rvparm.dll");
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(reader, nullptr);
    *provider = FakeProviderState{};
    *reader = FakeReaderState{};
    provider->createResult = 5;
    FakeHost host;
    IRVPPSEInterface* player = nullptr;
    IRVPCCSink* cc = nullptr;
    CRVPPSECtrl* ctrl = RVPNewInstance(0, 1);
    ASSERT_NE(ctrl, nullptr);
    ASSERT_EQ(RVPSetPSEInterface(ctrl, &host, &player, &cc), 0);
    CRVPPSEApp* app = ctrl->GetEngine();
    EXPECT_EQ(reader->sink, nullptr);
    EXPECT_EQ(reader->sessionSink, nullptr);

    static const char kServer[] = "records.example";
    RVPOpenParams params{};
    params.serverAddress = kServer;
    params.port = 8080;
    EXPECT_NE(player->Open(&params, 0), 0);  // no provider to join
    EXPECT_EQ(provider->joins, 0);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kConnecting);

    // A conference record and session data through the sink the refused provider kept.
    const std::vector<BYTE> start = Script({{kFakeConferenceParams, 77}, {kFakeSessionStarted, 3}});
    const std::vector<BYTE> block = DownloadBlock(0, {{100, 0, DataRecord(1000, start)}, {3, 0, DataRecord(1500, {'a'})}});
    ASSERT_NE(provider->sink, nullptr);
    provider->sink->OnData(static_cast<DWORD>(block.size()), block.data());
    const std::vector<BYTE> last = {1};
    provider->sink->OnData(1, last.data());
    for (int i = 0; i < 1600; ++i)  // past the 30 s connect time-out
        app->OnTick();
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kConnecting);
    EXPECT_EQ(reader->conferenceFeeds, 0);
    EXPECT_EQ(reader->sessionFeeds, 0);
    EXPECT_EQ(host.Of('S'), (std::vector<HostCall>{{'S', RVP_STATUS_JOINING, 0}}));
    EXPECT_TRUE(host.Of('I').empty());
    RVPDeleteInstance(ctrl);
    EXPECT_EQ(reader->deleted, 0);
    *provider = FakeProviderState{};
    *reader = FakeReaderState{};
    FreeLibrary(readerModule);
    FreeLibrary(providerModule);
}

}  // namespace
