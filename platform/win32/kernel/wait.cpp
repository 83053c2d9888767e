// WaitForSingleObject and WaitForMultipleObjects over the waitable kernel objects.
#include "waitable.h"

#include "cross_process_wake.h"
#include "win32/never_destroyed.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <vector>

namespace win32 {
namespace {

using Clock = std::chrono::steady_clock;

// A change in another process wakes the waiters through the shared counter; a holder
// of a named mutex that dies sends none, so waiters on shared objects look again at
// least this often.
constexpr auto kLongestSharedSleep = std::chrono::milliseconds(50);

// Threads of this process that sleep on the shared counter rather than the condition:
// local changes then bump the counter too.
std::atomic<int> g_sharedSleepers{0};

struct WaitState {
    std::mutex lock;
    std::condition_variable changed;
};

WaitState& State() {
    // Never destroyed, as calls may come from static destructors; not on the heap, so
    // a module carrying this code leaves nothing behind when it is unloaded.
    static NeverDestroyed<WaitState> state;
    return state.Get();
}

bool IsWaitableKind(HandleKind kind) {
    return kind == HandleKind::Thread || kind == HandleKind::Process || kind == HandleKind::Event ||
           kind == HandleKind::Mutex || kind == HandleKind::Semaphore;
}

// One attempt, with the lock held: the result when the wait is satisfied now.
std::optional<DWORD> TryTake(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                             DWORD threadId) {
    if (!waitAll) {
        for (size_t i = 0; i < objects.size(); ++i) {
            if (objects[i]->IsReady(threadId)) {
                bool abandoned = objects[i]->Acquire(threadId);
                return (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
            }
        }
        return std::nullopt;
    }
    size_t ready = 0;
    while (ready < objects.size() && objects[ready]->IsReady(threadId)) {
        ++ready;
    }
    if (ready < objects.size()) {
        for (size_t i = 0; i < ready; ++i) {
            objects[i]->CancelReady();
        }
        return std::nullopt;
    }
    std::optional<DWORD> firstAbandoned;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->Acquire(threadId) && !firstAbandoned) {
            firstAbandoned = static_cast<DWORD>(i);
        }
    }
    return firstAbandoned ? WAIT_ABANDONED_0 + *firstAbandoned : WAIT_OBJECT_0;
}

DWORD Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD milliseconds) {
    const DWORD threadId = GetCurrentThreadId();
    const bool shared = std::any_of(objects.begin(), objects.end(),
                                    [](const auto& object) { return object->ChangesElsewhere(); });
    // A plain time point beside its flag: gcc takes an optional one for uninitialised.
    const bool timed = milliseconds != INFINITE;
    const Clock::time_point deadline = timed ? Clock::now() + std::chrono::milliseconds(milliseconds) : Clock::time_point{};

    WaitState& state = State();
    std::unique_lock lock(state.lock);
    if (shared) {
        g_sharedSleepers.fetch_add(1);
    }
    struct SleeperCount {
        bool counted;
        ~SleeperCount() {
            if (counted) {
                g_sharedSleepers.fetch_sub(1);
            }
        }
    } sleeperCount{shared};
    for (;;) {
        // Read before looking, so that a change made after the look ends the sleep.
        const uint32_t seen = shared ? CrossProcessChangeCount() : 0;
        if (std::optional<DWORD> result = TryTake(objects, waitAll, threadId)) {
            return *result;
        }
        const Clock::time_point now = Clock::now();
        if (timed && now >= deadline) {
            return WAIT_TIMEOUT;
        }
        if (shared) {
            const Clock::time_point wake = timed ? std::min(now + kLongestSharedSleep, deadline)
                                                    : now + kLongestSharedSleep;
            lock.unlock();
            SleepUntilCrossProcessChange(seen, wake - now);
            lock.lock();
        } else if (timed) {
            state.changed.wait_until(lock, deadline);
        } else {
            state.changed.wait(lock);
        }
    }
}

}  // namespace

std::mutex& WaitLock() {
    return State().lock;
}

void NotifyWaiters() {
    State().changed.notify_all();
    if (g_sharedSleepers.load() > 0) {
        WakeCrossProcessWaiters();
    }
}

void NotifyWaitersEverywhere() {
    State().changed.notify_all();
    WakeCrossProcessWaiters();
}

void WaitForChange(std::unique_lock<std::mutex>& lock) {
    State().changed.wait(lock);
}

std::shared_ptr<Waitable> LookupWaitable(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        return CurrentThreadObject();
    }
    std::shared_ptr<KernelObject> object = LookupHandle(handle);
    if (!object || !IsWaitableKind(object->Kind())) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<Waitable>(std::move(object));
}

}  // namespace win32

extern "C" DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForMultipleObjects(1, &hHandle, FALSE, dwMilliseconds);
}

extern "C" DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                               DWORD dwMilliseconds) {
    if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    std::vector<std::shared_ptr<win32::Waitable>> objects;
    objects.reserve(nCount);
    for (DWORD i = 0; i < nCount; ++i) {
        std::shared_ptr<win32::Waitable> object = win32::LookupWaitable(lpHandles[i]);
        if (!object) {
            return WAIT_FAILED;
        }
        // Waiting for all of one object twice could never be satisfied consistently.
        if (bWaitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return WAIT_FAILED;
        }
        objects.push_back(std::move(object));
    }
    return win32::Wait(objects, bWaitAll != FALSE, dwMilliseconds);
}
