// CRTCPConnector: the UDP connection that carries the streaming server's commands when media comes over UDP.
#pragma once

#include <windows.h>

#include "netkit/channel.h"
#include "netkit/inet_addr.h"
#include "netkit/reference_control.h"
#include "netkit/transport.h"
#include "session_constants.h"

class CCmConnectionManager;
class IConnectorSink;

// Holds at most one connector and one transport at a time. The session pointer is used without a
// null test, so it must be valid for as long as callbacks can arrive.
class CRTCPConnector : public ICmAcceptorConnectorSink, public ICmChannelSink, public CCmReferenceControlSingleThread {
public:
    CRTCPConnector(IConnectorSink* session, CCmChannelManager* channelManager, CCmConnectionManager* connectionManager);
    ~CRTCPConnector() override;
    // A copy would hold the same transport and disconnect it in its own destructor.
    CRTCPConnector(const CRTCPConnector&) = delete;
    CRTCPConnector& operator=(const CRTCPConnector&) = delete;

    // Only CMRGT_UDP makes a connection.
    DWORD Connect(const char* address, const WORD* port, DWORD type);
    // Does the UDP work for Connect and fails on a null address or port. Called directly, it
    // leaves m_type as it was.
    DWORD NonHttpConnect(const char* address, const WORD* port, DWORD type);
    DWORD Disconnect();
    DWORD GetTransport(ICmTransport*& transport) const;
    // The type last given to Connect, even if that attempt failed.
    DWORD GetType() const { return m_type; }

    void OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) override;
    void OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnSend(ICmTransport* transport, CCmTransportParameter* param = nullptr) override;
    void OnDisconnect(int reason, ICmTransport* transport) override;
    void OnConnect(int result, ICmChannel* channel) override;

private:
    IConnectorSink* m_session;
    [[maybe_unused]] CCmChannelManager* m_channelManager;
    CCmConnectionManager* m_connectionManager;
    CCmComAutoPtr<ICmChannelHttpClient> m_channel;  // never made here; released if present
    // Kept after the attempt starts so that Disconnect can cancel it.
    CCmComAutoPtr<ICmConnector> m_connector;
    CCmComAutoPtr<ICmTransport> m_transport;
    // Names the address and port in the trace of a failed connection.
    CCmInetAddr m_peer;
    DWORD m_type = CMRGT_NONE;
};
