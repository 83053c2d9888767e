/*
 * Compares the records CRVPConfParam, CRVPLocalIndex, CRVPTocInfo and CRVPSaInfo with exact bytes
 * and texts. Words and Put32 build the expected bytes, low byte first, and Written serialises a
 * record so both sides can be compared. LocalIndexParse assembles option blocks, including ones
 * with false lengths, and feeds them to its index; SaInfoList acts as the string source of its own
 * event list, so event texts are known in advance.
 */
#include "conf_param.h"
#include "local_index.h"
#include "sa_info.h"
#include "toc_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

template <class Record>
Bytes Written(const Record& record) {
    ORVMemoryOutputStream out;
    ORVDataStream stream(&out);
    EXPECT_EQ(record.Write(stream), 1);
    return {out.GetBuffer(), out.GetBuffer() + out.GetLength()};
}

void Put32(Bytes& b, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

Bytes Words(std::initializer_list<DWORD> words) {
    Bytes b;
    for (DWORD w : words)
        Put32(b, w);
    return b;
}

}  // namespace

// The cut happens at the last dot, and the whole ending must be the id: 47z is not 47, and an
// empty ending does not count as 0.
TEST(CRVPConfParam, NameLosesOnlyAnEndingThatIsTheConferenceId) {
    struct Case {
        const char* name;
        DWORD id;
        const char* expected;
    } cases[] = {
        {"Weekly.4711", 4711, "Weekly"}, {"Weekly.4711", 4712, "Weekly.4711"}, {"a.b.4711", 4711, "a.b"},
        {"plain", 4711, "plain"},        {"x.", 0, "x."},                       {"x.47z", 47, "x.47z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRVPConfParam::NameText(c.name, c.id), ORVString(c.expected)) << c.name;
}

// Zeros pad the front to a multiple of three. A number that needs no padding keeps a trailing
// space, so 123456 gives "123 456 " and 12345 gives "012 345".
TEST(CRVPConfParam, NumberIsGroupedInThrees) {
    struct Case {
        const char* digits;
        const char* expected;
    } cases[] = {
        {"12345", "012 345"}, {"1234567", "001 234 567"}, {"123456", "123 456 "}, {"9", "009"}, {"123", "123 "}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CRVPConfParam::NumberText(c.digits), ORVString(c.expected)) << c.digits;
}

TEST(CRVPConfParam, WritesTextsWithTheirLengths) {
    CRVPConfParam param(7, "n.7", "12", nullptr, 9, 2, 0, nullptr);
    param.SetHostName(nullptr);
    param.SetHostName("h");
    // The name n.7 loses the id 7 and is written as length 1 and n; the number 12 is padded to 012
    // and has length 3. The null text after it is written as length 0.
    Bytes expected = Words({7, 1});
    expected.push_back('n');
    Put32(expected, 3);
    for (char c : std::string("012"))
        expected.push_back(static_cast<BYTE>(c));
    Put32(expected, 0);
    expected.push_back(9);
    Put32(expected, 2);
    Put32(expected, 0);
    Put32(expected, 1);
    expected.push_back('h');
    EXPECT_EQ(Written(param), expected);

    // One character over the limit leaves the text empty rather than cutting it.
    const std::string tooLong(CRVPConfParam::kMaxText + 1, 'x');
    CRVPConfParam longName(1, tooLong.c_str(), nullptr, nullptr, 0, 0, 0, tooLong.c_str());
    EXPECT_TRUE(longName.GetName().IsEmpty());
    EXPECT_TRUE(longName.GetHostName().IsEmpty());
}

class LocalIndexParse : public ::testing::Test {
protected:
    static Bytes Options(DWORD version, std::vector<Bytes> sections) {
        Bytes body;
        for (const Bytes& s : sections)
            body.insert(body.end(), s.begin(), s.end());
        Bytes b = Words({version, static_cast<DWORD>(body.size())});
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
    // A declared length of 0 means the true one; another value lets a test claim more or fewer
    // bytes than follow.
    static Bytes Section(DWORD tag, std::initializer_list<DWORD> words, DWORD declaredLength = 0) {
        Bytes body = Words(words);
        Bytes b = Words({tag, declaredLength ? declaredLength : static_cast<DWORD>(body.size())});
        b.insert(b.end(), body.begin(), body.end());
        return b;
    }
    std::vector<DWORD> Flags() const {
        DWORD f[CRVPLocalIndex::kSessionFlags];
        index.GetSessionFlags(f);
        return {f, f + CRVPLocalIndex::kSessionFlags};
    }
    int Parse(const Bytes& b) { return index.Parse(static_cast<DWORD>(b.size()), b.data()); }

    CRVPLocalIndex index;
};

// Under version 11, 1001 with value 0 clears the first flag; under version 10 the section is not
// applied and Parse gives 0.
TEST_F(LocalIndexParse, OtherVersionsLeaveEveryFlagSet) {
    EXPECT_EQ(Parse(Options(10, {Section(21, {1001, 0, 0})})), 0);
    EXPECT_EQ(Flags(), std::vector<DWORD>(8, 1));
    EXPECT_EQ(index.Parse(3, nullptr), 0);
}

// Each option takes three words, an id first and its value last. 1003 with 0 clears a flag, while
// 1002 with 5 clears none.
TEST_F(LocalIndexParse, Option1003ClearsTheFourthFlag) {
    EXPECT_EQ(Parse(Options(11, {Section(21, {1003, 0, 0, 1002, 0, 5})})), 1);
    EXPECT_EQ(Flags(), (std::vector<DWORD>{1, 1, 1, 0, 1, 1, 1, 1}));
}

// The same index is parsed twice, so the second parse shows which values survive. Three options
// take 36 bytes; a declared 12 covers the first one alone.
TEST_F(LocalIndexParse, RangeNeedsItsLongForm) {
    Parse(Options(11, {Section(22, {1021, 0, 0, 1022, 0, 5, 1023, 0, 9})}));
    DWORD whole, start, end;
    index.GetRange(whole, start, end);
    EXPECT_EQ(whole, 0u);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 9u);
    // Length 12: only the whole-recording flag; the range keeps its values.
    Parse(Options(11, {Section(22, {1021, 0, 1, 1022, 0, 6, 1023, 0, 7}, 12)}));
    index.GetRange(whole, start, end);
    EXPECT_EQ(whole, 1u);
    EXPECT_EQ(start, 5u);
    EXPECT_EQ(end, 9u);
}

// After the unknown id 2000, 1001 in the same section still clears its flag, but section 23 is not
// applied and its flag stays 1. The unknown tag 99 also keeps section 23 from being applied.
TEST_F(LocalIndexParse, UnknownIdsAndTagsEndTheParse) {
    EXPECT_EQ(Parse(Options(11, {Section(21, {2000, 0, 0, 1001, 0, 0}), Section(23, {1031, 0, 0})})), 1);
    EXPECT_EQ(Flags()[0], 0u);
    EXPECT_EQ(index.GetFlag1031(), 1u);
    EXPECT_EQ(Parse(Options(11, {Section(99, {}), Section(23, {1031, 0, 0})})), 1);
    EXPECT_EQ(index.GetFlag1031(), 1u);
    EXPECT_EQ(Parse(Options(11, {Section(23, {1031, 0, 0})})), 1);
    EXPECT_EQ(index.GetFlag1031(), 0u);
    EXPECT_EQ(Written(index).size(), 48u);
}

// The lengths claim nearly 4 GB, yet the option that is present is applied and Parse still gives
// 1.
TEST_F(LocalIndexParse, ForgedLengthsStopAtTheBytesPresent) {
    Bytes forged = Options(11, {Section(21, {1001, 0, 0}, 0xFFFFFFF0)});
    EXPECT_EQ(Parse(forged), 1);
    EXPECT_EQ(Flags()[0], 0u);
    Bytes totalTooLong = Words({11, 0xFFFFFFFF, 23, 12, 1031, 0, 0});
    EXPECT_EQ(Parse(totalTooLong), 1);
    EXPECT_EQ(index.GetFlag1031(), 0u);
}

TEST(CRVPTocInfo, WritesHeaderAndEntries) {
    CRVPTocInfo toc;
    toc.SetTimes(1, 2, 3);
    const DWORD times[] = {1000, 2000};
    RVPTocEntryHeader header{12, 5, 0};
    EXPECT_EQ(toc.AddEntry(&header, sizeof times, reinterpret_cast<const BYTE*>(times)), 1);
    EXPECT_EQ(toc.AddEntry(nullptr, 4, reinterpret_cast<const BYTE*>(times)), 0);
    EXPECT_EQ(toc.AddEntry(&header, 0, reinterpret_cast<const BYTE*>(times)), 0);
    // 44 is the 24-byte header plus an entry of 20: 12 for the entry header and 8 for two times.
    // The 12 in the header passed in is replaced by 20.
    EXPECT_EQ(Written(toc), Words({44, 1, 2, 3, 1, 24, 20, 5, 0, 1000, 2000}));
    toc.Clear();
    EXPECT_EQ(Written(toc), Words({24, 0, 0, 0, 0, 24}));
}

class SaInfoList : public ::testing::Test, public IRVPStringSource {
protected:
    int LoadString(UINT id, char* text, int size) override {
        auto it = texts.find(id);
        if (it == texts.end())
            return 0;
        std::strncpy(text, it->second.c_str(), size - 1);
        return static_cast<int>(it->second.size());
    }
    int Add(DWORD time, DWORD type, DWORD code, const char* own = nullptr) {
        return sa.AddEvent({0, time, type, code, 0, 0}, own);
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& e : sa.Entries())
            out.push_back(std::to_string(e.header.time) + " " + e.text);
        return out;
    }

    std::map<UINT, std::string> texts = {
        {1598, "conference start"}, {1599, "conference end"}, {1602, "share start"}, {1603, "share end"},
        {1604, "board %d opened"},  {1605, "board %d closed"}, {1630, "participant %d joined"},
        {1645, "participant %d spoke"}, {1631, "renamed: %s"},
    };
    CRVPSaInfo sa{this};
};

// The conference start stays first although 50 is earlier, and the end stays last although 2000 is
// later. Two events at 500 keep the order in which they were added.
TEST_F(SaInfoList, KeepsConferenceBoundsAroundTimedEvents) {
    EXPECT_EQ(Add(100, RVP_SA_CONFERENCE, RVP_SA_CONFERENCE_START), 1);
    EXPECT_EQ(Add(900, RVP_SA_CONFERENCE, RVP_SA_CONFERENCE_END), 1);
    Add(500, 3, RVP_SA_SESSION_START);
    Add(2000, 3, RVP_SA_SESSION_END);
    Add(50, 3, RVP_SA_SESSION_START);
    Add(500, 3, RVP_SA_SESSION_END);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"100 conference start", "50 share start", "500 share start",
                                                 "500 share end", "2000 share end", "900 conference end"}));
    EXPECT_EQ(Add(1, 7, RVP_SA_SESSION_START), 0);
}

// Each board start takes the next number and an end reuses the open one's. Code 159 adds no entry
// but uses up number 2 for 88, so 99 becomes participant 3; 55 was not announced and gets 0. An
// empty name drops the colon from the text.
TEST_F(SaInfoList, NumbersBoardsAndParticipants) {
    Add(10, 4, RVP_SA_SESSION_START);
    Add(20, 4, RVP_SA_SESSION_END);
    Add(30, 4, RVP_SA_SESSION_START);
    EXPECT_EQ(Add(40, 6, 16, "77"), 1);
    EXPECT_EQ(Add(50, 6, 16, "77"), 0);
    EXPECT_EQ(Add(60, 6, 159, "88"), 0);
    EXPECT_EQ(Add(70, 6, 16, "99"), 1);
    Add(80, 6, 32, "88");
    Add(90, 6, 32, "55");
    Add(100, 6, 17, "");
    Add(110, 6, 17, "Bo");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"10 board 1 opened", "20 board 1 closed", "30 board 2 opened",
                                                 "40 participant 1 joined", "70 participant 3 joined",
                                                 "80 participant 2 spoke", "90 participant 0 spoke", "100 renamed",
                                                 "110 renamed: Bo"}));
}

TEST_F(SaInfoList, ClipsToTheRangeAndWritesEachEntry) {
    Add(0, RVP_SA_CONFERENCE, RVP_SA_CONFERENCE_START);
    Add(0, RVP_SA_CONFERENCE, RVP_SA_CONFERENCE_END);
    Add(1500, 3, RVP_SA_SESSION_START);
    Add(6000, 3, RVP_SA_SESSION_END);
    // Share events at 1500 and 6000 lie outside and disappear, while the conference bounds move to
    // the edges.
    sa.SetRange(2000, 5000);
    sa.Finish();
    EXPECT_EQ(Texts(), (std::vector<std::string>{"2000 conference start", "5000 conference end"}));
    // Each entry has 24 bytes and its text with a zero: 16 + 1 for the start, 14 + 1 for the end.
    // With the 20-byte header that makes 100.
    const DWORD entries = 2 * 24 + 17 + 15;
    EXPECT_EQ(sa.GetTotalLength(), 20 + entries);
    const Bytes written = Written(sa);
    ASSERT_EQ(written.size(), 20 + entries);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 20), Words({20 + entries, 16, 0, 2, 20}));
    EXPECT_EQ(Bytes(written.begin() + 20, written.begin() + 44), Words({41, 2000, 100, 256, 0, 0}));
    EXPECT_EQ(written[44 + 16], 0);
}
