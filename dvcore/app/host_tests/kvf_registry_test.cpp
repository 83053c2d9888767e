// Installing a registered component: what each location and mode leaves in the component
// folder and the registry, with the real plug-in container and a loopback web server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <win32/registry.h>

#include "../../../platform/wininet/tests/external_server.h"
#include "test_sha256.h"
#include "kvf_registry.h"
#include "kvf_site.h"
#include "npmbgpc.h"

namespace {

constexpr char kKvfRegTestType[] = "OrvaneVdo";

std::string KvfRegTestRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void KvfRegTestSetText(const std::string& key, const char* name, const std::string& value) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

class KvfRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each case its own registry and site: a process keeps what it has read of a hive, and
        // the installation mutexes are shared with every other process.
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_root = (std::filesystem::path(::testing::TempDir()) / ("kvf_registry_" + std::to_string(getpid()) + name))
                     .string();
        m_site = "PDRegistryTest" + std::to_string(getpid()) + name;
        std::filesystem::remove_all(m_root);
        m_viewer = m_root + "/viewer";
        m_folder = m_viewer + "/" + kKvfRegTestType;
        std::filesystem::create_directories(m_viewer);
        std::filesystem::create_directories(m_root + "/www");
        setenv("PD_REGISTRY_DIR", (m_root + "/registry").c_str(), 1);
        KVFSetSiteName(m_site.c_str());
        // The module the container's video section carries, in the viewer's folder.
        m_module = "component module bytes " + std::to_string(getpid());
        std::ofstream(m_viewer + "/mbsyncvd.so", std::ios::binary) << m_module;
    }
    void TearDown() override {
        if (m_container) {
            FreeLibrary(m_container);
        }
        KVFSetSiteName(nullptr);
        unsetenv("PD_REGISTRY_DIR");
        std::filesystem::remove_all(m_root);
    }

    std::string TypeKey() const {
        return "SOFTWARE\\Orvane\\KVF\\Components\\" + m_site + "\\" + kKvfRegTestType;
    }
    void SetLocation(const std::string& location) { KvfRegTestSetText(TypeKey(), "Location", location); }
    std::string InstallDir() const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (TypeKey() + "\\Install").c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return {};
        }
        char text[512] = {};
        DWORD size = sizeof text - 1;
        DWORD type = 0;
        RegQueryValueExA(key, "InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
        RegCloseKey(key);
        // Stored as the viewer writes paths; the file calls take either separator.
        std::string folder = text;
        std::replace(folder.begin(), folder.end(), '\\', '/');
        return folder;
    }
    bool Updated() const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, TypeKey().c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        const bool read = RegQueryValueExA(key, "CompUpdated", nullptr, &type, reinterpret_cast<BYTE*>(&value),
                                           &size) == ERROR_SUCCESS;
        RegCloseKey(key);
        return read && type == REG_DWORD && value == 1;
    }
    // The container with the video section pinned to the module; present when the section's
    // folder is the viewer's, missing (to be fetched from the source) otherwise.
    void UseContainer(const std::string& sectionFolder, const std::string& source) {
        const char* bin = std::getenv("PD_TEST_BIN");
        m_container = LoadLibraryA((std::string(bin ? bin : ".") + "/npmbgpc.dll").c_str());
        ASSERT_NE(m_container, nullptr);
        KvfRegTestSetText(kGpcSettingsKey, "OdeFolder", sectionFolder);
        KvfRegTestSetText(kGpcSettingsKey, "OdeSource", source);
        KvfRegTestSetText(std::string(kGpcSettingsKey) + "\\Sections\\KVF_Video", "mbsyncvd.so",
                          TestSha256Hex(m_module));
    }
    bool Register(bool forced, bool downloads, bool onlyOnSuccess) {
        return KVFRegisterComponentLocked(kKvfRegTestType, m_viewer.c_str(), m_container, 3, forced, downloads,
                                          onlyOnSuccess);
    }
    bool Exists(const char* name) const { return std::filesystem::exists(m_folder + "/" + name); }

    std::string m_root, m_site, m_viewer, m_folder, m_module;
    HMODULE m_container = nullptr;
};

TEST_F(KvfRegistryTest, LocalOrUpdatedComponentsAreLeftAloneAndUnknownOnesFail) {
    EXPECT_FALSE(Register(false, true, false));
    EXPECT_FALSE(std::filesystem::exists(m_folder));

    SetLocation("local");
    EXPECT_TRUE(Register(false, true, true));
    EXPECT_TRUE(Register(true, true, true));
    EXPECT_FALSE(std::filesystem::exists(m_folder));
    EXPECT_EQ(InstallDir(), "");

    SetLocation("inhouse");
    const DWORD one = 1;
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, TypeKey().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "CompUpdated", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
    EXPECT_TRUE(Register(false, true, true));
    EXPECT_FALSE(std::filesystem::exists(m_folder));
}

// Without downloads an in-house component counts as installed only by its mark; the folder is
// recorded when asked to be whatever the outcome.
TEST_F(KvfRegistryTest, WithoutDownloadsTheMarkDecidesAndTheFolderIsRecordedAsAsked) {
    SetLocation("inhouse");
    UseContainer(m_viewer, "");
    EXPECT_FALSE(Register(false, false, true));
    EXPECT_TRUE(std::filesystem::is_directory(m_folder));
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    EXPECT_EQ(InstallDir(), "");
    EXPECT_FALSE(Updated());

    EXPECT_TRUE(Register(false, false, false));
    EXPECT_EQ(InstallDir(), m_folder);
    EXPECT_TRUE(Updated());
}

TEST_F(KvfRegistryTest, PresentSectionIsInstalledByCopyingItsModule) {
    SetLocation("inhouse");
    UseContainer(m_viewer, "");
    ASSERT_TRUE(Register(false, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/mbsyncvd.so"), m_module);
    EXPECT_EQ(KvfRegTestRead(m_folder + "/_success"), std::string("\1\0\0\0", 4));
    EXPECT_EQ(InstallDir(), m_folder);
    EXPECT_TRUE(Updated());
    // Marked now: later starts without downloads find it installed.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, TypeKey().c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueA(key, "CompUpdated");
    RegCloseKey(key);
    EXPECT_TRUE(Register(false, false, true));
}

TEST_F(KvfRegistryTest, MissingSectionIsFetchedWhileMessagesFlow) {
    SetLocation("inhouse");
    std::filesystem::create_directories(m_root + "/sections");
    std::ofstream(m_root + "/www/mbsyncvd.so", std::ios::binary) << m_module;
    ExternalServer server({"python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    UseContainer(m_root + "/sections", "http://127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_TRUE(Register(false, true, true));
    EXPECT_EQ(KvfRegTestRead(m_root + "/sections/mbsyncvd.so"), m_module);
    EXPECT_EQ(KvfRegTestRead(m_folder + "/mbsyncvd.so"), m_module);
    EXPECT_TRUE(Exists("_success"));
    EXPECT_TRUE(Updated());
}

TEST_F(KvfRegistryTest, FailedInstallKeepsAnEarlierMarkAndWithoutOneRecordsNothing) {
    SetLocation("inhouse");
    // A container without the section's pin neither has nor can fetch it.
    const char* bin = std::getenv("PD_TEST_BIN");
    m_container = LoadLibraryA((std::string(bin ? bin : ".") + "/npmbgpc.dll").c_str());
    ASSERT_NE(m_container, nullptr);
    EXPECT_FALSE(Register(false, true, true));
    EXPECT_EQ(InstallDir(), "");
    std::ofstream(m_folder + "/_success", std::ios::binary) << std::string("\1\0\0\0", 4);
    EXPECT_TRUE(Register(false, true, true));
    EXPECT_TRUE(Updated());
}

// A section download that replaced some files and then failed leaves no mark behind, so the
// half-replaced component is not taken as installed at the next start.
TEST_F(KvfRegistryTest, HalfReplacedComponentLosesItsMark) {
    SetLocation("inhouse");
    std::filesystem::create_directories(m_root + "/sections");
    std::ofstream(m_root + "/www/mbsyncvd.so", std::ios::binary) << m_module;
    std::ofstream(m_root + "/www/zzextra.so", std::ios::binary) << "not what was pinned";
    ExternalServer server({"python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    UseContainer(m_root + "/sections", "http://127.0.0.1:" + std::to_string(server.Port()));
    KvfRegTestSetText(std::string(kGpcSettingsKey) + "\\Sections\\KVF_Video", "zzextra.so",
                      TestSha256Hex("the pinned bytes"));
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder + "/_success", std::ios::binary) << std::string("\1\0\0\0", 4);
    EXPECT_FALSE(Register(false, true, true));
    EXPECT_TRUE(std::filesystem::exists(m_root + "/sections/mbsyncvd.so"));
    EXPECT_FALSE(Exists("_success"));
    EXPECT_EQ(InstallDir(), "");
    EXPECT_FALSE(Updated());
}

// A download location fetches the component list first; a failed fetch restores the earlier
// list. A forced update needs the download tool, which is not run here, and keeps the list.
TEST_F(KvfRegistryTest, DownloadLocationRefreshesTheListAndRestoresItOnFailure) {
    const std::string list = "[Components]\nVideo=1\n";
    std::filesystem::create_directories(m_root + "/www/comp");
    std::ofstream(m_root + "/www/comp/kvfcomp.ini", std::ios::binary) << list;
    ExternalServer server({"python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder + "/kvfcomp.ini", std::ios::binary) << "earlier";
    UseContainer(m_viewer, "");

    SetLocation(base + "/comp");
    ASSERT_TRUE(Register(false, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), list);
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.bak"), "earlier");
    EXPECT_EQ(KvfRegTestRead(m_folder + "/mbsyncvd.so"), m_module);

    SetLocation(base + "/gone");
    std::filesystem::remove(m_folder + "/_success");
    EXPECT_FALSE(Register(true, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), list);

    SetLocation(base + "/comp");
    std::ofstream(m_folder + "/kvfcomp.ini", std::ios::binary) << "kept";
    EXPECT_FALSE(Register(true, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), "kept");
}

// One process at a time installs a component: the mutex is named by the site and the type.
TEST_F(KvfRegistryTest, InstallationWaitsForTheComponentsMutex) {
    SetLocation("local");
    const std::string name = m_site + kKvfRegTestType;
    HANDLE held = CreateMutexA(nullptr, TRUE, name.c_str());
    ASSERT_NE(held, nullptr);
    std::atomic<bool> done{false};
    std::thread installer([&] {
        EXPECT_TRUE(Register(false, true, true));
        done = true;
    });
    Sleep(200);
    EXPECT_FALSE(done.load());
    ReleaseMutex(held);
    installer.join();
    EXPECT_TRUE(done.load());
    CloseHandle(held);
}

}  // namespace

namespace {

// The folder an installation records is where the site loads the component from.
TEST_F(KvfRegistryTest, InstalledComponentIsWhatTheSiteLoads) {
    const char* bin = std::getenv("PD_TEST_BIN");
    m_module = KvfRegTestRead(std::string(bin ? bin : ".") + "/kvftestcomp.so");
    ASSERT_FALSE(m_module.empty());
    std::ofstream(m_viewer + "/mbsyncvd.so", std::ios::binary) << m_module;
    SetLocation("inhouse");
    KvfRegTestSetText(TypeKey() + "\\Install", "MainModule", "mbsyncvd.dll");
    UseContainer(m_viewer, "");

    CPDKVFSite site;
    ASSERT_TRUE(site.SetSource(kKvfRegTestType, "clip-data", nullptr, 7));
    ASSERT_TRUE(site.SetFileName("/tmp/Clip.avi"));
    site.SetRect(RECT{0, 0, 320, 240});
    EXPECT_EQ(site.Activate(), kKVFActivateFailed);

    ASSERT_TRUE(Register(false, true, true));
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_TRUE(site.IsModuleLoaded());
    site.Unload();
    if (site.GetComponent()) {
        site.GetComponent()->Release();
    }
}

}  // namespace
