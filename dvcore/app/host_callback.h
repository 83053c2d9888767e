// The host's global callback: the viewer's call-outs to the program that embeds it.
#pragma once

#include <windows.h>

using PDHostCallback = int (*)(int type, int command, DWORD_PTR value1, DWORD_PTR value2);

inline PDHostCallback& PDHostCallbackSlot() {
    static PDHostCallback callback = nullptr;
    return callback;
}

inline void PDSetHostCallback(PDHostCallback callback) { PDHostCallbackSlot() = callback; }

// Calls the host under a nesting count; nothing without a callback. Returns the nesting.
inline int PDCallHost(int type, int command, DWORD_PTR value1, DWORD_PTR value2) {
    static thread_local int nesting = 0;
    if (!PDHostCallbackSlot()) {
        return nesting;
    }
    ++nesting;
    int depth = nesting;
    PDHostCallbackSlot()(type, command, value1, value2);
    --nesting;
    return depth;
}
