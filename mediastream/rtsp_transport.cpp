/*
 * Turns a Transport header value into fields, and fields back into header text. ParseList cuts the
 * value at commas into entries, Parse cuts an entry at semicolons, and ParseParameter picks a
 * branch by first letter and sets the matching members. Parsing sets fields without resetting the
 * others, so Clear has to run before the same object reads another entry. IsAcceptable then judges
 * the fields, and Write prints them in a fixed order.
 */
#include "rtsp_transport.h"

#include <algorithm>
#include <new>
#include <string>

#include "object_trace.h"
#include "rtsp_scan.h"

void CRtspTransport::Trace(const char* text) const { TraceObject(ORV_TRACE_FAILURE, this, text); }

void CRtspTransport::Clear() {
    m_tcp = m_multicast = m_record = m_append = 0;
    m_destination.clear();
    m_source.clear();
    m_clientPortFirst = m_clientPortSecond = m_serverPortFirst = m_serverPortSecond = 0;
    m_interleaved = m_channelFirst = m_channelSecond = 0;
    m_ssrc.clear();
}

// Meant to be asked after Parse. A UDP entry needs a nonzero first client port, a TCP entry just
// m_tcp; a kind outside the enum is refused.
bool CRtspTransport::IsAcceptable(DWORD kind) const {
    if (kind == kUdpUnicast)
        return !m_tcp && m_clientPortFirst != 0;
    if (kind == kTcp)
        return m_tcp != 0;
    return false;
}

// Hands over each parameter with its closing ";": "RTP/AVP;client_port=4588-4589" is read as
// "RTP/AVP;" and "client_port=4588-4589". Blanks behind a semicolon are skipped because
// ParseParameter chooses its branch by the very first byte.
void CRtspTransport::Parse(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end) {
        const char* semicolon = std::find(p, end, ';');
        const char* paramEnd = semicolon < end ? semicolon + 1 : end;
        ParseParameter(p, paramEnd);
        p = paramEnd;
        RtspScan(p, end, RtspCharClass::kBlank);
    }
}

// "=4588-4589" gives 4588 and 4589. "=4588" gives 4588, leaves second at the 0 that Clear put
// there and still returns true.
bool CRtspTransport::ReadPair(const char* p, const char* end, DWORD& first, DWORD& second) {
    if (p < end)
        ++p;  // "="
    DWORD value = 0;
    if (!RtspReadNumber(p, end, value))
        return false;
    first = value;
    if (p < end)
        ++p;  // "-"
    if (RtspReadNumber(p, end, value))
        second = value;
    return true;
}

CCmString CRtspTransport::ReadWordValue(const char* p, const char* end) {
    if (p < end)
        ++p;  // "="
    const char* start = p;
    RtspScan(p, end, RtspCharClass::kWord);
    CCmString value(start, p);
    // The scan can take in the ";" that Parse leaves on a parameter; the value must not keep it,
    // since Write adds its own.
    if (!value.empty() && value.back() == ';')
        value.pop_back();
    return value;
}

void CRtspTransport::ParseParameter(const char* p, const char* end) {
    if (p >= end)
        return;
    const char first = *p;
    const char* keyword = p;
    RtspScan(p, end, RtspCharClass::kToken);
    const char* keywordEnd = p;
    auto is = [&](const auto& word) { return RtspKeywordIs(keyword, keywordEnd, word); };
    switch (first) {
    case 'R':
    case 'r': {
        // Walks the three parts of "RTP/AVP/TCP", stepping over one separator between them. For
        // "RTP/AVP;" the second step passes the ";", the third part is empty and m_tcp stays 0. A
        // wrong protocol or profile is traced and keeps m_tcp off, but the entry is read on.
        bool matches = is("RTP");
        if (!matches)
            Trace("Transport Header: The protocol is not RTP");
        if (p < end)
            ++p;
        const char* profile = p;
        RtspScan(p, end, RtspCharClass::kToken);
        if (!RtspKeywordIs(profile, p, "AVP")) {
            Trace("Transport Header: The profile is not AVP");
            matches = false;
        }
        if (p < end)
            ++p;
        const char* lower = p;
        RtspScan(p, end, RtspCharClass::kToken);
        if (matches && RtspKeywordIs(lower, p, "TCP"))
            m_tcp = 1;
        break;
    }
    case 'M':
    case 'm':
        if (is("multicast")) {
            m_multicast = 1;
        } else if (is("mode")) {
            // Passes the "=" and an opening quote alike, so mode="RECORD" and mode=RECORD give the
            // same result.
            while (p < end && !RtspInClass(RtspCharClass::kToken, static_cast<unsigned char>(*p)))
                ++p;
            const char* mode = p;
            RtspScan(p, end, RtspCharClass::kToken);
            if (RtspKeywordIs(mode, p, "RECORD"))
                m_record = 1;
        } else {
            Trace("Transport Header: unknown m parameter");
        }
        break;
    case 'U':
    case 'u':
        if (!is("unicast"))
            Trace("Transport Header: unknown u parameter");
        break;
    case 'D':
    case 'd':
        if (is("destination"))
            m_destination = ReadWordValue(p, end);
        else
            Trace("Transport Header: unknown d parameter");
        break;
    case 'S':
    case 's':
        if (is("source")) {
            m_source = ReadWordValue(p, end);
        } else if (is("server_port")) {
            if (!ReadPair(p, end, m_serverPortFirst, m_serverPortSecond))
                Trace("Transport Header: error read server port");
        } else if (is("ssrc")) {
            m_ssrc = ReadWordValue(p, end);
        } else {
            Trace("Transport Header: unknown s paramter");
        }
        break;
    case 'C':
    case 'c':
        if (is("client_port")) {
            if (!ReadPair(p, end, m_clientPortFirst, m_clientPortSecond))
                Trace("Transport Header: error read client port");
        } else {
            Trace("Transport Header: unknown c parameter");
        }
        break;
    case 'I':
    case 'i':
        if (is("interleaved")) {
            // Channel 0 is a valid first channel, so a flag of its own records that channels were
            // given.
            if (ReadPair(p, end, m_channelFirst, m_channelSecond))
                m_interleaved = 1;
            else
                Trace("Transport Header: error read interleave number");
        } else {
            Trace("Transport Header: unknown i parameter");
        }
        break;
    case 'A':
    case 'a':
        if (is("append"))
            m_append = 1;
        else
            Trace("Transport Header: unknown a parameter");
        break;
    default:
        break;  // ttl, port, layers and vendor forms are not ours
    }
}

CRtspTransport* CRtspTransport::ParseList(const char* begin, const char* end, DWORD kind) {
    // One object serves for all entries. It is handed out with the reference taken here, and the
    // failure path gives that reference back.
    CRtspTransport* transport = new (std::nothrow) CRtspTransport;
    if (!transport)
        return nullptr;
    transport->AddReference();
    const char* p = begin;
    for (const char* comma = std::find(p, end, ','); comma < end; comma = std::find(p, end, ',')) {
        // Asked for kTcp, "RTP/AVP;client_port=4588-4589,RTP/AVP/TCP;interleaved=0-1" fails on its
        // first entry (m_tcp is 0), is cleared, and passes on the second.
        transport->Parse(p, comma + 1);
        if (transport->IsAcceptable(kind))
            return transport;
        p = comma + 1;
        RtspScan(p, end, RtspCharClass::kBlank);
        transport->Clear();
    }
    transport->Clear();
    // The last entry has no comma behind it and is left for here. An empty value also ends up
    // here, sets nothing and yields null.
    transport->Parse(p, end);
    if (transport->IsAcceptable(kind))
        return transport;
    transport->ReleaseReference();
    return nullptr;
}

// Appends to out without clearing it. The first part is ranked: m_tcp wins, then m_tunnel, then
// m_multicast, with plain UDP when none is set.
void CRtspTransport::Write(CCmString& out) const {
    if (m_tcp)
        out += "RTP/AVP/TCP;unicast;";
    else if (!m_multicast && !m_tunnel)
        out += "RTP/AVP;unicast;";
    else if (m_tunnel)
        out += "x-pn-tng/tcp;";
    else
        out += "RTP/AVP;multicast;";
    if (!m_destination.empty())
        out += "destination=" + m_destination + ";";
    if (!m_source.empty())
        out += "source=" + m_source + ";";
    if (m_append)
        out += "append;";
    auto pair = [&out](const char* name, DWORD first, DWORD second) {
        out += name + std::to_string(static_cast<int>(first));
        // Zero stands for "not given": 4588 and 0 print "client_port=4588;", without a "-0".
        if (second)
            out += "-" + std::to_string(static_cast<int>(second));
        out += ";";
    };
    if (m_clientPortFirst)
        pair("client_port=", m_clientPortFirst, m_clientPortSecond);
    if (m_serverPortFirst)
        pair("server_port=", m_serverPortFirst, m_serverPortSecond);
    if (m_interleaved && (m_tcp || m_tunnel))
        pair("interleaved=", m_channelFirst, m_channelSecond);
    out += m_record ? "mode=\"RECORD\"" : "mode=\"PLAY\"";
}
