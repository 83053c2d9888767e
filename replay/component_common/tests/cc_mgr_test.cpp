/*
 * Drives a channel manager with encoded player messages and checks what reaches the fake window,
 * host and sink. Feed hands over one message, which the manager queues or refuses, and the tests
 * call OnTimer themselves to move queued entries on to the window. Expectations placed before a
 * tick therefore look at the queue, and those after it at the shown items. User records take a
 * longer way, through blocks that have to stay alive while their message is read.
 */
#include "replay_fixture.h"

#include <memory>

#include "user_block.h"

namespace {

using Texts = std::vector<std::string>;

// The stamps arrive as 3000, 1200, 2000, and the request carries 1200 and 3000: the lowest and
// highest seen, not the first and last. Nothing is asked for until a message comes with the loaded
// command.
TEST_F(ReplayFixture, LoadedLastStartsAndRequestsEveryWordSet) {
    ASSERT_EQ(Feed(RVP_KIND_RAW, RawMsg(3000, "a")), 0);
    ASSERT_EQ(Feed(RVP_KIND_RAW, RawMsg(1200, "b")), 0);
    EXPECT_EQ(mgr.m_started, 0u);
    EXPECT_TRUE(host.requests.empty());
    ASSERT_EQ(Feed(RVP_KIND_RAW, RawMsg(2000, "c"), kRVPCmdLoaded), 0);
    EXPECT_EQ(mgr.m_started, 1u);
    EXPECT_EQ(ui.m_dataCmd, static_cast<int>(kRVPCmdLoaded));
    ASSERT_EQ(host.requests.size(), 1u);
    EXPECT_EQ(host.flags[0], 1u);
    EXPECT_EQ(host.requests[0], (std::vector<DWORD>{100, 24, 3, kSession, 16, 1200, 3000, 0, 0}));
}

// A foreign session, a zero length and null data are each refused with 1, before anything is
// queued or the timer started.
TEST_F(ReplayFixture, RefusedIndicationsKeepNothing) {
    const std::vector<BYTE> raw = RawMsg(10, "x");
    EXPECT_EQ(mgr.OnDataIndication(kSession + 1, 0, RVP_KIND_RAW, static_cast<DWORD>(raw.size()), raw.data()), 1);
    EXPECT_EQ(mgr.OnDataIndication(kSession, 0, RVP_KIND_RAW, 0, raw.data()), 1);
    EXPECT_EQ(mgr.OnDataIndication(kSession, 0, RVP_KIND_RAW, 5, nullptr), 1);
    EXPECT_TRUE(mgr.m_events.empty());
    EXPECT_FALSE(mgr.IsTimerRunning());
    EXPECT_EQ(mgr.OnRequestData(1, 2, 3, 4, 5), 0);
    EXPECT_EQ(mgr.HandleCtlInfo(1, 2, 3, 4), 1);
}

// A missing host only drops the request; the loaded command still marks the manager as started.
TEST_F(ReplayFixture, NoHostNoRequest) {
    mgr.SetInterfaces(kSession, &sink, nullptr);
    EXPECT_EQ(mgr.RequestData(), 0);
    Feed(RVP_KIND_RAW, RawMsg(5, "a"), kRVPCmdLoaded);
    EXPECT_EQ(mgr.m_started, 1u);
}

// Raw data is kept in versions 1 and 2 and cache data in version 2 only, so five messages leave
// three entries and the cache entry sits at index 2.
TEST_F(ReplayFixture, VersionsOfDataAndCache) {
    Feed(RVP_KIND_RAW, RawMsg(100, "raw1", 1));
    Feed(RVP_KIND_RAW, RawMsg(200, "raw2", 2));
    Feed(RVP_KIND_RAW, RawMsg(300, "raw3", 3));
    Feed(RVP_KIND_CACHE, CacheMsg(400, "cache1", 1));
    Feed(RVP_KIND_CACHE, CacheMsg(500, "cache2", 2));
    ASSERT_EQ(mgr.m_events.size(), 3u);
    const CRVPEventEntry& cache = *mgr.m_events[2];
    EXPECT_EQ(cache.kind, CRVPEventEntry::kCache);
    EXPECT_EQ(cache.values[0], 11u);
    EXPECT_EQ(cache.values[2], 13u);
    EXPECT_EQ(cache.flag, 1);
    EXPECT_EQ(cache.holder->m_itemWord, 0);
    // Refused messages still widen the range that the host is asked for.
    EXPECT_EQ(mgr.m_lowestStamp, 100u);
    EXPECT_EQ(mgr.m_highestStamp, 500u);
    mgr.OnTimer();
    EXPECT_EQ(Shown(), (Texts{"raw1", "raw2", "cache2"}));
}

// A message whose length counts a byte that no field takes is not a whole message of its
// kind; a byte behind the counted length is not part of it.
TEST_F(ReplayFixture, TrailingByteInsideTheLengthRefusesTheMessage) {
    // The length follows the 16-bit version, hence offset 2. Raising it by one along with the
    // added byte keeps length and size in agreement, so only the check for leftover bytes can
    // refuse the message.
    auto grown = [](std::vector<BYTE> bytes) {
        DWORD length = 0;
        std::memcpy(&length, bytes.data() + 2, 4);
        ++length;
        std::memcpy(bytes.data() + 2, &length, 4);
        bytes.push_back(0x7E);
        return bytes;
    };
    // The length stays as it was, so the added byte lies outside the message.
    auto behind = [](std::vector<BYTE> bytes) {
        bytes.push_back(0x7E);
        return bytes;
    };
    struct Case {
        DWORD kind;
        std::vector<BYTE> bytes;
        bool kept;
    } cases[] = {
        {RVP_KIND_RAW, grown(RawMsg(100, "in")), false},
        {RVP_KIND_CACHE, grown(CacheMsg(200, "in")), false},
        {RVP_KIND_RAW, behind(RawMsg(300, "raw")), true},
        {RVP_KIND_CACHE, behind(CacheMsg(400, "cache")), true},
    };
    for (const Case& c : cases) {
        Feed(c.kind, c.bytes);
        // The reader is also called directly, to show that the refusal comes from reading the
        // bytes and not from a later step in the manager.
        CRVPRawMsg raw;
        CRVPCacheMsg cache;
        const bool read = c.kind == RVP_KIND_RAW
                              ? RVPReadRaw(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), raw)
                              : RVPReadCache(c.bytes.data(), static_cast<DWORD>(c.bytes.size()), cache);
        EXPECT_EQ(read, c.kept) << c.kind;
    }
    mgr.OnTimer();
    EXPECT_EQ(Shown(), (Texts{"raw", "cache"}));

    // The position and init readers keep the same rule; here they are called without the manager.
    std::vector<BYTE> position = PositionMsg(5);
    CRVPPositionMsg at;
    EXPECT_TRUE(RVPReadPosition(position.data(), static_cast<DWORD>(position.size()), at));
    position = grown(position);
    EXPECT_FALSE(RVPReadPosition(position.data(), static_cast<DWORD>(position.size()), at));
    std::vector<BYTE> init = InitMsg({1, 2}, 1);
    CRVPInitDataMsg initRead;
    EXPECT_TRUE(RVPReadInitData(init.data(), static_cast<DWORD>(init.size()), initRead));
    init = grown(init);
    EXPECT_FALSE(RVPReadInitData(init.data(), static_cast<DWORD>(init.size()), initRead));
}

// A position message acts on the window at once and queues nothing that needs a tick. The first
// raw message starts the timer, and ClearAll stops it again.
TEST_F(ReplayFixture, PositionMovesPlayWithoutStartingTimer) {
    EXPECT_EQ(Feed(RVP_KIND_POSITION, PositionMsg(4321)), 0);
    EXPECT_FALSE(mgr.IsTimerRunning());
    EXPECT_EQ(ui.m_cmdType, 1);
    EXPECT_EQ(ui.m_playTime, 4321);
    EXPECT_EQ(ui.m_state, kUIPlay);
    Feed(RVP_KIND_RAW, RawMsg(1, "a"));
    EXPECT_TRUE(mgr.IsTimerRunning());
    mgr.ClearAll();
    EXPECT_FALSE(mgr.IsTimerRunning());
}

// Registers users in the shared address table the way the engine does.
class UserData {
public:
    // Builds one block whose three counts are given apart from the number of users, so a test can
    // claim more records than it adds. Values derive from the id: user 3 gets "user3", "t3" and
    // 30.
    void Block(WORD apply, WORD first, WORD second, std::vector<std::pair<DWORD, DWORD>> users) {
        auto block = std::make_unique<CRVPOwnedUserBlock>(0, apply, first, second);
        for (auto [id, flags] : users) {
            RVPUserRecord r{};
            r.userId = id;
            r.flags = flags;
            std::snprintf(r.name, sizeof(r.name), "user%u", id);
            std::snprintf(r.text, sizeof(r.text), "t%u", id);
            r.value2 = id * 10;  // offset 140
            const char extra[] = "extra";
            EXPECT_TRUE(block->AddRecord(r, extra, sizeof(extra)));
        }
        m_pdu.m_blocks.push_back(block->Header());
        m_blocks.push_back(std::move(block));
    }
    // `start` and `end` become the scope that later messages are held to, and `token` becomes the
    // manager's start time once a tick has taken the message.
    std::vector<BYTE> Bytes(DWORD start, DWORD end, DWORD token = 1700000000) {
        m_pdu.m_tokenTime = token;
        m_pdu.m_windowStart = start;
        m_pdu.m_windowEnd = end;
        return EncodePdu(m_pdu);
    }

private:
    CRVPUserDataPdu m_pdu;
    // Keeps the records behind the headers in m_pdu alive until the encoded message has been fed,
    // so a UserData has to outlive the Feed call that uses its blocks.
    std::vector<std::unique_ptr<CRVPOwnedUserBlock>> m_blocks;
};

// Both ends of the scope count as inside: 1000 and 5000 are shown, 999 and 5001 are not. Entries
// that came before the scope was known stay, even 999. Equal stamps keep their order of arrival,
// except that the init entry at 2000 goes ahead of the raw ones although it was fed last.
TEST_F(ReplayFixture, ScopeOfFirstUserDataAndStableOrder) {
    for (DWORD t : {999u, 1000u})
        Feed(RVP_KIND_RAW, RawMsg(t, "early" + std::to_string(t)));  // no user data yet: no scope
    UserData users;
    Feed(RVP_KIND_USER_DATA, users.Bytes(1000, 5000));
    ASSERT_EQ(mgr.m_userData.size(), 1u);
    Feed(RVP_KIND_RAW, RawMsg(999, "lo"));
    Feed(RVP_KIND_RAW, RawMsg(5001, "hi"));
    Feed(RVP_KIND_RAW, RawMsg(5000, "end"));
    Feed(RVP_KIND_RAW, RawMsg(2000, "same1"));
    Feed(RVP_KIND_RAW, RawMsg(2000, "same2"));
    Feed(RVP_KIND_RAW, RawMsg(1000, "start"));
    EXPECT_EQ(mgr.m_scopeLatched, 1u);
    EXPECT_EQ(mgr.m_scopeStart, 1000u);
    EXPECT_EQ(mgr.m_scopeEnd, 5000u);
    std::vector<BYTE> init;
    AppendInitEntry(init, 2000, "event");
    AppendInitEntry(init, 7000, "outside");
    Feed(RVP_KIND_INIT_DATA, InitMsg(init, 1));
    mgr.OnTimer();
    EXPECT_EQ(Shown(), (Texts{"early999", "early1000", "start", "event", "same1", "same2", "end"}));
    EXPECT_EQ(ui.m_items[3]->m_event, 1u);
    EXPECT_EQ(mgr.m_startTime, 1700000000u);
    EXPECT_TRUE(mgr.m_userData.empty());
}

// The first part is marked as not the last, so a tick shows nothing yet. Once the closing part
// arrives, entries of both parts are ordered together by stamp: 10, 20, 30.
TEST_F(ReplayFixture, InitSeriesHoldsTicksAndKeepsEveryPart) {
    std::vector<BYTE> a, b;
    AppendInitEntry(a, 30, "third");
    AppendInitEntry(b, 10, "first");
    AppendInitEntry(b, 20, "second");
    Feed(RVP_KIND_INIT_DATA, InitMsg(a, 0));
    EXPECT_EQ(mgr.m_initComplete, 0);
    mgr.OnTimer();
    EXPECT_TRUE(ui.m_items.empty());
    Feed(RVP_KIND_INIT_DATA, InitMsg(b, 1), 2005);
    EXPECT_EQ(ui.m_dataCmd, 2005);
    EXPECT_EQ(mgr.m_initComplete, 1);
    mgr.OnTimer();
    EXPECT_EQ(Shown(), (Texts{"first", "second", "third"}));
}

TEST_F(ReplayFixture, InitEntriesAreBoundedByTheDataLeft) {
    struct Case {
        const char* name;
        DWORD secondLength;  // length word of the second entry
        Texts expected;
    };
    // A bad length ends the reading at that entry but keeps those before it. The huge value is
    // there for 32-bit sums: 0xFFFFFFF0 plus 16 wraps to 0, which would pass a check made on the
    // sum.
    const Case cases[] = {
        {"fits", 0, {"one", "two"}},
        {"beyond the data", 1000, {"one"}},
        {"below the header", 17, {"one"}},
        {"huge", 0xFFFFFFF0u, {"one"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window and manager of its own for each case, so no init state or items carry over.
        FakeUI localUi;
        TestMgr local(&localUi);
        local.SetInterfaces(kSession, nullptr, nullptr);
        std::vector<BYTE> payload;
        AppendInitEntry(payload, 1, "one");
        AppendInitEntry(payload, 2, "two", c.secondLength);
        const std::vector<BYTE> msg = InitMsg(payload, 1);
        local.OnDataIndication(kSession, 0, RVP_KIND_INIT_DATA, static_cast<DWORD>(msg.size()), msg.data());
        local.OnTimer();
        Texts got;
        for (const auto& item : localUi.m_items)
            got.emplace_back(item->m_text.ToString().GetBuffer());
        EXPECT_EQ(got, c.expected);
    }
}

// Each tick takes one user message, so after the first tick the second has not yet changed
// anything. The flags give the roles by what is missing: neither bit set gives 0x16, bit 16 alone
// 0x12, both 0.
TEST_F(ReplayFixture, RosterSectionsAndBoundedCounts) {
    constexpr DWORD kBit16 = 0x10000, kBit17 = 0x20000;
    UserData first;
    first.Block(2, 2, 0, {{1, 0}, {2, kBit16 | kBit17}});
    UserData second;
    // Three records: one added, one in the second section, one updated; the apply count
    // claims more than the array holds.
    second.Block(60000, 1, 1, {{3, kBit16}, {1, kBit17}, {2, 0}});
    // Both messages are fed while their blocks are still in scope, as the records are copied
    // during the read.
    Feed(RVP_KIND_USER_DATA, first.Bytes(0, 0xFFFFFFFF));
    Feed(RVP_KIND_USER_DATA, second.Bytes(0, 0xFFFFFFFF, 42));
    mgr.OnTimer();
    ASSERT_EQ(mgr.m_users.size(), 2u);
    EXPECT_EQ(mgr.m_users[0]->roleFlags, 0x16u);
    EXPECT_EQ(mgr.m_users[1]->roleFlags, 0u);
    mgr.OnTimer();
    EXPECT_EQ(mgr.m_startTime, 42u);
    ASSERT_EQ(mgr.m_users.size(), 3u);
    // User 1 sat in the second section: unchanged.
    EXPECT_EQ(mgr.m_users[0]->roleFlags, 0x16u);
    // User 2 comes after the two counted sections and is updated in place, from 0 to 0x16; user 3
    // is new and goes to the end.
    EXPECT_EQ(mgr.m_users[1]->userId, 2u);
    EXPECT_EQ(mgr.m_users[1]->roleFlags, 0x16u);
    EXPECT_EQ(mgr.m_users[2]->userId, 3u);
    EXPECT_EQ(std::string(mgr.m_users[2]->name.GetBuffer()), "user3");
    EXPECT_EQ(std::string(mgr.m_users[2]->text.GetBuffer()), "t3");
    EXPECT_EQ(mgr.m_users[2]->value, 30u);
    EXPECT_EQ(mgr.m_users[2]->roleFlags, 0x12u);
}

TEST_F(ReplayFixture, UserDataWithUnknownHandleIsDropped) {
    // A block naming a handle nobody registered: never read as an address.
    std::vector<BYTE> bytes = UserData().Bytes(0, 10);
    CRVPUserDataPdu pdu;
    pdu.m_blocks.push_back(RVPUserBlock{0, 1, 1, 1, 0, 0x7FFFFFF0u});
    bytes = EncodePdu(pdu);
    // An empty encoding would be refused for its length alone and prove nothing about the handle.
    ASSERT_FALSE(bytes.empty());
    Feed(RVP_KIND_USER_DATA, bytes);
    EXPECT_TRUE(mgr.m_userData.empty());
}

// One play command and what it should leave behind: the window's time and state, its item count,
// and how many ready reports the sink got.
struct PlayCase {
    DWORD type;
    int playTime;
    int state;
    size_t items;
    size_t ready;
};

// Types 1 and 5 take the time they are given, while 4 sets -1 and 6 sets 0. Only 6 empties the
// queue and the items, and even then the stamp range stays at 100 to 200.
TEST_F(ReplayFixture, PlayCommands) {
    const PlayCase cases[] = {
        {1, 800, kUIPlay, 1, 0}, {4, -1, kUIStopped, 1, 0}, {5, 900, kUISkipped, 1, 1}, {6, 0, kUICleared, 0, 0},
    };
    for (const PlayCase& c : cases) {
        SCOPED_TRACE(c.type);
        Feed(RVP_KIND_RAW, RawMsg(100, "x"));
        Feed(RVP_KIND_USER_DATA, UserData().Bytes(0, 1000));
        mgr.OnTimer();
        // Fixes the count at one, whatever the tick has added, so that a change can only come from
        // the command.
        ui.m_items.resize(1);
        sink.ready.clear();
        Feed(RVP_KIND_RAW, RawMsg(200, "queued"));
        EXPECT_EQ(mgr.HandlePlayCmd(c.type, c.type == 1 ? 800 : 900), 1);
        EXPECT_EQ(ui.m_playTime, c.playTime);
        EXPECT_EQ(ui.m_state, c.state);
        EXPECT_EQ(ui.m_items.size(), c.items);
        EXPECT_EQ(sink.ready.size(), c.ready);
        EXPECT_EQ(mgr.m_events.empty(), c.type == 6);
        EXPECT_EQ(mgr.m_lowestStamp, 100u);
        EXPECT_EQ(mgr.m_highestStamp, 200u);
        // Drops the entry that every type but 6 leaves queued, before the next round.
        mgr.ClearAll();
    }
    // Without a window the command is answered with 0, and setting the time has to return without
    // touching one.
    TestMgr bare(nullptr);
    EXPECT_EQ(bare.HandlePlayCmd(1, 5), 0);
    bare.SetCurPlayTime(5);
}

// Draining the queue and finding it empty are two separate ticks. The first only updates the
// window; the second stops the timer, reports ready and carries out the pending export, seen here
// as edit 15.
TEST_F(ReplayFixture, TickStopsAndReportsReadyAndExport) {
    mgr.SetCurPlayTime(1234);
    EXPECT_EQ(ui.m_playTime, 1234);
    EXPECT_EQ(ui.updates, (std::vector<int>{0, 1}));
    ui.updates.clear();
    Feed(RVP_KIND_RAW, RawMsg(100, "x"), kRVPCmdReady);
    ASSERT_TRUE(mgr.IsTimerRunning());
    mgr.OnTimer();  // drains the queue
    EXPECT_EQ(ui.updates, (std::vector<int>{0}));
    EXPECT_TRUE(sink.ready.empty());
    // Set by hand, so the test needs neither a loaded command nor a real export request.
    mgr.m_started = 1;
    mgr.m_exportPending = 1;
    mgr.OnTimer();  // nothing left: stops
    EXPECT_FALSE(mgr.IsTimerRunning());
    EXPECT_EQ(sink.ready, (std::vector<DWORD>{kSession}));
    EXPECT_EQ(mgr.edits, (std::vector<DWORD>{15}));
}

}  // namespace
