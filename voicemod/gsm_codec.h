// GSM full-rate frames to and from the wave channels, with silence and noise markers.
#pragma once

#include "voice_markers.h"
#include "wave_channel.h"

// Declared here so that users of this header do not need gsm.h.
struct gsm_state;

// Answers of FrameKind and CheckSilence, on which the encoding and decoding paths branch.
enum : int { kFrameOrdinary = 0, kFrameSilence = 8192, kFrameNoise = 8193 };

// Common interface of the codecs, tied to one play and one record channel. Both are borrowed: the
// codec does not delete them, so detach a channel before destroying it if the codec will still be
// used.
class CAudioCodec {
public:
    virtual ~CAudioCodec() = default;
    virtual int Unsupported1() { return kWaveNotSupported; }
    virtual int Unsupported2() { return kWaveNotSupported; }
    virtual int RecordAndEncode(BYTE* out, DWORD* outLength, BYTE* raw) = 0;
    virtual int DecodeAndPlay(const BYTE* data, DWORD length, DWORD_PTR user) = 0;
    virtual int DecodeFrame(const BYTE* data, DWORD length, SHORT* out) = 0;
    virtual int EncodeFrame(const SHORT* samples, DWORD* outLength, BYTE* out) = 0;
    virtual int PacketBytes() = 0;
    virtual int FrameBytes() = 0;
    virtual int FrameMicroseconds() = 0;
    virtual int OutputLevel() = 0;
    virtual int InputLevel() = 0;
    virtual int SetPlayChannel(CWavePlayChannel* channel);
    virtual int SetRecordChannel(CWaveRecordChannel* channel);
    virtual int PlayPcm(const SHORT* samples, DWORD bytes) = 0;
    virtual int CheckSilence(const SHORT* samples, DWORD count, int* mean) = 0;
    virtual int FrameKind(const BYTE* data, DWORD length) = 0;
    // Afterwards DecodeAndPlay returns kWaveNoData and PlayPcm returns 1 until a channel is set
    // again.
    virtual void DetachPlayChannel() { m_play = nullptr; }
    virtual void DetachRecordChannel() { m_record = nullptr; }
    virtual void DetachChannels() {
        DetachPlayChannel();
        DetachRecordChannel();
    }
    virtual void SetSilenceDetection(bool on) { m_silenceDetection = on ? 1 : 0; }
    virtual int DecodeFrames(const BYTE* data, DWORD count, SHORT* out) = 0;

protected:
    CWavePlayChannel* m_play = nullptr;
    CWaveRecordChannel* m_record = nullptr;
    int m_silenceDetection = 0;
};

class CMBGSM610Codec : public CAudioCodec {
public:
    static constexpr DWORD kSamples = 160;
    static constexpr DWORD kFrameBytes = 33;
    // Two bytes per sample: 160 * 2 = 320.
    static constexpr DWORD kPcmBytes = kSamples * 2;

    CMBGSM610Codec();
    ~CMBGSM610Codec() override;
    // The destructor destroys m_gsm, so a copy would destroy the same state twice.
    CMBGSM610Codec(const CMBGSM610Codec&) = delete;
    CMBGSM610Codec& operator=(const CMBGSM610Codec&) = delete;

    int RecordAndEncode(BYTE* out, DWORD* outLength, BYTE* raw) override;
    int DecodeAndPlay(const BYTE* data, DWORD length, DWORD_PTR user) override;
    // Returns the length taken, or 32897 for fewer than 33 bytes that are not a marker.
    int DecodeFrame(const BYTE* data, DWORD length, SHORT* out) override;
    int EncodeFrame(const SHORT* samples, DWORD* outLength, BYTE* out) override;
    // Size of an encoded frame, whereas FrameBytes gives the size of its decoded samples.
    int PacketBytes() override { return kFrameBytes; }
    int FrameBytes() override { return kPcmBytes; }
    // Eight samples per millisecond: 160 * 1000 / 8 = 20000.
    int FrameMicroseconds() override { return kSamples * 1000 / 8; }
    int OutputLevel() override { return m_outputLevel; }
    int InputLevel() override { return m_inputLevel; }
    int PlayPcm(const SHORT* samples, DWORD bytes) override;
    int CheckSilence(const SHORT* samples, DWORD count, int* mean) override;
    int FrameKind(const BYTE* data, DWORD length) override;
    int DecodeFrames(const BYTE* data, DWORD count, SHORT* out) override;

private:
    CWaveBuffer* TakePlayBuffer();

    // Mean absolute sample of the last frame DecodeAndPlay decoded; markers and DecodeFrame leave
    // it unchanged.
    int m_outputLevel = 0;
    int m_inputLevel = 0;
    // Created in the constructor and owned by this object; encoding and decoding both advance it.
    gsm_state* m_gsm = nullptr;
};
