// Threads: creation (optionally suspended), ids, exit codes, priorities and Sleep.
#include "posix_error.h"
#include "waitable.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace win32 {
namespace {

// Windows' default; smaller requests are raised to it, as checked builds need room.
constexpr SIZE_T kMinimumStackSize = 1024 * 1024;

// The state of one thread, seen by waiters as a Waitable. The handle table and the thread itself
// each hold a reference, so closing the handle does not destroy the object under a running thread.
class ThreadObject final : public Waitable {
public:
    ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD suspendCount)
        : Waitable(HandleKind::Thread), m_start(start), m_parameter(parameter), m_suspendCount(suspendCount) {}

    // A thread that CreateThread did not start; it is running already.
    explicit ThreadObject(DWORD id) : Waitable(HandleKind::Thread), m_id(id) {}

    // m_finished is never cleared and Acquire changes nothing, so an ended thread satisfies later
    // waits as well.
    bool IsReady(DWORD) override { return m_finished; }
    bool Acquire(DWORD) override { return false; }

    // Runs on the new thread.
    void Run();

    // The members below are guarded by WaitLock().
    DWORD Id() const { return m_id; }
    bool Finished() const { return m_finished; }
    DWORD ExitCode() const { return m_finished ? m_exitCode : STILL_ACTIVE; }
    int Priority() const { return m_priority; }
    void SetPriority(int priority);
    DWORD Resume();

private:
    void ApplyPriority() const;

    LPTHREAD_START_ROUTINE m_start = nullptr;
    LPVOID m_parameter = nullptr;
    // 0 until the new thread has stored its own id; CreateThread waits for that change.
    DWORD m_id = 0;
    // Starts at 0 or 1 and only goes down, as Resume is the one place that changes it.
    DWORD m_suspendCount = 0;
    bool m_finished = false;
    DWORD m_exitCode = 0;
    int m_priority = THREAD_PRIORITY_NORMAL;
};

// Holds the thread's own reference until the thread exits.
thread_local std::shared_ptr<ThreadObject> t_self;

// Threads started by CreateThread have t_self set before their routine runs. Others, such as the
// main thread, get an object on first use, with their id already filled in.
std::shared_ptr<ThreadObject> Self() {
    if (!t_self) {
        t_self = std::make_shared<ThreadObject>(GetCurrentThreadId());
    }
    return t_self;
}

// The pseudo handle means whichever thread uses it, so it is resolved here and not looked up in
// the table.
std::shared_ptr<ThreadObject> LookupThread(HANDLE handle) {
    if (handle == kCurrentThreadPseudoHandle) {
        return Self();
    }
    return LookupHandleOf<ThreadObject>(handle, HandleKind::Thread);
}

// Runs f on the thread that the handle names, with WaitLock() held; failed when it
// names none.
template <class Result, class F>
Result WithThread(HANDLE handle, Result failed, F f) {
    // This reference keeps the object alive while f runs, even if another thread closes the handle
    // meanwhile.
    std::shared_ptr<ThreadObject> thread = LookupThread(handle);
    if (!thread) {
        return failed;
    }
    std::lock_guard lock(WaitLock());
    return f(*thread);
}

bool IsValidPriority(int priority) {
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
    case THREAD_PRIORITY_LOWEST:
    case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL:
    case THREAD_PRIORITY_ABOVE_NORMAL:
    case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
        return true;
    default:
        return false;
    }
}

// The nice value that stands for a priority; raising above 0 needs privileges that a
// user rarely has, so only lowering usually takes effect.
int NiceValueOf(int priority) {
    // A higher nice value means less processor time. THREAD_PRIORITY_NORMAL takes the default
    // branch, 0.
    switch (priority) {
    case THREAD_PRIORITY_IDLE:
        return 19;
    case THREAD_PRIORITY_LOWEST:
        return 10;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return 5;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return -5;
    case THREAD_PRIORITY_HIGHEST:
        return -10;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return -20;
    default:
        return 0;
    }
}

// Takes over the heap-allocated reference that CreateThread passes in. The inner pointer moves
// into t_self, and owner frees the emptied holder.
void* ThreadMain(void* argument) {
    std::unique_ptr<std::shared_ptr<ThreadObject>> owner(static_cast<std::shared_ptr<ThreadObject>*>(argument));
    t_self = std::move(*owner);
    t_self->Run();
    return nullptr;
}

void ThreadObject::Run() {
    {
        std::unique_lock lock(WaitLock());
        // The id is published before the suspension loop. CreateThread waits for it, so the other
        // order would block the creator of a suspended thread before it got a handle to resume.
        m_id = GetCurrentThreadId();
        ApplyPriority();
        NotifyWaiters();
        // The wake-up may be for some other change, so the count is checked again each time.
        while (m_suspendCount > 0) {
            WaitForChange(lock);
        }
    }
    // Called without WaitLock(), as the routine may itself wait or use thread calls that take the
    // lock.
    DWORD exitCode = m_start(m_parameter);
    std::lock_guard lock(WaitLock());
    // The code is stored before the thread counts as finished, under one lock, so a waiter that
    // sees the end also sees the final code.
    m_exitCode = exitCode;
    m_finished = true;
    NotifyWaiters();
}

// The value is recorded even when the system refuses the nice value, so GetThreadPriority returns
// what was asked for.
void ThreadObject::SetPriority(int priority) {
    m_priority = priority;
    ApplyPriority();
}

void ThreadObject::ApplyPriority() const {
    // Only while the thread runs: its id may name another thread once it has ended.
    if (m_id != 0 && !m_finished) {
        // On Linux, PRIO_PROCESS with a thread id affects that one thread.
        setpriority(PRIO_PROCESS, static_cast<id_t>(m_id), NiceValueOf(m_priority));
    }
}

// Returns the count before the call. Going from 1 to 0 wakes the loop in Run; at 0 it changes
// nothing and returns 0.
DWORD ThreadObject::Resume() {
    DWORD previous = m_suspendCount;
    if (m_suspendCount > 0 && --m_suspendCount == 0) {
        NotifyWaiters();
    }
    return previous;
}

}  // namespace

std::shared_ptr<Waitable> CurrentThreadObject() {
    return Self();
}

}  // namespace win32

using win32::ThreadObject;

extern "C" HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                                      LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const DWORD suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
    auto object = std::make_shared<ThreadObject>(lpStartAddress, lpParameter, suspendCount);
    // The handle is made before the thread, so a failure here leaves no thread running.
    HANDLE handle = win32::InsertHandle(object);
    if (!handle) {
        return nullptr;
    }

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // Nobody joins the thread; waiters learn of its end through m_finished.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // A request of 0 or 64 KiB becomes 1 MiB, while larger ones are kept.
    pthread_attr_setstacksize(&attributes, std::max(dwStackSize, win32::kMinimumStackSize));
    // The new thread needs a reference that does not depend on this call's locals. ThreadMain
    // frees it once the thread starts.
    auto* argument = new std::shared_ptr<ThreadObject>(object);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, win32::ThreadMain, argument);
    pthread_attr_destroy(&attributes);
    // ThreadMain never ran, so its argument is freed here. The error is set last so that closing
    // the handle cannot replace it.
    if (error != 0) {
        delete argument;
        CloseHandle(handle);
        win32::SetLastErrorFromErrno(error);
        return nullptr;
    }

    // The id is the system's id of the thread, known once it runs.
    std::unique_lock lock(win32::WaitLock());
    while (object->Id() == 0) {
        win32::WaitForChange(lock);
    }
    if (lpThreadId) {
        *lpThreadId = object->Id();
    }
    return handle;
}

extern "C" DWORD WINAPI ResumeThread(HANDLE hThread) {
    // -1 marks a failure, since 0 is a valid previous count.
    return win32::WithThread(hThread, static_cast<DWORD>(-1), [](ThreadObject& thread) { return thread.Resume(); });
}

extern "C" BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return win32::WithThread(hThread, FALSE, [&](ThreadObject& thread) {
        *lpExitCode = thread.ExitCode();
        return TRUE;
    });
}

extern "C" HANDLE WINAPI GetCurrentThread() {
    return win32::kCurrentThreadPseudoHandle;
}

extern "C" DWORD WINAPI GetCurrentThreadId() {
    // The kernel's thread id, the same number that ApplyPriority hands to setpriority.
    return static_cast<DWORD>(gettid());
}

extern "C" DWORD WINAPI GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

extern "C" BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
    if (!win32::IsValidPriority(nPriority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return win32::WithThread(hThread, FALSE, [&](ThreadObject& thread) {
        thread.SetPriority(nPriority);
        return TRUE;
    });
}

extern "C" int WINAPI GetThreadPriority(HANDLE hThread) {
    return win32::WithThread(hThread, THREAD_PRIORITY_ERROR_RETURN,
                             [](ThreadObject& thread) { return thread.Priority(); });
}

extern "C" void WINAPI Sleep(DWORD dwMilliseconds) {
    // Zero gives up the rest of the time slice without sleeping.
    if (dwMilliseconds == 0) {
        sched_yield();
        return;
    }
    // INFINITE is 0xFFFFFFFF; taken as a plain number it would end after about 49.7 days. pause()
    // returns after a handled signal, hence the loop.
    if (dwMilliseconds == INFINITE) {
        for (;;) {
            pause();
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
}
