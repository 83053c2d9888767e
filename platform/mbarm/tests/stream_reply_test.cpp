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

// One XREAD answer: entries {id, sender, seq, data}.
struct Entry {
    std::string id;
    std::string sender;
    std::string seq;
    std::string data;
};
std::string StreamAnswer(const std::vector<Entry>& entries) {
    std::string text = "*1\r\n*2\r\n" + Bulk("key") + "*" + std::to_string(entries.size()) + "\r\n";
    for (const Entry& e : entries) {
        text += "*2\r\n" + Bulk(e.id) + "*10\r\n" + Bulk("k") + Bulk("1") + Bulk("s") + Bulk(e.sender) +
                Bulk("t") + Bulk("1") + Bulk("q") + Bulk(e.seq) + Bulk("d") + Bulk(e.data);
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
    Reply reply = Parse(StreamAnswer({{"1-5", "65537", "7", "abc"}, {"1-6", "65538", "1", ""}}));
    ASSERT_TRUE(reply);
    std::string cursor = "1-4";
    std::vector<mbarm::Event> events;
    ASSERT_EQ(mbarm::ParseStreamReply(reply.get(), cursor, events), mbarm::ReadResult::kOk);
    EXPECT_EQ(cursor, "1-6");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sender, 65537u);
    EXPECT_EQ(events[0].seq, 7u);
    EXPECT_EQ(events[0].bytes, "abc");
    EXPECT_EQ(events[1].sender, 65538u);
}

TEST(StreamReply, AMissingEntryIsAnOverrunAfterWhatCameBefore) {
    struct Case {
        const char* cursor;
        std::vector<Entry> entries;
        size_t kept;
        mbarm::ReadResult result;
    };
    const Case cases[] = {
        {"", {{"1-0", "65537", "1", "a"}}, 1, mbarm::ReadResult::kOk},
        {"0-0", {{"1-1", "65537", "1", "a"}}, 0, mbarm::ReadResult::kOverrun},
        {"1-4", {{"1-5", "65537", "1", "a"}, {"1-7", "65537", "2", "b"}}, 1, mbarm::ReadResult::kOverrun},
        {"1-4", {{"2-5", "65537", "1", "a"}}, 0, mbarm::ReadResult::kOverrun},
        {"1-x", {{"1-5", "65537", "1", "a"}}, 0, mbarm::ReadResult::kOverrun},
        // A field that is no number drops its entry, not the read.
        {"1-4", {{"1-5", "-1", "1", "a"}, {"1-6", "65537", "2", "b"}}, 1, mbarm::ReadResult::kOk},
        {"1-4", {{"1-5", "65537", "99999999999999999999", "a"}}, 0, mbarm::ReadResult::kOk},
    };
    for (const Case& c : cases) {
        Reply reply = Parse(StreamAnswer(c.entries));
        ASSERT_TRUE(reply);
        std::string cursor = c.cursor;
        std::vector<mbarm::Event> events;
        EXPECT_EQ(mbarm::ParseStreamReply(reply.get(), cursor, events), c.result) << c.cursor;
        EXPECT_EQ(events.size(), c.kept) << c.cursor;
    }
}

TEST(StreamReply, AnArrayLongerThanAnyAnswerIsRefusedUnallocated) {
    for (const char* bytes : {"*1000000000\r\n", "*1\r\n*2\r\n$3\r\nkey\r\n*300000\r\n"}) {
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
