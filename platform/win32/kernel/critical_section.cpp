// Critical sections: recursive locks that only their owner can leave.
#include <windows.h>

#include <pthread.h>

#include <new>

namespace {

pthread_mutex_t* LockOf(LPCRITICAL_SECTION section) {
    static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::Reserved));
    static_assert(alignof(pthread_mutex_t) <= alignof(CRITICAL_SECTION));
    return std::launder(reinterpret_cast<pthread_mutex_t*>(section->Reserved));
}

}  // namespace

extern "C" void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(new (lpCriticalSection->Reserved) pthread_mutex_t, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

extern "C" void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_lock(LockOf(lpCriticalSection));
}

extern "C" BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    return pthread_mutex_trylock(LockOf(lpCriticalSection)) == 0 ? TRUE : FALSE;
}

extern "C" void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // A recursive lock refuses (EPERM) to be left by a thread that does not own it.
    pthread_mutex_unlock(LockOf(lpCriticalSection));
}

extern "C" void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    pthread_mutex_destroy(LockOf(lpCriticalSection));
}
