/*
 * Checks how CRVPConfInfo turns appearance marks and data times into the lists that PackAll and
 * SendIndex work from. The fixture joins a real parser to a fake engine and borrows the keeper
 * from the parser. Tests feed AddMark and AddDataTime, set the engine's record end, window and
 * session data, then compare both lists and what the engine received.
 */
#include "conf_info.h"

#include "data_parser.h"
#include "fake_engine.h"
#include "player_pdu.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Times = std::vector<DWORD>;

struct Texts : IRVPStringSource {
    int LoadString(UINT id, char* text, int size) override {
        return std::snprintf(text, static_cast<size_t>(size), "text %u", id);
    }
};

class ConfInfo : public ::testing::Test {
protected:
    void SetUp() override {
        parser.SetEngine(&engine);
        parser.CreateConfInfo();
        keeper = parser.GetConfInfo();
        ASSERT_NE(keeper, nullptr);
    }
    // A missing list reads as an empty one here; a test that must tell them apart counts the key
    // itself.
    Times Marks(DWORD type) const {
        auto it = keeper->MarkLists().find(type);
        return it == keeper->MarkLists().end() ? Times{} : it->second;
    }
    Times Data(DWORD type) const {
        auto it = keeper->DataLists().find(type);
        return it == keeper->DataLists().end() ? Times{} : it->second;
    }
    // Marks alternate from a start, so an odd count leaves the last appearance open.
    void Marks(DWORD type, std::initializer_list<DWORD> times) {
        bool start = true;
        for (DWORD t : times) {
            keeper->AddMark(type, t, start);
            start = !start;
        }
    }

    // The parser is given the address of texts, so texts is declared first and outlives it.
    Texts texts;
    FakeParserEngine engine;
    CRVPDATAParser parser{&texts};
    CRVPConfInfo* keeper = nullptr;
};

}  // namespace

// The second start closes the open appearance one unit earlier, at 4999.
TEST_F(ConfInfo, AStartWhileOpenClosesThePreviousAppearance) {
    keeper->AddMark(3, 1000, TRUE);
    keeper->AddMark(3, 5000, TRUE);
    keeper->AddMark(3, 9000, FALSE);
    EXPECT_EQ(Marks(3), (Times{1000, 4999, 5000, 9000}));
}

// Type 8 drops the marks at 2000 and 3000; PackAll then closes the open appearance at the record
// end, 7000.
TEST_F(ConfInfo, SessionType8KeepsOnlyItsFirstMarkUntilClosedAtInitDone) {
    Marks(8, {1000, 2000, 3000});
    EXPECT_EQ(Marks(8), (Times{1000}));
    engine.sessionData[8] = {1500};
    engine.recordEnd = 7000;
    EXPECT_EQ(keeper->PackAll(), 1);
    EXPECT_EQ(Marks(8), (Times{1000, 7000}));
    EXPECT_EQ(Data(8), (Times{1500, 7000}));
}

TEST_F(ConfInfo, DataTimesFillTheAppearancesInOrder) {
    Marks(20, {1000, 2000, 3000, 4000});
    // 500 lies before the first start and adds nothing; 1500 lies in 1000-2000 and adds itself
    // with that appearance's end.
    keeper->AddDataTime(20, 500);
    EXPECT_EQ(Data(20), Times{});
    keeper->AddDataTime(20, 1500);
    EXPECT_EQ(Data(20), (Times{1500, 2000}));
    keeper->AddDataTime(20, 3500);
    EXPECT_EQ(Data(20), (Times{1500, 2000, 3500, 4000}));
    EXPECT_EQ(Marks(20), (Times{1000, 2000, 3000, 4000}));
}

TEST_F(ConfInfo, PassedAppearancesLeaveTheMarksOneByOne) {
    Marks(20, {1000, 2000, 3000, 4000});
    keeper->AddDataTime(20, 3500);
    EXPECT_EQ(Data(20), (Times{3500, 4000}));
    EXPECT_EQ(Marks(20), (Times{3000, 4000}));

    Marks(21, {100, 200, 300, 400, 500, 600});
    // 550 falls in the third appearance; 300-400, just before it, leaves the marks while 100-200
    // stays.
    keeper->AddDataTime(21, 550);
    EXPECT_EQ(Marks(21), (Times{100, 200, 500, 600}));
    EXPECT_EQ(Data(21), (Times{550, 600}));
}

// An open appearance has no end to add. For type 16, 1500 is inside 1000-3000 but before the
// window start of 2000, so it is refused.
TEST_F(ConfInfo, OpenAppearanceTakesOneTimeAndWindowBoundsApply) {
    Marks(21, {1000});
    keeper->AddDataTime(21, 1200);
    EXPECT_EQ(Data(21), (Times{1200}));
    engine.windowStart = 2000;
    Marks(16, {1000, 3000});
    keeper->AddDataTime(16, 1500);
    EXPECT_EQ(Data(16), Times{});
    keeper->AddDataTime(16, 2500);
    EXPECT_EQ(Data(16), (Times{2500, 3000}));
}

TEST_F(ConfInfo, PackAllKeepsOnlyLoadedPlayableSessionsWithData) {
    Marks(1, {100, 900});
    Marks(3, {100, 900});
    Marks(4, {200, 800});
    Marks(20, {100, 900});
    Marks(21, {100});
    keeper->AddDataTime(20, 150);
    keeper->AddDataTime(21, 150);
    // Type 3 has no session data and type 1 is not playable, so neither gets a list; type 21 is
    // still open and is closed at 1000.
    engine.sessionData = {{1, {300}}, {4, {1}}, {5, {1}}, {20, {1}}, {21, {1}}};
    engine.notPlayable = {1};
    engine.recordEnd = 1000;
    engine.windowStart = 0;
    engine.windowEnd = 1000;
    EXPECT_EQ(keeper->PackAll(), 1);
    EXPECT_EQ(Data(1), Times{});
    EXPECT_EQ(Data(3), Times{});
    EXPECT_EQ(Data(4), (Times{200, 800}));
    EXPECT_EQ(Marks(4), Times{});
    EXPECT_EQ(Data(20), Times{});  // the type-5 session holds data
    EXPECT_EQ(Data(21), (Times{150, 1000}));

    ASSERT_EQ(engine.infos.size(), 2u);
    EXPECT_EQ(engine.infos[0].kind, RVP_INFO_TOC);
    const std::vector<BYTE>& toc = engine.infos[0].bytes;
    // A 24-byte header, then 20 bytes for each of types 4 and 21: a 12-byte entry header and two
    // times.
    ASSERT_EQ(toc.size(), 24u + 2 * 20u);
    EXPECT_EQ(toc[0], 64);
    EXPECT_EQ(toc[4], 777 & 0xFF);  // token time
    EXPECT_EQ(toc[16], 2);         // entries
    EXPECT_EQ(toc[24 + 4], 4);     // first entry: session type 4
    EXPECT_EQ(engine.infos[1].kind, RVP_INFO_SA);

    engine.sent.clear();
    EXPECT_EQ(parser.SendIndex(), 0);
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_EQ(engine.sent[0].target, 4u);
    EXPECT_EQ(engine.sent[0].command, RVP_COMMAND_CONFERENCE_DATA);
    CRVPIndexPdu index;
    ASSERT_TRUE(DecodePdu(index, engine.sent[0].bytes.data(), static_cast<DWORD>(engine.sent[0].bytes.size())));
    // Two 4-byte times, 200 and 800.
    EXPECT_EQ(index.m_times.Length(), 8u);
}

TEST_F(ConfInfo, AnEmptyIndexListIsSentWithNoTimes) {
    // A time before the first appearance makes the list and adds nothing to it.
    Marks(5, {1000, 3000});
    keeper->AddDataTime(5, 500);
    ASSERT_EQ(keeper->DataLists().count(5), 1u);
    ASSERT_EQ(Data(5), Times{});
    engine.sent.clear();
    EXPECT_EQ(parser.SendIndex(), 0);
    ASSERT_EQ(engine.sent.size(), 1u);
    EXPECT_TRUE(IsEmptyIndexMessage(engine.sent[0], 5));
}

// The session runs 1000-9000, so its start and end events move to the window's 2000 and 5000
// instead of being dropped.
TEST_F(ConfInfo, EventListIsClippedToThePlayWindow) {
    Marks(21, {1000, 9000});
    keeper->AddDataTime(21, 1000 + 1);
    engine.sessionData = {{21, {1}}};
    engine.windowStart = 2000;
    engine.windowEnd = 5000;
    keeper->PackAll();
    const CRVPSaInfo* sa = keeper->GetSaInfo();
    ASSERT_NE(sa, nullptr);
    std::vector<std::pair<DWORD, DWORD>> entries;
    for (const auto& e : sa->Entries())
        entries.emplace_back(e.header.time, e.header.code);
    EXPECT_EQ(entries, (std::vector<std::pair<DWORD, DWORD>>{{2000, 256}, {2000, 0}, {5000, 1}, {5000, 257}}));
}

TEST_F(ConfInfo, PackAllNeedsAPlayWindow) {
    engine.hasWindow = false;
    EXPECT_EQ(keeper->PackAll(), 0);
    EXPECT_TRUE(engine.infos.empty());
}
