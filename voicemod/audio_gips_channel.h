// CAudioGIPSChannel: the audio client's one adapter to the voice engine, and the
// engine's external transport for the packets it sends.
#pragma once

#include <windows.h>

#include "gipsve/gips_voice_engine.h"

constexpr DWORD kReceiveChannels = 4;
// Held until InitCodec has run; the G723 level rules in SendRtpPacket do not apply while it is
// set.
constexpr WORD kCodecKindNone = 0xFFFF;
constexpr WORD kCodecKindG723 = 1;

// What the adapter hands to its owner, the client control.
class IAudioChannelOwner {
public:
    // The packet pointer is the one the engine supplied, passed on without a copy.
    virtual void OnSendVoice(const BYTE* packet, DWORD length, WORD codecKind, LONG level) = 0;
    virtual void OnMicrophoneLevel(LONG level) = 0;
    virtual void OnSpeakerLevel(LONG level) = 0;

protected:
    // Protected and non-virtual, so an owner cannot be deleted through this interface; the adapter
    // only borrows it.
    ~IAudioChannelOwner() = default;
};

// Copying is disabled because the engine holds a pointer to this object as its transport, and the
// destructor releases the channels and the module.
class CAudioGIPSChannel : public IVoiceEngineTransport {
public:
    // The engine from the kit's module, or the given one (not owned).
    explicit CAudioGIPSChannel(GIPSVoiceEngine* engine = nullptr);
    ~CAudioGIPSChannel() override;
    CAudioGIPSChannel(const CAudioGIPSChannel&) = delete;
    CAudioGIPSChannel& operator=(const CAudioGIPSChannel&) = delete;

    int SendRtpPacket(int channel, const void* data, int length) override;
    int SendRtcpPacket(int channel, const void* data, int length) override;

    // The pointer is kept as is, so the owner must outlive its use here or be replaced, with null
    // if need be, before it goes away.
    void SetOwner(IAudioChannelOwner* owner) { m_owner = owner; }
    IAudioChannelOwner* GetOwner() const { return m_owner; }

    int Open();
    int CloseMediaDevice();
    int StartRecord();
    int StopRecord();
    int StartPlayOut();
    int StopPlayOut();
    // FALSE on a new adapter, so packets can be played after Open without a call to StartPlayOut.
    BOOL IsPlayOutStopped() const { return m_playoutStopped; }
    int StartPlayBack(const BYTE* packet, int length, DWORD index);
    int StopPlayBack(DWORD index);
    int EchoCancellation(BOOL enabled);
    int SetAGCEnable(BOOL enabled);
    int SetSoundDevices(int waveIn, int waveOut);
    int GetOutputLevel();

    BOOL HasEngine() const { return m_engine != nullptr; }
    WORD GetCodecKind() const { return m_codecKind; }
    BOOL IsOpen() const { return m_open; }
    BOOL IsSending() const { return !m_notSending; }
    int GetSendChannel() const { return m_sendChannel; }
    int GetReceiveChannel(DWORD index) const { return index < kReceiveChannels ? m_receiveChannels[index] : -1; }
    BOOL IsPlaying(DWORD index) const { return index < kReceiveChannels && m_playing[index]; }
    // The slot must be below 4; unlike the index in GetReceiveChannel, it is used without a range
    // check.
    const GIPS_CodecInst& GetCodec(DWORD slot) const { return m_codecs[slot]; }
    DWORD GetUnplayableCount() const { return m_unplayable; }

private:
    int InitEngine();
    int OpenMediaDevice();
    int InitCodec();
    int SetSendTransport();
    void CloseDevice();

    IAudioChannelOwner* m_owner = nullptr;
    BOOL m_playoutStopped = FALSE;
    // Inverted sense: TRUE means idle, which is why IsSending negates it.
    BOOL m_notSending = TRUE;
    BOOL m_open = FALSE;
    WORD m_codecKind = kCodecKindNone;
    int m_codecCount = 0;
    // Equal either to m_extraChannel or to receive channel 0, and -1 while closed.
    int m_sendChannel = -1;
    int m_receiveChannels[kReceiveChannels] = {-1, -1, -1, -1};
    // Tells whether playout has been started for the receive channel at the same index.
    BOOL m_playing[kReceiveChannels] = {};
    int m_extraChannel = -1;
    BOOL m_extraPlayout = FALSE;
    GIPSVoiceEngine* m_engine = nullptr;
    GIPS_CodecInst m_codecs[4];
    BOOL m_engineInitialised = FALSE;
    // Position in the reporting cycle, not a total: it returns to 0 after each microphone report.
    DWORD m_sentPackets = 0;
    DWORD m_receivedPackets = 0;
    LONG m_inputLevel = 0;
    DWORD m_unplayable = 0;
    // Set only when the adapter loaded the engine itself, so null means there is no module to
    // free.
    HMODULE m_engineModule = nullptr;
};

// The process's one adapter.
void CreateAudioEngineAdapter();
CAudioGIPSChannel* GetAudioGIPSChannel(IAudioChannelOwner* owner);
void DeleteAudioEngineAdapter();
// Replaces the process's adapter by one over the given engine (tests); null removes it.
void SetAudioEngineAdapterForTest(GIPSVoiceEngine* engine);
