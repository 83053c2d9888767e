// Solid, pattern, texture and stretched-picture fills.
#include "plain_fills.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_units.h"
#include "image24.h"
#include "image_scale.h"
#include "image_tone.h"
#include "plane_transform.h"
#include "draw_primitives.h"
#include "fill_engine.h"
#include "masked_fill.h"
#include "pattern_bitmaps.h"
#include "point_list.h"

namespace {

// Paints a figure's inside with a solid colour, a two-colour pattern, a tiled texture or a
// stretched picture, using a clip region to cut the paint to the figure's shape. Colours, the
// pattern number and the transparency come from numbered slots of the fill record. Picture bytes
// are first checked by PackedDibBitsOffset and rewritten by NormalisedPackedDib, so the painters
// that follow can compute where the bits start from the header alone. Transparent patterns are
// drawn into an off-screen 24-bit canvas and mixed with a copy of the target's pixels. The
// painters return 1 when the fill counts as done and 0 when it could not be carried out.
constexpr BYTE kBlendedMethod = 2;
constexpr int64_t kFilteredSourceLimit = 640 * 480;
constexpr float kOpaquePatternLimit = 0.01f;
constexpr float kWidenPatternAngle = 0.02f;
// Windows NT and later paint textures with a pattern brush.
constexpr BYTE kWindowsFamilyNt = 4;
// Beyond this many tiles (a tiny texture on a large figure) the pattern brush paints instead.
constexpr int64_t kMostHandTiles = 1 << 16;

// A memory DC holding a 24-bit bottom-up DIB section; everything is released with it.
class Dib24Canvas {
public:
    // Each step that fails returns early and leaves image_.bits null, so a caller must test
    // Ready() before using the DC or the image. The handles made up to that point stay in the
    // members for the destructor.
    Dib24Canvas(HDC reference, int width, int height) {
        if (width <= 0 || height <= 0 || DibImageBytes(width, height, 24) == 0)
            return;
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        dc_ = CreateCompatibleDC(reference);
        if (!dc_)
            return;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!bitmap_ || !bits)
            return;
        // The DC's original bitmap is kept because it must be put back before ours can be deleted.
        old_ = SelectObject(dc_, bitmap_);
        const int32_t stride = int32_t(DibStride(width, 24));
        image_ = {uint32_t(width), uint32_t(height), static_cast<BYTE*>(bits), stride, stride * height};
    }
    // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
    // one goes back first, then the bitmap and the DC are released.
    ~Dib24Canvas() {
        if (old_)
            SelectObject(dc_, old_);
        if (bitmap_)
            DeleteObject(bitmap_);
        if (dc_)
            DeleteDC(dc_);
    }
    Dib24Canvas(const Dib24Canvas&) = delete;
    Dib24Canvas& operator=(const Dib24Canvas&) = delete;

    bool Ready() const { return image_.bits != nullptr; }
    HDC Dc() const { return dc_; }
    Image24* Image() { return &image_; }

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    Image24 image_{};
};

// Turns a negative extent into a positive one covering the same span: x = 50 with width = -20
// becomes x = 30 with width = 20.
void Normalise(int& x, int& y, int& width, int& height) {
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
}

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
    // Only format 0 is taken as a packed DIB. A non-zero offset also proves that the block holds
    // the header, the full table and all rows, which the copy below relies on.
    const size_t offset = picture.data && picture.format == 0 ? PackedDibBitsOffset(picture.data, picture.size) : 0;
    if (offset == 0)
        return {};
    BITMAPINFOHEADER header;
    std::memcpy(&header, picture.data, sizeof header);
    const size_t entries = header.biBitCount <= 8 ? size_t{1} << header.biBitCount : 0;
    const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    header.biSize = sizeof header;
    header.biCompression = BI_RGB;
    // Rows are padded to whole 32-bit words: a 24-bit row 10 pixels wide has 240 bits, and (240 +
    // 31) / 32 * 4 gives 32 bytes.
    header.biSizeImage = DWORD((int64_t{header.biBitCount} * header.biWidth + 31) / 32 * 4 * rows);
    // Writing the full entry count here, 0 above 8 bits, lets later code find the bits at header
    // size + biClrUsed * 4, whatever count the source header gave.
    header.biClrUsed = header.biClrImportant = DWORD(entries);
    std::vector<BYTE> dib(offset + header.biSizeImage);
    std::memcpy(dib.data(), &header, sizeof header);
    // The table and the rows are copied as they stand; only the header differs from the source.
    std::memcpy(dib.data() + sizeof header, picture.data + sizeof header, dib.size() - sizeof header);
    return dib;
}

}  // namespace

// Returns where the pixel rows start, or 0 for a block that cannot be used. An 8-bit picture has a
// table of 4 << 8 = 1024 bytes, so its rows start at 40 + 1024 = 1064.
size_t PackedDibBitsOffset(const BYTE* data, size_t size) {
    BITMAPINFOHEADER header;
    if (!data || size < sizeof header)
        return 0;
    // The header is copied out because the bytes may not be aligned for direct access.
    std::memcpy(&header, data, sizeof header);
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biBitCount == 0 || header.biBitCount > 32)
        return 0;
    const size_t table = header.biBitCount <= 8 ? size_t{4} << header.biBitCount : 0;
    // A negative height marks a top-down DIB. It is negated in 64 bits, as the lowest 32-bit value
    // has no positive counterpart.
    const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    const int64_t stride = (int64_t{header.biBitCount} * header.biWidth + 31) / 32 * 4;
    const size_t offset = sizeof header + table;
    // The order of the tests guards the arithmetic: offset <= size keeps the final subtraction
    // from wrapping, and comparing rows with size / stride keeps stride * rows from overflowing.
    if (offset > size || stride > int64_t(size) || rows > int64_t(size) / stride ||
        size_t(stride * rows) > size - offset)
        return 0;
    return offset;
}

// With any transparency the work goes to DrawMaskedFill and 1 is returned whatever happens there.
// The opaque path fills the region itself, so the rectangle plays no part in it.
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

// Slot 1 selects the pattern and slots 2 and 3 give its colours. The brush passes to PatternPaint,
// which deletes it.
int FillPattern(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    geometry::HeapArray<BYTE> pattern(CreatePatternDib(fill->Int(1), fill->Colour(2), fill->Colour(3)));
    if (!pattern)
        return 0;
    HBRUSH brush = CreateDIBPatternBrushPt(pattern.get(), DIB_RGB_COLORS);
    if (!brush)
        return 0;
    return PatternPaint(dc, region, x, y, width, height, brush);
}

int FillPatternTransparent(HDC dc, HRGN region, int x, int y, int width, int height, float angle, int centreX,
                           int centreY, const PDFillAttr* fill) {
    if (!fill)
        return 0;
    Normalise(x, y, width, height);
    // A turned figure reaches outside its unturned rectangle, so the rectangle grows to the bounds
    // of the rotated one. The region still decides which pixels are painted.
    if (std::fabs(angle) > kWidenPatternAngle) {
        POINT origin{x, y};
        SIZE size{width, height};
        const POINT centre{centreX, centreY};
        RotateRectBounds(&origin, &size, angle, &centre);
        x = origin.x;
        y = origin.y;
        width = size.cx;
        height = size.cy;
    }
    const float transparency = fill->Float(4);
    // Written as a negated comparison so that a NaN transparency also takes the opaque path.
    if (!(transparency > kOpaquePatternLimit))
        return FillPattern(dc, region, x, y, width, height, fill);
    Dib24Canvas canvas(dc, width, height);
    if (!canvas.Ready())
        return 0;
    {
        geometry::HeapArray<BYTE> pattern(CreatePatternDib(fill->Int(1), fill->Colour(2), fill->Colour(3)));
        HBRUSH brush = pattern ? CreateDIBPatternBrushPt(pattern.get(), DIB_RGB_COLORS) : nullptr;
        if (!brush)
            return 0;
        // The pattern's phase starts at the rectangle's corner.
        HGDIOBJ old = SelectObject(canvas.Dc(), brush);
        PatBlt(canvas.Dc(), 0, 0, width, height, PATCOPY);
        // The brush must leave the DC before it is deleted.
        SelectObject(canvas.Dc(), old);
        DeleteObject(brush);
    }
    return BlendImageOntoTarget(dc, region, x, y, width, height, canvas.Image(), transparency);
}

// Works on a copy: the target's pixels are read into a canvas, the image is mixed into them there,
// and the result goes back through the clip. A failure before the last step leaves the target's
// pixels as they were.
int BlendImageOntoTarget(HDC dc, HRGN region, int x, int y, int width, int height, const Image24* image,
                         float transparency) {
    Normalise(x, y, width, height);
    Dib24Canvas copy(dc, width, height);
    if (!image || !copy.Ready() || !BitBlt(copy.Dc(), 0, 0, width, height, dc, x, y, SRCCOPY))
        return 0;
    // The clip is set last, once the blend has succeeded, so a failed blend leaves no clip behind
    // on the DC.
    if (BlendImage24(image, copy.Image(), transparency) != kImageOk || SelectClipRgn(dc, region) == ERROR)
        return 0;
    BitBlt(dc, x, y, width, height, copy.Dc(), 0, 0, SRCCOPY);
    SelectClipRgn(dc, nullptr);
    return 1;
}

namespace {

// Systems before NT tile the texture by hand from the rectangle's corner, one copy of the
// picture a tile, the clip cutting the overhang. -1 when there would be so many tiles that the
// pattern brush serves instead.
int TileTexture(HDC dc, HRGN region, int x, int y, int width, int height, const std::vector<BYTE>& dib) {
    BITMAPINFOHEADER header;
    std::memcpy(&header, dib.data(), sizeof header);
    const int64_t tileWidth = header.biWidth, tileHeight = header.biHeight < 0 ? -int64_t{header.biHeight} : header.biHeight;
    if (tileWidth <= 0 || tileHeight <= 0)
        return 0;
    const DevicePixelScope pixels(dc, x, y, width, height);
    // Both loops run up to and including these counts, so the remainder is covered: a width of 100
    // with 32-pixel tiles gives 3, and columns 0 to 3 cover 128 pixels.
    const int64_t columns = std::abs(int64_t{width}) / tileWidth, rows = std::abs(int64_t{height}) / tileHeight;
    // Tested before the clip is selected, so returning -1 leaves no clip to undo.
    if ((columns + 1) * (rows + 1) > kMostHandTiles)
        return -1;
    if (SelectClipRgn(dc, region) == ERROR)
        return 0;
    const BYTE* bits = dib.data() + sizeof header + size_t(header.biClrUsed) * 4;
    for (int64_t r = 0; r <= rows; ++r)
        for (int64_t c = 0; c <= columns; ++c)
            StretchDIBits(dc, int(x + c * tileWidth), int(y + r * tileHeight), int(tileWidth), int(tileHeight), 0, 0,
                          int(tileWidth), int(tileHeight), bits, reinterpret_cast<const BITMAPINFO*>(dib.data()),
                          DIB_RGB_COLORS, SRCCOPY);
    SelectClipRgn(dc, nullptr);
    return 1;
}

}  // namespace

int FillTexture(HDC dc, HRGN region, int x, int y, int width, int height, const PDFillAttr* fill) {
    const std::vector<BYTE> dib = NormalisedPackedDib(fill->picture);
    if (dib.empty())
        return 0;
    if (GetWindowsFamily() < kWindowsFamilyNt) {
        // A result of 0 is a real failure and is returned as such; only -1 goes on to the pattern
        // brush.
        if (const int tiled = TileTexture(dc, region, x, y, width, height, dib); tiled >= 0)
            return tiled;
    }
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
    const LONG sourceHeight = header.biHeight < 0 ? -header.biHeight : header.biHeight;
    // Systems before Windows 2000 cannot halftone; a filtered rescale stands in for it.
    const bool canHalftone = GetWindowsFamily() >= kWindowsFamilyNt5;
    const DevicePixelScope pixels(dc, x, y, width, height);
    if (SelectClipRgn(dc, region) == ERROR)
        return 0;
    const int targetWidth = width < 0 ? -width : width, targetHeight = height < 0 ? -height : height;
    // The filtered path needs non-empty target sizes; everything else, including each system that
    // can halftone, goes to StretchDIBits below.
    if (!canHalftone && targetWidth > 0 && targetHeight > 0 &&
        UseFilteredScaling(header.biWidth, sourceHeight, targetWidth, targetHeight)) {
        int bitCount = 0;
        RGBQUAD* table = nullptr;
        void* bits = nullptr;
        const auto* colours = header.biBitCount <= 8 ? reinterpret_cast<const RGBQUAD*>(dib.data() + sizeof header)
                                                     : nullptr;
        // A rescale that fails draws nothing; the fill still counts as done.
        if (ScaleDibFiltered(header.biWidth, header.biHeight, header.biBitCount, colours, dib.data() + offset,
                             targetWidth, targetHeight, kScaleMitchell, &bitCount, &table, &bits) == kScaleOk) {
            BITMAPINFOHEADER scaled{};
            scaled.biSize = sizeof scaled;
            scaled.biWidth = targetWidth;
            scaled.biHeight = targetHeight;
            scaled.biPlanes = 1;
            scaled.biBitCount = WORD(bitCount);
            scaled.biCompression = BI_RGB;
            scaled.biSizeImage = DWORD((int64_t{bitCount} * targetWidth + 31) / 32 * 4 * targetHeight);
            StretchDIBits(dc, x, y, targetWidth, targetHeight, 0, 0, targetWidth, targetHeight, bits,
                          reinterpret_cast<const BITMAPINFO*>(&scaled), DIB_RGB_COLORS, SRCCOPY);
        }
        // Both blocks are freed whether or not the rescale succeeded; they start as null, and
        // freeing null does nothing.
        std::free(table);
        std::free(bits);
    } else {
        const int oldMode = SetStretchBltMode(dc, HALFTONE);
        // Windows requires the brush origin to be set after choosing HALFTONE, or the halftone
        // brushes may be misaligned.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchDIBits(dc, x, y, width, height, 0, 0, header.biWidth, sourceHeight, dib.data() + offset,
                      reinterpret_cast<const BITMAPINFO*>(dib.data()), DIB_RGB_COLORS, SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    }
    SelectClipRgn(dc, nullptr);
    return 1;
}

// Compares areas, in 64 bits so the products cannot overflow. A 100 x 100 source is filtered up to
// three times its area: 150 x 150 passes, 200 x 200 does not.
bool UseFilteredScaling(int sourceWidth, int sourceHeight, int targetWidth, int targetHeight) {
    const int64_t s = int64_t{sourceWidth} * sourceHeight, t = int64_t{targetWidth} * targetHeight;
    if (t > 3 * s)
        return false;
    if (s < kFilteredSourceLimit)
        return true;
    // Sources of 307200 pixels or more are filtered only when shrunk below three quarters of their
    // area: 800 x 600 to 600 x 400 passes (960000 < 1440000), to 700 x 550 does not (1540000).
    return 4 * t < 3 * s;
}
