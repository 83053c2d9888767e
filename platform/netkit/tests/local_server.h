// A small scripted server on 127.0.0.1 for the tests: plain TCP or TLS, one thread, every wait bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalServer {
public:
    class Connection {
    public:
        Connection(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}
        // Reads until `mark` (inclusive) or the time runs out; empty on time-out or close.
        std::string ReadUntil(const std::string& mark, int timeoutMs = 3000) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
            while (true) {
                const size_t at = m_pending.find(mark);
                if (at != std::string::npos) {
                    std::string out = m_pending.substr(0, at + mark.size());
                    m_pending.erase(0, at + mark.size());
                    return out;
                }
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0)
                    return {};
                char chunk[4096];
                const int n = Receive(chunk, sizeof chunk, static_cast<int>(left.count()));
                if (n <= 0)
                    return {};
                m_pending.append(chunk, static_cast<size_t>(n));
            }
        }
        void Write(const std::string& bytes) {
            if (m_ssl)
                SSL_write(m_ssl, bytes.data(), static_cast<int>(bytes.size()));
            else
                (void)!::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }

    private:
        int Receive(char* out, size_t size, int timeoutMs) {
            if (m_ssl && SSL_pending(m_ssl) > 0)
                return SSL_read(m_ssl, out, static_cast<int>(size));
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                return -1;
            return m_ssl ? SSL_read(m_ssl, out, static_cast<int>(size))
                         : static_cast<int>(::recv(m_fd, out, size, 0));
        }
        int m_fd;
        SSL* m_ssl;
        std::string m_pending;
    };
    using Script = std::function<void(Connection&)>;

    // `pemFile` (certificate and key) makes a TLS server; empty for plain TCP.
    // `concurrent` serves each connection on a thread of its own (for clients that hold
    // several connections open at once).
    LocalServer(Script script, const std::string& pemFile = {}, bool concurrent = false)
        : m_script(std::move(script)), m_concurrent(concurrent) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 8);
        socklen_t length = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        if (!pemFile.empty()) {
            m_tls = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_chain_file(m_tls, pemFile.c_str());
            SSL_CTX_use_PrivateKey_file(m_tls, pemFile.c_str(), SSL_FILETYPE_PEM);
        }
        m_thread = std::thread([this] { Serve(); });
    }
    ~LocalServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
        if (m_tls)
            SSL_CTX_free(m_tls);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    unsigned short Port() const { return m_port; }
    int Accepted() const { return m_accepted; }
    // Requests the script recorded.
    void Record(const std::string& request) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    std::vector<std::string> Requests() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The server name each TLS client sent, "" when it sent none.
    std::vector<std::string> ServerNames() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_serverNames;
    }

private:
    void Serve() {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_accepted;
            if (m_concurrent)
                m_connections.emplace_back([this, fd] { ServeOne(fd); });
            else
                ServeOne(fd);
        }
        for (std::thread& connection : m_connections)
            connection.join();
    }

    void ServeOne(int fd) {
        // A client that hangs up mid-answer must not end the test program: TLS writes use
        // write(), which raises SIGPIPE. Blocked here, it stays on this thread and goes with it.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        SSL* ssl = nullptr;
        bool ready = true;
        if (m_tls) {
            ssl = SSL_new(m_tls);
            SSL_set_fd(ssl, fd);
            // A client built with sanitizers on a busy machine may take seconds over its half.
            timeval tv{10, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ready = SSL_accept(ssl) == 1;
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_serverNames.push_back(name ? name : "");
        }
        if (ready) {
            Connection connection(fd, ssl);
            m_script(connection);
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        ::close(fd);
    }

    Script m_script;
    bool m_concurrent = false;
    std::vector<std::thread> m_connections;
    int m_listen = -1;
    unsigned short m_port = 0;
    SSL_CTX* m_tls = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_serverNames;
    std::thread m_thread;
};
