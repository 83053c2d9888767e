/*
 * Turns 33-byte GSM frames into 160 samples and back through libgsm, and moves the sound through
 * the attached wave channels. Received data is first classified by its leading four bytes: a
 * marker yields filler sound without reaching the decoder, the rest is decoded frame by frame.
 * Recording runs the other way, from channel to samples to one encoded frame. The libgsm state
 * carries history from frame to frame, so frames must be handed over in stream order.
 */
#include "gsm_codec.h"

#include <gsm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Assembles the value byte by byte, so data needs no alignment and the host's byte order does not
// matter.
DWORD CodecLe32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Mean of absolute values, 0 for no samples: 100, -300 and 200 give 600 / 3 = 200.
int CodecMeanLevel(const SHORT* s, DWORD n) {
    if (n == 0) {
        return 0;
    }
    // 64 bits, because a large n of loud samples would overflow a 32-bit sum.
    int64_t sum = 0;
    for (DWORD i = 0; i < n; ++i) {
        sum += s[i] == -32768 ? 0 : std::abs(static_cast<int>(s[i]));
    }
    return static_cast<int>(sum / n);
}

// gsm_decode leaves the samples as they were for a frame it refuses; they start at zero.
void CodecDecodeOne(gsm_state* g, const BYTE* frame, SHORT* out) {
    // gsm_decode takes a non-const frame pointer, hence the copy.
    gsm_byte in[CMBGSM610Codec::kFrameBytes];
    std::memcpy(in, frame, sizeof in);
    gsm_signal pcm[CMBGSM610Codec::kSamples] = {};
    gsm_decode(g, in, pcm);
    std::memcpy(out, pcm, sizeof pcm);
}

}  // namespace

// Null is refused and the present channel stays; DetachPlayChannel is the way to clear it.
int CAudioCodec::SetPlayChannel(CWavePlayChannel* channel) {
    if (!channel) {
        return 1;
    }
    m_play = channel;
    return 0;
}

int CAudioCodec::SetRecordChannel(CWaveRecordChannel* channel) {
    if (!channel) {
        return 1;
    }
    m_record = channel;
    return 0;
}

CMBGSM610Codec::CMBGSM610Codec() : m_gsm(gsm_create()) {}

CMBGSM610Codec::~CMBGSM610Codec() { gsm_destroy(m_gsm); }

// Null or fewer than four bytes counts as noise, so callers that need real data must check the
// length themselves.
int CMBGSM610Codec::FrameKind(const BYTE* data, DWORD length) {
    if (!data || length < 4) {
        return kFrameNoise;
    }
    DWORD v = CodecLe32(data);
    if (v == kSilenceMarker) {
        return kFrameSilence;
    }
    return v == kNoiseMarker ? kFrameNoise : kFrameOrdinary;
}

int CMBGSM610Codec::CheckSilence(const SHORT* samples, DWORD count, int* mean) {
    if (!samples) {
        return kFrameNoise;
    }
    int level = CodecMeanLevel(samples, count);
    if (mean) {
        *mean = level;
    }
    // No frame is judged silent, so encoded output never carries the silence marker.
    return kFrameOrdinary;
}

// Takes exactly 160 samples. The CheckSilence call also stores the level that InputLevel reports.
int CMBGSM610Codec::EncodeFrame(const SHORT* samples, DWORD* outLength, BYTE* out) {
    if (!samples || !outLength || !out) {
        return 1;
    }
    if (CheckSilence(samples, kSamples, &m_inputLevel) == kFrameSilence) {
        DWORD m = kSilenceMarker;
        std::memcpy(out, &m, 4);
        *outLength = 4;
        return 0;
    }
    gsm_signal pcm[kSamples];
    std::memcpy(pcm, samples, sizeof pcm);
    gsm_byte frame[kFrameBytes];
    gsm_encode(m_gsm, pcm, frame);
    std::memcpy(out, frame, kFrameBytes);
    *outLength = kFrameBytes;
    return 0;
}

// Decodes only the first frame yet returns the whole length: 66 bytes give 160 samples and a
// return of 66.
int CMBGSM610Codec::DecodeFrame(const BYTE* data, DWORD length, SHORT* out) {
    if (!data || !out) {
        return kWaveNoData;
    }
    int kind = FrameKind(data, length);
    // Cleared before the length check, so a frame that is too short leaves silence in out, not old
    // samples.
    std::memset(out, 0, kPcmBytes);
    // The length test is needed because FrameKind also calls shorter data noise; without it, 3
    // bytes would pass for a marker.
    if (length >= 4 && kind != kFrameOrdinary) {
        return static_cast<int>(length);  // a marker: zeros
    }
    if (length < kFrameBytes) {
        return kWaveBadLength;
    }
    CodecDecodeOne(m_gsm, data, out);
    return static_cast<int>(length);
}

// The caller guarantees count * 33 readable bytes and room for count * 160 samples; markers are
// not looked for here.
int CMBGSM610Codec::DecodeFrames(const BYTE* data, DWORD count, SHORT* out) {
    if (!data || !out) {
        return kWaveNoData;
    }
    for (DWORD i = 0; i < count; ++i) {
        CodecDecodeOne(m_gsm, data + i * kFrameBytes, out + i * kSamples);
    }
    return 0;
}

// Tries without waiting first; the result can still be null, which callers check.
CWaveBuffer* CMBGSM610Codec::TakePlayBuffer() {
    CWaveBuffer* b = m_play->TryGetFreeBuffer();
    return b ? b : m_play->WaitFreeBuffer();
}

// Packs as many frames into each play buffer as fit. If a later buffer fails, those already
// written stay with the channel, so an error does not mean that nothing was played.
int CMBGSM610Codec::DecodeAndPlay(const BYTE* data, DWORD length, DWORD_PTR user) {
    if (!m_play || !data) {
        return kWaveNoData;
    }
    int kind = FrameKind(data, length);
    // Rejects partial frames before any buffer is taken: 66 bytes are two frames, 40 are refused.
    if (kind == kFrameOrdinary && length % kFrameBytes != 0) {
        return kWaveBadLength;
    }
    // A marker stands for one frame whatever the length given with it.
    DWORD left = kind == kFrameOrdinary ? length / kFrameBytes : 1;
    DWORD counter = 0;
    const BYTE* next = data;
    while (left > 0) {
        CWaveBuffer* b = TakePlayBuffer();
        if (!b) {
            return kWaveNoBuffer;
        }
        DWORD c = std::min<DWORD>(kWaveBufferBytes / kPcmBytes, left);
        if (kind == kFrameSilence) {
            std::memset(b->data, 0, kPcmBytes);
        } else if (kind == kFrameNoise) {
            // Repeats the last sample's high byte in both halves of each sample, holding roughly
            // the same level: 0x1234 becomes 0x1212.
            BYTE high = static_cast<BYTE>(static_cast<uint16_t>(m_play->LastSample()) >> 8);
            std::memset(b->data, high, kPcmBytes);
        } else {
            for (DWORD i = 0; i < c; ++i) {
                SHORT pcm[kSamples];
                CodecDecodeOne(m_gsm, next, pcm);
                next += kFrameBytes;
                std::memcpy(b->data + i * kPcmBytes, pcm, kPcmBytes);
                // Overwritten per frame, so OutputLevel reports the last one decoded here.
                m_outputLevel = CodecMeanLevel(pcm, kSamples);
            }
        }
        int r = m_play->Write(b, kPcmBytes * c, user);
        if (r != kWaveOk) {
            return r;
        }
        left -= c;
        counter += c + 1;
    }
    return static_cast<int>(counter * kSamples);
}

int CMBGSM610Codec::PlayPcm(const SHORT* samples, DWORD bytes) {
    if (!m_play || !samples) {
        OutputDebugStringA("[CMBGSM610Codec] - Fail to Play the Wave Buffer\n");
        return 1;
    }
    CWaveBuffer* b = m_play->TryGetFreeBuffer();
    if (!b) {
        OutputDebugStringA("[CMBGSM610Codec] - waiting for a free play buffer\n");
        b = m_play->WaitFreeBuffer();
    }
    if (!b) {
        return kWaveNoBuffer;
    }
    // Caps the copy at one buffer; bytes beyond that are not played.
    DWORD n = std::min(bytes, kWaveBufferBytes);
    std::memcpy(b->data, samples, n);
    if (m_play->Write(b, n) != kWaveOk) {
        OutputDebugStringA("[CMBMixer] - Failed to Play Wave Buffer\n");
        return 1;
    }
    return 0;
}

// Returns 1 when the channel has no recorded block; *outLength is already 33 then, so check the
// result before using it.
int CMBGSM610Codec::RecordAndEncode(BYTE* out, DWORD* outLength, BYTE* raw) {
    if (!m_record || !out || !outLength) {
        return kWaveNoData;
    }
    *outLength = kFrameBytes;
    const BYTE* pcm = m_record->GetRecorded(kPcmBytes);
    if (!pcm) {
        return 1;
    }
    SHORT samples[kSamples];
    std::memcpy(samples, pcm, kPcmBytes);
    DWORD written = 0;
    EncodeFrame(samples, &written, out);
    *outLength = written;
    if (raw) {
        std::memcpy(raw, samples, kPcmBytes);
    }
    // Released only after the samples were copied out of the channel's memory; raw is filled from
    // that copy.
    m_record->ReleaseRecorded();
    return 0;
}
