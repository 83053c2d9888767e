// The tooltip control as programs use it: a tool's text shows after the pointer rested on the
// tool, the keyboard's auto-repeat settings and the work area.
#include "headless_driver.h"

#include <gtest/gtest.h>
#include <win32/common_dialogs.h>
#include <win32/system_parameters.h>
#include <win32/tooltips.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Gives at most 127 characters and an empty string for a window without text. For a tip it reads
// the text last shown, which the control keeps as its window text.
std::string TextOf(HWND window) {
    char text[128] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

class Tooltips : public ::testing::Test {
protected:
    void SetUp() override {
        m_parent = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                                   nullptr, nullptr);
        m_tool = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 10, 10, 40, 30, m_parent, nullptr, nullptr,
                                 nullptr);
        m_tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, m_parent, nullptr, nullptr, nullptr);
        ASSERT_NE(m_tip, nullptr);
        // A short wait keeps the test quick; the default follows the double-click time.
        SendMessageA(m_tip, TTM_SETDELAYTIME, TTDT_INITIAL, MAKELONG(40, 0));
        // The tip stays up while the test looks at it: showing it measures its text, which loads
        // the fonts first, and on a loaded machine that outlasted the pop time of ten waits.
        SendMessageA(m_tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELONG(30000, 0));
    }
    void TearDown() override {
        DestroyWindow(m_tip);
        DestroyWindow(m_parent);
    }
    // TTF_IDISHWND makes uId a window handle, so the whole of m_tool is the tool and no rectangle
    // is filled in. The parent goes into hwnd and is thereby the window asked when the text is a
    // callback. The cast is needed because the record's text pointer is not const.
    BOOL AddTool(const char* text) {
        TOOLINFOA tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND;
        tool.hwnd = m_parent;
        tool.uId = reinterpret_cast<UINT_PTR>(m_tool);
        tool.lpszText = const_cast<char*>(text);
        return static_cast<BOOL>(SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
    }
    // Hands the tip a made-up mouse message, as a program's loop passes on its own. The point (5,
    // 5) is relative to the given window: inside the 40 by 30 tool, but on the parent it lies
    // above and left of the tool at (10, 10). So the same call moves the pointer onto the tool or
    // off it.
    void Relay(HWND window, UINT message) {
        MSG msg{window, message, 0, MAKELONG(5, 5), 0, {}};
        SendMessageA(m_tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
    }
    // Runs the loop until the tip shows, at most a few seconds however loaded the machine.
    bool ShowsWithin(std::chrono::milliseconds limit) {
        pd::user::runMessageLoopUntil([&] { return IsWindowVisible(m_tip) != FALSE; }, limit);
        // Visibility is read again after the loop, so the result holds whether the condition or
        // the limit ended it. A test that expects no tip waits out the whole limit.
        return IsWindowVisible(m_tip) != FALSE;
    }

    HWND m_parent = nullptr;
    HWND m_tool = nullptr;
    HWND m_tip = nullptr;
};

TEST_F(Tooltips, ATipShowsItsTextAfterThePointerRestsOnTheTool) {
    ASSERT_TRUE(AddTool("Zoom in"));
    EXPECT_EQ(SendMessageA(m_tip, TTM_GETTOOLCOUNT, 0, 0), 1);
    Relay(m_tool, WM_MOUSEMOVE);
    // Not at once: only after the wait.
    EXPECT_FALSE(IsWindowVisible(m_tip));
    ASSERT_TRUE(ShowsWithin(std::chrono::seconds(5)));
    EXPECT_EQ(TextOf(m_tip), "Zoom in");
    RECT shown{};
    GetWindowRect(m_tip, &shown);
    EXPECT_GT(shown.right - shown.left, 0);
    EXPECT_GT(shown.bottom - shown.top, 0);
    // A new text shows in the tip that is up.
    TOOLINFOA tool{};
    // The parent and uId together name the tool added before; the record carries nothing else but
    // the new text.
    tool.cbSize = sizeof tool;
    tool.hwnd = m_parent;
    tool.uId = reinterpret_cast<UINT_PTR>(m_tool);
    tool.lpszText = const_cast<char*>("Zoom out");
    SendMessageA(m_tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
    EXPECT_EQ(TextOf(m_tip), "Zoom out");
    // For TTM_GETTEXTA the record's pointer is the target, so it must point at writable memory
    // instead of the literal used for the update.
    char buffer[32] = {};
    tool.lpszText = buffer;
    SendMessageA(m_tip, TTM_GETTEXTA, sizeof buffer, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ(buffer, "Zoom out");
    // A click takes it away; it comes back only after the pointer left the tool and returned.
    Relay(m_tool, WM_LBUTTONDOWN);
    EXPECT_FALSE(IsWindowVisible(m_tip));
    // The pointer has not left the tool since the click, so this move must not start the wait
    // again. The 300 ms limit is more than seven times the 40 ms set in SetUp.
    Relay(m_tool, WM_MOUSEMOVE);
    EXPECT_FALSE(ShowsWithin(std::chrono::milliseconds(300)));
    // A move over the parent counts as leaving the tool, which arms it for the next move onto it.
    Relay(m_parent, WM_MOUSEMOVE);
    Relay(m_tool, WM_MOUSEMOVE);
    EXPECT_TRUE(ShowsWithin(std::chrono::seconds(5)));
}

// How the tool's window answers a tip's request for the text, and what it was asked.
struct TextAnswer {
    const char* pointer = nullptr;  // handed back in lpszText
    const char* inPlace = nullptr;  // copied into szText
    std::vector<NMTTDISPINFOA> asked;
    WNDPROC previous = nullptr;
};
TextAnswer g_answer;

// Stands in for the parent's window procedure while a callback tool is tested. It takes any
// WM_NOTIFY for a text request, records it and answers as g_answer says; with neither text set,
// the record goes back unchanged. Other messages pass to the procedure it replaced.
LRESULT CALLBACK AnswerTipText(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        auto* info = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        // Copied before the answer is written, so the test sees the request as the tip sent it.
        g_answer.asked.push_back(*info);
        if (g_answer.pointer) {
            info->lpszText = const_cast<char*>(g_answer.pointer);
        } else if (g_answer.inPlace) {
            // Cuts a long text to the array inside the record and still terminates it.
            std::snprintf(info->szText, sizeof info->szText, "%s", g_answer.inPlace);
        }
        return 0;
    }
    return CallWindowProcA(g_answer.previous, hwnd, message, wParam, lParam);
}

TEST_F(Tooltips, ACallbackToolsTextIsAskedOfItsWindowEachTimeItShows) {
    // The answer is global because a window procedure has no room for test data; resetting it
    // drops what an earlier run left.
    g_answer = {};
    g_answer.previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(m_parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AnswerTipText)));
    // LPSTR_TEXTCALLBACKA is a marker and not a string: it tells the tip to ask the tool's parent
    // for the text when it is about to show.
    ASSERT_TRUE(AddTool(LPSTR_TEXTCALLBACKA));
    struct Case {
        const char* pointer;
        const char* inPlace;
        const char* shown;  // null: no tip
    };
    // The three ways to answer: a pointer of the window's own, text copied into the record, and
    // nothing at all, which must keep the tip hidden.
    const Case cases[] = {{"Zoom in", nullptr, "Zoom in"}, {nullptr, "Zoom out", "Zoom out"}, {nullptr, nullptr, nullptr}};
    for (const Case& c : cases) {
        g_answer.pointer = c.pointer;
        g_answer.inPlace = c.inPlace;
        g_answer.asked.clear();
        // Leaving the tool first takes down the tip of the previous case and lets the next move
        // start a fresh wait.
        Relay(m_parent, WM_MOUSEMOVE);  // off the tool
        Relay(m_tool, WM_MOUSEMOVE);
        // The limit depends on the case: up to 5000 ms where a tip is expected, which ends early
        // once it shows, and a full 300 ms where none may come.
        EXPECT_EQ(ShowsWithin(std::chrono::milliseconds(c.shown ? 5000 : 300)), c.shown != nullptr);
        if (c.shown) {
            EXPECT_EQ(TextOf(m_tip), c.shown);
        }
        // One request for a showing, and also one when the answer is empty: the tip has to ask
        // before it can know there is nothing to show.
        ASSERT_EQ(g_answer.asked.size(), 1u);
        const NMTTDISPINFOA& asked = g_answer.asked[0];
        EXPECT_EQ(asked.hdr.hwndFrom, m_tip);
        EXPECT_EQ(asked.hdr.idFrom, reinterpret_cast<UINT_PTR>(m_tool));
        EXPECT_EQ(asked.hdr.code, TTN_GETDISPINFOA);
        EXPECT_EQ(asked.uFlags & TTF_IDISHWND, TTF_IDISHWND);
    }
    // The old procedure goes back before TearDown destroys the parent, so the destruction messages
    // no longer pass through g_answer.
    SetWindowLongPtrA(m_parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_answer.previous));
}

TEST_F(Tooltips, AnInactiveTipOrAPointerOutsideTheToolsShowsNothing) {
    ASSERT_TRUE(AddTool("Explain"));
    // The parent's point (5, 5) lies outside the tool, so no wait starts even though the tip is
    // still active here.
    Relay(m_parent, WM_MOUSEMOVE);
    EXPECT_FALSE(ShowsWithin(std::chrono::milliseconds(300)));
    SendMessageA(m_tip, TTM_ACTIVATE, FALSE, 0);
    Relay(m_tool, WM_MOUSEMOVE);
    EXPECT_FALSE(ShowsWithin(std::chrono::milliseconds(300)));
    // A record too short to hold the text is refused.
    TOOLINFOA shortRecord{};
    shortRecord.cbSize = 8;
    EXPECT_FALSE(SendMessageA(m_tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&shortRecord)));
    // A null record is refused like the short one, and the count below shows that neither left a
    // tool behind.
    EXPECT_FALSE(SendMessageA(m_tip, TTM_ADDTOOLA, 0, 0));
    EXPECT_EQ(SendMessageA(m_tip, TTM_GETTOOLCOUNT, 0, 0), 1);
}

TEST(KeyboardSettings, AutoRepeatStartsAtTheSystemDefaultsAndCanBeChanged) {
    // A delay of -1 and a speed of 0 differ from the expected defaults, so a call that reported
    // success without writing would be noticed.
    int delay = -1;
    DWORD speed = 0;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, &delay, 0));
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETKEYBOARDSPEED, 0, &speed, 0));
    EXPECT_EQ(delay, 1);
    EXPECT_EQ(speed, 31u);
    // The values lie on both sides of the limits: delay 3 is taken and 4 refused, speed 31 is
    // taken and 32 refused, and 0 is valid for both.
    struct Case {
        UINT action;
        UINT value;
        BOOL taken;
    } const cases[] = {{SPI_SETKEYBOARDDELAY, 3, TRUE},  {SPI_SETKEYBOARDDELAY, 4, FALSE},
                       {SPI_SETKEYBOARDSPEED, 0, TRUE},  {SPI_SETKEYBOARDSPEED, 32, FALSE},
                       {SPI_SETKEYBOARDDELAY, 0, TRUE},  {SPI_SETKEYBOARDSPEED, 31, TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " " << c.value);
        EXPECT_EQ(SystemParametersInfoA(c.action, c.value, nullptr, 0), c.taken);
        const bool isDelay = c.action == SPI_SETKEYBOARDDELAY;
        // The target's type follows the setting: the delay is read into an int, the speed into a
        // DWORD.
        ASSERT_TRUE(SystemParametersInfoA(isDelay ? SPI_GETKEYBOARDDELAY : SPI_GETKEYBOARDSPEED, 0,
                                          isDelay ? static_cast<void*>(&delay) : static_cast<void*>(&speed), 0));
        if (c.taken) {
            EXPECT_EQ(isDelay ? static_cast<UINT>(delay) : static_cast<UINT>(speed), c.value);
        }
    }
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETKEYBOARDDELAY, 0, nullptr, 0));
    EXPECT_FALSE(SystemParametersInfoA(0x9999, 0, &delay, 0));
    // The settings outlast this test, so the delay returns to its default of 1. The speed is
    // already back at 31 through the last case.
    SystemParametersInfoA(SPI_SETKEYBOARDDELAY, 1, nullptr, 0);
}

}  // namespace

namespace {

TEST(WorkArea, IsTheScreenUntilSetAndRefusesAnEmptyArea) {
    const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    const auto current = [] {
        // Starts with impossible edges, so a call that writes nothing cannot pass for the screen's
        // rectangle.
        RECT area{-1, -1, -1, -1};
        EXPECT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
        return area;
    };
    const auto same = [](const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    };
    EXPECT_TRUE(same(current(), screen));
    // Leaves 40 pixels at the bottom, as for a task bar: a screen 768 high gives a work area
    // ending at 728.
    RECT panel{0, 0, screen.right, screen.bottom - 40};
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &panel, 0));
    EXPECT_TRUE(same(current(), panel));
    // Left and right are both 10, so the area has no width although it is 40 high. The refusal
    // must leave the panel's area in force.
    RECT empty{10, 10, 10, 50};
    EXPECT_FALSE(SystemParametersInfoA(SPI_SETWORKAREA, 0, &empty, 0));
    EXPECT_TRUE(same(current(), panel));
    EXPECT_FALSE(SystemParametersInfoA(SPI_GETWORKAREA, 0, nullptr, 0));
    // A null rectangle sets the work area back to the full screen, which also restores the default
    // for tests that follow.
    ASSERT_TRUE(SystemParametersInfoA(SPI_SETWORKAREA, 0, nullptr, 0));
    EXPECT_TRUE(same(current(), screen));
}

}  // namespace
