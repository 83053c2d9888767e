// Mapping points, rectangles and bitmaps between page coordinates and a page shown turned
// by 90, 180 or 270 degrees, for the active document's current page and view.
#pragma once

#include <windows.h>

// The rotation of the active document's current page: 0, 90, 180 or 270.
int PDGetDocRotation();
// The angle that turns back: 0 for 0, else 360 - (degrees mod 360 in 0..359); 360 stays 360.
int PDInverseRotation(int degrees);
// Page and view size of the active document; nothing without one. Either may be null.
void PDGetPageAndViewSize(SIZE* page, SIZE* view);
void PDGetRotationOrigin(int* x, int* y);
// Other angles leave out as it was.
void PDRotatePointInBox(int x, int y, int width, int height, int degrees, POINT* out);
void PDRotateRect(int left, int top, int right, int bottom, int width, int height, int degrees, RECT* out);
void PDRotateViewPoint(int width, int height, int viewWidth, int viewHeight, POINT* point, int degrees);
// A new bitmap holding the part (the whole bitmap without one) turned; null for an angle
// that is not a multiple of 90 or when a step fails.
HBITMAP PDRotateBitmap(HBITMAP bitmap, int degrees, const RECT* part);
