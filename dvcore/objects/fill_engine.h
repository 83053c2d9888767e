// The fill engine: one entry that clips to a figure's region and hands the frame and
// fill description to the painter of the fill's kind, and the entries that build the
// region from a point list or a rectangle first.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// A picture inside a fill description; the data is a packed DIB for format 0, the
// stored bytes tagged with their compression code otherwise.
struct PDPictureAttr {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    int32_t format = 0;
    uint32_t size = 0;
    const BYTE* data = nullptr;
    // Keeps data alive for every copy of the description that built it.
    std::shared_ptr<const std::vector<BYTE>> block;
};

// One stop of a multi-stop gradient (kind 13).
struct PDGradientStop {
    COLORREF colour = 0;
    float transparency = 0;
    uint32_t position = 0;
};

// Fill kinds of slot 0.
inline constexpr int32_t kFillKindNone = -2;
inline constexpr int32_t kFillKindSolid = 1;
inline constexpr int32_t kFillKindPattern = 2;
inline constexpr int32_t kFillKindTexture = 4;
inline constexpr int32_t kFillKindBackground = 5;
inline constexpr int32_t kFillKindPicture = 6;
inline constexpr int32_t kFillKindPatternTransparent = 11;

// The fill description: thirty 32-bit slots whose meaning depends on the kind in
// slot 0. A picture and the stops of kind 13 are held beside the slots, since a
// pointer does not fit one.
struct PDFillAttr {
    std::array<uint32_t, 30> slots{};
    PDPictureAttr picture;
    std::vector<PDGradientStop> stops;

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

// Figure fills: the figure is flattened and filled through FillPointList. 1 at once for
// kinds -2 and 5; 0 when the figure cannot be flattened.
int FillRoundedRect(HDC dc, int left, int top, int right, int bottom, int cornerWidth, int cornerHeight, int x, int y,
                    int width, int height, const PDFillAttr* fill, float angle, const POINT* centre, int flipH,
                    int flipV);
int FillEllipseShape(HDC dc, int left, int top, int right, int bottom, int x, int y, int width, int height,
                     const PDFillAttr* fill, float angle, const POINT* centre, int flipH, int flipV);
// The chord figure of extra kind 225.
int FillArc225(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY, int x,
               int y, int width, int height, const PDFillAttr* fill, float angle, const POINT* centre, int flipH,
               int flipV);
// The pie figure of extra kind 224; closing picks the arc's direction.
int FillArc224(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
               BYTE closing, int x, int y, int width, int height, const PDFillAttr* fill, float angle,
               const POINT* centre, int flipH, int flipV);
int FillArc224Entry(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                    int closing, int x, int y, int width, int height, const PDFillAttr* fill, float angle,
                    const POINT* centre, int flipH, int flipV);

// Region builders; the caller deletes the region. Null for kinds -2 and 5, fewer than
// two points, or a figure that cannot be built.
HRGN CreateShapeRegion(HDC dc, POINT* points, int count, int x, int y, int width, int height, const PDFillAttr* fill,
                       float angle, const POINT* centre);
HRGN CreateEllipseRegion(HDC dc, int left, int top, int right, int bottom, float angle, const POINT* centre);
HRGN CreateArc225Region(HDC dc, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY,
                        float angle, const POINT* centre);
