// Events, mutexes and semaphores. Named mutexes are shared with the other processes of
// the user: a process holds one through a lock on its shared file, so a holder that
// dies lets go, and the owner stamp it leaves behind marks the mutex abandoned.
#include "named_object.h"
#include "shared_file.h"
#include "waitable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace win32 {
namespace {

class EventObject final : public Waitable {
public:
    EventObject(bool manualReset, bool signalled)
        : Waitable(HandleKind::Event), m_manualReset(manualReset), m_signalled(signalled) {}

    bool IsReady(DWORD) override { return m_signalled; }
    bool Acquire(DWORD) override {
        if (!m_manualReset) {
            m_signalled = false;
        }
        return false;
    }

    void Set(bool signalled) {
        std::lock_guard lock(WaitLock());
        m_signalled = signalled;
        NotifyWaiters();
    }

private:
    const bool m_manualReset;
    bool m_signalled;  // guarded by WaitLock()
};

class SemaphoreObject final : public Waitable {
public:
    SemaphoreObject(LONG count, LONG maximum) : Waitable(HandleKind::Semaphore), m_count(count), m_maximum(maximum) {}

    bool IsReady(DWORD) override { return m_count > 0; }
    bool Acquire(DWORD) override {
        --m_count;
        return false;
    }

    BOOL Release(LONG count, LPLONG previous) {
        std::lock_guard lock(WaitLock());
        if (count > m_maximum - m_count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (previous) {
            *previous = m_count;
        }
        m_count += count;
        NotifyWaiters();
        return TRUE;
    }

private:
    LONG m_count;  // guarded by WaitLock()
    const LONG m_maximum;
};

// What a named mutex's shared file holds: the id of the process that owns it, or 0.
using OwnerStamp = uint32_t;

class MutexObject;

// The mutexes the calling thread owns; a thread that ends abandons them.
class OwnedMutexes {
public:
    ~OwnedMutexes();
    void Add(const std::shared_ptr<MutexObject>& mutex) { m_mutexes.push_back(mutex); }
    void Remove(const MutexObject* mutex) {
        std::erase_if(m_mutexes, [&](const auto& owned) { return owned.expired() || owned.lock().get() == mutex; });
    }

private:
    std::vector<std::weak_ptr<MutexObject>> m_mutexes;
};

thread_local OwnedMutexes t_ownedMutexes;

class MutexObject final : public Waitable, public std::enable_shared_from_this<MutexObject> {
public:
    // shared: the file through which other processes see this mutex; null for an
    // unnamed one. Closing the file lets go of the lock, so a mutex whose handles are
    // all closed while owned looks abandoned to the others.
    explicit MutexObject(std::unique_ptr<SharedFile> shared)
        : Waitable(HandleKind::Mutex), m_shared(std::move(shared)) {}

    bool IsReady(DWORD threadId) override {
        if (m_owner != 0) {
            return m_owner == threadId;
        }
        if (m_shared && !m_reserved) {
            m_reserved = m_shared->TryLockOwnership();
            return m_reserved;
        }
        return true;
    }

    bool Acquire(DWORD threadId) override {
        if (m_owner == threadId) {
            ++m_recursion;
            return false;
        }
        m_owner = threadId;
        m_recursion = 1;
        m_reserved = false;
        t_ownedMutexes.Add(shared_from_this());
        bool abandoned = std::exchange(m_abandoned, false);
        if (m_shared) {
            abandoned = SwapStamp(static_cast<OwnerStamp>(getpid())) != 0;
        }
        return abandoned;
    }

    void CancelReady() override {
        if (m_reserved) {
            m_shared->UnlockOwnership();
            m_reserved = false;
        }
    }

    bool ChangesElsewhere() const override { return m_shared != nullptr; }

    BOOL Release() {
        std::lock_guard lock(WaitLock());
        if (m_owner == 0 || m_owner != GetCurrentThreadId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--m_recursion == 0) {
            LetGo(false);
        }
        return TRUE;
    }

    // Called on the owner's thread as it ends.
    void Abandon() {
        std::lock_guard lock(WaitLock());
        if (m_owner == GetCurrentThreadId()) {
            LetGo(true);
        }
    }

private:
    // With WaitLock() held. An abandoning owner leaves its stamp for the next one to find.
    void LetGo(bool abandon) {
        m_owner = 0;
        m_recursion = 0;
        t_ownedMutexes.Remove(this);
        if (m_shared) {
            if (!abandon) {
                SwapStamp(0);
            }
            m_shared->UnlockOwnership();
        } else {
            m_abandoned = abandon;
        }
        NotifyWaiters();
    }

    // Writes the stamp; returns the one found. A failed write of the file (in memory)
    // leaves the old stamp, which at worst reports a later owner's mutex abandoned.
    OwnerStamp SwapStamp(OwnerStamp stamp) {
        OwnerStamp previous = 0;
        if (pread(m_shared->Fd(), &previous, sizeof previous, 0) != sizeof previous) {
            previous = 0;
        }
        static_cast<void>(pwrite(m_shared->Fd(), &stamp, sizeof stamp, 0));
        return previous;
    }

    // Guarded by WaitLock().
    std::unique_ptr<SharedFile> m_shared;
    DWORD m_owner = 0;
    LONG m_recursion = 0;
    bool m_reserved = false;  // the shared lock is held for a wait that has not taken it yet
    bool m_abandoned = false;
};

OwnedMutexes::~OwnedMutexes() {
    // Abandon() edits the list, so work on a copy.
    std::vector<std::weak_ptr<MutexObject>> owned = m_mutexes;
    for (const auto& weak : owned) {
        if (std::shared_ptr<MutexObject> mutex = weak.lock()) {
            mutex->Abandon();
        }
    }
}

BOOL SetEventState(HANDLE handle, bool signalled) {
    std::shared_ptr<EventObject> event = LookupHandleOf<EventObject>(handle, HandleKind::Event);
    if (!event) {
        return FALSE;
    }
    event->Set(signalled);
    return TRUE;
}

bool PrepareMutexFile(int fd) {
    return ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(OwnerStamp)) == 0;
}

std::shared_ptr<MutexObject> MakeMutex(const char* name, bool create, bool& existedElsewhere) {
    if (!name || !*name) {
        return std::make_shared<MutexObject>(nullptr);
    }
    std::unique_ptr<SharedFile> shared = SharedFile::Open("mutex", name, create, PrepareMutexFile, existedElsewhere);
    return shared ? std::make_shared<MutexObject>(std::move(shared)) : nullptr;
}

}  // namespace
}  // namespace win32

using win32::EventObject;
using win32::MutexObject;
using win32::SemaphoreObject;

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    return win32::CreateNamedHandle(lpName, win32::HandleKind::Event, [&](bool&) {
        return std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    });
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) {
    return win32::SetEventState(hEvent, true);
}

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) {
    return win32::SetEventState(hEvent, false);
}

extern "C" HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCSTR lpName) {
    return win32::CreateNamedHandle(lpName, win32::HandleKind::Mutex, [&](bool& existedElsewhere) {
        std::shared_ptr<MutexObject> mutex = win32::MakeMutex(lpName, true, existedElsewhere);
        // The initial owner is ignored for a mutex that existed already.
        if (mutex && bInitialOwner && !existedElsewhere) {
            std::lock_guard lock(win32::WaitLock());
            const DWORD self = GetCurrentThreadId();
            if (mutex->IsReady(self)) {
                mutex->Acquire(self);
            }
        }
        return mutex;
    });
}

extern "C" HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR lpName) {
    return win32::OpenNamedHandle(lpName, win32::HandleKind::Mutex, [&](bool& existedElsewhere) {
        return win32::MakeMutex(lpName, false, existedElsewhere);
    });
}

extern "C" BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    std::shared_ptr<MutexObject> mutex = win32::LookupHandleOf<MutexObject>(hMutex, win32::HandleKind::Mutex);
    return mutex ? mutex->Release() : FALSE;
}

extern "C" HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount,
                                          LPCSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win32::CreateNamedHandle(lpName, win32::HandleKind::Semaphore, [&](bool&) {
        return std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount);
    });
}

extern "C" BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::shared_ptr<SemaphoreObject> semaphore =
        win32::LookupHandleOf<SemaphoreObject>(hSemaphore, win32::HandleKind::Semaphore);
    return semaphore ? semaphore->Release(lReleaseCount, lpPreviousCount) : FALSE;
}
