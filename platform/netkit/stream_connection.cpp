/*
 * Carries one TCP connection, plain or TLS, through resolving, connecting, reading, queued writing
 * and closing. The state sits in a Shared object that each pending asio handler holds, so it
 * outlives the connection object when needed. Close sets a flag there that handlers test before
 * calling back, so owners may capture raw pointers in callbacks as long as they close or destroy
 * the connection first. The helpers at the end translate between asio endpoints and CCmInetAddr.
 */
#include "stream_connection.h"

#include <asio/connect.hpp>
#include <asio/read.hpp>
#include <asio/ssl/host_name_verification.hpp>
#include <asio/write.hpp>

#include <openssl/ssl.h>

#include "netkit/inet_addr.h"
#include "netkit/reactor.h"
#include "netkit/result_codes.h"
#include "netkit/tls_context.h"
#include "netkit/transport.h"

namespace {

// Plain connections never shake hands; the stream type only needs some context.
asio::ssl::context& PlainContext() {
    static asio::ssl::context context(asio::ssl::context::tls_client);
    return context;
}

// Maps asio errors to the framework's codes. Every way the peer can end the stream, including TLS
// cut off without a proper shutdown, counts as a close; other TLS errors become certificate errors
// and the rest socket errors.
int ResultOf(const asio::error_code& error) {
    if (!error)
        return CM_OK;
    if (error == asio::error::eof || error == asio::error::connection_reset ||
        error == asio::ssl::error::stream_truncated)
        return CM_ERROR_NETWORK_SOCKET_CLOSE;
    if (error.category() == asio::error::get_ssl_category())
        return CM_ERROR_NETWORK_CERTIFICATE;
    return CM_ERROR_NETWORK_SOCKET_ERROR;
}

}  // namespace

// The TLS stream wraps the socket for both kinds of connection. Plain traffic goes past it by
// using Socket(), its lower layer, and the tls flag picks the path.
struct CCmStreamConnection::Shared {
    Shared(asio::ssl::context& context)
        : stream(CCmReactor::Instance().GetContext(), context), resolver(CCmReactor::Instance().GetContext()) {}
    asio::ssl::stream<asio::ip::tcp::socket> stream;
    asio::ip::tcp::resolver resolver;
    // There is one buffer per connection, so bytes handed to a read callback last only until the
    // next read.
    char readBuffer[kReadSize];
    std::deque<std::string> queue;
    Handler writeFailed;
    bool tls = false;
    bool writing = false;
    bool closed = false;

    asio::ip::tcp::socket& Socket() { return stream.next_layer(); }

    // Sends the queue one entry at a time, because overlapping async_write calls on one stream
    // could interleave their bytes. The completion handler calls back in here until the queue is
    // empty, and Send starts the chain again.
    static void WriteNext(const std::shared_ptr<Shared>& self) {
        if (self->writing || self->closed || self->queue.empty())
            return;
        self->writing = true;
        // Capturing self keeps the socket and the queued bytes alive until the write completes,
        // even if the connection object is gone.
        auto done = [self](const asio::error_code& error, size_t) {
            self->writing = false;
            if (self->closed)
                return;
            if (error) {
                // The handler is moved out before the call, so it is reported once and stays alive
                // while it runs, even though Close, which it may call, clears writeFailed.
                if (Handler failed = std::move(self->writeFailed))
                    failed(ResultOf(error));
                return;
            }
            // The entry is removed only now because asio reads straight from its memory during the
            // write. Adding to the back of a deque does not move existing elements, so Send may
            // queue more meanwhile.
            self->queue.pop_front();
            WriteNext(self);
        };
        if (self->tls)
            asio::async_write(self->stream, asio::buffer(self->queue.front()), done);
        else
            asio::async_write(self->Socket(), asio::buffer(self->queue.front()), done);
    }
};

// When no client TLS context is available, the plain context serves only to construct the stream.
// The connection starts out closed, so Send drops its bytes and IsOpen is false.
CCmStreamConnection::CCmStreamConnection(bool tls) : m_tls(tls) {
    asio::ssl::context* context = tls ? GetClientTlsContext() : &PlainContext();
    m_shared = std::make_shared<Shared>(context ? *context : PlainContext());
    m_shared->tls = tls;
    if (!context)
        m_shared->closed = true;  // no verified TLS possible: every connect fails
}

// The socket is already connected, so reading and sending can start without AsyncConnect.
CCmStreamConnection::CCmStreamConnection(asio::ip::tcp::socket socket) : m_tls(false) {
    m_shared = std::make_shared<Shared>(PlainContext());
    m_shared->Socket() = std::move(socket);
}

CCmStreamConnection::~CCmStreamConnection() { Close(); }

// Resolves, connects and, for TLS, shakes hands, each step started from the previous one's
// handler. Every step first tests the closed flag, so after Close `done` is not called at all and
// callers must not wait for it.
void CCmStreamConnection::AsyncConnect(const CCmString& host, WORD port, Handler done) {
    auto shared = m_shared;
    if (shared->closed) {
        // Posted rather than called directly, so that `done` does not run before AsyncConnect has
        // returned.
        CCmReactor::Instance().Post([done] { done(CM_ERROR_NETWORK_CERTIFICATE); });
        return;
    }
    // The numeric_service flag makes the resolver take the port text, such as "443", as a number
    // instead of looking up a service name.
    shared->resolver.async_resolve(
        host, std::to_string(port), asio::ip::resolver_base::numeric_service,
        [shared, host, done](const asio::error_code& error, asio::ip::tcp::resolver::results_type results) {
            if (shared->closed)
                return;
            if (error) {
                done(CM_ERROR_NETWORK_DNS_FAILURE);
                return;
            }
            // Tries the resolved endpoints in turn until one accepts; the error is set only if
            // none did.
            asio::async_connect(shared->Socket(), results,
                                [shared, host, done](const asio::error_code& error, const asio::ip::tcp::endpoint&) {
                                    if (shared->closed)
                                        return;
                                    if (error) {
                                        done(CM_ERROR_NETWORK_CONNECT_ERROR);
                                        return;
                                    }
                                    if (!shared->tls) {
                                        done(CM_OK);
                                        return;
                                    }
                                    // Server name for virtual hosts (never an address: servers may
                                    // abort on one), and the name the certificate must carry.
                                    asio::error_code notAddress;
                                    asio::ip::make_address(host, notAddress);
                                    if (notAddress)
                                        SSL_set_tlsext_host_name(shared->stream.native_handle(), host.c_str());
                                    // Must be installed before the handshake, since the
                                    // certificate is checked during it. It applies to addresses as
                                    // well as names.
                                    shared->stream.set_verify_callback(asio::ssl::host_name_verification(host));
                                    shared->stream.async_handshake(
                                        asio::ssl::stream_base::client, [shared, done](const asio::error_code& error) {
                                            if (shared->closed)
                                                return;
                                            done(error ? CM_ERROR_NETWORK_CERTIFICATE : CM_OK);
                                        });
                                });
        });
}

// Starts a single read of up to kReadSize bytes. The caller must wait for the answer before
// reading again, because both reads would fill the same buffer.
void CCmStreamConnection::AsyncRead(ReadHandler done) {
    auto shared = m_shared;
    auto handler = [shared, done](const asio::error_code& error, size_t length) {
        if (shared->closed)
            return;
        // If bytes arrive together with an error, they are delivered as a success instead of being
        // lost.
        if (error && length == 0) {
            done(ResultOf(error), nullptr, 0);
            return;
        }
        done(CM_OK, shared->readBuffer, length);
    };
    if (shared->tls)
        shared->stream.async_read_some(asio::buffer(shared->readBuffer), handler);
    else
        shared->Socket().async_read_some(asio::buffer(shared->readBuffer), handler);
}

// Takes ownership of the bytes and returns without waiting. The newest `failed` replaces the
// earlier one and stands for all queued entries. On a closed connection the bytes are dropped and
// `failed` is not called.
void CCmStreamConnection::Send(std::string bytes, Handler failed) {
    if (m_shared->closed)
        return;
    m_shared->queue.push_back(std::move(bytes));
    m_shared->writeFailed = std::move(failed);
    Shared::WriteNext(m_shared);
}

void CCmStreamConnection::Close() {
    if (m_shared->closed)
        return;
    // Set before anything is cancelled, so handlers that complete with an abort error find it and
    // stay silent. It also makes a second Close do nothing.
    m_shared->closed = true;
    // Drops whatever the callback captured, since it will not be called any more.
    m_shared->writeFailed = nullptr;
    m_shared->resolver.cancel();
    // Shutdown fails on a socket that never connected; that is expected here, so the errors are
    // discarded.
    asio::error_code ignored;
    m_shared->Socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    m_shared->Socket().close(ignored);
}

// Also false before connecting has opened the socket.
bool CCmStreamConnection::IsOpen() const { return !m_shared->closed && m_shared->Socket().is_open(); }

// On failure, for example when the socket is not open, `addr` is left untouched.
bool CCmStreamConnection::GetLocalAddr(CCmInetAddr& addr) const {
    asio::error_code error;
    const auto endpoint = m_shared->Socket().local_endpoint(error);
    if (error)
        return false;
    EndpointToInetAddr(endpoint, addr);
    return true;
}

bool CCmStreamConnection::GetPeerAddr(CCmInetAddr& addr) const {
    asio::error_code error;
    const auto endpoint = m_shared->Socket().remote_endpoint(error);
    if (error)
        return false;
    EndpointToInetAddr(endpoint, addr);
    return true;
}

// The option decides what `arg` must point to: a CCmInetAddr for the two addresses, a DWORD for
// the type and the limit. A null connection fails only the address options; the others are
// answered from the values passed in.
int GetStreamOption(const CCmStreamConnection* connection, DWORD typeBits, DWORD receiveLimit, DWORD option,
                    void* arg) {
    if (!arg)
        return CM_ERROR_NULL_POINTER;
    switch (option) {
    case CM_OPT_TRANSPORT_LOCAL_ADDR:
        return connection && connection->GetLocalAddr(*static_cast<CCmInetAddr*>(arg)) ? CM_OK
                                                                                       : CM_ERROR_NOT_INITIALIZED;
    case CM_OPT_TRANSPORT_PEER_ADDR:
        return connection && connection->GetPeerAddr(*static_cast<CCmInetAddr*>(arg)) ? CM_OK
                                                                                      : CM_ERROR_NOT_INITIALIZED;
    case CM_OPT_TRANSPORT_TRAN_TYPE:
        *static_cast<DWORD*>(arg) = typeBits;
        return CM_OK;
    case CM_OPT_TRANSPORT_RCV_LIMIT:
        *static_cast<DWORD*>(arg) = receiveLimit;
        return CM_OK;
    default:
        return CM_ERROR_INVALID_ARG;
    }
}

namespace {

void FromV4(const asio::ip::address& address, WORD port, CCmInetAddr& addr) {
    addr = CCmInetAddr();
    if (address.is_v4())
        addr.SetIpAddrBy4Bytes(address.to_v4().to_uint(), FALSE);
    addr.SetPortA(port);
}

}  // namespace

void EndpointToInetAddr(const asio::ip::tcp::endpoint& endpoint, CCmInetAddr& addr) {
    FromV4(endpoint.address(), endpoint.port(), addr);
}

void EndpointToInetAddr(const asio::ip::udp::endpoint& endpoint, CCmInetAddr& addr) {
    FromV4(endpoint.address(), endpoint.port(), addr);
}

// The stored address is swapped back because address_v4 takes host byte order. On failure neither
// output is written.
bool InetAddrToAddress(const CCmInetAddr& addr, asio::ip::address_v4& address, WORD& port) {
    if (!addr.IsResolved())
        return false;
    address = asio::ip::address_v4(ntohl(addr.GetIpAddrIn4Bytes()));
    port = addr.GetPort();
    return true;
}
