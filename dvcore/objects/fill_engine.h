// The fill engine: one entry that clips to a figure's region and hands the frame and
// fill description to the painter of the fill's kind, and the entries that build the
// region from a point list or a rectangle first.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>

// A picture inside a fill description; the data is a packed DIB for format 0.
struct PDPictureAttr {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    int32_t format = 0;
    uint32_t size = 0;
    const BYTE* data = nullptr;
};

// Fill kinds of slot 0.
inline constexpr int32_t kPDFillNone = -2;
inline constexpr int32_t kPDFillSolid = 1;
inline constexpr int32_t kPDFillPattern = 2;
inline constexpr int32_t kPDFillTexture = 4;
inline constexpr int32_t kPDFillBackground = 5;
inline constexpr int32_t kPDFillPicture = 6;
inline constexpr int32_t kPDFillPatternTransparent = 11;

// The fill description: thirty 32-bit slots whose meaning depends on the kind in
// slot 0. A picture is held beside the slots, since a pointer does not fit one.
struct PDFillAttr {
    std::array<uint32_t, 30> slots{};
    PDPictureAttr picture;

    int32_t Kind() const { return int32_t(slots[0]); }
    int32_t Int(int i) const { return int32_t(slots[size_t(i)]); }
    COLORREF Colour(int i) const { return slots[size_t(i)] & 0xFFFFFF; }
    float Float(int i) const;
    void SetFloat(int i, float value);
};

// 1 when the fill was painted or there was nothing to paint; 0 when its painter
// failed or is not available. No clip region is selected afterwards.
int FillRegion(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX, int centreY,
               const PDFillAttr* fill, const POINT* points, int count, int flipH, int flipV);
int FillPointList(HDC dc, POINT* points, int count, int x, int y, int width, int height, const PDFillAttr* fill,
                  float angle, const POINT* centre, int flipH, int flipV);
int FillQuad(HDC dc, int left, int top, int right, int bottom, int x, int y, int width, int height,
             const PDFillAttr* fill, float angle, const POINT* centre, int flipH, int flipV);
// Converts points (and centre) to device units in place when dc is mapped.
HRGN CreateRotatedPolygonRegion(HDC dc, POINT* points, int count, int fillMode, float angle, POINT* centre);
HRGN CreateRectShapeRegion(HDC dc, int left, int top, int right, int bottom, float angle, const POINT* centre);
