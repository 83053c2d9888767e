// CCmDataBlock: reference-counted bytes shared by message blocks.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>

class CCmDataBlock {
public:
    // A block of `size` bytes with one reference held by the caller; null when
    // the bytes cannot be allocated.
    static CCmDataBlock* Create(DWORD size);

    CCmDataBlock(const CCmDataBlock&) = delete;
    CCmDataBlock& operator=(const CCmDataBlock&) = delete;

    DWORD AddReference() { return static_cast<DWORD>(++m_ref); }
    // Destroys the block through its own virtual operation at the last release.
    DWORD ReleaseReference();

    char* GetBasePtr() const { return m_base.get(); }
    DWORD GetLength() const { return m_capacity; }
    DWORD GetCapacity() const { return m_capacity; }

protected:
    CCmDataBlock(std::unique_ptr<char[]> base, DWORD capacity);
    virtual ~CCmDataBlock() = default;
    virtual void OnDestroySelf() { delete this; }

private:
    std::atomic<LONG> m_ref{1};
    DWORD m_capacity;
    std::unique_ptr<char[]> m_base;
};
