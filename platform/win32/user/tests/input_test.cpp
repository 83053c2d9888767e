/*
 * Drives the window layer with injected mouse and key events and checks which window receives
 * which message. A test injects events, pumps the queue so that they reach the log windows, then
 * reads the MessageLog; the fixture clears that log before and after a test because it is one
 * shared instance. Message boxes are tested without the fixture: their answers come from a script,
 * a handler or the default button, and the calls are recorded for the test to take.
 */
#include "headless_driver.h"
#include "message_log.h"

#include <gtest/gtest.h>

using pd::user::testing::createLogWindow;
using pd::user::testing::MessageLog;

namespace {

// The top window covers screen (100, 100) to (300, 200) and the child starts at (150, 120), so a
// screen point becomes child coordinates by subtracting 150 and 120: (155, 125) is (5, 5).
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        MessageLog::instance().clear();
        top_ = createLogWindow(WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
        child_ = createLogWindow(WS_CHILD | WS_VISIBLE, 50, 20, 40, 30, top_, 1);
        // Delivers what creating the windows queued, so that the second clear removes it and a
        // test sees only its own messages.
        pd::user::pumpMessages();
        MessageLog::instance().clear();
    }
    void TearDown() override {
        // Destroying the parent destroys the child with it.
        DestroyWindow(top_);
        pd::user::pumpMessages();
        MessageLog::instance().clear();
    }
    HWND top_ = nullptr;
    HWND child_ = nullptr;
};

TEST_F(Input, MouseGoesToTheWindowUnderThePointInClientCoordinates) {
    pd::user::injectMouse(WM_LBUTTONDOWN, POINT{155, 125});
    pd::user::pumpMessages();
    auto downs = MessageLog::instance().messages(WM_LBUTTONDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, child_);
    EXPECT_EQ(LOWORD(downs[0].lParam), 5);
    EXPECT_EQ(HIWORD(downs[0].lParam), 5);
    EXPECT_EQ(downs[0].wParam & MK_LBUTTON, MK_LBUTTON);
    EXPECT_EQ(MessageLog::instance().messages(WM_SETCURSOR).front().hwnd, child_);
    // The down state is the top bit of a SHORT, so a pressed key reads as negative.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);
    pd::user::injectMouse(WM_LBUTTONUP, POINT{155, 125});
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);  // until the thread takes the release
    EXPECT_GE(GetAsyncKeyState(VK_LBUTTON), 0);
    pd::user::pumpMessages();
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(Input, CaptureTakesTheMouseEverywhere) {
    SetCapture(child_);
    EXPECT_EQ(GetCapture(), child_);
    // The point lies on the parent, left of the child, yet capture sends it to the child, where x
    // is 110 - 150 = -40.
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{110, 110});
    pd::user::pumpMessages();
    auto moves = MessageLog::instance().messages(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, child_);
    // LOWORD is unsigned and would give 65496, so the cast to short restores the sign.
    EXPECT_EQ(static_cast<short>(LOWORD(moves[0].lParam)), -40);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(MessageLog::instance().messages(WM_CAPTURECHANGED).size(), 1u);
}

TEST_F(Input, TrackedWindowHearsTheMouseLeave) {
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{160, 130});
    // The pointer is already over the child when tracking starts; otherwise the leave would be due
    // at once.
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, child_, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{161, 131});
    pd::user::pumpMessages();
    EXPECT_TRUE(MessageLog::instance().messages(WM_MOUSELEAVE).empty());
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{110, 110});
    pd::user::pumpMessages();
    auto leaves = MessageLog::instance().messages(WM_MOUSELEAVE);
    ASSERT_EQ(leaves.size(), 1u);
    EXPECT_EQ(leaves[0].hwnd, child_);
    tme.cbSize = 3;
    EXPECT_FALSE(TrackMouseEvent(&tme));
}

TEST_F(Input, HoverComesWhenTheMouseRestsAndOnlyOnce) {
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{160, 130});
    // A long hover time, so that a loaded machine does not reach it between the steps.
    TRACKMOUSEEVENT tme{sizeof tme, TME_HOVER, child_, 1000};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    // The two waits add up to 1200 ms, more than the hover time, but the move between them pushes
    // the hover to about 1600 ms.
    pd::user::runMessageLoop(std::chrono::milliseconds(600));
    pd::user::injectMouse(WM_MOUSEMOVE, POINT{161, 131});  // moving starts the wait again
    pd::user::runMessageLoop(std::chrono::milliseconds(600));
    EXPECT_TRUE(MessageLog::instance().messages(WM_MOUSEHOVER).empty());
    pd::user::runMessageLoopUntil([] { return !MessageLog::instance().messages(WM_MOUSEHOVER).empty(); },
                                  std::chrono::seconds(10));
    pd::user::runMessageLoop(std::chrono::milliseconds(50));
    auto hovers = MessageLog::instance().messages(WM_MOUSEHOVER);
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(hovers[0].hwnd, child_);
    EXPECT_EQ(LOWORD(hovers[0].lParam), 11);
    EXPECT_EQ(HIWORD(hovers[0].lParam), 11);
}

TEST_F(Input, KeysReachTheFocusAndTranslateToCharacters) {
    SetFocus(child_);
    EXPECT_EQ(GetFocus(), child_);
    // SetFocus sends its messages directly, so no pump is needed before looking.
    EXPECT_EQ(MessageLog::instance().messages(WM_SETFOCUS).back().hwnd, child_);
    pd::user::injectKey(VK_SHIFT, true);
    pd::user::injectKey('A', true);
    pd::user::injectKey('A', true);  // auto-repeat: previous state set
    pd::user::injectKey('A', false);
    pd::user::injectKey(VK_SHIFT, false);
    pd::user::pumpMessages();
    auto downs = MessageLog::instance().messages(WM_KEYDOWN);
    // Shift makes the first WM_KEYDOWN, so the two for A are at 1 and 2.
    ASSERT_EQ(downs.size(), 3u);
    EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(downs[1].lParam & (1 << 30), 0);
    EXPECT_NE(downs[2].lParam & (1 << 30), 0);
    auto chars = MessageLog::instance().messages(WM_CHAR);
    // Both A presses, the repeat included, yield a character, and the held Shift makes it a
    // capital; Shift itself yields none.
    ASSERT_EQ(chars.size(), 2u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('A'));
    auto ups = MessageLog::instance().messages(WM_KEYUP);
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_NE(static_cast<uint64_t>(ups[0].lParam) & (1u << 31), 0u);
    SetFocus(top_);
    EXPECT_EQ(MessageLog::instance().messages(WM_KILLFOCUS).back().hwnd, child_);
}

// At file scope because a hook procedure gets no context pointer.
HHOOK g_hook = nullptr;
std::vector<WPARAM> g_hooked;

LRESULT CALLBACK keyboardHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        // Recorded before the decision, so an eaten key still shows in g_hooked.
        g_hooked.push_back(wParam);
        if (wParam == VK_F5) {
            return 1;  // eaten
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(Input, ThreadKeyboardHookSeesKeysFirstAndCanEatThem) {
    SetFocus(top_);
    g_hooked.clear();
    g_hook = SetWindowsHookExA(WH_KEYBOARD, keyboardHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(g_hook, nullptr);
    pd::user::injectKey(VK_F5, true);
    pd::user::injectKey(VK_F6, true);
    pd::user::pumpMessages();
    EXPECT_EQ(g_hooked, (std::vector<WPARAM>{VK_F5, VK_F6}));
    auto downs = MessageLog::instance().messages(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_F6));
    EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
    EXPECT_FALSE(UnhookWindowsHookEx(g_hook));
    // With the hook gone these releases must leave g_hooked at two entries; they also bring both
    // keys back up.
    pd::user::injectKey(VK_F5, false);
    pd::user::injectKey(VK_F6, false);
    pd::user::pumpMessages();
    EXPECT_EQ(g_hooked.size(), 2u);
    EXPECT_EQ(SetWindowsHookExA(WH_KEYBOARD, keyboardHook, nullptr, 0), nullptr);  // no global hooks
}

TEST_F(Input, ActivationMovesBetweenTopLevelWindows) {
    HWND other = createLogWindow(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    EXPECT_EQ(GetActiveWindow(), other);
    MessageLog::instance().clear();
    // The point is on the top window but outside the child and the 10x10 popup; activation changes
    // during the injection, before any pump.
    pd::user::injectMouse(WM_LBUTTONDOWN, POINT{105, 105});
    EXPECT_EQ(GetActiveWindow(), top_);
    const auto seq = MessageLog::instance().sequence({WM_ACTIVATE});
    ASSERT_EQ(seq.size(), 2u);
    EXPECT_EQ(seq[0].first, other);
    EXPECT_EQ(seq[1].first, top_);
    pd::user::injectMouse(WM_LBUTTONUP, POINT{105, 105});
    DestroyWindow(other);
}

TEST(MessageBoxes, AnswerFromScriptOrDefaultButtonAndAreRecorded) {
    // Taking the records also empties them, so the count of 4 below holds whatever ran before.
    pd::user::takeMessageBoxRecords();
    // One answer for the first box, whose default would be Yes; the next three fall back to their
    // default buttons: No, Retry and Cancel.
    pd::user::scriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(MessageBoxA(nullptr, "Save?", "Viewer", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Again?", "Viewer", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, "Retry?", nullptr, MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(MessageBoxW(nullptr, u"Wide \u00e9", u"W", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    const auto records = pd::user::takeMessageBoxRecords();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].text, "Save?");
    EXPECT_EQ(records[0].caption, "Viewer");
    EXPECT_EQ(records[0].flags, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(records[2].caption, "Error");
    char ansi[16] = {};
    // The expected text is converted at run time, so it fits whatever ANSI code page is active.
    WideCharToMultiByte(CP_ACP, 0, u"Wide \u00e9", -1, ansi, sizeof ansi, nullptr, nullptr);
    EXPECT_EQ(records[3].text, ansi);  // W texts reach the box in the ANSI code page
    pd::user::setMessageBoxHandler([](const pd::user::MessageBoxRecord& r) { return r.text == "x" ? IDABORT : IDOK; });
    EXPECT_EQ(MessageBoxA(nullptr, "x", "c", MB_ABORTRETRYIGNORE), IDABORT);
    pd::user::setMessageBoxHandler(nullptr);
    EXPECT_EQ(pd::user::takeMessageBoxRecords().size(), 1u);
}

}  // namespace
