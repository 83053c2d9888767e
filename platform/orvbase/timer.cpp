#include "timer.h"

#include <map>
#include <mutex>

namespace {

// Thread timers carry no user data: the callback finds its timer by id.
std::mutex& TimersLock() {
    static std::mutex lock;
    return lock;
}

std::map<UINT_PTR, ORVTimer*>& Timers() {
    static std::map<UINT_PTR, ORVTimer*> timers;
    return timers;
}

}  // namespace

ORVTimer::~ORVTimer() { ORVTimer::Stop(); }

BOOL ORVTimer::Start(DWORD periodMs, BOOL flag) {
    Stop();
    m_flag = flag;
    const UINT_PTR id = SetTimer(nullptr, 0, periodMs, &ORVTimer::TimerProc);
    if (!id)
        return FALSE;
    std::lock_guard<std::mutex> lock(TimersLock());
    Timers()[id] = this;
    m_id = id;
    return TRUE;
}

void ORVTimer::Stop() {
    if (!m_id)
        return;
    KillTimer(nullptr, m_id);
    std::lock_guard<std::mutex> lock(TimersLock());
    Timers().erase(m_id);
    m_id = 0;
}

void CALLBACK ORVTimer::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
    ORVTimer* timer = nullptr;
    {
        std::lock_guard<std::mutex> lock(TimersLock());
        auto it = Timers().find(id);
        if (it != Timers().end())
            timer = it->second;
    }
    // The callback may stop or delete its timer; the lock is not held while it runs.
    if (timer)
        timer->OnTimer();
}
