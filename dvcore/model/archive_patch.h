// Rewrites a value at an earlier position of an archive (a slot left by a one-pass writer)
// and returns to where the archive stood.
#pragma once

#include <windows.h>

#include "archive.h"

template <typename T>
void PDPatchAt(CPDArchive& ar, int slot, T value) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
    int end = ar.GetPosition();
    ar.Seek(kPDSeekBegin, slot);
    if constexpr (sizeof(T) == 1) {
        ar.WriteByte(static_cast<BYTE>(value));
    } else if constexpr (sizeof(T) == 2) {
        ar.WriteWord(static_cast<WORD>(value));
    } else {
        ar.WriteDWord(static_cast<DWORD>(value));
    }
    ar.Seek(kPDSeekBegin, end);
}
