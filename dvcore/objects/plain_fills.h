// Painters of the plain fill kinds: solid colour, two-colour pattern, texture tiles
// and a picture stretched over the figure.
#pragma once

#include <windows.h>

struct PDFillAttr;

int FillSolid(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
int FillPattern(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
int FillTexture(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
int FillPictureStretched(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill);
// Whether a picture is rescaled with the filtered rescaler rather than stretched.
bool UseFilteredScaling(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight);
// Bytes of a packed DIB's header and colour table (4 x 2^bits entries for 8 bits or
// fewer, whatever the header's colour count); 0 when the block is too short for
// them and the rows.
size_t PackedDibBitsOffset(const BYTE* data, size_t size);
