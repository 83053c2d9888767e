/*
 * Checks the parser's own bookkeeping against a fake engine, without any provider blocks. The
 * tests call the parser's methods directly and then read what the fake engine collected: infos for
 * the host, sent and queued messages, provider events, the record end and the token time. Several
 * tests also use a second parser that never gets an engine, to pin down the result of each call in
 * that state.
 */
#include "data_parser.h"

#include "conf_info.h"
#include "fake_engine.h"
#include "player_pdu.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::unique_ptr<CRVPOwnedUserBlock> Block(std::initializer_list<std::pair<DWORD, const char*>> users) {
    auto block = std::make_unique<CRVPOwnedUserBlock>(0, static_cast<WORD>(users.size()), 0, 0);
    for (const auto& [id, name] : users) {
        RVPUserRecord r{};
        r.userId = id;
        // The record starts zeroed and the copy leaves the last byte alone, so a name that is too
        // long is cut but still terminated.
        std::strncpy(r.name, name, sizeof r.name - 1);
        block->AddRecord(r, nullptr, 0);
    }
    return block;
}

class DataParser : public ::testing::Test {
protected:
    void SetUp() override { parser.SetEngine(&engine); }
    // Declared before the parser, so it is destroyed after it and the parser's pointer stays valid
    // for the parser's whole life.
    FakeParserEngine engine;
    CRVPDATAParser parser;
};

}  // namespace

// Earlier blocks win: user 2 stays "bob" although a later block says "robert". A null block is not
// stored, and an unknown id empties the name instead of leaving the old one.
TEST_F(DataParser, UserNameComesFromTheFirstBlockThatHasIt) {
    parser.AddUserBlock(Block({{1, "ann"}, {2, "bob"}}));
    parser.AddUserBlock(Block({{2, "robert"}}));
    parser.AddUserBlock(nullptr);
    ORVString name("x");
    parser.GetUserName(name, 2);
    EXPECT_EQ(name, ORVString("bob"));
    parser.GetUserName(name, 3);
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_EQ(parser.UserBlocks().size(), 2u);
}

// Both events travel in one info of 24 bytes. Each holds kind, user and time as little-endian
// 32-bit values, so 1000 becomes E8 03 00 00.
TEST_F(DataParser, UserEventsGoToTheHostAsTwelveByteRecords) {
    parser.AddUserEvent({RVPUserEvent::kJoined, 7, 1000});
    parser.AddUserEvent({RVPUserEvent::kLeft, 7, 0x01020304});
    EXPECT_EQ(parser.SendUserEvents(), 1);
    ASSERT_EQ(engine.infos.size(), 1u);
    EXPECT_EQ(engine.infos[0].target, RVP_INFO_CATEGORY_CONFERENCE);
    EXPECT_EQ(engine.infos[0].kind, RVP_INFO_USER_EVENTS);
    EXPECT_EQ(engine.infos[0].bytes, (std::vector<BYTE>{1, 0, 0, 0, 7, 0, 0, 0, 0xE8, 3, 0, 0, 2, 0, 0, 0, 7, 0, 0,
                                                        0, 4, 3, 2, 1}));
    CRVPDATAParser alone;
    EXPECT_EQ(alone.SendUserEvents(), 0);
}

// Asking for a notice is not enough: the second 500 is no growth, so the record end stays at 10
// until 600 arrives.
TEST_F(DataParser, LatestTimeOnlyGrowsAndNotifiesWhenAsked) {
    engine.recordEnd = 10;
    parser.UpdateLatestTime(500, FALSE);
    EXPECT_EQ(parser.GetLatestTime(), 500u);
    EXPECT_EQ(engine.recordEnd, 10u);
    parser.UpdateLatestTime(500, TRUE);
    EXPECT_EQ(engine.recordEnd, 10u);
    parser.UpdateLatestTime(600, TRUE);
    EXPECT_EQ(engine.recordEnd, 600u);
}

// Equal pointers show that a second create call keeps the first keeper. After the reset SendIndex
// fails with -1 for want of a keeper, while SendUserEvents still succeeds and sends an empty list.
TEST_F(DataParser, KeeperIsCreatedOnceAndResetClearsEverything) {
    parser.CreateConfInfo();
    CRVPConfInfo* keeper = parser.GetConfInfo();
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(engine.tokenTime, 777u);
    CRVPSaInfo* sa = keeper->GetSaInfo();
    engine.providerTokenTime = 1;
    parser.CreateConfInfo();
    EXPECT_EQ(parser.GetConfInfo(), keeper);
    EXPECT_EQ(keeper->GetSaInfo(), sa);

    parser.AddUserBlock(Block({{1, "ann"}}));
    parser.AddUserEvent({RVPUserEvent::kJoined, 1, 0});
    parser.UpdateLatestTime(9, FALSE);
    parser.SetInitDone(true);
    parser.Reset();
    EXPECT_EQ(parser.GetConfInfo(), nullptr);
    EXPECT_TRUE(parser.UserBlocks().empty());
    EXPECT_EQ(parser.GetLatestTime(), 0u);
    EXPECT_FALSE(parser.IsInitDone());
    EXPECT_EQ(engine.tokenTime, 0u);
    EXPECT_EQ(parser.SendIndex(), -1);
    EXPECT_EQ(parser.SendUserEvents(), 1);
    EXPECT_TRUE(engine.infos.back().bytes.empty());
}

TEST_F(DataParser, NoKeeperWithoutAProvider) {
    engine.hasProvider = false;
    parser.CreateConfInfo();
    EXPECT_EQ(parser.GetConfInfo(), nullptr);
}

// A session the engine does not know counts as empty, and so does any session asked for without an
// engine.
TEST_F(DataParser, SessionQueriesGoThroughTheEngine) {
    engine.sessionData = {{3, {5}}, {4, {}}};
    EXPECT_EQ(parser.IsSessionEmpty(3), 0);
    EXPECT_EQ(parser.IsSessionEmpty(4), 1);
    EXPECT_EQ(parser.IsSessionEmpty(9), 1);
    CRVPDATAParser alone;
    EXPECT_EQ(alone.IsSessionEmpty(3), 1);
}

TEST_F(DataParser, ParseErrorOfTheReaderIsQueuedForTheProvider) {
    parser.OnDeliverResult(0);
    parser.OnDeliverResult(CRVPDATAParser::kArmParseError);
    EXPECT_EQ(engine.providerEvents, (std::vector<DWORD>{CRVPDATAParser::kProviderParseFailed}));
}

// Session 3 is refused with -1 and a null list gives 1, both without sending. The length is in
// bytes: two times make 8, and with the 14-byte header the message has 22. A cache message adds 33
// bytes to its data.
TEST_F(DataParser, IndexAndCacheMessagesFollowTheirResultRules) {
    const DWORD times[] = {1, 2};
    EXPECT_EQ(parser.SendSessionIndex(times, 3, 8), -1);
    EXPECT_EQ(parser.SendSessionIndex(nullptr, 4, 0), 1);
    EXPECT_EQ(parser.SendSessionIndex(times, 5, 8), 0);
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].kind, RVP_PDU_INDEX);
    EXPECT_EQ(engine.sent[0].bytes.size(), 22u);
    // A present but empty list is the 14-byte message with n = 0.
    EXPECT_EQ(parser.SendSessionIndex(times, 4, 0), 0);
    ASSERT_EQ(engine.sent.size(), 2u);
    EXPECT_TRUE(IsEmptyIndexMessage(engine.sent[1], 4));
    engine.sent.pop_back();

    EXPECT_EQ(parser.PackCachePdu(nullptr, 1, 0, 0, 0, 0, 0, 0, 0), 1);
    const BYTE data[] = {9, 9};
    EXPECT_EQ(parser.PackCachePdu(data, 12, 2, 100, 3, 4, 5, 6, 1), 0);
    ASSERT_EQ(engine.queued.size(), 1u);
    EXPECT_EQ(engine.queued[0].target, 12u);
    EXPECT_EQ(engine.queued[0].bytes.size(), 35u);
    CRVPDATAParser alone;
    EXPECT_EQ(alone.SendSessionIndex(times, 4, 8), -1);
}
