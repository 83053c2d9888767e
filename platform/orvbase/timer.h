// ORVTimer: the base library's periodic timer. It runs on the window layer's thread
// timers, so the callback comes on the thread that started it, while that thread takes
// its messages (GetMessage/PeekMessage and DispatchMessage).
#pragma once

#include <windows.h>

class ORVTimer {
public:
    ORVTimer() = default;
    virtual ~ORVTimer();
    ORVTimer(const ORVTimer&) = delete;
    ORVTimer& operator=(const ORVTimer&) = delete;

    // Starts (or restarts) the timer with a period in milliseconds; the flag is kept only.
    virtual BOOL Start(DWORD periodMs, BOOL flag);
    virtual void Stop();
    // The periodic callback.
    virtual void OnTimer() {}
    virtual BOOL IsRunning() const { return m_id != 0; }

private:
    static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);

    UINT_PTR m_id = 0;
    BOOL m_flag = FALSE;
};
