// CCmMessageBlock: a read/write window over a shared data block, chainable.
#pragma once

#include <windows.h>

#include "netkit/data_block.h"

class CCmMessageBlock {
public:
    // A block of `size` bytes whose first `advanceWrite` bytes (at most `size`)
    // are filled from `data` and count as written.
    explicit CCmMessageBlock(DWORD size, const char* data = nullptr, DWORD advanceWrite = 0);
    ~CCmMessageBlock();
    CCmMessageBlock(const CCmMessageBlock&) = delete;
    CCmMessageBlock& operator=(const CCmMessageBlock&) = delete;

    // False when the bytes could not be allocated; such a block holds nothing.
    bool IsValid() const { return m_dataBlock != nullptr; }

    DWORD GetTopLevelLength() const { return static_cast<DWORD>(m_write - m_read); }
    DWORD GetTopLevelSpace() const { return static_cast<DWORD>(m_end - m_write); }
    char* GetTopLevelReadPtr() const { return m_read; }
    char* GetTopLevelWritePtr() const { return m_write; }
    CCmMessageBlock* GetNext() const { return m_next; }
    CCmDataBlock* GetDataBlock() const { return m_dataBlock; }

    int AdvanceTopLevelWritePtr(DWORD n);
    int AdvanceTopLevelReadPtr(DWORD n);
    void LockReading() { m_flags |= kReadLocked; }
    void LockWriting() { m_flags |= kWriteLocked; }
    bool IsReadLocked() const { return (m_flags & kReadLocked) != 0; }
    bool IsWriteLocked() const { return (m_flags & kWriteLocked) != 0; }

    // Chained operations. Read and Write move all `count` bytes or none.
    int Read(void* dst, DWORD count, DWORD* done = nullptr, BOOL advance = TRUE);
    int Write(const void* src, DWORD count, DWORD* done = nullptr);
    DWORD GetChainedLength() const;
    int AdvanceChainedReadPtr(DWORD n, DWORD* done = nullptr);
    void Append(CCmMessageBlock* next);
    // A new chain holding a copy of the unread bytes; null on allocation failure.
    CCmMessageBlock* DuplicateChained() const;
    // Deletes this block and every block chained behind it.
    void DestroyChained();

    void Reset_i(CCmDataBlock* dataBlock);

private:
    static constexpr BYTE kReadLocked = 1;
    static constexpr BYTE kWriteLocked = 2;

    CCmMessageBlock* m_next = nullptr;
    CCmDataBlock* m_dataBlock = nullptr;
    char* m_read = nullptr;
    char* m_write = nullptr;
    char* m_start = nullptr;
    char* m_end = nullptr;
    BYTE m_flags = 0;
};
