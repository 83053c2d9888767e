// The conversion component's shared result handles: a value, a data pointer, the data's
// allocator kind, a thread mode and a reference count.
#pragma once

#include <windows.h>

struct PDResultHandle {
    DWORD value;
    void* data;
    // Low 4 bits: allocator kind; bits 4 to 7: thread mode.
    WORD flags;
    WORD references;
    // The critical section (mode 0x30) or the owning thread id (mode 0x40).
    void* guard;
};

inline constexpr WORD kPDHandleGuarded = 0x30;
inline constexpr WORD kPDHandleOwned = 0x40;
inline constexpr WORD kPDHandleModeMask = 0xF0;
inline constexpr WORD kPDHandleKindMask = 0x0F;
// Allocator kinds: ::operator new, new BYTE[], malloc, PDAlloc.
inline constexpr int kPDKindObject = 1;
inline constexpr int kPDKindObjectArray = 2;
inline constexpr int kPDKindRuntime = 3;
inline constexpr int kPDKindViewer = 4;

DWORD PDHandleGetValue(PDResultHandle* handle);
int PDHandleGetKind(PDResultHandle* handle);
// Takes the data out; frees the record with its last reference.
void* PDHandleDetach(PDResultHandle** reference);
// Frees the data as its kind says and empties the slot; true.
bool PDFreeByKind(void** slot, int kind);
