// Turning a failed POSIX call into the Win32 last error.
#pragma once

#include <windows.h>

namespace win32 {

// The Win32 error code closest to an errno value.
DWORD ErrorFromErrno(int err);

// SetLastError(ErrorFromErrno(err)); for use in failure paths.
void SetLastErrorFromErrno(int err);

}  // namespace win32
