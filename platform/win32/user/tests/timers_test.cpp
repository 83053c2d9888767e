/*
 * Runs window and thread timers under a live message loop and checks which ticks arrive and in
 * what order. Window timers are set without a procedure, so their ticks are read back from the
 * shared message log; the thread timer's ticks go to a callback that appends to a global vector.
 * Both stores outlive a test, so the fixture empties them before each one. Waits end on a
 * condition, with ten seconds as the limit, except where the absence of a tick is checked.
 */
#include "headless_driver.h"
#include "message_log.h"

#include <gtest/gtest.h>

using pd::user::testing::createLogWindow;
using pd::user::testing::MessageLog;

namespace {

std::vector<UINT_PTR> g_procTicks;

// A timer procedure gets no pointer to data of the caller, so the ids go into a global.
void CALLBACK onThreadTimer(HWND, UINT message, UINT_PTR id, DWORD) {
    if (message == WM_TIMER) {
        g_procTicks.push_back(id);
    }
}

class Timers : public ::testing::Test {
protected:
    void SetUp() override {
        MessageLog::instance().clear();
        g_procTicks.clear();
        window_ = createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10);
    }
    void TearDown() override {
        DestroyWindow(window_);
        MessageLog::instance().clear();
    }
    // WM_TIMER carries the timer's id in wParam, so this gives the ids in the order their ticks
    // arrived.
    std::vector<UINT_PTR> ticks() {
        std::vector<UINT_PTR> ids;
        for (auto& m : MessageLog::instance().messages(WM_TIMER)) {
            ids.push_back(m.wParam);
        }
        return ids;
    }
    HWND window_ = nullptr;
};

TEST_F(Timers, FireInOrderOfTheirPeriodsOverARunOfTheLoop) {
    ASSERT_EQ(SetTimer(window_, 1, 40, nullptr), 1u);
    ASSERT_EQ(SetTimer(window_, 2, 100, nullptr), 2u);
    // Until timer 2 has fired once and timer 1 three times, however loaded the machine.
    pd::user::runMessageLoopUntil([&] {
        const auto now = ticks();
        return std::count(now.begin(), now.end(), 2u) >= 1 && std::count(now.begin(), now.end(), 1u) >= 3;
    }, std::chrono::seconds(10));
    const auto ids = ticks();
    // Timer 1 at 40, 80, (120), ... and timer 2 at 100, 200: 1 fires first, 2 falls between.
    ASSERT_GE(ids.size(), 4u);
    EXPECT_EQ(ids[0], 1u);
    EXPECT_EQ(ids[1], 1u);
    EXPECT_GE(std::count(ids.begin(), ids.end(), 2u), 1);
    EXPECT_LE(std::count(ids.begin(), ids.end(), 2u), 2);
    EXPECT_GE(std::count(ids.begin(), ids.end(), 1u), 3);
    // The distance from the start is the count of ticks before timer 2's first: 1 at 40 and 80,
    // then 2 at 100, so index 2.
    const auto firstTwo = std::find(ids.begin(), ids.end(), 2u) - ids.begin();
    EXPECT_EQ(firstTwo, 2);
}

TEST_F(Timers, KilledTimerStopsAndResettingReplaces) {
    SetTimer(window_, 5, 20, nullptr);
    EXPECT_TRUE(KillTimer(window_, 5));
    EXPECT_FALSE(KillTimer(window_, 5));
    SetTimer(window_, 6, 500, nullptr);
    SetTimer(window_, 6, 20, nullptr);  // the same id takes the new period
    pd::user::runMessageLoopUntil([&] {
        const auto now = ticks();
        return std::count(now.begin(), now.end(), 6u) >= 2;
    }, std::chrono::seconds(10));
    const auto ids = ticks();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 5u), 0);
    EXPECT_GE(std::count(ids.begin(), ids.end(), 6u), 2);
}

TEST_F(Timers, ThreadTimerCallsItsProcedure) {
    // Without a window and with id 0 the system picks the id, so the returned one has to be kept
    // for KillTimer and the comparison.
    const UINT_PTR id = SetTimer(nullptr, 0, 15, onThreadTimer);
    ASSERT_NE(id, 0u);
    pd::user::runMessageLoopUntil([] { return g_procTicks.size() >= 2; }, std::chrono::seconds(10));
    KillTimer(nullptr, id);
    ASSERT_GE(g_procTicks.size(), 2u);
    EXPECT_EQ(g_procTicks[0], id);
}

TEST_F(Timers, DestroyingTheWindowEndsItsTimers) {
    HWND w = createLogWindow(WS_OVERLAPPED, 0, 0, 10, 10);
    SetTimer(w, 9, 10, nullptr);
    DestroyWindow(w);
    // Cleared after the destruction, so a tick found below can only have come later; 40 ms would
    // hold several periods of 10.
    MessageLog::instance().clear();
    pd::user::runMessageLoop(std::chrono::milliseconds(40));
    EXPECT_TRUE(MessageLog::instance().messages(WM_TIMER).empty());
}

}  // namespace
