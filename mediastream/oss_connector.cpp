#include "oss_connector.h"

#include <algorithm>

#include "netkit/connection_manager.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "object_trace.h"
#include "rtsp_client.h"
#include "session.h"

namespace {

constexpr char kFrameMark = '$';
constexpr char kCommandChannel = 1;

}  // namespace

COSSConnector::COSSConnector(CSession* session, CCmChannelManager* channelManager,
                             CCmConnectionManager* connectionManager)
    : m_session(session), m_channelManager(channelManager), m_connectionManager(connectionManager) {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::COSSConnector");
}

COSSConnector::~COSSConnector() {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::~COSSConnector");
    Reset();
}

DWORD COSSConnector::Connect(const char* address, const WORD* port) {
    if (!address || !port)
        return CM_ERROR_INVALID_ARG;
    if (!m_triedTcp) {
        TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::Connect(), will connect in TCP,", address, ":", *port);
        MarkAttempt();
        return TCPConnect(address, port);
    }
    TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::Connect(), no tunnel to try");
    return CM_ERROR_FAILURE;
}

void COSSConnector::MarkAttempt() {
    if (!m_triedTcp)
        m_triedTcp = 1;
    else if (!m_triedHttp)
        m_triedHttp = 1;
    else
        m_triedSsl = 1;
}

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

void COSSConnector::Reset() {
    ReleaseConnection();
    m_triedTcp = m_triedHttp = m_triedSsl = 0;
}

DWORD COSSConnector::Disconnect() {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::Disconnect()");
    Reset();
    return CM_OK;
}

DWORD COSSConnector::TCPConnect(const char* address, const WORD* port) {
    ReleaseConnection();
    ICmConnector* connector = nullptr;
    const int result = m_connectionManager->CreateConnectionClient(kTcpConnectorType, connector);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "COSSConnector::TCPConnect(), CreateConncetionClient() Failed, ", result);
        return CM_ERROR_FAILURE;
    }
    m_connector = connector;
    connector->ReleaseReference();
    m_serverAddr.Set(address, 0);
    m_serverAddr.SetPortA(*port);
    m_connector->AsycConnect(this, m_serverAddr);
    return CM_OK;
}

DWORD COSSConnector::GetTransport(ICmTransport*& transport) const {
    transport = m_connectionType == CMRGT_TCP ? m_transport.Get() : nullptr;
    return CM_OK;
}

DWORD COSSConnector::GetConnectionType(DWORD* type) const {
    if (!type)
        return CM_ERROR_NULL_POINTER;
    *type = m_connectionType;
    return CM_OK;
}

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
    Reset();
    MarkAttempt();
    if (m_client)
        m_client->ResetRTSPStatus();
    m_session->OnConnect(this, CM_ERROR_FAILURE);
}

void COSSConnector::OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter*) {
    if (!transport || transport != m_transport.Get())
        return;
    const DWORD length = data.GetTopLevelLength();
    if (length == 0) {
        TraceObject(ORV_TRACE_WARNING, this, "COSSConnector::OnReceive(), Data length = 0");
        return;
    }
    const char* begin = data.GetTopLevelReadPtr();
    const char* mark = std::find(begin, begin + length, kFrameMark);
    if (m_session->IsMediaFrameOpen()) {
        // The rest of a frame cut by the last segment: its bytes say nothing about their kind.
        m_session->OnReceiveAudioData(&data);
    } else if (mark == begin + length) {
        m_session->OnReceiveOSSResponse(&data);
    } else if (mark + 1 < begin + length && mark[1] == kCommandChannel) {
        TraceObject(ORV_TRACE_PROGRESS, this, "Before m_pSession->OnReceiveRTCPCmd()");
        data.AdvanceTopLevelReadPtr(static_cast<DWORD>(mark - begin));
        m_session->OnReceiveRTCPCmd(&data);
    } else {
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
    Disconnect();
    m_session->OnDisconnect(this, static_cast<DWORD>(reason));
}

void COSSConnector::OnConnect(int result, ICmChannel*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "COSSConnector::OnConnect(),reason = ", result);
}
