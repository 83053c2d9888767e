// Kernel calls on modules. A module is a shared library of the project: the Windows
// name "MBPACK.DLL" (any case, any extension or none) stands for MBPACK.so in the
// folder of the module whose code asks for it, then in the executable's folder; a
// name with a folder looks only there.
#pragma once

#include "kernel.h"

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x00000001u
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x00000002u
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x00000004u

// A module whose entries are called by ordinal (MAKEINTRESOURCEA(n) as the name) exports
// its table of them under this name; GetProcAddress looks ordinals up there.
#define PD_ORDINAL_TABLE_NAME "PDOrdinalExports"

struct PDOrdinalExport {
    WORD ordinal;
    FARPROC entry;
};

struct PDOrdinalTable {
    const PDOrdinalExport* entries;
    unsigned count;
};

// A module that may refuse to be loaded (a DLL whose process attach fails) exports this
// entry, BOOL (void): LoadLibrary calls it once the module is first loaded in the process,
// after its static constructors; FALSE unloads it again and the load fails with
// ERROR_DLL_INIT_FAILED.
#define PD_MODULE_ATTACH_NAME "PDModuleAttach"
using PDModuleAttachProc = BOOL (*)();

extern "C" {
// LoadLibraryA for the module that holds the address.
HMODULE WINAPI LoadLibraryForModuleA(LPCSTR lpLibFileName, const void* lpAddressInModule);
// Each module's own; the linker gives every executable and shared library one.
extern __attribute__((visibility("hidden"))) void* __dso_handle;
BOOL WINAPI FreeLibrary(HMODULE hLibModule);
FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// nullptr names the executable.
DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
// The folder of the platform's own libraries (this kernel's folder), without a trailing
// separator: its length, or the size needed (terminator included) when it does not fit.
UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, the module that holds the address: how
// a module finds its own handle.
BOOL WINAPI GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);
}

// Every module has a LoadLibraryA of its own, so that calls, also through its address,
// name the module they are made from: a return address would name the wrong one when
// the compiler turns the caller's last call into a jump. The kernel also exports one by
// the name, which goes by the return address, for callers that look it up.
#ifndef PD_WIN32_KERNEL_EXPORTS_LOAD_LIBRARY
static inline HMODULE WINAPI(LoadLibraryA)(LPCSTR lpLibFileName) {
    return LoadLibraryForModuleA(lpLibFileName, &__dso_handle);
}
#endif
