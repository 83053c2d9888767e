// The growable big-endian byte buffer in which font packages are built and held.
#pragma once

#include <windows.h>

#include "pd_base.h"

class CPDByteBlock;

class CPDPackageBuffer : public CPDBase {
public:
    CPDPackageBuffer(int initialSize, int growthBlock);
    ~CPDPackageBuffer() override;
    CPDPackageBuffer(const CPDPackageBuffer&) = delete;
    CPDPackageBuffer& operator=(const CPDPackageBuffer&) = delete;

    // A position + n equal to the capacity counts as full, so the buffer grows one byte early.
    bool Reserve(int n);
    bool PutU8(DWORD value);
    bool PutU16(DWORD value);
    bool PutU24(DWORD value);
    bool PutU32(DWORD value);
    // A value in 1 to 4 bytes, most significant first.
    bool PutUnsigned(DWORD value, int width);
    bool PutBytes(const BYTE* bytes, int n);
    bool PutBlock(const CPDByteBlock& block);
    // Overwrite bytes already written; offsets outside what was written are ignored.
    void PokeU8(int offset, DWORD value);
    void PokeU16(int offset, DWORD value);
    void PokeU24(int offset, DWORD value);

    BYTE* GetWritePointer() const { return m_data ? m_data + m_position : nullptr; }
    BYTE* GetData() const { return m_data; }
    int GetPosition() const { return m_position; }
    int GetCapacity() const { return m_capacity; }
    // False when the initial block cannot be had (the buffer is then empty).
    bool Reset();

private:
    bool PutBigEndian(DWORD value, int width);
    void PokeBigEndian(int offset, DWORD value, int width);

    int m_position = 0;
    int m_capacity = 0;
    BYTE* m_data = nullptr;
    int m_growthBlock = 0;
    int m_initialSize = 0;
    int m_initialGrowthBlock = 0;
};
