// Byte scanning of the RTSP codec: character classes, numbers and keyword comparison.
#pragma once

#include <windows.h>

#include <cstddef>

enum class RtspCharClass { kToken, kBlank, kLine, kWord, kDigit };

inline bool RtspInClass(RtspCharClass cls, unsigned char c) {
    switch (cls) {
    case RtspCharClass::kToken:
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
    case RtspCharClass::kBlank:
        return c == ' ' || c == '\t';
    case RtspCharClass::kLine:
        return c != '\r' && c != '\n';
    case RtspCharClass::kWord:
        return c != ' ' && c != '\t' && c != '\r' && c != '\n';
    case RtspCharClass::kDigit:
        return c >= '0' && c <= '9';
    }
    return false;
}

// Moves `p` over the bytes of the class; true when it stopped before `end`.
inline bool RtspScan(const char*& p, const char* end, RtspCharClass cls) {
    while (p < end && RtspInClass(cls, static_cast<unsigned char>(*p)))
        ++p;
    return p < end;
}

// Reads a run of digits (no overflow check); fails only when the digits reach `end`.
inline bool RtspReadNumber(const char*& p, const char* end, DWORD& value) {
    DWORD v = 0;
    const char* q = p;
    while (q < end && RtspInClass(RtspCharClass::kDigit, static_cast<unsigned char>(*q)))
        v = v * 10 + static_cast<DWORD>(*q++ - '0');
    if (q >= end)
        return false;
    p = q;
    value = v;
    return true;
}

// Equal when the lengths match and the bytes match with A-Z folded to a-z.
inline bool RtspKeywordEquals(const char* a, size_t aLength, const char* b, size_t bLength) {
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

template <size_t N>
bool RtspKeywordIs(const char* begin, const char* end, const char (&keyword)[N]) {
    return RtspKeywordEquals(begin, static_cast<size_t>(end - begin), keyword, N - 1);
}
