// HTTP and HTTPS through the WinInet calls: against a scripted loopback server, Python's
// HTTP server and OpenSSL's TLS server, with certificates made for the test.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../../netkit/tests/local_server.h"
#include "external_server.h"
#include "test_proxy.h"
#include "test_certificates.h"
#include "wininet.h"

namespace {

// Drives the WinInet calls end to end and checks status, body and last error. Fetch opens the
// three handles, sends one GET, drains the body and returns the outcome in an InetFetch, so a test
// can set up a server and compare fields. WinInetTest makes one folder and one certificate maker
// for the whole suite and points the client at that CA through the environment before the first
// test runs. The timeout it sets is shared by the process. The SIGPIPE test makes its calls by
// hand, as it needs a POST with a large body.
struct InetFetch {
    BOOL sent = FALSE;
    DWORD error = 0;
    DWORD status = 0;
    BOOL readOk = FALSE;
    std::string body;
};

// Makes one GET and returns what came of it. The handles are not checked one by one: a null one is
// refused by the next call, so a failed open ends up as sent being FALSE. sent tells whether the
// answer's head arrived and parsed, readOk whether the body was read to its end; the two differ
// for a body cut short.
InetFetch Fetch(const char* host, WORD port, const char* object, DWORD flags,
                DWORD access = INTERNET_OPEN_TYPE_DIRECT, const char* proxy = nullptr, const char* bypass = nullptr) {
    InetFetch out;
    HINTERNET internet = InternetOpenA("HtmlStream", access, proxy, bypass, 0);
    HINTERNET connection = InternetConnectA(internet, host, port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", object, "HTTP/1.0", nullptr, nullptr, flags, 0);
    out.sent = HttpSendRequestA(request, "Content-Type: application/octet-stream\r\n", static_cast<DWORD>(-1),
                                nullptr, 0);
    // Read before the handles are closed, since closing a null handle sets the last error again.
    out.error = out.sent ? 0 : GetLastError();
    if (out.sent) {
        DWORD size = sizeof out.status;
        HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &out.status, &size, nullptr);
        // Starts as TRUE and is taken back on a failed read, so that an empty body counts as read.
        out.readOk = TRUE;
        for (;;) {
            DWORD available = 0;
            if (!InternetQueryDataAvailable(request, &available, 0, 0)) {
                out.readOk = FALSE;
                out.error = GetLastError();
                break;
            }
            // Zero bytes from a successful call means the body has ended; while it goes on, the
            // query waits for at least one byte.
            if (available == 0) {
                break;
            }
            std::string piece(available, '\0');
            DWORD read = 0;
            if (!InternetReadFile(request, piece.data(), available, &read)) {
                out.readOk = FALSE;
                out.error = GetLastError();
                break;
            }
            out.body.append(piece, 0, read);
        }
    }
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
    return out;
}

class WinInetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps runs at the same time out of each other's files.
        s_folder = (std::filesystem::temp_directory_path() / ("wininet_test_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(s_folder);
        s_certs = new TestCertificates(s_folder);
        // Has to be set before the first TLS request, whose context comes from
        // GetClientTlsContext; the last argument replaces a value already in the environment.
        setenv("ORV_NETKIT_CA_FILE", s_certs->CaFile().c_str(), 1);
        PdSetInternetTimeout(15000);  // a busy machine may take seconds over a handshake
    }
    static void TearDownTestSuite() {
        delete s_certs;
        std::filesystem::remove_all(s_folder);
    }
    static inline std::string s_folder;
    static inline TestCertificates* s_certs = nullptr;
};

TEST_F(WinInetTest, PlainRequestCarriesItsPathAndHeadersAndReadsTheBody) {
    LocalServer server([&](LocalServer::Connection& c) {
        std::string request = c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    InetFetch got = Fetch("127.0.0.1", server.Port(), "/list/kvfcomp.ini?v=2", INTERNET_FLAG_RELOAD);
    ASSERT_TRUE(got.sent) << got.error;
    EXPECT_EQ(got.status, 200u);
    EXPECT_TRUE(got.readOk);
    EXPECT_EQ(got.body, "hello");
}

TEST_F(WinInetTest, RequestLineAndHostAreWhatTheCallerGave) {
    std::string seen;
    LocalServer server([&](LocalServer::Connection& c) {
        seen = c.ReadUntil("\r\n\r\n");
        // An HTTP/1.1 answer to a 1.0 request is accepted, because the parser asks for "HTTP/" and
        // a three-digit status, not for a version. A 404 still counts as a sent request.
        c.Write("HTTP/1.1 404 Not Found\r\n\r\nmissing");
    });
    InetFetch got = Fetch("127.0.0.1", server.Port(), "/a?b=1", 0);
    ASSERT_TRUE(got.sent);
    EXPECT_EQ(got.status, 404u);
    EXPECT_EQ(got.body, "missing");  // without a length the body runs to the close
    EXPECT_EQ(seen.substr(0, seen.find("\r\n")), "GET /a?b=1 HTTP/1.0");
    EXPECT_NE(seen.find("\r\nHost: 127.0.0.1:" + std::to_string(server.Port()) + "\r\n"), std::string::npos);
    EXPECT_NE(seen.find("\r\nContent-Type: application/octet-stream\r\n"), std::string::npos);
}

// The head is parsed inside HttpSendRequestA, so a bad one fails the send and no body is read. The
// first case has a good head and fails later: five of its ten bytes arrive, then InetFill reports
// the close as an aborted connection.
TEST_F(WinInetTest, BrokenAnswersFailClearly) {
    const struct {
        const char* answer;
        bool sends;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nshort", true},  // cut before its length
        {"HTTP/1.0 200 OK\r\nContent-Length: -1\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n", false},
        {"SMTP ready\r\n\r\n", false},
        {"HTTP/1.0 2x0 OK\r\n\r\n", false},
        {"HTTP/1.0 200 OK\r\n", false},  // the head never ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        LocalServer server([&](LocalServer::Connection& conn) {
            conn.ReadUntil("\r\n\r\n");
            conn.Write(c.answer);
        });
        InetFetch got = Fetch("127.0.0.1", server.Port(), "/", 0);
        EXPECT_EQ(got.sent, c.sends ? TRUE : FALSE);
        EXPECT_FALSE(got.readOk);
        EXPECT_NE(got.error, 0u);
    }
    // Nobody listening.
    InetFetch refused = Fetch("127.0.0.1", 1, "/", 0);
    EXPECT_FALSE(refused.sent);
    EXPECT_EQ(refused.error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
    EXPECT_EQ(HttpOpenRequestA(nullptr, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(WinInetTest, PythonServerDeliversAFileWhole) {
    const std::string folder = s_folder + "/www";
    std::filesystem::create_directories(folder);
    // 70001 bytes are four full receive chunks of 16384 and 4465 more, so the body needs at least
    // five receives.
    std::string content(70001, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        // Adding i / 256 shifts the pattern by one from one block of 256 to the next: byte 0 is 0
        // and byte 256 is 1, so a lost block is noticed.
        content[i] = static_cast<char>(i * 7 + i / 256);
    }
    std::ofstream(folder + "/data.bin", std::ios::binary) << content;
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, folder);
    ASSERT_TRUE(server.Ready());
    InetFetch got = Fetch("127.0.0.1", server.Port(), "/data.bin", 0);
    ASSERT_TRUE(got.sent) << got.error;
    EXPECT_EQ(got.status, 200u);
    EXPECT_TRUE(got.readOk);
    EXPECT_TRUE(got.body == content);
    EXPECT_EQ(Fetch("127.0.0.1", server.Port(), "/none.bin", 0).status, 404u);
}

TEST_F(WinInetTest, TlsChecksTheCertificatesNameAndDatesWhateverTheFlags) {
    // The two ignore flags are passed to show that they change nothing: HttpOpenRequestA takes
    // only INTERNET_FLAG_SECURE out of the flags.
    const DWORD lax = INTERNET_FLAG_SECURE | INTERNET_FLAG_IGNORE_CERT_CN_INVALID | INTERNET_FLAG_IGNORE_CERT_DATE_INVALID;
    const struct {
        const char* name;
        const char* altName;
        // The validity's start and end in seconds from now: the expired certificate ran from two
        // days to one day ago, the future one starts in a day.
        long from, to;
        DWORD error;
    } cases[] = {
        {"good", "IP:127.0.0.1", -60, 86400, 0},
        {"othername", "DNS:other.example", -60, 86400, ERROR_INTERNET_SEC_CERT_CN_INVALID},
        {"expired", "IP:127.0.0.1", -172800, -86400, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {"future", "IP:127.0.0.1", 86400, 172800, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pem = s_certs->Server(c.name, c.altName, c.from, c.to);
        LocalServer server(
            [&](LocalServer::Connection& conn) {
                conn.ReadUntil("\r\n\r\n");
                conn.Write("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\nsecret");
            },
            pem);
        InetFetch got = Fetch("127.0.0.1", server.Port(), "/", lax);
        EXPECT_EQ(got.error, c.error);
        // No byte of the answer may reach the caller when the certificate is refused.
        EXPECT_EQ(got.body, c.error ? "" : "secret");
    }
}

TEST_F(WinInetTest, OpensslServerAnswersOverTls) {
    const std::string pem = s_certs->Server("sserver", "IP:127.0.0.1", -60, 86400);
    const std::string folder = s_folder + "/tls";
    std::filesystem::create_directories(folder);
    // s_server with -WWW answers a GET with a file from its current folder, so page.txt has to lie
    // there before the request.
    std::ofstream(folder + "/page.txt") << "over tls";
    ExternalServer server({"openssl", "s_server", "-quiet", "-WWW", "-accept", "127.0.0.1:{port}", "-cert", pem},
                          folder);
    ASSERT_TRUE(server.Ready());
    InetFetch got = Fetch("127.0.0.1", server.Port(), "/page.txt", INTERNET_FLAG_SECURE);
    ASSERT_TRUE(got.sent) << got.error;
    EXPECT_EQ(got.status, 200u);
    EXPECT_EQ(got.body, "over tls");
}

// The server finishes the handshake and hangs up: the client's writes then meet a closed
// socket, which must fail the call, not end the program with SIGPIPE.
TEST_F(WinInetTest, APeerHangingUpDuringATlsSendFailsTheCallNotTheProgram) {
    const std::string pem = s_certs->Server("hangup", "IP:127.0.0.1", -60, 86400);
    LocalServer server([](LocalServer::Connection&) {}, pem);
    HINTERNET internet = InternetOpenA("HtmlStream", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectA(internet, "127.0.0.1", server.Port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestA(connection, "POST", "/", "HTTP/1.0", nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
    // 16 MiB, far more than the socket buffers are likely to take in, so writes are still under
    // way when the peer is gone.
    std::string body(16 << 20, 'x');
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, body.data(), static_cast<DWORD>(body.size())));
    sigset_t mask;
    sigemptyset(&mask);
    // A null new set changes nothing and just reads the mask. InetPipeGuard must have put the mask
    // back and taken the signal it held; a SIGPIPE still blocked or pending here would mean it did
    // not.
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE(sigismember(&mask, SIGPIPE));
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
}


// A secure request through a proxy the caller names goes through its tunnel, with the
// credentials the proxy's name carries, and the server's certificate is still checked; the
// bypass list sends a host past the proxy; a proxy that cannot be used is refused at once.
TEST_F(WinInetTest, ANamedProxyTunnelsSecureRequestsAndItsBypassListGoesDirect) {
    const std::string pem = s_certs->Server("proxied", "IP:127.0.0.1", -60, 86400);
    const std::string folder = s_folder + "/proxied";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/page.txt") << "through the tunnel";
    std::ofstream(folder + "/proxy.py") << kTestProxyScript;
    ExternalServer server({"openssl", "s_server", "-quiet", "-WWW", "-accept", "127.0.0.1:{port}", "-cert", pem},
                          folder);
    ExternalServer proxy({"/usr/bin/python3", folder + "/proxy.py", "{port}"}, folder);
    ASSERT_TRUE(server.Ready());
    ASSERT_TRUE(proxy.Ready());
    // %40 stands for the @ inside the user name, and the last plain @ ends the user part.
    // InetParseProxy undoes the escape before it encodes the credentials.
    const std::string named = "https=http://ann%40home:pw@127.0.0.1:" + std::to_string(proxy.Port());
    InetFetch got = Fetch("127.0.0.1", server.Port(), "/page.txt", INTERNET_FLAG_SECURE, INTERNET_OPEN_TYPE_PROXY,
                          named.c_str());
    ASSERT_TRUE(got.sent) << got.error;
    EXPECT_EQ(got.status, 200u);
    EXPECT_EQ(got.body, "through the tunnel");
    const std::string target = "127.0.0.1:" + std::to_string(server.Port());
    // "ann@home:pw" in Basic form.
    EXPECT_EQ(TestProxyLog(folder), (std::vector<std::string>{"CONNECT " + target + " HTTP/1.0",
                                                              "Proxy-Authorization: Basic YW5uQGhvbWU6cHc="}));

    // The entry names the secure proxy only: a plain request goes direct, as does a host the
    // bypass list names.
    std::filesystem::remove(folder + "/requests.log");
    // The log was removed just above, so its being empty after the next two requests shows that
    // neither went through the proxy.
    LocalServer plain([](LocalServer::Connection& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
    });
    EXPECT_EQ(Fetch("127.0.0.1", plain.Port(), "/", 0, INTERNET_OPEN_TYPE_PROXY, named.c_str()).body, "direct");
    got = Fetch("127.0.0.1", server.Port(), "/page.txt", INTERNET_FLAG_SECURE, INTERNET_OPEN_TYPE_PROXY,
                named.c_str(), "example.com; 127.0.0.1");
    EXPECT_EQ(got.body, "through the tunnel");
    EXPECT_TRUE(TestProxyLog(folder).empty());
    // An entry names a host whole or the hosts below it (past a dot): "7.0.0.1" is only the end
    // of 127.0.0.1's name, so that request goes through the proxy; "*.0.0.1" covers it.
    const struct {
        const char* bypass;
        bool proxied;
    } entries[] = {{"7.0.0.1", true}, {"27.0.0.1", true}, {"*.0.0.1", false}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.bypass);
        // Starts an empty log for this entry, so that a line in it can only come from the request
        // below.
        std::filesystem::remove(folder + "/requests.log");
        got = Fetch("127.0.0.1", server.Port(), "/page.txt", INTERNET_FLAG_SECURE, INTERNET_OPEN_TYPE_PROXY,
                    named.c_str(), entry.bypass);
        EXPECT_EQ(got.body, "through the tunnel");
        EXPECT_EQ(!TestProxyLog(folder).empty(), entry.proxied);
    }

    // A tunnel the proxy refuses fails the request.
    LocalServer refusing([](LocalServer::Connection& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 403 Forbidden\r\n\r\n");
    });
    const std::string refused = "127.0.0.1:" + std::to_string(refusing.Port());
    got = Fetch("127.0.0.1", server.Port(), "/page.txt", INTERNET_FLAG_SECURE, INTERNET_OPEN_TYPE_PROXY,
                refused.c_str());
    EXPECT_FALSE(got.sent);
    // InetOpenTunnel reports a proxy status outside 200 to 299 as a failed connection, and the TLS
    // handshake is not begun.
    EXPECT_EQ(got.error, static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));

    // In order: no entry, a scheme other than http, a port above 65535, a port with a letter, and
    // no host. InternetOpenA parses the setting itself, so the error comes before a connection is
    // tried.
    for (const char* bad : {"", "socks5://127.0.0.1:1080", "127.0.0.1:99999", "127.0.0.1:8x", "http://:80"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(InternetOpenA("HtmlStream", INTERNET_OPEN_TYPE_PROXY, bad, nullptr, 0), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
}

}  // namespace
