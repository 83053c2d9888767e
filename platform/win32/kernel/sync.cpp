// Events, mutexes and semaphores. Named ones are shared with the other processes of the
// user. The state of a named event or semaphore lives in its shared file; a named mutex
// is held through a lock on its shared file, so a holder that dies lets go, and the
// owner stamp it leaves behind marks the mutex abandoned.
#include "named_object.h"
#include "shared_file.h"
#include "waitable.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

namespace win32 {
namespace {

// The words of an event's or a semaphore's state. Other processes change them at any
// time, so every access is atomic; within the process WaitLock() orders them too.
struct SyncState {
    uint32_t value;  // an event's signal (0 or 1); a semaphore's count
    uint32_t fixed;  // an event's manual-reset flag; a semaphore's maximum
};

// The state of a named object, mapped from its shared file.
class SharedState {
public:
    // Opens (with create, makes it with initial when no other process holds it) the
    // shared state of that kind and name; nullptr with the last error set on failure.
    static std::unique_ptr<SharedState> Open(const char* kind, const char* name, bool create, SyncState initial,
                                             bool& existed) {
        auto prepare = [&](int fd) {
            return ftruncate(fd, 0) == 0 && ftruncate(fd, sizeof(SyncState)) == 0 &&
                   pwrite(fd, &initial, sizeof initial, 0) == static_cast<ssize_t>(sizeof initial);
        };
        std::unique_ptr<SharedFile> file = SharedFile::Open(kind, name, create, prepare, existed);
        if (!file) {
            return nullptr;
        }
        struct stat status;
        if (fstat(file->Fd(), &status) != 0 || status.st_size < static_cast<off_t>(sizeof(SyncState))) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        void* mapped = mmap(nullptr, sizeof(SyncState), PROT_READ | PROT_WRITE, MAP_SHARED, file->Fd(), 0);
        if (mapped == MAP_FAILED) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        return std::unique_ptr<SharedState>(new SharedState(std::move(file), static_cast<SyncState*>(mapped)));
    }
    ~SharedState() { munmap(m_state, sizeof(SyncState)); }
    SharedState(const SharedState&) = delete;
    SharedState& operator=(const SharedState&) = delete;

    SyncState* State() const { return m_state; }

private:
    SharedState(std::unique_ptr<SharedFile> file, SyncState* state) : m_file(std::move(file)), m_state(state) {}

    std::unique_ptr<SharedFile> m_file;
    SyncState* m_state;
};

// The state words of an object: its own, or those of its shared file.
class SyncWords {
public:
    SyncWords(SyncState initial, std::unique_ptr<SharedState> shared)
        : m_local(initial), m_shared(std::move(shared)) {}

    std::atomic_ref<uint32_t> Value() { return std::atomic_ref<uint32_t>(Words().value); }
    uint32_t Fixed() { return std::atomic_ref<uint32_t>(Words().fixed).load(); }
    bool Shared() const { return m_shared != nullptr; }

    // Wakes the waiters that may see the change.
    void Notify() const {
        if (m_shared) {
            NotifyWaitersEverywhere();
        } else {
            NotifyWaiters();
        }
    }

private:
    SyncState& Words() { return m_shared ? *m_shared->State() : m_local; }

    SyncState m_local;
    std::unique_ptr<SharedState> m_shared;
};

// A wait takes a shared object in two steps (IsReady, then Acquire or CancelReady),
// between which another process may look: IsReady takes it at once and CancelReady
// gives it back.
class EventObject final : public Waitable {
public:
    explicit EventObject(SyncWords words) : Waitable(HandleKind::Event), m_words(std::move(words)) {}

    bool IsReady(DWORD) override {
        if (ManualReset()) {
            return m_words.Value().load() != 0;
        }
        uint32_t expected = 1;
        m_taken = m_words.Value().compare_exchange_strong(expected, 0);
        return m_taken;
    }
    bool Acquire(DWORD) override {
        m_taken = false;
        return false;
    }
    void CancelReady() override {
        if (std::exchange(m_taken, false)) {
            m_words.Value().store(1);
            m_words.Notify();
        }
    }
    bool ChangesElsewhere() const override { return m_words.Shared(); }

    void Set(bool signalled) {
        std::lock_guard lock(WaitLock());
        m_words.Value().store(signalled ? 1 : 0);
        if (signalled) {
            m_words.Notify();
        }
    }

private:
    bool ManualReset() { return m_words.Fixed() != 0; }

    SyncWords m_words;
    bool m_taken = false;  // guarded by WaitLock()
};

class SemaphoreObject final : public Waitable {
public:
    explicit SemaphoreObject(SyncWords words) : Waitable(HandleKind::Semaphore), m_words(std::move(words)) {}

    bool IsReady(DWORD) override {
        std::atomic_ref<uint32_t> count = m_words.Value();
        uint32_t seen = count.load();
        while (seen > 0) {
            if (count.compare_exchange_weak(seen, seen - 1)) {
                m_taken = true;
                return true;
            }
        }
        return false;
    }
    bool Acquire(DWORD) override {
        m_taken = false;
        return false;
    }
    void CancelReady() override {
        if (std::exchange(m_taken, false)) {
            m_words.Value().fetch_add(1);
            m_words.Notify();
        }
    }
    bool ChangesElsewhere() const override { return m_words.Shared(); }

    BOOL Release(LONG count, LPLONG previous) {
        std::lock_guard lock(WaitLock());
        std::atomic_ref<uint32_t> value = m_words.Value();
        const uint32_t maximum = m_words.Fixed();
        uint32_t seen = value.load();
        do {
            if (seen > maximum || static_cast<uint32_t>(count) > maximum - seen) {
                SetLastError(ERROR_TOO_MANY_POSTS);
                return FALSE;
            }
        } while (!value.compare_exchange_weak(seen, seen + static_cast<uint32_t>(count)));
        if (previous) {
            *previous = static_cast<LONG>(seen);
        }
        m_words.Notify();
        return TRUE;
    }

private:
    SyncWords m_words;
    bool m_taken = false;  // guarded by WaitLock()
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
            NotifyWaitersEverywhere();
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
            NotifyWaitersEverywhere();
        } else {
            m_abandoned = abandon;
            NotifyWaiters();
        }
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

// The state words of a new event or semaphore: its own for an unnamed one, else those
// of its shared file (made with initial, unless another process has it already).
std::optional<SyncWords> MakeWords(const char* kind, const char* name, SyncState initial, bool& existedElsewhere) {
    if (!name || !*name) {
        return SyncWords(initial, nullptr);
    }
    std::unique_ptr<SharedState> shared = SharedState::Open(kind, name, true, initial, existedElsewhere);
    if (!shared) {
        return std::nullopt;
    }
    return SyncWords(initial, std::move(shared));
}

}  // namespace
}  // namespace win32

using win32::EventObject;
using win32::MutexObject;
using win32::SemaphoreObject;

extern "C" HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCSTR lpName) {
    const win32::SyncState initial{bInitialState ? 1u : 0u, bManualReset ? 1u : 0u};
    return win32::CreateNamedHandle(lpName, win32::HandleKind::Event, [&](bool& existedElsewhere) {
        std::optional<win32::SyncWords> words = win32::MakeWords("event", lpName, initial, existedElsewhere);
        return words ? std::make_shared<EventObject>(std::move(*words)) : nullptr;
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
    const win32::SyncState initial{static_cast<uint32_t>(lInitialCount), static_cast<uint32_t>(lMaximumCount)};
    return win32::CreateNamedHandle(lpName, win32::HandleKind::Semaphore, [&](bool& existedElsewhere) {
        std::optional<win32::SyncWords> words = win32::MakeWords("semaphore", lpName, initial, existedElsewhere);
        return words ? std::make_shared<SemaphoreObject>(std::move(*words)) : nullptr;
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
