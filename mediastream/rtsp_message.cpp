/*
 * Holds an RTSP message as text and converts between that text and typed values. For sending, the
 * setters append header lines in the order they are called, and Encode puts the start line in
 * front. For receiving, the parser fills the start line, header text and body and records in
 * m_index where each known header's value lies; the getters read through that index and cache some
 * results. The two directions do not meet: the setters leave the index alone, so a getter does not
 * see a header that a setter wrote.
 */
#include "rtsp_message.h"

#include <cstdio>

#include "object_trace.h"
#include "rtsp_scan.h"

namespace {

// A request line ends at white space and a header at CR LF: bytes that would end either, and any
// other byte outside printable ASCII, travel as %XX, so no value can add a line to the request.
CCmString RequestLineText(const CCmString& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    CCmString out;
    out.reserve(value.size());
    for (const char c : value) {
        // Without the unsigned cast a byte from 0x80 up could be negative and index outside kHex.
        const unsigned char u = static_cast<unsigned char>(c);
        // A '%' passes unchanged, so text that is already escaped is not escaped twice. A space
        // becomes "%20" and the byte 0xE9 becomes "%E9".
        if (u > 0x20 && u < 0x7F) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

struct TextPiece {
    const char* text;
    size_t length;
};

template <size_t N>
constexpr TextPiece Piece(const char (&text)[N]) {
    // N counts the literal's closing NUL, which is not part of the name.
    return {text, N - 1};
}

// The position of a name is its RtspMethodId, so the order must follow the enum. The empty entries
// at 0 and 12 stand for no method and for an unknown one.
const TextPiece kMethods[RTSP_METHOD_UNKNOWN + 1] = {
    Piece(""),         Piece("ANNOUNCE"), Piece("DESCRIBE"),      Piece("PLAY"),    Piece("RECORD"),
    Piece("SETUP"),    Piece("TEARDOWN"), Piece("PAUSE"),         Piece("GET_PARAMETER"),
    Piece("OPTIONS"),  Piece("REDIRECT"), Piece("SET_PARAMETER"), Piece(""),
};

// The position of a name is its RtspHeaderId: Session must stay at 3 and Content-length at 7.
// Letter case does not matter, since Lookup folds it, so "CSeq" finds "Cseq".
const TextPiece kHeaders[RTSP_HEADER_COUNT + 1] = {
    Piece("Accept"),           Piece("Cseq"),             Piece("Range"),
    Piece("Session"),          Piece("Transport"),        Piece("Blocksize"),
    Piece("Content-Base"),     Piece("Content-length"),   Piece("Content-Type"),
    Piece("Accept-Encoding"),  Piece("Accept-Language"),  Piece("Allow"),
    Piece("Authorization"),    Piece("Bandwidth"),        Piece("Cache-Control"),
    Piece("Conference"),       Piece("Connection"),       Piece("Content-Encoding"),
    Piece("Content-Language"), Piece("Content-Location"), Piece("Date"),
    Piece("Expires"),          Piece("From"),             Piece("Host"),
    Piece("If-Match"),         Piece("If-Modified-Since"), Piece("Last-Modified"),
    Piece("Location"),         Piece("Proxy-Authenticate"), Piece("Proxy-Require"),
    Piece("Public"),           Piece("Referer"),          Piece("Retry-After"),
    Piece("Require"),          Piece("RTP-Info"),         Piece("Scale"),
    Piece("Server"),           Piece("Speed"),            Piece("Timestamp"),
    Piece("Unsupported"),      Piece("User-Agent"),       Piece("Vary"),
    Piece("Via"),              Piece("WWW-Authenticate"), Piece(""),
};

template <size_t N>
DWORD Lookup(const TextPiece (&table)[N], const char* begin, const char* end) {
    const size_t length = static_cast<size_t>(end - begin);
    // The last entry is the result for an unknown name, and empty text gets it too. Id 0 of the
    // method table is therefore never returned, which lets GetMethod use 0 for "not read yet".
    if (length == 0)
        return N - 1;
    for (size_t id = 0; id + 1 < N; ++id)
        if (RtspKeywordEquals(begin, length, table[id].text, table[id].length))
            return static_cast<DWORD>(id);
    return N - 1;
}

// "%ld" of a 32-bit long.
CCmString Decimal(DWORD value) { return std::to_string(static_cast<LONG>(value)); }

}  // namespace

const char kRtspVersion[] = "RTSP/1.0";

DWORD RtspLookupMethod(const char* begin, const char* end) { return Lookup(kMethods, begin, end); }
DWORD RtspLookupHeader(const char* begin, const char* end) { return Lookup(kHeaders, begin, end); }
const char* RtspMethodName(DWORD id) { return id <= RTSP_METHOD_UNKNOWN ? kMethods[id].text : ""; }

CRtspMessage::CRtspMessage() {
    // A zeroed entry would pass for a header that is present with an empty value, so absence needs
    // its own mark.
    for (IndexEntry& entry : m_index)
        entry = {kAbsent, 0};
}

void CRtspMessage::Trace(BYTE level, const char* text) const { TraceObject(level, this, text); }

// Goes by the first token: "RTSP/1.0 200 OK" yields "RTSP", because '/' is not a token character.
// An empty start line counts as a request.
bool CRtspMessage::IsRequest() const {
    const char* p = m_startLine.data();
    const char* end = p + m_startLine.size();
    const char* start = p;
    RtspScan(p, end, RtspCharClass::kToken);
    return !RtspKeywordIs(start, p, "RTSP");
}

void CRtspMessage::Encode(CCmString& out) {
    // The blank line that ends the headers goes into m_headerText itself, so encoding such a
    // message a second time would add another one.
    if (!m_hasBody)
        m_headerText += "\r\n";
    out.clear();
    if (m_startLine.empty())
        return;
    out = m_startLine + m_headerText;
    if (m_hasBody)
        out += m_body;
}

bool CRtspMessage::GetValueRange(DWORD id, const char*& begin, const char*& end) const {
    if (id >= RTSP_HEADER_COUNT || m_index[id].offset == kAbsent)
        return false;
    const IndexEntry& entry = m_index[id];
    // Subtracting from the size avoids the overflow that adding offset and length could cause. The
    // pointers handed out hold only until m_headerText changes.
    if (entry.offset > m_headerText.size() || entry.length > m_headerText.size() - entry.offset)
        return false;
    begin = m_headerText.data() + entry.offset;
    end = begin + entry.length;
    return true;
}

DWORD CRtspMessage::GetHeaderNumber(DWORD id) {
    const char* p;
    const char* end;
    if (!GetValueRange(id, p, end))
        return 0;
    DWORD value = 0;
    // The read fails if the digits run up to the end of the range. The parser keeps the line end
    // inside the range, so "12\r\n" reads as 12; a value without leading digits gives 0.
    if (!RtspReadNumber(p, end, value)) {
        Trace(ORV_TRACE_WARNING, "Reading Header Body value error:");
        return 0;
    }
    return value;
}

DWORD CRtspMessage::GetContentLength() {
    // Zero doubles as "not read yet", so a message without a length looks it up again on each
    // call.
    if (m_contentLength == 0)
        m_contentLength = GetHeaderNumber(RTSP_HEADER_CONTENT_LENGTH);
    return m_contentLength;
}

CCmString CRtspMessage::GetHeaderText(DWORD id, TextMode mode) {
    const char* p;
    const char* end;
    if (!GetValueRange(id, p, end))
        return {};
    const char* start = p;
    if (!RtspScan(p, end, mode == kWholeLine ? RtspCharClass::kLine : RtspCharClass::kWord)) {
        Trace(ORV_TRACE_WARNING, "Reading Header Body error:");
        return {};
    }
    return CCmString(start, p);
}

CCmString CRtspMessage::GetSession() {
    if (m_session.empty())
        m_session = GetHeaderText(RTSP_HEADER_SESSION, kFirstWord);
    return m_session;
}

CCmString CRtspMessage::GetCSeq() {
    if (m_cseq.empty())
        m_cseq = GetHeaderText(RTSP_HEADER_CSEQ, kFirstWord);
    return m_cseq;
}

// The result belongs to the message and must be used before the message is released. A failed
// parse is not cached and is tried again on the next call.
CRtspTransport* CRtspMessage::GetTransport(DWORD kind) {
    // The kind indexes the two-element m_transport, so larger values must stop here.
    if (kind > CRtspTransport::kTcp) {
        Trace(ORV_TRACE_PROGRESS, "Unknown Transport type");
        return nullptr;
    }
    if (!m_transport[kind]) {
        const char* begin;
        const char* end;
        if (!GetValueRange(RTSP_HEADER_TRANSPORT, begin, end))
            return nullptr;
        CRtspTransport* parsed = CRtspTransport::ParseList(begin, end, kind);
        m_transport[kind] = parsed;
        if (parsed)
            parsed->ReleaseReference();  // the cache holds its own
    }
    return m_transport[kind].Get();
}

// Appends without looking for an earlier line, as the other header setters do; calling it twice
// sends the header twice.
void CRtspMessage::SetCSeq(DWORD cseq) { m_headerText += "CSeq: " + Decimal(cseq) + "\r\n"; }

void CRtspMessage::SetSession(const CCmString& session) { m_headerText += "Session: " + session + "\r\n"; }

void CRtspMessage::SetAccept(const char* text) { m_headerText += CCmString("Accept: ") + text + "\r\n"; }

void CRtspMessage::PlaceTransport(const CRtspTransport& transport) {
    if (m_transportLine.empty())
        m_transportLine = "Transport: ";
    else
        m_transportLine += ",";
    transport.Write(m_transportLine);
}

// Writes the line with all transports placed so far, separated by commas. The line is not cleared
// afterwards, so this call comes last and once for a request.
void CRtspMessage::AddTransport(const CRtspTransport& transport) {
    PlaceTransport(transport);
    m_headerText += m_transportLine + "\r\n";
}

void CRtspMessage::SetSdpBody(const CCmString& text) {
    m_hasBody = 1;
    if (text.empty())
        return;
    m_headerText += "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n";
    m_body = text;
}

void CRtspRequest::Encode(CCmString& out) {
    CCmString line = RtspMethodName(GetMethodId());
    line += " ";
    if (!m_host.empty())
        line += m_host == "*" ? m_host : "rtsp://" + RequestLineText(m_host);
    if (!m_path.empty())
        line += "/" + RequestLineText(m_path);
    line += " ";
    line += kRtspVersion;
    line += "\r\n";
    m_startLine = line;
    CRtspMessage::Encode(out);
}

DWORD CRtspRequest::GetMethod() {
    if (m_method != 0)
        return m_method;
    const char* p = m_startLine.data();
    const char* end = p + m_startLine.size();
    const char* start = p;
    RtspScan(p, end, RtspCharClass::kToken);
    m_method = RtspLookupMethod(start, p);
    RtspScan(p, end, RtspCharClass::kBlank);
    if (p < end && *p == '*') {
        m_host = "*";
        return m_method;
    }
    RtspScan(p, end, RtspCharClass::kToken);  // the scheme
    // The three bytes are skipped by count and not compared. When fewer remain, p goes to the end
    // and the host check below fails.
    p = end - p >= 3 ? p + 3 : end;           // "://"
    start = p;
    while (p < end && *p != '/')
        ++p;
    if (p >= end) {
        Trace(ORV_TRACE_FAILURE, "Error read Rtsp Host");
        return m_method;
    }
    m_host.assign(start, p);
    ++p;
    start = p;
    if (!RtspScan(p, end, RtspCharClass::kWord)) {
        Trace(ORV_TRACE_FAILURE, "Error read Rtsp FilePath");
        return m_method;
    }
    m_path.assign(start, p);
    return m_method;
}

// For "RTSP/1.0 200 OK" it skips the eight version characters and the blank, then reads 200. An
// unreadable code returns 0 and is not stored, so the next call reads again.
DWORD CRtspResponse::GetStatusCode() {
    if (m_statusCode != 0)
        return m_statusCode;
    constexpr size_t kVersionLength = 8;
    if (m_startLine.size() < kVersionLength) {
        Trace(ORV_TRACE_FAILURE, "Bad Rtsp Version");
        return 0;
    }
    const char* p = m_startLine.data() + kVersionLength;
    const char* end = m_startLine.data() + m_startLine.size();
    RtspScan(p, end, RtspCharClass::kBlank);
    DWORD code = 0;
    if (!RtspReadNumber(p, end, code)) {
        Trace(ORV_TRACE_FAILURE, "Error read status code number");
        return 0;
    }
    m_statusCode = code;
    return code;
}
