// The classic builds of a page (composites with build settings, no animation sequence) played
// as a meeting client plays them: the host opens the document, the user's keys reach the page
// view's window, and the view's own 200 ms timer starts the timed builds and the page's build
// auto-advance. The viewer's clock is moved by the test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/privileges.h"
#include "../model/resource_module.h"
#include "../objects/anim_clock.h"
#include "../objects/build_entry.h"
#include "../objects/composite_object.h"
#include "../objects/effect_formats.h"
#include "../objects/fill_format.h"
#include "../objects/shape_objects.h"
#include "advance_dialog.h"
#include "dv_app.h"
#include "headless_driver.h"
#include "page_view.h"
#include "viewer_host_fixture.h"

namespace {

// The view's tool and build timer, every 200 ms.
constexpr WPARAM kBuildTimer = 1;
constexpr DWORD kAnnotate = 256;
constexpr BYTE kTimed = kPDAdvanceTimed;
// The page turn key of the page view's commands, and its parameter "next page".
constexpr int kPageKeyCommand = 10154;

DWORD g_buildNow = 0;
DWORD BuildTicks() { return g_buildNow; }

// The composites whose build steps were drawn, in order.
std::vector<CPDCompositeObject*> g_buildDrawn;
int RecordBuildDraw(CPDCompositeObject* composite, int, HDC*, IPDObjectPage*, CDvViewBase*) {
    g_buildDrawn.push_back(composite);
    return 1;
}

PDBuildRecord BuildOf(DWORD order, BYTE advance, DWORD delay, WORD effect = 0) {
    PDBuildRecord record;
    record.order = order;
    record.advanceMode = advance;
    record.delay = delay;
    record.entryEffect = effect;
    return record;
}

// A 600-twip box filled with `colour` at (x, y), built by `build`.
void AddBuildBox(CPDDocument& doc, CPDPage& page, SHORT x, SHORT y, COLORREF colour, const PDBuildRecord& build) {
    constexpr int kShapeKind = 2;
    constexpr int kCompositeKind = 4;
    constexpr SHORT kSize = 600;
    auto add = [&](CPDObject* object) {
        object->SetDocument(&doc);
        return static_cast<DWORD>(page.AddObject(object, kShapeKind, false));
    };
    auto* fill = new CPDFillFormat();
    BYTE record[kPDFillRecordSize] = {kPDFillSolid, 0, 0, 0, GetRValue(colour), GetGValue(colour), GetBValue(colour), 0};
    fill->SetRecord(record);
    const DWORD fillKey = add(fill);
    auto* shape = new CPDPlainAutoShape();
    BYTE type = 1;
    shape->SetShapeType(&type);
    shape->SetPosition(static_cast<DWORD>(MAKELONG(x, y)));
    shape->SetSize(static_cast<DWORD>(MAKELONG(kSize, kSize)));
    shape->SetFillKey(fillKey);
    const DWORD shapeKey = add(shape);
    auto* settings = new CPDBuildSettings();
    settings->SetRecord(build);
    CPDCompositePlacement placement;
    placement.x = x;
    placement.y = y;
    placement.width = kSize;
    placement.height = kSize;
    placement.storedChildCount = 1;
    placement.buildKey = add(settings);
    auto* composite = new CPDCompositeObject();
    composite->SetPlacement(placement);
    CPDCompositeChild child{x, y, shape, shapeKey};
    composite->AddChild(&child);
    composite->SetDocument(&doc);
    page.AddObject(composite, kCompositeKind, false);
}

class PageViewBuilds : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_app->GetContext().m_online = 0;
        g_buildNow = 100000;
        PDSetTickSource(BuildTicks);
        g_buildDrawn.clear();
        PDSetPrivilege(0, kAnnotate, 1);
        PDSetPrivilege(1, kAnnotate, 1);
    }
    void TearDown() override {
        PDSetBuildEffectDrawer(nullptr);
        PDSetTickSource(nullptr);
        ViewerAppHost::TearDown();
    }

    // A document file of two pages; the first holds one box for each build, in that order
    // down the page.
    std::string SaveBuildFile(const std::vector<PDBuildRecord>& builds, const char* name = "builds.kvf") {
        const std::string path = m_folder + "/" + name;
        CPDDocument document(nullptr);
        for (int index = 0; index < 2; ++index) {
            CPDPage* page = document.NewPage();
            page->SetSize(12240, 9180);
            SHORT y = 300;
            for (const PDBuildRecord& build : index == 0 ? builds : std::vector<PDBuildRecord>{}) {
                AddBuildBox(document, *page, 600, y, RGB(255, 0, 0), build);
                y = static_cast<SHORT>(y + 900);
            }
            document.SaveWorkingPage();
        }
        EXPECT_TRUE(document.SaveFile(path.c_str(), 0));
        return path;
    }

    // Opens the file as the host does, shows it, and takes its first page as the presenter
    // (or an attendee) sees it in the page view. The effects are drawn by `RecordBuildDraw`
    // unless `drawn` asks for the real ones.
    CPDPage* Open(const std::string& path, bool presenter = true, bool recorded = true) {
        PDSetBuildEffectDrawer(recorded ? RecordBuildDraw : nullptr);
        CPDDoc* opened = nullptr;
        EXPECT_EQ(m_mod->GetApp().OpenDocument(path.c_str(), &opened, nullptr, 1, 0, 0), 1);
        m_document = dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
        if (!m_document) {
            return nullptr;
        }
        m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(m_document->GetDocumentId()), 1);
        m_document->SetPresenter(presenter);
        m_view = dynamic_cast<CDvWbView*>(m_document->GetActiveView());
        if (!m_view || !m_view->m_hWnd) {
            return nullptr;
        }
        CPDPage* page = m_view->GetDisplayPage();
        return page && page->GetPageNumber() == 0 ? page : nullptr;
    }

    // The user's key, as the page view's window gets it.
    void Key(WPARAM key) { SendMessageA(m_view->m_hWnd, WM_KEYDOWN, key, 0); }
    // The clock at `at` and a tick of the view's build timer.
    void Tick(DWORD at) {
        g_buildNow = at;
        SendMessageA(m_view->m_hWnd, WM_TIMER, kBuildTimer, 0);
    }
    // The page's builds in their order.
    std::vector<CPDCompositeObject*> Builds(CPDPage* page) const { return page->GetBuildList(); }

    CPDDocument* m_document = nullptr;
    CDvWbView* m_view = nullptr;
};

TEST_F(PageViewBuilds, TimedBuildsFollowTheClickBuildOnTheViewsTimerAndOneBackKeyRewindsThemAll) {
    CPDPage* page = Open(SaveBuildFile(
        {BuildOf(1, 0, 0), BuildOf(2, kTimed, 500), BuildOf(3, kTimed, 0), BuildOf(4, kTimed, 1000)}));
    ASSERT_NE(page, nullptr);
    const std::vector<CPDCompositeObject*> b = Builds(page);
    ASSERT_EQ(b.size(), 4u);
    CPDCompositeObject* c = b[0];
    CPDCompositeObject* t1 = b[1];
    CPDCompositeObject* t2 = b[2];
    CPDCompositeObject* t3 = b[3];
    Tick(g_buildNow + 5000);
    EXPECT_TRUE(g_buildDrawn.empty()) << "a click build waits for the key";

    Key(VK_SPACE);
    EXPECT_EQ(g_buildDrawn, std::vector<CPDCompositeObject*>{c});
    EXPECT_TRUE(c->IsBuildFinished());
    EXPECT_EQ(page->GetCurrentBuild(), t1);

    const DWORD stamp = page->GetTimeStamp();
    Tick(stamp + 500);
    EXPECT_EQ(g_buildDrawn.size(), 1u) << "the delay must have passed";
    Tick(stamp + 501);
    Tick(g_buildNow + 1);
    EXPECT_EQ(g_buildDrawn, (std::vector<CPDCompositeObject*>{c, t1, t2}));
    Tick(g_buildNow + 1000);
    EXPECT_EQ(g_buildDrawn.size(), 3u);
    Tick(g_buildNow + 1);
    EXPECT_EQ(g_buildDrawn, (std::vector<CPDCompositeObject*>{c, t1, t2, t3}));
    EXPECT_EQ(page->GetCurrentBuild(), nullptr);
    for (CPDCompositeObject* built : {c, t1, t2, t3}) {
        EXPECT_TRUE(built->IsBuildFinished());
    }

    Key(VK_LEFT);
    EXPECT_EQ(m_document->GetCurrentPageNumber(), 0) << "stepping back stays on the page";
    EXPECT_EQ(page->GetCurrentBuild(), c);
    for (CPDCompositeObject* rewound : {c, t1, t2, t3}) {
        EXPECT_FALSE(rewound->IsBuildFinished());
        EXPECT_EQ(rewound->GetBuildStep(), 0);
        EXPECT_FALSE(rewound->IsBuildVisible());
    }
    // The next forward key plays the same sequence again.
    Key(VK_RIGHT);
    EXPECT_EQ(g_buildDrawn.back(), c);
    EXPECT_EQ(page->GetCurrentBuild(), t1);
}

TEST_F(PageViewBuilds, OnlyTheBuildTimerOfTheDocumentsActiveViewStartsATimedBuild) {
    CPDPage* page = Open(SaveBuildFile({BuildOf(1, kTimed, 0)}));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Builds(page).size(), 1u);
    // The animation timer is the sequence's; the page has none, and the build waits.
    g_buildNow += 10;
    SendMessageA(m_view->m_hWnd, WM_TIMER, 200001, 0);
    EXPECT_TRUE(g_buildDrawn.empty());
    // The slide show's view, while it shows, is the document's active view: the page
    // view's timer then starts nothing.
    CDvViewBase* full = m_app->GetViewOfKind(kDvFullScreenViewKind);
    ASSERT_NE(full, nullptr);
    HWND shown = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, m_parent, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    full->m_hWnd = shown;
    full->m_document = m_document;
    ASSERT_NE(m_document->GetActiveView(), m_view);
    Tick(g_buildNow + 10);
    EXPECT_TRUE(g_buildDrawn.empty());
    full->m_hWnd = nullptr;
    full->m_document = nullptr;
    DestroyWindow(shown);
    Tick(g_buildNow + 10);
    EXPECT_EQ(g_buildDrawn, Builds(page));
}

TEST_F(PageViewBuilds, AnAttendeesTimedBuildsStartOnceTheirPageKeysTurnPages) {
    // A document that is no presentation: its page keys turn pages.
    CPDPage* page = Open(SaveBuildFile({BuildOf(1, kTimed, 0)}), false);
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(m_document->IsPresentation());
    ASSERT_EQ(Builds(page).size(), 1u);
    Tick(g_buildNow + 10);
    EXPECT_TRUE(g_buildDrawn.empty()) << "an attendee's view does not time the builds by itself";
    // Without the right to annotate, the builds still go on while the second stage of an
    // import is awaited.
    PDSetPrivilege(0, kAnnotate, 0);
    Tick(g_buildNow + 10);
    EXPECT_TRUE(g_buildDrawn.empty());
    m_app->m_twoStagePending = 1;
    Tick(g_buildNow + 10);
    m_app->m_twoStagePending = 0;
    EXPECT_EQ(g_buildDrawn, Builds(page));
    PDSetPrivilege(0, kAnnotate, 1);

    // On the next document the page keys set the document's build timer going.
    CPDPage* second = Open(SaveBuildFile({BuildOf(1, kTimed, 0)}, "second.kvf"), false);
    ASSERT_NE(second, nullptr);
    g_buildDrawn.clear();
    Tick(g_buildNow + 10);
    EXPECT_TRUE(g_buildDrawn.empty());
    SendMessageA(m_view->m_hWnd, WM_COMMAND, kPageKeyCommand, 0);
    EXPECT_EQ(m_document->m_buildTimerFlag, 0) << "only the page keys";
    const auto id = static_cast<long>(m_document->GetDocumentId());
    m_mod->GetApp().GoTo(id, PD_STEP_NEXT);
    HostPumpFor(10);
    ASSERT_EQ(m_document->GetCurrentPageNumber(), 1);
    EXPECT_EQ(m_document->m_buildTimerFlag, 1);
    m_mod->GetApp().GoTo(id, PD_STEP_PREVIOUS);
    HostPumpFor(10);
    ASSERT_EQ(m_document->GetCurrentPageNumber(), 0);
    CPDPage* shown = m_view->GetDisplayPage();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->GetBuildList().size(), 1u);
    ASSERT_NE(shown->GetCurrentBuild(), nullptr);
    g_buildDrawn.clear();
    Tick(g_buildNow + 10);
    EXPECT_EQ(g_buildDrawn, shown->GetBuildList());
}

// One key is one step: on a page of click builds drawn by the effect player, a forward key
// pressed and released plays the next build only, in the page view and in the slide show
// (Page Down comes through the keyboard hook).
TEST_F(PageViewBuilds, OneKeyPlaysOneBuild) {
    constexpr WORD kAppear = 0x0101;
    const std::string path =
        SaveBuildFile({BuildOf(1, 0, 0, kAppear), BuildOf(2, 0, 0, kAppear), BuildOf(3, 0, 0, kAppear)});
    for (bool show : {false, true}) {
        SCOPED_TRACE(show ? "slide show" : "page view");
        ASSERT_NE(Open(path, true, false), nullptr);
        HWND window = m_view->m_hWnd;
        if (show) {
            m_mod->GetApp().SetAnnotationState(0, 0);
            HostPumpFor(50);
            window = m_mod->GetApp().GetPDWindow(PD_WND_FULLSCREEN);
            ASSERT_NE(window, nullptr);
            ASSERT_EQ(m_document->GetActiveView()->m_hWnd, window);
        }
        CPDPage* page = dynamic_cast<CDvWbView*>(m_document->GetActiveView())->GetDisplayPage();
        ASSERT_NE(page, nullptr);
        const std::vector<CPDCompositeObject*> b = Builds(page);
        ASSERT_EQ(b.size(), 3u);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        SetFocus(window);
        const int keys[] = {VK_SPACE, VK_NEXT, VK_RIGHT};
        for (size_t played = 1; played <= b.size(); ++played) {
            SCOPED_TRACE(played);
            pd::user::injectKey(keys[played - 1], true);
            pd::user::pumpMessages();
            pd::user::injectKey(keys[played - 1], false);
            HostPumpFor(20);
            for (size_t i = 0; i < b.size(); ++i) {
                EXPECT_EQ(b[i]->IsBuildFinished(), i < played) << i;
            }
            EXPECT_EQ(page->GetCurrentBuild(), played < b.size() ? b[played] : nullptr);
        }
        EXPECT_EQ(m_document->GetCurrentPageNumber(), 0);
        if (show) {
            m_mod->GetApp().SelectViewMode(static_cast<long>(m_document->GetDocumentId()), PD_VIEW_NORMAL, 0);
            HostPumpFor(20);
        }
        m_app->ClearDocument(static_cast<DWORD>(m_document->GetDocumentId()), false);
    }
}

TEST_F(PageViewBuilds, NoBuildStartsWhileTheDocumentsAnimationsAreOff) {
    CPDPage* page = Open(SaveBuildFile({BuildOf(1, kTimed, 0)}));
    ASSERT_NE(page, nullptr);
    m_document->SetAnimationsOn(false);
    Tick(g_buildNow + 10);
    EXPECT_TRUE(g_buildDrawn.empty());
    m_document->SetAnimationsOn(true);
    Tick(g_buildNow + 10);
    EXPECT_EQ(g_buildDrawn.size(), 1u);
}


// The auto-advance dialog, started on the document shown with a period of `seconds`.
class PageViewBuildsAdvancing : public PageViewBuilds {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(PageViewBuilds::SetUp());
        m_resources = LoadLibraryA("mbres.dll");
        ASSERT_NE(m_resources, nullptr);
        m_previous = PDSkin::ResourceModule();
        PDSkin::ResourceModule() = m_resources;
    }
    void TearDown() override {
        m_dialog.reset();
        m_app->SetAdvanceDocument(0);
        m_app->GetAdvanceState().running = false;
        PDSkin::ResourceModule() = m_previous;
        FreeLibrary(m_resources);
        PageViewBuilds::TearDown();
    }
    void StartAdvancing(int seconds) {
        m_dialog = std::make_unique<CDvAdvancePageDlg>(m_app);
        HWND window = m_dialog->Create(m_parent);
        ASSERT_NE(window, nullptr);
        SetDlgItemTextA(window, CDvAdvancePageDlg::kMinutes, "00");
        SetDlgItemTextA(window, CDvAdvancePageDlg::kSeconds, std::to_string(seconds).c_str());
        SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(CDvAdvancePageDlg::kStart | (BN_CLICKED << 16)),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, CDvAdvancePageDlg::kStart)));
        ASSERT_EQ(m_dialog->m_running, 1);
    }

    std::unique_ptr<CDvAdvancePageDlg> m_dialog;
    HMODULE m_resources = nullptr;
    HINSTANCE m_previous = nullptr;
};

TEST_F(PageViewBuildsAdvancing, AClickBuildPlaysByItselfTwoSecondsAfterThePreviousButNotAtExactlyTwo) {
    struct Case {
        const char* name;
        DWORD start;
    };
    // The second case starts just before the tick count wraps: 2000 ms later lies past zero.
    const Case cases[] = {{"plain", 100000}, {"across the wrap", 0xFFFFFF00u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_buildNow = c.start;
        g_buildDrawn.clear();
        CPDPage* page = Open(SaveBuildFile({BuildOf(1, 0, 0), BuildOf(2, 0, 0)}, "advance.kvf"));
        ASSERT_NE(page, nullptr);
        const std::vector<CPDCompositeObject*> b = Builds(page);
        ASSERT_EQ(b.size(), 2u);
        ASSERT_NO_FATAL_FAILURE(StartAdvancing(5));
        // Starting plays the first click build at once and arms the next.
        ASSERT_EQ(g_buildDrawn, std::vector<CPDCompositeObject*>{b[0]});
        ASSERT_TRUE(page->IsAutoAdvanceArmed());
        EXPECT_EQ(page->GetArmedTick(), c.start);
        Tick(c.start + 2000);
        EXPECT_EQ(g_buildDrawn.size(), 1u);
        Tick(c.start + 2001);
        EXPECT_EQ(g_buildDrawn, b);
        EXPECT_FALSE(page->IsAutoAdvanceArmed());
        m_dialog.reset();
        m_app->SetAdvanceDocument(0);
        m_app->GetAdvanceState().running = false;
        m_app->ClearDocument(static_cast<DWORD>(m_document->GetDocumentId()), false);
    }
}

// Started, the countdown waits for the page's builds when they take longer than the period:
// each build that waits for a click counts 1000, a click build after it 2000, the last build
// 4000, all taken as milliseconds. With animations off the page asks for no time.
TEST_F(PageViewBuildsAdvancing, TheCountdownWaitsForThePagesBuilds) {
    struct Case {
        const char* name;
        std::vector<PDBuildRecord> builds;
        bool animations;
        int seconds;
    };
    const Case cases[] = {
        {"one timed build", {BuildOf(1, kTimed, 0)}, true, 4000 / 1000 + 1},
        {"one timed build, animations off", {BuildOf(1, kTimed, 0)}, false, 1},
        {"two click builds", {BuildOf(1, 0, 0), BuildOf(2, 0, 0)}, true, (1000 + 2000 + 1000 + 4000) / 1000 + 1},
        {"a click build, then a timed one", {BuildOf(1, 0, 0), BuildOf(2, kTimed, 0)}, true, (1000 + 4000) / 1000 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPDPage* page = Open(SaveBuildFile(c.builds, "summary.kvf"));
        ASSERT_NE(page, nullptr);
        m_document->SetAnimationsOn(c.animations);
        ASSERT_NO_FATAL_FAILURE(StartAdvancing(1));
        EXPECT_EQ(m_app->GetAdvanceState().remaining, c.seconds);
        m_dialog.reset();
        m_app->SetAdvanceDocument(0);
        m_app->GetAdvanceState().running = false;
        m_app->ClearDocument(static_cast<DWORD>(m_document->GetDocumentId()), false);
    }
}

}  // namespace

