// The engine module as a viewer meets it: loaded by name, several controllers joined to
// one conference, against both back ends.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "arm_node_controller.h"
#include "redis_test_server.h"

namespace {

struct Engine {
    HMODULE module = LoadLibraryA("MBCARMCL.DLL");
    PFN_MBGetArmNodeController get = Proc<PFN_MBGetArmNodeController>("MBGetArmNodeController");
    PFN_MBArmPump pump = Proc<PFN_MBArmPump>("MBArmPump");
    PFN_MBArmCallLog log = Proc<PFN_MBArmCallLog>("MBArmCallLog");

    template <typename T>
    T Proc(const char* name) {
        return module ? reinterpret_cast<T>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
    }
};

// One participant: every sink records what reached it.
class Participant : public IArmEnrollSink, public IArmConferenceSink, public IArmAttachSink,
                    public IArmSharedDataSink, public IArmGlobalIdSink {
public:
    Participant(Engine& engine, const std::string& conf) : m_engine(engine), m_conf(conf) {
        EXPECT_EQ(m_engine.get(0, &m_controller), 0);
    }
    ~Participant() {
        if (m_controller) {
            m_controller->Release();
        }
    }

    void Join() {
        ASSERT_EQ(m_controller->Enroll(this, 0, 0, 0, 0), 0);
        Pump();
        ASSERT_NE(handle, 0u);
        ArmPropertyRecord property{1, "c_session_id", 1, 0};
        const char record[] = "me";
        ASSERT_EQ(m_controller->RegisterProperty(handle, 6, 9, 0, 1, &property, record, 2, 0), 0);
        Pump();
    }

    int Pump(int timeoutMs = 0) { return m_engine.pump(m_controller, timeoutMs); }
    // Pumps until the condition holds (a Redis stream may need a moment).
    template <typename F>
    bool PumpUntil(F done) {
        for (int i = 0; i < 50 && !done(); ++i) {
            Pump(20);
        }
        return done();
    }

    int OnEnrollConfirm(uint16_t, uint32_t) override {
        return m_controller->JoinConference(m_conf.c_str(), 7, this, 3);
    }
    int OnTraffic(uint16_t, uint32_t) override { return 0; }
    int OnJoinConfirm(uint16_t id, const char* name, uint16_t, uint32_t) override {
        uint32_t h = 0;
        int result = m_controller->AttachSession(this, name, id, &h);
        return result;
    }
    int OnAttachConfirm(uint32_t h, uint16_t, uint32_t own) override {
        handle = h;
        node = own;
        return 0;
    }
    int OnRegisterConfirm(uint32_t, uint16_t, uint16_t, const void*) override {
        registered = true;
        return 0;
    }
    int OnSessionData(uint32_t, uint32_t sender, uint32_t, uint32_t, const void* data,
                      uint32_t size) override {
        received.push_back({sender, std::string(static_cast<const char*>(data), size)});
        return 0;
    }
    int OnParticipants(uint16_t added, const ArmParticipant* list, uint16_t, const uint32_t*) override {
        for (uint16_t i = 0; i < added; ++i) {
            joined.push_back(list[i].node);
        }
        return 0;
    }
    int OnSessionClosed(uint32_t, uint32_t) override { return 0; }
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
    bool registered = false;
    std::vector<std::pair<uint32_t, std::string>> received;
    std::vector<std::pair<uint32_t, std::string>> items;
    std::vector<std::pair<uint32_t, uint32_t>> grants;
    std::vector<uint32_t> joined;

private:
    Engine& m_engine;
    std::string m_conf;
    IArmNodeController* m_controller = nullptr;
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

TEST_P(EngineTest, LateJoinerReadsItemsPublishedBefore) {
    Participant a(m_engine, m_conf);
    a.Join();
    uint32_t id = 0;
    ASSERT_EQ(a.controller()->AllocGlobalId(&id), 0);
    MBMEMHANDLE block = 0;
    ASSERT_EQ(MBMemoryAlloc(5, &block), MBMEMORY_OK);
    int size = 5;
    MBMemoryWrite(block, 0, "block", &size);
    ASSERT_EQ(a.controller()->SendSharedData(a.handle, id, block, 0), 0);
    MBMemoryRelease(block);
    ASSERT_EQ(a.controller()->SendData(a.handle, kArmConferenceChannel, 2, "announce", 8, 0), 0);

    Participant late(m_engine, m_conf);
    late.Join();
    ASSERT_TRUE(late.PumpUntil([&] { return late.received.size() == 1; }));
    EXPECT_EQ(late.received[0].second, "announce");
    ASSERT_EQ(late.controller()->RequestSharedData(late.handle, id, &late), 0);
    late.Pump();
    ASSERT_EQ(late.items.size(), 1u);
    EXPECT_EQ(late.items[0], (std::pair<uint32_t, std::string>{id, "block"}));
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

INSTANTIATE_TEST_SUITE_P(Backends, EngineTest, ::testing::Values(Kind::kInProcess, Kind::kRedis),
                         [](const auto& info) {
                             return info.param == Kind::kRedis ? "Redis" : "InProcess";
                         });

TEST(EngineServer, UnreachableServerGivesNoController) {
    Engine engine;
    RedisTestServer server;
    ASSERT_TRUE(server.Running());
    std::string address = server.Address();
    server.Stop();
    setenv("PD_ARM_SERVER", address.c_str(), 1);
    IArmNodeController* controller = nullptr;
    EXPECT_EQ(engine.get(0, &controller), kArmNoServer);
    EXPECT_EQ(controller, nullptr);
    unsetenv("PD_ARM_SERVER");
}

}  // namespace
