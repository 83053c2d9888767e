// Painters of the plain fill kinds: solid colour, two-colour pattern, texture tiles
// a picture stretched over the figure, and a pattern laid over at a transparency.
#pragma once

#include <windows.h>

struct PDFillAttr;
struct Image24;

int FillSolid(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
int FillPattern(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
int FillTexture(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
int FillPictureStretched(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
// The pattern laid over what is drawn at the transparency of slot 4; opaque up to 0.01.
// The rectangle is the caller's, normalised and widened here for a turned figure.
int FillPatternTransparent(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, const PDFillAttr* fill);
// Lays a 24-bit image over the pixels under the rectangle: image x (1 - t) + old x t.
// 1 when the result was copied back inside the region.
int BlendImageOntoTarget(HDC dc, HRGN region, int x, int y, int width, int height, const Image24* image,
                         float transparency);
// Whether a picture is rescaled with the filtered rescaler rather than stretched.
bool UseFilteredScaling(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
// Bytes of a packed DIB's header and colour table (4 x 2^bits entries for 8 bits or
// fewer, whatever the header's colour count); 0 when the block is too short for
// them and the rows.
size_t PackedDibBitsOffset(const BYTE* data, size_t size);
