// Callers' Win32 paths as POSIX paths, and path-aware error reporting.
#pragma once

#include <windows.h>

#include <string>

namespace win32 {

// The caller's path with '\' turned into '/'. A null or empty path or one that starts
// with a drive letter fails with ERROR_PATH_NOT_FOUND (last error set).
bool ToPosixPath(LPCSTR path, std::string& out);

// The Win32 error for a failed call on `path`: a missing entry is ERROR_FILE_NOT_FOUND
// when its folder exists and ERROR_PATH_NOT_FOUND when not.
DWORD ErrorForPath(int err, const std::string& path);
void SetLastErrorForPath(int err, const std::string& path);

// Hands text back in a caller's buffer the Win32 way: the length without terminator
// when it fits, else the size needed including the terminator (buffer untouched).
DWORD CopyToCallerBuffer(const std::string& text, LPSTR buffer, DWORD bufferSize);

// The absolute, lexically normalised form of a POSIX path ("." and ".." resolved,
// repeated separators folded) against the current folder. Keeps a trailing '/'.
bool AbsolutePath(const std::string& path, std::string& out);

}  // namespace win32
