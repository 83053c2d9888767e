// The chat plug-in loaded by name, as the player framework loads it, fed a recorded chat
// message through its data sink: its list wraps, hit-tests and draws the message through
// its hidden edit control.
#include <gtest/gtest.h>

#include <windows.h>
#include <win32/edit_control.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "cc_mgr.h"
#include "headless_driver.h"
#include "pdu_reader.h"
#include "player_pdu.h"

class CRVPPlayerMgr;

namespace {

constexpr DWORD kSessionType = 9;

class Host : public IRVPCCHost {
public:
    int OnDataRequest(DWORD, const RVPDataRequest*) override { return 1; }
    int OnExport(DWORD, DWORD, const BYTE*) override { return 1; }
};

class Sink : public IRVPCCSink {
public:
    int OnDataRequest(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, const BYTE*) override { return 0; }
    int OnPlayReady(DWORD) override { return 0; }
    DWORD QueryPlayTime() override { return 0; }
    int NeedBuffer(DWORD) override { return 0; }
    DWORD NewRequestId() override { return 0; }
    void GetSessionData(DWORD, const RVPTeleSegment*) override {}
    void OnNetworkEvent(DWORD, DWORD, DWORD) override {}
};

HWND ChildOfClass(HWND parent, const std::string& prefix) {
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char name[64] = {};
        GetClassNameA(child, name, sizeof name);
        if (std::string(name).rfind(prefix, 0) == 0)
            return child;
        if (HWND found = ChildOfClass(child, prefix))
            return found;
    }
    return nullptr;
}

std::string WindowText(HWND window) {
    char buffer[512] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

std::string ClipboardText() {
    std::string text;
    if (!OpenClipboard(nullptr))
        return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
        if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text = p;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

class ChatPlugIn : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA("msgreplay.dll");
        ASSERT_NE(module_, nullptr);
        newInstance_ = reinterpret_cast<CRVPPlayerMgr* (*)(HWND, DWORD)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPNewInstance")));
        deleteInstance_ = reinterpret_cast<void (*)(CRVPPlayerMgr*)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPDeleteInstance")));
        auto init = reinterpret_cast<int (*)(DWORD, CRVPPlayerMgr*, IRVPCCSink*, IRVPCCHost*, IRVPCCDataSink**,
                                             IRVPCCPlayCtrl**)>(
            reinterpret_cast<void (*)()>(GetProcAddress(module_, "RVPInitCCInterface")));
        ASSERT_TRUE(newInstance_ && deleteInstance_ && init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ChatPlugInPane";
        RegisterClassA(&wc);
        pane_ = CreateWindowExA(0, "ChatPlugInPane", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
        instance_ = newInstance_(pane_, 0);
        ASSERT_NE(instance_, nullptr);
        init(kSessionType, instance_, &sink_, &host_, &data_, &play_);
        ASSERT_TRUE(data_ && play_);
        list_ = ChildOfClass(pane_, "CMessagesWindow");
        ASSERT_NE(list_, nullptr);
        edit_ = ChildOfClass(list_, "EDIT");
    }
    void TearDown() override {
        if (instance_)
            deleteInstance_(instance_);
        DestroyWindow(pane_);
        pd::user::pumpMessages();
        if (module_)
            FreeLibrary(module_);
    }
    // A recorded chat message (binary, no names) at the time stamp, then played past it.
    void PlayMessage(const std::string& text) {
        std::string bytes("\0\0\0\0\0", 5);
        bytes += text;
        CRVPRawPdu pdu;
        pdu.m_sessionId = kSessionType;
        pdu.m_timeStamp = 1000;
        pdu.m_itemWord = 3;
        pdu.m_data.Set(bytes.data(), static_cast<DWORD>(bytes.size()));
        const std::vector<BYTE> msg = EncodePdu(pdu);
        ASSERT_EQ(data_->OnDataIndication(kSessionType, 2003, RVP_KIND_RAW, static_cast<DWORD>(msg.size()), msg.data()),
                  0);
        // The replay timer hands the message to the list; the play time shows it, and measuring
        // leaves the last shown item in the hidden edit.
        pd::user::runMessageLoopUntil(
            [&] {
                play_->HandlePlayCmd(1, 5000);
                return WindowText(edit_) == text;
            },
            std::chrono::seconds(20));
        ASSERT_EQ(WindowText(edit_), text);
    }
    POINT Screen(int x, int y) {
        POINT pt{x, y};
        ClientToScreen(list_, &pt);
        return pt;
    }
    // Selects from one point of the list to another with the mouse and copies the selection.
    std::string SelectAndCopy(POINT from, POINT to) {
        pd::user::injectMouse(WM_LBUTTONDOWN, Screen(from.x, from.y));
        pd::user::injectMouse(WM_MOUSEMOVE, Screen(to.x, to.y));
        pd::user::injectMouse(WM_LBUTTONUP, Screen(to.x, to.y));
        pd::user::pumpMessages();
        SendMessageA(list_, WM_COMMAND, 2101, 0);
        return ClipboardText();
    }
    // Selects everything through the list's commands and copies it.
    std::string SelectAllAndCopy() {
        SetClipboard("<none>");
        SendMessageA(list_, WM_COMMAND, 2102, 0);
        SendMessageA(list_, WM_COMMAND, 2101, 0);
        return ClipboardText();
    }
    static void SetClipboard(const std::string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
    }
    void RightClick(int x, int y) {
        pd::user::injectMouse(WM_RBUTTONDOWN, Screen(x, y));
        pd::user::injectMouse(WM_RBUTTONUP, Screen(x, y));
        pd::user::pumpMessages();
    }
    // The height of one line of the list's bold header font, where the message item starts.
    static int HeaderHeight() {
        LOGFONTA lf{};
        lf.lfHeight = -11;
        lf.lfWeight = 700;
        std::strcpy(lf.lfFaceName, "Tahoma");
        HFONT font = CreateFontIndirectA(&lf);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE size{};
        GetTextExtentPoint32A(dc, "ABC", 3, &size);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        return size.cy;
    }

    HMODULE module_ = nullptr;
    CRVPPlayerMgr* (*newInstance_)(HWND, DWORD) = nullptr;
    void (*deleteInstance_)(CRVPPlayerMgr*) = nullptr;
    Host host_;
    Sink sink_;
    IRVPCCDataSink* data_ = nullptr;
    IRVPCCPlayCtrl* play_ = nullptr;
    HWND pane_ = nullptr;
    CRVPPlayerMgr* instance_ = nullptr;
    HWND list_ = nullptr;
    HWND edit_ = nullptr;
};

TEST_F(ChatPlugIn, TheListMeasuresWithAHiddenEditAsWideAsItselfAndFarTaller) {
    ASSERT_NE(edit_, nullptr);
    EXPECT_FALSE(IsWindowVisible(edit_));
    const DWORD style = static_cast<DWORD>(GetWindowLongA(edit_, GWL_STYLE));
    EXPECT_TRUE(style & ES_MULTILINE);
    EXPECT_TRUE(style & ES_WANTRETURN);
    EXPECT_EQ(WindowText(edit_), "Calculate");
    RECT list{}, edit{};
    GetWindowRect(list_, &list);
    GetWindowRect(edit_, &edit);
    EXPECT_EQ(edit.right - edit.left, list.right - list.left);
    EXPECT_EQ(edit.bottom - edit.top, list.bottom - list.top + 196608);
    // It follows the list's size.
    MoveWindow(pane_, 0, 0, 260, 180, TRUE);
    pd::user::pumpMessages();
    GetWindowRect(list_, &list);
    GetWindowRect(edit_, &edit);
    EXPECT_EQ(edit.right - edit.left, list.right - list.left);
    EXPECT_EQ(edit.bottom - edit.top, list.bottom - list.top + 196608);
}

// A click after a tab lands on the character the edit puts there; a drag to the next line
// takes the whole first line as the edit wrapped it.
TEST_F(ChatPlugIn, SelectionFollowsTheEditsTabStopsAndLineBreaks) {
    ASSERT_NE(edit_, nullptr);
    const std::string text = "ab\tcd";
    PlayMessage(text);
    const int top = HeaderHeight();
    const int c = LOWORD(SendMessageA(edit_, EM_POSFROMCHAR, 3, 0));
    EXPECT_EQ(SelectAndCopy({c + 1, top + 3}, {280, top + 3}), "cd\r\n");

    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word" + std::to_string(i) + " ";
    PlayMessage(words);
    const LRESULT second = SendMessageA(edit_, EM_LINEINDEX, 1, 0);
    ASSERT_GT(second, 0);
    ASSERT_LT(second, static_cast<LRESULT>(words.size()));
    EXPECT_EQ(words[static_cast<size_t>(second) - 1], ' ');
    const int lineHeight = HIWORD(SendMessageA(edit_, EM_POSFROMCHAR, static_cast<WPARAM>(second), 0));
    // The first message's item is above this one, with the 12-pixel gap before a header.
    const int y = top + lineHeight + 12 + top + 3;
    EXPECT_EQ(SelectAndCopy({6, y}, {6, y + lineHeight}), words.substr(0, static_cast<size_t>(second)) + "\r\n");
}

// Closing the play (command 6) empties the list, which stays usable: a click, Ctrl+A and
// Select All find nothing to select, and a later message shows alone.
TEST_F(ChatPlugIn, ClosingThePlayEmptiesTheListWhichStaysUsable) {
    PlayMessage("before the close");
    ASSERT_NE(SelectAllAndCopy().find("before the close"), std::string::npos);
    EXPECT_EQ(play_->HandlePlayCmd(6, 0), 1);
    pd::user::pumpMessages();
    pd::user::injectMouse(WM_LBUTTONDOWN, Screen(20, HeaderHeight() + 3));
    pd::user::injectMouse(WM_LBUTTONUP, Screen(20, HeaderHeight() + 3));
    SetFocus(list_);
    pd::user::injectKey(VK_CONTROL, true);
    pd::user::injectKey('A', true);
    pd::user::injectKey('A', false);
    pd::user::injectKey(VK_CONTROL, false);
    pd::user::pumpMessages();
    EXPECT_EQ(SelectAllAndCopy(), "");
    PlayMessage("after the close");
    const std::string copied = SelectAllAndCopy();
    EXPECT_NE(copied.find("after the close"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("before the close"), std::string::npos) << copied;
}

// A right click on the list opens its menu where the button came up: Select All is offered
// once a message shows, and choosing it selects the messages.
TEST_F(ChatPlugIn, ARightClickOpensTheListsMenu) {
    std::vector<bool> greyed;
    int shown = 0;
    UINT choice = 0;
    pd::user::setMenuChoiceHandler([&](HMENU menu) {
        ++shown;
        greyed.clear();
        for (UINT id : {2101u, 2102u})
            greyed.push_back((GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) != 0);
        return choice;
    });
    RightClick(20, 10);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(greyed, (std::vector<bool>{true, true}));
    PlayMessage("pick me");
    choice = 2102;
    RightClick(20, 10);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(greyed, (std::vector<bool>{true, false}));
    pd::user::setMenuChoiceHandler(nullptr);
    SetClipboard("<none>");
    SendMessageA(list_, WM_COMMAND, 2101, 0);
    EXPECT_NE(ClipboardText().find("pick me"), std::string::npos) << ClipboardText();
}

}  // namespace
