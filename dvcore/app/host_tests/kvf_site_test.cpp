// The component site with a real component module: registration lookup, creation modes,
// the life cycle of component and module, drawing and parenting, and the site's stores.
#include <gtest/gtest.h>

#include <png.h>
#include <surface_dc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <win32/com.h>
#include <win32/registry.h>

#include "../../../platform/wininet/tests/external_server.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../share/document_nodes.h"
#include "../share/node_kvf.h"
#include "document_services.h"
#include "dv_app.h"
#include "http_retriever.h"
#include "host_canvas.h"
#include "kvf_node_site.h"
#include "kvf_site.h"
#include "page_host_fixture.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// Drives component sites against a real test module, kvftestcomp, and checks what happened mostly
// through a text log read from temp property 900. Component types are registered under a test site
// name in the registry, and a type's name selects how its component behaves: kept loaded, unloaded
// after use, or declining. One group runs bare CPDKVFSite objects through Activate, Draw and
// Unload; the import tests hand a fake automation object to ReadOleObjectProps; the last groups go
// through nodes, whose sites are found with FindSite of the application's environment. Environment
// variables are shared by the whole process, so a test that sets PD_KVF_TEST_VERSION depends on it
// being cleared before the next one.
constexpr char kKvfSiteTestSite[] = "PDSiteTest";

// Creates the key when it is not there and overwrites a value that is, so tests also use it to
// redirect a type already registered. A failed ASSERT leaves only this helper; the calling test
// goes on.
void KvfSiteTestSetText(const std::string& path, const char* name, const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ size includes the terminating null: "local" is stored as 6 bytes.
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>(value.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Gives a path without its hive, since callers open it under HKEY_CURRENT_USER. For "TestKeep" it
// ends in PDSiteTest\TestKeep, and the installation data sits one level lower, in the Install
// subkey.
std::string KvfSiteTestTypeKey(const char* type) {
    return std::string("SOFTWARE\\Orvane\\KVF\\Components\\") + kKvfSiteTestSite + "\\" + type;
}

// A component type installed with the viewer ("local"), its module in the test folder.
void KvfSiteTestRegister(const char* type) {
    // Tests that need another origin register the type first and then overwrite or delete this
    // value.
    KvfSiteTestSetText(KvfSiteTestTypeKey(type), "Location", "local");
    const std::string path = KvfSiteTestTypeKey(type) + "\\Install";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Without PD_TEST_BIN the module is expected in the current directory.
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string folder = bin ? bin : ".";
    // An array rather than a pointer, so that sizeof below gives 16: fifteen characters and the
    // terminator. The registry speaks of a .dll while the file on disk is kvftestcomp.so.
    const char module[] = "kvftestcomp.dll";
    EXPECT_EQ(RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(folder.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "MainModule", 0, REG_SZ, reinterpret_cast<const BYTE*>(module), sizeof module),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Returns the calls logged since the last clearing, separated by spaces. An empty string means
// that nothing was logged, which tests use to show that the component was never reached.
std::string KvfSiteTestLog(CPDKVFSite& site) {
    KVFValue value{};
    std::string text;
    if (site.GetTempProperty(900, &value) == 0 && value.type == kKVFText) {
        text = value.value.text;
    }
    // Runs after a failed get too, which is why the value starts zeroed. The text has been copied
    // by now, so freeing it does not touch the result.
    site.FreeValue(&value);
    return text;
}

// The log grows with each call, so a test clears it to see only what the next step adds.
void KvfSiteTestClearLog(CPDKVFSite& site) { site.RemoveTempProperty(900); }

// The three types share one module and differ only in name. The tests expect TestKeep to stay
// loaded after Unload, TestUnload to be released with its module, and TestDecline to turn its
// creation down.
class KvfSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A registry of this process: other test programs rewrite the shared one.
        setenv("PD_REGISTRY_DIR", (::testing::TempDir() + "kvf_site_registry_" + std::to_string(getpid())).c_str(), 1);
        // Must be the name the registry paths are built from, or the sites would look for the
        // types in another branch.
        KVFSetSiteName(kKvfSiteTestSite);
        KvfSiteTestRegister("TestKeep");
        KvfSiteTestRegister("TestUnload");
        KvfSiteTestRegister("TestDecline");
    }
    // The site name and the registry folder belong to the process, so they are reset for the
    // suites that run after this one.
    static void TearDownTestSuite() {
        KVFSetSiteName(nullptr);
        unsetenv("PD_REGISTRY_DIR");
    }
    // Done here rather than in the tests, so that the variable is cleared even when an ASSERT ends
    // a test early.
    void TearDown() override { unsetenv("PD_KVF_TEST_VERSION"); }

    // A site of the type with a data source and a file, as a page makes it from a file.
    static void Prepare(CPDKVFSite& site, const char* type) {
        // The last argument becomes source value 0, the integer that GetSourceValue(0) gives back.
        // The second text is null here, and the logs then show "clip-data" as the source.
        ASSERT_TRUE(site.SetSource(type, "clip-data", nullptr, 7));
        ASSERT_TRUE(site.SetFileName("/tmp/Clip.MP3"));
        // The width of 320 is what comes back in the logs as "@320".
        site.SetRect(RECT{0, 0, 320, 240});
    }
};

// Follows one site through load, unload and reload. In the log the number after "create2/" goes
// from 0 to 1 on the reload, the number after "activate" does the same, and hostmode is reported
// only the first time.
TEST_F(KvfSiteTest, ComponentAskingToBeUnloadedIsReleasedAndReloadedAroundEachActivation) {
    CPDKVFSite site;
    Prepare(site, "TestUnload");
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_TRUE(site.IsCreated());
    EXPECT_TRUE(site.IsModuleLoaded());
    // Data source: mode 2 with the source text and the file; the rectangle is readable once active.
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320");
    KvfSiteTestClearLog(site);

    // For this type one Unload does three things in order: it deactivates the component, releases
    // it and lets the module go. That leaves GetComponent null.
    EXPECT_EQ(site.Unload(), 1);
    EXPECT_EQ(KvfSiteTestLog(site), "deactivate release");
    EXPECT_FALSE(site.IsActive());
    EXPECT_FALSE(site.IsModuleLoaded());
    EXPECT_EQ(site.GetComponent(), nullptr);
    KvfSiteTestClearLog(site);

    // The version is asked only on the first load.
    setenv("PD_KVF_TEST_VERSION", "3", 1);
    // Version 3 makes a first load fail, so success here shows that the reload skipped the
    // question.
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_EQ(KvfSiteTestLog(site), "create2/1/clip-data//tmp/Clip.MP3 activate1@320");
    EXPECT_EQ(site.Unload(), 1);
    EXPECT_EQ(site.Unload(), 1);  // inactive: nothing more happens
}

// The whole log is checked once at the end: a single create followed by two activations proves
// that the instance survived the Unload between them.
TEST_F(KvfSiteTest, ComponentKeptLoadedIsActivatedAgainWithoutANewInstance) {
    CPDKVFSite site;
    Prepare(site, "TestKeep");
    ASSERT_EQ(site.Activate(), kKVFActivated);
    // Answers with the same code as a real activation but adds nothing to the log.
    EXPECT_EQ(site.Activate(), kKVFActivated);  // already active
    IKVFComponent* first = site.GetComponent();
    site.Unload();
    EXPECT_TRUE(site.IsModuleLoaded());
    ASSERT_EQ(site.Activate(), kKVFActivated);
    EXPECT_EQ(site.GetComponent(), first);
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320 deactivate activate1@320");
    site.Unload();
    // Unload only deactivates a component that is kept, so the test has to release it by hand. The
    // same pair of calls ends the other tests that activate such a component on a bare site.
    site.GetComponent()->Release();
}

// Each case is tried twice on the same site. A failure must leave it uncreated, so that the second
// attempt goes through the same steps and leaves the same log as the first.
TEST_F(KvfSiteTest, FailuresOfLoadingAreReportedAndRetried) {
    struct Case {
        const char* type;
        const char* version;
        int result;
        const char* log;
    };
    // A declining component has already been asked to create itself, so that call is logged. A
    // refused version and an unregistered type stop before it, and their logs stay empty.
    const Case cases[] = {
        {"TestDecline", nullptr, kKVFActivateDeclined, "create2/0/clip-data//tmp/Clip.MP3"},
        {"TestKeep", "3", kKVFActivateFailed, ""},
        {"TestMissing", nullptr, kKVFActivateFailed, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The variable outlasts a round of the loop, so a case without a version has to remove the
        // "3" set by the case before it.
        if (c.version) {
            setenv("PD_KVF_TEST_VERSION", c.version, 1);
        } else {
            unsetenv("PD_KVF_TEST_VERSION");
        }
        CPDKVFSite site;
        Prepare(site, c.type);
        EXPECT_EQ(site.Activate(), c.result);
        EXPECT_FALSE(site.IsCreated());
        EXPECT_FALSE(site.IsActive());
        EXPECT_EQ(KvfSiteTestLog(site), c.log);
        // Not created: the next activation tries the whole load again.
        KvfSiteTestClearLog(site);
        EXPECT_EQ(site.Activate(), c.result);
        EXPECT_EQ(KvfSiteTestLog(site), c.log);
        // Draw on an inactive site has to load the component first, so here it fails along with
        // the load.
        EXPECT_FALSE(site.Draw(nullptr, nullptr));
    }
}

// Draw does the work of Activate and Unload around the picture, so the site ends as it began:
// inactive and without a module.
TEST_F(KvfSiteTest, DrawingAnInactiveSiteLoadsDrawsAndUnloads) {
    CPDKVFSite site;
    Prepare(site, "TestUnload");
    // Narrower than the site's own 320, so the log can tell the two rectangles apart: "draw64" is
    // the one passed to Draw, "@320" the object's.
    const RECT rect{0, 0, 64, 48};
    EXPECT_TRUE(site.Draw(nullptr, &rect));
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320 draw64 deactivate release");
    EXPECT_FALSE(site.IsActive());
    EXPECT_FALSE(site.IsModuleLoaded());
    KvfSiteTestClearLog(site);
    // A placeholder that fails to draw makes the result false.
    EXPECT_FALSE(site.Draw(nullptr, nullptr));
    // The component is unloaded after a failed drawing as well. "create2/1" shows that the Draw
    // before it counted as the first creation.
    EXPECT_EQ(KvfSiteTestLog(site), "create2/1/clip-data//tmp/Clip.MP3 activate1@320 draw-1 deactivate release");
}

// The handles 11 and 12 are plain numbers that are stored, compared and logged; no window stands
// behind them.
TEST_F(KvfSiteTest, ParentWindowIsPassedOnOnlyWhenItChanges) {
    CPDKVFSite site;
    Prepare(site, "TestKeep");
    HWND none = nullptr;
    EXPECT_EQ(site.GetContainerWindow(&none), kKVFNotAvailable);
    site.SetParentWindow(reinterpret_cast<HWND>(11));
    ASSERT_EQ(site.Activate(), kKVFActivated);
    // Drops the log of the activation, so that what follows holds only parent changes.
    KvfSiteTestClearLog(site);
    // The parent is already 11, so nothing is passed on and the log later shows 12 alone.
    site.SetParentWindow(reinterpret_cast<HWND>(11));
    site.SetParentWindow(reinterpret_cast<HWND>(12));
    EXPECT_EQ(KvfSiteTestLog(site), "parent12");
    HWND parent = nullptr;
    EXPECT_EQ(site.GetContainerWindow(&parent), 0);
    EXPECT_EQ(parent, reinterpret_cast<HWND>(12));
    // A null parent is stored but not passed on.
    site.SetParentWindow(nullptr);
    EXPECT_EQ(KvfSiteTestLog(site), "parent12");
    EXPECT_EQ(site.GetContainerWindow(&parent), kKVFNotAvailable);
    site.Unload();
    site.GetComponent()->Release();
}

// One site serves all the blocks, and some of them build on what earlier ones stored: the 5 given
// to SetSource here is read back as source value 0 further down.
TEST_F(KvfSiteTest, ContractCallsOnTheStoresAnswerWithTheirCodes) {
    CPDKVFSite site;
    // Names and sources.
    const std::string longName(256, 'x');
    // 256 characters are too many for a type name. The call refuses it whole rather than cutting
    // it, as the empty name shows.
    EXPECT_FALSE(site.SetSource(longName.c_str(), "d", nullptr, 1));
    EXPECT_STREQ(site.Info().m_typeName, "");
    EXPECT_TRUE(site.SetSource("TestKeep", "data", "text", 5));
    EXPECT_STREQ(site.Info().m_source, "text");
    EXPECT_FALSE(site.SetFileName(nullptr));
    ASSERT_TRUE(site.SetFileName("/tmp/A.wav"));
    const char* stored = site.GetFileName();
    // A path that differs only in case counts as the same file, so the stored string is left alone
    // and even its address stays the same. A really different path replaces it.
    EXPECT_TRUE(site.SetFileName("/TMP/a.WAV"));
    EXPECT_EQ(site.GetFileName(), stored);
    EXPECT_TRUE(site.SetFileName("/tmp/b.wav"));
    EXPECT_STREQ(site.GetFileName(), "/tmp/b.wav");

    // Interfaces and memory.
    void* out = nullptr;
    EXPECT_EQ(site.GetInterface(0, &out), 0);
    // Compared after a cast because a base class pointer need not equal the address of the whole
    // object.
    EXPECT_EQ(out, static_cast<IKVFSite*>(&site));
    EXPECT_EQ(site.GetInterface(1, &out), kKVFNoInterface);
    EXPECT_EQ(site.GetInterface(0, nullptr), kKVFInvalidArgument);
    EXPECT_EQ(site.Alloc(0, &out), kKVFInvalidArgument);
    ASSERT_EQ(site.Alloc(4, &out), 0);
    // Four bytes: the three letters and the terminator, which the string comparison after the
    // Realloc relies on.
    std::memcpy(out, "abc", 4);
    // Growing from 4 to 4000 bytes may move the block, so the new address is written back to out
    // and the old one is not used again. The contents must survive the move.
    ASSERT_EQ(site.Realloc(out, 4000, &out), 0);
    EXPECT_STREQ(static_cast<char*>(out), "abc");
    site.Free(out);
    RECT rect{};
    EXPECT_EQ(site.GetObjectRect(&rect), kKVFInactive);

    // Source values.
    KVFValue value{};
    ASSERT_EQ(site.GetSourceValue(0, &value), 0);
    EXPECT_EQ(value.type, 7u);
    EXPECT_EQ(value.value.dwordValue, 5u);
    EXPECT_EQ(site.ResetSourceValue(0), 0);
    // A reset value is gone rather than zero: the get reports no entry, just as it does for source
    // value 1, which was never set.
    EXPECT_EQ(site.GetSourceValue(0, &value), kKVFNoEntry);
    EXPECT_EQ(site.GetSourceValue(1, &value), kKVFNoEntry);
    // Reused as the input of several setters below and freed once at the end of the test.
    KVFValue text = PDMakeKVFText("second");
    EXPECT_EQ(site.SetSourceValue(0, &text), kKVFInvalidArgument);  // which 0 takes integers only
    ASSERT_EQ(site.SetSourceValue(1, &text), 0);
    ASSERT_EQ(site.GetSourceValue(1, &value), 0);
    EXPECT_STREQ(value.value.text, "second");
    site.FreeValue(&value);
    // FreeValue leaves the type at 0, so the same variable can take the next result.
    EXPECT_EQ(value.type, 0u);
    // Only 0 and 1 name source values. An unset one answers kKVFNoEntry, while 2 is an invalid
    // argument.
    EXPECT_EQ(site.GetSourceValue(2, &value), kKVFInvalidArgument);

    // Properties, permanent and transient, are separate stores.
    EXPECT_EQ(site.GetTempProperty(3, &value), kKVFNoEntry);
    // A stored property is reported with 1, whereas SetSourceValue above reports success with 0.
    EXPECT_EQ(site.SetProperty(3, &text), 1);
    EXPECT_EQ(site.GetTempProperty(3, &value), kKVFNoEntry);
    ASSERT_EQ(site.GetProperty(3, &value), 0);
    EXPECT_STREQ(value.value.text, "second");
    site.FreeValue(&value);
    EXPECT_EQ(site.RemoveProperty(3), 0);
    // Removing is not silent: the second attempt reports that the entry is no longer there.
    EXPECT_EQ(site.RemoveProperty(3), kKVFNoEntry);

    // Parameters: an id not in the list adds nothing.
    EXPECT_EQ(site.SetParam(42, &text), 0);
    EXPECT_EQ(site.GetParamCount(), 0);
    EXPECT_EQ(site.GetParam(42, nullptr), kKVFNoEntry);
    EXPECT_EQ(site.GetParamAt(-1, nullptr, nullptr), kKVFNoEntry);
    PDFreeKVFValue(&text);
}

// A refused source leaves the object as it was: without a source the component is created
// in mode 0, not as a data source.
TEST_F(KvfSiteTest, RefusedSourceChangesNothing) {
    const std::string longName(256, 'x');
    const char* refused[] = {nullptr, longName.c_str()};
    for (const char* name : refused) {
        SCOPED_TRACE(name ? "long" : "null");
        CPDKVFSite site;
        // Written straight into the description, since SetSource is the very call that must fail.
        // This gives the site a type to load but no source.
        std::strcpy(site.Info().m_typeName, "TestKeep");
        EXPECT_FALSE(site.SetSource(name, "data", "text", 9));
        EXPECT_EQ(site.Info().m_hasSource, 0);
        EXPECT_EQ(site.Info().m_source, nullptr);
        EXPECT_STREQ(site.Info().m_typeName, "TestKeep");
        ASSERT_EQ(site.Activate(), kKVFActivated);
        // The dashes stand where a source text and a file name would be, and "@0" follows from no
        // rectangle having been set.
        EXPECT_EQ(KvfSiteTestLog(site), "create0/0/-/- hostmode1 activate0@0");
        site.Unload();
        site.GetComponent()->Release();
    }
}

// A load after a failed one loads the module the registry names now, not the one the
// failure left behind.
TEST_F(KvfSiteTest, LoadAfterAFailedOneTakesTheModuleTheRegistryNamesNow) {
    // A type of its own, because its registration is rewritten halfway and the other tests must
    // not see that.
    KvfSiteTestRegister("TestSwap");
    setenv("PD_KVF_TEST_VERSION", "3", 1);
    CPDKVFSite site;
    Prepare(site, "TestSwap");
    ASSERT_EQ(site.Activate(), kKVFActivateFailed);
    // The refused version leaves the module loaded although nothing was created. This is the state
    // in which the next load could take the wrong module.
    ASSERT_TRUE(site.IsModuleLoaded());
    unsetenv("PD_KVF_TEST_VERSION");

    // The same component under another name, in a folder of its own.
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string folder = ::testing::TempDir() + "kvf_site_swap_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // The file ends in .so while the registry entry below ends in .dll. The path checked after
    // loading shows that the one name leads to the other.
    std::filesystem::copy_file(std::string(bin ? bin : ".") + "/kvftestcomp.so", folder + "/kvfswapcomp.so",
                               std::filesystem::copy_options::overwrite_existing);
    KvfSiteTestSetText(KvfSiteTestTypeKey("TestSwap") + "\\Install", "InstallDir", folder);
    KvfSiteTestSetText(KvfSiteTestTypeKey("TestSwap") + "\\Install", "MainModule", "kvfswapcomp.dll");
    ASSERT_EQ(site.Activate(), kKVFActivated);
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(site.GetModule(), path, sizeof path), 0u);
    // The loaded module's own file name is the proof: a leftover of the failed load would give
    // kvftestcomp.so.
    EXPECT_EQ(std::filesystem::path(path).filename(), "kvfswapcomp.so");
    site.Unload();
    site.GetComponent()->Release();
    std::filesystem::remove_all(folder);
}

// A host that turns the new component down lets it go; the next load makes a new one.
TEST_F(KvfSiteTest, ComponentTurnedDownByTheHostIsReleased) {
    // Overrides the host's say on a new component. The counter is raised before it is compared, so
    // the first call answers 1 > 1, false, and the second 2 > 1, true.
    class Refusing final : public CPDKVFSite {
    public:
        BOOL OnCreated(int) override { return ++m_calls > 1; }

    private:
        int m_calls = 0;
    };
    Refusing site;
    Prepare(site, "TestKeep");
    EXPECT_EQ(site.Activate(), kKVFActivateFailed);
    EXPECT_EQ(site.GetComponent(), nullptr);
    EXPECT_FALSE(site.IsCreated());
    // The release follows the creation directly, with no hostmode or activation between them.
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 release");
    KvfSiteTestClearLog(site);
    ASSERT_EQ(site.Activate(), kKVFActivated);
    // Still "create2/0": a creation the host turned down does not count as the first one.
    EXPECT_EQ(KvfSiteTestLog(site), "create2/0/clip-data//tmp/Clip.MP3 hostmode1 activate0@320");
    site.Unload();
    site.GetComponent()->Release();
}

// The component module loads with its folder as the current directory, which is the
// caller's again afterwards.
TEST_F(KvfSiteTest, ModuleLoadsWithItsFolderCurrent) {
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string folder = ::testing::TempDir() + "kvf_site_folder_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    // A copy under another name is loaded afresh, even when an earlier test has left kvftestcomp
    // in the process.
    std::filesystem::copy_file(std::string(bin ? bin : ".") + "/kvftestcomp.so", folder + "/kvfowncomp.so",
                               std::filesystem::copy_options::overwrite_existing);
    KvfSiteTestRegister("TestFolder");
    KvfSiteTestSetText(KvfSiteTestTypeKey("TestFolder") + "\\Install", "InstallDir", folder);
    KvfSiteTestSetText(KvfSiteTestTypeKey("TestFolder") + "\\Install", "MainModule", "kvfowncomp.dll");
    // Cleared so that a value from an earlier load cannot pass for this one.
    unsetenv("PD_KVF_TEST_LOAD_DIR");
    const std::filesystem::path before = std::filesystem::current_path();
    {
        CPDKVFSite site;
        Prepare(site, "TestFolder");
        ASSERT_EQ(site.Activate(), kKVFActivated);
        site.Unload();
        site.GetComponent()->Release();
    }
    const char* loadedIn = std::getenv("PD_KVF_TEST_LOAD_DIR");
    ASSERT_NE(loadedIn, nullptr);
    // The temporary folder may be reached through a symbolic link, so its resolved path is
    // compared with the recorded one.
    EXPECT_EQ(std::filesystem::path(loadedIn), std::filesystem::canonical(folder));
    EXPECT_EQ(std::filesystem::current_path(), before);
    std::filesystem::remove_all(folder);
}

// Shared between the callback, which fills it, and the test, which waits for it, so every access
// goes through the mutex. kinds and userData get one entry per report, lengths and body only grow
// with data.
struct KvfSiteTestDownload {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> kinds;
    std::vector<DWORD> lengths;
    std::vector<int> userData;
    std::string body;
};

// Receives the reports of one download, with the collecting struct passed as the context. The data
// is not a terminated string, so it is appended by its length.
void CALLBACK KvfSiteTestBlock(int kind, const BYTE* data, DWORD length, int userData, void* context, BYTE*) {
    auto* download = static_cast<KvfSiteTestDownload*>(context);
    std::lock_guard<std::mutex> lock(download->mutex);
    download->kinds.push_back(kind);
    download->userData.push_back(userData);
    if (kind == kPDRetrieveData) {
        download->lengths.push_back(length);
        download->body.append(reinterpret_cast<const char*>(data), length);
    }
    // Signals every report, not just the last; the waiting test checks for itself whether the
    // download has ended.
    download->changed.notify_all();
}

// What a component downloads through its site arrives in blocks of 1024 bytes from a web
// server of the system's packages, each report carrying the component's value.
TEST_F(KvfSiteTest, DownloadArrivesInBlocksOf1024) {
    const std::string folder = ::testing::TempDir() + "kvf_site_www_" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::string body;
    // Stepping by 7 runs through all 26 letters before it repeats. 1024 is not a multiple of 26,
    // so neighbouring blocks start with different letters, and one that is swapped or repeated
    // shows in the comparison.
    for (int i = 0; i < 2600; ++i) {
        body += static_cast<char>('a' + (i * 7) % 26);
    }
    std::ofstream(folder + "/clip.bin", std::ios::binary) << body;
    {
        // Stands in an inner scope so that the server is gone before the folder it serves is
        // removed.
        ExternalServer server({"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "{port}"}, folder);
        ASSERT_TRUE(server.Ready());
        KvfSiteTestDownload download;
        CPDKVFSite site;
        const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/clip.bin";
        EXPECT_EQ(site.Download(nullptr, 11, &download, 0, reinterpret_cast<void*>(&KvfSiteTestBlock)),
                  kKVFInvalidArgument);
        ASSERT_EQ(site.Download(url.c_str(), 11, &download, 0, reinterpret_cast<void*>(&KvfSiteTestBlock)), kKVFOk);
        // The download may already have reported by now. Nothing is lost, because wait_for tests
        // the condition before it sleeps.
        std::unique_lock<std::mutex> lock(download.mutex);
        // The wait ends at kPDRetrieveDone or any higher code, so another ending is seen at once
        // instead of after 20 seconds. The check below then demands the successful one.
        ASSERT_TRUE(download.changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return !download.kinds.empty() && download.kinds.back() >= kPDRetrieveDone;
        }));
        EXPECT_EQ(download.kinds.back(), kPDRetrieveDone);
        // 2600 bytes make two full blocks and a rest of 552.
        EXPECT_EQ(download.lengths, (std::vector<DWORD>{1024, 1024, 552}));
        // Compared as a plain truth value, so a mismatch does not print 2600 bytes.
        EXPECT_TRUE(download.body == body);
        EXPECT_EQ(std::count(download.userData.begin(), download.userData.end(), 11),
                  static_cast<std::ptrdiff_t>(download.userData.size()));
    }
    std::filesystem::remove_all(folder);
}

// Before the first creation the component is installed under its type's mutex; a type whose
// registration says nowhere it comes from is not created.
TEST_F(KvfSiteTest, FirstCreationInstallsTheComponentUnderItsMutex) {
    KvfSiteTestRegister("TestNowhere");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KvfSiteTestTypeKey("TestNowhere").c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    // The type keeps its folder and module, so only the missing origin can be what stops the
    // creation.
    RegDeleteValueA(key, "Location");
    RegCloseKey(key);
    {
        CPDKVFSite site;
        Prepare(site, "TestNowhere");
        EXPECT_EQ(site.Activate(), kKVFActivateFailed);
        EXPECT_EQ(KvfSiteTestLog(site), "");
        EXPECT_FALSE(site.IsModuleLoaded());
    }

    // Mutexes are seen by every process: the type is this process's own.
    const std::string locked = "TestLocked" + std::to_string(getpid());
    KvfSiteTestRegister(locked.c_str());
    // The name is the site name followed directly by the type, which must match the one the
    // installation takes. TRUE makes this thread the owner at once.
    HANDLE held = CreateMutexA(nullptr, TRUE, (kKvfSiteTestSite + locked).c_str());
    ASSERT_NE(held, nullptr);
    CPDKVFSite site;
    Prepare(site, locked.c_str());
    // -1 stands for an activation that has not returned yet.
    std::atomic<int> result{-1};
    // Needs a second thread: a mutex lets its owner in again, so an Activate on this one would not
    // wait.
    std::thread activation([&] { result = site.Activate(); });
    // Gives the other thread time to reach the mutex. If it did not wait there, it would normally
    // be done by now and the result would have changed.
    Sleep(200);
    EXPECT_EQ(result.load(), -1);
    // Only the owning thread can release a mutex, so this has to happen here. The join comes
    // before the final check so that the result is settled.
    ReleaseMutex(held);
    activation.join();
    CloseHandle(held);
    EXPECT_EQ(result.load(), kKVFActivated);
    site.Unload();
    site.GetComponent()->Release();
}

// An embedded object of an imported presentation: named properties, each a variant.
class KvfSiteTestObject final : public PDDispatchBase {
public:
    // Strings and arrays in the variants are separate allocations that the map would not free by
    // itself.
    ~KvfSiteTestObject() override {
        for (auto& [name, value] : m_values) {
            VariantClear(&value);
        }
    }
    void SetInteger(const std::string& name, LONG number) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = number;
        m_values[name] = v;
    }
    // Turns each char into one UTF-16 unit, which is right for ASCII only. Text beyond that goes
    // through the overload taking a wide string.
    void SetText(const std::string& name, const char* text) {
        const std::u16string wide(text, text + std::strlen(text));
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(wide.c_str());
        m_values[name] = v;
    }
    void SetText(const std::string& name, const std::u16string& text) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(text.c_str());
        m_values[name] = v;
    }
    // A member the object knows whose get fails.
    void SetFailing(const std::string& name) { m_failing.insert(name); }
    // The array is made of bytes whatever type the variant is labelled with, so a test can offer
    // the same bytes under a label that must be refused.
    void SetBytes(const std::string& name, VARTYPE type, const BYTE* data, ULONG length) {
        VARIANT v;
        VariantInit(&v);
        v.vt = type;
        v.parray = SafeArrayCreateVector(VT_UI1, 0, length);
        std::memcpy(v.parray->pvData, data, length);
        m_values[name] = v;
    }
    // Hands out an id for one name per call. The id is the name's place in the list of names asked
    // so far, counted from 1: when two unknown names were asked before, the third gets 3.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) {
            return E_INVALIDARG;
        }
        std::string name;
        for (const WCHAR* c = names[0]; *c; ++c) {
            // Cuts each wide character to a byte, which suits the plain names used here.
            name += static_cast<char>(*c);
        }
        // Recorded before the lookup, so unknown names use up a place too; ids stay valid since
        // nothing is removed from the list.
        m_names.push_back(name);
        // A failing name counts as known here. Its error comes only from Invoke, which keeps
        // "absent" and "present but unreadable" apart.
        if (!m_values.count(name) && !m_failing.count(name)) {
            return DISP_E_UNKNOWNNAME;
        }
        ids[0] = static_cast<DISPID>(m_names.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        // Serves property reads without arguments only. The id is checked against the list because
        // it is used as an index right after.
        if (flags != DISPATCH_PROPERTYGET || !params || params->cArgs != 0 || id < 1 ||
            static_cast<size_t>(id) > m_names.size()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        const std::string& name = m_names[static_cast<size_t>(id) - 1];
        // Asked before the stored value, so a name that has a value and is also marked as failing
        // does fail.
        if (m_failing.count(name)) {
            return DISP_E_EXCEPTION;
        }
        // The caller gets a copy of its own, which it can keep after the object is released.
        return VariantCopy(result, &m_values[name]);
    }

private:
    std::map<std::string, VARIANT> m_values;
    std::set<std::string> m_failing;
    std::vector<std::string> m_names;
};

std::string KvfSiteTestText(CPDKVFSite& site, int id) {
    KVFValue value{};
    std::string text = "<none>";
    if (site.GetProperty(id, &value) == 0) {
        text = value.type == kKVFText ? value.value.text : "#" + std::to_string(value.value.dwordValue);
    }
    site.FreeValue(&value);
    return text;
}

// The newer kind without a stored description and the older kind are read by their named
// properties; the type codes of the two kinds differ, and an unknown one is refused.
TEST(KvfSiteImport, EmbeddedObjectsAreReadByTheirNamedProperties) {
    struct Case {
        bool older;
        const char* codeName;
        LONG code;
        bool ok;
        const char* type;
        const char* mute;
    };
    // The same code means different types in the two kinds: 3 gives one type under KVFType and
    // another under Type. In the last row the newer kind gets its code under the older name only,
    // and is refused.
    const Case cases[] = {
        {false, "KVFType", 3, true, "OrvaneVdo", "#1"},
        {false, "KVFType", 6, true, "OrvaneWeb", "#1"},
        {false, "KVFType", 5, false, "", ""},
        {true, "Type", 3, true, "OrvaneFlh", "#0"},
        {true, "Type", 0, true, "OrvaneRcd", "#0"},
        {true, "Type", 1, false, "", ""},
        {false, "Type", 3, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codeName) + " " + std::to_string(c.code) + (c.older ? " older" : " newer"));
        auto* object = new KvfSiteTestObject;
        object->SetInteger(c.codeName, c.code);
        object->SetText("FileName", "clip.avi");
        // Neither 0 nor 1, to show that flags are normalised: property 1 is expected to read "#1".
        object->SetInteger("AutoStart", 7);
        object->SetInteger("FullScreenDisplay", 0);
        object->SetText("Title", "Intro");
        // Set in every case, yet the older kind is expected to give "#0" for property 3, so it
        // does not take this value over.
        object->SetInteger("MuteAttendees", 1);
        CPDKVFSite site;
        ASSERT_EQ(site.ReadOleObjectProps(object, c.older), c.ok);
        // Released before the checks, so the site must hold copies of the texts and not point into
        // the object.
        object->Release();
        EXPECT_STREQ(site.Info().m_typeName, c.type);
        if (!c.ok) {
            // A refusal must come before anything is stored, since the object does offer a title
            // and a file name.
            EXPECT_EQ(site.Info().m_properties.GetCount(), 0u);
            continue;
        }
        EXPECT_EQ(KvfSiteTestText(site, 1), "#1");
        EXPECT_EQ(KvfSiteTestText(site, 2), "#0");
        EXPECT_EQ(KvfSiteTestText(site, 3), c.mute);
        EXPECT_EQ(KvfSiteTestText(site, 4), "Intro");
        EXPECT_EQ(KvfSiteTestText(site, 5), "clip.avi");
        ASSERT_NE(site.Info().m_secondText, nullptr);
        // The title ends up twice, as property 4 and as the second text of the description.
        EXPECT_STREQ(site.Info().m_secondText, "Intro");
    }
}

// The application's side of an import: an embedded object's properties go into the node's own
// description, through the node's site; an object of no known type is refused.
TEST(KvfSiteImport, TheEnvironmentReadsAnImportedObjectIntoItsNode) {
    CDvKVFEnvironment environment;
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known);
        CPDNodeKVF node(kPDTypeComponent);
        auto* object = new KvfSiteTestObject;
        // Code 3 is known to the older kind and 1 is not, as the table of the test above shows.
        // The true passed below selects that kind.
        object->SetInteger("Type", known ? 3 : 1);
        object->SetText("FileName", "clip.avi");
        object->SetText("Title", "Intro");
        EXPECT_EQ(environment.ReadOleObjectProps(node, object, true), known);
        object->Release();
        EXPECT_STREQ(node.GetInfo().m_typeName, known ? "OrvaneFlh" : "");
        EXPECT_EQ(node.GetInfo().m_properties.GetCount() > 0, known);
        // Drops what the environment holds for this node before the node goes at the end of the
        // round.
        environment.ForgetComponent(node);
    }
}

// A stored description is taken from a plain byte array only; an array of another variant
// type, or a stored description the object names but fails to give, is refused, not read by
// name.
TEST(KvfSiteImport, StoredDescriptionComesFromAPlainByteArray) {
    CPDKVFObjectInfo stored;
    std::strcpy(stored.m_typeName, "OrvaneAud");
    stored.m_objectNumber = 12;
    KVFValue flag = PDMakeKVFInteger(1, 1);
    stored.m_properties.Set(9, &flag);
    BYTE bytes[512] = {};
    CPDKVFMemoryStream out(bytes, sizeof bytes);
    ASSERT_TRUE(stored.Write(out));
    // The length really written, not the 512 of the buffer. One of the cases below is cut a single
    // byte short of it.
    const ULONG length = out.GetPosition();

    // The rows differ in one thing each: a good array, a wrong type, a missing byte, and a get
    // that fails. Only the first may be accepted.
    const struct {
        VARTYPE type;
        ULONG length;
        bool getFails;
        bool ok;
    } cases[] = {{0x2000, length, false, true},
                 {0x2011, length, false, false},
                 {0x2000, length - 1, false, false},
                 {0x2000, length, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.length) + (c.getFails ? " get fails" : ""));
        auto* object = new KvfSiteTestObject;
        if (c.getFails) {
            object->SetFailing("KVFObjProps");
        } else {
            object->SetBytes("KVFObjProps", c.type, bytes, c.length);
        }
        // A known code, enough for the import by name to succeed. The refused cases therefore also
        // show that there is no falling back to it.
        object->SetInteger("KVFType", 3);
        CPDKVFSite site;
        EXPECT_EQ(site.ReadOleObjectProps(object, false), c.ok);
        object->Release();
        EXPECT_STREQ(site.Info().m_typeName, c.ok ? "OrvaneAud" : "");
        if (c.ok) {
            EXPECT_EQ(site.Info().m_objectNumber, 12);
        }
        // Property 9 exists only in the stored description, so finding it proves where the data
        // came from.
        EXPECT_EQ(KvfSiteTestText(site, 9), c.ok ? "#1" : "<none>");
    }
}

// Named properties that are missing or whose get fails count as absent: no text property and
// no second text, flags 0. Texts arrive in the OEM code page. The older kind never looks for a
// stored description, even when the object offers one.
TEST(KvfSiteImport, AbsentNamedPropertiesAddNothing) {
    CPDKVFObjectInfo stored;
    std::strcpy(stored.m_typeName, "OrvaneAud");
    BYTE bytes[256] = {};
    CPDKVFMemoryStream out(bytes, sizeof bytes);
    ASSERT_TRUE(stored.Write(out));

    struct Case {
        const char* what;
        bool older;
        std::function<void(KvfSiteTestObject&)> prepare;
        bool ok;
        const char* type;
        const char* autoStart;
        const char* title;
        const char* file;
    };
    const Case cases[] = {
        {"title and file missing", false, [](KvfSiteTestObject&) {}, true, "OrvaneVdo", "#0", "<none>", "<none>"},
        {"title and file fail", false,
         [](KvfSiteTestObject& o) {
             o.SetFailing("Title");
             o.SetFailing("FileName");
             o.SetFailing("AutoStart");
         },
         true, "OrvaneVdo", "#0", "<none>", "<none>"},
        {"texts in the OEM code page", false,
         [](KvfSiteTestObject& o) {
             // In the OEM code page the two accented letters become the bytes 82 and 81 hex. The
             // expected file name is written as two literals because "\x81be" would be read as one
             // longer hex escape.
             o.SetText("Title", u"Caf\u00E9");
             o.SetText("FileName", u"\u00FCber.avi");
             // Negative on purpose: whatever is not 0 counts as set and gives "#1".
             o.SetInteger("AutoStart", -1);
         },
         true, "OrvaneVdo", "#1", "Caf\x82", "\x81" "ber.avi"},
        {"type code whose get fails", false, [](KvfSiteTestObject& o) { o.SetFailing("KVFType"); }, false, "", "",
         "", ""},
        {"older kind with a stored description", true,
         [&](KvfSiteTestObject& o) {
             // The stored description names another type than code 3 does, so the expected type
             // shows that it was passed over. The captured buffer and stream outlive the table.
             o.SetBytes("KVFObjProps", 0x2000, bytes, out.GetPosition());
             o.SetText("Title", "Intro");
         },
         true, "OrvaneFlh", "#0", "Intro", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* object = new KvfSiteTestObject;
        // Set before prepare runs, because one case marks this very name as failing.
        object->SetInteger(c.older ? "Type" : "KVFType", 3);
        c.prepare(*object);
        CPDKVFSite site;
        ASSERT_EQ(site.ReadOleObjectProps(object, c.older), c.ok);
        object->Release();
        EXPECT_STREQ(site.Info().m_typeName, c.type);
        if (!c.ok) {
            EXPECT_EQ(site.Info().m_properties.GetCount(), 0u);
            continue;
        }
        EXPECT_EQ(KvfSiteTestText(site, 1), c.autoStart);
        EXPECT_EQ(KvfSiteTestText(site, 4), c.title);
        EXPECT_EQ(KvfSiteTestText(site, 5), c.file);
        if (std::string(c.title) == "<none>") {
            EXPECT_EQ(site.Info().m_secondText, nullptr);
        } else {
            ASSERT_NE(site.Info().m_secondText, nullptr);
            EXPECT_STREQ(site.Info().m_secondText, c.title);
        }
    }
}

}  // namespace

namespace {

// A type the application shows: installed with the viewer and supported.
void KvfSiteTestSupported(const char* type) {
    // Comes first because it creates the key, which the code below only opens.
    KvfSiteTestRegister(type);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, KvfSiteTestTypeKey(type).c_str(), 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    const DWORD one = 1;
    RegSetValueExA(key, "Supported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
}

// Rich-media nodes of one page, shown through the application's sites.
class KvfSiteLinks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("PD_REGISTRY_DIR", (::testing::TempDir() + "kvf_site_links_" + std::to_string(getpid())).c_str(), 1);
        KVFSetSiteName(kKvfSiteTestSite);
        KvfSiteTestSupported("TestLinks");
    }
    static void TearDownTestSuite() {
        KVFSetSiteName(nullptr);
        unsetenv("PD_REGISTRY_DIR");
    }
    void SetUp() override {
        environment.SetOnline(false);
        environment.SetSizeLimit(12);
        // Nodes reach their sites through this global, so it has to be in place before one is
        // activated.
        PDSetKVFEnvironment(&environment);
        page = new CPDNodeBase(&root);
    }
    void TearDown() override {
        // The nodes go while the environment is still installed, because a node that leaves takes
        // its site out of it. Deleting the page is part of this: root owns it, and the pointer
        // kept here is only borrowed.
        root.DestroyChildren();
        PDSetKVFEnvironment(nullptr);
    }
    // Adds an active object to the page, which then owns it. linked is the number of the object it
    // depends on, or -1 for none.
    CPDNodeKVF* Add(int number, int linked) {
        auto* node = new CPDNodeKVF(kPDTypeComponentAlt, page);
        node->SetTypeName("TestLinks");
        node->GetInfo().m_objectNumber = number;
        node->GetInfo().m_linkedObject = linked;
        // Comes last, since the activation needs the type name and should find the numbers in
        // place.
        node->OnActive();
        EXPECT_TRUE(node->IsActive());
        return node;
    }
    CDvKVFNodeSite* Site(CPDNodeKVF* node) { return environment.FindSite(*node); }

    CDvKVFEnvironment environment;
    CPDNodeBase root{nullptr};
    CPDNodeBase* page = nullptr;
};

// The linked site and the dependents are looked up once and kept; an object leaving the page
// takes its site out of what the others kept, and calls to it find nothing.
TEST_F(KvfSiteLinks, ADestroyedSiteLeavesTheLinkedAndDependentCaches) {
    CPDNodeKVF* owner = Add(1, -1);
    CPDNodeKVF* first = Add(2, 1);
    CPDNodeKVF* second = Add(3, 1);
    CDvKVFNodeSite* ownerSite = Site(owner);
    CDvKVFNodeSite* firstSite = Site(first);
    ASSERT_NE(ownerSite, nullptr);
    ASSERT_NE(firstSite, nullptr);
    // This call and the count below it fill what the two sites remember about each other. Without
    // them the deletions further down would have nothing outdated to leave behind.
    ASSERT_EQ(firstSite->CallLinkedComponent(5, 6), 45);
    ASSERT_EQ(ownerSite->GetDependentCount(), 2);

    delete second;
    EXPECT_EQ(ownerSite->GetDependentCount(), 1);
    int number = 0;
    EXPECT_EQ(ownerSite->GetDependentInfo(0, &number, nullptr, 0), kKVFOk);
    // What remains is object 2, now at index 0; index 1, valid before the deletion, is refused.
    EXPECT_EQ(number, 2);
    EXPECT_EQ(ownerSite->GetDependentInfo(1, &number, nullptr, 0), kKVFInvalidArgument);
    // A call by number must not reach the deleted object 3 through a remembered pointer.
    EXPECT_EQ(ownerSite->CallDependent(3, 1, 2, 3), kKVFNoEntry);
    firstSite->RemoveTempProperty(900);
    EXPECT_EQ(ownerSite->CallDependents(7, 8, 0, 0), kKVFOk);
    // The numbers are the first two arguments of the call, so the log shows both that the
    // remaining dependent was reached and what it was given.
    EXPECT_EQ(KvfSiteTestLog(*firstSite), "owner7/8");

    delete owner;
    EXPECT_EQ(firstSite->CallLinkedComponent(5, 6), kKVFNoLink);
    // Asked twice so that the first failure cannot leave something behind that the second call
    // would use.
    EXPECT_EQ(firstSite->CallLinkedComponent(5, 6), kKVFNoLink);
}

// The dependent's type name is cut to the size given; a size of 0 or less writes nothing.
TEST_F(KvfSiteLinks, DependentInfoWritesTheNameOnlyWithinItsSize) {
    CPDNodeKVF* owner = Add(1, -1);
    Add(4, 1);
    // The size includes the terminator: 5 leaves room for "Test", 1 for an empty string only, and
    // 64 holds all nine letters. For 0 and below the twelve Z's must remain.
    const struct {
        int size;
        const char* name;
    } cases[] = {{0, "ZZZZZZZZZZZZ"}, {-1, "ZZZZZZZZZZZZ"}, {-100, "ZZZZZZZZZZZZ"},
                 {1, ""},             {5, "Test"},          {64, "TestLinks"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[64];
        std::memset(buffer, 'Z', sizeof buffer);
        // Ends the filler, so a buffer that was not written to reads as exactly twelve Z's.
        buffer[12] = '\0';
        int number = 0;
        ASSERT_EQ(Site(owner)->GetDependentInfo(0, &number, buffer, c.size), kKVFOk);
        EXPECT_EQ(number, 4);
        EXPECT_STREQ(buffer, c.name);
    }
}

}  // namespace

namespace {

// The colour the test component is expected to paint with; the pixel count in the painting test
// looks for the same three numbers.
constexpr COLORREF kKvfSiteHostGreen = RGB(20, 160, 90);

// A PNG file as RGBA rows, read by libpng; empty when it does not read.
std::vector<png_byte> KvfSiteHostReadPng(const std::string& path, png_uint_32* width, png_uint_32* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<png_byte> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return pixels;
    }
    // Has to be set before the size is computed, as PNG_IMAGE_SIZE depends on the format. With
    // RGBA each pixel takes four bytes and the rows follow without gaps.
    image.format = PNG_FORMAT_RGBA;
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    *width = image.width;
    *height = image.height;
    return pixels;
}

// A meeting client's viewer with rich-media objects on a page of its document: the node
// shows, hides and draws its component through the application's site.
class KvfSiteHost : public ViewerPageHost {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    void BeforeInstance() override {
        KVFSetSiteName(kKvfSiteTestSite);
        for (const char* type : {"TestHostKeep", "TestHostUnload", "TestHostDecline"}) {
            KvfSiteTestSupported(type);
        }
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerPageHost::SetUp());
        // The global getter gives the general interface, while FindSite needs the application's
        // own class.
        m_environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
        ASSERT_NE(m_environment, nullptr);
        m_app->GetContext().m_online = 0;
        // The host's rich-media limit, 12 megabytes.
        long out = 0;
        ASSERT_EQ(m_mod->PDEscapeParameter(2, 2, 12, nullptr, 0, &out), 0);
        ASSERT_NO_FATAL_FAILURE(ShowEmptyPage(kWidth, kHeight));
        m_documentNode = PDGetDocumentNode(m_document);
        ASSERT_NE(m_documentNode, nullptr);
    }
    void TearDown() override {
        // The nodes go first, while the page, the document and the environment they refer to still
        // exist. The base takes those down at the end.
        m_nodes.clear();
        if (m_view) {
            // Takes the handle out of the view before the window behind it is destroyed.
            m_view->m_hWnd = nullptr;
        }
        DestroyWindow(m_window);
        KVFSetSiteName(nullptr);
        unsetenv("PD_KVF_TEST_VERSION");
        ViewerPageHost::TearDown();
    }
    // An object of the type on the page, within the part of the page the view shows.
    CPDNodeKVF* AddObject(const char* type) {
        auto node = std::make_unique<CPDNodeKVF>(kPDTypeComponentAlt, m_documentNode->GetPageNode(0));
        node->SetDocument(m_document);
        node->SetTypeName(type);
        // Page coordinates running from a sixteenth to an eighth of each side: 100 to 200 on a
        // page 1600 wide. The painting test computes the same rectangle for its expected picture.
        node->GetInfo().m_rect = {m_page->GetWidth() / 16, m_page->GetHeight() / 16, m_page->GetWidth() / 8,
                                  m_page->GetHeight() / 8};
        m_nodes.push_back(std::move(node));
        // Borrowed from m_nodes. It stays valid when more objects are added, as only the owning
        // pointers move.
        return m_nodes.back().get();
    }
    CDvKVFNodeSite* Site(CPDNodeKVF* node) { return m_environment->FindSite(*node); }

    CDvKVFEnvironment* m_environment = nullptr;
    CPDNodeDocument* m_documentNode = nullptr;
    std::vector<std::unique_ptr<CPDNodeKVF>> m_nodes;
};

// A module of interface version 3 is refused at the first creation; once created, a reload
// after an unload does not ask the version again.
TEST_F(KvfSiteHost, VersionIsAskedOnlyAtTheFirstCreation) {
    CPDNodeKVF* refused = AddObject("TestHostUnload");
    setenv("PD_KVF_TEST_VERSION", "3", 1);
    refused->OnActive();
    // A failed showing raises no error at the node, which simply stays inactive. The reason has to
    // be asked from its site.
    EXPECT_FALSE(refused->IsActive());
    CDvKVFNodeSite* site = Site(refused);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->Activate(), kKVFActivateFailed);
    EXPECT_FALSE(site->IsCreated());
    EXPECT_EQ(KvfSiteTestLog(*site), "");

    unsetenv("PD_KVF_TEST_VERSION");
    refused->OnActive();
    ASSERT_TRUE(refused->IsActive());
    refused->OnInactive();
    // This type lets its module go when it is hidden, so the next showing is a real reload and not
    // just another activation.
    EXPECT_FALSE(site->IsModuleLoaded());
    site->RemoveTempProperty(900);
    setenv("PD_KVF_TEST_VERSION", "3", 1);
    refused->OnActive();
    EXPECT_TRUE(refused->IsActive());
    // The component is told its place in screen coordinates, so the expected log is built from the
    // node's rectangle mapped by the document.
    RECT screen = refused->GetInfo().m_rect;
    m_document->PageToScreenRect(&screen);
    const std::string right = std::to_string(screen.right);
    EXPECT_EQ(KvfSiteTestLog(*site), "create0/1/-/- activate1@" + right + " window" + right);
    refused->OnInactive();
}

// A component that declines gives 1 and leaves the object uncreated: the next showing tries
// the installation and the creation again.
TEST_F(KvfSiteHost, DecliningComponentLeavesTheObjectUncreated) {
    CPDNodeKVF* node = AddObject("TestHostDecline");
    node->OnActive();
    EXPECT_FALSE(node->IsActive());
    CDvKVFNodeSite* site = Site(node);
    ASSERT_NE(site, nullptr);
    EXPECT_FALSE(site->IsCreated());
    EXPECT_EQ(KvfSiteTestLog(*site), "create0/0/-/-");
    EXPECT_EQ(site->Activate(), kKVFActivateDeclined);
    EXPECT_FALSE(site->IsCreated());
    // Both attempts are logged as "create0/0", so the second one is treated as a first creation
    // again.
    EXPECT_EQ(KvfSiteTestLog(*site), "create0/0/-/- create0/0/-/-");
}

// The page view paints an object whose component is not shown: the component is loaded for
// the picture, draws it into the object's rectangle, and is let go with its module.
TEST_F(KvfSiteHost, PaintingAnInactiveObjectLoadsDrawsAndFreesItsComponent) {
    const std::string expectedPath = ::testing::TempDir() + "/dvcore_app_kvf_site_expected.png";
    const std::string paintedPath = ::testing::TempDir() + "/dvcore_app_kvf_site_painted.png";
    {
        // The page as the view paints it without the object, and the component's picture
        // filling the object's rectangle as the view maps the page.
        HostCanvas expected(kWidth, kHeight);
        ASSERT_TRUE(m_view->PaintView(expected.dc));
        const int saved = SaveDC(expected.dc);
        // Sets the view's own mapping, so the rectangle can be given in page coordinates and is
        // rounded to pixels as in the real painting. The saved state is restored before the
        // picture is written out.
        m_view->SetDrawMapping(expected.dc);
        const RECT object = {m_page->GetWidth() / 16, m_page->GetHeight() / 16, m_page->GetWidth() / 8,
                             m_page->GetHeight() / 8};
        HBRUSH green = CreateSolidBrush(kKvfSiteHostGreen);
        FillRect(expected.dc, &object, green);
        DeleteObject(green);
        RestoreDC(expected.dc, saved);
        ASSERT_TRUE(PdSaveDcPng(expected.dc, expectedPath.c_str()));
    }
    CPDNodeKVF* node = AddObject("TestHostUnload");
    // The page changed: its image of the last paint is of no use.
    m_page->ReleaseBackgroundBitmap(true);
    {
        HostCanvas painted(kWidth, kHeight);
        ASSERT_TRUE(m_view->PaintView(painted.dc));
        ASSERT_TRUE(PdSaveDcPng(painted.dc, paintedPath.c_str()));
    }
    CDvKVFNodeSite* site = Site(node);
    ASSERT_NE(site, nullptr);
    EXPECT_FALSE(site->IsActive());
    EXPECT_FALSE(site->IsModuleLoaded());
    EXPECT_EQ(site->GetComponent(), nullptr);
    const std::string log = KvfSiteTestLog(*site);
    // Only the start is compared, because the width after "draw" depends on how the view maps the
    // page. "@0" means the object had no screen rectangle yet.
    EXPECT_EQ(log.rfind("create0/0/-/- hostmode2 activate0@0 draw", 0), 0u) << log;
    // The expected ending is 19 characters long. The min keeps substr within the text when the log
    // is shorter.
    EXPECT_EQ(log.substr(log.size() - std::min<size_t>(log.size(), 19)), " deactivate release");

    png_uint_32 width = 0, height = 0, paintedWidth = 0, paintedHeight = 0;
    const std::vector<png_byte> want = KvfSiteHostReadPng(expectedPath, &width, &height);
    const std::vector<png_byte> got = KvfSiteHostReadPng(paintedPath, &paintedWidth, &paintedHeight);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(width, static_cast<png_uint_32>(kWidth));
    ASSERT_EQ(height, static_cast<png_uint_32>(kHeight));
    ASSERT_EQ(paintedWidth, width);
    ASSERT_EQ(paintedHeight, height);
    int green = 0;
    int differing = 0;
    for (size_t i = 0; i + 3 < want.size(); i += 4) {
        // A true comparison adds 1, so this counts the pixels in the component's colour.
        green += want[i] == 20 && want[i + 1] == 160 && want[i + 2] == 90;
        // Every differing pixel is counted, but only the first five are reported, to keep the
        // output short. Equal picture sizes were asserted above, so the index fits both.
        if (std::memcmp(&want[i], &got[i], 4) != 0 && differing++ < 5) {
            ADD_FAILURE() << "pixel " << (i / 4) % width << "," << (i / 4) / width;
        }
    }
    // Without this, two pictures that both lack the component would count as a success.
    EXPECT_GT(green, 0);
    EXPECT_EQ(differing, 0);
}

// The rectangle is the component's only while it is active, though the site keeps it.
TEST_F(KvfSiteHost, ObjectRectangleIsGivenOnlyWhileActive) {
    CPDNodeKVF* node = AddObject("TestHostKeep");
    node->OnActive();
    ASSERT_TRUE(node->IsActive());
    CDvKVFNodeSite* site = Site(node);
    ASSERT_NE(site, nullptr);
    RECT shown{};
    ASSERT_EQ(site->GetObjectRect(&shown), kKVFOk);
    RECT screen = node->GetInfo().m_rect;
    m_document->PageToScreenRect(&screen);
    EXPECT_EQ(shown.right, screen.right);
    node->OnInactive();
    RECT rect{};
    EXPECT_EQ(site->GetObjectRect(&rect), kKVFInactive);
    // The refused call leaves the caller's rectangle as it was, here zeroed.
    EXPECT_EQ(rect.right, 0);
    // The site is inactive at this point too, so the answer shows that a null pointer is reported
    // ahead of that state.
    EXPECT_EQ(site->GetObjectRect(nullptr), kKVFInvalidArgument);
}

}  // namespace

namespace {

// Gives an empty string both when the key is missing and when it has no InstallDir.
std::string KvfSiteHostInstallDir(const char* type) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (KvfSiteTestTypeKey(type) + "\\Install").c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    char text[512] = {};
    // One byte less than the buffer, which starts zeroed, so the text is terminated in any case.
    DWORD size = sizeof text - 1;
    DWORD kind = 0;
    RegQueryValueExA(key, "InstallDir", nullptr, &kind, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return text;
}

// A component the plug-in container delivers, never installed here and not fetched offline:
// the application's setting decides whether the failed installation still records its
// folder, which a replayed meeting does (the host handed the viewer its playback component);
// either way the object is not created.
TEST_F(KvfSiteHost, ApplicationSettingDecidesWhetherAFailedInstallationRecordsItsFolder) {
    const std::string viewerFolder = CDvApp::GetModuleFolder();
    ASSERT_FALSE(viewerFolder.empty());
    // Static so that it outlives the test body, as the application may still hold the pointer
    // while the fixture is taken down.
    static struct : IDvPlaybackComponent {
        void Attach(IDvDocumentServices*) override {}
    } playback;
    // The order matters: handing over the playback component changes the application for the rest
    // of the test, so the round without it has to run first.
    for (bool onlyOnSuccess : {true, false}) {
        SCOPED_TRACE(onlyOnSuccess);
        // A type for each round, so that a folder recorded in one cannot be mistaken for the
        // result of the other.
        const std::string type = std::string("TestHostInhouse") + (onlyOnSuccess ? "A" : "B");
        KvfSiteTestSupported(type.c_str());
        KvfSiteTestSetText(KvfSiteTestTypeKey(type.c_str()), "Location", "inhouse");
        // Not empty: registering the type has already written the test folder. The test therefore
        // looks for a change, not for the mere presence of a value.
        const std::string before = KvfSiteHostInstallDir(type.c_str());
        if (!onlyOnSuccess) {
            ASSERT_EQ(m_mod->GetApp().PDRVP2Initialize(static_cast<IDvPlaybackComponent*>(&playback)), 1);
        }
        CPDNodeKVF* node = AddObject(type.c_str());
        node->OnActive();
        EXPECT_FALSE(node->IsActive());
        CDvKVFNodeSite* site = Site(node);
        ASSERT_NE(site, nullptr);
        EXPECT_FALSE(site->IsCreated());
        EXPECT_EQ(KvfSiteTestLog(*site), "");
        const std::string after = KvfSiteHostInstallDir(type.c_str());
        if (onlyOnSuccess) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_NE(after, before);
            // The recorded folder contains the type's name, which the test folder written at
            // registration does not depend on.
            EXPECT_NE(after.find(type), std::string::npos) << after;
        }
        // Clears away a folder the installation may have made for the type; a missing one is no
        // error.
        std::filesystem::remove_all(viewerFolder + type);
    }
}

}  // namespace
