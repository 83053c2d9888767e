/*
 * Opens the UDP media connection for a session and passes its events on. StartListen leads to
 * StartConnect, whose outcome comes back through OnConnectIndication; there a sink is built around
 * the transport, kept in m_sink and announced to the session. From then on the sink reports data
 * and disconnects here, and both are forwarded to the session. Address, port and conference id are
 * read when the sink is built, so they have to be set before the connection completes.
 */
#include "audio_stream_acceptor.h"

#include "connect_start.h"
#include "netkit/connection_manager.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "object_trace.h"
#include "rtsp_client.h"
#include "connector_sink.h"
#include "tcp_udp_transport_sink.h"

CAudioStreamAcceptor::CAudioStreamAcceptor(IConnectorSink* session, CCmConnectionManager* connectionManager)
    : m_session(session), m_connectionManager(connectionManager) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::CAudioStreamAcceptor()");
}

// This object is the callback target handed to StartConnect, so a pending connect is cancelled
// here to keep it from calling into a destroyed acceptor.
CAudioStreamAcceptor::~CAudioStreamAcceptor() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::~CAudioStreamAcceptor()");
    m_timer.Cancel();
    m_sink.reset();
    if (m_connector)
        m_connector->CancelConnect();
}

DWORD CAudioStreamAcceptor::StartListen(const DWORD* type, const char* address, const WORD* port) {
    // A null type becomes CMRGT_NONE and ends in the default branch as CM_ERROR_FAILURE. Address
    // and port are checked for UDP alone, so the other accepted kinds succeed even when both are
    // null.
    const DWORD kind = type ? *type : CMRGT_NONE;
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::StartListen(),dwType = ", kind, ",addr = ",
                address ? address : "", ",port = ", port ? *port : 0);
    switch (kind) {
    case CMRGT_UDP:
        return StartUDPListen(address, port);
    case CMRGT_TCP:
        TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::StartListen(), will listen in TCP");
        return CM_OK;
    case CMRGT_HTTP:
        TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::StartListen(), will listen in HTTP");
        return CM_OK;
    case CMRGT_SSL:
        TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::StartListen(), will listen in SSL");
        return CM_OK;
    default:
        return CM_ERROR_FAILURE;
    }
}

DWORD CAudioStreamAcceptor::StartUDPListen(const char* address, const WORD* port) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::StartUDPListen(),addr = ", address ? address : "",
                ",port = ", port ? *port : 0);
    if (!address || !port)
        return CM_ERROR_FAILURE;
    const int result = StartConnect(m_connectionManager, CCmConnectionManager::CTYPE_UDP, m_connector, m_peer, this,
                                    address, *port);
    // Whatever code StartConnect gives, the caller sees CM_ERROR_FAILURE; the original code
    // survives only in the trace.
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CAudioStreamAcceptor::StartUDPListen(), CreateConncetionClient() Failed, ",
                    "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

DWORD CAudioStreamAcceptor::StopListen() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::StopListen()");
    return Reset();
}

// Clears the sink, timer and timeout but leaves address, port, conference id and m_type as they
// were, so a timeout must be set again before reuse while the others persist.
DWORD CAudioStreamAcceptor::Reset() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::Reset()");
    m_sink.reset();
    m_timer.Cancel();
    m_timeout = CCmTimeValue();
    // A connect still pending would make a connection nobody asked for any more.
    if (m_connector)
        m_connector->CancelConnect();
    return CM_OK;
}

DWORD CAudioStreamAcceptor::SetTimeOut(const CCmTimeValue& timeout) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::SetTimeOut()");
    m_timeout = timeout;
    return CM_OK;
}

DWORD CAudioStreamAcceptor::SetAddr(const char* address) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::SetAddr(),addr = ", address ? address : "");
    // Only the pointer is stored, so the caller's text must outlive its use here.
    m_address = address;
    return CM_OK;
}

DWORD CAudioStreamAcceptor::SetPort(const WORD* port) {
    m_port = port ? *port : 0;
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::SetPort(),port = ", m_port);
    return CM_OK;
}

DWORD CAudioStreamAcceptor::SetConfID(const DWORD* confId) {
    m_confId = confId ? *confId : 0;
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::SetConfID(),conf id = ", m_confId);
    return CM_OK;
}

// Reports CMRGT_NONE until OnConnectIndication has read a transport's type; StartListen does not
// set it.
DWORD CAudioStreamAcceptor::GetAcceptorType(DWORD* type) const {
    if (!type)
        return CM_ERROR_NULL_POINTER;
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::GetAcceptorType(),type = ", m_type);
    *type = m_type;
    return CM_OK;
}

void CAudioStreamAcceptor::OnConnectIndication(int result, ICmTransport* transport, ICmAcceptorConnectorId*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::OnConnectIndication(),result = ", result,
                ",pTransport = ", transport);
    // The previous sink goes before its successor is built, so one connection at most is held.
    m_sink.reset();
    auto made = std::make_unique<CTcpUdpTransportSink>(this, m_address, &m_port, &m_confId);
    if (CRTSPClient* client = m_session->GetRTSPClient())
        made->SetSessionId(client->GetSessionId());
    m_timer.Cancel();
    DWORD kind = 0;
    // The null test comes first, so GetOption is never called without a transport. On failure
    // m_sink stays empty and m_type keeps its earlier value.
    if (!transport || transport->GetOption(CM_OPT_TRANSPORT_TRAN_TYPE, &kind) != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CAudioStreamAcceptor::OnConnectIndication(), GetOption() Failed");
        if (transport)
            transport->Disconnect(0);
        return;
    }
    // Tests one bit rather than equality, so other bits in kind do not matter; without the TCP bit
    // the type is taken as UDP.
    m_type = (kind & CM_TRANSPORT_TYPE_TCP) ? CMRGT_TCP : CMRGT_UDP;
    int openResult = CM_OK;
    // On false the new sink is destroyed on return. The session is told only if openResult carries
    // an error.
    if (!made->OnConnectIndication(result, transport, openResult)) {
        if (openResult != CM_OK)
            m_session->OnDisconnect(this, static_cast<DWORD>(openResult));
        return;
    }
    // Kept before the session hears of it: the session may stop listening at once.
    m_sink = std::move(made);
    OnRemoteConnect();
}

void CAudioStreamAcceptor::OnTimer(CCmTimerWrapperID*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::OnTimer()");
    m_timer.Cancel();
    OnTimeOut();
}

void CAudioStreamAcceptor::OnTimeOut() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::OnTimeOut()");
    // Stops first, so the sink and any pending connect are already gone when the session hears of
    // the timeout.
    StopListen();
    m_session->OnListenTimeOut();
}

void CAudioStreamAcceptor::OnRemoteConnect() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::OnRemoteConnect()");
    m_session->OnStartListen(this);
}

void CAudioStreamAcceptor::OnRemoteDisconnect(CTcpUdpTransportSink* sink, DWORD reason) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CAudioStreamAcceptor::OnRemoteDisconnect() reason = ", reason);
    // Gives up ownership without deleting, because the sink is still running the call that led
    // here. A report from a sink other than the held one leaves m_sink alone.
    if (m_sink.get() == sink)
        (void)m_sink.release();  // the sink ends itself
    m_timer.Cancel();
    m_session->OnDisconnect(this, reason);
}

void CAudioStreamAcceptor::OnReceiveData(CCmMessageBlock& data) { m_session->OnReceiveDatagram(&data); }
