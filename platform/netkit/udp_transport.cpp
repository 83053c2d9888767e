/*
 * Carries datagrams over asio sockets in two roles. The connector connects a socket and hands it,
 * through a posted indication, to a CCmTransportUdp that reads it in a loop. The acceptor reads
 * one socket for its peers: the sender's address picks a CCmTransportUdpPeer, or a new one is made
 * and announced, and the datagram is delivered to it. Handlers hold the shared State, so socket
 * and buffer last until they end, while the closed flag or a null owner tells a late handler that
 * its object has stopped.
 */
#include "udp_transport.h"

#include <asio/ip/udp.hpp>
#include <asio/post.hpp>

#include <string>

#include "netkit/inet_addr.h"
#include "netkit/message_block.h"
#include "netkit/reactor.h"
#include "netkit/result_codes.h"
#include "netkit/stream_connection.h"

namespace {

// Options of a datagram transport; `peer` null means the socket's connected peer.
int GetDatagramOption(const asio::ip::udp::socket& socket, const asio::ip::udp::endpoint* peer, DWORD option,
                      void* arg) {
    if (!arg)
        return CM_ERROR_NULL_POINTER;
    asio::error_code error;
    switch (option) {
    case CM_OPT_TRANSPORT_LOCAL_ADDR:
    case CM_OPT_TRANSPORT_PEER_ADDR: {
        // The acceptor's socket is not connected, so its peers pass their stored address; that
        // answer stays available after the socket has closed, while the two socket queries then
        // fail.
        const auto endpoint = option == CM_OPT_TRANSPORT_LOCAL_ADDR ? socket.local_endpoint(error)
                              : peer                                 ? *peer
                                                                     : socket.remote_endpoint(error);
        if (error)
            return CM_ERROR_NOT_INITIALIZED;
        EndpointToInetAddr(endpoint, *static_cast<CCmInetAddr*>(arg));
        return CM_OK;
    }
    case CM_OPT_TRANSPORT_TRAN_TYPE:
        *static_cast<DWORD*>(arg) = CM_TRANSPORT_TYPE_UDP;
        return CM_OK;
    default:
        return CM_ERROR_INVALID_ARG;
    }
}

}  // namespace

struct CCmTransportUdp::State {
    State() : socket(CCmReactor::Instance().GetContext()) {}
    asio::ip::udp::socket socket;
    // Larger than the 65507 payload bytes an IPv4 datagram can hold, so none is cut short.
    char buffer[65536];
    bool closed = false;
};

CCmTransportUdp::CCmTransportUdp(std::shared_ptr<State> state) : m_state(std::move(state)) {}

CCmTransportUdp::~CCmTransportUdp() { Disconnect(0); }

int CCmTransportUdp::OpenWithSink(ICmTransportSink* sink) {
    if (!sink || m_state->closed)
        return CM_ERROR_INVALID_ARG;
    m_sink = sink;
    // With a receive still pending, opening again just swaps the sink; a second receive would
    // write to the same buffer.
    if (!m_receiving)
        ReceiveNext();
    return CM_OK;
}

void CCmTransportUdp::ReceiveNext() {
    m_receiving = true;
    auto state = m_state;
    state->socket.async_receive(asio::buffer(state->buffer), [this, state](const asio::error_code& error, size_t length) {
        // Tested before the transport is touched: its destructor sets closed through Disconnect,
        // and after that the captured state is still valid while the object is not.
        if (state->closed)
            return;
        // The sink may release the transport inside a callback; this reference puts off its
        // destruction until the handler ends.
        CCmComAutoPtr<CCmTransportUdp> keep(this);
        m_receiving = false;
        if (error == asio::error::connection_refused) {
            ReceiveNext();  // an ICMP answer to an earlier datagram; the socket stays usable
            return;
        }
        if (error) {
            if (ICmTransportSink* sink = m_sink) {
                // Cleared first, so the sink hears of the loss once; the handler starts no further
                // receive.
                m_sink = nullptr;
                sink->OnDisconnect(CM_ERROR_NETWORK_SOCKET_ERROR, this);
            }
            return;
        }
        if (m_sink) {
            CCmMessageBlock block(static_cast<DWORD>(length), state->buffer, static_cast<DWORD>(length));
            m_sink->OnReceive(block, this);
        }
        if (m_sink && !state->closed)
            ReceiveNext();
    });
}

int CCmTransportUdp::SendData(CCmMessageBlock& data, CCmTransportParameter*) {
    if (m_state->closed)
        return CM_ERROR_NOT_INITIALIZED;
    // The chain goes out as one datagram. The handler owns the string because async_send does not
    // copy its buffer; a send error is not reported, so CM_OK means no more than queued.
    auto bytes = std::make_shared<std::string>(TakeChainedBytes(data));
    m_state->socket.async_send(asio::buffer(*bytes), [bytes](const asio::error_code&, size_t) {});
    return CM_OK;
}

int CCmTransportUdp::SetOption(DWORD option, void* arg) {
    if (!arg)
        return CM_ERROR_NULL_POINTER;
    return option == CM_OPT_TRANSPORT_RCV_LIMIT ? CM_OK : CM_ERROR_INVALID_ARG;
}

int CCmTransportUdp::GetOption(DWORD option, void* arg) {
    return GetDatagramOption(m_state->socket, nullptr, option, arg);
}

int CCmTransportUdp::Disconnect(int) {
    m_sink = nullptr;
    if (!m_state->closed) {
        // The flag keeps the pending receive, which close ends with an error, from being reported
        // as a lost connection.
        m_state->closed = true;
        asio::error_code ignored;
        m_state->socket.close(ignored);
    }
    return CM_OK;
}

namespace {

// The transport of one peer of a datagram acceptor: it sends through the acceptor's socket.
class CCmTransportUdpPeer final : public CCmCounted<ICmTransport> {
public:
    CCmTransportUdpPeer(std::shared_ptr<CCmAcceptorUdp::State> state, const asio::ip::udp::endpoint& peer);
    ~CCmTransportUdpPeer() override;

    int OpenWithSink(ICmTransportSink* sink) override {
        if (!sink)
            return CM_ERROR_NULL_POINTER;
        m_sink = sink;
        return CM_OK;
    }
    ICmTransportSink* GetSink() override { return m_sink; }
    int SendData(CCmMessageBlock& data, CCmTransportParameter* param = nullptr) override;
    int SetOption(DWORD option, void* arg) override {
        if (!arg)
            return CM_ERROR_NULL_POINTER;
        return option == CM_OPT_TRANSPORT_RCV_LIMIT ? CM_OK : CM_ERROR_INVALID_ARG;
    }
    int GetOption(DWORD option, void* arg) override;
    int Disconnect(int) override {
        // Drops the sink and leaves the shared socket open for the other peers. The peer stays
        // registered while someone holds a reference, and datagrams from its address are then
        // discarded in Deliver.
        m_sink = nullptr;
        return CM_OK;
    }
    void Deliver(const char* data, size_t length) {
        if (!m_sink)
            return;
        CCmComAutoPtr<CCmTransportUdpPeer> keep(this);
        CCmMessageBlock block(static_cast<DWORD>(length), data, static_cast<DWORD>(length));
        m_sink->OnReceive(block, this);
    }

private:
    std::shared_ptr<CCmAcceptorUdp::State> m_state;
    asio::ip::udp::endpoint m_peer;
    ICmTransportSink* m_sink = nullptr;
};

}  // namespace

struct CCmAcceptorUdp::State {
    State() : socket(CCmReactor::Instance().GetContext()) {}
    asio::ip::udp::socket socket;
    asio::ip::udp::endpoint from;
    char buffer[65536];
    CCmAcceptorUdp* owner = nullptr;
    ICmAcceptorConnectorSink* sink = nullptr;
    // Plain pointers that hold no reference: a peer adds itself on construction and removes itself
    // on destruction. Counted ones would keep a peer alive that its sink has let go.
    std::map<asio::ip::udp::endpoint, CCmTransportUdpPeer*> peers;

    static void ReceiveNext(const std::shared_ptr<State>& state) {
        state->socket.async_receive_from(
            asio::buffer(state->buffer), state->from, [state](const asio::error_code& error, size_t length) {
                if (!state->owner)
                    return;
                if (error) {
                    if (error != asio::error::operation_aborted)
                        ReceiveNext(state);
                    return;
                }
                CCmComAutoPtr<CCmAcceptorUdp> keep(state->owner);
                auto found = state->peers.find(state->from);
                CCmComAutoPtr<CCmTransportUdpPeer> peer;
                if (found != state->peers.end()) {
                    peer = found->second;
                } else {
                    peer = new CCmTransportUdpPeer(state, state->from);
                    // The sink has to open the peer with a sink of its own during this call to get
                    // the datagram that announced it, since Deliver runs right after and drops
                    // data without one.
                    state->sink->OnConnectIndication(CM_OK, peer.Get(), state->owner);
                }
                peer->Deliver(state->buffer, length);
                // The peer's destructor unregisters the address, so the next datagram from there
                // is announced as a new peer.
                peer = nullptr;  // a peer nobody kept ends here
                if (state->owner)
                    ReceiveNext(state);
            });
    }
};

CCmTransportUdpPeer::CCmTransportUdpPeer(std::shared_ptr<CCmAcceptorUdp::State> state,
                                         const asio::ip::udp::endpoint& peer)
    : m_state(std::move(state)), m_peer(peer) {
    m_state->peers[m_peer] = this;
}

CCmTransportUdpPeer::~CCmTransportUdpPeer() { m_state->peers.erase(m_peer); }

int CCmTransportUdpPeer::SendData(CCmMessageBlock& data, CCmTransportParameter*) {
    if (!m_state->owner)
        return CM_ERROR_NOT_INITIALIZED;
    auto bytes = std::make_shared<std::string>(TakeChainedBytes(data));
    m_state->socket.async_send_to(asio::buffer(*bytes), m_peer, [bytes](const asio::error_code&, size_t) {});
    return CM_OK;
}

int CCmTransportUdpPeer::GetOption(DWORD option, void* arg) {
    return GetDatagramOption(m_state->socket, &m_peer, option, arg);
}

CCmAcceptorUdp::~CCmAcceptorUdp() { StopListen(0); }

int CCmAcceptorUdp::StartListen(ICmAcceptorConnectorSink* sink, const CCmInetAddr& local) {
    asio::ip::address_v4 address;
    WORD port = 0;
    // A set m_state means already listening; StopListen must come first.
    if (!sink || m_state || !InetAddrToAddress(local, address, port))
        return CM_ERROR_INVALID_ARG;
    // Kept local until bind has succeeded, so a failed start leaves the acceptor free for another
    // try.
    auto state = std::make_shared<State>();
    asio::error_code error;
    const asio::ip::udp::endpoint endpoint(address, port);
    state->socket.open(endpoint.protocol(), error);
    if (!error)
        state->socket.bind(endpoint, error);
    if (error)
        return CM_ERROR_NETWORK_SOCKET_ERROR;
    // Asked from the socket, since a requested port 0 is replaced by one the system picks.
    m_port = state->socket.local_endpoint(error).port();
    state->owner = this;
    state->sink = sink;
    m_state = state;
    State::ReceiveNext(state);
    return CM_OK;
}

int CCmAcceptorUdp::StopListen(int) {
    StopAcceptorState(m_state, m_state ? &m_state->socket : nullptr);
    return CM_OK;
}

void CCmConnectorUdp::AsycConnect(ICmAcceptorConnectorSink* sink, const CCmInetAddr& peer, CCmTimeValue*,
                                  CCmTransportParameter*, CCmInetAddr*) {
    CancelConnect();
    // A flag per attempt, shared with the posted handler: cancelling marks the old attempt without
    // touching a newer one.
    auto cancelled = std::make_shared<bool>(false);
    m_cancelled = cancelled;
    auto state = std::make_shared<CCmTransportUdp::State>();
    asio::ip::address_v4 address;
    WORD port = 0;
    int result = CM_ERROR_NETWORK_CONNECT_ERROR;
    if (InetAddrToAddress(peer, address, port)) {
        asio::error_code error;
        // Connecting a UDP socket just fixes its peer address and sends nothing, so CM_OK does not
        // show that somebody listens there.
        state->socket.connect(asio::ip::udp::endpoint(address, port), error);
        if (!error)
            result = CM_OK;
    }
    CCmComAutoPtr<CCmConnectorUdp> keep(this);
    // Connecting a datagram socket is immediate; the indication still comes from the reactor.
    asio::post(CCmReactor::Instance().GetContext(), [keep, sink, state, result, cancelled] {
        if (*cancelled || !sink)
            return;
        if (result != CM_OK) {
            sink->OnConnectIndication(result, nullptr, keep.Get());
            return;
        }
        // Released at the end of the handler: without a reference taken by the sink the transport
        // ends and closes its socket.
        CCmComAutoPtr<ICmTransport> transport(new CCmTransportUdp(state));
        sink->OnConnectIndication(CM_OK, transport.Get(), keep.Get());
    });
}

void CCmConnectorUdp::CancelConnect() {
    if (m_cancelled)
        *m_cancelled = true;
    m_cancelled.reset();
}
