// A rich-media node on a page driving the component site the application gives it: the
// size limit decides between placeholder and component, the component is loaded, windowed
// and told what the node hears, and it reaches the node's host frame only in a meeting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <win32/registry.h>

#include "../document/document.h"
#include "../share/node_kvf.h"
#include <memory>
#include "kvf_node_site.h"

namespace {

constexpr char kKvfNodeSiteTestSite[] = "PDNodeSiteTest";
constexpr int64_t kKvfNodeSiteTwelveMegabytes = 12582912;

void KvfNodeSiteTestRegister(const char* type, bool supported) {
    const std::string base = std::string("SOFTWARE\\Orvane\\KVF\\Components\\") + kKvfNodeSiteTestSite + "\\" + type;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (base + "\\Install").c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char* bin = std::getenv("PD_TEST_BIN");
    const std::string folder = bin ? bin : ".";
    const char module[] = "kvftestcomp.dll";
    RegSetValueExA(key, "InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegSetValueExA(key, "MainModule", 0, REG_SZ, reinterpret_cast<const BYTE*>(module), sizeof module);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, base.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD value = supported ? 1 : 0;
    RegSetValueExA(key, "Supported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

std::string KvfNodeSiteTestLog(CPDKVFSite& site) {
    KVFValue value{};
    std::string text;
    if (site.GetTempProperty(900, &value) == kKVFOk && value.type == kKVFText) {
        text = value.value.text;
    }
    site.FreeValue(&value);
    return text;
}

class KvfNodeSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A registry of this process: other test programs rewrite the shared one.
        setenv("PD_REGISTRY_DIR", (::testing::TempDir() + "kvf_node_site_registry_" + std::to_string(getpid())).c_str(), 1);
        KVFSetSiteName(kKvfNodeSiteTestSite);
        KvfNodeSiteTestRegister("TestNodeVdo", true);
        KvfNodeSiteTestRegister("TestNodeUnload", true);
        KvfNodeSiteTestRegister("TestNodeUnlisted", false);
    }
    static void TearDownTestSuite() {
        KVFSetSiteName(nullptr);
        unsetenv("PD_REGISTRY_DIR");
    }
    void SetUp() override {
        environment.SetOnline(false);
        PDSetKVFEnvironment(&environment);
    }
    void TearDown() override { PDSetKVFEnvironment(nullptr); }

    CDvKVFEnvironment environment;
};

// A 12 MB video is too large for a 10 MB limit and shows the placeholder; with 12 MB the
// node loads the component through its site, windows it and activates it.
TEST_F(KvfNodeSiteTest, SizeLimitChoosesBetweenPlaceholderAndComponent) {
    struct Case {
        const char* type;
        int limit;
        int kind;
        bool component;
    };
    const Case cases[] = {
        {"TestNodeVdo", 10, kPDKVFTooLarge, false},
        {"TestNodeVdo", 12, kPDKVFShowComponent, true},
        {"TestNodeVdo", -1, kPDKVFUnsupported, false},
        {"TestNodeUnlisted", 12, kPDKVFUnsupported, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " limit " + std::to_string(c.limit));
        environment.SetSizeLimit(c.limit);
        CPDNodeKVF node(kPDTypeComponent);
        node.SetTypeName(c.type);
        node.SetFileSize(kKvfNodeSiteTwelveMegabytes);
        node.OnActive();
        EXPECT_TRUE(node.IsActive());
        EXPECT_EQ(node.GetPlaceholderKind(), c.kind);
        CDvKVFNodeSite* site = environment.FindSite(node);
        ASSERT_EQ(site != nullptr, c.component);
        // Otherwise the panel explains why, by its kind.
        CPDKVFPlaceholder* placeholder = environment.FindPlaceholder(node);
        ASSERT_EQ(placeholder != nullptr, !c.component);
        if (placeholder) {
            EXPECT_EQ(placeholder->GetReason(), c.kind);
            EXPECT_EQ(placeholder->GetValue(), c.limit);
        }
        if (site) {
            EXPECT_TRUE(site->IsActive());
            // Offline: mode 2, no source, windowed in the frame's rectangle.
            EXPECT_EQ(KvfNodeSiteTestLog(*site), "create0/0/-/- hostmode2 activate0@0 window0");
        }
        node.OnInactive();
        EXPECT_FALSE(node.IsActive());
        if (site) {
            EXPECT_FALSE(site->IsActive());
            EXPECT_EQ(KvfNodeSiteTestLog(*site), "create0/0/-/- hostmode2 activate0@0 window0 nowindow deactivate");
        }
    }
}

// What the node hears reaches the component through its notification interface; the node
// going takes its site and component along.
TEST_F(KvfNodeSiteTest, NodeTellsItsComponentAndTakesItsSiteAlong) {
    environment.SetSizeLimit(12);
    auto node = std::make_unique<CPDNodeKVF>(kPDTypeComponent);
    node->SetTypeName("TestNodeVdo");
    node->OnActive();
    EXPECT_TRUE(node->IsActive());
    EXPECT_EQ(node->GetPlaceholderKind(), kPDKVFShowComponent);
    CDvKVFNodeSite* site = environment.FindSite(*node);
    ASSERT_NE(site, nullptr);
    site->RemoveTempProperty(900);
    node->OnSetPresenter(false);
    node->OnPageEvent(4, 10);
    node->OnSize();
    // The first parent is only stored, a different one goes to the component.
    node->OnSetParent(reinterpret_cast<HWND>(0x10));
    node->OnSetParent(reinterpret_cast<HWND>(0x10));
    node->OnSetParent(reinterpret_cast<HWND>(0x20));
    EXPECT_EQ(KvfNodeSiteTestLog(*site), "role2 page10/4 move0 parent32");
    node.reset();
    CPDNodeKVF other(kPDTypeComponent);
    EXPECT_EQ(environment.FindSite(other), nullptr);
}

// A component asking to be unloaded is released at deactivation: the node is told nothing
// more, and the next activation loads it again.
TEST_F(KvfNodeSiteTest, UnloadedComponentIsNoLongerTold) {
    environment.SetSizeLimit(12);
    CPDNodeKVF node(kPDTypeComponent);
    node.SetTypeName("TestNodeUnload");
    node.OnActive();
    CDvKVFNodeSite* site = environment.FindSite(node);
    ASSERT_NE(site, nullptr);
    node.OnInactive();
    EXPECT_EQ(site->GetComponent(), nullptr);
    site->RemoveTempProperty(900);
    node.OnSetPresenter(false);
    EXPECT_EQ(KvfNodeSiteTestLog(*site), "");
    node.OnActive();
    EXPECT_EQ(KvfNodeSiteTestLog(*site), "create0/1/-/- activate1@0 window0");
    node.OnSetPresenter(false);
    EXPECT_EQ(KvfNodeSiteTestLog(*site), "create0/1/-/- activate1@0 window0 role2");
}

// The host frame is the node itself, given only in a meeting; offline it is refused.
TEST_F(KvfNodeSiteTest, HostFrameIsGivenOnlyOnline) {
    environment.SetSizeLimit(12);
    CPDNodeKVF node(kPDTypeComponent);
    node.SetTypeName("TestNodeVdo");
    node.OnActive();
    CDvKVFNodeSite* site = environment.FindSite(node);
    ASSERT_NE(site, nullptr);
    void* frame = nullptr;
    EXPECT_EQ(site->GetInterface(1, &frame), kKVFNoInterface);
    EXPECT_EQ(site->GetInterface(1, nullptr), kKVFInvalidArgument);
    environment.SetOnline(true);
    ASSERT_EQ(site->GetInterface(1, &frame), kKVFOk);
    EXPECT_EQ(frame, static_cast<IKVFHostFrame*>(&node));
    EXPECT_EQ(site->GetInterface(2, &frame), kKVFOk);
    EXPECT_EQ(site->GetHostMode(), 0);
    // Without the application's flag no key may be claimed.
    EXPECT_EQ(node.ClaimKey(3, 1, nullptr), kKVFKeysNotAllowed);
    EXPECT_EQ(node.GetKeyState(3, nullptr, nullptr), kKVFUnknownKey);
    EXPECT_EQ(node.GetRole(), 2);
    node.MarkChanged();
    node.ReportTransfer(TRUE);
    EXPECT_EQ(environment.GetMarks(), 1);
    EXPECT_EQ(environment.GetTransferReports(), 1);
}

// The recording asks whether the node's page, numbered by its page node, is published.
TEST_F(KvfNodeSiteTest, PagePublishedIsTheDocumentsMarkOfTheNodesPage) {
    CPDDocument document(nullptr);
    for (WORD number = 0; number < 4; ++number) {
        auto* entry = new CPDPageEntry;
        entry->m_pageNumber = number;
        ASSERT_TRUE(document.AddPageEntry(entry));
        document.SetPagePublished(number, false);
    }
    CPDNodeBase root(nullptr);
    struct KvfNodeSitePage : CPDNodeBase {
        using CPDNodeBase::CPDNodeBase;
        DWORD GetNodeID() override { return 2; }
    };
    auto* page = new KvfNodeSitePage(&root);
    auto* node = new CPDNodeKVF(kPDTypeComponent, page);
    EXPECT_FALSE(environment.IsPagePublished(*node));  // no document
    node->SetDocument(&document);
    EXPECT_FALSE(environment.IsPagePublished(*node));
    document.SetPagePublished(1, true);
    EXPECT_FALSE(environment.IsPagePublished(*node));
    document.SetPagePublished(2, true);
    EXPECT_TRUE(environment.IsPagePublished(*node));
    node->SetDocument(nullptr);
    root.DestroyChildren();
}

}  // namespace
