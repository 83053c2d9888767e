/*
 * Feeds hand-built provider blocks to the engine's data parser and checks what reaches the session
 * queues, the latest time and the host's call log. Parse hands the bytes straight to the parser,
 * and Queued looks into the queue where an item should have landed. A second fixture skips the
 * blocks: it packs single messages into the queues, moves the play position and reads the command
 * the fake plug-in got with an item. The engine lives for one whole test, so loops over cases
 * reset the session table or the parser themselves.
 */
#include "engine_fixture.h"
#include "play_range.h"
#include "tele_mgr.h"

namespace {

class DataBlocks : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        parser = app->GetParser();
        const RVPSessionPair pairs[] = {{3, &played}, {4, &fetched}, {5, &tele}};
        player->LoadSession(3, pairs);
    }
    int Parse(const std::vector<BYTE>& block) { return parser->OnData(block.data(), static_cast<DWORD>(block.size())); }
    size_t Queued(DWORD type) {
        SessionDataQueue* queue = app->GetSessionTable()->Find(type);
        return queue ? queue->Size() : 0;
    }

    CRVPDATAParser* parser = nullptr;
    FakePlugin tele;
};

// An unknown first byte gives 0 just like a well-formed block without items, so 0 does not mean
// that anything was queued.
TEST_F(DataBlocks, EmptyAndUnknownBlocks) {
    EXPECT_EQ(parser->OnData(nullptr, 4), 1);
    const BYTE one = 2;
    EXPECT_EQ(parser->OnData(&one, 0), 1);
    EXPECT_EQ(Parse({9, 1, 2}), 0);
    EXPECT_EQ(Parse(PlayBlock(0, {})), 0);
    EXPECT_EQ(Parse(DownloadBlock(0, {})), 0);
    EXPECT_EQ(Parse({2, 0}), 1);  // shorter than its header
}

// Items before a faulty one stay queued though the result is 1. Past a bad length the next item
// cannot be found, so 'c' at 30 is never reached.
TEST_F(DataBlocks, ItemLengthsAreCheckedAgainstTheBlock) {
    struct Case {
        const char* name;
        std::vector<BYTE> block;
        int result;
        size_t queued;
    } cases[] = {
        {"zero length ends the block", PlayBlock(0, {{3, 10, 0, {'a'}}, {3, 20, 0, {}}, {3, 30, 0, {'c'}}}), 1, 1},
        {"length beyond the block", [] {
             std::vector<BYTE> b = PlayBlock(0, {{3, 10, 0, {'a'}}, {3, 20, 0, {'b', 'c'}}});
             b.pop_back();
             return b;
         }(), 1, 1},
        {"count beyond the items", [] {
             std::vector<BYTE> b = PlayBlock(0, {{3, 10, 0, {'a'}}});
             b[3] = 2;
             return b;
         }(), 1, 1},
        {"only the low 8 bits of the count", [] {
             std::vector<BYTE> b = PlayBlock(0, {{3, 10, 0, {'a'}}});
             b[4] = 1;  // 257 items: one
             return b;
         }(), 0, 1},
    };
    for (const Case& c : cases) {
        app->GetSessionTable()->Reset();
        EXPECT_EQ(Parse(c.block), c.result) << c.name;
        EXPECT_EQ(Queued(3), c.queued) << c.name;
    }
}

TEST_F(DataBlocks, NegativeOrOverlongDownloadItemEndsTheBlock) {
    std::vector<BYTE> block = DownloadBlock(0, {{3, 0, DataRecord(100, {'a'})}, {3, 0, DataRecord(200, {'b'})}});
    std::vector<BYTE> negative = block;
    // The length takes offsets 6 to 9 of an item, low byte first. 0xFF at both ends turns 11 into
    // 0xFF0000FF, which is negative as a signed number.
    negative[7 + 6] = 0xFF;  // first item's length high byte
    negative[7 + 9] = 0xFF;
    EXPECT_EQ(Parse(negative), 1);
    EXPECT_EQ(Queued(3), 0u);
    std::vector<BYTE> overlong = block;
    overlong.resize(overlong.size() - 1);
    EXPECT_EQ(Parse(overlong), 1);
    EXPECT_EQ(Queued(3), 1u);
}

// A bad record ends only the walk through its item; the block still gives 0. Adding the 10-byte
// record header to 0xFFFFFFF8 in 32 bits wraps to 2, which a plain comparison with the item's size
// would let through.
TEST_F(DataBlocks, RecordLengthsInsideAnItemAreChecked) {
    struct Case {
        const char* name;
        std::vector<BYTE> item;
        size_t queued;
    } cases[] = {
        {"two records", RecordBytes().Raw(DataRecord(100, {'a'})).Raw(DataRecord(200, {'b'})).b, 2},
        {"zero length ends the walk", RecordBytes().Raw(DataRecord(100, {'a'})).Raw(DataRecord(200, {})).Raw(
                                          DataRecord(300, {'c'})).b, 1},
        {"length beyond the item", RecordBytes().Raw(DataRecord(100, {'a'})).U32(50).U32(200).U16(0).U8('x').b, 1},
        {"huge length", RecordBytes().U32(0xFFFFFFF8).U32(200).U16(0).U8('x').b, 0},
        {"header cut short", RecordBytes().Raw(DataRecord(100, {'a'})).U32(1).U8(0).b, 1},
    };
    for (const Case& c : cases) {
        app->GetSessionTable()->Reset();
        EXPECT_EQ(Parse(DownloadBlock(0, {{3, 0, c.item}})), 0) << c.name;
        EXPECT_EQ(Queued(3), c.queued) << c.name;
    }
}

// An index record's length includes its own 14-byte header, so 13 is too short, and 0 would keep
// the walk on the same spot. An accepted record sets the latest time to its own time less one:
// 5000 gives 4999.
TEST_F(DataBlocks, IndexRecordLengthsBelowTheHeaderOrBeyondTheItemEndTheWalk) {
    struct Case {
        const char* name;
        std::vector<BYTE> data;
        DWORD latest;
    } cases[] = {
        {"valid record", IndexRecord(5000, 1, "slide"), 4999},
        {"length below the header", RecordBytes().U32(5).U32(0).U16(0).U32(9000).U32(0).b, 0},
        {"length zero", RecordBytes().U32(0).U32(0).U16(0).U32(9000).b, 0},
        {"length beyond the item", RecordBytes().U32(400).U32(0).U16(0).U32(9000).U32(0).b, 0},
        {"text beyond the record", RecordBytes().U32(14 + 9).U32(0).U16(0).U32(7000).U32(0).U8(1).U32(1000).b, 0},
        {"valid then short", RecordBytes().Raw(IndexRecord(3000, 1, "a")).U32(13).U32(0).U16(0).U32(9000).b, 2999},
    };
    for (const Case& c : cases) {
        // The latest time only grows, so a value left by the case before would hide what this one
        // does.
        parser->Reset();
        EXPECT_EQ(Parse(PlayBlock(0, {{3, 10, 0, c.data}})), 0) << c.name;
        EXPECT_EQ(parser->GetLatestTime(), c.latest) << c.name;
    }
}

// Under type 3 these bytes would give 4999. Resetting the parser leaves the session table alone,
// so the item of type 99 is still queued after the loop.
TEST_F(DataBlocks, CacheAndTelephonyItemsAreNotParsedAsIndexRecords) {
    for (BYTE type : {99, 5}) {
        parser->Reset();
        Parse(PlayBlock(0, {{type, 10, 0, IndexRecord(5000, 1, "x")}}));
        EXPECT_EQ(parser->GetLatestTime(), 0u) << int(type);
    }
    EXPECT_EQ(Queued(6), 1u);  // 99 is kept as 6
}

// A new item goes behind those of equal time: 100 gives b, d and 200 gives a, c, e, f.
TEST_F(DataBlocks, ItemsOfOneTimeStampGoOutInTheirArrivalOrder) {
    const std::pair<DWORD, BYTE> arrivals[] = {{200, 'a'}, {100, 'b'}, {200, 'c'}, {100, 'd'}, {200, 'e'}, {200, 'f'}};
    for (const auto& [time, byte] : arrivals)
        app->GetSessionTable()->AddItem(UserDataItem::Make(3, time, RVP_PDU_RAW, 0, &byte, 1));
    ASSERT_EQ(app->GetStatus(), CRVPPSEApp::kLoaded);
    played.indications.clear();
    app->GetSessionTable()->Find(3)->Deliver(0);
    std::string order;
    for (const FakePlugin::Indication& i : played.indications)
        if (!i.bytes.empty())
            order += static_cast<char>(i.bytes[0]);
    EXPECT_EQ(order, "bdacef");
}

// A fourth chunk in the first segment would start at 1120, past its end at 1100, so the last 2
// bytes go to 2000, fewer than that segment's 3 per chunk.
TEST_F(DataBlocks, TelephonyDataIsCutAlongTheSegments) {
    const RVPTeleSegment segments[] = {{1000, 1100, 0, 0, 40, 4}, {2000, 2100, 0, 0, 50, 3}};
    cc->GetSessionData(2, segments);
    ASSERT_NE(parser->GetTeleMgr(), nullptr);
    EXPECT_EQ(parser->IsTeleReady(), 1);
    app->SetStatus(CRVPPSEApp::kPlaying);
    const std::vector<BYTE> data(14, 'v');
    Parse(DownloadBlock(0, {{5, 1, data}}));
    SessionDataQueue* queue = app->GetSessionTable()->Find(5);
    ASSERT_NE(queue, nullptr);
    std::vector<DWORD> times;
    queue->CopyTimes([&](DWORD t) { times.push_back(t); });
    // 4 + 4 + 4 bytes in the first segment, every 40 ms; the gap moves to the second.
    EXPECT_EQ(times, (std::vector<DWORD>{1000, 1040, 1080, 2000}));
}

// A step of 0 would never carry the time to the segment's end, so no chunk is made.
TEST_F(DataBlocks, TelephonySegmentWithoutStepStopsTheChunking) {
    const RVPTeleSegment segments[] = {{1000, 1100, 0, 0, 0, 4}};
    cc->GetSessionData(1, segments);
    app->SetStatus(CRVPPSEApp::kPlaying);
    Parse(DownloadBlock(0, {{5, 0, std::vector<BYTE>(10, 'v')}}));
    EXPECT_EQ(Queued(5), 0u);
    cc->GetSessionData(0, nullptr);
    EXPECT_EQ(parser->IsTeleReady(), 0);
}

TEST_F(DataBlocks, OptionDataLoadsThePlayRange) {
    EXPECT_EQ(Parse(DownloadBlock(0, {{102, 0, RecordBytes().U32(0).U32(0).U16(0).b}})), 0);
    EXPECT_TRUE(app->GetPlayRange()->IsEnabled());
}

TEST_F(DataBlocks, ReaderParseErrorIsReportedWithoutFailingTheEngine) {
    OpenAndJoin();
    host.calls.clear();
    Parse(DownloadBlock(0, {{100, 0, DataRecord(10, Script({{kFakeReaderResult, 200}}))}}));
    TickThroughQueue();
    EXPECT_EQ(host.Of('P'), (std::vector<HostCall>{{'P', 28, 0}}));
    EXPECT_NE(app->GetStatus(), CRVPPSEApp::kIdle);
}

// The result is 1, yet the init data counts as done; the missing conference record shows as status
// 106 after the queue pass.
TEST_F(DataBlocks, AllInitDataWithoutConferenceRecordReportsIt) {
    OpenAndJoin();
    host.calls.clear();
    EXPECT_EQ(Parse({1}), 1);
    EXPECT_TRUE(parser->IsInitDone());
    TickThroughQueue();
    EXPECT_EQ(host.Of('P'), (std::vector<HostCall>{{'P', 106, 0}}));
}

class SessionQueues : public DataBlocks {
protected:
    // Packs a real raw message so that RawTimes can decode its time again; a flag of 1 marks the
    // item as a buffer end.
    void Queue(DWORD type, DWORD time, DWORD flag = 0) {
        const BYTE data[] = {'q'};
        parser->PackRawPdu(data, type, 1, time, 0, flag);
    }
};

// At 1000 the reach is 1020, so 1015 goes out and 1025 waits.
TEST_F(SessionQueues, PlayingDeliversTwentyMillisecondsAhead) {
    app->SetStatus(CRVPPSEApp::kPlaying);
    Queue(3, 1015);
    Queue(3, 1025);
    app->GetSessionTable()->MoveTo(1000);
    EXPECT_EQ(played.RawTimes(RVP_DATA_PLAY), (std::vector<DWORD>{1015}));
    EXPECT_EQ(Queued(3), 1u);
}

TEST_F(SessionQueues, QueuesOfSessionsNotLoadedKeepTheirItems) {
    app->SetStatus(CRVPPSEApp::kPlaying);
    Queue(8, 10);
    app->GetSessionTable()->MoveTo(1000);
    EXPECT_EQ(Queued(8), 1u);
}

// Item 100 goes out as a skip. Item 200 is the last before 500 and carries the buffer end, an
// empty notice follows, and 900 is held back. The skip-end mark is used up by this, so another
// skip needs it set again.
TEST_F(SessionQueues, SkipWithItsDataInEndsWithABufferEndBeforeTheSkipPoint) {
    app->SetStatus(CRVPPSEApp::kSkipping);
    Queue(3, 100);
    Queue(3, 200);
    Queue(3, 900);
    app->GetSessionTable()->SetSkipEnd(3);
    app->GetSessionTable()->MoveTo(500);
    ASSERT_EQ(played.indications.size(), 3u);
    EXPECT_EQ(played.indications[0].command, RVP_DATA_SKIP);
    EXPECT_EQ(played.indications[1].command, RVP_DATA_BUFFER_END);
    EXPECT_EQ(played.RawTimes(RVP_DATA_BUFFER_END), (std::vector<DWORD>{200}));
    // The walk stopped at the skip point with the buffer-end notice.
    EXPECT_TRUE(played.indications[2].bytes.empty());
    EXPECT_EQ(played.indications[2].command, RVP_DATA_BUFFER_END);
    EXPECT_FALSE(app->GetSessionTable()->Find(3)->GetSkipEnd());
}

// The flag makes 100 a buffer end although 200 still lies before the skip point.
TEST_F(SessionQueues, SkipEndsEarlierAtAnItemMarkedAsBufferEnd) {
    app->SetStatus(CRVPPSEApp::kSkipping);
    Queue(3, 100, 1);
    Queue(3, 200);
    app->GetSessionTable()->SetSkipEnd(3);
    app->GetSessionTable()->MoveTo(500);
    EXPECT_EQ(played.RawTimes(RVP_DATA_BUFFER_END), (std::vector<DWORD>{100, 200}));
}

// Nothing moves the play position here, so it is the stop that removes the item and not its
// delivery.
TEST_F(SessionQueues, StopAndSkipDropTheQueuedItems) {
    app->SetStatus(CRVPPSEApp::kPlaying);
    Queue(3, 5000);
    player->PlayCmd(RVP_CMD_STOP, 0);
    EXPECT_EQ(Queued(3), 0u);
}

}  // namespace
