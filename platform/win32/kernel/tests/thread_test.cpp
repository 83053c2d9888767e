/*
 * Exercises thread creation, suspension, waiting, exit codes, priorities and Sleep through the
 * Win32 calls. Most tests run a routine that loops until told to stop and share a ThreadRun with
 * it, whose flags carry the handshake in both directions. The fixture starts such a thread and
 * ends it in TearDown, so its ThreadRun outlives the thread's use of it. Waits that should succeed
 * are mostly bounded at ten seconds, so a lost wake-up shows as a failure.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Shared between a test and its thread. idInside is a plain field, written before started is set,
// so a test may read it only after it has seen started.
struct ThreadRun {
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    DWORD idInside = 0;
};

DWORD WINAPI RunUntilStopped(LPVOID parameter) {
    auto* run = static_cast<ThreadRun*>(parameter);
    run->idInside = GetCurrentThreadId();
    run->started = true;
    while (!run->stop) {
        Sleep(1);
    }
    // Set as the last access to run, so a test without a handle can tell that the thread is done
    // with it.
    run->finished = true;
    return 7;
}

// The pointer carries a number, not an address, and its low 32 bits become the exit code.
DWORD WINAPI ReturnParameter(LPVOID parameter) {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

// A thread of RunUntilStopped that is stopped and closed at the end of the test.
class RunningThread : public testing::Test {
protected:
    void Start(DWORD flags = 0) {
        m_thread = CreateThread(nullptr, 0, RunUntilStopped, &m_run, flags, &m_id);
        ASSERT_NE(m_thread, nullptr);
    }
    // stop is set before the wait, or the routine would loop on. ResumeThread must report 0, as a
    // test that starts its thread suspended resumes it itself; if that step was missed, this call
    // still releases the thread so the wait can end.
    void TearDown() override {
        m_run.stop = true;
        if (m_thread) {
            EXPECT_EQ(ResumeThread(m_thread), 0u);
            EXPECT_EQ(WaitForSingleObject(m_thread, 10000), WAIT_OBJECT_0);
            EXPECT_TRUE(CloseHandle(m_thread));
        }
    }

    ThreadRun m_run;
    HANDLE m_thread = nullptr;
    DWORD m_id = 0;
};

TEST_F(RunningThread, ReportsItsIdAndExitCode) {
    Start();
    // idInside is valid only once started is seen.
    while (!m_run.started) {
        Sleep(1);
    }
    EXPECT_EQ(m_run.idInside, m_id);
    EXPECT_NE(m_id, GetCurrentThreadId());
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(m_thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(m_thread, 0), WAIT_TIMEOUT);

    m_run.stop = true;
    ASSERT_EQ(WaitForSingleObject(m_thread, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(m_thread, &code));
    EXPECT_EQ(code, 7u);
    // An ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(m_thread, 0), WAIT_OBJECT_0);
}

TEST_F(RunningThread, CreatedSuspendedRunsOnlyWhenResumed) {
    Start(CREATE_SUSPENDED);
    // The id is known already, though the start routine has not been entered.
    EXPECT_NE(m_id, 0u);
    // Gives a thread that wrongly ignored the suspension time to show itself.
    Sleep(50);
    EXPECT_FALSE(m_run.started);
    // The result is the suspend count before the call, so 1 means this call released the thread.
    EXPECT_EQ(ResumeThread(m_thread), 1u);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!m_run.started && Clock::now() < deadline) {
        Sleep(1);
    }
    EXPECT_TRUE(m_run.started);
}

TEST_F(RunningThread, WaitTimesOutAfterItsTime) {
    Start();
    const auto begin = Clock::now();
    EXPECT_EQ(WaitForSingleObject(m_thread, 60), WAIT_TIMEOUT);
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(60));
}

TEST_F(RunningThread, RecordsPriorities) {
    Start();
    EXPECT_EQ(GetThreadPriority(m_thread), THREAD_PRIORITY_NORMAL);
    for (int priority : {THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_IDLE, THREAD_PRIORITY_HIGHEST}) {
        EXPECT_TRUE(SetThreadPriority(m_thread, priority));
        EXPECT_EQ(GetThreadPriority(m_thread), priority);
    }
    // 3 lies between THREAD_PRIORITY_HIGHEST (2) and THREAD_PRIORITY_TIME_CRITICAL (15) and names
    // no priority. The refusal must leave the last accepted value in place.
    EXPECT_FALSE(SetThreadPriority(m_thread, 3));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(GetThreadPriority(m_thread), THREAD_PRIORITY_HIGHEST);
}

TEST(Threads, KeepRunningWhenTheirHandleIsClosed) {
    static ThreadRun run;  // outlives the test, as the thread has no handle to wait on
    // A static keeps its values when the test is repeated in one process, so the flags are reset
    // before the thread can read them.
    run.started = run.stop = run.finished = false;
    HANDLE thread = CreateThread(nullptr, 0, RunUntilStopped, &run, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    while (!run.started) {
        Sleep(1);
    }
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    run.stop = true;
    // With the handle closed, this flag is the only sign that the thread has left run.
    while (!run.finished) {
        Sleep(1);
    }
}

TEST(Threads, PassTheParameterThrough) {
    HANDLE threads[3];
    for (uintptr_t i = 0; i < 3; ++i) {
        // The threads get 100, 101 and 102 as parameters. The 64 KiB stack request is below the
        // minimum that CreateThread applies, so it must be raised and not refused.
        threads[i] = CreateThread(nullptr, 64 * 1024, ReturnParameter, reinterpret_cast<LPVOID>(100 + i), 0, nullptr);
        ASSERT_NE(threads[i], nullptr);
    }
    // TRUE waits for all three, so each exit code read below is final.
    ASSERT_EQ(WaitForMultipleObjects(3, threads, TRUE, 10000), WAIT_OBJECT_0);
    for (uintptr_t i = 0; i < 3; ++i) {
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(threads[i], &code));
        EXPECT_EQ(code, 100 + i);
        CloseHandle(threads[i]);
    }
}

TEST(Threads, RefuseAMissingStartRoutine) {
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Threads, CurrentThreadAndProcess) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
    // The pseudo handle names the thread that uses it; it never ends while waiting.
    EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
}

TEST(Threads, SleepWaitsAtLeastItsTime) {
    const auto begin = Clock::now();
    Sleep(30);
    EXPECT_GE(Clock::now() - begin, std::chrono::milliseconds(30));
}

}  // namespace
