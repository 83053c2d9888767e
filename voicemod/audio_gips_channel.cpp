/*
 * Drives a voice engine through a set of channels and carries packets both ways between it and an
 * owner object. Open initialises the engine, creates the channels, registers the adapter as send
 * transport and picks the send codec; StartRecord then makes the engine hand outgoing packets to
 * SendRtpPacket, which passes them to the owner with a level. Incoming packets enter through
 * StartPlayBack, which feeds the receive channel chosen by index. The module keeps one adapter
 * behind a global pointer, created on first request and deleted explicitly.
 */
#include "audio_gips_channel.h"

#include <cstring>
#include <utility>

#include "module_services.h"

namespace {

constexpr const char* kCodecNames[4] = {"ISAC", "G723", "G729", "iLBC"};
// Must stay the position of "G723" in kCodecNames, because InitCodec files each codec under the
// index of its matching name and then sends with this slot.
constexpr DWORD kG723Slot = 1;
constexpr int kShortFrame = 16;
constexpr int kFullFrame = 36;
constexpr DWORD kMicLevelEvery = 12;
constexpr DWORD kSpeakerLevelEvery = 18;
constexpr DWORD kUnplayableTraceEvery = 300;

// A plain pointer, so that no destructor of its own runs at exit before the module's
// detach deletes it (the engine it closes is still there then).
CAudioGIPSChannel* g_adapter = nullptr;

// Hands the module back even when the entry point is missing, so the destructor can still free it.
// The cast goes through void (*)() because compilers accept that as a generic function pointer
// type, where a direct cast can draw a mismatch warning.
GIPSVoiceEngine* LoadEngine(HMODULE& module) {
    char path[kMaxModulePath];
    GetModuleFilePath("GIPSVoiceEngine", ".dll", path, sizeof path);
    module = LoadLibraryA(path);
    if (!module)
        return nullptr;
    auto entry = reinterpret_cast<GetGipsVoiceEngineFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, kGipsEngineEntry)));
    return entry ? entry() : nullptr;
}

}  // namespace

// An adapter without an engine is still a valid object: the codec count stays 0 and the methods
// check m_engine before using it.
CAudioGIPSChannel::CAudioGIPSChannel(GIPSVoiceEngine* engine) : m_engine(engine) {
    if (!m_engine)
        m_engine = LoadEngine(m_engineModule);
    if (m_engine)
        m_codecCount = m_engine->GIPSVE_GetNofCodecs();
}

// The order matters: channels are closed while the engine still runs, the engine is then
// terminated, and the module is freed last because the engine's code lives in it. An engine passed
// to the constructor is terminated too, but m_engineModule is null then, so nothing is unloaded.
CAudioGIPSChannel::~CAudioGIPSChannel() {
    CloseMediaDevice();
    if (m_engine && m_engine->GIPSVE_Terminate() == kGipsFailure)
        FormatTraceMessage(kTraceError, "ERROR:CAudioGIPSChannel::Close, GIPS applicataion terminate unsuccessfully.");
    if (m_engineModule)
        FreeLibrary(m_engineModule);
}

// Runs GIPSVE_Init once in the adapter's life. Closing the device does not reset the flag, so a
// later Open reuses the initialised engine.
int CAudioGIPSChannel::InitEngine() {
    if (m_engineInitialised || !m_engine)
        return m_engineInitialised;
    FormatTraceMessage(kTraceInfo, "before GIPSVE_Init()");
    const int result = m_engine->GIPSVE_Init(0, 0, 0, 0, 0, 1);
    FormatTraceMessage(kTraceInfo, "end GIPSVE_Init()");
    if (result == kGipsFailure)
        FormatTraceMessage(kTraceError, "CAudioGIPSChannel::CAudioGIPSChannel(), GIPS initialize unsuccessfully.");
    m_engineInitialised = TRUE;
    return 1;
}

int CAudioGIPSChannel::Open() {
    if (m_open)
        return 1;
    if (!OpenMediaDevice() || !InitCodec())
        return 0;
    m_open = TRUE;
    return 1;
}

int CAudioGIPSChannel::OpenMediaDevice() {
    if (!m_engine)
        return 0;
    InitEngine();
    if (m_engine->GIPSVE_SetAGCStatus(1) == kGipsFailure)
        FormatTraceMessage(kTraceWarning, "GIPS set AGC status error");
    if (m_engine->GIPSVE_SetECStatus(0) == kGipsFailure)
        FormatTraceMessage(kTraceWarning, "GIPS set EC status error");
    // Only the first channel is required. If a later one fails, opening goes on and its entry
    // keeps the failure value.
    for (DWORD i = 0; i < kReceiveChannels; ++i) {
        m_receiveChannels[i] = m_engine->GIPSVE_CreateChannel();
        if (m_receiveChannels[i] == kGipsFailure) {
            FormatTraceMessage(kTraceError, "GIPS create channel %u error", i);
            if (i == 0)
                return 0;
        }
    }
    // Sending falls back to receive channel 0 and moves to a channel of its own when the engine
    // can create one more.
    m_sendChannel = m_receiveChannels[0];
    const int extra = m_engine->GIPSVE_CreateChannel();
    if (extra != kGipsFailure) {
        m_extraChannel = extra;
        m_sendChannel = extra;
        FormatTraceMessage(kTraceInfo, "GIPS create channel: %d for just playback none", extra);
    }
    // Has to follow the choice of m_sendChannel, since the transport is registered for that
    // channel alone.
    SetSendTransport();
    if (m_engine->GIPSVE_SetVADStatus(m_sendChannel, 1, 0, 0) == kGipsFailure)
        FormatTraceMessage(kTraceWarning, "GIPS set VAD status error");
    return 1;
}

int CAudioGIPSChannel::SetSendTransport() {
    if (m_sendChannel < 0 || !m_engine)
        return 0;
    return m_engine->GIPSVE_SetSendTransport(m_sendChannel, this) == kGipsFailure ? 0 : 1;
}

int CAudioGIPSChannel::InitCodec() {
    if (!m_engine || m_receiveChannels[0] < 0) {
        FormatTraceMessage(kTraceError, "CAudioGIPSChannel::InitCodec(), the GIPS channel haven't been open");
        return 0;
    }
    for (int i = 0; i < m_codecCount; ++i) {
        GIPS_CodecInst codec;
        if (m_engine->GIPSVE_GetCodec(i, &codec) == kGipsFailure)
            continue;
        // Forces a terminator so that strcmp cannot run past the name buffer, whatever the engine
        // wrote there.
        codec.plname[sizeof codec.plname - 1] = 0;
        for (DWORD slot = 0; slot < 4; ++slot) {
            if (std::strcmp(codec.plname, kCodecNames[slot]) == 0)
                m_codecs[slot] = codec;
        }
    }
    m_codecKind = kCodecKindG723;
    if (m_sendChannel < 0)
        return 0;
    if (m_engine->GIPSVE_SetSendCodec(m_sendChannel, &m_codecs[kG723Slot]) == kGipsFailure)
        FormatTraceMessage(kTraceWarning, "GIPS setSendcodec ISAC error");
    return 1;
}

// StopRecord must come before CloseDevice, which resets m_sendChannel to -1 and would leave
// StopRecord no channel to stop. StopPlayOut leaves m_playoutStopped set, so after a reopen
// StartPlayOut is needed before StartPlayBack accepts packets again.
int CAudioGIPSChannel::CloseMediaDevice() {
    if (!m_open)
        return 1;
    StopPlayOut();
    StopRecord();
    CloseDevice();
    m_open = FALSE;
    return 1;
}

void CAudioGIPSChannel::CloseDevice() {
    if (!m_engine)
        return;
    for (DWORD i = 0; i < kReceiveChannels; ++i) {
        const int channel = m_receiveChannels[i];
        if (channel >= 0) {
            if (m_engine->GIPSVE_StopSend(channel) == kGipsFailure)
                FormatTraceMessage(kTraceWarning, "GIPS stop send %d error", channel);
            m_playing[i] = FALSE;
            if (m_engine->GIPSVE_StopPlayout(channel) == kGipsFailure)
                FormatTraceMessage(kTraceWarning, "GIPS stop playout %d error", channel);
            if (m_engine->GIPSVE_DeleteChannel(channel) == kGipsFailure)
                FormatTraceMessage(kTraceWarning, "GIPS delete channel %d error", channel);
        }
        m_receiveChannels[i] = -1;
        if (i == 0)
            m_sendChannel = -1;
    }
    // The extra channel is not in m_receiveChannels, so the loop above misses it. Clearing
    // m_extraPlayout lets the next StartRecord start playout on the new channel.
    if (m_extraChannel >= 0) {
        m_engine->GIPSVE_StopPlayout(m_extraChannel);
        m_engine->GIPSVE_StopSend(m_extraChannel);
        if (m_engine->GIPSVE_DeleteChannel(m_extraChannel) == kGipsFailure)
            FormatTraceMessage(kTraceWarning, "GIPS delete channel %d error", m_extraChannel);
        m_extraChannel = -1;
        m_extraPlayout = FALSE;
    }
    m_sendChannel = -1;
}

int CAudioGIPSChannel::StartRecord() {
    if (!m_notSending)
        return 1;
    // Playout on the send channel is started once and remembered, so stopping and restarting the
    // recording does not start it again. Failure here does not prevent sending.
    if (!m_extraPlayout && m_sendChannel >= 0 && m_engine &&
        m_engine->GIPSVE_StartPlayout(m_sendChannel) != kGipsFailure)
        m_extraPlayout = TRUE;
    if (m_sendChannel < 0 || !m_engine)
        return 0;
    if (m_engine->GIPSVE_StartSend(m_sendChannel) != 0)
        return 0;
    m_notSending = FALSE;
    return 1;
}

int CAudioGIPSChannel::StopRecord() {
    if (m_notSending)
        return 1;
    // Set before the channel check, so the adapter counts as not sending even when there is no
    // channel or engine to stop.
    m_notSending = TRUE;
    if (m_sendChannel < 0 || !m_engine)
        return 0;
    const int result = m_engine->GIPSVE_StopSend(m_sendChannel);
    FormatTraceMessage(kTraceInfo, "GIPS stop send: %d", result);
    return 1;
}

int CAudioGIPSChannel::StartPlayOut() {
    // Only lifts the block. Each channel's playout starts when StartPlayBack receives its next
    // packet.
    m_playoutStopped = FALSE;
    return 1;
}

int CAudioGIPSChannel::StopPlayOut() {
    m_playoutStopped = TRUE;
    for (DWORD i = 0; i < kReceiveChannels; ++i) {
        if (m_playing[i] && m_engine) {
            const int result = m_engine->GIPSVE_StopPlayout(m_receiveChannels[i]);
            FormatTraceMessage(kTraceVerbose, "GIPS stop playout %u: %d", i, result);
        }
        m_playing[i] = FALSE;
    }
    return 1;
}

// Returns 1 once the packet has been offered to the engine, even if the engine refused it; 0 means
// it was turned away before that.
int CAudioGIPSChannel::StartPlayBack(const BYTE* packet, int length, DWORD index) {
    if (m_playoutStopped || index >= kReceiveChannels || !m_engine || !packet || length < 0)
        return 0;
    const int channel = m_receiveChannels[index];
    if (channel < 0)
        return 0;
    // Playout starts with the first packet for the channel. If the start fails the flag stays
    // FALSE, so the next packet tries again.
    if (!m_playing[index]) {
        if (m_engine->GIPSVE_StartPlayout(channel) != kGipsFailure) {
            m_playing[index] = TRUE;
            FormatTraceMessage(kTraceInfo,
                               "CAudioGIPSChannel::StartPlayBack, start playout %u audio data successfully.", index);
        } else {
            FormatTraceMessage(kTraceWarning, "GIPS start playout error %d", m_engine->GIPSVE_GetLastError());
        }
    }
    // Only refusals on index 0 are counted. The trace is thinned to one in 300: it appears when
    // the count is 0, 300, 600 and so on.
    if (m_engine->GIPSVE_ReceivedRTPPacket(channel, packet, length) == kGipsFailure && index == 0) {
        if (m_unplayable % kUnplayableTraceEvery == 0)
            FormatTraceMessage(kTraceWarning, "GIPS received RTP packet can not be play %u", m_unplayable);
        ++m_unplayable;
    }
    // The counter is shared by all receive channels. It climbs from 0 to 18 over 18 packets, and
    // the 19th reports the level and resets it.
    if (m_receivedPackets >= kSpeakerLevelEvery) {
        const int level = m_engine->GIPSVE_GetOutputLevel(-1);
        if (m_owner)
            m_owner->OnSpeakerLevel(level);
        m_receivedPackets = 0;
    } else {
        ++m_receivedPackets;
    }
    return 1;
}

int CAudioGIPSChannel::StopPlayBack(DWORD index) {
    if (index >= kReceiveChannels || !m_engine)
        return 0;
    // With the flag cleared, another packet for this index starts the channel's playout again.
    m_playing[index] = FALSE;
    if (m_receiveChannels[index] >= 0)
        m_engine->GIPSVE_StopPlayout(m_receiveChannels[index]);
    return 1;
}

int CAudioGIPSChannel::EchoCancellation(BOOL enabled) {
    return m_engine ? m_engine->GIPSVE_SetECStatus(enabled ? 1 : 0) : kGipsFailure;
}

int CAudioGIPSChannel::SetAGCEnable(BOOL enabled) {
    if (!m_engine)
        return kGipsFailure;
    const int result = m_engine->GIPSVE_SetAGCStatus(enabled ? 1 : 0);
    if (result == kGipsFailure)
        FormatTraceMessage(kTraceWarning, "GIPS set AGC error %d", m_engine->GIPSVE_GetLastError());
    return result;
}

int CAudioGIPSChannel::SetSoundDevices(int waveIn, int waveOut) {
    if (m_engine)
        m_engine->GIPSVE_SetSoundDevices(waveIn, waveOut, 0, 0, 0);
    return 1;
}

int CAudioGIPSChannel::GetOutputLevel() { return m_engine ? m_engine->GIPSVE_GetOutputLevel(-1) : 0; }

// Called by the engine for each outgoing packet; the channel number is ignored. The result is 0 on
// every path, so it tells the engine nothing about delivery.
int CAudioGIPSChannel::SendRtpPacket(int, const void* data, int length) {
    if (length < 0 || !m_owner || !data)
        return 0;
    // The level is read on even counts only; odd packets reuse the last value, including any
    // change made to it below.
    if (m_sentPackets % 2 == 0 && m_engine)
        m_inputLevel = m_engine->GIPSVE_GetInputLevel();
    // For G723 the packet length overrides the measured level: 16 bytes force it to 0, and 36
    // bytes raise it to at least 1. A 36-byte packet measured at 0 is therefore sent with level 1,
    // while one measured at 40 keeps 40.
    if (m_codecKind == kCodecKindG723) {
        if (length == kShortFrame)
            m_inputLevel = 0;
        else if (length == kFullFrame && m_inputLevel <= 0)
            m_inputLevel = 1;
    }
    m_owner->OnSendVoice(static_cast<const BYTE*>(data), static_cast<DWORD>(length), m_codecKind, m_inputLevel);
    // Counts 0 to 11 only increment, so the microphone level goes out with every 13th packet.
    if (m_sentPackets >= kMicLevelEvery) {
        m_owner->OnMicrophoneLevel(m_inputLevel);
        m_sentPackets = 0;
    } else {
        ++m_sentPackets;
    }
    return 0;
}

int CAudioGIPSChannel::SendRtcpPacket(int, const void*, int) { return 0; }

void CreateAudioEngineAdapter() {
    if (!g_adapter)
        g_adapter = new CAudioGIPSChannel();
}

// Each call replaces the previous owner, and passing null detaches it.
CAudioGIPSChannel* GetAudioGIPSChannel(IAudioChannelOwner* owner) {
    CreateAudioEngineAdapter();
    if (g_adapter)
        g_adapter->SetOwner(owner);
    return g_adapter;
}

// The global is cleared before the destructor runs, so nothing can fetch the adapter while it is
// being torn down, and a second call deletes null, which does nothing.
void DeleteAudioEngineAdapter() { delete std::exchange(g_adapter, nullptr); }

void SetAudioEngineAdapterForTest(GIPSVoiceEngine* engine) {
    // The old adapter is fully closed before the new one exists. After a null engine, the next
    // GetAudioGIPSChannel builds an adapter that loads the module's engine.
    DeleteAudioEngineAdapter();
    if (engine)
        g_adapter = new CAudioGIPSChannel(engine);
}
