// CTcpUdpTransportSink: one media connection of the media endpoint. Opens the connection,
// greets the streaming server and hands received datagrams to the endpoint.
#pragma once

#include <windows.h>

#include "netkit/inet_addr.h"
#include "netkit/reference_control.h"
#include "netkit/transport.h"

class CAudioStreamAcceptor;

class CTcpUdpTransportSink : public ICmTransportSink {
public:
    CTcpUdpTransportSink(CAudioStreamAcceptor* endpoint, const char* address, const WORD* port, const DWORD* confId);
    ~CTcpUdpTransportSink() override;
    CTcpUdpTransportSink(const CTcpUdpTransportSink&) = delete;
    CTcpUdpTransportSink& operator=(const CTcpUdpTransportSink&) = delete;

    void SetSessionId(DWORD sessionId) { m_sessionId = sessionId; }
    // Opens the connection and sends the greeting. False when the connection is not usable:
    // the endpoint then drops this sink. `openResult` is the failed open's result, or 0.
    bool OnConnectIndication(int result, ICmTransport* transport, int& openResult);

    void OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnSend(ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnDisconnect(int reason, ICmTransport* transport) override;

private:
    void DropTransport();

    CCmComAutoPtr<ICmTransport> m_transport;
    CAudioStreamAcceptor* m_endpoint;
    WORD m_port = 0;
    CCmInetAddr m_serverAddr;
    DWORD m_confId = 0;
    DWORD m_sessionId = 0;
};
