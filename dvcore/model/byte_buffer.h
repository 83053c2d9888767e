// A growable byte buffer that never shrinks.
#pragma once

#include <windows.h>

class CPDByteBuffer {
public:
    CPDByteBuffer() = default;
    ~CPDByteBuffer() { Free(); }
    CPDByteBuffer(const CPDByteBuffer&) = delete;
    CPDByteBuffer& operator=(const CPDByteBuffer&) = delete;

    // Grows to exactly n bytes, zero-filled, keeping the old bytes; 1, or 0 when
    // memory is out (the buffer then stays as it was).
    int Reserve(unsigned n);
    void Free();

    BYTE* Data() const { return m_data; }
    unsigned Capacity() const { return m_capacity; }

private:
    BYTE* m_data = nullptr;
    unsigned m_capacity = 0;
};
