/*
 * Runs one HTTP request to the session manager at a time and passes each outcome to the session
 * through IConnectorSink. Connect creates a channel and opens it asynchronously; OnConnect
 * prepares the channel and tells the session, after which SendData can issue the GET. The answer
 * then arrives in OnReceive. The channel is shared by all these steps, and the session sees
 * general result codes while the exact ones go to the trace.
 */
#include "ssm_connector.h"

#include "netkit/http_url.h"
#include "netkit/message_block.h"
#include "netkit/result_codes.h"
#include "object_trace.h"
#include "connector_sink.h"
#include "ticket_mask.h"

CSSMConnector::CSSMConnector(IConnectorSink* session, CCmChannelManager* channelManager)
    : m_session(session), m_channelManager(channelManager) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::CSSMConnector");
}

CSSMConnector::~CSSMConnector() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::~CSSMConnector");
    // The channel was opened with this object as its sink, so it is disconnected before the object
    // goes away.
    if (m_channel)
        m_channel->Disconnect(0);
}

DWORD CSSMConnector::Connect(CCmHttpUrl* url) {
    if (!url)
        return CM_ERROR_FAILURE;
    // The URL carries the ticket, so it is masked before it reaches the trace.
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::Connect(), Url = ", MaskTicket(url->GetAsciiSpec()));
    m_url = url;
    // A repeated Connect drops the earlier channel first, so the connector holds at most one.
    if (m_channel) {
        m_channel->Disconnect(0);
        m_channel = nullptr;
    }
    ICmChannelHttpClient* channel = nullptr;
    int result = m_channelManager->CreateChannelHttpClient(channel, url, CCmChannelManager::CFLAG_WITH_BROWSER_PROXY);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSSMConnector::Connect(), CreateChannelHttpClient() Failed, ",
                    "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    // The holder must take its reference before the creation reference is released, or the channel
    // could be destroyed in between.
    m_channel = channel;
    channel->ReleaseReference();  // the holder keeps its own
    result = m_channel->AsyncOpen(this);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSSMConnector::Connect(), AsyncOpen() Failed, ", "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

DWORD CSSMConnector::Disconnect() {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::Disconnect()");
    // Without a channel there is nothing to end, which counts as success. After a disconnect the
    // channel is still held, so a non-null m_channel does not mean a live connection.
    if (!m_channel)
        return CM_OK;
    if (m_channel->Disconnect(0) != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSSMConnector::Disconnect(), Cancel() Failed");
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

// The first argument is ignored and the length is only traced, so `length` may be null.
DWORD CSSMConnector::SendData(const char*, const DWORD* length) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::SendData(),length = ", length ? *length : 0);
    if (!m_channel)
        return CM_ERROR_FAILURE;
    CCmMessageBlock empty(0);
    const int result = m_channel->SendData(empty);
    if (result != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSSMConnector::SendData() Failed, ", "cmResult = ", result);
        return CM_ERROR_FAILURE;
    }
    return CM_OK;
}

void CSSMConnector::OnConnect(int result, ICmChannel*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::OnConnect(),reason = ", result);
    if (result != CM_OK || !m_channel) {
        m_session->OnConnect(this, CM_ERROR_FAILURE);
        return;
    }
    // The limit and the request method are set before the session is told, because it may call
    // SendData from within its callback. The limit of 0x100000 is 1,048,576 bytes.
    DWORD limit = kReceiveLimit;
    const int optionResult = m_channel->SetOption(CM_OPT_TRANSPORT_RCV_LIMIT, &limit);
    if (optionResult != CM_OK) {
        TraceObject(ORV_TRACE_FAILURE, this, "CSSMConnector::OnConnect(), SetOption() Failed, ", "cmResult = ",
                    optionResult);
        m_channel->Disconnect(0);
        // The channel is given up before the report, so the session finds no half-prepared one if
        // it connects again from the callback.
        m_channel = nullptr;
        m_session->OnConnect(this, CM_ERROR_FAILURE);
        return;
    }
    m_channel->SetRequestMethod("GET");
    m_session->OnConnect(this, CM_OK);
}

void CSSMConnector::OnReceive(CCmMessageBlock& data, ICmTransport*, CCmTransportParameter*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::OnReceive(), Data length = ", data.GetChainedLength());
    LONG status = 0;
    if (!m_channel || m_channel->GetResponseStatus(status) != CM_OK)
        status = 0;
    m_session->OnReceiveFromSSM(static_cast<DWORD>(status), &data);
}

void CSSMConnector::OnDisconnect(int reason, ICmTransport* transport) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::OnDisconnect(),reason = ", reason, ",pTransport = ",
                transport);
    if (m_channel)
        m_channel->Disconnect(0);
    m_session->OnDisconnect(this, CM_ERROR_FAILURE);
}

void CSSMConnector::OnSend(ICmTransport*, CCmTransportParameter*) {
    TraceObject(ORV_TRACE_PROGRESS, this, "CSSMConnector::OnSend()");
    m_session->OnResend(this);
}
