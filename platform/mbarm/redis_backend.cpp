// The distributed back end: a conference is a key space on a Redis server. Properties and
// shared data items are hashes, ids come from atomic increments, and messages go through
// one stream per conference so that every participant reads them in one order.
#include <hiredis/hiredis.h>

#include <cstdlib>
#include <cstring>

#include "backend.h"

namespace mbarm {
namespace {

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;

// Stream entries fetched per read: the pump is called again for the rest.
constexpr int kReadBatch = 256;

bool ParseU32(const redisReply* r, uint32_t& out) {
    if (!r || r->type != REDIS_REPLY_STRING || r->len == 0 || r->len > 10) {
        return false;
    }
    char text[16];
    std::memcpy(text, r->str, r->len);
    text[r->len] = '\0';
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || value > UINT32_MAX) {
        return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

class RedisBackend final : public Backend {
public:
    explicit RedisBackend(redisContext* context) : m_context(context) {}
    ~RedisBackend() override { redisFree(m_context); }
    RedisBackend(const RedisBackend&) = delete;
    RedisBackend& operator=(const RedisBackend&) = delete;

    uint32_t NewNode(const std::string& conf) override {
        long long value = Integer(Command("INCR %s", Key(conf, "node").c_str()));
        return value > 0 && value < UINT32_MAX - kFirstNode ? kFirstNode + static_cast<uint32_t>(value)
                                                            : 0;
    }

    uint32_t ClaimHost(const std::string& conf, uint32_t node) override {
        std::string key = Key(conf, "host");
        Command("SET %s %u NX", key.c_str(), node);
        Reply reply = Command("GET %s", key.c_str());
        uint32_t host = 0;
        return ParseU32(reply.get(), host) ? host : 0;
    }

    bool Append(const std::string& conf, const Event& e) override {
        Reply reply = Command("XADD %s * k %u s %u t %u p %u d %b", Key(conf, "stream").c_str(),
                              static_cast<unsigned>(e.kind), e.sender, e.target, e.priority,
                              e.bytes.data(), e.bytes.size());
        return reply && reply->type == REDIS_REPLY_STRING;
    }

    bool ReadAfter(const std::string& conf, std::string& cursor, int timeoutMs,
                   std::vector<Event>& out) override {
        std::string from = cursor.empty() ? "0-0" : cursor;
        std::string key = Key(conf, "stream");
        Reply reply = timeoutMs > 0
                          ? Command("XREAD COUNT %d BLOCK %d STREAMS %s %s", kReadBatch, timeoutMs,
                                    key.c_str(), from.c_str())
                          : Command("XREAD COUNT %d STREAMS %s %s", kReadBatch, key.c_str(),
                                    from.c_str());
        if (!reply) {
            return false;
        }
        if (reply->type == REDIS_REPLY_NIL) {
            return true;
        }
        // [[key, [[id, [field, value, ...]], ...]]]
        if (reply->type != REDIS_REPLY_ARRAY || reply->elements < 1 ||
            reply->element[0]->type != REDIS_REPLY_ARRAY || reply->element[0]->elements < 2) {
            return false;
        }
        const redisReply* entries = reply->element[0]->element[1];
        if (entries->type != REDIS_REPLY_ARRAY) {
            return false;
        }
        for (size_t i = 0; i < entries->elements; ++i) {
            const redisReply* entry = entries->element[i];
            if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 2 ||
                entry->element[0]->type != REDIS_REPLY_STRING ||
                entry->element[1]->type != REDIS_REPLY_ARRAY) {
                return false;
            }
            cursor.assign(entry->element[0]->str, entry->element[0]->len);
            Event event;
            if (ParseFields(entry->element[1], event)) {
                out.push_back(std::move(event));
            }
        }
        return true;
    }

    uint32_t AllocIds(const std::string& conf, uint32_t count) override {
        if (count == 0) {
            return 0;
        }
        long long last = Integer(Command("INCRBY %s %u", Key(conf, "gid").c_str(), count));
        if (last < static_cast<long long>(count) || last > static_cast<long long>(UINT32_MAX)) {
            return 0;
        }
        return static_cast<uint32_t>(last - count + 1);
    }

    bool PutItem(const std::string& conf, uint32_t id, const std::string& bytes) override {
        Reply reply = Command("HSET %s %u %b", Key(conf, "items").c_str(), id, bytes.data(),
                              bytes.size());
        return reply && reply->type == REDIS_REPLY_INTEGER;
    }

    bool GetItem(const std::string& conf, uint32_t id, std::string& bytes) override {
        Reply reply = Command("HGET %s %u", Key(conf, "items").c_str(), id);
        if (!reply || reply->type != REDIS_REPLY_STRING || reply->len > kMaxPayload) {
            return false;
        }
        bytes.assign(reply->str, reply->len);
        return true;
    }

    bool DeleteItem(const std::string& conf, uint32_t id) override {
        return Integer(Command("HDEL %s %u", Key(conf, "items").c_str(), id)) > 0;
    }

    bool SetProperty(const std::string& conf, const std::string& name, uint32_t node,
                     const std::string& bytes) override {
        Reply reply = Command("HSET %s %u %b", Key(conf, "prop:" + name).c_str(), node, bytes.data(),
                              bytes.size());
        return reply && reply->type == REDIS_REPLY_INTEGER;
    }

private:
    // Every key of a conference carries its name; hiredis passes it as one argument.
    static std::string Key(const std::string& conf, const std::string& what) {
        return "mbarm:{" + conf + "}:" + what;
    }

    template <typename... Args>
    Reply Command(const char* format, Args... args) {
        return Reply(static_cast<redisReply*>(redisCommand(m_context, format, args...)));
    }

    static long long Integer(const Reply& reply) {
        return reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -1;
    }

    static bool ParseFields(const redisReply* fields, Event& event) {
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

    redisContext* m_context;
};

}  // namespace

std::unique_ptr<Backend> MakeRedisBackend(const std::string& server) {
    size_t colon = server.rfind(':');
    if (colon == std::string::npos) {
        return nullptr;
    }
    std::string host = server.substr(0, colon);
    int port = std::atoi(server.c_str() + colon + 1);
    if (host.empty() || port <= 0 || port > 65535) {
        return nullptr;
    }
    timeval timeout{5, 0};
    redisContext* context = redisConnectWithTimeout(host.c_str(), port, timeout);
    if (!context || context->err) {
        if (context) {
            redisFree(context);
        }
        return nullptr;
    }
    return std::make_unique<RedisBackend>(context);
}

}  // namespace mbarm
