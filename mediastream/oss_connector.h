// COSSConnector: carries the RTSP dialogue to the streaming server and brings back what it sends.
// This connector makes the plain TCP connection; the HTTP and SSL tunnels are not built here,
// so a failed TCP attempt (or a session switched to SSL) ends in a failed connect.
#pragma once

#include <windows.h>

#include "netkit/channel.h"
#include "netkit/inet_addr.h"
#include "netkit/reference_control.h"
#include "netkit/transport.h"
#include "session_constants.h"

class CCmConnectionManager;
class CRTSPClient;
class CSession;

class COSSConnector : public ICmAcceptorConnectorSink, public ICmChannelSink, public CCmReferenceControlSingleThread {
public:
    static constexpr DWORD kTcpConnectorType = 0x100001;
    static constexpr DWORD kReceiveLimit = 0x100000;

    COSSConnector(CSession* session, CCmChannelManager* channelManager, CCmConnectionManager* connectionManager);
    ~COSSConnector() override;
    COSSConnector(const COSSConnector&) = delete;
    COSSConnector& operator=(const COSSConnector&) = delete;

    DWORD Connect(const char* address, const WORD* port);
    DWORD Disconnect();
    DWORD SwitchConnectionTypeSSL();
    DWORD GetTransport(ICmTransport*& transport) const;
    DWORD GetConnectionType(DWORD* type) const;
    void SetRTSPClient(CRTSPClient* client) { m_client = client; }

    void OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) override;
    void OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnSend(ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnDisconnect(int reason, ICmTransport* transport) override;
    void OnConnect(int result, ICmChannel* channel) override;

private:
    DWORD TCPConnect(const char* address, const WORD* port);
    void MarkAttempt();
    void ReleaseConnection();
    void Reset();

    CSession* m_session;
    CRTSPClient* m_client = nullptr;
    [[maybe_unused]] CCmChannelManager* m_channelManager;  // for the tunnels
    CCmConnectionManager* m_connectionManager;
    CCmComAutoPtr<ICmConnector> m_connector;
    CCmComAutoPtr<ICmTransport> m_transport;
    CCmInetAddr m_serverAddr;
    DWORD m_triedTcp = 0;
    DWORD m_triedHttp = 0;
    DWORD m_triedSsl = 0;
    DWORD m_connectionType = CMRGT_NONE;
};
