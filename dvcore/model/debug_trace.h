// Trace lines for the debugger: bounded formatting and the debug-string call.
#pragma once

#include <cstdarg>
#include <cstddef>

// Longest debugger line, terminator included.
inline constexpr size_t kPDDebugLineSize = 1024;

// Formats prefix + text + "\n" into out (kPDDebugLineSize bytes), cutting the text
// so that the line and its newline always fit. Returns the line's length.
size_t PDFormatDebugText(char* out, const char* prefix, const char* fmt, va_list args);

// Formats as above and hands the line to the debugger.
void PDFormatDebugLine(const char* prefix, const char* fmt, va_list args);

void PDDebugString(const char* format, ...) __attribute__((format(printf, 1, 2)));
