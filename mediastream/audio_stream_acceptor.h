// CAudioStreamAcceptor: the session's end of the media stream. Over UDP it connects to the
// streaming server's media port (one connection sink per connection, which greets the server);
// over TCP, the HTTP tunnel and SSL the media arrives on the RTSP connection and nothing opens.
#pragma once

#include <windows.h>

#include <memory>

#include "netkit/inet_addr.h"
#include "netkit/reference_control.h"
#include "netkit/time_value.h"
#include "netkit/timer_wrapper.h"
#include "netkit/transport.h"
#include "session_constants.h"

class CCmConnectionManager;
class CCmMessageBlock;
class IConnectorSink;
class CTcpUdpTransportSink;

class CAudioStreamAcceptor : public ICmAcceptorConnectorSink, public CCmTimerWrapperIDSink {
public:
    CAudioStreamAcceptor(IConnectorSink* session, CCmConnectionManager* connectionManager);
    ~CAudioStreamAcceptor() override;
    CAudioStreamAcceptor(const CAudioStreamAcceptor&) = delete;
    CAudioStreamAcceptor& operator=(const CAudioStreamAcceptor&) = delete;

    DWORD StartListen(const DWORD* type, const char* address, const WORD* port);
    DWORD StartUDPListen(const char* address, const WORD* port);
    DWORD StopListen();
    DWORD Reset();
    DWORD SetTimeOut(const CCmTimeValue& timeout);
    DWORD SetAddr(const char* address);
    DWORD SetPort(const WORD* port);
    DWORD SetConfID(const DWORD* confId);
    DWORD GetAcceptorType(DWORD* type) const;

    void OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) override;
    void OnTimer(CCmTimerWrapperID* id) override;

    // From the connection sink.
    void OnRemoteConnect();
    // The sink ends itself after this call.
    void OnRemoteDisconnect(CTcpUdpTransportSink* sink, DWORD reason);
    void OnReceiveData(CCmMessageBlock& data);

private:
    void OnTimeOut();

    IConnectorSink* m_session;
    CCmConnectionManager* m_connectionManager;
    CCmComAutoPtr<ICmConnector> m_connector;
    CCmInetAddr m_peer;
    CCmTimerWrapperID m_timer;
    CCmTimeValue m_timeout;
    DWORD m_type = CMRGT_NONE;
    std::unique_ptr<CTcpUdpTransportSink> m_sink;
    const char* m_address = nullptr;  // the session's text
    WORD m_port = 0;
    DWORD m_confId = 0;
};
