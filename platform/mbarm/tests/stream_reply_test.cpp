// The readers of the server's answers: stream entries in their count order, a gap as an
// overrun, and an answer that announces more elements than any the engine asks for.
#include <hiredis/hiredis.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stream_reply.h"

namespace {

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

std::string Bulk(const std::string& text) {
    return "$" + std::to_string(text.size()) + "\r\n" + text + "\r\n";
}

// One answer of the read script: the tick, then entries {id, count, sender, seq, data};
// an empty count leaves the field out (an entry the engine did not write).
struct Entry {
    std::string id;
    std::string count;
    std::string sender;
    std::string seq;
    std::string data;
    std::string dataField = "d";
};
std::string StreamAnswer(const std::vector<Entry>& entries) {
    std::string text = "*2\r\n" + Bulk("9-0") + "*" + std::to_string(entries.size()) + "\r\n";
    for (const Entry& e : entries) {
        bool counted = !e.count.empty();
        text += "*2\r\n" + Bulk(e.id) + (counted ? "*12\r\n" + Bulk("n") + Bulk(e.count) : "*10\r\n") +
                Bulk("k") + Bulk("1") + Bulk("s") + Bulk(e.sender) + Bulk("t") + Bulk("1") + Bulk("q") +
                Bulk(e.seq) + Bulk(e.dataField) + Bulk(e.data);
    }
    return text;
}

// Parses the bytes as the engine's connection does; null when the reader refuses them or
// waits for more.
Reply Parse(const std::string& bytes, bool* refused = nullptr) {
    redisReader* reader = redisReaderCreate();
    mbarm::BoundReplies(reader);
    redisReaderFeed(reader, bytes.data(), bytes.size());
    void* reply = nullptr;
    int status = redisReaderGetReply(reader, &reply);
    redisReaderFree(reader);
    if (refused) {
        *refused = status != REDIS_OK;
    }
    return Reply(status == REDIS_OK ? static_cast<redisReply*>(reply) : nullptr);
}

TEST(StreamReply, EntriesAfterTheCursorBecomeEventsAndMoveIt) {
    Reply reply = Parse(StreamAnswer({{"17-0", "5", "65537", "7", "abc"}, {"17-1", "6", "65538", "1", ""}}));
    ASSERT_TRUE(reply);
    std::string cursor = "16-3 4";
    std::vector<mbarm::Event> events;
    std::string tick;
    ASSERT_EQ(mbarm::ParseStreamReply(reply.get(), cursor, events, &tick), mbarm::ReadResult::kOk);
    EXPECT_EQ(cursor, "17-1 6");
    EXPECT_EQ(tick, "9-0");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sender, 65537u);
    EXPECT_EQ(events[0].seq, 7u);
    EXPECT_EQ(events[0].bytes, "abc");
    EXPECT_EQ(events[1].sender, 65538u);
}

TEST(StreamReply, AMissingCountIsAnOverrunAndEntriesOfOthersArePassedOver) {
    struct Case {
        const char* cursor;
        std::vector<Entry> entries;
        size_t kept;
        mbarm::ReadResult result;
        const char* after;
    };
    const Case cases[] = {
        // From the start any count is the first.
        {"", {{"3-0", "8", "65537", "1", "a"}}, 1, mbarm::ReadResult::kOk, "3-0 8"},
        {"2-0 4", {{"3-0", "5", "65537", "1", "a"}, {"3-1", "7", "65537", "2", "b"}}, 1,
         mbarm::ReadResult::kOverrun, "3-0 5"},
        {"2-0 4", {{"3-0", "6", "65537", "1", "a"}}, 0, mbarm::ReadResult::kOverrun, "2-0 4"},
        {"2-x 4", {{"3-0", "5", "65537", "1", "a"}}, 0, mbarm::ReadResult::kOverrun, "2-x 4"},
        {"2-0", {{"3-0", "5", "65537", "1", "a"}}, 0, mbarm::ReadResult::kOverrun, "2-0"},
        // Someone else's entry (no count, or a count already passed) is skipped, and the
        // cursor moves past it: a writer after it goes on.
        {"2-0 4", {{"3-0", "", "65537", "1", "x"}, {"4-0", "5", "65537", "2", "b"}}, 1, mbarm::ReadResult::kOk,
         "4-0 5"},
        {"2-0 4", {{"3-0", "4", "65537", "1", "x"}, {"4-0", "5", "65537", "2", "b"}}, 1, mbarm::ReadResult::kOk,
         "4-0 5"},
        {"2-0 4", {{"3-0", "", "65537", "1", "x"}}, 0, mbarm::ReadResult::kOk, "3-0 4"},
        // A field that is no number drops its message, not the read; the count moves on.
        {"2-0 4", {{"3-0", "5", "-1", "1", "a"}, {"3-1", "6", "65537", "2", "b"}}, 1, mbarm::ReadResult::kOk,
         "3-1 6"},
        {"2-0 4", {{"3-0", "5", "65537", "99999999999999999999", "a"}}, 0, mbarm::ReadResult::kOk, "3-0 5"},
        // Data the server left out for its size: the message is refused, the count moves on.
        {"2-0 4", {{"3-0", "5", "65537", "1", "", "x"}, {"3-1", "6", "65537", "2", "b"}}, 1,
         mbarm::ReadResult::kOk, "3-1 6"},
    };
    for (const Case& c : cases) {
        Reply reply = Parse(StreamAnswer(c.entries));
        ASSERT_TRUE(reply);
        std::string cursor = c.cursor;
        std::vector<mbarm::Event> events;
        EXPECT_EQ(mbarm::ParseStreamReply(reply.get(), cursor, events), c.result) << c.cursor;
        EXPECT_EQ(events.size(), c.kept) << c.cursor;
        EXPECT_EQ(cursor, c.after) << c.cursor;
        if (c.kept == 1 && c.result == mbarm::ReadResult::kOk) {
            EXPECT_EQ(events[0].bytes, c.entries.back().data) << c.cursor;
        }
    }
}

// A missing count is an overrun only where the stream lost entries after the cursor's; else
// the message is taken and a count written late is passed over.
TEST(StreamReply, AMissingCountIsAnOverrunOnlyWhereTheStreamWasTrimmedPastTheCursor) {
    struct Case {
        bool trimmed;
        mbarm::ReadResult result;
        size_t kept;
        const char* after;
    };
    const Case cases[] = {
        {false, mbarm::ReadResult::kOk, 2, "3-2 7"},
        {true, mbarm::ReadResult::kOverrun, 1, "3-0 5"},
    };
    for (const Case& c : cases) {
        // 5 follows the cursor's 4; 6 was taken and is written after 7.
        Reply reply = Parse(StreamAnswer(
            {{"3-0", "5", "65537", "1", "a"}, {"3-1", "7", "65537", "2", "b"}, {"3-2", "6", "69999", "1", "late"}}));
        ASSERT_TRUE(reply);
        std::string cursor = "2-0 4";
        std::vector<mbarm::Event> events;
        std::vector<std::string> asked;
        auto trimmed = [&](const std::string& id) {
            asked.push_back(id);
            return c.trimmed;
        };
        EXPECT_EQ(mbarm::ParseStreamReply(reply.get(), cursor, events, nullptr, trimmed), c.result);
        EXPECT_EQ(asked, std::vector<std::string>{"3-0"});
        ASSERT_EQ(events.size(), c.kept);
        EXPECT_EQ(events.back().bytes, c.kept == 2 ? "b" : "a");
        EXPECT_EQ(cursor, c.after);
    }
    EXPECT_TRUE(mbarm::EntryIdNotAfter("3-0", "3-0"));
    EXPECT_TRUE(mbarm::EntryIdNotAfter("3-9", "10-0"));
    EXPECT_FALSE(mbarm::EntryIdNotAfter("10-0", "9-99"));
    EXPECT_FALSE(mbarm::EntryIdNotAfter("3-1", "3-0"));
    EXPECT_FALSE(mbarm::EntryIdNotAfter("", "3-0"));
    EXPECT_FALSE(mbarm::EntryIdNotAfter("3-0", "x"));
}

TEST(StreamReply, StateComesInTheOrderItWasSetBelowTheThreshold) {
    Reply reply = Parse("*8\r\n" + Bulk("a") + Bulk("7 65537 1 2 3 late") + Bulk("b") + Bulk("2 65538 1 2 9 early") +
                        Bulk("c") + Bulk("0 65539 1 2 1 put back") + Bulk("d") + Bulk("9 65537 1 2 4 after"));
    ASSERT_TRUE(reply);
    std::vector<mbarm::Event> state;
    ASSERT_TRUE(mbarm::ParseStateReply(reply.get(), 9, state));
    ASSERT_EQ(state.size(), 3u);
    EXPECT_EQ(state[0].bytes, "put back");
    EXPECT_EQ(state[1].bytes, "early");
    EXPECT_EQ(state[1].sender, 65538u);
    EXPECT_EQ(state[1].seq, 9u);
    EXPECT_EQ(state[2].bytes, "late");
    Reply broken = Parse("*4\r\n" + Bulk("a") + Bulk("7 x 1 2 3 y") + Bulk("b") + Bulk("1 2 3"));
    ASSERT_TRUE(broken);
    state.clear();
    ASSERT_TRUE(mbarm::ParseStateReply(broken.get(), 100, state));
    EXPECT_TRUE(state.empty());
}

TEST(StreamReply, AnArrayLongerThanAnyAnswerIsRefusedUnallocated) {
    for (const char* bytes : {"*1000000000\r\n", "*2\r\n$3\r\n1-0\r\n*300000\r\n"}) {
        bool refused = false;
        EXPECT_FALSE(Parse(bytes, &refused));
        EXPECT_TRUE(refused) << bytes;
    }
    // A long answer that has not all come yet is waited for, not refused.
    bool refused = true;
    EXPECT_FALSE(Parse("*1000\r\n", &refused));
    EXPECT_FALSE(refused);
    Reply fine = Parse("*2\r\n" + Bulk("65537") + Bulk("me"));
    ASSERT_TRUE(fine);
    std::map<uint32_t, std::string> properties;
    ASSERT_TRUE(mbarm::ParsePropertiesReply(fine.get(), properties));
    EXPECT_EQ(properties, (std::map<uint32_t, std::string>{{65537, "me"}}));
}

}  // namespace
