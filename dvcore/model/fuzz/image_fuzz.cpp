// Fuzz target: stored-image fields and pixel data from a document, unpacked; RLE data decoded.
#include "image.h"
#include "image_module.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Each run carves one input into fixed image fields, a palette and pixel bytes and hands them to
// the unpacker. The same bytes, palette included, then go to an RLE decoder under a header built
// here. Results are dropped, so what a run can show is a crash or a sanitizer report.
struct Fields {
    uint16_t width;
    uint16_t height;
    uint8_t bit_count;
    uint8_t packing;
    uint16_t palette_size;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int modules = PDInitImageLibraries(GetModuleHandleA(nullptr));
    (void)modules;
    Fields f;
    if (size < sizeof f)
        return 0;
    std::memcpy(&f, data, sizeof f);
    data += sizeof f;
    size -= sizeof f;
    // Keep pictures small enough that each run stays quick.
    const int width = f.width % 512, height = f.height % 512;
    // The claimed palette size is cut to the bytes left: with 100 left and 768 claimed, the
    // palette takes 100 and the pixels none.
    const uint32_t palette_size = f.palette_size <= size ? f.palette_size : static_cast<uint32_t>(size);
    const uint8_t* palette = data;
    const uint8_t* pixels = data + palette_size;
    const uint32_t pixel_bytes = static_cast<uint32_t>(size - palette_size);
    std::vector<uint8_t> info, out;
    PDUnpackDib(width, height, f.bit_count, f.packing, palette, palette_size, pixels, pixel_bytes, info, out);

    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = (f.bit_count & 1) ? 8 : 4;
    h.biCompression = h.biBitCount == 8 ? BI_RLE8 : BI_RLE4;
    h.biSizeImage = static_cast<DWORD>(size);
    if (h.biBitCount == 8)
        PDDecodeRle8(&h, data);
    else
        PDDecodeRle4(&h, data);
    return 0;
}
