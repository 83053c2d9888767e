/*
 * Connects to the streaming server by trying plain TCP, then an HTTP tunnel, then the same tunnel
 * over SSL. The m_tried flags record which ways were begun, and Connect picks the next from them,
 * so a failure callback moves on by calling it again. A tunnel is a POST channel and a GET channel
 * tied by one cookie, and it stands once the server's reply accepts it. After that, received data
 * is sorted into RTSP responses, server commands and media for the session.
 */
#include "oss_connector.h"

#include <openssl/rand.h>

#include <algorithm>

#include "connect_start.h"
#include "netkit/connection_manager.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "netkit/time_value.h"
#include "object_trace.h"
#include "rtsp_client.h"
#include "connector_sink.h"

namespace {

constexpr char kFrameMark = '$';
constexpr char kCommandChannel = 1;
constexpr DWORD kTunnelChannelFlags = CCmChannelManager::CFLAG_WITH_BROWSER_PROXY;
// A date long past, so that a cache on the way treats the exchange as stale at once.
constexpr char kNeverExpires[] = "Mon, 18 May 1974 00:00:00 GMT";
constexpr char kTunnelAccept[] = "application/x-rtsp-tunnelled, */*";
// The request body the POST declares; the requests that follow stay inside it.
constexpr char kPostBodyLength[] = "32767";
// Half a second between the GET channel's opening and its request.
constexpr LONG kGetDelayUsec = 500000;
// The reply's byte that accepts the tunnel (0) or refuses it.
constexpr DWORD kTunnelReplyByte = 2;

}  // namespace

COSSConnector::COSSConnector(IConnectorSink* session, CCmChannelManager* channelManager,
                             CCmConnectionManager* connectionManager)
    : m_session(session), m_channelManager(channelManager), m_connectionManager(connectionManager) {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::COSSConnector");
    MakeCookie();
}

COSSConnector::~COSSConnector() {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::~COSSConnector");
    Reset();
}

// On failure the cookie is not set, and HTTPConnect then refuses to start a tunnel; the TCP way
// does not need it.
void COSSConnector::MakeCookie() {
    // Made once: every tunnel of this connector carries the same cookie. It identifies the
    // tunnel to the server, so it is never traced.
    unsigned char random[kCookieLength];
    if (RAND_bytes(random, sizeof random) != 1) {
        TraceObject(ORV_TRACE_WARNING, this, "COSSConnector::GetGuid,gen random failed. ");
        return;
    }
    std::string encoded;
    if (m_base64.Base64(TRUE, reinterpret_cast<const char*>(random), sizeof random, encoded) != CM_OK ||
        encoded.size() < kCookieLength) {
        TraceObject(ORV_TRACE_WARNING, this, "COSSConnector::GetGuid,encode failed. ");
        return;
    }
    // Base64 makes 4 characters of every 3 bytes, so the text is longer than the random input and
    // is cut back to kCookieLength.
    m_cookie = encoded.substr(0, kCookieLength);
}

// Starts one attempt per call; its outcome arrives through the callbacks. The caller's port counts
// only for TCP, as the tunnels use m_httpPort and m_sslPort, but the pointer must not be null in
// either case.
DWORD COSSConnector::Connect(const char* address, const WORD* port) {
    if (!address || !port)
        return CM_ERROR_INVALID_ARG;
    m_address = address;
    if (!m_triedTcp) {
        TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::Connect(), will connect in TCP,", address, ":", *port);
        MarkAttempt();
        return TCPConnect(address, port);
    }
    if (!m_triedHttp) {
        TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::Connect(), will connect in HTTP ( 80 )");
        MarkAttempt();
        return HTTPConnect(address, m_httpPort);
    }
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::Connect(), will connect in SSL");
    // Marked before the attempt starts, because HTTPConnect reads m_triedSsl to choose between
    // https and http.
    MarkAttempt();
    return HTTPConnect(address, m_sslPort);
}

// Sets the first flag still clear, so the flags fill in the order TCP, HTTP, SSL. With the first
// two set, further calls only set the third again.
void COSSConnector::MarkAttempt() {
    if (!m_triedTcp)
        m_triedTcp = 1;
    else if (!m_triedHttp)
        m_triedHttp = 1;
    else
        m_triedSsl = 1;
}

// Makes the next Connect go straight to SSL by marking the two earlier ways as used. Nothing is
// opened or closed here, and a Disconnect in between clears the flags, so that the order starts at
// TCP again.
DWORD COSSConnector::SwitchConnectionTypeSSL() {
    m_connectionType = CMRGT_SSL;
    m_triedTcp = 1;
    m_triedHttp = 1;
    m_triedSsl = 0;
    return CM_OK;
}

void COSSConnector::ReleaseConnection() {
    if (m_transport) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
    if (m_connector) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
}

// Ends both channels and the pause timer and clears the handshake state. The attempt flags are
// kept, so that a failed tunnel can still move on to the next way.
void COSSConnector::ReleaseChannels() {
    m_getTimer.Cancel();
    if (m_postChannel) {
        m_postChannel->Disconnect(0);
        m_postChannel = nullptr;
    }
    if (m_getChannel) {
        m_getChannel->Disconnect(0);
        m_getChannel = nullptr;
    }
    m_postSent = 0;
    m_tunnelEstablished = 0;
}

// Also forgets the attempts, unlike the two releases. A caller that wants to move on rather than
// start over must mark the used way again afterwards.
void COSSConnector::Reset() {
    ReleaseConnection();
    ReleaseChannels();
    m_triedTcp = m_triedHttp = m_triedSsl = 0;
}

// Does not call the session, which lets OnDisconnect clean up through it before reporting.
DWORD COSSConnector::Disconnect() {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::Disconnect()");
    Reset();
    return CM_OK;
}

DWORD COSSConnector::TCPConnect(const char* address, const WORD* port) {
    // StartConnect drops only an earlier connector; this also closes a transport that is already
    // established.
    ReleaseConnection();
    const int result = StartConnect(m_connectionManager, kTcpConnectorType, m_connector, m_serverAddr, this, address,
                                    *port);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::TCPConnect(), CreateConncetionClient() Failed, ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

// Creates the URL and a client channel for it, without opening the channel. The channel pointer is
// assigned only on success, while the URL may already be replaced when creating the channel fails.
DWORD COSSConnector::MakeTunnelChannel(const CCmString& spec, WORD port, CCmComAutoPtr<CCmHttpUrl>& url,
                                       CCmComAutoPtr<ICmChannelHttpClient>& channel, const char* urlTrace,
                                       const char* channelTrace) {
    CCmHttpUrl* made = nullptr;
    int result = m_channelManager->CreateUrl(made, spec);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_PROGRESS, this, urlTrace, result);
        return CM_ERROR_FAILURE;
    }
    url = made;
    made->ReleaseReference();
    // The spec holds no port, so the URL gets it here.
    url->SetNameAndPort(m_address, port);
    ICmChannelHttpClient* client = nullptr;
    result = m_channelManager->CreateChannelHttpClient(client, url.Get(), kTunnelChannelFlags);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_PROGRESS, this, channelTrace, result);
        return CM_ERROR_FAILURE;
    }
    channel = client;
    client->ReleaseReference();
    return CM_OK;
}

DWORD COSSConnector::HTTPConnect(const char* address, WORD port) {
    if (!address)
        return CM_ERROR_INVALID_ARG;
    // A flag left over from an earlier tunnel would mislead OnConnect: with m_postSent still set
    // it would take the new POST channel for the GET.
    ReleaseChannels();
    if (m_cookie.size() != kCookieLength) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::HTTPConnect(), no tunnel cookie");
        return CM_ERROR_FAILURE;
    }
    m_serverAddr.Set(address, 0);
    m_serverAddr.SetPortA(port);
    // The GET's URL is this one with the cookie appended, while the POST carries the cookie in its
    // body; that is how the two requests can be matched.
    const CCmString post = CCmString(m_triedSsl ? "https://" : "http://") + address + kTunnelPath;
    if (MakeTunnelChannel(post, port, m_postUrl, m_postChannel, "COSSConnector::HTTPConnect(), CreateUrl() Failed( Post ), ",
                          "COSSConnector::HTTPConnect(), CreateChannelHttpClient() Failed( Post ), ") != CM_OK ||
        MakeTunnelChannel(post + m_cookie, port, m_getUrl, m_getChannel,
                          "COSSConnector::HTTPConnect(), CreateUrl() Failed( Get ), ",
                          "COSSConnector::HTTPConnect(), CreateChannelHttpClient() Failed( Get ), ") != CM_OK) {
        ReleaseChannels();
        return CM_ERROR_FAILURE;
    }
    // The GET channel opens once the POST request is out.
    const int opened = m_postChannel->AsyncOpen(this);
    if (opened != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::HTTPConnect(), AsyncOpen() Failed, ", opened);
        ReleaseChannels();
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

// In a tunnel, requests go out on the POST channel, so that is the one handed back. The result is
// CM_OK even when the pointer is null, so callers must check the pointer; no reference is taken
// for them here.
DWORD COSSConnector::GetTransport(ICmTransport*& transport) const {
    switch (m_connectionType) {
    case CMRGT_TCP:
        transport = m_transport.Get();
        break;
    case CMRGT_HTTP:
    case CMRGT_SSL:
        transport = m_postChannel.Get();
        break;
    default:
        transport = nullptr;
        break;
    }
    return CM_OK;
}

DWORD COSSConnector::GetConnectionType(DWORD* type) const {
    if (!type)
        return CM_ERROR_NULL_POINTER;
    *type = m_connectionType;
    return CM_OK;
}

// Ends the TCP attempt. On success the transport is taken over and the session told. If the sink
// cannot be attached, the session hears of the failure and a later Connect begins at HTTP. If the
// connect itself failed, HTTP is tried at once and the session is told only if that cannot start.
void COSSConnector::OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) {
    if (result == CM_OK && requestId && requestId->IsConnector() && transport) {
        if (transport->OpenWithSink(this) == CM_OK && transport->GetSink() == this) {
            DWORD limit = kReceiveLimit;
            transport->SetOption(CM_OPT_TRANSPORT_RCV_LIMIT, &limit);
            m_connectionType = CMRGT_TCP;
            m_transport = transport;
            m_connector = nullptr;
            m_session->OnConnect(this, CM_OK);
            return;
        }
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::OnConnectIndication(), OpenWithSink() Failed, ",
                    transport, " ", m_connector.Get());
        transport->Disconnect(0);
        Reset();
        m_triedTcp = 1;
        m_session->OnConnect(this, CM_ERROR_FAILURE);
        return;
    }
    TraceObject(ORV_TRACE_WARNING, this, "COSSConnector::OnConnectIndication(), Failed to connect ", "Addr = ",
                m_serverAddr.GetIpDisplayName(), " Port = ", m_serverAddr.GetPort());
    // Reset clears all three flags and MarkAttempt then sets the first, so the Connect below picks
    // HTTP instead of repeating TCP.
    Reset();
    MarkAttempt();
    if (m_client)
        m_client->ResetRTSPStatus();
    // Connect assigns m_address from its argument, so it is given a copy and not the member's own
    // buffer.
    const std::string address = m_address;
    const WORD port = m_httpPort;
    if (Connect(address.c_str(), &port) != CM_OK)
        m_session->OnConnect(this, CM_ERROR_FAILURE);
}

// Serves both channels of a tunnel and tells them apart by m_postSent: clear means the POST
// channel has opened, set means the GET channel has.
void COSSConnector::OnConnect(int result, ICmChannel* channel) {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::OnConnect(),reason = ", result);
    if (result != CM_OK) {
        if (m_client)
            m_client->ResetRTSPStatus();
        const std::string address = m_address;
        const WORD port = !m_triedHttp ? m_httpPort : m_sslPort;
        // After a failed HTTP attempt only m_triedSsl is clear, so Connect goes on to SSL. After a
        // failed SSL attempt all are set and the session is told.
        if ((!m_triedHttp || !m_triedSsl) && Connect(address.c_str(), &port) == CM_OK)
            return;
        ReleaseChannels();
        m_session->OnConnect(this, CM_ERROR_FAILURE);
        return;
    }
    DWORD limit = kReceiveLimit;
    if (!channel || channel->SetOption(CM_OPT_TRANSPORT_RCV_LIMIT, &limit) != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::OnConnect(), SetOption() Failed, ");
        if (m_postChannel) {
            m_postChannel->Disconnect(0);
            m_postChannel = nullptr;
        }
        return;
    }
    m_connectionType = m_triedSsl ? CMRGT_SSL : CMRGT_HTTP;
    if (m_postSent) {
        // The GET channel: its request follows the POST's after a pause.
        if (!m_tunnelEstablished)
            m_getTimer.Schedule(this, CCmTimeValue(LONG{0}, kGetDelayUsec), 1);
        return;
    }
    m_postChannel->SetRequestMethod("POST");
    m_postChannel->SetOrAddRequestHeader("Pragma", "no-cache");
    m_postChannel->SetOrAddRequestHeader("Expires", kNeverExpires);
    m_postChannel->SetOrAddRequestHeader("Accept", kTunnelAccept);
    m_postChannel->SetOrAddRequestHeader("Content-type", "application/x-pncmd");
    m_postChannel->SetOrAddRequestHeader("Content-length", kPostBodyLength);
    DWORD on = 1;
    m_postChannel->SetOption(CM_OPT_CHANNEL_HTTP_STREAM, &on);
    m_postChannel->SetOption(CM_OPT_CHANNEL_HTTP_KEEP_ALIVE, &on);
    const std::string start = m_cookie + "\r\n";
    CCmMessageBlock body(static_cast<DWORD>(start.size()), start.data(), static_cast<DWORD>(start.size()));
    m_postChannel->SendData(body);
    // Set before the GET channel opens, since that channel's OnConnect would otherwise send the
    // POST again.
    m_postSent = 1;
    const int opened = m_getChannel ? m_getChannel->AsyncOpen(this) : CM_ERROR_NOT_INITIALIZED;
    if (opened != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::OnConnect(), SendData() Failed, ", opened);
        channel->Disconnect(0);
        m_session->OnConnect(this, CM_ERROR_FAILURE);
    }
}

// Checks the handshake state again when the pause ends, and sends the GET only while the tunnel
// still waits for it.
void COSSConnector::OnTimer(CCmTimerWrapperID* id) {
    if (id != &m_getTimer || !m_postSent || m_tunnelEstablished || !m_getChannel)
        return;
    SendGetRequest();
}

void COSSConnector::SendGetRequest() {
    m_getChannel->SetRequestMethod("GET");
    m_getChannel->SetOrAddRequestHeader("Expires", kNeverExpires);
    m_getChannel->SetOrAddRequestHeader("Pragma", "no-cache");
    m_getChannel->SetOrAddRequestHeader("Accept", kTunnelAccept);
    DWORD on = 1;
    m_getChannel->SetOption(CM_OPT_CHANNEL_HTTP_STREAM, &on);
    CCmMessageBlock empty(0);
    const int sent = m_getChannel->SendData(empty);
    if (sent != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::OnConnect(), SendData() Failed, ", sent);
        m_session->OnConnect(this, CM_ERROR_FAILURE);
    }
}

// The third byte decides: a 2-byte reply counts as a refusal, and a 3-byte reply ending in 0
// accepts. A refusal over HTTP moves on to SSL; a refusal over SSL clears everything, and the
// session is told.
void COSSConnector::OnTunnelReply(const CCmMessageBlock& data) {
    // The reply must hold the byte that decides before it is read.
    const bool accepted = data.GetTopLevelLength() > kTunnelReplyByte &&
                          data.GetTopLevelReadPtr()[kTunnelReplyByte] == 0;
    if (accepted) {
        m_tunnelEstablished = 1;
        m_session->OnConnect(this, CM_OK);
        return;
    }
    TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::OnReceive(), Recv msg from server, msg != 200");
    if (m_triedSsl) {
        Reset();
        m_session->OnConnect(this, CM_ERROR_FAILURE);
        return;
    }
    // Only the channels are released, because Reset would clear the flags and Connect would begin
    // at TCP again.
    ReleaseChannels();
    const std::string address = m_address;
    const WORD port = m_sslPort;
    if (Connect(address.c_str(), &port) != CM_OK)
        m_session->OnConnect(this, CM_ERROR_FAILURE);
}

// Ignores data from a transport that is not one of the current three, such as a late delivery of a
// replaced channel. During the handshake the data is the tunnel's reply; later it is sorted by its
// first "$".
void COSSConnector::OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter*) {
    if (!transport ||
        (transport != m_transport.Get() && transport != m_getChannel.Get() && transport != m_postChannel.Get()))
        return;
    // True from the sending of the POST until the server's reply is accepted.
    const bool handshake = m_postSent && !m_tunnelEstablished;
    if (handshake) {
        if (!IsTunnel())
            return;
        LONG status = 0;
        // Any other status goes to the session in place of the data, which is then not examined.
        if (m_getChannel && m_getChannel->GetResponseStatus(status) == CM_OK && status != 200) {
            m_session->OnReceiveOSSResponseStatus(static_cast<DWORD>(status));
            return;
        }
    }
    const DWORD length = data.GetTopLevelLength();
    if (length == 0) {
        TraceObject(ORV_TRACE_WARNING, this, "COSSConnector::OnReceive(), Data length = 0");
        return;
    }
    if (handshake) {
        OnTunnelReply(data);
        return;
    }
    const char* begin = data.GetTopLevelReadPtr();
    // No "$" means an RTSP response, and "$" followed by 1 a server command. This test counts only
    // while no media frame is open, as packet data may hold a "$" itself.
    const char* mark = std::find(begin, begin + length, kFrameMark);
    if (m_session->IsMediaFrameOpen()) {
        // The rest of a frame cut by the last segment: its bytes say nothing about their kind.
        m_session->OnReceiveAudioData(&data);
    } else if (mark == begin + length) {
        m_session->OnReceiveOSSResponse(&data);
    } else if (mark + 1 < begin + length && mark[1] == kCommandChannel) {
        TraceObject(ORV_TRACE_PROGRESS, this, "Before m_pSession->OnReceiveRTCPCmd()");
        // Skips what precedes the "$", so the session receives the command frame with its header:
        // with the mark at offset 5, reading starts 5 bytes further on.
        data.AdvanceTopLevelReadPtr(static_cast<DWORD>(mark - begin));
        m_session->OnReceiveRTCPCmd(&data);
    } else {
        // Also reached when "$" is the last byte received and the channel byte is still to come.
        m_session->OnReceiveAudioData(&data);
    }
}

void COSSConnector::OnSend(ICmTransport*, CCmTransportParameter*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::OnSend()");
    m_session->OnResend(this);
}

void COSSConnector::OnDisconnect(int reason, ICmTransport* transport) {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::OnDisconnect(),reason = ", reason, ",pTransport = ",
                transport);
    // Runs before the session is told, so that a Connect made from its callback starts with clear
    // flags, at TCP.
    Disconnect();
    m_session->OnDisconnect(this, static_cast<DWORD>(reason));
}
