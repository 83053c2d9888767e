// KVFdownd: the download tool the viewer starts to update a rich-media component.
//   KVFdownd <location> <path of kvfcomp.ini> <type>
// Reads the component list and checks it with "kvfcomp.pub" (a PEM Ed25519 public key) beside
// the tool (the viewer's folder). The list (component_list.h has the details) is text:
//   kvfcomp=1
//   type=<component type, the tool's third argument>
//   file=<name>,<size in bytes>,<SHA-256 as 64 hex digits>     (one line per file)
//   signature=<Ed25519 signature of all bytes above, 128 hex digits>
// Then it fetches each listed file from <location>/<name> into the
// list's folder under a name of its own ("<name>.part"); only when every file has its listed
// size and SHA-256 are they moved to their names. Nothing fetched is ever run. Exits 1 when
// every file was installed, 0 otherwise.
#include <windows.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "component_list.h"
#include "wininet.h"

namespace {

constexpr int kKvfDownInstalled = 1;
constexpr int kKvfDownFailed = 0;
constexpr DWORD kKvfDownPiece = 16384;

struct KvfDownAddress {
    std::string host;
    INTERNET_PORT port = INTERNET_DEFAULT_HTTP_PORT;
    std::string path;
    bool secure = false;
};

bool KvfDownParseAddress(const std::string& url, KvfDownAddress* out) {
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
    } else if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
        out->secure = true;
        out->port = INTERNET_DEFAULT_HTTPS_PORT;
    } else {
        return false;
    }
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    out->path = slash == std::string::npos ? "/" : rest.substr(slash);
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) > 65535) {
            return false;
        }
        out->port = static_cast<INTERNET_PORT>(std::stoul(port));
        authority.resize(colon);
    }
    out->host = authority;
    return !out->host.empty();
}

std::string KvfDownPosix(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

bool KvfDownReadFile(const std::string& path, size_t limit, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out->size() <= limit;
}

std::string KvfDownOwnFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

// Fetches the address into the file, stopping past the expected size; true when the file
// has that size and digest.
bool KvfDownFetch(const std::string& url, const std::string& target, const kvfcomp::ComponentFile& expected) {
    KvfDownAddress address;
    if (!KvfDownParseAddress(url, &address)) {
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!out || !digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
        return false;
    }
    HINTERNET internet = InternetOpenA("KVFdownd", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = internet ? InternetConnectA(internet, address.host.c_str(), address.port, nullptr, nullptr,
                                                       INTERNET_SERVICE_HTTP, 0, 0)
                                    : nullptr;
    HINTERNET request =
        connection ? HttpOpenRequestA(connection, "GET", address.path.c_str(), "HTTP/1.0", nullptr, nullptr,
                                      INTERNET_FLAG_RELOAD | (address.secure ? INTERNET_FLAG_SECURE : 0), 0)
                   : nullptr;
    bool ok = request && HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    DWORD status = 0;
    DWORD size = sizeof status;
    ok = ok && HttpQueryInfoA(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr) &&
         status == 200;
    uint64_t total = 0;
    std::vector<char> piece(kKvfDownPiece);
    while (ok) {
        DWORD read = 0;
        if (!InternetReadFile(request, piece.data(), kKvfDownPiece, &read)) {
            ok = false;
        } else if (read == 0) {
            break;
        } else if (total + read > expected.size) {
            ok = false;
        } else {
            total += read;
            out.write(piece.data(), read);
            ok = out.good() && EVP_DigestUpdate(digest.get(), piece.data(), read) == 1;
        }
    }
    for (HINTERNET handle : {request, connection, internet}) {
        if (handle) {
            InternetCloseHandle(handle);
        }
    }
    out.close();
    std::array<uint8_t, 32> sha{};
    unsigned length = 0;
    ok = ok && out.good() && total == expected.size && EVP_DigestFinal_ex(digest.get(), sha.data(), &length) == 1 &&
         sha == expected.sha256;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: KVFdownd <location> <list> <type>\n");
        return kKvfDownFailed;
    }
    const std::string location = argv[1];
    const std::string listPath = KvfDownPosix(argv[2]);
    const std::string type = argv[3];
    std::string listBytes;
    std::string key;
    kvfcomp::ComponentList list;
    std::string why;
    if (location.empty()) {
        std::fprintf(stderr, "KVFdownd: no location to fetch from\n");
        return kKvfDownFailed;
    }
    if (!KvfDownReadFile(listPath, kvfcomp::kMaxListBytes, &listBytes) ||
        !KvfDownReadFile(KvfDownOwnFolder() + "/kvfcomp.pub", 16384, &key) ||
        !kvfcomp::ReadComponentList(listBytes, key, type, &list, &why)) {
        std::fprintf(stderr, "KVFdownd: component list refused: %s\n", why.c_str());
        return kKvfDownFailed;
    }
    const std::filesystem::path folder = std::filesystem::path(listPath).parent_path();
    const std::string base = location.back() == '/' ? location.substr(0, location.size() - 1) : location;
    bool all = true;
    for (const kvfcomp::ComponentFile& file : list.files) {
        const std::string aside = (folder / (file.name + ".part")).string();
        if (!KvfDownFetch(base + "/" + file.name, aside, file)) {
            std::fprintf(stderr, "KVFdownd: %s does not match the list\n", file.name.c_str());
            all = false;
            break;
        }
    }
    std::error_code error;
    if (all) {
        for (const kvfcomp::ComponentFile& file : list.files) {
            std::filesystem::rename(folder / (file.name + ".part"), folder / file.name, error);
            if (error) {
                all = false;
            }
        }
    }
    for (const kvfcomp::ComponentFile& file : list.files) {
        std::filesystem::remove(folder / (file.name + ".part"), error);
    }
    return all ? kKvfDownInstalled : kKvfDownFailed;
}
