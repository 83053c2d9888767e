// Window and thread timers on the monotonic clock; WM_TIMER comes when nothing else waits.
#include "message_sources.h"
#include "window_table.h"

#include <algorithm>

namespace pd::user {

namespace {

// Ids the system gives to timers without a window.
constexpr UINT_PTR kFirstThreadTimerId = 0x7FFF0001;

// Shared by all threads and guarded by g_timerIdMutex, so two threads do not draw the same id.
UINT_PTR g_nextThreadTimerId = kFirstThreadTimerId;
std::mutex g_timerIdMutex;

// Raises an interval of 0 to the minimum; otherwise such a timer would be due again at once.
UINT clampInterval(UINT interval) {
    return std::clamp<UINT>(interval, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
}

}  // namespace

// Builds a WM_TIMER for the timer that has been due longest among those the filter lets through;
// for equal times the one set earlier wins. Without remove the timer stays due, so the next call
// finds it again. When nothing is due, out is left untouched.
bool nextTimerMessage(ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG& out) {
    std::lock_guard lock(queue.mutex);
    const auto now = Clock::now();
    Timer* best = nullptr;
    for (auto& timer : queue.timers) {
        if (timer.due > now) {
            continue;
        }
        MSG candidate{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), messageTime(), {0, 0}};
        if (!filter.matches(candidate)) {
            continue;
        }
        if (!best || timer.due < best->due || (timer.due == best->due && timer.order < best->order)) {
            best = &timer;
        }
    }
    if (!best) {
        return false;
    }
    out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), messageTime(), {0, 0}};
    if (remove) {
        // One WM_TIMER stands for every period missed meanwhile, as on Windows.
        best->due = now + std::chrono::milliseconds(best->interval);
    }
    return true;
}

// Finds the earliest due time, which may already have passed. With no timers it returns false and
// does not write due.
bool nextTimerDue(ThreadQueue& queue, Clock::time_point& due) {
    std::lock_guard lock(queue.mutex);
    bool any = false;
    for (const auto& timer : queue.timers) {
        if (!any || timer.due < due) {
            due = timer.due;
            any = true;
        }
    }
    return any;
}

void dropWindowTimers(HWND hwnd, DWORD threadId) {
    auto queue = queueOfThread(threadId);
    if (!queue) {
        return;
    }
    std::lock_guard lock(queue->mutex);
    std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

// A window's timer goes into the queue of the thread that owns the window, whichever thread calls;
// without a window it goes into the caller's own.
UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    DWORD threadId = currentThreadId();
    if (hWnd) {
        LockedWindow w(hWnd);
        if (!w || hWnd == w.table().desktop) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        threadId = w->threadId;
    }
    auto queue = queueOfThread(threadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::lock_guard lock(queue->mutex);
    UINT_PTR id = nIDEvent;
    // For a window any id can match, 0 included. Without one, 0 asks for a new timer and so
    // matches nothing.
    auto existing = std::find_if(queue->timers.begin(), queue->timers.end(), [&](const Timer& t) {
        return t.hwnd == hWnd && (hWnd || nIDEvent != 0) && t.id == nIDEvent;
    });
    // An id that names no running thread timer is not kept: a new one is drawn, and the caller
    // must use the returned value.
    if (!hWnd && existing == queue->timers.end()) {
        std::lock_guard idLock(g_timerIdMutex);
        id = g_nextThreadTimerId++;
    }
    Timer timer;
    timer.hwnd = hWnd;
    timer.id = id;
    timer.interval = clampInterval(uElapse);
    timer.proc = lpTimerFunc;
    timer.due = Clock::now() + std::chrono::milliseconds(timer.interval);
    // A replaced timer starts over, with a full period ahead and a new place among equal due
    // times.
    timer.order = queue->timerOrder++;
    if (existing != queue->timers.end()) {
        *existing = timer;
    } else {
        queue->timers.push_back(timer);
    }
    // The owning thread may be asleep until a later due time and has to work out its wait again.
    queue->wake.notify_all();
    // For a window 0 is a valid id but would read as failure, so 1 is returned. The timer itself
    // keeps id 0, in its messages and for KillTimer.
    return hWnd ? (id != 0 ? id : 1) : id;
}

BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    DWORD threadId = currentThreadId();
    if (hWnd) {
        LockedWindow w(hWnd);
        if (!w) {
            return FALSE;
        }
        threadId = w->threadId;
    }
    auto queue = queueOfThread(threadId);
    if (!queue) {
        return FALSE;
    }
    // Ticks are built from this list when asked for and not queued ahead, so once the entry is
    // gone nextTimerMessage yields no more of them.
    std::lock_guard lock(queue->mutex);
    const auto removed =
        std::erase_if(queue->timers, [&](const Timer& t) { return t.hwnd == hWnd && t.id == uIDEvent; });
    if (removed == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
