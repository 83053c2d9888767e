// DCs over pixels that someone else owns (window surfaces), and PNG snapshots for tests.
#pragma once

#include "win32/gdi.h"

#include <cstdint>

// A DC drawing into an external 32-bpp surface (0x00RRGGBB pixels, rows of `stride` bytes).
// Device point (0, 0) is surface pixel (origin_x, origin_y); drawing is limited to the
// surface, to `visible` (device units, copied; null = the whole surface) and to the DC's
// own clip region. The surface must outlive the DC.
HDC PdCreateSurfaceDC(uint32_t* pixels, int width, int height, int stride, int origin_x, int origin_y,
                      HRGN visible);
// Moves the device origin and replaces the visible region (null = whole surface).
bool PdSetSurfaceDCGeometry(HDC hdc, int origin_x, int origin_y, HRGN visible);
// Resets the DC's drawing state (objects, colours, mapping, clip) as GetDC hands out a fresh one.
bool PdResetSurfaceDC(HDC hdc);
void PdDeleteSurfaceDC(HDC hdc);

// Writes a 32-bpp surface, a bitmap of any depth or a DC's pixels as an RGB PNG file.
bool PdSaveSurfacePng(const uint32_t* pixels, int width, int height, int stride, const char* path);
bool PdSaveBitmapPng(HBITMAP bitmap, const char* path);
bool PdSaveDcPng(HDC hdc, const char* path);
