// COSSConnector: carries the RTSP dialogue to the streaming server and brings back what it sends.
// Tries a plain TCP connection, then an HTTP tunnel (a POST channel for the requests, a GET
// channel for the server's data), then the same tunnel over SSL.
#pragma once

#include <windows.h>

#include <string>

#include "media_conf_encrypt.h"
#include "netkit/channel.h"
#include "netkit/http_url.h"
#include "netkit/inet_addr.h"
#include "netkit/reference_control.h"
#include "netkit/timer_wrapper.h"
#include "netkit/transport.h"
#include "session_constants.h"

class CCmConnectionManager;
class CRTSPClient;
class IConnectorSink;

class COSSConnector : public ICmAcceptorConnectorSink,
                      public ICmChannelSink,
                      public CCmReferenceControlSingleThread,
                      public CCmTimerWrapperIDSink {
public:
    static constexpr DWORD kTcpConnectorType = 0x100001;
    static constexpr DWORD kReceiveLimit = 0x100000;
    static constexpr WORD kHttpTunnelPort = 80;
    static constexpr WORD kSslTunnelPort = 443;
    static constexpr DWORD kCookieLength = 36;
    static constexpr char kTunnelPath[] = "/SmpDsBhgRl";

    COSSConnector(IConnectorSink* session, CCmChannelManager* channelManager, CCmConnectionManager* connectionManager);
    ~COSSConnector() override;
    COSSConnector(const COSSConnector&) = delete;
    COSSConnector& operator=(const COSSConnector&) = delete;

    DWORD Connect(const char* address, const WORD* port);
    DWORD Disconnect();
    DWORD SwitchConnectionTypeSSL();
    DWORD GetTransport(ICmTransport*& transport) const;
    DWORD GetConnectionType(DWORD* type) const;
    void SetRTSPClient(CRTSPClient* client) { m_client = client; }
    // The ports the tunnels use (80 and 443 unless set otherwise).
    void SetTunnelPorts(WORD httpPort, WORD sslPort) {
        m_httpPort = httpPort;
        m_sslPort = sslPort;
    }
    // The tunnel cookie; empty when no random bytes could be had (the tunnels then fail).
    const std::string& GetCookie() const { return m_cookie; }
    // The pause between the GET channel's opening and its request.
    const CCmTimerWrapperID& GetGetTimer() const { return m_getTimer; }

    void OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) override;
    void OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnSend(ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnDisconnect(int reason, ICmTransport* transport) override;
    void OnConnect(int result, ICmChannel* channel) override;
    void OnTimer(CCmTimerWrapperID* id) override;

private:
    DWORD TCPConnect(const char* address, const WORD* port);
    DWORD HTTPConnect(const char* address, WORD port);
    DWORD MakeTunnelChannel(const CCmString& spec, WORD port, CCmComAutoPtr<CCmHttpUrl>& url,
                            CCmComAutoPtr<ICmChannelHttpClient>& channel, const char* urlTrace,
                            const char* channelTrace);
    void MakeCookie();
    void MarkAttempt();
    void ReleaseConnection();
    void ReleaseChannels();
    void Reset();
    void OnTunnelReply(const CCmMessageBlock& data);
    void SendGetRequest();
    bool IsTunnel() const { return m_connectionType == CMRGT_HTTP || m_connectionType == CMRGT_SSL; }

    IConnectorSink* m_session;
    CRTSPClient* m_client = nullptr;
    CCmChannelManager* m_channelManager;
    CCmConnectionManager* m_connectionManager;
    CCmComAutoPtr<ICmChannelHttpClient> m_postChannel;
    CCmComAutoPtr<ICmChannelHttpClient> m_getChannel;
    CCmComAutoPtr<CCmHttpUrl> m_postUrl;
    CCmComAutoPtr<CCmHttpUrl> m_getUrl;
    CCmComAutoPtr<ICmConnector> m_connector;
    CCmComAutoPtr<ICmTransport> m_transport;
    CCmInetAddr m_serverAddr;
    std::string m_address;
    std::string m_cookie;
    DWORD m_triedTcp = 0;
    DWORD m_triedHttp = 0;
    DWORD m_triedSsl = 0;
    DWORD m_postSent = 0;
    DWORD m_tunnelEstablished = 0;
    DWORD m_connectionType = CMRGT_NONE;
    WORD m_httpPort = kHttpTunnelPort;
    WORD m_sslPort = kSslTunnelPort;
    CCmTimerWrapperID m_getTimer;
    CMediaConfEncrypt m_base64;
};
