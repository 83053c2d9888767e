// Voice between the engine and the session: two RTP frames to one voice packet on the
// way out, one packet back to two frames on the way in, optionally sealed end to end,
// copied into the recorder's ring. Runs every 30 ms: fixed buffers, no allocation.
#include "audio_client_ctrl.h"

#include <cstring>

#include "module_services.h"

namespace {

constexpr DWORD kSendTraceEvery = 1001;
constexpr DWORD kIdleTraceEvery = 301;
// Frames that must pass between two reports that the local user is talking.
constexpr DWORD kTalkingEvery = 8;
constexpr DWORD kSilentPackets = 4;
constexpr DWORD kSilentPacketSize = 14;
constexpr BYTE kRecordingMarker = 68;
constexpr DWORD kShortestPlain = 8;
constexpr BYTE kSilenceBytes[kSilenceMarkerLength] = {0x77, 0x27, 0x89, 0xCF};

// This and the three helpers after it work byte by byte in network order. The flag byte puts the
// header at an odd offset in a voice packet, so the fields are not aligned for direct access.
DWORD VoiceRead32(const BYTE* p) { return (DWORD{p[0]} << 24) | (DWORD{p[1]} << 16) | (DWORD{p[2]} << 8) | p[3]; }
void VoiceWrite32(BYTE* p, DWORD v) {
    p[0] = static_cast<BYTE>(v >> 24);
    p[1] = static_cast<BYTE>(v >> 16);
    p[2] = static_cast<BYTE>(v >> 8);
    p[3] = static_cast<BYTE>(v);
}
WORD VoiceRead16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }
void VoiceWrite16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v >> 8);
    p[1] = static_cast<BYTE>(v);
}

// Levels 0..9 of the engine become 0..16384 in the ring.
DWORD VoiceRingLevel(LONG level) { return level > 0 ? static_cast<DWORD>(level) * 16384 / 9 : 0; }

// The payload after the header and its contributing-source list; null when the list
// reaches the frame's end, so that nothing past the frame is read.
const BYTE* VoicePayload(const BYTE* packet, DWORD length, DWORD& payloadLength) {
    // Cleared first so that each null return also reports a length of 0.
    payloadLength = 0;
    if (!packet || length < kRtpHeaderSize)
        return nullptr;
    // The low four bits of the first byte count the contributing sources, 4 bytes each. With 0x82
    // the header takes 12 + 8 = 20 bytes: a 36-byte frame keeps 16 bytes of payload and a 16-byte
    // frame yields null.
    const DWORD header = kRtpHeaderSize + 4 * (packet[0] & 0x0F);
    if (header >= length)
        return nullptr;
    payloadLength = length - header;
    return packet + header;
}

bool IsFrameSize(DWORD length) { return length == kFullFrameSize || length == kShortFrameSize; }

}  // namespace

// Undoes the packing in OnSendVoice. The packet holds a flag byte, the first frame with its RTP
// header, and the second frame's payload without one. On false, out has not been written.
bool SplitVoicePacket(const BYTE* packet, DWORD length, SplitVoice& out) {
    if (!packet || length < kMinVoicePacket)
        return false;
    const BYTE flags = packet[0];
    const DWORD first = (flags & 0x02) ? kFullFrameSize : kShortFrameSize;
    const DWORD second = (flags & 0x01) ? kFullFrameSize : kShortFrameSize;
    // One flag byte is added and one 12-byte header is left out, hence 11 less than the two
    // frames: 36 + 36 - 11 = 61 bytes for two full frames and 21 for two short ones. Extra bytes
    // at the end are ignored.
    if (length < first + second - 11)
        return false;
    const BYTE* header = packet + 1;
    const WORD sequence = VoiceRead16(header + 2);
    const DWORD timeStamp = VoiceRead32(header + 4);
    std::memcpy(out.first, header, first);
    // The sender halved the sequence number, so packet 5 becomes frames 10 and 11. The cast lets
    // the doubled number wrap at 16 bits.
    VoiceWrite16(out.first + 2, static_cast<WORD>(sequence * 2));
    // The packet carries the time of its second frame, so the first is set one step back and the
    // second keeps the value as it is.
    VoiceWrite32(out.first + 4, timeStamp - kRtpFrameStep);
    out.firstLength = first;
    std::memcpy(out.second, header, kRtpHeaderSize);
    VoiceWrite16(out.second + 2, static_cast<WORD>(sequence * 2 + 1));
    std::memcpy(out.second + kRtpHeaderSize, packet + 1 + first, second - kRtpHeaderSize);
    out.secondLength = second;
    // The source field of the header carries the sender's user id, which OnSendVoice put there.
    out.senderId = VoiceRead32(header + 8);
    return true;
}

void CMMAudioClientCtrl::Talking(DWORD nodeId) {
    Notify(MM_NOTIFY_TALKING, static_cast<LPARAM>(nodeId));
    // The sink gets the address of this call's parameter, so the pointer is good only until
    // OnTalking returns.
    if (m_hostSink)
        m_hostSink->OnTalking(&nodeId, 1);
}

// Takes one engine frame per call and sends on every second one. The frame goes to the recorder
// first, then has to pass the join, mute and channel checks, and is then held or paired with the
// one before it.
void CMMAudioClientCtrl::OnSendVoice(const BYTE* packet, DWORD length, WORD codecKind, LONG level) {
    if (!packet)
        return;
    {
        // The lock covers the ring only and is released before any encryption or sending. The
        // recorder's copy is made ahead of the mute checks, so these do not hold it back.
        std::lock_guard guard(m_ringLock);
        if (m_voiceToRecorder && m_recordingMap) {
            DWORD payloadLength = 0;
            const BYTE* payload = VoicePayload(packet, length, payloadLength);
            // A payload no longer than the silence marker is not written; it only sets m_silence.
            if (payload && payloadLength > kSilenceMarkerLength) {
                m_silence = FALSE;
                m_recordingMap->WriteLocal(payload, VoiceRingLevel(level), codecKind, payloadLength);
            } else {
                m_silence = TRUE;
            }
        }
    }
    if (!m_joined || !m_speaker || m_muted || m_attendeeIdle || (m_listenMode && !m_pttRequest))
        return;
    // The counter must climb back to 8 after each report, so reports come at most once in nine
    // frames, and a silent frame does not trigger one.
    if (level > 0 && m_talkCount >= kTalkingEvery) {
        m_talkCount = 0;
        Talking(m_localNodeId);
    } else {
        ++m_talkCount;
    }
    if (!m_hasSpeakerChannel) {
        FormatTraceMessage(kTraceDetail, "speaker channel is not create, can not send out");
        return;
    }
    // The engine's frames are 36 or 16 bytes; anything else would not split again.
    if (!IsFrameSize(length))
        return;
    // The first frame of a pair is only kept, so nothing leaves until the next one arrives. A
    // short frame counts as level 0, whatever the engine measured.
    if (m_pendingLength == 0) {
        std::memcpy(m_pendingFrame, packet, length);
        m_pendingLength = length;
        m_pendingLevel = length == kFullFrameSize ? level : 0;
        return;
    }
    const DWORD first = m_pendingLength;
    const DWORD total = first + length - (kRtpHeaderSize - 1);
    // SplitVoicePacket works out both frame sizes from these two bits alone, so they must match
    // the frames copied below.
    m_sendBuffer[0] = static_cast<BYTE>((first == kFullFrameSize ? 0x02 : 0) | (length == kFullFrameSize ? 0x01 : 0));
    std::memcpy(m_sendBuffer + 1, m_pendingFrame, first);
    std::memcpy(m_sendBuffer + 1 + first, packet + kRtpHeaderSize, length - kRtpHeaderSize);
    BYTE* header = m_sendBuffer + 1;
    // The shared header starts as the first frame's. It gets the second frame's time and half the
    // sequence number, so frames 10 and 11 travel as packet 5.
    const DWORD timeStamp = VoiceRead32(m_pendingFrame + 4) + kRtpFrameStep;
    const WORD sequence = static_cast<WORD>(VoiceRead16(m_pendingFrame + 2) / 2);
    VoiceWrite32(header + 8, m_localUserId);
    VoiceWrite32(header + 4, timeStamp);
    VoiceWrite16(header + 2, sequence);
    // Kept so that SendSilentPackets can carry on the numbering without a jump.
    m_lastTimeStamp = timeStamp;
    m_lastSequence = sequence;

    const LONG p1 = m_pendingLevel * 100 / 9;
    const LONG p2 = level * 100 / 9;
    // Levels 0 to 9 are sent as a percentage. Levels 5 and 9 give 55 and 100, averaged to 77. If
    // the second frame is short or silent, the first is halved before scaling: 5 becomes 2 and is
    // sent as 22.
    const BYTE levelByte = static_cast<BYTE>(length == kFullFrameSize && level > 0 ? (p1 + p2) / 2
                                                                                    : (m_pendingLevel / 2) * 100 / 9);
    // Cleared before the exits below, so a pair that cannot be sent is dropped and does not mix
    // with the next frame.
    m_pendingLength = 0;

    if (!m_session || !m_joined) {
        if (m_sendCount++ % kIdleTraceEvery == 0)
            FormatTraceMessage(kTraceDetail, "VoIP DATA can not send out: pack result  %u", total);
        return;
    }
    if (m_sendCount++ % kSendTraceEvery == 0)
        FormatTraceMessage(kTraceDetail, "VoIP DATA send out codec %u", static_cast<DWORD>(codecKind));
    const BYTE marker = m_rvpState == 0 ? kRecordingMarker : 0;
    const DWORD channel = m_speakerChannel.GetChannalId();
    if (!E2EOn()) {
        m_session->SendVoiceData(channel, 4, 1, 1, 0, total, m_sendBuffer, marker, levelByte);
        return;
    }
    BYTE* sealed = nullptr;
    DWORD sealedLength = 0;
    // The leading bytes stay readable and only the rest is encrypted. The library allocates the
    // result, which must go back through its own free function.
    m_cryptoData(m_sendBuffer + kVoiceClearBytes, total - kVoiceClearBytes, m_sessionKey.data(),
                 static_cast<DWORD>(m_sessionKey.size()), kPeerCryptEncrypt, &sealed, &sealedLength, 1, 512);
    // If the result is missing or too large, nothing is sent; the packet does not fall back to
    // going out unencrypted. m_receiveBuffer serves here to put the sealed packet together.
    if (sealed && sealedLength > 0 && sealedLength <= kVoiceBufferSize - kVoiceClearBytes) {
        std::memcpy(m_receiveBuffer, m_sendBuffer, kVoiceClearBytes);
        std::memcpy(m_receiveBuffer + kVoiceClearBytes, sealed, sealedLength);
        m_session->SendVoiceData(channel, 4, 1, 1, 0, kVoiceClearBytes + sealedLength, m_receiveBuffer, marker,
                                 levelByte);
    }
    if (sealed && m_cryptoFree)
        m_cryptoFree(sealed);
}

void CMMAudioClientCtrl::SendSilentPackets() {
    if (!m_session || !m_joined || !m_hasSpeakerChannel)
        return;
    BYTE packet[kSilentPacketSize] = {};
    for (DWORD i = 0; i < kSilentPackets; ++i) {
        ++m_lastSequence;
        m_lastTimeStamp += kRtpFrameStep;
        // Offsets 3, 5 and 9 are the header's sequence, time and source fields moved up by the
        // flag byte. The flag byte itself stays 0.
        VoiceWrite16(packet + 3, m_lastSequence);
        VoiceWrite32(packet + 5, m_lastTimeStamp);
        VoiceWrite32(packet + 9, m_localUserId);
        m_session->SendVoiceData(m_speakerChannel.GetChannalId(), 4, 1, 1, 0, kSilentPacketSize, packet, 0, 0);
    }
    FormatTraceMessage(kTraceInfo, "send %u silent VoIP package ", kSilentPackets);
}

void CMMAudioClientCtrl::OnReceiveVoipData(DWORD, DWORD, DWORD, DWORD, DWORD length, const BYTE* data) {
    ReceiveVoice(data, length);
}

void CMMAudioClientCtrl::ReceiveVoice(const BYTE* data, DWORD length) {
    if (!data)
        return;
    const BYTE* packet = data;
    DWORD packetLength = length;
    if (m_appEncryption) {
        // With encryption on, a packet that cannot be decrypted is dropped and not played as it
        // came. The length test also keeps the unsigned subtraction below from wrapping.
        if (!m_cryptoData || m_sessionKey.empty() || length <= kVoiceClearBytes) {
            ++m_droppedPackets;
            return;
        }
        BYTE* plain = nullptr;
        DWORD plainLength = 0;
        m_cryptoData(data + kVoiceClearBytes, length - kVoiceClearBytes, m_sessionKey.data(),
                     static_cast<DWORD>(m_sessionKey.size()), kPeerCryptDecrypt, &plain, &plainLength, 1, 512);
        // Never more than the fixed buffer holds, whatever the library answers.
        const bool fits = plain && plainLength >= kShortestPlain && plainLength <= kVoiceBufferSize - kVoiceClearBytes;
        // Copied into the fixed buffer because the library's memory is freed just below, while the
        // packet is still to be split.
        if (fits) {
            std::memcpy(m_receiveBuffer, data, kVoiceClearBytes);
            std::memcpy(m_receiveBuffer + kVoiceClearBytes, plain, plainLength);
        } else if (plain && plainLength > 0 && plainLength < kShortestPlain) {
            FormatTraceMessage(kTraceWarning, "voip package size error");
        }
        if (plain && m_cryptoFree)
            m_cryptoFree(plain);
        if (!fits) {
            ++m_droppedPackets;
            return;
        }
        packet = m_receiveBuffer;
        packetLength = kVoiceClearBytes + plainLength;
    }
    SplitVoice voice;
    if (!SplitVoicePacket(packet, packetLength, voice)) {
        FormatTraceMessage(kTraceWarning, "voip package size error");
        ++m_droppedPackets;
        return;
    }
    // The sender must be in the user list before a playback channel is looked up, so unknown ids
    // do not take up channels.
    AudioUserEntry* user = FindUser(voice.senderId);
    if (!user) {
        ++m_droppedPackets;
        return;
    }
    BYTE channel = kNoChannel;
    BOOL isNew = FALSE;
    // A channel just assigned to this sender is stopped first, so playback does not continue from
    // whatever it was doing before. If no channel is found, DeliverRtp still gets both frames and
    // can report the talker.
    if (m_playbackTable.FindOrAllocate(voice.senderId, 0, FALSE, &channel, &isNew) && isNew &&
        channel < kPlaybackChannels && m_adapter)
        m_adapter->StopPlayBack(channel);
    DeliverRtp(*user, voice.first, voice.firstLength, channel);
    DeliverRtp(*user, voice.second, voice.secondLength, channel);
    ++m_receivedPackets;
}

void CMMAudioClientCtrl::DeliverRtp(const AudioUserEntry& user, const BYTE* packet, DWORD length, BYTE channel) {
    if (!user.speaker)
        return;
    // The user's own voice coming back is neither played nor recorded here. It only shows the user
    // as talking, unless the user has muted themselves.
    if (user.userId == m_localUserId) {
        if (!(m_muted && m_mutedBySelf))
            Talking(user.nodeId);
        return;
    }
    if (length > kShortFrameSize)
        Talking(user.nodeId);
    DWORD payloadLength = 0;
    const BYTE* payload = VoicePayload(packet, length, payloadLength);
    const bool shortFrame = length <= kShortFrameSize;
    // A short frame that starts with the silence marker is kept from the adapter; other short
    // frames are still played.
    const bool silent = shortFrame && payload && payloadLength >= kSilenceMarkerLength &&
                        std::memcmp(payload, kSilenceBytes, kSilenceMarkerLength) == 0;
    if (channel >= kPlaybackChannels)
        return;
    // Stops playback while the local user speaks in listen mode or is idle. The recorder's copy
    // below does not depend on it.
    const bool quiet = (m_speaker && m_listenMode && m_pttRequest) || m_attendeeIdle;
    if (!quiet && m_adapter && !silent)
        m_adapter->StartPlayBack(packet, static_cast<int>(length), channel);
    std::lock_guard guard(m_ringLock);
    if (!m_voiceToRecorder || !m_recordingMap)
        return;
    if (shortFrame) {
        // A short frame is recorded as the silence marker at level 0, whatever it contained.
        // Streams are numbered from 1, so channel 0 is written as stream 1.
        m_recordingMap->WriteStream(kSilenceBytes, 0, channel + 1u, kCodecKindG723, kSilenceMarkerLength);
    } else if (payload) {
        const LONG level = m_adapter ? m_adapter->GetOutputLevel() : 0;
        m_recordingMap->WriteStream(payload, VoiceRingLevel(level), channel + 1u, kCodecKindG723, payloadLength);
    }
}

void CMMAudioClientCtrl::LoadCrypto() {
    FormatTraceMessage(kTraceInfo, "CreateE2ECrypt()");
    // Releases an earlier library first, so a repeated call does not leave an extra load behind.
    // If loading then fails, both function pointers stay null and ReceiveVoice drops encrypted
    // packets.
    FreeCrypto();
    char path[kMaxModulePath];
    GetModuleFilePath("peercrypt", ".dll", path, sizeof path);
    m_cryptoLibrary = LoadLibraryA(path);
    if (!m_cryptoLibrary) {
        FormatTraceMessage(kTraceError, "load peercrypt.dll error");
        return;
    }
    // The detour through a plain function pointer type avoids a direct cast between unrelated
    // signatures. A missing export simply gives null.
    m_cryptoData = reinterpret_cast<CryptoDataExFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_cryptoLibrary, "CryptoDataEx")));
    m_cryptoFree =
        reinterpret_cast<CryptoFreeFn>(reinterpret_cast<void (*)()>(GetProcAddress(m_cryptoLibrary, "Free")));
}

void CMMAudioClientCtrl::FreeCrypto() {
    // The pointers lead into the library, so they are cleared before it is unloaded.
    m_cryptoData = nullptr;
    m_cryptoFree = nullptr;
    if (m_cryptoLibrary)
        FreeLibrary(m_cryptoLibrary);
    m_cryptoLibrary = nullptr;
}

void CMMAudioClientCtrl::OnMicrophoneLevel(LONG level) {
    // Close to the conditions for sending, so the meter does not move for speech that others
    // cannot hear. Once calls stop, the panel's timer brings it to zero.
    if (m_joined && m_speaker && !m_muted && (!m_listenMode || m_pttRequest))
        m_panel.SetMicrophoneLevel(level);
}

void CMMAudioClientCtrl::OnSpeakerLevel(LONG level) {
    if (m_joined)
        m_panel.SetSpeakerLevel(level);
}
