// The host's global callback: the viewer's call-outs to the program that embeds it, and
// the info-page handler through which the host may take over the page view's messages.
#pragma once

#include <windows.h>

// A call-out's kind and command, numbered as the call-outs give them.
enum PDCallbackType : int {};
enum PDCallbackCommand : int {};
// The host's callback as the host declares it: the two values are its records' addresses or
// plain numbers.
using PDHostCallback = long (*)(PDCallbackType type, PDCallbackCommand command, void* value1, void* value2);
using PDInfoPageHandler = bool (*)(unsigned message, unsigned wParam, long lParam, void* user);

inline PDHostCallback& PDHostCallbackSlot() {
    static PDHostCallback callback = nullptr;
    return callback;
}

// The number of host callbacks running on the stack.
inline int& PDHostCallNesting() {
    static int nesting = 0;
    return nesting;
}

inline void PDSetHostCallback(PDHostCallback callback) { PDHostCallbackSlot() = callback; }

// Calls the host under the nesting count; nothing without a callback. Returns the count as
// it stands afterwards: 0 when this was the outermost call.
inline int PDCallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    int& nesting = PDHostCallNesting();
    if (!PDHostCallbackSlot()) {
        return nesting;
    }
    ++nesting;
    PDHostCallbackSlot()(static_cast<PDCallbackType>(type), static_cast<PDCallbackCommand>(command),
                         reinterpret_cast<void*>(value1), reinterpret_cast<void*>(value2));
    --nesting;
    return nesting;
}

struct PDInfoPageHook {
    PDInfoPageHandler handler = nullptr;
    void* user = nullptr;
};

inline PDInfoPageHook& PDInfoPageHookSlot() {
    static PDInfoPageHook hook;
    return hook;
}

inline void PDSetInfoPageHandler(PDInfoPageHandler handler, void* user) {
    PDInfoPageHookSlot() = PDInfoPageHook{handler, user};
}

// The host's answer; false when no handler is registered.
inline bool PDCallInfoPageHandler(unsigned message, unsigned wParam, long lParam) {
    const PDInfoPageHook& hook = PDInfoPageHookSlot();
    return hook.handler ? hook.handler(message, wParam, lParam, hook.user) : false;
}
