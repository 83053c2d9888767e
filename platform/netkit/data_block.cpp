/*
 * Allocates zeroed, counted byte blocks that destroy themselves at the last release.
 */
#include "data_block.h"

#include <new>

CCmDataBlock* CCmDataBlock::Create(DWORD size) {
    // Size 0 still gets one byte, so the base pointer is not null though the capacity is 0.
    std::unique_ptr<char[]> base(new (std::nothrow) char[size == 0 ? 1 : size]());
    if (!base)
        return nullptr;
    return new (std::nothrow) CCmDataBlock(std::move(base), size);
}

CCmDataBlock::CCmDataBlock(std::unique_ptr<char[]> base, DWORD capacity)
    : m_capacity(capacity), m_base(std::move(base)) {}

DWORD CCmDataBlock::ReleaseReference() {
    LONG left = --m_ref;
    if (left == 0)
        OnDestroySelf();
    // Returns the local copy because the block may already be gone.
    return static_cast<DWORD>(left);
}
