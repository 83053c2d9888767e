// CCmStreamConnection: one outgoing or accepted TCP connection, plain or TLS, with a send queue.
#pragma once

#include <windows.h>

#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/ssl/stream.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "netkit/cm_string.h"

class CCmInetAddr;

class CCmStreamConnection {
public:
    using Handler = std::function<void(int result)>;
    using ReadHandler = std::function<void(int result, const char* data, size_t length)>;
    static constexpr size_t kReadSize = 16384;

    // TLS connections verify the server's certificate and host name.
    explicit CCmStreamConnection(bool tls);
    // Takes an accepted plain socket.
    explicit CCmStreamConnection(asio::ip::tcp::socket socket);
    ~CCmStreamConnection();
    CCmStreamConnection(const CCmStreamConnection&) = delete;
    CCmStreamConnection& operator=(const CCmStreamConnection&) = delete;

    // Resolves the host, connects and (TLS) shakes hands; `done` gets 0 or a network result.
    void AsyncConnect(const CCmString& host, WORD port, Handler done);
    // Reads once; `done` gets 0 and the bytes, or a network result when the peer closed or failed.
    void AsyncRead(ReadHandler done);
    // Queues bytes; `failed` hears of the first write failure.
    void Send(std::string bytes, Handler failed);
    void Close();
    bool IsOpen() const;
    bool IsTls() const { return m_tls; }
    bool GetLocalAddr(CCmInetAddr& addr) const;
    bool GetPeerAddr(CCmInetAddr& addr) const;

    // The socket, its buffers and its send queue live as long as any pending operation.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    bool m_tls;
};

// Answers the options every stream transport has (addresses, type, receive limit);
// CM_ERROR_INVALID_ARG for any other.
int GetStreamOption(const CCmStreamConnection* connection, DWORD typeBits, DWORD receiveLimit, DWORD option,
                    void* arg);

// Fills a framework address from an endpoint.
void EndpointToInetAddr(const asio::ip::tcp::endpoint& endpoint, CCmInetAddr& addr);
void EndpointToInetAddr(const asio::ip::udp::endpoint& endpoint, CCmInetAddr& addr);
// The endpoint of a framework address; false when it holds an unresolved host name.
bool InetAddrToAddress(const CCmInetAddr& addr, asio::ip::address_v4& address, WORD& port);
