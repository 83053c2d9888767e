/*
 * Runs real timers against this thread's message queue. A tick arrives only while a test pumps
 * messages, so the tests wait for an expected count with a generous limit, and pump a little
 * longer where no further tick may come.
 */
#include <gtest/gtest.h>

#include <thread>

#include "orvbase/timer.h"

namespace {

struct CountingTimer : ORVTimer {
    int ticks = 0;
    DWORD thread = 0;
    // Zero means the callback doesn't stop the timer.
    int stopAfter = 0;
    void OnTimer() override {
        ++ticks;
        thread = GetCurrentThreadId();
        if (stopAfter && ticks >= stopAfter)
            Stop();
    }
};

// Takes and dispatches this thread's messages until `done` holds or about `ms`
// milliseconds pass; tests wait on what they expect, whatever the machine's load.
template <typename Done>
void PumpUntil(Done done, DWORD ms) {
    // The sum may wrap around; the signed difference below still works. With end 5 and the clock
    // at 0xFFFFFFFB, 10 ms remain.
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (!done() && static_cast<LONG>(end - GetTickCount()) > 0) {
        // Drains the queue before asking `done` again, so more ticks than awaited can arrive.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(1);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

TEST(ORVTimerTest, TicksOnTheStartingThreadWhileItTakesMessages) {
    CountingTimer timer;
    ASSERT_TRUE(timer.Start(20, 0));
    EXPECT_TRUE(timer.IsRunning());
    PumpUntil([&] { return timer.ticks >= 2; }, 10000);
    EXPECT_GE(timer.ticks, 2);
    EXPECT_EQ(timer.thread, GetCurrentThreadId());
    timer.Stop();
    EXPECT_FALSE(timer.IsRunning());
    const int stopped = timer.ticks;
    PumpFor(50);
    EXPECT_EQ(timer.ticks, stopped);
}

TEST(ORVTimerTest, NoTicksWithoutMessagesAndStopInsideTheCallback) {
    CountingTimer timer;
    timer.stopAfter = 1;
    ASSERT_TRUE(timer.Start(20, 0));
    // Two periods pass, but Sleep dispatches nothing, so no callback runs.
    Sleep(50);
    EXPECT_EQ(timer.ticks, 0);
    PumpUntil([&] { return !timer.IsRunning(); }, 10000);
    PumpFor(50);
    EXPECT_EQ(timer.ticks, 1);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(ORVTimerTest, TwoTimersKeepTheirOwnCallbacks) {
    CountingTimer a, b;
    ASSERT_TRUE(a.Start(20, 0));
    ASSERT_TRUE(b.Start(20, 0));
    // Stopping one timer must leave the other's entry in the shared id table.
    b.Stop();
    PumpUntil([&] { return a.ticks >= 2; }, 10000);
    EXPECT_GE(a.ticks, 2);
    EXPECT_EQ(b.ticks, 0);
}

}  // namespace
