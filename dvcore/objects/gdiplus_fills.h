// Multi-stop gradients (fill kind 13) drawn through GDI+: linear at an angle, circular
// around a focus, rectangular towards a corner or the centre, and along the figure's
// outline; the two-colour shading of kind 9 stands in when GDI+ is missing or fails.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "win32/gdiplus.h"

struct PDFillAttr;
struct PDGradientStop;

// Gradient styles of slot 2.
inline constexpr int kGradientLinear = 17;
inline constexpr int kGradientCircular = 19;
inline constexpr int kGradientRectangular = 22;
inline constexpr int kGradientOutline = 23;

// 1 when drawn (or when there is nothing to draw); 0 for a missing record or when
// neither GDI+ nor the shading could draw it.
int FillGradientGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                        int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH, int flipV);
// True when drawn; false without stops, without GDI+ or when a GDI+ call failed.
bool FillLinearGradientGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                               int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                               int flipV);
bool FillRadialGradientGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                               int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                               int flipV);
bool FillRectGradientGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                             int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                             int flipV);
bool FillShapeGradientGdiPlus(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                              int centreY, const PDFillAttr* fill, const POINT* points, int count, int flipH,
                              int flipV);

// The stops' ARGB colours and positions in stored order; false without stops.
bool GetStopColors(const PDFillAttr* fill, std::vector<ARGB>& colours);
bool GetStopPositions(const PDFillAttr* fill, std::vector<uint16_t>& positions);
// Sorts positions[first..last] carrying the colours along; equal positions may swap.
void SortStopsAscending(uint16_t* positions, ARGB* colours, int first, int last);
void SortStopsDescending(uint16_t* positions, ARGB* colours, int first, int last);
// The blend handed to GDI+: one entry per stop, plus 0 in front and 1 behind when the
// first and last positions lie inside (1 to 99); invert gives 1 - position.
bool BuildBlendPositions(const PDFillAttr* fill, const uint16_t* positions, int count, std::vector<REAL>& out,
                         bool invert, bool reverse);
bool BuildBlendColors(const PDFillAttr* fill, const ARGB* colours, int count, const uint16_t* positions,
                      int positionCount, std::vector<ARGB>& out, bool reverse);
// Alpha truncate((1 - transparency) x 255) over the stop's colour; all bits set for null.
ARGB StopToArgb(const PDGradientStop* stop);

// Focus class of the fill-to insets: 0 bottom-right, 1 bottom-left, 2 centre,
// 3 top-right, 4 top-left, 5 a custom focus rectangle.
int ClassifyGradientFocus(int left, int top);
// The circle of a circular gradient as its bounding square.
void RadialGradientBounds(int x, int y, int width, int height, const PDFillAttr* fill, const POINT* points,
                          int count, RECT* out);
// The centre of a rectangular gradient.
void GradientFocusPoint(int x, int y, int width, int height, const PDFillAttr* fill, const POINT* points, int count,
                        POINT* out);
// The two-colour shading (fill kind 9) that stands in for a multi-stop gradient.
PDFillAttr BuildGradientFallback(const PDFillAttr& fill, int width, int height);
