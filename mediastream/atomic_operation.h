// CCmAtomicOperationT: a 32-bit counter, interlocked for CCmMutexThread.
#pragma once

#include <windows.h>

#include <atomic>

// Empty tag type that picks the specialization below. The primary template is declared but never
// defined, so creating a counter with another MutexType fails to compile.
struct CCmMutexThread {};

template <class MutexType>
class CCmAtomicOperationT;

template <>
class CCmAtomicOperationT<CCmMutexThread> {
public:
    CCmAtomicOperationT(LONG value = 0) : m_value(value) {}
    CCmAtomicOperationT(const CCmAtomicOperationT& other) : m_value(other.GetValue()) {}
    // Reads the other counter, then stores through the LONG overload; these are two atomic steps,
    // not one.
    CCmAtomicOperationT& operator=(const CCmAtomicOperationT& other) { return *this = other.GetValue(); }
    CCmAtomicOperationT& operator=(LONG value) {
        m_value.exchange(value);
        return *this;
    }

    LONG operator++() { return ++m_value; }
    LONG operator--() { return --m_value; }
    LONG operator++(int) { return m_value++; }
    LONG operator--(int) { return m_value--; }
    // fetch_add returns the value before the addition, so n is added once more: 5 += 3 stores 8
    // and returns 8.
    LONG operator+=(LONG n) { return m_value.fetch_add(n) + n; }
    LONG operator-=(LONG n) { return m_value.fetch_sub(n) - n; }
    LONG GetValue() const { return m_value.load(); }

    friend bool operator==(const CCmAtomicOperationT& a, LONG b) { return a.GetValue() == b; }
    friend auto operator<=>(const CCmAtomicOperationT& a, LONG b) { return a.GetValue() <=> b; }

private:
    std::atomic<LONG> m_value;
};
