/*
 * Keeps an owned copy of raw bytes or of a text, with a kind that tells ToString whether the
 * length counts a terminator.
 */
#include "byte_buffer.h"

#include <cstring>
#include <new>

CRVPByteBuffer::CRVPByteBuffer(const void* bytes, DWORD count) {
    if (bytes && count && Copy(bytes, count))
        m_kind = kBytes;
}

bool CRVPByteBuffer::Copy(const void* bytes, DWORD length) {
    std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[length]());
    if (!copy)
        return false;
    std::memcpy(copy.get(), bytes, length);
    m_data = std::move(copy);
    m_length = length;
    return true;
}

int CRVPByteBuffer::SetText(const ORVString& text) {
    m_data.reset();
    m_length = 0;
    m_kind = kText;
    // "abc" is stored with length 4, and ToString takes the 1 off again.
    if (!text.IsEmpty())
        Copy(text.GetBuffer(), text.GetLength() + 1);
    return 1;
}

ORVString CRVPByteBuffer::ToString() const {
    // An empty text has no data and length 0, so this test must come before m_length - 1, which
    // would wrap.
    if (!m_data)
        return ORVString();
    const char* chars = reinterpret_cast<const char*>(m_data.get());
    switch (m_kind) {
    case kText:
        return ORVString(chars, m_length - 1);
    case kBytes:
        return ORVString(chars, m_length);
    default:
        return ORVString();
    }
}

int CRVPByteBuffer::Free() {
    const int had = m_data ? 1 : 0;
    m_data.reset();
    m_length = 0;
    m_kind = kEmpty;
    return had;
}
