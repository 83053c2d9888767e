/*
 * Drives one streaming session and its recovery. Initialize stores the ticket and has to come
 * before JoinSession, which connects m_ssm; the answer names the host that m_oss connects to, and
 * m_rtspClient then exchanges requests and responses there until m_endpoint can listen. Media
 * reaches the sink through OnReceiveAudioData or OnReceiveDatagram. Recovery has two steps:
 * OnListenTimeOut tries another listen type on the same host, and a timer starts over from m_ssm.
 * Several of these steps share m_buffer, so its contents last just until the next use.
 */
#include "session.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "audio_stream_acceptor.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "object_trace.h"
#include "oss_connector.h"
#include "rtcp_connector.h"
#include "rtsp_client.h"
#include "server_command.h"
#include "session_greeting.h"
#include "ssm_connector.h"

namespace {

constexpr char kSsmPath[] = "/orvsa.smi?ticket=";
constexpr char kHttpScheme[] = "http://";
constexpr char kHttpsScheme[] = "https://";
constexpr char kRtspScheme[] = "rtsp://";
constexpr LONG kKeepAliveSeconds = 45;
constexpr DWORD kRetryBase = 10, kRetryRange = 10;

// A query value as RFC 3986 wants it: every byte but the unreserved ones as %XX.
CCmString PercentEncoded(const char* value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    CCmString out;
    for (const unsigned char* at = reinterpret_cast<const unsigned char*>(value); *at; ++at) {
        // Unsigned, so that a byte such as 0xE9 gives the table indexes 14 and 9 ("%E9"); as a
        // negative char its shift would index before the table.
        const unsigned char c = *at;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

bool StartsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }


// Called after kNone has been ruled out, so the default branch stands for kSessionClose. The texts
// end in "conf id = " because the caller appends the id.
const char* CommandTrace(ServerCommand command) {
    switch (command) {
    case ServerCommand::kStreamingDown:
        return "CSession::OnReceiveRTCPCmd(),Streaming down.try reconnect.conf id = ";
    case ServerCommand::kSessionCanceled:
        return "CSession::OnReceiveRTCPCmd(),Session Canceld.try reconnect.conf id = ";
    default:
        return "CSession::OnReceiveRTCPCmd(),Session Close.end session.conf id = ";
    }
}

}  // namespace

CSession::CSession(IStreamingSessionSink* sink)
    : m_sink(sink),
      m_connectionManager(CCmConnectionManager::Instance()),
      m_channelManager(CCmChannelManager::Instance()) {
    m_encrypt = std::make_unique<CMediaConfEncrypt>();
    m_ssm = std::make_unique<CSSMConnector>(this, m_channelManager);
    m_oss = std::make_unique<COSSConnector>(this, m_channelManager, m_connectionManager);
    m_endpoint = std::make_unique<CAudioStreamAcceptor>(this, m_connectionManager);
    m_rtcp = std::make_unique<CRTCPConnector>(this, m_channelManager, m_connectionManager);
    // Takes m_oss as a plain pointer, so m_oss has to exist first; SetRTSPClient below links the
    // two in the other direction.
    m_rtspClient = std::make_unique<CRTSPClient>(this, m_connectionManager, m_oss.get());
    m_buffer.reset(new char[kSessionBufferSize]());
    m_oss->SetRTSPClient(m_rtspClient.get());
    Trace(ORV_TRACE_PROGRESS, "CSession::CSession()");
}

CSession::~CSession() {
    m_encrypt.reset();
    // The media endpoint goes first: closing its connection may still report to the session,
    // which then reaches the RTSP client and the connectors.
    m_endpoint.reset();
    m_rtspClient.reset();
    m_ssm.reset();
    m_oss.reset();
    m_rtcp.reset();
    // Comes last because a callback raised while the parts above close may schedule a timer, and a
    // timer must not fire on a destroyed session.
    CancelTimers();
}

void CSession::Trace(BYTE level, const char* text) const { TraceObject(level, this, text); }

DWORD CSession::Initialize(const char* ticket, DWORD ticketLength, DWORD, DWORD, DWORD, DWORD, DWORD confId,
                           BYTE encryptionType) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::Initialize() bEncryption ", encryptionType, ",conf id = ",
                confId);
    Disconnect();
    m_reconnectCount = 0;
    if (!ticket || ticketLength == 0) {
        Trace(ORV_TRACE_FAILURE, "CSession::Initialize(), lpFileName is NULL or dwFileNamelen is 0");
        return CM_ERROR_FAILURE;
    }
    // In seconds: m_t0 is the wait after a lost stream connection, m_t1 the wait after "Streaming
    // down", m_t2 the longest gap without media, m_t3 the wait after a cancelled session.
    m_t0 = CCmTimeValue(LONG{150});
    m_t1 = CCmTimeValue(LONG{45});
    m_t2 = CCmTimeValue(LONG{45});
    m_t3 = CCmTimeValue(LONG{300});
    char* copy = new (std::nothrow) char[static_cast<size_t>(ticketLength) + 1];
    if (!copy) {
        Trace(ORV_TRACE_FAILURE, "CSession::Initialize(), OUT OF MEMORY");
        return CM_ERROR_FAILURE;
    }
    std::memcpy(copy, ticket, ticketLength);
    // The ticket comes with a length and need not be terminated; PercentEncoded reads up to a zero
    // byte, so one is added here.
    copy[ticketLength] = '\0';
    m_ticket.reset(copy);
    m_ticketLength = ticketLength;
    m_ssmConnected = 0;
    m_ossConnected = 0;
    m_initialized = 1;
    m_confId = confId;
    switch (encryptionType) {
    case 0:
        m_decrypt = 0;
        return CM_OK;
    case kUseSslEncryption:
        m_decrypt = 0;
        m_useSsl = 1;
        return CM_OK;
    default:
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::Initialize(),not supported encryption type.encryption type ",
                    encryptionType);
        return CM_ERROR_FAILURE;
    }
}

// Joins scheme, host, fixed path and encoded ticket; a ticket "a/b" ends the URL as
// "ticket=a%2Fb". On failure url keeps its former value. The port is left to the caller.
DWORD CSession::MakeSsmUrl(const char* scheme, const CCmString& host, CCmComAutoPtr<CCmHttpUrl>& url) const {
    if (!m_ticket)
        return CM_ERROR_FAILURE;
    CCmHttpUrl* made = nullptr;
    const int result = m_channelManager->CreateUrl(made, CCmString(scheme) + host + kSsmPath + PercentEncoded(m_ticket.get()));
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::JoinSession(), CreateUrl() Failed, ", "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    url = made;
    made->ReleaseReference();
    return CM_OK;
}

// Starts the join and returns what Connect says of the start. The outcome reaches the sink later:
// OnJoinResult(0) when the RTSP exchange gets to Play, OnJoinResult(1) when a proxy refuses.
DWORD CSession::JoinSession(const char* serverAddress, DWORD port) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::JoinSession(),server ip = ", serverAddress ? serverAddress : "",
                ",port = ", port, ",conf id = ", m_confId);
    if (!serverAddress)
        return CM_ERROR_FAILURE;
    // MakeSsmUrl puts the scheme in front itself, so an address that brings its own would end up
    // with two.
    if (StartsWith(serverAddress, kHttpScheme) || StartsWith(serverAddress, kHttpsScheme)) {
        Disconnect();
        TraceObject(ORV_TRACE_FAILURE, this,
                    "CSession::JoinSession(), SvrIP can't include <http://> or <https://>,conf id = ", m_confId);
        return CM_ERROR_INVALID_ARG;
    }
    if (!m_ticket)
        return CM_ERROR_FAILURE;
    // Cleared first, so that a failed build leaves no URL of an earlier join for ReconnectSsm to
    // use.
    m_ssmUrl = nullptr;
    if (MakeSsmUrl(m_useSsl ? kHttpsScheme : kHttpScheme, serverAddress, m_ssmUrl) != CM_OK)
        return CM_ERROR_FAILURE;
    m_ssmUrl->SetPortA(static_cast<WORD>(port));
    return m_ssm->Connect(m_ssmUrl.Get());
}

DWORD CSession::LeaveSession() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::LeaveSession(),conf id = ", m_confId);
    if (m_ossConnected) {
        ICmTransport* transport = nullptr;
        m_oss->GetTransport(transport);
        if (!transport)
            return CM_ERROR_FAILURE;
        char* buffer = m_buffer.get();
        m_rtspClient->Reject(&buffer, transport);
    }
    Disconnect();
    m_sink->OnLeaveResult(STREAMING_EVENT_SESSION_CLOSED);
    return CM_OK;
}

// Copies out the host that GetOssAddr stored, whatever type says, and fails while there is none.
// No size is passed, so buffer must have room for the host and its terminator.
DWORD CSession::StreamingEvent(DWORD type, char* buffer) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::StreamingEvent(),type = ", type);
    if (!m_serverAddress || !buffer)
        return CM_ERROR_FAILURE;
    const size_t length = std::strlen(m_serverAddress.get()) % 65536;
    if (length == 0)
        return CM_ERROR_FAILURE;
    std::memset(buffer, 0, length + 1);
    std::memcpy(buffer, m_serverAddress.get(), length);
    return CM_OK;
}

DWORD CSession::Destroy() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::Destroy(),conf id = ", m_confId);
    delete this;
    return CM_OK;
}

// Stops connections, listening and timers and forgets half-read frames, but keeps m_ticket,
// m_ssmUrl and m_useSsl, which a reconnect needs. Callers have to schedule their retry after this
// call; set before it, the retry would be cancelled along with the other timers.
DWORD CSession::Disconnect() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::Disconnect(),conf id = ", m_confId);
    m_ssm->Disconnect();
    m_oss->Disconnect();
    m_rtcp->Disconnect();
    m_endpoint->StopListen();
    CancelTimers();
    m_ssmConnected = 0;
    m_ossConnected = 0;
    m_answerReceived = 0;
    m_transportReported = 0;
    ResetReassembly();
    return CM_OK;
}

void CSession::CancelTimers() {
    m_ssmTimer.Cancel();
    m_streamdownTimer.Cancel();
    m_keepAliveTimer.Cancel();
    m_listenTimer.Cancel();
}

// Bytes of a cut frame belong to the old connection and would otherwise be taken for the start of
// the next one's data.
void CSession::ResetReassembly() {
    m_frames.Reset();
}

// Gives base up to base + range - 1: (10, 10) yields 10 to 19, (2, 3) yields 2 to 4. A range of 0
// returns base and so avoids a modulo by zero.
DWORD CSession::GetRandomInterval(DWORD base, DWORD range) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const DWORD interval = range == 0 ? base : base + static_cast<DWORD>(std::rand()) % range;
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::GetRandomInterval , interval = ", interval);
    return interval;
}

void CSession::ScheduleSsmRetry() {
    m_ssmTimer.Schedule(this, CCmTimeValue(static_cast<LONG>(GetRandomInterval(kRetryBase, kRetryRange))), 0);
}

// True tells the calling OnConnect to stop: the sink has been given the failure and no retry is
// planned.
bool CSession::IsRefusedByProxy(DWORD result) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnConnect(),conf id = ", m_confId, ",result = ", result);
    if (result != kConnectRefusedByProxy && result != kConnectProxyAuthFailed)
        return false;
    m_sink->OnJoinResult(1);
    return true;
}

void CSession::DropAndRetry() {
    Disconnect();
    m_sink->OnSessionEvent(STREAMING_EVENT_RECONNECTING);
    ScheduleSsmRetry();
}

// On success sends the ticket, on a failure in plain HTTP tries HTTPS, and on a failure in HTTPS
// waits for the retry timer. Setting m_useSsl is what keeps the switch from being made twice.
void CSession::OnConnect(CSSMConnector*, DWORD result) {
    if (IsRefusedByProxy(result))
        return;
    if (result == CM_OK) {
        m_ssmConnected = 1;
        m_reconnectCount = 0;
        m_ssmTimer.Cancel();
        const DWORD sent = m_ssm->SendData(m_ticket.get(), &m_ticketLength);
        if (sent != CM_OK)
            TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnConnect(), SendData() Failed,conf id = ", m_confId,
                        ",ret = ", sent);
        // Works as a watchdog here: unless OnReceiveFromSSM cancels it, the timer reconnects after
        // 10 to 19 seconds. That covers a failed SendData as well as a missing answer.
        ScheduleSsmRetry();
        return;
    }
    if (!m_useSsl) {
        m_ssm->Disconnect();
        if (!m_ssmUrl)
            return;
        CCmComAutoPtr<CCmHttpUrl> secure;
        if (MakeSsmUrl(kHttpsScheme, m_ssmUrl->GetHostName(), secure) != CM_OK)
            return;
        secure->SetPortA(m_ssmUrl->GetPort());
        TraceObject(ORV_TRACE_PROGRESS, this,
                    "CSession::OnConnect(),Failed to connect in HTTP( SSM ), Try to connect in SSL( SSM ),conf id = ",
                    m_confId);
        m_useSsl = 1;
        m_ssmUrl = secure.Get();  // later reconnects keep to SSL, as the flag says
        m_ssm->Connect(m_ssmUrl.Get());
        return;
    }
    Disconnect();
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnConnect(),Failed to connect in SSL( SSM ),join failed ,conf id = ",
                m_confId);
    ScheduleSsmRetry();
}

// Fills m_localAddr, which SendNextRequest passes along with each request, so it has to succeed on
// a new connection before the first one goes out.
DWORD CSession::GetLocalAddr(ICmTransport* transport) {
    if (!transport)
        return CM_ERROR_NOT_INITIALIZED;
    const int result = transport->GetOption(CM_OPT_TRANSPORT_LOCAL_ADDR, &m_localAddr);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::GetLocalAddr(), GetOption() Failed, ", "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

// Which request goes out is up to the RTSP client's own state; this method supplies the transport,
// buffer and local address. The trace text should end open, because the result is appended to it.
DWORD CSession::SendNextRequest(const char* failureTrace) {
    ICmTransport* transport = nullptr;
    m_oss->GetTransport(transport);
    if (!transport)
        return CM_OK;  // nothing to send on; the watchdogs take over
    char* buffer = m_buffer.get();
    const CCmString local = m_localAddr.GetIpDisplayName();
    const DWORD result = m_rtspClient->SendRTSPRequest(&buffer, transport, local.c_str());
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, failureTrace, result);
        return result;
    }
    m_keepAliveTimer.Schedule(this, CCmTimeValue(kKeepAliveSeconds), 0);
    return CM_OK;
}

void CSession::OnConnect(COSSConnector*, DWORD result) {
    if (IsRefusedByProxy(result))
        return;
    if (result != CM_OK) {
        DropAndRetry();
        return;
    }
    m_ossConnected = 1;
    m_reconnectCount = 0;
    m_ssmTimer.Cancel();
    ICmTransport* transport = nullptr;
    m_oss->GetTransport(transport);
    if (!transport)
        return;
    const DWORD local = GetLocalAddr(transport);
    if (local != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnConnect(), GetLocalAddr() Failed, dwResult = ", local);
        return;
    }
    SendNextRequest("CSession::OnConnect(), SendRTSPRequest() Failed, dwResult = ");
}

void CSession::OnConnect(CRTCPConnector* connector, DWORD result) {
    if (IsRefusedByProxy(result))
        return;
    if (result != CM_OK) {
        DropAndRetry();
        return;
    }
    ICmTransport* transport = nullptr;
    (connector ? connector : m_rtcp.get())->GetTransport(transport);
    if (!transport)
        return;
    // The greeting carries the RTSP client's session id, so this connection is opened from
    // OnStartListen, after the RTSP exchange.
    CSessionGreeting(m_confId, m_rtspClient->GetSessionId()).SendOn(transport);
}

DWORD CSession::GetOssAddr(CCmMessageBlock* body, WORD& port) {
    if (!body) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::GetOssAddr(), pSSMResponse or pszIP is NULL.conf id = ",
                    m_confId);
        return CM_ERROR_FAILURE;
    }
    const DWORD length = body->GetChainedLength();
    if (length >= kSessionBufferSize) {
        // The answer must fit the receive buffer with its terminator.
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::GetOssAddr(), answer too large, length = ", length,
                    ",conf id = ", m_confId);
        return CM_ERROR_FAILURE;
    }
    char* text = m_buffer.get();
    if (body->Read(text, length, nullptr, FALSE) != CM_OK)
        return CM_ERROR_FAILURE;
    text[length] = '\0';
    char* host = std::strstr(text, kRtspScheme);
    if (!host) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::GetOssAddr(), <Get IP> strstr() Failed,conf id = ", m_confId);
        return CM_ERROR_FAILURE;
    }
    host += std::strlen(kRtspScheme);
    const size_t hostLength = std::strcspn(host, ":");
    // strcspn stops at the terminator when there is no ":", so this catches a missing port as well
    // as an empty host.
    if (host[hostLength] == '\0' || hostLength == 0) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::GetOssAddr(), <Get IP> strcspn() Failed,conf id = ", m_confId);
        return CM_ERROR_FAILURE;
    }
    const char* portText = host + hostLength + 1;
    if (portText[std::strcspn(portText, "/")] == '\0') {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::GetOssAddr(), <Get port> strcspn() Failed,conf id = ",
                    m_confId);
        return CM_ERROR_FAILURE;
    }
    port = static_cast<WORD>(std::strtol(portText, nullptr, 10));
    char* copy = new (std::nothrow) char[hostLength + 1];
    if (!copy)
        return CM_ERROR_OUT_OF_MEMORY;
    std::memcpy(copy, host, hostLength);
    copy[hostLength] = '\0';
    m_serverAddress.reset(copy);
    return CM_OK;
}

// Handles three kinds of answer: another host to ask, a bad status to retry later, and the
// streaming host to connect to. A call without a body is ignored with m_ssmTimer left running, so
// the retry stays due.
void CSession::OnReceiveFromSSM(DWORD status, CCmMessageBlock* body) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveFromSSM(),conf id = ", m_confId, ",dwStatus = ", status);
    if (!body)
        return;
    m_ssmTimer.Cancel();
    if (status == kStatusOtherManager) {
        WORD ignoredPort = 0;
        const DWORD result = GetOssAddr(body, ignoredPort);
        if (result != CM_OK) {
            TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnReceiveFromSSM(), can't pick new SSM addr, cmResult = ",
                        result);
            return;
        }
        // The ticket goes to the named host only as the session was set to send it: over
        // HTTPS (on HTTPS's own port) once SSL is on, in plain HTTP only when that is the setting.
        CCmComAutoPtr<CCmHttpUrl> other;
        if (MakeSsmUrl(m_useSsl ? kHttpsScheme : kHttpScheme, m_serverAddress.get(), other) != CM_OK)
            return;
        other->SetPortA(m_useSsl ? kRedirectSslPort : kRedirectPort);
        // m_ssmUrl stays as it was, so a later reconnect starts again at the server given to
        // JoinSession.
        m_ssm->Connect(other.Get());
        return;
    }
    if (status != kStatusOk) {
        TraceObject(ORV_TRACE_WARNING, this, "CSession::OnReceiveFromSSM(), SSM Response status != 200, status =  ",
                    status);
        Disconnect();
        ScheduleSsmRetry();
        return;
    }
    m_answerReceived = 1;
    DWORD result = GetOssAddr(body, m_serverPort);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnReceiveFromSSM(), GetOSSAddr() Failed, join failed ,dwResult = ",
                    result);
        // From here on a failure ends the join without a retry timer, unlike the bad status above.
        Disconnect();
        m_sink->OnSessionEvent(STREAMING_EVENT_JOIN_FAILED);
        return;
    }
    // Has to precede Connect, so that the connection is opened in the right type.
    if (m_useSsl)
        m_oss->SwitchConnectionTypeSSL();
    m_reconnectCount = 0;
    result = m_oss->Connect(m_serverAddress.get(), &m_serverPort);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this,
                    "CSession::OnReceiveFromSSM(), OSS Connect() Failed, join failed ,dwResult = ", result);
        Disconnect();
        m_sink->OnSessionEvent(STREAMING_EVENT_JOIN_FAILED);
        return;
    }
    result = m_rtspClient->InitRTSPClientMsg(m_serverAddress.get(), m_ticket.get(), &m_ticketLength);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnReceiveFromSSM(), InitRTSPClientMsg() Failed, dwResult = ",
                    result);
        Disconnect();
        return;
    }
    m_ssm->Disconnect();
}

// Moves the RTSP exchange on by one step: reads the response, then sends the next request or, once
// the status is Teardown, starts listening.
void CSession::OnReceiveOSSResponse(CCmMessageBlock* data) {
    if (!data || !m_rtspClient)
        return;
    DWORD status = 0;
    m_rtspClient->GetRTSPStatus(&status);
    // Setup is over in this state, so responses such as those to keep-alive requests need no
    // handling.
    if (status == CRTSPClient::CMRGC_Teardown)
        return;
    char* buffer = m_buffer.get();
    DWORD consumed = 0;
    DWORD serverPort = 0;
    const DWORD result = m_rtspClient->RecvRTSPResponse(*data, &buffer, &consumed, &serverPort);
    if (result != CM_OK && m_rtspClient->IsResponseIncomplete()) {
        // TCP may cut a response anywhere: wait for the rest, under the media watchdog.
        TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveOSSResponse(), incomplete response, waiting");
        // Left alone when already running, so a response that trickles in cannot stretch the wait
        // beyond m_t2.
        if (!m_listenTimer.IsScheduled())
            m_listenTimer.Schedule(this, m_t2, 0);
        return;
    }
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_WARNING, this, "CSession::OnReceiveOSSResponse(), RecvRTSPResponse() Failed, dwResult = ",
                    result);
        OnListenTimeOut();
        return;
    }
    m_rtspClient->GetRTSPStatus(&status);
    m_listenTimer.Cancel();
    if (status == CRTSPClient::CMRGC_Play) {
        // In this state a request is still to be sent below, so the endpoint gets its address,
        // port and time limit before listening starts. When the response names no port, the media
        // port is that of the RTSP connection.
        m_sink->OnJoinResult(0);
        m_mediaPort = serverPort ? static_cast<WORD>(serverPort) : m_serverPort;
        m_endpoint->SetAddr(m_serverAddress.get());
        m_endpoint->SetPort(&m_mediaPort);
        m_endpoint->SetTimeOut(m_t2);
        m_endpoint->SetConfID(&m_confId);
    }
    if (status != CRTSPClient::CMRGC_Teardown) {
        if (SendNextRequest("CSession::OnReceiveOSSResponse(), SendRTSPRequest() Failed, dwResult = ") != CM_OK)
            OnListenTimeOut();
        return;
    }
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveOSSResponse(), rcStatus = ", status);
    DWORD listenType = CMRGT_NONE;
    // The exchange is complete. The watchdog armed at the end gives the first media m_t2, 45
    // seconds, to arrive before OnListenTimeOut tries another type.
    m_rtspClient->GetListenType(&listenType);
    const DWORD listening = m_endpoint->StartListen(&listenType, m_serverAddress.get(), &m_mediaPort);
    if (listening != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnReceiveOSSResponse(), StartListen() Failed, dwResult = ",
                    listening);
        OnListenTimeOut();
        return;
    }
    m_keepAliveTimer.Cancel();
    m_keepAliveTimer.Schedule(this, CCmTimeValue(kKeepAliveSeconds), 0);
    m_listenTimer.Cancel();
    m_listenTimer.Schedule(this, m_t2, 0);
}

// A refused request is retried sooner than ScheduleSsmRetry would do it: after 2 to 4 seconds
// instead of 10 to 19.
void CSession::OnReceiveOSSResponseStatus(DWORD status) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveOSSResponseStatus,response status = ", status);
    if (status == kStatusOk)
        return;
    Disconnect();
    m_ssmTimer.Schedule(this, CCmTimeValue(static_cast<LONG>(GetRandomInterval(2, 3))), 1);
}

// Common start of both media paths. It stops the watchdog, so a caller that gets true has to go on
// to RestartListenTimer or OnListenTimeOut; otherwise a stream that falls silent would go
// unnoticed.
bool CSession::BeginMedia(bool interleaved) {
    if (!m_rtspClient)
        return false;
    DWORD status = 0;
    m_rtspClient->GetRTSPStatus(&status);
    if (status == CRTSPClient::CMRGC_Play)
        m_rtspClient->SwitchRTSPClientStatus();  // media flows: playing has begun
    // Reported once per connection, as Disconnect and OnListenTimeOut clear the flag. The sink
    // gets 0 for datagrams, 1 for TCP, 2 for HTTP and 3 for SSL; another type is traced but not
    // reported.
    if (!m_transportReported) {
        m_transportReported = 1;
        if (!interleaved) {
            m_sink->OnTransportType(0);
        } else {
            DWORD type = CMRGT_NONE;
            m_oss->GetConnectionType(&type);
            const DWORD kind = type == CMRGT_TCP ? 1 : type == CMRGT_HTTP ? 2 : type == CMRGT_SSL ? 3 : 0;
            if (kind != 0)
                m_sink->OnTransportType(kind);
            TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveAudioData(),connect type = ", type,
                        ",conf id = ", m_confId);
        }
    }
    m_listenTimer.Cancel();
    return true;
}

void CSession::RestartListenTimer() {
    // A command that ended the connection leaves the watchdog off.
    if (!m_commandEnded)
        m_listenTimer.Schedule(this, m_t2, 0);
}

void CSession::OnReceiveAudioData(CCmMessageBlock* data) {
    if (!data || !BeginMedia(true))
        return;
    m_commandEnded = false;
    // A message is one run of bytes however its blocks are chained: a frame, or a command's
    // text, may go on in the next block, and a stop ends the whole message.
    const DWORD length = data->GetChainedLength();
    const char* bytes = data->GetTopLevelReadPtr();
    std::unique_ptr<char[]> joined;
    if (data->GetNext()) {
        joined.reset(new (std::nothrow) char[length]);
        if (!joined || data->Read(joined.get(), length, nullptr, FALSE) != CM_OK) {
            RestartListenTimer();
            return;
        }
        bytes = joined.get();
    }
    // Feed calls OnMediaPacket and OnCommandFrame from inside. A command there runs Disconnect,
    // which resets m_frames while Feed is still at work, so Feed has to bear that.
    const CInterleavedFrames::Outcome outcome = m_frames.Feed(bytes, length, *this);
    data->AdvanceChainedReadPtr(length);
    if (outcome == CInterleavedFrames::Outcome::kWrongPacket)
        TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveAudioData(), WRONG PACKET drop it");
    else if (outcome == CInterleavedFrames::Outcome::kInvalidFrame)
        TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnReceiveAudioData(),invalid packet.reset it.");
    RestartListenTimer();
}

void CSession::OnMediaPacket(const char* data, DWORD length) { m_sink->OnMediaData(data, length); }

// The result tells RestartListenTimer, once Feed has returned, whether the connection is gone.
void CSession::OnCommandFrame(const char* data, DWORD length) { m_commandEnded = HandleServerCommand(data, length); }

// A datagram is passed on whole, with no frames to put together. Its length may equal the buffer
// size, since no terminator is added.
void CSession::OnReceiveDatagram(CCmMessageBlock* data) {
    if (!data || !BeginMedia(false))
        return;
    m_commandEnded = false;
    const DWORD length = data->GetChainedLength();
    if (length > kSessionBufferSize) {
        // Larger than any packet the stream carries: refused, and the next transport tried.
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnReceiveDatagram(), datagram larger than the buffer, length = ",
                    length, ",conf id = ", m_confId);
        OnListenTimeOut();
        return;
    }
    char* buffer = m_buffer.get();
    if (data->Read(buffer, length) == CM_OK)
        m_sink->OnMediaData(buffer, length);
    RestartListenTimer();
}

// Opens the control connection beside the media one, on the next port up: media on 5004 gives
// control on 5005. An endpoint type of 0 gets none.
void CSession::OnStartListen(CAudioStreamAcceptor* endpoint) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnStartListen(),conf id = ", m_confId);
    DWORD type = 0;
    (endpoint ? endpoint : m_endpoint.get())->GetAcceptorType(&type);
    if (type == 0)
        return;
    m_rtcp->Disconnect();
    const WORD controlPort = static_cast<WORD>(m_mediaPort + 1);
    if (m_rtcp->Connect(m_serverAddress.get(), &controlPort, type) != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnStartListen(), Connect() Failed,conf id = ", m_confId);
        DropAndRetry();
    }
}

void CSession::OnDisconnect(CAudioStreamAcceptor* endpoint, DWORD reason) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnDisconnect(),conf id = ", m_confId, ",reason = ", reason);
    DWORD type = CMRGT_NONE;
    (endpoint ? endpoint : m_endpoint.get())->GetAcceptorType(&type);
    if (type == CMRGT_UDP)
        OnListenTimeOut();
}

// The first recovery step: ends the current exchange with Reject, lets the RTSP client switch to
// another listen type and reconnects m_oss to the same host. With no type left it goes back to
// m_ssm after 10 to 19 seconds. Without a transport it returns at once.
void CSession::OnListenTimeOut() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnListenTimeOut,conf id = ", m_confId);
    ICmTransport* transport = nullptr;
    m_oss->GetTransport(transport);
    if (!transport)
        return;
    DWORD listenType = CMRGT_NONE;
    // Read before InitRTSPClientMsg sets the client up anew, since the switch has to start from
    // the type that just failed.
    m_rtspClient->GetListenType(&listenType);
    char* buffer = m_buffer.get();
    m_rtspClient->Reject(&buffer, transport);
    m_rtspClient->InitRTSPClientMsg(m_serverAddress.get(), m_ticket.get(), &m_ticketLength);
    m_rtspClient->SwitchListenTypeFrom(&listenType);
    m_rtspClient->GetListenType(&listenType);
    m_sink->OnSessionEvent(STREAMING_EVENT_RECONNECTING);
    // CMRGT_NONE after the switch means that no further type is left to try.
    if (listenType != CMRGT_NONE) {
        m_keepAliveTimer.Cancel();
        m_listenTimer.Cancel();
        m_ossConnected = 0;
        m_oss->Disconnect();
        m_transportReported = 0;
        m_oss->Connect(m_serverAddress.get(), &m_serverPort);
        return;
    }
    Disconnect();
    ScheduleSsmRetry();
    m_ssmConnected = 0;
    m_answerReceived = 0;
}

// Shared by the retry timers and the failed keep-alive. Disconnect keeps m_ssmUrl, so the
// reconnect uses the URL last stored; without one the session stays down.
void CSession::ReconnectSsm() {
    ++m_reconnectCount;
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnTimer(), Reconnect SSM, dwConnectCount = ", m_reconnectCount,
                "conf id = ", m_confId);
    m_sink->OnSessionEvent(STREAMING_EVENT_RECONNECTING);
    Disconnect();
    if (m_ssmUrl)
        m_ssm->Connect(m_ssmUrl.Get());
}

void CSession::OnTimer(CCmTimerWrapperID* id) {
    if (id == &m_ssmTimer || id == &m_streamdownTimer) {
        TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnTimer(), SsmTimer or StreamdownTimer,conf id = ", m_confId);
        ReconnectSsm();
    } else if (id == &m_keepAliveTimer) {
        DWORD status = 0;
        m_rtspClient->GetRTSPStatus(&status);
        if (status != CRTSPClient::CMRGC_Teardown)
            return;
        ICmTransport* transport = nullptr;
        m_oss->GetTransport(transport);
        if (transport) {
            char* buffer = m_buffer.get();
            m_rtspClient->SendOptionRequest(&buffer, transport);
            return;
        }
        Disconnect();
        TraceObject(ORV_TRACE_WARNING, this, "CSession::OnTimer(), Failed to keep alive (Trpt can't use),conf id = ",
                    m_confId);
        ReconnectSsm();
    } else if (id == &m_listenTimer) {
        TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnTimer(), ListenTimer,conf id = ", m_confId);
        m_listenTimer.Cancel();
        OnListenTimeOut();
    }
}

// Traced and no more: OnReceiveFromSSM closes this connection itself once the stream is set up,
// and while an answer is awaited m_ssmTimer brings the retry.
void CSession::OnDisconnect(CSSMConnector*, DWORD reason) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnDisconnect(),conf id = ", m_confId, ",reason = ", reason);
    TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnDisconnect(), SSM disconnect, dwResult = ", reason);
}

// A lost stream connection waits m_t0, 150 seconds, before the retry. When SSL is asked for, the
// reconnect is immediate, and the flag makes OnReceiveFromSSM switch m_oss to SSL on the next
// pass.
void CSession::OnDisconnect(COSSConnector*, DWORD reason) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnDisconnect(),conf id = ", m_confId, ",reason = ", reason);
    TraceObject(ORV_TRACE_FAILURE, this,
                "CSession::OnDisconnect(), OSS or Acceptor or RTCP disconnect, try reconnect,conf id = ", m_confId,
                ",dwResult = ", reason);
    Disconnect();
    if (reason == kDisconnectNeedSsl) {
        TraceObject(ORV_TRACE_PROGRESS, this, "CSession::OnDisconnect(),need change to SSL.conf id = ", m_confId);
        m_useSsl = 1;
        if (m_ssmUrl)
            m_ssm->Connect(m_ssmUrl.Get());
    } else {
        m_ssmTimer.Schedule(this, m_t0, 0);
    }
    m_sink->OnSessionEvent(STREAMING_EVENT_RECONNECTING);
}

// The cast picks the COSSConnector overload, as a bare nullptr would fit several. That overload
// does not look at its connector, so null will do.
void CSession::OnDisconnect(CRTCPConnector*, DWORD reason) { OnDisconnect(static_cast<COSSConnector*>(nullptr), reason); }

void CSession::OnResend(CSSMConnector*) {
    Trace(ORV_TRACE_PROGRESS, "CSession::OnResend()");
    m_ssm->Disconnect();
}

void CSession::OnResend(COSSConnector*) {
    Trace(ORV_TRACE_PROGRESS, "CSession::OnResend()");
    m_oss->Disconnect();
}

void CSession::OnResend(CRTCPConnector*) { Trace(ORV_TRACE_PROGRESS, "CSession::OnResend()"); }

// Takes a bare command text or one wrapped in a frame, and reads just the first block of the
// message.
void CSession::OnReceiveRTCPCmd(CCmMessageBlock* data) {
    if (!data)
        return;
    const char* text = data->GetTopLevelReadPtr();
    DWORD length = data->GetTopLevelLength();
    if (!text)
        return;
    // A channel-1 frame: the command is its data, not its header (whose length bytes may
    // read as any letter).
    if (length >= CInterleavedFrames::kHeaderLength && text[0] == CInterleavedFrames::kFrameMark &&
        static_cast<BYTE>(text[1]) == CInterleavedFrames::kCommandChannel) {
        // High byte first: 0x00 0x0D is 13, the length of "Session Close". The BYTE casts keep
        // values from 0x80 up from turning negative.
        const DWORD frameLength = (static_cast<DWORD>(static_cast<BYTE>(text[2])) << 8) | static_cast<BYTE>(text[3]);
        text += CInterleavedFrames::kHeaderLength;
        // Bounded by the bytes at hand as well as by the frame, so a cut frame is not read past
        // its end and data behind the frame is left out.
        length = std::min(length - CInterleavedFrames::kHeaderLength, frameLength);
    }
    HandleServerCommand(text, length);
}

// True means that a command was recognized and the connections are down; OnCommandFrame keeps this
// as m_commandEnded. An unknown text changes nothing.
bool CSession::HandleServerCommand(const char* text, DWORD length) {
    if (!text || !std::memchr(text, 'S', length)) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSession::OnReceiveRTCPCmd(), Can't match.rtcp cmd is not valid.conf id = ",
                    m_confId);
        return false;
    }
    const ServerCommand command = MatchServerCommand(text, length);
    if (command == ServerCommand::kNone)
        return false;
    TraceObject(ORV_TRACE_PROGRESS, this, CommandTrace(command), m_confId);
    // Precedes the switch because it would cancel the timers set there.
    Disconnect();
    switch (command) {
    case ServerCommand::kStreamingDown:
        m_streamdownTimer.Schedule(this, m_t1, 0);
        m_sink->OnSessionEvent(STREAMING_EVENT_RECONNECTING);
        break;
    case ServerCommand::kSessionCanceled:
        m_ssmTimer.Schedule(this, m_t3, 0);
        m_sink->OnSessionEvent(STREAMING_EVENT_SESSION_CANCELLED);
        break;
    default:
        // No timer here: after a close the session stays down until JoinSession is called again.
        m_sink->OnSessionEvent(STREAMING_EVENT_SESSION_CLOSED);
        break;
    }
    return true;
}
