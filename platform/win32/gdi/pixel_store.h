// Memory for pixel stores: large blocks come back from a small cache of released ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace pd::gdi {

// A block of at least `bytes`; large ones may be reused, with any contents. Null when the
// memory cannot be had.
void* AcquirePixelBlock(size_t bytes);
// Gives a block back; `bytes` is what was asked for.
void ReleasePixelBlock(void* block, size_t bytes);
// Drops every cached block (tests, and callers that know the pictures are gone for good).
void TrimPixelBlocks();
// Bytes the cache holds now.
size_t CachedPixelBytes();

// Fresh memory from the system is faulted in page by page on first touch, which costs far
// more than drawing a page into it; pictures of the same size come and go all the time
// (one per rendered page, per transition frame, per gradient), so their memory is kept.
template <class T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <class U>
    PixelAllocator(const PixelAllocator<U>&) {}
    T* allocate(size_t n) {
        void* p = n > SIZE_MAX / sizeof(T) ? nullptr : AcquirePixelBlock(n * sizeof(T));
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t n) { ReleasePixelBlock(p, n * sizeof(T)); }
    // Growing leaves new pixels unset: their owner fills them in one pass (the standard
    // allocator's zeroing is a memset, through an allocator of one's own it would be a loop).
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(static_cast<Args&&>(args)...);
    }
    template <class U>
    bool operator==(const PixelAllocator<U>&) const {
        return true;
    }
};

using PixelStore = std::vector<uint8_t, PixelAllocator<uint8_t>>;
// Pixels of a picture-sized scratch copy; resizing leaves them unset.
template <class T>
using PixelVector = std::vector<T, PixelAllocator<T>>;

}  // namespace pd::gdi
