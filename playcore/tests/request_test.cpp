/*
 * Follows data requests from a plug-in through the request manager to the fake provider and back.
 * The engine tests first bring the player to ready, clear the provider's recorded requests, and
 * then compare the exact bytes sent for a download, a play request or a withdrawal. Completion is
 * driven by hand, through download notices or a delivered block with the end flag. The manager
 * tests need no provider and check how ids and ranges are handed out and kept.
 */
#include "engine_fixture.h"

namespace {

// The id follows the kind byte, low byte first. In a play request the same two bytes hold the
// request id.
WORD DownloadIdOf(const FakeRequest& request) { return static_cast<WORD>(request.bytes[1] | (request.bytes[2] << 8)); }

TEST_F(EngineTest, RequestWithSeveralEntriesMakesConsecutiveDownloadsAndOnlyTheLastNoticeCompletesIt) {
    ReachReady();
    const FakePlugin::Request request = fetched.requests.back();
    const std::vector<BYTE> payload = RequestPayload(3);
    provider->requests.clear();
    ASSERT_EQ(cc->OnDataRequest(request.id, 4, request.start, request.end, 1100, static_cast<DWORD>(payload.size()),
                                payload.data()),
              0);
    ASSERT_EQ(provider->requests.size(), 3u);
    CRVPPSEReqMgr& requests = *app->GetReqMgr();
    RequestInfo info;
    ASSERT_TRUE(requests.FindRequest(request.id, &info));
    // One download per entry is still awaited, and each notice settles one of them.
    EXPECT_EQ(info.outstanding, 3u);
    const WORD first = DownloadIdOf(provider->requests[0]);
    for (size_t i = 0; i < 3; ++i) {
        const FakeRequest& sent = provider->requests[i];
        EXPECT_EQ(sent.kind, 0u);
        // kind 4, download id, one entry, session 4 and the entry's three values
        ASSERT_EQ(sent.bytes.size(), 20u);
        // The 20 bytes are a 7-byte head and one 13-byte entry, which starts at byte 7.
        EXPECT_EQ(sent.bytes[0], 4);
        EXPECT_EQ(DownloadIdOf(sent), first + i);
        EXPECT_EQ(sent.bytes[7], 4);
        EXPECT_EQ(sent.bytes[12], 10 * i);
    }
    for (size_t i = 0; i < 3; ++i) {
        // Checked before each notice, so the third pass shows that two notices out of three
        // neither end the request nor move the buffered end.
        EXPECT_TRUE(requests.FindRequest(request.id)) << i;
        EXPECT_EQ(app->GetBufferedEnd(4), 0u) << i;
        provider->sink->OnDownloadNotify(DownloadIdOf(provider->requests[i]));
    }
    EXPECT_FALSE(requests.FindRequest(request.id));
    // The buffered end counts from the start of the recording, while the request holds absolute
    // times.
    EXPECT_EQ(app->GetBufferedEnd(4), request.end - kRecordStart);
    EXPECT_TRUE(requests.IsDownloadIdle());
    // A notice for a download no longer held changes nothing.
    provider->sink->OnDownloadNotify(first);
    EXPECT_EQ(app->GetBufferedEnd(4), request.end - kRecordStart);
}

TEST_F(EngineTest, RequestOfDataAlreadyFetchedBecomesAPlayRequest) {
    ReachReady();
    AnswerDownload(1);
    const DWORD id = cc->NewRequestId();
    const std::vector<BYTE> payload = RequestPayload(2);
    provider->requests.clear();
    ASSERT_EQ(cc->OnDataRequest(id, 4, kRecordStart + 100, kRecordStart + 900, 1100,
                                static_cast<DWORD>(payload.size()), payload.data()),
              0);
    ASSERT_EQ(provider->requests.size(), 1u);
    const FakeRequest& sent = provider->requests[0];
    EXPECT_EQ(sent.kind, 1u);
    // Unlike a download, both entries travel in one message: 7 + 2 * 13 = 33 bytes.
    EXPECT_EQ(sent.bytes.size(), 7u + 2 * 13);
    EXPECT_EQ(sent.bytes[0], 4);
    EXPECT_EQ(DownloadIdOf(sent), id);
    // A play request ends with the data stream's end flag.
    Deliver(DownloadBlock(static_cast<WORD>(id), {{4, 1, {}}}));
    EXPECT_FALSE(app->GetReqMgr()->FindRequest(id));
}

TEST_F(EngineTest, EmptyRequestCountsAsFetchedAtOnce) {
    ReachReady();
    const FakePlugin::Request request = fetched.requests.back();
    provider->requests.clear();
    cc->OnDataRequest(request.id, 4, request.start, request.end, 1100, 0, nullptr);
    // With nothing sent no notice will ever arrive, so the request has to be completed within the
    // call itself.
    EXPECT_TRUE(provider->requests.empty());
    EXPECT_FALSE(app->GetReqMgr()->FindRequest(request.id));
    EXPECT_EQ(app->GetBufferedEnd(4), request.end - kRecordStart);
}

TEST_F(EngineTest, StopWithdrawsTheRequestsUnderWay) {
    ReachReady();
    AnswerDownload(1);
    TickThroughQueue();
    player->PlayCmd(RVP_CMD_PLAY, kRecordStart);  // asks session 4 for its first 1200 ms
    // Drops what play has sent, so that the single message counted below comes from stop.
    provider->requests.clear();
    player->PlayCmd(RVP_CMD_STOP, 0);
    ASSERT_EQ(provider->requests.size(), 1u);
    const FakeRequest& withdraw = provider->requests[0];
    EXPECT_EQ(withdraw.kind, 1u);
    EXPECT_EQ(withdraw.bytes[0], 6);
    EXPECT_EQ(withdraw.bytes[3], 1);  // one request listed
    EXPECT_EQ(withdraw.bytes.size(), 7u + 4);
    // Nothing left to withdraw: nothing is sent.
    provider->requests.clear();
    app->GetReqMgr()->Reset();
    app->ClearWaits();
    EXPECT_TRUE(provider->requests.empty());
}

// The manager is given the address of the app, so the app is declared first: it is built before
// the manager and destroyed after it.
class RequestManager : public ::testing::Test {
protected:
    CRVPPSEApp app{nullptr};
    CRVPPSEReqMgr requests{&app};
};

TEST_F(RequestManager, DownloadIdsAreSixteenBitsAndNeverHandedOutTwiceWhileHeld) {
    const WORD held = requests.AddDownload(1);
    EXPECT_EQ(held, 1);
    // A DWORD counter, since a WORD would wrap to 0 and never leave the loop. Each id is released
    // at once, so at the end only id 1 is held and the counter has reached 0xFFFF.
    for (DWORD i = 2; i <= 0xFFFF; ++i) {
        const WORD id = requests.AddDownload(2);
        ASSERT_EQ(id, i);
        requests.OnDwonloadNotify(id);
    }
    // The counter wraps past 0 and the id still held by request 1.
    EXPECT_EQ(requests.AddDownload(3), 2);
    DownloadEntry entry{};
    ASSERT_TRUE(requests.FindDownload(held, &entry));
    EXPECT_EQ(entry.requestId, 1u);
    requests.OnDwonloadNotify(held);
    requests.OnDwonloadNotify(2);
    // Once released, the wrapped counter reaches it again.
    for (DWORD i = 3; i <= 0xFFFF; ++i)
        requests.OnDwonloadNotify(requests.AddDownload(4));
    EXPECT_EQ(requests.AddDownload(5), 1);
}

TEST_F(RequestManager, EveryIdHeldGivesNoId) {
    for (DWORD i = 1; i <= 0xFFFF; ++i)
        ASSERT_EQ(requests.AddDownload(7), i);
    // All 65535 nonzero ids are taken, and 0 stands for no id, so the search has to end instead of
    // circling.
    EXPECT_EQ(requests.AddDownload(7), 0);
    EXPECT_EQ(requests.AddDownload(0), 0);
}

TEST_F(RequestManager, RequestsAreKeptOnlyWithAnOrderedRange) {
    EXPECT_EQ(requests.NewRequestId(), 1u);
    EXPECT_EQ(requests.NewRequestId(), 2u);
    // The end of 50 lies before the start of 100, so the range is refused and 0 comes back instead
    // of the id.
    EXPECT_EQ(requests.AddNewRequestInfo(5, 4, 100, 50), 0u);
    EXPECT_EQ(requests.AddNewRequestInfo(5, 4, 100, 200), 5u);
    // Adding a known id again still returns the id, so the return value does not tell that the new
    // range was ignored.
    EXPECT_EQ(requests.AddNewRequestInfo(5, 4, 300, 400), 5u);
    RequestInfo info;
    ASSERT_TRUE(requests.FindRequest(5, &info));
    EXPECT_EQ(info.start, 100u);  // the first record stays
    EXPECT_EQ(info.available, 0u);
    EXPECT_FALSE(requests.FindRequest(0));
    EXPECT_EQ(requests.SendRequest(5, 4, 100, 200, 1000, 0, nullptr), 0u);  // not a request kind
    EXPECT_EQ(requests.SendRequest(6, 4, 100, 200, 1100, 0, nullptr), 0u);  // unknown id
}

}  // namespace
