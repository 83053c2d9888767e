// Links of stored chains (next page header, next object table) counted from a base
// position: a link is followed only forward and within the data, so that no chain read from
// a file can loop.
#pragma once

#include <cstdint>

inline constexpr int kPDChainEnd = -1;

// The position the link leads to, or kPDChainEnd for the end mark and for a link that points
// back, at the item just read or outside the data.
inline int PDFollowChainLink(int base, int next, int reached, int length) {
    if (next < 0) {
        return kPDChainEnd;
    }
    int64_t target = static_cast<int64_t>(base) + next;
    if (target < reached || target >= length) {
        return kPDChainEnd;
    }
    return static_cast<int>(target);
}
