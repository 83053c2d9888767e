// The tick count that build delays and auto-advance are timed by; tests put a clock of their
// own in its place.
#pragma once

#include <windows.h>

using PDTickSource = DWORD (*)();

inline PDTickSource& PDTickSourceSlot() {
    static PDTickSource source = nullptr;
    return source;
}

// Null brings the system tick count back.
inline void PDSetTickSource(PDTickSource source) { PDTickSourceSlot() = source; }

inline DWORD PDGetAnimTicks() {
    PDTickSource source = PDTickSourceSlot();
    return source ? source() : GetTickCount();
}
