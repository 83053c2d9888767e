// Running a thread's message loop for a test.
#include "headless_driver.h"
#include "message_sources.h"
#include "thread_queue.h"
#include "win32/user_loop_source.h"

namespace pd::user {

// Drives the calling thread's messages for a bounded time. The pump drains what is available, and
// the timed loop alternates pumping, testing the condition and sleeping. False means WM_QUIT was
// taken; reaching the time limit returns true.
bool pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}

bool runMessageLoop(std::chrono::milliseconds duration) {
    return runMessageLoopUntil([] { return false; }, duration);
}

bool runMessageLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = Clock::now() + limit;
    auto queue = currentQueue();
    for (;;) {
        if (!pumpMessages()) {
            return false;
        }
        // Tested after a pump and before the clock, so the condition is checked at least once even
        // with a zero limit.
        if (done()) {
            return true;
        }
        const auto now = Clock::now();
        if (now >= end) {
            return true;
        }
        // Sleeps to the earliest of the limit, the next timer and the polling bound: with 100 ms
        // left and a timer due in 7 ms, at most 7 ms.
        Clock::time_point wakeAt = end;
        {
            std::unique_lock lock(queue->mutex);
            for (const auto& timer : queue->timers) {
                wakeAt = std::min(wakeAt, timer.due);
            }
            if (queue->posted.empty() && queue->incoming.empty() && !queue->quitPosted) {
                // Paint requests from other threads wake the queue; the bound catches the rest.
                wakeAt = std::min(wakeAt, now + std::chrono::milliseconds(hasLoopSources() ? kPDLoopSourceWaitMs : 20));
                queue->wake.wait_until(lock, wakeAt);
            }
        }
    }
}

}  // namespace pd::user
