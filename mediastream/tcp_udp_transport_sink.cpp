/*
 * Handles one media connection for the endpoint, from its connect result to its disconnect.
 * OnConnectIndication opens the transport with this object as sink and sends the greeting; from
 * then on OnReceive forwards data to the endpoint. SetSessionId has to come before
 * OnConnectIndication, since the greeting carries the id and it is 0 until set. The sink ends in
 * one of two ways: the endpoint drops it after a false result, or it deletes itself in
 * OnDisconnect.
 */
#include "tcp_udp_transport_sink.h"

#include "audio_stream_acceptor.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "object_trace.h"
#include "session_greeting.h"

CTcpUdpTransportSink::CTcpUdpTransportSink(CAudioStreamAcceptor* endpoint, const char* address, const WORD* port,
                                           const DWORD* confId)
    : m_endpoint(endpoint), m_port(port ? *port : 0), m_confId(confId ? *confId : 0) {
    m_serverAddr.Set(address ? address : "", 0);
    m_serverAddr.SetPortA(m_port);
    TraceObject(ORV_TRACE_PROGRESS, this, "CTcpUdpTransportSink::CTcpUdpTransportSink()");
}

CTcpUdpTransportSink::~CTcpUdpTransportSink() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CTcpUdpTransportSink::~CTcpUdpTransportSink()");
    DropTransport();
}

void CTcpUdpTransportSink::DropTransport() {
    if (m_transport) {
        m_transport->Disconnect(0);
        m_transport = nullptr;
    }
}

bool CTcpUdpTransportSink::OnConnectIndication(int result, ICmTransport* transport, int& openResult) {
    openResult = CM_OK;
    m_transport = transport;
    if (result != CM_OK || !transport) {
        // `openResult` stays CM_OK here, so the endpoint must go by the return value; only a
        // failed OpenWithSink changes it.
        DropTransport();
        return false;
    }
    CCmInetAddr peer;
    const int peerResult = transport->GetOption(CM_OPT_TRANSPORT_PEER_ADDR, &peer);
    if (peerResult != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CTcpUdpTransportSink::OnConnectIndication(), GetOption() Failed, ",
                    peerResult);
        DropTransport();
        return false;
    }
    const int opened = transport->OpenWithSink(this);
    if (opened != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CTcpUdpTransportSink::OnConnectIndication(), OpenWithSink() Failed ",
                    opened);
        DropTransport();
        openResult = opened;
        return false;
    }
    CSessionGreeting greeting(m_confId, m_sessionId);
    greeting.SendOn(transport);
    return true;  // the endpoint reports the connection

}

void CTcpUdpTransportSink::OnReceive(CCmMessageBlock& data, ICmTransport* transport, CCmTransportParameter*) {
    // The address itself is not used: the query only shows that the transport still answers, and
    // data is dropped when it doesn't.
    CCmInetAddr local;
    const int result = transport ? transport->GetOption(CM_OPT_TRANSPORT_LOCAL_ADDR, &local) : CM_ERROR_FAILURE;
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_WARNING, this, "CTcpUdpTransportSink::OnReceive(), GetOption() Failed, ", result);
        return;
    }
    m_endpoint->OnReceiveData(data);
}

void CTcpUdpTransportSink::OnSend(ICmTransport*, CCmTransportParameter*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CTcpUdpTransportSink::OnSend()");
}

void CTcpUdpTransportSink::OnDisconnect(int reason, ICmTransport* transport) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CTcpUdpTransportSink::OnDisconnect(),reason = ", reason,
                ",pTransport = ", transport);
    DropTransport();
    CAudioStreamAcceptor* endpoint = m_endpoint;
    // The endpoint gives up this sink; it ends here, once nothing of it is used any more.
    endpoint->OnRemoteDisconnect(this, static_cast<DWORD>(reason));
    // The sink must therefore live on the heap, and the endpoint must release it without deleting
    // it. The destructor's DropTransport then finds the transport already null.
    delete this;
}
