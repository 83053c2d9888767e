// A growable byte buffer that never shrinks.
#include "byte_buffer.h"

#include <cstdlib>
#include <cstring>

#include "memory.h"

int CPDByteBuffer::Reserve(unsigned n) {
    if (n <= m_capacity) {
        return 1;
    }
    // A first reservation takes zeroed memory from the heap, which the system gives as
    // untouched pages: the page store's window is 5 MB and mostly never written.
    auto* grown = static_cast<BYTE*>(m_capacity ? PDAlloc(n) : std::calloc(n, 1));
    if (!grown) {
        return 0;
    }
    if (m_capacity) {
        std::memcpy(grown, m_data, m_capacity);
        std::memset(grown + m_capacity, 0, n - m_capacity);
    }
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
