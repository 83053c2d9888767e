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
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <thread>

#include "backend.h"
#include "state_key.h"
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
// Between two attempts to reach a lost server: the first wait, doubled after each failed
// attempt up to the last.
constexpr auto kRetryInterval = std::chrono::milliseconds(250);
constexpr auto kMaxRetryInterval = std::chrono::milliseconds(2000);
// A server that accepts a connection but does not answer this soon is not back.
constexpr int kProbeTimeoutMs = 300;
// An answer slower than this kept its caller waiting: later calls close by wait less.
constexpr int kSlowAnswerMs = 50;
// A command is not started with less of its call's budget left than this.
constexpr int kMinCommandMs = 20;
// A blocking read's reply may come this long after its wait ends.
constexpr int kBlockMarginMs = 200;
// Messages kept to send again to a server that lost them.
constexpr size_t kJournalLimit = kStreamLimit;
constexpr uint64_t kJournalByteLimit = 64ull * 1024 * 1024;
// Raises a counter to at least a value (what a restarted server must not grant again).
// Appends a message: its count n comes from the conference's counter, its id from the
// server (so that an entry someone else added never blocks a writer), a tick wakes the
// readers that wait, and a message that is state updates the state as it stands.
// KEYS: stream, counter, tick, state, group, newest; ARGV: limit, kind, sender, target,
// priority, seq, data, state op (K keep, R remove by prefix, C clear, L clear and keep),
// item, prefix. The newest hash keeps each sender's highest count.
constexpr const char* kAppendScript =
    "local n = redis.call('INCR', KEYS[2]) "
    "redis.call('XADD', KEYS[1], 'MAXLEN', ARGV[1], '*', 'n', n, 'k', ARGV[2], 's', ARGV[3], "
    "'t', ARGV[4], 'p', ARGV[5], 'q', ARGV[6], 'd', ARGV[7]) "
    "redis.call('XADD', KEYS[3], 'MAXLEN', 1, '*', 'n', n) "
    "if tonumber(redis.call('HGET', KEYS[6], ARGV[3]) or '0') < tonumber(ARGV[6]) then "
    "  redis.call('HSET', KEYS[6], ARGV[3], ARGV[6]) end "
    "local op = ARGV[8] "
    "if op == 'C' or op == 'L' or op == 'R' then "
    "  local prefix = '' if op == 'R' then prefix = ARGV[10] end "
    "  for _, item in ipairs(redis.call('SMEMBERS', KEYS[5])) do "
    "    if string.sub(item, 1, #prefix) == prefix then "
    "      redis.call('HDEL', KEYS[4], item) redis.call('SREM', KEYS[5], item) end end end "
    "if op == 'K' or op == 'L' then "
    "  redis.call('HSET', KEYS[4], ARGV[9], n .. ' ' .. ARGV[3] .. ' ' .. ARGV[4] .. ' ' .. "
    "ARGV[5] .. ' ' .. ARGV[6] .. ' ' .. ARGV[7]) "
    "  redis.call('SADD', KEYS[5], ARGV[9]) end "
    "return n";
// Reads entries after a cursor. An entry whose data is over the limit comes without it,
// marked 'x': what no participant may send never crosses to a reader. The server also drops
// it from the stream: passing over it costs the server time in proportion to its size, which
// no reader then pays again (nor the same reader once more, when its read gave up waiting).
// Answers the tick's newest id too, from which a reader waits for more.
// KEYS: stream, tick; ARGV: first id ('-' or '(' id), count, limit.
constexpr const char* kReadScript =
    "local r = redis.call('XRANGE', KEYS[1], ARGV[1], '+', 'COUNT', ARGV[2]) "
    "local limit = tonumber(ARGV[3]) "
    "for _, e in ipairs(r) do local f = e[2] "
    "  for i = 1, #f - 1, 2 do "
    "    if f[i] == 'd' and string.len(f[i + 1]) > limit then "
    "      f[i] = 'x' f[i + 1] = '' redis.call('XDEL', KEYS[1], e[1]) end end end "
    "local t = redis.call('XREVRANGE', KEYS[2], '+', '-', 'COUNT', 1) "
    "local tick = '0-0' if t[1] then tick = t[1][1] end "
    "return {tick, r}";
// The id of the stream's oldest entry ('' when empty), without its data.
// KEYS: stream.
constexpr const char* kOldestScript =
    "local o = redis.call('XRANGE', KEYS[1], '-', '+', 'COUNT', 1) "
    "if o[1] then return o[1][1] end return ''";
// Where a participant starts and the state it gets first: {cursor id, counter, threshold,
// state hash}. A newcomer starts after the newest entry with all the state; one that missed
// part of the stream starts before the oldest entry with the state older than it.
// KEYS: stream, counter, state, newest; ARGV: '1' from the oldest.
constexpr const char* kSnapshotScript =
    "local counter = tonumber(redis.call('GET', KEYS[2]) or '0') "
    "local id = '' local threshold = counter + 1 "
    "if ARGV[1] == '1' then "
    "  for _, e in ipairs(redis.call('XRANGE', KEYS[1], '-', '+', 'COUNT', 16)) do "
    "    local f = e[2] local found = nil "
    "    for i = 1, #f - 1, 2 do if f[i] == 'n' then found = tonumber(f[i + 1]) end end "
    "    if found then threshold = found break end end "
    "else "
    "  local last = redis.call('XREVRANGE', KEYS[1], '+', '-', 'COUNT', 1) "
    "  if last[1] then id = last[1][1] end end "
    "return {id, tostring(counter), tostring(threshold), redis.call('HGETALL', KEYS[3]), "
    "redis.call('HGETALL', KEYS[4])}";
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
    // The state this participant set, as it stands: put back first after a restart.
    std::map<std::string, std::pair<std::string, Event>> state;  // item -> (group, message)
    struct Journaled {
        Event event;
        bool confirmed = false;
    };
    // The newest messages sent; those not confirmed are always last.
    std::deque<Journaled> journal;
    uint64_t journalBytes = 0;
    bool restored = false;  // put back in the reconnection under way
    // The state to put back once the journal has gone again.
    bool statePending = false;

    void TrimJournal() {
        while (!journal.empty() && journal.front().confirmed &&
               (journal.size() > kJournalLimit || journalBytes > kJournalByteLimit)) {
            journalBytes -= journal.front().event.bytes.size();
            journal.pop_front();
        }
    }
};

// Waits on its own connection for the conference's tick stream to move and calls wake each
// time it does, until stopped. The engine's own connection is never touched from here.
class TickWatcher {
public:
    TickWatcher(std::string host, int port, std::string tickKey, std::function<void()> wake)
        : m_thread([this, host = std::move(host), port, key = std::move(tickKey), wake = std::move(wake)] {
              Run(host, port, key, wake);
          }) {}
    ~TickWatcher() {
        m_stop = true;
        m_thread.join();
    }
    TickWatcher(const TickWatcher&) = delete;
    TickWatcher& operator=(const TickWatcher&) = delete;

private:
    static constexpr int kWaitMs = 200;
    static constexpr int kRetryMs = 200;

    void Run(const std::string& host, int port, const std::string& key, const std::function<void()>& wake) {
        redisContext* context = nullptr;
        // From the first entry on: a tick already there wakes once, which costs one pump.
        std::string last = "0-0";
        while (!m_stop) {
            if (!context) {
                context = redisConnectWithTimeout(host.c_str(), port, Milliseconds(kConnectTimeoutMs));
                if (!context || context->err) {
                    if (context) {
                        redisFree(context);
                        context = nullptr;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
                    continue;
                }
                redisSetTimeout(context, Milliseconds(kWaitMs + kCommandTimeoutMs));
                BoundReplies(context->reader);
            }
            Reply reply(static_cast<redisReply*>(
                redisCommand(context, "XREAD COUNT 1 BLOCK %d STREAMS %s %s", kWaitMs, key.c_str(), last.c_str())));
            if (!reply || reply->type == REDIS_REPLY_ERROR) {
                redisFree(context);
                context = nullptr;
                if (!m_stop) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
                }
                continue;
            }
            // [[key, [[id, fields]]]]: the newest tick's id.
            const redisReply* streams = reply.get();
            if (streams->type == REDIS_REPLY_ARRAY && streams->elements > 0 &&
                streams->element[0]->type == REDIS_REPLY_ARRAY && streams->element[0]->elements > 1) {
                const redisReply* entries = streams->element[0]->element[1];
                if (entries->type == REDIS_REPLY_ARRAY && entries->elements > 0 &&
                    entries->element[0]->type == REDIS_REPLY_ARRAY && entries->element[0]->elements > 0 &&
                    entries->element[0]->element[0]->type == REDIS_REPLY_STRING) {
                    const redisReply* id = entries->element[0]->element[0];
                    last.assign(id->str, id->len);
                    wake();
                }
            }
        }
        if (context) {
            redisFree(context);
        }
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class RedisBackend final : public Backend {
public:
    // Without a context the server is not reached yet: every call fails until Reconnect.
    RedisBackend(std::string host, int port, redisContext* context)
        : m_host(std::move(host)), m_port(port), m_context(context), m_lost(context == nullptr) {}
    ~RedisBackend() override {
        m_watcher.reset();
        Disconnect();
    }

    void Watch(const std::string& conf, std::function<void()> wake) override {
        m_watcher.reset();
        if (!conf.empty() && wake) {
            m_watcher = std::make_unique<TickWatcher>(m_host, m_port, Key(conf, "tick"), std::move(wake));
        }
    }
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

    void BeginCall(int budgetMs) override {
        if (m_callDepth++ == 0) {
            // What the last calls waited on a slow server comes off this one's budget, so
            // that calls made one after the other do not wait a budget each.
            m_deadline = Clock::now() + std::chrono::milliseconds(std::max(0, budgetMs - Owed()));
        }
    }
    void EndCall() override {
        if (m_callDepth > 0 && --m_callDepth == 0) {
            m_deadline.reset();
        }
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
        if (m_lost || m_restoring) {
            return false;
        }
        // Nothing waits to be sent while the server is reachable: this goes after the rest.
        Sent result = Add(conf, e);
        if (result == Sent::kRefused || result == Sent::kLater) {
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
        std::string tick;
        size_t before = out.size();
        ReadResult result = ReadBatch(conf, cursor, out, tick);
        if (result != ReadResult::kOk || out.size() != before || timeoutMs <= 0 || m_lost) {
            return result;
        }
        // Nothing yet: wait for the next tick (not for an entry, which may be large), then
        // read what came. The reply's own time-out goes past the wait, within the budget.
        const int block = std::min(timeoutMs, kMaxBlockMs);
        if (Remaining() < block + kBlockMarginMs) {
            return result;
        }
        m_plannedWaitMs = block;
        Reply woke = Within(block + kBlockMarginMs, "XREAD COUNT 1 BLOCK %d STREAMS %s %s", block,
                            Key(conf, "tick").c_str(), tick.c_str());
        m_plannedWaitMs = 0;
        if (!woke) {
            return m_lost ? ReadResult::kLost : ReadResult::kOk;
        }
        if (woke->type == REDIS_REPLY_NIL) {
            return ReadResult::kOk;
        }
        return ReadBatch(conf, cursor, out, tick);
    }

    bool Snapshot(const std::string& conf, bool fromOldest, std::string& cursor,
                  std::vector<Event>& state, std::map<uint32_t, uint64_t>& floors) override {
        Reply reply = Command("EVAL %s 4 %s %s %s %s %s", kSnapshotScript, Key(conf, "stream").c_str(),
                              Key(conf, "count").c_str(), Key(conf, "state").c_str(),
                              Key(conf, "newest").c_str(), fromOldest ? "1" : "0");
        if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != 5) {
            return false;
        }
        std::map<uint32_t, std::string> newest;
        ParsePropertiesReply(reply->element[4], newest);
        floors.clear();
        for (const auto& [sender, text] : newest) {
            uint64_t seq = 0;
            if (ParseU64(text.data(), text.size(), seq)) {
                floors[sender] = seq;
            }
        }
        uint64_t counter = 0, threshold = 0;
        const redisReply* id = reply->element[0];
        if (id->type != REDIS_REPLY_STRING || reply->element[1]->type != REDIS_REPLY_STRING ||
            reply->element[2]->type != REDIS_REPLY_STRING ||
            !ParseU64(reply->element[1]->str, reply->element[1]->len, counter) ||
            !ParseU64(reply->element[2]->str, reply->element[2]->len, threshold)) {
            return false;
        }
        cursor = id->len ? std::string(id->str, id->len) + " " + std::to_string(counter) : "";
        return ParseStateReply(reply->element[3], threshold, state);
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
        if (!m_lost && !m_restoring) {
            return true;
        }
        if (m_lost) {
            Clock::time_point now = Clock::now();
            int left = Remaining();
            if (now < m_nextAttempt || left < kMinCommandMs) {
                return false;
            }
            m_nextAttempt = now + m_retryInterval;
            m_retryInterval = std::min(m_retryInterval * 2, kMaxRetryInterval);
            const Clock::time_point connecting = Clock::now();
            redisContext* context = redisConnectWithTimeout(
                m_host.c_str(), m_port, Milliseconds(std::min(kConnectTimeoutMs, left)));
            NoteWait(connecting);
            if (!context || context->err) {
                if (context) {
                    redisFree(context);
                }
                return false;
            }
            BoundReplies(context->reader);
            m_context = context;
            m_timeoutMs = -1;
            m_lost = false;
            // A stopped server takes connections without answering them.
            if (!Within(kProbeTimeoutMs, "PING")) {
                return false;
            }
            // A reset not yet told stays: a server lost again half way through putting the
            // conference back is the one that started over.
            m_restoring = true;
        }
        // What a server that came back lacks; a call whose budget ends half way goes on
        // with the next.
        for (auto& [conf, mine] : m_confs) {
            if (!mine.node || mine.restored) {
                continue;
            }
            Reply epoch = Command("GET %s", Key(conf, "epoch").c_str());
            if (!epoch) {
                return false;
            }
            bool same = epoch->type == REDIS_REPLY_STRING &&
                        std::string(epoch->str, epoch->len) == mine.epoch;
            m_restoreReset = m_restoreReset || !same;
            if (same ? !(Flush(conf, mine) && RestoreState(conf, mine)) : !Restore(conf, mine)) {
                return false;
            }
            mine.restored = true;
        }
        for (auto& entry : m_confs) {
            entry.second.restored = false;
        }
        m_restoring = false;
        m_retryInterval = kRetryInterval;
        reset = m_restoreReset;
        m_restoreReset = false;
        return true;
    }

private:
    // Every key of a conference carries its key; hiredis passes it as one argument.
    static std::string Key(const std::string& conf, const std::string& what) {
        return "mbarm:{" + conf + "}:" + what;
    }

    template <typename... Args>
    Reply Command(const char* format, Args... args) {
        return Within(kCommandTimeoutMs, format, args...);
    }

    // A command that waits at most timeoutMs, and no longer than its call's budget; none
    // starts when the budget is spent (that is no loss: the caller tries again later).
    template <typename... Args>
    Reply Within(int timeoutMs, const char* format, Args... args) {
        if (m_lost || !m_context) {
            return nullptr;
        }
        int wait = std::min(timeoutMs, Remaining());
        if (wait < kMinCommandMs) {
            return nullptr;
        }
        if (wait != m_timeoutMs) {
            SetTimeout(wait);
            m_timeoutMs = wait;
        }
        const Clock::time_point asked = Clock::now();
        Reply reply(static_cast<redisReply*>(redisCommand(m_context, format, args...)));
        NoteWait(asked);
        if (!reply || m_context->err) {
            // A time-out or a closed connection: the reply stream is out of step for good.
            Disconnect();
            m_lost = true;
            m_restoring = false;
            m_nextAttempt = Clock::now() + m_retryInterval;
            return nullptr;
        }
        return reply;
    }

    // Milliseconds still owed of what slow answers kept the caller waiting: paid back as
    // time passes.
    int Owed() const {
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_waitedAt).count();
        return static_cast<int>(std::max<long long>(0, m_waited - since));
    }
    // A wait on the server since start that was longer than a prompt answer (beyond a
    // blocking read's own wait) is owed.
    void NoteWait(Clock::time_point start) {
        const Clock::time_point now = Clock::now();
        const long long took =
            std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() - m_plannedWaitMs;
        if (took >= kSlowAnswerMs) {
            m_waited = Owed() + static_cast<int>(std::min<long long>(took, kCommandTimeoutMs));
            m_waitedAt = now;
        }
    }

    // Milliseconds of the call's budget left; a whole command's time outside a call.
    int Remaining() const {
        if (!m_deadline) {
            return kCommandTimeoutMs;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*m_deadline - Clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    }

    // One read of entries after the cursor; tick: the newest tick id, to wait from.
    ReadResult ReadBatch(const std::string& conf, std::string& cursor, std::vector<Event>& out,
                         std::string& tick) {
        std::string id;
        uint64_t n = 0;
        if (!SplitCursor(cursor, id, n)) {
            return ReadResult::kOverrun;
        }
        std::string from = id.empty() ? "-" : "(" + id;
        Reply reply = Command("EVAL %s 2 %s %s %s %d %u", kReadScript, Key(conf, "stream").c_str(),
                              Key(conf, "tick").c_str(), from.c_str(), kReadBatch, kMaxPayload);
        if (!reply) {
            return m_lost ? ReadResult::kLost : ReadResult::kOk;
        }
        // A count missing after the cursor is an overrun only when the server trimmed the
        // stream past it; else someone took a count it wrote late or never.
        auto trimmedPast = [this, &conf](const std::string& entry) {
            Reply oldest = Command("EVAL %s 1 %s", kOldestScript, Key(conf, "stream").c_str());
            return !oldest || oldest->type != REDIS_REPLY_STRING ||
                   !EntryIdNotAfter(std::string(oldest->str, oldest->len), entry);
        };
        const ReadResult result = ParseStreamReply(reply.get(), cursor, out, &tick, trimmedPast);
        // A server lost while it was asked for its oldest entry is lost, not overrun.
        return result == ReadResult::kOverrun && m_lost ? ReadResult::kLost : result;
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

    // Sends the messages not yet confirmed, in order; false when the server went away or
    // the call's budget ended (the rest goes in a later call). One that the server refuses
    // is not offered again.
    bool Flush(const std::string& conf, Contribution& mine) {
        for (auto& sent : mine.journal) {
            if (!sent.confirmed) {
                Sent result = Add(conf, sent.event);
                if (result == Sent::kLost || result == Sent::kLater) {
                    return false;
                }
                sent.confirmed = true;
            }
        }
        return true;
    }

    // kLater: the call's budget was spent before the command went out.
    enum class Sent { kDone, kRefused, kLost, kLater };

    Sent Add(const std::string& conf, const Event& e) {
        StateChange change;
        if (e.kind == EventKind::kData) {
            change = ClassifyState(e.bytes);
        }
        Reply reply = Command(
            "EVAL %s 6 %s %s %s %s %s %s %u %u %u %u %u %llu %b %s %s %s", kAppendScript,
            Key(conf, "stream").c_str(), Key(conf, "count").c_str(), Key(conf, "tick").c_str(),
            Key(conf, "state").c_str(), Key(conf, "group:" + change.group).c_str(),
            Key(conf, "newest").c_str(), kStreamLimit,
            static_cast<unsigned>(e.kind), e.sender, e.target, e.priority,
            static_cast<unsigned long long>(e.seq), e.bytes.data(), e.bytes.size(),
            OpName(change.op), change.item.c_str(), change.prefix.c_str());
        if (!reply) {
            return m_lost ? Sent::kLost : Sent::kLater;
        }
        if (reply->type != REDIS_REPLY_INTEGER) {
            return Sent::kRefused;
        }
        KeepOwnState(conf, e, change);
        return Sent::kDone;
    }

    static const char* OpName(StateChange::Op op) {
        switch (op) {
            case StateChange::Op::kKeep: return "K";
            case StateChange::Op::kRemove: return "R";
            case StateChange::Op::kClear: return "C";
            case StateChange::Op::kReplace: return "L";
            case StateChange::Op::kNone: break;
        }
        return "";
    }

    // The state this participant set, to put back into a server that lost it.
    void KeepOwnState(const std::string& conf, const Event& e, const StateChange& change) {
        using Op = StateChange::Op;
        if (change.op == Op::kNone) {
            return;
        }
        auto& state = m_confs[conf].state;
        const std::string& prefix = change.op == Op::kRemove ? change.prefix : change.group;
        if (change.op != Op::kKeep) {
            std::erase_if(state, [&](const auto& entry) {
                return entry.second.first == change.group &&
                       entry.first.compare(0, prefix.size(), prefix) == 0;
            });
        }
        if (change.op == Op::kKeep || change.op == Op::kReplace) {
            state[change.item] = {change.group, e};
        }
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
        if (m_lost || Remaining() < kMinCommandMs) {
            return false;
        }
        // Every message kept goes again, in order, from here on (and on in later calls
        // should this one's budget end), then the state older than those.
        for (auto& sent : mine.journal) {
            sent.confirmed = false;
        }
        mine.statePending = true;
        mine.epoch.assign(epoch->str, epoch->len);
        return Flush(conf, mine) && RestoreState(conf, mine);
    }

    // The state this participant set that the journal did not set again, as older than
    // anything in the new stream, unless someone put the item back already. Only after the
    // journal: a reader that comes back meanwhile would take newer state first and then
    // pass over the older messages still to come as had.
    bool RestoreState(const std::string& conf, Contribution& mine) {
        if (!mine.statePending) {
            return true;
        }
        for (const auto& [item, entry] : mine.state) {
            const Event& e = entry.second;
            std::string value = "0 " + std::to_string(e.sender) + " " + std::to_string(e.target) +
                                " " + std::to_string(e.priority) + " " + std::to_string(e.seq) +
                                " " + e.bytes;
            Command("HSETNX %s %b %b", Key(conf, "state").c_str(), item.data(), item.size(),
                    value.data(), value.size());
            Command("SADD %s %b", Key(conf, "group:" + entry.first).c_str(), item.data(),
                    item.size());
        }
        if (m_lost || Remaining() < kMinCommandMs) {
            return false;
        }
        mine.statePending = false;
        return true;
    }

    std::string m_host;
    int m_port;
    std::unique_ptr<TickWatcher> m_watcher;
    redisContext* m_context;
    bool m_lost = false;
    Clock::time_point m_nextAttempt;
    std::chrono::milliseconds m_retryInterval = kRetryInterval;
    bool m_restoring = false;
    bool m_restoreReset = false;
    int m_timeoutMs = -1;
    int m_callDepth = 0;
    std::optional<Clock::time_point> m_deadline;
    // Slow answers' waiting not yet paid back, as of m_waitedAt (see Owed).
    int m_waited = 0;
    Clock::time_point m_waitedAt;
    int m_plannedWaitMs = 0;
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
        // Away for now: the engine reaches it later, as it reaches a server it lost.
        if (context) {
            redisFree(context);
        }
        return std::make_unique<RedisBackend>(std::move(host), port, nullptr);
    }
    redisSetTimeout(context, Milliseconds(kCommandTimeoutMs));
    BoundReplies(context->reader);
    return std::make_unique<RedisBackend>(std::move(host), port, context);
}

}  // namespace mbarm
