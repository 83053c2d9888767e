// Reference-counted memory blocks that modules hand to each other by a 32-bit handle.
// Every call returns MBMEMORY_OK (0) on success. Reads and writes move the bytes at an
// offset; the size comes back as the count moved, which is short at the block's end.
#pragma once

#include <cstdint>

using MBMEMHANDLE = uint32_t;

#define MBMEMORY_OK 0
#define MBMEMORY_ERROR_HANDLE 1
#define MBMEMORY_ERROR_PARAMETER 2
#define MBMEMORY_ERROR_MEMORY 3

extern "C" {
// A new zeroed block of size bytes with one reference.
int MBMemoryAlloc(int size, MBMEMHANDLE* handle);
int MBMemoryAddRef(MBMEMHANDLE handle);
// The block goes with its last reference.
int MBMemoryRelease(MBMEMHANDLE handle);
int MBMemoryGetSize(MBMEMHANDLE handle, int* size);
int MBMemoryRead(MBMEMHANDLE handle, int offset, void* buffer, int* size);
int MBMemoryWrite(MBMEMHANDLE handle, int offset, const void* data, int* size);
}
