// The sharing byte buffer: a heap block whose hidden 8-byte header (capacity, length)
// stands in front of the data; the buffer is known by its data pointer and null is the
// empty buffer. Lists are buffers of 32-bit elements. Also the little-endian and OEM
// text helpers of the sharing layer.
#pragma once

#include <windows.h>

#include <cstdint>

// A buffer never holds more than this; larger requests fail as out of memory.
inline constexpr DWORD kPDBufMaxLength = 0x3FFFFFF0u;

BYTE* PDBufAlloc(DWORD length);
BYTE* PDBufResize(BYTE* buffer, DWORD length);
BYTE* PDBufFromRange(const void* begin, const void* end);
void PDBufFree(BYTE* buffer);
void PDBufRelease(BYTE** buffer);
DWORD PDBufLength(const BYTE* buffer);
DWORD PDBufCapacity(const BYTE* buffer);
BYTE* PDBufEnd(BYTE* buffer);
// false (the buffer unchanged) when memory is out.
bool PDBufWriteAt(BYTE*& buffer, DWORD position, const void* bytes, DWORD count);
bool PDBufInsertAt(BYTE*& buffer, DWORD position, const void* bytes, DWORD count);
void PDBufErase(BYTE* buffer, DWORD from, DWORD to);

// 32-bit element lists over the buffer.
DWORD PDListCount(const BYTE* list);
DWORD PDListAt(const BYTE* list, DWORD index);
bool PDListAppend(BYTE*& list, DWORD value);
void PDListRemoveAt(BYTE* list, DWORD index);

WORD PDGetLE16(const void* at);
DWORD PDGetLE32(const void* at);
uint64_t PDGetLE64(const void* at);
void PDPutLE16(void* at, WORD value);
void PDPutLE32(void* at, DWORD value);
void PDPutLE64(void* at, uint64_t value);

// Terminated conversions; out receives a new sharing buffer (freed with PDBufFree).
bool PDWideToOem(const WCHAR* text, BYTE** out);
bool PDOemToWide(const char* text, BYTE** out);
// Creates an empty file named by the printf pattern (one %d) with a random number.
bool PDCreateUniqueFile(char* outPath, DWORD outSize, const char* pattern);
