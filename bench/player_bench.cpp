// The player engine's hot paths: provider statuses queued from a provider callback thread
// while the engine's tick drains them, and parsing of the provider's recorded data blocks
// (a play block beside a plain loop that walks the same items and copies them out).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cstring>
#include <thread>
#include <vector>

#include "data_parser.h"
#include "pse_app.h"
#include "pse_ctrl.h"
#include "rvp_interfaces.h"
#include "session_table.h"
#include "tests/null_plugin.h"

namespace {

class CountingHost : public IRVPPSESink {
public:
    void OnEvent(DWORD, DWORD) override {}
    void OnPlayTime(DWORD) override {}
    void OnStatus(DWORD) override {}
    int OnInfo(DWORD, DWORD, DWORD, const BYTE*) override { return 0; }
    void OnHttpProxyNotify(DWORD, DWORD) override {}
    void OnProviderStatus(DWORD) override { ++statuses; }
    std::atomic<uint64_t> statuses{0};
};

struct Engine {
    Engine() {
        ctrl.Initialize(0);
        ctrl.SetHostSink(&host);
        const RVPSessionPair pairs[] = {{3, &plugin}, {5, &plugin}};
        ctrl.LoadSession(2, pairs);
        app = ctrl.GetEngine();
    }
    CountingHost host;
    NullPlugin plugin;
    CRVPPSECtrl ctrl;
    CRVPPSEApp* app = nullptr;
};

void PutU32(std::vector<BYTE>& b, DWORD v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A play block of 255 items of init data, each an index record of 200 bytes of text.
std::vector<BYTE> PlayBlock() {
    std::vector<BYTE> block = {2, 1, 0};
    PutU32(block, 255);
    for (DWORD i = 0; i < 255; ++i) {
        std::vector<BYTE> item;
        PutU32(item, 14 + 9 + 200);
        PutU32(item, 0);
        item.insert(item.end(), {0, 0});
        PutU32(item, 1000 + i * 10);
        PutU32(item, 0);
        item.push_back(1);
        PutU32(item, 200);
        item.insert(item.end(), 200, 't');
        block.push_back(3);
        PutU32(block, 1000 + i * 10);
        block.push_back(0);
        PutU32(block, static_cast<DWORD>(item.size()));
        block.insert(block.end(), item.begin(), item.end());
    }
    return block;
}

// A requested telephony item of 64 KiB, cut into 160-byte chunks.
std::vector<BYTE> TelephonyBlock() {
    std::vector<BYTE> block = {3, 1, 0};
    PutU32(block, 1);
    block.push_back(5);
    PutU32(block, 0);
    block.push_back(1);
    PutU32(block, 65536);
    block.insert(block.end(), 65536, 'v');
    return block;
}

void BM_EventQueueUnderProviderThread(benchmark::State& state) {
    Engine engine;
    engine.app->SetStatus(CRVPPSEApp::kPaused);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> queued{0};
    std::thread provider([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            engine.app->QueueProviderEvent(4002);
            queued.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (auto _ : state)
        engine.app->OnTick();
    stop = true;
    provider.join();
    engine.app->OnTick();
    while (engine.app->GetTickCounter() % 10 != 1)
        engine.app->OnTick();
    state.counters["events_per_s"] =
        benchmark::Counter(static_cast<double>(engine.host.statuses.load()), benchmark::Counter::kIsRate);
    state.counters["queued"] = static_cast<double>(queued.load());
}
BENCHMARK(BM_EventQueueUnderProviderThread)->UseRealTime();

// Baseline: a mutex-guarded vector filled by the same kind of producer thread and swapped out
// and counted by the measuring thread every tenth pass, as the engine's tick drains its queue.
void BM_PlainLockedQueue(benchmark::State& state) {
    std::mutex mutex;
    std::vector<DWORD> queue;
    std::atomic<bool> stop{false};
    std::thread provider([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(4002);
        }
    });
    uint64_t handled = 0, ticks = 0;
    std::vector<DWORD> taken;
    for (auto _ : state) {
        if (++ticks % 10 == 1) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                taken.swap(queue);
            }
            handled += taken.size();
            taken.clear();
        }
        benchmark::ClobberMemory();
    }
    stop = true;
    provider.join();
    state.counters["events_per_s"] = benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainLockedQueue)->UseRealTime();

void BM_ParsePlayBlock(benchmark::State& state) {
    Engine engine;
    const std::vector<BYTE> block = PlayBlock();
    CRVPDATAParser* parser = engine.app->GetParser();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser->OnData(block.data(), static_cast<DWORD>(block.size())));
        engine.app->GetSessionTable()->Reset();
        parser->Reset();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ParsePlayBlock);

DWORD ReadU32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<DWORD>(p[3]) << 24); }

// Baseline: the play block's header and items read by a plain loop, each item's bytes copied
// into a queue of its own (what the engine keeps per item), with no index record parsed.
void BM_PlainPlayBlockWalk(benchmark::State& state) {
    const std::vector<BYTE> block = PlayBlock();
    std::vector<std::vector<BYTE>> queue;
    queue.reserve(255);
    for (auto _ : state) {
        queue.clear();
        const BYTE* at = block.data() + 3;
        const BYTE* end = block.data() + block.size();
        DWORD count = ReadU32(at);
        at += 4;
        DWORD latest = 0;
        while (count-- > 0 && end - at >= 10) {
            const DWORD time = ReadU32(at + 1);
            const DWORD length = ReadU32(at + 6);
            at += 10;
            if (static_cast<DWORD>(end - at) < length)
                break;
            queue.emplace_back(at, at + length);
            latest = time > latest ? time : latest;
            at += length;
        }
        benchmark::DoNotOptimize(latest);
        benchmark::DoNotOptimize(queue.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_PlainPlayBlockWalk);

void BM_ParseTelephonyBlock(benchmark::State& state) {
    Engine engine;
    const RVPTeleSegment segments[] = {{1000, 900000, 0, 0, 20, 160}};
    engine.ctrl.GetSessionData(1, segments);
    engine.app->SetStatus(CRVPPSEApp::kPlaying);
    const std::vector<BYTE> block = TelephonyBlock();
    CRVPDATAParser* parser = engine.app->GetParser();
    for (auto _ : state) {
        benchmark::DoNotOptimize(parser->OnData(block.data(), static_cast<DWORD>(block.size())));
        engine.app->GetSessionTable()->Reset();
        parser->ClearWait();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_ParseTelephonyBlock);

// Baseline: the same 64 KiB item cut into 160-byte chunks, each copied into a queue entry.
void BM_PlainTelephonyChunks(benchmark::State& state) {
    const std::vector<BYTE> block = TelephonyBlock();
    const BYTE* item = block.data() + 3 + 4 + 10;
    const size_t length = block.size() - 17;
    std::vector<std::vector<BYTE>> chunks;
    chunks.reserve(length / 160 + 1);
    for (auto _ : state) {
        chunks.clear();
        for (size_t at = 0; at < length; at += 160)
            chunks.emplace_back(item + at, item + std::min(length, at + 160));
        benchmark::DoNotOptimize(chunks.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}
BENCHMARK(BM_PlainTelephonyChunks);

}  // namespace
