// The sharing view's send pump with 10,000 queued messages: drained in one run by an engine
// that takes everything, and refused at the head by an engine whose send window is full
// (a run must then cost next to nothing, however long the queues).
#include <benchmark/benchmark.h>

#include <vector>

#include <arm_quiet_controller.h>

#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "archive.h"

namespace {

constexpr int kMessages = 10000;

class BenchController : public ArmQuietController {
public:
    int AttachSession(IArmAttachSink*, const char*, uint16_t, uint32_t*) override { return 0; }
    int SendData(uint32_t, uint32_t, uint32_t, const void*, uint32_t length, uint32_t) override {
        bytes += length;
        return refuse ? 1 : 0;
    }

    bool refuse = false;
    size_t bytes = 0;
};

std::vector<BYTE> PageMessage() {
    CPDPagePdu message;
    message.m_action = 8;
    message.m_page = 3;
    message.m_documentId = 0x20001;
    CPDMemArchive ar;
    message.Write(ar, nullptr, kPDPduWriteLatest);
    return std::vector<BYTE>(ar.GetData(), ar.GetData() + ar.GetLength());
}

// A view in a session with kMessages queued over the four priorities, nothing sent yet.
void Fill(CDvRemoteView& view, const std::vector<BYTE>& bytes) {
    view.SetSessionState(0);
    for (int i = 0; i < kMessages; ++i) {
        view.QueueOutgoing(bytes.data(), static_cast<int>(bytes.size()), static_cast<WORD>(i % 4), 0, false);
    }
    view.SetSessionState(1);
}

void BM_SendPumpDrains(benchmark::State& state) {
    BenchController controller;
    CDvRemoteView view(nullptr);
    view.SetPlayback(true);
    view.SetNodeController(&controller);
    view.SetPlayback(false);
    view.GetEnrollParams().defaultDestination = 1;
    std::vector<BYTE> bytes = PageMessage();
    for (auto _ : state) {
        state.PauseTiming();
        Fill(view, bytes);
        state.ResumeTiming();
        view.PumpOutgoing();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    view.SetPlayback(true);
    view.SetNodeController(nullptr);
}
BENCHMARK(BM_SendPumpDrains)->Unit(benchmark::kMillisecond);

void BM_SendPumpRefused(benchmark::State& state) {
    BenchController controller;
    controller.refuse = true;
    CDvRemoteView view(nullptr);
    view.SetPlayback(true);
    view.SetNodeController(&controller);
    view.SetPlayback(false);
    view.GetEnrollParams().defaultDestination = 1;
    std::vector<BYTE> bytes = PageMessage();
    Fill(view, bytes);
    for (auto _ : state) {
        view.PumpOutgoing();
    }
    state.counters["queued"] = view.GetQueuedCount(0) + view.GetQueuedCount(1) + view.GetQueuedCount(2) +
                               view.GetQueuedCount(3);
    view.SetPlayback(true);
    view.SetNodeController(nullptr);
}
BENCHMARK(BM_SendPumpRefused)->Unit(benchmark::kMicrosecond);

// The baseline: the same messages handed to the engine one by one with no queue between,
// so that the drain's cost beyond the engine's own reads against it.
void BM_SendPumpBaselineDirect(benchmark::State& state) {
    BenchController controller;
    std::vector<BYTE> bytes = PageMessage();
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            std::vector<BYTE> copy(bytes);
            controller.SendData(0, 1, static_cast<uint32_t>(i % 4), copy.data(), static_cast<uint32_t>(copy.size()), 0);
            benchmark::DoNotOptimize(copy.data());
        }
    }
    benchmark::DoNotOptimize(controller.bytes);
}
BENCHMARK(BM_SendPumpBaselineDirect)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
