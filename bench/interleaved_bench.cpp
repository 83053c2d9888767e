// Reassembly of 10,000 interleaved RTP frames as TCP hands them over (segments of 1,448 bytes,
// so frames are cut at every offset), beside two plain loops over the whole stream: one that
// finds each frame with memchr and reads its length, one that copies the packets at a fixed
// stride when every frame is known to be whole and in place.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "interleaved_frames.h"

namespace {

constexpr size_t kFrames = 10000;
constexpr size_t kSegment = 1448;

const std::string& Stream() {
    static const std::string stream = [] {
        std::string out;
        out.reserve(kFrames * 64);
        for (size_t i = 0; i < kFrames; ++i) {
            out += std::string("$\0\0\x3c", 4);
            std::string packet(60, static_cast<char>(i));
            packet[0] = '\x80';
            out += packet;
        }
        return out;
    }();
    return stream;
}

struct Counter : IInterleavedFrameSink {
    void OnMediaPacket(const char* data, DWORD length) override {
        std::memcpy(last, data, length);
        ++packets;
    }
    void OnCommandFrame(const char*, DWORD) override {}
    char last[60];
    size_t packets = 0;
};

void BM_ReassembleInterleavedFrames(benchmark::State& state) {
    const std::string& stream = Stream();
    for (auto _ : state) {
        CInterleavedFrames frames;
        Counter sink;
        for (size_t at = 0; at < stream.size(); at += kSegment)
            frames.Feed(stream.data() + at, std::min(kSegment, stream.size() - at), sink);
        if (sink.packets != kFrames)
            state.SkipWithError("lost frames");
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// Baseline: every frame whole at a fixed stride; only the copy out remains.
void BM_PlainFrameCopy(benchmark::State& state) {
    const std::string& stream = Stream();
    for (auto _ : state) {
        Counter sink;
        for (size_t at = 0; at + 64 <= stream.size(); at += 64)
            sink.OnMediaPacket(stream.data() + at + 4, 60);
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

// Baseline: the whole stream at once; memchr finds each "$", its length is read and the
// packet copied out (no cuts to carry, no checks of the channel or the RTP byte).
void BM_MemchrFrameScan(benchmark::State& state) {
    const std::string& stream = Stream();
    for (auto _ : state) {
        Counter sink;
        const char* at = stream.data();
        const char* end = at + stream.size();
        while (end - at >= 4) {
            const char* mark = static_cast<const char*>(std::memchr(at, '$', static_cast<size_t>(end - at)));
            if (!mark || end - mark < 4)
                break;
            const size_t length = (static_cast<unsigned char>(mark[2]) << 8) | static_cast<unsigned char>(mark[3]);
            if (static_cast<size_t>(end - mark - 4) < length)
                break;
            sink.OnMediaPacket(mark + 4, static_cast<DWORD>(length));
            at = mark + 4 + length;
        }
        if (sink.packets != kFrames)
            state.SkipWithError("lost frames");
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kFrames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

}  // namespace

BENCHMARK(BM_ReassembleInterleavedFrames);
BENCHMARK(BM_MemchrFrameScan);
BENCHMARK(BM_PlainFrameCopy);
