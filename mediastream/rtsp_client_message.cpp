/*
 * Turns a client's RTSP calls into request text and reads the answers back. The encoders fill a
 * request object of the matching class, have it write itself through EncodeRequest and pass the
 * text to CopyOut, which alone writes to the caller's buffer. They change no member, while
 * DecodeResponse stores the session, CSeq and transport details of a response for the getters. The
 * session text read there is what the play and teardown encoders expect back from the caller.
 */
#include "rtsp_client_message.h"

#include <cstring>

#include "netkit/result_codes.h"
#include "rtsp_message.h"
#include "rtsp_parser.h"
#include "rtsp_scan.h"

namespace {

// The size test keeps one byte for the NUL, so a capacity of 100 takes at most 99 characters. On
// failure the length is 0 and the buffer is left as it was.
int CopyOut(const CCmString& text, char* buffer, DWORD capacity, DWORD& length) {
    length = 0;
    if (text.empty() || !buffer || text.size() >= capacity)
        return CM_ERROR_FAILURE;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    length = static_cast<DWORD>(text.size());
    return CM_OK;
}

// Encodes a request object made here and hands it back as text.
template <class Request>
CCmString EncodeRequest(Request& request) {
    CCmString text;
    request.Encode(text);
    return text;
}

// The decimal number at the start of a text; 0 when there is none.
DWORD LeadingNumber(const CCmString& text) {
    DWORD value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<DWORD>(c - '0');
    }
    return value;
}

// The session id of a Session header value: the text before its parameters (";timeout=...").
// Standard servers hand out opaque text, so it is kept as given; a control byte makes it unusable.
CCmString SessionIdText(const CCmString& value) {
    // Without a ';' find gives npos and the whole text is kept; "1234;timeout=60" gives "1234".
    const CCmString id = value.substr(0, value.find(';'));
    for (char c : id) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F)
            return {};
    }
    return id;
}

}  // namespace

CRtspClientMessage::CRtspClientMessage(const char* serverAddress, const char* ticket, DWORD ticketLength)
    : m_serverAddress(serverAddress ? serverAddress : ""), m_ticket(ticket ? CCmString(ticket, ticketLength) : "") {}

int CRtspClientMessage::EncodeOptions(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, const char* uri) const {
    CRtspOptionsRequest request;
    request.SetCSeq(cseq);
    request.SetUrl(uri ? uri : "", "");
    return CopyOut(EncodeRequest(request), buffer, capacity, length);
}

int CRtspClientMessage::EncodeDescribe(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, const char* sdp,
                                       const char* path) const {
    CRtspDescribeRequest request;
    request.SetCSeq(cseq);
    if (sdp)
        request.SetSdpBody(sdp);
    request.SetAccept("application/sdp");
    request.SetUrl(m_serverAddress, PathOr(path));
    return CopyOut(EncodeRequest(request), buffer, capacity, length);
}

int CRtspClientMessage::EncodeSetup(char* buffer, DWORD capacity, DWORD& length, DWORD cseq, DWORD udpClientPort,
                                    const char* destination, const char* path, BOOL tcp, DWORD tcpClientPort) const {
    // Cleared here as well because the argument check below returns before CopyOut is reached.
    length = 0;
    if (!udpClientPort && !tcp)
        return CM_ERROR_INVALID_ARG;
    CRtspSetupRequest request;
    request.SetCSeq(cseq);
    CRtspTransport transport;
    transport.m_destination = destination ? destination : "";
    if (udpClientPort) {
        transport.m_clientPortFirst = udpClientPort;
        transport.m_clientPortSecond = udpClientPort + 1;
        // When TCP is wanted too, the UDP entry is only placed on the line; the TCP step below
        // appends its own and writes a single Transport header with UDP first.
        if (tcp)
            request.PlaceTransport(transport);
        else
            request.AddTransport(transport);
    }
    if (tcp) {
        transport.m_tcp = 1;
        transport.m_clientPortFirst = tcpClientPort;
        transport.m_clientPortSecond = 0;
        request.AddTransport(transport);
    }
    request.SetUrl(m_serverAddress, PathOr(path));
    return CopyOut(EncodeRequest(request), buffer, capacity, length);
}

int CRtspClientMessage::EncodePlay(char* buffer, DWORD capacity, DWORD& length, DWORD cseq,
                                   const CCmString& session, const char* path) const {
    CRtspPlayRequest request;
    request.SetCSeq(cseq);
    request.SetSession(session);
    request.SetUrl(m_serverAddress, PathOr(path));
    return CopyOut(EncodeRequest(request), buffer, capacity, length);
}

int CRtspClientMessage::EncodeTeardown(char* buffer, DWORD capacity, DWORD& length, DWORD cseq,
                                       const CCmString& session) const {
    CRtspTeardownRequest request;
    request.SetCSeq(cseq);
    request.SetSession(session);
    request.SetUrl(m_serverAddress, m_ticket);
    return CopyOut(EncodeRequest(request), buffer, capacity, length);
}

// Each call parses into a new message and drops it at the end. Nothing of an incomplete response
// is kept, so the next call needs its bytes from the start again, even though `consumed` may
// already count them.
DWORD CRtspClientMessage::DecodeResponse(const char* data, DWORD length, DWORD& consumed) {
    consumed = 0;
    CRtspMessage* message = nullptr;
    RtspMsgParser::PreParse(data, length, consumed, nullptr, message);
    if (!message)
        return 0;
    DWORD status = 0;
    if (message->GetStage() == CRtspMessage::kComplete && message->IsResponse()) {
        // The cast holds because the parser makes a CRtspResponse whenever the first token is
        // "RTSP", and IsResponse is true for no other complete message.
        status = static_cast<CRtspResponse*>(message)->GetStatusCode();
        const CCmString session = message->GetSession();
        // Replaced by each complete response: one without a Session header leaves the text empty
        // and the number 0.
        m_sessionText = SessionIdText(session);
        m_sessionId = LeadingNumber(m_sessionText);
        m_responseCSeq = LeadingNumber(message->GetCSeq());
        if (CRtspTransport* transport = message->GetTransport(CRtspTransport::kUdpUnicast)) {
            m_transportPresent = 1;
            m_serverPort = transport->m_serverPortFirst;
        } else {
            // The server port keeps the value of an earlier response, so check the flag before
            // using it.
            m_transportPresent = 0;
        }
    }
    message->ReleaseReference();
    return status;
}
