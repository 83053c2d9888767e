/*
 * Opens a UDP connection and relays its events to the session sink. Connect passes UDP requests to
 * NonHttpConnect, which starts an attempt whose outcome arrives in OnConnectIndication. That
 * callback stores the transport and makes this object its sink, after which data, send and
 * disconnect events reach the session through the other callbacks. The destructor and OnDisconnect
 * both release everything through Disconnect.
 */
#include "rtcp_connector.h"

#include "connect_start.h"

#include "netkit/connection_manager.h"
#include "netkit/result_codes.h"
#include "object_trace.h"
#include "connector_sink.h"

CRTCPConnector::CRTCPConnector(IConnectorSink* session, CCmChannelManager* channelManager,
                               CCmConnectionManager* connectionManager)
    : m_session(session), m_channelManager(channelManager), m_connectionManager(connectionManager) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::CRTCPConnector");
}

CRTCPConnector::~CRTCPConnector() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::~CRTCPConnector");
    Disconnect();
}

DWORD CRTCPConnector::Connect(const char* address, const WORD* port, DWORD type) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::Connect(),addr = ", address ? address : "",
                ",port = ", port ? *port : 0, ",type = ", type);
    m_type = type;
    // Other types are recorded and answered with CM_OK though nothing is opened, so CM_OK does not
    // prove that a connection exists.
    if (type != CMRGT_UDP)
        return CM_OK;
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::Connect(), will connect in UDP");
    return NonHttpConnect(address, port, type);
}

DWORD CRTCPConnector::NonHttpConnect(const char* address, const WORD* port, DWORD type) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::NonHttpConnect() addr = ", address ? address : "",
                ",port = ", port ? *port : 0, ",type = ", type);
    if (!address || !port)
        return CM_ERROR_FAILURE;
    // Success here means only that the attempt has begun; the session hears of the connection from
    // OnConnectIndication.
    const int result = StartConnect(m_connectionManager, CCmConnectionManager::CTYPE_UDP, m_connector, m_peer, this,
                                    address, *port);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CRTCPConnector::TCPConnect(), CreateConncetionClient() Failed, ",
                    "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

DWORD CRTCPConnector::Disconnect() {
    // Each pointer is cleared once released, so a repeated call does nothing. The destructor
    // relies on this when OnDisconnect has already run.
    if (m_transport) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
    if (m_connector) {
        m_connector->CancelConnect();
        m_connector = nullptr;
    }
    if (m_channel) {
        m_channel->Disconnect(0);
        m_channel = nullptr;
    }
    return CM_OK;
}

DWORD CRTCPConnector::GetTransport(ICmTransport*& transport) const {
    // The pointer is null before a connection and after Disconnect, and the result is still CM_OK,
    // so callers must test the pointer itself.
    transport = m_transport.Get();
    return CM_OK;
}

void CRTCPConnector::OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId* requestId) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::OnConnectIndication(),result = ", result,
                ",pTransport = ", transport);
    if (result == CM_OK && requestId && requestId->IsConnector() && transport) {
        // Stored before OpenWithSink so that the failure path below can disconnect it.
        m_transport = transport;
        if (m_transport->OpenWithSink(this) == CM_OK && m_transport->GetSink() == this) {
            m_session->OnConnect(this, CM_OK);
            return;
        }
        TraceObject(ORV_TRACE_WARNING, this, "CRTCPConnector::OnConnectIndication(), OpenWithSink() Failed, ",
                    "Trpt = ", transport, " Conn = ", m_connector.Get());
    } else {
        TraceObject(ORV_TRACE_WARNING, this, "CRTCPConnector::OnConnectIndication(), Failed to connect ", "Addr = ",
                    m_peer.GetIpDisplayName(), " Port = ", m_peer.GetPort());
    }
    // Both failures end here. m_transport may be null when the attempt itself failed, hence the
    // test.
    if (m_transport)
        m_transport->Disconnect(0);
    m_transport = nullptr;
    m_connector = nullptr;
}

void CRTCPConnector::OnReceive(CCmMessageBlock& data, ICmTransport*, CCmTransportParameter*) {
    m_session->OnReceiveRTCPCmd(&data);
}

void CRTCPConnector::OnSend(ICmTransport*, CCmTransportParameter*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::OnSend()");
    m_session->OnResend(this);
}

void CRTCPConnector::OnDisconnect(int reason, ICmTransport* transport) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::OnDisconnect(),aReason = ", reason, ",pTransport = ",
                transport);
    // Released before the session is told, so a session that asks for the transport in its handler
    // gets null and not a dead connection.
    Disconnect();
    m_session->OnDisconnect(this, static_cast<DWORD>(reason));
}

void CRTCPConnector::OnConnect(int result, ICmChannel*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CRTCPConnector::OnConnect(),reason = ", result);
    // Passes on failures as well as success, unlike OnConnectIndication, which calls the session
    // only on success.
    m_session->OnConnect(this, static_cast<DWORD>(result));
}
