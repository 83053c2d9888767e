/*
 * Drives a replay plug-in through its exported functions, looked up by name, and checks what comes
 * back as handles, windows and list items. The fixture loads the module and resolves the exports
 * before each test and frees the module afterwards. Tests create an instance, optionally inside a
 * pane, and delete it before the module goes. The last test needs no plug-in: it checks the
 * resource loader before and after the framework module is loaded.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "container.h"
#include "headless_driver.h"
#include "player_mgr.h"
#include "replay_fixture.h"
#include "test_plugin.h"

namespace {

using NewInstanceFn = CRVPPlayerMgr* (*)(HWND, DWORD);
using DeleteInstanceFn = void (*)(CRVPPlayerMgr*);
using ClearAllFn = int (*)(CRVPPlayerMgr*);
using InitFn = int (*)(DWORD, CRVPPlayerMgr*, IRVPCCSink*, IRVPCCHost*, IRVPCCDataSink**, IRVPCCPlayCtrl**);

// The test plug-in loaded by name, as the player framework loads a replay plug-in.
class PlugIn : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("testreplay.dll");
        ASSERT_NE(module_, nullptr);
        // The step through void (*)() avoids compiler warnings about casting between unrelated
        // function types; the final type must still match the export's real signature.
        newInstance =
            reinterpret_cast<NewInstanceFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPNewInstance")));
        deleteInstance = reinterpret_cast<DeleteInstanceFn>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPDeleteInstance")));
        clearAll = reinterpret_cast<ClearAllFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPClearAll")));
        init = reinterpret_cast<InitFn>(reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPInitCCInterface")));
        ASSERT_TRUE(newInstance && deleteInstance && clearAll && init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RVPTestPane";
        // The result is ignored because an earlier test in the same process may have registered
        // the class already.
        RegisterClassA(&wc);
    }
    void TearDown() override {
        // Pending messages are delivered while the module is still loaded, since their handlers
        // may lie in its code.
        pd::user::pumpMessages();
        if (module_)
            FreeLibrary(module_);
    }
    // Width and height are outer sizes including the frame, so tests compare children with
    // ClientSize(pane), not with these numbers.
    HWND Pane(int width, int height) {
        return CreateWindowExA(0, "RVPTestPane", "pane", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, width, height,
                               nullptr, nullptr, nullptr, nullptr);
    }
    static SIZE ClientSize(HWND window) {
        RECT rc{};
        GetClientRect(window, &rc);
        return {rc.right - rc.left, rc.bottom - rc.top};
    }

    HMODULE module_ = nullptr;
    NewInstanceFn newInstance = nullptr;
    DeleteInstanceFn deleteInstance = nullptr;
    ClearAllFn clearAll = nullptr;
    InitFn init = nullptr;
};

TEST_F(PlugIn, HandlesOtherThanTheInstanceAreRefused) {
    CRVPPlayerMgr* first = newInstance(nullptr, 0);
    ASSERT_NE(first, nullptr);
    IRVPCCDataSink* data = nullptr;
    IRVPCCPlayCtrl* play = nullptr;
    // Null sink and host are accepted with result 0, yet both output pointers stay null.
    EXPECT_EQ(init(kSession, first, nullptr, nullptr, &data, &play), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(play, nullptr);
    EXPECT_EQ(clearAll(first), 0);
    EXPECT_EQ(clearAll(nullptr), 1);

    CRVPPlayerMgr* second = newInstance(nullptr, 0);
    ASSERT_NE(second, nullptr);
    // Creating the second instance makes it the only handle the exports accept: the first now gets
    // 1, where it got 0 before.
    EXPECT_EQ(clearAll(first), 1);
    deleteInstance(first);  // not the instance: stays alive
    EXPECT_EQ(clearAll(second), 0);
    deleteInstance(second);
    EXPECT_EQ(clearAll(second), 1);
    // The refused deleteInstance call left this object to the test, which must free it directly.
    delete first;
}

TEST_F(PlugIn, PaneHostsDialogAndListThatFollowIt) {
    HWND pane = Pane(400, 300);
    ASSERT_NE(pane, nullptr);
    CRVPPlayerMgr* instance = newInstance(pane, 0);
    ASSERT_NE(instance, nullptr);
    ASSERT_NE(instance->Container(), nullptr);
    HWND dialog = instance->Container()->Dialog();
    ASSERT_TRUE(IsWindow(dialog));
    EXPECT_EQ(GetParent(dialog), pane);
    EXPECT_TRUE(IsWindowVisible(dialog));
    HWND list = instance->Container()->ListWindow()->m_window;
    ASSERT_TRUE(IsWindow(list));
    EXPECT_EQ(GetParent(list), dialog);
    EXPECT_EQ(GetDlgItem(dialog, 2101), nullptr);
    pd::user::pumpMessages();  // the posted size
    // A child of the pane, lying in its client area wherever the pane is.
    EXPECT_TRUE(GetWindowLongA(dialog, GWL_STYLE) & WS_CHILD);
    // The size stays 400 by 300, so this step tests position alone: the dialog's screen corner
    // must match the pane's client origin.
    MoveWindow(pane, 120, 80, 400, 300, TRUE);
    pd::user::pumpMessages();
    POINT paneOrigin{0, 0};
    ClientToScreen(pane, &paneOrigin);
    RECT dialogRect{};
    GetWindowRect(dialog, &dialogRect);
    EXPECT_EQ(dialogRect.left, paneOrigin.x);
    EXPECT_EQ(dialogRect.top, paneOrigin.y);
    const SIZE pane1 = ClientSize(pane);
    EXPECT_EQ(ClientSize(dialog).cx, pane1.cx);
    EXPECT_EQ(ClientSize(dialog).cy, pane1.cy);
    EXPECT_EQ(ClientSize(list).cx, pane1.cx);

    // Now the size changes too, and both the dialog and the list inside it must take on the new
    // client area.
    MoveWindow(pane, 0, 0, 250, 180, TRUE);
    pd::user::pumpMessages();
    EXPECT_EQ(ClientSize(dialog).cx, ClientSize(pane).cx);
    EXPECT_EQ(ClientSize(list).cy, ClientSize(pane).cy);

    // Focus is cleared first so that an earlier focus can't satisfy the check. Deactivation (0)
    // must leave it alone; WA_ACTIVE must move it to the dialog.
    SetFocus(nullptr);
    SendMessageA(pane, WM_ACTIVATE, 0, 0);
    EXPECT_NE(GetFocus(), dialog);
    SendMessageA(pane, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), dialog);

    // The pane's destruction takes the dialog and the list with it.
    DestroyWindow(pane);
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_FALSE(IsWindow(list));
    // The windows are already gone here, so deletion also has to cope with a destroyed dialog.
    deleteInstance(instance);
}

LRESULT CALLBACK LaterSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure that was on the pane before LaterSubclass; it must be set before LaterSubclass can
// forward calls properly.
WNDPROC g_beneath = nullptr;
LRESULT CALLBACK LaterSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(g_beneath, window, message, wParam, lParam);
}

TEST_F(PlugIn, LaterSubclassKeepsThePaneChain) {
    HWND pane = Pane(300, 200);
    CRVPPlayerMgr* instance = newInstance(pane, 0);
    ASSERT_NE(instance, nullptr);
    g_beneath = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LaterSubclass)));
    // If this were DefWindowProcA, the plug-in would not have subclassed the pane and the rest
    // would prove nothing.
    ASSERT_NE(g_beneath, reinterpret_cast<WNDPROC>(DefWindowProcA));
    DestroyWindow(instance->Container()->Dialog());
    // Tearing down the dialog must not put the older procedure back, as that would cut
    // LaterSubclass out of the chain.
    EXPECT_EQ(GetWindowLongPtrA(pane, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&LaterSubclass));
    deleteInstance(instance);
    // The framework lets the plug-in go; the pane's chain still leads through its procedure,
    // which stays loaded.
    FreeLibrary(module_);
    // Keeps TearDown from freeing the module a second time.
    module_ = nullptr;
    // The low word is the width, 200, and the high word the height, 100. The message runs through
    // the plug-in's procedure after its dialog and instance are gone.
    SendMessageA(pane, WM_SIZE, 0, (100 << 16) | 200);
    SetWindowTextA(pane, "still the pane");
    char title[32] = {};
    GetWindowTextA(pane, title, sizeof title);
    EXPECT_STREQ(title, "still the pane");
    DestroyWindow(pane);
}

TEST_F(PlugIn, EngineDataReachesTheListThroughTheReplayTimer) {
    HWND pane = Pane(300, 200);
    CRVPPlayerMgr* instance = newInstance(pane, 0);
    ASSERT_NE(instance, nullptr);
    FakeHost host;
    FakeSink sink;
    IRVPCCDataSink* data = nullptr;
    IRVPCCPlayCtrl* play = nullptr;
    EXPECT_EQ(init(kSession, instance, &sink, &host, &data, &play), 0);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(play, nullptr);
    // Stamps arrive out of order, 1500, 1000, 2000, and the last message carries the command that
    // marks the end of loading.
    for (auto [stamp, command] : {std::pair{1500u, 2003u}, {1000u, 2003u}, {2000u, RVP_DATA_LOADED_LAST}}) {
        const std::vector<BYTE> msg = RawMsg(stamp, "at" + std::to_string(stamp));
        EXPECT_EQ(data->OnDataIndication(kSession, command, RVP_KIND_RAW, static_cast<DWORD>(msg.size()), msg.data()),
                  0);
    }
    ASSERT_EQ(host.requests.size(), 1u);
    // FakeHost flattens the request: five header words, then 16 / 4 = 4 range words. The range
    // starts with 1000 and 2000, the lowest and highest stamps fed.
    EXPECT_EQ(host.requests[0], (std::vector<DWORD>{100, 24, 3, kSession, 16, 1000, 2000, 0, 0}));
    auto* list = static_cast<TestListWindow*>(instance->Container()->ListWindow());
    // Replay runs on a timer, so messages are pumped until three items show up or 20 seconds pass;
    // the size check below then guards the indexing.
    pd::user::runMessageLoopUntil([&] { return list->m_items.size() >= 3; }, std::chrono::seconds(20));
    ASSERT_EQ(list->m_items.size(), 3u);
    // The 1000 item was fed second but comes first, so the list follows time stamps, not arrival.
    EXPECT_EQ(list->m_items[0]->m_text.ToString(), ORVString("at1000"));
    EXPECT_EQ(list->m_items[2]->m_text.ToString(), ORVString("at2000"));
    EXPECT_EQ(clearAll(instance), 0);
    EXPECT_EQ(play->HandlePlayCmd(6, 0), 1);
    EXPECT_TRUE(list->m_items.empty());
    // The instance goes before the local host and sink whose addresses it was given.
    deleteInstance(instance);
    DestroyWindow(pane);
}

TEST(CRVPResLoader, LoadsFromTheFrameworkFolder) {
    {
        // Must run before rvppfw.dll is loaded below: without that module the loader has no folder
        // to search, and loads return 0.
        CRVPResLoader none("\\rvpres.dll");
        EXPECT_EQ(none.Module(), nullptr);
        char text[16] = {};
        EXPECT_EQ(none.LoadString(2001, text, sizeof text), 0);
    }
    HMODULE framework = LoadLibraryA("rvppfw.dll");
    ASSERT_NE(framework, nullptr);
    {
        // This scope destroys the loaders before the framework module is released.
        CRVPResLoader loader("\\rvpres.dll");
        ASSERT_NE(loader.Module(), nullptr);
        char text[16] = {};
        // The result counts characters without the terminator: 2 for "AM".
        EXPECT_EQ(loader.LoadString(2001, text, sizeof text), 2);
        EXPECT_STREQ(text, "AM");
        // A zero buffer size gives 0 and writes nothing useful, unlike the Win32 call, which
        // treats zero as a request for a pointer.
        EXPECT_EQ(loader.LoadString(2001, text, 0), 0);
        HMENU menu = nullptr;
        EXPECT_EQ(loader.LoadMenu(2100, &menu), 1);
        // A loaded menu belongs to the caller.
        DestroyMenu(menu);
        EXPECT_EQ(loader.LoadMenu(0, &menu), 0);
        EXPECT_EQ(loader.LoadMenu(2100, nullptr), 0);
        HBITMAP bitmap = nullptr;
        // A missing id returns 0 and leaves the output handle null.
        EXPECT_EQ(loader.LoadBitmap(9999, &bitmap), 0);
        EXPECT_EQ(bitmap, nullptr);
        CRVPResLoader empty("");
        EXPECT_EQ(empty.Module(), nullptr);
        EXPECT_EQ(empty.Load("\\no_such_module.dll"), 0);
    }
    FreeLibrary(framework);
}

}  // namespace
