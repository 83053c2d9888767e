// The page-list pane as a meeting client drives it: the host opens a document file through
// the path-list escape, turns the pane on and off through the annotation-state and view-mode
// entries, asks whether it shows, and the user picks pages in it.
#include <gtest/gtest.h>
#include <win32/resource_counts.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "../model/message_box.h"
#include "../model/privileges.h"
#include "../model/resource_module.h"
#include "box_composite.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "notes_view.h"
#include "page_view.h"
#include "sort_view.h"
#include "viewer_host_fixture.h"

namespace {

constexpr LONG kPanePageWidth = 12240;
constexpr LONG kPanePageHeight = 15840;
// Each page carries one red box, a page's width over ten further right on each page.
constexpr SHORT kPaneBoxY = 1200;
constexpr SHORT kPaneBoxSize = 2400;
constexpr SHORT kPaneBoxStep = 3000;
constexpr COLORREF kPaneRed = RGB(255, 0, 0);
constexpr DWORD kPaneAnnotate = 256;

struct PaneCall {
    int type;
    int command;
    DWORD_PTR value1;
    DWORD_PTR value2;
};
std::vector<PaneCall>* g_paneCalls = nullptr;
// What the host does when it hears a call-out, after it noted it.
std::function<void(int, int)> g_paneCallHook;

int PaneRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (g_paneCalls) {
        g_paneCalls->push_back({type, command, value1, value2});
    }
    if (g_paneCallHook) {
        g_paneCallHook(type, command);
    }
    return 0;
}

SHORT PaneBoxX(int page) { return static_cast<SHORT>(600 + kPaneBoxStep * page); }

int PaneCountWindows() {
    int count = 0;
    EnumWindows(
        [](HWND window, LPARAM counter) {
            ++*reinterpret_cast<int*>(counter);
            EnumChildWindows(
                window,
                [](HWND, LPARAM inner) {
                    ++*reinterpret_cast<int*>(inner);
                    return TRUE;
                },
                counter);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

class PageListPane : public ViewerAppHost {
protected:
    void BeforeInstance() override {
        m_temp.emplace("pd_page_list");
        ASSERT_TRUE(m_temp->Made());
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        g_paneCalls = &m_calls;
        SetHostCallOut(PaneRecordCall);
        m_main = dynamic_cast<CDvMainFrame*>(m_app->GetMainFrame());
        ASSERT_NE(m_main, nullptr);
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        m_sorter = dynamic_cast<CDvWbSortView*>(static_cast<CDvViewBase*>(m_app->GetViews()[2]));
        ASSERT_NE(m_sorter, nullptr);
        // Offline, an opened document becomes the active one.
        m_app->GetContext().m_online = 0;
        // Room for the pane and a page beside it.
        MoveWindow(m_parent, 0, 0, 800, 600, TRUE);
        pd::user::pumpMessages();
    }
    void TearDown() override {
        SetHostCallOut(nullptr);
        g_paneCallHook = nullptr;
        g_paneCalls = nullptr;
        ViewerAppHost::TearDown();
        m_temp.reset();
    }

    // A document file of letter pages, each with its red box, opened through the host's
    // path-list escape; the document opened.
    CPDDocument* OpenBoxes(int pages, SHORT boxY = kPaneBoxY) {
        const std::string path = m_folder + "/boxes" + std::to_string(pages) + "_" + std::to_string(boxY) + ".kvf";
        {
            CPDDocument source(m_app);
            for (int index = 0; index < pages; ++index) {
                CPDPage* page = source.NewPage();
                page->SetSize(kPanePageWidth, kPanePageHeight);
                HostAddBoxComposite(source, *page, PaneBoxX(index), boxY, kPaneBoxSize, kPaneRed);
                source.SaveWorkingPage();
            }
            EXPECT_TRUE(source.SaveFile(path.c_str(), 0));
        }
        std::vector<unsigned char> list = {1, 0, 0, 0, static_cast<unsigned char>(path.size()),
                                           static_cast<unsigned char>(path.size() >> 8), 0, 0};
        list.insert(list.end(), path.begin(), path.end());
        long out = -1;
        EXPECT_EQ(m_mod->PDEscapeParameter(12, 0, 0, list.data(), static_cast<unsigned long>(list.size()), &out), 0);
        pd::user::pumpMessages();
        return dynamic_cast<CPDDocument*>(m_app->GetActiveDocument());
    }
    long Query(long state) {
        long value = -7;
        m_mod->GetApp().GetAnnotationState(state, &value);
        return value;
    }
    int CountCalls(int type, int command, DWORD_PTR value1, DWORD_PTR value2) const {
        int n = 0;
        for (const PaneCall& call : m_calls) {
            n += call.type == type && call.command == command && call.value1 == value1 && call.value2 == value2;
        }
        return n;
    }
    // The next page, as the host's command window asks for it.
    void NextPage() {
        SendMessageA(GetParent(m_main->m_hWnd), WM_COMMAND, 10105, 0);
        pd::user::pumpMessages();
    }
    // A click on the middle of a thumbnail, where the user points.
    void ClickThumbnail(int index) {
        const POINT origin = m_sorter->GetThumbOrigin(index);
        POINT screen = {origin.x + m_sorter->GetThumbWidth() / 2, origin.y + m_sorter->GetThumbHeight() / 2};
        ClientToScreen(m_sorter->m_hWnd, &screen);
        SetCursorPos(screen.x, screen.y);
        POINT client = {origin.x + m_sorter->GetThumbWidth() / 2, origin.y + m_sorter->GetThumbHeight() / 2};
        SendMessageA(m_sorter->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, static_cast<LPARAM>(MAKELONG(client.x, client.y)));
        pd::user::pumpMessages();
    }

    // The box around the red pixels of a page's thumbnail as the pane shows it; empty for none.
    RECT RedInThumbnail(int page) {
        const POINT origin = m_sorter->GetThumbOrigin(page);
        const int w = m_sorter->GetThumbWidth();
        const int h = m_sorter->GetThumbHeight();
        RECT box = {origin.x + w, origin.y + h, origin.x, origin.y};
        HDC dc = GetDC(m_sorter->m_hWnd);
        for (int y = origin.y; y < origin.y + h; ++y) {
            for (int x = origin.x; x < origin.x + w; ++x) {
                if ((GetPixel(dc, x, y) & 0xFFFFFF) == kPaneRed) {
                    box = {std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
                           std::max<LONG>(box.bottom, y + 1)};
                }
            }
        }
        ReleaseDC(m_sorter->m_hWnd, dc);
        return box.right > box.left ? box : RECT{};
    }
    // Until the main frame has reported every page loaded.
    bool LoadsReported() {
        return pd::user::runMessageLoopUntil([&] { return !m_main->IsLoadTimerRunning(); },
                                             std::chrono::milliseconds(5000));
    }

    std::optional<HostTempFolder> m_temp;
    std::vector<PaneCall> m_calls;
    CDvMainFrame* m_main = nullptr;
    CDvWbView* m_view = nullptr;
    CDvWbSortView* m_sorter = nullptr;
};

TEST_F(PageListPane, EitherStateTurnsThePaneOnAtTheCurrentPageAndOffAgain) {
    CPDDocument* document = OpenBoxes(3);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetPageCount(), 3);
    NextPage();
    ASSERT_EQ(document->GetCurrentPageIndex(), 1);
    for (long state : {11L, 1L}) {
        m_calls.clear();
        EXPECT_EQ(Query(11), 0) << state;
        m_mod->GetApp().SetAnnotationState(state, 0);
        pd::user::pumpMessages();
        EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), m_sorter) << state;
        ASSERT_NE(m_sorter->m_hWnd, nullptr) << state;
        EXPECT_TRUE(IsWindowVisible(m_sorter->m_hWnd)) << state;
        EXPECT_EQ(m_sorter->GetSelectedPage(), 1) << state;
        EXPECT_EQ(m_sorter->GetSourceView(), m_view) << state;
        EXPECT_EQ(Query(11), 1) << state;
        PDViewMode fullScreen = PD_VIEW_FULLSCREEN;
        long mode = 0;
        ASSERT_EQ(m_mod->GetApp().GetViewMode(0, &fullScreen, &mode), 1);
        EXPECT_EQ(mode & 2, 2) << state;
        EXPECT_EQ(CountCalls(3, 105, 2, 0), 1) << state;

        m_mod->GetApp().SetAnnotationState(state, 0);
        pd::user::pumpMessages();
        EXPECT_EQ(Query(11), 0) << state;
        EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), nullptr) << state;
        EXPECT_EQ(m_sorter->GetSourceView(), nullptr) << state;
        EXPECT_EQ(GetFocus(), m_view->m_hWnd) << state;
        ASSERT_EQ(m_mod->GetApp().GetViewMode(0, &fullScreen, &mode), 1);
        EXPECT_EQ(mode & 2, 0) << state;
        EXPECT_EQ(CountCalls(3, 104, 2, 0), 1) << state;
    }
}

TEST_F(PageListPane, ADocumentWithoutPagesShowsTheMessageAndAViewModeRequestFollowsTheSorter) {
    CPDDocument* document = OpenBoxes(0);
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(document->GetPageCount(), 0);
    // The message's text comes from the viewer's resource module, which the library's load
    // brought beside it.
    char text[kPDMessageTextSize] = {};
    PDResource::LoadString(11700, text, sizeof text);
    pd::user::takeMessageBoxRecords();
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    const std::vector<pd::user::MessageBoxRecord> boxes = pd::user::takeMessageBoxRecords();
    ASSERT_NE(text[0], 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), nullptr);
    EXPECT_EQ(m_sorter->GetSourceView(), nullptr);
    EXPECT_EQ(Query(11), 0);
    ASSERT_TRUE(m_main->IsThumbnailPaneOn());
    // Asked for the sorter that does not show, the pane switch turns again: off.
    m_calls.clear();
    m_mod->GetApp().SelectViewMode(document->GetDocumentId(), PD_VIEW_NORMAL, 2);
    pd::user::pumpMessages();
    EXPECT_FALSE(m_main->IsThumbnailPaneOn());
    EXPECT_EQ(CountCalls(3, 104, 2, 0), 1);
    EXPECT_EQ(Query(11), 0);
}

TEST_F(PageListPane, AViewModeRequestShowsAndHidesTheSorter) {
    CPDDocument* document = OpenBoxes(3);
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<long>(document->GetDocumentId());
    struct Case {
        long flags;
        long shown;
        int on;
        int off;
    };
    // The same request twice finds the sorter as asked; the notes bit leaves it alone.
    const Case cases[] = {{2, 1, 1, 0}, {6, 1, 0, 0}, {4, 0, 0, 1}, {0, 0, 0, 0}, {2, 1, 1, 0}, {0, 0, 0, 1}};
    for (const Case& c : cases) {
        m_calls.clear();
        m_mod->GetApp().SelectViewMode(id, PD_VIEW_NORMAL, c.flags);
        pd::user::pumpMessages();
        EXPECT_EQ(Query(11), c.shown) << c.flags;
        EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView() == m_sorter, c.shown == 1) << c.flags;
        EXPECT_EQ(CountCalls(3, 105, 2, 0), c.on) << c.flags;
        EXPECT_EQ(CountCalls(3, 104, 2, 0), c.off) << c.flags;
    }
}

TEST_F(PageListPane, AClickedThumbnailIsShownInThePageViewWhenAnnotationIsGranted) {
    CPDDocument* document = OpenBoxes(4);
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    struct Case {
        int granted;
        int click;
        int shown;
    };
    // Without the grant the selection moves but the page stays.
    const Case cases[] = {{1, 2, 2}, {0, 3, 2}, {1, 0, 0}, {1, 3, 3}};
    for (const Case& c : cases) {
        PDSetPrivilege(0, kPaneAnnotate, c.granted);
        PDSetPrivilege(1, kPaneAnnotate, c.granted);
        ClickThumbnail(c.click);
        EXPECT_EQ(m_sorter->GetSelectedPage(), c.click) << c.click;
        EXPECT_EQ(document->GetCurrentPageIndex(), c.shown) << c.click;
        // The pane stays beside the page.
        EXPECT_EQ(Query(11), 1) << c.click;
    }
}

TEST_F(PageListPane, PageCommandsMoveTheSelectionWithThePageWhileThePaneIsOn) {
    CPDDocument* document = OpenBoxes(4);
    ASSERT_NE(document, nullptr);
    NextPage();
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(m_sorter->GetSelectedPage(), 1);
    HWND host = GetParent(m_main->m_hWnd);
    ASSERT_NE(host, nullptr);
    struct Step {
        WPARAM command;
        int page;
        int selected;
    };
    // Next, previous, last, first. From the last page the pane's own step leaves its selection
    // alone, but the page shown then moves it.
    const Step steps[] = {{10105, 2, 2}, {10106, 1, 1}, {10108, 3, 3}, {10107, 0, 0}};
    for (const Step& step : steps) {
        SendMessageA(host, WM_COMMAND, step.command, 0);
        pd::user::pumpMessages();
        EXPECT_EQ(document->GetCurrentPageIndex(), step.page) << step.command;
        EXPECT_EQ(m_sorter->GetSelectedPage(), step.selected) << step.command;
    }
    // With the pane off the sorter hears nothing.
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    m_sorter->SetSelectedPage(1);
    SendMessageA(host, WM_COMMAND, 10105, 0);
    pd::user::pumpMessages();
    EXPECT_EQ(document->GetCurrentPageIndex(), 1);
    EXPECT_EQ(m_sorter->GetSelectedPage(), 1);
}

TEST_F(PageListPane, ASlideTheHostSelectsIsSelectedInThePane) {
    CPDDocument* document = OpenBoxes(4);
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(m_sorter->GetSelectedPage(), 0);
    // The host's go-to reaches the page view as a command of its own, not as a page key.
    for (int page : {2, 3, 1}) {
        m_mod->GetApp().SelectSlide(document->GetDocumentId(), page);
        pd::user::pumpMessages();
        ASSERT_EQ(document->GetDisplayPageNumber(), page);
        EXPECT_EQ(m_sorter->GetSelectedPage(), page);
    }
}

TEST_F(PageListPane, ATurnedPageShowsTurnedInThePaneAndUprightWhenTurnedBack) {
    CPDDocument* document = OpenBoxes(3);
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    const RECT upright = RedInThumbnail(0);
    ASSERT_GT(upright.right, upright.left);
    // A quarter turn puts the box, left of the page's middle and high on it, elsewhere in the
    // thumbnail.
    ASSERT_EQ(m_mod->GetApp().SetDocumentRotate(1), 1);
    pd::user::pumpMessages();
    ASSERT_EQ(m_mod->GetApp().GetDocRotationDegree(), 90);
    const RECT turned = RedInThumbnail(0);
    ASSERT_GT(turned.right, turned.left);
    EXPECT_FALSE(turned.left == upright.left && turned.top == upright.top && turned.right == upright.right &&
                 turned.bottom == upright.bottom);
    // Turned back, the pane shows it as it was.
    ASSERT_EQ(m_mod->GetApp().SetDocumentRotate(0), 1);
    pd::user::pumpMessages();
    ASSERT_EQ(m_mod->GetApp().GetDocRotationDegree(), 0);
    const RECT back = RedInThumbnail(0);
    EXPECT_EQ(back.left, upright.left);
    EXPECT_EQ(back.top, upright.top);
    EXPECT_EQ(back.right, upright.right);
    EXPECT_EQ(back.bottom, upright.bottom);
}

TEST_F(PageListPane, ClosingADocumentTakesThePaneThumbnailsOfEveryPageWithIt) {
    const char* folder = std::getenv("TMPDIR");
    ASSERT_NE(folder, nullptr);
    // The sorter's picture files in the viewer's temporary folder.
    const auto thumbnails = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            count += entry.path().filename().string().rfind("~orvpdtbn", 0) == 0;
        }
        return count;
    };
    CPDDocument* document = OpenBoxes(5);
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SetAnnotationState(11, 0);
    // The pane paints a thumbnail a cycle; the shown page is the only one loaded.
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return thumbnails() >= 3; }, std::chrono::milliseconds(5000)));
    ASSERT_EQ(m_mod->GetApp().ClearCurrentDocument(document->GetDocumentId(), 0), 1);
    pd::user::pumpMessages();
    EXPECT_EQ(thumbnails(), 0);
}

TEST_F(PageListPane, TheSorterPaintsEachPageSmallAtItsThumbnail) {
    CPDDocument* document = OpenBoxes(3);
    ASSERT_NE(document, nullptr);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    const int w = m_sorter->GetThumbWidth();
    const int h = m_sorter->GetThumbHeight();
    ASSERT_EQ(w, 120);
    ASSERT_EQ(h, 155);
    RECT client{};
    GetClientRect(m_sorter->m_hWnd, &client);
    std::vector<RECT> boxes;
    for (int page = 0; page < 3; ++page) {
        const POINT origin = m_sorter->GetThumbOrigin(page);
        // Only the thumbnails the pane shows whole.
        if (origin.y + h > client.bottom) {
            break;
        }
        const RECT box = RedInThumbnail(page);
        // The page's box drawn at the thumbnail's scale, w pixels for the page's width.
        const double scale = static_cast<double>(w) / kPanePageWidth;
        EXPECT_NEAR(box.left, origin.x + PaneBoxX(page) * scale, 2) << page;
        EXPECT_NEAR(box.right, origin.x + (PaneBoxX(page) + kPaneBoxSize) * scale, 2) << page;
        EXPECT_NEAR(box.top, origin.y + kPaneBoxY * scale, 2) << page;
        EXPECT_NEAR(box.bottom, origin.y + (kPaneBoxY + kPaneBoxSize) * scale, 2) << page;
        boxes.push_back(box);
    }
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_NE(boxes[0].left, boxes[1].left);
}

TEST_F(PageListPane, TheFirstPageOfADocumentWithoutPagesLaysOutAPaneThatShowsNoSorter) {
    CPDDocument* document = OpenBoxes(0);
    ASSERT_NE(document, nullptr);
    // Opened in presentation mode but no slide show runs: the page view shows it.
    ASSERT_EQ(document->GetActiveView(), m_view);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    pd::user::takeMessageBoxRecords();
    ASSERT_TRUE(m_main->IsThumbnailPaneOn());
    ASSERT_EQ(Query(11), 0);
    struct Case {
        bool paneOn;
        int relaid;
    };
    // Only the first page makes the views be laid out again, whether the pane is on or not.
    const Case cases[] = {{true, 1}, {true, 0}, {false, 1}};
    for (const Case& c : cases) {
        if (m_main->IsThumbnailPaneOn() != c.paneOn) {
            m_mod->GetApp().SetAnnotationState(11, 0);
            pd::user::pumpMessages();
        }
        if (!c.paneOn) {
            // Again a document without pages.
            document = OpenBoxes(0);
            ASSERT_NE(document, nullptr);
        }
        const int before = m_view->m_repaints;
        m_mod->GetApp().NewBlankPage(0);
        // Laid out again: fitted by the new first page's fit mode, and repainted.
        EXPECT_EQ(m_view->m_repaints > before, c.relaid != 0) << c.paneOn << " " << document->GetPageCount();
        pd::user::pumpMessages();
    }
}

TEST_F(PageListPane, APageAddedWhileTheSorterShowsGetsItsThumbnail) {
    CPDDocument* document = OpenBoxes(1);
    ASSERT_NE(document, nullptr);
    // Opened in presentation mode but no slide show runs: the page view shows it.
    ASSERT_EQ(document->GetActiveView(), m_view);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    // The black frame 2 pixels left of a thumbnail, where the second one will be.
    const auto frameLeftOf = [&](int page) {
        const POINT origin = m_sorter->GetThumbOrigin(page);
        HDC dc = GetDC(m_sorter->m_hWnd);
        const COLORREF pixel = GetPixel(dc, origin.x - 2, origin.y + m_sorter->GetThumbHeight() / 2);
        ReleaseDC(m_sorter->m_hWnd, dc);
        return pixel & 0xFFFFFF;
    };
    ASSERT_EQ(frameLeftOf(0), 0u);
    ASSERT_NE(frameLeftOf(1), 0u);
    m_mod->GetApp().NewBlankPage(0);
    pd::user::pumpMessages();
    ASSERT_EQ(document->GetPageCount(), 2);
    EXPECT_EQ(frameLeftOf(1), 0u);
    EXPECT_EQ(frameLeftOf(0), 0u);
}

TEST_F(PageListPane, TheSorterShowsTheThumbnailsOfADocumentOpenedWhileItShows) {
    CPDDocument* first = OpenBoxes(3);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(LoadsReported());
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    const double scale = static_cast<double>(m_sorter->GetThumbWidth()) / kPanePageWidth;
    EXPECT_NEAR(RedInThumbnail(0).top, m_sorter->GetThumbOrigin(0).y + kPaneBoxY * scale, 2);
    // The second document's boxes lie lower on its pages.
    const SHORT lower = 6000;
    CPDDocument* second = OpenBoxes(3, lower);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    ASSERT_TRUE(LoadsReported());
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    EXPECT_NEAR(RedInThumbnail(0).top, m_sorter->GetThumbOrigin(0).y + lower * scale, 2);
    // Back on the first document's tab, its thumbnails again.
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(first->GetDocumentId()), 0);
    pd::user::pumpMessages();
    ASSERT_EQ(m_app->GetActiveDocument(), first);
    ASSERT_EQ(Query(11), 1);
    EXPECT_NEAR(RedInThumbnail(0).top, m_sorter->GetThumbOrigin(0).y + kPaneBoxY * scale, 2);
}

// With the page list shown, the host switches online to a document whose page is a
// placeholder and closes it when the layout reports that page. The page list is not asked to
// bring the closed document's page into sight, and the host hears no switch to it.
TEST_F(PageListPane, AHostClosingTheDocumentSwitchedToFromItsLayoutLeavesThePageListAlone) {
    CPDDocument* first = OpenBoxes(3);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(LoadsReported());
    CPDDocument* second = OpenBoxes(2, 6000);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(LoadsReported());
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(Query(11), 1);
    ASSERT_NE(m_sorter->m_hWnd, nullptr);
    const auto firstId = static_cast<DWORD>(first->GetDocumentId());
    CPDPage* placeholder = first->LoadPage(1, false);
    ASSERT_NE(placeholder, nullptr);
    placeholder->SetSize(1, 1);
    m_app->GetContext().m_online = 1;
    m_calls.clear();
    bool closed = false;
    size_t calls = 0;
    g_paneCallHook = [&](int type, int command) {
        if (!closed && type == 3 && command == 102) {
            closed = true;
            m_mod->GetApp().ClearCurrentDocument(firstId, 0);
            calls = m_calls.size();
        }
    };
    m_mod->GetApp().SwitchDocument(firstId, 0);
    g_paneCallHook = nullptr;
    m_app->GetContext().m_online = 0;
    pd::user::pumpMessages();
    ASSERT_TRUE(closed);
    EXPECT_EQ(m_app->FindDocument(firstId), nullptr);
    EXPECT_EQ(m_app->GetActiveDocument(), nullptr);
    for (size_t index = calls; index < m_calls.size(); ++index) {
        EXPECT_FALSE(m_calls[index].type == 0 && m_calls[index].command == 3) << m_calls[index].value1;
    }
}

// The host turns the notes pane on for a document whose notes the roles allow: the pane shows
// the notes view with the shown page as its source, which paints the grey text of a page
// without notes, and the host hears that the pane shows. Turned off, the pane hides, the
// page view takes the focus back and the host hears so.
TEST_F(PageListPane, TheNotesPaneTurnedOnShowsTheShownPagesNotes) {
    CPDDocument* document = OpenBoxes(2);
    ASSERT_NE(document, nullptr);
    const auto id = static_cast<long>(document->GetDocumentId());
    auto* notes = dynamic_cast<CDvWbNotesView*>(static_cast<CDvViewBase*>(m_app->GetViews()[4]));
    ASSERT_NE(notes, nullptr);
    ASSERT_EQ(notes->m_document, document);
    // Notes allowed, as a presenter's presentation leaves the flags.
    m_app->m_frameViewMode = 1;
    m_main->RecalcLayout();
    EXPECT_EQ(m_main->GetNotesFrame().GetAttachedView(), nullptr);

    m_calls.clear();
    m_mod->GetApp().SelectViewMode(id, PD_VIEW_NORMAL, 4);
    pd::user::pumpMessages();
    EXPECT_EQ(m_app->m_frameViewMode, 3);
    EXPECT_EQ(m_main->GetNotesFrame().GetAttachedView(), notes);
    EXPECT_EQ(notes->GetSourceView(), m_view);
    ASSERT_NE(notes->m_hWnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(notes->m_hWnd));
    EXPECT_EQ(CountCalls(3, 105, 4, 0), 1);
    EXPECT_EQ(CountCalls(3, 104, 4, 0), 0);
    UpdateWindow(notes->m_hWnd);
    RECT client{};
    GetClientRect(notes->m_hWnd, &client);
    ASSERT_GT(client.right, 100);
    HDC dc = GetDC(notes->m_hWnd);
    int grey = 0;
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            grey += (GetPixel(dc, x, y) & 0xFFFFFF) == kDvNoNotesColor;
        }
    }
    ReleaseDC(notes->m_hWnd, dc);
    EXPECT_GT(grey, 50) << "the page's want of notes is told";

    m_calls.clear();
    m_mod->GetApp().SelectViewMode(id, PD_VIEW_NORMAL, 0);
    pd::user::pumpMessages();
    EXPECT_EQ(m_app->m_frameViewMode, 1);
    EXPECT_FALSE(IsWindowVisible(notes->m_hWnd));
    EXPECT_EQ(GetFocus(), m_view->m_hWnd);
    EXPECT_EQ(CountCalls(3, 104, 4, 0), 1);
    EXPECT_EQ(CountCalls(3, 105, 4, 0), 0);
}

TEST_F(PageListPane, TurningThePaneOnAndOffLeavesNoWindowOrGdiObjectBehind) {
    CPDDocument* document = OpenBoxes(3);
    ASSERT_NE(document, nullptr);
    const auto cycle = [&] {
        m_mod->GetApp().SetAnnotationState(11, 0);
        pd::user::pumpMessages();
        ASSERT_EQ(Query(11), 1);
        m_mod->GetApp().SetAnnotationState(11, 0);
        pd::user::pumpMessages();
        ASSERT_EQ(Query(11), 0);
    };
    // The first time the tip window is made and the thumbnails are rendered.
    ASSERT_NO_FATAL_FAILURE(cycle());
    const int windows = PaneCountWindows();
    const DWORD objects = GetGuiResources(nullptr, GR_GDIOBJECTS);
    for (int i = 0; i < 5; ++i) {
        ASSERT_NO_FATAL_FAILURE(cycle());
    }
    EXPECT_EQ(PaneCountWindows(), windows);
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), objects);
}

}  // namespace

namespace {

// A key that turns the page moves the pane's selection with it; a role that loses the page
// list closes the pane and gives its room back to the page.
TEST_F(PageListPane, PageKeysMoveTheSelectionAndARoleWithoutThePageListClosesThePane) {
    CPDDocument* document = OpenBoxes(4);
    ASSERT_NE(document, nullptr);
    // The pane's selection moves only from a page between the first and the last.
    NextPage();
    RECT alone{};
    GetClientRect(m_view->m_hWnd, &alone);
    m_mod->GetApp().SetAnnotationState(11, 0);
    pd::user::pumpMessages();
    ASSERT_TRUE(m_main->IsThumbnailPaneOn());
    ASSERT_EQ(m_sorter->GetSelectedPage(), 1);
    RECT beside{};
    GetClientRect(m_view->m_hWnd, &beside);
    ASSERT_LT(beside.right, alone.right);

    // The page-down key, as the view's keyboard hook hands it on to a user who may annotate.
    PDSetPrivilege(0, kPaneAnnotate, 1);
    SendMessageA(m_view->m_hWnd, kDvMessageHookKey, VK_NEXT, 0);
    pd::user::pumpMessages();
    ASSERT_EQ(document->GetCurrentPageIndex(), 2);
    EXPECT_EQ(m_sorter->GetSelectedPage(), 2);

    m_mod->GetApp().SetPresenter(1);
    struct Case {
        DWORD presenter;
        bool paneOn;
    } const cases[] = {{0xFFFFFFFFu & ~1u, true}, {0xFFFFFFFFu & ~8192u, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presenter);
        m_mod->GetApp().SetSessionCtrlInfo(c.presenter, 0xFFFFFFFFu);
        pd::user::pumpMessages();
        EXPECT_EQ(m_main->IsThumbnailPaneOn(), c.paneOn);
        RECT now{};
        GetClientRect(m_view->m_hWnd, &now);
        EXPECT_EQ(now.right, c.paneOn ? beside.right : alone.right);
    }
    m_mod->GetApp().SetSessionCtrlInfo(0xFFFFFFFFu, 0xFFFFFFFFu);
    m_mod->GetApp().SetPresenter(0);
}

}  // namespace
