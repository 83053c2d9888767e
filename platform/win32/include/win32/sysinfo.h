// What the system reports about itself (version, language) and debugger output.
#pragma once

#include "kernel.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 1u

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
};
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using POSVERSIONINFOA = OSVERSIONINFOA*;

// The extended record: the plain one followed by the service pack and product fields.
struct OSVERSIONINFOEXA : OSVERSIONINFOA {
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
using LPOSVERSIONINFOEXA = OSVERSIONINFOEXA*;
using POSVERSIONINFOEXA = OSVERSIONINFOEXA*;

static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);

// The Windows version callers see is a setting, so every version branch can be run:
//   PD_WINDOWS_VERSION = [nt:|9x:|32s:]MAJOR.MINOR[.BUILD][ service pack text]
// e.g. "5.1.2600 Service Pack 3" (the default, Windows XP), "9x:4.10.2222 A"
// (Windows 98), "nt:4.0.1381" (NT 4.0), "6.1.7601". The platform defaults to NT.
// PD_SYSTEM_LANGID (decimal, default 1033) is the system's default language id.
extern "C" {
DWORD WINAPI GetVersion();
// Takes OSVERSIONINFOA (148 bytes) or OSVERSIONINFOEXA (156), told apart by
// dwOSVersionInfoSize; any other size fails with ERROR_INSUFFICIENT_BUFFER.
BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
LANGID WINAPI GetSystemDefaultLangID();
// The user the process runs as; pcbBuffer counts the terminator in and out. Too small a
// buffer fails with ERROR_INSUFFICIENT_BUFFER and the size needed.
BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);

// Written to stderr only while PD_DEBUG_OUTPUT is set (to anything but "" or "0").
void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
}
