// Runs of 32-bit pixels set to one value: the one loop that both the platform's fills and
// the drawing code that writes a DIB section in place use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pd::gdi {

// Sets n pixels to one value, 32 bytes a step in two vector words: a plain loop leaves gcc
// -O2 storing one pixel at a time, and a block copied from the stack makes it reload and
// spill the block every step.
inline void FillPixels(uint32_t* p, ptrdiff_t n, uint32_t value) {
    typedef uint32_t FourPixels __attribute__((vector_size(16)));
    const FourPixels four = {value, value, value, value};
    ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::memcpy(p + i, &four, sizeof four);
        std::memcpy(p + i + 4, &four, sizeof four);
    }
    for (; i < n; ++i)
        p[i] = value;
}

}  // namespace pd::gdi
