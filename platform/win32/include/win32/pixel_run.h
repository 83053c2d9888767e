// Runs of 32-bit pixels set to one value, and tested for fourth bytes: the loops that both
// the platform's drawing and the code that writes a DIB section in place use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace pd::gdi {

// Sets n pixels to one value, 32 bytes a step in two vector words: a plain loop leaves gcc
// -O2 storing one pixel at a time, and a block copied from the stack makes it reload and
// spill the block every step.
inline void FillPixels(uint32_t* p, ptrdiff_t n, uint32_t value) {
#if defined(__x86_64__)
    // Long runs (a page's rows) take the string store, which writes whole cache lines
    // without reading them in first: a quarter faster than vector stores over a page.
    constexpr ptrdiff_t kStringStorePixels = 256;
    if (n >= kStringStorePixels) {
        const uint64_t two = uint64_t{value} << 32 | value;
        void* at = p;
        size_t words = size_t(n) / 2;
        asm volatile("rep stosq" : "+D"(at), "+c"(words) : "a"(two) : "memory");
        if (n % 2)
            p[n - 1] = value;
        return;
    }
#endif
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

// Sets n pixels to one value with stores that bypass the caches, 64 bytes a step: for fills
// of far more memory than the caches hold (a page picture of tens of megabytes), which
// ordinary stores would first read in line by line and then push out again. A run of such
// fills ends with FinishStreamingFills() before the pixels are read or drawn over.
inline void FillPixelsStreaming(uint32_t* p, ptrdiff_t n, uint32_t value) {
#if defined(__x86_64__)
    ptrdiff_t i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t>(p + i) & 63) != 0; ++i)
        p[i] = value;
    const __m128i four = _mm_set1_epi32(static_cast<int>(value));
    for (; i + 16 <= n; i += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i), four);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 4), four);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 8), four);
        _mm_stream_si128(reinterpret_cast<__m128i*>(p + i + 12), four);
    }
    for (; i < n; ++i)
        p[i] = value;
#else
    FillPixels(p, n, value);
#endif
}

// Orders the streaming stores before whatever follows.
inline void FinishStreamingFills() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
}

// Asks for the cache lines of n pixels, a line (16 pixels) at a time: a shape's next row
// lies a whole picture row on, where the processor's own prefetching does not look, and a
// picture far larger than the caches (one filled around them) must come from memory.
inline void PrefetchPixels(const uint32_t* p, ptrdiff_t n) {
#if defined(__x86_64__)
    constexpr ptrdiff_t kLinePixels = 16;
    if (n <= 0)
        return;
    for (ptrdiff_t i = 0; i < n; i += kLinePixels)
        _mm_prefetch(reinterpret_cast<const char*>(p + i), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(p + n - 1), _MM_HINT_T0);
#else
    (void)p;
    (void)n;
#endif
}

// Copies n pixels (the runs may not overlap) and tells whether any carried a non-zero
// fourth byte: one pass, 32 bytes a step, instead of a copy and a second read.
inline bool CopyPixelsTestingFourthBytes(uint32_t* to, const uint32_t* from, ptrdiff_t n) {
    typedef uint32_t FourPixels __attribute__((vector_size(16)));
    FourPixels seen = {0, 0, 0, 0};
    ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        FourPixels a, b;
        std::memcpy(&a, from + i, sizeof a);
        std::memcpy(&b, from + i + 4, sizeof b);
        std::memcpy(to + i, &a, sizeof a);
        std::memcpy(to + i + 4, &b, sizeof b);
        seen |= a | b;
    }
    uint32_t any = seen[0] | seen[1] | seen[2] | seen[3];
    for (; i < n; ++i) {
        to[i] = from[i];
        any |= from[i];
    }
    return (any & 0xFF000000u) != 0;
}

// True when any of n pixels has a non-zero fourth byte; 32 bytes a step, in two vector words
// that both compilers keep whole.
inline bool AnyFourthByte(const uint32_t* p, ptrdiff_t n) {
    typedef uint32_t FourPixels __attribute__((vector_size(16)));
    FourPixels low = {0, 0, 0, 0}, high = low;
    ptrdiff_t i = 0;
    for (; i + 8 <= n; i += 8) {
        FourPixels a, b;
        std::memcpy(&a, p + i, sizeof a);
        std::memcpy(&b, p + i + 4, sizeof b);
        low |= a;
        high |= b;
    }
    low |= high;
    uint32_t any = low[0] | low[1] | low[2] | low[3];
    for (; i < n; ++i)
        any |= p[i];
    return (any & 0xFF000000u) != 0;
}

}  // namespace pd::gdi
