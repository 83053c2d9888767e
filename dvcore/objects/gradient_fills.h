// Gradients drawn with plain GDI: colour ramps built in 8.8 fixed point and painted as
// runs of overlapping lines or nested outlines clipped by the figure's region.
#pragma once

#include <windows.h>

#include <cstdint>

struct PDFillAttr;

// Fill kinds painted here.
inline constexpr int32_t kFillKindGradient = 3;
inline constexpr int32_t kFillKindShadedGradient = 9;

// One run of a colour ramp: the start colour, the change per channel (end minus start)
// and the share of the ramp's entries it covers.
struct GradientColorSegment {
    BYTE red;
    BYTE green;
    BYTE blue;
    int32_t redChange;
    int32_t greenChange;
    int32_t blueChange;
    float share;
};

// Kind 3. 1 when drawn; 0 for a missing record, style 8 or an unknown style, style 9
// without points, variants 3 and 4 of styles 6, 7 and 9, or a failure to draw.
int FillGradient(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
                 const PDFillAttr* fill, const POINT* points, int count);
// Kind 9: styles 1-7 and 9 go to FillGradientTransparent, 17-22 to FillShaded; any
// other style gives 0.
int FillShadedOrGradient(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                         int centreY, const PDFillAttr* fill, const POINT* points, int count);
// Kind 9's gradients, laid over what is drawn at the transparency of slot 12.
int FillGradientTransparent(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                            int centreY, const PDFillAttr* fill, const POINT* points, int count);

// Style drivers. ramp holds count entries of red, green, blue; floatRamp is not read.
// 0 for a null ramp or a variant the style does not know.
int DrawGradientHorizontal(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count);
int DrawGradientVertical(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                         int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count);
int DrawGradientDiagonalUp(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count);
int DrawGradientDiagonalDown(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                             int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count);
int DrawGradientFromCorner(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count);
int DrawGradientFromCenter(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count);
int DrawGradientFromPath(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                         int centreY, int variant, const BYTE* ramp, const float* floatRamp, int count,
                         const POINT* points, int pointCount);

// Ramp builders: ramp has count x 3 bytes, floatRamp count floats (count below 1 counts
// as 1). Each returns ramp, or null when a buffer or the segments are missing, or the
// colour type or preset number is unknown.
BYTE* BuildColorRamp(BYTE* ramp, float* floatRamp, int count, float start, float end,
                     const GradientColorSegment* segments, int segmentCount);
BYTE* BuildGradientRamp(BYTE* ramp, float* floatRamp, int count, const PDFillAttr* fill);
BYTE* BuildShadeRamp(BYTE* ramp, float* floatRamp, int count, const PDFillAttr* fill);
BYTE* BuildPresetRamp(BYTE* ramp, float* floatRamp, int count, float start, float end, int preset);
