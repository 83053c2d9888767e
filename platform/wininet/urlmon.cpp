// URL downloads into the cache folder, over this folder's HTTP subset.
#include "urlmon.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "wininet.h"

namespace {

// Downloads an http or https address into a new file of the cache folder and hands its path back.
// URLDownloadToCacheFileA splits the address, runs one GET through the WinInet calls, and opens
// the file once the status is known to be 200, so refused requests leave none behind. The file
// name joins the process id, a counter and the address's last segment. The folder setting and the
// counter are shared by the process and guarded by this mutex, which is not held during the
// transfer.
std::mutex g_urlCacheMutex;
std::string g_urlCacheFolder;
unsigned g_urlCacheCounter = 0;

struct UrlParts {
    bool secure = false;
    std::string host;
    INTERNET_PORT port = 0;
    std::string object;
};

bool SplitUrl(const std::string& url, UrlParts* parts) {
    size_t at = url.find("://");
    if (at == std::string::npos) {
        return false;
    }
    std::string scheme = url.substr(0, at);
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    parts->secure = scheme == "https";
    const size_t hostStart = at + 3;
    const size_t slash = url.find('/', hostStart);
    std::string authority = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    parts->object = slash == std::string::npos ? "/" : url.substr(slash);
    unsigned long port = parts->secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    if (const size_t colon = authority.rfind(':'); colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        // At most five digits keep std::stoul from overflowing; five can still mean 99999, so the
        // range is checked afterwards.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        port = std::stoul(digits);
        if (port == 0 || port > 65535) {
            return false;
        }
        authority.resize(colon);
    }
    if (authority.empty() || authority.find('@') != std::string::npos) {
        return false;
    }
    parts->host = authority;
    parts->port = static_cast<INTERNET_PORT>(port);
    return true;
}

// The address's last segment without query, reduced to characters safe in a file name.
std::string CacheName(const std::string& object) {
    std::string path = object.substr(0, object.find_first_of("?#"));
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string safe;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        safe += std::isalnum(u) || c == '.' || c == '-' || c == '_' ? c : '_';
    }
    // A name of dots alone would point at a folder.
    if (safe.find_first_not_of('.') == std::string::npos) {
        safe = "download";
    }
    // Keeps the last 100 characters, not the first, so that the extension survives: of 120, the
    // first 20 go.
    return safe.substr(safe.size() > 100 ? safe.size() - 100 : 0);
}

std::string CacheFolder() {
    std::lock_guard<std::mutex> lock(g_urlCacheMutex);
    if (!g_urlCacheFolder.empty()) {
        return g_urlCacheFolder;
    }
    char temp[MAX_PATH] = {};
    // GetTempPathA returns 0 on failure and the size it needs when the buffer is too small; both
    // cases fall back to /tmp/.
    DWORD length = GetTempPathA(sizeof temp, temp);
    std::string folder = length > 0 && length < sizeof temp ? temp : "/tmp/";
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + "urlcache";
}

// Closes its handle when it goes out of scope, so the early returns of the download need no
// clean-up. A copy would close the handle twice, hence none is allowed.
class InternetHandle {
public:
    explicit InternetHandle(HINTERNET handle) : m_handle(handle) {}
    ~InternetHandle() {
        if (m_handle) {
            InternetCloseHandle(m_handle);
        }
    }
    InternetHandle(const InternetHandle&) = delete;
    InternetHandle& operator=(const InternetHandle&) = delete;
    HINTERNET get() const { return m_handle; }

private:
    HINTERNET m_handle;
};

}  // namespace

void PdSetUrlCacheFolder(const char* folder) {
    std::lock_guard<std::mutex> lock(g_urlCacheMutex);
    g_urlCacheFolder = folder ? folder : "";
}

HRESULT WINAPI URLDownloadToCacheFileA(void*, LPCSTR url, LPSTR fileName, DWORD bufferChars, DWORD, void*) {
    UrlParts parts;
    if (!url || !fileName || bufferChars == 0 || !SplitUrl(url, &parts)) {
        return E_INVALIDARG;
    }
    InternetHandle internet(InternetOpenA("urlmon", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!internet.get()) {
        return INET_E_DOWNLOAD_FAILURE;
    }
    InternetHandle connection(InternetConnectA(internet.get(), parts.host.c_str(), parts.port, nullptr, nullptr,
                                               INTERNET_SERVICE_HTTP, 0, 0));
    if (!connection.get()) {
        return INET_E_DOWNLOAD_FAILURE;
    }
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | (parts.secure ? INTERNET_FLAG_SECURE : 0);
    InternetHandle request(
        HttpOpenRequestA(connection.get(), "GET", parts.object.c_str(), nullptr, nullptr, nullptr, flags, 0));
    if (!request.get() || !HttpSendRequestA(request.get(), nullptr, 0, nullptr, 0)) {
        return INET_E_DOWNLOAD_FAILURE;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    if (!HttpQueryInfoA(request.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr)) {
        return INET_E_DOWNLOAD_FAILURE;
    }
    // Anything but 200 gives this error, a redirect or a server error included.
    if (status != 200) {
        return INET_E_RESOURCE_NOT_FOUND;
    }
    const std::string folder = CacheFolder();
    // The result is not looked at: the folder may exist already, and if it could not be made the
    // fopen below fails. One level is made, open to the owner alone.
    mkdir(folder.c_str(), 0700);
    unsigned number = 0;
    {
        std::lock_guard<std::mutex> lock(g_urlCacheMutex);
        // Downloads in one process get different numbers, and the process id keeps processes that
        // share the folder apart, as in 4242_2_talk.kvf.
        number = ++g_urlCacheCounter;
    }
    const std::string path = folder + "/" + std::to_string(getpid()) + "_" + std::to_string(number) + "_" +
                             CacheName(parts.object);
    // Checked before the file is opened, so a buffer that is too small leaves no file; the 1 is
    // for the terminator.
    if (path.size() + 1 > bufferChars) {
        return E_OUTOFMEMORY;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
        return INET_E_DOWNLOAD_FAILURE;
    }
    char block[16384];
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        // Also fails when the body ends before its announced length, so a partial file is not
        // taken for a whole one.
        if (!InternetReadFile(request.get(), block, sizeof block, &read)) {
            ok = false;
            break;
        }
        if (read == 0) {
            break;
        }
        if (std::fwrite(block, 1, read, out) != read) {
            ok = false;
            break;
        }
    }
    // fclose comes first in the expression so that it runs after a failed write too; it also
    // reports bytes that could not be flushed.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) {
        std::remove(path.c_str());
        return INET_E_DOWNLOAD_FAILURE;
    }
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return S_OK;
}
