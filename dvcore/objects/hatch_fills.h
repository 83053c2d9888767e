// Hatching: one, two or three families of parallel one-pixel lines at a free angle,
// optionally over a solid background (fill kind 7).
#pragma once

#include <windows.h>

#include <cstdint>

struct PDFillAttr;

inline constexpr int32_t kFillKindHatch = 7;

// 1 when drawn; 0 when the background brush or the pen cannot be made. The rectangle
// is the figure's frame as the caller gave it.
int FillHatch(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
