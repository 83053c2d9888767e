// What a thread's message loop takes besides posted messages: paint requests, timers and
// the keyboard hook, each kept by its own area.
#pragma once

#include "thread_queue.h"

namespace pd::user {

struct WindowTable;

struct MessageFilter {
    HWND hwnd = nullptr;
    UINT min = 0;
    UINT max = 0;

    bool matches(const MSG& msg) const;
    // The same, for a caller that holds the window table's lock already.
    bool matchesLocked(const MSG& msg, WindowTable& table) const;
};

// A window of the thread that needs painting and passes the filter (parents before children).
bool nextPaintMessage(DWORD threadId, const MessageFilter& filter, MSG& out);

// The earliest due timer of the queue that passes the filter; with remove it is rescheduled.
bool nextTimerMessage(ThreadQueue& queue, const MessageFilter& filter, bool remove, MSG& out);

// When the next timer of the queue falls due, if any.
bool nextTimerDue(ThreadQueue& queue, Clock::time_point& due);

// Runs the thread's keyboard hooks for a key message being taken; true when a hook ate it.
bool keyboardHooksEat(ThreadQueue& queue, const MSG& msg, bool remove);

// Brings the thread's key state up to an input message it takes.
void noteInputTaken(ThreadQueue& queue, const MSG& msg);

// Removes the windows of a thread that ends, without messages.
void dropThreadWindows(DWORD threadId);

// Removes the timers of a window being destroyed.
void dropWindowTimers(HWND hwnd, DWORD threadId);

// Runs the thread's loop sources (win32/user_loop_source.h); whether it has any.
void runLoopSources();
bool hasLoopSources();

}  // namespace pd::user
