// The viewer's heap, wide-string, bit and charset helpers.
#include "memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "debug_trace.h"

void* PDAlloc(unsigned size) {
    // A request for 0 bytes takes 1, so a null result means only that memory ran out.
    return std::malloc(size == 0 ? 1 : size);
}

void PDFree(void* block) {
    if (block) {
        std::free(block);
    }
}

void* PDRealloc(void* block, int size) {
    if (size < 0) {
        // The block is neither freed nor changed here, so the caller still owns it.
        return nullptr;
    }
    if (!block) {
        return PDAlloc(static_cast<unsigned>(size));
    }
    // Asking for 1 byte avoids `realloc` with size 0, which may free the block. On failure the old
    // block stays valid, so keep its pointer until the result is checked.
    return std::realloc(block, size == 0 ? 1 : static_cast<size_t>(size));
}

void PDZeroMemory(void* buf, int size) {
    if (buf && size > 0) {
        std::memset(buf, 0, static_cast<size_t>(size));
    }
}

char* pd_strdup(const char* s) {
    if (!s) {
        return nullptr;
    }
    size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(PDAlloc(static_cast<unsigned>(n)));
    if (copy) {
        std::memcpy(copy, s, n);
    }
    return copy;
}

WCHAR* pd_wcsdup(const WCHAR* s) {
    if (!s) {
        return nullptr;
    }
    unsigned n = static_cast<unsigned>(pd_wcslen(s)) + 1;
    auto* copy = static_cast<WCHAR*>(PDAlloc(n * sizeof(WCHAR)));
    if (copy) {
        std::memcpy(copy, s, n * sizeof(WCHAR));
    }
    return copy;
}

int pd_wcslen(const WCHAR* s) {
    int n = 0;
    if (s) {
        while (s[n]) {
            ++n;
        }
    }
    return n;
}

int pd_wcscpy(WCHAR* dst, const WCHAR* src) {
    int n = pd_wcslen(src);
    // The extra unit is the terminator: `dst` needs room for n + 1 units, must not overlap `src`,
    // and neither may be null.
    std::memcpy(dst, src, (static_cast<size_t>(n) + 1) * sizeof(WCHAR));
    return n;
}

int pd_wcscmp(const WCHAR* a, const WCHAR* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    // The first differing unit decides, and a terminator counts as 0: "ab" against "abc" gives 0 -
    // 99 = -99.
    return static_cast<int>(*a) - static_cast<int>(*b);
}

int pd_wcsncpy(WCHAR* dst, const WCHAR* src, unsigned n) {
    unsigned i = 0;
    for (; i < n && src[i]; ++i) {
        dst[i] = src[i];
    }
    // Always terminates, so `dst` needs n + 1 units: with n = 3, "abcd" becomes "abc" plus a zero
    // in dst[3], and 3 is returned.
    dst[i] = 0;
    return static_cast<int>(i);
}

int PDTestBit(unsigned value, int bit) {
    // Bit numbers wrap at 32, so 35 tests bit 3 and -1 tests bit 31.
    return static_cast<int>((value >> (static_cast<unsigned>(bit) % 32)) & 1u);
}

void PDSetBit(int* value, unsigned bit, bool on) {
    // The wrap keeps the shift below 32, beyond which it would be undefined.
    unsigned mask = 1u << (bit % 32);
    auto v = static_cast<unsigned>(*value);
    *value = static_cast<int>(on ? (v | mask) : (v & ~mask));
}

int PDCharsetToCodePage(BYTE charset) {
    struct Entry {
        BYTE charset;
        int codePage;
    };
    static constexpr Entry kTable[] = {
        {0, 1252},   {128, 932},  {129, 949},  {134, 936},  {136, 950},
        {161, 1253}, {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
        {186, 1257}, {204, 1251}, {222, 874},  {238, 1250},
    };
    for (const Entry& e : kTable) {
        if (e.charset == charset) {
            return e.codePage;
        }
    }
    // 0 is also the value of CP_ACP, so handing it to a conversion call selects the system's ANSI
    // code page.
    return 0;
}

int PDGetConvertedLength(const void* str, bool wideToAnsi) {
    if (!str) {
        return 0;
    }
    int n = wideToAnsi ? WideCharToMultiByte(CP_ACP, 0, static_cast<const WCHAR*>(str), -1, nullptr, 0, nullptr, nullptr)
                       : MultiByteToWideChar(CP_ACP, 0, static_cast<const char*>(str), -1, nullptr, 0);
    // Given -1 as length, both calls count the terminator, which is taken off here; a buffer needs
    // one more. The unit is bytes for ANSI output and WCHARs for wide. Failure and an empty string
    // both give 0.
    return n > 0 ? n - 1 : 0;
}

void PDDebugOutput(const char* fmt, ...) {
    static constexpr char kPrefix[] = "PDInfo, ";
    va_list args;
    va_start(args, fmt);
    PDFormatDebugLine(kPrefix, fmt, args);
    va_end(args);
}
