// The sample voice: two seconds of a voiced, gliding tone made with integers only, so every
// compiler makes the same samples, encoded to GSM frames in the RIFF form the client reads.
#pragma once

#include <gsm.h>

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> MakeSampleVoiceImage() {
    constexpr int kFrames = 100;
    constexpr int kSamples = 160;
    gsm g = gsm_create();
    std::vector<uint8_t> frames;
    uint32_t phase = 0;
    for (int f = 0; f < kFrames; ++f) {
        gsm_signal pcm[kSamples];
        for (int i = 0; i < kSamples; ++i) {
            int n = f * kSamples + i;
            phase += 1200 + static_cast<uint32_t>(n % 4000) / 8;  // pitch glides up each half second
            int saw = static_cast<int>(phase & 0xFFFF) - 0x8000;
            int tri = (n % 46 < 23 ? n % 46 : 46 - n % 46) * 700 - 8050;
            int envelope = n % 4000 < 3200 ? 3 : 1;  // syllables with quiet gaps
            pcm[i] = static_cast<gsm_signal>((saw / 8 + tri) * envelope / 3);
        }
        gsm_byte out[33];
        gsm_encode(g, pcm, out);
        frames.insert(frames.end(), out, out + 33);
    }
    gsm_destroy(g);
    auto le32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int i = 0; i < 4; ++i) {
            v.push_back(static_cast<uint8_t>(x >> (8 * i)));
        }
    };
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    le32(file, static_cast<uint32_t>(4 + 8 + frames.size()));
    file.insert(file.end(), {'O', 'R', 'V', 'N', 'd', 'a', 't', 'a'});
    le32(file, static_cast<uint32_t>(frames.size()));
    file.insert(file.end(), frames.begin(), frames.end());
    return file;
}
