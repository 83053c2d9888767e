// Thread hooks: the keyboard hook sees key messages as the thread takes them.
#include "message_sources.h"
#include "window_table.h"

#include <algorithm>

namespace pd::user {

namespace {

// Guards g_nextHook and hookOwners(); each thread's hook list is under its own queue's mutex. No
// function here holds both at once, so they need no lock order.
std::mutex g_hookMutex;
uintptr_t g_nextHook = 0x20000;

// Which thread queue holds a hook, so CallNextHookEx and UnhookWindowsHookEx find it.
std::vector<std::pair<HHOOK, DWORD>>& hookOwners() {
    static auto* owners = new std::vector<std::pair<HHOOK, DWORD>>;
    return *owners;
}

// Returns copies, so the caller can run a hook procedure after the queue's mutex is released. The
// copies keep the queue's order, newest first.
std::vector<Hook> hooksOfKind(ThreadQueue& queue, int kind) {
    std::lock_guard lock(queue.mutex);
    std::vector<Hook> out;
    for (const auto& hook : queue.hooks) {
        if (hook.kind == kind) {
            out.push_back(hook);
        }
    }
    return out;
}

}  // namespace

// True when the newest keyboard hook returns nonzero. Older hooks run only if that one passes the
// message on, and its return value alone decides.
bool keyboardHooksEat(ThreadQueue& queue, const MSG& msg, bool remove) {
    const auto hooks = hooksOfKind(queue, WH_KEYBOARD);
    if (hooks.empty()) {
        return false;
    }
    // The chain starts at the newest hook; each hook passes on through CallNextHookEx.
    return hooks.front().proc(remove ? HC_ACTION : HC_NOREMOVE, msg.wParam, msg.lParam) != 0;
}

}  // namespace pd::user

using namespace pd::user;

extern "C" {

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE, DWORD dwThreadId) {
    if (!lpfn || (idHook != WH_KEYBOARD && idHook != WH_GETMESSAGE && idHook != WH_CALLWNDPROC &&
                  idHook != WH_MOUSE && idHook != WH_CBT && idHook != WH_MSGFILTER)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (dwThreadId == 0) {
        // Global hooks need other processes; only thread hooks exist here.
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto queue = queueOfThread(dwThreadId);
    if (!queue) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return nullptr;
    }
    HHOOK handle;
    {
        std::lock_guard lock(g_hookMutex);
        handle = reinterpret_cast<HHOOK>(g_nextHook);
        // Handles go 0x20000, 0x20004 and so on and are not handed out again after unhooking, so
        // an old handle doesn't match a newer hook.
        g_nextHook += 4;
        hookOwners().emplace_back(handle, dwThreadId);
    }
    std::lock_guard lock(queue->mutex);
    // Inserting at the front keeps the list newest first, which both keyboardHooksEat and
    // CallNextHookEx rely on.
    queue->hooks.insert(queue->hooks.begin(), Hook{handle, idHook, lpfn});
    return handle;
}

BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk) {
    DWORD threadId = 0;
    {
        std::lock_guard lock(g_hookMutex);
        auto& owners = hookOwners();
        auto it = std::find_if(owners.begin(), owners.end(), [&](auto& o) { return o.first == hhk; });
        if (it == owners.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Copied out before the erase, which invalidates the iterator.
        threadId = it->second;
        owners.erase(it);
    }
    // A missing queue still counts as success, as the owner entry is already gone.
    if (auto queue = queueOfThread(threadId)) {
        std::lock_guard lock(queue->mutex);
        std::erase_if(queue->hooks, [&](const Hook& h) { return h.handle == hhk; });
    }
    return TRUE;
}

// Looks for the hook in the calling thread's own queue, then for the next older one of the same
// kind. With keyboard hook B, a mouse hook and keyboard hook A in the list, B passes on to A.
LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam) {
    auto queue = currentQueue();
    HOOKPROC next = nullptr;
    {
        std::lock_guard lock(queue->mutex);
        auto it = std::find_if(queue->hooks.begin(), queue->hooks.end(), [&](const Hook& h) { return h.handle == hhk; });
        // A hook no longer in the list, such as one that unhooked itself before passing on, ends
        // the chain with 0.
        if (it != queue->hooks.end()) {
            const int kind = it->kind;
            for (++it; it != queue->hooks.end(); ++it) {
                if (it->kind == kind) {
                    next = it->proc;
                    break;
                }
            }
        }
    }
    // Called with the mutex released, because the next procedure may come back into CallNextHookEx
    // or unhook itself, and both take that mutex.
    return next ? next(nCode, wParam, lParam) : 0;
}

}  // extern "C"
