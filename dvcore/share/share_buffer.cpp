// The sharing byte buffer and its helpers.
#include "share_buffer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>

namespace {

// Must equal the size of BufferHeader, two 32-bit fields. Each data pointer handed out lies this
// many bytes past the start of the allocated block.
constexpr DWORD kHeaderSize = 8;

// Length is what the user of the buffer sees, capacity what the block can hold without moving;
// length stays at or below capacity.
struct BufferHeader {
    DWORD capacity;
    DWORD length;
};

// The pointer must be a non-null one returned by this buffer's own functions, since the header is
// found by stepping back from it.
BufferHeader* HeaderOf(const BYTE* buffer) {
    return reinterpret_cast<BufferHeader*>(const_cast<BYTE*>(buffer) - kHeaderSize);
}

// A block of header + capacity bytes, or null when the size would not fit.
BYTE* NewBlock(DWORD capacity, DWORD length) {
    if (capacity > kPDBufMaxLength || length > capacity) {
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(std::malloc(static_cast<size_t>(capacity) + kHeaderSize));
    if (!block) {
        return nullptr;
    }
    auto* header = reinterpret_cast<BufferHeader*>(block);
    header->capacity = capacity;
    header->length = length;
    return block + kHeaderSize;
}

}  // namespace

// Half of the new block is spare room: a length of 100 gets a capacity of 200. A length of 0 gives
// a real, non-null block of capacity 0, and the longest length accepted is half of
// kPDBufMaxLength. The data bytes are not cleared.
BYTE* PDBufAlloc(DWORD length) {
    // 2 x length in 64 bits: a peer's length cannot wrap the capacity.
    uint64_t capacity = static_cast<uint64_t>(length) * 2;
    if (capacity > kPDBufMaxLength) {
        return nullptr;
    }
    return NewBlock(static_cast<DWORD>(capacity), length);
}

BYTE* PDBufResize(BYTE* buffer, DWORD length) {
    if (!buffer) {
        return PDBufAlloc(length);
    }
    BufferHeader* header = HeaderOf(buffer);
    // Shrinking, or growing within the capacity, only changes the length. The pointer stays valid,
    // and bytes newly brought into the length hold whatever was there.
    if (length <= header->capacity) {
        header->length = length;
        return buffer;
    }
    // The new capacity is the old length plus the new one: a buffer of length 10 and capacity 20
    // resized to 25 gets 35, which leaves room for further growth.
    uint64_t capacity = static_cast<uint64_t>(header->length) + length;
    if (capacity > kPDBufMaxLength) {
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(
        std::realloc(buffer - kHeaderSize, static_cast<size_t>(capacity) + kHeaderSize));
    // A failed realloc keeps the old block, so the caller still owns its buffer with length and
    // contents unchanged.
    if (!block) {
        return nullptr;
    }
    header = reinterpret_cast<BufferHeader*>(block);
    header->capacity = static_cast<DWORD>(capacity);
    header->length = length;
    return block + kHeaderSize;
}

BYTE* PDBufFromRange(const void* begin, const void* end) {
    auto* first = static_cast<const BYTE*>(begin);
    auto* last = static_cast<const BYTE*>(end);
    // A null or reversed range counts as empty and yields an allocated buffer of length 0, not
    // null.
    DWORD count = (first && last > first) ? static_cast<DWORD>(last - first) : 0;
    BYTE* buffer = PDBufAlloc(count);
    if (buffer && count) {
        std::memcpy(buffer, first, count);
    }
    return buffer;
}

void PDBufFree(BYTE* buffer) {
    if (buffer) {
        std::free(buffer - kHeaderSize);
    }
}

void PDBufRelease(BYTE** buffer) {
    if (buffer) {
        PDBufFree(*buffer);
        *buffer = nullptr;
    }
}

DWORD PDBufLength(const BYTE* buffer) {
    return buffer ? HeaderOf(buffer)->length : 0;
}

DWORD PDBufCapacity(const BYTE* buffer) {
    return buffer ? HeaderOf(buffer)->capacity : 0;
}

BYTE* PDBufEnd(BYTE* buffer) {
    return buffer ? buffer + HeaderOf(buffer)->length : nullptr;
}

bool PDBufWriteAt(BYTE*& buffer, DWORD position, const void* bytes, DWORD count) {
    // Added in 64 bits, so a large position plus count is refused instead of wrapping to a small
    // end.
    uint64_t end = static_cast<uint64_t>(position) + count;
    if (end > kPDBufMaxLength) {
        return false;
    }
    // Read before the resize, which overwrites the length in the header.
    DWORD oldLength = PDBufLength(buffer);
    // The end of the write becomes the length, even when the buffer was longer: 4 bytes written at
    // 2 into a 10-byte buffer leave a length of 6.
    BYTE* grown = PDBufResize(buffer, static_cast<DWORD>(end));
    if (!grown) {
        return false;
    }
    buffer = grown;
    // Writing past the end leaves a gap of undefined bytes. With an old length of 4 and position
    // 10, bytes 4 to 9 are zeroed.
    if (position > oldLength) {
        std::memset(buffer + oldLength, 0, position - oldLength);
    }
    if (count && bytes) {
        std::memmove(buffer + position, bytes, count);
    }
    return true;
}

bool PDBufInsertAt(BYTE*& buffer, DWORD position, const void* bytes, DWORD count) {
    DWORD oldLength = PDBufLength(buffer);
    // Unlike PDBufWriteAt, a position past the end leaves no gap; the insertion becomes an append.
    if (position > oldLength) {
        position = oldLength;
    }
    uint64_t newLength = static_cast<uint64_t>(oldLength) + count;
    if (newLength > kPDBufMaxLength) {
        return false;
    }
    BYTE* grown = PDBufResize(buffer, static_cast<DWORD>(newLength));
    if (!grown) {
        return false;
    }
    buffer = grown;
    // Source and target overlap, hence memmove. Inserting 2 bytes at 3 into 5 bytes moves bytes 3
    // and 4 to 5 and 6 before the new ones are copied in.
    std::memmove(buffer + position + count, buffer + position, oldLength - position);
    if (count && bytes) {
        std::memcpy(buffer + position, bytes, count);
    }
    return true;
}

// The range is half open. Erasing 2 to 5 from 10 bytes moves bytes 5 to 9 down to 2 and leaves a
// length of 7. The block is not reallocated, so the caller's pointer stays good.
void PDBufErase(BYTE* buffer, DWORD from, DWORD to) {
    DWORD length = PDBufLength(buffer);
    if (!buffer || from >= length || to <= from) {
        return;
    }
    if (to > length) {
        to = length;
    }
    std::memmove(buffer + from, buffer + to, length - to);
    HeaderOf(buffer)->length = length - (to - from);
}

// Whole elements only: a length of 10 bytes counts as 2.
DWORD PDListCount(const BYTE* list) {
    return PDBufLength(list) / 4;
}

// An index out of range gives 0, the same as a stored 0, so a caller that must tell them apart
// checks PDListCount first.
DWORD PDListAt(const BYTE* list, DWORD index) {
    return index < PDListCount(list) ? PDGetLE32(list + index * 4) : 0;
}

bool PDListAppend(BYTE*& list, DWORD value) {
    BYTE bytes[4];
    PDPutLE32(bytes, value);
    // The position comes from the element count, so stray bytes behind the last whole element are
    // overwritten.
    return PDBufWriteAt(list, PDListCount(list) * 4, bytes, 4);
}

void PDListRemoveAt(BYTE* list, DWORD index) {
    if (index < PDListCount(list)) {
        PDBufErase(list, index * 4, index * 4 + 4);
    }
}

WORD PDGetLE16(const void* at) {
    auto* b = static_cast<const BYTE*>(at);
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

DWORD PDGetLE32(const void* at) {
    auto* b = static_cast<const BYTE*>(at);
    // Each byte is widened before its shift; b[3] promoted to a signed int could overflow when
    // shifted by 24. Reading byte by byte also works at any alignment.
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) |
           (static_cast<DWORD>(b[2]) << 16) | (static_cast<DWORD>(b[3]) << 24);
}

uint64_t PDGetLE64(const void* at) {
    auto* b = static_cast<const BYTE*>(at);
    return static_cast<uint64_t>(PDGetLE32(b)) | (static_cast<uint64_t>(PDGetLE32(b + 4)) << 32);
}

void PDPutLE16(void* at, WORD value) {
    auto* b = static_cast<BYTE*>(at);
    b[0] = static_cast<BYTE>(value);
    b[1] = static_cast<BYTE>(value >> 8);
}

void PDPutLE32(void* at, DWORD value) {
    auto* b = static_cast<BYTE*>(at);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<BYTE>(value >> (8 * i));
    }
}

void PDPutLE64(void* at, uint64_t value) {
    auto* b = static_cast<BYTE*>(at);
    PDPutLE32(b, static_cast<DWORD>(value));
    PDPutLE32(b + 4, static_cast<DWORD>(value >> 32));
}

bool PDWideToOem(const WCHAR* text, BYTE** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!text) {
        return false;
    }
    // The -1 makes both calls include the terminator, so the buffer's length counts it too: "AB"
    // needs 3.
    int needed = WideCharToMultiByte(CP_OEMCP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return false;
    }
    BYTE* buffer = PDBufAlloc(static_cast<DWORD>(needed));
    if (!buffer) {
        return false;
    }
    WideCharToMultiByte(CP_OEMCP, 0, text, -1, reinterpret_cast<char*>(buffer), needed, nullptr,
                        nullptr);
    *out = buffer;
    return true;
}

bool PDOemToWide(const char* text, BYTE** out) {
    if (!out) {
        return false;
    }
    *out = nullptr;
    if (!text) {
        return false;
    }
    int needed = MultiByteToWideChar(CP_OEMCP, 0, text, -1, nullptr, 0);
    if (needed <= 0) {
        return false;
    }
    // The count is in characters, the buffer's length in bytes.
    BYTE* buffer = PDBufAlloc(static_cast<DWORD>(needed) * sizeof(WCHAR));
    if (!buffer) {
        return false;
    }
    MultiByteToWideChar(CP_OEMCP, 0, text, -1, reinterpret_cast<WCHAR*>(buffer), needed);
    *out = buffer;
    return true;
}

bool PDCreateUniqueFile(char* outPath, DWORD outSize, const char* pattern) {
    // The generator is shared by all callers, so each draw is made under the lock.
    static std::mutex lock;
    static std::mt19937 random(static_cast<unsigned>(std::time(nullptr)));
    if (!outPath || outSize == 0) {
        return false;
    }
    outPath[0] = '\0';
    if (!pattern) {
        return false;
    }
    // Bounded: a folder full of every name is a failure, not a hang.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        int number;
        {
            std::lock_guard<std::mutex> guard(lock);
            // Masked to 31 bits, so %d prints no minus sign into the name.
            number = static_cast<int>(random() & 0x7FFFFFFF);
        }
        int written = std::snprintf(outPath, outSize, pattern, number);
        if (written < 0 || static_cast<DWORD>(written) >= outSize) {
            break;
        }
        if (GetFileAttributesA(outPath) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        // CREATE_NEW refuses an existing file. A name taken since the check above ends the search
        // instead of opening another's file.
        HANDLE file = CreateFileA(outPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            break;
        }
        CloseHandle(file);
        return true;
    }
    outPath[0] = '\0';
    return false;
}
