// The plug-in container: HTTP streams on worker threads and on-demand sections whose files
// are written only when their SHA-256 equals the pinned digest.
#include "npmbgpc.h"

#include <dlfcn.h>
#include <strings.h>

#include <openssl/evp.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "wininet.h"

// C linkage and default visibility let a host look the functions up by their plain names, also
// when the module hides its symbols by default.
#define GPC_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// 256 << 20 is 268435456 bytes, the most one section file may hold; its body is gathered in memory
// before it is checked.
constexpr size_t kGpcMaxFileBytes = 256u << 20;
constexpr DWORD kGpcReadPiece = 16384;
// A SHA-256 digest is 32 bytes, two hex digits for each.
constexpr size_t kGpcDigestHex = 64;
std::atomic<int> g_abortMethod{0};

// Download threads run this module's code to their last instruction: unloading the module
// waits for them, or a host that frees it just after the last progress call would run
// freed code.
class DownloadThreads {
public:
    ~DownloadThreads() {
        std::vector<std::thread> all;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Swapped out so that the joins, which can take as long as a download, run without the
            // lock.
            all.swap(m_threads);
        }
        for (std::thread& thread : all) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    void Add(std::thread thread) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_threads.push_back(std::move(thread));
    }

private:
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
};

DownloadThreads g_downloads;

struct GpcAddress {
    bool secure = false;
    std::string host;
    WORD port = 0;
    std::string path;
};

// "http[s]://host[:port][/path]"; false for anything else.
bool GpcParse(const std::string& url, GpcAddress* out) {
    size_t rest = 0;
    if (strncasecmp(url.c_str(), "http://", 7) == 0) {
        rest = 7;
    } else if (strncasecmp(url.c_str(), "https://", 8) == 0) {
        rest = 8;
        out->secure = true;
    } else {
        return false;
    }
    // After an https scheme, host:8443/a gives the host, port 8443 and the path /a. Without a port
    // the scheme decides between 443 and 80; without a slash the path is a single slash.
    const size_t slash = url.find('/', rest);
    const std::string authority = url.substr(rest, slash == std::string::npos ? std::string::npos : slash - rest);
    const size_t colon = authority.find(':');
    out->host = authority.substr(0, colon);
    unsigned long port = out->secure ? 443 : 80;
    if (colon != std::string::npos) {
        const std::string digits = authority.substr(colon + 1);
        // Five digits at most keep std::stoul from overflowing; 99999 gets through here and is
        // turned away by the 0xFFFF test below.
        if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        port = std::stoul(digits);
    }
    if (out->host.empty() || port == 0 || port > 0xFFFF) {
        return false;
    }
    out->port = static_cast<WORD>(port);
    out->path = slash == std::string::npos ? "/" : url.substr(slash);
    return true;
}

// One GET; each piece of the body goes to `piece` (false there stops). True for a whole 200
// answer.
template <typename Piece>
bool GpcGet(const std::string& url, Piece piece) {
    GpcAddress address;
    if (!GpcParse(url, &address)) {
        return false;
    }
    HINTERNET internet = InternetOpenA("npmbgpc", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectA(internet, address.host.c_str(), address.port, nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", address.path.c_str(), "HTTP/1.0", nullptr, nullptr,
                                         INTERNET_FLAG_RELOAD | (address.secure ? INTERNET_FLAG_SECURE : 0), 0);
    bool ok = request && HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    DWORD status = 0;
    DWORD size = sizeof status;
    ok = ok && HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
         status == 200;
    std::vector<BYTE> buffer(kGpcReadPiece);
    while (ok) {
        DWORD read = 0;
        // A successful read of 0 bytes marks the end of the body. A failed read or a false from
        // piece makes the result false, though earlier pieces have been handed over by then.
        if (!InternetReadFile(request, buffer.data(), kGpcReadPiece, &read)) {
            ok = false;
        } else if (read == 0) {
            break;
        } else {
            ok = piece(buffer.data(), read);
        }
    }
    // Closed from the request up to its parents, on failure as well.
    for (HINTERNET handle : {request, connection, internet}) {
        if (handle) {
            InternetCloseHandle(handle);
        }
    }
    return ok;
}

std::string GpcHex(const unsigned char* digest, unsigned length) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

std::string GpcSha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return GpcHex(digest, length);
}

std::string GpcReadSetting(HKEY key, const char* name) {
    char value[1024] = {};
    // One byte is held back so the value stays terminated. A value of more than 1023 bytes fails
    // the query and gives the empty string, as a missing or non-string one does.
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return std::string(value, strnlen(value, size));
}

std::string GpcOwnFolder() {
    // Asks the loader which file holds this function's address, which is the module itself and not
    // the host program.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GpcOwnFolder), &info) && info.dli_fname) {
        return std::filesystem::path(info.dli_fname).parent_path().string();
    }
    return ".";
}

struct GpcSection {
    std::string source;
    std::string folder;
    // File name and pinned digest (lower-case hex).
    std::vector<std::pair<std::string, std::string>> files;
};

// A file name is one plain name: no folder parts can ride in it.
bool GpcPlainName(const std::string& name) {
    // Covers both separators, since a section name becomes part of a registry path and a file name
    // part of a folder path and a URL.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// Reads the settings and the pin list. The section is refused as a whole when an entry is
// malformed or when there is none; a missing source is not refused here, because checking files on
// disk does not need it.
bool GpcLoadSection(const char* section, GpcSection* out) {
    if (!section || !GpcPlainName(section)) {
        return false;
    }
    HKEY settings = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kGpcSettingsKey, 0, KEY_READ, &settings) != ERROR_SUCCESS) {
        return false;
    }
    out->source = GpcReadSetting(settings, "OdeSource");
    out->folder = GpcReadSetting(settings, "OdeFolder");
    RegCloseKey(settings);
    if (out->folder.empty()) {
        out->folder = GpcOwnFolder();
    }
    HKEY pins = nullptr;
    const std::string path = std::string(kGpcSettingsKey) + "\\Sections\\" + section;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &pins) != ERROR_SUCCESS) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        char name[260] = {};
        // Set anew in each round, because RegEnumValueA overwrites the sizes.
        DWORD nameSize = sizeof name - 1;
        char digest[128] = {};
        DWORD digestSize = sizeof digest - 1;
        DWORD type = 0;
        if (RegEnumValueA(pins, index, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(digest),
                          &digestSize) != ERROR_SUCCESS) {
            break;
        }
        std::string pin(digest, strnlen(digest, digestSize));
        for (char& c : pin) {
            // Lowered to match GpcHex, since digests are compared as strings.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        const std::string file(name, strnlen(name, nameSize));
        if (type != REG_SZ || pin.size() != kGpcDigestHex || pin.find_first_not_of("0123456789abcdef") != std::string::npos ||
            !GpcPlainName(file)) {
            RegCloseKey(pins);
            return false;
        }
        out->files.emplace_back(file, pin);
    }
    RegCloseKey(pins);
    return !out->files.empty();
}

bool GpcFileMatches(const std::string& path, const std::string& pin) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return GpcSha256(bytes) == pin;
}

// Fetches, checks and writes each file; a file whose digest differs is not written.
bool GpcDownloadSection(const GpcSection& section, GpcOdeProgress progress, void* context) {
    // Stops at the first failure; files finished before it stay in place. The folder must exist
    // already, since nothing here creates it.
    const int count = static_cast<int>(section.files.size());
    int done = 0;
    for (const auto& [file, pin] : section.files) {
        std::string bytes;
        const bool fetched = GpcGet(section.source + "/" + file, [&](const BYTE* data, DWORD length) {
            // False ends GpcGet with failure, so an oversized body is dropped before it grows past
            // the limit.
            if (bytes.size() + length > kGpcMaxFileBytes) {
                return false;
            }
            bytes.append(reinterpret_cast<const char*>(data), length);
            return true;
        });
        if (!fetched || GpcSha256(bytes) != pin) {
            return false;
        }
        const std::string target = section.folder + "/" + file;
        const std::string part = target + ".part";
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) {
                std::remove(part.c_str());
                return false;
            }
        }
        // The stream was closed by the scope above. Within one folder, rename replaces an existing
        // target in one step.
        if (std::rename(part.c_str(), target.c_str()) != 0) {
            std::remove(part.c_str());
            return false;
        }
        if (progress) {
            // Runs on the download thread; three files give 1 of 3, 2 of 3 and 3 of 3.
            progress(0, ++done, count, 0, 0, context);
        }
    }
    return true;
}

struct GpcStream {
    GpcNotifyFunction notify = nullptr;
    void* owner = nullptr;
};

// Belongs to the caller from GpcRequestUrl until GpcCloseRequest, which joins the worker; deleting
// it with the thread still joinable would end the process.
struct GpcRequest {
    std::thread worker;
    std::atomic<bool> abort{false};
};

void GpcNotify(GpcStream* stream, int kind, int status, const BYTE* data, DWORD length) {
    // The record lives on the stack and data points into the read buffer of GpcGet, so the
    // receiver must copy what it wants to keep.
    GpcNotifyRecord record{stream->owner, kind, 0, 0, status, length, data, 0};
    stream->notify(&record);
}

int CALLBACK GpcVersion() { return 1; }

int CALLBACK GpcOpenStream(GpcNotifyFunction notify, void* owner, int, void** out) {
    if (!notify || !out) {
        return -1;
    }
    *out = new GpcStream{notify, owner};
    return 0;
}

// The requests of a stream have to be closed first: their workers use it until the end
// notification.
void CALLBACK GpcCloseStream(void* stream) { delete static_cast<GpcStream*>(stream); }

int CALLBACK GpcRequestUrl(void* handle, const char* url, int, void** out) {
    auto* stream = static_cast<GpcStream*>(handle);
    GpcAddress address;
    if (!stream || !url || !out || !GpcParse(url, &address)) {
        return -1;
    }
    auto* request = new GpcRequest;
    // Notifications come on this worker thread, and the first can arrive before the call has
    // returned. The URL is copied, the stream is not.
    request->worker = std::thread([stream, request, target = std::string(url)] {
        const bool ok = GpcGet(target, [&](const BYTE* data, DWORD length) {
            // Looked at once per piece, so an abort takes effect when the next data arrives; the
            // end notification then still comes, with status 1.
            if (request->abort.load()) {
                return false;
            }
            GpcNotify(stream, kGpcNotifyData, 0, data, length);
            return true;
        });
        GpcNotify(stream, kGpcNotifyEnd, ok ? 0 : 1, nullptr, 0);
    });
    *out = request;
    return 0;
}

int CALLBACK GpcAbortRequest(void*, void* handle) {
    if (auto* request = static_cast<GpcRequest*>(handle)) {
        request->abort.store(true);
    }
    return 0;
}

void CALLBACK GpcCloseRequest(void*, void* handle) {
    auto* request = static_cast<GpcRequest*>(handle);
    if (!request) {
        return;
    }
    request->abort.store(true);
    if (request->worker.joinable()) {
        // Waits until the end notification has been given, after which the request sends none.
        // Calling it from inside a notification would make the worker join itself.
        request->worker.join();
    }
    delete request;
}

// The order must match the fields of GpcStreamInterface.
const GpcStreamInterface kGpcStreams = {&GpcVersion,      &GpcOpenStream,   &GpcCloseStream,
                                        &GpcRequestUrl,   &GpcAbortRequest, &GpcCloseRequest};

}  // namespace

GPC_EXPORT const GpcStreamInterface* WINAPI GpcGetGpcInterface() { return &kGpcStreams; }

GPC_EXPORT void WINAPI GpcSetAbortMethod(int method) { g_abortMethod.store(method); }

// Gives 1 when the loaded section's files are on disk with their pinned digests, and 0 also for a
// section that cannot be loaded. The files are hashed on the calling thread.
GPC_EXPORT int WINAPI GpcOdeGetSectionIntegrity(int, int, const char* section) {
    GpcSection loaded;
    if (!GpcLoadSection(section, &loaded)) {
        return 0;
    }
    for (const auto& [file, pin] : loaded.files) {
        if (!GpcFileMatches(loaded.folder + "/" + file, pin)) {
            return 0;
        }
    }
    return 1;
}

// 1 when the download started; the progress callback then hears of each file and the end.
GPC_EXPORT int WINAPI GpcOdeDownload(int, int, const char* section, GpcOdeProgress progress, void* context) {
    GpcSection loaded;
    // On 0 the callback is not called. A missing source is refused here because the download
    // builds its addresses from it.
    if (!GpcLoadSection(section, &loaded) || loaded.source.empty() || !progress) {
        return 0;
    }
    // The thread owns the section data; context is passed on as it is and must stay valid until
    // the call with status 1, the last one.
    g_downloads.Add(std::thread([loaded = std::move(loaded), progress, context] {
        const bool ok = GpcDownloadSection(loaded, progress, context);
        progress(1, 0, 0, ok ? 0 : -1, 0, context);
    }));
    return 1;
}
