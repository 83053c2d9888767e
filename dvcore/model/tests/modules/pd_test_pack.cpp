// Stand-in compression modules for the engine's tests: "copies" with a two-byte mark.
#include <cstring>

namespace {
// *destinationLength is the room available on entry and the bytes written on success. If the room
// is too small the result is -1 and nothing is changed: 10 bytes with the mark need 12.
int Copy(const void* source, void* destination, int sourceLength, int* destinationLength, bool mark) {
    int extra = mark ? 2 : 0;
    if (*destinationLength < sourceLength + extra) {
        return -1;
    }
    auto* out = static_cast<unsigned char*>(destination);
    if (mark) {
        out[0] = 0x1F;
        out[1] = 0x8B;
    }
    std::memcpy(out + extra, source, static_cast<size_t>(sourceLength));
    *destinationLength = sourceLength + extra;
    return 0;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int Compress(const void* source, void* destination,
                                                              int sourceLength, int* destinationLength) {
    return Copy(source, destination, sourceLength, destinationLength, true);
}

#ifndef PD_TEST_PACK_WITHOUT_DECOMPRESS
// Defining PD_TEST_PACK_WITHOUT_DECOMPRESS builds a module that exports Compress alone.
extern "C" __attribute__((visibility("default"))) int Decompress(const void* source, void* destination,
                                                                int sourceLength, int* destinationLength) {
    // Shorter input would give a negative length below. The two leading bytes are skipped whatever
    // they hold.
    if (sourceLength < 2) {
        return -1;
    }
    return Copy(static_cast<const unsigned char*>(source) + 2, destination, sourceLength - 2, destinationLength,
                false);
}
#endif
