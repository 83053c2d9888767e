// Holder of one reference-counted shared-memory block: allocates or attaches it, copies
// bytes in and out, and stores it in an archive as a length-prefixed blob.
#pragma once

#include <windows.h>

#include <mbmemmgr.h>

#include "pd_base.h"

class CPDArchive;

class CPDMemBlock : public CPDBase {
public:
    CPDMemBlock() = default;
    explicit CPDMemBlock(int size);
    ~CPDMemBlock() override;
    CPDMemBlock(const CPDMemBlock&) = delete;
    CPDMemBlock& operator=(const CPDMemBlock&) = delete;

    // uint32 size, then the block's bytes; an empty holder writes size 0 and answers false.
    virtual bool WriteTo(CPDArchive& ar);
    // Consumes the whole blob in every case; false when it is empty or cannot be held.
    virtual bool ReadFrom(CPDArchive& ar);

    // 0 on success, 1 on failure (the holder is then empty).
    int Alloc(int size);
    int Attach(MBMEMHANDLE handle);
    int AddRef();
    int Release();
    int GetSize();
    int Read(int offset, void* buffer, int size);
    int Write(int offset, const void* data, int size);
    static bool HasData(const CPDMemBlock* holder);

    MBMEMHANDLE GetHandle() const { return m_handle; }
    DWORD m_tag = 0;
    DWORD m_documentId = 0;
    DWORD m_blockId = 0;

private:
    MBMEMHANDLE m_handle = 0;
};
