// Downloads to the cache folder from Python's HTTP server and a scripted loopback server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "../../netkit/tests/local_server.h"
#include "external_server.h"
#include "urlmon.h"

namespace {

// Runs URLDownloadToCacheFileA against loopback servers and checks the returned path, the bytes on
// disk and the error codes. SetUp makes a folder per process with www for the served files, and
// names a cache folder beside it, which PdSetUrlCacheFolder installs for the whole process. The
// tests judge what was left on disk through CachedFiles, and TearDown returns the setting to its
// default and deletes the tree.
class UrlCacheDownload : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = std::filesystem::temp_directory_path().string() + "/urlmon_test_" + std::to_string(getpid());
        std::filesystem::create_directories(m_root + "/www");
        m_cache = m_root + "/cache";
        PdSetUrlCacheFolder(m_cache.c_str());
    }
    void TearDown() override {
        PdSetUrlCacheFolder(nullptr);
        std::filesystem::remove_all(m_root);
    }
    size_t CachedFiles() const {
        // SetUp names the cache folder without making it; the first download that gets a 200
        // answer does. Iterating a missing folder would throw, so it counts as empty.
        if (!std::filesystem::exists(m_cache)) {
            return 0;
        }
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_cache),
                                                 std::filesystem::directory_iterator()));
    }

    std::string m_root;
    std::string m_cache;
};

TEST_F(UrlCacheDownload, CachedFileHoldsTheServedBytes) {
    // 50003 bytes are three full 16384-byte blocks of the download loop and one of 851, so a lost
    // or repeated block shows in the comparison.
    std::string content(50003, '\0');
    for (size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 13 + i / 251);
    }
    std::ofstream(m_root + "/www/deck one.kvf", std::ios::binary) << content;
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

    char cached[MAX_PATH] = {};
    // %20 has to stay escaped because HttpOpenRequestA refuses an object with a space in it; the
    // query goes to the server but not into the file name.
    ASSERT_EQ(URLDownloadToCacheFileA(nullptr, (base + "/deck%20one.kvf?x=1").c_str(), cached, MAX_PATH, 0, nullptr),
              S_OK);
    const std::string path = cached;
    EXPECT_EQ(path.rfind(m_cache + "/", 0), 0u) << path;
    // The name keeps the address's last segment, made safe, and its extension.
    EXPECT_EQ(path.substr(path.size() - 14), "deck_20one.kvf") << path;
    std::ifstream in(path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(got == content);

    // A missing file, and a name too long for the caller's buffer, leave nothing behind.
    const size_t before = CachedFiles();
    EXPECT_EQ(URLDownloadToCacheFileA(nullptr, (base + "/none.kvf").c_str(), cached, MAX_PATH, 0, nullptr),
              INET_E_RESOURCE_NOT_FOUND);
    // Eight characters cannot hold the path, and the download gives up before it opens the file.
    char small[8] = {};
    EXPECT_EQ(URLDownloadToCacheFileA(nullptr, (base + "/deck%20one.kvf").c_str(), small, sizeof small, 0, nullptr),
              E_OUTOFMEMORY);
    EXPECT_EQ(CachedFiles(), before);
}

TEST_F(UrlCacheDownload, RefusesAddressesItCannotFetch) {
    // In order: two without "://", a scheme other than http and https, no host, port 0, a port
    // above 65535, a port with a letter, and a user part. SplitUrl turns them down before a socket
    // is opened.
    const char* const refused[] = {"", "c:\\talk.kvf", "ftp://127.0.0.1/a.kvf", "http://", "http://127.0.0.1:0/a",
                                   "http://127.0.0.1:70000/a", "http://127.0.0.1:8x/a", "http://user@127.0.0.1/a"};
    for (const char* url : refused) {
        char cached[MAX_PATH] = {};
        EXPECT_EQ(URLDownloadToCacheFileA(nullptr, url, cached, MAX_PATH, 0, nullptr), E_INVALIDARG) << url;
        EXPECT_EQ(cached[0], '\0') << url;
    }
    EXPECT_EQ(CachedFiles(), 0u);
}

TEST_F(UrlCacheDownload, AnAddressOfDotsIsCachedUnderAPlainName) {
    LocalServer server([](LocalServer::Connection& c) {
        c.ReadUntil("\r\n\r\n");
        c.Write("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    });
    char cached[MAX_PATH] = {};
    // The last segment is "..", which CacheName replaces with "download"; the process id and
    // counter still come before it in the file name.
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/a/..";
    ASSERT_EQ(URLDownloadToCacheFileA(nullptr, url.c_str(), cached, MAX_PATH, 0, nullptr), S_OK);
    const std::string path = cached;
    EXPECT_EQ(std::filesystem::path(path).parent_path().string(), m_cache);
    EXPECT_EQ(path.substr(path.size() - 8), "download");
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "hello");
}

}  // namespace
