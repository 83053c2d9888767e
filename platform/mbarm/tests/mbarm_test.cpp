// The engine module as a viewer meets it: loaded by name, several controllers joined to
// one conference, against both back ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <hiredis/hiredis.h>

#include "arm_node_controller.h"
#include "redis_test_server.h"

namespace {

// What a participant waits for comes within a second or two alone; on a loaded machine (two
// cores shared with builds) it can take far longer, and no case measures its time by this.
constexpr int kLoadedSeconds = 30;

struct Engine {
    HMODULE module = LoadLibraryA("MBCARMCL.DLL");
    PFN_MBGetArmNodeController get = Proc<PFN_MBGetArmNodeController>("MBGetArmNodeController");
    PFN_MBArmPump pump = Proc<PFN_MBArmPump>("MBArmPump");
    PFN_MBArmCallLog log = Proc<PFN_MBArmCallLog>("MBArmCallLog");
    PFN_MBArmStreamLength length = Proc<PFN_MBArmStreamLength>("MBArmStreamLength");

    template <typename T>
    T Proc(const char* name) {
        return module ? reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
    }
};

// One participant: every sink records what reached it. It answers the engine as the
// viewer does: joins on enrolment, attaches on joining, registers on every attach.
class Participant final : public IArmEnrollSink, public IArmConferenceSink, public IArmAttachSink,
                    public IArmSharedDataSink, public IArmGlobalIdSink {
public:
    Participant(Engine& engine, const std::string& conf, uint16_t confId = 7,
                std::string record = "me")
        : m_engine(engine), m_conf(conf), m_confId(confId), m_record(std::move(record)) {
        EXPECT_EQ(m_engine.get(0, &m_controller), 0);
    }
    ~Participant() {
        if (m_controller) {
            m_controller->Release();
        }
    }

    void Join() {
        ASSERT_EQ(m_controller->Enroll(this, 0, 0, 0, 0), 0);
        ASSERT_TRUE(PumpUntil([&] { return registered; }));
        ASSERT_NE(handle, 0u);
    }

    // Every call into the engine is timed: none may hold its caller long.
    template <typename F>
    auto Timed(F call) {
        auto start = std::chrono::steady_clock::now();
        auto result = call();
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
        longestCallMs = std::max<long long>(longestCallMs, took);
        return result;
    }
    int Pump(int timeoutMs = 0) {
        return Timed([&] { return m_engine.pump(m_controller, timeoutMs); });
    }
    int Send(const std::string& text, uint32_t target = kArmConferenceChannel) {
        return Timed([&] {
            return m_controller->SendData(handle, target, 2, text.data(),
                                          static_cast<uint32_t>(text.size()), 0);
        });
    }
    // Pumps until the condition holds or about seconds have passed.
    template <typename F>
    bool PumpUntil(F done, int seconds = kLoadedSeconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            Pump(20);
        }
        return done();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& r : received) {
            texts.push_back(r.second);
        }
        return texts;
    }

    int OnEnrollConfirm(uint16_t, uint32_t) override {
        return m_controller->JoinConference(m_conf.c_str(), m_confId, this, 3);
    }
    int OnTraffic(uint16_t, uint32_t) override { return 0; }
    int OnJoinConfirm(uint16_t id, const char* name, uint16_t, uint32_t) override {
        uint32_t h = 0;
        return m_controller->AttachSession(this, name, id, &h);
    }
    int OnAttachConfirm(uint32_t h, uint16_t, uint32_t own) override {
        handle = h;
        node = own;
        ++attaches;
        ArmPropertyRecord property{1, "c_session_id", 1, 0};
        return m_controller->RegisterProperty(handle, 6, 9, 0, 1, &property, m_record.data(),
                                              static_cast<uint32_t>(m_record.size()), 0);
    }
    int OnRegisterConfirm(uint32_t, uint16_t status, uint16_t count, const void* record) override {
        registered = true;
        inSession = true;
        registerStatus = status;
        registerCount = count;
        if (record) {
            auto* bytes = static_cast<const unsigned char*>(record);
            registerRecord.assign(bytes, bytes + 16);
        }
        return 0;
    }
    int OnSessionData(uint32_t, uint32_t sender, uint32_t, uint32_t, const void* data,
                      uint32_t size) override {
        received.push_back({sender, std::string(static_cast<const char*>(data), size)});
        return 0;
    }
    int OnParticipants(uint16_t added, const ArmParticipant* list, uint16_t removed,
                       const uint32_t* nodes) override {
        for (uint16_t i = 0; i < added; ++i) {
            joined.push_back(list[i].node);
            records[list[i].node].assign(static_cast<const char*>(list[i].record), list[i].size);
            keys[list[i].node] = list[i].conferenceKey;
        }
        for (uint16_t i = 0; i < removed; ++i) {
            left.push_back(nodes[i]);
        }
        return 0;
    }
    int OnSessionClosed(uint32_t, uint32_t reason) override {
        closed.push_back(reason);
        handle = 0;
        inSession = false;
        return 0;
    }
    int SharedDataReceived(uint32_t, uint32_t id, MBMEMHANDLE block, uint32_t) override {
        int size = 0;
        MBMemoryGetSize(block, &size);
        std::string bytes(static_cast<size_t>(size), '\0');
        MBMemoryRead(block, 0, bytes.data(), &size);
        items.push_back({id, bytes});
        return 0;
    }
    int OnGlobalIds(uint32_t, uint32_t count, uint32_t, uint32_t first) override {
        grants.push_back({count, first});
        return 0;
    }

    IArmNodeController* controller() { return m_controller; }

    uint32_t handle = 0;
    uint32_t node = 0;
    int attaches = 0;
    bool registered = false;
    bool inSession = false;
    long long longestCallMs = 0;
    uint16_t registerStatus = 0xFFFF;
    uint16_t registerCount = 0;
    std::vector<unsigned char> registerRecord;
    std::vector<std::pair<uint32_t, std::string>> received;
    std::vector<std::pair<uint32_t, std::string>> items;
    std::vector<std::pair<uint32_t, uint32_t>> grants;
    std::vector<uint32_t> joined;
    std::vector<uint32_t> left;
    std::map<uint32_t, std::string> records;
    std::map<uint32_t, uint32_t> keys;
    std::vector<uint32_t> closed;

private:
    Engine& m_engine;
    std::string m_conf;
    uint16_t m_confId;
    std::string m_record;
    IArmNodeController* m_controller = nullptr;
};

bool Publish(Participant& p, uint32_t id, const std::string& bytes) {
    MBMEMHANDLE block = 0;
    if (MBMemoryAlloc(static_cast<int>(bytes.size()), &block) != MBMEMORY_OK) {
        return false;
    }
    int size = static_cast<int>(bytes.size());
    MBMemoryWrite(block, 0, bytes.data(), &size);
    int result = p.controller()->SendSharedData(p.handle, id, block, 0);
    MBMemoryRelease(block);
    return result == 0;
}

// A node-addressed envelope of public (2) or private (3) data, as the viewer writes it:
// header 7, 8, 0, 34, length 0; the path; the value; option, room, data id (and the
// sender's value for private data); the data and an empty added blob.
std::string Envelope(uint32_t value, uint32_t option, uint32_t room, uint32_t dataId,
                     const std::string& data, std::vector<uint32_t> path = {0x10001}) {
    std::string bytes = {7, 8, 0, 0x22, 0, 0, 0, 0};
    auto put = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((v >> (8 * i)) & 0xFF);
        }
    };
    put(static_cast<uint32_t>(path.size()));
    for (uint32_t id : path) {
        put(id);
    }
    put(value);
    put(option);
    put(room);
    put(dataId);
    if (value == 3) {
        put(0x10002);
    }
    put(static_cast<uint32_t>(data.size()));
    bytes += data;
    put(0);
    return bytes;
}
std::string Public(uint32_t option, uint32_t room, uint32_t dataId, const std::string& data) {
    return Envelope(2, option, room, dataId, data);
}

// Commands straight to the test's server, as anyone with access to it could send them.
class RawRedis {
public:
    explicit RawRedis(const RedisTestServer& server) {
        std::string address = server.Address();
        size_t colon = address.rfind(':');
        m_context = redisConnect(address.substr(0, colon).c_str(), std::atoi(address.c_str() + colon + 1));
    }
    ~RawRedis() {
        if (m_context) {
            redisFree(m_context);
        }
    }
    bool Ok() const { return m_context && !m_context->err; }
    // Sends a command without waiting for its answer, which Finish takes.
    template <typename... Args>
    void Start(const char* format, Args... args) {
        redisAppendCommand(m_context, format, args...);
        for (int done = 0; !done && redisBufferWrite(m_context, &done) == REDIS_OK;) {
        }
    }
    void Finish() {
        void* reply = nullptr;
        if (redisGetReply(m_context, &reply) == REDIS_OK && reply) {
            freeReplyObject(reply);
        }
    }
    // The reply as text: a string, an integer or an error; "" for anything else.
    template <typename... Args>
    std::string Do(const char* format, Args... args) {
        auto* reply = static_cast<redisReply*>(redisCommand(m_context, format, args...));
        std::string text;
        if (reply && (reply->type == REDIS_REPLY_STRING || reply->type == REDIS_REPLY_ERROR ||
                      reply->type == REDIS_REPLY_STATUS)) {
            text.assign(reply->str, reply->len);
        } else if (reply && reply->type == REDIS_REPLY_INTEGER) {
            text = std::to_string(reply->integer);
        }
        if (reply) {
            freeReplyObject(reply);
        }
        return text;
    }

private:
    redisContext* m_context = nullptr;
};

enum class Kind { kInProcess, kRedis };

class EngineTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override {
        ASSERT_NE(m_engine.get, nullptr);
        ASSERT_NE(m_engine.pump, nullptr);
        if (GetParam() == Kind::kRedis) {
            m_server = std::make_unique<RedisTestServer>();
            ASSERT_TRUE(m_server->Running()) << "redis-server could not be started";
            setenv("PD_ARM_SERVER", m_server->Address().c_str(), 1);
        } else {
            unsetenv("PD_ARM_SERVER");
        }
        static int counter = 0;
        m_conf = "engine-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    }
    void TearDown() override { unsetenv("PD_ARM_SERVER"); }

    Engine m_engine;
    std::unique_ptr<RedisTestServer> m_server;
    std::string m_conf;
};

TEST_P(EngineTest, JoinsParticipantsAndDeliversInOneOrder) {
    Participant a(m_engine, m_conf), b(m_engine, m_conf);
    a.Join();
    b.Join();
    ASSERT_TRUE(a.registered && b.registered);
    EXPECT_NE(a.node, b.node);

    ASSERT_EQ(a.controller()->SendData(a.handle, kArmConferenceChannel, 2, "one", 3, 0), 0);
    ASSERT_EQ(a.controller()->SendData(a.handle, b.node, 1, "two", 3, 0), 0);
    // The host target reaches the first participant that attached.
    ASSERT_EQ(b.controller()->SendData(b.handle, kArmHostTarget, 1, "host", 4, 0), 0);
    ASSERT_TRUE(b.PumpUntil([&] { return b.received.size() == 2; }));
    EXPECT_EQ(b.received[0].second, "one");
    EXPECT_EQ(b.received[1].second, "two");
    EXPECT_EQ(b.received[0].first, a.node);
    ASSERT_TRUE(a.PumpUntil([&] { return a.received.size() == 1; }));
    EXPECT_EQ(a.received[0].second, "host");
    EXPECT_EQ(a.received[0].first, b.node);
    EXPECT_EQ(a.joined, std::vector<uint32_t>{b.node});
}

TEST_P(EngineTest, LateJoinerGetsTheDataAsItStandsAndOnlyLaterMessages) {
    Participant a(m_engine, m_conf, 7, "rec-a");
    a.Join();
    uint32_t gone = 0;
    {
        Participant x(m_engine, m_conf, 7, "rec-x");
        x.Join();
        gone = x.node;
    }
    uint32_t id = 0;
    ASSERT_EQ(a.controller()->AllocGlobalId(&id), 0);
    ASSERT_TRUE(Publish(a, id, "block"));
    ASSERT_EQ(a.Send("before"), 0);

    Participant late(m_engine, m_conf, 7, "rec-late");
    late.Join();
    // Who is there, as registered; not who left before.
    ASSERT_TRUE(late.PumpUntil([&] { return !late.joined.empty(); }));
    EXPECT_EQ(late.joined, std::vector<uint32_t>{a.node});
    EXPECT_EQ(late.records[a.node], "rec-a");
    // The key the record was registered under comes with it.
    EXPECT_EQ(late.keys[a.node], 9u);
    EXPECT_EQ(std::count(late.joined.begin(), late.joined.end(), gone), 0);

    ASSERT_EQ(late.controller()->RequestSharedData(late.handle, id, &late), 0);
    ASSERT_TRUE(late.PumpUntil([&] { return !late.items.empty(); }));
    EXPECT_EQ(late.items[0], (std::pair<uint32_t, std::string>{id, "block"}));

    ASSERT_EQ(a.Send("after"), 0);
    ASSERT_TRUE(late.PumpUntil([&] { return !late.received.empty(); }));
    late.Pump(50);
    EXPECT_EQ(late.Texts(), std::vector<std::string>{"after"});
    // The one already there hears of the newcomer once.
    ASSERT_TRUE(a.PumpUntil([&] {
        return std::count(a.joined.begin(), a.joined.end(), late.node) == 1;
    }));
    EXPECT_EQ(a.records[late.node], "rec-late");
    EXPECT_EQ(a.keys[late.node], 9u);
}

// The viewer's enrolment passes no conference name: the id alone keeps sessions apart.
TEST_P(EngineTest, ConferencesOfOneNameAndOtherIdsAreApart) {
    static uint16_t nextId = 100;
    uint16_t id = nextId;
    nextId = static_cast<uint16_t>(nextId + 2);
    Participant a(m_engine, "", id), b(m_engine, "", id), other(m_engine, "", id + 1);
    a.Join();
    b.Join();
    other.Join();
    ASSERT_EQ(a.Send("one"), 0);
    ASSERT_EQ(a.Send("to host", kArmHostTarget), 0);
    uint32_t item = 0;
    ASSERT_EQ(a.controller()->AllocGlobalId(&item), 0);
    ASSERT_TRUE(Publish(a, item, "mine"));
    ASSERT_TRUE(b.PumpUntil([&] { return b.received.size() == 1; }));
    EXPECT_EQ(b.received[0].second, "one");

    ASSERT_EQ(other.controller()->RequestSharedData(other.handle, item, &other), 0);
    for (int i = 0; i < 10; ++i) {
        other.Pump(20);
    }
    EXPECT_TRUE(other.received.empty());
    EXPECT_TRUE(other.joined.empty());
    EXPECT_TRUE(other.items.empty());
    // The other conference has its own host and its own participants.
    ASSERT_EQ(b.Send("to host", kArmHostTarget), 0);
    ASSERT_TRUE(a.PumpUntil([&] { return !a.received.empty(); }));
    EXPECT_EQ(a.received[0].first, b.node);
    EXPECT_EQ(a.joined, std::vector<uint32_t>{b.node});
}

TEST_P(EngineTest, ALaggardGoesOnFromTheOldestMessageKeptAfterTheStateOlderThanThat) {
    Participant a(m_engine, m_conf), reader(m_engine, m_conf), laggard(m_engine, m_conf);
    a.Join();
    reader.Join();
    laggard.Join();
    // State set before the messages that push it out of the stream.
    const std::string item = Public(2, 2, 5, "block info");
    ASSERT_EQ(a.Send(item), 0);
    const int total = static_cast<int>(kArmStreamLimit) + 300;
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(a.Send("m" + std::to_string(i)), 0);
        if (i % 1000 == 999) {
            ASSERT_TRUE(reader.PumpUntil([&] { return static_cast<int>(reader.received.size()) == i + 2; }));
        }
    }
    ASSERT_TRUE(reader.PumpUntil([&] { return static_cast<int>(reader.received.size()) == total + 1; }));
    EXPECT_EQ(reader.received[0].second, item);
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(reader.received[i + 1].second, "m" + std::to_string(i));
    }
    ASSERT_NE(m_engine.length, nullptr);
    uint32_t length = m_engine.length(a.controller());
    EXPECT_GE(length, kArmStreamLimit - 10);
    EXPECT_LE(length, kArmStreamLimit);

    // What the laggard missed is gone: it is told, and a message sent before it is back
    // still reaches it, after the state and the newest messages there.
    ASSERT_TRUE(laggard.PumpUntil([&] { return !laggard.closed.empty(); }));
    EXPECT_EQ(laggard.closed, std::vector<uint32_t>{kArmClosedOverrun});
    ASSERT_EQ(a.Send("turn"), 0);
    ASSERT_TRUE(laggard.PumpUntil([&] {
        return !laggard.received.empty() && laggard.received.back().second == "turn";
    }));
    EXPECT_EQ(laggard.attaches, 2);
    std::vector<std::string> texts = laggard.Texts();
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(texts[0], item);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), item), 1);
    // From where it starts again, nothing is missing up to the last.
    auto first = std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t[0] == 'm'; });
    ASSERT_NE(first, texts.end());
    int from = std::atoi(first->c_str() + 1);
    EXPECT_GE(from, total - static_cast<int>(kArmStreamLimit));
    ASSERT_EQ(static_cast<int>(texts.end() - first), total - from + 1);
    for (int i = from; i < total; ++i) {
        ASSERT_EQ(*(first + (i - from)), "m" + std::to_string(i));
    }
}

TEST_P(EngineTest, StateAsItStandsReachesALateJoinerInTheOrderItWasSet) {
    Participant a(m_engine, m_conf);
    a.Join();
    const std::string two = Public(2, 2, 2, "two");
    const std::string oneAgain = Public(2, 2, 1, "one again");
    const std::string shared = Envelope(3, 2, 1, 9, "to everyone");
    const std::string list = Public(17, 3, 4, "the list");
    std::vector<std::string> sent = {
        Public(2, 2, 1, "one"), two, "transient", oneAgain, Public(2, 2, 3, "three"),
        // The item withdrawn, a room cleared, another replaced by its whole list.
        Public(5, 2, 3, ""), Public(2, 5, 1, "in room 5"), Public(16, 5, 0, ""), Public(2, 3, 7, "before the list"),
        list, shared};
    for (const std::string& message : sent) {
        ASSERT_EQ(a.Send(message), 0);
    }
    // Private data for the host alone is not the newcomer's.
    ASSERT_EQ(a.Send(Envelope(3, 2, 1, 10, "for the host"), kArmHostTarget), 0);

    Participant late(m_engine, m_conf);
    late.Join();
    ASSERT_TRUE(late.PumpUntil([&] { return late.received.size() >= 4; }));
    late.Pump(50);
    EXPECT_EQ(late.Texts(), (std::vector<std::string>{two, oneAgain, list, shared}));
    EXPECT_EQ(late.received[0].first, a.node);
    // Later changes follow in order.
    const std::string after = Public(5, 2, 2, "");
    ASSERT_EQ(a.Send(after), 0);
    ASSERT_TRUE(late.PumpUntil([&] { return late.received.size() == 5; }));
    EXPECT_EQ(late.received[4].second, after);
    // The newest newcomer does not get what was withdrawn since.
    Participant later(m_engine, m_conf);
    later.Join();
    ASSERT_TRUE(later.PumpUntil([&] { return later.received.size() >= 3; }));
    later.Pump(50);
    EXPECT_EQ(later.Texts(), (std::vector<std::string>{oneAgain, list, shared}));
}

// A pump asked to wait waits for a message that long, however short the wait, and comes
// back as soon as one arrives: callers pace their loops by it.
TEST_P(EngineTest, APumpWaitsItsTimeForAMessage) {
    Participant a(m_engine, m_conf), b(m_engine, m_conf);
    a.Join();
    b.Join();
    for (int i = 0; i < 5; ++i) {
        b.Pump(0);
    }
    // What a pump that waits for nothing costs on this machine now, the measure of its load.
    const long long overhead = b.longestCallMs;
    for (int wait : {10, 40}) {
        auto start = std::chrono::steady_clock::now();
        b.Pump(wait);
        auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_GE(took.count(), wait - 2) << wait;
        EXPECT_LT(took.count(), wait + 400 + 4 * overhead) << wait;
    }
    ASSERT_EQ(a.Send("now"), 0);
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(b.PumpUntil([&] { return !b.received.empty(); }));
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              400 + 4 * overhead);
}

TEST_P(EngineTest, GrantsDistinctIdRanges) {
    Participant a(m_engine, m_conf), b(m_engine, m_conf);
    a.Join();
    b.Join();
    ASSERT_EQ(a.controller()->RequestGlobalIds(a.handle, 4, &a), 0);
    ASSERT_EQ(b.controller()->RequestGlobalIds(b.handle, 4, &b), 0);
    a.Pump();
    b.Pump();
    ASSERT_EQ(a.grants.size(), 1u);
    ASSERT_EQ(b.grants.size(), 1u);
    uint32_t first = a.grants[0].second, second = b.grants[0].second;
    EXPECT_TRUE(first + 4 <= second || second + 4 <= first);
    EXPECT_EQ(a.controller()->RequestGlobalIds(a.handle, 0, &a), kArmBadArgument);
}

TEST_P(EngineTest, RefusesCallsOutsideTheSession) {
    Participant a(m_engine, m_conf);
    EXPECT_NE(a.controller()->SendData(1, kArmConferenceChannel, 0, "x", 1, 0), 0);
    uint32_t id = 0;
    EXPECT_NE(a.controller()->AllocGlobalId(&id), 0);
    a.Join();
    EXPECT_NE(a.controller()->SendData(a.handle + 1, kArmConferenceChannel, 0, "x", 1, 0), 0);
    EXPECT_EQ(a.controller()->SendData(a.handle, kArmConferenceChannel, 0, nullptr, 5, 0),
              kArmBadArgument);
}

// The call log serves tests, but runs in every meeting: it keeps its newest part.
TEST_P(EngineTest, CallLogKeepsItsNewestPartOnly) {
    Participant a(m_engine, m_conf);
    a.Join();
    std::string big(6000, 'x');
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(a.Send(big), 0);
    }
    ASSERT_EQ(a.Send("last"), 0);
    std::string log = m_engine.log(a.controller());
    EXPECT_LE(log.size(), 1u << 20);
    EXPECT_EQ(log.find("Enroll"), std::string::npos);
    EXPECT_EQ(log.rfind("SendData(", 0), 0u);  // cut at a line
    std::string last = "SendData(1,2,4:6C617374)\n";
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
    // A long payload is logged by its first bytes.
    std::string hex;
    for (int i = 0; i < 4096; ++i) {
        hex += "78";
    }
    EXPECT_NE(log.find("SendData(1,2,6000:" + hex + "...)\n"), std::string::npos);
}

// The confirmation's record: 16-bit kind 1, 16-bit reserved, 32-bit count 1, 32-bit zero,
// and the default destination at byte 12, all least significant byte first.
TEST_P(EngineTest, RegisterConfirmationCarriesTheDestinationAtByteTwelve) {
    Participant a(m_engine, m_conf);
    a.Join();
    ASSERT_TRUE(a.registered);
    EXPECT_EQ(a.registerStatus, 0);
    EXPECT_EQ(a.registerCount, 1);
    const std::vector<unsigned char> expected = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                                 kArmConferenceChannel & 0xFF, 0, 0, 0};
    EXPECT_EQ(a.registerRecord, expected);
}

// A range holds at most 0x10000 ids; granted ranges never overlap later ids.
TEST_P(EngineTest, IdRangesUpTo0x10000AreGrantedAndLargerOnesRefused) {
    Participant a(m_engine, m_conf);
    a.Join();
    EXPECT_EQ(a.controller()->RequestGlobalIds(a.handle, 0x10001, &a), kArmBadArgument);
    EXPECT_EQ(a.controller()->RequestGlobalIds(a.handle, 0xFFFFFFFFu, &a), kArmBadArgument);
    ASSERT_EQ(a.controller()->RequestGlobalIds(a.handle, 0x10000, &a), 0);
    a.Pump();
    ASSERT_EQ(a.grants.size(), 1u);
    EXPECT_EQ(a.grants[0].first, 0x10000u);
    const uint32_t first = a.grants[0].second;
    EXPECT_NE(first, 0u);
    uint32_t next = 0;
    ASSERT_EQ(a.controller()->AllocGlobalId(&next), 0);
    EXPECT_TRUE(next < first || next >= first + 0x10000u) << next << " in " << first;
}

INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::Values(Kind::kInProcess, Kind::kRedis),
                         [](const auto& info) {
                             return info.param == Kind::kRedis ? "Redis" : "InProcess";
                         });

// Runs an action when it is not dismissed (destroyed) in time.
class Watchdog {
public:
    template <typename F>
    Watchdog(std::chrono::seconds after, F action)
        : m_thread([this, after, action] {
              std::unique_lock<std::mutex> lock(m_lock);
              if (!m_done.wait_for(lock, after, [this] { return m_dismissed; })) {
                  action();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_dismissed = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_dismissed = false;
    std::thread m_thread;
};

// Two participants over a server of their own, which each case takes away.
class EngineServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_server.Running());
        setenv("PD_ARM_SERVER", m_server.Address().c_str(), 1);
        a = std::make_unique<Participant>(m_engine, "outage", 7, "rec-a");
        b = std::make_unique<Participant>(m_engine, "outage", 7, "rec-b");
        a->Join();
        b->Join();
        // What calls that wait for nothing cost on this machine now, the measure of its load.
        longest = std::max(a->longestCallMs, b->longestCallMs);
        a->longestCallMs = b->longestCallMs = 0;
        for (int i = 0; i < 5; ++i) {
            a->Pump(0);
            b->Pump(0);
        }
        m_overhead = std::max(a->longestCallMs, b->longestCallMs);
    }
    void TearDown() override {
        a.reset();
        b.reset();
        unsetenv("PD_ARM_SERVER");
        // A second, and the pump's own wait: a call that waited on the server twice over its
        // time-out is past this, whatever the load left of the rest.
        EXPECT_LE(longest, Allowed(1900));
    }
    // A bound in milliseconds, with room for the machine's load as measured.
    long long Allowed(long long ms) const { return ms + 4 * m_overhead; }

    // Pumps both until the condition holds or about seconds have passed.
    template <typename F>
    bool PumpBoth(F done, int seconds = kLoadedSeconds) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) {
            a->Pump(10);
            b->Pump(10);
            longest = std::max({longest, a->longestCallMs, b->longestCallMs});
        }
        longest = std::max({longest, a->longestCallMs, b->longestCallMs});
        return done();
    }
    // A little more, for anything that would come twice.
    void Settle() {
        for (int i = 0; i < 5; ++i) {
            a->Pump(20);
            b->Pump(20);
        }
    }
    bool BothClosed() const { return !a->closed.empty() && !b->closed.empty(); }
    bool BothBack() const {
        return a->attaches == 2 && b->attaches == 2 && a->inSession && b->inSession;
    }

    Engine m_engine;
    RedisTestServer m_server;
    std::unique_ptr<Participant> a, b;
    long long longest = 0;
    long long m_overhead = 0;
};

TEST_F(EngineServer, RestartedServerEndsTheSessionThenEveryoneGoesOnWithNothingLost) {
    uint32_t before = a->node;
    uint32_t item = 0;
    ASSERT_EQ(a->controller()->AllocGlobalId(&item), 0);
    ASSERT_TRUE(Publish(*a, item, "block"));
    ASSERT_EQ(a->controller()->RequestGlobalIds(a->handle, 16, a.get()), 0);
    ASSERT_TRUE(a->PumpUntil([&] { return a->grants.size() == 1; }));
    // Someone who has gone leaves more in the stream than comes back with the others.
    {
        Participant gone(m_engine, "outage", 7, "rec-gone");
        gone.Join();
        for (int i = 0; i < 30; ++i) {
            ASSERT_EQ(gone.Send("gone"), 0);
        }
        ASSERT_TRUE(b->PumpUntil([&] { return b->received.size() == 30; }));
    }
    b->received.clear();
    // One read before the server goes, one accepted and not yet read.
    ASSERT_EQ(a->Send("one"), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return b->received.size() == 1; }));
    ASSERT_EQ(a->Send("two", b->node), 0);

    m_server.Kill();
    std::vector<std::string> expected = {"one", "two"};
    // Either refused or delivered later.
    if (a->Send("three") == 0) {
        expected.push_back("three");
    }
    ASSERT_TRUE(PumpBoth([&] { return BothClosed(); }));
    EXPECT_EQ(a->closed, std::vector<uint32_t>{kArmClosedServerLost});
    EXPECT_EQ(b->closed, std::vector<uint32_t>{kArmClosedServerLost});
    EXPECT_FALSE(a->inSession || b->inSession);
    EXPECT_EQ(b->received.size(), 1u);
    // The old session is over: nothing more is taken for it.
    uint32_t stale = 1;
    EXPECT_NE(a->controller()->SendData(stale, kArmConferenceChannel, 2, "x", 1, 0), 0);

    ASSERT_TRUE(m_server.Restart());
    ASSERT_TRUE(PumpBoth([&] { return BothBack(); }));
    EXPECT_EQ(a->node, before);
    ASSERT_EQ(a->Send("after"), 0);
    expected.push_back("after");
    ASSERT_TRUE(PumpBoth([&] { return b->received.size() >= expected.size(); }));
    Settle();
    EXPECT_EQ(b->Texts(), expected);
    EXPECT_EQ(b->received[0].first, a->node);
    // Participants stay known once; the shared data is there again.
    EXPECT_EQ(std::count(b->joined.begin(), b->joined.end(), a->node), 1);
    ASSERT_EQ(b->controller()->RequestSharedData(b->handle, item, b.get()), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return !b->items.empty(); }));
    EXPECT_EQ(b->items[0], (std::pair<uint32_t, std::string>{item, "block"}));
    // Ids granted before are not granted again.
    ASSERT_EQ(b->controller()->RequestGlobalIds(b->handle, 16, b.get()), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return b->grants.size() == 1; }));
    EXPECT_GE(b->grants[0].second, a->grants[0].second + 16);
    EXPECT_GT(b->grants[0].second, item);
    // A newcomer finds both, and the new node is not an old one.
    Participant c(m_engine, "outage", 7, "rec-c");
    c.Join();
    ASSERT_TRUE(c.PumpUntil([&] { return c.joined.size() == 2; }));
    EXPECT_NE(c.node, a->node);
    EXPECT_NE(c.node, b->node);
    EXPECT_EQ(c.records[a->node], "rec-a");
    // The new stream is read from its start: no session ended a second time.
    EXPECT_EQ(a->closed, std::vector<uint32_t>{kArmClosedServerLost});
    EXPECT_EQ(b->closed, std::vector<uint32_t>{kArmClosedServerLost});
}

// What was sent before a participant joined is not its, even when a restarted server gets
// it again from the sender's journal.
TEST_F(EngineServer, ALateJoinerGetsNoEarlierMessageAfterARestart) {
    ASSERT_EQ(a->Send("before"), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return b->received.size() == 1; }));
    Participant late(m_engine, "outage", 7, "rec-late");
    late.Join();
    // The newcomer has had nothing of a's when the server goes.
    late.Pump(50);
    m_server.Kill();
    ASSERT_TRUE(PumpBoth([&] { return BothClosed(); }));
    ASSERT_TRUE(late.PumpUntil([&] { return !late.closed.empty(); }));
    ASSERT_TRUE(m_server.Restart());
    ASSERT_TRUE(PumpBoth([&] { return BothBack(); }));
    ASSERT_TRUE(late.PumpUntil([&] { return late.attaches == 2 && late.inSession; }));
    ASSERT_EQ(a->Send("after"), 0);
    ASSERT_TRUE(late.PumpUntil([&] { return !late.received.empty(); }));
    Settle();
    late.Pump(50);
    EXPECT_EQ(late.Texts(), (std::vector<std::string>{"after"}));
}

// A restarted server gets a sender's messages back from its journal, which can break off
// half way; a reader that comes back meanwhile must still get every message it had not read,
// in order, and the sender every later message of the reader's.
TEST_F(EngineServer, NothingAcceptedIsLostWhenPuttingMessagesBackBreaksOffAfterARestart) {
    // Someone who has gone leaves more in the stream than comes back with the others.
    {
        Participant gone(m_engine, "outage", 7, "rec-gone");
        gone.Join();
        for (int i = 0; i < 40; ++i) {
            ASSERT_EQ(gone.Send("gone"), 0);
        }
        ASSERT_TRUE(PumpBoth([&] { return a->received.size() == 40 && b->received.size() == 40; }));
    }
    a->received.clear();
    b->received.clear();
    ASSERT_EQ(a->Send("one"), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return b->received.size() == 1; }));
    // Accepted and not yet read when the server goes: a message larger than the restarted
    // server takes from a client at first, a plain one and a piece of shared state.
    const std::string big(2u << 20, 'b');
    const std::string state = Public(2, 2, 1, "three");
    for (const std::string& text : {big, std::string("two"), state}) {
        ASSERT_EQ(a->Send(text), 0);
    }
    m_server.Kill();
    ASSERT_TRUE(m_server.Restart());
    RawRedis raw(m_server);
    ASSERT_TRUE(raw.Ok());
    ASSERT_EQ(raw.Do("CONFIG SET client-query-buffer-limit 1mb"), "OK");
    // The sender puts back what it sent until the large message, on which the server closes
    // its connection.
    ASSERT_TRUE(a->PumpUntil([&] { return raw.Do("XLEN mbarm:{7/outage}:stream") != "0"; }));
    // The reader comes back while the rest is still to go.
    ASSERT_TRUE(b->PumpUntil([&] { return b->attaches == 2 && b->inSession; }));
    ASSERT_FALSE(a->inSession);
    ASSERT_EQ(raw.Do("CONFIG SET client-query-buffer-limit 1gb"), "OK");
    ASSERT_TRUE(PumpBoth([&] { return BothBack(); }));
    ASSERT_EQ(a->Send("four"), 0);
    ASSERT_EQ(b->Send("back"), 0);
    const std::vector<std::string> expected = {"one", big, "two", state, "four"};
    EXPECT_TRUE(PumpBoth([&] { return b->received.size() >= expected.size() && !a->received.empty(); }));
    Settle();
    // Compared whole; a long one is shown by its size.
    auto shown = [](const std::vector<std::string>& texts) {
        std::string list;
        for (const std::string& text : texts) {
            list += (text.size() > 64 ? "<" + std::to_string(text.size()) + " bytes>" : text) + " ";
        }
        return list;
    };
    EXPECT_TRUE(b->Texts() == expected) << shown(b->Texts());
    EXPECT_EQ(a->Texts(), std::vector<std::string>{"back"});
}

TEST_F(EngineServer, LeavingWhileTheServerIsAwayEndsTheSessionForGood) {
    m_server.Kill();
    ASSERT_TRUE(PumpBoth([&] { return BothClosed(); }));
    // What the viewer does when it leaves without a session handle.
    a->controller()->LeaveConference("outage", 7, a.get());
    a->controller()->Unenroll(a.get(), 1);
    ASSERT_TRUE(m_server.Restart());
    ASSERT_TRUE(PumpBoth([&] { return b->attaches == 2 && b->inSession; }));
    for (int i = 0; i < 10; ++i) {
        a->Pump(20);
    }
    EXPECT_EQ(a->attaches, 1);
    Participant c(m_engine, "outage", 7, "rec-c");
    c.Join();
    ASSERT_TRUE(c.PumpUntil([&] { return !c.joined.empty(); }));
    c.Pump(50);
    EXPECT_EQ(c.joined, std::vector<uint32_t>{b->node});
}

TEST_F(EngineServer, PausedServerHoldsNoCallOverItsTimeOut) {
    ASSERT_EQ(a->Send("one"), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return b->received.size() == 1; }));
    m_server.Pause();
    // Should a call hang, the server goes on after a while, so that the case ends.
    Watchdog watchdog(std::chrono::seconds(10), [this] { m_server.Continue(); });
    std::vector<std::string> expected = {"one"};
    // A page turn: the message goes out, then the engine is pumped, in one call of the
    // viewer's; it waits on the server a second at most in all.
    auto start = std::chrono::steady_clock::now();
    if (a->Send("two") == 0) {
        expected.push_back("two");
    }
    a->Pump(0);
    a->Pump(0);
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
              Allowed(1100));
    longest = std::max(longest, a->longestCallMs);
    ASSERT_TRUE(PumpBoth([&] { return BothClosed(); }));
    m_server.Continue();
    ASSERT_TRUE(PumpBoth([&] { return BothBack(); }));
    ASSERT_EQ(a->Send("three"), 0);
    expected.push_back("three");
    ASSERT_TRUE(PumpBoth([&] { return b->received.size() >= expected.size(); }));
    Settle();
    // A message the server took late and was sent again arrives once.
    EXPECT_EQ(b->Texts(), expected);
}

// A server that answers late, one request after another: calls made one after the other
// share one second of waiting on it, rather than waiting up to a second each.
TEST_F(EngineServer, CallsOneAfterAnotherWaitASecondInAllOnASlowServer) {
    // Someone else's script holds the server for 0.8 s.
    constexpr const char* kBusy =
        "local s = redis.call('TIME') local start = s[1] * 1000000 + s[2] "
        "while true do local t = redis.call('TIME') "
        "if t[1] * 1000000 + t[2] - start > 800000 then break end end return 0";
    RawRedis first(m_server), second(m_server);
    ASSERT_TRUE(first.Ok() && second.Ok());
    first.Start("EVAL %s 0", kBusy);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto start = std::chrono::steady_clock::now();
    a->Send("one");
    second.Start("EVAL %s 0", kBusy);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    a->Send("two");
    a->Pump(0);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    first.Finish();
    second.Finish();
    // Each call alone would have waited its 0.8 s.
    EXPECT_LE(took, Allowed(1250));
    longest = std::max(longest, a->longestCallMs);
}

TEST_F(EngineServer, EntriesNoParticipantWroteAreSkippedAndWritersGoOn) {
    RawRedis raw(m_server);
    ASSERT_TRUE(raw.Ok());
    const std::string stream = "mbarm:{7/outage}:stream";
    // No count; an id far ahead of the clock; a counted message of a node in no roster.
    EXPECT_NE(raw.Do("XADD %s * k 1 s %u t 1 d foreign", stream.c_str(), a->node), "");
    EXPECT_NE(raw.Do("XADD %s 99999999999999-0 k 1 s %u t 1 d ahead", stream.c_str(), a->node), "");
    std::string n = raw.Do("INCR mbarm:{7/outage}:count");
    EXPECT_NE(raw.Do("XADD %s * n %s k 1 s 69999 t 1 p 2 q 1 d %s", stream.c_str(), n.c_str(),
                     Public(2, 2, 1, "page from nowhere").c_str()),
              "");
    ASSERT_EQ(a->Send("after"), 0);
    ASSERT_TRUE(b->PumpUntil([&] { return !b->received.empty(); }));
    ASSERT_EQ(b->Send("back"), 0);
    ASSERT_TRUE(a->PumpUntil([&] { return !a->received.empty(); }));
    Settle();
    EXPECT_EQ(b->Texts(), std::vector<std::string>{"after"});
    EXPECT_EQ(a->Texts(), std::vector<std::string>{"back"});
    EXPECT_TRUE(a->closed.empty());
    EXPECT_TRUE(b->closed.empty());
    // Nor is what came from the node in no roster kept for a newcomer.
    Participant c(m_engine, "outage", 7, "rec-c");
    c.Join();
    for (int i = 0; i < 5; ++i) {
        c.Pump(20);
    }
    EXPECT_TRUE(c.received.empty());
}

// Someone outside takes message counts as a writer does, but writes one late, after a
// participant's later count, and another never: no reader takes that for messages it missed.
TEST_F(EngineServer, ACountTakenOutsideAndWrittenLateOrNeverEndsNoSession) {
    RawRedis raw(m_server);
    ASSERT_TRUE(raw.Ok());
    const std::string stream = "mbarm:{7/outage}:stream";
    const std::string late = raw.Do("INCR mbarm:{7/outage}:count");
    ASSERT_FALSE(late.empty());
    ASSERT_EQ(a->Send("one"), 0);
    EXPECT_NE(raw.Do("XADD %s * n %s k 1 s 69999 t 1 p 2 q 1 d late", stream.c_str(), late.c_str()), "");
    ASSERT_TRUE(b->PumpUntil([&] { return !b->received.empty(); }));
    ASSERT_FALSE(raw.Do("INCR mbarm:{7/outage}:count").empty());
    ASSERT_EQ(a->Send("two"), 0);
    ASSERT_EQ(b->Send("back"), 0);
    ASSERT_TRUE(PumpBoth([&] { return b->received.size() >= 2 && !a->received.empty(); }));
    Settle();
    EXPECT_EQ(b->Texts(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(a->Texts(), std::vector<std::string>{"back"});
    EXPECT_TRUE(a->closed.empty());
    EXPECT_TRUE(b->closed.empty());
    EXPECT_EQ(b->attaches, 1);
}

TEST_F(EngineServer, AMessageOverTheLimitIsRefusedWithoutBeingRead) {
    RawRedis raw(m_server);
    ASSERT_TRUE(raw.Ok());
    std::string n = raw.Do("INCR mbarm:{7/outage}:count");
    std::string huge(static_cast<size_t>(65) << 20, 'h');
    const std::string id = raw.Do("XADD mbarm:{7/outage}:stream * n %s k 1 s %u t 1 p 2 q 999999 d %b", n.c_str(),
                                  a->node, huge.data(), huge.size());
    ASSERT_NE(id, "");
    raw.Do("XADD mbarm:{7/outage}:tick MAXLEN 1 * n %s", n.c_str());
    huge.clear();
    huge.shrink_to_fit();
    // What the server sent to its clients, in bytes: the entry read whole would be 65 MiB.
    auto sent = [&raw] {
        std::string info = raw.Do("INFO stats");
        size_t at = info.find("total_net_output_bytes:");
        return at == std::string::npos ? -1LL : std::atoll(info.c_str() + at + 23);
    };
    const long long before = sent();
    ASSERT_GE(before, 0);
    ASSERT_EQ(a->Send("next"), 0);
    // The server's pass over the entry takes a third of a second alone, on a loaded machine
    // longer than a call may wait: the reader gets past it all the same.
    ASSERT_TRUE(b->PumpUntil([&] { return !b->received.empty(); }));
    Settle();
    EXPECT_EQ(b->Texts(), std::vector<std::string>{"next"});
    EXPECT_LT(sent() - before, 1LL << 20);
    // Refused for good: the server dropped it, so that no reader passes over it again.
    EXPECT_EQ(raw.Do("EVAL %s 1 mbarm:{7/outage}:stream %s", "return #redis.call('XRANGE', KEYS[1], ARGV[1], ARGV[1])",
                     id.c_str()),
              "0");
    // The entry ends no session; a read that gave up waiting on that pass ends it once, as a
    // server taken for lost does, and the reader goes on from where it was.
    EXPECT_LE(b->closed.size(), 1u);
    for (const uint32_t reason : b->closed) {
        EXPECT_EQ(reason, kArmClosedServerLost);
    }
}

// A viewer may enrol before its server is there: the engine takes the enrolment and the
// attach, tries the server again as it is pumped, and confirms the attach once it is in.
// One that leaves meanwhile never comes in. A setting that names no server gives none.
TEST(EngineServerStart, AnAttachMadeWhileTheServerIsAwayIsConfirmedOnceItIsThere) {
    Engine engine;
    RedisTestServer server;
    ASSERT_TRUE(server.Running());
    server.Stop();
    setenv("PD_ARM_SERVER", server.Address().c_str(), 1);
    Participant early(engine, "away", 7, "rec-early"), gone(engine, "away", 7, "rec-gone");
    ASSERT_NE(early.controller(), nullptr);
    ASSERT_NE(gone.controller(), nullptr);
    ASSERT_EQ(early.controller()->Enroll(&early, 0, 0, 0, 0), 0);
    ASSERT_EQ(gone.controller()->Enroll(&gone, 0, 0, 0, 0), 0);
    // Longer than the first waits between attempts.
    for (int i = 0; i < 40; ++i) {
        early.Pump(20);
        gone.Pump(20);
    }
    EXPECT_EQ(early.attaches, 0);
    EXPECT_FALSE(early.registered);
    EXPECT_NE(std::string(engine.log(early.controller())).find("AttachWaits"), std::string::npos);
    gone.controller()->LeaveConference("away", 7, &gone);
    gone.controller()->Unenroll(&gone, 1);

    ASSERT_TRUE(server.Restart());
    ASSERT_TRUE(early.PumpUntil([&] { return early.inSession; }));
    EXPECT_EQ(early.attaches, 1);
    EXPECT_NE(early.handle, 0u);
    Participant late(engine, "away", 7, "rec-late");
    late.Join();
    ASSERT_TRUE(late.PumpUntil([&] { return !late.joined.empty(); }));
    ASSERT_EQ(early.Send("hello"), 0);
    ASSERT_TRUE(late.PumpUntil([&] { return !late.received.empty(); }));
    for (int i = 0; i < 5; ++i) {
        gone.Pump(20);
        late.Pump(20);
    }
    EXPECT_EQ(gone.attaches, 0);
    EXPECT_EQ(late.joined, std::vector<uint32_t>{early.node});
    EXPECT_EQ(late.records[early.node], "rec-early");
    EXPECT_EQ(late.received, (std::vector<std::pair<uint32_t, std::string>>{{early.node, "hello"}}));

    setenv("PD_ARM_SERVER", "no-server", 1);
    IArmNodeController* controller = nullptr;
    EXPECT_EQ(engine.get(0, &controller), kArmNoServer);
    EXPECT_EQ(controller, nullptr);
    unsetenv("PD_ARM_SERVER");
}

}  // namespace
