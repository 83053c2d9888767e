// The module's small GDI helpers for frames and for transparent and disabled bitmaps.
#pragma once

#include <windows.h>

// Lines from the bottom-left up and right in first, then down and back in second.
void DrawFrame3D(HDC dc, const RECT& rect, COLORREF first, COLORREF second);
// Map mode, viewport extent and window extent of source onto target.
void CopyMapping(HDC target, HDC source);
// Draws width x height device pixels of the bitmap from (sourceX, sourceY) at (x, y), leaving
// the transparent colour's pixels untouched; the size becomes logical units of dc.
void DrawTransparentBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                           COLORREF transparent);
// The bitmap's shape in white one pixel down and right and in grey at the position.
void DrawDisabledBitmap(HDC dc, int x, int y, int width, int height, HBITMAP bitmap, int sourceX, int sourceY,
                        COLORREF transparent);
