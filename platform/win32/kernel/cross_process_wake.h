// The wake-up that reaches waiters in every process of the user: one counter in shared
// memory, bumped on each change of a shared object and slept on with a futex.
#pragma once

#include <chrono>
#include <cstdint>

namespace win32 {

// The counter as it stands; read it before looking at the objects, then sleep on it.
uint32_t CrossProcessChangeCount();

// Bumps the counter and wakes every sleeper, here and in other processes. Never blocks.
void WakeCrossProcessWaiters();

// Sleeps until the counter differs from seen, or at most longest.
void SleepUntilCrossProcessChange(uint32_t seen, std::chrono::nanoseconds longest);

}  // namespace win32
