// ICmReferenceControl and the counted-object base of the single-thread model.
#pragma once

#include <windows.h>

#include "netkit/single_thread.h"

class ICmReferenceControl {
public:
    virtual DWORD AddReference() = 0;
    virtual DWORD ReleaseReference() = 0;

protected:
    virtual ~ICmReferenceControl() = default;
};

// Counted object owned by one thread; the last release destroys it.
class CCmReferenceControlSingleThread {
public:
    DWORD AddReference() {
        m_thread.EnsureSingleThread();
        return ++m_count;
    }
    DWORD ReleaseReference() {
        m_thread.EnsureSingleThread();
        if (m_count == 0 || --m_count == 0) {
            OnReferenceDestory();
            return 0;
        }
        return m_count;
    }
    DWORD GetReference() const { return m_count; }

protected:
    CCmReferenceControlSingleThread() = default;
    virtual ~CCmReferenceControlSingleThread() = default;
    virtual void OnReferenceDestory() { delete this; }

private:
    CCmEnsureSingleThread m_thread;
    DWORD m_count = 0;
};

// Holds one reference of a counted object.
template <class T>
class CCmComAutoPtr {
public:
    CCmComAutoPtr() = default;
    CCmComAutoPtr(T* p) : m_p(p) {  // NOLINT: takes a reference like the framework's
        if (m_p)
            m_p->AddReference();
    }
    CCmComAutoPtr(const CCmComAutoPtr& other) : CCmComAutoPtr(other.m_p) {}
    CCmComAutoPtr& operator=(const CCmComAutoPtr& other) { return *this = other.m_p; }
    CCmComAutoPtr& operator=(T* p) {
        if (p)
            p->AddReference();
        T* old = m_p;
        m_p = p;
        if (old)
            old->ReleaseReference();
        return *this;
    }
    ~CCmComAutoPtr() { *this = nullptr; }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Hands the reference to the caller.
    T* Detach() {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};
