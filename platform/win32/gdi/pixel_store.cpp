// The cache of large pixel blocks.
#include "pixel_store.h"

#include "win32/never_destroyed.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PD_PIXEL_BLOCKS_POISONED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PD_PIXEL_BLOCKS_POISONED 1
#endif
#ifdef PD_PIXEL_BLOCKS_POISONED
#include <sanitizer/asan_interface.h>
#endif

namespace pd::gdi {
namespace {

// Smaller blocks come and go cheaply through the ordinary heap.
constexpr size_t kCachedFrom = 256 * 1024;
constexpr size_t kMaxCachedBlocks = 8;
constexpr size_t kMaxCachedBytes = 256u * 1024 * 1024;
// Each large block starts with its real size; the rest of the header keeps pixels aligned.
constexpr size_t kHeaderBytes = 64;

struct CachedBlock {
    unsigned char* base;
    size_t capacity;
};

struct BlockCache {
    std::mutex lock;
    CachedBlock blocks[kMaxCachedBlocks];
    size_t count = 0;
    size_t bytes = 0;

    void RemoveAt(size_t i) {
        bytes -= blocks[i].capacity;
        for (size_t k = i + 1; k < count; ++k)
            blocks[k - 1] = blocks[k];
        --count;
    }
};

BlockCache& Cache() {
    static win32::NeverDestroyed<BlockCache> cache;
    return cache.Get();
}

// A page picture's rows lie a whole row apart, so a shape touches a new small page on every
// row and a large picture outgrows the processor's page table cache; in 2 MB pages a shape
// stays within a few. The blocks of such pictures ask for them (the system may still say no).
constexpr size_t kLargePagesFrom = size_t{4} << 20;

void AskForLargePages(unsigned char* base, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole large pages inside the block: the advice must not reach memory beside it.
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(base) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(base) + bytes) & ~(kLargePage - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)base, (void)bytes;
#endif
}

unsigned char* NewLargeBlock(size_t bytes) {
    if (bytes > SIZE_MAX - kHeaderBytes)
        return nullptr;
    auto* base = static_cast<unsigned char*>(std::malloc(kHeaderBytes + bytes));
    if (base)
        *reinterpret_cast<size_t*>(base) = bytes;
    if (base && bytes >= kLargePagesFrom)
        AskForLargePages(base, kHeaderBytes + bytes);
    return base;
}

// A cached block is out of bounds for everyone, so that a picture used after its release
// is still caught in the sanitizer build.
void Poison(unsigned char* base, size_t capacity) {
#ifdef PD_PIXEL_BLOCKS_POISONED
    ASAN_POISON_MEMORY_REGION(base + kHeaderBytes, capacity);
#else
    (void)base, (void)capacity;
#endif
}

void Unpoison(unsigned char* base, size_t capacity) {
#ifdef PD_PIXEL_BLOCKS_POISONED
    ASAN_UNPOISON_MEMORY_REGION(base + kHeaderBytes, capacity);
#else
    (void)base, (void)capacity;
#endif
}

}  // namespace

void* AcquirePixelBlock(size_t bytes) {
    if (bytes < kCachedFrom)
        return std::malloc(bytes ? bytes : 1);
    {
        BlockCache& c = Cache();
        std::lock_guard<std::mutex> hold(c.lock);
        // The smallest block that fits without wasting more than half the request.
        size_t best = c.count;
        for (size_t i = 0; i < c.count; ++i) {
            const size_t cap = c.blocks[i].capacity;
            if (cap >= bytes && cap - bytes <= bytes / 2 && (best == c.count || cap < c.blocks[best].capacity))
                best = i;
        }
        if (best != c.count) {
            unsigned char* base = c.blocks[best].base;
            Unpoison(base, c.blocks[best].capacity);
            c.RemoveAt(best);
            return base + kHeaderBytes;
        }
    }
    unsigned char* base = NewLargeBlock(bytes);
    return base ? base + kHeaderBytes : nullptr;
}

void ReleasePixelBlock(void* block, size_t bytes) {
    if (!block)
        return;
    if (bytes < kCachedFrom) {
        std::free(block);
        return;
    }
    auto* base = static_cast<unsigned char*>(block) - kHeaderBytes;
    const size_t capacity = *reinterpret_cast<size_t*>(base);
    if (capacity > kMaxCachedBytes) {
        std::free(base);
        return;
    }
    unsigned char* evicted[kMaxCachedBlocks + 1];
    size_t evictions = 0;
    {
        BlockCache& c = Cache();
        std::lock_guard<std::mutex> hold(c.lock);
        // The oldest blocks make room.
        while (c.count > 0 && (c.count == kMaxCachedBlocks || c.bytes + capacity > kMaxCachedBytes)) {
            Unpoison(c.blocks[0].base, c.blocks[0].capacity);
            evicted[evictions++] = c.blocks[0].base;
            c.RemoveAt(0);
        }
        Poison(base, capacity);
        c.blocks[c.count++] = CachedBlock{base, capacity};
        c.bytes += capacity;
    }
    for (size_t i = 0; i < evictions; ++i)
        std::free(evicted[i]);
}

void TrimPixelBlocks() {
    BlockCache& c = Cache();
    std::lock_guard<std::mutex> hold(c.lock);
    for (size_t i = 0; i < c.count; ++i) {
        Unpoison(c.blocks[i].base, c.blocks[i].capacity);
        std::free(c.blocks[i].base);
    }
    c.count = 0;
    c.bytes = 0;
}

size_t CachedPixelBytes() {
    BlockCache& c = Cache();
    std::lock_guard<std::mutex> hold(c.lock);
    return c.bytes;
}

}  // namespace pd::gdi
