// Dashed and dotted polylines drawn on a device context, through thin device wrappers that
// take the device context by pointer.
#pragma once

#include <windows.h>

void GdiMoveTo(LONG x, LONG y, HDC* hdc);
void GdiLineTo(LONG x, LONG y, HDC* hdc);
void GdiPolyline(const POINT* points, int count, HDC* hdc);
// A filled circle of radius size/2 (at least 1) centred on (x, y).
void GdiDot(LONG x, LONG y, LONG size, HDC* hdc);

// 1, or 0 when points or pattern is null or memory is out (what was drawn stays drawn).
int DrawDashedPolyline(const POINT* points, int count, const int* pattern, int patternCount,
                       BYTE dots, BYTE closed, HDC* hdc);
// The name other callers use for the same operation.
int DashPolyline(const POINT* points, int count, const int* pattern, int patternCount, BYTE dots,
                 BYTE closed, HDC* hdc);
