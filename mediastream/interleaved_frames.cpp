/*
 * Cuts a received byte stream into frames, keeping a partial header or partial packet in the
 * object between calls. Each pass of the loop either fills the open packet or finds a frame mark
 * and collects the header that decides what follows. Deliveries must be fed in stream order, as
 * one may continue the frame of the last.
 */
#include "interleaved_frames.h"

#include <algorithm>
#include <cstring>

void CInterleavedFrames::Reset() {
    m_headerHave = 0;
    m_collected = 0;
    m_expected = 0;
}

CInterleavedFrames::Outcome CInterleavedFrames::Feed(const char* data, size_t length, IInterleavedFrameSink& sink) {
    const char* at = data;
    const char* const end = data + length;
    while (at < end) {
        if (m_expected > 0) {
            const size_t take = std::min<size_t>(m_expected, static_cast<size_t>(end - at));
            std::memcpy(m_packet + m_collected, at, take);
            m_collected += static_cast<DWORD>(take);
            // While a packet is open, collected and expected add up to 60: after 40 bytes, 20 are
            // still awaited.
            m_expected -= static_cast<DWORD>(take);
            at += take;
            if (m_expected > 0)
                return Outcome::kDone;
            const bool rtp = static_cast<BYTE>(m_packet[0]) == kRtpFirstByte;
            const DWORD collected = m_collected;
            // Cleared before the sink is called, so that the sink finds no frame open; the packet
            // bytes stay in place.
            Reset();
            if (!rtp)
                return Outcome::kWrongPacket;
            sink.OnMediaPacket(m_packet, collected);
            continue;
        }
        if (m_headerHave == 0) {
            // The next frame starts at the first "$"; a zero byte ends the search, as no frame
            // mark follows padding.
            const char* search = at;
            while (search < end && *search != kFrameMark && *search != '\0')
                ++search;
            if (search == end || *search != kFrameMark) {
                Reset();
                return Outcome::kNoFrame;
            }
            at = search;
        }
        // The header may arrive cut: keep its bytes until the rest comes.
        const size_t take = std::min<size_t>(kHeaderLength - m_headerHave, static_cast<size_t>(end - at));
        std::memcpy(m_header + m_headerHave, at, take);
        m_headerHave += static_cast<DWORD>(take);
        at += take;
        if (m_headerHave < kHeaderLength)
            return Outcome::kDone;
        // Cleared before the frame is judged, so that the early returns below leave no open header
        // behind.
        m_headerHave = 0;
        const BYTE channel = static_cast<BYTE>(m_header[1]);
        const DWORD frameLength =
            (static_cast<DWORD>(static_cast<BYTE>(m_header[2])) << 8) | static_cast<BYTE>(m_header[3]);
        if (frameLength == 0)
            return Outcome::kDone;
        if (channel == kCommandChannel) {
            // With a frame length of 200 and 50 bytes left in this call, the sink gets 50.
            const DWORD held = static_cast<DWORD>(std::min<size_t>(frameLength, static_cast<size_t>(end - at)));
            sink.OnCommandFrame(at, held);
            return Outcome::kCommand;
        }
        if (channel != kMediaChannel || frameLength != kMediaLength) {
            Reset();
            return Outcome::kInvalidFrame;
        }
        m_expected = kMediaLength;
    }
    return Outcome::kDone;
}
