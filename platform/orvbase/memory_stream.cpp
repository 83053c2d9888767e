/*
 * Moves bytes out of a caller's block or into a growing vector, whole or not at all in one call.
 * An error stays set, so later calls return 0 too.
 */
#include "memory_stream.h"

#include <cstring>
#include <new>

DWORD ORVMemoryInputStream::Read(void* buffer, DWORD length) {
    // With 3 bytes left, a read of 4 copies nothing and leaves the position.
    if (GetError() || length > Available()) {
        SetError(ORV_STREAM_ERROR_EOF);
        return 0;
    }
    if (length && buffer)
        std::memcpy(buffer, m_data + m_pos, length);
    m_pos += length;
    return length;
}

DWORD ORVMemoryOutputStream::Write(const void* buffer, DWORD length) {
    if (GetError())
        return 0;
    if (length == 0)
        return 0;
    if (!buffer) {
        SetError(ORV_STREAM_ERROR_NO_MEMORY);
        return 0;
    }
    try {
        const BYTE* bytes = static_cast<const BYTE*>(buffer);
        m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        SetError(ORV_STREAM_ERROR_NO_MEMORY);
        return 0;
    }
    return length;
}
