// Thin wrappers over the system calls that several parts of the viewer need in one form.
#pragma once

#include <windows.h>

// Fills the extended version structure, falling back to the basic one.
OSVERSIONINFOEXA* PDGetVersionInfo(OSVERSIONINFOEXA* out);
bool PDIsWinNT();
int PDGetSystemCharset();

// Asks for WM_MOUSELEAVE when the mouse leaves the window.
BOOL PDTrackMouseLeave(HWND window);

HMODULE PDLoadLibrary(const char* name);
BOOL PDFreeLibrary(HMODULE module);
FARPROC PDGetProcAddress(HMODULE module, const char* name);

namespace PDOS {
// out holds MAX_PATH characters; empty when the call fails.
char* GetModuleFileName(char* out, HMODULE module);
}  // namespace PDOS

// The module's folder, the name and ".DLL"; out holds MAX_PATH characters.
char* PDMakeModuleDllPath(char* out, HMODULE module, const char* name);

int PDLoadStringA(HINSTANCE module, UINT id, char* buffer, int size);
HBITMAP PDLoadBitmapA(HINSTANCE module, LPCSTR name);
HCURSOR PDLoadCursorA(HINSTANCE module, LPCSTR name);

bool PDDeviceToLogical(HDC dc, POINT* points, int count);
bool PDLogicalToDevice(HDC dc, POINT* points, int count);
