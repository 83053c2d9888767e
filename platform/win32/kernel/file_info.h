// What a file's POSIX status means in Win32 terms: attributes and file times.
#pragma once

#include <windows.h>

#include <sys/stat.h>

#include <ctime>

namespace win32 {

// FILETIME counts 100 ns intervals since 1601-01-01 UTC.
constexpr ULONGLONG kFileTimeTicksPerSecond = 10'000'000;
constexpr ULONGLONG kUnixEpochAsFileTime = 116'444'736'000'000'000ULL;

FILETIME FileTimeFromUnix(const timespec& time);

// A file without its owner's write permission is FILE_ATTRIBUTE_READONLY.
DWORD AttributesFromStat(const struct stat& st);

}  // namespace win32
