// Solid, pattern, texture and stretched-picture fills.
#include "plain_fills.h"

#include <cstring>
#include <vector>

#include "device_units.h"
#include "fill_engine.h"
#include "masked_fill.h"
#include "pattern_bitmaps.h"
#include "point_list.h"

namespace {

constexpr BYTE kBlendedMethod = 2;
constexpr int64_t kFilteredSourceLimit = 640 * 480;

// Selects a brush and the clip region, paints the rectangle, then undoes both.
int PatternPaint(HDC dc, HRGN region, int x, int y, int width, int height, HBRUSH brush) {
    if (SelectClipRgn(dc, region) == ERROR) {
        DeleteObject(brush);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, x, y, width, height, PATCOPY);
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, old);
    DeleteObject(brush);
    return 1;
}

// The picture as a packed DIB whose header names the full colour table its bits are
// laid out after; empty when the block is too short.
std::vector<BYTE> NormalisedPackedDib(const PDPictureAttr& picture) {
    const size_t offset = picture.data && picture.format == 0 ? PackedDibBitsOffset(picture.data, picture.size) : 0;
    if (offset == 0)
        return {};
    BITMAPINFOHEADER header;
    std::memcpy(&header, picture.data, sizeof header);
    const size_t entries = header.biBitCount <= 8 ? size_t{1} << header.biBitCount : 0;
    const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    header.biSize = sizeof header;
    header.biCompression = BI_RGB;
    header.biSizeImage = DWORD((int64_t{header.biBitCount} * header.biWidth + 31) / 32 * 4 * rows);
    header.biClrUsed = header.biClrImportant = DWORD(entries);
    std::vector<BYTE> dib(offset + header.biSizeImage);
    std::memcpy(dib.data(), &header, sizeof header);
    std::memcpy(dib.data() + sizeof header, picture.data + sizeof header, dib.size() - sizeof header);
    return dib;
}

}  // namespace

size_t PackedDibBitsOffset(const BYTE* data, size_t size) {
    BITMAPINFOHEADER header;
    if (!data || size < sizeof header)
        return 0;
    std::memcpy(&header, data, sizeof header);
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biBitCount == 0 || header.biBitCount > 32)
        return 0;
    const size_t table = header.biBitCount <= 8 ? size_t{4} << header.biBitCount : 0;
    const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    const int64_t stride = (int64_t{header.biBitCount} * header.biWidth + 31) / 32 * 4;
    const size_t offset = sizeof header + table;
    if (offset > size || stride > int64_t(size) || rows > int64_t(size) / stride ||
        size_t(stride * rows) > size - offset)
        return 0;
    return offset;
}

int FillSolid(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    const float transparency = fill->Float(4);
    if (transparency > 0) {
        DrawMaskedFill(dc, region, x, y, width, height, fill->Colour(3), transparency, kBlendedMethod);
        return 1;
    }
    HBRUSH brush = CreateSolidBrush(fill->Colour(3));
    if (!brush)
        return 0;
    HGDIOBJ old = SelectObject(dc, brush);
    SelectClipRgn(dc, region);
    FillRgn(dc, region, brush);
    SelectClipRgn(dc, nullptr);
    SelectObject(dc, old);
    DeleteObject(brush);
    return 1;
}

int FillPattern(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    geometry::HeapArray<BYTE> pattern(CreatePatternDib(fill->Int(1), fill->Colour(2), fill->Colour(3)));
    if (!pattern)
        return 0;
    HBRUSH brush = CreateDIBPatternBrushPt(pattern.get(), DIB_RGB_COLORS);
    if (!brush)
        return 0;
    return PatternPaint(dc, region, x, y, width, height, brush);
}

int FillTexture(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    const std::vector<BYTE> dib = NormalisedPackedDib(fill->picture);
    if (dib.empty())
        return 0;
    HBRUSH brush = CreateDIBPatternBrushPt(dib.data(), DIB_RGB_COLORS);
    if (!brush)
        return 0;
    return PatternPaint(dc, region, x, y, width, height, brush);
}

int FillPictureStretched(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    const std::vector<BYTE> dib = NormalisedPackedDib(fill->picture);
    if (dib.empty())
        return 0;
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    const size_t offset = sizeof header + size_t(header.biClrUsed) * 4;
    const DevicePixelScope pixels(dc, x, y, width, height);
    int result = 0;
    if (SelectClipRgn(dc, region) != ERROR) {
        const int oldMode = SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, x, y, width, height, 0, 0, header.biWidth,
                      header.biHeight < 0 ? -header.biHeight : header.biHeight, dib.data() + offset,
                      reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
        SelectClipRgn(dc, nullptr);
        result = 1;
    }
    return result;
}

bool UseFilteredScaling(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    const int64_t s = int64_t{sourceWidth} * sourceHeight, t = int64_t{targetWidth} * targetHeight;
    if (t > 3 * s)
        return false;
    if (s < kFilteredSourceLimit)
        return true;
    return 4 * t < 3 * s;
}
