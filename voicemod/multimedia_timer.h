// A periodic timer that calls its tick on a thread of its own, as the system's
// multimedia timers do.
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class CMultimediaTimer {
public:
    CMultimediaTimer() = default;
    ~CMultimediaTimer() { Stop(); }
    CMultimediaTimer(const CMultimediaTimer&) = delete;
    CMultimediaTimer& operator=(const CMultimediaTimer&) = delete;

    // Starts ticking every period; does nothing while it runs.
    bool Start(DWORD periodMs, std::function<void()> tick);
    // Stops and waits for a running tick; never called from the tick itself.
    void Stop();
    bool IsRunning() const { return m_thread.joinable(); }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};
