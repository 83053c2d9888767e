#include "engine_fixture.h"
#include "play_range.h"
#include "toc_info.h"

namespace {

// Option data of version 11: sessions (option 1003 off: type 21 left out), then the range.
std::vector<BYTE> IndexData(DWORD whole, DWORD startSeconds, DWORD endSeconds) {
    RecordBytes sessions;
    sessions.U32(21).U32(24).U32(1003).U32(0).U32(0).U32(1001).U32(0).U32(1);
    RecordBytes range;
    range.U32(22).U32(36).U32(1021).U32(0).U32(whole).U32(1022).U32(0).U32(startSeconds).U32(1023).U32(0).U32(
        endSeconds);
    RecordBytes all;
    all.U32(11).U32(static_cast<DWORD>(sessions.b.size() + range.b.size())).Raw(sessions.b).Raw(range.b);
    return all.b;
}

class PlayRangeTest : public ::testing::Test {
protected:
    void Apply(const std::vector<BYTE>& index, DWORD earliest = 1000, DWORD latest = 61000) {
        range.Reset();
        ASSERT_EQ(range.CreateIndex(), 1);
        ASSERT_EQ(range.LoadIndex(index.data(), static_cast<LONG>(index.size())), 0);
        app.SetEarliestTime(earliest);
        app.SetLatestTime(latest);
        range.ApplyRange();
    }
    CRVPPSEApp app{nullptr};
    PlayRange range{&app};
};

TEST_F(PlayRangeTest, RecordTimesFromTheIndexRange) {
    struct Case {
        const char* name;
        DWORD whole, start, end;
        DWORD recordStart, recordEnd;
    } cases[] = {
        {"range inside", 0, 5, 9, 6000, 10000},
        {"whole recording", 1, 5, 9, 1000, 61000},
        {"end beyond the recording", 0, 5, 900, 6000, 61000},
        {"start at the end", 0, 60, 70, 1000, 61000},
        {"end of 0", 0, 5, 0, 400, 1000},
    };
    for (const Case& c : cases) {
        Apply(IndexData(c.whole, c.start, c.end));
        EXPECT_EQ(app.GetRecordStart(), c.recordStart) << c.name;
        EXPECT_EQ(app.GetRecordEnd(), c.recordEnd) << c.name;
    }
}

TEST_F(PlayRangeTest, WithoutIndexTheWholeRecordingPlays) {
    app.SetEarliestTime(1000);
    app.SetLatestTime(1000);
    range.ApplyRange();
    EXPECT_EQ(app.GetRecordStart(), 400u);
    EXPECT_EQ(app.GetRecordEnd(), 1000u);
    EXPECT_EQ(range.IsTypePlayable(21), 1);
    EXPECT_EQ(range.LoadIndex(nullptr, 4), -1);
}

TEST_F(PlayRangeTest, TheIndexListsItsSessionTypes) {
    Apply(IndexData(0, 0, 9));
    EXPECT_FALSE(range.HasRangeStart());
    EXPECT_EQ(range.GetTypes(), (std::vector<DWORD>{1, 10, 16, 8, 3}));
    EXPECT_EQ(range.IsTypePlayable(3), 1);
    EXPECT_EQ(range.IsTypePlayable(21), 0);
    EXPECT_EQ(range.IsTypePlayable(4), 1);
    Apply(IndexData(0, 2, 9));
    EXPECT_TRUE(range.HasRangeStart());
    EXPECT_EQ(range.LoadIndex(IndexData(0, 1, 2).data(), 0), -1);
}

TEST_F(EngineTest, LocalRecordingWithAnIndexPlaysItsRange) {
    const std::vector<BYTE> index = IndexData(0, 10, 20);
    RVPOpenParams params{};
    params.serverAddress = "C:/records/weekly.rec";
    params.indexLength = static_cast<DWORD>(index.size());
    params.indexData = index.data();
    ASSERT_EQ(player->Open(&params, 1), 0);
    EXPECT_EQ(provider->joinLocal, 1u);
    provider->sink->OnJoin(0);
    TickThroughQueue();
    // A local recording resumes through a play request.
    ASSERT_EQ(provider->requests.size(), 1u);
    EXPECT_EQ(provider->requests[0].kind, 1u);
    LoadTwoSessions();
    DeliverRecording();
    EXPECT_EQ(host.Count({'I', 5006, 102}), 1u);
    EXPECT_EQ(app->GetRecordStart(), kRecordStart + 10000);
    EXPECT_EQ(app->GetRecordEnd(), kRecordStart + 20000);
    host.calls.clear();
    Tick();
    ASSERT_EQ(app->GetStatus(), CRVPPSEApp::kReady);
    // Nothing is downloaded; ready is told on the first tick and again when the wait
    // restarts after a minute.
    EXPECT_TRUE(fetched.requests.empty());
    Tick(CRVPPSEApp::kReadyWaitTicks + 1);
    EXPECT_EQ(host.Count({'E', RVP_EVENT_READY, 0}), 1u);
    Tick();
    EXPECT_EQ(host.Count({'E', RVP_EVENT_READY, 0}), 2u);
    // With a range start from the index, play asks the plug-ins for nothing.
    player->PlayCmd(RVP_CMD_PLAY, kRecordStart + 10000);
    EXPECT_EQ(app->GetStatus(), CRVPPSEApp::kPlaying);
    EXPECT_TRUE(fetched.requests.empty());
}

// A table of contents spans the recorded data, not the stretch the index plays: its times
// are the earliest and latest data times, and a session still open at the end of the
// recording is closed with the latest data time.
TEST_F(EngineTest, TheTableOfContentsSpansTheRecordedDataWhateverStretchPlays) {
    const std::vector<BYTE> index = IndexData(0, 10, 20);
    RVPOpenParams params{};
    params.serverAddress = "C:/records/weekly.rec";
    params.indexLength = static_cast<DWORD>(index.size());
    params.indexData = index.data();
    ASSERT_EQ(player->Open(&params, 1), 0);
    provider->sink->OnJoin(0);
    TickThroughQueue();
    LoadTwoSessions();
    // Session 3 starts with the conference and is never ended; its data lies in the stretch.
    const std::vector<BYTE> start = Script({{kFakeConferenceParams, 77},
                                            {kFakeUserBlock, 7},
                                            {kFakeSessionStarted, 50},
                                            {kFakeSessionStarted, 3},
                                            {kFakeRecordVersion, 12}});
    const std::vector<BYTE> end = Script({{kFakeSessionEnded, 50}});
    RecordBytes conference;
    conference.Raw(DataRecord(kRecordStart, start)).Raw(DataRecord(kRecordEnd, end));
    RecordBytes session;
    session.Raw(DataRecord(kRecordStart + 12000, {'a'})).Raw(DataRecord(kRecordStart + 14000, {'b'}));
    Deliver(DownloadBlock(0, {{100, 0, conference.b}, {3, 0, session.b}}));
    Deliver({1});
    EXPECT_EQ(app->GetRecordStart(), kRecordStart + 10000);
    EXPECT_EQ(app->GetRecordEnd(), kRecordStart + 20000);
    ASSERT_EQ(host.Count({'I', RVP_INFO_TOC, RVP_INFO_CATEGORY_CONFERENCE}), 1u);
    const std::vector<BYTE>& toc = host.infos[RVP_INFO_TOC];
    const auto u32 = [&toc](size_t at) {
        return at + 4 <= toc.size() ? DWORD(toc[at] | toc[at + 1] << 8 | toc[at + 2] << 16 | DWORD(toc[at + 3]) << 24)
                                    : DWORD(0xFFFFFFFF);
    };
    // {total, token time, start, end, count, header size}, then {length, type, value, times}.
    ASSERT_EQ(toc.size(), size_t(CRVPTocInfo::kHeaderSize + CRVPTocInfo::kEntryHeaderSize + 8));
    EXPECT_EQ(u32(8), kRecordStart);
    EXPECT_EQ(u32(12), kRecordEnd);
    EXPECT_EQ(u32(16), 1u);
    EXPECT_EQ(u32(28), 3u);
    EXPECT_EQ(u32(36), kRecordStart + 12000);
    EXPECT_EQ(u32(40), kRecordEnd);
}

}  // namespace
