// The 24-bit picture record: rows bottom-up, pixels blue, green, red, rows padded to
// 4 bytes; built from DIBs of any common bit depth, cropped, flipped and copied.
#pragma once

#include <cstdint>

#include "win32/gdi.h"

struct Image24 {
    uint32_t width;
    uint32_t height;
    BYTE* bits;  // malloc block owned by the record
    int32_t stride;
    int32_t size;
};

// Result codes of the byte-returning image functions.
inline constexpr BYTE kImageUnsupported = 0;
inline constexpr BYTE kImageOk = 1;
inline constexpr BYTE kImageBadArgument = 253;
inline constexpr BYTE kImageOutOfMemory = 255;

// The largest pixel block an image function makes or reads (sizes come from files).
inline constexpr int64_t kMaxImageBytes = int64_t{1} << 28;

// Bytes per row of a DIB, 0 when the width or bit count is out of range.
int64_t DibStride(int64_t width, int bitCount);
// Bytes of width x height rows of that bit count, 0 when out of range or above
// kMaxImageBytes.
int64_t DibImageBytes(int64_t width, int64_t height, int bitCount);

// A record with the image's fields, the new size and uninitialised bits; null when
// out of memory or the size is out of range. image may be null.
Image24* CreateImageLike(const Image24* image, uint32_t width, uint32_t height);
// Frees the bits, then the record, and nulls the pointer.
void DestroyImage24(Image24** image);
// True when the record's fields describe a pixel block it can hold.
bool IsValidImage24(const Image24* image);

// The colour table behind a DIB header as 256 entries: the ones the header declares
// (biClrUsed, or 2^bitCount when 0; never more than 2^bitCount), black after them.
void ReadDibColourTable(const BITMAPINFOHEADER* header, RGBQUAD (&table)[256]);

// colourTable holds 2^bitCount entries for bit counts of 8 or fewer.
bool CreateImage24(LONG width, LONG height, int bitCount, const RGBQUAD* colourTable, const void* bits,
                   Image24** image);
BYTE ConvertDibTo24(uint32_t width, uint32_t height, int bitCount, const RGBQUAD* colourTable, const void* bits,
                    BYTE** out);
bool ConvertDibTo24Zeroed(uint32_t width, uint32_t height, int bitCount, const RGBQUAD* colourTable,
                          const void* bits, BYTE** out);

BYTE FlipImageRows24(const Image24* image, Image24** out);
BYTE MirrorImage24(const Image24* image, Image24** out);
// Margins below 0 count as 0; the top margin is counted from the picture's top.
BYTE CropImage24(const Image24* image, Image24** out, int left, int top, int right, int bottom);
// Copies every source pixel that differs from the key into the same place of the
// target, which must be at least as large as the source.
BYTE CopyImageExceptColor24(const Image24* source, Image24* target, COLORREF keyColour);
