// The sample voice's 100 frames through the codec wrapper onto the null card, beside the
// same frames through libgsm alone: what the wrapper and the device queue add.
#include <benchmark/benchmark.h>

#include <gsm.h>

#include "gsm_codec.h"
#include "../voicemod/tools/sample_voice_image.h"

namespace {

std::vector<BYTE> GsmBenchFrames() {
    std::vector<uint8_t> image = MakeSampleVoiceImage();
    return std::vector<BYTE>(image.begin() + 20, image.end());
}

void BM_DecodeAndPlay100(benchmark::State& state) {
    std::vector<BYTE> frames = GsmBenchFrames();
    CWavePlayChannel play;
    play.SetBufferLength(320);
    if (play.Open(0) != MMSYSERR_NOERROR) {
        state.SkipWithError("no play device");
        return;
    }
    CMBGSM610Codec codec;
    codec.SetPlayChannel(&play);
    for (auto _ : state) {
        for (size_t i = 0; i < 100; ++i) {
            if (i % 30 == 0) {
                play.Reset();  // the card plays in real time: free the slots rather than wait
            }
            benchmark::DoNotOptimize(codec.DecodeAndPlay(frames.data() + 33 * i, 33, 0));
        }
    }
    play.Close();
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_DecodeAndPlay100);

void BM_GsmDecode100(benchmark::State& state) {
    std::vector<BYTE> frames = GsmBenchFrames();
    gsm g = gsm_create();
    gsm_signal pcm[160];
    for (auto _ : state) {
        for (size_t i = 0; i < 100; ++i) {
            gsm_decode(g, frames.data() + 33 * i, pcm);
            benchmark::DoNotOptimize(pcm);
        }
    }
    gsm_destroy(g);
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_GsmDecode100);

}  // namespace

BENCHMARK_MAIN();
