// The container loaded by name: section files fetched from Python's HTTP server are written
// only when they match their pinned digests, and streams deliver a body in pieces.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "../../wininet/tests/external_server.h"
#include "npmbgpc.h"

namespace {

// Returns the SHA-256 digest of bytes as lowercase hex, the form Pin stores. The digest is 32
// bytes, so the text is 64 characters long.
std::string GpcTestSha256(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < length; ++i) {
        // The zero padding keeps two characters for small bytes: 0x0a becomes "0a", not "a". The
        // third char of the buffer holds the terminator.
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Reads in binary mode up to the end of the file. A file that cannot be opened gives an empty
// string, which differs from each body the tests compare with.
std::string GpcTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes one text value under HKEY_CURRENT_USER, creating the key if it is not there yet. The
// calls are not checked, so a failed write shows up only in the expectations that depend on it.
void SetString(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr);
    // REG_SZ data counts its terminating zero, hence the size plus one.
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

// Shared between the test and the progress callback; mutex guards the three values below it.
struct OdeWait {
    std::mutex mutex;
    std::condition_variable done;
    int steps = 0;
    // Starts as a failure code, so a wait that runs out of time is not taken for success.
    int result = 1;
    bool finished = false;
};

// Status 0 counts a step, status 1 carries the final result, and other statuses are ignored. The
// context must be the OdeWait given to the download.
int WINAPI OdeTestProgress(int status, int, int, int result, int, void* context) {
    auto* wait = static_cast<OdeWait*>(context);
    std::lock_guard<std::mutex> lock(wait->mutex);
    if (status == 0) {
        ++wait->steps;
    } else if (status == 1) {
        wait->result = result;
        wait->finished = true;
        wait->done.notify_all();
    }
    return 0;
}

// Gives each test its own folder tree, settings and freshly loaded module. Files under www are
// what the server offers; files under modules are what the container has written.
class Container : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running side by side apart.
        m_root = (std::filesystem::temp_directory_path() / ("npmbgpc_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(m_root + "/www");
        std::filesystem::create_directories(m_root + "/modules");
        // Set before the module is loaded and before SetString writes the first key.
        setenv("PD_REGISTRY_DIR", m_root.c_str(), 1);
        const char* bin = std::getenv("PD_TEST_BIN");
        m_module = LoadLibraryA((std::string(bin ? bin : ".") + "/npmbgpc.dll").c_str());
        ASSERT_NE(m_module, nullptr);
        // Going through void (*)() avoids the compiler's warning about casting between unlike
        // function types.
        m_integrity = reinterpret_cast<GpcOdeGetSectionIntegrityFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module, "GpcOdeGetSectionIntegrity")));
        m_download = reinterpret_cast<GpcOdeDownloadFunction>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module, "GpcOdeDownload")));
        ASSERT_NE(m_integrity, nullptr);
        ASSERT_NE(m_download, nullptr);
        SetString(kGpcSettingsKey, "OdeFolder", m_root + "/modules");
    }
    void TearDown() override {
        FreeLibrary(m_module);
        unsetenv("PD_REGISTRY_DIR");
        std::filesystem::remove_all(m_root);
    }
    void Serve(const std::string& name, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the file is complete on
        // return.
        std::ofstream(m_root + "/www/" + name, std::ios::binary) << bytes;
    }
    // Each section is a subkey of Sections, with the file name as value name and its digest as
    // data.
    void Pin(const char* section, const std::string& name, const std::string& digest) {
        SetString(std::string(kGpcSettingsKey) + "\\Sections\\" + section, name.c_str(), digest);
    }
    // Runs a download to its end; the result code (0 success), or 99 when it did not start.
    int Download(const char* section, OdeWait* wait) {
        if (!m_download(7, 0, section, &OdeTestProgress, wait)) {
            return 99;
        }
        std::unique_lock<std::mutex> lock(wait->mutex);
        // The predicate also covers a download that finished before the wait began, whose
        // notification would otherwise be missed.
        wait->done.wait_for(lock, std::chrono::seconds(20), [&] { return wait->finished; });
        return wait->result;
    }

    std::string m_root;
    HMODULE m_module = nullptr;
    GpcOdeGetSectionIntegrityFunction m_integrity = nullptr;
    GpcOdeDownloadFunction m_download = nullptr;
};

TEST_F(Container, PinnedFilesAreWrittenOnlyWhenTheirDigestsMatch) {
    const std::string good(5000, 'g');
    const std::string other(3000, 'o');
    Serve("mbpdimp.so", good);
    Serve("helper.so", other);
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    SetString(kGpcSettingsKey, "OdeSource", "http://127.0.0.1:" + std::to_string(server.Port()));
    Pin("PD_mbpdimp", "mbpdimp.so", GpcTestSha256(good));
    Pin("PD_mbpdimp", "helper.so", GpcTestSha256(other));
    // The pins exist but the modules folder is still empty, so the section is not intact yet.
    EXPECT_EQ(m_integrity(7, 0, "PD_mbpdimp"), 0);
    OdeWait wait;
    ASSERT_EQ(Download("PD_mbpdimp", &wait), 0);
    // Two files are pinned, so two calls with status 0 are expected.
    EXPECT_EQ(wait.steps, 2);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of characters.
    EXPECT_TRUE(GpcTestRead(m_root + "/modules/mbpdimp.so") == good);
    EXPECT_TRUE(GpcTestRead(m_root + "/modules/helper.so") == other);
    EXPECT_EQ(m_integrity(7, 0, "PD_mbpdimp"), 1);
    // A changed file on disk is no longer intact.
    std::ofstream(m_root + "/modules/helper.so", std::ios::app) << "x";
    // One extra byte in one of the two files is enough to fail the whole section.
    EXPECT_EQ(m_integrity(7, 0, "PD_mbpdimp"), 0);

    // The server's copy differs from the pin: nothing is written.
    Serve("tampered.so", "evil code");
    // The pin is the digest of a different text than the one served, so the fetch itself can
    // succeed and only the comparison can refuse the file.
    Pin("PD_tampered", "tampered.so", GpcTestSha256("the real code"));
    OdeWait refused;
    EXPECT_NE(Download("PD_tampered", &refused), 0);
    EXPECT_FALSE(std::filesystem::exists(m_root + "/modules/tampered.so"));
    // The partial file must not stay behind either.
    EXPECT_FALSE(std::filesystem::exists(m_root + "/modules/tampered.so.part"));
    EXPECT_EQ(m_integrity(7, 0, "PD_tampered"), 0);
}

TEST_F(Container, SectionsWithoutPinsOrWithUnsafeNamesAreRefused) {
    // No server is started in this test; each section has to be refused before a download begins,
    // which Download reports as 99. That also lets one OdeWait serve all the calls.
    SetString(kGpcSettingsKey, "OdeSource", "http://127.0.0.1:1");
    OdeWait wait;
    EXPECT_EQ(Download("PD_unknown", &wait), 99);
    EXPECT_EQ(m_integrity(7, 0, "PD_unknown"), 0);
    EXPECT_EQ(m_integrity(7, 0, nullptr), 0);
    // The digest has a valid length and valid hex digits, leaving the path in the file name as the
    // reason to refuse.
    Pin("PD_escape", "../outside.so", std::string(64, 'a'));
    EXPECT_EQ(Download("PD_escape", &wait), 99);
    // The reverse case: a plain file name with a malformed digest.
    Pin("PD_badpin", "file.so", "not a digest");
    EXPECT_EQ(Download("PD_badpin", &wait), 99);
    // Here the section name itself tries to step out of the Sections key.
    EXPECT_EQ(Download("..\\Sections", &wait), 99);
}

struct StreamLog {
    std::mutex mutex;
    std::condition_variable done;
    std::string body;
    // Stays at -1 until the end record arrives; the test waits for a value of 0 or more.
    int endStatus = -1;
};

void CALLBACK StreamTestNotify(GpcNotifyRecord* record) {
    auto* log = static_cast<StreamLog*>(record->owner);
    std::lock_guard<std::mutex> lock(log->mutex);
    if (record->kind == kGpcNotifyData) {
        // The body may come in several records, so each piece is appended in order of arrival.
        log->body.append(reinterpret_cast<const char*>(record->data), record->length);
        // Reports the whole piece as taken.
        record->consumed = record->length;
    } else if (record->kind == kGpcNotifyEnd) {
        log->endStatus = record->status;
        log->done.notify_all();
    }
}

TEST_F(Container, StreamsDeliverTheBodyThenTheEnd) {
    const std::string body(40000, 's');
    Serve("list.ini", body);
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    auto get = reinterpret_cast<GpcGetGpcInterfaceFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(m_module, "GpcGetGpcInterface")));
    ASSERT_NE(get, nullptr);
    const GpcStreamInterface* streams = get();
    // The second path is not in the www folder, so the server answers it with an error and the end
    // status must not be 0.
    for (const char* path : {"/list.ini", "/missing.ini"}) {
        StreamLog log;
        void* stream = nullptr;
        ASSERT_EQ(streams->openStream(&StreamTestNotify, &log, 7, &stream), 0);
        void* request = nullptr;
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + path;
        ASSERT_EQ(streams->requestUrl(stream, url.c_str(), 0, &request), 0);
        {
            std::unique_lock<std::mutex> lock(log.mutex);
            // The lock is held only inside this block, so closing below cannot block a callback
            // that needs the same mutex.
            log.done.wait_for(lock, std::chrono::seconds(20), [&] { return log.endStatus >= 0; });
        }
        // The request is closed before its stream, and both before log goes out of scope, because
        // the callback writes to log.
        streams->closeRequest(stream, request);
        streams->closeStream(stream);
        if (std::string(path) == "/list.ini") {
            EXPECT_EQ(log.endStatus, 0);
            EXPECT_TRUE(log.body == body);
        } else {
            EXPECT_NE(log.endStatus, 0);
        }
    }
    void* stream = nullptr;
    // The owner is null and StreamTestNotify dereferences it, so the refusals below must come from
    // the return value, without a callback.
    ASSERT_EQ(streams->openStream(&StreamTestNotify, nullptr, 7, &stream), 0);
    void* request = nullptr;
    EXPECT_NE(streams->requestUrl(stream, "ftp://x/y", 0, &request), 0);
    // A port has 16 bits, so 70000 is above the highest possible value, 65535.
    EXPECT_NE(streams->requestUrl(stream, "http://h:70000/", 0, &request), 0);
    streams->closeStream(stream);
}

}  // namespace
