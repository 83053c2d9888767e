// Picture and texture fill through GDI+ (fill kind 14): encoded picture bytes decoded
// by GDI+, cropped, recoloured, toned, made partly transparent or keyed, and either
// stretched into the figure with insets or tiled; animated pictures show the frame of
// the time elapsed since the fill was first drawn. Without GDI+ the GDI painters of
// kinds 12 and the PNG module stand in.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "win32/gdiplus.h"

struct PDFillAttr;

// Data formats of the picture.
inline constexpr int32_t kPictureFormatAnimated = 57;
inline constexpr int32_t kPictureFormatPngBytes = 56;
inline constexpr int32_t kPictureFormatGdiPlusOnly = 55;

int FillPictureTexture(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                       int centreY, const PDFillAttr* fill, const POINT* points, int count);
int DrawPictureGdiPlusEntry(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                            int centreY, const PDFillAttr* fill);
// 1 when drawn; 0 when the bytes are not a picture GDI+ decodes, the record asks for
// something unsound (a crop of more than the whole) or a drawing call failed.
int DrawPictureGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                       int centreY, const PDFillAttr* fill);
// Recolour modes.
inline constexpr int kRecolorBlackWhite = 0;
inline constexpr int kRecolorGreyscale = 1;
inline constexpr int kRecolorTwoColour = 2;
inline constexpr int kRecolorTable = 3;
bool RecolorGdipBitmap(GpBitmap* bitmap, const BYTE* table, int mode, COLORREF first, COLORREF second);

// The source rectangle of a crop in percent of a w x h picture; false when left + right
// or top + bottom reaches 100 (nothing, or less than nothing, would be left).
bool PictureCropRect(int w, int h, int left, int right, int top, int bottom, GpRect* out);
// The frame shown elapsed ms after the first drawing, from the delays in hundredths of a
// second (only the delays there are are read; frames without one count as 0).
UINT SelectAnimationFrame(const std::vector<uint32_t>& delays, UINT frameCount, uint32_t elapsed);
// The colour-key range of a transparent colour: each channel +-15, kept to 0..255.
void PictureColourKeyRange(COLORREF colour, ARGB* low, ARGB* high);
// The colour matrix for transparency, brightness and contrast in percent (50 neutral);
// brightness is set to 0 and *pixelShift receives it when it must go into the pixels.
ColorMatrix PictureColorMatrix(int transparency, int brightness, int contrast, int* pixelShift);
