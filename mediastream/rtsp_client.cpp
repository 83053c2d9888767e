/*
 * Builds RTSP requests in a buffer lent by the session, sends them over the given transport and
 * decodes the answers. InitRTSPClientMsg must come first, since it creates the message object that
 * senders and receiver need. m_rcStatus then selects the request in SendRTSPRequest, and a
 * successful RecvRTSPResponse moves it and m_cseq on by one step. The answer to SETUP supplies the
 * session text that PLAY and TEARDOWN send back.
 */
#include "rtsp_client.h"

#include <cstring>
#include <new>

#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "netkit/transport.h"
#include "object_trace.h"
#include "ticket_mask.h"

namespace {

constexpr DWORD kHttpTypeBits = 0x30;
constexpr DWORD kSslTypeBits = 0xCC;
// The two masks together give 0xFC, so in the low byte only bits 0 and 1 can be set on a transport
// that gets plain text.
constexpr DWORD kTunnelTypeBits = kHttpTypeBits | kSslTypeBits;

// Both ends count, so 300 passes. A status of 0, left by an incomplete response, fails.
bool IsSuccess(DWORD status) { return status >= 200 && status <= 300; }

}  // namespace

CRTSPClient::CRTSPClient(CSession* session, CCmConnectionManager* connectionManager, COSSConnector* connector)
    : m_session(session), m_connectionManager(connectionManager), m_connector(connector) {}

CRTSPClient::~CRTSPClient() = default;

DWORD CRTSPClient::InitRTSPClientMsg(const char* serverAddress, const char* ticket, const DWORD* ticketLength) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::InitRTSPClientMsg()");
    if (!serverAddress || !ticket || !ticketLength)
        return CM_ERROR_NULL_POINTER;
    m_message.reset(new (std::nothrow) CRtspClientMessage(serverAddress, ticket, *ticketLength));
    if (!m_message) {
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient::InitRTSPClientMsg(), OUT OF MEMORY");
        return CM_ERROR_OUT_OF_MEMORY;
    }
    // The reset does not touch m_round or m_listenType, so both are set here for the new dialogue.
    ResetRTSPStatus();
    m_round = CMRGR_Initial;
    m_listenType = CMRGT_UDP;
    return CM_OK;
}

DWORD CRTSPClient::ReadTransportType(ICmTransport* transport, DWORD& type) const {
    type = 0;
    const int result = transport->GetOption(CM_OPT_TRANSPORT_TRAN_TYPE, &type);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient, GetOption() Failed, cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

DWORD CRTSPClient::SendText(char* buffer, DWORD length, ICmTransport* transport, DWORD transportType,
                            DWORD base64Failure) {
    DWORD sendLength = length;
    if ((transportType & 0xFF & kTunnelTypeBits) != 0) {
        std::string encoded;
        // The encoded text and its NUL must fit the lent buffer.
        if (m_base64.Base64(TRUE, buffer, length, encoded) != 0 || encoded.size() + 1 > kSessionBufferSize) {
            TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient, Base64 encoding Failed");
            return base64Failure;
        }
        // Replaces the plain request in the caller's buffer, so this waits until the size check
        // has passed. Base64 makes four characters of every three bytes: 300 bytes need at least
        // 401 with the NUL.
        std::memcpy(buffer, encoded.data(), encoded.size());
        buffer[encoded.size()] = '\0';
        // A tunnel request is sent with its NUL counted; a plain one goes out with exactly the
        // encoded length.
        sendLength = static_cast<DWORD>(encoded.size()) + 1;
    }
    CCmMessageBlock block(sendLength, buffer, sendLength);
    if (!block.IsValid())
        return CM_ERROR_OUT_OF_MEMORY;
    const int result = transport->SendData(block);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient, SendData() Failed, cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

DWORD CRTSPClient::SendRTSPRequest(char** buffer, ICmTransport* transport, const char* localAddress) {
    // Once PLAY has been answered the status is CMRGC_Teardown and no further request is due from
    // here; Reject sends the TEARDOWN.
    if (!m_sessionText.empty() && m_rcStatus == CMRGC_Teardown) {
        TraceObject(ORV_TRACE_WARNING, this, "CRTSPClient::SendRTSPRequest(), Playing...");
        return CM_ERROR_FAILURE;
    }
    if (!buffer || !*buffer || !transport)
        return CM_ERROR_NULL_POINTER;
    if (!m_message)
        return CM_ERROR_FAILURE;
    DWORD type = 0;
    if (ReadTransportType(transport, type) != CM_OK)
        return CM_ERROR_FAILURE;
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::SendRTSPRequest(), rcStatus = ", m_rcStatus);
    char* text = *buffer;
    DWORD length = 0;
    int result = CM_OK;
    switch (m_rcStatus) {
    case CMRGC_Option:
        result = m_message->EncodeOptions(text, kSessionBufferSize, length, m_cseq, "*");
        break;
    case CMRGC_Describes:
        result = m_message->EncodeDescribe(text, kSessionBufferSize, length, m_cseq, nullptr, nullptr);
        if (result == CM_OK)
            TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::SendRTSPRequest(), ", MaskTicket(text));
        break;
    case CMRGC_Setup: {
        // The actual transport overrides the listen type chosen earlier. SSL is tested last, so it
        // wins if bits of both groups are set.
        if (type & kHttpTypeBits)
            m_listenType = CMRGT_HTTP;
        if (type & kSslTypeBits)
            m_listenType = CMRGT_SSL;
        TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::SendRTSPRequest(), ListenType = ", m_listenType);
        if (m_listenType == CMRGT_NONE) {
            TraceObject(ORV_TRACE_WARNING, this, "CRTSPClient::SendRTSPRequest(), ListenType = CSession::CMRGT_NONE");
            return CM_ERROR_FAILURE;
        }
        const char* local = localAddress ? localAddress : "";
        // Only UDP names a client port, 2000; the other types pass port 0 and TRUE for the flag.
        if (m_listenType == CMRGT_UDP)
            result = m_message->EncodeSetup(text, kSessionBufferSize, length, m_cseq, kUdpClientPort, local, nullptr,
                                            FALSE, 0);
        else
            result = m_message->EncodeSetup(text, kSessionBufferSize, length, m_cseq, 0, local, nullptr, TRUE, 0);
        break;
    }
    case CMRGC_Play:
        if (m_sessionText.empty()) {
            TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient::SendRTSPRequest(), CMRGC_Play, no Session ID");
            return CM_ERROR_FAILURE;
        }
        result = m_message->EncodePlay(text, kSessionBufferSize, length, m_cseq, m_sessionText, nullptr);
        break;
    default:
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient::SendRTSPRequest(), Unknow status");
        return CM_ERROR_FAILURE;
    }
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient::SendRTSPRequest(), Encode msg Failed, rcStatus = ",
                    m_rcStatus);
        return CM_ERROR_FAILURE;
    }
    // Neither m_rcStatus nor m_cseq changes on sending, so a repeated call sends the same request
    // with the same number until a successful response arrives.
    return SendText(text, length, transport, type, CM_ERROR_FAILURE);
}

// Sends OPTIONS whatever m_rcStatus says and leaves the dialogue state alone. The error codes
// differ by step: CM_ERROR_PARTIAL_DATA for encoding, CM_ERROR_NOT_IMPLEMENTED for Base64.
DWORD CRTSPClient::SendOptionRequest(char** buffer, ICmTransport* transport) {
    if (!buffer || !*buffer || !transport)
        return CM_ERROR_NULL_POINTER;
    if (!m_message)
        return CM_ERROR_NOT_INITIALIZED;
    DWORD length = 0;
    if (m_message->EncodeOptions(*buffer, kSessionBufferSize, length, m_cseq, "*") != CM_OK)
        return CM_ERROR_PARTIAL_DATA;
    DWORD type = 0;
    if (ReadTransportType(transport, type) != CM_OK)
        return CM_ERROR_FAILURE;
    return SendText(*buffer, length, transport, type, CM_ERROR_NOT_IMPLEMENTED);
}

// Sends TEARDOWN, which needs the session text from SETUP. The text and status stay as they are
// until ResetRTSPStatus clears them.
DWORD CRTSPClient::Reject(char** buffer, ICmTransport* transport) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::Reject()");
    if (m_sessionText.empty()) {
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient::SendRTSPRequest(), CMRGC_Teardown, no Session ID");
        return CM_ERROR_FAILURE;
    }
    if (!buffer || !*buffer || !transport)
        return CM_ERROR_NULL_POINTER;
    if (!m_message)
        return CM_ERROR_FAILURE;
    DWORD length = 0;
    if (m_message->EncodeTeardown(*buffer, kSessionBufferSize, length, m_cseq, m_sessionText) != CM_OK)
        return CM_ERROR_FAILURE;
    DWORD type = 0;
    if (ReadTransportType(transport, type) != CM_OK)
        return CM_ERROR_FAILURE;
    return SendText(*buffer, length, transport, type, CM_ERROR_FAILURE);
}

// Gathers a response that may come in several pieces, decodes it and advances the dialogue on
// success. serverPort is written only for SETUP, so callers should set it beforehand.
DWORD CRTSPClient::RecvRTSPResponse(CCmMessageBlock& data, char** buffer, DWORD* consumed, DWORD* serverPort) {
    if (!buffer || !*buffer)
        return CM_ERROR_NULL_POINTER;
    if (!m_message)
        return CM_ERROR_FAILURE;
    DWORD ignored = 0;
    DWORD& used = consumed ? *consumed : ignored;
    const DWORD incoming = data.GetChainedLength();
    // New bytes follow those held from an unfinished response, and the whole is decoded again:
    // with 100 held and 50 arriving, start is 100 and 150 bytes are decoded. In other states the
    // buffer is filled from its beginning.
    const DWORD start = m_round == CMRGR_NotRounded ? m_buffered : 0;
    // m_buffered never exceeds kSessionBufferSize, so the subtraction cannot wrap, whereas adding
    // start to a huge incoming length could.
    if (incoming > kSessionBufferSize - start) {
        // A response larger than the buffer is refused, never written past its end.
        TraceObject(ORV_TRACE_FAILURE, this, "CRTSPClient::RecvRTSPResponse(), response too large, length = ",
                    start + incoming);
        // Drops the held bytes and leaves the NotRounded state, so the next data starts at the
        // beginning of the buffer.
        m_buffered = 0;
        m_round = CMRGR_Rounded;
        m_lastStatus = 0;
        return CM_ERROR_FAILURE;
    }
    if (data.Read(*buffer + start, incoming, nullptr, FALSE) != CM_OK)
        return CM_ERROR_FAILURE;
    m_buffered = start + incoming;
    const DWORD status = m_message->DecodeResponse(*buffer, m_buffered, used);
    m_lastStatus = status;
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::RecvRTSPResponse(), status = ", status);
    // An incomplete response and an error status such as 404 both keep their bytes and return
    // failure. IsResponseIncomplete tells them apart, since only the first leaves m_lastStatus at
    // 0.
    if (!IsSuccess(status)) {
        m_round = CMRGR_NotRounded;
        return CM_ERROR_FAILURE;
    }
    if (m_round == CMRGR_NotRounded)
        m_round = CMRGR_Rounded;  // a held response is complete
    m_buffered = 0;
    // Must run before SwitchRTSPClientStatus, which moves the status past CMRGC_Setup.
    if (m_rcStatus == CMRGC_Setup) {
        m_sessionId = m_message->GetSessionId();
        m_sessionText = m_message->GetSessionText();
        if (serverPort)
            *serverPort = m_message->GetServerPort();
    }
    SwitchRTSPClientStatus();
    return CM_OK;
}

// Returns to OPTIONS with sequence number 1. m_round is kept, but with m_buffered at 0 the next
// response starts at the beginning of the buffer in any state.
DWORD CRTSPClient::ResetRTSPStatus() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::ResetRTSPStatus()");
    m_rcStatus = CMRGC_Option;
    m_cseq = 1;
    m_sessionId = 0;
    m_sessionText.clear();
    m_buffered = 0;
    return CM_OK;
}

DWORD CRTSPClient::SwitchRTSPClientStatus() {
    ++m_cseq;
    // The status stops at CMRGC_Last, while m_cseq goes on counting.
    if (m_rcStatus < CMRGC_Last)
        ++m_rcStatus;
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::SwitchRTSPClientStatus(), rcStatus = ", m_rcStatus);
    return CM_OK;
}

DWORD CRTSPClient::SwitchListenType() {
    // Relies on the CMRGT values lying next to each other with CMRGT_NONE at the bottom. Once
    // there, it stays, and SETUP is refused unless the transport's type bits select a tunnel.
    if (m_listenType > CMRGT_NONE)
        --m_listenType;
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTSPClient::SwitchListenType(), ListenType = ", m_listenType);
    return CM_OK;
}

DWORD CRTSPClient::SwitchListenTypeFrom(const DWORD* listenType) {
    if (!listenType)
        return CM_ERROR_NULL_POINTER;
    // The given type is the starting point, not the result: the client ends up one step below it,
    // or at CMRGT_NONE if that was given.
    m_listenType = *listenType;
    return SwitchListenType();
}

DWORD CRTSPClient::GetRTSPStatus(DWORD* status) const {
    if (!status)
        return CM_ERROR_NULL_POINTER;
    *status = m_rcStatus;
    return CM_OK;
}

DWORD CRTSPClient::GetListenType(DWORD* listenType) const {
    if (!listenType)
        return CM_ERROR_NULL_POINTER;
    *listenType = m_listenType;
    return CM_OK;
}
