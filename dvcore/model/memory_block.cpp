// Holder of one shared-memory block.
#include "memory_block.h"

#include <climits>

#include "archive.h"

namespace {
// Blobs move through a fixed buffer, so that no size from the bytes drives an allocation
// beyond the block itself.
constexpr int kCopyChunk = 64 * 1024;
}  // namespace

// The result of Alloc is dropped here; after a failure GetHandle() returns 0, which is how a
// caller can tell.
CPDMemBlock::CPDMemBlock(int size) {
    Alloc(size);
}

CPDMemBlock::~CPDMemBlock() {
    Release();
    m_tag = 0;
}

// The block held before is released first, so it is gone even when the new allocation fails.
int CPDMemBlock::Alloc(int size) {
    Release();
    if (MBMemoryAlloc(size, &m_handle) != MBMEMORY_OK) {
        m_handle = 0;
        return 1;
    }
    return 0;
}

// Takes a reference of the holder's own, which Release gives back; the caller's reference stays
// the caller's to release.
int CPDMemBlock::Attach(MBMEMHANDLE handle) {
    m_handle = handle;
    return AddRef();
}

int CPDMemBlock::AddRef() {
    if (!m_handle) {
        return 1;
    }
    MBMemoryAddRef(m_handle);
    return 0;
}

int CPDMemBlock::Release() {
    if (!m_handle) {
        m_blockId = 0;
        return 1;
    }
    MBMemoryRelease(m_handle);
    m_handle = 0;
    return 0;
}

int CPDMemBlock::GetSize() {
    int size = 0;
    if (!m_handle || MBMemoryGetSize(m_handle, &size) != MBMEMORY_OK) {
        return 0;
    }
    return size;
}

// The size goes in by address, so the result is the count the call left there; WriteTo and
// ReadFrom treat any count but the requested one as a failure.
int CPDMemBlock::Read(int offset, void* buffer, int size) {
    if (!m_handle || MBMemoryRead(m_handle, offset, buffer, &size) != MBMEMORY_OK) {
        return 0;
    }
    return size;
}

int CPDMemBlock::Write(int offset, const void* data, int size) {
    if (!m_handle || MBMemoryWrite(m_handle, offset, data, &size) != MBMEMORY_OK) {
        return 0;
    }
    return size;
}

// A block alone is not enough: with m_blockId 0 the answer is false.
bool CPDMemBlock::HasData(const CPDMemBlock* holder) {
    return holder && holder->m_handle && holder->m_blockId;
}

bool CPDMemBlock::WriteTo(CPDArchive& ar) {
    int size = GetSize();
    if (!m_handle) {
        ar.WriteDWord(0);
        return false;
    }
    int start = ar.GetPosition();
    ar.WriteDWord(static_cast<DWORD>(size));
    BYTE chunk[kCopyChunk];
    for (int done = 0; done < size;) {
        // For example, 150000 bytes move as 65536, 65536 and 18928.
        int want = size - done < kCopyChunk ? size - done : kCopyChunk;
        int got = Read(done, chunk, want);
        if (got != want || ar.Write(chunk, got) != got) {
            // A short copy would leave a size that the bytes do not match.
            ar.Seek(kPDSeekBegin, start);
            // This leaves the archive just after the size field, so whatever is written next
            // overlays the partial blob.
            ar.WriteDWord(0);
            return false;
        }
        done += got;
    }
    return true;
}

bool CPDMemBlock::ReadFrom(CPDArchive& ar) {
    m_handle = 0;
    m_blockId = 0;
    DWORD stored = 0;
    ar.ReadDWord(stored);
    if (stored == 0) {
        return false;
    }
    int available = PDRemainingBytes(ar);
    int start = ar.GetPosition();
    // Measured from the blob's first byte, however far the copy got, and stopped at the archive's
    // end: with 300 bytes left, a stored size of 200 skips 200 and one of 500 skips 300.
    auto skipBlob = [&] {
        ar.Seek(kPDSeekBegin, start + (stored < static_cast<DWORD>(available) ? static_cast<int>(stored) : available));
        return false;
    };
    // The size is compared unsigned before the cast to int, so one too large for an int is refused
    // before Alloc could see it as negative.
    if (stored > static_cast<DWORD>(available) || Alloc(static_cast<int>(stored)) != 0) {
        return skipBlob();
    }
    int size = static_cast<int>(stored);
    BYTE chunk[kCopyChunk];
    for (int done = 0; done < size;) {
        int want = size - done < kCopyChunk ? size - done : kCopyChunk;
        if (ar.Read(chunk, want) != want || Write(done, chunk, want) != want) {
            Release();
            return skipBlob();
        }
        done += want;
    }
    return true;
}
