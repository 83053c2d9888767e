// Trace lines for the debugger: bounded formatting and the debug-string call.
#include "debug_trace.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

size_t PDFormatDebugText(char* out, const char* prefix, const char* fmt, va_list args) {
    std::memset(out, 0, kPDDebugLineSize);
    size_t len = std::strlen(prefix);
    if (len > kPDDebugLineSize - 2) {
        len = kPDDebugLineSize - 2;
    }
    std::memcpy(out, prefix, len);
    if (fmt) {
        // Leave room for the newline and the terminator.
        size_t room = kPDDebugLineSize - 1 - len;
        std::vsnprintf(out + len, room, fmt, args);
        len += std::strlen(out + len);
    }
    out[len] = '\n';
    out[len + 1] = '\0';
    return len + 1;
}

void PDFormatDebugLine(const char* prefix, const char* fmt, va_list args) {
    char line[kPDDebugLineSize];
    PDFormatDebugText(line, prefix, fmt, args);
    OutputDebugStringA(line);
}

void PDDebugString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PDFormatDebugLine("", format, args);
    va_end(args);
}
