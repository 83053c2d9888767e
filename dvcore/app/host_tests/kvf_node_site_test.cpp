// A rich-media node on a page driving the component site the application gives it: the
// size limit decides between placeholder and component, the component is loaded, windowed
// and told what the node hears, and it reaches the node's host frame only in a meeting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <win32/registry.h>

#include <memory>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../graphics/gdiplus_loader.h"
#include "../model/archive.h"
#include "../model/object_table.h"
#include "../model/resource_module.h"
#include "../objects/embedded_file.h"
#include "../share/document_nodes.h"
#include "../share/node_kvf.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "../share/share_globals.h"
#include "dv_app.h"
#include "host_canvas.h"
#include "kvf_node_site.h"
#include "page_host_fixture.h"
#include "pd_mod.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// The host call-outs made while a case records them.
std::vector<std::vector<DWORD_PTR>> g_kvfSiteCallOuts;
int KvfSiteRecordCallOut(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    g_kvfSiteCallOuts.push_back({static_cast<DWORD_PTR>(type), static_cast<DWORD_PTR>(command), value1, value2});
    return 0;
}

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
    // Installed with the viewer: nothing to fetch before the first creation.
    const char location[] = "local";
    RegSetValueExA(key, "Location", 0, REG_SZ, reinterpret_cast<const BYTE*>(location), sizeof location);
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
    g_kvfSiteCallOuts.clear();
    SetHostCallOut(KvfSiteRecordCallOut);
    node.ReportTransfer(TRUE);
    node.ReportTransfer(FALSE);
    SetHostCallOut(nullptr);
    EXPECT_EQ(environment.GetMarks(), 1);
    EXPECT_EQ(environment.GetTransferReports(), 2);
    // The host is told the transfer's value.
    EXPECT_EQ(g_kvfSiteCallOuts, (std::vector<std::vector<DWORD_PTR>>{{5, 133, 0, 1}, {5, 133, 0, 0}}));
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


constexpr COLORREF kKvfNodeSiteGreen = RGB(20, 160, 90);

// The page draws its node: the component's picture in its rectangle, or the panel of a
// component that cannot be shown; the node tells the component what it is handed and
// takes its window down when the page goes.
TEST_F(KvfNodeSiteTest, TheNodeDrawsItsComponentOrItsPanelIntoItsRectangle) {
    environment.SetSizeLimit(12);
    CPDNodeKVF node(kPDTypeComponentAlt);
    node.SetTypeName("TestNodeVdo");
    node.GetInfo().m_rect = {10, 20, 110, 90};
    {
        HostCanvas canvas(200, 200);
        node.OnDraw(&canvas.dc, FALSE);
        const RECT box = canvas.Box(kKvfNodeSiteGreen);
        EXPECT_EQ(box.left, 10);
        EXPECT_EQ(box.top, 20);
        EXPECT_EQ(box.right, 110);
        EXPECT_EQ(box.bottom, 90);
        // The inactive site loads the component for the picture and lets it go again.
        CDvKVFNodeSite* site = environment.FindSite(node);
        ASSERT_NE(site, nullptr);
        EXPECT_FALSE(site->IsActive());
        EXPECT_EQ(KvfNodeSiteTestLog(*site), "create0/0/-/- hostmode2 activate0@0 draw110 deactivate");
    }
    {
        // In mode 1 no component is shown, nor drawn.
        const int modeOne = 1;
        PDSetAppModeSource(&modeOne);
        HostCanvas canvas(200, 200);
        node.OnDraw(&canvas.dc, FALSE);
        node.OnDraw(&canvas.dc, TRUE);
        PDSetAppModeSource(nullptr);
        EXPECT_EQ(canvas.Box(kKvfNodeSiteGreen).right, 0);
        EXPECT_EQ(canvas.Box(RGB(0, 0, 0)).right, 0);
    }
    node.OnActive();
    CDvKVFNodeSite* site = environment.FindSite(node);
    site->RemoveTempProperty(900);
    node.ForwardToComponent(3, 4);
    node.OnDestroy();
    EXPECT_EQ(KvfNodeSiteTestLog(*site), "forward3/4 nowindow");
    node.OnInactive();

    // 12 MB over a 10 MB limit: the panel, with its grey band at the bottom.
    environment.SetSizeLimit(10);
    CPDNodeKVF large(kPDTypeComponentAlt);
    large.SetTypeName("TestNodeVdo");
    large.SetFileSize(kKvfNodeSiteTwelveMegabytes);
    large.GetInfo().m_rect = {0, 0, 300, 200};
    large.OnActive();
    ASSERT_EQ(large.GetPlaceholderKind(), kPDKVFTooLarge);
    HostCanvas canvas(300, 200);
    large.OnDraw(&canvas.dc, FALSE);
    EXPECT_EQ(GetPixel(canvas.dc, 300 - 40, 200 - 3), kPDPlaceholderBandColour);
    EXPECT_EQ(GetPixel(canvas.dc, 300 - 40, 200 - 50), kPDPlaceholderBandColour);
    EXPECT_NE(GetPixel(canvas.dc, 300 - 40, 200 - kPDPlaceholderBand - 2), kPDPlaceholderBandColour);
    EXPECT_EQ(canvas.Box(kKvfNodeSiteGreen).right, 0);
    EXPECT_EQ(environment.FindSite(large), nullptr);
    large.OnInactive();
}

// What the component learns of its document's sharing: 1 unshared; shared as a presentation
// 2 or 3 by the first share flag, 4 more by the second; shared otherwise 0.
TEST_F(KvfNodeSiteTest, ShareStateFollowsTheDocumentsSharing) {
    CPDDocument document(nullptr);
    CPDNodeKVF node(kPDTypeComponentAlt);
    EXPECT_EQ(node.GetShareState(), 1);  // no document
    node.SetDocument(&document);
    document.SetDocumentId(0xFF10000);
    EXPECT_EQ(node.GetShareState(), 1);
    document.SetSent(true);
    const struct {
        BYTE bits;
        int state;
    } cases[] = {{0, 2}, {1, 3}, {2, 6}, {3, 7}};
    for (const auto& c : cases) {
        document.State().m_shareBits = c.bits;
        EXPECT_EQ(node.GetShareState(), c.state) << static_cast<int>(c.bits);
    }
    document.SetDocumentId(0x20003);
    EXPECT_EQ(node.GetShareState(), 0);
    node.SetDocument(nullptr);
}

void KvfNodeSiteShared(CPDNodeKVF& node, int id, DWORD value) {
    BYTE bytes[16] = {};
    const DWORD fields[4] = {1, static_cast<DWORD>(id), kKVFInteger, value};
    std::memcpy(bytes, fields, sizeof bytes);
    CPDKVFMemoryStream stream(bytes, sizeof bytes);
    ASSERT_TRUE(node.GetInfo().m_sharedValues.Read(stream));
}

// Objects of one page reach one another by number: an object its linked one, an object the
// ones linked to it (its dependents), and all the others with a shared value.
TEST_F(KvfNodeSiteTest, LinkedObjectsOfAPageCallOneAnother) {
    environment.SetSizeLimit(12);
    CPDNodeBase root(nullptr);
    auto* page = new CPDNodeBase(&root);
    auto* other = new CPDNodeBase(&root);
    struct Made {
        int number;
        int linked;
        bool shown;
        CPDNodeKVF* node;
    };
    Made made[] = {{1, -1, true, nullptr}, {2, 1, true, nullptr}, {3, 1, true, nullptr}, {4, 9, true, nullptr},
                   {5, 6, true, nullptr},  {6, -1, false, nullptr}, {7, 5, false, nullptr}};
    for (Made& m : made) {
        m.node = new CPDNodeKVF(kPDTypeComponentAlt, page);
        m.node->SetTypeName("TestNodeVdo");
        m.node->GetInfo().m_objectNumber = m.number;
        m.node->GetInfo().m_linkedObject = m.linked;
        if (m.shown) {
            m.node->OnActive();
        }
    }
    // An object of another page is not among them.
    auto* elsewhere = new CPDNodeKVF(kPDTypeComponentAlt, other);
    elsewhere->SetTypeName("TestNodeVdo");
    elsewhere->GetInfo().m_linkedObject = 1;
    elsewhere->GetInfo().m_objectNumber = 2;
    elsewhere->OnActive();
    KvfNodeSiteShared(*made[0].node, 5, 77);
    KvfNodeSiteShared(*made[1].node, 5, 88);
    KvfNodeSiteShared(*made[3].node, 6, 99);
    auto site = [&](int index) { return environment.FindSite(*made[index].node); };
    for (int i = 0; i < 5; ++i) {
        ASSERT_NE(site(i), nullptr);
        site(i)->RemoveTempProperty(900);
    }

    EXPECT_EQ(site(1)->CallLinkedComponent(5, 6), 45);
    EXPECT_EQ(KvfNodeSiteTestLog(*site(0)), "linked5/6from2TestNodeVdo");
    EXPECT_EQ(site(0)->CallLinkedComponent(5, 6), kKVFNoLink);  // links to none
    EXPECT_EQ(site(3)->CallLinkedComponent(5, 6), kKVFNoLink);  // not on the page
    EXPECT_EQ(site(4)->CallLinkedComponent(5, 6), kKVFNoComponent);

    EXPECT_EQ(site(0)->GetDependentCount(), 2);
    int number = 0;
    char name[5];
    ASSERT_EQ(site(0)->GetDependentInfo(0, &number, name, sizeof name), kKVFOk);
    EXPECT_EQ(number, 2);
    EXPECT_STREQ(name, "Test");
    ASSERT_EQ(site(0)->GetDependentInfo(1, &number, nullptr, 0), kKVFOk);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(site(0)->GetDependentInfo(2, &number, name, sizeof name), kKVFInvalidArgument);

    site(0)->RemoveTempProperty(900);
    EXPECT_EQ(site(0)->CallDependents(7, 8, 2, 3), kKVFOk);  // all but number 3
    EXPECT_EQ(site(0)->CallDependents(1, 1, 1, 3), kKVFOk);  // only number 3
    EXPECT_EQ(KvfNodeSiteTestLog(*site(1)), "owner7/8");
    EXPECT_EQ(KvfNodeSiteTestLog(*site(2)), "owner1/1");
    EXPECT_EQ(site(0)->CallDependent(3, 1, 2, 3), 41);
    EXPECT_EQ(KvfNodeSiteTestLog(*site(2)), "owner1/1 one1/2/3");
    EXPECT_EQ(site(0)->CallDependent(9, 1, 2, 3), kKVFNoEntry);
    // A dependent without a component fails the call, which goes on to the others.
    EXPECT_EQ(site(4)->CallDependents(1, 2, 0, 0), kKVFNoComponent);
    EXPECT_EQ(site(4)->CallDependent(7, 1, 2, 3), kKVFNoComponent);

    // Every other object holding the value is told its own.
    site(1)->RemoveTempProperty(900);
    EXPECT_EQ(site(0)->BroadcastSharedValue(5), kKVFOk);
    EXPECT_EQ(KvfNodeSiteTestLog(*site(1)), "shared5=88");
    EXPECT_EQ(KvfNodeSiteTestLog(*site(2)), "owner1/1 one1/2/3");
    EXPECT_EQ(KvfNodeSiteTestLog(*site(3)), "");

    // The enumeration gives the page's other sites, again after a reset.
    void* made0 = nullptr;
    ASSERT_TRUE(site(0)->CreateEnumerator(&made0));
    auto* enumerator = static_cast<IKVFSiteEnumerator*>(made0);
    int count = 0;
    while (enumerator->Next()) {
        ++count;
    }
    enumerator->Reset();
    EXPECT_EQ(enumerator->Next(), static_cast<IKVFSite*>(site(1)));
    enumerator->Release();
    EXPECT_EQ(count, 6);
    // A site alone has no page to enumerate.
    CPDKVFSite lone;
    EXPECT_EQ(lone.BroadcastSharedValue(5), kKVFNotAvailable);
    EXPECT_EQ(lone.GetDependentCount(), kKVFNotAvailable);
    for (Made& m : made) {
        m.node->OnInactive();
    }
    elsewhere->OnInactive();
    root.DestroyChildren();
}

// A meeting client's viewer: a page holding a rich-media node shows the component's picture
// in the page view's pixels and its frame in the sorter's thumbnail.
class KvfNodePageHost : public ViewerPageHost {
protected:
    static constexpr int kWidth = 200;
    static constexpr int kHeight = 150;
    void BeforeInstance() override {
        KVFSetSiteName(kKvfNodeSiteTestSite);
        KvfNodeSiteTestRegister("TestNodeVdo", true);
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerPageHost::SetUp());
        ASSERT_NO_FATAL_FAILURE(ShowEmptyPage(kWidth, kHeight));
        CPDNodeDocument* documentNode = PDGetDocumentNode(m_document);
        ASSERT_NE(documentNode, nullptr);
        m_node = std::make_unique<CPDNodeKVF>(kPDTypeComponentAlt, documentNode->GetPageNode(0));
        m_node->SetDocument(m_document);
        m_node->SetTypeName("TestNodeVdo");
        // Within the part of the page the view shows.
        m_node->GetInfo().m_rect = {m_page->GetWidth() / 16, m_page->GetHeight() / 16, m_page->GetWidth() / 8,
                                    m_page->GetHeight() / 8};
    }
    void TearDown() override {
        m_node.reset();
        if (m_view) {
            m_view->m_hWnd = nullptr;
        }
        DestroyWindow(m_window);
        KVFSetSiteName(nullptr);
        ViewerPageHost::TearDown();
    }

    // The host's info call: bit 1 of the first value gives the rich-media limit in megabytes.
    void HostLimit(bool given, long megabytes) {
        long out = 0;
        ASSERT_EQ(m_mod->PDEscapeParameter(2, given ? 2 : 0, megabytes, nullptr, 0, &out), 0);
        ASSERT_EQ(out, 1);
    }

    std::unique_ptr<CPDNodeKVF> m_node;
};

// A number the test component keeps in a transient property of its site; 0 when none.
uint64_t KvfNodeSiteTestNumber(CPDKVFSite& site, int id) {
    KVFValue value{};
    const uint64_t number = site.GetTempProperty(id, &value) == kKVFOk && value.type == 9 ? value.value.qwordValue : 0;
    site.FreeValue(&value);
    return number;
}

// The viewer's own online flag decides: in a meeting a node waits for the session; offline,
// with no session, it shows its component at once.
TEST_F(KvfNodePageHost, OfflineTheComponentIsShownWithoutASession) {
    m_app->GetContext().m_online = 1;
    m_node->OnActive();
    EXPECT_FALSE(m_node->IsActive());
    m_app->GetContext().m_online = 0;
    m_node->OnActive();
    EXPECT_TRUE(m_node->IsActive());
    m_node->OnInactive();
}

// What the component has downloaded becomes its page's progress, in quarters.
TEST_F(KvfNodePageHost, AComponentsDownloadProgressIsItsPages) {
    CPDPageEntry* entry = m_document->FindPageEntry(0);
    ASSERT_NE(entry, nullptr);
    const std::pair<int, WORD> cases[] = {{25, 1}, {50, 2}, {99, 3}, {100, 4}};
    for (auto [done, quarters] : cases) {
        m_node->SetProgress(done, 100);
        EXPECT_EQ(entry->m_progress, quarters) << done;
    }
}

TEST_F(KvfNodePageHost, APageShowsItsComponentInTheViewAndItsFrameInTheSorter) {
    HostCanvas view(kWidth, kHeight);
    ASSERT_TRUE(m_view->PaintView(view.dc));
    RECT object = m_node->GetInfo().m_rect;
    const RECT green = view.Box(kKvfNodeSiteGreen);
    ASSERT_GT(green.right, 0);
    // The picture covers the object's rectangle as the view shows the page.
    m_view->SetDrawMapping(view.dc);
    LPtoDP(view.dc, reinterpret_cast<POINT*>(&object), 2);
    SetMapMode(view.dc, MM_TEXT);
    ASSERT_LT(object.right, kWidth);
    EXPECT_NEAR(green.left, object.left, 1);
    EXPECT_NEAR(green.top, object.top, 1);
    EXPECT_NEAR(green.right, object.right, 1);
    EXPECT_NEAR(green.bottom, object.bottom, 1);
    EXPECT_EQ(view.Box(RGB(0, 0, 0)).right, 0);

    // The sorter's thumbnail: the frame 30 units inside, no picture.
    HostCanvas thumb(100, 100);
    SetMapMode(thumb.dc, MM_ANISOTROPIC);
    SetWindowExtEx(thumb.dc, m_page->GetWidth(), m_page->GetHeight(), nullptr);
    SetViewportExtEx(thumb.dc, 100, 100, nullptr);
    HDC target = thumb.dc;
    m_page->Paint(&target, true);
    SetMapMode(thumb.dc, MM_TEXT);
    const RECT frame = thumb.Box(RGB(0, 0, 0));
    EXPECT_EQ(thumb.Box(kKvfNodeSiteGreen).right, 0);
    // A sixteenth of 100 pixels in, to an eighth.
    EXPECT_NEAR(frame.left, 6, 1);
    EXPECT_NEAR(frame.top, 6, 1);
    EXPECT_NEAR(frame.right, 12, 1);
    EXPECT_NEAR(frame.bottom, 12, 1);
}

// What a component asks of the viewer in a meeting follows the application: only a
// presenter's components take the presenter's role and claim keys; a component's change
// marks the active document changed, and a changed document's component hears host mode 11
// before its window goes; the presenter's document flag stops components being driven.
TEST_F(KvfNodePageHost, AComponentsRoleKeysMarksAndLockFollowTheApplication) {
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    ASSERT_NE(environment, nullptr);
    for (int presenter : {0, 1}) {
        SCOPED_TRACE(presenter);
        m_app->GetContext().m_presenter = presenter;
        EXPECT_EQ(m_node->GetRole() & 3, presenter ? 1 : 2);
        if (presenter) {
            EXPECT_NE(m_node->ClaimKey(3, 1, nullptr), kKVFKeysNotAllowed);
        } else {
            EXPECT_EQ(m_node->ClaimKey(3, 1, nullptr), kKVFKeysNotAllowed);
        }
    }
    m_app->GetContext().m_presenter = 0;

    ASSERT_EQ(m_app->GetActiveDocument(), m_document);
    m_document->m_changed = 0;
    EXPECT_EQ(m_node->MarkChanged(), kKVFOk);
    EXPECT_EQ(m_document->m_changed, 1);

    // The flag comes from the presenter's document flag message; another node's is dropped.
    CDvRemoteView& view = *m_app->GetRemoteView();
    constexpr DWORD kPresenterNode = 0x30002;
    view.SetPresenterNode(kPresenterNode);
    struct Case {
        DWORD sender;
        BYTE value;
        BOOL allowed;
    } const cases[] = {{kPresenterNode, 1, FALSE}, {0x30005, 0, FALSE}, {kPresenterNode, 0, TRUE}};
    EXPECT_TRUE(m_node->IsControlAllowed());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sender << " " << int{c.value});
        CPDDocumentFlagPdu flag;
        flag.m_documentId = static_cast<DWORD>(m_document->GetDocumentId());
        flag.m_value = c.value;
        CPDMemArchive ar;
        ASSERT_TRUE(flag.Write(ar, nullptr, kPDPduWriteLatest));
        EXPECT_EQ(view.OnSharingData(2, ar.GetData(), static_cast<DWORD>(ar.GetLength()), c.sender), 0);
        EXPECT_EQ(m_node->IsControlAllowed(), c.allowed);
    }
    view.SetPresenterNode(0);

    m_app->GetContext().m_online = 0;
    ASSERT_NO_FATAL_FAILURE(HostLimit(true, 12));
    for (BYTE changed : {0, 1}) {
        SCOPED_TRACE(int{changed});
        m_node->OnActive();
        CDvKVFNodeSite* site = environment->FindSite(*m_node);
        ASSERT_NE(site, nullptr);
        ASSERT_NE(site->GetComponent(), nullptr);
        m_document->m_changed = changed;
        const std::string before = KvfNodeSiteTestLog(*site);
        m_node->OnDestroy();
        const std::string told = KvfNodeSiteTestLog(*site).substr(before.size());
        EXPECT_EQ(told, changed ? " hostmode11 nowindow" : " nowindow");
        m_node->OnInactive();
    }
    m_document->m_changed = 0;
}

// The object's file is the one its embedded file object holds: its size decides between the
// panel and the component, and the component is given its path.
TEST_F(KvfNodePageHost, TheEmbeddedFileDecidesTheSizeAndIsTheComponentsFile) {
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    ASSERT_NE(environment, nullptr);
    m_app->GetContext().m_online = 0;
    const std::string path = m_folder + "/clip.avi";
    FILE* made = std::fopen(path.c_str(), "wb");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    std::filesystem::resize_file(path, static_cast<uintmax_t>(kKvfNodeSiteTwelveMegabytes));
    auto* file = new CPDEmbeddedFile(path.c_str());
    constexpr DWORD key = 0xC0000005;
    file->SetKey(key);
    ASSERT_NE(m_document->GetOrCreateCurrentTable()->AddObject(file), nullptr);
    for (int limit : {10, 12}) {
        SCOPED_TRACE(limit);
        ASSERT_NO_FATAL_FAILURE(HostLimit(true, limit));
        CPDNodeKVF node(kPDTypeComponentAlt);
        node.SetDocument(m_document);
        node.SetTypeName("TestNodeVdo");
        node.SetFileObjectKey(key);
        node.GetInfo().m_rect = {1440, 1440, 2880, 4320};
        node.OnActive();
        EXPECT_EQ(node.GetPlaceholderKind(), limit == 10 ? kPDKVFTooLarge : kPDKVFShowComponent);
        CDvKVFNodeSite* site = environment->FindSite(node);
        ASSERT_EQ(site != nullptr, limit == 12);
        if (site) {
            ASSERT_NE(site->GetFileName(), nullptr);
            EXPECT_EQ(std::string(site->GetFileName()), path);
            KVFValue value{};
            ASSERT_EQ(site->GetProperty(8, &value), kKVFOk);
            EXPECT_EQ(std::string(value.value.text), path);
            site->FreeValue(&value);
            // The component's window stands on the object's rectangle as the view shows it.
            RECT screen = node.GetInfo().m_rect;
            m_document->PageToScreenRect(&screen);
            EXPECT_NE(screen.right, 2880);
            EXPECT_NE(KvfNodeSiteTestLog(*site).find("window" + std::to_string(screen.right)), std::string::npos);
        }
        node.OnInactive();
    }
}

// Shown in the page view, the node's component is made before the host gives any limit (the
// viewer's own lets every file through) and its window stands in the page view's window,
// which the site names to the component as its container. The host's limit then decides
// for objects shown after it: none given shows the "not supported" panel, a smaller one the
// "too large" panel, each a window of the page view's.
TEST_F(KvfNodePageHost, TheHostsLimitDecidesAndObjectsStandInThePageViewsWindow) {
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    ASSERT_NE(environment, nullptr);
    m_app->GetContext().m_online = 0;
    m_document->ActivateCurrentPageNode();
    ASSERT_TRUE(m_node->IsActive());
    EXPECT_EQ(m_node->GetPlaceholderKind(), kPDKVFShowComponent);
    CDvKVFNodeSite* site = environment->FindSite(*m_node);
    ASSERT_NE(site, nullptr);
    ASSERT_NE(site->GetComponent(), nullptr);
    EXPECT_EQ(environment->FindPlaceholder(*m_node), nullptr);
    const auto window = reinterpret_cast<uintptr_t>(m_window);
    EXPECT_EQ(KvfNodeSiteTestNumber(*site, 901), window);
    EXPECT_EQ(KvfNodeSiteTestNumber(*site, 902), window);
    // No plug-in container from the host yet.
    EXPECT_EQ(KvfNodeSiteTestNumber(*site, 903), 0u);
    m_document->DeactivatePageNode(m_page);
    EXPECT_FALSE(m_node->IsActive());

    struct Case {
        bool given;
        long limit;
        int kind;
    };
    const Case cases[] = {
        {true, 12, kPDKVFShowComponent},
        {true, 10, kPDKVFTooLarge},
        {false, 50, kPDKVFUnsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.given << " " << c.limit);
        ASSERT_NO_FATAL_FAILURE(HostLimit(c.given, c.limit));
        CPDNodeKVF node(kPDTypeComponentAlt);
        node.SetDocument(m_document);
        node.SetTypeName("TestNodeVdo");
        node.SetFileSize(kKvfNodeSiteTwelveMegabytes);
        node.GetInfo().m_rect = m_node->GetInfo().m_rect;
        node.OnActive();
        EXPECT_TRUE(node.IsActive());
        EXPECT_EQ(node.GetPlaceholderKind(), c.kind);
        CPDKVFPlaceholder* placeholder = environment->FindPlaceholder(node);
        ASSERT_EQ(placeholder != nullptr, c.kind != kPDKVFShowComponent);
        if (placeholder) {
            EXPECT_EQ(placeholder->GetReason(), c.kind);
            EXPECT_EQ(placeholder->GetValue(), c.given ? c.limit : -1);
            HWND panel = placeholder->GetWindow();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(GetParent(panel), m_window);
            char name[64] = {};
            GetClassNameA(panel, name, sizeof name);
            EXPECT_STREQ(name, "PDKVFPlaceholder");
            // Its rectangle is the object's as the view shows the page.
            RECT screen = node.GetInfo().m_rect;
            m_document->PageToScreenRect(&screen);
            RECT placed{};
            GetWindowRect(panel, &placed);
            MapWindowPoints(nullptr, m_window, reinterpret_cast<POINT*>(&placed), 2);
            EXPECT_EQ(placed.left, screen.left);
            EXPECT_EQ(placed.right, screen.right);
        } else {
            CDvKVFNodeSite* shown = environment->FindSite(node);
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(KvfNodeSiteTestNumber(*shown, 901), window);
        }
        node.OnInactive();
        EXPECT_TRUE(!placeholder || placeholder->GetWindow() == nullptr);
    }
}

// The panel's first line names the object by its title, after the viewer's own words, as the
// page view paints it.
TEST_F(KvfNodePageHost, ThePanelsFirstLineNamesTheObject) {
    ASSERT_NO_FATAL_FAILURE(HostLimit(false, 0));
    const std::string title = "Intro clip";
    m_node->GetInfo().m_secondText = static_cast<char*>(std::malloc(title.size() + 1));
    ASSERT_NE(m_node->GetInfo().m_secondText, nullptr);
    std::memcpy(m_node->GetInfo().m_secondText, title.c_str(), title.size() + 1);
    m_app->GetContext().m_online = 0;
    m_document->ActivateCurrentPageNode();
    ASSERT_EQ(m_node->GetPlaceholderKind(), kPDKVFUnsupported);
    HostCanvas view(kWidth, kHeight);
    ASSERT_TRUE(m_view->PaintView(view.dc));
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    ASSERT_NE(environment, nullptr);
    CPDKVFPlaceholder* placeholder = environment->FindPlaceholder(*m_node);
    ASSERT_NE(placeholder, nullptr);
    char words[256] = {};
    ASSERT_GT(PDResource::LoadString(15567, words, sizeof words), 0);
    EXPECT_EQ(placeholder->GetFirstLine(), words + title);
    m_document->DeactivatePageNode(m_page);
}

// The plug-in container the host hands the viewer is the one a component's site gives for
// its installation and downloads.
TEST_F(KvfNodePageHost, TheHostsPluginContainerReachesTheComponents) {
    const char* bin = std::getenv("PD_TEST_BIN");
    ASSERT_NE(bin, nullptr);
    HMODULE container = LoadLibraryA((std::string(bin) + "/npmbgpc.dll").c_str());
    ASSERT_NE(container, nullptr);
    m_mod->GetApp().SetOdeDownloadParameter(container, nullptr, 7, nullptr);
    m_app->GetContext().m_online = 0;
    m_document->ActivateCurrentPageNode();
    auto* environment = dynamic_cast<CDvKVFEnvironment*>(PDGetKVFEnvironment());
    ASSERT_NE(environment, nullptr);
    CDvKVFNodeSite* site = environment->FindSite(*m_node);
    ASSERT_NE(site, nullptr);
    ASSERT_NE(site->GetComponent(), nullptr);
    EXPECT_EQ(KvfNodeSiteTestNumber(*site, 903), reinterpret_cast<uintptr_t>(container));
    EXPECT_EQ(KvfNodeSiteTestNumber(*site, 904), 7u);
    m_document->DeactivatePageNode(m_page);
    m_mod->GetApp().SetOdeDownloadParameter(nullptr, nullptr, 0, nullptr);
    SetGdiPlusFetcher(nullptr);
    FreeLibrary(container);
}

}  // namespace
