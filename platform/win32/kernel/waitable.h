// The kernel objects a thread can wait on (threads, events, mutexes, semaphores) and
// the one lock that guards their signal state, so that a wait on several objects sees
// and takes them all at once.
#pragma once

#include "handle_table.h"

#include <memory>
#include <mutex>

namespace win32 {

// Guards the signal state of every waitable object.
std::mutex& WaitLock();

// Wakes the waiting threads so that they look at the objects again; call after any
// change of signal state, with or without WaitLock() held.
void NotifyWaiters();

// As NotifyWaiters, and wakes the waiters of other processes too: call after a change
// of an object shared with them.
void NotifyWaitersEverywhere();

// Sleeps until NotifyWaiters; the caller holds WaitLock() through `lock` and looks at
// its condition again afterwards.
void WaitForChange(std::unique_lock<std::mutex>& lock);

class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;

    // The next three run with WaitLock() held, for the waiting thread threadId.
    // Whether a wait by that thread would be satisfied now. An object shared with other
    // processes may reserve itself here; CancelReady gives a reservation back.
    virtual bool IsReady(DWORD threadId) = 0;
    // Takes the object for that thread (resets an auto-reset event, counts a semaphore
    // down, owns a mutex). True when it was a mutex abandoned by its last owner.
    virtual bool Acquire(DWORD threadId) = 0;
    virtual void CancelReady() {}

    // True when the object can change in another process: waiters then sleep on the
    // wake-up that crosses processes.
    virtual bool ChangesElsewhere() const { return false; }
};

// What GetCurrentThread returns: it names whichever thread uses it.
inline const HANDLE kCurrentThreadPseudoHandle = reinterpret_cast<HANDLE>(intptr_t{-2});

// The waitable object a handle names (the current thread's pseudo handle included),
// or nullptr with ERROR_INVALID_HANDLE.
std::shared_ptr<Waitable> LookupWaitable(HANDLE handle);

// Defined by the thread area: the object of the calling thread, made on first use for
// threads that CreateThread did not start.
std::shared_ptr<Waitable> CurrentThreadObject();

}  // namespace win32
