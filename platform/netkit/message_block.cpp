/*
 * Moves bytes through read and write positions laid over a reference-counted data block. Bytes
 * between m_read and m_write are unread, and those between m_write and m_end are free. Blocks link
 * through m_next: reading and measuring walk the whole chain, while writing touches only the block
 * it is called on. Requests that do not fit are refused before any position moves.
 */
#include "message_block.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "netkit/result_codes.h"

CCmMessageBlock::CCmMessageBlock(DWORD size, const char* data, DWORD advanceWrite) {
    CCmDataBlock* block = CCmDataBlock::Create(size);
    if (!block)
        return;
    Reset_i(block);
    block->ReleaseReference();  // Reset_i took its own reference
    // Caps the fill at the block size: size 10 with advanceWrite 20 fills 10 bytes. With null data
    // the write position still advances, but nothing is copied.
    const DWORD filled = std::min(advanceWrite, size);
    if (data && filled)
        std::memcpy(m_write, data, filled);
    m_write += filled;
}

// Gives up only this block's data reference. Blocks chained behind it stay alive, so a whole chain
// has to go through DestroyChained.
CCmMessageBlock::~CCmMessageBlock() {
    if (m_dataBlock)
        m_dataBlock->ReleaseReference();
}

int CCmMessageBlock::AdvanceTopLevelWritePtr(DWORD n) {
    if (n > GetTopLevelSpace())
        return CM_ERROR_PARTIAL_DATA;
    m_write += n;
    return CM_OK;
}

int CCmMessageBlock::AdvanceTopLevelReadPtr(DWORD n) {
    if (n > GetTopLevelLength())
        return CM_ERROR_PARTIAL_DATA;
    m_read += n;
    return CM_OK;
}

DWORD CCmMessageBlock::GetChainedLength() const {
    DWORD total = 0;
    for (const CCmMessageBlock* mb = this; mb; mb = mb->m_next)
        total += mb->GetTopLevelLength();
    return total;
}

int CCmMessageBlock::Read(void* dst, DWORD count, DWORD* done, BOOL advance) {
    if (done)
        *done = 0;
    // Checking the chain's total first is what makes the read all or nothing; the loop below can
    // then always satisfy the count.
    if (count > GetChainedLength())
        return CM_ERROR_PARTIAL_DATA;
    char* out = static_cast<char*>(dst);
    DWORD left = count;
    for (CCmMessageBlock* mb = this; mb && left; mb = mb->m_next) {
        // With 3 and 5 unread bytes and a count of 6, the first pass takes 3 and the second takes
        // 3, leaving 2 in the second block.
        DWORD take = std::min(left, mb->GetTopLevelLength());
        if (out && take) {
            std::memcpy(out, mb->m_read, take);
            out += take;
        }
        if (advance)
            mb->m_read += take;
        left -= take;
    }
    if (done)
        *done = count;
    return CM_OK;
}

int CCmMessageBlock::AdvanceChainedReadPtr(DWORD n, DWORD* done) {
    // A null destination makes Read skip the copying and only move the read positions.
    return Read(nullptr, n, done, TRUE);
}

int CCmMessageBlock::Write(const void* src, DWORD count, DWORD* done) {
    if (done)
        *done = 0;
    // A write lock gives the same result as too little space, and later blocks in the chain are
    // not tried.
    if (IsWriteLocked() || count > GetTopLevelSpace())
        return CM_ERROR_PARTIAL_DATA;
    if (count)
        std::memcpy(m_write, src, count);
    m_write += count;
    if (done)
        *done = count;
    return CM_OK;
}

// Links at the tail, so a block that already has followers brings them along. The chain must not
// already contain it, or the walks over m_next would never end.
void CCmMessageBlock::Append(CCmMessageBlock* next) {
    CCmMessageBlock* last = this;
    while (last->m_next)
        last = last->m_next;
    last->m_next = next;
}

CCmMessageBlock* CCmMessageBlock::DuplicateChained() const {
    DWORD length = GetChainedLength();
    // The copy is a single block sized for all unread bytes, so each Write below fits. Lock flags
    // are not carried over.
    auto* copy = new (std::nothrow) CCmMessageBlock(length);
    if (!copy)
        return nullptr;
    if (!copy->IsValid()) {
        delete copy;
        return nullptr;
    }
    for (const CCmMessageBlock* mb = this; mb; mb = mb->m_next)
        copy->Write(mb->m_read, mb->GetTopLevelLength());
    return copy;
}

void CCmMessageBlock::DestroyChained() {
    CCmMessageBlock* mb = this;
    while (mb) {
        // The link must be read before the block is deleted. Every block in the chain has to come
        // from new.
        CCmMessageBlock* next = mb->m_next;
        delete mb;
        mb = next;
    }
}

// Takes the new reference before dropping the old one. Passing the current block keeps its count
// and rewinds the window to empty; passing null leaves all positions null.
void CCmMessageBlock::Reset_i(CCmDataBlock* dataBlock) {
    if (dataBlock != m_dataBlock) {
        if (dataBlock)
            dataBlock->AddReference();
        if (m_dataBlock)
            m_dataBlock->ReleaseReference();
        m_dataBlock = dataBlock;
    }
    char* base = m_dataBlock ? m_dataBlock->GetBasePtr() : nullptr;
    m_read = m_write = m_start = base;
    m_end = base ? base + m_dataBlock->GetCapacity() : nullptr;
}
