// Outside work run from the thread's message loop: from every look for messages, once per
// look, never inside itself, and no longer once removed.
#include "win32/user_loop_source.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "headless_driver.h"

namespace {

struct LoopSourceProbe {
    int runs = 0;
    int depth = 0;
    int deepest = 0;
    bool nest = false;
};

void ProbeLoopSource(void* context) {
    auto* probe = static_cast<LoopSourceProbe*>(context);
    ++probe->runs;
    ++probe->depth;
    probe->deepest = std::max(probe->deepest, probe->depth);
    if (probe->nest) {
        // A source that runs a loop of its own, as a modal dialog does.
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    --probe->depth;
}

TEST(LoopSources, RunFromEveryLookForMessagesUntilRemoved) {
    LoopSourceProbe probe;
    ASSERT_TRUE(PDAddLoopSource(ProbeLoopSource, &probe));
    ASSERT_TRUE(PDAddLoopSource(ProbeLoopSource, &probe));  // kept once
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(probe.runs, 1);
    // An idle loop keeps calling it, well within the wait bound.
    pd::user::runMessageLoop(std::chrono::milliseconds(200));
    EXPECT_GE(probe.runs, 5);
    PostThreadMessageA(GetCurrentThreadId(), WM_USER, 0, 0);
    const int before = probe.runs;
    EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_GT(probe.runs, before);
    EXPECT_TRUE(PDRemoveLoopSource(ProbeLoopSource, &probe));
    EXPECT_FALSE(PDRemoveLoopSource(ProbeLoopSource, &probe));
    const int removedAt = probe.runs;
    pd::user::runMessageLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(probe.runs, removedAt);
    EXPECT_FALSE(PDAddLoopSource(nullptr, nullptr));
}

TEST(LoopSources, AreNotEnteredAgainFromALoopTheyRun) {
    LoopSourceProbe probe;
    probe.nest = true;
    ASSERT_TRUE(PDAddLoopSource(ProbeLoopSource, &probe));
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    PDRemoveLoopSource(ProbeLoopSource, &probe);
    EXPECT_EQ(probe.runs, 1);
    EXPECT_EQ(probe.deepest, 1);
}

}  // namespace
