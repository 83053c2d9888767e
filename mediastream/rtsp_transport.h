// CRtspTransport: one transport entry of the RTSP Transport header.
#pragma once

#include <windows.h>

#include "netkit/cm_string.h"
#include "netkit/reference_control.h"

class CRtspTransport : public CCmReferenceControlSingleThread {
public:
    enum Kind : DWORD { kUdpUnicast = 0, kTcp = 1 };

    CRtspTransport() = default;
    ~CRtspTransport() override = default;

    // Reads one entry (the text between commas).
    void Parse(const char* begin, const char* end);
    void Write(CCmString& out) const;
    // Every field back to its initial value except the tunnel flag.
    void Clear();
    bool IsAcceptable(DWORD kind) const;
    // The first acceptable entry of a header value, with a reference for the caller; null when none.
    static CRtspTransport* ParseList(const char* begin, const char* end, DWORD kind);

    DWORD m_tcp = 0;
    DWORD m_multicast = 0;
    DWORD m_record = 0;
    DWORD m_append = 0;
    CCmString m_destination;
    CCmString m_source;
    DWORD m_clientPortFirst = 0;
    DWORD m_clientPortSecond = 0;
    DWORD m_serverPortFirst = 0;
    DWORD m_serverPortSecond = 0;
    DWORD m_interleaved = 0;
    DWORD m_channelFirst = 0;
    DWORD m_channelSecond = 0;
    CCmString m_ssrc;
    DWORD m_tunnel = 0;

private:
    void ParseParameter(const char* p, const char* end);
    // Reads "=first[-second]" behind a keyword; false when the first number cannot be read.
    static bool ReadPair(const char* p, const char* end, DWORD& first, DWORD& second);
    static CCmString ReadWordValue(const char* p, const char* end);
    void Trace(const char* text) const;
};
