// The voice engine's stand-in: channels, codecs and levels kept in memory, with no
// sound processing yet. Tests use it directly as a fake: they set levels and failures
// and read what the engine was asked.
#pragma once

#include "gips_voice_engine.h"

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

// Keeps the state a voice client would give an engine and answers from that state alone.
// CreateChannel adds an entry to a map, the per-channel calls find it again through With and
// change it under one mutex, and ReceivedRTPPacket files copies of packets there. Outgoing data
// takes the other path: Capture passes a packet to the transport once a transport is set and
// sending is started on that channel. Levels, device numbers and the last send codec belong to the
// engine as a whole, and are plain public fields read and written without the mutex.
class CGipsStandInEngine : public GIPSVoiceEngine {
public:
    struct Channel {
        bool playing = false;
        bool sending = false;
        IVoiceEngineTransport* transport = nullptr;
        // The latest packets only: a meeting's voice must not pile up.
        std::deque<std::vector<BYTE>> received;
        // Counts every packet accepted, including those already dropped from `received`: after 33
        // packets it is 33 while the queue holds the last 32.
        DWORD receivedCount = 0;
    };
    static constexpr size_t kKeptPackets = 32;

    int GIPSVE_Init(int, int, int, int, int, int) override { return Fail(m_failInit) ? kGipsFailure : 0; }
    // Channels go, but m_nextChannel keeps its value, so an id from before the call is not handed
    // out again and stays unknown.
    int GIPSVE_Terminate() override {
        std::lock_guard lock(m_mutex);
        m_channels.clear();
        return 0;
    }
    int GIPSVE_GetNofCodecs() override { return static_cast<int>(Codecs().size()); }
    // The index is a position in Codecs(), from 0 to size - 1, and not a payload type: index 2
    // gives G729, whose pltype is 18.
    int GIPSVE_GetCodec(int index, GIPS_CodecInst* codec) override {
        if (!codec || index < 0 || index >= static_cast<int>(Codecs().size()))
            return kGipsFailure;
        *codec = Codecs()[static_cast<size_t>(index)];
        return 0;
    }
    // The channel must exist, but one codec is kept for the whole engine, so the last successful
    // call wins whichever channel it named.
    int GIPSVE_SetSendCodec(int channel, const GIPS_CodecInst* codec) override {
        std::lock_guard lock(m_mutex);
        if (!codec || !m_channels.count(channel))
            return kGipsFailure;
        sendCodec = *codec;
        return 0;
    }
    int GIPSVE_CreateChannel() override {
        std::lock_guard lock(m_mutex);
        // A negative limit means none. With a limit of 2 the third channel fails until one is
        // deleted, and a limit of 0 refuses every channel.
        if (m_channelLimit >= 0 && static_cast<int>(m_channels.size()) >= m_channelLimit)
            return kGipsFailure;
        const int id = m_nextChannel++;
        // Indexing the map is what creates the entry, with the defaults of Channel.
        m_channels[id];
        return id;
    }
    int GIPSVE_DeleteChannel(int channel) override {
        std::lock_guard lock(m_mutex);
        return m_channels.erase(channel) ? 0 : kGipsFailure;
    }
    int GIPSVE_SetSendTransport(int channel, IVoiceEngineTransport* transport) override {
        return With(channel, [&](Channel& c) { c.transport = transport; });
    }
    int GIPSVE_SetAGCStatus(int enable) override {
        agc = enable;
        return 0;
    }
    int GIPSVE_SetECStatus(int enable) override {
        ec = enable;
        return 0;
    }
    int GIPSVE_SetVADStatus(int channel, int, int, int) override {
        // The empty callback leaves the lookup as the sole effect: an unknown channel fails, and
        // the settings are not kept.
        return With(channel, [](Channel&) {});
    }
    int GIPSVE_StartPlayout(int channel) override {
        return With(channel, [](Channel& c) { c.playing = true; });
    }
    int GIPSVE_StopPlayout(int channel) override {
        return With(channel, [](Channel& c) { c.playing = false; });
    }
    int GIPSVE_StartSend(int channel) override {
        return With(channel, [](Channel& c) { c.sending = true; });
    }
    int GIPSVE_StopSend(int channel) override {
        return With(channel, [](Channel& c) { c.sending = false; });
    }
    int GIPSVE_ReceivedRTPPacket(int channel, const void* data, int length) override {
        if (!data || length < 0)
            return kGipsFailure;
        return With(channel, [&](Channel& c) {
            const BYTE* bytes = static_cast<const BYTE*>(data);
            // The bytes are copied, so the caller may reuse its buffer at once. A length of 0 is
            // accepted and stores an empty packet.
            c.received.emplace_back(bytes, bytes + length);
            if (c.received.size() > kKeptPackets)
                c.received.pop_front();
            ++c.receivedCount;
        });
    }
    int GIPSVE_GetInputLevel() override { return inputLevel; }
    int GIPSVE_GetOutputLevel(int) override { return outputLevel; }
    int GIPSVE_SetSoundDevices(int waveIn, int waveOut, int, int, int) override {
        soundDevices[0] = waveIn;
        soundDevices[1] = waveOut;
        return 0;
    }
    int GIPSVE_GetLastError() override { return 0; }

    // Hands one packet of the send channel to its transport, as the capture thread does.
    int Capture(int channel, const BYTE* packet, int length) {
        // The pointer is fetched under the lock but called after With has released it, so a
        // transport that calls back into the engine does not block on the non-recursive mutex.
        IVoiceEngineTransport* transport = nullptr;
        With(channel, [&](Channel& c) { transport = c.sending ? c.transport : nullptr; });
        return transport ? transport->SendRtpPacket(channel, packet, length) : kGipsFailure;
    }

    // Test view.
    Channel GetChannel(int channel) {
        // Returns a copy taken under the lock, which later packets do not change. An unknown
        // channel gives a default Channel, so use HasChannel to tell it from an idle one.
        std::lock_guard lock(m_mutex);
        auto it = m_channels.find(channel);
        return it == m_channels.end() ? Channel{} : it->second;
    }
    bool HasChannel(int channel) {
        std::lock_guard lock(m_mutex);
        return m_channels.count(channel) != 0;
    }
    size_t ChannelCount() {
        std::lock_guard lock(m_mutex);
        return m_channels.size();
    }
    void LimitChannels(int count) { m_channelLimit = count; }
    void FailInit(bool fail) { m_failInit = fail; }

    int inputLevel = 0;
    int outputLevel = 0;
    int agc = -1;
    int ec = -1;
    int soundDevices[2] = {-2, -2};
    GIPS_CodecInst sendCodec;

    // Built on first use and constant from then on, so it is read without m_mutex.
    static const std::vector<GIPS_CodecInst>& Codecs() {
        static const std::vector<GIPS_CodecInst> codecs = {
            MakeCodec(0, "PCMU", 8000, 160, 64000), MakeCodec(4, "G723", 8000, 240, 6300),
            MakeCodec(18, "G729", 8000, 80, 8000), MakeCodec(97, "iLBC", 8000, 240, 13300),
            MakeCodec(103, "ISAC", 16000, 480, 32000), MakeCodec(104, "isac", 16000, 480, 32000)};
        return codecs;
    }

private:
    static GIPS_CodecInst MakeCodec(int type, const char* name, int frequency, int packetSize, int rate) {
        GIPS_CodecInst codec;
        codec.pltype = type;
        // At most 31 characters are copied into the zeroed 32-byte array, so the name stays
        // terminated even when it is cut.
        std::strncpy(codec.plname, name, sizeof codec.plname - 1);
        codec.plfreq = frequency;
        codec.pacsize = packetSize;
        codec.channels = 1;
        codec.rate = rate;
        return codec;
    }
    static bool Fail(bool flag) { return flag; }
    template <class F>
    int With(int channel, F&& f) {
        // The lock is held while `f` runs, so `f` must not call a method that locks m_mutex again.
        std::lock_guard lock(m_mutex);
        auto it = m_channels.find(channel);
        if (it == m_channels.end())
            return kGipsFailure;
        f(it->second);
        return 0;
    }

    std::mutex m_mutex;
    std::map<int, Channel> m_channels;
    int m_nextChannel = 0;
    int m_channelLimit = -1;
    bool m_failInit = false;
};
