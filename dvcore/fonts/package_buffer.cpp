// The growable big-endian byte buffer of font packages.
#include "package_buffer.h"

#include <climits>
#include <cstdint>
#include <cstring>

#include "byte_block.h"
#include "memory.h"

namespace {
// Null means either nothing was asked for or the allocation failed, so callers that care must look
// at the size too.
BYTE* AllocZeroed(int size) {
    if (size <= 0) {
        return nullptr;
    }
    auto* block = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(size)));
    if (block) {
        std::memset(block, 0, static_cast<size_t>(size));
    }
    return block;
}
}  // namespace

// The growth block is at least 1 because Reserve divides by it, and a negative initial size counts
// as 0. A failed allocation leaves capacity 0, and the first write then tries again through
// Reserve.
CPDPackageBuffer::CPDPackageBuffer(int initialSize, int growthBlock)
    : m_growthBlock(growthBlock > 0 ? growthBlock : 1),
      m_initialSize(initialSize > 0 ? initialSize : 0),
      m_initialGrowthBlock(m_growthBlock) {
    m_data = AllocZeroed(m_initialSize);
    m_capacity = m_data ? m_initialSize : 0;
}

CPDPackageBuffer::~CPDPackageBuffer() {
    PDFree(m_data);
}

bool CPDPackageBuffer::Reserve(int n) {
    if (n == 0) {
        return true;
    }
    if (n < 0) {
        return false;
    }
    // Widened to 64 bits so that a position near INT_MAX cannot overflow before the limit is
    // checked.
    int64_t needed = static_cast<int64_t>(m_position) + n;
    if (needed < m_capacity) {
        return true;
    }
    // Rounds up to a multiple of the growth block strictly above needed: with blocks of 100, a
    // need of 100 gives 200.
    int64_t capacity = static_cast<int64_t>(m_growthBlock) * (needed / m_growthBlock + 1);
    if (capacity > INT_MAX) {
        return false;
    }
    BYTE* grown = AllocZeroed(static_cast<int>(capacity));
    // The old block is still in place here, so a failed growth leaves contents and position as
    // they were.
    if (!grown) {
        return false;
    }
    if (m_data && m_position > 0) {
        std::memcpy(grown, m_data, static_cast<size_t>(m_position));
    }
    // Pointers taken earlier from GetData or GetWritePointer are invalid after this.
    PDFree(m_data);
    m_data = grown;
    m_capacity = static_cast<int>(capacity);
    return true;
}

bool CPDPackageBuffer::PutBigEndian(DWORD value, int width) {
    if (!Reserve(width)) {
        return false;
    }
    PokeBigEndian(m_position, value, width);
    m_position += width;
    return true;
}

void CPDPackageBuffer::PokeBigEndian(int offset, DWORD value, int width) {
    // Bounded by the capacity rather than the position, because PutBigEndian writes at m_position
    // before it moves it.
    if (!m_data || offset < 0 || offset > m_capacity - width) {
        return;
    }
    for (int i = 0; i < width; ++i) {
        m_data[offset + i] = static_cast<BYTE>(value >> (8 * (width - 1 - i)));
    }
}

bool CPDPackageBuffer::PutUnsigned(DWORD value, int width) {
    return width >= 1 && width <= 4 && PutBigEndian(value, width);
}

bool CPDPackageBuffer::PutU8(DWORD value) {
    return PutBigEndian(value, 1);
}

bool CPDPackageBuffer::PutU16(DWORD value) {
    return PutBigEndian(value, 2);
}

bool CPDPackageBuffer::PutU24(DWORD value) {
    return PutBigEndian(value, 3);
}

bool CPDPackageBuffer::PutU32(DWORD value) {
    return PutBigEndian(value, 4);
}

bool CPDPackageBuffer::PutBytes(const BYTE* bytes, int n) {
    if (n <= 0) {
        return n == 0;
    }
    // The source must not lie in this buffer, since growing would free it before the copy.
    if (!bytes || !Reserve(n)) {
        return false;
    }
    std::memcpy(m_data + m_position, bytes, static_cast<size_t>(n));
    m_position += n;
    return true;
}

bool CPDPackageBuffer::PutBlock(const CPDByteBlock& block) {
    return PutBytes(block.Data(), block.Size());
}

void CPDPackageBuffer::PokeU8(int offset, DWORD value) {
    PokeBigEndian(offset, value, 1);
}

void CPDPackageBuffer::PokeU16(int offset, DWORD value) {
    PokeBigEndian(offset, value, 2);
}

void CPDPackageBuffer::PokeU24(int offset, DWORD value) {
    PokeBigEndian(offset, value, 3);
}

// Discards the contents and goes back to the clamped constructor sizes. A null block counts as
// success when the initial size is 0.
bool CPDPackageBuffer::Reset() {
    PDFree(m_data);
    m_data = AllocZeroed(m_initialSize);
    m_capacity = m_data ? m_initialSize : 0;
    m_position = 0;
    m_growthBlock = m_initialGrowthBlock;
    return m_data != nullptr || m_initialSize == 0;
}
