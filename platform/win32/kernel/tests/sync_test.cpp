/*
 * Exercises the Win32 waiting and locking calls: events, mutexes, semaphores, critical sections
 * and interlocked counters, first inside one process and then between two. A cross-process test
 * makes a named object, passes a role's string to second_process::Run and compares the exit status
 * with one of the k codes below. In the child, the initialiser of g_syncInSecondProcess finds that
 * string in kSyncRoles, runs the matching function on the object's name and exits before any test
 * starts. Parent and child share nothing but the named object and that status, so the parent has
 * to keep its handle open while a role relies on the object.
 */
#include "second_process.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Closes the handle at the end of the scope.
struct Handle {
    // Takes ownership of the handle, which may be null after a failed create. It makes no system
    // call, so GetLastError right after the construction still reports on the create call.
    explicit Handle(HANDLE handle) : value(handle) {}
    ~Handle() {
        if (value) {
            CloseHandle(value);
        }
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE value;
};

// Runs the body on a thread of its own and waits for it.
void OnOtherThread(const std::function<void()>& body) {
    // The join makes it safe for the body to capture the caller's locals by reference. It also
    // means the thread has ended on return, so a mutex it still held is abandoned by then.
    std::thread(body).join();
}

// Second-process roles on a named mutex; the exit status tells the test what they saw.
constexpr int kSawTimeout = 10;
// Also the success status of the roles that signal or release instead of waiting.
constexpr int kTookIt = 11;
constexpr int kTookItAbandoned = 12;
// Reported when the name leads to no existing object, as opposed to one that exists but cannot be
// taken.
constexpr int kNotFound = 13;
constexpr int kUnexpected = 14;

// Maps a wait result to a small number because an exit status keeps just 8 bits. WAIT_FAILED lands
// in the default case.
int ResultOfWait(DWORD result) {
    switch (result) {
    case WAIT_OBJECT_0:
        return kTookIt;
    case WAIT_ABANDONED:
        return kTookItAbandoned;
    case WAIT_TIMEOUT:
        return kSawTimeout;
    default:
        return kUnexpected;
    }
}

// Waits briefly for the mutex and lets go of it again.
int ProbeMutex(const char* name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!mutex) {
        // The last error separates a name that does not exist from an open that failed for another
        // reason.
        return GetLastError() == ERROR_FILE_NOT_FOUND ? kNotFound : kUnexpected;
    }
    // 50 ms is enough here: a parent that holds the mutex is itself blocked in Run until this
    // process ends, so a longer wait would not change the answer.
    int result = ResultOfWait(WaitForSingleObject(mutex, 50));
    // An abandoned result grants ownership too, so both cases need the release. Exiting while
    // still owning the mutex would make the next waiter see it as abandoned.
    if (result == kTookIt || result == kTookItAbandoned) {
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
    return result;
}

// Waits long enough for the first process to let go.
int TakeMutex(const char* name) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    // Creating with a name in use opens the existing mutex and sets ERROR_ALREADY_EXISTS. Any
    // other last error means this call made a fresh mutex, and taking that would prove nothing
    // about the first process.
    if (!mutex || GetLastError() != ERROR_ALREADY_EXISTS) {
        return kUnexpected;
    }
    int result = ResultOfWait(WaitForSingleObject(mutex, 10000));
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return result;
}

// Takes the mutex and dies without letting go.
int DieHoldingMutex(const char* name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (!mutex || WaitForSingleObject(mutex, 1000) != WAIT_OBJECT_0) {
        return kUnexpected;
    }
    // SIGKILL cannot be caught, so no destructor or exit handler gets to release the mutex. The
    // parent's Run sees a process that did not exit normally and gives -1; the return below is
    // reached only if raise fails.
    std::raise(SIGKILL);
    return kUnexpected;
}

// Roles on a named event or semaphore that the first process made already.
HANDLE OpenEvent(const char* name) {
    // For an existing event the reset mode and initial state passed here are ignored, so this also
    // opens manual-reset events. If the call made a new event instead, it is closed again and null
    // tells the caller that the name was free.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, name);
    if (event && GetLastError() != ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return nullptr;
    }
    return event;
}

// Takes over the handle and closes it after the wait. Nothing taken is given back: an auto-reset
// signal or a semaphore unit consumed here stays consumed, which the first process can then check.
int WaitBriefly(HANDLE object, DWORD milliseconds) {
    if (!object) {
        return kNotFound;
    }
    const int result = ResultOfWait(WaitForSingleObject(object, milliseconds));
    CloseHandle(object);
    return result;
}

int ProbeEvent(const char* name) { return WaitBriefly(OpenEvent(name), 50); }
// The long limit leaves the first process time to signal, while ProbeEvent's 50 ms just samples
// the present state.
int WaitForEvent(const char* name) { return WaitBriefly(OpenEvent(name), 10000); }

int SignalEvent(const char* name) {
    HANDLE event = OpenEvent(name);
    if (!event) {
        return kNotFound;
    }
    Sleep(100);  // the first process is waiting by now, most likely
    // If nobody waits yet, the event stays signalled until a wait takes it, so the first process
    // succeeds even when the sleep was too short.
    const BOOL set = SetEvent(event);
    CloseHandle(event);
    return set ? kTookIt : kUnexpected;
}

HANDLE OpenSemaphore(const char* name) {
    // The counts given are ignored for a semaphore that exists.
    HANDLE semaphore = CreateSemaphoreA(nullptr, 0, 1, name);
    if (semaphore && GetLastError() != ERROR_ALREADY_EXISTS) {
        CloseHandle(semaphore);
        return nullptr;
    }
    return semaphore;
}

// A successful probe lowers the shared count by one for good.
int ProbeSemaphore(const char* name) { return WaitBriefly(OpenSemaphore(name), 50); }

int ReleaseSemaphoreTwice(const char* name) {
    HANDLE semaphore = OpenSemaphore(name);
    if (!semaphore) {
        return kNotFound;
    }
    LONG previous = -1;
    // Adds both units in one call and demands that the count was 0 before, which shows that this
    // process sees the units taken by the others. The release has to come first in the condition
    // because it fills in previous.
    const bool released = ReleaseSemaphore(semaphore, 2, &previous) && previous == 0;
    CloseHandle(semaphore);
    return released ? kTookIt : kUnexpected;
}

// The strings must match those the tests pass to Run exactly. With an unknown one RunIfAsked
// returns false and the child carries on as an ordinary test run.
const second_process::Role kSyncRoles[] = {
    {"probe mutex", ProbeMutex},
    {"take mutex", TakeMutex},
    {"die holding mutex", DieHoldingMutex},
    {"probe event", ProbeEvent},
    {"wait for event", WaitForEvent},
    {"signal event", SignalEvent},
    {"probe semaphore", ProbeSemaphore},
    {"release semaphore twice", ReleaseSemaphoreTwice},
};
// Evaluated during static initialisation. In a child with a known role this never completes, since
// RunIfAsked exits the process; in a normal run the value is false and has no use.
[[maybe_unused]] const bool g_syncInSecondProcess = second_process::RunIfAsked(kSyncRoles);

TEST(Events, AutoResetWakesOneWaitManualResetStaysSet) {
    const struct {
        BOOL manualReset;
        DWORD secondWait;
    } cases[] = {{FALSE, WAIT_TIMEOUT}, {TRUE, WAIT_OBJECT_0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manualReset ? "manual reset" : "auto reset");
        Handle event(CreateEventA(nullptr, c.manualReset, TRUE, nullptr));
        ASSERT_NE(event.value, nullptr);
        // The event starts signalled, so this wait succeeds in both modes. It uses up the
        // auto-reset signal, hence the timeout in the second wait, and leaves the manual-reset one
        // set.
        EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(event.value, 0), c.secondWait);
        // Succeeds for the auto-reset event too, although that is already unset.
        EXPECT_TRUE(ResetEvent(event.value));
        EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
    }
}

TEST(Events, SetOnAnotherThreadEndsAWait) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::thread setter([&] {
        Sleep(30);
        SetEvent(event.value);
    });
    const auto begin = Clock::now();
    EXPECT_EQ(WaitForSingleObject(event.value, 10000), WAIT_OBJECT_0);
    // The set comes after about 30 ms, so the 5 s bound leaves room for a slow machine and still
    // catches a wake-up noticed only near the 10 s limit.
    EXPECT_LT(Clock::now() - begin, std::chrono::seconds(5));
    setter.join();
}

TEST(Events, AutoResetReleasesOneWaiterPerSet) {
    Handle event(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            if (WaitForSingleObject(event.value, 5000) == WAIT_OBJECT_0) {
                ++woken;
            }
        });
    }
    // Sets the event once per round and waits for that signal to be consumed before the next. Two
    // sets with no wait in between would count as one and leave a waiter without its signal.
    for (int expected = 1; expected <= 4; ++expected) {
        Sleep(20);
        SetEvent(event.value);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (woken < expected && Clock::now() < deadline) {
            Sleep(1);
        }
        // Gives a second waiter, woken wrongly by the same set, time to show up in the count.
        Sleep(20);
        EXPECT_EQ(woken, expected);
    }
    for (std::thread& waiter : waiters) {
        waiter.join();
    }
}

TEST(NamedObjects, ShareOneObjectPerNameInTheProcess) {
    const std::string name = second_process::UniqueName("event");
    Handle first(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_NE(first.value, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Asks for auto-reset, but gets the existing manual-reset event under a second handle; the set
    // through the first handle below is therefore visible through this one.
    Handle second(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
    ASSERT_NE(second.value, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first.value, second.value);
    SetEvent(first.value);
    EXPECT_EQ(WaitForSingleObject(second.value, 0), WAIT_OBJECT_0);

    // Events, mutexes and semaphores share one set of names, so a name held by an event cannot be
    // used for another type.
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(CreateSemaphoreA(nullptr, 0, 1, name.c_str()), nullptr);
}

TEST(Mutexes, AreRecursiveAndOwnedByOneThread) {
    // Created owned, so the hold count is 1 and the wait below raises it to 2. The first release
    // leaves 1 and other threads still time out, the second frees the mutex, and the third fails
    // because nobody owns it.
    Handle mutex(CreateMutexA(nullptr, TRUE, nullptr));
    ASSERT_NE(mutex.value, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);
    OnOtherThread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex.value, 20), WAIT_TIMEOUT);
        EXPECT_FALSE(ReleaseMutex(mutex.value));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    });
    EXPECT_TRUE(ReleaseMutex(mutex.value));
    OnOtherThread([&] { EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_TIMEOUT); });
    EXPECT_TRUE(ReleaseMutex(mutex.value));
    EXPECT_FALSE(ReleaseMutex(mutex.value));
    OnOtherThread([&] {
        EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex.value));
    });
}

TEST(Mutexes, EndingOwnerLeavesThemAbandoned) {
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "unnamed");
        const std::string name = second_process::UniqueName("abandoned mutex");
        Handle mutex(CreateMutexA(nullptr, FALSE, named ? name.c_str() : nullptr));
        // The thread takes the mutex and ends without releasing it.
        OnOtherThread([&] { EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0); });
        // WAIT_ABANDONED hands over ownership as well, so the release succeeds. The state is
        // reported once: the next wait gives a plain WAIT_OBJECT_0.
        EXPECT_EQ(WaitForSingleObject(mutex.value, 1000), WAIT_ABANDONED);
        EXPECT_TRUE(ReleaseMutex(mutex.value));
        EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);
        EXPECT_TRUE(ReleaseMutex(mutex.value));
    }
}

TEST(Semaphores, CountDownAndRefuseTooManyReleases) {
    // Starts at 2 of at most 3. Two waits bring it to 0 and the third times out; releasing 3 fills
    // it from 0 to 3, and one more would make 4 and is refused.
    Handle semaphore(CreateSemaphoreA(nullptr, 2, 3, nullptr));
    ASSERT_NE(semaphore.value, nullptr);
    EXPECT_EQ(WaitForSingleObject(semaphore.value, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.value, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(semaphore.value, 0), WAIT_TIMEOUT);
    LONG previous = -1;
    EXPECT_TRUE(ReleaseSemaphore(semaphore.value, 3, &previous));
    EXPECT_EQ(previous, 0);
    EXPECT_FALSE(ReleaseSemaphore(semaphore.value, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // A release of zero units is refused, as is an initial count of 4 above a maximum of 3.
    EXPECT_FALSE(ReleaseSemaphore(semaphore.value, 0, nullptr));
    EXPECT_EQ(CreateSemaphoreA(nullptr, 4, 3, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Waits, AnyGivesTheFirstSignalledObject) {
    Handle a(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    Handle b(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    HANDLE both[] = {a.value, b.value};
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10), WAIT_TIMEOUT);
    SetEvent(b.value);
    // The result carries the index of the object: b sits at index 1. Once a is set too, the lowest
    // index wins and the result is WAIT_OBJECT_0. Both events are manual-reset, so these waits do
    // not unset them.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(a.value);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
}

TEST(Waits, AllTakesNothingUntilEverythingIsSignalled) {
    Handle event(CreateEventA(nullptr, FALSE, TRUE, nullptr));
    Handle semaphore(CreateSemaphoreA(nullptr, 0, 1, nullptr));
    HANDLE both[] = {event.value, semaphore.value};
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
    // The auto-reset event was not consumed by the failed wait.
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_OBJECT_0);
    // The check above consumed the signal, so the event is set again before waiting for both.
    SetEvent(event.value);
    std::thread releaser([&] {
        Sleep(20);
        ReleaseSemaphore(semaphore.value, 1, nullptr);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
    releaser.join();
    // The successful wait took the event's signal and the semaphore's single unit together.
    EXPECT_EQ(WaitForSingleObject(event.value, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(semaphore.value, 0), WAIT_TIMEOUT);
}

TEST(Waits, FailOnBadArguments) {
    // Already signalled, so a wait that skipped its argument checks would succeed at once instead
    // of failing.
    Handle event(CreateEventA(nullptr, TRUE, TRUE, nullptr));
    HANDLE bogus = reinterpret_cast<HANDLE>(intptr_t{0x7FFF0000});
    const struct {
        const char* what;
        std::vector<HANDLE> handles;
        BOOL waitAll;
        DWORD error;
    } cases[] = {
        {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
        {"unknown handle", {event.value, bogus}, FALSE, ERROR_INVALID_HANDLE},
        {"null handle", {nullptr}, FALSE, ERROR_INVALID_HANDLE},
        {"one object twice for all", {event.value, event.value}, TRUE, ERROR_INVALID_PARAMETER},
        {"too many", std::vector<HANDLE>(MAXIMUM_WAIT_OBJECTS + 1, event.value), FALSE, ERROR_INVALID_PARAMETER},
    };
    // A repeated object is an error when waiting for all. The "too many" case also repeats one
    // event but waits for any, so it is the count that makes it fail.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0),
                  WAIT_FAILED);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST(CriticalSections, KeepCountsExactAcrossThreads) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    long counter = 0;  // deliberately not atomic
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&section);
                EnterCriticalSection(&section);  // recursive
                ++counter;
                // The section is still held after this inner leave; the second one lets other
                // threads in.
                LeaveCriticalSection(&section);
                LeaveCriticalSection(&section);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // An increment lost to two threads inside the section at once would leave the total below
    // 120000.
    EXPECT_EQ(counter, 6 * 20000);
    DeleteCriticalSection(&section);
}

TEST(CriticalSections, TryEnterFailsWhileAnotherThreadHoldsIt) {
    CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    EnterCriticalSection(&section);
    // The owning thread may enter again, and the leave that follows undoes just this entry, so one
    // hold remains while the other thread tries.
    EXPECT_TRUE(TryEnterCriticalSection(&section));
    LeaveCriticalSection(&section);
    OnOtherThread([&] {
        EXPECT_FALSE(TryEnterCriticalSection(&section));
        // Leaving a section one does not hold leaves it held.
        LeaveCriticalSection(&section);
        EXPECT_FALSE(TryEnterCriticalSection(&section));
    });
    LeaveCriticalSection(&section);
    OnOtherThread([&] {
        EXPECT_TRUE(TryEnterCriticalSection(&section));
        LeaveCriticalSection(&section);
    });
    DeleteCriticalSection(&section);
}

TEST(Interlocked, CountersAreExactAcrossThreads) {
    LONG volatile counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // Each pass adds 2 and takes away 1, so 4 threads of 10000 passes end at 40000.
                InterlockedIncrement(&counter);
                InterlockedIncrement(&counter);
                InterlockedDecrement(&counter);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(InterlockedExchange(&counter, 5), 40000);
    // Returns the old value whether or not it stores. Comparing with 4 while the counter is 5
    // leaves it alone; comparing with 5 stores 9.
    EXPECT_EQ(InterlockedCompareExchange(&counter, 9, 4), 5);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(InterlockedCompareExchange(&counter, 9, 5), 5);
    EXPECT_EQ(counter, 9);
}

TEST(NamedMutexes, ExcludeASecondProcess) {
    const std::string name = second_process::UniqueName("mutex");
    EXPECT_EQ(second_process::Run("probe mutex", name), kNotFound);

    Handle mutex(CreateMutexA(nullptr, TRUE, name.c_str()));
    ASSERT_NE(mutex.value, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // This thread owns the mutex and is blocked in Run, so the probe has to time out.
    EXPECT_EQ(second_process::Run("probe mutex", name), kSawTimeout);

    EXPECT_TRUE(ReleaseMutex(mutex.value));
    // The mutex is free now but still exists through this process's handle, which the role
    // requires.
    EXPECT_EQ(second_process::Run("take mutex", name), kTookIt);
}

TEST(NamedMutexes, SecondProcessWaitsUntilTheOwnerLetsGo) {
    const std::string name = second_process::UniqueName("mutex");
    Handle mutex(CreateMutexA(nullptr, TRUE, name.c_str()));
    ASSERT_NE(mutex.value, nullptr);
    std::atomic<int> result{-1};
    // Run blocks until the child exits, so it gets a thread of its own while this one, the mutex's
    // owner, stays free to release it.
    std::thread child([&] { result = second_process::Run("take mutex", name); });
    Sleep(300);
    // Still the initial value, so the child has not finished while the mutex is held.
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(ReleaseMutex(mutex.value));
    child.join();
    EXPECT_EQ(result, kTookIt);
}

TEST(NamedMutexes, HolderThatDiesLeavesThemAbandoned) {
    const std::string name = second_process::UniqueName("mutex");
    Handle mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
    ASSERT_NE(mutex.value, nullptr);
    // Run also gives -1 when the child cannot start; the abandoned result below confirms that the
    // child really took the mutex before it died.
    EXPECT_EQ(second_process::Run("die holding mutex", name), -1);
    EXPECT_EQ(WaitForSingleObject(mutex.value, 1000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex.value));
    // The release above cleared the abandoned state, so the second process sees an ordinary free
    // mutex and gives it back for the wait that follows.
    EXPECT_EQ(second_process::Run("probe mutex", name), kTookIt);
    EXPECT_EQ(WaitForSingleObject(mutex.value, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex.value));
}

TEST(NamedMutexes, GoWithTheirLastHandle) {
    const std::string name = second_process::UniqueName("mutex");
    {
        Handle mutex(CreateMutexA(nullptr, FALSE, name.c_str()));
        Handle again(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
        EXPECT_NE(again.value, nullptr);
    }
    // Both handles were closed at the end of the block, and the name went with the last of them.
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, nullptr), nullptr);
}

TEST(NamedEvents, AWaiterInAnotherProcessWakesAndTakesTheSignal) {
    const std::string name = second_process::UniqueName("event");
    Handle event(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
    ASSERT_NE(event.value, nullptr);
    std::atomic<int> result{-1};
    // The wait runs in the child, so the signal has to cross from this process.
    std::thread child([&] { result = second_process::Run("wait for event", name); });
    Sleep(300);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(SetEvent(event.value));
    child.join();
    EXPECT_EQ(result, kTookIt);
    // The other process's wait took the signal of the auto-reset event.
    EXPECT_EQ(WaitForSingleObject(event.value, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(NamedEvents, ASignalFromAnotherProcessEndsAWaitHere) {
    const std::string name = second_process::UniqueName("event");
    Handle event(CreateEventA(nullptr, FALSE, FALSE, name.c_str()));
    Handle local(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    ASSERT_NE(event.value, nullptr);
    std::atomic<int> result{-1};
    std::thread child([&] { result = second_process::Run("signal event", name); });
    // The unnamed event is never set, so index 1 shows that the named one ended the wait, and that
    // both kinds can share one wait.
    const HANDLE both[] = {local.value, event.value};
    const auto start = Clock::now();
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 10000), static_cast<DWORD>(WAIT_OBJECT_0 + 1));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    child.join();
    EXPECT_EQ(result, kTookIt);
    EXPECT_EQ(WaitForSingleObject(event.value, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(NamedEvents, ManualResetStaysSetForEveryProcessUntilReset) {
    const std::string name = second_process::UniqueName("event");
    Handle event(CreateEventA(nullptr, TRUE, TRUE, name.c_str()));
    ASSERT_NE(event.value, nullptr);
    EXPECT_EQ(second_process::Run("probe event", name), kTookIt);
    // The same answer twice shows that the first probe did not consume the signal, unlike with an
    // auto-reset event.
    EXPECT_EQ(second_process::Run("probe event", name), kTookIt);
    EXPECT_EQ(WaitForSingleObject(event.value, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(ResetEvent(event.value));
    EXPECT_EQ(second_process::Run("probe event", name), kSawTimeout);
}

TEST(NamedEvents, GoWithTheirLastHandle) {
    const std::string name = second_process::UniqueName("event");
    {
        Handle event(CreateEventA(nullptr, TRUE, TRUE, name.c_str()));
        ASSERT_NE(event.value, nullptr);
    }
    // The role's create call finds the name free and makes a new event, which OpenEvent closes and
    // reports as not found.
    EXPECT_EQ(second_process::Run("probe event", name), kNotFound);
}

TEST(NamedSemaphores, CountAcrossProcesses) {
    const std::string name = second_process::UniqueName("semaphore");
    // Starts at 1 of at most 2. The probe takes that unit, so the local wait finds 0; the role
    // then releases 2 and fills it to the maximum.
    Handle semaphore(CreateSemaphoreA(nullptr, 1, 2, name.c_str()));
    ASSERT_NE(semaphore.value, nullptr);
    EXPECT_EQ(second_process::Run("probe semaphore", name), kTookIt);
    EXPECT_EQ(WaitForSingleObject(semaphore.value, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(second_process::Run("release semaphore twice", name), kTookIt);
    // At its maximum of 2: a further release is refused and changes nothing.
    LONG previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(semaphore.value, 1, &previous));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    // From 2, this probe leaves 1 and the local wait leaves 0, so the last probe times out. The
    // final release reports 0 as the previous count, which confirms the tally.
    EXPECT_EQ(second_process::Run("probe semaphore", name), kTookIt);
    EXPECT_EQ(WaitForSingleObject(semaphore.value, 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_EQ(second_process::Run("probe semaphore", name), kSawTimeout);
    EXPECT_TRUE(ReleaseSemaphore(semaphore.value, 1, &previous));
    EXPECT_EQ(previous, 0);
}

}  // namespace
