// A 10.5 MB document crossing a Redis server of the bench's own, side by side: the raw
// floor (the same bytes as stream entries, added and read back with XADD and XREAD) and
// the engine (published as shared blocks by one controller, asked for and received by
// another, as a viewer's pages travel).
#include <benchmark/benchmark.h>

#include <hiredis/hiredis.h>
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <arm_node_controller.h>
#include <mbmemmgr.h>

#include "redis_test_server.h"

namespace {

// Moves the same blocks through one Redis server in two ways and reports the throughput of each.
// The raw benchmark writes stream entries and reads them back on one connection. The engine
// benchmark joins two participants to a new conference each round; one sends the blocks under
// global ids, the other requests those ids and pumps until all have arrived. Making the blocks is
// timed in both, and so is joining in the engine's case.
constexpr size_t kDocumentBytes = 10u * 1024 * 1024 + 512 * 1024;
constexpr size_t kBlockBytes = 64u * 1024;

RedisTestServer& Server() {
    // Created on first use and shared by both benchmarks until the process ends.
    static RedisTestServer server;
    return server;
}

std::string Block(size_t index) {
    return std::string(kBlockBytes, static_cast<char>('a' + index % 26));
}

// Rounds up to whole blocks. Here 11,010,048 / 65,536 is exactly 168, so the byte totals below,
// counted in full blocks, equal the document's size.
size_t BlockCount() { return (kDocumentBytes + kBlockBytes - 1) / kBlockBytes; }

void BM_RawStream(benchmark::State& state) {
    const std::string address = Server().Address();
    // Splits at the last colon, so a host that contains colons itself stays whole.
    const size_t colon = address.rfind(':');
    redisContext* context = redisConnect(address.substr(0, colon).c_str(), std::atoi(address.c_str() + colon + 1));
    if (!context || context->err) {
        state.SkipWithError("no server");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // A new key each round, so the read below meets only this round's entries.
        const std::string key = "raw:" + std::to_string(++round);
        for (size_t i = 0; i < BlockCount(); ++i) {
            const std::string bytes = Block(i);
            // %b takes a pointer and a length. redisCommand waits for its reply, so each block
            // costs one round trip.
            freeReplyObject(redisCommand(context, "XADD %s * d %b", key.c_str(), bytes.data(), bytes.size()));
        }
        size_t got = 0;
        // XREAD returns entries with ids above the given one, and 0-0 lies below every real id.
        std::string from = "0-0";
        while (got < BlockCount()) {
            // At most 64 entries a call, so 168 blocks take three reads: 64, 64 and 40.
            auto* reply = static_cast<redisReply*>(
                redisCommand(context, "XREAD COUNT 64 STREAMS %s %s", key.c_str(), from.c_str()));
            // With nothing newer to return, XREAD answers nil instead of an array, which ends the
            // loop here.
            if (!reply || reply->type != REDIS_REPLY_ARRAY) {
                freeReplyObject(reply);
                break;
            }
            // The first stream of the reply, then its list of entries; each entry starts with its
            // id.
            const redisReply* entries = reply->element[0]->element[1];
            for (size_t e = 0; e < entries->elements; ++e) {
                // Copies the id, since the reply is freed before the next read continues from it.
                from.assign(entries->element[e]->element[0]->str, entries->element[e]->element[0]->len);
                ++got;
            }
            freeReplyObject(reply);
        }
        // Keeps the server from holding another 10.5 MB after every round.
        freeReplyObject(redisCommand(context, "DEL %s", key.c_str()));
        benchmark::DoNotOptimize(got);
    }
    redisFree(context);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BlockCount() * kBlockBytes));
}

// A participant that answers the engine as the viewer does and keeps what arrives.
class Participant final : public IArmEnrollSink, public IArmConferenceSink, public IArmAttachSink,
                          public IArmSharedDataSink {
public:
    Participant(PFN_MBGetArmNodeController get, PFN_MBArmPump pump, const std::string& conference)
        : m_pump(pump), m_conference(conference) {
        get(0, &m_controller);
    }
    ~Participant() {
        if (m_controller) {
            m_controller->Release();
        }
    }
    // Enroll starts a chain in which each confirmation makes the next request: enroll, join,
    // attach, register. OnRegisterConfirm sets the flag that ends the wait; after 200 pumps
    // without it the join counts as failed.
    bool Join() {
        if (!m_controller || m_controller->Enroll(this, 0, 0, 0, 0) != 0) {
            return false;
        }
        for (int i = 0; i < 200 && !registered; ++i) {
            m_pump(m_controller, 10);
        }
        return registered;
    }
    int OnEnrollConfirm(uint16_t, uint32_t) override {
        return m_controller->JoinConference(m_conference.c_str(), 5, this, 3);
    }
    int OnTraffic(uint16_t, uint32_t) override { return 0; }
    int OnJoinConfirm(uint16_t id, const char* name, uint16_t, uint32_t) override {
        uint32_t h = 0;
        return m_controller->AttachSession(this, name, id, &h);
    }
    int OnAttachConfirm(uint32_t h, uint16_t, uint32_t) override {
        // Stored before registering because that call needs it, as do the later sends and
        // requests.
        handle = h;
        ArmPropertyRecord property{1, "c_session_id", 1, 0};
        return m_controller->RegisterProperty(handle, 6, 1, 0, 1, &property, "me", 2, 0);
    }
    int OnRegisterConfirm(uint32_t, uint16_t, uint16_t, const void*) override {
        registered = true;
        return 0;
    }
    int OnSessionData(uint32_t, uint32_t, uint32_t, uint32_t, const void*, uint32_t) override { return 0; }
    int OnSessionClosed(uint32_t, uint32_t) override { return 0; }
    int SharedDataReceived(uint32_t, uint32_t, MBMEMHANDLE block, uint32_t) override {
        int size = 0;
        MBMemoryGetSize(block, &size);
        // Only sizes and a count are kept; the contents of the blocks are not read.
        bytes += static_cast<size_t>(size);
        ++received;
        return 0;
    }

    IArmNodeController* m_controller = nullptr;
    PFN_MBArmPump m_pump;
    std::string m_conference;
    uint32_t handle = 0;
    bool registered = false;
    size_t received = 0;
    size_t bytes = 0;
};

void BM_EngineBlocks(benchmark::State& state) {
    // Set before the module is loaded and before any controller exists, so the engine can find the
    // bench's server.
    setenv("PD_ARM_SERVER", Server().Address().c_str(), 1);
    HMODULE module = LoadLibraryA("MBCARMCL.DLL");
    auto get = reinterpret_cast<PFN_MBGetArmNodeController>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "MBGetArmNodeController")));
    auto pump = reinterpret_cast<PFN_MBArmPump>(reinterpret_cast<void (*)()>(GetProcAddress(module, "MBArmPump")));
    if (!get || !pump) {
        state.SkipWithError("no engine module");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        // A new name each round keeps participants apart from those of earlier rounds.
        const std::string conference = "bench-" + std::to_string(++round);
        Participant publisher(get, pump, conference), receiver(get, pump, conference);
        if (!publisher.Join() || !receiver.Join()) {
            state.SkipWithError("no session");
            return;
        }
        std::vector<uint32_t> ids;
        for (size_t i = 0; i < BlockCount(); ++i) {
            uint32_t id = 0;
            publisher.m_controller->AllocGlobalId(&id);
            const std::string bytes = Block(i);
            MBMEMHANDLE block = 0;
            MBMemoryAlloc(static_cast<int>(bytes.size()), &block);
            int size = static_cast<int>(bytes.size());
            MBMemoryWrite(block, 0, bytes.data(), &size);
            publisher.m_controller->SendSharedData(publisher.handle, id, block, 0);
            // Gives up the bench's own hold on the block, which it no longer needs once it is
            // sent.
            MBMemoryRelease(block);
            ids.push_back(id);
        }
        for (uint32_t id : ids) {
            receiver.m_controller->RequestSharedData(receiver.handle, id, &receiver);
        }
        // Compares counts, not ids: the loop ends when as many blocks have arrived as were
        // requested.
        while (receiver.received < ids.size()) {
            pump(receiver.m_controller, 0);
        }
        benchmark::DoNotOptimize(receiver.bytes);
    }
    // Each block is counted once although it travels to the server and back; BM_RawStream counts
    // the same way, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BlockCount() * kBlockBytes));
    unsetenv("PD_ARM_SERVER");
}

BENCHMARK(BM_RawStream)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineBlocks)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
