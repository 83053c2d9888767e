// The tick count that build delays and auto-advance are timed by; tests put a clock of their
// own in its place.
#pragma once

#include <windows.h>

#include <cstdlib>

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

// The milliseconds by which slide transitions and build effects pace their frames, the
// yield of their busy waits and the generator of their random picks; tests put their own in
// place, so that a frame sequence runs at once and repeats.
using PDEffectClockSource = DWORD (*)();
using PDEffectRandomSource = int (*)();

inline PDEffectClockSource& PDEffectClockSlot() {
    static PDEffectClockSource source = nullptr;
    return source;
}

inline PDEffectRandomSource& PDEffectRandomSlot() {
    static PDEffectRandomSource source = nullptr;
    return source;
}

// Null brings the system's millisecond clock back.
inline void PDSetEffectClock(PDEffectClockSource source) { PDEffectClockSlot() = source; }

inline DWORD PDEffectClock() {
    PDEffectClockSource source = PDEffectClockSlot();
    return source ? source() : timeGetTime();
}

// Gives the processor away in a busy wait; a clock of the tests' own needs no yield.
inline void PDEffectYield() {
    if (!PDEffectClockSlot()) {
        Sleep(0);
    }
}

// Busy waits until at least ms milliseconds have passed since the call.
inline void PDEffectWait(DWORD ms) {
    const DWORD start = PDEffectClock();
    while (PDEffectClock() - start + 1 <= ms) {
    }
}

// Null brings the C library's generator back. Results lie in 0..32767 either way.
inline void PDSetEffectRandom(PDEffectRandomSource source) { PDEffectRandomSlot() = source; }

inline int PDEffectRandom() {
    PDEffectRandomSource source = PDEffectRandomSlot();
    return (source ? source() : rand()) & 0x7FFF;
}
