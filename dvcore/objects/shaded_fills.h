// Two-colour shadings drawn as a base colour under a stack of outlines, each a pixel
// further in and a step further along the colour range: lines, circles, ellipses,
// squares and rectangles (styles 17 to 22 of fill kind 9).
#pragma once

#include <windows.h>

struct PDFillAttr;

// 1 when drawn; 0 when the clip region cannot be selected or the style is not 17-22.
int FillShaded(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
               const PDFillAttr* fill);

// Painters of the outlines; 1, or 0 when a pen cannot be made (what was drawn stays).
// linear set: style 17 (first colour to second); clear: style 18 (mirrored).
int PaintAngledLinearShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill, int linear);
int PaintCircleShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill);
int PaintRotatedEllipseShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill);
int PaintSquareShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill);
int PaintRectShade(HDC dc, int x, int y, int width, int height, const PDFillAttr* fill);
