/*
 * Runs the tick on a worker thread against absolute deadlines, so a tick's own duration does not
 * delay later ones; Stop sets a flag under the mutex, wakes the worker and joins it.
 */
#include "multimedia_timer.h"

#include <chrono>

bool CMultimediaTimer::Start(DWORD periodMs, std::function<void()> tick) {
    if (m_thread.joinable())
        return true;
    if (periodMs == 0 || !tick)
        return false;
    m_stop = false;
    m_thread = std::thread([this, periodMs, tick = std::move(tick)] {
        auto next = std::chrono::steady_clock::now();
        std::unique_lock lock(m_mutex);
        for (;;) {
            next += std::chrono::milliseconds(periodMs);
            if (m_wake.wait_until(lock, next, [this] { return m_stop; }))
                return;
            // Released so that Stop can set the flag during a tick.
            lock.unlock();
            tick();
            lock.lock();
        }
    });
    return true;
}

void CMultimediaTimer::Stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}
