/*
 * Checks how messages travel between senders, queues and window procedures, within a thread and
 * between two. A test posts or sends to a window of the logging class, whose procedure records the
 * message and lets the test's hook choose the answer; the test then compares return values with
 * the recorded order. Posted messages need a loop on the owning thread before they show up in the
 * log, while a send from that same thread shows up at once. The log and the main thread's queue
 * are shared by the tests, so the fixture empties both around each one.
 */
#include "headless_driver.h"
#include "message_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using pd::user::testing::createLogWindow;
using pd::user::testing::MessageLog;

namespace {

// A window belongs to the thread that creates it, so asking for the owner of a short-lived window
// gives the caller's id. Creating and destroying the probe sends messages through the log and the
// current hook; a hook that calls this must do so for its own message numbers alone, or it would
// call itself without end.
DWORD callingThreadId() {
    HWND probe = createLogWindow(WS_OVERLAPPED, 0, 0, 1, 1);
    const DWORD id = GetWindowThreadProcessId(probe, nullptr);
    DestroyWindow(probe);
    return id;
}

constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPong = WM_USER + 2;

class Messaging : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing comes first, so the creation messages of window_ stay in the log. Tests
        // therefore ask for particular message numbers rather than for the whole log.
        MessageLog::instance().clear();
        window_ = createLogWindow(WS_OVERLAPPED, 0, 0, 50, 50);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        // The next test runs on the same thread and its queue, so posted leftovers are pumped out
        // before the log is cleared.
        pd::user::pumpMessages();
        MessageLog::instance().clear();
    }
    HWND window_ = nullptr;
};

TEST_F(Messaging, SentMessagesRunAtOnceAndPostedOnesWaitForTheLoop) {
    MessageLog::instance().setHook([](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        if (m == kPing) {
            r = static_cast<LRESULT>(w * 2);
            return true;
        }
        return false;
    });
    EXPECT_EQ(SendMessageA(window_, kPing, 21, 0), 42);
    EXPECT_EQ(MessageLog::instance().messages(kPing).size(), 1u);
    // Posting only queues the message, so the log has no kPong yet. Both messages wait in the
    // order posted, kPong and then kPing.
    EXPECT_TRUE(PostMessageA(window_, kPong, 1, 0));
    EXPECT_TRUE(PostMessageA(window_, kPing, 2, 0));
    EXPECT_TRUE(MessageLog::instance().messages(kPong).empty());
    MSG msg;
    // PM_NOREMOVE leaves kPong at the head of the queue, which is why GetMessageA returns the same
    // message next.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, kPong);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, kPong);
    EXPECT_EQ(msg.hwnd, window_);
    DispatchMessageA(&msg);
    EXPECT_EQ(MessageLog::instance().messages(kPong).size(), 1u);
    pd::user::pumpMessages();
    // The sent kPing comes first, then kPong from DispatchMessageA, then the posted kPing from the
    // pump.
    EXPECT_EQ(MessageLog::instance().sequence({kPing, kPong}),
              (std::vector<std::pair<HWND, UINT>>{{window_, kPing}, {window_, kPong}, {window_, kPing}}));
}

TEST_F(Messaging, FiltersPickMessagesByRangeAndWindow) {
    HWND other = createLogWindow(WS_OVERLAPPED, 0, 0, 5, 5);
    PostMessageA(window_, WM_USER + 5, 0, 0);
    PostMessageA(other, WM_USER + 6, 0, 0);
    PostThreadMessageA(GetWindowThreadProcessId(window_, nullptr), WM_USER + 7, 0, 0);
    MSG msg;
    // The queue holds WM_USER + 5, + 6 and + 7 in that order. A filter skips earlier messages that
    // don't match and leaves them queued, so + 6 comes out first.
    ASSERT_TRUE(PeekMessageA(&msg, other, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 6);
    // A window handle of -1 selects messages posted to the thread itself, which have no window.
    ASSERT_TRUE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 7);
    EXPECT_EQ(msg.hwnd, nullptr);
    // Both ends of the range count: + 5 is the one message left and lies below + 6, while the next
    // call finds it at its upper end.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_USER + 6, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER, WM_USER + 5, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 5);
    DestroyWindow(other);
}

TEST_F(Messaging, QuitComesAfterPostedMessages) {
    // The quit request is held back until the queue has no posted messages, so kPing arrives first
    // although it was posted later. GetMessageA then returns 0, with the exit code 3 in wParam.
    PostQuitMessage(3);
    PostMessageA(window_, kPing, 0, 0);
    MSG msg;
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, kPing);
    EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(Messaging, CrossThreadSendWaitsForTheOwnersLoop) {
    const DWORD owner = callingThreadId();
    std::atomic<DWORD> handledOn{0};
    MessageLog::instance().setHook([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT& r) {
        if (m == kPing) {
            handledOn = callingThreadId();
            r = static_cast<LRESULT>(w + 1);
            return true;
        }
        return false;
    });
    std::atomic<bool> returned{false};
    HWND target = window_;
    auto result = std::async(std::launch::async, [&] {
        const LRESULT r = SendMessageA(target, kPing, 41, 0);
        returned = true;
        return r;
    });
    // Gives the other thread time to reach its send. The check below holds even if it hasn't,
    // since the send can't finish before this thread runs its loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);  // nobody has run the owner's loop yet
    // The loop has to run here while the result is pending. Calling result.get() straight away
    // would block this thread, the very one the sender waits for.
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
        pd::user::runMessageLoop(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(result.get(), 42);
    EXPECT_EQ(handledOn.load(), owner);  // the procedure ran on the window's own thread
}

TEST_F(Messaging, SendToThreadThatEndedReturnsZero) {
    HWND remote = nullptr;
    // join() makes the handle written by the thread visible here and makes sure that thread has
    // ended before the checks.
    std::thread([&] { remote = createLogWindow(WS_OVERLAPPED, 0, 0, 5, 5); }).join();
    // The window went with its thread.
    EXPECT_FALSE(IsWindow(remote));
    EXPECT_EQ(SendMessageA(remote, kPing, 0, 0), 0);
    EXPECT_FALSE(PostMessageA(remote, kPing, 0, 0));
}

TEST_F(Messaging, ThreadsSendingToEachOtherDoNotLockUp) {
    std::promise<HWND> remoteReady;
    std::promise<void> finish;
    HWND local = window_;
    std::atomic<LRESULT> nested{0};
    std::thread worker([&] {
        HWND remote = createLogWindow(WS_OVERLAPPED, 0, 0, 5, 5);
        remoteReady.set_value(remote);
        auto done = finish.get_future();
        // A zero wait just polls the promise, so the thread keeps serving its window in slices of
        // 5 ms until told to finish. The window is destroyed on this thread because Win32 lets no
        // other thread do it.
        while (done.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
            pd::user::runMessageLoop(std::chrono::milliseconds(5));
        }
        DestroyWindow(remote);
    });
    HWND remote = remoteReady.get_future().get();
    // The remote answers kPing by sending kPong back to us while we wait.
    MessageLog::instance().setHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT& r) {
        if (m == kPing && h == remote) {
            r = SendMessageA(local, kPong, 0, 0) + 1;
            return true;
        }
        if (m == kPong && h == local) {
            r = 10;
            return true;
        }
        return false;
    });
    // While this thread waits for kPing, it must still answer the kPong sent back to local, or
    // both threads would wait forever. The answer 10 plus 1 gives 11.
    nested = SendMessageA(remote, kPing, 0, 0);
    EXPECT_EQ(nested.load(), 11);
    finish.set_value();
    worker.join();
}

TEST_F(Messaging, RegisteredMessagesAreSharedByName) {
    const UINT a = RegisterWindowMessageA("Orvane.Notice");
    // Win32 hands out registered messages from 0xC000 up, above the WM_USER range. Names are
    // compared without regard to case, and an empty name gives 0.
    EXPECT_GE(a, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("ORVANE.NOTICE"), a);
    EXPECT_NE(RegisterWindowMessageA("Other"), a);
    EXPECT_EQ(RegisterWindowMessageA(""), 0u);
}

TEST_F(Messaging, CopyDataReachesTheWindowIntact) {
    const char payload[] = "job-7";
    std::string received;
    MessageLog::instance().setHook([&](HWND, UINT m, WPARAM, LPARAM l, LRESULT& r) {
        if (m == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
            // The bytes are copied during the call, as the receiver may use lpData only while it
            // handles the message. The length is passed because the payload includes its closing
            // zero: "job-7" makes 6 bytes.
            received.assign(static_cast<const char*>(cds->lpData), cds->cbData);
            r = static_cast<LRESULT>(cds->dwData);
            return true;
        }
        return false;
    });
    COPYDATASTRUCT cds{0x09000007, sizeof payload, const_cast<char*>(payload)};
    EXPECT_EQ(SendMessageA(window_, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0x09000007);
    EXPECT_EQ(received, std::string(payload, sizeof payload));
}

}  // namespace

namespace {

TEST(MessageWaits, WakeForInputOrObjectOrTimeOut) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    // With one handle, 0 stands for the object and 1 for input. Nothing is signalled or queued at
    // first, so the 20 ms run out.
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), static_cast<DWORD>(WAIT_TIMEOUT));
    PostThreadMessageA(GetCurrentThreadId(), WM_USER + 9, 0, 0);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    MSG msg;
    // The posted message is taken out before the event is set, so that the last wait has the event
    // alone to report.
    PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
    SetEvent(event);
    EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 1000, QS_ALLINPUT), static_cast<DWORD>(WAIT_OBJECT_0));
    CloseHandle(event);
}

}  // namespace
