#include <gtest/gtest.h>

#include <thread>

#include "orvbase/timer.h"

namespace {

struct CountingTimer : ORVTimer {
    int ticks = 0;
    DWORD thread = 0;
    int stopAfter = 0;
    void OnTimer() override {
        ++ticks;
        thread = GetCurrentThreadId();
        if (stopAfter && ticks >= stopAfter)
            Stop();
    }
};

// Takes and dispatches this thread's messages for about `ms` milliseconds.
void PumpFor(DWORD ms) {
    const DWORD end = GetTickCount() + ms;
    MSG msg;
    while (static_cast<LONG>(end - GetTickCount()) > 0) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(1);
    }
}

TEST(ORVTimerTest, TicksOnTheStartingThreadWhileItTakesMessages) {
    CountingTimer timer;
    ASSERT_TRUE(timer.Start(20, 0));
    EXPECT_TRUE(timer.IsRunning());
    PumpFor(120);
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
    Sleep(50);
    EXPECT_EQ(timer.ticks, 0);
    PumpFor(100);
    EXPECT_EQ(timer.ticks, 1);
    EXPECT_FALSE(timer.IsRunning());
}

TEST(ORVTimerTest, TwoTimersKeepTheirOwnCallbacks) {
    CountingTimer a, b;
    ASSERT_TRUE(a.Start(20, 0));
    ASSERT_TRUE(b.Start(20, 0));
    b.Stop();
    PumpFor(80);
    EXPECT_GE(a.ticks, 1);
    EXPECT_EQ(b.ticks, 0);
}

}  // namespace
