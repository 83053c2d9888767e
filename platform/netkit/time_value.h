// CCmTimeValue: seconds and microseconds, both signed.
#pragma once

#include <windows.h>

#include <sys/time.h>

// A time span or point held as two signed parts. The setters and the arithmetic leave it
// normalized, so each value has exactly one representation, and the comparisons rely on that.
class CCmTimeValue {
public:
    static constexpr LONG kUsecPerSec = 1000000;

    CCmTimeValue() = default;
    explicit CCmTimeValue(LONG sec) : m_sec(sec) {}
    CCmTimeValue(LONG sec, LONG usec) { Set(sec, usec); }
    explicit CCmTimeValue(const timeval& tv) { Set(tv); }
    explicit CCmTimeValue(double seconds) { Set(seconds); }

    void Set(LONG sec, LONG usec);
    void Set(const timeval& tv) { Set(static_cast<LONG>(tv.tv_sec), static_cast<LONG>(tv.tv_usec)); }
    void Set(double seconds);
    void SetByTotalMsec(LONG msec);
    // Anything below a millisecond is dropped: 1 s and 2500 us give 1002.
    LONG GetTotalInMsec() const { return m_sec * 1000 + m_usec / 1000; }
    LONG GetSec() const { return m_sec; }
    LONG GetUsec() const { return m_usec; }

    CCmTimeValue& operator+=(const CCmTimeValue& other);
    CCmTimeValue& operator-=(const CCmTimeValue& other);
    friend CCmTimeValue operator+(CCmTimeValue a, const CCmTimeValue& b) { return a += b; }
    friend CCmTimeValue operator-(CCmTimeValue a, const CCmTimeValue& b) { return a -= b; }
    // Comparing the parts is enough because equal times have equal parts: 0 s with 1500000 us is
    // already stored as 1 s with 500000 us.
    friend bool operator==(const CCmTimeValue& a, const CCmTimeValue& b) {
        return a.m_sec == b.m_sec && a.m_usec == b.m_usec;
    }
    // Seconds decide first, microseconds only on a tie. The remaining comparisons are built from
    // this one and equality, so a change here carries over to them.
    friend bool operator<(const CCmTimeValue& a, const CCmTimeValue& b) {
        return a.m_sec < b.m_sec || (a.m_sec == b.m_sec && a.m_usec < b.m_usec);
    }
    friend bool operator!=(const CCmTimeValue& a, const CCmTimeValue& b) { return !(a == b); }
    friend bool operator>(const CCmTimeValue& a, const CCmTimeValue& b) { return b < a; }
    friend bool operator<=(const CCmTimeValue& a, const CCmTimeValue& b) { return !(b < a); }
    friend bool operator>=(const CCmTimeValue& a, const CCmTimeValue& b) { return !(a < b); }

    // Brings the microseconds into (-1 s, 1 s) with the same sign as the seconds.
    void Normalize();

private:
    LONG m_sec = 0;
    LONG m_usec = 0;
};
