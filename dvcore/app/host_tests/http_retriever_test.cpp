// The HTTP retriever against loopback servers: blocks and kinds as the receiver sees them,
// failures, cancels, TLS, and the address parser.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../../platform/netkit/tests/local_server.h"
#include "../../../platform/wininet/tests/external_server.h"
#include "../../../platform/wininet/tests/test_proxy.h"
#include "test_sha256.h"
#include "../../../platform/wininet/tests/test_certificates.h"

#include "http_retriever.h"
#include "ondemand_modules.h"

namespace {

// What one request reported, in order.
struct RetrieveLog {
    // Guards every field below while the callback runs. The tests read the fields without it, but
    // only after WaitFinal has seen the last kind.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> kinds;
    std::vector<DWORD> lengths;
    std::string body;
    bool cancelAtProceed = false;
    // Zero-based index of the data block to cancel at. The counter starts at 0, so -1 matches no
    // block.
    int cancelAtBlock = -1;
    int blocks = 0;

    // Waits on the numeric order of the kinds: 0 and 1 are progress, while 2 (done), 3 (failed)
    // and 4 (cancelled) end a request. Returns false if no final kind has come within 20 seconds,
    // so a hung request fails the test instead of blocking it.
    bool WaitFinal() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return !kinds.empty() && kinds.back() >= kPDRetrieveDone;
        });
    }
};

// The context is the RetrieveLog handed to Start, so the log has to outlive the request. The bytes
// are copied into the log during the call, and nothing here keeps the data pointer.
void CALLBACK RecordRetrieve(int kind, const BYTE* data, DWORD length, int, void* context, BYTE* cancel) {
    auto* log = static_cast<RetrieveLog*>(context);
    std::lock_guard<std::mutex> lock(log->mutex);
    log->kinds.push_back(kind);
    if (kind == kPDRetrieveData) {
        log->lengths.push_back(length);
        log->body.append(reinterpret_cast<const char*>(data), length);
        // The count moves on after the comparison: with cancelAtBlock 0 the first block compares 0
        // with 0 and cancels. That block's bytes and length are already recorded by then.
        if (cancel && log->blocks++ == log->cancelAtBlock) {
            *cancel = 1;
        }
    }
    if (kind == kPDRetrieveProceed && cancel && log->cancelAtProceed) {
        *cancel = 1;
    }
    // Notifying with the mutex still held keeps the waiter from returning, and perhaps destroying
    // the log, before notify_all is finished with the condition variable.
    log->changed.notify_all();
}

// Repeats the letters a to w. The period of 23 shares no factor with the block sizes used here, so
// a lost or swapped block shows up in the comparison: byte 512 is 'g' (512 % 23 = 6), not 'a'.
std::string Body(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        body[i] = static_cast<char>('a' + i % 23);
    }
    return body;
}

// A scripted server answering every request with the answer.
LocalServer Answering(const std::string& answer, std::vector<std::string>* requests = nullptr,
                      const std::string& pem = {}) {
    // The answer is copied into the handler, but requests is kept as a bare pointer, so the vector
    // must outlive the server. Callers declare it first for that reason.
    return LocalServer(
        [answer, requests](LocalServer::Connection& c) {
            std::string request = c.ReadUntil("\r\n\r\n");
            if (requests) {
                // Recorded before the answer is written, so the entry is there once a client has
                // received its reply.
                requests->push_back(request);
            }
            c.Write(answer);
        },
        pem);
}

TEST(HttpRetriever, BlockSizesAreClamped) {
    // The limits are 512 and 65535, and a size between them passes unchanged. The block lengths
    // expected in the later tests rest on this.
    EXPECT_EQ(CPDRetrieverManager::ClampBlockSize(100), 512u);
    EXPECT_EQ(CPDRetrieverManager::ClampBlockSize(100000), 65535u);
    EXPECT_EQ(CPDRetrieverManager::ClampBlockSize(4096), 4096u);
}

TEST(HttpRetriever, BodyArrivesInBlocksThenComplete) {
    const std::string body = Body(1300);
    std::vector<std::string> requests;
    LocalServer server =
        Answering("HTTP/1.0 200 OK\r\nContent-Length: 1300\r\n\r\n" + body, &requests);
    RetrieveLog log;
    {
        // The inner scope destroys the manager before the log is examined, so the checks that read
        // it without the mutex come after the manager's teardown.
        CPDRetrieverManager manager;
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/list/kvfcomp.ini?x=1";
        ASSERT_EQ(manager.Start(url.c_str(), 512, 7, &log, nullptr, 0, RecordRetrieve), 1);
        EXPECT_EQ(manager.GetHttpCount(), 1u);
        ASSERT_TRUE(log.WaitFinal());
    }
    // The first 0 comes at the start and the second once the answer is accepted; a 404 gets only
    // the first. Then 1300 bytes in blocks of 512 make three data calls, 512 + 512 + 276, and 2
    // closes the request.
    EXPECT_EQ(log.kinds, (std::vector<int>{0, 0, 1, 1, 1, 2}));
    EXPECT_EQ(log.lengths, (std::vector<DWORD>{512, 512, 276}));
    EXPECT_TRUE(log.body == body);
    ASSERT_EQ(requests.size(), 1u);
    // Pins the whole request line: the query stays in the path, and the version is HTTP/1.0.
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")), "GET /list/kvfcomp.ini?x=1 HTTP/1.0");
}

TEST(HttpRetriever, FailuresAndCancelsEndWithOneFinalKind) {
    // Each row is an answer, a point to cancel at, and the exact kinds expected. In the "cut
    // short" row the header promises 900 bytes but 600 arrive: one block of at most 512 is
    // reported, the remaining bytes are not, and the request ends with 3 rather than 2. The 404
    // row shows that an error page's body is not handed to the receiver.
    const struct {
        const char* name;
        std::string answer;
        bool cancelAtProceed;
        int cancelAtBlock;
        std::vector<int> kinds;
    } cases[] = {
        {"not found", "HTTP/1.0 404 Not Found\r\nContent-Length: 120\r\n\r\n" + std::string(120, 'x'), false, -1,
         {0, 3}},
        {"cancel at start", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", true, -1, {0, 4}},
        {"cancel at a block", "HTTP/1.0 200 OK\r\nContent-Length: 2000\r\n\r\n" + Body(2000), false, 0,
         {0, 0, 1, 4}},
        {"cut short", "HTTP/1.0 200 OK\r\nContent-Length: 900\r\n\r\n" + Body(600), false, -1, {0, 0, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server = Answering(c.answer);
        RetrieveLog log;
        // Both switches are set before the manager starts, because the callback may read them as
        // soon as the request runs.
        log.cancelAtProceed = c.cancelAtProceed;
        log.cancelAtBlock = c.cancelAtBlock;
        {
            CPDRetrieverManager manager;
            const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/f";
            manager.Start(url.c_str(), 512, 0, &log, nullptr, 0, RecordRetrieve);
            ASSERT_TRUE(log.WaitFinal());
        }
        EXPECT_EQ(log.kinds, c.kinds);
    }
    // Nothing listening, and a port past 16 bits: kind 3 after the start's kind 0.
    for (const char* url : {"http://127.0.0.1:1/", "http://127.0.0.1:70000/"}) {
        SCOPED_TRACE(url);
        // Declared before the manager, so it is destroyed after it and stays valid for as long as
        // the manager can report to it.
        RetrieveLog log;
        CPDRetrieverManager manager;
        manager.Start(url, 512, 0, &log, nullptr, 0, RecordRetrieve);
        ASSERT_TRUE(log.WaitFinal());
        EXPECT_EQ(log.kinds.back(), kPDRetrieveFailed);
        EXPECT_TRUE(log.body.empty());
    }
}

TEST(HttpRetriever, AddressesParseIntoTheirParts) {
    // The rows fix the odd cases. A backslash starts the path and is kept as written. Without
    // "//", mailto takes all the rest as host with port 0, while news and a bare "nohost/path"
    // leave the host empty and keep only what follows from the slash.
    const struct {
        const char* url;
        bool ok;
        // Kept in the case it was typed, although the default port is found regardless of case:
        // "FTP" stays "FTP" and still gives 21.
        const char* scheme;
        const char* host;
        WORD port;
        const char* path;
    } cases[] = {
        {"http://server:8080/a/b?q=1&r=2", true, "http", "server", 8080, "/a/b?q=1&r=2"},
        {"http://server", true, "http", "server", 80, "/"},
        {"gopher://hole", true, "gopher", "hole", 70, "/"},
        {"FTP://files/x", true, "FTP", "files", 21, "/x"},
        {"https://secure:8443/p", true, "https", "secure", 8443, "/p"},
        {"http://host\\dir\\f.ini", true, "http", "host", 80, "\\dir\\f.ini"},
        {"mailto:someone@example.com", true, "mailto", "someone@example.com", 0, ""},
        {"news:group/item", true, "news", "", 80, "/item"},
        {"nohost/path", true, "http", "", 80, "/path"},
        {"http://h:99999/", false, "", "", 0, ""},
        {"http://h:000000000000000000000000000000080/", true, "http", "h", 80, "/"},
        {"http://h:/p", true, "http", "h", 80, "/p"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PDUrlParts parts;
        ASSERT_EQ(PDParseUrl(c.url, &parts), c.ok);
        // For a refused address only the return value is checked; what is left in parts is not
        // part of the expectation.
        if (!c.ok) {
            continue;
        }
        EXPECT_EQ(parts.scheme, c.scheme);
        EXPECT_EQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_EQ(parts.path, c.path);
    }
}

TEST(HttpRetriever, SchemeDecidesTlsAndHttpsGoesTo443) {
    HttpStreamRetriever secure("https://127.0.0.1:8443/x", 512, 0, nullptr, nullptr, 1, nullptr);
    EXPECT_TRUE(secure.IsSecure());
    // The 8443 in the address is parsed but not used to connect: https goes to 443. The
    // certificate test needs its port override because of this.
    EXPECT_EQ(secure.GetConnectPort(), 443);
    // The "https" inside the path must not turn on TLS; only the scheme counts, and plain http
    // keeps the port it was given.
    HttpStreamRetriever plain("http://127.0.0.1:8080/https/page.html", 512, 0, nullptr, nullptr, 1, nullptr);
    EXPECT_FALSE(plain.IsSecure());
    EXPECT_EQ(plain.GetConnectPort(), 8080);
    EXPECT_EQ(plain.GetParts().path, "/https/page.html");
}

TEST(HttpRetriever, HttpsChecksTheServersCertificate) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("retriever_tls_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    TestCertificates certs(folder);
    // Names the test authority's file before any https request is made, so that the "good"
    // certificate has a trusted issuer.
    setenv("ORV_NETKIT_CA_FILE", certs.CaFile().c_str(), 1);
    const struct {
        const char* name;
        const char* altName;
        // Validity as seconds relative to now: -60 to 86400 runs from a minute ago to a day ahead,
        // while -172800 to -86400 ended a day ago.
        long from, to;
        int final;
    } cases[] = {
        {"good", "IP:127.0.0.1", -60, 86400, kPDRetrieveDone},
        {"wrongname", "DNS:elsewhere.example", -60, 86400, kPDRetrieveFailed},
        {"expired", "IP:127.0.0.1", -172800, -86400, kPDRetrieveFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalServer server = Answering("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nsafe", nullptr,
                                       certs.Server(c.name, c.altName, c.from, c.to));
        // Each case has a new server with its own port, so the override is renewed before every
        // Start.
        HttpStreamRetriever::SetSecurePortForTests(server.Port());
        RetrieveLog log;
        {
            CPDRetrieverManager manager;
            manager.Start("https://127.0.0.1:8443/s", 512, 0, &log, nullptr, 0, RecordRetrieve);
            ASSERT_TRUE(log.WaitFinal());
        }
        EXPECT_EQ(log.kinds.back(), c.final);
        // When the certificate is refused, not one byte of the answer may reach the receiver.
        EXPECT_EQ(log.body, c.final == kPDRetrieveDone ? "safe" : "");
    }
    // The override is static and would carry over into later tests in the same process.
    HttpStreamRetriever::SetSecurePortForTests(0);
    std::filesystem::remove_all(folder);
}

TEST(HttpRetriever, PythonServerFileArrivesWhole) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("retriever_www_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string body = Body(100000);
    std::ofstream(folder + "/kvfcomp.ini", std::ios::binary) << body;
    {
        ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, folder);
        ASSERT_TRUE(server.Ready());
        RetrieveLog log;
        CPDRetrieverManager manager;
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/kvfcomp.ini";
        // The requested 100000 is clamped to 65535, so the body comes as two blocks, 65535 and
        // 34465 bytes.
        manager.Start(url.c_str(), 100000, 0, &log, nullptr, 0, RecordRetrieve);
        ASSERT_TRUE(log.WaitFinal());
        EXPECT_EQ(log.kinds.back(), kPDRetrieveDone);
        EXPECT_TRUE(log.body == body);
        ASSERT_EQ(log.lengths.size(), 2u);
        EXPECT_EQ(log.lengths[0], 65535u);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

namespace {

void SetContainerString(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    // The size passed for a REG_SZ value includes the terminating null, hence the added 1.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

// The plug-in container as the host hands it over: a module downloaded into the viewer's
// folder, checked, then loaded; a download through the container's streams.
TEST(HttpRetriever, ContainerFetchesModulesAndStreams) {
    const std::string root =
        (std::filesystem::temp_directory_path() / ("retriever_gpc_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(root + "/www");
    std::filesystem::create_directories(root + "/modules");
    // Set before the container is loaded and before any setting is written, so that both work on
    // the registry under this test's folder.
    setenv("PD_REGISTRY_DIR", root.c_str(), 1);
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string binFolder = std::string(bin ? bin : ".") + "/";
    std::ifstream module(binFolder + "dvcore_app_test_res.so", std::ios::binary);
    const std::string moduleBytes((std::istreambuf_iterator<char>(module)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(moduleBytes.empty());
    std::ofstream(root + "/www/mbpdimp.so", std::ios::binary) << moduleBytes;
    const std::string list = Body(1300);
    std::ofstream(root + "/www/kvfcomp.ini", std::ios::binary) << list;
    HMODULE container = LoadLibraryA((binFolder + "npmbgpc.dll").c_str());
    ASSERT_NE(container, nullptr);
    {
        ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, root + "/www");
        ASSERT_TRUE(server.Ready());
        const std::string source = "http://127.0.0.1:" + std::to_string(server.Port());
        SetContainerString(kGpcSettingsKey, "OdeSource", source);
        SetContainerString(kGpcSettingsKey, "OdeFolder", root + "/modules");
        // The section's pin: the value is named after the file and holds the SHA-256 of the bytes
        // being served. It has to be in place before LoadModule asks for the section.
        SetContainerString(std::string(kGpcSettingsKey) + "\\Sections\\PD_mbpdimp", "mbpdimp.so",
                           TestSha256Hex(moduleBytes));

        CDvOnDemandModules modules;
        modules.SetModuleFolder(root + "/modules/");
        modules.SetContainer(container, 7);
        HMODULE loaded = modules.LoadModule("mbpdimp.dll", 1);
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(std::filesystem::exists(root + "/modules/mbpdimp.so"));
        // A second request for the same module must give back the same handle.
        EXPECT_EQ(modules.LoadModule("mbpdimp.dll", 1), loaded);
        EXPECT_TRUE(PDEnsureOdeSection("PD_mbpdimp", container, 7, 1));
        // A section whose pin the served bytes do not meet is refused and nothing loads.
        SetContainerString(std::string(kGpcSettingsKey) + "\\Sections\\PD_mbpacko", "mbpacko.so",
                           TestSha256Hex("other bytes"));
        // These bytes are a loadable module, so the null result below comes from the pin and not
        // from a broken file.
        std::ofstream(root + "/www/mbpacko.so", std::ios::binary) << moduleBytes;
        EXPECT_EQ(modules.LoadModule("mbpacko.dll", 1), nullptr);
        EXPECT_FALSE(std::filesystem::exists(root + "/modules/mbpacko.so"));

        RetrieveLog log;
        {
            CPDRetrieverManager manager;
            ASSERT_EQ(manager.Start((source + "/kvfcomp.ini").c_str(), 512, 0, &log, container, 7, RecordRetrieve), 1);
            // With a container passed to Start, the request is counted among the container's
            // streams rather than the HTTP ones, yet it reports the same 512, 512 and 276 byte
            // blocks.
            EXPECT_EQ(manager.GetContainerCount(), 1u);
            ASSERT_TRUE(log.WaitFinal());
        }
        EXPECT_EQ(log.kinds.back(), kPDRetrieveDone);
        EXPECT_EQ(log.lengths, (std::vector<DWORD>{512, 512, 276}));
        EXPECT_TRUE(log.body == list);
    }
    // Released only after the scope above has destroyed the module loader and the manager, which
    // were both given this handle.
    FreeLibrary(container);
    unsetenv("PD_REGISTRY_DIR");
    std::filesystem::remove_all(root);
}

}  // namespace

namespace {

// The environment variable set for one scope, the value before it back afterwards.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied because setenv may invalidate the pointer getenv returned. The
        // flag tells a variable that was set but empty from one that was not set, which the
        // destructor has to remove instead.
        if (const char* before = std::getenv(name)) {
            m_before = before;
            m_had = true;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (m_had) {
            setenv(m_name, m_before.c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the uses here pass string
    // literals.
    const char* m_name;
    std::string m_before;
    bool m_had = false;
};


// The manager's requests take the machine's proxy settings: through the proxy the
// environment names, past it for a host its no_proxy list names.
TEST(HttpRetriever, RequestsGoThroughTheMachinesProxyUnlessItsListSkipsTheHost) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("retriever_proxy_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder + "/www");
    const std::string body = Body(3000);
    std::ofstream(folder + "/www/kvfcomp.ini", std::ios::binary) << body;
    std::ofstream(folder + "/proxy.py") << kTestProxyScript;
    {
        ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, folder + "/www");
        ExternalServer proxy({"/usr/bin/python3", folder + "/proxy.py", "{port}"}, folder);
        ASSERT_TRUE(server.Ready());
        ASSERT_TRUE(proxy.Ready());
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/kvfcomp.ini";
        ScopedEnvironment http("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
        ScopedEnvironment https("https_proxy", "");
        const struct {
            const char* noProxy;
            bool throughProxy;
        } cases[] = {{"", true},          {"example.com,127.0.0.1", false}, {"localhost", true}, {"*", false},
                     // The end of the name but not past a dot: not this host.
                     {"7.0.0.1", true}, {".27.0.0.1", true}};
        for (const auto& c : cases) {
            SCOPED_TRACE(c.noProxy);
            ScopedEnvironment skip("no_proxy", c.noProxy);
            // Clears the proxy's record, so that what is read afterwards belongs to this case
            // alone.
            std::filesystem::remove(folder + "/requests.log");
            RetrieveLog log;
            {
                CPDRetrieverManager manager;
                ASSERT_EQ(manager.Start(url.c_str(), 4096, 0, &log, nullptr, 0, RecordRetrieve), 1);
                ASSERT_TRUE(log.WaitFinal());
            }
            EXPECT_EQ(log.kinds.back(), kPDRetrieveDone);
            EXPECT_TRUE(log.body == body);
            const std::vector<std::string> seen = TestProxyLog(folder);
            if (c.throughProxy) {
                // A request through the proxy carries the full address in its request line, and it
                // must appear exactly once.
                EXPECT_EQ(seen, std::vector<std::string>{"GET " + url + " HTTP/1.0"});
            } else {
                EXPECT_TRUE(seen.empty());
            }
        }
        // A proxy named in a form that cannot be used fails the request; nothing goes direct.
        ScopedEnvironment skip("no_proxy", "");
        // Nested over the earlier http_proxy setting. Scopes end in reverse order, so that value
        // comes back first and then the one from before the test.
        ScopedEnvironment socks("http_proxy", "socks5://127.0.0.1:" + std::to_string(proxy.Port()));
        RetrieveLog log;
        {
            CPDRetrieverManager manager;
            manager.Start(url.c_str(), 4096, 0, &log, nullptr, 0, RecordRetrieve);
            ASSERT_TRUE(log.WaitFinal());
        }
        EXPECT_EQ(log.kinds.back(), kPDRetrieveFailed);
        // The origin server is still running here, so a fallback to a direct connection would have
        // filled the body.
        EXPECT_TRUE(log.body.empty());
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
