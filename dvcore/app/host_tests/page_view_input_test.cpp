#include <gtest/gtest.h>
#include <win32/common_dialogs.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../anim/anim_sequence.h"
#include "../document/document.h"
#include "../document/page.h"
#include "../model/object_table.h"
#include "../model/page_header.h"
#include "../model/page_object_store.h"
#include "../model/resource_module.h"
#include "../objects/annotation_objects.h"
#include "../share/document_nodes.h"
#include "../share/remote_view.h"
#include "dv_app.h"
#include "frames.h"
#include "headless_driver.h"
#include "link_popup.h"
#include "text_tool.h"
#include "../../document/recording_sink.h"
#include "viewer_host_fixture.h"
#include "views.h"

namespace {

constexpr int kInputTestPageWidth = 12240;
constexpr int kInputTestPageHeight = 15840;

// The page view as the main frame shows it, with a document of two pages.
class AttachedPageView : public ViewerAppHost {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ViewerAppHost::SetUp());
        m_main = static_cast<CDvMainFrame*>(m_app->GetMainFrame());
        m_view = dynamic_cast<CDvWbView*>(m_app->GetPageView());
        ASSERT_NE(m_view, nullptr);
        ASSERT_EQ(m_view->m_hWnd, m_main->GetContainer());
        m_document = m_app->CreateNamedDocument("", true, "tab", nullptr, true, 0, true);
        ASSERT_NE(m_document, nullptr);
        for (int i = 0; i < 2; ++i) {
            m_document->NewPage();
            m_document->SaveWorkingPage();
        }
        ASSERT_NE(m_document->LoadPage(0, false), nullptr);
        m_app->m_activeDocument = m_document;
        m_view->m_document = m_document;
        Page()->SetSize(kInputTestPageWidth, kInputTestPageHeight);
        m_document->SetZoom(1.0);
        // The page is larger than the view: the frame's bars take their room beside and below it.
        m_view->UpdateScrollBars();
        ASSERT_TRUE(GetClientRect(m_view->m_hWnd, &m_client));
        ASSERT_GT(m_client.right, 100);
        ASSERT_GT(m_client.bottom, 100);
    }
    void TearDown() override {
        CDvWbView::RemoveKeyboardHook();
        m_app->GetToolSet().SelectNone();
        m_app->m_recordingSink = nullptr;
        m_app->m_serverSideRecordingStatus = 0;
        ViewerAppHost::TearDown();
    }
    CPDPage* Page() { return m_document->GetCurrentPage(); }
    int Line() {
        int line = 0;
        int width = 0;
        int height = 0;
        m_view->GetScrollUnits(&line, &width, &height);
        return line;
    }
    int LogicalClientWidth() {
        int line = 0;
        int width = 0;
        int height = 0;
        m_view->GetScrollUnits(&line, &width, &height);
        return width;
    }

    CDvMainFrame* m_main = nullptr;
    CDvWbView* m_view = nullptr;
    CPDDocument* m_document = nullptr;
    RECT m_client{};
};

// The border's timer lights the border while the pointer is over the page view inside it or
// over the border itself, and not elsewhere.
TEST_F(AttachedPageView, TheBordersTimerHighlightsItWhileThePointerIsOverThePage) {
    CDvFrameBorder& border = m_main->GetBorder();
    ASSERT_NE(border.m_hWnd, nullptr);
    RECT view{};
    GetWindowRect(m_view->m_hWnd, &view);
    RECT around{};
    GetWindowRect(border.m_hWnd, &around);
    RECT host{};
    GetWindowRect(m_parent, &host);
    const POINT away = {host.right + 40, host.bottom + 40};
    struct Case {
        POINT at;
        HWND under;
        bool hover;
    };
    const Case cases[] = {
        {away, nullptr, false},
        {{(view.left + view.right) / 2, (view.top + view.bottom) / 2}, m_view->m_hWnd, true},
        {away, nullptr, false},
        {{around.left, around.top}, border.m_hWnd, true},
        {away, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        ASSERT_TRUE(SetCursorPos(c.at.x, c.at.y));
        if (c.under) {
            ASSERT_EQ(WindowFromPoint(c.at), c.under);
        }
        // The border's timer runs every 200 ms.
        HostPumpFor(300);
        EXPECT_EQ(border.IsHovered(), c.hover);
    }
}

// Closing the last tab brings the whiteboard back without the scroll bars the tab's page
// needed; a tab whose page needs them has them again.
TEST_F(AttachedPageView, TheWhiteboardAfterTheLastTabHasNoScrollBarsAndTheNextTabHasThemBack) {
    ASSERT_TRUE(m_view->IsScrollBarShown(kDvHorizontalBar));
    ASSERT_TRUE(m_view->IsScrollBarShown(kDvVerticalBar));
    EXPECT_EQ(m_mod->GetApp().ClearCurrentDocument(static_cast<unsigned long>(m_document->GetDocumentId()), 0), 1);
    m_document = nullptr;
    ASSERT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
    HostPumpFor(50);
    EXPECT_FALSE(m_view->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_FALSE(m_view->IsScrollBarShown(kDvVerticalBar));

    // A tab switched to from there has them back.
    CPDDocument* next = m_app->CreateNamedDocument("", false, "next", nullptr, true, 0, false);
    ASSERT_NE(next, nullptr);
    next->NewPage();
    next->SaveWorkingPage();
    ASSERT_NE(next->LoadPage(0, false), nullptr);
    next->GetCurrentPage()->SetSize(kInputTestPageWidth, kInputTestPageHeight);
    next->SetZoom(1.0);
    m_mod->GetApp().SwitchDocument(static_cast<unsigned long>(next->GetDocumentId()), 0);
    ASSERT_EQ(m_app->GetActiveDocument(), next);
    HostPumpFor(50);
    EXPECT_TRUE(m_view->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_TRUE(m_view->IsScrollBarShown(kDvVerticalBar));
}

TEST_F(AttachedPageView, ASmallZoomRectangleZoomsByThePlainStep) {
    m_view->SetDocOffsets(100, 200);
    // 100 units at zoom 1 are under 7 pixels.
    m_view->ZoomToRect(0, 0, 100, 50, true);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 1.2);
    EXPECT_EQ(m_view->GetDocOffsetX(), 100);
    EXPECT_EQ(m_view->GetDocOffsetY(), 200);
    EXPECT_EQ(m_view->GetZoomHistorySize(), 1u);
    // Back through the history.
    m_view->RouteEvent(10113, 0);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 1.0);
    EXPECT_EQ(m_view->GetZoomHistorySize(), 0u);
}

TEST_F(AttachedPageView, AZoomRectangleScalesByTheClientWidthUpToFour) {
    struct Case {
        double zoom;
        int parts;
        double expected;
    };
    for (const Case& item : {Case{2.0, 4, 4.0}, Case{1.0, 3, 3.0}, Case{1.0, 2, 2.0}}) {
        m_document->SetZoom(item.zoom);
        m_view->SetDocOffsets(0, 0);
        const int width = LogicalClientWidth();
        m_view->ZoomToRect(500, 700, 500 + width / item.parts, 900, true);
        EXPECT_NEAR(m_document->GetZoom(), item.expected, 0.01) << item.zoom << " / " << item.parts;
        EXPECT_EQ(m_view->GetDocOffsetX(), 500);
        EXPECT_EQ(m_view->GetDocOffsetY(), 700);
    }
}

TEST_F(AttachedPageView, FitWidthOnATallPageMakesRoomForTheVerticalBar) {
    m_view->ShowScrollBar(kDvHorizontalBar, false);
    m_view->ShowScrollBar(kDvVerticalBar, false);
    // Without the bars the view has their room too.
    RECT open{};
    GetClientRect(m_view->m_hWnd, &open);
    EXPECT_EQ(open.right, m_client.right + GetSystemMetrics(SM_CXVSCROLL));
    m_view->FitPage(m_document->GetDocumentId(), kDvFitWidth);
    EXPECT_EQ(m_view->GetFitOverride(), kDvFitOverrideBothBars);
    EXPECT_TRUE(m_view->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_TRUE(m_view->IsScrollBarShown(kDvVerticalBar));
    const double withBar = (open.right - GetSystemMetrics(SM_CXVSCROLL)) * 1440.0 / 96 / kInputTestPageWidth;
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), withBar);
    EXPECT_EQ(m_document->m_fitMode, kDvFitWidth);
    // The page spans the view that the bars leave.
    RECT fitted{};
    GetClientRect(m_view->m_hWnd, &fitted);
    EXPECT_EQ(fitted.right, open.right - GetSystemMetrics(SM_CXVSCROLL));

    // The application's fit event names the document; the mode is the document's.
    m_view->ShowScrollBar(kDvHorizontalBar, false);
    m_view->ShowScrollBar(kDvVerticalBar, false);
    m_document->SetZoom(1.0);
    m_document->m_fitMode = kDvFitWidth;
    EXPECT_TRUE(m_app->RouteEvent(10138, m_document->GetDocumentId()));
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), withBar);
    m_document->SetZoom(1.0);
    EXPECT_TRUE(m_app->RouteEvent(10138, m_document->GetDocumentId() + 1));
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 1.0);

    // A wide page fits its width without the bar.
    Page()->SetSize(30000, 2000);
    m_view->ShowScrollBar(kDvHorizontalBar, false);
    m_view->ShowScrollBar(kDvVerticalBar, false);
    m_view->FitPage(m_document->GetDocumentId(), kDvFitWidth);
    EXPECT_EQ(m_view->GetFitOverride(), 0);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), std::max(0.25, open.right * 1440.0 / 96 / 30000));
}

TEST_F(AttachedPageView, TheWhiteboardKeepsItsZoomUnlessNearOne) {
    CPDDocument* whiteboard = dynamic_cast<CPDDocument*>(m_app->GetWhiteboard());
    m_app->m_activeDocument = whiteboard;
    m_view->m_document = whiteboard;
    struct Case {
        double zoom;
        bool kept;
    };
    for (const Case& item : {Case{1.5, true}, Case{0.94, true}, Case{1.03, false}, Case{0.96, false}}) {
        whiteboard->SetZoom(item.zoom);
        m_view->FitPage(whiteboard->GetDocumentId(), kDvFitPage);
        EXPECT_EQ(whiteboard->GetZoom() == item.zoom, item.kept) << item.zoom;
        EXPECT_EQ(whiteboard->m_fitMode, kDvFitNone);
    }
    // Another document's request changes nothing here.
    whiteboard->SetZoom(1.0);
    m_view->FitPage(m_document->GetDocumentId(), kDvFitPage);
    EXPECT_EQ(whiteboard->GetZoom(), 1.0);
    m_view->m_document = m_document;
    m_app->m_activeDocument = m_document;
}

TEST_F(AttachedPageView, APlaceholderPageHidesBothBars) {
    m_view->UpdateScrollBars();
    ASSERT_TRUE(m_view->IsScrollBarShown(kDvVerticalBar));
    m_view->SetDocOffsets(50, 60);
    Page()->SetSize(1, 1);
    m_view->UpdateScrollBars();
    EXPECT_FALSE(m_view->IsScrollBarShown(kDvHorizontalBar));
    EXPECT_FALSE(m_view->IsScrollBarShown(kDvVerticalBar));
    EXPECT_EQ(m_view->GetDocOffsetX(), 0);
    EXPECT_EQ(m_view->GetDocOffsetY(), 0);
    // Fitting a placeholder remembers fit width for the page to come and leaves the zoom.
    m_app->GetContext().m_fitMode = 0;
    m_document->SetZoom(1.5);
    m_view->FitPage(m_document->GetDocumentId(), kDvFitPage);
    EXPECT_EQ(m_app->GetContext().m_fitMode, kDvFitWidth);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 1.5);
}

TEST_F(AttachedPageView, OneWheelNotchScrollsTenPixels) {
    m_view->UpdateScrollBars();
    ASSERT_TRUE(m_view->IsScrollBarEnabled(kDvVerticalBar));
    // 10 px at 377 px per 5669 units.
    ASSERT_EQ(Line(), 150);
    SendMessageA(m_view->m_hWnd, WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(-120)), 0);
    pd::user::pumpMessages();
    EXPECT_EQ(m_view->GetDocOffsetY(), 150);
    SendMessageA(m_view->m_hWnd, WM_MOUSEWHEEL, MAKELONG(0, static_cast<WORD>(-240)), 0);
    pd::user::pumpMessages();
    EXPECT_EQ(m_view->GetDocOffsetY(), 450);
    SendMessageA(m_view->m_hWnd, WM_MOUSEWHEEL, MAKELONG(0, 120), 0);
    pd::user::pumpMessages();
    EXPECT_EQ(m_view->GetDocOffsetY(), 300);
    EXPECT_EQ(m_view->GetDocOffsetX(), 0);
}

TEST_F(AttachedPageView, ThumbTrackingDoesNotScrollTheEndPositionDoes) {
    m_view->UpdateScrollBars();
    struct Case {
        int code;
        int expected;
    };
    for (const Case& item : {Case{SB_THUMBTRACK, 0}, Case{SB_THUMBPOSITION, 300}, Case{SB_LINEDOWN, 450},
                             Case{SB_LINEUP, 300}, Case{SB_TOP, 0}}) {
        SendMessageA(m_view->m_hWnd, WM_VSCROLL, MAKELONG(item.code, 300), 0);
        EXPECT_EQ(m_view->GetDocOffsetY(), item.expected) << item.code;
        EXPECT_EQ(m_view->GetScrollPos(kDvVerticalBar), item.expected) << item.code;
    }
    // The end of the range keeps the last client height of the page in view.
    int line = 0;
    int width = 0;
    int height = 0;
    m_view->GetScrollUnits(&line, &width, &height);
    SendMessageA(m_view->m_hWnd, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(m_view->GetDocOffsetY(), kInputTestPageHeight - height);
}

TEST_F(AttachedPageView, OnAPageTurnedBy90TheVerticalBarMovesOffsetX) {
    Page()->GetHeader()->SetRotation(90);
    m_view->UpdateScrollBars();
    SendMessageA(m_view->m_hWnd, WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, 200), 0);
    EXPECT_EQ(m_view->GetDocOffsetX(), 200);
    EXPECT_EQ(m_view->GetDocOffsetY(), 0);
    EXPECT_EQ(m_view->GetScrollPos(kDvVerticalBar), 200);
    SendMessageA(m_view->m_hWnd, WM_HSCROLL, MAKELONG(SB_THUMBPOSITION, 100), 0);
    EXPECT_EQ(m_view->GetDocOffsetY(), 100);
    EXPECT_EQ(m_view->GetDocOffsetX(), 200);
    Page()->GetHeader()->SetRotation(0);
}

TEST_F(AttachedPageView, FollowingThePointerNeedsCellsAndRoomToShowThem) {
    m_view->UpdateScrollBars();
    // A placeholder page has no cells.
    Page()->SetSize(1, 1);
    m_view->FollowPointer(0, 0);
    EXPECT_EQ(m_view->GetFollowCell().x, -1);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 1.0);
    Page()->SetSize(kInputTestPageWidth, kInputTestPageHeight);
    // A client 4 pixels wide leaves the zoom alone.
    MoveWindow(m_view->m_hWnd, 0, 0, 4, 100, FALSE);
    m_view->FollowPointer(9000, 9000);
    EXPECT_EQ(m_view->GetFollowCell().x, 2);
    EXPECT_DOUBLE_EQ(m_document->GetZoom(), 1.0);
    // With room, a cell in the bottom right is scrolled into view.
    MoveWindow(m_view->m_hWnd, 0, 0, m_client.right, m_client.bottom, FALSE);
    m_document->SetZoom(0.25);
    m_view->ResetFollowCell();
    m_view->RouteEvent(11213, 0);
    m_view->UpdateScrollBars();
    m_view->FollowPointer(kInputTestPageWidth - 100, kInputTestPageHeight - 100);
    EXPECT_EQ(m_view->GetFollowCell().x, 2);
    EXPECT_EQ(m_view->GetFollowCell().y, 2);
    pd::user::pumpMessages();
    EXPECT_GT(m_view->GetDocOffsetY(), 0);
}

// Following the pointer zooms out until one of the page's nine cells fits in the client less a
// small border: the height decides in a wide view, the width in a narrow one.
TEST_F(AttachedPageView, FollowingThePointerZoomsSoThatACellFits) {
    HDC screen = GetDC(nullptr);
    const int dpiX = GetDeviceCaps(screen, LOGPIXELSX);
    const int dpiY = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const int cw = kInputTestPageWidth / 3;
    const int ch = kInputTestPageHeight / 3;
    const struct {
        int width;
        int height;
        double zoom;
    } cases[] = {
        {400, 150, (150 - 6) * 1440.0 / dpiY / ch},
        {150, 400, (150 - 4) * 1440.0 / dpiX / cw},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // The bars shown first: they lay the view out, which is then given the case's size.
        m_document->SetZoom(4.0);
        m_view->UpdateScrollBars();
        MoveWindow(m_view->m_hWnd, 0, 0, c.width, c.height, FALSE);
        m_view->ResetFollowCell();
        m_view->FollowPointer(100, 100);
        EXPECT_DOUBLE_EQ(m_document->GetZoom(), c.zoom);
    }
    MoveWindow(m_view->m_hWnd, 0, 0, m_client.right, m_client.bottom, FALSE);
}

// The cell changes a little early or late near its edges, so that a pointer resting on an edge
// does not make the view jump to and fro.
TEST_F(AttachedPageView, ThePointersCellChangesOneUnitBeforeTheFarEdge) {
    m_document->SetZoom(0.25);
    m_view->UpdateScrollBars();
    const int cw = kInputTestPageWidth / 3;
    const int ch = kInputTestPageHeight / 3;
    // Each step follows from the cell the step before left.
    const struct {
        int x;
        int y;
        int column;
        int row;
    } steps[] = {
        {100, 100, 0, 0},
        {cw - 2, 100, 0, 0},          // two units before the far edge: still the first cell
        {cw - 1, 100, 1, 0},          // one unit before: the next cell already
        {cw + 1, 100, 0, 0},          // just past the near edge of the cell after: back
        {cw + 100, 100, 1, 0},
        {cw + 3, 100, 1, 0},
        {cw + 100, ch - 2, 1, 0},
        {cw + 100, ch - 1, 1, 1},
        {cw + 100, ch + 2, 1, 0},
        {cw + 100, ch + 100, 1, 1},
        {cw + 100, ch + 3, 1, 1},
    };
    m_view->ResetFollowCell();
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.x << ", " << step.y);
        m_view->FollowPointer(step.x, step.y);
        EXPECT_EQ(m_view->GetFollowCell().x, step.column);
        EXPECT_EQ(m_view->GetFollowCell().y, step.row);
    }
}

// A tool that records the keys it is given.
struct InputTestTool : CDvTool {
    LRESULT OnToolMessage(CDvViewToolSite*, UINT message, WPARAM wParam, LPARAM, BOOL* handled) override {
        if (message == WM_KEYDOWN) {
            keys.push_back(static_cast<int>(wParam));
        }
        *handled = FALSE;
        return 0;
    }
    void Deactivate() override { ++deactivated; }
    std::vector<int> keys;
    int deactivated = 0;
};

void InputTestPress(const std::vector<int>& held, int key) {
    for (int k : held) {
        pd::user::injectKey(k, true);
    }
    pd::user::injectKey(key, true);
    pd::user::pumpMessages();
    pd::user::injectKey(key, false);
    for (int k : held) {
        pd::user::injectKey(k, false);
    }
    pd::user::pumpMessages();
}

CPDAnnoPolyline* InputTestStroke(int type) {
    CPDAnnoPolyline* stroke = nullptr;
    if (type == kPDTypeAnnoHighlighter) {
        stroke = new CPDAnnoHighlighter();
    } else {
        stroke = new CPDAnnoFreehand();
    }
    PDStrokeRecord record;
    record.penWidth = 20;
    record.count = 3;
    stroke->SetRecord(record);
    stroke->SetPoints({{100, 100}, {400, 200}, {800, 900}});
    return stroke;
}

TEST_F(AttachedPageView, TheHookTakesCtrlZButNotCtrlShiftZ) {
    // The viewer's window hooked the keyboard for the page view when the host made it.
    ASSERT_EQ(CDvWbView::GetKeyboardHookTarget(), m_view);
    SetFocus(m_view->m_hWnd);
    m_view->GetToolSite().AddAnnotation(InputTestStroke(kPDTypeAnnoFreehand));
    ASSERT_TRUE(m_document->CanUndo());
    InputTestPress({VK_CONTROL, VK_SHIFT}, 'Z');
    EXPECT_TRUE(m_document->CanUndo());
    InputTestPress({VK_CONTROL}, 'Z');
    EXPECT_FALSE(m_document->CanUndo());
    EXPECT_TRUE(m_document->CanRedo());
    InputTestPress({VK_CONTROL}, 'Y');
    EXPECT_TRUE(m_document->CanUndo());
    EXPECT_TRUE(CDvWbView::RemoveKeyboardHook());
    EXPECT_FALSE(CDvWbView::RemoveKeyboardHook());
    // Without the hook the keys reach the view as they are.
    InputTestPress({VK_CONTROL}, 'Z');
    EXPECT_TRUE(m_document->CanUndo());
}

TEST_F(AttachedPageView, TheHostHooksTheKeyboardWhileTheViewerShows) {
    EXPECT_EQ(CDvWbView::GetKeyboardHookTarget(), m_view);
    m_mod->Show(0);
    EXPECT_EQ(CDvWbView::GetKeyboardHookTarget(), nullptr);
    EXPECT_FALSE(CDvWbView::RemoveKeyboardHook());
    m_mod->Show(1);
    EXPECT_EQ(CDvWbView::GetKeyboardHookTarget(), m_view);
    // A target without a live window is no target.
    CDvWbView lone;
    CDvWbView::SetKeyboardHookTarget(&lone);
    EXPECT_EQ(CDvWbView::GetKeyboardHookTarget(), nullptr);
}

TEST_F(AttachedPageView, PageDownReachesATextToolAndTurnsThePageOtherwise) {
    InputTestTool tool;
    m_app->GetToolSet().SetToolObject(kDvTextToolType, &tool);
    m_app->GetToolSet().SetToolObject(4, &tool);
    // The viewer's window hooked the keyboard for the page view when the host made it.
    ASSERT_EQ(CDvWbView::GetKeyboardHookTarget(), m_view);
    SetFocus(m_view->m_hWnd);
    struct Case {
        int tool;
        bool reachesTool;
    };
    for (const Case& item : {Case{kDvTextToolType, true}, Case{4, false}}) {
        tool.keys.clear();
        ASSERT_TRUE(m_app->GetToolSet().SelectTool(item.tool));
        InputTestPress({}, VK_NEXT);
        const bool reached = std::find(tool.keys.begin(), tool.keys.end(), VK_NEXT) != tool.keys.end();
        EXPECT_EQ(reached, item.reachesTool) << item.tool;
    }
    m_app->GetToolSet().SetToolObject(kDvTextToolType, nullptr);
    m_app->GetToolSet().SetToolObject(4, nullptr);
}

// A window that records the hook's key commands.
std::vector<WPARAM> g_inputTestHookKeys;
LRESULT CALLBACK InputTestRecorderProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kDvMessageHookKey) {
        g_inputTestHookKeys.push_back(wParam);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

TEST_F(AttachedPageView, EscapeInTheSlideShowUnlessTheFocusIsMarked) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = InputTestRecorderProc;
    cls.hInstance = GetModuleHandleA(nullptr);
    cls.lpszClassName = "InputTestRecorder";
    RegisterClassA(&cls);
    HWND show = CreateWindowExA(0, "InputTestRecorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, m_parent, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    HWND focus = CreateWindowExA(0, "InputTestRecorder", "", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, m_parent, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    auto* full = dynamic_cast<CDvWbView*>(static_cast<CDvViewBase*>(m_app->GetViews()[1]));
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->m_viewKind, kDvFullScreenViewKind);
    full->m_hWnd = show;
    // The viewer's window hooked the keyboard for the page view when the host made it.
    ASSERT_EQ(CDvWbView::GetKeyboardHookTarget(), m_view);
    CDvWbView::SetKeyboardHookTarget(full);
    SetFocus(focus);
    struct Case {
        HANDLE mark;
        bool posted;
    };
    for (const Case& item : {Case{nullptr, true}, Case{reinterpret_cast<HANDLE>(123), false},
                             Case{reinterpret_cast<HANDLE>(122), true}}) {
        g_inputTestHookKeys.clear();
        SetPropA(focus, "AS_FULLSCRINGVIEW", item.mark);
        InputTestPress({}, VK_ESCAPE);
        EXPECT_EQ(g_inputTestHookKeys == std::vector<WPARAM>{VK_ESCAPE}, item.posted)
            << reinterpret_cast<INT_PTR>(item.mark);
    }
    // The page view as target does not end a show on Escape.
    CDvWbView::SetKeyboardHookTarget(m_view);
    g_inputTestHookKeys.clear();
    SetPropA(focus, "AS_FULLSCRINGVIEW", nullptr);
    InputTestPress({}, VK_ESCAPE);
    EXPECT_TRUE(g_inputTestHookKeys.empty());
    full->m_hWnd = nullptr;
    DestroyWindow(show);
    DestroyWindow(focus);
}

// A recording sink that keeps the actions.
struct InputTestSink : CMbSSRProviderSink {
    DWORD CreateNode(int, const char*, const char*, int) override { return 0; }
    void SetStringAttribute(DWORD, const char*, const char*) override {}
    void SetIntAttribute(DWORD, const char*, int) override {}
    // Entries by kind (1 a document, 2 a page) in the order added; ids count from 1.
    DWORD AddEntry(int kind, const char* text) override {
        entries.push_back(std::to_string(kind) + " " + text);
        return static_cast<DWORD>(entries.size());
    }
    void ActivateEntry(DWORD entry) override { entries.push_back("activate " + std::to_string(entry)); }
    void RecordAction(int kind, const char* text) override { actions.emplace_back(std::to_string(kind) + text); }
    DWORD CreateChildNode(int, DWORD, const char*, int) override { return 0; }
    DWORD AddTextNode(int, const char*, const char*, const char*) override { return 0; }
    DWORD AddThumbnail(const char*, HBITMAP, int, int) override { return 0; }
    void ShowThumbnail(DWORD) override {}
    void ShowTextNode(DWORD) override {}
    std::vector<std::string> actions;
    std::vector<std::string> entries;
};

TEST_F(AttachedPageView, AddedAnnotationsAreReportedToTheRecordingOnlyForTheShownPage) {
    InputTestSink sink;
    m_app->m_recordingSink = &sink;
    struct Case {
        int status;
        int type;
        std::vector<std::string> expected;
    };
    const Case cases[] = {{0, kPDTypeAnnoHighlighter, {}},
                          {2, kPDTypeAnnoHighlighter, {"3Highliht"}},
                          {3, kPDTypeAnnoHighlighter, {"3Highliht"}},
                          {3, kPDTypeAnnoFreehand, {"3Freehand"}}};
    for (const Case& item : cases) {
        sink.actions.clear();
        m_app->m_serverSideRecordingStatus = item.status;
        m_view->GetToolSite().AddAnnotation(InputTestStroke(item.type));
        EXPECT_EQ(sink.actions, item.expected) << item.status;
    }
    // Another page or another document: neither drawn nor reported.
    std::unique_ptr<CPDAnnoPolyline> stroke(InputTestStroke(kPDTypeAnnoHighlighter));
    sink.actions.clear();
    m_view->OnAnnotationAdded(1, stroke.get(), m_document->GetDocumentId());
    m_view->OnAnnotationAdded(0, stroke.get(), m_document->GetDocumentId() + 1);
    EXPECT_TRUE(sink.actions.empty());
    m_view->OnAnnotationAdded(0, stroke.get(), m_document->GetDocumentId());
    EXPECT_EQ(sink.actions, std::vector<std::string>{"3Highliht"});
}

TEST_F(AttachedPageView, TextTypedWhileAPageMessageIsAppliedIsAddedAfterwards) {
    CDvRemoteView* remote = m_app->GetRemoteView();
    ASSERT_NE(remote, nullptr);
    remote->m_applying = 1;
    auto* text = new CPDAnnoText();
    m_view->GetToolSite().AddAnnotation(text);
    EXPECT_EQ(m_view->GetToolSite().GetHeldCount(), 1u);
    CPDPageObjectStore* store = m_document->FindPageObjectStore(0);
    const auto count = [&] {
        CPDObjectTable* table = store ? store->GetCurrentTable() : nullptr;
        return table ? table->GetObjectCount() : 0;
    };
    EXPECT_EQ(count(), 0);
    // Still applying: a tick keeps it held.
    SendMessageA(m_view->m_hWnd, WM_TIMER, 1, 0);
    EXPECT_EQ(m_view->GetToolSite().GetHeldCount(), 1u);
    remote->m_applying = 0;
    SendMessageA(m_view->m_hWnd, WM_TIMER, 1, 0);
    EXPECT_EQ(m_view->GetToolSite().GetHeldCount(), 0u);
    store = m_document->FindPageObjectStore(0);
    ASSERT_EQ(count(), 1);
    EXPECT_EQ(store->GetCurrentTable()->GetEntry(0)->object, text);
}

// The view painted into a memory bitmap of its window's format and client size.
class InputTestPicture {
public:
    explicit InputTestPicture(CDvWbView* view) {
        GetClientRect(view->m_hWnd, &m_client);
        HDC window = GetDC(view->m_hWnd);
        m_bitmap = CreateCompatibleBitmap(window, m_client.right, m_client.bottom);
        m_dc = CreateCompatibleDC(window);
        ReleaseDC(view->m_hWnd, window);
        m_previous = SelectObject(m_dc, m_bitmap);
        m_painted = view->PaintView(m_dc);
    }
    ~InputTestPicture() {
        SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    InputTestPicture(const InputTestPicture&) = delete;
    InputTestPicture& operator=(const InputTestPicture&) = delete;

    bool Painted() const { return m_painted; }
    const RECT& Client() const { return m_client; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    RECT m_client{};
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_previous = nullptr;
    bool m_painted = false;
};

// Paints the view into a memory bitmap of its client size.
bool InputTestPaint(CDvWbView* view) {
    return InputTestPicture(view).Painted();
}

// The centre of the pixels of a colour in the view painted into a memory bitmap; false
// when there are none.
bool InputTestFind(CDvWbView* view, COLORREF colour, POINT* centre) {
    const InputTestPicture picture(view);
    long sumX = 0;
    long sumY = 0;
    long count = 0;
    for (int y = 0; y < picture.Client().bottom; ++y) {
        for (int x = 0; x < picture.Client().right; ++x) {
            if (picture.At(x, y) == colour) {
                sumX += x;
                sumY += y;
                ++count;
            }
        }
    }
    if (count == 0) {
        return false;
    }
    *centre = {static_cast<LONG>(sumX / count), static_cast<LONG>(sumY / count)};
    return true;
}

TEST_F(AttachedPageView, TheRemotePointerIsDrawnUprightAfterTheTurn) {
    // The pointer's picture comes from the viewer's resource module, which the library's load
    // brought beside it.
    // The pointer image's middle is navy.
    const COLORREF navy = RGB(0, 0, 128);
    const POINT logical = {3000, 2000};
    m_view->SetRemotePointerTarget(m_document->GetDocumentId(), 0);
    m_view->ShowRemotePointer(logical.x, logical.y, true);
    POINT unturned = logical;
    {
        HDC measure = CreateCompatibleDC(nullptr);
        m_view->SetDrawMapping(measure);
        LPtoDP(measure, &unturned, 1);
        DeleteDC(measure);
    }
    POINT found{};
    ASSERT_TRUE(InputTestFind(m_view, navy, &found));
    EXPECT_NEAR(found.x, unturned.x, 1);
    EXPECT_NEAR(found.y, unturned.y, 1);

    // Turned by 90: the page is drawn into a bitmap of the exchanged size and turned; the
    // pointer lands where its page point went.
    // The turned view shows the bottom of the page at its left.
    Page()->GetHeader()->SetRotation(90);
    m_view->ShowRemotePointer(3000, kInputTestPageHeight - 1000, true);
    POINT before = {3000, kInputTestPageHeight - 1000};
    {
        HDC measure = CreateCompatibleDC(nullptr);
        m_view->SetDrawMapping(measure);
        LPtoDP(measure, &before, 1);
        DeleteDC(measure);
    }
    ASSERT_TRUE(InputTestFind(m_view, navy, &found));
    ASSERT_GE(before.y, 0);
    ASSERT_LT(before.y, m_client.right);
    EXPECT_NEAR(found.x, m_client.right - 1 - before.y, 1);
    EXPECT_NEAR(found.y, before.x, 1);
    Page()->GetHeader()->SetRotation(0);

    // A pointer for another page, or hidden, is not drawn.
    m_view->SetRemotePointerTarget(m_document->GetDocumentId(), 1);
    EXPECT_FALSE(InputTestFind(m_view, navy, &found));
    m_view->SetRemotePointerTarget(m_document->GetDocumentId(), 0);
    m_view->ShowRemotePointer(0, 0, false);
    EXPECT_EQ(m_view->GetRemotePointer().x, -1);
    EXPECT_FALSE(InputTestFind(m_view, navy, &found));
}

TEST_F(AttachedPageView, ARepaintWhileTypingKeepsTheTypedText) {
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(kDvTextToolType));
    auto* tool = dynamic_cast<CDvTextTool*>(m_app->GetToolSet().GetCurrentTool());
    ASSERT_NE(tool, nullptr);
    const COLORREF red = RGB(255, 0, 0);
    ASSERT_EQ(tool->m_toolSet ? tool->m_toolSet->m_color : red, red);
    POINT click = {40, 80};
    ClientToScreen(m_view->m_hWnd, &click);
    SetCursorPos(click.x, click.y);
    SendMessageA(m_view->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, (80 << 16) | 40);
    ASSERT_TRUE(tool->IsEditing());
    POINT found{};
    // Nothing typed: the page alone.
    EXPECT_FALSE(InputTestFind(m_view, red, &found));
    for (const char* c = "WWWW"; *c; ++c) {
        SendMessageA(m_view->m_hWnd, WM_CHAR, static_cast<BYTE>(*c), 0);
    }
    ASSERT_STREQ(tool->GetLine(0), "WWWW");
    // The whole view is painted again (another window went over it): the text is still there,
    // just above the click, and is not yet an annotation of the page.
    ASSERT_TRUE(InputTestFind(m_view, red, &found));
    EXPECT_GT(found.x, 40);
    EXPECT_LT(found.y, 80);
    EXPECT_GT(found.y, 80 - 40);
    // Twice, for the cached image too.
    ASSERT_TRUE(InputTestFind(m_view, red, &found));
    EXPECT_TRUE(tool->IsEditing());
    m_app->GetToolSet().SelectNone();
}

TEST_F(AttachedPageView, APageOfADocumentShowsItsRightAndBottomEdge) {
    m_document->SetZoom(0.25);
    Page()->SetSize(6000, 5000);
    POINT corner = {6000, 5000};
    {
        HDC measure = CreateCompatibleDC(nullptr);
        m_view->SetDrawMapping(measure);
        LPtoDP(measure, &corner, 1);
        DeleteDC(measure);
    }
    ASSERT_LT(corner.x, m_client.right);
    ASSERT_LT(corner.y, m_client.bottom);
    const InputTestPicture picture(m_view);
    ASSERT_TRUE(picture.Painted());
    const COLORREF edge = RGB(231, 231, 231);
    // The right edge and the bottom edge; the top and left edges stay the page's.
    EXPECT_EQ(picture.At(corner.x, corner.y / 2), edge);
    EXPECT_EQ(picture.At(corner.x / 2, corner.y), edge);
    EXPECT_NE(picture.At(0, corner.y / 2), edge);
    EXPECT_NE(picture.At(corner.x / 2, 0), edge);
    EXPECT_NE(picture.At(corner.x - 2, corner.y / 2), edge);
}

TEST_F(AttachedPageView, TheSecondPaintUsesThePagesCachedImage) {
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetFullPaints(), 1);
    HBITMAP cached = Page()->GetBackgroundBitmap();
    ASSERT_NE(cached, nullptr);
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetFullPaints(), 1);
    EXPECT_EQ(m_view->GetCachedPaints(), 1);
    EXPECT_EQ(Page()->GetBackgroundBitmap(), cached);
    // Scrolling drops the image; so does any other change of the mapping.
    m_view->SetDocOffsetY(300);
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetFullPaints(), 2);
    m_view->SetDocOffsets(0, 50);
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetFullPaints(), 3);
    m_document->SetZoom(2.0);
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetFullPaints(), 4);
    EXPECT_EQ(m_view->GetCachedPaints(), 1);
}

TEST_F(AttachedPageView, APageChangeWithATransitionPlaysItOnTheFirstPaint) {
    ASSERT_TRUE(InputTestPaint(m_view));
    ASSERT_NE(Page()->GetBackgroundBitmap(), nullptr);
    ASSERT_NE(m_document->LoadPage(1, false), nullptr);
    m_document->SetCurrentPage(1);
    ASSERT_EQ(m_document->GetDisplayPageNumber(), 1);
    EXPECT_TRUE(m_view->IsTransitionPending());
    EXPECT_NE(m_view->GetTransitionSource(), nullptr);
    CPDPage* next = m_view->GetDisplayPage();
    ASSERT_NE(next, nullptr);
    PDTransitionInfo cut;
    cut.effect = 0x0101;
    next->SetTransition(cut);
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetTransitionsPlayed(), 1);
    EXPECT_FALSE(m_view->IsTransitionPending());
    EXPECT_EQ(m_view->GetTransitionSource(), nullptr);
    const int cachedBefore = m_view->GetCachedPaints();
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetTransitionsPlayed(), 1);
    EXPECT_EQ(m_view->GetCachedPaints(), cachedBefore + 1);
    // Without an effect a page change paints plainly.
    m_document->SetCurrentPage(0);
    EXPECT_TRUE(m_view->IsTransitionPending());
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetTransitionsPlayed(), 1);
    EXPECT_FALSE(m_view->IsTransitionPending());
}

// The shown page's data all arriving before the page is painted (the document tells its views
// the page is ready) cancels the transition the page change had prepared: the page is drawn
// again whole, plainly. Another page's arrival leaves it pending.
TEST_F(AttachedPageView, TheShownPageReadyBeforeThePaintCancelsItsTransition) {
    ASSERT_TRUE(InputTestPaint(m_view));
    ASSERT_NE(m_document->LoadPage(1, false), nullptr);
    m_document->SetCurrentPage(1);
    ASSERT_TRUE(m_view->IsTransitionPending());
    CPDPage* next = m_view->GetDisplayPage();
    ASSERT_NE(next, nullptr);
    PDTransitionInfo cut;
    cut.effect = 0x0101;
    next->SetTransition(cut);
    const int played = m_view->GetTransitionsPlayed();
    m_document->NotifyViews(nullptr, kPDEventCurrentPageReady, 0);
    EXPECT_TRUE(m_view->IsTransitionPending());
    ValidateRect(m_view->m_hWnd, nullptr);
    m_document->NotifyViews(nullptr, kPDEventCurrentPageReady, 1);
    EXPECT_FALSE(m_view->IsTransitionPending());
    EXPECT_TRUE(GetUpdateRect(m_view->m_hWnd, nullptr, FALSE));
    ASSERT_TRUE(InputTestPaint(m_view));
    EXPECT_EQ(m_view->GetTransitionsPlayed(), played);
}

// The auto-advance timer on the view turns the shown document's pages through the view: each
// turn readies the page's transition, a looping advance wraps to the first page, and the
// keyboard focus stays where the user has it.
TEST_F(AttachedPageView, AutoAdvanceTurnsTheShownPagesThroughTheViewWithTheirTransitions) {
    ASSERT_TRUE(InputTestPaint(m_view));
    m_mod->GetApp().SetPresenter(1);
    m_app->SetAdvanceDocument(static_cast<DWORD>(m_document->GetDocumentId()));
    CDvAdvanceState& advance = m_app->GetAdvanceState();
    advance.running = true;
    advance.repeat = true;
    advance.period = 1;
    advance.remaining = 1;
    SetFocus(m_parent);
    ASSERT_EQ(GetFocus(), m_parent);
    for (int expected : {1, 0, 1}) {
        SCOPED_TRACE(expected);
        ASSERT_FALSE(m_view->IsTransitionPending());
        SendMessageA(m_view->m_hWnd, WM_TIMER, 2, 0);  // the view's auto-advance timer
        EXPECT_EQ(m_document->GetCurrentPageNumber(), expected);
        EXPECT_EQ(m_document->GetDisplayPageNumber(), expected);
        EXPECT_TRUE(m_view->IsTransitionPending());
        EXPECT_EQ(GetFocus(), m_parent);
        ASSERT_TRUE(InputTestPaint(m_view));
    }
    advance.running = false;
    m_app->SetAdvanceDocument(0);
    m_app->CloseAdvancePageDlg();
}

TEST_F(AttachedPageView, APageShownAfterAChangeRegistersInTheRecordingTreeWhileTheRecordingTakesPages) {
    struct Case {
        int status;
        bool expectRegistered;
    };
    const Case cases[] = {{0, false}, {2, true}, {3, true}};
    // The untitled pages' text comes from the viewer's resource module, which the library's
    // load brought beside it.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.status);
        m_app->m_serverSideRecordingStatus = 0;
        m_document->SetCurrentPage(0);
        ASSERT_TRUE(InputTestPaint(m_view));
        // As the meeting's host gives them.
        InputTestSink sink;
        m_mod->GetApp().SetServerSideRecordingProviderSink(&sink);
        m_mod->GetApp().SetServerSideRecordingStatus(static_cast<unsigned long>(item.status));
        m_document->GetTreeRecords().clear();
        m_document->SetCurrentPage(1);
        ASSERT_TRUE(m_view->IsTransitionPending());
        ASSERT_TRUE(InputTestPaint(m_view));
        // A paint without a page change registers nothing more.
        ASSERT_TRUE(InputTestPaint(m_view));
        m_document->SetCurrentPage(0);
        ASSERT_TRUE(InputTestPaint(m_view));
        m_document->SetCurrentPage(1);
        ASSERT_TRUE(InputTestPaint(m_view));
        if (!item.expectRegistered) {
            EXPECT_TRUE(sink.entries.empty());
            continue;
        }
        // The document first, then page 2 of 2, page 1, and page 2 again by its entry.
        ASSERT_EQ(sink.entries.size(), 4u);
        EXPECT_EQ(sink.entries[0].substr(0, 2), "1 ");
        EXPECT_EQ(sink.entries[1], "2 Page 2 of 2");
        EXPECT_EQ(sink.entries[2], "2 Page 1 of 2");
        EXPECT_EQ(sink.entries[3], "activate 2");
    }
}

std::vector<std::vector<DWORD_PTR>> g_inputTestHostCalls;

// The host switches documents while the user drags a rectangle on the page: the drag ends
// there (the button let go later draws nothing on either document), and the host hears the
// activation (1, 66) once, before the switch's page report (0, 15).
TEST_F(AttachedPageView, AHostSwitchDuringARectangleDragCancelsItAndTellsTheHost) {
    CPDDocument* next = m_app->CreateNamedDocument("", false, "next", nullptr, true, 0, false);
    ASSERT_NE(next, nullptr);
    next->NewPage();
    next->SaveWorkingPage();
    const auto nextId = static_cast<unsigned long>(next->GetDocumentId());
    const auto leftId = static_cast<unsigned long>(m_document->GetDocumentId());
    m_mod->GetApp().SwitchDocument(leftId, 0);
    ASSERT_EQ(m_app->GetActiveDocument(), m_document);
    ASSERT_EQ(m_view->m_document, m_document);
    auto mouse = [&](UINT message, int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_view->m_hWnd, &p);
        pd::user::injectMouse(message, p);
        pd::user::pumpMessages();
    };
    // The annotation objects on a document's first page.
    auto shapes = [](CPDDocument* document) {
        size_t count = 0;
        CPDPageObjectStore* store = document->FindPageObjectStore(0);
        for (int t = 0; store && t < store->GetTableCount(); ++t) {
            CPDObjectTable* table = store->GetTable(static_cast<WORD>(t));
            for (int i = 0; i < table->GetObjectCount(); ++i) {
                count += dynamic_cast<CPDAnnoBase*>(table->GetEntry(i)->object) ? 1 : 0;
            }
        }
        return count;
    };
    SetFocus(m_view->m_hWnd);
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(7));
    const size_t leftUndo = m_document->GetUndoCount();
    const size_t leftShapes = shapes(m_document);
    mouse(WM_LBUTTONDOWN, 20, 20);
    mouse(WM_MOUSEMOVE, 80, 60);
    ASSERT_EQ(GetCapture(), m_view->m_hWnd);
    g_inputTestHostCalls.clear();
    SetHostCallOut([](int type, int command, DWORD_PTR, DWORD_PTR) {
        if ((type == 1 && command == 66) || (type == 0 && command == 15)) {
            g_inputTestHostCalls.push_back({static_cast<DWORD_PTR>(type), static_cast<DWORD_PTR>(command)});
        }
        return 0;
    });
    m_mod->GetApp().SwitchDocument(nextId, 0);
    SetHostCallOut(nullptr);
    ASSERT_EQ(m_app->GetActiveDocument(), next);
    EXPECT_NE(GetCapture(), m_view->m_hWnd);
    mouse(WM_MOUSEMOVE, 120, 90);
    mouse(WM_LBUTTONUP, 120, 90);
    EXPECT_EQ(m_document->GetUndoCount(), leftUndo);
    EXPECT_EQ(shapes(m_document), leftShapes);
    EXPECT_EQ(next->GetUndoCount(), 0u);
    EXPECT_EQ(shapes(next), 0u);
    EXPECT_EQ(g_inputTestHostCalls, (std::vector<std::vector<DWORD_PTR>>{{1, 66}, {0, 15}}));
}

TEST_F(AttachedPageView, TheThumbnailCommandTogglesThePaneAndTellsTheHost) {
    g_inputTestHostCalls.clear();
    SetHostCallOut([](int type, int command, DWORD_PTR a, DWORD_PTR b) {
        if (type == 3 && (command == 104 || command == 105)) {
            g_inputTestHostCalls.push_back({static_cast<DWORD_PTR>(command), a, b});
        }
        return 0;
    });
    ASSERT_FALSE(m_main->IsThumbnailPaneOn());
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10120, 0);
    EXPECT_TRUE(m_main->IsThumbnailPaneOn());
    EXPECT_TRUE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10120, 0);
    EXPECT_FALSE(m_main->IsThumbnailPaneOn());
    EXPECT_FALSE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    EXPECT_EQ(g_inputTestHostCalls, (std::vector<std::vector<DWORD_PTR>>{{105, 2, 0}, {104, 2, 0}}));
    SetHostCallOut(nullptr);
}

// A replay starting over resets the documents and shows the whiteboard, which has no page
// list: the main frame's page list goes back to closed, as it starts. The host's view mode
// says so, and a document shown afterwards comes without it.
TEST_F(AttachedPageView, DocumentsResetForAReplayCloseThePageList) {
    struct Playback : IDvPlaybackComponent {
        void Attach(IDvDocumentServices* given) override { services = given; }
        IDvDocumentServices* services = nullptr;
    } playback;
    ASSERT_EQ(m_mod->GetApp().PDRVP2Initialize(static_cast<IDvPlaybackComponent*>(&playback)), 1);
    ASSERT_NE(playback.services, nullptr);
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10120, 0);
    ASSERT_TRUE(m_main->IsThumbnailPaneOn());
    CDvViewBase* sorter = m_app->GetViewOfKind(kDvSortViewKind);
    ASSERT_NE(sorter, nullptr);
    ASSERT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), sorter);
    PDViewMode fullScreen{};
    long flags = 0;
    ASSERT_EQ(m_mod->GetApp().GetViewMode(0, &fullScreen, &flags), 1);
    ASSERT_EQ(flags & 2, 2);

    ASSERT_TRUE(playback.services->ResetDocuments());
    m_document = nullptr;
    ASSERT_EQ(m_app->GetActiveDocument(), m_app->GetWhiteboard());
    EXPECT_FALSE(m_main->IsThumbnailPaneOn());
    EXPECT_EQ(m_main->GetThumbnailFrame().GetAttachedView(), nullptr);
    EXPECT_FALSE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    ASSERT_EQ(m_mod->GetApp().GetViewMode(0, &fullScreen, &flags), 1);
    EXPECT_EQ(flags & 2, 0);

    CPDDocument* next = m_app->CreateNamedDocument("", true, "next", nullptr, true, 0, true);
    ASSERT_NE(next, nullptr);
    next->NewPage();
    next->SaveWorkingPage();
    ASSERT_EQ(m_app->GetActiveDocument(), next);
    m_main->RecalcLayout();
    EXPECT_FALSE(m_main->IsThumbnailPaneOn());
    EXPECT_FALSE(IsWindowVisible(m_main->GetThumbnailFrame().m_hWnd));
    m_app->m_playbackOn = 0;
}

TEST_F(AttachedPageView, MenuItemsAreMeasuredAndDrawnByTheirIds) {
    struct Size {
        UINT id;
        UINT width;
        UINT height;
    };
    for (const Size& item : {Size{10805, 16, 24}, Size{11100, 16, 24}, Size{11300, 22, 30}, Size{9000, 7, 9}}) {
        MEASUREITEMSTRUCT measure{ODT_MENU, 0, item.id, 7, 9, 0};
        EXPECT_EQ(SendMessageA(m_view->m_hWnd, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&measure)), 1);
        EXPECT_EQ(measure.itemWidth, item.width) << item.id;
        EXPECT_EQ(measure.itemHeight, item.height) << item.id;
    }
    HDC window = GetDC(m_view->m_hWnd);
    HBITMAP bitmap = CreateCompatibleBitmap(window, 16, 24);
    HDC dc = CreateCompatibleDC(window);
    ReleaseDC(m_view->m_hWnd, window);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    struct Swatch {
        UINT id;
        UINT state;
        COLORREF frameTopLeft;
        COLORREF mark;
    };
    // Swatch 10802 is colour 2 of the set; state 8 turns the frame in, state 1 marks it.
    const COLORREF colour = m_app->GetColorSet().GetAt(2);
    for (const Swatch& item : {Swatch{10802, 0, 0xFFFFFF, colour}, Swatch{10802, 8, 0x808080, colour},
                               Swatch{11002, 1, 0xFFFFFF, colour ^ 0xFFFFFF}}) {
        DRAWITEMSTRUCT draw{ODT_MENU, 0, item.id, 0, item.state, nullptr, dc, {0, 0, 16, 24}, 0};
        EXPECT_EQ(SendMessageA(m_view->m_hWnd, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&draw)), 1);
        EXPECT_EQ(GetPixel(dc, 0, 0), 0xC0C0C0u) << item.id;
        EXPECT_EQ(GetPixel(dc, 1, 1), item.frameTopLeft) << item.state;
        EXPECT_EQ(GetPixel(dc, 4, 10), item.mark) << item.state;
        EXPECT_EQ(GetPixel(dc, 8, 12), colour) << item.state;
    }
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(bitmap);
}

// Link popup.

TEST_F(AttachedPageView, TheLinkPopupShowsItsTextAndCallsTheHost) {
    CDvLinkPopup* popup = m_view->GetLinkPopup();
    ASSERT_EQ(popup, m_view->GetLinkPopup());
    auto* window = m_view->GetLinkPopupWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(IsWindow(window->m_hWnd));
    EXPECT_EQ(GetParent(window->m_hWnd), m_view->m_hWnd);
    EXPECT_FALSE(IsWindowVisible(window->m_hWnd));

    popup->SetHighlightColor(RGB(0, 200, 0));
    EXPECT_EQ(window->GetTextColour(), 0xe10040u);
    SendMessageA(window->m_hWnd, WM_MOUSEMOVE, 0, MAKELONG(3, 3));
    EXPECT_EQ(window->GetTextColour(), RGB(0, 200, 0));
    SendMessageA(window->m_hWnd, 675, 0, 0);
    EXPECT_EQ(window->GetTextColour(), 0xe10040u);

    const std::string longText(300, 'k');
    popup->SetText((std::string(255, 'a') + std::string(45, 'b')).c_str());
    EXPECT_EQ(window->GetText(), std::string(255, 'a'));
    popup->SetText(longText.c_str());
    EXPECT_EQ(window->GetText().size(), 255u);
    popup->SetText(nullptr);
    EXPECT_TRUE(window->GetText().empty());
    EXPECT_EQ(popup->GetTextWidth(), 0);
    popup->SetText("link");
    EXPECT_GT(popup->GetTextWidth(), 0);

    HBITMAP first = CreateBitmap(8, 8, 1, 32, nullptr);
    HBITMAP second = CreateBitmap(8, 8, 1, 32, nullptr);
    EXPECT_TRUE(window->SetBackground(first));
    EXPECT_FALSE(window->SetBackground(second));
    DeleteObject(second);

    g_inputTestHostCalls.clear();
    SetHostCallOut([](int type, int command, DWORD_PTR a, DWORD_PTR b) {
        g_inputTestHostCalls.push_back({static_cast<DWORD_PTR>(type), static_cast<DWORD_PTR>(command), a, b});
        return 0;
    });
    SendMessageA(window->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_TRUE(g_inputTestHostCalls.empty());
    SendMessageA(window->m_hWnd, WM_LBUTTONUP, 0, 0);
    ASSERT_EQ(g_inputTestHostCalls.size(), 1u);
    EXPECT_EQ(g_inputTestHostCalls[0], (std::vector<DWORD_PTR>{4, 122, 0, 0}));
    SetHostCallOut(nullptr);
}


TEST_F(AttachedPageView, TheOneSecondTimerCountsTheAutoAdvanceAndTurnsThePage) {
    m_app->m_presenter = 1;
    m_app->SetAdvanceDocument(static_cast<DWORD>(m_document->GetDocumentId()));
    CDvAdvanceState& state = m_app->GetAdvanceState();
    state.running = true;
    state.repeat = true;
    state.period = 5;
    state.remaining = 2;
    // The pointer timer is not the advance timer.
    SendMessageA(m_view->m_hWnd, WM_TIMER, 3, 0);
    EXPECT_EQ(state.remaining, 2);
    SendMessageA(m_view->m_hWnd, WM_TIMER, 2, 0);
    EXPECT_EQ(state.remaining, 1);
    EXPECT_EQ(m_document->GetCurrentPageNumber(), 0);
    SendMessageA(m_view->m_hWnd, WM_TIMER, 2, 0);
    EXPECT_EQ(m_document->GetCurrentPageNumber(), 1);
    EXPECT_EQ(state.remaining, 5);
    state.running = false;
}

TEST_F(AttachedPageView, ActivationGoesToDefaultProcessingOnlyWithoutADocument) {
    struct Case {
        bool document;
        WORD state;
        bool handled;
    };
    const Case cases[] = {{true, WA_ACTIVE, true},   {true, WA_CLICKACTIVE, true},   {true, WA_INACTIVE, true},
                          {false, WA_ACTIVE, false}, {false, WA_CLICKACTIVE, false}, {false, WA_INACTIVE, true}};
    CDvWbView lone;
    for (const Case& c : cases) {
        CDvWbView& view = c.document ? *m_view : lone;
        EXPECT_EQ(view.OnActivate(static_cast<WPARAM>(c.state)), c.handled) << c.document << " " << c.state;
    }
}

TEST_F(AttachedPageView, TheFontDialogShowsPixelsCentredAndStoresTwips) {
    LOGFONTA start = {};
    m_app->GetToolSet().GetTextFont(&start);
    start.lfHeight = 240;
    std::strcpy(start.lfFaceName, "Arial");
    m_app->GetToolSet().SetTextFont(&start);
    int calls = 0;
    int twips = 240;
    int pointSize = 180;
    BOOL answer = TRUE;
    pd::user::setFontDialogHandler([&](HWND dialog, CHOOSEFONTA& record) {
        ++calls;
        EXPECT_EQ(record.Flags, static_cast<DWORD>(CF_TTONLY | CF_INITTOLOGFONTSTRUCT | CF_ENABLEHOOK | CF_BOTH));
        EXPECT_EQ(record.lStructSize, sizeof(CHOOSEFONTA));
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(record.lpLogFont->lfHeight, -(twips * GetDeviceCaps(screen, LOGPIXELSY) / 1440));
        ReleaseDC(nullptr, screen);
        EXPECT_STREQ(record.lpLogFont->lfFaceName, "Arial");
        RECT area = {};
        GetWindowRect(dialog, &area);
        EXPECT_EQ(area.left, (GetSystemMetrics(SM_CXSCREEN) - (area.right - area.left)) / 2);
        EXPECT_EQ(area.top, (GetSystemMetrics(SM_CYSCREEN) - (area.bottom - area.top)) / 2);
        // Asked again while open, the view opens no second dialog.
        EXPECT_TRUE(m_view->IsFontDialogOpen());
        SendMessageA(m_view->m_hWnd, WM_COMMAND, 10116, 0);
        record.iPointSize = pointSize;
        record.lpLogFont->lfFaceName[0] = '\0';
        return answer;
    });
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10116, 0);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(m_view->IsFontDialogOpen());
    LOGFONTA chosen = {};
    m_app->GetToolSet().GetTextFont(&chosen);
    // 18 points are 360 twips; an empty face keeps the one before.
    EXPECT_EQ(chosen.lfHeight, -360);
    EXPECT_STREQ(chosen.lfFaceName, "Arial");
    // Cancelled, the tool's font stays.
    answer = FALSE;
    twips = 360;
    pointSize = 400;
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10116, 0);
    EXPECT_EQ(calls, 2);
    m_app->GetToolSet().GetTextFont(&chosen);
    EXPECT_EQ(chosen.lfHeight, -360);
    pd::user::setFontDialogHandler(nullptr);
}

TEST_F(AttachedPageView, CtrlVAsksWhetherTheClipboardHoldsAPicture) {
    // The viewer's window hooked the keyboard for the page view when the host made it.
    ASSERT_EQ(CDvWbView::GetKeyboardHookTarget(), m_view);
    SetFocus(m_view->m_hWnd);
    m_app->m_presenter = 1;
    PDSetPrivilege(1, 0x1, 1);
    struct Case {
        UINT format;
        bool whiteboard;
        int anywhere;
        bool privilege;
        int state;
    };
    const Case cases[] = {
        {CF_DIB, false, 0, true, 1},          {CF_ENHMETAFILE, false, 0, true, 1}, {CF_BITMAP, false, 0, true, 1},
        {CF_METAFILEPICT, false, 0, true, 1}, {CF_TEXT, false, 0, true, 0},        {CF_DIB, false, 0, false, 0},
        {CF_DIB, true, 0, true, 0},           {CF_DIB, true, 1, true, 1},
    };
    const int id = m_document->GetDocumentId();
    for (const Case& c : cases) {
        HostClipboardHolds(c.format);
        PDSetPrivilege(1, 0x1, c.privilege ? 1 : 0);
        m_app->m_option1 = c.anywhere;
        if (c.whiteboard) {
            m_document->SetDocumentId(kPDWhiteboardDocId);
        }
        const std::string trace = "Get paste page from clipboard state=" + std::to_string(c.state);
        const int before = Count(trace);
        InputTestPress({VK_CONTROL}, 'V');
        EXPECT_EQ(Count(trace), before + 1) << c.format << " " << c.whiteboard;
        EXPECT_EQ(m_app->GetPastePageState(), c.state);
        m_document->SetDocumentId(id);
    }
    PDSetPrivilege(1, 0x1, 1);
    HostClipboardHolds(0);
}

TEST_F(AttachedPageView, APageThatBuildsGetsItsImageOnceFromThePaint) {
    auto* sequence = new CPDAnimSequence();
    sequence->SetDocument(m_document);
    ASSERT_NE(Page()->AddObject(sequence, kPDKindAnimation, false), 0);
    ASSERT_NE(Page()->GetAnimationSequence(), nullptr);
    Page()->GetHeader()->m_flags |= kPDPageAnimated;
    ASSERT_EQ(Page()->GetAnimationBitmap(), nullptr);
    InvalidateRect(m_view->m_hWnd, nullptr, FALSE);
    UpdateWindow(m_view->m_hWnd);
    HBITMAP image = Page()->GetAnimationBitmap();
    ASSERT_NE(image, nullptr);
    BITMAP info = {};
    ASSERT_TRUE(GetObjectA(image, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, m_client.right);
    EXPECT_EQ(info.bmHeight, m_client.bottom);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, image);
    EXPECT_EQ(GetPixel(memory, info.bmWidth / 2, info.bmHeight / 2), GetSysColor(COLOR_WINDOW));
    SelectObject(memory, previous);
    DeleteDC(memory);
    // The next paint keeps the image it has.
    InvalidateRect(m_view->m_hWnd, nullptr, FALSE);
    UpdateWindow(m_view->m_hWnd);
    EXPECT_EQ(Page()->GetAnimationBitmap(), image);
    // A page that marks builds but has no sequence keeps nothing.
    ASSERT_NE(m_document->LoadPage(1, false), nullptr);
    m_document->SetCurrentPage(1);
    CPDPage* second = m_view->GetDisplayPage();
    ASSERT_NE(second, nullptr);
    second->GetHeader()->m_flags |= kPDPageAnimated;
    m_view->RenderPageBitmap(true);
    EXPECT_EQ(second->GetAnimationBitmap(), nullptr);
}

TEST_F(AttachedPageView, TheSnapshotIsThePageAloneGreyBeyondTheReachOfLogicalUnits) {
    // A wide window on a page wider than logical units reach: at zoom 0.25 they end 543 px
    // in (32767 x 94 / 5669 px, 94 the viewport extent), well inside the client.
    MoveWindow(m_parent, 0, 0, 1200, 300, TRUE);
    m_main->FillParent();
    m_main->RecalcLayout();
    RECT client = {};
    ASSERT_TRUE(GetClientRect(m_view->m_hWnd, &client));
    ASSERT_GT(client.right, 700);
    Page()->SetSize(40000, kInputTestPageHeight);
    m_document->SetZoom(0.25);
    HBITMAP snapshot = m_view->RenderSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(m_view->GetDocOffsetX(), 0);
    BITMAP info = {};
    ASSERT_TRUE(GetObjectA(snapshot, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, client.right);
    EXPECT_EQ(info.bmHeight, client.bottom);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, snapshot);
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    for (int y : {0, static_cast<int>(client.bottom) / 2, static_cast<int>(client.bottom) - 1}) {
        EXPECT_EQ(GetPixel(memory, 0, y), window) << y;
        EXPECT_EQ(GetPixel(memory, 540, y), window) << y;
        EXPECT_EQ(GetPixel(memory, 546, y), kDvNoPageGrey) << y;
        EXPECT_EQ(GetPixel(memory, client.right - 1, y), kDvNoPageGrey) << y;
    }
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(snapshot);
}


// A stroke whose drawing fails with an exception while asked to.
struct InputTestFaultyStroke : CPDAnnoFreehand {
    void Draw(HDC* dc, int arg) override {
        if (s_fail) {
            throw std::runtime_error("stroke fault");
        }
        CPDAnnoFreehand::Draw(dc, arg);
    }
    static inline bool s_fail = false;
};

TEST_F(AttachedPageView, AFaultWhilePaintingIsTracedAndThePaintStillEnds) {
    auto* stroke = new InputTestFaultyStroke();
    PDStrokeRecord record;
    record.penWidth = 20;
    record.count = 2;
    stroke->SetRecord(record);
    stroke->SetPoints({{100, 100}, {400, 200}});
    ASSERT_NE(m_document->AddObjectToCurrentPage(stroke), 0u);
    UpdateWindow(m_view->m_hWnd);
    InputTestFaultyStroke::s_fail = true;
    InvalidateRect(m_view->m_hWnd, nullptr, FALSE);
    UpdateWindow(m_view->m_hWnd);
    InputTestFaultyStroke::s_fail = false;
    EXPECT_EQ(Count("CDvWbView::OnPaint: stroke fault"), 1);
    // The paint ended: nothing is left to paint.
    RECT pending = {};
    EXPECT_FALSE(GetUpdateRect(m_view->m_hWnd, &pending, FALSE));
}


std::vector<unsigned> g_inputTestInfoPageSeen;

TEST_F(AttachedPageView, TheHostsInfoPageHandlerTakesTheWhiteboardsMessages) {
    CPDMod::SetInfoPageEventHandler(
        [](unsigned message, unsigned, long, void*) {
            g_inputTestInfoPageSeen.push_back(message);
            return message == WM_SIZE;
        },
        nullptr);
    const int id = m_document->GetDocumentId();
    struct Case {
        int id;
        int state;
        bool offered;
    };
    for (const Case& c : {Case{kPDWhiteboardDocId, 0, true}, Case{kPDWhiteboardDocId, 2, false}, Case{id, 0, false}}) {
        m_document->SetDocumentId(c.id);
        m_app->m_infoPageState = c.state;
        g_inputTestInfoPageSeen.clear();
        m_app->SetSnapshotReason(0);
        SendMessageA(m_view->m_hWnd, WM_SIZE, 0, 0);
        // Taken by the host, the view does nothing of its own with it.
        EXPECT_EQ(m_app->GetSnapshotReason(), c.offered ? 0 : 6) << c.id << " " << c.state;
        EXPECT_EQ(g_inputTestInfoPageSeen, c.offered ? std::vector<unsigned>{WM_SIZE} : std::vector<unsigned>{});
    }
    // Declined, the view handles the message itself; commands are never offered.
    m_document->SetDocumentId(kPDWhiteboardDocId);
    m_app->m_infoPageState = 0;
    g_inputTestInfoPageSeen.clear();
    EXPECT_EQ(SendMessageA(m_view->m_hWnd, WM_ERASEBKGND, 0, 0), 1);
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 11218, 0);
    EXPECT_EQ(g_inputTestInfoPageSeen, std::vector<unsigned>{WM_ERASEBKGND});
    m_document->SetDocumentId(id);
    CPDMod::SetInfoPageEventHandler(nullptr, nullptr);
}


// Hears the document's removals as a view of it does, while it stands in the application's
// list of views.
struct InputTestRemovalView : CDvViewBase {
    InputTestRemovalView(CDvApp* app, CPDDocument* document) : m_app(app), m_views(app->GetViewList()) {
        m_document = document;
        std::vector<CDvViewBase*> views = m_views;
        views.push_back(this);
        app->SetViewList(views);
    }
    ~InputTestRemovalView() override { m_app->SetViewList(m_views); }
    int OnDocumentEvent(int code, int param) override {
        if (code != kPDEventObjectRemoved) {
            return 0;
        }
        auto* document = static_cast<CPDDocument*>(m_document);
        const PDObjectEventRecord* record = document->GetObjectEvent();
        CPDPageObjectStore* store = document->FindPageObjectStore(param);
        Heard heard{param, record ? record->page : -1, record ? record->documentId : 0, 0, false};
        if (record && record->object) {
            heard.type = record->object->GetType();
            heard.stillHeld = store && store->HitTest(probe.x, probe.y) == record->object;
        }
        heard_.push_back(heard);
        return 0;
    }
    struct Heard {
        int param;
        int page;
        int documentId;
        int type;
        bool stillHeld;
    };
    CDvApp* m_app;
    std::vector<CDvViewBase*> m_views;
    POINT probe{};
    std::vector<Heard> heard_;
};

// The eraser clicked on a rectangle drawn with the rectangle tool takes it off the page: the
// views hear of it while it is still there, the redo list goes, and Ctrl+Z brings it back as
// it was. A click beside every annotation changes nothing.
TEST_F(AttachedPageView, TheEraserRemovesTheClickedAnnotationUndoably) {
    auto mouse = [&](UINT message, int x, int y) {
        POINT p{x, y};
        ClientToScreen(m_view->m_hWnd, &p);
        pd::user::injectMouse(message, p);
        pd::user::pumpMessages();
    };
    auto drag = [&](POINT from, POINT to) {
        mouse(WM_LBUTTONDOWN, from.x, from.y);
        mouse(WM_MOUSEMOVE, to.x, to.y);
        mouse(WM_LBUTTONUP, to.x, to.y);
    };
    auto objects = [&] {
        CPDPageObjectStore* store = m_document->FindPageObjectStore(0);
        std::vector<PDAnnoShapeRecord> records;
        for (int t = 0; store && t < store->GetTableCount(); ++t) {
            CPDObjectTable* table = store->GetTable(static_cast<WORD>(t));
            for (int i = 0; i < table->GetObjectCount(); ++i) {
                if (auto* shape = dynamic_cast<CPDAnnoBase*>(table->GetEntry(i)->object)) {
                    records.push_back(shape->GetRecord());
                }
            }
        }
        return records;
    };
    SetFocus(m_view->m_hWnd);
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(7));
    drag({20, 20}, {80, 60});
    drag({120, 30}, {170, 90});
    ASSERT_EQ(objects().size(), 2u);
    const PDAnnoShapeRecord first = objects()[0];
    // The second rectangle undone: its step waits on the redo list.
    InputTestPress({VK_CONTROL}, 'Z');
    ASSERT_EQ(objects().size(), 1u);
    ASSERT_TRUE(m_document->CanRedo());

    InputTestRemovalView listener(m_app, m_document);
    ASSERT_TRUE(m_app->GetToolSet().SelectTool(13));
    m_document->m_changed = 0;
    m_app->SetSnapshotReason(0);
    mouse(WM_LBUTTONDOWN, 50, 40);
    mouse(WM_LBUTTONUP, 50, 40);
    EXPECT_EQ(objects().size(), 1u) << "inside the frame, off its lines";
    EXPECT_TRUE(listener.heard_.empty());
    EXPECT_TRUE(m_document->CanRedo());
    EXPECT_EQ(m_document->m_changed, 0);
    EXPECT_EQ(m_app->GetSnapshotReason(), 4);

    // On the rectangle's left edge, in logical units where the tool puts the point.
    const POINT edge = m_view->ClientToLogical((40 << 16) | 20);
    listener.probe = edge;
    m_app->SetSnapshotReason(0);
    const size_t undoBefore = m_document->GetUndoCount();
    mouse(WM_LBUTTONDOWN, 20, 40);
    mouse(WM_LBUTTONUP, 20, 40);
    EXPECT_TRUE(objects().empty());
    ASSERT_EQ(listener.heard_.size(), 1u);
    EXPECT_EQ(listener.heard_[0].param, 0);
    EXPECT_EQ(listener.heard_[0].page, 0);
    EXPECT_EQ(listener.heard_[0].documentId, m_document->GetDocumentId());
    EXPECT_EQ(listener.heard_[0].type, kPDTypeAnnoRect);
    EXPECT_TRUE(listener.heard_[0].stillHeld);
    EXPECT_FALSE(m_document->CanRedo());
    EXPECT_EQ(m_document->GetUndoCount(), undoBefore + 1);
    EXPECT_EQ(m_document->m_changed, 1);
    EXPECT_EQ(m_app->GetSnapshotReason(), 4);

    InputTestPress({VK_CONTROL}, 'Z');
    const std::vector<PDAnnoShapeRecord> back = objects();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(std::vector<int>({back[0].x1, back[0].y1, back[0].x2, back[0].y2}),
              std::vector<int>({first.x1, first.y1, first.x2, first.y2}));
}

// The columns the view shows a colour in, painted into a memory bitmap: {first, last}, or
// {-1, -1} when it shows none.
std::pair<int, int> InputTestColumns(CDvWbView* view, COLORREF colour) {
    const InputTestPicture picture(view);
    std::pair<int, int> columns{-1, -1};
    for (int y = 0; y < picture.Client().bottom; ++y) {
        for (int x = 0; x < picture.Client().right; ++x) {
            if (picture.At(x, y) == colour) {
                columns.first = columns.first < 0 ? x : std::min(columns.first, x);
                columns.second = std::max(columns.second, x);
            }
        }
    }
    return columns;
}

// The user's pointer, put on the page with the pointer tool, carries the colour of the
// colour set the host chose and the user's name, and its tag is drawn in that colour wide
// enough for the name; the command that takes the user's pointer away takes it off the page
// and off the screen, and leaves the other participants' pointers.
TEST_F(AttachedPageView, TheUsersPointerCarriesTheirColourAndNameUntilTheCommandTakesItAway) {
    // The fifth colour of the set is 0x008000, a green the white page shows nowhere else.
    const COLORREF green = RGB(0, 0x80, 0);
    m_mod->GetApp().SelectColorSet(4 + 12);
    ASSERT_EQ(m_mod->GetApp().SetNodeName("Ada Byron"), 1);
    CPDPageObjectStore* store = m_document->FindPageObjectStore(0);
    ASSERT_NE(store, nullptr);
    // Another participant's pointer on the same page.
    auto owned = std::make_unique<CPDAnnoPointer>();
    owned->SetOwnerId(m_document->GetLocalUser() + 1);
    owned->SetKey(7);
    CPDAnnoPointer* other = owned.get();
    ASSERT_TRUE(m_document->AddObjectToStore(0, other));
    owned.release();

    ASSERT_TRUE(m_app->GetToolSet().SelectTool(1));
    const POINT click = {m_client.right * 3 / 4, m_client.bottom / 2};
    POINT screen = click;
    ClientToScreen(m_view->m_hWnd, &screen);
    pd::user::injectMouse(WM_LBUTTONDOWN, screen);
    pd::user::pumpMessages();
    pd::user::injectMouse(WM_LBUTTONUP, screen);
    pd::user::pumpMessages();
    ASSERT_EQ(store->GetLooseCount(), 2);
    CPDAnnoPointer* mine = nullptr;
    for (int i = 0; i < store->GetLooseCount(); ++i) {
        if (store->GetLooseObject(i)->GetOwnerId() == m_document->GetLocalUser()) {
            mine = dynamic_cast<CPDAnnoPointer*>(store->GetLooseObject(i));
        }
    }
    ASSERT_NE(mine, nullptr);
    const BYTE* colour = mine->GetRecord().color;
    EXPECT_EQ(std::vector<int>({colour[0], colour[1], colour[2]}), std::vector<int>({0, 0x80, 0}));
    EXPECT_EQ(mine->GetName(), u"Ada Byron");
    // The tag ends at the point and an unnamed one is 36 pixels wide.
    const std::pair<int, int> tag = InputTestColumns(m_view, green);
    ASSERT_GE(tag.first, 0) << "the tag is drawn in the user's colour";
    EXPECT_NEAR(tag.second, click.x, 2);
    EXPECT_GT(tag.second - tag.first + 1, 36 + 20) << "the name widens the tag";

    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10119, 0);
    ASSERT_EQ(store->GetLooseCount(), 1);
    EXPECT_EQ(store->GetLooseObject(0), other);
    EXPECT_EQ(InputTestColumns(m_view, green).first, -1) << "the tag is gone from the screen";
}

// A component's node on the page: counts the times it is told to take its size and place.
class InputTestSizedNode : public CPDNodeBase {
public:
    using CPDNodeBase::CPDNodeBase;
    void OnSize() override { ++m_sized; }
    int m_sized = 0;
};

// A zoom through the view's window repaints the page at the new scale, and the components on
// the page of the active document are told to take their new size and place.
TEST_F(AttachedPageView, AZoomTellsThePagesComponentsToTakeTheirNewSize) {
    CPDNodeDocument* node = PDGetDocumentNode(m_document);
    ASSERT_NE(node, nullptr);
    auto component = std::make_unique<InputTestSizedNode>(node);
    const double zoom = m_document->GetZoom();
    SendMessageA(m_view->m_hWnd, WM_COMMAND, 10135, 0);
    pd::user::pumpMessages();
    EXPECT_GT(m_document->GetZoom(), zoom);
    EXPECT_GE(component->m_sized, 1);
}

// An annotation taken off the page is drawn away where it lay: the part of the window left to
// paint again holds every pixel the annotation showed, a few pixels round it, and no more;
// on a turned page too.
TEST_F(AttachedPageView, ARemovedAnnotationIsRepaintedOnlyWhereItLay) {
    const COLORREF green = RGB(0, 0x80, 0);
    // The turned view shows the bottom of the page at its left.
    for (int rotation : {0, 90}) {
        SCOPED_TRACE(rotation);
        Page()->GetHeader()->SetRotation(rotation);
        auto* shape = new CPDAnnoRect();
        const SHORT top = static_cast<SHORT>(rotation == 0 ? 600 : kInputTestPageHeight - 1800);
        PDAnnoShapeRecord record;
        record.x1 = 600;
        record.y1 = top;
        record.x2 = 1800;
        record.y2 = static_cast<SHORT>(top + 1000);
        record.penWidth = 40;
        record.color[1] = 0x80;
        shape->SetRecord(record);
        ASSERT_TRUE(m_document->AddObjectToStore(0, shape));
        RECT shown{m_client.right, m_client.bottom, -1, -1};
        {
            const InputTestPicture picture(m_view);
            for (int y = 0; y < m_client.bottom; ++y) {
                for (int x = 0; x < m_client.right; ++x) {
                    if (picture.At(x, y) == green) {
                        shown = {std::min<LONG>(shown.left, x), std::min<LONG>(shown.top, y),
                                 std::max<LONG>(shown.right, x + 1), std::max<LONG>(shown.bottom, y + 1)};
                    }
                }
            }
        }
        ASSERT_GE(shown.right, 0) << "the annotation shows";
        pd::user::pumpMessages();
        ValidateRect(m_view->m_hWnd, nullptr);
        ASSERT_TRUE(m_document->RemoveObjectFromStore(0, shape));
        RECT dirty{};
        ASSERT_TRUE(GetUpdateRect(m_view->m_hWnd, &dirty, FALSE));
        EXPECT_LE(dirty.left, shown.left);
        EXPECT_LE(dirty.top, shown.top);
        EXPECT_GE(dirty.right, shown.right);
        EXPECT_GE(dirty.bottom, shown.bottom);
        // Four pixels round it, with the pen's half width and a pixel of rounding.
        EXPECT_GE(dirty.left, shown.left - 8);
        EXPECT_GE(dirty.top, shown.top - 8);
        EXPECT_LE(dirty.right, shown.right + 8);
        EXPECT_LE(dirty.bottom, shown.bottom + 8);
    }
    Page()->GetHeader()->SetRotation(0);
}

std::vector<int> g_inputTestSnapshotMarks;

TEST_F(AttachedPageView, TheHostsViewSnapshotShowsTheAnnotations) {
    g_inputTestSnapshotMarks.clear();
    SetHostCallOut([](int type, int command, DWORD_PTR value1, DWORD_PTR) {
        if (type != kDvHostViewSnapshotType || command != kDvHostViewSnapshot) {
            return 0;
        }
        const auto* info = reinterpret_cast<const CDvViewSnapshotInfo*>(value1);
        BITMAP size = {};
        GetObjectA(info->bitmap, sizeof size, &size);
        HDC memory = CreateCompatibleDC(nullptr);
        HGDIOBJ previous = SelectObject(memory, info->bitmap);
        // Pixels of anything but the empty page.
        int marks = 0;
        for (int y = 0; y < size.bmHeight; ++y) {
            for (int x = 0; x < size.bmWidth; ++x) {
                marks += GetPixel(memory, x, y) != GetSysColor(COLOR_WINDOW);
            }
        }
        SelectObject(memory, previous);
        DeleteDC(memory);
        g_inputTestSnapshotMarks.push_back(marks);
        return 0;
    });
    m_app->SetCaptureFlag(1);
    // A freehand stroke sends the snapshot at once.
    m_view->GetToolSite().AddAnnotation(InputTestStroke(kPDTypeAnnoFreehand));
    m_app->SetCaptureFlag(0);
    SetHostCallOut(nullptr);
    ASSERT_EQ(g_inputTestSnapshotMarks.size(), 1u);
    EXPECT_GT(g_inputTestSnapshotMarks[0], 20);
}

}  // namespace
