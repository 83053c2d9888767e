// Frames from the network or a file: classifying, decoding and playing them on the null card.
#include "gsm_codec.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // At most what fits in the free slots, so playback never waits for the card.
    if (size > 32 * 8 * 33) {
        return 0;
    }
    static CMBGSM610Codec codec;
    static CWavePlayChannel play;
    static bool opened = false;
    if (!opened) {
        setenv("PD_AUDIO_DEVICE", "null", 1);
        play.SetBufferLength(320);
        if (play.Open(0) != MMSYSERR_NOERROR || codec.SetPlayChannel(&play) != 0) {
            std::abort();
        }
        opened = true;
    }
    DWORD n = static_cast<DWORD>(size);
    int kind = codec.FrameKind(data, n);
    if (kind != kFrameOrdinary && kind != kFrameSilence && kind != kFrameNoise) {
        std::abort();
    }
    SHORT pcm[160];
    int d = codec.DecodeFrame(data, n, pcm);
    if (d != static_cast<int>(n) && d != kWaveBadLength && d != kWaveNoData) {
        std::abort();
    }
    int r = codec.DecodeAndPlay(data, n, 0);
    if (r != kWaveBadLength && r != kWaveNoData && (r <= 0 || r % 160 != 0)) {
        std::abort();
    }
    play.Reset();  // every slot free again for the next input
    return 0;
}
