// The outside image modules: the packer (MBPACK), the JPEG codec (MBJPEG60) and the PNG
// drawer (MBPNG12), bound by name from the viewer's folder, and the JPEG coding of DIBs.
#pragma once

#include <cstdint>
#include <vector>

#include <windows.h>

// 0 when all three load; 1, 2 or 3 for the first of MBPACK, MBJPEG60, MBPNG12 that does not.
int PDInitImageLibraries(HMODULE viewer);
void PDFreeImageLibraries();
bool PDLoadPackModule(const char* folder);
bool PDLoadJpegModule(const char* folder);
bool PDLoadPngModule(const char* folder);

int PDPngDraw(HDC dc, int left, int top, int right, int bottom, double angle, const void* data, DWORD size,
              int color_mode, BOOL flip_horizontal, BOOL flip_vertical);
int PDIsPngTransparent(const void* data, DWORD size);

// Packed bytes when they are not longer than the data; empty without MBPACK or when larger.
std::vector<uint8_t> PDPackBytes(const void* data, uint32_t length);
// Unpacked bytes (room for `unpacked_size` + 64); empty without MBPACK or on bad data.
std::vector<uint8_t> PDUnpackBytes(const void* data, uint32_t length, uint32_t unpacked_size);

// Reads only the header: true with the size when it is a JPEG picture.
bool PDJpegDecompress(const void* data, uint32_t size, int* width, int* height);
// Encodes a bottom-up DIB (4, 8, 16, 24 or 32 bits; `palette` as RGBQUADs for 4 and 8) as
// JPEG; empty on any codec error or without MBJPEG60.
std::vector<uint8_t> PDJpegCompressDib(int width, int height, int bit_count, const RGBQUAD* palette,
                                       const uint8_t* pixels, int quality);
// Decodes JPEG into bottom-up DIB rows of `bit_count` (16, 24 or 32); false on any error
// or when the picture is not `width` x `height`.
bool PDJpegDecompressToDib(const void* data, uint32_t size, int width, int height, int bit_count,
                           std::vector<uint8_t>& pixels);
