// Reading back what the font recorder wrote, for its tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// The recorder's writer: appends each piece of the package to the byte vector `user` names,
// refusing a piece that does not follow the last.
inline int RecCollectPackage(const BYTE* bytes, int length, int offset, void* user) {
    auto* out = static_cast<std::vector<BYTE>*>(user);
    if (offset != static_cast<int>(out->size())) {
        return 1;
    }
    out->insert(out->end(), bytes, bytes + length);
    return 0;
}

// The controlled coordinates at the head of a mode-0 simple program: x values, then y values.
inline bool RecDecodeControls(const std::vector<BYTE>& program, std::vector<int>* xs, std::vector<int>* ys) {
    size_t at = 0;
    auto next = [&](int* v) {
        if (at >= program.size()) return false;
        *v = program[at++];
        return true;
    };
    int flags = 0, nx = 0, ny = 0;
    if (!next(&flags) || (flags & 0x80)) return false;
    if (flags & 4) {
        int both = 0;
        if (!next(&both)) return false;
        nx = both & 15, ny = both >> 4;
    } else {
        if ((flags & 1) && !next(&nx)) return false;
        if ((flags & 2) && !next(&ny)) return false;
    }
    int previous = 0, mask = 0;
    for (int i = 0; i < nx + ny; ++i) {
        if (i % 8 == 0 && !next(&mask)) return false;
        int v = 0;
        if (mask & (1 << (i % 8))) {
            int hi = 0, lo = 0;
            if (!next(&hi) || !next(&lo)) return false;
            v = static_cast<int16_t>((hi << 8) | lo);
        } else {
            int d = 0;
            if (!next(&d)) return false;
            v = previous + d;
        }
        (i < nx ? xs : ys)->push_back(v);
        previous = v;
    }
    return true;
}
