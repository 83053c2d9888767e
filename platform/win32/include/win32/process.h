// Starting other programs: CreateProcessA over posix_spawn. A program named "X.exe" is
// the executable "X" (the extension dropped, the name compared without case) in the
// named folder, as LoadLibraryA finds modules; without a folder, in the current folder
// and then in the calling program's. The command line is split into arguments by the
// Windows rules. Process and thread handles become signalled when the program ends;
// both report its exit code (GetExitCodeProcess). Windows and consoles are not
// modelled: CREATE_NO_WINDOW and the show state are accepted and change nothing.
#pragma once

#include "kernel.h"

#include <string>
#include <vector>

#define CREATE_NO_WINDOW 0x08000000u
#define STARTF_USESHOWWINDOW 0x00000001u
#define SW_HIDE 0

struct STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOA = STARTUPINFOA*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

extern "C" {
// lpApplicationName, when given, names the program (argv[0] still comes from the command
// line); otherwise the command line's first argument does. lpEnvironment must be null
// (the child inherits this process's environment); creation flags other than
// CREATE_NO_WINDOW fail with ERROR_INVALID_PARAMETER. A program that cannot be found
// fails with ERROR_FILE_NOT_FOUND.
BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES lpProcessAttributes,
                           LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles, DWORD dwCreationFlags,
                           LPVOID lpEnvironment, LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                           LPPROCESS_INFORMATION lpProcessInformation);
// STILL_ACTIVE while the program runs; then its exit status, or 0xC0000000 plus the
// signal's number when a signal ended it.
BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
}

namespace win32 {
// The command line split into arguments the way Windows programs split theirs: blanks
// and tabs separate; quotes group (a doubled quote inside quotes is one quote);
// backslashes are literal unless they precede a quote, when each pair gives one
// backslash and an odd one makes the quote literal. The first argument, the program,
// ends at the next blank outside quotes and takes backslashes as they are.
std::vector<std::string> SplitCommandLine(const char* commandLine);
}  // namespace win32
