// The distributed back end: a conference is a key space on a Redis server. Properties and
// shared data items are hashes, ids come from atomic increments, and messages go through
// one trimmed stream per conference so that every participant reads them in one order.
//
// The server may go away. Every command has a time-out, a lost connection is reported and
// reached again later, and a server that comes back empty (restarted) gets back from each
// participant what that participant had put there: its node, its properties and items,
// the id counters past what it was granted, and its recent messages, which readers that
// had them already know by their sender's count.
#include <hiredis/hiredis.h>

#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>

#include "backend.h"
#include "stream_reply.h"

namespace mbarm {
namespace {

struct ReplyDeleter {
    void operator()(redisReply* reply) const { freeReplyObject(reply); }
};
using Reply = std::unique_ptr<redisReply, ReplyDeleter>;
using Clock = std::chrono::steady_clock;

// Stream entries fetched per read: the pump is called again for the rest.
constexpr int kReadBatch = 256;
// No command waits longer than this for its reply, nor a connection for its answer.
constexpr int kCommandTimeoutMs = 1000;
constexpr int kConnectTimeoutMs = 500;
// A blocking read waits at most this long, so that it too ends within the limit.
constexpr int kMaxBlockMs = 500;
// Between two attempts to reach a lost server.
constexpr auto kRetryInterval = std::chrono::milliseconds(250);
// Messages kept to send again to a server that lost them.
constexpr size_t kJournalLimit = kStreamLimit;
constexpr uint64_t kJournalByteLimit = 64ull * 1024 * 1024;
// Raises a counter to at least a value (what a restarted server must not grant again).
constexpr const char* kRaiseScript =
    "local v = tonumber(redis.call('GET', KEYS[1]) or '0') "
    "if v < tonumber(ARGV[1]) then redis.call('SET', KEYS[1], ARGV[1]) end return 0";


timeval Milliseconds(int ms) {
    return timeval{ms / 1000, static_cast<suseconds_t>((ms % 1000) * 1000)};
}

std::string NewToken() {
    std::random_device device;
    uint64_t value = (static_cast<uint64_t>(device()) << 32) ^ device();
    return std::to_string(value);
}

// What this participant put into a conference, to put back into a restarted server.
struct Contribution {
    std::string epoch;  // the conference's token as this participant knows it
    uint32_t node = 0;
    bool host = false;
    uint32_t lastId = 0;
    std::map<std::string, std::string> properties;
    std::map<uint32_t, std::string> items;
    struct Journaled {
        Event event;
        bool confirmed = false;
    };
    // The newest messages sent; those not confirmed are always last.
    std::deque<Journaled> journal;
    uint64_t journalBytes = 0;

    void TrimJournal() {
        while (!journal.empty() && journal.front().confirmed &&
               (journal.size() > kJournalLimit || journalBytes > kJournalByteLimit)) {
            journalBytes -= journal.front().event.bytes.size();
            journal.pop_front();
        }
    }
};

class RedisBackend final : public Backend {
public:
    RedisBackend(std::string host, int port, redisContext* context)
        : m_host(std::move(host)), m_port(port), m_context(context) {}
    ~RedisBackend() override { Disconnect(); }
    RedisBackend(const RedisBackend&) = delete;
    RedisBackend& operator=(const RedisBackend&) = delete;

    uint32_t NewNode(const std::string& conf) override {
        Contribution& mine = m_confs[conf];
        if (mine.epoch.empty() && !JoinEpoch(conf, mine)) {
            return 0;
        }
        long long value = Integer(Command("INCR %s", Key(conf, "node").c_str()));
        if (value <= 0 || value >= static_cast<long long>(UINT32_MAX - kFirstNode)) {
            return 0;
        }
        mine.node = kFirstNode + static_cast<uint32_t>(value);
        mine.host = false;
        mine.properties.clear();
        return mine.node;
    }

    uint32_t ClaimHost(const std::string& conf, uint32_t node) override {
        std::string key = Key(conf, "host");
        Command("SET %s %u NX", key.c_str(), node);
        Reply reply = Command("GET %s", key.c_str());
        uint32_t host = 0;
        if (!ParseU32(reply.get(), host)) {
            return 0;
        }
        m_confs[conf].host = host == node;
        return host;
    }

    bool Append(const std::string& conf, const Event& e) override {
        if (m_lost) {
            return false;
        }
        // Nothing waits to be sent while the server is reachable: this goes after the rest.
        Sent result = Add(conf, e);
        if (result == Sent::kRefused) {
            return false;
        }
        // Sent, or (the connection broke meanwhile) kept until the server is back.
        Contribution& mine = m_confs[conf];
        mine.journal.push_back({e, result == Sent::kDone});
        mine.journalBytes += e.bytes.size();
        mine.TrimJournal();
        return true;
    }

    ReadResult ReadAfter(const std::string& conf, std::string& cursor, int timeoutMs,
                         std::vector<Event>& out) override {
        std::string from = IsStart(cursor) ? "0-0" : cursor;
        uint64_t last = 0;
        if (!IsStart(cursor) && !EntryNumber(cursor, last)) {
            return ReadResult::kOverrun;
        }
        std::string key = Key(conf, "stream");
        Reply reply;
        if (timeoutMs > 0) {
            int block = std::min(timeoutMs, kMaxBlockMs);
            SetTimeout(block + kCommandTimeoutMs);
            reply = Command("XREAD COUNT %d BLOCK %d STREAMS %s %s", kReadBatch, block,
                            key.c_str(), from.c_str());
            SetTimeout(kCommandTimeoutMs);
        } else {
            reply = Command("XREAD COUNT %d STREAMS %s %s", kReadBatch, key.c_str(), from.c_str());
        }
        if (!reply) {
            return m_lost ? ReadResult::kLost : ReadResult::kOk;
        }
        return ParseStreamReply(reply.get(), cursor, out);
    }

    bool StreamEnd(const std::string& conf, std::string& cursor) override {
        Reply reply = Command("XREVRANGE %s + - COUNT 1", Key(conf, "stream").c_str());
        if (!reply || reply->type != REDIS_REPLY_ARRAY) {
            return false;
        }
        if (reply->elements == 0) {
            cursor = "0-0";
            return true;
        }
        const redisReply* entry = reply->element[0];
        if (entry->type != REDIS_REPLY_ARRAY || entry->elements < 1 ||
            entry->element[0]->type != REDIS_REPLY_STRING) {
            return false;
        }
        cursor.assign(entry->element[0]->str, entry->element[0]->len);
        return true;
    }

    uint32_t StreamLength(const std::string& conf) override {
        long long length = Integer(Command("XLEN %s", Key(conf, "stream").c_str()));
        return length > 0 && length <= UINT32_MAX ? static_cast<uint32_t>(length) : 0;
    }

    uint32_t AllocIds(const std::string& conf, uint32_t count) override {
        if (count == 0) {
            return 0;
        }
        long long last = Integer(Command("INCRBY %s %u", Key(conf, "gid").c_str(), count));
        if (last < static_cast<long long>(count) || last > static_cast<long long>(UINT32_MAX)) {
            return 0;
        }
        Contribution& mine = m_confs[conf];
        mine.lastId = std::max(mine.lastId, static_cast<uint32_t>(last));
        return static_cast<uint32_t>(last - count + 1);
    }

    bool PutItem(const std::string& conf, uint32_t id, const std::string& bytes) override {
        Reply reply = Command("HSET %s %u %b", Key(conf, "items").c_str(), id, bytes.data(),
                              bytes.size());
        if (!reply || reply->type != REDIS_REPLY_INTEGER) {
            return false;
        }
        m_confs[conf].items[id] = bytes;
        return true;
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
        long long removed = Integer(Command("HDEL %s %u", Key(conf, "items").c_str(), id));
        if (removed >= 0) {
            m_confs[conf].items.erase(id);
        }
        return removed > 0;
    }

    bool SetProperty(const std::string& conf, const std::string& name, uint32_t node,
                     const std::string& bytes) override {
        Reply reply = Command("HSET %s %u %b", Key(conf, "prop:" + name).c_str(), node,
                              bytes.data(), bytes.size());
        if (!reply || reply->type != REDIS_REPLY_INTEGER) {
            return false;
        }
        Contribution& mine = m_confs[conf];
        if (node == mine.node) {
            mine.properties[name] = bytes;
        }
        return true;
    }

    bool RemoveProperty(const std::string& conf, const std::string& name,
                        uint32_t node) override {
        Contribution& mine = m_confs[conf];
        if (node == mine.node) {
            mine.properties.erase(name);
        }
        return Integer(Command("HDEL %s %u", Key(conf, "prop:" + name).c_str(), node)) > 0;
    }

    bool GetProperties(const std::string& conf, const std::string& name,
                       std::map<uint32_t, std::string>& out) override {
        Reply reply = Command("HGETALL %s", Key(conf, "prop:" + name).c_str());
        if (!reply) {
            return false;
        }
        return ParsePropertiesReply(reply.get(), out);
    }

    bool Lost() const override { return m_lost; }

    bool Reconnect(bool& reset) override {
        reset = false;
        if (!m_lost) {
            return true;
        }
        Clock::time_point now = Clock::now();
        if (now < m_nextAttempt) {
            return false;
        }
        m_nextAttempt = now + kRetryInterval;
        redisContext* context =
            redisConnectWithTimeout(m_host.c_str(), m_port, Milliseconds(kConnectTimeoutMs));
        if (!context || context->err) {
            if (context) {
                redisFree(context);
            }
            return false;
        }
        BoundReplies(context->reader);
        m_context = context;
        m_lost = false;
        SetTimeout(kCommandTimeoutMs);
        for (auto& [conf, mine] : m_confs) {
            if (!mine.node) {
                continue;
            }
            Reply epoch = Command("GET %s", Key(conf, "epoch").c_str());
            if (!epoch) {
                return false;
            }
            bool same = epoch->type == REDIS_REPLY_STRING &&
                        std::string(epoch->str, epoch->len) == mine.epoch;
            if (same ? !Flush(conf, mine) : !Restore(conf, mine)) {
                return false;
            }
            reset = reset || !same;
        }
        return !m_lost;
    }

private:
    // Every key of a conference carries its key; hiredis passes it as one argument.
    static std::string Key(const std::string& conf, const std::string& what) {
        return "mbarm:{" + conf + "}:" + what;
    }

    template <typename... Args>
    Reply Command(const char* format, Args... args) {
        if (m_lost || !m_context) {
            return nullptr;
        }
        Reply reply(static_cast<redisReply*>(redisCommand(m_context, format, args...)));
        if (!reply || m_context->err) {
            // A time-out or a closed connection: the reply stream is out of step for good.
            Disconnect();
            m_lost = true;
            m_nextAttempt = Clock::now();
            return nullptr;
        }
        return reply;
    }

    void Disconnect() {
        if (m_context) {
            redisFree(m_context);
            m_context = nullptr;
        }
    }

    void SetTimeout(int ms) {
        if (m_context) {
            redisSetTimeout(m_context, Milliseconds(ms));
        }
    }

    static long long Integer(const Reply& reply) {
        return reply && reply->type == REDIS_REPLY_INTEGER ? reply->integer : -1;
    }

    // The conference's token: set by its first participant, changed only by a server that
    // started empty.
    bool JoinEpoch(const std::string& conf, Contribution& mine) {
        std::string key = Key(conf, "epoch");
        std::string token = NewToken();
        Command("SET %s %s NX", key.c_str(), token.c_str());
        Reply reply = Command("GET %s", key.c_str());
        if (!reply || reply->type != REDIS_REPLY_STRING) {
            return false;
        }
        mine.epoch.assign(reply->str, reply->len);
        return true;
    }

    // Sends the messages not yet confirmed, in order; false when the server went away.
    // One that the server refuses is not offered again.
    bool Flush(const std::string& conf, Contribution& mine) {
        for (auto& sent : mine.journal) {
            if (!sent.confirmed) {
                if (Add(conf, sent.event) == Sent::kLost) {
                    return false;
                }
                sent.confirmed = true;
            }
        }
        return true;
    }

    enum class Sent { kDone, kRefused, kLost };

    Sent Add(const std::string& conf, const Event& e) {
        Reply reply = Command("XADD %s MAXLEN %u %s* k %u s %u t %u p %u q %llu d %b",
                              Key(conf, "stream").c_str(), kStreamLimit, kEntryIdPrefix,
                              static_cast<unsigned>(e.kind), e.sender, e.target, e.priority,
                              static_cast<unsigned long long>(e.seq), e.bytes.data(),
                              e.bytes.size());
        if (!reply) {
            return m_lost ? Sent::kLost : Sent::kRefused;
        }
        return reply->type == REDIS_REPLY_STRING ? Sent::kDone : Sent::kRefused;
    }

    // Puts back what this participant had given a server that lost it.
    bool Restore(const std::string& conf, Contribution& mine) {
        std::string token = NewToken();
        Command("SET %s %s NX", Key(conf, "epoch").c_str(), token.c_str());
        Reply epoch = Command("GET %s", Key(conf, "epoch").c_str());
        if (!epoch || epoch->type != REDIS_REPLY_STRING) {
            return false;
        }
        Command("EVAL %s 1 %s %u", kRaiseScript, Key(conf, "node").c_str(),
                mine.node - kFirstNode);
        Command("EVAL %s 1 %s %u", kRaiseScript, Key(conf, "gid").c_str(), mine.lastId);
        if (mine.host) {
            Command("SET %s %u NX", Key(conf, "host").c_str(), mine.node);
        }
        for (const auto& [name, bytes] : mine.properties) {
            Command("HSET %s %u %b", Key(conf, "prop:" + name).c_str(), mine.node, bytes.data(),
                    bytes.size());
        }
        for (const auto& [id, bytes] : mine.items) {
            Command("HSET %s %u %b", Key(conf, "items").c_str(), id, bytes.data(), bytes.size());
        }
        for (auto& sent : mine.journal) {
            if (Add(conf, sent.event) == Sent::kLost) {
                return false;
            }
            sent.confirmed = true;
        }
        if (m_lost) {
            return false;
        }
        mine.epoch.assign(epoch->str, epoch->len);
        return true;
    }

    std::string m_host;
    int m_port;
    redisContext* m_context;
    bool m_lost = false;
    Clock::time_point m_nextAttempt;
    std::map<std::string, Contribution> m_confs;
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
    redisContext* context =
        redisConnectWithTimeout(host.c_str(), port, Milliseconds(kConnectTimeoutMs));
    if (!context || context->err) {
        if (context) {
            redisFree(context);
        }
        return nullptr;
    }
    redisSetTimeout(context, Milliseconds(kCommandTimeoutMs));
    BoundReplies(context->reader);
    return std::make_unique<RedisBackend>(std::move(host), port, context);
}

}  // namespace mbarm
