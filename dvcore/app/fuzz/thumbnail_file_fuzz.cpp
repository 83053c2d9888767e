// Cached thumbnail files as they lie in the temporary folder.
#include <cstddef>
#include <cstdint>

#include "thumbnail_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDvThumbnailImage image;
    if (PDParseThumbnailFile(data, size, &image)) {
        // What was accepted is exactly what the headers describe.
        const size_t expected = static_cast<size_t>(PDThumbnailRowBytes(image.info.biWidth)) *
                                static_cast<size_t>(image.info.biHeight);
        if (image.bits.size() != expected) {
            __builtin_trap();
        }
    }
    return 0;
}
