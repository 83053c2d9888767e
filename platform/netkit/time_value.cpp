/*
 * Does the arithmetic of time values. Sums and differences are taken part by part and then
 * normalized, which carries whole seconds over and makes the signs agree.
 */
#include "time_value.h"

void CCmTimeValue::Set(LONG sec, LONG usec) {
    m_sec = sec;
    m_usec = usec;
    Normalize();
}

void CCmTimeValue::Set(double seconds) {
    m_sec = static_cast<LONG>(seconds);
    m_usec = static_cast<LONG>((seconds - m_sec) * kUsecPerSec);
    Normalize();
}

void CCmTimeValue::SetByTotalMsec(LONG msec) {
    // Division truncates toward zero, so both parts share a sign without Normalize: -1500 gives -1
    // s and -500000 us.
    m_sec = msec / 1000;
    m_usec = (msec - m_sec * 1000) * 1000;
}

CCmTimeValue& CCmTimeValue::operator+=(const CCmTimeValue& other) {
    m_sec += other.m_sec;
    m_usec += other.m_usec;
    Normalize();
    return *this;
}

CCmTimeValue& CCmTimeValue::operator-=(const CCmTimeValue& other) {
    m_sec -= other.m_sec;
    m_usec -= other.m_usec;
    Normalize();
    return *this;
}

void CCmTimeValue::Normalize() {
    m_sec += m_usec / kUsecPerSec;
    m_usec %= kUsecPerSec;
    // For example, 2 s and -300000 us become 1 s and 700000 us.
    if (m_sec > 0 && m_usec < 0) {
        --m_sec;
        m_usec += kUsecPerSec;
    } else if (m_sec < 0 && m_usec > 0) {
        ++m_sec;
        m_usec -= kUsecPerSec;
    }
}
