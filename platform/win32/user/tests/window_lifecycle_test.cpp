/*
 * Checks how windows are created, shown, moved, searched and destroyed, largely by the order of
 * the messages their procedures receive. Log windows report to one shared message log; a test sets
 * up its windows, clears the log where the setup's messages would be in the way, acts, and
 * compares the window and message pairs left after filtering. The fixture clears the log around
 * each test but destroys no windows, so the tests do that themselves, and a comparison that
 * leftover windows could disturb is narrowed to known handles.
 */
#include "message_log.h"

#include <gtest/gtest.h>

#include <algorithm>

using pd::user::testing::createLogWindow;
using pd::user::testing::MessageLog;

namespace {

class WindowLifecycle : public ::testing::Test {
protected:
    void SetUp() override { MessageLog::instance().clear(); }
    void TearDown() override { MessageLog::instance().clear(); }
};

// The filter for the creation test: messages outside this list are dropped from the sequence, so
// they neither help nor break the comparison.
const std::vector<UINT> kLifeMessages = {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE,
                                         WM_MOVE, WM_PARENTNOTIFY, WM_SHOWWINDOW, WM_DESTROY, WM_NCDESTROY};

TEST_F(WindowLifecycle, CreationMessagesComeInWindowsOrder) {
    HWND top = createLogWindow(WS_OVERLAPPEDWINDOW, 10, 20, 200, 100);
    ASSERT_NE(top, nullptr);
    HWND child = createLogWindow(WS_CHILD | WS_VISIBLE, 5, 5, 50, 40, top, 7);
    ASSERT_NE(child, nullptr);
    // The two windows differ by their styles. The top one is asked for its size limits but gets no
    // WM_SHOWWINDOW, as it is created without WS_VISIBLE; the child is visible and gets one, last
    // of all. The parent hears of the child only after the child's own WM_CREATE, WM_SIZE and
    // WM_MOVE.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_GETMINMAXINFO}, {top, WM_NCCREATE},    {top, WM_NCCALCSIZE},   {top, WM_CREATE},
        {top, WM_SIZE},          {top, WM_MOVE},        {child, WM_NCCREATE},   {child, WM_NCCALCSIZE},
        {child, WM_CREATE},      {child, WM_SIZE},      {child, WM_MOVE},       {top, WM_PARENTNOTIFY},
        {child, WM_SHOWWINDOW},
    };
    EXPECT_EQ(MessageLog::instance().sequence(kLifeMessages), expected);
    auto notes = MessageLog::instance().messages(WM_PARENTNOTIFY);
    ASSERT_EQ(notes.size(), 1u);
    // WM_PARENTNOTIFY packs two values into wParam: the event in the low word and the child's id,
    // here 7, in the high word. The child's handle comes in lParam.
    EXPECT_EQ(LOWORD(notes[0].wParam), WM_CREATE);
    EXPECT_EQ(HIWORD(notes[0].wParam), 7);
    EXPECT_EQ(reinterpret_cast<HWND>(notes[0].lParam), child);
    EXPECT_TRUE(DestroyWindow(top));
}

TEST_F(WindowLifecycle, ShowingActivatesInsidePositionChangeAndTellsTheApplication) {
    SetActiveWindow(nullptr);  // no window of this thread active: the application is inactive
    HWND top = createLogWindow(WS_OVERLAPPED, 0, 0, 100, 100);
    // Drops the creation messages, so the sequence begins with those of ShowWindow.
    MessageLog::instance().clear();
    ShowWindow(top, SW_SHOW);
    const std::vector<UINT> shown = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATEAPP, WM_NCACTIVATE,
                                     WM_ACTIVATE,   WM_WINDOWPOSCHANGED};
    // The activation messages stand between WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED: the
    // window becomes active while its position change is still under way.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_SHOWWINDOW}, {top, WM_WINDOWPOSCHANGING}, {top, WM_ACTIVATEAPP},
        {top, WM_NCACTIVATE}, {top, WM_ACTIVATE},          {top, WM_WINDOWPOSCHANGED},
    };
    // Windows left by other tests hear WM_ACTIVATEAPP too; only these windows are looked at.
    auto of = [](std::vector<std::pair<HWND, UINT>> seq, std::vector<HWND> windows) {
        std::erase_if(seq, [&](const auto& m) { return std::find(windows.begin(), windows.end(), m.first) == windows.end(); });
        return seq;
    };
    // Returns whole records, since the checks below need wParam and lParam, which the pairs of a
    // sequence do not hold.
    auto appOf = [](std::vector<HWND> windows) {
        auto all = MessageLog::instance().messages(WM_ACTIVATEAPP);
        std::erase_if(all, [&](const auto& m) { return std::find(windows.begin(), windows.end(), m.hwnd) == windows.end(); });
        return all;
    };
    EXPECT_EQ(of(MessageLog::instance().sequence(shown), {top}), expected);
    auto app = appOf({top});
    ASSERT_EQ(app.size(), 1u);
    EXPECT_EQ(app[0].wParam, static_cast<WPARAM>(TRUE));
    EXPECT_EQ(app[0].lParam, 0);  // activation came from no thread

    // A second window of the same thread takes activation without WM_ACTIVATEAPP.
    HWND second = createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 0, 0, 50, 50);
    EXPECT_EQ(GetActiveWindow(), second);
    // The log was not cleared since the first window was shown, so the one record is still that
    // window's; the second added none.
    EXPECT_EQ(appOf({top, second}).size(), 1u);
    ASSERT_TRUE(DestroyWindow(second));
    // Makes the first window active again, because the next part is about destroying the active
    // window.
    SetActiveWindow(top);

    // Destroying the active window leaves the application inactive: every top-level window of
    // the thread hears it, the one going away before its WM_DESTROY.
    MessageLog::instance().clear();
    // Created without WS_VISIBLE, so it does not take the activation, yet as a top-level window of
    // the thread it must hear that the application went inactive.
    HWND other = createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10);
    ASSERT_TRUE(DestroyWindow(top));
    const auto seq = of(MessageLog::instance().sequence({WM_ACTIVATEAPP, WM_DESTROY}), {top, other});
    // Two WM_ACTIVATEAPP and one WM_DESTROY. The order of the first two is left open; only the
    // last entry is fixed.
    ASSERT_EQ(seq.size(), 3u);
    EXPECT_EQ(seq.back(), std::make_pair(top, static_cast<UINT>(WM_DESTROY)));
    app = appOf({top, other});
    ASSERT_EQ(app.size(), 2u);
    for (const auto& m : app) {
        // FALSE in wParam says the application is losing activation, the opposite of the TRUE seen
        // when the window was shown.
        EXPECT_EQ(m.wParam, static_cast<WPARAM>(FALSE));
        EXPECT_TRUE(m.hwnd == top || m.hwnd == other);
    }
    EXPECT_EQ(GetActiveWindow(), nullptr);
    DestroyWindow(other);
}

TEST_F(WindowLifecycle, DestructionGoesParentFirstThenNcDestroyChildrenFirst) {
    HWND top = createLogWindow(WS_OVERLAPPED, 0, 0, 100, 100);
    HWND a = createLogWindow(WS_CHILD, 0, 0, 10, 10, top, 1);
    // The parent is a and not top, which makes a chain three deep. With two siblings the test
    // could not tell the order by depth.
    HWND b = createLogWindow(WS_CHILD, 10, 0, 10, 10, a, 2);
    MessageLog::instance().clear();
    ASSERT_TRUE(DestroyWindow(top));
    // WM_DESTROY runs down the chain while the children still exist, and WM_NCDESTROY runs back
    // up, so a window gets its last message after those below it are gone.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_DESTROY}, {a, WM_DESTROY}, {b, WM_DESTROY}, {b, WM_NCDESTROY}, {a, WM_NCDESTROY}, {top, WM_NCDESTROY},
    };
    EXPECT_EQ(MessageLog::instance().sequence({WM_DESTROY, WM_NCDESTROY}), expected);
    EXPECT_FALSE(IsWindow(top));
    EXPECT_FALSE(IsWindow(a));
    EXPECT_FALSE(IsWindow(b));
    // Destroying the top window took the whole chain with it, and its handle is now refused like
    // any unknown one.
    EXPECT_FALSE(DestroyWindow(top));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowLifecycle, DestroyingChildNotifiesParentFirst) {
    HWND top = createLogWindow(WS_OVERLAPPED, 0, 0, 100, 100);
    HWND child = createLogWindow(WS_CHILD, 0, 0, 10, 10, top, 3);
    MessageLog::instance().clear();
    DestroyWindow(child);
    // The parent is told before the child's own WM_DESTROY, so it can still use the child's handle
    // while it handles the notice.
    const std::vector<std::pair<HWND, UINT>> expected = {
        {top, WM_PARENTNOTIFY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}};
    EXPECT_EQ(MessageLog::instance().sequence({WM_PARENTNOTIFY, WM_DESTROY, WM_NCDESTROY}), expected);
    // The child is also out of the tree, not just destroyed: the parent has no first child any
    // more.
    EXPECT_EQ(GetWindow(top, GW_CHILD), nullptr);
    DestroyWindow(top);
}

TEST_F(WindowLifecycle, CreateFailsWhenCreateAnswersMinusOne) {
    // Returning true makes r the answer to the message; returning false leaves the message to its
    // usual handling, which the other creation messages need.
    MessageLog::instance().setHook([](HWND, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == WM_CREATE) {
            r = -1;
            return true;
        }
        return false;
    });
    EXPECT_EQ(createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10), nullptr);
    auto seq = MessageLog::instance().sequence({WM_DESTROY, WM_NCDESTROY});
    // A window refused at WM_CREATE has already been through WM_NCCREATE, so it still gets both
    // destruction messages. Creation returned null, so the log is the one place to find its
    // handle.
    ASSERT_EQ(seq.size(), 2u);
    EXPECT_FALSE(IsWindow(seq[0].first));
}

TEST_F(WindowLifecycle, UnknownClassAndBadParentFail) {
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
    // The number is no window's handle, and a child window cannot be made without a valid parent.
    EXPECT_EQ(createLogWindow(WS_CHILD, 0, 0, 1, 1, reinterpret_cast<HWND>(0x1234)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowLifecycle, ClassesRegisterOnceAndUnregisterWithoutWindows) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "OnceClass";
    EXPECT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    // Written in small letters on purpose: class names are compared without regard to case.
    HWND w = CreateWindowExA(0, "onceclass", "x", 0, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    // A class cannot go while a window of it exists; once that window is destroyed, the same call
    // succeeds.
    EXPECT_FALSE(UnregisterClassA("OnceClass", nullptr));
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("OnceClass", nullptr));
}

TEST_F(WindowLifecycle, TreeSearchAndEnumeration) {
    HWND a = createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10, nullptr, 0, "First");
    HWND b = createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10, nullptr, 0, "Second");
    HWND c1 = createLogWindow(WS_CHILD, 0, 0, 5, 5, b, 1, "c1");
    HWND c2 = createLogWindow(WS_CHILD, 0, 0, 5, 5, b, 2, "c2");
    // A null class name matches windows of any class, so the title alone decides.
    EXPECT_EQ(FindWindowA(nullptr, "Second"), b);
    EXPECT_EQ(FindWindowA("LogWindow", "First"), a);
    EXPECT_EQ(FindWindowA(nullptr, "c1"), nullptr);  // children are not top-level
    // With a parent given, the search runs over that window's children, where the title that
    // FindWindowA did not find is found.
    EXPECT_EQ(FindWindowExA(b, nullptr, nullptr, "c1"), c1);
    // A newer top-level window comes first in z-order; a newer child goes behind its elder
    // siblings, so that a dialog's controls stand in the order they are made.
    EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetWindow(b, GW_CHILD), c1);
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetWindow(c2, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetParent(c1), b);
    EXPECT_TRUE(IsChild(b, c1));
    EXPECT_FALSE(IsChild(a, c1));
    std::vector<HWND> seen;
    // The callback must be a plain function, so the lambda captures nothing and gets the vector
    // through the LPARAM. Returning TRUE continues the enumeration.
    EnumChildWindows(b, [](HWND h, LPARAM p) {
        reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, (std::vector<HWND>{c1, c2}));
    int tops = 0;
    // At least two top-level windows exist here, so a count of one proves that FALSE ended the
    // enumeration.
    EnumWindows([](HWND, LPARAM p) {
        ++*reinterpret_cast<int*>(p);
        return FALSE;  // stops at the first
    }, reinterpret_cast<LPARAM>(&tops));
    EXPECT_EQ(tops, 1);
    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(c1, &pid), 0u);
    EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST_F(WindowLifecycle, TextLongValuesAndProperties) {
    HWND w = createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10, nullptr, 0, "Start");
    // Room for seven characters and the terminator: "Start" fits, while the longer title of 14
    // characters is cut to "A longe".
    char text[8];
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 5);
    EXPECT_STREQ(text, "Start");
    EXPECT_TRUE(SetWindowTextA(w, "A longer title"));
    EXPECT_EQ(GetWindowTextLengthA(w), 14);
    EXPECT_EQ(GetWindowTextA(w, text, sizeof text), 7);  // cut to the buffer
    EXPECT_STREQ(text, "A longe");

    // The call returns the value it replaces, which is 0 in a new window, so 0 is no sign of
    // failure here.
    EXPECT_EQ(SetWindowLongPtrA(w, GWLP_USERDATA, 42), 0);
    EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), 42);
    // Offsets from zero up address the window's extra bytes. Four bytes at offset 4 fit, but at 14
    // they would reach up to byte 17.
    EXPECT_EQ(SetWindowLongA(w, 4, 99), 0);
    EXPECT_EQ(GetWindowLongA(w, 4), 99);
    EXPECT_EQ(GetWindowLongA(w, 14), 0);  // past the 16 extra bytes
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & WS_VISIBLE, 0u);

    EXPECT_TRUE(SetPropA(w, "MyProp", reinterpret_cast<HANDLE>(1)));
    // Property names ignore case, so the value set as "MyProp" is found.
    EXPECT_EQ(GetPropA(w, "myprop"), reinterpret_cast<HANDLE>(1));
    // Removal hands back the stored value, leaving it to the caller to release what it stands for.
    EXPECT_EQ(RemovePropA(w, "MyProp"), reinterpret_cast<HANDLE>(1));
    EXPECT_EQ(GetPropA(w, "MyProp"), nullptr);
    EXPECT_TRUE(SetPropA(GetDesktopWindow(), "OnDesktop", reinterpret_cast<HANDLE>(2)));
    EXPECT_EQ(RemovePropA(GetDesktopWindow(), "OnDesktop"), reinterpret_cast<HANDLE>(2));
    DestroyWindow(w);
    EXPECT_FALSE(SetPropA(w, "MyProp", nullptr));
}

TEST_F(WindowLifecycle, MovingSendsPositionMessagesAndMapsPoints) {
    HWND top = createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 100, 50, 200, 100);
    HWND child = createLogWindow(WS_CHILD | WS_VISIBLE, 10, 20, 30, 30, top, 1);
    MessageLog::instance().clear();
    // Changes both the position and the width, from 30 to 40, so WM_SIZE and WM_MOVE are both due
    // after the position messages.
    ASSERT_TRUE(MoveWindow(child, 15, 25, 40, 30, TRUE));
    const std::vector<std::pair<HWND, UINT>> expected = {
        {child, WM_WINDOWPOSCHANGING}, {child, WM_WINDOWPOSCHANGED}, {child, WM_SIZE}, {child, WM_MOVE}};
    EXPECT_EQ(MessageLog::instance().sequence({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE}),
              expected);
    RECT r;
    GetWindowRect(child, &r);
    // The rectangle is in screen coordinates: the parent's corner plus the child's place in it,
    // 100 + 15 = 115 and 50 + 25 = 75, with the right edge at 115 + 40 = 155.
    EXPECT_EQ(r.left, 115);
    EXPECT_EQ(r.top, 75);
    EXPECT_EQ(r.right, 155);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 30);
    // A point in the child's client area maps by adding the child's screen corner: 1 + 115 = 116
    // and 2 + 75 = 77.
    POINT p{1, 2};
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 116);
    EXPECT_EQ(p.y, 77);
    // The point (120, 80) lies in the child, which covers 115 to 155 by 75 to 105; (101, 51) lies
    // in the parent alone.
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), child);
    EXPECT_EQ(WindowFromPoint(POINT{101, 51}), top);
    ShowWindow(child, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child));
    // A hidden child no longer takes the point, so the search falls through to the parent.
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), top);
    DestroyWindow(top);
}

TEST_F(WindowLifecycle, WindowFromPointPassesOverTransparentLabels) {
    HWND top = createLogWindow(WS_OVERLAPPED | WS_VISIBLE, 100, 50, 200, 100);
    // Front to back at (120, 80): a plain label over a notifying one over a window that
    // answers the hit test itself.
    HWND under = createLogWindow(WS_CHILD | WS_VISIBLE, 10, 20, 60, 40, top, 1);
    HWND notifying = CreateWindowExA(0, "STATIC", "n", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 15, 25, 30, 30, top,
                                     reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND plain = CreateWindowExA(0, "STATIC", "p", WS_CHILD | WS_VISIBLE, 18, 28, 10, 10, top,
                                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND plainOnly = CreateWindowExA(0, "STATIC", "q", WS_CHILD | WS_VISIBLE, 150, 10, 20, 20, top,
                                     reinterpret_cast<HMENU>(4), nullptr, nullptr);
    ASSERT_TRUE(under && notifying && plain && plainOnly);
    // New children go behind their elder siblings, so the labels have to be raised. The plain one
    // is raised last and ends up in front.
    SetWindowPos(notifying, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(plain, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // On the screen the plain label covers 118 to 128 by 78 to 88 and contains the point, but
    // without SS_NOTIFY it answers the hit test as transparent. The search then goes on to the
    // notifying label behind it.
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), notifying);
    ShowWindow(notifying, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(POINT{120, 80}), under);
    // A label with nothing beneath it gives its parent.
    EXPECT_EQ(WindowFromPoint(POINT{255, 65}), top);
    DestroyWindow(top);
}

}  // namespace
