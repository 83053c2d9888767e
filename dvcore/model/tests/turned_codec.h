// A session codec for tests and fuzz targets that is not the identity: every byte turned, in
// a buffer of its own, so that a record read without the codec cannot pass for one read
// through it.
#pragma once

#include <cstdlib>

#include "encoded_record.h"

inline bool PDTurnBytes(const void* data, int size, void** out, int* outSize) {
    auto* buffer = static_cast<BYTE*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
    if (!buffer) {
        return false;
    }
    for (int i = 0; i < size; ++i) {
        buffer[i] = static_cast<const BYTE*>(data)[i] ^ 0x5A;
    }
    *out = buffer;
    *outSize = size;
    return true;
}
inline void PDReleaseTurnedBytes(void* buffer) { std::free(buffer); }
inline const PDRecordCodec kPDTurnedCodec{PDTurnBytes, PDTurnBytes, PDReleaseTurnedBytes};
