// Rotated, stretched and sheared copies of 24-bit pictures and one-bit masks, by
// fixed-point (17.15) nearest-pixel sampling. Coordinates are in memory order.
#pragma once

#include <cstddef>
#include <memory>

#include "image24.h"

// Bytes per row of a one-bit mask: rows padded to 16 bits.
int64_t MonoMaskStride(int64_t width);

// angle in radians; pixels whose source falls outside get the fill colour.
BYTE RotateImage24(const Image24* source, Image24** out, float angle, COLORREF fill);
// Raw 24-bit rows (padded to 4 bytes); angle in degrees.
BYTE RotateBits24(int width, int height, const BYTE* bits, float angle, int* outWidth, int* outHeight, BYTE** outBits,
                  COLORREF fill);
BYTE RotateDib24(int width, int height, int bitCount, const RGBQUAD* colourTable, const void* bits, float angle,
                 int* outWidth, int* outHeight, BYTE** outBits, COLORREF fill);
BYTE RotateMonoMask(int width, int height, const BYTE* bits, float angle, int* outWidth, int* outHeight,
                    BYTE** outBits, BYTE fill);

BYTE StretchImage24(const Image24* source, Image24** out, int newWidth, int newHeight);

// Memory kept between calls for pictures made again and again (a transition's frames), so
// that each reuses the last one's instead of fresh pages from the system.
struct ImageScratch {
    std::unique_ptr<BYTE[]> bytes;
    size_t capacity = 0;
};
// The source as StretchImage24 to width x height and then RotateImage24 by the angle would
// make it, pixel for pixel, sampled straight from the source without the stretched copy.
// `out` describes the result in the scratch's memory: it stays valid until the scratch is
// used again, and is never destroyed.
BYTE RotateStretchedImage24(const Image24* source, int width, int height, float angle, COLORREF fill,
                            ImageScratch& scratch, Image24* out);
BYTE StretchMonoMask(int width, int height, const BYTE* bits, int newWidth, int newHeight, BYTE** outBits);

// Shears rows sideways, each row further than the one before; header receives a
// 24- or 32-bit BITMAPINFOHEADER of the result.
bool SkewBits24(int width, int height, const BYTE* bits, float angle, BITMAPINFOHEADER* header, BYTE** outBits,
                COLORREF fill);
bool SkewBits32(int width, int height, const BYTE* bits, float factor, BITMAPINFOHEADER* header, BYTE** outBits,
                COLORREF fill);
// x is an angle in degrees for up to 24 bits per pixel, a factor for 32.
bool SkewDib(const BITMAPINFOHEADER* dib, const void* bits, float x, BITMAPINFOHEADER* header, BYTE** outBits,
             COLORREF fill);
