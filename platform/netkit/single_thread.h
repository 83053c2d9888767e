// CCmEnsureSingleThread: remembers the thread that made an object and checks callers against it.
#pragma once

#include <pthread.h>

using CM_THREAD_ID = pthread_t;

class CCmEnsureSingleThread {
public:
    CCmEnsureSingleThread() : m_owner(pthread_self()) {}
    CCmEnsureSingleThread(const CCmEnsureSingleThread&) = default;
    CCmEnsureSingleThread& operator=(const CCmEnsureSingleThread&) = default;

    // True when the caller is the owning thread.
    bool EnsureSingleThread() const { return pthread_equal(m_owner, pthread_self()) != 0; }
    CM_THREAD_ID GetOwner() const { return m_owner; }

private:
    CM_THREAD_ID m_owner;
};
