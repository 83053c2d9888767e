// Movable memory blocks (GlobalAlloc and friends), as the clipboard carries them.
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "headless_driver.h"

namespace {

// Allocations a test has asked to refuse, as a machine out of memory would.
std::atomic<int> g_refusedGlobalAllocs{0};

// Blocks larger than this are refused rather than taken from a hostile size.
constexpr SIZE_T kMaxBlock = SIZE_T{1} << 31;

struct Block {
    std::unique_ptr<BYTE[]> data;
    // The size asked for, not the size allocated: a block of 0 bytes still owns one byte, so
    // locking it gives a non-null pointer.
    SIZE_T size = 0;
    int locks = 0;
};

std::mutex g_globalMemoryMutex;

// Never deleted, so the table still works while other statics are destroyed at exit. Hold
// g_globalMemoryMutex around each use.
std::map<HGLOBAL, std::unique_ptr<Block>>& blocks() {
    static auto* table = new std::map<HGLOBAL, std::unique_ptr<Block>>;
    return *table;
}

// The pointer is good only while the caller holds the mutex, since GlobalFree destroys the record.
Block* findBlock(HGLOBAL handle) {
    auto it = blocks().find(handle);
    return it == blocks().end() ? nullptr : it->second.get();
}

}  // namespace

extern "C" {

HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes) {
    int refused = g_refusedGlobalAllocs.load();
    // Takes one refusal off the counter without a lock. A failed exchange reloads refused, so the
    // loop ends with it above 0 only if this call took one: after refuseGlobalAllocs(2), two calls
    // fail and the third goes on.
    while (refused > 0 && !g_refusedGlobalAllocs.compare_exchange_weak(refused, refused - 1)) {
    }
    if (dwBytes > kMaxBlock || refused > 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    block->data.reset(new (std::nothrow) BYTE[dwBytes ? dwBytes : 1]);
    if (!block->data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (uFlags & GMEM_ZEROINIT) {
        std::memset(block->data.get(), 0, dwBytes ? dwBytes : 1);
    }
    block->size = dwBytes;
    // The handle is the block record, so a movable handle is never taken for its memory.
    auto handle = static_cast<HGLOBAL>(block.get());
    std::lock_guard lock(g_globalMemoryMutex);
    // The key was read from block before this move; moving the pointer leaves the record at the
    // same address.
    blocks().emplace(handle, std::move(block));
    return handle;
}

HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) {
    std::lock_guard lock(g_globalMemoryMutex);
    Block* block = findBlock(hMem);
    if (!block || dwBytes > kMaxBlock) {
        SetLastError(block ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The new buffer is complete before the old one is let go, so a failed call leaves the block
    // as it was.
    std::unique_ptr<BYTE[]> data(new (std::nothrow) BYTE[dwBytes ? dwBytes : 1]);
    if (!data) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    const SIZE_T keep = std::min(block->size, dwBytes);
    std::memcpy(data.get(), block->data.get(), keep);
    // Growing from 4 to 10 bytes keeps 4 and clears bytes 4 to 9; shrinking clears nothing.
    if ((uFlags & GMEM_ZEROINIT) && dwBytes > keep) {
        std::memset(data.get() + keep, 0, dwBytes - keep);
    }
    // The handle stays the same but the bytes move, so a pointer from an earlier GlobalLock must
    // be fetched again.
    block->data = std::move(data);
    block->size = dwBytes;
    return hMem;
}

LPVOID WINAPI GlobalLock(HGLOBAL hMem) {
    std::lock_guard lock(g_globalMemoryMutex);
    Block* block = findBlock(hMem);
    if (!block) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ++block->locks;
    return block->data.get();
}

BOOL WINAPI GlobalUnlock(HGLOBAL hMem) {
    std::lock_guard lock(g_globalMemoryMutex);
    Block* block = findBlock(hMem);
    if (!block || block->locks == 0) {
        SetLastError(block ? ERROR_SUCCESS : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // TRUE means still locked: after two locks the first unlock returns TRUE and the second FALSE,
    // which is no failure.
    return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T WINAPI GlobalSize(HGLOBAL hMem) {
    std::lock_guard lock(g_globalMemoryMutex);
    Block* block = findBlock(hMem);
    return block ? block->size : 0;
}

HGLOBAL WINAPI GlobalFree(HGLOBAL hMem) {
    std::lock_guard lock(g_globalMemoryMutex);
    if (!hMem) {
        return nullptr;
    }
    // Success is null and failure gives the handle back. Erasing the entry frees the record and
    // its bytes whatever the lock count.
    if (blocks().erase(hMem) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

}  // extern "C"

void pd::user::refuseGlobalAllocs(int count) {
    // Replaces what is left of an earlier request rather than adding to it.
    g_refusedGlobalAllocs.store(count > 0 ? count : 0);
}
