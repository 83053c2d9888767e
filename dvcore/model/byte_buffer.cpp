// A growable byte buffer that never shrinks.
#include "byte_buffer.h"

#include <cstring>

#include "memory.h"

int CPDByteBuffer::Reserve(unsigned n) {
    if (n <= m_capacity) {
        return 1;
    }
    auto* grown = static_cast<BYTE*>(PDAlloc(n));
    if (!grown) {
        return 0;
    }
    if (m_capacity) {
        std::memcpy(grown, m_data, m_capacity);
    }
    std::memset(grown + m_capacity, 0, n - m_capacity);
    PDFree(m_data);
    m_data = grown;
    m_capacity = n;
    return 1;
}

void CPDByteBuffer::Free() {
    PDFree(m_data);
    m_data = nullptr;
    m_capacity = 0;
}
