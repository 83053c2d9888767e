// Point lists handed to callers: one C-heap block per list, released with free.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace geometry {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using HeapArray = std::unique_ptr<T[], FreeDeleter>;
using PointBuffer = HeapArray<POINT>;

// A block of count points (at least one byte so that a count of 0 still succeeds).
inline POINT* AllocPoints(size_t count) {
    if (count > SIZE_MAX / sizeof(POINT)) return nullptr;
    return static_cast<POINT*>(std::malloc(count ? count * sizeof(POINT) : 1));
}

inline POINT* CopyPoints(const POINT* points, size_t count) {
    POINT* copy = AllocPoints(count);
    if (copy && count) std::memcpy(copy, points, count * sizeof(POINT));
    return copy;
}

}  // namespace geometry
