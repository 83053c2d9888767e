// Thin wrappers over the system calls that several parts of the viewer need in one form.
#pragma once

#include <windows.h>

// Fills the extended version structure, falling back to the basic one.
OSVERSIONINFOEXA* PDGetVersionInfo(OSVERSIONINFOEXA* out);
bool PDIsWinNT();
int PDGetSystemCharset();

HMODULE PDLoadLibrary(const char* name);
BOOL PDFreeLibrary(HMODULE module);
FARPROC PDGetProcAddress(HMODULE module, const char* name);

namespace PDOS {
// out holds MAX_PATH characters; empty when the call fails.
char* GetModuleFileName(char* out, HMODULE module);
}  // namespace PDOS

// The module's folder, the name and ".DLL"; out holds MAX_PATH characters.
char* PDMakeModuleDllPath(char* out, HMODULE module, const char* name);
