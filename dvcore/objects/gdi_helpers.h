// Thin GDI helpers in device units on pointers to DC handles: copies, captures, fills,
// masked copies, weighted blends and pictures laid over a backdrop with a key colour.
#pragma once

#include <windows.h>

// One GDI call each on the DC the pointer designates; false (or null) for a null pointer.
BOOL GdiDeleteObject(HGDIOBJ object);
BOOL GdiDeleteDC(HDC* dc);
int GdiResetClip(HDC* dc);
int GdiExcludeClipRect(HDC* dc, int left, int top, int right, int bottom);
int GdiIntersectClipRect(HDC* dc, int left, int top, int right, int bottom);
HGDIOBJ GdiSelectObject(HDC* dc, HGDIOBJ object);
HBITMAP GdiCreateCompatibleBitmap(HDC* dc, int width, int height);
BOOL GdiLPtoDPRect(HDC* dc, POINT* points);
int GetScreenBitsPerPixel();

// Bitmap copies (rectangles in logical units of the source DC, else of the target).
BOOL GdiBlitFromBitmap(HDC* target, HDC* source, HBITMAP bitmap, const RECT* rect, int inflate);
BOOL GdiBlitBitmapSelected(HDC* target, HBITMAP target_bitmap, HDC* source, HBITMAP source_bitmap, const RECT* rect,
                           int inflate);
HBITMAP GdiCopyBitmap(HDC* dc, HBITMAP bitmap);
BOOL GdiBlitRectFromBitmap(HDC* target, HDC* source, HBITMAP bitmap, const RECT* rect, POINT source_point);
BOOL GdiBlitRectSelected(HDC* target, HBITMAP target_bitmap, HDC* source, HBITMAP source_bitmap, const RECT* rect,
                         POINT source_point);

// Captures a rectangle of a DC into a new memory DC and bitmap (both the caller's).
bool GdiCopyRectToMemDC(HDC* memory_dc, HBITMAP* bitmap, HDC* dc, const RECT* rect);

void GdiFillWithColor(HDC* dc, COLORREF color, const RECT* rect);

// Copies the source through a monochrome mask (rows padded to 16 bits): where the mask is
// set, or where it is clear when `invert` is set.
bool GdiMaskBlit(HDC* target, HDC* source, const RECT* rect, int width, int height, const void* mask_bits, BOOL invert);
// The same for a given Windows family: below 4 the mask is built from plain blits.
bool GdiMaskBlitForFamily(HDC* target, HDC* source, const RECT* rect, int width, int height, const void* mask_bits,
                          BOOL invert, int family);

// Blends the source's (0, 0) corner over the rectangle; `weight` is the share of the
// existing target picture.
bool GdiAlphaBlendRect(HDC* target, HDC* source, const RECT* rect, float weight);

// Turns the picture DC's (0, 0) corner of the picture rectangle's size clockwise by `angle`
// degrees and lays it, centred, over the backdrop DC's (0, 0) corner of the backdrop
// rectangle's size; pixels of the key colour let the backdrop show. The result goes onto
// the picture DC at (0, 0).
bool GdiRotateOverRect(HDC* picture, HDC* backdrop, float angle, const RECT* picture_rect, const RECT* backdrop_rect,
                       COLORREF key);
// Shears the target's picture rectangle by `angle` degrees and lays it from the top-left
// corner over the backdrop DC's (0, 0) corner of the backdrop rectangle's size (key-colour
// pixels let the backdrop show); the result goes onto the target at the backdrop
// rectangle's top-left corner.
bool GdiBlendBitmapRect(HDC* target, HDC* backdrop, const RECT* picture_rect, const RECT* backdrop_rect, float angle,
                        COLORREF key);
