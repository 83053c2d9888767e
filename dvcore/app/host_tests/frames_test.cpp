/*
 * Runs the viewer in a host window and checks how its main frame lays out panes, steers scroll
 * bars, passes events on and works with the host that paints its information page. The fixture
 * opens a document and makes it the active one; tests then change the application's state
 * directly, call for a new layout or send window messages, and measure the windows that result.
 * Sent messages are handled before the call returns, while timers need the message loop to run.
 * Calls out to the host land in global record lists, which have to be set before the call-out is
 * installed and outlive it. State put into the application or its views is restored before the
 * objects it refers to go away.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../document/document.h"
#include "../document/page.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "host_records.h"
#include "page_view.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

// The viewer inside the host with a document of its own shown.
class FramesHost : public ViewerAppHost {
protected:
    void SetUp() override {
        // A failed ASSERT in the base class returns from that function alone; this wrapper stops
        // the set-up here too, before m_app is used.
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_main = static_cast<CDvMainFrame*>(m_app->GetMainFrame());
        ASSERT_TRUE(m_main->HasWindow());
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        // Set directly and not through SwitchDocument, so the tests start without the side effects
        // of a switch.
        m_app->m_activeDocument = m_document;
    }
    void TearDown() override {
        // Tests leave 2 or 3 here, so the mode goes back to 0 while the application is still up.
        m_app->m_frameViewMode = 0;
        ViewerAppHost::TearDown();
    }
    // The result is in the client coordinates of the window's parent, which lets panes be compared
    // with MainClient and with each other. The count of 2 makes MapWindowPoints treat the RECT as
    // its two corner points.
    static RECT WindowArea(HWND window) {
        RECT area{};
        GetWindowRect(window, &area);
        MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&area), 2);
        return area;
    }
    // A client area starts at 0,0, so right and bottom can be read as its width and height.
    RECT MainClient() const {
        RECT client{};
        GetClientRect(m_main->m_hWnd, &client);
        return client;
    }
    // The whiteboard shown in the page view, with a page; the view's window.
    void ShowWhiteboard(CPDDocument*& whiteboard, HWND& view) {
        // The results come back through references because ASSERT needs a function returning void.
        // Callers wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on with null
        // pointers.
        whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
        ASSERT_NE(whiteboard, nullptr);
        m_mod->GetApp().SwitchDocument(kDvWhiteboardId, 1);
        ASSERT_EQ(m_app->GetActiveDocument(), whiteboard);
        // The switch can leave the whiteboard without a page, and the painting tests need one to
        // hold the picture.
        if (!whiteboard->GetCurrentPage()) {
            whiteboard->ResetCurrentPage();
        }
        ASSERT_NE(whiteboard->GetCurrentPage(), nullptr);
        view = m_app->GetPageView()->m_hWnd;
        ASSERT_NE(view, nullptr);
    }
    // UpdateWindow paints at once but does nothing when no area is invalid, so the whole view is
    // marked first. When this returns the paint is done.
    static void PaintView(HWND view) {
        InvalidateRect(view, nullptr, FALSE);
        UpdateWindow(view);
    }

    // Both pointers are borrowed from the application; the fixture doesn't delete them.
    CDvMainFrame* m_main = nullptr;
    CPDDocument* m_document = nullptr;
};

// An event handler that counts what it is asked.
struct FramesCountingHandler : CPDBase {
    // The answer given to each event: true ends the routing at this handler, false lets it go on
    // to the next.
    explicit FramesCountingHandler(bool take) : take(take) {}
    bool OnEvent(int code, int param) override {
        // Page load reports are kept apart by their parameter, the page index; other events are
        // kept by their code.
        if (code == 10209) {
            params.push_back(param);
            return take;
        }
        codes.push_back(code);
        return take;
    }
    bool take;
    std::vector<int> codes;
    std::vector<int> params;
};

TEST_F(FramesHost, EqualRangeEndsDisableTheBarAndKeepTheRange) {
    CDvFrameScrollBars* bars = m_main->GetScrollBars();
    ASSERT_EQ(m_main->GetAttachedView(), m_app->GetPageView());
    ASSERT_NE(m_main->GetBarWindow(), nullptr);
    bars->SetScrollRange(kDvHorizontalBar, 0, 500, false);
    // Equal ends mean there is nothing to scroll: the bar is disabled and the old range 0 to 500
    // stays, so 7 is not stored. The other bar is left alone, and the next range with different
    // ends enables this one again.
    EXPECT_EQ(bars->SetScrollRange(kDvHorizontalBar, 7, 7, false), 1);
    EXPECT_FALSE(bars->IsScrollBarEnabled(kDvHorizontalBar));
    EXPECT_TRUE(bars->IsScrollBarEnabled(kDvVerticalBar));
    // Values no expected range holds, so an output that was not written would be noticed.
    int min = -1;
    int max = -1;
    ASSERT_TRUE(bars->GetScrollRange(kDvHorizontalBar, &min, &max));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 500);
    bars->SetScrollRange(kDvHorizontalBar, 0, 600, false);
    EXPECT_TRUE(bars->IsScrollBarEnabled(kDvHorizontalBar));
    ASSERT_TRUE(bars->GetScrollRange(kDvHorizontalBar, &min, &max));
    EXPECT_EQ(max, 600);
    // The view reaches the same bars; detached, it answers 0.
    CDvViewBase* view = m_app->GetPageView();
    EXPECT_EQ(view->GetScrollRange(kDvHorizontalBar, &min, &max), TRUE);
    CDvWbView lone;
    EXPECT_EQ(lone.GetScrollRange(kDvHorizontalBar, &min, &max), FALSE);
    EXPECT_FALSE(lone.IsScrollBarEnabled(kDvVerticalBar));
}

TEST_F(FramesHost, ShowingAShownBarLeavesTheSystemAlone) {
    CDvFrameScrollBars* bars = m_main->GetScrollBars();
    HWND carrier = m_main->GetBarWindow();
    // Hidden first, so that the following show is a real change whatever state the bar started in.
    bars->ShowScrollBar(kDvHorizontalBar, false);
    const int size = bars->ShowScrollBar(kDvHorizontalBar, true);
    // Showing returns the room the bar takes up, for a horizontal bar its height; hiding returns
    // 0.
    EXPECT_EQ(size, GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_NE(GetWindowLongA(carrier, GWL_STYLE) & WS_HSCROLL, 0);
    // Hidden behind the frame's back: a second show must not reach the system.
    ::ShowScrollBar(carrier, SB_HORZ, FALSE);
    // The frame answers from its own record of what is shown. The style bit staying clear on the
    // next line proves that the window was not touched.
    EXPECT_EQ(bars->ShowScrollBar(kDvHorizontalBar, true), size);
    EXPECT_EQ(GetWindowLongA(carrier, GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_TRUE(bars->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_EQ(bars->ShowScrollBar(kDvHorizontalBar, false), 0);
    EXPECT_FALSE(bars->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_EQ(m_main->m_horizontalBarSize, 0);
}

TEST_F(FramesHost, ThumbnailPaneIs190PixelsUnlessTheWindowIsLess) {
    struct Case {
        int hostWidth;
        int paneWidth;
    };
    m_main->SetThumbnailPane(true);
    // At 320 the pane gets its full 190. At 150 it can't, so it takes the client's whole width,
    // which the -1 stands for.
    for (const Case& item : {Case{320, 190}, Case{150, -1}}) {
        MoveWindow(m_parent, 0, 0, item.hostWidth, 240, TRUE);
        // Lets the viewer's windows follow the new host size before the layout is worked out from
        // it.
        pd::user::pumpMessages();
        m_main->RecalcLayout();
        HWND pane = m_main->GetThumbnailFrame().m_hWnd;
        ASSERT_TRUE(IsWindowVisible(pane));
        const RECT area = WindowArea(pane);
        const int expected = item.paneWidth > 0 ? item.paneWidth : MainClient().right;
        EXPECT_EQ(area.right - area.left, expected) << item.hostWidth;
        const RECT border = WindowArea(m_main->GetBorder().m_hWnd);
        // The border begins exactly where the pane ends, with no gap and no overlap.
        EXPECT_EQ(border.left, expected) << item.hostWidth;
    }
    m_main->SetThumbnailPane(false);
    m_main->RecalcLayout();
    EXPECT_FALSE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    EXPECT_EQ(WindowArea(m_main->GetBorder().m_hWnd).left, 0);
}

TEST_F(FramesHost, NotesDragKeepsLeastHeightsBelowAndAbove) {
    // Mode 3 lets the notes show; they open at their least height, since nothing has been dragged
    // yet.
    m_app->m_frameViewMode = 3;
    m_main->RecalcLayout();
    CDvNotesFrame& notes = m_main->GetNotesFrame();
    ASSERT_TRUE(IsWindowVisible(notes.m_hWnd));
    EXPECT_EQ(WindowArea(notes.m_hWnd).bottom - WindowArea(notes.m_hWnd).top, kDvNotesMinHeight);
    const int total = MainClient().bottom;
    struct Case {
        int dragTo;
        int notesHeight;
    };
    // Up as far as it goes leaves 150 px above; down as far as it goes leaves 44 px of notes.
    for (const Case& item : {Case{-1000, total - kDvNotesMinAbove}, Case{1000, kDvNotesMinHeight}}) {
        // Pressed 2 px below the top of the notes, where the drag edge is; a press there must
        // start the drag.
        SendMessageA(notes.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(10, 2));
        ASSERT_TRUE(notes.IsDragging());
        // The position is a signed 16-bit number in the notes' own coordinates. -1000 travels as
        // 0xFC18 and has to be read back with its sign, or dragging up would look like a jump far
        // down.
        SendMessageA(notes.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(10, static_cast<WORD>(item.dragTo)));
        SendMessageA(notes.m_hWnd, WM_LBUTTONUP, 0, MAKELONG(10, static_cast<WORD>(item.dragTo)));
        EXPECT_FALSE(notes.IsDragging());
        EXPECT_EQ(notes.GetNotesHeight(), item.notesHeight) << item.dragTo;
        const RECT area = WindowArea(notes.m_hWnd);
        EXPECT_EQ(area.bottom - area.top, item.notesHeight) << item.dragTo;
        // Dragging moves the top edge alone; the notes stay on the bottom of the client area.
        EXPECT_EQ(area.bottom, total);
    }
    // A cancelled drag changes nothing.
    SendMessageA(notes.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(10, 2));
    SendMessageA(notes.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(10, static_cast<WORD>(-30)));
    // Windows sends this message when something else takes over the input, such as a dialog; the
    // height tried during the drag is then given up.
    SendMessageA(notes.m_hWnd, WM_CANCELMODE, 0, 0);
    EXPECT_FALSE(notes.IsDragging());
    EXPECT_EQ(notes.GetNotesHeight(), kDvNotesMinHeight);
}

TEST_F(FramesHost, QuickStartAndWhiteboardLayouts) {
    // Both panes are made visible first, so their absence later is due to the document and not to
    // the settings.
    m_main->SetThumbnailPane(true);
    m_app->m_frameViewMode = 3;
    m_main->RecalcLayout();
    EXPECT_TRUE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    EXPECT_TRUE(IsWindowVisible(m_main->GetNotesFrame().m_hWnd));

    // The quick-start document shows neither pane, whatever the flags say.
    m_document->SetDocumentId(kPDQuickStartDocId);
    // The layout looks at the active document's id at the time it runs, so changing the id has no
    // effect on the windows until this call.
    m_main->RecalcLayout();
    EXPECT_FALSE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(m_main->GetNotesFrame().m_hWnd));
    const RECT border = WindowArea(m_main->GetBorder().m_hWnd);
    EXPECT_EQ(border.right - border.left, MainClient().right);
    EXPECT_EQ(border.bottom - border.top, MainClient().bottom);
    // The page view takes the border's client area at the same origin, not inset.
    RECT borderClient{};
    GetClientRect(m_main->GetBorder().m_hWnd, &borderClient);
    // The container's parent is the border, so this rectangle is already in the border's client
    // coordinates and can be compared with borderClient directly.
    const RECT container = WindowArea(m_main->GetContainer());
    EXPECT_EQ(container.left, 0);
    EXPECT_EQ(container.top, 0);
    EXPECT_EQ(container.right, borderClient.right);
    EXPECT_EQ(container.bottom, borderClient.bottom);
    // The quick-start document hides the notes without changing the mode, so they can return with
    // another document.
    EXPECT_EQ(m_app->m_frameViewMode, 3);

    // The whiteboard clears "notes allowed".
    m_app->m_activeDocument = m_app->GetWhiteboard();
    m_main->RecalcLayout();
    // From 3 to 2: the lowest bit is cleared in the application's state itself and the other bit
    // stays. Returning to a document doesn't bring it back by itself.
    EXPECT_EQ(m_app->m_frameViewMode, 2);
    EXPECT_FALSE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    EXPECT_FALSE(IsWindowVisible(m_main->GetNotesFrame().m_hWnd));
    // The fixture's document is made active again with an ordinary id, so the base class takes
    // down a viewer in its usual state.
    m_app->m_activeDocument = m_document;
    m_document->SetDocumentId(1);
}

TEST_F(FramesHost, LoadProgressReportsEachPageAndTheTimerStopsItself) {
    // The page view hears of each page index and passes it on as 10209; a handler behind
    // it records them.
    CDvViewBase* page = m_app->GetPageView();
    // Two handlers are needed because the view's routing passes over the first one attached. Both
    // answer false, so neither stops a report.
    FramesCountingHandler first(false);
    FramesCountingHandler behind(false);
    page->AddHandler(&first);
    page->AddHandler(&behind);
    // The arguments are the first page index, the count at which to stop and the document's id: 1
    // and 3 report the indexes 1 and 2.
    m_main->PostLoadProgress(1, 3, m_document->GetDocumentId());
    m_main->PostLoadProgress(0, 5, 0x7777);
    ASSERT_TRUE(m_main->IsLoadTimerRunning());
    ASSERT_EQ(m_main->GetLoadQueue().size(), 2u);
    // The timer's ticks arrive through the message loop, so it has to run here; the five seconds
    // are just a limit in case the timer never stops.
    ASSERT_TRUE(pd::user::runMessageLoopUntil([&] { return !m_main->IsLoadTimerRunning(); },
                                              std::chrono::milliseconds(5000)));
    // The handlers live on this function's stack and the page view outlives them, so they must be
    // detached.
    page->RemoveHandler(&first);
    page->RemoveHandler(&behind);
    // Pages 1 and 2 of the document; the unknown document's record is dropped unreported.
    EXPECT_EQ(behind.params, (std::vector<int>{1, 2}));
    EXPECT_TRUE(m_main->GetLoadQueue().empty());
    // The timer is gone from the window too: posting one more tick changes nothing.
    m_main->PostLoadProgress(0, 1, m_document->GetDocumentId());
    EXPECT_TRUE(m_main->IsLoadTimerRunning());
    // Ticks sent by hand need no waiting. The first reports the single page and empties the queue
    // but leaves the timer on; the second finds the queue empty and stops it.
    SendMessageA(m_main->m_hWnd, WM_TIMER, kDvLoadProgressTimer, 0);
    EXPECT_TRUE(m_main->GetLoadQueue().empty());
    EXPECT_TRUE(m_main->IsLoadTimerRunning());
    SendMessageA(m_main->m_hWnd, WM_TIMER, kDvLoadProgressTimer, 0);
    EXPECT_FALSE(m_main->IsLoadTimerRunning());
}

TEST_F(FramesHost, ViewRoutingNeverAsksTheFirstAttachedDocument) {
    CDvWbSortView view;
    FramesCountingHandler first(true);
    FramesCountingHandler second(false);
    FramesCountingHandler frame(true);
    view.AddHandler(&first);
    view.AddHandler(&first);
    // Attaching the same handler twice keeps one entry, so the single removal further down is
    // enough and a second one answers false.
    EXPECT_EQ(view.GetHandlers().size(), 1u);
    // A single document: straight on to the frame, which has none to give.
    EXPECT_FALSE(view.RouteEvent(10700, 0));
    EXPECT_TRUE(first.codes.empty());
    // Once set, the frame is the last stop of the route; before that an event nobody takes answers
    // false.
    view.m_parentFrame = &frame;
    EXPECT_TRUE(view.RouteEvent(10701, 0));
    EXPECT_TRUE(first.codes.empty());
    EXPECT_EQ(frame.codes, std::vector<int>{10701});
    view.AddHandler(&second);
    // The second handler is asked and declines, so the true comes from the frame.
    EXPECT_TRUE(view.RouteEvent(10702, 0));
    EXPECT_TRUE(first.codes.empty());
    EXPECT_EQ(second.codes, std::vector<int>{10702});
    EXPECT_TRUE(view.RemoveHandler(&first));
    EXPECT_FALSE(view.RemoveHandler(&first));
    // With the first one gone, the second moves into first place and is passed over in turn: its
    // list stays at 10702 and the frame takes 10703.
    EXPECT_TRUE(view.RouteEvent(10703, 0));
    EXPECT_EQ(second.codes, std::vector<int>{10702});
    // The frame handler was declared after the view and is destroyed before it, so the view must
    // not keep the pointer.
    view.m_parentFrame = nullptr;
}

TEST_F(FramesHost, APageViewCommandWithoutDocumentIsRoutedAsAnEvent) {
    CDvViewBase* view = m_app->GetPageView();
    // The view's own window doubles as the frame's container, so the commands below reach the view
    // and not a window around it.
    ASSERT_EQ(view->m_hWnd, m_main->GetContainer());
    FramesCountingHandler first(false);
    FramesCountingHandler second(true);
    view->AddHandler(&first);
    view->AddHandler(&second);
    CPDDocBase* shown = view->m_document;
    view->m_document = nullptr;
    // The command's id becomes the event's code, and the second handler sees it because the first
    // is skipped.
    SendMessageA(view->m_hWnd, WM_COMMAND, 10105, 0);
    EXPECT_EQ(second.codes, std::vector<int>{10105});
    // With a document the view turns the page itself.
    view->m_document = shown;
    SendMessageA(view->m_hWnd, WM_COMMAND, 10105, 0);
    // Still one entry: the command was used up by the view and not routed a second time.
    EXPECT_EQ(second.codes, std::vector<int>{10105});
    view->RemoveHandler(&first);
    view->RemoveHandler(&second);
    view->m_document = shown;
}


TEST_F(FramesHost, TheGripLiesOnTheParentJustRightOfThePaneAndCentred) {
    m_main->SetThumbnailPane(true);
    m_main->RecalcLayout();
    CDvThumbnailFrame& thumbnails = m_main->GetThumbnailFrame();
    ASSERT_TRUE(IsWindowVisible(thumbnails.m_hWnd));
    constexpr int kGripWidth = 6;
    constexpr int kGripHeight = 20;
    constexpr COLORREF kGripColour = RGB(255, 0, 0);
    HDC window = GetDC(m_main->m_hWnd);
    // Made from the window's DC: a new memory DC holds a one-colour bitmap, and a bitmap
    // compatible with that would lose the red.
    HBITMAP grip = CreateCompatibleBitmap(window, kGripWidth, kGripHeight);
    HDC memory = CreateCompatibleDC(window);
    ReleaseDC(m_main->m_hWnd, window);
    HGDIOBJ previous = SelectObject(memory, grip);
    RECT whole = {0, 0, kGripWidth, kGripHeight};
    HBRUSH red = CreateSolidBrush(kGripColour);
    FillRect(memory, &whole, red);
    DeleteObject(red);
    // A bitmap can be selected into one DC at a time, so it has to be released here before the
    // frame can draw it.
    SelectObject(memory, previous);
    DeleteDC(memory);
    thumbnails.m_grip = grip;
    // Painting the thumbnail pane is what draws the grip, although the pixels land on the main
    // window.
    InvalidateRect(thumbnails.m_hWnd, nullptr, TRUE);
    UpdateWindow(thumbnails.m_hWnd);
    const RECT pane = WindowArea(thumbnails.m_hWnd);
    // A pane 240 high starting at 0 gives (240 - 20) / 2 = 110, so the grip covers rows 110 to
    // 129.
    const int top = pane.top + (pane.bottom - pane.top - kGripHeight) / 2;
    // Two opposite corners have to be red, and the pixels just beyond each of the four sides must
    // not be. That fixes both place and size, so a shift by a single pixel fails.
    EXPECT_EQ(pd::user::windowPixel(m_main->m_hWnd, pane.right, top), kGripColour);
    EXPECT_EQ(pd::user::windowPixel(m_main->m_hWnd, pane.right + kGripWidth - 1, top + kGripHeight - 1), kGripColour);
    EXPECT_NE(pd::user::windowPixel(m_main->m_hWnd, pane.right + kGripWidth, top), kGripColour);
    EXPECT_NE(pd::user::windowPixel(m_main->m_hWnd, pane.right, top - 1), kGripColour);
    EXPECT_NE(pd::user::windowPixel(m_main->m_hWnd, pane.right, top + kGripHeight), kGripColour);
    EXPECT_NE(pd::user::windowPixel(m_main->m_hWnd, pane.right - 1, top), kGripColour);
    // The parent clips its children again afterwards.
    EXPECT_NE(GetWindowLongA(m_main->m_hWnd, GWL_STYLE) & WS_CLIPCHILDREN, 0);
}

TEST_F(FramesHost, TheApplicationsLoadProgressGoesToTheMainFrame) {
    ASSERT_FALSE(m_main->IsLoadTimerRunning());
    // No messages are pumped between this call and the checks, so no tick can have used up the
    // record yet.
    m_app->PostLoadProgress(1, 4, m_document->GetDocumentId());
    EXPECT_TRUE(m_main->IsLoadTimerRunning());
    ASSERT_EQ(m_main->GetLoadQueue().size(), 1u);
    EXPECT_EQ(m_main->GetLoadQueue()[0].documentId, m_document->GetDocumentId());
    EXPECT_EQ(m_main->GetLoadQueue()[0].next, 1);
    EXPECT_EQ(m_main->GetLoadQueue()[0].count, 4);
}

// Opens the file anew on each call and so sees lines added since the last one. A missing or empty
// file gives an empty string, and a line break at the end adds no empty line.
std::string FramesLastLine(const std::string& path) {
    std::ifstream in(path);
    std::string last;
    for (std::string line; std::getline(in, line);) {
        last = line;
    }
    return last;
}

TEST_F(FramesHost, TheSlideShowFrameTakesTheKeyboardFocusAndGivesItUp) {
    const std::string log = m_folder + "/keyboard.log";
    // Set before the frame is created, because creating it already takes the focus and writes the
    // first line.
    setenv("PD_MBKBCTL_LOG", log.c_str(), 1);
    auto* full = static_cast<CDvFullScreenFrame*>(m_app->GetFullScreenFrame());
    ASSERT_TRUE(full->Create(m_mod->GetHWnd()));
    char own[64];
    // The expected line carries the window's handle as lower case hex without a prefix, which ties
    // the focus to this very window.
    std::snprintf(own, sizeof own, "KbSetFocus %llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(full->m_hWnd)));
    EXPECT_EQ(FramesLastLine(log), own);
    // Losing activation releases the keyboard focus, logged as handle 0; being activated again by
    // a click claims it back.
    SendMessageA(full->m_hWnd, WM_ACTIVATE, WA_INACTIVE, 0);
    EXPECT_EQ(FramesLastLine(log), "KbSetFocus 0");
    SendMessageA(full->m_hWnd, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    EXPECT_EQ(FramesLastLine(log), own);
    EXPECT_EQ(Count("DvFullScreenFrame::OnActive(ACTIVE)") > 0, true);
    unsetenv("PD_MBKBCTL_LOG");
    SendMessageA(full->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(full->HasWindow());
}

// The call-out is a plain function with no room for a context pointer, so the list it fills is
// reached through a global. Null means that nothing is recorded.
std::vector<std::vector<long long>>* g_framesCalls = nullptr;
int FramesRecordCall(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    if (g_framesCalls) {
        g_framesCalls->push_back({type, command, static_cast<long long>(value1), static_cast<long long>(value2)});
    }
    return 0;
}

std::vector<CDvInfoPaintRecord>* g_framesInfoPaints = nullptr;
int FramesInfoPainter(int type, int command, DWORD_PTR value1, DWORD_PTR) {
    // Other call-outs pass through here too, so type and command are checked before the first
    // value is read as a pointer to a record.
    if (type == 6 && command == 151 && g_framesInfoPaints && value1) {
        const auto* record = reinterpret_cast<const CDvInfoPaintRecord*>(value1);
        // Kept as a copy, because the tests look at it after the call has returned.
        g_framesInfoPaints->push_back(*record);
        // The host's information page: an orange square in the corner.
        HBRUSH orange = CreateSolidBrush(RGB(255, 128, 0));
        // Right and bottom are exclusive: pixels 0 to 9 are orange, so the tests read 5,5 as
        // inside and 20,20 as outside.
        const RECT square = {0, 0, 10, 10};
        FillRect(record->dc, &square, orange);
        DeleteObject(orange);
    }
    return 0;
}

// The host paints the information page while this lives (or until stopped): what it was
// asked is kept.
struct FramesInfoPaints {
    FramesInfoPaints() {
        // The list is in place before the painter is installed, and Stop undoes the two in the
        // opposite order. The global points into this object, which is why it can't be copied.
        g_framesInfoPaints = &records;
        SetHostCallOut(FramesInfoPainter);
    }
    ~FramesInfoPaints() { Stop(); }
    FramesInfoPaints(const FramesInfoPaints&) = delete;
    FramesInfoPaints& operator=(const FramesInfoPaints&) = delete;
    // May be called more than once, as the destructor calls it again after a test has. The records
    // stay readable afterwards.
    void Stop() {
        SetHostCallOut(nullptr);
        g_framesInfoPaints = nullptr;
    }
    std::vector<CDvInfoPaintRecord> records;
};

TEST_F(FramesHost, TheHostPaintsTheInformationPageIntoTheWhiteboardsPage) {
    FramesInfoPaints painter;
    std::vector<CDvInfoPaintRecord>& paints = painter.records;
    // Sized while the whiteboard shows no page: nothing to paint.
    auto* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    ASSERT_NE(whiteboard, nullptr);
    // Noted beforehand, because the call below may give the whiteboard its first page, and which
    // document ends up active depends on this.
    const bool hadPage = whiteboard->GetCurrentPage() != nullptr;
    RECT area = {2, 3, 40, 50};
    // The host is called before this returns. The area and the value 7 reach it unchanged,
    // together with the page view's client rectangle.
    m_mod->GetApp().InvalidateInfoPage(&area, 7);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].value, 7);
    EXPECT_TRUE(EqualRect(&paints[0].area, &area));
    RECT client{};
    GetClientRect(m_app->GetPageView()->m_hWnd, &client);
    EXPECT_TRUE(EqualRect(&paints[0].client, &client));
    // If the whiteboard already had a page, the active document stays as it was; if not, the
    // whiteboard becomes the active one.
    EXPECT_EQ(m_app->GetActiveDocument(), hadPage ? static_cast<CPDDocBase*>(m_document) : m_app->GetWhiteboard());
    CPDPage* page = whiteboard->GetCurrentPage();
    ASSERT_NE(page, nullptr);
    HBITMAP painted = page->GetBackgroundBitmap();
    ASSERT_NE(painted, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, painted);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 128, 0));
    // Where the host drew nothing, the picture has the window colour, so it was filled before the
    // host got it.
    EXPECT_EQ(GetPixel(dc, 20, 20), GetSysColor(COLOR_WINDOW));
    SelectObject(dc, previous);
    DeleteDC(dc);
    // A second repaint follows from timer 102.
    EXPECT_TRUE(KillTimer(m_app->m_hostWindow, 102));
    // Resizing the main frame has the host paint the whole page again, with no timer.
    paints.clear();
    SendMessageA(m_main->m_hWnd, WM_SIZE, 0, 0);
    painter.Stop();
    ASSERT_EQ(paints.size(), 1u);
    // A value of 0 with an empty area is how the host is asked for the whole page.
    EXPECT_EQ(paints[0].value, 0);
    EXPECT_TRUE(IsRectEmpty(&paints[0].area));
    EXPECT_FALSE(KillTimer(m_app->m_hostWindow, 102));
}

// Naming a template of the viewer's own format drops the whiteboard's kept picture: the page
// the host drew before is asked for again at the next paint, with what has changed since.
TEST_F(FramesHost, ANewDocumentTemplateHasTheWhiteboardDrawnAgain) {
    FramesInfoPaints painter;
    const std::vector<CDvInfoPaintRecord>& paints = painter.records;
    CPDDocument* whiteboard = nullptr;
    HWND view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowWhiteboard(whiteboard, view));
    const auto paint = [view] { PaintView(view); };
    paint();
    // The view's first paint finds no picture and asks the host once; the result is stored as the
    // background of the display page.
    ASSERT_EQ(paints.size(), 1u);
    ASSERT_NE(whiteboard->GetDisplayPage()->GetBackgroundBitmap(), nullptr);
    paint();
    ASSERT_EQ(paints.size(), 1u);  // kept

    // Nothing has been written under this name: naming the template is enough to succeed and to
    // drop the picture.
    EXPECT_TRUE(m_mod->GetApp().SetInfoTemplate((m_folder + "/later.kvf").c_str()));
    // The picture is gone at once, not at the next paint, and it is its absence that makes that
    // paint ask the host.
    EXPECT_EQ(whiteboard->GetDisplayPage()->GetBackgroundBitmap(), nullptr);
    paint();
    EXPECT_EQ(paints.size(), 2u);
}

// The whiteboard shows the information page the host draws: asked for when the whiteboard's
// page has no picture yet, kept on screen under any zoom. Once the viewer shows an information
// page of its own (a template read into the whiteboard), the host is not asked.
TEST_F(FramesHost, TheWhiteboardShowsTheInformationPageTheHostDraws) {
    FramesInfoPaints painter;
    std::vector<CDvInfoPaintRecord>& paints = painter.records;
    CPDDocument* whiteboard = nullptr;
    HWND view = nullptr;
    ASSERT_NO_FATAL_FAILURE(ShowWhiteboard(whiteboard, view));
    // The starting condition: with a picture already there, the first paint would not call the
    // host and the count of 1 below would fail.
    ASSERT_EQ(whiteboard->GetCurrentPage()->GetBackgroundBitmap(), nullptr);
    // Paints first and then reads from the window itself, so the colour is what is on screen and
    // not what the page has stored.
    auto paintAndRead = [&](int x, int y) {
        PaintView(view);
        HDC dc = GetDC(view);
        const COLORREF pixel = GetPixel(dc, x, y);
        ReleaseDC(view, dc);
        return pixel;
    };
    constexpr COLORREF kOrange = RGB(255, 128, 0);

    // The first paint asks the host for the page it shows.
    EXPECT_EQ(paintAndRead(5, 5), kOrange);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].value, 0);
    EXPECT_TRUE(IsRectEmpty(&paints[0].area));
    EXPECT_EQ(paintAndRead(20, 20), GetSysColor(COLOR_WINDOW));
    // Another zoom keeps the host's picture, without asking again.
    whiteboard->SetZoom(2.0);
    EXPECT_EQ(paintAndRead(5, 5), kOrange);
    EXPECT_EQ(paints.size(), 1u);
    whiteboard->SetZoom(1.0);

    // The viewer reads a template into the whiteboard as its own information page.
    const std::string path = m_folder + "/info.kvf";
    {
        // A saved file with one new page serves as the template. The inner block ends this
        // document before the viewer reads the file.
        CPDDocument file(m_app);
        file.NewPage();
        file.SaveWorkingPage();
        ASSERT_TRUE(file.SaveFile(path.c_str(), 0));
    }
    m_mod->GetApp().AddInfoPage("Weekly", "1", "Ann", "k", "t", "a", "p", "i", "l", 0x80000000);
    long out = -1;
    // The path's address is passed as a long, which works where a long is as wide as a pointer.
    m_mod->PDEscapeParameter(6, reinterpret_cast<long>(path.c_str()), 0, nullptr, 0, &out);
    EXPECT_EQ(m_app->m_infoPageState, kDvInfoPageOwn);
    m_mod->GetApp().SwitchDocument(kDvWhiteboardId, 1);
    ASSERT_NE(whiteboard->GetCurrentPage(), nullptr);
    // Drops the record of the first paint, so an empty list means that the host was not asked
    // since the template was read.
    paints.clear();
    EXPECT_NE(paintAndRead(5, 5), kOrange);
    EXPECT_TRUE(paints.empty());
    // A resize still has the host paint its page, but the whiteboard keeps showing the viewer's.
    SendMessageA(m_main->m_hWnd, WM_SIZE, 0, 0);
    // The resize does call the host, but what it paints must not replace the viewer's own page, as
    // the next line checks.
    EXPECT_EQ(paints.size(), 1u);
    EXPECT_NE(paintAndRead(5, 5), kOrange);
    painter.Stop();
    // Takes back the viewer's own page state, so the base class finds the application as it began.
    m_app->m_infoPageState = 0;
}

TEST_F(FramesHost, LeavingTheSlideShowGivesTheDocumentBackToThePageView) {
    auto* full = static_cast<CDvFullScreenFrame*>(m_app->GetFullScreenFrame());
    ASSERT_TRUE(full->Create(m_mod->GetHWnd()));
    // The document and the context start with different fit modes, so the 2 found later must have
    // been copied from the document on closing.
    m_document->m_fitMode = 2;
    m_app->GetContext().m_fitMode = 0;
    m_app->GetContext().m_presentationMode = 1;
    // The show had the keyboard hook.
    CDvWbView::SetKeyboardHookTarget(nullptr);
    std::vector<std::vector<long long>> calls;
    g_framesCalls = &calls;
    // Installed just around the close, so the list holds the calls that closing caused and none
    // from the set-up.
    SetHostCallOut(FramesRecordCall);
    SendMessageA(full->m_hWnd, WM_CLOSE, 0, 0);
    SetHostCallOut(nullptr);
    g_framesCalls = nullptr;
    m_app->GetContext().m_presentationMode = 0;
    EXPECT_FALSE(full->HasWindow());
    EXPECT_EQ(m_app->GetContext().m_fitMode, 2);
    EXPECT_EQ(CDvWbView::GetKeyboardHookTarget(), m_app->GetPageView());
    const std::vector<long long> show = {3, 104, 1, 1};
    // Searched for anywhere in the list, because closing makes several calls and their order is
    // not part of what is tested.
    EXPECT_NE(std::find(calls.begin(), calls.end(), show), calls.end());
    // The document's state is reported again: the host hears of the active document.
    EXPECT_NE(std::find_if(calls.begin(), calls.end(), [](const auto& c) { return c[0] == 1 && c[1] == 66; }),
              calls.end());
    // The hook target is static and outlasts this test, so it must not go on pointing at this
    // host's page view.
    CDvWbView::SetKeyboardHookTarget(nullptr);
}

}  // namespace
