// ORVMutex: the base library's recursive mutex.
#pragma once

#include <mutex>

class ORVMutex {
public:
    void Lock() { m_mutex.lock(); }
    bool TryLock() { return m_mutex.try_lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

// Holds an ORVMutex for one scope.
class ORVMutexLock {
public:
    explicit ORVMutexLock(ORVMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~ORVMutexLock() { m_mutex.Unlock(); }
    ORVMutexLock(const ORVMutexLock&) = delete;
    ORVMutexLock& operator=(const ORVMutexLock&) = delete;

private:
    ORVMutex& m_mutex;
};
