// Filtered rescaling of 24-bit pictures: a separable two-pass resampler with box,
// triangle and Mitchell-Netravali filters in 20-bit fixed point.
#pragma once

#include "image24.h"

// Filter modes; every mode above 2 is the triangle.
inline constexpr int kScaleBox = 0;
inline constexpr int kScaleTriangle = 1;
inline constexpr int kScaleMitchell = 2;

// Entry results.
inline constexpr int kScaleOk = 0;
inline constexpr int kScaleFailed = 2;

// A new record of the new size, or null.
Image24* RescaleImage24(const Image24* source, int newWidth, int newHeight, int mode);

// header is followed by its colour table (bit counts of 8 or fewer). On success the
// new header (a malloc block) and 24-bit bits (malloc) belong to the caller.
int ScaleImageFiltered(const BITMAPINFOHEADER* header, const void* bits, int newWidth, int newHeight, int mode,
                       BITMAPINFOHEADER** outHeader, void** outBits);
// On success the bit count is 24, the colour table null and the bits a new block.
int ScaleDibFiltered(LONG width, LONG height, int bitCount, const RGBQUAD* colourTable, const void* bits,
                     int newWidth, int newHeight, int mode, int* outBitCount, RGBQUAD** outColourTable,
                     void** outBits);
