// The packer module: gzip streams through zlib.
#include "mbpack.h"

#include <zlib.h>

namespace {

constexpr int kFailure = -1;
// zlib's window bits plus 16: a gzip header and trailer instead of zlib's.
constexpr int kGzipWindowBits = 15 + 16;
constexpr int kMemoryLevel = 8;

bool ValidArguments(const void* source, void* destination, int sourceLength, const int* destinationLength) {
    return destinationLength && sourceLength >= 0 && *destinationLength >= 0 && (source || sourceLength == 0) &&
           (destination || *destinationLength == 0);
}

void Attach(z_stream& stream, const void* source, int sourceLength, void* destination, int destinationLength) {
    // zlib refuses a null output even with no room, which an empty stream needs.
    static Bytef none;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = static_cast<uInt>(sourceLength);
    stream.next_out = destination ? static_cast<Bytef*>(destination) : &none;
    stream.avail_out = static_cast<uInt>(destinationLength);
}

}  // namespace

extern "C" MBPACK_EXPORT int Compress(const void* source, void* destination, int sourceLength,
                                      int* destinationLength) {
    if (!ValidArguments(source, destination, sourceLength, destinationLength)) {
        return kFailure;
    }
    z_stream stream = {};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindowBits, kMemoryLevel, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        return kFailure;
    }
    Attach(stream, source, sourceLength, destination, *destinationLength);
    // One call with the whole output: anything short of the stream's end means the
    // destination was too small.
    const int status = deflate(&stream, Z_FINISH);
    const int produced = *destinationLength - static_cast<int>(stream.avail_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        return kFailure;
    }
    *destinationLength = produced;
    return produced;
}

extern "C" MBPACK_EXPORT int Decompress(const void* source, void* destination, int sourceLength,
                                        int* destinationLength) {
    if (!ValidArguments(source, destination, sourceLength, destinationLength)) {
        return kFailure;
    }
    z_stream stream = {};
    if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) {
        return kFailure;
    }
    Attach(stream, source, sourceLength, destination, *destinationLength);
    const int status = inflate(&stream, Z_FINISH);
    const int produced = *destinationLength - static_cast<int>(stream.avail_out);
    const bool wholeSource = stream.avail_in == 0;
    inflateEnd(&stream);
    // A damaged, cut or oversized stream, or bytes after its end, is corrupt input.
    if (status != Z_STREAM_END || !wholeSource) {
        return kFailure;
    }
    *destinationLength = produced;
    return produced;
}
