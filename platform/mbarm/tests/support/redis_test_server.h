// A redis-server of the test's own on a free loopback port, stopped with the object.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

class RedisTestServer {
public:
    RedisTestServer() {
        for (int attempt = 0; attempt < 5 && !m_pid; ++attempt) {
            int port = FreePort();
            if (port > 0) {
                Start(port);
            }
        }
    }
    ~RedisTestServer() { Stop(); }
    RedisTestServer(const RedisTestServer&) = delete;
    RedisTestServer& operator=(const RedisTestServer&) = delete;

    bool Running() const { return m_pid > 0; }
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }

    void Stop() {
        if (m_pid > 0) {
            kill(m_pid, SIGCONT);  // a paused server could not end
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
            m_pid = 0;
        }
    }

    // Gone at once, with everything it held (it keeps nothing on disk).
    void Kill() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
    }

    // A server that stops answering while its connections stay open.
    void Pause() {
        if (m_pid > 0) {
            kill(m_pid, SIGSTOP);
        }
    }
    void Continue() {
        if (m_pid > 0) {
            kill(m_pid, SIGCONT);
        }
    }

    // How many commands the server has carried out since it started (before this question), as
    // its "INFO stats" says; -1 when it does not answer. Connecting alone carries out none.
    long CommandsProcessed() const {
        if (m_pid <= 0) {
            return -1;
        }
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) {
            return -1;
        }
        timeval wait{2, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(m_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string ask = "*2\r\n$4\r\nINFO\r\n$5\r\nstats\r\n";
        std::string reply;
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            send(s, ask.data(), ask.size(), 0) == static_cast<ssize_t>(ask.size())) {
            // A bulk reply: "$<length>\r\n", the text, "\r\n".
            char buffer[4096];
            for (;;) {
                const size_t head = reply.find("\r\n");
                if (head != std::string::npos && reply[0] == '$' &&
                    reply.size() >= head + 2 + std::strtoul(reply.c_str() + 1, nullptr, 10)) {
                    break;
                }
                const ssize_t n = recv(s, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    break;
                }
                reply.append(buffer, static_cast<size_t>(n));
            }
        }
        close(s);
        const std::string key = "total_commands_processed:";
        const size_t at = reply.find(key);
        return at == std::string::npos ? -1 : std::strtol(reply.c_str() + at + key.size(), nullptr, 10);
    }

    // A fresh, empty server on the port of the last one.
    bool Restart() {
        Kill();
        if (m_port > 0) {
            Start(m_port);
        }
        return Running();
    }

private:
    static int FreePort() {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) {
            return -1;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        int port = -1;
        if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
        close(s);
        return port;
    }

    static bool Accepts(int port) {
        int s = socket(AF_INET, SOCK_STREAM, 0);
        if (s < 0) {
            return false;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        close(s);
        return ok;
    }

    void Start(int port) {
        std::string portText = std::to_string(port);
        pid_t pid = fork();
        if (pid < 0) {
            return;
        }
        if (pid == 0) {
            execlp("redis-server", "redis-server", "--port", portText.c_str(), "--bind", "127.0.0.1",
                   "--save", "", "--appendonly", "no", "--loglevel", "warning", nullptr);
            _exit(127);
        }
        for (int wait = 0; wait < 100; ++wait) {
            if (Accepts(port)) {
                m_pid = pid;
                m_port = port;
                return;
            }
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                return;  // it ended: the port was taken meanwhile, or no server
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    pid_t m_pid = 0;
    int m_port = 0;
};
