// Sending, posting and taking messages; per-thread queues.
#include "message_sources.h"
#include "text_convert.h"
#include "window_table.h"
#include "win32/user_loop_source.h"

#include <map>

namespace pd::user {

namespace {

// Moves messages between threads and window procedures. Each thread owns one queue, created on
// first use and listed in a registry through which other threads find it. Posted messages wait
// until the owner takes them, while a send to another thread is queued as incoming and its sender
// sleeps until the owner has run it. Taking a message serves incoming sends first, then posted
// messages, quit, paint and timers. Window procedures and hooks run with no queue mutex held,
// since they may send, post or pump in turn.
struct QueueRegistry {
    std::mutex mutex;
    // Weak, so the registry does not prolong a queue's life; the owning thread's QueueHolder holds
    // the lasting reference.
    std::map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& registry() {
    // Not freed, because QueueHolder destructors use it when threads end, possibly late in
    // shutdown.
    static auto* r = new QueueRegistry;
    return *r;
}

// Ends a thread's queue when the thread ends: waiting senders get 0, its windows go.
struct QueueHolder {
    std::shared_ptr<ThreadQueue> queue;

    ~QueueHolder() {
        if (!queue) {
            return;
        }
        {
            std::lock_guard lock(registry().mutex);
            // Unlisted first, so that new lookups fail. A sender that already holds the queue is
            // caught by the alive flag set next.
            registry().queues.erase(queue->threadId);
        }
        std::deque<std::shared_ptr<SentMessage>> pending;
        {
            std::lock_guard lock(queue->mutex);
            queue->alive = false;
            // Moved out so that the senders are answered without this queue's mutex held; no two
            // queue mutexes are then locked together.
            pending.swap(queue->incoming);
        }
        for (auto& sent : pending) {
            if (sent->sender) {
                // done belongs to the sender's mutex, the one SendMessageA waits on; setting it
                // under another could lose the wake-up.
                std::lock_guard lock(sent->sender->mutex);
                sent->done = true;
                sent->sender->wake.notify_all();
            }
        }
        dropThreadWindows(queue->threadId);
    }
};

thread_local QueueHolder t_queue;

bool isKeyMessage(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

WNDPROC procedureOf(HWND hwnd, DWORD& threadId) {
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    Window* w = findWindow(table, hwnd);
    // The desktop window is treated like a missing one, so messages to it are not delivered.
    if (!w || hwnd == table.desktop) {
        threadId = 0;
        return nullptr;
    }
    threadId = w->threadId;
    // Only the pointer leaves the lock. The caller runs the procedure with the window table
    // unlocked, so it can call window functions.
    return w->proc;
}

// Takes the next message for the filter; false when there is none now.
bool takeMessage(ThreadQueue& queue, const MessageFilter& filter, UINT removeFlags, MSG& out) {
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    // Run once per call with no lock held; a source can post messages that the search below then
    // finds.
    runLoopSources();
    for (;;) {
        // Repeated on each pass, so sends that arrived while a hook ran are served before the next
        // message is chosen.
        handleIncomingSends(queue);
        bool found = false;
        {
            std::lock_guard lock(queue.mutex);
            for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
                if (filter.matches(*it)) {
                    out = *it;
                    if (remove) {
                        queue.posted.erase(it);
                    }
                    found = true;
                    break;
                }
            }
            // Quit is a flag and not a queue entry: it shows up once no posted message passes the
            // filter, and it ignores the filter itself. A peek without removal leaves the flag
            // set.
            if (!found && queue.quitPosted) {
                out = MSG{};
                out.message = WM_QUIT;
                out.wParam = static_cast<WPARAM>(queue.quitCode);
                out.time = messageTime();
                if (remove) {
                    queue.quitPosted = false;
                }
                queue.last = out;
                return true;
            }
        }
        if (found) {
            if (isKeyMessage(out.message) && keyboardHooksEat(queue, out, remove)) {
                // With removal the eaten message is already gone. After a peek it is still queued
                // and would be found again forever, so it is erased here. The queue was unlocked
                // during the hook, so the entry is searched for anew by its contents.
                if (!remove) {
                    std::lock_guard lock(queue.mutex);
                    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
                        if (it->hwnd == out.hwnd && it->message == out.message && it->time == out.time &&
                            it->wParam == out.wParam && it->lParam == out.lParam) {
                            queue.posted.erase(it);
                            break;
                        }
                    }
                }
                continue;
            }
            if (remove) {
                // A mere peek must not change the key state, or the same key would count twice.
                noteInputTaken(queue, out);
            }
            queue.last = out;
            return true;
        }
        // Paint and timers come last, so they wait until no posted message matches.
        if (nextPaintMessage(queue.threadId, filter, out) || nextTimerMessage(queue, filter, remove, out)) {
            queue.last = out;
            return true;
        }
        return false;
    }
}

void waitForMessage(ThreadQueue& queue) {
    std::unique_lock lock(queue.mutex);
    if (!queue.posted.empty() || !queue.incoming.empty() || queue.quitPosted) {
        return;
    }
    Clock::time_point due;
    // The mutex is released around the timer lookup, so the queue is tested again afterwards. A
    // message posted in that gap has already sent its notification, and without the second test
    // the thread would sleep on until the bound.
    lock.unlock();
    const bool hasTimer = nextTimerDue(queue, due);
    lock.lock();
    if (!queue.posted.empty() || !queue.incoming.empty() || queue.quitPosted) {
        return;
    }
    // Paint requests and timers are found by polling; a short bound keeps invalidations
    // from other threads from being missed.
    const auto limit = Clock::now() + std::chrono::milliseconds(hasLoopSources() ? kPDLoopSourceWaitMs : 50);
    // May return with nothing to take, after a timeout or an unrelated wake-up, so callers loop
    // and try again.
    queue.wake.wait_until(lock, hasTimer && due < limit ? due : limit);
}

}  // namespace

bool MessageFilter::matches(const MSG& msg) const {
    // Both limits 0 means no range; otherwise both ends are included.
    if (min != 0 || max != 0) {
        if (msg.message < min || msg.message > max) {
            return false;
        }
    }
    if (hwnd == nullptr) {
        return true;
    }
    // The handle -1 selects messages posted to the thread itself, which have no window.
    if (hwnd == reinterpret_cast<HWND>(-1)) {
        return msg.hwnd == nullptr;
    }
    return msg.hwnd == hwnd || IsChild(hwnd, msg.hwnd);
}

bool MessageFilter::matchesLocked(const MSG& msg, WindowTable& table) const {
    if ((min != 0 || max != 0) && (msg.message < min || msg.message > max)) {
        return false;
    }
    if (hwnd == nullptr || hwnd == reinterpret_cast<HWND>(-1)) {
        // For these two handles matches returns before it reaches IsChild; a real window is tested
        // through the table passed in.
        return matches(msg);
    }
    return msg.hwnd == hwnd || isDescendant(table, hwnd, msg.hwnd);
}

std::shared_ptr<ThreadQueue> currentQueue() {
    // A thread gets its queue on first need. Until then other threads find none, and posting to it
    // fails.
    if (!t_queue.queue) {
        auto queue = std::make_shared<ThreadQueue>();
        queue->threadId = currentThreadId();
        std::lock_guard lock(registry().mutex);
        registry().queues[queue->threadId] = queue;
        t_queue.queue = queue;
    }
    return t_queue.queue;
}

std::shared_ptr<ThreadQueue> queueOfThread(DWORD threadId) {
    if (threadId == currentThreadId()) {
        return currentQueue();
    }
    std::lock_guard lock(registry().mutex);
    auto it = registry().queues.find(threadId);
    // Null when the thread has no queue or has ended. The shared pointer keeps a found queue valid
    // even if its thread ends meanwhile.
    return it == registry().queues.end() ? nullptr : it->second.lock();
}

void wakeThread(DWORD threadId) {
    if (auto queue = queueOfThread(threadId)) {
        // Notifying under the mutex keeps the wake-up from falling between the thread's last check
        // and its wait.
        std::lock_guard lock(queue->mutex);
        queue->wake.notify_all();
    }
}

DWORD messageTime() {
    // The clock starts at the first call, which yields about 0. The count is cut to 32 bits and
    // wraps after some 49.7 days.
    static const Clock::time_point start = Clock::now();
    return static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A posted message carries the time and cursor position of its posting.
void postToQueue(ThreadQueue& queue, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    MSG msg{hWnd, Msg, wParam, lParam, messageTime(), {0, 0}};
    // Read before locking, so two threads posting at once may end up queued in a different order
    // than their times.
    GetCursorPos(&msg.pt);
    std::lock_guard lock(queue.mutex);
    queue.posted.push_back(msg);
    queue.wake.notify_all();
}

void handleIncomingSends(ThreadQueue& queue) {
    for (;;) {
        std::shared_ptr<SentMessage> sent;
        {
            std::lock_guard lock(queue.mutex);
            if (queue.incoming.empty()) {
                return;
            }
            sent = queue.incoming.front();
            // Removed before the procedure runs: if that pumps messages, the nested call goes on
            // with the next send and does not repeat this one.
            queue.incoming.pop_front();
        }
        // A counter and not a flag, since a procedure may handle further sends before it returns.
        ++queue.sendDepth;
        const LRESULT result = callWindowProcedure(sent->hwnd, sent->message, sent->wParam, sent->lParam);
        --queue.sendDepth;
        // Null for a notification, whose result nobody waits for.
        if (sent->sender) {
            std::lock_guard lock(sent->sender->mutex);
            sent->result = result;
            sent->done = true;
            sent->sender->wake.notify_all();
        }
    }
}

LRESULT callWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD threadId = 0;
    WNDPROC proc = procedureOf(hwnd, threadId);
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    // Broadcasts are not delivered and give 0.
    if (hWnd == HWND_BROADCAST) {
        return 0;
    }
    DWORD threadId = 0;
    WNDPROC proc = procedureOf(hWnd, threadId);
    if (!proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto self = currentQueue();
    if (threadId == self->threadId) {
        // On the same thread this is a plain call: it goes ahead of anything queued and does not
        // count as a send for InSendMessage.
        return proc(hWnd, Msg, wParam, lParam);
    }
    auto target = queueOfThread(threadId);
    if (!target) {
        return 0;
    }
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hWnd;
    sent->message = Msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    sent->sender = self;
    {
        std::lock_guard lock(target->mutex);
        // Checked under the same mutex in which the ending thread sets it. A send is therefore
        // either refused here or among the pending ones the destructor answers, so the sender is
        // not left waiting.
        if (!target->alive) {
            return 0;
        }
        target->incoming.push_back(sent);
        target->wake.notify_all();
    }
    // While waiting, messages sent to this thread are still handled, so two threads
    // sending to each other do not lock up.
    for (;;) {
        handleIncomingSends(*self);
        std::unique_lock lock(self->mutex);
        if (sent->done) {
            return sent->result;
        }
        if (self->incoming.empty()) {
            // Posting to this thread also notifies, so the predicate decides. Posted messages stay
            // queued until the thread takes them after the send.
            self->wake.wait(lock, [&] { return sent->done || !self->incoming.empty(); });
        }
        if (sent->done) {
            return sent->result;
        }
    }
}

LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(hWnd, Msg, wParam, lParam);
}

// The flags and the timeout are not used: it waits as long as SendMessageA does. The result is 1
// once the window was found, whatever its procedure returned.
LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, UINT, UINT,
                                   PDWORD_PTR lpdwResult) {
    if (!IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    const LRESULT result = SendMessageA(hWnd, Msg, wParam, lParam);
    if (lpdwResult) {
        *lpdwResult = static_cast<DWORD_PTR>(result);
    }
    return 1;
}

BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    DWORD threadId = 0;
    if (!procedureOf(hWnd, threadId)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (threadId == currentThreadId()) {
        SendMessageA(hWnd, Msg, wParam, lParam);
        return TRUE;
    }
    auto target = queueOfThread(threadId);
    if (!target) {
        return FALSE;
    }
    // No sender is set, so the call returns without waiting and the procedure's result is dropped.
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = hWnd;
    sent->message = Msg;
    sent->wParam = wParam;
    sent->lParam = lParam;
    std::lock_guard lock(target->mutex);
    target->incoming.push_back(sent);
    target->wake.notify_all();
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (hWnd == nullptr) {
        // Without a window the message goes to the calling thread's own queue.
        return PostThreadMessageA(currentThreadId(), Msg, wParam, lParam);
    }
    DWORD threadId = 0;
    if (!procedureOf(hWnd, threadId)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto target = queueOfThread(threadId);
    if (!target) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    postToQueue(*target, hWnd, Msg, wParam, lParam);
    return TRUE;
}

BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return PostMessageA(hWnd, Msg, wParam, lParam);
}

BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    auto target = queueOfThread(idThread);
    if (!target) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    // The null window means DispatchMessageA drops it, unless it is a timer message with a
    // procedure; the thread's loop has to handle it itself.
    postToQueue(*target, nullptr, Msg, wParam, lParam);
    return TRUE;
}

BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return PostThreadMessageA(idThread, Msg, wParam, lParam);
}

BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        // Errors give -1, which is not FALSE, so a loop that tests only for nonzero would treat
        // them as messages.
        return -1;
    }
    if (hWnd && hWnd != reinterpret_cast<HWND>(-1) && !IsWindow(hWnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    auto queue = currentQueue();
    const MessageFilter filter{hWnd, wMsgFilterMin, wMsgFilterMax};
    while (!takeMessage(*queue, filter, PM_REMOVE, *lpMsg)) {
        waitForMessage(*queue);
    }
    return lpMsg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax) {
    return GetMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    if (!lpMsg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto queue = currentQueue();
    // WM_QUIT also returns TRUE here, unlike in GetMessageA, so the caller has to look at the
    // message, as pumpMessages does.
    return takeMessage(*queue, MessageFilter{hWnd, wMsgFilterMin, wMsgFilterMax}, wRemoveMsg, *lpMsg) ? TRUE
                                                                                                       : FALSE;
}

BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg) {
    return PeekMessageA(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}

BOOL WINAPI WaitMessage() {
    auto queue = currentQueue();
    MSG msg;
    // Peeks without removing, so the message that ends the wait is still there for the caller.
    while (!takeMessage(*queue, MessageFilter{}, PM_NOREMOVE, msg)) {
        waitForMessage(*queue);
    }
    return TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
    auto queue = currentQueue();
    DWORD status = 0;
    std::lock_guard lock(queue->mutex);
    for (const MSG& msg : queue->posted) {
        if (isKeyMessage(msg.message)) {
            status |= QS_KEY;
        } else if (msg.message == WM_MOUSEMOVE) {
            status |= QS_MOUSEMOVE;
        } else if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) {
            status |= QS_MOUSEBUTTON;
        } else {
            status |= QS_POSTMESSAGE;
        }
    }
    if (queue->quitPosted) {
        status |= QS_POSTMESSAGE;
    }
    if (!queue->incoming.empty()) {
        status |= QS_SENDMESSAGE;
    }
    // The same bits fill both halves: one queued mouse move, asked for with QS_MOUSEMOVE, gives
    // 0x00020002. Paint and timers are not reported here.
    return (status & flags) << 16 | (status & flags);
}

LRESULT WINAPI DispatchMessageA(const MSG* lpMsg) {
    if (!lpMsg) {
        return 0;
    }
    // Comes before the window test because a timer with a procedure need not have a window.
    if (lpMsg->message == WM_TIMER && lpMsg->lParam != 0) {
        // Timer procedures are called with the current time, not the message's.
        reinterpret_cast<TIMERPROC>(lpMsg->lParam)(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, messageTime());
        return 0;
    }
    if (!lpMsg->hwnd) {
        return 0;
    }
    DWORD threadId = 0;
    WNDPROC proc = procedureOf(lpMsg->hwnd, threadId);
    if (!proc) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A procedure runs only on the thread that owns its window, so a message taken elsewhere is
    // refused.
    if (threadId != currentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return proc(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

LRESULT WINAPI DispatchMessageW(const MSG* lpMsg) {
    return DispatchMessageA(lpMsg);
}

void WINAPI PostQuitMessage(int nExitCode) {
    auto queue = currentQueue();
    std::lock_guard lock(queue->mutex);
    // Further calls before the quit is taken only replace the exit code; one WM_QUIT results.
    queue->quitPosted = true;
    queue->quitCode = nExitCode;
    queue->wake.notify_all();
}

BOOL WINAPI InSendMessage() {
    // True while a send from another thread, or a notification from one, is being handled.
    return currentQueue()->sendDepth > 0 ? TRUE : FALSE;
}

BOOL WINAPI ReplyMessage(LRESULT) {
    // The sender gets its result when the procedure returns and not earlier.
    return FALSE;
}

DWORD WINAPI GetMessageTime() {
    // last is set by peeks as well as by removals.
    return currentQueue()->last.time;
}

DWORD WINAPI GetMessagePos() {
    const MSG& last = currentQueue()->last;
    // x goes in the low half and y in the high half: (10, 20) gives 0x0014000A.
    return static_cast<DWORD>(MAKELONG(last.pt.x, last.pt.y));
}

UINT WINAPI RegisterWindowMessageA(LPCSTR lpString) {
    if (!lpString || !*lpString) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Registered messages live in the range 0xC000 to 0xFFFF, one per name (any case).
    auto& table = windowTable();
    std::lock_guard lock(table.mutex);
    const std::string key = lowerCase(lpString);
    auto it = table.registeredMessages.find(key);
    if (it != table.registeredMessages.end()) {
        return it->second;
    }
    // Tested after the lookup, so known names still work when ids run out. 0xFFFF itself is not
    // handed out, which makes 0xFFFE the last id.
    if (table.nextAtom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const UINT id = table.nextAtom++;
    table.registeredMessages.emplace(key, id);
    return id;
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString) {
    const std::string name = narrowText(lpString);
    return RegisterWindowMessageA(name.c_str());
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask) {
    // The objects are polled between short waits on the queue, which wakes at once for input.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    auto queue = currentQueue();
    const auto end = Clock::now() + std::chrono::milliseconds(dwMilliseconds);
    for (;;) {
        // Skipped without handles, since WaitForMultipleObjects fails on a count of 0.
        if (nCount > 0) {
            const DWORD signalled = WaitForMultipleObjects(nCount, pHandles, fWaitAll, 0);
            // Anything but a timeout is passed on, a failure included.
            if (signalled != WAIT_TIMEOUT) {
                return signalled;
            }
        }
        // Sends are run during the wait, so a thread that sends to this one is not held up by it.
        handleIncomingSends(*queue);
        if (GetQueueStatus(dwWakeMask) >> 16) {
            // Input is reported as the index after the last object: with two handles the result is
            // WAIT_OBJECT_0 + 2.
            return WAIT_OBJECT_0 + nCount;
        }
        MSG msg;
        // GetQueueStatus does not cover paint and timers, so they are looked for by a peek that
        // leaves them in place.
        if ((dwWakeMask & (QS_PAINT | QS_TIMER)) &&
            takeMessage(*queue, MessageFilter{}, PM_NOREMOVE, msg)) {
            return WAIT_OBJECT_0 + nCount;
        }
        const auto now = Clock::now();
        // INFINITE is a finite number of milliseconds in end, so it is excluded explicitly. A
        // timeout of 0 makes one full pass and returns here.
        if (dwMilliseconds != INFINITE && now >= end) {
            return WAIT_TIMEOUT;
        }
        std::unique_lock lock(queue->mutex);
        runLoopSources();
        const auto until = dwMilliseconds == INFINITE ? now + kSlice : std::min(end, now + kSlice);
        queue->wake.wait_until(lock, until);
    }
}

LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return lpPrevWndFunc ? lpPrevWndFunc(hWnd, Msg, wParam, lParam) : 0;
}

LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(lpPrevWndFunc, hWnd, Msg, wParam, lParam);
}

}  // extern "C"
