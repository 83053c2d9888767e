/*
 * Follows provider statuses, leave events and network events through the engine's queue to the
 * host. A test puts codes in through the provider's sink or cc, runs the queue with
 * TickThroughQueue, then reads what the fake host recorded: 'P' calls carry the mapped code and
 * 'S' calls the engine status. One table of codes serves both the bare mapping and the full path.
 * The later tests cover codes queued from inside a host callback, from a second thread, and the
 * timer that ticks the engine.
 */
#include <atomic>
#include <thread>

#include "engine_fixture.h"

namespace {

// In rows with queued false, frameworkCode is filler that no test reads. Provider code 0 is
// different: it is queued and must arrive as a real 0.
struct CodeCase {
    DWORD providerCode;
    bool queued;
    DWORD frameworkCode;
    bool fails;  // the engine fails (status 11, then idle)
};

// Provider statuses and what reaches the framework.
const CodeCase kCodes[] = {
    {0, true, 0, false},           {1003, true, 158, true},       {3001, true, 4, true},
    {3002, true, 5, false},        {3003, true, 6, true},         {3004, true, 7, true},
    {3005, true, 8, false},        {3006, true, 9, false},        {3051, true, 21, false},
    {3052, true, 22, false},       {3053, true, 23, false},       {3058, true, 28, false},
    {3059, true, 29, false},       {3081, true, 41, false},       {4000, true, 100, false},
    {4001, true, 101, false},      {4002, true, 102, false},      {4006, true, 106, false},
    {4012, true, 112, false},      {65001, true, 151, false},     {65002, true, 152, false},
    {65004, true, 154, false},     {65006, true, 156, true},      {65007, true, 157, false},
    {3007, false, 0, false},       {3050, false, 0, false},       {3060, false, 0, false},
    {3080, false, 0, false},       {4013, false, 0, false},       {65003, false, 0, false},
    {65005, false, 0, false},      {65008, false, 0, false},      {1, false, 0, false},
    {110003, false, 0, false},
};

TEST(EventQueueMapping, ProviderCodesMapToFrameworkCodesOrAreDropped) {
    for (const CodeCase& c : kCodes) {
        // No row expects 0xFFFF, so a mapping that returns true without writing its result fails,
        // even in the row that expects 0.
        DWORD mapped = 0xFFFF;
        EXPECT_EQ(CRVPPSEApp::MapProviderCode(c.providerCode, mapped), c.queued) << c.providerCode;
        if (c.queued) {
            EXPECT_EQ(mapped, c.frameworkCode) << c.providerCode;
        }
    }
}

TEST_F(EngineTest, QueuedProviderStatusesReachTheFrameworkInArrivalOrder) {
    OpenAndJoin();
    for (const CodeCase& c : kCodes) {
        ASSERT_EQ(ctrl->GetEngine(), app);
        host.calls.clear();
        // A failing row leaves the engine idle, so each row starts again from paused. Rows that
        // don't fail must still find it paused afterwards.
        app->SetStatus(CRVPPSEApp::kPaused);
        provider->sink->OnStatus(c.providerCode);
        TickThroughQueue();
        const std::vector<HostCall> statuses = host.Of('P');
        if (!c.queued) {
            EXPECT_TRUE(statuses.empty()) << c.providerCode;
            EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPaused) << c.providerCode;
            continue;
        }
        EXPECT_EQ(statuses, (std::vector<HostCall>{{'P', c.frameworkCode, 0}})) << c.providerCode;
        // For example, 1003 gives 'P' 158, one failed status and idle, while 3002 gives 'P' 5, no
        // failed status and stays paused.
        EXPECT_EQ(host.Count({'S', RVP_STATUS_FAILED, 0}), c.fails ? 1u : 0u) << c.providerCode;
        EXPECT_EQ(app->GetStatus(), c.fails ? CRVPPSEApp::kIdle : CRVPPSEApp::kPaused) << c.providerCode;
    }
}

TEST_F(EngineTest, JoinAndLeaveEventsMoveTheStatusWithoutProviderStatus) {
    OpenAndJoin();
    EXPECT_TRUE(host.Of('P').empty());
    // The provider's rejoin asks to resume with a new download id.
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(provider->requests[0].kind, 0u);
    EXPECT_EQ(provider->requests[0].bytes.size(), 3u);
    EXPECT_EQ(provider->requests[0].bytes[0], 1);
    // A leave fails the engine as a failing status does, but the host gets no 'P' call for it.
    provider->sink->OnLeave(0);
    TickThroughQueue();
    EXPECT_TRUE(host.Of('P').empty());
    EXPECT_EQ(host.Count({'S', RVP_STATUS_FAILED, 0}), 1u);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kIdle);
}

TEST_F(EngineTest, SeveralCodesQueuedBetweenPassesKeepTheirOrder) {
    OpenAndJoin();
    host.calls.clear();
    // 65003 is dropped by the mapping, so four codes go in and three come out: 102, 21, 101.
    for (DWORD code : {4002u, 65003u, 3051u, 4001u})
        provider->sink->OnStatus(code);
    TickThroughQueue();
    EXPECT_EQ(host.Of('P'), (std::vector<HostCall>{{'P', 102, 0}, {'P', 21, 0}, {'P', 101, 0}}));
}

TEST_F(EngineTest, EventsTheHostQueuesWhileTheQueueRunsFollowOnTheNextPassInOrder) {
    OpenAndJoin();
    // One queued answer was lost; more grew the queue under the pass that walked it.
    for (const std::vector<DWORD>& answers : {std::vector<DWORD>{4001}, std::vector<DWORD>{4001, 3051, 4006}}) {
        SCOPED_TRACE(answers.size());
        host.calls.clear();
        // Runs inside the pass that delivers 102. The answers map to 101, 21 and 106, so they
        // don't trigger the callback again.
        host.onProviderStatus = [&](DWORD code) {
            if (code == 102)
                for (DWORD answer : answers)
                    provider->sink->OnStatus(answer);
        };
        provider->sink->OnStatus(4002);
        TickThroughQueue();
        // The answers queued during this pass must wait; only the 102 that caused them has gone
        // out.
        EXPECT_EQ(host.Of('P'), (std::vector<HostCall>{{'P', 102, 0}}));
        // The callback refers to this iteration's answers, so it must be gone before they are.
        host.onProviderStatus = nullptr;
        TickThroughQueue();
        // The host's calls were not cleared between the passes, so the 102 of the first pass still
        // leads the list.
        std::vector<HostCall> expected{{'P', 102, 0}};
        for (DWORD answer : answers) {
            DWORD mapped = 0;
            ASSERT_TRUE(CRVPPSEApp::MapProviderCode(answer, mapped));
            expected.push_back({'P', mapped, 0});
        }
        EXPECT_EQ(host.Of('P'), expected);
    }
}

TEST_F(EngineTest, NetworkEventOfKindFourFailsTheEngine) {
    OpenAndJoin();
    // Neither kind 4 with a second argument of 0 nor kind 3 with 1 reports a status; it takes kind
    // 4 together with a nonzero one, here 1.
    cc->OnNetworkEvent(4, 0, 0);
    cc->OnNetworkEvent(3, 1, 0);
    TickThroughQueue();
    EXPECT_TRUE(host.Of('P').empty());
    cc->OnNetworkEvent(4, 1, 0);
    TickThroughQueue();
    EXPECT_EQ(host.Of('P'), (std::vector<HostCall>{{'P', 158, 0}}));
}

}  // namespace

namespace {

TEST_F(EngineTest, StatusesFromAProviderThreadArriveInOrderWhileTheEngineTicks) {
    OpenAndJoin();
    host.calls.clear();
    constexpr DWORD kCodes = 2000;
    std::atomic<bool> done{false};
    std::thread providerThread([&] {
        // Alternating codes tie each position to its value, 21 at even and 101 at odd places, so a
        // swap of neighbours or a lost code shows at its index.
        for (DWORD i = 0; i < kCodes; ++i)
            provider->sink->OnStatus(i % 2 ? 4001 : 3051);
        done = true;
    });
    while (!done)
        Tick();
    providerThread.join();
    // Codes queued after the last tick of the loop are still waiting here, and the count below
    // needs them delivered.
    TickThroughQueue();
    const std::vector<HostCall> statuses = host.Of('P');
    ASSERT_EQ(statuses.size(), kCodes);
    for (DWORD i = 0; i < kCodes; ++i)
        ASSERT_EQ(statuses[i].code, i % 2 ? 101u : 21u) << i;
}

TEST_F(EngineTest, TheTimerTicksTheEngineWhileTheHostTakesMessages) {
    RVPOpenParams params{};
    params.serverAddress = "records.example";
    ASSERT_EQ(player->Open(&params, 0), 0);
    ASSERT_TRUE(app->GetTimer().IsRunning());
    const DWORD before = app->GetTickCounter();
    const DWORD end = GetTickCount() + 120;
    MSG msg;
    // The signed difference stays right when the tick count wraps: with end 0x10 and now
    // 0xFFFFFFF0 it is 32, so the loop goes on.
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(1);
    }
    EXPECT_GE(app->GetTickCounter() - before, 2u);
    player->Close(0);
    EXPECT_FALSE(app->GetTimer().IsRunning());
}

}  // namespace
