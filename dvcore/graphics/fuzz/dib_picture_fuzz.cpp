// Pictures from stored DIBs: a header, a colour table and rows, through every reader
// of DIB fields (conversion, average colour, rescaling, rotation, shear). The input
// is the header, then two target sizes and an angle, then the table and the rows.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "colour_model.h"
#include "image24.h"
#include "image_rotate.h"
#include "image_scale.h"

namespace {

constexpr size_t kTableEntries = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    BITMAPINFOHEADER header;
    if (size < sizeof header + 3) {
        return 0;
    }
    std::memcpy(&header, data, sizeof header);
    const int newWidth = data[sizeof header] % 64 + 1;
    const int newHeight = data[sizeof header + 1] % 64 + 1;
    const float angle = static_cast<float>(data[sizeof header + 2]) * 1.5f;
    header.biSize = sizeof header;
    // The caller of these functions owns the block behind the header: give them a
    // full colour table and as many rows as the header claims, or skip the input.
    const uint8_t* rest = data + sizeof header + 3;
    const size_t restSize = size - sizeof header - 3;
    const int64_t height = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    const int64_t rows = DibImageBytes(header.biWidth, height, header.biBitCount);
    if (rows == 0 || static_cast<size_t>(rows) > restSize) {
        return 0;
    }
    // The block holds exactly the colour entries the header declares.
    const size_t limit = header.biBitCount >= 1 && header.biBitCount <= 8 ? size_t{1} << header.biBitCount : 0;
    const size_t declared = header.biClrUsed != 0 ? std::min<size_t>(header.biClrUsed, limit) : limit;
    auto* block = static_cast<uint8_t*>(calloc(1, sizeof header + declared * sizeof(RGBQUAD) + rows));
    std::memcpy(block, &header, sizeof header);
    auto* entries = reinterpret_cast<RGBQUAD*>(block + sizeof header);
    for (size_t i = 0; i < declared; ++i) {
        entries[i] = {static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(i * 7), 0};
    }
    uint8_t* bits = block + sizeof header + declared * sizeof(RGBQUAD);
    std::memcpy(bits, rest, static_cast<size_t>(rows));
    const auto* dib = reinterpret_cast<const BITMAPINFOHEADER*>(block);
    RGBQUAD table[kTableEntries];
    ReadDibColourTable(dib, table);

    (void)AverageDibColor(dib, bits);

    Image24* image = nullptr;
    if (CreateImage24(header.biWidth, header.biHeight, header.biBitCount, table, bits, &image)) {
        Image24* scaled = RescaleImage24(image, newWidth, newHeight, header.biClrImportant % 4);
        DestroyImage24(&scaled);
        Image24* turned = nullptr;
        RotateImage24(image, &turned, angle, 0);
        DestroyImage24(&turned);
        ImageScratch scratch;
        Image24 stretchedAndTurned{};
        RotateStretchedImage24(image, newWidth, newHeight, angle, 0, scratch, &stretchedAndTurned);
        DestroyImage24(&image);
    }
    BITMAPINFOHEADER* outHeader = nullptr;
    void* outBits = nullptr;
    if (ScaleImageFiltered(dib, bits, newWidth, newHeight, kScaleMitchell, &outHeader, &outBits) == kScaleOk) {
        free(outHeader);
        free(outBits);
    }
    BITMAPINFOHEADER skewed{};
    BYTE* skewBits = nullptr;
    if (SkewDib(dib, bits, angle / 4, &skewed, &skewBits, 0)) {
        free(skewBits);
    }
    int width = 0, turnedHeight = 0;
    BYTE* turnedBits = nullptr;
    if (RotateDib24(header.biWidth, header.biHeight, header.biBitCount, table, bits, angle, &width, &turnedHeight,
                    &turnedBits, 0) == kImageOk) {
        free(turnedBits);
    }
    free(block);
    return 0;
}
