// The picture resource builder on arbitrary bytes: a packed DIB (its header, colour table and
// rows) or PNG bytes, with or without the photo encoder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../../model/memory.h"
#include "page_resources.h"
#include "pres_shape_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    // The first byte chooses the form (bit 0: PNG) and the encoder (bit 1: none).
    const BYTE mode = data[0];
    BYTE* bytes = static_cast<BYTE*>(PDAlloc(static_cast<unsigned>(size - 1 ? size - 1 : 1)));
    if (!bytes) return 0;
    if (size > 1) std::memcpy(bytes, data + 1, size - 1);
    ImportedImage image{};
    image.format = (mode & 1) ? 2 : 0;
    image.width = 1 + (mode >> 4);
    image.height = 1 + (mode >> 4);
    image.totalSize = static_cast<DWORD>(size - 1);
    image.data = bytes;
    image.key = -1;
    delete BuildDibObject(image, (mode & 2) ? kPresPictureNoJpeg : 0);
    PDFree(bytes);
    return 0;
}
