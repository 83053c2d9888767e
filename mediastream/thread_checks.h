// Single-thread forms of the framework's mutex and counter, the stop flag, the thread
// manager's thread ids and the transport parameter.
#pragma once

#include <windows.h>

#include "atomic_operation.h"
#include "netkit/single_thread.h"

// Lets code written for a mutex run on one thread without locking: there is no lock state, so
// nested Lock calls do not block and UnLock has nothing to release.
class CCmMutexNullSingleThread {
public:
    // Only checks that the caller is the owning thread.
    int Lock() { return Check(); }
    int TryLock() { return Check(); }
    int UnLock() { return Check(); }
    bool IsOwnerThread() const { return m_thread.EnsureSingleThread(); }

private:
    // The result is 0 whatever the thread check finds; callers that need the answer ask
    // IsOwnerThread.
    int Check() const {
        m_thread.EnsureSingleThread();
        return 0;
    }
    CCmEnsureSingleThread m_thread;
};

// Counts with plain LONG arithmetic and no lock, so the value is reliable only while one thread
// uses the object. Each operator checks the thread before it touches the value.
template <>
class CCmAtomicOperationT<CCmMutexNullSingleThread> {
public:
    CCmAtomicOperationT(LONG value = 0) : m_value(value) {}
    // Only the number is copied. The owning thread and the record of foreign access stay with each
    // object.
    CCmAtomicOperationT& operator=(const CCmAtomicOperationT& other) {
        Check();
        other.Check();
        if (this != &other)
            m_value = other.m_value;
        return *this;
    }
    CCmAtomicOperationT& operator=(LONG value) {
        Check();
        m_value = value;
        return *this;
    }
    LONG operator++() { return Check(), ++m_value; }
    LONG operator--() { return Check(), --m_value; }
    LONG operator++(int) { return Check(), m_value++; }
    LONG operator--(int) { return Check(), m_value--; }
    LONG operator+=(LONG n) { return Check(), m_value += n; }
    LONG operator-=(LONG n) { return Check(), m_value -= n; }
    LONG GetValue() const { return Check(), m_value; }
    friend bool operator==(const CCmAtomicOperationT& a, LONG b) { return a.GetValue() == b; }
    // C++20 derives <, <=, > and >= from this operator, so they all pass through GetValue and its
    // thread check.
    friend auto operator<=>(const CCmAtomicOperationT& a, LONG b) { return a.GetValue() <=> b; }
    // True while every access came from the owning thread.
    bool IsSingleThreaded() const { return m_singleThreaded; }

private:
    // The record is sticky: after one access from another thread it stays false, even when later
    // calls come from the owner.
    bool Check() const {
        if (!m_thread.EnsureSingleThread())
            m_singleThreaded = false;
        return m_singleThreaded;
    }
    CCmEnsureSingleThread m_thread;
    LONG m_value;
    // Mutable because const reads such as GetValue must record a foreign thread too.
    mutable bool m_singleThreaded = true;
};

class CCmStopFlag {
public:
    BOOL IsFlagStopped() const {
        m_thread.EnsureSingleThread();
        return m_flag;
    }

private:
    CCmEnsureSingleThread m_thread;
    // Starts at 1, so a new object reports itself as stopped.
    BOOL m_flag = 1;
};

class CCmThreadManager {
public:
    static CM_THREAD_ID GetThreadSelfId() { return pthread_self(); }
    // Thread ids are compared with pthread_equal because pthread_t is opaque and need not support
    // ==.
    static bool IsThreadEqual(CM_THREAD_ID a, CM_THREAD_ID b) { return pthread_equal(a, b) != 0; }
    static bool IsEqualCurrentThread(CM_THREAD_ID id) { return IsThreadEqual(id, GetThreadSelfId()); }
};

class CCmTransportParameter {
public:
    static constexpr DWORD kDefaultPriority = 2;
    // Explicit, so a bare number does not silently turn into a transport parameter.
    explicit CCmTransportParameter(DWORD priority = kDefaultPriority) : m_priority(priority) {}
    DWORD GetPriority() const { return m_priority; }

private:
    DWORD m_reserved = 0;
    DWORD m_priority;
};
