// The clock stamp that every page holds: a stamp value and the time base it counts from.
#pragma once

#include <windows.h>

class CPDClockStamp {
public:
    void Init() {
        m_value = 0;
        m_timeBase = 0;
    }
    // The user is the page's local user; the stamp restarts for it.
    void Reset(DWORD /*user*/ = 0) { m_value = 0; }

    DWORD GetValue() const { return m_value; }
    DWORD GetTimeBase() const { return m_timeBase; }

private:
    DWORD m_value = 0;
    DWORD m_timeBase = 0;
};
