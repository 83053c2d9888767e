// The viewer's log: one line per call appended to the file that the registry value
// "Log File" under "Software\Orvane\PD" names; nothing when the value is absent.
#pragma once

#include <cstddef>

inline constexpr size_t kPDLogMessageSize = 1024;
inline constexpr size_t kPDLogLineSize = 2048;

// Reads the setting on the first call only.
bool PDIsLogEnabled();
void PDDebugInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes the message unchanged (a percent sign stays as it is).
void PDWriteLog(const char* message);

// Forgets the setting read, so that the next call reads it again (tests change registries).
void PDResetLogSetting();
