// A server program from the system's packages, run on a free loopback port for one test and
// stopped with it. Python servers are run as /usr/bin/python3, the interpreter the Debian
// packages serve, whatever other python3 comes first on PATH.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

class ExternalServer {
public:
    // argv with "{port}" replaced by the chosen port; run in folder.
    ExternalServer(std::vector<std::string> argv, const std::string& folder) {
        m_port = FreePort();
        for (std::string& arg : argv) {
            if (const size_t at = arg.find("{port}"); at != std::string::npos) {
                arg.replace(at, 6, std::to_string(m_port));
            }
        }
        m_pid = fork();
        if (m_pid == 0) {
            if (chdir(folder.c_str()) != 0) {
                _exit(127);
            }
            std::vector<char*> args;
            for (std::string& arg : argv) {
                args.push_back(arg.data());
            }
            args.push_back(nullptr);
            execvp(args[0], args.data());
            _exit(127);
        }
        // Ready once it accepts a connection: at most 30 s, as an interpreter may start slowly
        // on a busy machine; a server that has exited is not waited for.
        for (int i = 0; i < 600 && !m_ready; ++i) {
            m_ready = CanConnect();
            if (!m_ready) {
                if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~ExternalServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ExternalServer(const ExternalServer&) = delete;
    ExternalServer& operator=(const ExternalServer&) = delete;

    bool Ready() const { return m_ready; }
    unsigned short Port() const { return m_port; }

private:
    static unsigned short FreePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t length = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
        ::close(fd);
        return ntohs(addr.sin_port);
    }
    bool CanConnect() const {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(m_port);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::close(fd);
        return ok;
    }

    pid_t m_pid = -1;
    unsigned short m_port = 0;
    bool m_ready = false;
};
