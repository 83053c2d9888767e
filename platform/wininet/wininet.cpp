// WinInet over sockets: one TCP (or TLS, with netkit's trust store) connection per request,
// an HTTP/1.0 exchange, the body read as the caller asks for it.
#include "wininet.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>

#include "netkit/tls_context.h"

namespace {

// Carries out HTTP requests for callers of the WinInet functions. InternetOpenA settles agent and
// proxy, InternetConnectA adds the server, HttpOpenRequestA the verb, object and security; a new
// handle copies what it needs, so its parent may be closed first. HttpSendRequestA opens the
// socket, a proxy tunnel and TLS where needed, sends the request and parses the answer's head.
// InternetReadFile and InternetQueryDataAvailable then draw the body through the request's pending
// buffer, which InetFill refills. The timeout is shared by the process; a handle has no lock, so
// one thread at a time may use it.
enum class InetKind { Internet, Connection, Request };

constexpr size_t kInetMaxHeaderBytes = 65536;
constexpr size_t kInetReadChunk = 16384;
// Applies to a single wait, not to a request as a whole: a connection that tries two addresses may
// wait this long twice.
std::atomic<DWORD> g_inetTimeoutMs{30000};

// Base of the three handle types. A caller holds the object's address as an HINTERNET, and InetAs
// casts it back to InetHandle before it looks at kind, so InetHandle has to stay the first base.
// The virtual destructor lets InternetCloseHandle delete a handle without knowing its type.
struct InetHandle {
    InetKind kind;
    explicit InetHandle(InetKind k) : kind(k) {}
    virtual ~InetHandle() = default;
};

// A proxy a request goes through: its address and, when the setting carried a user, the
// Basic credentials it is sent.
struct InetProxy {
    std::string host;
    WORD port = 0;
    std::string credentials;
    bool Named() const { return !host.empty(); }
};

// Which proxy takes plain and secure requests, and the hosts reached directly.
struct InetProxySettings {
    InetProxy http;
    InetProxy https;
    // Host names and domains ("example.com" also covers its subdomains), "*" for every host,
    // "<local>" for names without a dot.
    std::vector<std::string> bypass;
};

struct InetInternet : InetHandle {
    InetInternet() : InetHandle(InetKind::Internet) {}
    std::string agent;
    InetProxySettings proxy;
};

struct InetConnection : InetHandle {
    InetConnection() : InetHandle(InetKind::Connection) {}
    std::string agent;
    std::string host;
    WORD port = 0;
    InetProxySettings proxy;
};

// TLS writes go through write(), which raises SIGPIPE when the peer has gone and would end
// the host program. The signal is held back in this thread for the call and any it raised
// is taken before the mask is restored.
class InetPipeGuard {
public:
    InetPipeGuard() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        m_wasPending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~InetPipeGuard() {
        // A SIGPIPE that was pending before belongs to someone else and is left alone; the signal
        // does not queue, so a new one could not be told from it. Otherwise the zero timeout takes
        // what is there without waiting. This must happen before the mask is restored, or the
        // signal would be delivered.
        if (!m_wasPending) {
            const timespec none{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &none) > 0) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    InetPipeGuard(const InetPipeGuard&) = delete;
    InetPipeGuard& operator=(const InetPipeGuard&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_old;
    bool m_wasPending = false;
};

struct InetRequest : InetHandle {
    InetRequest() : InetHandle(InetKind::Request) {}
    ~InetRequest() override { Close(); }
    // May be called again on a closed request, as the destructor does after a failed send. TLS
    // goes first because SSL_shutdown writes its closing message to the socket; SSL_free does not
    // close the descriptor, since SSL_set_fd leaves it to the caller.
    void Close() {
        if (ssl) {
            InetPipeGuard guard;
            SSL_shutdown(ssl);
            SSL_free(ssl);
            ssl = nullptr;
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    std::string agent, host, verb, object, version;
    WORD port = 0;
    bool secure = false;
    InetProxySettings proxy;
    int fd = -1;
    SSL* ssl = nullptr;
    // Set once an answer's head has been parsed; the query and read functions refuse to work
    // before that.
    bool sent = false;
    DWORD status = 0;
    // Body bytes received but not yet read.
    std::string pending;
    bool hasLength = false;
    // Bytes of the body still to come from the socket, pending not counted. It has a meaning only
    // while hasLength is true.
    size_t bodyLeft = 0;
    bool ended = false;
};

// Turns a caller's handle into its type, or sets the last error and returns null. A null handle
// and one of the wrong kind get different codes. The object is read to find its kind, so a handle
// that was closed must not be passed.
template <typename T>
T* InetAs(HINTERNET handle, InetKind kind) {
    auto* base = static_cast<InetHandle*>(handle);
    if (!base) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (base->kind != kind) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
        return nullptr;
    }
    return static_cast<T*>(base);
}

bool InetFail(DWORD code) {
    SetLastError(code);
    return false;
}

// Waits until the socket can be read (or written); false on time-out.
bool InetWait(int fd, short events) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, static_cast<int>(g_inetTimeoutMs.load())) > 0;
}

// Tries the addresses the name resolves to, in order, and leaves the first connected socket in
// r.fd; returns 0 or the error code. An earlier socket must be closed beforehand, as r.fd is
// overwritten.
DWORD InetConnectSocket(InetRequest& r, const std::string& host, WORD portNumber) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(portNumber);
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
        return ERROR_INTERNET_NAME_NOT_RESOLVED;
    }
    DWORD result = ERROR_INTERNET_CANNOT_CONNECT;
    for (addrinfo* a = found; a; a = a->ai_next) {
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            continue;
        }
        const int flags = fcntl(fd, F_GETFL, 0);
        // Non-blocking for the connect alone, so that InetWait can bound it; the old flags come
        // back once connected, because InetSendAll takes a send that would block for a failure.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS && InetWait(fd, POLLOUT)) {
            // Writable means that the connect has finished, not that it worked; SO_ERROR holds the
            // outcome.
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            rc = error == 0 ? 0 : -1;
        }
        if (rc == 0) {
            fcntl(fd, F_SETFL, flags);
            r.fd = fd;
            result = 0;
            break;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return result;
}

// The handshake checks the chain, the dates and the name (or address) the caller gave.
DWORD InetStartTls(InetRequest& r) {
    asio::ssl::context* context = GetClientTlsContext();
    if (!context) {
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
    r.ssl = SSL_new(context->native_handle());
    if (!r.ssl) {
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
    SSL_set_verify(r.ssl, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(r.ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, r.host.c_str()) != 1) {
        SSL_set_tlsext_host_name(r.ssl, r.host.c_str());
        X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        X509_VERIFY_PARAM_set1_host(param, r.host.c_str(), 0);
    }
    SSL_set_fd(r.ssl, r.fd);
    // Splits milliseconds for the socket options: 1500 becomes 1 second and 500000 microseconds.
    // They are needed beside InetWait, as OpenSSL may go on reading a record after poll has seen
    // its first bytes.
    timeval tv{static_cast<time_t>(g_inetTimeoutMs.load() / 1000), static_cast<suseconds_t>(g_inetTimeoutMs.load() % 1000 * 1000)};
    setsockopt(r.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(r.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    bool connected;
    {
        InetPipeGuard guard;
        connected = SSL_connect(r.ssl) == 1;
    }
    if (connected) {
        return 0;
    }
    // The verify result tells a refused certificate from other failures; X509_V_OK means the
    // handshake broke for a reason that is not the certificate.
    const long verify = SSL_get_verify_result(r.ssl);
    ERR_clear_error();
    switch (verify) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case X509_V_OK:
        return ERROR_INTERNET_CANNOT_CONNECT;
    default:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

bool InetSendAll(InetRequest& r, const std::string& bytes) {
    InetPipeGuard guard;
    size_t sent = 0;
    while (sent < bytes.size()) {
        int n = r.ssl ? SSL_write(r.ssl, bytes.data() + sent, static_cast<int>(bytes.size() - sent))
                      : static_cast<int>(::send(r.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL));
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads once: the bytes, 0 at the peer's end, -1 on failure or time-out.
long InetReceive(InetRequest& r, char* out, size_t size) {
    // Bytes OpenSSL has already decrypted are no longer in the socket, so poll could wait for them
    // in vain; SSL_pending skips the wait.
    if (!(r.ssl && SSL_pending(r.ssl) > 0) && !InetWait(r.fd, POLLIN)) {
        return -1;
    }
    if (r.ssl) {
        InetPipeGuard guard;
        const int n = SSL_read(r.ssl, out, static_cast<int>(size));
        if (n > 0) {
            return n;
        }
        const int error = SSL_get_error(r.ssl, n);
        ERR_clear_error();
        return error == SSL_ERROR_ZERO_RETURN || error == SSL_ERROR_SYSCALL ? 0 : -1;
    }
    return static_cast<long>(::recv(r.fd, out, size, 0));
}

// Matches the name without regard to case and needs the colon right behind it; value is written on
// a match alone, without its leading blanks. "content-length: 5" gives "5".
bool InetHeaderIs(const std::string& line, const char* name, std::string* value) {
    const size_t length = std::strlen(name);
    if (line.size() <= length || line[length] != ':' || strncasecmp(line.c_str(), name, length) != 0) {
        return false;
    }
    size_t start = length + 1;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    *value = line.substr(start);
    return true;
}

// The status line and headers; what follows them is the body's start.
DWORD InetReadHead(InetRequest& r) {
    // hasLength and ended stay as they are when the answer has no length, so they must be cleared
    // beforehand: HttpSendRequestA does it at its start, InetOpenTunnel after the proxy's answer.
    std::string head;
    char chunk[kInetReadChunk];
    size_t end = std::string::npos;
    while ((end = head.find("\r\n\r\n")) == std::string::npos) {
        // Looked at before a receive, so the text can reach 65536 + 16384 = 81920 bytes before it
        // is refused.
        if (head.size() > kInetMaxHeaderBytes) {
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
        const long n = InetReceive(r, chunk, sizeof chunk);
        if (n < 0) {
            return ERROR_INTERNET_TIMEOUT;
        }
        if (n == 0) {
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
        head.append(chunk, static_cast<size_t>(n));
    }
    r.pending = head.substr(end + 4);
    head.resize(end);
    // "HTTP/1.x 200 OK"
    if (head.compare(0, 5, "HTTP/") != 0) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    }
    const size_t space = head.find(' ');
    // Three characters must follow the space: in "HTTP/1.0 200" the space is at 8 and the length
    // is 12, which just fits.
    if (space == std::string::npos || space + 4 > head.size() || !std::isdigit(static_cast<unsigned char>(head[space + 1])) ||
        !std::isdigit(static_cast<unsigned char>(head[space + 2])) || !std::isdigit(static_cast<unsigned char>(head[space + 3]))) {
        return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    }
    r.status = static_cast<DWORD>(std::atoi(head.substr(space + 1, 3).c_str()));
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        std::string value;
        if (InetHeaderIs(line, "Content-Length", &value)) {
            char* stop = nullptr;
            errno = 0;
            // std::strtoull takes a minus sign and wraps the value, so the first character has to
            // be a digit. ERANGE catches a number too large, and *stop finds text after it.
            const unsigned long long length = std::strtoull(value.c_str(), &stop, 10);
            if (value.empty() || !std::isdigit(static_cast<unsigned char>(value[0])) || *stop != '\0' || errno == ERANGE) {
                return ERROR_HTTP_INVALID_SERVER_RESPONSE;
            }
            r.hasLength = true;
            r.bodyLeft = static_cast<size_t>(length);
        } else if (InetHeaderIs(line, "Transfer-Encoding", &value) && strcasecmp(value.c_str(), "identity") != 0) {
            // An HTTP/1.0 request gets no chunked answer.
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        }
        at = next;
    }
    if (r.hasLength) {
        // Bytes past the announced length are dropped. With a length of 10 and 4 bytes pending,
        // bodyLeft becomes 6; with all 10 here the body has ended and the socket is not read
        // again.
        if (r.pending.size() > r.bodyLeft) {
            r.pending.resize(r.bodyLeft);
        }
        r.bodyLeft -= r.pending.size();
        r.ended = r.bodyLeft == 0;
    }
    return 0;
}

// Reads more of the body into pending; false on failure.
bool InetFill(InetRequest& r) {
    if (r.ended) {
        return true;
    }
    char chunk[kInetReadChunk];
    // With a length the receive stops at the body's last byte: with 100 bytes left it asks for
    // 100, not 16384, so bodyLeft cannot go below zero.
    const size_t want = r.hasLength ? std::min(sizeof chunk, r.bodyLeft) : sizeof chunk;
    const long n = InetReceive(r, chunk, want);
    if (n < 0) {
        return InetFail(ERROR_INTERNET_TIMEOUT);
    }
    if (n == 0) {
        r.ended = true;
        // A body cut short of its length is not a whole answer.
        return !r.hasLength || r.bodyLeft == 0 ? true : InetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    }
    r.pending.append(chunk, static_cast<size_t>(n));
    if (r.hasLength) {
        r.bodyLeft -= static_cast<size_t>(n);
        r.ended = r.bodyLeft == 0;
    }
    return true;
}


// Proxy settings.

std::string InetLower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string InetTrim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "%40" and the like in a proxy's user part, as the tools that read these settings take them.
std::string InetUnescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits have to be there: "%40" becomes "@", while "%4" at the end or "%zz" stays as
        // it is.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A proxy named as "[http://][user[:password]@]host[:port][/]"; false for another scheme, an
// empty host or a port that is not a number from 1 to 65535. Without a port, 80.
bool InetParseProxy(const std::string& value, InetProxy* out) {
    std::string rest = InetTrim(value);
    if (const size_t scheme = rest.find("://"); scheme != std::string::npos) {
        if (InetLower(rest.substr(0, scheme)) != "http") {
            return false;
        }
        rest.erase(0, scheme + 3);
    }
    // Cut before the user part is looked for, so a slash in a password has to be written as %2F.
    if (const size_t slash = rest.find('/'); slash != std::string::npos) {
        rest.resize(slash);
    }
    InetProxy proxy;
    if (const size_t at = rest.rfind('@'); at != std::string::npos) {
        const std::string user = InetUnescape(rest.substr(0, at));
        rest.erase(0, at + 1);
        // Base64 turns three bytes, or the one or two left over, into four characters, and
        // EVP_EncodeBlock adds a terminator: the 11 bytes of "ann@home:pw" need 4 * 4 + 1 = 17, of
        // which the resize keeps 16.
        std::string encoded(4 * ((user.size() + 2) / 3) + 1, '\0');
        const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                           reinterpret_cast<const unsigned char*>(user.data()),
                                           static_cast<int>(user.size()));
        encoded.resize(static_cast<size_t>(std::max(length, 0)));
        proxy.credentials = encoded;
    }
    proxy.port = INTERNET_DEFAULT_HTTP_PORT;
    std::string host = rest;
    // The brackets keep the address's own colons apart from the port: "[::1]:3128" gives host ::1
    // and port 3128. Something other than a colon after the bracket is refused.
    if (!rest.empty() && rest[0] == '[') {
        // An IPv6 address in brackets, a port after them.
        const size_t close = rest.find(']');
        if (close == std::string::npos) {
            return false;
        }
        host = rest.substr(1, close - 1);
        rest.erase(0, close + 1);
        if (!rest.empty() && rest[0] != ':') {
            return false;
        }
        rest = rest.empty() ? std::string() : rest.substr(1);
    } else if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    } else {
        rest.clear();
    }
    if (!rest.empty()) {
        if (rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const int port = std::atoi(rest.c_str());
        if (port < 1 || port > 65535) {
            return false;
        }
        proxy.port = static_cast<WORD>(port);
    }
    if (host.empty()) {
        return false;
    }
    proxy.host = host;
    *out = proxy;
    return true;
}

// Hosts reached directly, from a list separated by commas, semicolons or spaces.
std::vector<std::string> InetParseBypass(const char* list) {
    std::vector<std::string> out;
    std::string item;
    for (const char* c = list ? list : "";; ++c) {
        if (*c == '\0' || *c == ',' || *c == ';' || *c == ' ' || *c == '\t') {
            if (!item.empty()) {
                out.push_back(InetLower(item));
            }
            item.clear();
            if (*c == '\0') {
                break;
            }
            continue;
        }
        item += *c;
    }
    return out;
}

// Tells whether the bypass list sends the host past the proxy. InetParseBypass has lower-cased the
// entries, so lower-casing the host makes the match ignore case.
bool InetBypassed(const InetProxySettings& settings, const std::string& host) {
    const std::string name = InetLower(host);
    for (std::string entry : settings.bypass) {
        if (entry == "*") {
            return true;
        }
        if (entry == "<local>") {
            if (name.find('.') == std::string::npos) {
                return true;
            }
            continue;
        }
        // A port or a leading "*." or "." does not change which hosts it names.
        if (entry.compare(0, 2, "*.") == 0) {
            entry.erase(0, 2);
        } else if (!entry.empty() && entry[0] == '.') {
            entry.erase(0, 1);
        }
        // One colon alone marks a port, so "example.com:8080" loses it; an IPv6 address has
        // several and stays whole.
        if (entry.find(':') == entry.rfind(':') && entry.find(':') != std::string::npos) {
            entry.resize(entry.find(':'));
        }
        if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']') {
            entry = entry.substr(1, entry.size() - 2);
        }
        // Nothing is left of "." or "*.", and an empty entry would match a host name that ends in
        // a dot.
        if (entry.empty()) {
            continue;
        }
        if (name == entry ||
            (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
             name[name.size() - entry.size() - 1] == '.')) {
            return true;
        }
    }
    return false;
}

const char* InetEnvironment(const char* lower, const char* upper) {
    const char* value = std::getenv(lower);
    if ((!value || !*value) && upper) {
        value = std::getenv(upper);
    }
    return value && *value ? value : nullptr;
}

// The machine's own settings, as its command-line tools read them: http_proxy (lower case
// only: a CGI program's HTTP_PROXY comes from the request it serves), https_proxy and
// no_proxy in either case. False when a proxy is named in a form that cannot be used.
bool InetSystemProxy(InetProxySettings* out) {
    InetProxySettings settings;
    if (const char* http = InetEnvironment("http_proxy", nullptr); http && !InetParseProxy(http, &settings.http)) {
        return false;
    }
    if (const char* https = InetEnvironment("https_proxy", "HTTPS_PROXY");
        https && !InetParseProxy(https, &settings.https)) {
        return false;
    }
    settings.bypass = InetParseBypass(InetEnvironment("no_proxy", "NO_PROXY"));
    *out = settings;
    return true;
}

// A proxy the caller names: "host:port" for both kinds of request, or entries
// "http=host:port" and "https=host:port" separated by spaces or semicolons.
bool InetGivenProxy(const char* proxy, const char* bypass, InetProxySettings* out) {
    InetProxySettings settings;
    for (const std::string& entry : InetParseBypass(proxy)) {
        const size_t equals = entry.find('=');
        // Without "=" kind is empty, which sets both proxies; an unknown kind must still parse but
        // sets neither. A later entry replaces an earlier one of its kind.
        const std::string kind = equals == std::string::npos ? std::string() : entry.substr(0, equals);
        InetProxy named;
        if (!InetParseProxy(equals == std::string::npos ? entry : entry.substr(equals + 1), &named)) {
            return false;
        }
        if (kind.empty() || kind == "http") {
            settings.http = named;
        }
        if (kind.empty() || kind == "https") {
            settings.https = named;
        }
    }
    // Naming no proxy for either kind of request is an error, not a direct connection.
    if (!settings.http.Named() && !settings.https.Named()) {
        return false;
    }
    settings.bypass = InetParseBypass(bypass);
    *out = settings;
    return true;
}

// The proxy the request goes through; null for a direct request.
const InetProxy* InetProxyFor(const InetRequest& r) {
    // The result points into the request's own settings, so it is good as long as the request
    // lives and its proxy is not changed. A secure request has no fallback to the plain proxy.
    const InetProxy& proxy = r.secure ? r.proxy.https : r.proxy.http;
    return proxy.Named() && !InetBypassed(r.proxy, r.host) ? &proxy : nullptr;
}

std::string InetHostPort(const std::string& host, WORD port) {
    // A colon in the host means an IPv6 address, which needs brackets: ::1 and 443 give
    // "[::1]:443".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// A tunnel through the proxy to the server for a secure request: the proxy's answer must be a
// success with nothing after its head.
DWORD InetOpenTunnel(InetRequest& r, const InetProxy& proxy) {
    std::string text = "CONNECT " + InetHostPort(r.host, r.port) + " HTTP/1.0\r\nHost: " +
                       InetHostPort(r.host, r.port) + "\r\n";
    if (!proxy.credentials.empty()) {
        text += "Proxy-Authorization: Basic " + proxy.credentials + "\r\n";
    }
    text += "\r\n";
    // r.ssl is still null here, so the exchange with the proxy goes in the clear over the socket
    // that TLS will use afterwards.
    if (!InetSendAll(r, text)) {
        return ERROR_INTERNET_CONNECTION_ABORTED;
    }
    const DWORD result = InetReadHead(r);
    if (result != 0) {
        return result;
    }
    // TLS reads from the socket, so bytes already taken into pending would be lost to the
    // handshake; a proxy that sends some is treated as failed.
    const bool open = r.status >= 200 && r.status < 300 && r.pending.empty();
    r.pending.clear();
    r.hasLength = false;
    r.bodyLeft = 0;
    r.ended = false;
    r.status = 0;
    return open ? 0 : ERROR_INTERNET_CANNOT_CONNECT;
}
}  // namespace

void PdSetInternetTimeout(DWORD milliseconds) { g_inetTimeoutMs.store(milliseconds ? milliseconds : 30000); }

HINTERNET WINAPI InternetOpenA(LPCSTR agent, DWORD accessType, LPCSTR proxy, LPCSTR proxyBypass, DWORD) {
    InetProxySettings settings;
    // The settings are parsed here, so a bad proxy fails this call and not the first request.
    // Access types other than these three are refused.
    if ((accessType == INTERNET_OPEN_TYPE_PRECONFIG && !InetSystemProxy(&settings)) ||
        (accessType == INTERNET_OPEN_TYPE_PROXY && !InetGivenProxy(proxy, proxyBypass, &settings)) ||
        (accessType != INTERNET_OPEN_TYPE_PRECONFIG && accessType != INTERNET_OPEN_TYPE_DIRECT &&
         accessType != INTERNET_OPEN_TYPE_PROXY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* internet = new InetInternet;
    internet->agent = agent ? agent : "";
    internet->proxy = settings;
    return internet;
}

HINTERNET WINAPI InternetConnectA(HINTERNET handle, LPCSTR serverName, INTERNET_PORT serverPort, LPCSTR, LPCSTR,
                                  DWORD service, DWORD, DWORD_PTR) {
    auto* internet = InetAs<InetInternet>(handle, InetKind::Internet);
    if (!internet) {
        return nullptr;
    }
    if (!serverName || !*serverName || service != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto* connection = new InetConnection;
    connection->agent = internet->agent;
    connection->proxy = internet->proxy;
    connection->host = serverName;
    connection->port = serverPort ? serverPort : INTERNET_DEFAULT_HTTP_PORT;
    return connection;
}

HINTERNET WINAPI HttpOpenRequestA(HINTERNET handle, LPCSTR verb, LPCSTR objectName, LPCSTR version, LPCSTR,
                                  LPCSTR*, DWORD flags, DWORD_PTR) {
    auto* connection = InetAs<InetConnection>(handle, InetKind::Connection);
    if (!connection) {
        return nullptr;
    }
    const std::string object = objectName && *objectName ? objectName : "/";
    // The request line takes the object as it stands: no line breaks or spaces may ride in it.
    if (object.find_first_of("\r\n ") != std::string::npos) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto* request = new InetRequest;
    request->agent = connection->agent;
    request->proxy = connection->proxy;
    request->host = connection->host;
    request->port = connection->port;
    request->verb = verb && *verb ? verb : "GET";
    request->object = object;
    request->version = version && *version ? version : "HTTP/1.0";
    request->secure = (flags & INTERNET_FLAG_SECURE) != 0;
    return request;
}

// Connects, sends and reads the answer's head within the call; the body waits for the read
// functions. A handle can be sent again: the old connection and answer are dropped first. On
// failure the socket is closed and sent stays false.
BOOL WINAPI HttpSendRequestA(HINTERNET handle, LPCSTR headers, DWORD headersLength, LPVOID optional,
                             DWORD optionalLength) {
    auto* r = InetAs<InetRequest>(handle, InetKind::Request);
    if (!r) {
        return FALSE;
    }
    r->Close();
    r->sent = false;
    r->pending.clear();
    r->hasLength = false;
    r->ended = false;
    r->status = 0;
    // Through a proxy a plain request names the whole address; a secure one goes through a
    // tunnel, and the certificate is still checked against the server's name.
    const InetProxy* proxy = InetProxyFor(*r);
    DWORD result = proxy ? InetConnectSocket(*r, proxy->host, proxy->port) : InetConnectSocket(*r, r->host, r->port);
    // The tunnel has to be up before TLS starts, since the handshake runs inside it with the
    // server.
    if (result == 0 && proxy && r->secure) {
        result = InetOpenTunnel(*r, *proxy);
    }
    if (result == 0 && r->secure) {
        result = InetStartTls(*r);
    }
    if (result != 0) {
        r->Close();
        return InetFail(result);
    }
    // A default port is left out: on a plain request port 80 gives "Host: example.com" and 8080
    // gives "Host: example.com:8080".
    const bool defaultPort = r->port == (r->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
    const std::string host = r->host.find(':') != std::string::npos ? "[" + r->host + "]" : r->host;
    const std::string authority = host + (defaultPort ? "" : ":" + std::to_string(r->port));
    const std::string target = proxy && !r->secure ? "http://" + authority + r->object : r->object;
    std::string text = r->verb + " " + target + " " + r->version + "\r\n";
    text += "Host: " + authority + "\r\n";
    // A secure request has shown its credentials to the proxy in CONNECT; here they would go on to
    // the server.
    if (proxy && !r->secure && !proxy->credentials.empty()) {
        text += "Proxy-Authorization: Basic " + proxy->credentials + "\r\n";
    }
    if (!r->agent.empty()) {
        text += "User-Agent: " + r->agent + "\r\n";
    }
    if (headers) {
        // Taken as they are: the caller's header lines have to bring their own "\r\n", as the
        // empty line added below closes the head.
        text.append(headers, headersLength == static_cast<DWORD>(-1) ? std::strlen(headers) : headersLength);
    }
    text += "\r\n";
    if (optional && optionalLength) {
        text.append(static_cast<const char*>(optional), optionalLength);
    }
    if (!InetSendAll(*r, text)) {
        r->Close();
        return InetFail(ERROR_INTERNET_CONNECTION_ABORTED);
    }
    result = InetReadHead(*r);
    if (result != 0) {
        r->Close();
        return InetFail(result);
    }
    r->sent = true;
    return TRUE;
}

BOOL WINAPI HttpQueryInfoA(HINTERNET handle, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength, LPDWORD) {
    auto* r = InetAs<InetRequest>(handle, InetKind::Request);
    if (!r) {
        return FALSE;
    }
    // The low 16 bits name the item and the high ones modify it, so the number flag is masked out
    // here. The status code is the one item answered.
    if (!r->sent || (infoLevel & 0xFFFF) != HTTP_QUERY_STATUS_CODE) {
        return InetFail(ERROR_HTTP_HEADER_NOT_FOUND);
    }
    if (!buffer || !bufferLength) {
        return InetFail(ERROR_INVALID_PARAMETER);
    }
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (*bufferLength < sizeof(DWORD)) {
            *bufferLength = sizeof(DWORD);
            return InetFail(ERROR_INSUFFICIENT_BUFFER);
        }
        std::memcpy(buffer, &r->status, sizeof(DWORD));
        *bufferLength = sizeof(DWORD);
        return TRUE;
    }
    const std::string text = std::to_string(r->status);
    // On failure the length counts the terminator, on success it does not: for "200" a buffer of 3
    // is refused with 4 as the need, and one of 4 is filled and reported as 3.
    if (*bufferLength <= text.size()) {
        *bufferLength = static_cast<DWORD>(text.size() + 1);
        return InetFail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    *bufferLength = static_cast<DWORD>(text.size());
    return TRUE;
}

// Receives more when pending is empty, so it may wait up to the timeout. A count of 0 with TRUE
// therefore means the end of the body, and a higher one can be read without waiting.
BOOL WINAPI InternetQueryDataAvailable(HINTERNET handle, LPDWORD available, DWORD, DWORD_PTR) {
    auto* r = InetAs<InetRequest>(handle, InetKind::Request);
    if (!r || !available) {
        return r ? InetFail(ERROR_INVALID_PARAMETER) : FALSE;
    }
    if (!r->sent) {
        return InetFail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    if (r->pending.empty() && !InetFill(*r)) {
        return FALSE;
    }
    *available = static_cast<DWORD>(r->pending.size());
    return TRUE;
}

BOOL WINAPI InternetReadFile(HINTERNET handle, LPVOID buffer, DWORD toRead, LPDWORD read) {
    auto* r = InetAs<InetRequest>(handle, InetKind::Request);
    if (!r || !read || (!buffer && toRead)) {
        return r ? InetFail(ERROR_INVALID_PARAMETER) : FALSE;
    }
    *read = 0;
    if (!r->sent) {
        return InetFail(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    }
    // Goes on until the buffer is full or the body ends, so a short count with TRUE means the end.
    // When InetFill fails, *read still counts the bytes copied before.
    while (*read < toRead) {
        if (r->pending.empty()) {
            if (r->ended) {
                break;
            }
            if (!InetFill(*r)) {
                return FALSE;
            }
            continue;
        }
        const size_t take = std::min<size_t>(toRead - *read, r->pending.size());
        std::memcpy(static_cast<char*>(buffer) + *read, r->pending.data(), take);
        r->pending.erase(0, take);
        *read += static_cast<DWORD>(take);
    }
    return TRUE;
}

BOOL WINAPI InternetCloseHandle(HINTERNET handle) {
    if (!handle) {
        return InetFail(ERROR_INVALID_HANDLE);
    }
    // For a request this also closes its TLS session and socket. The handle must not be used
    // afterwards, but handles opened from it stay usable.
    delete static_cast<InetHandle*>(handle);
    return TRUE;
}
