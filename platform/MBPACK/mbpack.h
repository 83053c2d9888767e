// The two entry points of the packer module. Both take the source, the destination,
// the source length and the destination length (its capacity on entry, the bytes
// produced on return); both return the bytes produced, or -1 on any failure, never
// writing past the capacity.
#pragma once

#define MBPACK_EXPORT __attribute__((visibility("default")))

extern "C" {
// A gzip stream of the source; it begins with the bytes 0x1F 0x8B.
MBPACK_EXPORT int Compress(const void* source, void* destination, int sourceLength, int* destinationLength);
// The bytes of one gzip stream that fills the whole source.
MBPACK_EXPORT int Decompress(const void* source, void* destination, int sourceLength, int* destinationLength);
}
