// A host that loads the viewer library, creates the module in a window of its own and
// drives it as the meeting client does.
#include <dlfcn.h>


#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "../model/doc_base.h"
#include "../model/log.h"
#include "../document/document.h"
#include "../model/archive.h"
#include "../model/file_header.h"
#include "../objects/value_set.h"
#include "../share/document_nodes.h"
#include "../share/pdu.h"
#include "../share/remote_view.h"
#include "../share/share_globals.h"
#include "doc_view.h"
#include "frames.h"
#include "headless_driver.h"
#include "png_readback.h"
#include "share_blocks.h"
#include "pd_mod.h"
#include "viewer_host_fixture.h"

namespace {

TEST_F(ViewerHost, NewInstanceMakesTheWindowAndAFreshApplication) {
    // The viewer is the library the host loads by name.
    void* library = dlopen("libdvcore.so", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD loads nothing: it gives a handle only when the library is already in the
    // process, so a null here means the tests are not running against the shared library. The
    // handle still counts as a reference, which dlclose gives back.
    ASSERT_NE(library, nullptr);
    dlclose(library);

    EXPECT_EQ(m_mod->GetHWnd(), nullptr);
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    HWND hwnd = m_mod->GetHWnd();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetParent(hwnd), m_parent);

    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->GetDocuments().empty());
    CPDDocBase* whiteboard = app->GetWhiteboard();
    ASSERT_NE(whiteboard, nullptr);
    EXPECT_EQ(whiteboard->GetDocumentId(), 0x10000);
    EXPECT_EQ(app->GetActiveDocument(), whiteboard);
    std::vector<CPDBase*> views = app->GetViews();
    ASSERT_EQ(views.size(), 6u);
    for (CPDBase* view : views) {
        // The cast is unchecked, so it relies on each entry in the application's list really being
        // a view. All six start out on the whiteboard.
        EXPECT_EQ(static_cast<CDvViewBase*>(view)->m_document, whiteboard);
    }
    // Both sides are compared as CPDBase pointers, the type the list holds. The position matters:
    // index 3 is the remote view.
    EXPECT_EQ(static_cast<CPDBase*>(app->GetRemoteView()), views[3]);
    EXPECT_EQ(app->GetToolSet().GetToolCount(), 15);
    EXPECT_EQ(m_mod->GetApp().GetCurrentToolType(), PD_TOOL_NONE);
    EXPECT_EQ(&m_mod->GetAppContext(), &app->GetContext());
    EXPECT_EQ(app->GetContext().m_online, 1);
    EXPECT_EQ(app->GetContext().m_state, 1);

    // The frame fills the viewer window, which fills the host's client area.
    CDvFrame* frame = app->GetMainFrame();
    ASSERT_TRUE(frame->HasWindow());
    RECT host{};
    RECT framed{};
    GetClientRect(m_parent, &host);
    GetClientRect(frame->m_hWnd, &framed);
    // A client rectangle starts at 0,0, so comparing right and bottom compares the whole size.
    EXPECT_EQ(framed.right, host.right);
    EXPECT_EQ(framed.bottom, host.bottom);

    EXPECT_TRUE(IsWindowVisible(frame->m_hWnd));
    m_mod->Show(0);
    EXPECT_FALSE(IsWindowVisible(frame->m_hWnd));
    m_mod->Show(1);
    EXPECT_TRUE(IsWindowVisible(frame->m_hWnd));

    m_mod->DestroyWindow();
    EXPECT_FALSE(IsWindow(hwnd));
    // The frame object outlives its window, so its handle can still be read here. A cleared handle
    // and a stale one both pass, since neither names a live window.
    EXPECT_FALSE(IsWindow(frame->m_hWnd));
}

// A child of a document node that notes the window it is put under.
class ParentNotingNode : public CPDNodeBase {
public:
    using CPDNodeBase::CPDNodeBase;
    // Appends instead of overwriting, so a test can check how often the node was put under a
    // window and in what order.
    void OnSetParent(HWND window) override {
        m_parents.push_back(window);
    }
    void OnSize() override { ++m_sized; }
    std::vector<HWND> m_parents;
    int m_sized = 0;
};

// A document finds the application's views by kind (the application's own notes view being
// its second), the window it is seen in, its role record, and puts its sharing node under
// that window.
TEST_F(ViewerHost, ADocumentReachesItsViewsItsWindowAndItsNodeThroughItself) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app, nullptr);
    auto* document = dynamic_cast<CPDDocument*>(app->GetActiveDocument());
    ASSERT_NE(document, nullptr);
    const std::vector<CPDBase*> views = app->GetViews();
    ASSERT_EQ(views.size(), 6u);
    EXPECT_EQ(static_cast<CPDBase*>(document->GetPageView()), views[0]);
    EXPECT_EQ(static_cast<CPDBase*>(document->GetFullScreenView()), views[1]);
    EXPECT_EQ(static_cast<CPDBase*>(document->GetSortView()), views[2]);
    EXPECT_EQ(static_cast<CPDBase*>(document->GetRemoteView()), views[3]);
    EXPECT_EQ(static_cast<CPDBase*>(document->GetNotesView()), views[4]);
    EXPECT_EQ(static_cast<CPDBase*>(document->GetAppNotesView()), views[5]);
    EXPECT_NE(document->GetRoleInfo(), nullptr);

    // The page view's window, until the full-screen view has one (shown or not).
    CDvViewBase* fullScreen = document->GetFullScreenView();
    HWND pageWindow = document->GetPageView()->m_hWnd;
    ASSERT_NE(pageWindow, nullptr);
    EXPECT_EQ(document->GetViewWindow(), pageWindow);
    // WS_POPUP without WS_VISIBLE creates the window hidden. That separates the two rules tested
    // here: GetViewWindow goes by whether a handle exists, RefreshNode by whether the window is
    // shown.
    HWND show = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(show, nullptr);
    // The view only borrows the popup's handle. The old value is kept and put back before the
    // popup is destroyed, so the view is not left holding a dead window at teardown.
    HWND kept = fullScreen->m_hWnd;
    fullScreen->m_hWnd = show;
    EXPECT_EQ(document->GetViewWindow(), show);

    // The node goes under the window the document is seen in: the page view's while the show
    // is hidden, the show's while it is shown.
    CPDNodeDocument* node = PDGetDocumentNode(document);
    ASSERT_NE(node, nullptr);
    // The test owns the child, which therefore goes at the end of the test body, while the
    // fixture's module and the document node still exist.
    auto child = std::make_unique<ParentNotingNode>(node);
    EXPECT_TRUE(document->RefreshNode());
    ShowWindow(show, SW_SHOW);
    EXPECT_TRUE(document->RefreshNode());
    // Two refreshes give two entries: the page window while the popup is hidden, then the popup
    // once ShowWindow has run. Each refresh also sizes the child once, hence the count of 2 below.
    EXPECT_EQ(child->m_parents, (std::vector<HWND>{pageWindow, show}));
    EXPECT_EQ(child->m_sized, 2);
    fullScreen->m_hWnd = kept;
    DestroyWindow(show);
    CPDDocument bare(app);
    // This document is only constructed on the stack and never opened through the application, and
    // RefreshNode answers false for it.
    EXPECT_FALSE(bare.RefreshNode());
}

// The host window has the keyboard-focus library control focus while it exists.
TEST_F(ViewerHost, TheWindowHasTheFocusLibraryControlFocusWhileItLives) {
    const std::string log = m_folder + "/keyboard.log";
    // Set before NewInstance, because the install line is written while the window is being made.
    setenv("PD_MBKBCTL_LOG", log.c_str(), 1);
    // Reads the file afresh on each call, so a later call sees lines added since. Comparing rfind
    // at position 0 is a starts-with test, which drops other lines; a file that does not exist
    // gives an empty list.
    const auto lines = [&log] {
        std::vector<std::string> read;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("KbInstall", 0) == 0 || line.rfind("KbUninstall", 0) == 0) {
                read.push_back(line);
            }
        }
        return read;
    };
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    EXPECT_EQ(lines(), std::vector<std::string>{"KbInstallFocusControl 0"});
    m_mod->DestroyWindow();
    unsetenv("PD_MBKBCTL_LOG");
    EXPECT_EQ(lines(), (std::vector<std::string>{"KbInstallFocusControl 0", "KbUninstallFocusControl 0"}));
}

TEST_F(ViewerHost, EscapeParameterAnswersItsTable) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp& app = *PDGetDvApp();
    std::vector<std::string> opened;
    // The open function is a plain function pointer, so the lambda below may not capture. It
    // reaches the local list through this static pointer instead.
    static std::vector<std::string>* s_opened = nullptr;
    s_opened = &opened;
    CDocView::SetOpenFunction([](CDvApp&, const char* path, int flag, int kind) {
        // One string per opening, as path/flag/kind: "p.x" opened with flag 1 and kind 2 reads
        // "p.x/1/2".
        s_opened->push_back(std::string(path) + "/" + std::to_string(flag) + "/" + std::to_string(kind));
        return 1;
    });

    struct Case {
        int code;
        long a;
        long b;
        const char* data;
        unsigned long length;
        long expected;
    };
    // The rows for code 10 differ in their text and length. "clip.swf" has 8 characters, so length
    // 8 is accepted, while 12 claims more than the text holds and answers 0, as null data does.
    // Codes 5000 and -1 are not in the table and also answer 0.
    const Case cases[] = {
        {0, 0, 0, nullptr, 0, 1},
        {1, 77, 0, nullptr, 0, 1},
        {11, 5, 1, nullptr, 0, 1},
        {15, 9, 0, nullptr, 0, 1},
        {14, 3, 0, nullptr, 0, 1},
        // The whiteboard is held apart from the tab list: a fresh viewer counts none.
        {100, 0, 0, nullptr, 0, 0},
        {10, 4, 0, "clip.swf", 8, 1},
        {10, 4, 0, "clip.swf", 12, 0},
        {10, 4, 0, nullptr, 0, 0},
        {5000, 0, 0, nullptr, 0, 0},
        {-1, 0, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        // No case expects -7, so a call that leaves the result unwritten fails the comparison. The
        // answer travels only in this variable; the return value is 0 for known and unknown codes
        // alike.
        long out = -7;
        auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(c.data));
        EXPECT_EQ(m_mod->PDEscapeParameter(c.code, c.a, c.b, data, c.length, &out), 0);
        EXPECT_EQ(out, c.expected) << "code " << c.code << " length " << c.length;
    }
    EXPECT_EQ(app.m_escape1, 77);
    EXPECT_EQ(app.m_escape11, 5);
    EXPECT_EQ(app.m_escape15, 9);
    EXPECT_EQ(app.m_option3, 0);
    // Escape 10 makes a rich-media document of the file itself, not a generic open.
    EXPECT_TRUE(opened.empty());
    // Three rows used code 10, but the two refused ones must leave no document behind.
    ASSERT_EQ(app.m_documents.size(), 1u);
    EXPECT_STREQ(app.m_documents[0]->m_path, "clip.swf");

    // A text without its zero byte is read within its length only.
    auto unterminated = std::make_unique<unsigned char[]>(5);
    // The buffer is exactly five bytes with no zero after them, so treating it as a C string would
    // read past the allocation.
    std::memcpy(unterminated.get(), "a.flv", 5);
    long counted = -7;
    m_mod->PDEscapeParameter(10, 1, 0, unterminated.get(), 5, &counted);
    EXPECT_EQ(counted, 1);
    ASSERT_EQ(app.m_documents.size(), 2u);
    EXPECT_STREQ(app.m_documents[1]->m_path, "a.flv");

    long out = -7;
    // The data argument carries the number 0x80000 itself, not an address, and the length is 0. It
    // must never be dereferenced for this code. The 40 passed as the second value arrives as
    // m_richMediaBudget.
    m_mod->PDEscapeParameter(2, 2, 40, reinterpret_cast<unsigned char*>(0x80000), 0, &out);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(app.m_limitSwitch, 0);
    EXPECT_EQ(app.m_richMediaBudget, 40);
    EXPECT_EQ(app.m_attendeeImport, 0);

    // A list whose second entry claims more bytes than given opens nothing.
    opened.clear();
    // The layout is a four-byte count, low byte first, then a four-byte length and the text for
    // each entry. Here the count is 2: the first entry is "a" with length 1, the second claims 200
    // bytes with one left. The first is sound but is not opened either, so the list is checked
    // whole before anything opens.
    unsigned char bad[] = {2, 0, 0, 0, 1, 0, 0, 0, 'a', 200, 0, 0, 0, 'b'};
    m_mod->PDEscapeParameter(12, 0, 0, bad, sizeof(bad), &out);
    EXPECT_EQ(out, 0);
    m_mod->OpenPredownloadedFiles(bad, sizeof(bad), 0, &out);
    EXPECT_EQ(out, 0);
    EXPECT_TRUE(opened.empty());
    // One entry of length 3, "p.x", which makes 11 bytes in all.
    unsigned char good[] = {1, 0, 0, 0, 3, 0, 0, 0, 'p', '.', 'x'};
    m_mod->OpenPredownloadedFiles(good, sizeof(good), 1, &out);
    EXPECT_EQ(out, 0);
    m_mod->OpenPredownloadedFiles(good, sizeof(good), 0, &out);
    EXPECT_EQ(out, 1);
    m_mod->PDEscapeParameter(12, 0, 0, good, sizeof(good), &out);
    EXPECT_EQ(out, 0);
    // Three calls with the sound list leave two openings, and only one of those calls answered 1.
    // The result therefore does not say how many files were opened.
    EXPECT_EQ(opened, (std::vector<std::string>{"p.x/1/2", "p.x/1/0"}));
}

// Counts destructions of objects queued for deferred deletion.
struct Counted : CPDBase {
    // The count is static because the application deletes the objects, and a deleted object cannot
    // be asked.
    ~Counted() override { ++s_destroyed; }
    static inline int s_destroyed = 0;
};

TEST_F(ViewerHost, DeferredDeletionWaitsForTheOutermostCallOut) {
    static CDvApp* s_target = nullptr;
    // Starts at -1 so that a callback that never ran is told apart from one that saw no
    // destruction.
    static int s_destroyedInside = -1;
    // There is no NewInstance in this test: the application exists as soon as the module does,
    // before it has a window.
    s_target = PDGetDvApp();
    Counted::s_destroyed = 0;
    // The host re-enters the viewer, which queues an object and calls out again.
    SetHostCallOut([](int type, int, DWORD_PTR, DWORD_PTR) {
        // Only type 0 re-enters. The nested call uses type 1, so it comes back here once and the
        // recursion ends.
        if (type == 0) {
            s_target->DeleteLater(new Counted());
            s_target->CallHost(1, 66, 0, 0);
            s_destroyedInside = Counted::s_destroyed;
        }
        return 0;
    });
    // The outer call is at depth one and the nested one at depth two. When the nested call
    // returns, the outer one is still running, so the queued object must survive and the callback
    // notes 0. It is destroyed when the outer call returns, giving 1.
    s_target->CallHost(0, 3, 5, 0);
    EXPECT_EQ(s_destroyedInside, 0);
    EXPECT_EQ(Counted::s_destroyed, 1);

    // Without a host the list still empties.
    SetHostCallOut(nullptr);
    s_target->DeleteLater(new Counted());
    EXPECT_EQ(PDCallHost(0, 3, 0, 0), 0);
    s_target->CallHost(0, 3, 0, 0);
    EXPECT_EQ(Counted::s_destroyed, 2);

    // The application takes what is still queued with it.
    s_target->DeleteLater(new Counted());
    // Destroying the module destroys the application, so s_target must not be used after this
    // line.
    m_mod.reset();
    EXPECT_EQ(Counted::s_destroyed, 3);
}

TEST_F(ViewerHost, CommandsAndLayoutReachTheirFrames) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp& app = *PDGetDvApp();
    CDvFrame* main = app.GetMainFrame();
    auto* full = static_cast<CDvFullScreenFrame*>(app.GetFullScreenFrame());

    // The command is sent to the module's window, not to a frame, and has to find its own way to
    // the main frame. SendMessage returns after handling, so the result can be checked at once.
    SendMessageA(m_mod->GetHWnd(), WM_COMMAND, 10105, 0);
    EXPECT_EQ(main->m_lastEvent, 10105);
    EXPECT_EQ(full->m_lastEvent, 0);

    // Without the full-screen window, presentation mode changes nothing of the routing.
    app.OnEvent(10144, 0);
    // Event 10144 turns presentation mode on and 10145 turns it off. The mode alone does not
    // redirect events; the full-screen frame must also have a window.
    EXPECT_EQ(app.GetContext().m_presentationMode, 1);
    EXPECT_TRUE(app.RouteEvent(10138, 0));
    EXPECT_EQ(main->m_lastEvent, 10138);

    ASSERT_TRUE(full->Create(m_mod->GetHWnd()));
    // The show's window comes up active; the host's container hears of that through the
    // main frame.
    main->m_lastEvent = 0;
    EXPECT_TRUE(app.RouteEvent(10138, 0));
    EXPECT_EQ(full->m_lastEvent, 10138);
    // The event stops at the full-screen frame once taken there; the main frame does not see it as
    // well.
    EXPECT_EQ(main->m_lastEvent, 0);

    // Out of presentation mode the main frame takes it first; what it leaves goes on.
    EXPECT_FALSE(app.OnEvent(10145, 0));
    EXPECT_EQ(app.GetContext().m_presentationMode, 0);
    full->m_lastEvent = 0;
    EXPECT_TRUE(app.RouteEvent(10138, 0));
    EXPECT_EQ(main->m_lastEvent, 10138);
    EXPECT_EQ(full->m_lastEvent, 0);
    EXPECT_FALSE(app.RouteEvent(10700, 0));
    // Neither frame takes 10700. The main frame leaves it, the full-screen frame notes it and
    // leaves it too, and so RouteEvent answers false.
    EXPECT_EQ(full->m_lastEvent, 10700);
    // Menu and control codes end in the main frame.
    full->m_lastEvent = 0;
    EXPECT_TRUE(app.RouteEvent(10999, 0));
    EXPECT_EQ(full->m_lastEvent, 0);

    // The container's activation arrives as event 10309.
    SendMessageA(m_parent, WM_NCACTIVATE, 1, 0);
    EXPECT_EQ(main->m_lastEvent, 10309);
}

TEST_F(ViewerHost, QuitTwiceOnlyTracesTheSecondTime) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    EXPECT_EQ(m_mod->QuitApp(0), 0);
    EXPECT_EQ(s_slept, 2000u);
    EXPECT_EQ(PDGetDvApp()->m_quit, 1);
    EXPECT_EQ(m_mod->QuitApp(0), 0);
    EXPECT_EQ(s_slept, 2000u);
    EXPECT_EQ(Count("Do quit application"), 1);
    EXPECT_EQ(Count("Application already quit"), 1);
    // The first trace is written on both calls, before the quit flag is looked at; the other two
    // are written once each. The strings must match the traced text letter for letter, spelling
    // included.
    EXPECT_EQ(Count(">>>>>Application is quiting 0<<<<<"), 2);
}

TEST_F(ViewerHost, ModuleLoopCountsNestedModalWork) {
    // The counter is static and each call returns the new depth. Enters and exits must balance, or
    // the depth would carry over into later tests in this process.
    EXPECT_EQ(CDvApp::EnterModuleLoop(), 1);
    EXPECT_EQ(CDvApp::EnterModuleLoop(), 2);
    EXPECT_EQ(CDvApp::ExitModuleLoop(), 1);
    EXPECT_EQ(CDvApp::ExitModuleLoop(), 0);
    EXPECT_EQ(Count("EnterModuleLoop, module lock count=2"), 1);
    EXPECT_EQ(Count("ExitModuleLoop, module lock count=0"), 1);
}

TEST_F(ViewerHost, ContainerCloseQuitsThroughTheHook) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    // The close goes to the container, and the viewer's hook on that window turns it into a
    // QuitApp.
    SendMessageA(m_parent, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(PDGetDvApp()->m_quit, 1);
    EXPECT_EQ(Count(">>>>>Hook container window SC_CLOSE<<<<<"), 1);
    EXPECT_EQ(Count(">>>>>Finish call QuitApp<<<<<"), 1);
}

TEST_F(ViewerHost, SnapshotShowsTheFrame) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    // Lets waiting paint messages run first, so that the picture shows a drawn frame.
    pd::user::pumpMessages();
    HWND hwnd = m_mod->GetHWnd();
    std::string path = m_folder + "/viewer.png";
    ASSERT_TRUE(pd::user::saveWindowPng(hwnd, path.c_str()));
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgb;
    ASSERT_TRUE(pd::user::readPngRgb(path, width, height, rgb));
    RECT client{};
    GetClientRect(hwnd, &client);
    ASSERT_EQ(width, client.right);
    ASSERT_EQ(height, client.bottom);
    // The page view in the middle of the frame shows the whiteboard, which has no page yet:
    // grey; around it the frame's border, behind the view, in the window colour.
    const COLORREF noPage = RGB(128, 128, 128);
    const COLORREF border = GetSysColor(COLOR_WINDOW);
    // If the two colours were equal, the pixel checks below could not tell the page view from the
    // border.
    ASSERT_NE(border, noPage);
    // Pixels lie row by row, three bytes each. For a 100 by 50 image the centre is (25 * 100 + 50)
    // * 3 = 7650. The cast comes before the multiplication so that the product is not computed as
    // an int.
    size_t centre = (static_cast<size_t>(height / 2) * width + width / 2) * 3;
    EXPECT_EQ(RGB(rgb[centre], rgb[centre + 1], rgb[centre + 2]), noPage);
    EXPECT_EQ(pd::user::windowPixel(hwnd, width / 2, height / 2), noPage);
    EXPECT_EQ(RGB(rgb[0], rgb[1], rgb[2]), border);
    EXPECT_EQ(pd::user::windowPixel(hwnd, 0, 0), border);
}

}  // namespace

namespace {

// The module owns its host window and entry point; a copy would free them twice.
static_assert(!std::is_copy_constructible_v<CPDMod>);
static_assert(!std::is_copy_assignable_v<CPDMod>);

TEST(HostHooks, CallOutCountsItsNestingAndTheInfoPageHandlerAnswers) {
    static int s_inner = -1;
    SetHostCallOut([](int type, int, DWORD_PTR, DWORD_PTR) {
        if (type == 0) {
            s_inner = PDCallHost(1, 66, 0, 0);
        }
        return 9;
    });
    // PDCallHost does not pass on the host's 9. It answers the number of calls still running: 0
    // for the outer call and 1 for the inner one.
    EXPECT_EQ(PDCallHost(0, 3, 0, 0), 0);
    // The inner call returns while the outer one still runs.
    EXPECT_EQ(s_inner, 1);
    // The hook is shared by the whole process, so it is taken out again before other tests run.
    SetHostCallOut(nullptr);

    EXPECT_FALSE(PDCallInfoPageHandler(WM_PAINT, 0, 0));
    static int s_user = 0;
    // The handler gets back the pointer registered with it. Comparing it with the address of
    // s_user shows that the pointer comes through unchanged.
    CPDMod::SetInfoPageEventHandler(
        [](unsigned message, unsigned wParam, long lParam, void* user) {
            return user == &s_user && message == WM_LBUTTONDOWN && wParam == 1 && lParam == 7;
        },
        &s_user);
    EXPECT_TRUE(PDCallInfoPageHandler(WM_LBUTTONDOWN, 1, 7));
    EXPECT_FALSE(PDCallInfoPageHandler(WM_PAINT, 1, 7));
    CPDMod::SetInfoPageEventHandler(nullptr, nullptr);
    EXPECT_FALSE(PDCallInfoPageHandler(WM_LBUTTONDOWN, 1, 7));
}

}  // namespace

namespace {

// Reads the whole log as it stands now, so it must be called again to see later lines. A file that
// cannot be opened gives an empty string.
std::string ReadLog(const std::string& folder) {
    std::ifstream in(folder + "/viewer.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ViewerHost, ApplicationRegistersWithTheSharingLayerAndTracesItsLife) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp* app = PDGetDvApp();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(PDGetSharingApp(), app);
    ASSERT_NE(app->GetRootNode(), nullptr);
    EXPECT_EQ(PDGetSharingRoot(), app->GetRootNode());
    EXPECT_EQ(PDGetSharingView(), app->GetRemoteView());
    EXPECT_EQ(app->GetRemoteView()->GetApp(), app);
    // The sharing layer's mode is the recording status the host gives the application.
    EXPECT_EQ(PDGetAppMode(), 0);
    m_mod->GetApp().SetServerSideRecordingStatus(2);
    EXPECT_EQ(PDGetAppMode(), 2);
    m_mod->GetApp().SetServerSideRecordingStatus(0);

    char self[32];
    // Made now because the application is gone when the destructor traces are looked for. The id
    // ties all four lines to this one application.
    std::snprintf(self, sizeof self, "this=0x%x", app->TraceId());
    std::string log = ReadLog(m_folder);
    size_t begin = log.find(std::string("Begin CDvApp::CDvApp(), ") + self);
    size_t end = log.find(std::string("End CDvApp::CDvApp(), ") + self);
    ASSERT_NE(begin, std::string::npos) << log;
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(begin, end);

    m_mod->DestroyWindow();
    m_mod.reset();
    EXPECT_EQ(PDGetSharingApp(), nullptr);
    EXPECT_EQ(PDGetSharingRoot(), nullptr);
    EXPECT_EQ(PDGetSharingView(), nullptr);
    EXPECT_EQ(PDGetAppMode(), 0);
    // The destructor lines are written during the reset, so the earlier copy of the log lacks
    // them. The expected order is constructor begin, constructor end, destructor begin, destructor
    // end.
    log = ReadLog(m_folder);
    size_t goneBegin = log.find(std::string("Begin CDvApp::~CDvApp(), ") + self);
    size_t goneEnd = log.find(std::string("End CDvApp::~CDvApp(), ") + self);
    ASSERT_NE(goneBegin, std::string::npos) << log;
    ASSERT_NE(goneEnd, std::string::npos);
    EXPECT_LT(end, goneBegin);
    EXPECT_LT(goneBegin, goneEnd);
}

TEST_F(ViewerHost, RecordingRequestsAndRemotePrintingSupportReachTheSharingView) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp& app = *PDGetDvApp();
    CDvRemoteView& view = *app.GetRemoteView();
    EXPECT_EQ(view.GetRemotePrintingSupport(), 1u);
    m_mod->EnableRemotePrinting(0);
    EXPECT_EQ(view.GetRemotePrintingSupport(), 0u);
    m_mod->EnableRemotePrinting(1);
    EXPECT_EQ(view.GetRemotePrintingSupport(), 1u);

    CPDApp& entry = m_mod->GetApp();
    EXPECT_EQ(entry.RvpConfigure(1, 2, 3, 4, 5, nullptr), 1);
    auto& whiteboard = static_cast<CPDDocument&>(*app.GetWhiteboard());
    // Both flags are set first so that command 0 has something to clear.
    whiteboard.SetAllPagesSent(true);
    whiteboard.SetPublished(true);
    EXPECT_EQ(entry.RvpDoCommand(0, 0, 0), 0);
    EXPECT_TRUE(view.IsRecordingChannelOn());
    EXPECT_FALSE(whiteboard.IsSent());
    EXPECT_FALSE(whiteboard.IsPublished());
    // Command 1 switches the channel off and publishes the whiteboard again, but does not mark its
    // pages as sent. Command 2, further down, also switches the channel off but leaves the
    // whiteboard unpublished.
    EXPECT_EQ(entry.RvpDoCommand(1, 0, 0), 0);
    EXPECT_FALSE(view.IsRecordingChannelOn());
    EXPECT_FALSE(whiteboard.IsSent());
    EXPECT_TRUE(whiteboard.IsPublished());
    EXPECT_EQ(entry.RvpDoCommand(0, 0, 0), 0);
    EXPECT_EQ(entry.RvpDoCommand(2, 0, 0), 0);
    EXPECT_FALSE(view.IsRecordingChannelOn());
    EXPECT_FALSE(whiteboard.IsPublished());
}

}  // namespace

namespace {

std::vector<std::string> g_sharingCallouts;
int RecordSharingCallout(int type, int command, DWORD_PTR value1, DWORD_PTR) {
    // Keeps only callouts 13 and 14 of type 0, as command and first value: document 0x50001 gives
    // "13 327681".
    if (type == 0 && (command == 13 || command == 14)) {
        g_sharingCallouts.push_back(std::to_string(command) + " " + std::to_string(value1));
    }
    return 0;
}

// A fax document sent to this viewer opens as a document of its own; the file it came
// in is gone, and the document keeps its path and asks to be saved.
TEST_F(ViewerHost, AFaxDocumentOpensAsTheViewersOwnAndAsksToBeSaved) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp& app = *PDGetDvApp();
    CDvRemoteView& view = *app.GetRemoteView();
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char folder[] = "/tmp/pd_fax_host_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string source = std::string(folder) + "/source.kvf";
    {
        // The writing document lives in its own block and is gone before the file is read back. It
        // needs no application to make and save pages.
        CPDDocument document(nullptr);
        for (int page = 0; page < 2; ++page) {
            document.NewPage();
            document.SaveWorkingPage();
        }
        ASSERT_TRUE(document.SaveFile(source.c_str(), 0));
    }
    std::ifstream in(source, std::ios::binary);
    CPDFaxDataPdu fax;
    fax.m_kind = 0;
    fax.m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The counter belongs to the class, not to the view, so faxes from other tests would shift the
    // number. After the reset the next fax is Fax1.kvf.
    CDvRemoteView::ResetFaxCounter();
    view.SetFaxFolder(folder);
    const size_t before = app.GetDocuments().size();
    std::vector<BYTE> block = MessageBlock(fax);
    view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), 0x30002);
    ASSERT_EQ(app.GetDocuments().size(), before + 1);
    auto* opened = dynamic_cast<CPDDocument*>(app.GetDocuments().back());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetPageCount(), 2);
    const std::string path = std::string(folder) + "/Fax1.kvf";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_STREQ(opened->m_path, path.c_str());
    EXPECT_EQ(opened->m_changed, 1);
    CDvRemoteView::ResetFaxCounter();
    std::filesystem::remove_all(folder);
}

// Documents shared by another participant become tabs of the application, in the
// presenter's order; the timed advance starts and stops with the presenter's.
TEST_F(ViewerHost, SharedDocumentsBecomeTabsInThePresentersOrderAndFollowTheTimedAdvance) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp& app = *PDGetDvApp();
    CDvRemoteView& view = *app.GetRemoteView();
    SetHostCallOut(&RecordSharingCallout);
    g_sharingCallouts.clear();
    constexpr DWORD kSender = 0x30002;
    for (auto [id, name] : {std::pair<DWORD, const char*>{0x50001, "Plan"}, {0x50002, "Results"}}) {
        std::vector<BYTE> block = SharedDocumentBlock(id, name);
        EXPECT_EQ(view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kSender), 0);
        CPDDocBase* made = app.FindDocument(id);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_STREQ(made->GetName(), name);
    }
    ASSERT_EQ(app.GetDocuments().size(), 2u);
    EXPECT_EQ(static_cast<DWORD>(app.GetDocuments()[0]->GetDocumentId()), 0x50001u);

    CPDDocumentListPdu order;
    // The documents arrived as 0x50001, then 0x50002. The list names them the other way round, so
    // the tabs have to move without any being added or lost.
    order.AddDocument(0x50002);
    order.AddDocument(0x50001);
    std::vector<BYTE> block = MessageBlock(order);
    view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kSender);
    ASSERT_EQ(app.GetDocuments().size(), 2u);
    EXPECT_EQ(static_cast<DWORD>(app.GetDocuments()[0]->GetDocumentId()), 0x50002u);
    EXPECT_EQ(static_cast<DWORD>(app.GetDocuments()[1]->GetDocumentId()), 0x50001u);

    CPDAutoAdvancePdu advance;
    advance.m_action = 1;
    advance.m_documentId = 0x50001;
    block = MessageBlock(advance);
    view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kSender);
    EXPECT_TRUE(app.GetAdvanceState().running);
    EXPECT_EQ(app.GetAdvanceDocument(), 0x50001u);
    // The same object is reused and keeps its document id, so the stop names the document that was
    // started. The block holds the earlier bytes and must be built again.
    advance.m_action = 2;
    block = MessageBlock(advance);
    view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kSender);
    EXPECT_FALSE(app.GetAdvanceState().running);
    EXPECT_EQ(app.GetAdvanceDocument(), 0u);
    EXPECT_EQ(g_sharingCallouts, (std::vector<std::string>{"13 " + std::to_string(0x50001),
                                                           "14 " + std::to_string(0x50001)}));
    SetHostCallOut(nullptr);
}

// Page commands a shared document records and the remote objects it keeps for its pages.
TEST_F(ViewerHost, PageCommandsAndRemoteObjectsOfASharedDocumentLandInIt) {
    ASSERT_EQ(m_mod->NewInstance(m_parent), 1);
    CDvApp& app = *PDGetDvApp();
    CDvRemoteView& view = *app.GetRemoteView();
    constexpr DWORD kMeetingHost = 0x30001;
    constexpr DWORD kPresenterNode = 0x30002;
    constexpr DWORD kDocument = 0x50003;
    view.SetHostNode(kMeetingHost);
    std::vector<BYTE> block = SharedDocumentBlock(kDocument, "Steps");
    view.OnSharingData(2, block.data(), static_cast<DWORD>(block.size()), kPresenterNode);
    auto* document = dynamic_cast<CPDDocument*>(app.FindDocument(kDocument));
    ASSERT_NE(document, nullptr);
    // Gives the document pages 1 and 2, which the commands below refer to.
    document->SetPageCount(3);
    // The fields go out as action, page, document, a, b, c. In the recorded entries a comes back
    // as the target and b as the step.
    auto command = [&](BYTE action, DWORD page, DWORD a, DWORD b, DWORD c, DWORD sender) {
        const DWORD fields[6] = {action, page, kDocument, a, b, c};
        CPDPageCommandPdu message(fields);
        std::vector<BYTE> bytes = MessageBlock(message);
        view.OnSharingData(2, bytes.data(), static_cast<DWORD>(bytes.size()), sender);
    };
    auto entries = [&] {
        std::string text;
        for (const PDPageStepEntry& entry : document->GetUserEntries()) {
            text += std::to_string(entry.kind) + "/" + std::to_string(entry.page) + "/" + std::to_string(entry.target) +
                    "/" + std::to_string(entry.step) + "/" + std::to_string(entry.type) + " ";
        }
        return text;
    };
    command(12, 1, 7, 2, 0, kPresenterNode);
    command(12, 1, 0xFFFFFFFFu, 2, 0, kPresenterNode);
    command(12, 2, 8, 4, 12, kPresenterNode);
    // Three commands leave two entries. The one with target 0xFFFFFFFF adds nothing. The first,
    // with c at 0, is kept as kind 1 and type 0; the third, with c at 12, as kind 0 and type 12.
    EXPECT_EQ(entries(), "1/1/7/2/0 0/2/8/4/12 ");
    command(13, 1, 0, 0, 13, kPresenterNode);
    // Command 13 names page 1, yet the entry for page 2 goes too.
    EXPECT_EQ(entries(), "");
    command(10, 2, 9, 3, 0, kMeetingHost);
    // Command 10 comes from the meeting host, not the presenter, and is recorded as well. Its type
    // is 5 although c was 0.
    EXPECT_EQ(entries(), "1/2/9/3/5 ");

    auto object = [&](BYTE action, DWORD page) {
        CPDObjectPdu message;
        message.SetValues(action, page, kDocument, 0, 0);
        CPDValueSet set;
        // The page is given twice, in the message and in the object it carries, and the two must
        // agree.
        set.SetPageNumber(static_cast<int>(page));
        message.SetObject(&set);
        std::vector<BYTE> bytes = MessageBlock(message);
        view.OnSharingData(2, bytes.data(), static_cast<DWORD>(bytes.size()), kPresenterNode);
    };
    object(0x85, 1);
    // Action 0x85 keeps the object under its own page only, so page 2 still has none; 0x87 for the
    // same page removes it.
    EXPECT_NE(document->FindRemoteObject(1), nullptr);
    EXPECT_EQ(document->FindRemoteObject(2), nullptr);
    object(0x87, 1);
    EXPECT_EQ(document->FindRemoteObject(1), nullptr);
}

}  // namespace
