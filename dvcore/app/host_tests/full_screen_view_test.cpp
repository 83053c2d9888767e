// The slide show's view as the host drives it: attached to the full-screen frame, turning
// pages, and showing a page picked in the sorter.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/page_object_store.h"
#include "../objects/annotation_objects.h"
#include "dv_app.h"
#include "dv_app_sharing.h"
#include "event_records.h"
#include "frames.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

class FullScreenViewHost : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_main = static_cast<CDvMainFrame*>(m_app->GetMainFrame());
        m_fullFrame = static_cast<CDvFullScreenFrame*>(m_app->GetFullScreenFrame());
        m_full = dynamic_cast<CDvWbFullScrnView*>(static_cast<CDvViewBase*>(m_app->GetViews()[1]));
        m_sorter = dynamic_cast<CDvWbSortView*>(static_cast<CDvViewBase*>(m_app->GetViews()[2]));
        ASSERT_NE(m_full, nullptr);
        ASSERT_NE(m_sorter, nullptr);
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        for (int i = 0; i < 3; ++i) {
            m_document->NewPage();
            m_document->SaveWorkingPage();
        }
        ASSERT_NE(m_document->LoadPage(0, false), nullptr);
        m_app->m_activeDocument = m_document;
        m_full->m_document = m_document;
        m_document->SetCurrentPage(0);
    }
    void TearDown() override {
        if (m_fullFrame) {
            m_fullFrame->DetachView(false);
        }
        m_main->GetThumbnailFrame().DetachView(false);
        m_full->m_document = nullptr;
        ViewerAppHost::TearDown();
    }

    // The show's frame made, with the show's view attached in it.
    void AttachShow() {
        ASSERT_TRUE(m_fullFrame->Create(m_mod->GetHWnd()));
        m_fullFrame->AttachView(m_full, false);
        ASSERT_NE(m_full->m_hWnd, nullptr);
    }
    // The page view, showing the test's document.
    CDvViewBase* PageViewOnDocument() {
        CDvViewBase* page = m_app->GetPageView();
        page->m_document = m_document;
        return page;
    }
    // Whether what `act` does leaves the show's window to be painted again.
    template <typename Act>
    bool RepaintsTheShow(Act act) {
        ValidateRect(m_full->m_hWnd, nullptr);
        act();
        RECT dirty{};
        return GetUpdateRect(m_full->m_hWnd, &dirty, FALSE) != FALSE;
    }

    CDvMainFrame* m_main = nullptr;
    CDvFullScreenFrame* m_fullFrame = nullptr;
    CDvWbFullScrnView* m_full = nullptr;
    CDvWbSortView* m_sorter = nullptr;
    CPDDocument* m_document = nullptr;
};

TEST_F(FullScreenViewHost, AttachingHidesBothBarsAndStartsTimersOneAndThreeOnly) {
    ASSERT_NE(m_fullFrame, nullptr);
    ASSERT_TRUE(m_fullFrame->Create(m_mod->GetHWnd()));
    CDvFrameScrollBars* bars = m_fullFrame->GetScrollBars();
    ASSERT_NE(bars, nullptr);
    bars->ShowScrollBar(kDvHorizontalBar, true);
    bars->ShowScrollBar(kDvVerticalBar, true);
    ASSERT_TRUE(bars->IsScrollBarShown(kDvHorizontalBar));
    ASSERT_TRUE(bars->IsScrollBarShown(kDvVerticalBar));
    m_fullFrame->AttachView(m_full, false);
    ASSERT_EQ(m_fullFrame->GetAttachedView(), m_full);
    ASSERT_NE(m_full->m_hWnd, nullptr);
    EXPECT_FALSE(bars->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_FALSE(bars->IsScrollBarShown(kDvVerticalBar));
    // Killing a timer answers whether it ran.
    EXPECT_TRUE(KillTimer(m_full->m_hWnd, 1));
    EXPECT_FALSE(KillTimer(m_full->m_hWnd, 2));
    EXPECT_TRUE(KillTimer(m_full->m_hWnd, 3));
    EXPECT_EQ(m_full->GetPageNumber(), m_document->GetCurrentPageIndex());
}

// The show's view shows a scroll bar only in a direction where the page does not fit, and no
// bar across a page fitted to its width; the page view in the same state shows both.
TEST_F(FullScreenViewHost, TheShowsViewShowsOnlyTheBarsThePageNeeds) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    ShowWindow(m_fullFrame->m_hWnd, SW_SHOW);
    CDvFrameScrollBars* bars = m_fullFrame->GetScrollBars();
    ASSERT_NE(bars, nullptr);
    RECT client{};
    GetClientRect(m_full->m_hWnd, &client);
    ASSERT_GT(client.right, 100);
    ASSERT_GT(client.bottom, 100);
    CPDPage* page = m_document->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    // Twips per pixel at zoom 1 on the 96-dpi screen.
    constexpr double kTwipsPerPixel = 15.0;
    struct Case {
        const char* name;
        int width;
        int height;
        // The page's longer side as a multiple of the client's side along it.
        double over;
        bool alongWidth;
        int fitMode;
        bool horizontal;
        bool vertical;
    };
    const Case cases[] = {
        {"tall", 4000, 15840, 1.5, false, 0, false, true},
        {"wide", 15840, 4000, 1.5, true, 0, true, false},
        {"wide fitted to its width", 15840, 4000, 1.5, true, 2, false, false},
        {"large both ways", 12240, 15840, 3.0, false, 0, true, true},
        {"small", 12240, 15840, 0.5, false, 0, false, false},
    };
    for (const Case& c : cases) {
        page->SetSize(c.width, c.height);
        m_document->m_fitMode = c.fitMode;
        const double zoom = c.alongWidth ? c.over * client.right * kTwipsPerPixel / c.width
                                         : c.over * client.bottom * kTwipsPerPixel / c.height;
        m_fullFrame->RouteEvent(11600, static_cast<int>(zoom * 10000));
        m_full->OnDocumentEvent(kPDEventRedraw, 0);
        EXPECT_EQ(bars->IsScrollBarShown(kDvHorizontalBar), c.horizontal) << c.name;
        EXPECT_EQ(bars->IsScrollBarShown(kDvVerticalBar), c.vertical) << c.name;
        if (!c.horizontal && c.vertical) {
            EXPECT_EQ(m_full->GetDocOffsetX(), 0) << c.name;
        }
    }
    m_document->m_fitMode = 0;
}

std::vector<std::vector<long long>>* g_fullCalls = nullptr;
int FullRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (g_fullCalls) {
        g_fullCalls->push_back({type, command, static_cast<long long>(value1), static_cast<long long>(value2)});
    }
    return 0;
}

TEST_F(FullScreenViewHost, ThePageViewEndsTheShowThroughItsWindowAndTellsTheHostTheModes) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    CDvViewBase* page = PageViewOnDocument();
    std::vector<std::vector<long long>> calls;
    g_fullCalls = &calls;
    SetHostCallOut(FullRecordCall);
    EXPECT_TRUE(page->OnEvent(10110, 1));
    SetHostCallOut(nullptr);
    g_fullCalls = nullptr;
    // The modes as the show left them.
    long fullScreen = 0;
    long flags = 0;
    m_app->GetViewMode(&fullScreen, &flags);
    // The show's frame heard the command from its view's window and is gone.
    EXPECT_FALSE(m_fullFrame->HasWindow());
    const std::vector<long long> told = {3, 101, m_document->GetDocumentId(),
                                         static_cast<long long>((static_cast<DWORD>(fullScreen) << 16) | flags)};
    EXPECT_NE(std::find(calls.begin(), calls.end(), told), calls.end());
}

// The presenter's viewport reaches the other views of its document: a show that follows the
// presenter is drawn again.
TEST_F(FullScreenViewHost, ThePresentersViewportRepaintsAFollowingShowOnItsPage) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    CDvViewBase* page = PageViewOnDocument();
    m_document->SetFollowFlag(true);
    m_app->m_presenter = 1;
    struct Case {
        bool follow;
        bool repainted;
    } const cases[] = {{true, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.follow);
        m_document->SetFollowFlag(c.follow);
        EXPECT_EQ(RepaintsTheShow([&] { page->OnEvent(10123, 0); }), c.repainted);
    }
    m_app->m_presenter = 0;
    m_document->SetFollowFlag(false);
}

// A show that does not follow the presenter stands for the document's current page, not the
// page on display: clearing the page's annotations from the show's window clears the
// current page's, and the show repaints for the current page's store only.
TEST_F(FullScreenViewHost, TheShowStandsForTheCurrentPageNotTheDisplayedOne) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    m_document->SetFollowFlag(false);
    m_document->SetCurrentPage(2);
    ASSERT_EQ(m_document->GetDisplayPageNumber(), 0);
    ASSERT_EQ(m_document->GetCurrentPageIndex(), 2);
    for (int page : {0, 2}) {
        ASSERT_TRUE(m_document->AddObjectToStore(page, new CPDAnnoRect()));
    }
    const auto held = [&](int page) {
        CPDPageObjectStore* store = m_document->FindPageObjectStore(page);
        return store && !store->IsEmpty();
    };
    ASSERT_TRUE(held(0));
    ASSERT_TRUE(held(2));
    EXPECT_TRUE(RepaintsTheShow([&] { SendMessageA(m_full->m_hWnd, WM_COMMAND, 10117, 0); }));
    EXPECT_TRUE(held(0));
    EXPECT_FALSE(held(2));
    // The store of the page on display cleared elsewhere leaves the show as it is.
    EXPECT_FALSE(RepaintsTheShow([&] { m_document->ClearPageStore(0); }));
    EXPECT_FALSE(held(0));
}

// The application announces a presenter's view position through the frames: only a presenter
// does, and only once the active document's fit mode is set.
TEST_F(FullScreenViewHost, AnnouncedZoomPositionReachesTheFollowingShow) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    PageViewOnDocument();
    m_document->SetFollowFlag(true);
    struct Case {
        int presenter;
        int fitMode;
        bool repainted;
    } const cases[] = {{1, 1, true}, {1, 0, true}, {0, 1, false}, {1, -1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presenter << " " << c.fitMode);
        m_app->m_presenter = c.presenter;
        m_document->m_fitMode = c.fitMode;
        EXPECT_EQ(RepaintsTheShow([&] { m_app->AnnounceZoomPosition(0); }), c.repainted);
    }
    m_app->m_presenter = 0;
    m_document->m_fitMode = 0;
    m_document->SetFollowFlag(false);
}

// A document starts with no fit chosen: the presenter's view position is announced only once
// the host has chosen one.
TEST_F(FullScreenViewHost, AZoomPositionIsAnnouncedOnceAFitIsChosen) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    PageViewOnDocument();
    m_document->m_fitMode = -1;  // as a document without a first page to fit by
    m_document->SetFollowFlag(true);
    m_app->m_presenter = 1;
    const auto announce = [&] { m_app->AnnounceZoomPosition(0); };
    EXPECT_FALSE(RepaintsTheShow(announce));
    m_mod->GetApp().SetZoom(0, -2);
    EXPECT_TRUE(RepaintsTheShow(announce));
    m_app->m_presenter = 0;
    m_document->SetFollowFlag(false);
}

// The presenter's show start and end, as the sharing view hands them to the application: the
// page view showing the active document runs them with the show's own view; not for the
// whiteboard, and a show already running is not started again.
TEST_F(FullScreenViewHost, ThePresentersShowStartsAndEndsTheFollowingShow) {
    CDvViewBase* page = m_app->GetPageView();
    CDvAppSharingHost received(m_app);
    CPDDocBase* whiteboard = m_app->GetWhiteboard();
    ASSERT_NE(whiteboard, nullptr);
    m_app->m_activeDocument = whiteboard;
    page->m_document = whiteboard;
    received.HandleEvent(10109, 0);
    EXPECT_FALSE(m_fullFrame->HasWindow());

    m_app->m_activeDocument = m_document;
    page->m_document = m_document;
    received.HandleEvent(10109, 0);
    ASSERT_TRUE(m_fullFrame->HasWindow());
    const HWND show = m_fullFrame->m_hWnd;
    EXPECT_EQ(m_fullFrame->GetAttachedView(), m_full);
    EXPECT_TRUE(m_app->IsFullScreenViewVisible());
    EXPECT_EQ(m_app->GetContext().m_presentationMode, 2);
    received.HandleEvent(10109, 0);
    EXPECT_EQ(m_fullFrame->m_hWnd, show);

    received.HandleEvent(10110, 0);
    EXPECT_FALSE(m_fullFrame->HasWindow());
    EXPECT_FALSE(IsWindow(show));
    EXPECT_FALSE(m_app->IsFullScreenViewVisible());
    EXPECT_EQ(m_app->GetContext().m_presentationMode, 0);
    EXPECT_EQ(m_main->GetAttachedView(), page);
}

// The show's start reaches the page view as 10007: the application gets the full-screen view
// itself (its record, named by a key for the length of the call) and shows it in the show's
// own window; the page view stays in the main frame.
TEST_F(FullScreenViewHost, ThePageViewHandsTheShowsViewToTheApplication) {
    CDvViewBase* page = PageViewOnDocument();
    ASSERT_EQ(m_main->GetAttachedView(), page);
    // Another parameter asks for nothing.
    EXPECT_EQ(page->OnDocumentEvent(10007, 1), 1);
    EXPECT_FALSE(m_fullFrame->HasWindow());
    EXPECT_EQ(page->OnDocumentEvent(10007, 0), 1);
    EXPECT_TRUE(m_fullFrame->HasWindow());
    EXPECT_EQ(m_fullFrame->GetAttachedView(), m_full);
    EXPECT_EQ(m_main->GetAttachedView(), page);
    DestroyWindow(m_fullFrame->m_hWnd);
}

// 10015 names the document to whoever handles the 10203 it routes, while the call runs only.
TEST_F(FullScreenViewHost, ThePageViewNamesItsDocumentToTheFrameNotice) {
    struct Listener : CPDBase {
        bool OnEvent(int code, int param) override {
            if (code == 10203) {
                key = param;
                document = CDvEventRecordOf<CPDDocument>(param, CDvRecordKind::Document);
                asView = CDvEventRecordOf<CDvViewBase>(param, CDvRecordKind::View);
            }
            return false;
        }
        int key = 0;
        CPDDocument* document = nullptr;
        CDvViewBase* asView = nullptr;
    };
    CDvViewBase* page = PageViewOnDocument();
    CPDBase first;
    Listener listener;
    const bool addFirst = page->GetHandlers().empty();
    if (addFirst) {
        page->AddHandler(&first);
    }
    page->AddHandler(&listener);
    EXPECT_EQ(page->OnDocumentEvent(10015, 0), 1);
    page->RemoveHandler(&listener);
    if (addFirst) {
        page->RemoveHandler(&first);
    }
    EXPECT_EQ(listener.document, m_document);
    EXPECT_EQ(listener.asView, nullptr);
    EXPECT_NE(listener.key, 0);
    // After the call the key names nothing.
    EXPECT_EQ(CDvResolveEventRecord(listener.key, CDvRecordKind::Document), nullptr);
}

// The show's window wants every key and leaves a resize to the default handling: no
// snapshot reason, unlike the page view.
TEST_F(FullScreenViewHost, TheShowsWindowTakesEveryKeyAndLeavesItsSizeAlone) {
    ASSERT_NO_FATAL_FAILURE(AttachShow());
    EXPECT_EQ(SendMessageA(m_full->m_hWnd, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_WANTALLKEYS));
    m_app->m_snapshotReason = 0;
    SendMessageA(m_full->m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELONG(640, 480));
    EXPECT_EQ(m_app->m_snapshotReason, 0);
    CDvViewBase* page = m_app->GetPageView();
    ASSERT_NE(page->m_hWnd, nullptr);
    SendMessageA(page->m_hWnd, WM_SIZE, SIZE_RESTORED, MAKELONG(640, 480));
    EXPECT_NE(m_app->m_snapshotReason, 0);
    m_app->m_snapshotReason = 0;
}

TEST_F(FullScreenViewHost, APagePickedInTheSorterIsShownAndTheSorterDetached) {
    m_main->GetThumbnailFrame().AttachView(m_sorter, false);
    ASSERT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), m_sorter);
    m_sorter->SetSourceView(m_full);
    ASSERT_EQ(m_document->GetDisplayPageNumber(), 0);
    // A request for another view changes nothing.
    EXPECT_FALSE(m_full->OnShowPageRequest(2, m_app->GetPageView(), m_sorter));
    EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), m_sorter);
    EXPECT_EQ(m_document->GetDisplayPageNumber(), 0);

    EXPECT_TRUE(m_full->OnShowPageRequest(2, m_full, m_sorter));
    EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), nullptr);
    EXPECT_EQ(m_sorter->m_parentFrame, nullptr);
    EXPECT_EQ(m_sorter->GetSourceView(), nullptr);
    EXPECT_EQ(m_document->GetDisplayPageNumber(), 2);
    EXPECT_EQ(m_document->GetLastViewedPage(), 0);
}

TEST_F(FullScreenViewHost, NavigationTurnsThePageWithoutThePaneAndDoneIsSwallowed) {
    ASSERT_EQ(m_document->GetCurrentPageIndex(), 0);
    // The low word is the step's argument; the high word only keeps the focus where it is.
    EXPECT_TRUE(m_full->OnEvent(kPDNavNext, 1));
    EXPECT_EQ(m_document->GetCurrentPageIndex(), 1);
    EXPECT_TRUE(m_full->OnEvent(kPDNavNext, 0x10001));
    EXPECT_EQ(m_document->GetCurrentPageIndex(), 2);
    EXPECT_TRUE(m_full->OnEvent(10503, 0));
    EXPECT_EQ(m_document->GetCurrentPageIndex(), 2);
    // Without a document it is still the view's.
    m_full->m_document = nullptr;
    EXPECT_TRUE(m_full->OnEvent(kPDNavNext, 0));
    EXPECT_EQ(m_full->GetPageNumber(), -1);
}

}  // namespace
