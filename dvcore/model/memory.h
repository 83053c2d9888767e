// The viewer's heap, wide-string, bit and charset helpers.
#pragma once

#include <windows.h>

void* PDAlloc(unsigned size);
void PDFree(void* block);
void* PDRealloc(void* block, int size);
void PDZeroMemory(void* buf, int size);

char* pd_strdup(const char* s);
// Wide strings are 16-bit (UTF-16), as stored in the viewer's records.
WCHAR* pd_wcsdup(const WCHAR* s);
int pd_wcslen(const WCHAR* s);
int pd_wcscpy(WCHAR* dst, const WCHAR* src);
int pd_wcscmp(const WCHAR* a, const WCHAR* b);
// dst must hold n + 1 characters.
int pd_wcsncpy(WCHAR* dst, const WCHAR* src, unsigned n);

int PDTestBit(unsigned value, int bit);
void PDSetBit(int* value, unsigned bit, bool on);

int PDCharsetToCodePage(BYTE charset);
// Bytes (wideToAnsi) or characters that the conversion in the ANSI code page needs,
// the terminator not counted.
int PDGetConvertedLength(const void* str, bool wideToAnsi);

// Writes one "PDInfo, " line to the debugger; bounded to 1024 bytes.
void PDDebugOutput(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
