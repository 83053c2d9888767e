// The message queue of one thread: posted messages, messages sent from other threads,
// timers, the quit request and the thread's hooks.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace pd::user {

using Clock = std::chrono::steady_clock;

struct ThreadQueue;

// A message sent to a window of another thread; the sender waits until it is done.
struct SentMessage {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT result = 0;
    bool done = false;
    std::shared_ptr<ThreadQueue> sender;  // null for notifications nobody waits for
};

struct Timer {
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    UINT interval = 0;
    TIMERPROC proc = nullptr;
    Clock::time_point due;
    uint64_t order = 0;
};

struct Hook {
    HHOOK handle = nullptr;
    int kind = 0;
    HOOKPROC proc = nullptr;
};

struct ThreadQueue {
    DWORD threadId = 0;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<MSG> posted;
    std::deque<std::shared_ptr<SentMessage>> incoming;
    std::vector<Timer> timers;
    std::vector<Hook> hooks;  // newest first
    bool quitPosted = false;
    int quitCode = 0;
    bool alive = true;
    int sendDepth = 0;
    uint64_t timerOrder = 0;
    MSG last{};
    BYTE keyState[256] = {};  // as of the input messages the thread has taken
};

// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue();

// The queue of a thread that has one, or null.
std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId);

// Wakes a thread waiting in its message loop (after a window of it became invalid, say).
void wakeThread(DWORD threadId);

// Milliseconds on the monotonic clock, as message times carry them.
DWORD messageTime();

// Handles every message that other threads sent to the calling thread.
void handleIncomingSends(ThreadQueue& queue);

// Calls a window procedure on the calling thread (the window must belong to it).
LRESULT callWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pd::user
