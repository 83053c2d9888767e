// Code pages: conversions between 8-bit text and UTF-16, lead bytes, and the ANSI
// string comparison that depends on the active code page.
#pragma once

#include "types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_COMPOSITECHECK 0x00000200
#define WC_DEFAULTCHAR 0x00000040
#define WC_ERR_INVALID_CHARS 0x00000080
#define WC_NO_BEST_FIT_CHARS 0x00000400

extern "C" {
// The active code pages of this system: Western European ANSI and the US OEM page.
UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar);
int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                               LPBOOL lpUsedDefaultChar);

BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);

#define KL_NAMELENGTH 9
// The active keyboard layout as eight hexadecimal digits ("00000409").
BOOL WINAPI GetKeyboardLayoutNameA(LPSTR pwszKLID);

// Compares two ANSI strings ignoring case; negative, 0 or positive.
int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
}

namespace pd::kernel {
// Stand in for a system of another ANSI page (a known single- or double-byte page; false
// otherwise) or keyboard layout (null for the default).
bool setAnsiCodePage(UINT codePage);
void setKeyboardLayoutName(const char* name);
}  // namespace pd::kernel
