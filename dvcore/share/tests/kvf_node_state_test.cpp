// The rich-media node's placeholder decision, first requests, completion reports, private
// values and participant record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvf_node_state.h"

namespace {

// Limits scale by 1048576, so 12 gives 12582912 and a size exactly there still shows the
// component, while one byte more than an 11 MB limit allows is refused. A size of zero or less
// means unknown and passes even a limit of 0. A negative limit or an unregistered type gives
// unsupported whatever the size.
TEST(KvfNodeState, PlaceholderKindFollowsTheLimitInMegabytes) {
    const struct {
        int limit;
        bool registered;
        int64_t size;
        int kind;
    } cases[] = {
        {10, true, 12582912, kPDKVFTooLarge},      // 12 MB over 10
        {12, true, 12582912, kPDKVFShowComponent},  // exactly at the limit
        {11, true, 12582913, kPDKVFTooLarge},
        {0, true, 1, kPDKVFTooLarge},
        {0, true, 0, kPDKVFShowComponent},          // no size known
        {0, true, -1, kPDKVFShowComponent},
        {-1, true, 5, kPDKVFUnsupported},
        {100, false, 5, kPDKVFUnsupported},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PDDecidePlaceholderKind(c.limit, c.registered, c.size), c.kind) << c.limit << " " << c.size;
    }
}

// Keeps requests as text in call order, so a test can compare sequence and arguments together.
// Both methods report success.
struct KvfRequestLog : IPDKVFNodeRequests {
    bool SetPublicData(DWORD option, DWORD room) override {
        calls.push_back("public " + std::to_string(option) + " " + std::to_string(room));
        return true;
    }
    bool SetPrivateData(DWORD option, DWORD room) override {
        calls.push_back("private " + std::to_string(option) + " " + std::to_string(room));
        return true;
    }
    std::vector<std::string> calls;
};

// The order matters here as well as the set. Clearing the last flag drops one request, from four
// to three, and setting the first adds one, giving five.
TEST(KvfNodeState, FirstActivationAsksForRoomsThreeOneFiveThenTwo) {
    KvfRequestLog modeOne;
    PDRequestCurrentContent(modeOne, false, true);
    EXPECT_EQ(modeOne.calls, (std::vector<std::string>{"public 18 3", "private 18 1", "public 18 5", "public 18 2"}));
    KvfRequestLog shown;
    PDRequestCurrentContent(shown, false, false);
    EXPECT_EQ(shown.calls.size(), 3u);
    KvfRequestLog both;
    PDRequestCurrentContent(both, true, true);
    EXPECT_EQ(both.calls.size(), 5u);
}

// Each node is told once, 5000 ms after its first registration: node 1 from 1000 at 6000, node 2
// from 3000 at 8000. Registering node 1 again at 2000 does not restart its wait.
TEST(KvfNodeState, CompletionsReportFiveSecondsLaterAndOnce) {
    CPDKVFCompletionReports reports;
    std::vector<DWORD> told;
    auto tell = [&](DWORD node) { told.push_back(node); };
    reports.Register(1, 1000);
    reports.Register(2, 3000);
    reports.Register(1, 2000);  // registered once
    reports.Tick(5999, tell);
    EXPECT_TRUE(told.empty());
    reports.Tick(6000, tell);
    EXPECT_EQ(told, (std::vector<DWORD>{1}));
    reports.Tick(7999, tell);
    EXPECT_EQ(told.size(), 1u);
    reports.Tick(8000, tell);
    EXPECT_EQ(told, (std::vector<DWORD>{1, 2}));
    EXPECT_TRUE(reports.Empty());
    // Across the tick counter's wrap.
    reports.Register(3, 0xFFFFF000u);
    // Unsigned subtraction carries across the wrap: 0x100 minus 0xFFFFF000 is 0x1100, or 4352 ms,
    // still too early. At 0xF00 it is 7936 ms.
    reports.Tick(0x00000100u, tell);
    EXPECT_EQ(told.size(), 2u);
    reports.Tick(0x00000F00u, tell);
    EXPECT_EQ(told.back(), 3u);
}

TEST(KvfNodeState, ShortPrivateItemsAreIgnoredAndHostTextsCut) {
    CPDKVFPrivateValues values;
    const BYTE four[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_FALSE(values.TakeItem(7, 1, four, 3));
    EXPECT_FALSE(values.TakeItem(7, 1, nullptr, 4));
    EXPECT_EQ(values.Count(), 0u);
    EXPECT_TRUE(values.TakeItem(7, 1, four, 4));
    DWORD value = 0;
    EXPECT_EQ(values.Get(7, 1, &value), 0u);
    // The four bytes are taken low byte first.
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(values.Get(8, 1, &value), 0x80000008u);
    values.Set(1, 5, 7);
    // Still one: this Set adds no second entry beside the stored one.
    EXPECT_EQ(values.Count(), 1u);

    CPDKVFParticipantInfo info;
    const std::string longName(100, 'n');
    PDFillParticipantInfo(&info, 3, 4, longName.c_str(), nullptr);
    // A 100-character name keeps 63 characters, and a null text becomes an empty one.
    EXPECT_EQ(std::strlen(info.first), 63u);
    EXPECT_STREQ(info.second, "");
    EXPECT_EQ(info.nodeId, 3u);
}

}  // namespace
