// The table of memory blocks behind the handles.
#include <mbmemmgr.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

struct Block {
    explicit Block(int size) : bytes(new(std::nothrow) unsigned char[static_cast<size_t>(size)]()), size(size) {}
    std::unique_ptr<unsigned char[]> bytes;
    const int size;
};

// Counts live in the table under its lock; a read or write in progress holds the
// bytes through its own reference, so the last release never frees them under it.
class BlockTable {
public:
    int Add(int size, MBMEMHANDLE* handle) {
        auto block = std::make_shared<Block>(size);
        if (!block->bytes && size > 0) {
            return MBMEMORY_ERROR_MEMORY;
        }
        std::lock_guard lock(m_lock);
        // Handles are handed out in turn, so a stale one is unlikely to name a new block.
        do {
            m_next = m_next == UINT32_MAX ? 1 : m_next + 1;
        } while (m_blocks.count(m_next));
        m_blocks.emplace(m_next, Entry{std::move(block), 1});
        *handle = m_next;
        return MBMEMORY_OK;
    }

    int AddRef(MBMEMHANDLE handle) {
        std::lock_guard lock(m_lock);
        auto found = m_blocks.find(handle);
        if (found == m_blocks.end()) {
            return MBMEMORY_ERROR_HANDLE;
        }
        if (found->second.references == INT_MAX) {
            return MBMEMORY_ERROR_PARAMETER;
        }
        ++found->second.references;
        return MBMEMORY_OK;
    }

    int Release(MBMEMHANDLE handle) {
        std::shared_ptr<Block> last;  // freed after the lock is let go
        std::lock_guard lock(m_lock);
        auto found = m_blocks.find(handle);
        if (found == m_blocks.end()) {
            return MBMEMORY_ERROR_HANDLE;
        }
        if (--found->second.references == 0) {
            last = std::move(found->second.block);
            m_blocks.erase(found);
        }
        return MBMEMORY_OK;
    }

    std::shared_ptr<Block> Find(MBMEMHANDLE handle) {
        std::lock_guard lock(m_lock);
        auto found = m_blocks.find(handle);
        return found == m_blocks.end() ? nullptr : found->second.block;
    }

private:
    struct Entry {
        std::shared_ptr<Block> block;
        int references;
    };

    std::mutex m_lock;
    std::unordered_map<MBMEMHANDLE, Entry> m_blocks;
    MBMEMHANDLE m_next = 0;
};

BlockTable& Blocks() {
    // Never destroyed: modules may release blocks from their own static destructors.
    static BlockTable* blocks = new BlockTable;
    return *blocks;
}

// Checks a transfer of *size bytes at offset and cuts it to the block's end; returns
// the block, or nullptr with the error set and *size 0.
std::shared_ptr<Block> PrepareTransfer(MBMEMHANDLE handle, int offset, const void* bytes, int* size, int& error) {
    if (!size) {
        error = MBMEMORY_ERROR_PARAMETER;
        return nullptr;
    }
    std::shared_ptr<Block> block = Blocks().Find(handle);
    error = !block ? MBMEMORY_ERROR_HANDLE
            : (*size < 0 || offset < 0 || offset > block->size || (!bytes && *size > 0)) ? MBMEMORY_ERROR_PARAMETER
                                                                                       : MBMEMORY_OK;
    if (error != MBMEMORY_OK) {
        *size = 0;  // nothing moved
        return nullptr;
    }
    if (*size > block->size - offset) {
        *size = block->size - offset;
    }
    return block;
}

}  // namespace

extern "C" int MBMemoryAlloc(int size, MBMEMHANDLE* handle) {
    if (!handle || size < 0) {
        return MBMEMORY_ERROR_PARAMETER;
    }
    *handle = 0;
    return Blocks().Add(size, handle);
}

extern "C" int MBMemoryAddRef(MBMEMHANDLE handle) {
    return Blocks().AddRef(handle);
}

extern "C" int MBMemoryRelease(MBMEMHANDLE handle) {
    return Blocks().Release(handle);
}

extern "C" int MBMemoryGetSize(MBMEMHANDLE handle, int* size) {
    if (!size) {
        return MBMEMORY_ERROR_PARAMETER;
    }
    std::shared_ptr<Block> block = Blocks().Find(handle);
    if (!block) {
        *size = 0;
        return MBMEMORY_ERROR_HANDLE;
    }
    *size = block->size;
    return MBMEMORY_OK;
}

extern "C" int MBMemoryRead(MBMEMHANDLE handle, int offset, void* buffer, int* size) {
    int error = MBMEMORY_OK;
    std::shared_ptr<Block> block = PrepareTransfer(handle, offset, buffer, size, error);
    if (block && *size > 0) {
        std::memcpy(buffer, block->bytes.get() + offset, static_cast<size_t>(*size));
    }
    return error;
}

extern "C" int MBMemoryWrite(MBMEMHANDLE handle, int offset, const void* data, int* size) {
    int error = MBMEMORY_OK;
    std::shared_ptr<Block> block = PrepareTransfer(handle, offset, data, size, error);
    if (block && *size > 0) {
        std::memcpy(block->bytes.get() + offset, data, static_cast<size_t>(*size));
    }
    return error;
}
