// Readers of the Redis server's answers for the engine's back end.
#include "stream_reply.h"

#include <hiredis/hiredis.h>

#include <cstring>
#include <mutex>

namespace mbarm {
namespace {

// Elements of one array in an answer: far above a read batch or a conference's roster.
constexpr int kMaxReplyElements = 1 << 18;

redisReplyObjectFunctions* g_library = nullptr;
redisReplyObjectFunctions g_bounded;

void* CreateBoundedArray(const redisReadTask* task, int elements) {
    // Null makes the reader fail the reply (out of memory) rather than allocate.
    return elements > kMaxReplyElements ? nullptr : g_library->createArray(task, elements);
}

bool ParseFields(const redisReply* fields, Event& event) {
    bool haveKind = false;
    for (size_t f = 0; f + 1 < fields->elements; f += 2) {
        const redisReply* name = fields->element[f];
        const redisReply* value = fields->element[f + 1];
        if (name->type != REDIS_REPLY_STRING || name->len != 1 ||
            value->type != REDIS_REPLY_STRING) {
            return false;
        }
        uint32_t number = 0;
        switch (name->str[0]) {
            case 'k':
                if (!ParseU32(value, number) || number < 1 || number > 3) {
                    return false;
                }
                event.kind = static_cast<EventKind>(number);
                haveKind = true;
                break;
            case 's':
                if (!ParseU32(value, event.sender)) return false;
                break;
            case 't':
                if (!ParseU32(value, event.target)) return false;
                break;
            case 'p':
                if (!ParseU32(value, event.priority)) return false;
                break;
            case 'q':
                if (!ParseU64(value->str, value->len, event.seq)) return false;
                break;
            case 'd':
                if (value->len > kMaxPayload) return false;
                event.bytes.assign(value->str, value->len);
                break;
            default:
                break;
        }
    }
    return haveKind;
}

}  // namespace

bool ParseU32(const redisReply* r, uint32_t& out) {
    uint64_t value = 0;
    if (!r || r->type != REDIS_REPLY_STRING || r->len > 10 ||
        !ParseU64(r->str, r->len, value) || value > UINT32_MAX) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

bool ParseU64(const char* text, size_t length, uint64_t& out) {
    if (length == 0 || length > 19) {
        return false;
    }
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    out = value;
    return true;
}

bool EntryNumber(const std::string& id, uint64_t& n) {
    size_t prefix = std::strlen(kEntryIdPrefix);
    return id.compare(0, prefix, kEntryIdPrefix) == 0 &&
           ParseU64(id.data() + prefix, id.size() - prefix, n);
}

bool IsStart(const std::string& cursor) { return cursor.empty() || cursor == "0-0"; }


ReadResult ParseStreamReply(const redisReply* reply, std::string& cursor,
                            std::vector<Event>& out) {
    uint64_t expected = 0;
    if (!IsStart(cursor)) {
        if (!EntryNumber(cursor, expected) || expected == UINT64_MAX) {
            return ReadResult::kOverrun;
        }
        ++expected;
    }
    if (!reply || reply->type == REDIS_REPLY_NIL) {
        return ReadResult::kOk;
    }
    // [[key, [[id, [field, value, ...]], ...]]]
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 1 ||
        reply->element[0]->type != REDIS_REPLY_ARRAY || reply->element[0]->elements < 2) {
        return ReadResult::kOverrun;
    }
    const redisReply* entries = reply->element[0]->element[1];
    if (entries->type != REDIS_REPLY_ARRAY) {
        return ReadResult::kOverrun;
    }
    for (size_t i = 0; i < entries->elements; ++i) {
        const redisReply* entry = entries->element[i];
        if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 2 ||
            entry->element[0]->type != REDIS_REPLY_STRING ||
            entry->element[1]->type != REDIS_REPLY_ARRAY) {
            return ReadResult::kOverrun;
        }
        std::string id(entry->element[0]->str, entry->element[0]->len);
        uint64_t number = 0;
        // The entries a reader has not seen were trimmed away.
        if (!EntryNumber(id, number) || number != expected) {
            return ReadResult::kOverrun;
        }
        ++expected;
        cursor = id;
        Event event;
        if (ParseFields(entry->element[1], event)) {
            out.push_back(std::move(event));
        }
    }
    return ReadResult::kOk;
}

void BoundReplies(redisReader* reader) {
    static std::once_flag once;
    std::call_once(once, [reader] {
        g_library = reader->fn;
        g_bounded = *reader->fn;
        g_bounded.createArray = CreateBoundedArray;
    });
    if (reader->fn == g_library) {
        reader->fn = &g_bounded;
    }
}

bool ParsePropertiesReply(const redisReply* reply, std::map<uint32_t, std::string>& out) {
    if (!reply || reply->type != REDIS_REPLY_ARRAY) {
        return false;
    }
    out.clear();
    for (size_t i = 0; i + 1 < reply->elements; i += 2) {
        uint32_t node = 0;
        const redisReply* value = reply->element[i + 1];
        if (ParseU32(reply->element[i], node) && value->type == REDIS_REPLY_STRING &&
            value->len <= kMaxPayload) {
            out[node].assign(value->str, value->len);
        }
    }
    return true;
}

}  // namespace mbarm
