// Stored images: DIBs turned into compact stored pixels (raw, packed or JPEG) and back,
// with RLE decoding and row-order fixing.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

inline constexpr uint8_t kPDPackingRaw = 0;
inline constexpr uint8_t kPDPackingJpeg = 8;
inline constexpr uint8_t kPDPackingPacked = 16;

// The stored form of an image's pixels and palette.
struct PDStoredPixels {
    uint8_t packing = kPDPackingRaw;
    uint8_t bitCount = 0;
    std::vector<uint8_t> palette;  // red, green, blue per entry, room for 2^bitCount entries
    std::vector<uint8_t> data;
};

// Packs a DIB (header with its masks or palette behind it, then the pixels). 1 or 0.
int PDPackDib(const BITMAPINFOHEADER* header, const void* pixels, int jpegQuality, PDStoredPixels& out);
// The same for bit-field images whose masks stand in front of the pixels; stored raw.
int PDPackDibMasked(const BITMAPINFOHEADER* header, const void* masksAndPixels, PDStoredPixels& out);
// Chooses the packing; false on success, true when memory ran out.
bool PDPackDibPixels(int width, int height, int bitCount, const uint8_t* palette, uint32_t paletteSize,
                     const uint8_t* pixels, uint32_t pixelBytes, int jpegQuality, PDStoredPixels& out);
// Band-compressibility ratio, or 0.
int PDIsDibCompressible(const uint8_t* pixels, int width, int height, int bitCount);

// Rebuilds a BITMAPINFO (header and colour table) and the pixels. 1 or 0.
int PDUnpackDib(int width, int height, int bitCount, int packing, const uint8_t* palette, uint32_t paletteSize,
                const uint8_t* data, uint32_t dataSize, std::vector<uint8_t>& info, std::vector<uint8_t>& pixels);
bool PDUnpackDibPixels(int width, int height, int bitCount, int packing, const uint8_t* data, uint32_t dataSize,
                       std::vector<uint8_t>& pixels);

// Reverses the rows of a top-down DIB in place (the caller makes the height positive). 1 when done.
int PDFlipDibRows(const BITMAPINFOHEADER* header, void* pixels);
// Decodes RLE8 / RLE4 data of biSizeImage bytes; the header becomes uncompressed. Empty when
// the header does not fit or the data run past their end.
std::vector<uint8_t> PDDecodeRle8(BITMAPINFOHEADER* header, const uint8_t* data);
std::vector<uint8_t> PDDecodeRle4(BITMAPINFOHEADER* header, const uint8_t* data);

int PDMaskShift(DWORD mask);
int PDMaskScale(DWORD mask);
