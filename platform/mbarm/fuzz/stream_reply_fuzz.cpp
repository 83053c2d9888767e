// Feeds hostile server answers, parsed by the client library's own reader, to the
// engine's readers of stream entries and property hashes.
#include <hiredis/hiredis.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../stream_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    redisReader* reader = redisReaderCreate();
    if (!reader) {
        return 0;
    }
    mbarm::BoundReplies(reader);
    // The first byte picks the reader and the cursor it starts from.
    uint8_t mode = data[0];
    redisReaderFeed(reader, reinterpret_cast<const char*>(data + 1), size - 1);
    void* parsed = nullptr;
    if (redisReaderGetReply(reader, &parsed) == REDIS_OK && parsed) {
        auto* reply = static_cast<redisReply*>(parsed);
        if (mode & 1) {
            std::map<uint32_t, std::string> properties;
            mbarm::ParsePropertiesReply(reply, properties);
            std::vector<mbarm::Event> state;
            mbarm::ParseStateReply(reply, mode >> 1, state);
        } else {
            static const char* const cursors[] = {"", "0-0 0", "1-0 1", "1-5 5", "9-9 18446744073709551615",
                                                  "2-3"};
            std::string cursor = cursors[(mode >> 1) % 6];
            std::vector<mbarm::Event> events;
            std::string tick;
            mbarm::ParseStreamReply(reply, cursor, events, &tick);
        }
        freeReplyObject(reply);
    }
    redisReaderFree(reader);
    return 0;
}
