// Reassembly of the frames interleaved in the streaming server's connection: "$", a channel
// (0 media, 1 server command), a big-endian length and the data. Media frames are 60-byte
// RTP packets and may be split over any number of receive calls.
#pragma once

#include <windows.h>

#include <cstddef>

class IInterleavedFrameSink {
public:
    // A whole media packet (kMediaLength bytes, first byte 0x80).
    virtual void OnMediaPacket(const char* data, DWORD length) = 0;
    // The data of a command frame (without its header) as far as the received bytes hold it.
    virtual void OnCommandFrame(const char* data, DWORD length) = 0;

protected:
    virtual ~IInterleavedFrameSink() = default;
};

class CInterleavedFrames {
public:
    static constexpr char kFrameMark = '$';
    static constexpr BYTE kMediaChannel = 0;
    static constexpr BYTE kCommandChannel = 1;
    static constexpr DWORD kHeaderLength = 4;
    static constexpr DWORD kMediaLength = 60;
    static constexpr BYTE kRtpFirstByte = 0x80;

    enum class Outcome {
        kDone,           // every byte was used or is kept for the next call
        kWrongPacket,    // a media frame's data did not start as RTP; the rest was dropped
        kInvalidFrame,   // a header named another channel or length; the rest was dropped
        kNoFrame,        // no "$" where a frame should start; the rest was dropped
        kCommand,        // a command frame was handed over; the rest was not examined
    };

    // Takes the next received bytes and hands every completed frame to `sink`.
    Outcome Feed(const char* data, size_t length, IInterleavedFrameSink& sink);
    void Reset();

    bool IsFrameOpen() const { return m_expected > 0 || m_headerHave > 0; }
    DWORD GetCollected() const { return m_collected; }
    DWORD GetExpected() const { return m_expected; }

private:
    char m_packet[kMediaLength] = {};
    char m_header[kHeaderLength] = {};
    DWORD m_headerHave = 0;  // bytes of a header cut short by the end of a call
    DWORD m_collected = 0;
    DWORD m_expected = 0;
};
