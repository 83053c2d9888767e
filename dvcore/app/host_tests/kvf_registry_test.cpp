// Installing a registered component: what each location and mode leaves in the component
// folder and the registry, with the real plug-in container and a loopback web server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <win32/registry.h>

#include "../../../platform/kvfdownd/tests/list_signer.h"
#include "../../../platform/win32/kernel/tests/second_process.h"
#include "../../../platform/wininet/tests/external_server.h"
#include "test_sha256.h"
#include "kvf_registry.h"
#include "kvf_site.h"
#include "npmbgpc.h"
#include "viewer_host_fixture.h"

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
        // the installation mutexes are shared with the program's other processes.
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
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    UseContainer(m_root + "/sections", "http://127.0.0.1:" + std::to_string(server.Port()));
    ASSERT_TRUE(Register(false, true, true));
    EXPECT_EQ(KvfRegTestRead(m_root + "/sections/mbsyncvd.so"), m_module);
    EXPECT_EQ(KvfRegTestRead(m_folder + "/mbsyncvd.so"), m_module);
    EXPECT_TRUE(Exists("_success"));
    EXPECT_TRUE(Updated());
}

// A quit posted while the registration waits for the container to fetch the section fails
// the installation and stays queued for the host's own loop; the download, still running,
// ends later without the wait.
TEST_F(KvfRegistryTest, AQuitWhileTheSectionIsFetchedFailsTheInstallAndStaysQueued) {
    SetLocation("inhouse");
    std::filesystem::create_directories(m_root + "/sections");
    // The source takes the connection and never answers.
    std::string silent;
    const int listener = HostSilentSource(&silent);
    ASSERT_GE(listener, 0);
    UseContainer(m_root + "/sections", silent);

    PostQuitMessage(5);
    EXPECT_FALSE(Register(false, true, true));
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    WPARAM quitCode = 0;
    EXPECT_TRUE(HostTakesQuit(&quitCode));
    EXPECT_EQ(quitCode, 5u);
    close(listener);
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
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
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
// list. A forced update without the download tool beside the viewer fails and keeps the list.
TEST_F(KvfRegistryTest, DownloadLocationRefreshesTheListAndRestoresItOnFailure) {
    ListSigner signer(m_root);
    ASSERT_TRUE(signer.Ready());
    std::ofstream(m_viewer + "/kvfcomp.pub", std::ios::binary) << signer.PublicKey();
    const std::string list =
        signer.Sign("kvfcomp=1\ntype=OrvaneVdo\nfile=mbsyncvd.so,4," + signer.Sha256Hex("abcd") + "\n");
    ASSERT_FALSE(list.empty());
    std::filesystem::create_directories(m_root + "/www/comp");
    std::ofstream(m_root + "/www/comp/kvfcomp.ini", std::ios::binary) << list;
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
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
    // The site installs beside the viewer's module: a module in the test's folder stands for
    // it, so that the site's attempt makes its folder there, not beside the test program.
    const std::string viewerModule = m_viewer + "/viewer.so";
    std::ofstream(viewerModule, std::ios::binary) << m_module;
    HMODULE viewer = LoadLibraryA(viewerModule.c_str());
    ASSERT_NE(viewer, nullptr);
    struct ViewerModule {
        explicit ViewerModule(HMODULE module) : previous(PDGetModuleInstance()), module(module) {
            PDSetModuleInstance(module);
        }
        ~ViewerModule() {
            PDSetModuleInstance(previous);
            FreeLibrary(module);
        }
        HINSTANCE previous;
        HMODULE module;
    } scope{viewer};
    ASSERT_EQ(CDvApp::GetModuleFolder(), m_viewer + "/");

    CPDKVFSite site;
    ASSERT_TRUE(site.SetSource(kKvfRegTestType, "clip-data", nullptr, 7));
    ASSERT_TRUE(site.SetFileName("/tmp/Clip.avi"));
    site.SetRect(RECT{0, 0, 320, 240});
    // Without a container of its own the site's installation fails: nothing to load.
    EXPECT_EQ(site.Activate(), kKVFActivateFailed);
    EXPECT_TRUE(std::filesystem::is_directory(m_folder));
    EXPECT_EQ(InstallDir(), "");

    ASSERT_TRUE(Register(false, true, true));
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_TRUE(site.IsModuleLoaded());
    site.Unload();
    if (site.GetComponent()) {
        site.GetComponent()->Release();
    }
}

}  // namespace

namespace {

std::string KvfRegTestText(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return "<no key>";
    }
    char text[512] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(handle);
    return result != ERROR_SUCCESS ? "<none>" : type == REG_SZ ? std::string(text) : "<not text>";
}

DWORD KvfRegTestDword(const std::string& key, const char* name) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return 0xFFFFFFFF;
    }
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    const LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(handle);
    return result == ERROR_SUCCESS && type == REG_DWORD ? value : 0xFFFFFFFE;
}

constexpr char kKvfRegTestComponents[] = "SOFTWARE\\Orvane\\KVF\\Components\\";

// Whether the site is in the list of sites shared between processes (read as another
// process of the user sees it).
bool KvfRegTestSiteListed(const std::string& site) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, "KvfRegSiteList");
    if (!mapping) {
        return false;
    }
    const char* area = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 96));
    bool listed = false;
    for (size_t at = 0; area && at < 96 && area[at];) {
        const std::string name(area + at, strnlen(area + at, 96 - at));
        listed = listed || name == site;
        at += name.size() + 1;
    }
    if (area) {
        UnmapViewOfFile(area);
    }
    CloseHandle(mapping);
    return listed;
}

// The second process of the site test: registers the same folder and reports whether the
// tree it found was kept (0) or written again (2).
int KvfRegTestSecondSite(const char* folder) {
    if (!KVFSetRegistrationSite(folder, false)) {
        return 1;
    }
    const std::string web = std::string(kKvfRegTestComponents) + KVFGetSiteName() + "\\OrvaneWeb";
    const std::string name = KvfRegTestText(web, "DisplayName");
    return name == "Kept" ? 0 : name == "Web Pages" ? 2 : 3;
}

// A process of the reclaim test: registers the folder's site and reports whether it found
// room in the list (0), or not (2), and whether it wrote the site's defaults (0) or kept them (4).
int KvfRegTestEndedSite(const char* folder) {
    if (!KVFSetRegistrationSite(folder, false)) {
        return 1;
    }
    const std::string web = std::string(kKvfRegTestComponents) + KVFGetSiteName() + "\\OrvaneWeb";
    return (KvfRegTestSiteListed(KVFGetSiteName()) ? 0 : 2) | (KvfRegTestText(web, "DisplayName") == "Kept" ? 4 : 0);
}

const second_process::Role kKvfRegTestRoles[] = {{"kvf-site", &KvfRegTestSecondSite},
                                                 {"kvf-ended-site", &KvfRegTestEndedSite}};
const bool kKvfRegTestInSecondProcess = second_process::RunIfAsked(kKvfRegTestRoles);

// The site is the last part of the viewer's folder; its default tree, the keys and mutexes
// named by it.
TEST_F(KvfRegistryTest, SiteIsTheViewerFoldersNameAndGetsTheDefaultTree) {
    ASSERT_TRUE(KVFSetRegistrationSite("C:\\Meetings\\Client", false));
    EXPECT_STREQ(KVFGetSiteName(), "Client");
    const std::string site = std::string(kKvfRegTestComponents) + "Client";
    EXPECT_EQ(KvfRegTestText(site + "\\OrvaneWeb", "DisplayName"), "Web Pages");
    EXPECT_EQ(KvfRegTestText(site + "\\OrvaneWeb", "Location"), "inhouse");
    EXPECT_EQ(KvfRegTestDword(site + "\\OrvaneWeb", "CompIndex"), 4u);
    EXPECT_EQ(KvfRegTestText(site + "\\OrvaneWeb\\Install", "MainModule"), "pagehost.dll");
    EXPECT_EQ(KvfRegTestText(site + "\\OrvaneWeb\\Install", "IconImage"), "mbwebmg.bmp");
    EXPECT_EQ(KvfRegTestText(site + "\\OrvaneWeb\\Filetypes\\Web", "Ext1"), "<no key>");

    struct Group {
        const char* key;
        DWORD count;
        DWORD ratio;
        const char* first;
        const char* last;
    };
    const Group groups[] = {
        {"OrvaneRcd\\Filetypes\\Recorder", 1, 0, "orx", "orx"},
        {"OrvaneFlh\\Filetypes\\Player", 1, 100, "swf", "swf"},
        {"OrvaneAud\\Filetypes\\Audio", 16, 100, "asf", "mpa"},
        {"OrvaneVdo\\Filetypes\\Video", 14, 100, "asf", "ram"},
    };
    for (const Group& group : groups) {
        const std::string key = site + "\\" + group.key;
        EXPECT_EQ(KvfRegTestDword(key, "ExtCount"), group.count) << group.key;
        EXPECT_EQ(KvfRegTestDword(key, "FileRatio"), group.ratio) << group.key;
        EXPECT_EQ(KvfRegTestText(key, "Ext1"), group.first) << group.key;
        EXPECT_EQ(KvfRegTestText(key, ("Ext" + std::to_string(group.count)).c_str()), group.last) << group.key;
        EXPECT_EQ(KvfRegTestText(key, ("Ext" + std::to_string(group.count + 1)).c_str()), "<none>") << group.key;
    }
    EXPECT_EQ(KvfRegTestDword(site + "\\OrvaneRcd", "Supported"), 1u);
    EXPECT_EQ(KvfRegTestText(site + "\\OrvaneRcd", "DisplayName"), "Orvane Recording");

    // A folder handed with its separator names the same site.
    ASSERT_TRUE(KVFSetRegistrationSite("/meetings/Client/", false));
    EXPECT_STREQ(KVFGetSiteName(), "Client");

    // Installing the web component waits for the mutex named by site and type.
    KvfRegTestSetText(site + "\\OrvaneWeb", "Location", "local");
    HANDLE held = CreateMutexA(nullptr, TRUE, "ClientOrvaneWeb");
    ASSERT_NE(held, nullptr);
    std::atomic<bool> done{false};
    std::thread installer([&] {
        EXPECT_TRUE(KVFRegisterComponentLocked("OrvaneWeb", m_viewer.c_str(), nullptr, 0, false, true, true));
        done = true;
    });
    Sleep(200);
    EXPECT_FALSE(done.load());
    ReleaseMutex(held);
    installer.join();
    CloseHandle(held);
}

TEST_F(KvfRegistryTest, ComponentIsFoundByExtension) {
    // Short: the list of sites shared between processes holds 96 bytes.
    ASSERT_TRUE(KVFSetRegistrationSite((m_root + "/F" + std::to_string(getpid() % 100000)).c_str(), false));
    HKEY site = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (kKvfRegTestComponents + std::string(KVFGetSiteName())).c_str(), 0,
                            KEY_ALL_ACCESS, &site),
              ERROR_SUCCESS);
    // Extensions of up to 15 characters; longer ones never match, even when stored.
    ASSERT_TRUE(KVFWriteComponent(site, "LongExt", "Long(abcdefghijklmno,abcdefghijklmnop)|Short(zz)[250%]",
                                  "Long", 9, "long.dll", "long.bmp", 0));
    RegCloseKey(site);
    struct Case {
        const char* extension;
        const char* type;
        int supported;
        int ratio;
    };
    const Case cases[] = {
        {".WAV", "OrvaneAud", 1, 100},   {"wav", "OrvaneAud", 1, 100},  {".orx", "OrvaneRcd", 1, 0},
        {".Swf", "OrvaneFlh", 1, 100},   {".qtif", "OrvaneVdo", 1, 100}, {".abcdefghijklmno", "LongExt", 0, 100},
        {".zz", "LongExt", 0, 250},      {".abcdefghijklmnop", nullptr, 0, 0},
        {".xyz", nullptr, 0, 0},         {"..wav", nullptr, 0, 0},       {"", nullptr, 0, 0},
        {".", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        char type[256] = "unchanged";
        int supported = -1;
        int ratio = -1;
        const bool found = KVFFindComponentByExtension(c.extension, type, &supported, &ratio);
        EXPECT_EQ(found, c.type != nullptr) << c.extension;
        if (found && c.type) {
            EXPECT_STREQ(type, c.type) << c.extension;
            EXPECT_EQ(supported, c.supported) << c.extension;
            EXPECT_EQ(ratio, c.ratio) << c.extension;
        }
    }
    char type[256] = {};
    EXPECT_TRUE(KVFFindComponentByExtension(".mp3", type, nullptr, nullptr));
    EXPECT_STREQ(type, "OrvaneAud");
}

// Type names become key, mutex and folder names: one that could leave its place is refused
// before any of them is touched.
TEST_F(KvfRegistryTest, UnusableTypeNamesAreRefusedBeforeKeyMutexOrFolder) {
    const std::string tooLong(256, 't');
    const std::string longest(255, 't');
    EXPECT_TRUE(KVFIsTypeNameUsable(longest.c_str()));
    for (const std::string& type : {std::string("a\\b"), std::string("a/b"), std::string(".."), std::string("x..y"),
                                    std::string(""), tooLong}) {
        EXPECT_FALSE(KVFIsTypeNameUsable(type.c_str())) << type;
        // A present key saying "local" would make the installation succeed (where the store
        // takes such a key name at all).
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKvfRegTestComponents) + m_site + "\\" + type).c_str(), 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>("local"), 6);
            RegCloseKey(key);
        }
        HANDLE held = CreateMutexA(nullptr, TRUE, (m_site + type).c_str());
        auto installed = std::async(std::launch::async, [&] {
            return KVFRegisterComponentLocked(type.c_str(), m_viewer.c_str(), nullptr, 0, false, true, false);
        });
        // The mutex is held throughout and its waits have no end: an installation that waited
        // for it would not be back however long this waits (a loaded machine is slow to run it).
        const bool quick = installed.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (held) {
            ReleaseMutex(held);
            CloseHandle(held);
        }
        EXPECT_TRUE(quick) << type;
        EXPECT_FALSE(installed.get()) << type;
    }
    // Reading names no key outside the site's components either.
    const std::string inner = std::string(kKvfRegTestComponents) + m_site + "\\Sub\\Inner";
    KvfRegTestSetText(inner, "DisplayName", "Inner");
    KvfRegTestSetText(inner + "\\Install", "MainModule", "inner.dll");
    HKEY innerKey = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, inner.c_str(), 0, KEY_ALL_ACCESS, &innerKey), ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExA(innerKey, "Supported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(innerKey);
    char text[256] = {};
    EXPECT_FALSE(KVFGetDisplayName("Sub\\Inner", text));
    EXPECT_FALSE(KVFReadAuthoringValue("Sub\\Inner"));
    EXPECT_FALSE(KVFGetComponentInstall("Sub\\Inner", nullptr, 0, text, sizeof text));

    // The longest name is still a type.
    KvfRegTestSetText(std::string(kKvfRegTestComponents) + m_site + "\\" + longest, "Location", "local");
    EXPECT_TRUE(KVFRegisterComponentLocked(longest.c_str(), m_viewer.c_str(), nullptr, 0, false, true, false));
}

// The site list is shared between processes: a second process of the same viewer folder
// keeps the tree the first one wrote and changed.
TEST_F(KvfRegistryTest, SecondProcessKeepsTheSitesTree) {
    // Short, as the shared list holds 96 bytes for every site of every process.
    const std::string folder = m_root + "/S" + std::to_string(getpid() % 100000);
    ASSERT_TRUE(KVFSetRegistrationSite(folder.c_str(), false));
    // The list is shared by this program's processes only (their own object names), and
    // the sites of processes that ended leave it: there is room.
    ASSERT_TRUE(KvfRegTestSiteListed(KVFGetSiteName()));
    const std::string web = std::string(kKvfRegTestComponents) + KVFGetSiteName() + "\\OrvaneWeb";
    KvfRegTestSetText(web, "DisplayName", "Kept");
    EXPECT_EQ(second_process::Run("kvf-site", folder), 0);
    EXPECT_EQ(KvfRegTestText(web, "DisplayName"), "Kept");

    // A site no process listed gets its defaults again.
    const std::string other = m_root + "/T" + std::to_string(getpid() % 100000);
    ASSERT_TRUE(KVFSetRegistrationSite(other.c_str(), false));
    const std::string otherWeb = std::string(kKvfRegTestComponents) + KVFGetSiteName() + "\\OrvaneWeb";
    KvfRegTestSetText(otherWeb, "DisplayName", "Kept");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\KVF\\UserComps\\Extra", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    KvfRegTestSetText("SOFTWARE\\Orvane\\KVF\\UserComps\\Extra\\Filetypes\\Text", "Ext1", "txt");
    KvfRegTestSetText("SOFTWARE\\Orvane\\KVF\\UserComps\\Extra", "Location", "local");
    KvfRegTestSetText("SOFTWARE\\Orvane\\KVF\\UserComps", "Ignored", "top");
    ASSERT_TRUE(KVFWriteDefaultRegistry());
    EXPECT_EQ(KvfRegTestText(otherWeb, "DisplayName"), "Web Pages");
    const std::string extra = std::string(kKvfRegTestComponents) + KVFGetSiteName() + "\\Extra";
    EXPECT_EQ(KvfRegTestText(extra, "Location"), "local");
    EXPECT_EQ(KvfRegTestText(extra + "\\Filetypes\\Text", "Ext1"), "txt");
    EXPECT_EQ(KvfRegTestText(std::string(kKvfRegTestComponents) + KVFGetSiteName(), "Ignored"), "<none>");
}

// The list entry of a site whose processes have all ended is taken back: processes one after
// another, each with a site of its own, find room however many came before, and a site
// whose processes ended gets its defaults again, as at a fresh start.
TEST_F(KvfRegistryTest, SitesOfProcessesThatEndedLeaveTheSharedList) {
    // This process keeps the list for its life, and its own site in it.
    const std::string own = m_root + "/P" + std::to_string(getpid() % 100000);
    ASSERT_TRUE(KVFSetRegistrationSite(own.c_str(), false));
    const std::string ownSite = KVFGetSiteName();
    ASSERT_TRUE(KvfRegTestSiteListed(ownSite));
    // Names of 20 characters: the 96 bytes hold four at most.
    char name[32] = {};
    std::vector<std::string> sites;
    for (int i = 0; i < 8; ++i) {
        std::snprintf(name, sizeof name, "EndedSite%02d-%08d", i, static_cast<int>(getpid() % 100000000));
        sites.push_back(name);
        EXPECT_EQ(second_process::Run("kvf-ended-site", m_root + "/" + name), 0) << name;
    }
    // Registering again, this process takes back what the ended ones left.
    ASSERT_TRUE(KVFSetRegistrationSite(own.c_str(), false));
    EXPECT_TRUE(KvfRegTestSiteListed(ownSite));
    for (const std::string& site : sites) {
        EXPECT_FALSE(KvfRegTestSiteListed(site)) << site;
    }
    // A site whose process ended is written again by the next process of that site.
    const std::string web = std::string(kKvfRegTestComponents) + sites.front() + "\\OrvaneWeb";
    KvfRegTestSetText(web, "DisplayName", "Kept");
    EXPECT_EQ(second_process::Run("kvf-ended-site", m_root + "/" + sites.front()), 0);
    EXPECT_EQ(KvfRegTestText(web, "DisplayName"), "Web Pages");
}

TEST_F(KvfRegistryTest, RegistrationsAreRemovedKeepingAuthoringUnlessAll) {
    KVFSetSiteName(nullptr);
    ASSERT_TRUE(KVFSetRegistrationSite(nullptr, true));
    ASSERT_TRUE(KVFSetRegistrationSite("/x/Other", false));
    ASSERT_TRUE(KVFSetPDRead(7));
    EXPECT_EQ(KvfRegTestDword("SOFTWARE\\Orvane\\KVF\\Components", "PDRead"), 7u);
    EXPECT_EQ(CPDApp::RemoveKVFRegister(0), 1);
    EXPECT_EQ(KvfRegTestText(std::string(kKvfRegTestComponents) + "Authoring\\OrvaneAud", "Location"), "inhouse");
    EXPECT_EQ(KvfRegTestText(std::string(kKvfRegTestComponents) + "Other\\OrvaneAud", "Location"), "<no key>");
    EXPECT_EQ(CPDApp::RemoveKVFRegister(1), 1);
    EXPECT_EQ(KvfRegTestDword("SOFTWARE\\Orvane\\KVF\\Components", "PDRead"), 0xFFFFFFFFu);
    EXPECT_EQ(CPDApp::RemoveKVFRegister(1), 0);
}

// The download tool: a list changed by one byte, or a file that is not what the list says,
// installs nothing and keeps the earlier list and mark.
TEST_F(KvfRegistryTest, ForcedUpdateRunsTheToolOnlyOnASignedListAndMatchingFiles) {
    ListSigner signer(m_root);
    ASSERT_TRUE(signer.Ready());
    std::ofstream(m_viewer + "/kvfcomp.pub", std::ios::binary) << signer.PublicKey();
    const char* bin = std::getenv("PD_TEST_BIN");
    std::filesystem::copy_file(std::string(bin ? bin : ".") + "/KVFdownd", m_viewer + "/KVFdownd");
    const std::string fresh = "the component's new module " + std::to_string(getpid());
    std::filesystem::create_directories(m_root + "/www/comp");
    std::ofstream(m_root + "/www/comp/mbsyncvd.so", std::ios::binary) << fresh;
    const std::string body = "kvfcomp=1\ntype=OrvaneVdo\nfile=mbsyncvd.so," + std::to_string(fresh.size()) + "," +
                             signer.Sha256Hex(fresh) + "\n";
    const std::string good = signer.Sign(body);
    ASSERT_FALSE(good.empty());
    ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, m_root + "/www");
    ASSERT_TRUE(server.Ready());
    SetLocation("http://127.0.0.1:" + std::to_string(server.Port()) + "/comp");
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder + "/kvfcomp.ini", std::ios::binary) << "earlier";

    // One byte changed anywhere in the signed part: the list is a failed download, whether
    // the container or the tool would install.
    std::string changed = good;
    changed[body.size() - 3] = changed[body.size() - 3] == '0' ? '1' : '0';
    std::ofstream(m_root + "/www/comp/kvfcomp.ini", std::ios::binary) << changed;
    UseContainer(m_viewer, "");
    EXPECT_FALSE(Register(false, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), "earlier");
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    EXPECT_FALSE(Register(true, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), "earlier");
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    EXPECT_FALSE(Exists("_success"));

    // Signed, but the file is not the one listed.
    const std::string wrong = signer.Sign("kvfcomp=1\ntype=OrvaneVdo\nfile=mbsyncvd.so," +
                                          std::to_string(fresh.size()) + "," + signer.Sha256Hex(fresh + "x") + "\n");
    std::ofstream(m_root + "/www/comp/kvfcomp.ini", std::ios::binary) << wrong;
    EXPECT_FALSE(Register(true, true, true));
    EXPECT_FALSE(Exists("mbsyncvd.so"));
    EXPECT_FALSE(Exists("mbsyncvd.so.part"));
    EXPECT_FALSE(Exists("_success"));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), "earlier");
    EXPECT_EQ(InstallDir(), "");

    std::ofstream(m_root + "/www/comp/kvfcomp.ini", std::ios::binary) << good;
    ASSERT_TRUE(Register(true, true, true));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/mbsyncvd.so"), fresh);
    EXPECT_EQ(KvfRegTestRead(m_folder + "/_success"), std::string("\1\0\0\0", 4));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), good);
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.bak"), "earlier");
    EXPECT_EQ(InstallDir(), m_folder);
}

// A loopback server that takes connections and never answers, until it is stopped.
class KvfRegSilentServer {
public:
    KvfRegSilentServer() {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_socket, 4) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            for (;;) {
                const int client = accept(m_socket, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                std::lock_guard lock(m_lock);
                m_clients.push_back(client);
            }
        });
    }
    ~KvfRegSilentServer() {
        shutdown(m_socket, SHUT_RDWR);
        close(m_socket);
        if (m_thread.joinable()) {
            m_thread.join();
        }
        for (int client : m_clients) {
            close(client);
        }
    }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_lock;
    std::vector<int> m_clients;
};

TEST_F(KvfRegistryTest, SilentListServerFailsTheDownloadAfterTheLimit) {
    KvfRegSilentServer server;
    ASSERT_NE(server.Port(), 0);
    SetLocation("http://127.0.0.1:" + std::to_string(server.Port()) + "/comp");
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder + "/kvfcomp.ini", std::ios::binary) << "earlier";
    KVFSetListSilenceLimit(300);
    const auto start = std::chrono::steady_clock::now();
    const bool installed = Register(false, true, true);
    const auto took = std::chrono::steady_clock::now() - start;
    KVFSetListSilenceLimit(0);
    EXPECT_FALSE(installed);
    EXPECT_GE(took, std::chrono::milliseconds(300));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_EQ(KvfRegTestRead(m_folder + "/kvfcomp.ini"), "earlier");
}

// The viewer registers its own folder when the host creates it.
class KvfRegistryHostTest : public ViewerHost {};

TEST_F(KvfRegistryHostTest, ViewerRegistersItsFolderAtStart) {
    const char* bin = std::getenv("PD_TEST_BIN");
    ASSERT_NE(bin, nullptr);
    const std::string expected = std::filesystem::path(bin).filename().string();
    EXPECT_EQ(KVFGetSiteName(), expected);
    char type[256] = {};
    int ratio = 0;
    EXPECT_TRUE(KVFFindComponentByExtension(".WAV", type, nullptr, &ratio));
    EXPECT_STREQ(type, "OrvaneAud");
    EXPECT_EQ(ratio, 100);
    EXPECT_EQ(CPDApp::RemoveKVFRegister(1), 1);
    EXPECT_FALSE(KVFFindComponentByExtension(".WAV", type, nullptr, &ratio));
    KVFSetSiteName(nullptr);
}

}  // namespace
