// The arrays that the animation's getters hand out: PDAlloc blocks owned by the caller.
#pragma once

#include <windows.h>

#include <cstring>
#include <vector>

#include "memory.h"

// A PDAlloc copy of the values, or null with *count 0 when there are none or it fails.
template <typename T>
T* PDAnimArray(const std::vector<T>& values, int* count) {
    *count = 0;
    if (values.empty()) {
        return nullptr;
    }
    auto* out = static_cast<T*>(PDAlloc(static_cast<DWORD>(values.size() * sizeof(T))));
    if (!out) {
        return nullptr;
    }
    std::memcpy(out, values.data(), values.size() * sizeof(T));
    *count = static_cast<int>(values.size());
    return out;
}

// Appends a part's PDAlloc block of n values and frees it.
template <typename T>
void PDAnimTake(std::vector<T>& all, T* part, int n) {
    if (part) {
        if (n > 0) {
            all.insert(all.end(), part, part + n);
        }
        PDFree(part);
    }
}
