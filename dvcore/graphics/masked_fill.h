// One colour painted over an area at a transparency, limited to a region: through a
// dithered coverage mask, a per-pixel blend, or a masked block transfer.
#pragma once

#include <windows.h>

inline constexpr BYTE kMaskedFillAuto = 0;
inline constexpr BYTE kMaskedFillDithered = 1;
inline constexpr BYTE kMaskedFillBlended = 2;
inline constexpr BYTE kMaskedFillMaskBlt = 3;

// The rectangle in logical units, the region in device units; 1 when painted, 0 on
// failure or for an unknown method. The automatic method is the masked transfer on the
// NT family and the dither on the old Windows family.
int DrawMaskedFill(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency,
                   BYTE method);

// The methods, in device units.
int BlendRegionDithered(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour,
                        float transparency);
int BlendRegionPixels(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency);
int BlendRegionMaskBlt(HDC dc, HRGN region, int x, int y, int width, int height, COLORREF colour, float transparency);
