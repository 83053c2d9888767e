// Pictures of the bundled sample, computed pixel by pixel and encoded the way the viewer
// stores pictures: PNG bytes kept whole, JPEG and raw rows behind a bitmap header.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

// The colour of the pixel at (x, y), counted from the top.
using PDSamplePixelFn = std::function<COLORREF(int x, int y)>;

// A PNG file of 8-bit RGB rows; empty when libpng fails.
std::vector<BYTE> PDSamplePng(int width, int height, const PDSamplePixelFn& pixel);
// Bottom-up 24-bit DIB rows, each padded to four bytes.
std::vector<BYTE> PDSampleDibRows(int width, int height, const PDSamplePixelFn& pixel);
