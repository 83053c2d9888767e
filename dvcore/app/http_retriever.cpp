// The retriever manager, the WinInet retriever's worker and the container retriever.
#include "http_retriever.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "../model/log.h"
#include "wininet.h"

namespace {

// Results of HttpStreamRetriever::Initialize and GpcStreamRetriever::Start. The manager drops
// them, since the receiver hears of a failure through its callback.
constexpr int kHttpNoInternet = 2205;
constexpr int kHttpNotConnected = 2206;
constexpr int kGpcNoStreams = 2207;
constexpr int kGpcRefused = 2208;
constexpr DWORD kHttpDiscardPiece = 50;
constexpr DWORD kHttpStatusOk = 200;
constexpr char kHttpAgent[] = "HtmlStream";
// The access mode of the manager's requests: the machine's proxy settings.
constexpr int kHttpSystemProxy = 1;
constexpr char kHttpHeaders[] = "Content-Type: application/octet-stream\r\n";

// The values rise in the order a request goes through the stages. Initialize and the worker store
// them, and GetProgress may read them from another thread.
enum HttpProgress { kHttpOpening = 6, kHttpConnected = 9, kHttpRequesting = 12, kHttpReading = 15, kHttpClosing = 18,
                    kHttpClosed = 21 };

// One value for the whole process, atomic because it can be set while retrievers on other threads
// read it.
std::atomic<WORD> g_httpSecurePort{INTERNET_DEFAULT_HTTPS_PORT};

// Used when the URL names no port. https comes out as 80 here too; GetConnectPort puts the secure
// port in its place.
WORD HttpDefaultPort(const std::string& scheme) {
    if (strcasecmp(scheme.c_str(), "ftp") == 0) {
        return 21;
    }
    if (strcasecmp(scheme.c_str(), "gopher") == 0) {
        return 70;
    }
    return 80;
}

using GpcGetInterface = const GpcStreamInterface*(WINAPI*)();
using GpcSetAbort = void(WINAPI*)(int);

// Null when the module is null or lacks the export, so callers must test the result before the
// call. The cast goes through void (*)() as a neutral function type on the way to the wanted
// signature.
template <typename Function>
Function HttpExport(HMODULE module, const char* name) {
    return module ? reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

bool PDParseUrl(const char* url, PDUrlParts* parts) {
    *parts = PDUrlParts{};
    const std::string text = url ? url : "";
    const size_t colon = text.find(':');
    size_t rest = 0;
    if (colon == std::string::npos) {
        parts->scheme = "http";
    } else {
        parts->scheme = text.substr(0, colon);
        rest = colon + 1;
        // A mail address has no port or path; everything after the colon goes into the host as it
        // stands.
        if (strcasecmp(parts->scheme.c_str(), "mailto") == 0) {
            parts->host = text.substr(rest);
            return true;
        }
    }
    // rest is at most the text's length, even for "http:", so compare gets a valid position and
    // simply finds no match.
    const bool authority = text.compare(rest, 2, "//") == 0;
    if (authority) {
        rest += 2;
    }
    const size_t pathAt = text.find_first_of("/\\", rest);
    if (authority) {
        const std::string hostPort = text.substr(rest, pathAt == std::string::npos ? std::string::npos : pathAt - rest);
        const size_t portAt = hostPort.find(':');
        parts->host = hostPort.substr(0, portAt);
        if (portAt != std::string::npos) {
            unsigned long port = 0;
            // Reading stops at the first character that is no digit. The range test sits inside
            // the loop so that a long row of digits cannot overflow: "70000" passes 7000 and is
            // refused at 70000.
            for (size_t i = portAt + 1; i < hostPort.size() && std::isdigit(static_cast<unsigned char>(hostPort[i])); ++i) {
                port = port * 10 + static_cast<unsigned long>(hostPort[i] - '0');
                if (port > 0xFFFF) {
                    return false;
                }
            }
            parts->port = static_cast<WORD>(port);
        }
    }
    // "host:" and "host:0" end up here as well, so an empty or zero port means the scheme's
    // default.
    if (parts->port == 0) {
        parts->port = HttpDefaultPort(parts->scheme);
    }
    parts->path = pathAt == std::string::npos ? "/" : text.substr(pathAt);
    return true;
}

PDBlockSink::PDBlockSink(DWORD blockSize, int userData, void* context, PDRetrieveCallback callback)
    : m_blockSize(blockSize), m_buffer(static_cast<size_t>(blockSize) * 2), m_userData(userData), m_context(context),
      m_callback(callback) {}

// Asks the receiver whether to go on, with no data. The byte starts at 0, so a receiver that
// leaves it alone, or a missing callback, means yes.
bool PDBlockSink::Proceed() {
    BYTE cancel = 0;
    if (m_callback) {
        m_callback(kPDRetrieveProceed, nullptr, 0, m_userData, m_context, &cancel);
    }
    return cancel == 0;
}

// Copies no more than Room(), so the fill never passes the block size, and hands the full block
// over at once. With blocks of 512 and 500 bytes held, 100 new bytes give a taken of 12; the
// caller must offer the other 88 again.
bool PDBlockSink::Append(const BYTE* data, DWORD length, DWORD* taken) {
    const DWORD take = std::min(length, Room());
    std::memcpy(m_buffer.data() + m_fill, data, take);
    m_fill += take;
    m_total += take;
    *taken = take;
    if (m_fill < m_blockSize) {
        return true;
    }
    BYTE cancel = 0;
    if (m_callback) {
        m_callback(kPDRetrieveData, m_buffer.data(), m_fill, m_userData, m_context, &cancel);
    }
    // Emptied even after a cancel, so Room() is a whole block again on the next call. The
    // receiver's pointer is into this buffer, and later data overwrites it.
    m_fill = 0;
    return cancel == 0;
}

// An empty body, or one that ends exactly on a block boundary, has nothing left to report and
// yields just the final kind.
void PDBlockSink::Complete() {
    if (m_fill > 0 && m_callback) {
        BYTE cancel = 0;
        m_callback(kPDRetrieveData, m_buffer.data(), m_fill, m_userData, m_context, &cancel);
    }
    m_fill = 0;
    Final(kPDRetrieveDone);
}

// Several paths may try to end the same download; the flag lets the first kind win. The cancel
// pointer is null here, so receivers must not write through it for final kinds.
void PDBlockSink::Final(int kind) {
    if (m_finished) {
        return;
    }
    m_finished = true;
    if (m_callback) {
        m_callback(kind, nullptr, 0, m_userData, m_context, nullptr);
    }
}

HttpStreamRetriever::HttpStreamRetriever(const char* url, DWORD blockSize, int userData, void* context,
                                         PDRetrieveCallback callback, int accessMode, const char* proxy)
    : m_url(url ? url : ""), m_accessMode(accessMode), m_proxy(proxy ? proxy : ""),
      m_sink(blockSize, userData, context, callback) {
    // A null or refused URL does not fail construction. The flag is kept for Initialize, which
    // reports the failure through the callback.
    m_urlValid = url && PDParseUrl(url, &m_parts);
    // The scheme decides, not an "https" somewhere in the address.
    m_secure = strcasecmp(m_parts.scheme.c_str(), "https") == 0;
}

// The worker uses this object, so it must have ended before the members go. Clearing m_running
// first makes it stop at its next check, and Finish runs after the wait so that two threads never
// close the handles together. The worker's own callback must not destroy the retriever, as the
// wait would then be for itself.
HttpStreamRetriever::~HttpStreamRetriever() {
    m_running.store(false);
    if (m_thread) {
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
    }
    Finish(0);
}

void HttpStreamRetriever::SetSecurePortForTests(WORD port) {
    g_httpSecurePort.store(port ? port : INTERNET_DEFAULT_HTTPS_PORT);
}

WORD HttpStreamRetriever::GetConnectPort() const { return m_secure ? g_httpSecurePort.load() : m_parts.port; }

// Runs on the caller's thread, so the first question to the receiver and any failure found here
// arrive before it returns. After a result of 0 the worker does the reporting.
int HttpStreamRetriever::Initialize() {
    m_progress.store(kHttpOpening);
    // Mode 1: the machine's proxy settings; -1: the proxy given, or none.
    const bool named = m_accessMode == -1 && !m_proxy.empty();
    const DWORD access = m_accessMode == kHttpSystemProxy ? INTERNET_OPEN_TYPE_PRECONFIG
                         : named                          ? INTERNET_OPEN_TYPE_PROXY
                                                          : INTERNET_OPEN_TYPE_DIRECT;
    m_internet = InternetOpenA(kHttpAgent, access, named ? m_proxy.c_str() : nullptr, nullptr, 0);
    if (!m_internet) {
        m_sink.Final(kPDRetrieveFailed);
        return kHttpNoInternet;
    }
    if (!m_sink.Proceed()) {
        Finish(0);
        m_sink.Final(kPDRetrieveCancelled);
        return kHttpNotConnected;
    }
    // A bad URL or an empty host takes the same path as a failed connection.
    m_connection = m_urlValid && !m_parts.host.empty()
                       ? InternetConnectA(m_internet, m_parts.host.c_str(), GetConnectPort(), nullptr, nullptr,
                                          INTERNET_SERVICE_HTTP, 0, 0)
                       : nullptr;
    if (!m_connection) {
        Finish(0);
        m_sink.Final(kPDRetrieveFailed);
        return kHttpNotConnected;
    }
    // Stored before the thread exists; afterwards it could overwrite a later stage set by the
    // worker.
    m_progress.store(kHttpConnected);
    DWORD id = 0;
    m_thread = CreateThread(nullptr, 0, &HttpStreamRetriever::Worker, this, 0, &id);
    if (!m_thread) {
        // Read before Finish, whose calls could replace the thread's last error.
        const int error = static_cast<int>(GetLastError());
        Finish(0);
        m_sink.Final(kPDRetrieveFailed);
        return error ? error : kHttpNotConnected;
    }
    return 0;
}

DWORD WINAPI HttpStreamRetriever::Worker(LPVOID param) {
    static_cast<HttpStreamRetriever*>(param)->Run();
    return 0;
}

// The worker's whole life: send the request, check the status, ask the receiver, then pass on the
// body. Each way out calls Finish, with 1 where a failure is to be reported and 0 where the sink
// already has its final kind.
void HttpStreamRetriever::Run() {
    m_progress.store(kHttpRequesting);
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_KEEP_CONNECTION;
    if (m_secure) {
        // Certificates are checked: no flag to ignore their dates or names.
        flags |= INTERNET_FLAG_SECURE;
    }
    LPCSTR accept[] = {"*/*", nullptr};
    m_request = HttpOpenRequestA(m_connection, "GET", m_parts.path.c_str(), "HTTP/1.0", nullptr, accept, flags, 0);
    // A length of -1 makes WinInet measure the zero-terminated headers itself.
    if (!m_request || !HttpSendRequestA(m_request, kHttpHeaders, static_cast<DWORD>(-1), nullptr, 0) ||
        !m_running.load()) {
        Finish(1);
        return;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(m_request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        Finish(1);
        return;
    }
    // Any other status counts as a failure. Its body is read and thrown away in small pieces, and
    // none of it reaches the receiver.
    if (status != kHttpStatusOk) {
        BYTE discard[kHttpDiscardPiece];
        DWORD read = 0;
        while (m_running.load() && InternetReadFile(m_request, discard, sizeof discard, &read) && read > 0) {
        }
        Finish(1);
        return;
    }
    if (!m_sink.Proceed()) {
        m_sink.Final(kPDRetrieveCancelled);
        Finish(0);
        return;
    }
    m_progress.store(kHttpReading);
    std::vector<BYTE> piece;
    for (;;) {
        // Zero available bytes after a successful query mean the end of the body.
        DWORD available = 0;
        if (!InternetQueryDataAvailable(m_request, &available, 0, 0) || available == static_cast<DWORD>(-1) ||
            !m_running.load()) {
            Finish(1);
            return;
        }
        if (available == 0) {
            break;
        }
        while (available > 0) {
            // Capped at Room(), so Append takes the whole piece and taken needs no check. With
            // blocks of 512 and 1300 bytes available, full reads bring 512, 512 and 276; the last
            // part waits in the sink for more data or for Complete.
            piece.resize(std::min(available, m_sink.Room()));
            DWORD read = 0;
            if (!InternetReadFile(m_request, piece.data(), static_cast<DWORD>(piece.size()), &read) || read == 0) {
                Finish(1);
                return;
            }
            available -= std::min(available, read);
            DWORD taken = 0;
            if (!m_sink.Append(piece.data(), read, &taken)) {
                m_sink.Final(kPDRetrieveCancelled);
                Finish(0);
                return;
            }
        }
    }
    m_sink.Complete();
    Finish(0);
}

// Reports a failure unless the destructor has already cleared m_running, in which case the
// retriever goes quietly. Handles close from the innermost out, request before connection before
// session, and are set to null, so the destructor's second call finds nothing to close.
void HttpStreamRetriever::Finish(int code) {
    m_progress.store(kHttpClosing);
    if (code != 0 && m_running.load()) {
        m_sink.Final(kPDRetrieveFailed);
    }
    for (void** handle : {&m_request, &m_connection, &m_internet}) {
        if (*handle) {
            InternetCloseHandle(*handle);
            *handle = nullptr;
        }
    }
    m_progress.store(kHttpClosed);
}

GpcStreamRetriever::GpcStreamRetriever(const GpcStreamInterface* streams, int instance, const char* url,
                                       DWORD blockSize, int userData, void* context, PDRetrieveCallback callback)
    : m_streams(streams), m_instance(instance), m_url(url ? url : ""), m_sink(blockSize, userData, context, callback) {
    PDParseUrl(m_url.c_str(), &m_parts);
}

// The request belongs to the stream and is closed first. Either may be null when Start failed
// partway.
GpcStreamRetriever::~GpcStreamRetriever() {
    if (m_streams && m_stream) {
        if (m_request && m_streams->closeRequest) {
            m_streams->closeRequest(m_stream, m_request);
        }
        if (m_streams->closeStream) {
            m_streams->closeStream(m_stream);
        }
    }
}

int GpcStreamRetriever::Start() {
    if (!m_streams || !m_streams->openStream || !m_streams->requestUrl) {
        m_sink.Final(kPDRetrieveFailed);
        return kGpcNoStreams;
    }
    // The container gets this object's address as owner and Notify finds its way back through it,
    // so the retriever must not move while the stream is open.
    const int opened = m_streams->openStream(&GpcStreamRetriever::Notify, this, m_instance, &m_stream);
    OutputDebugStringA((" ret = " + std::to_string(opened)).c_str());
    // Looks up a module already loaded in the process and does not load it. Without the export the
    // start counts as refused, and a stream already opened is left for the destructor to close.
    auto setAbort = HttpExport<GpcSetAbort>(GetModuleHandleA("npmbgpc.dll"), "GpcSetAbortMethod");
    if (opened != 0 || !setAbort) {
        m_sink.Final(kPDRetrieveFailed);
        return kGpcRefused;
    }
    setAbort(1);
    if (m_streams->requestUrl(m_stream, m_url.c_str(), 0, &m_request) != 0) {
        // Cleared so that the destructor does not close a request that was refused.
        m_request = nullptr;
        m_sink.Final(kPDRetrieveFailed);
        return kGpcRefused;
    }
    return 0;
}

void CALLBACK GpcStreamRetriever::Notify(GpcNotifyRecord* record) {
    if (record && record->owner) {
        static_cast<GpcStreamRetriever*>(record->owner)->OnNotify(record);
    }
}

void GpcStreamRetriever::OnNotify(GpcNotifyRecord* record) {
    // Data arriving after the final kind is marked as consumed and dropped.
    if (m_sink.IsFinished()) {
        record->consumed = record->length;
        return;
    }
    if (record->kind == kGpcNotifyData) {
        DWORD offset = 0;
        // One record may span several blocks, so Append is repeated from the offset. With status 0
        // the receiver is asked before each piece, and a cancel at either point ends the loop.
        while (record->data && offset < record->length) {
            if (record->status == 0 && !m_sink.Proceed()) {
                m_sink.Final(kPDRetrieveCancelled);
                break;
            }
            DWORD taken = 0;
            if (!m_sink.Append(record->data + offset, record->length - offset, &taken)) {
                m_sink.Final(kPDRetrieveCancelled);
                break;
            }
            offset += taken;
        }
        record->consumed = record->length;
    } else if (record->kind == kGpcNotifyEnd) {
        if (record->status == 0) {
            m_sink.Complete();
        } else {
            m_sink.Final(kPDRetrieveFailed);
        }
    }
}

CPDRetrieverManager::CPDRetrieverManager() = default;

// Clearing the list waits for each HTTP worker, so none of them calls the receiver after this
// returns.
CPDRetrieverManager::~CPDRetrieverManager() {
    m_http.clear();
    m_container.clear();
}

// 0 becomes 512 and 100000 becomes 65535. The lower bound also matters to the sink: with a block
// of 0, Append would take nothing and the loop in OnNotify would not advance.
DWORD CPDRetrieverManager::ClampBlockSize(unsigned blockSize) {
    return std::clamp<DWORD>(blockSize, kPDRetrieveMinBlock, kPDRetrieveMaxBlock);
}

// The container is used when the instance is not 0 and its module supplies an interface with
// openStream; otherwise WinInet does the work. If the container then refuses, there is no second
// try over WinInet. Retrievers stay in their list until the manager goes, finished or not, and
// callbacks may come before this returns.
int CPDRetrieverManager::Start(const char* url, unsigned blockSize, int userData, void* context,
                               HMODULE containerModule, int containerInstance, PDRetrieveCallback callback) {
    const DWORD block = ClampBlockSize(blockSize);
    const GpcStreamInterface* streams = nullptr;
    if (containerInstance != 0) {
        if (auto get = HttpExport<GpcGetInterface>(containerModule, "GpcGetGpcInterface")) {
            streams = get();
        }
    }
    if (streams && streams->openStream) {
        m_container.push_back(
            std::make_unique<GpcStreamRetriever>(streams, containerInstance, url, block, userData, context, callback));
        m_container.back()->Start();
        return 1;
    }
    m_http.push_back(std::make_unique<HttpStreamRetriever>(url, block, userData, context, callback, kHttpSystemProxy, nullptr));
    m_http.back()->Initialize();
    return 1;
}
