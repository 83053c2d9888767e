/*
 * Adapts stream connections to the framework's transport, connector and acceptor interfaces. A
 * connector or acceptor wraps each new connection in a CCmTransportTcp and hands it to its sink;
 * the transport then reads in a loop, passing each piece to its own sink until either side closes.
 * Sinks are raw pointers that are cleared to end reporting. Since a sink may release the calling
 * object from inside a callback, the handlers hold a reference to it while they run.
 */
#include "tcp_transport.h"

#include <asio/ip/tcp.hpp>

#include "netkit/inet_addr.h"
#include "netkit/message_block.h"
#include "netkit/reactor.h"
#include "netkit/result_codes.h"

CCmTransportTcp::CCmTransportTcp(std::unique_ptr<CCmStreamConnection> connection, DWORD typeBits)
    : m_connection(std::move(connection)), m_typeBits(typeBits) {}

// The read and write handlers capture a raw `this`; closing the connection keeps them from being
// called after destruction.
CCmTransportTcp::~CCmTransportTcp() { m_connection->Close(); }

// Reading starts only here, so nothing is taken from the socket before there is a sink to receive
// it.
int CCmTransportTcp::OpenWithSink(ICmTransportSink* sink) {
    if (!sink || !m_connection->IsOpen())
        return CM_ERROR_INVALID_ARG;
    m_sink = sink;
    // A new sink given while a read is pending receives that read's result, without a second read
    // being started.
    if (!m_reading)
        ReadNext();
    return CM_OK;
}

void CCmTransportTcp::ReadNext() {
    m_reading = true;
    m_connection->AsyncRead([this](int result, const char* data, size_t length) {
        CCmComAutoPtr<CCmTransportTcp> keep(this);  // the sink may release us in its callback
        m_reading = false;
        if (result != CM_OK) {
            OnClosed(result);
            return;
        }
        if (m_sink) {
            // The block copies the bytes out of the connection's read buffer but lives only for
            // this call, so a sink that wants them later must copy them, for example with
            // DuplicateChained.
            CCmMessageBlock block(static_cast<DWORD>(length), data, static_cast<DWORD>(length));
            m_sink->OnReceive(block, this);
        }
        // Tested again because the sink may have disconnected during OnReceive. Reading on only
        // after it returns also means a slow sink holds back further reads.
        if (m_sink && m_connection->IsOpen())
            ReadNext();
    });
}

// Closes first, so the sink sees a transport that is no longer open, and clears m_sink before the
// call, so OnDisconnect is reported once even if a read and a write both fail.
void CCmTransportTcp::OnClosed(int reason) {
    m_connection->Close();
    if (ICmTransportSink* sink = m_sink) {
        m_sink = nullptr;
        sink->OnDisconnect(reason, this);
    }
}

// CM_OK means the bytes were queued, not sent. A later write failure reaches the sink through
// OnDisconnect.
int CCmTransportTcp::SendData(CCmMessageBlock& data, CCmTransportParameter*) {
    if (!m_connection->IsOpen())
        return CM_ERROR_NOT_INITIALIZED;
    m_connection->Send(TakeChainedBytes(data), [this](int result) {
        CCmComAutoPtr<CCmTransportTcp> keep(this);
        OnClosed(result);
    });
    return CM_OK;
}

// The receive limit is the one option that can be set; GetOption also answers the addresses and
// the type.
int CCmTransportTcp::SetOption(DWORD option, void* arg) {
    if (!arg)
        return CM_ERROR_NULL_POINTER;
    if (option != CM_OPT_TRANSPORT_RCV_LIMIT)
        return CM_ERROR_INVALID_ARG;
    m_receiveLimit = *static_cast<DWORD*>(arg);
    return CM_OK;
}

int CCmTransportTcp::GetOption(DWORD option, void* arg) {
    return GetStreamOption(m_connection.get(), m_typeBits, m_receiveLimit, option, arg);
}

int CCmTransportTcp::Disconnect(int) {
    // Cleared so that a disconnect requested locally does not come back as OnDisconnect.
    m_sink = nullptr;
    m_connection->Close();
    return CM_OK;
}

void CCmConnectorTcp::AsycConnect(ICmAcceptorConnectorSink* sink, const CCmInetAddr& peer, CCmTimeValue*,
                                  CCmTransportParameter*, CCmInetAddr*) {
    m_sink = sink;
    // Replacing an earlier pending connection destroys and thereby closes it, so its result is not
    // reported.
    m_pending = std::make_unique<CCmStreamConnection>(false);
    // AsyncConnect takes host text, so a resolved address is turned back into dotted form.
    const CCmString host = peer.IsResolved() ? CCmInetAddr::IpAddr4BytesToString(peer.GetIpAddrIn4Bytes())
                                             : peer.GetHostName();
    m_pending->AsyncConnect(host, peer.GetPort(), [this](int result) { OnConnected(result); });
}

void CCmConnectorTcp::OnConnected(int result) {
    CCmComAutoPtr<CCmConnectorTcp> keep(this);
    // Sink and connection are moved out of the members before the sink is called, which lets the
    // sink start another connect on this connector from within its callback.
    ICmAcceptorConnectorSink* sink = m_sink;
    m_sink = nullptr;
    std::unique_ptr<CCmStreamConnection> connection = std::move(m_pending);
    if (!sink)
        return;
    if (result != CM_OK) {
        sink->OnConnectIndication(result, nullptr, this);
        return;
    }
    // This reference lasts only for the call. A sink that wants to keep the transport must take
    // its own, or the transport is destroyed and the connection closes.
    CCmComAutoPtr<ICmTransport> transport(new CCmTransportTcp(std::move(connection), CM_TRANSPORT_TYPE_TCP));
    sink->OnConnectIndication(CM_OK, transport.Get(), this);
}

// Destroying the pending connection closes it, so the sink hears nothing about the cancelled
// attempt.
void CCmConnectorTcp::CancelConnect() {
    m_sink = nullptr;
    m_pending.reset();
}

// Held by the pending accept as well as by the acceptor, so a completion that arrives late still
// finds valid memory. A null owner or sink tells it to stop.
struct CCmAcceptorTcp::State {
    State() : acceptor(CCmReactor::Instance().GetContext()) {}
    asio::ip::tcp::acceptor acceptor;
    CCmAcceptorTcp* owner = nullptr;
    ICmAcceptorConnectorSink* sink = nullptr;

    static void AcceptNext(const std::shared_ptr<State>& state) {
        state->acceptor.async_accept([state](const asio::error_code& error, asio::ip::tcp::socket socket) {
            if (!state->owner || !state->sink)
                return;
            if (error) {
                // An aborted accept ends the loop, while any other error concerns a single attempt
                // and accepting goes on.
                if (error != asio::error::operation_aborted)
                    AcceptNext(state);
                return;
            }
            CCmComAutoPtr<CCmAcceptorTcp> keep(state->owner);
            CCmComAutoPtr<ICmTransport> transport(
                new CCmTransportTcp(std::make_unique<CCmStreamConnection>(std::move(socket)), CM_TRANSPORT_TYPE_TCP));
            state->sink->OnConnectIndication(CM_OK, transport.Get(), state->owner);
            // The sink may have stopped listening during the call, so the owner is tested again
            // before the next accept.
            if (state->owner)
                AcceptNext(state);
        });
    }
};

CCmAcceptorTcp::~CCmAcceptorTcp() { StopListen(0); }

// Refuses a second start while listening, and a local address that is still a host name.
int CCmAcceptorTcp::StartListen(ICmAcceptorConnectorSink* sink, const CCmInetAddr& local) {
    asio::ip::address_v4 address;
    WORD port = 0;
    if (!sink || m_state || !InetAddrToAddress(local, address, port))
        return CM_ERROR_INVALID_ARG;
    auto state = std::make_shared<State>();
    asio::error_code error;
    const asio::ip::tcp::endpoint endpoint(address, port);
    // Each step runs only if the ones before it succeeded. On failure the local state is dropped,
    // which closes the acceptor, and m_state stays empty so that another start is possible.
    state->acceptor.open(endpoint.protocol(), error);
    if (!error)
        state->acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
    if (!error)
        state->acceptor.bind(endpoint, error);
    if (!error)
        state->acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return CM_ERROR_NETWORK_SOCKET_ERROR;
    // Read back from the socket because binding to port 0 lets the system choose the port.
    m_port = state->acceptor.local_endpoint(error).port();
    state->owner = this;
    state->sink = sink;
    m_state = state;
    State::AcceptNext(state);
    return CM_OK;
}

int CCmAcceptorTcp::StopListen(int) {
    // m_state is empty when not listening, so the acceptor's address is taken only if there is
    // one.
    StopAcceptorState(m_state, m_state ? &m_state->acceptor : nullptr);
    return CM_OK;
}
