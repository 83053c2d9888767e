/*
 * Hands out offsets from the two ends of one aligned region, checking each request before it moves
 * an offset. BottomAligned and TopTake round to 4 bytes, while BottomTake and TopAdjust move by
 * exact byte counts and accept negative ones to give space back.
 */
#include "recorder_arena.h"

CPDRecorderArena::CPDRecorderArena(int64_t length, int64_t context) {
    const int64_t end = length & ~int64_t(3);
    m_valid = length > 0 && context >= 0 && context <= end;
    if (!m_valid) {
        return;
    }
    // With length 1003 and context 10, end is 1000 and the shared area stops at 988.
    m_reserved = (end - context) & ~int64_t(3);
    ResetBottom();
    ResetTop();
}

bool CPDRecorderArena::Room(std::initializer_list<int64_t> sizes) const {
    int64_t need = 0;
    for (int64_t s : sizes) {
        if (s < 0) return false;
        // Three bytes is the most that rounding one block to 4 can cost.
        need += s + 3;
    }
    return need <= Free();
}

int64_t CPDRecorderArena::BottomAligned(int64_t n) {
    const int64_t at = (m_bottom + 3) & ~int64_t(3);
    if (n < 0 || at + n > m_top) {
        return -1;
    }
    m_bottom = at + n;
    return at;
}

int64_t CPDRecorderArena::BottomTake(int64_t n) {
    // A negative count gives bytes back, never below the base.
    if (m_bottom + n > m_top || m_bottom + n < m_base) {
        return -1;
    }
    const int64_t at = m_bottom;
    m_bottom += n;
    return at;
}

int64_t CPDRecorderArena::TopTake(int64_t n) {
    const int64_t at = (m_top - n) & ~int64_t(3);
    if (n < 0 || at < m_bottom) {
        return -1;
    }
    m_top = at;
    return at;
}

int64_t CPDRecorderArena::TopAdjust(int64_t n) {
    if (m_top - n < m_bottom || m_top - n > m_reserved) {
        return -1;
    }
    m_top -= n;
    return m_top;
}

int64_t CPDRecorderArena::RecordTake(int64_t n, int phase) {
    if (phase < 2) {
        return TopTake(n);
    }
    const int64_t at = (m_bottom + 3) & ~int64_t(3);
    // RestoreTopMark can raise m_top without raising m_lowestTop, so both limits are tested.
    if (n < 0 || at + n > m_lowestTop || at + n > m_top) {
        return -1;
    }
    m_bottom = at + n;
    return at;
}
