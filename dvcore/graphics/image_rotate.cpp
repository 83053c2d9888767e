// Nearest-pixel rotation, stretching and shearing in 17.15 fixed point.
#include "image_rotate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Turns, stretches and shears pictures by walking the destination and looking up one source pixel
// for each place. Rotation works out a size, a starting point and per-column and per-row steps;
// TurnRows or ForEachRotated then walks them with integer additions. Source positions carry 15
// fraction bits, so a right shift by 15 gives the pixel index. The public functions check their
// arguments, have a helper fill a new block, and hand that block to the caller only on success.
// RotateStretchedImage24 differs in drawing into memory that its caller keeps.
constexpr int kFixedShift = 15;
constexpr float kFixedOne = 32768.0f;
constexpr float kRotateDegrees = 0.0174532928f;
constexpr float kSkewDegrees = 0.01745329f;
// With sides of at most 2^20, a position shifted left by 15 stays near 2^35, far inside 64 bits.
constexpr int kMaxSide = 1 << 20;

// Converting a double outside the integer's range is undefined in C++, so such values become 0.
// NaN fails both comparisons and becomes 0 as well.
int64_t Trunc(double value) {
    return value > -9.0e15 && value < 9.0e15 ? static_cast<int64_t>(value) : 0;
}

// The size of a picture turned by the angle, and where its first pixel samples.
struct RotationGeometry {
    int64_t width;
    int64_t height;
    int64_t x0, y0;          // source position of the first destination pixel
    int64_t columnX, columnY;  // advance per destination column
    int64_t rowX, rowY;        // advance per destination row
};

// Computes the inverse mapping, from destination to source, so that each destination pixel gets
// exactly one sample and no holes appear. For 100 x 50 at angle 0 the half sides are 50 and 25,
// the result is 100 x 50, x0 is 0 before the half-pixel shift, and columnX is 32768, one source
// pixel per column.
bool Rotation(int64_t width, int64_t height, float angle, RotationGeometry& g) {
    const float s = std::sin(angle);
    const float c = std::cos(angle);
    // An infinite or NaN angle gives a NaN sine and cosine, which would otherwise spread into the
    // size and every step.
    if (!std::isfinite(s) || !std::isfinite(c)) {
        return false;
    }
    const float w2 = static_cast<float>(width / 2);
    const float h2 = static_cast<float>(height / 2);
    // A picture of one pixel still turns into one pixel.
    g.width = std::max<int64_t>(Trunc(2 * std::max(std::fabs(c * w2 + s * h2), std::fabs(c * w2 - s * h2)) + 0.5f), 1);
    g.height = std::max<int64_t>(Trunc(2 * std::max(std::fabs(c * h2 + s * w2), std::fabs(c * h2 - s * w2)) + 0.5f), 1);
    const float fw = static_cast<float>(g.width - 1);
    const float fh = static_cast<float>(g.height - 1);
    // The middle of the destination is tied to the middle of the source. Going back from there by
    // half the destination's extent along both turned axes gives the source position of its first
    // pixel.
    const float x0 = static_cast<float>(width - 1) / 2 - (s * fh + c * fw) / 2;
    const float y0 = static_cast<float>(height - 1) / 2 + (s * fw - c * fh) / 2;
    // The added half moves the sample to the pixel's centre, so the later shift picks the nearest
    // pixel instead of rounding down. At angle 0 this gives 16384, which shifts to pixel 0.
    g.x0 = Trunc((x0 + 0.5f) * kFixedOne);
    g.y0 = Trunc((y0 + 0.5f) * kFixedOne);
    g.columnX = Trunc(c * kFixedOne);
    // Column and row steps form a turned right angle: (c, -s) per column and (s, c) per row.
    // Changing one sign alone would shear or mirror the picture.
    g.columnY = -Trunc(s * kFixedOne);
    g.rowX = Trunc(s * kFixedOne);
    g.rowY = Trunc(c * kFixedOne);
    return true;
}

// Calls visit(destination x, destination y, source x, source y) for every destination
// pixel whose source lies inside the source picture.
template <typename Visit>
void ForEachRotated(const RotationGeometry& g, int64_t width, int64_t height, Visit visit) {
    int64_t rowStartX = g.x0;
    int64_t rowStartY = g.y0;
    for (int64_t y = 0; y < g.height; ++y) {
        int64_t sx = rowStartX;
        int64_t sy = rowStartY;
        for (int64_t x = 0; x < g.width; ++x) {
            // The shift rounds towards minus infinity, so a position of -1 becomes pixel -1 and is
            // rejected. A division would round it to 0 and smear the edge pixel outwards.
            const int64_t px = sx >> kFixedShift;
            const int64_t py = sy >> kFixedShift;
            if (px >= 0 && px < width && py >= 0 && py < height) {
                visit(x, y, px, py);
            }
            sx += g.columnX;
            sy += g.columnY;
        }
        rowStartX += g.rowX;
        rowStartY += g.rowY;
    }
}

// Stores blue, green, red, the order of the picture rows, and touches three bytes only, even when
// the pixel is four bytes wide.
void FillPixel(BYTE* px, COLORREF fill) {
    px[0] = GetBValue(fill);
    px[1] = GetGValue(fill);
    px[2] = GetRValue(fill);
}

// C++ division rounds towards zero; this lowers the quotient by one when the signs differ and a
// remainder is left. For example -7 / 2 gives -3 and is corrected to -4.
int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return q * b != a && (a < 0) != (b < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) {
    return -FloorDiv(-a, b);
}

// Destination columns [first, last) of a row.
struct ColumnRun {
    int64_t first;
    int64_t last;
};

// Narrows the run to the columns x where 0 <= start + x * step < end.
void Within(ColumnRun& run, int64_t start, int64_t step, int64_t end) {
    // The position is the same in every column, so the row is either untouched or emptied. This
    // case also keeps the divisions below from dividing by zero.
    if (step == 0) {
        if (start < 0 || start >= end) {
            run.last = run.first;
        }
        return;
    }
    const int64_t low = step > 0 ? CeilDiv(-start, step) : CeilDiv(end - 1 - start, step);
    const int64_t high = step > 0 ? FloorDiv(end - 1 - start, step) : FloorDiv(-start, step);
    run.first = std::max(run.first, low);
    run.last = std::min(run.last, high + 1);
}

// Writes the rows of a picture width x height turned as g describes into block (g's size,
// rows padded to 4 bytes): every pixel once, from pixel(source x, source y) where its source
// lies inside the picture (as ForEachRotated visits them) and in the fill elsewhere, and
// the row padding cleared.
template <typename Pixel>
void TurnRows(const RotationGeometry& g, int64_t width, int64_t height, Pixel pixel, BYTE* block, COLORREF fill) {
    const int64_t stride = DibStride(g.width, 24);
    BYTE fillPixel[3];
    FillPixel(fillPixel, fill);
    int64_t rowStartX = g.x0;
    int64_t rowStartY = g.y0;
    for (int64_t y = 0; y < g.height; ++y) {
        BYTE* row = block + y * stride;
        // The columns whose source lies inside the picture are one run.
        ColumnRun run{0, g.width};
        // Testing the unshifted position against the side shifted left by 15 is the same as
        // testing the pixel index against the side. Both axes narrow the same run, so what remains
        // satisfies both.
        Within(run, rowStartX, g.columnX, width << kFixedShift);
        Within(run, rowStartY, g.columnY, height << kFixedShift);
        // Puts an empty or inverted run back in order, with first at most the width and last not
        // below first. The three loops below then cover each column exactly once; for a row wholly
        // outside, the two fill loops share it.
        run.first = std::min(run.first, g.width);
        run.last = std::max(run.last, run.first);
        for (int64_t x = 0; x < run.first; ++x) {
            std::memcpy(row + 3 * x, fillPixel, 3);
        }
        // Jumps straight to the run's first column. The steps are integers, so this product equals
        // the sum that ForEachRotated would have reached by adding.
        int64_t sx = rowStartX + run.first * g.columnX;
        int64_t sy = rowStartY + run.first * g.columnY;
        for (int64_t x = run.first; x < run.last; ++x) {
            std::memcpy(row + 3 * x, pixel(sx >> kFixedShift, sy >> kFixedShift), 3);
            sx += g.columnX;
            sy += g.columnY;
        }
        for (int64_t x = run.last; x < g.width; ++x) {
            std::memcpy(row + 3 * x, fillPixel, 3);
        }
        // The block comes from malloc or from reused scratch memory, so the padding would
        // otherwise keep old bytes.
        std::memset(row + 3 * g.width, 0, static_cast<size_t>(stride - 3 * g.width));
        rowStartX += g.rowX;
        rowStartY += g.rowY;
    }
}

// The geometry of a 24-bit picture turned by the angle and the bytes of its rows.
BYTE TurnedRowsGeometry(int64_t width, int64_t height, float angle, RotationGeometry& g, int64_t& bytes) {
    if (!Rotation(width, height, angle, g)) {
        return kImageBadArgument;
    }
    // A size of 0 stands for a turned picture that is out of range or above the limit. It is
    // reported as out of memory, apart from the bad angle above.
    bytes = DibImageBytes(g.width, g.height, 24);
    return bytes == 0 ? kImageOutOfMemory : kImageOk;
}

// Rotates raw 24-bit rows into a new block; kImageOutOfMemory when it cannot be made.
BYTE RotateRows(int64_t width, int64_t height, const BYTE* bits, int64_t sourceStride, float angle, int64_t& outWidth,
                int64_t& outHeight, BYTE*& out, COLORREF fill) {
    RotationGeometry g;
    int64_t bytes = 0;
    if (const BYTE result = TurnedRowsGeometry(width, height, angle, g, bytes); result != kImageOk) {
        return result;
    }
    BYTE* block = static_cast<BYTE*>(malloc(static_cast<size_t>(bytes)));
    if (!block) {
        return kImageOutOfMemory;
    }
    TurnRows(
        g, width, height, [&](int64_t x, int64_t y) { return bits + y * sourceStride + 3 * x; }, block, fill);
    outWidth = g.width;
    outHeight = g.height;
    out = block;
    return kImageOk;
}

bool ValidSize(int64_t width, int64_t height) {
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide;
}

// The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 at shift 7 - 2 = 5,
// which is the 0x20 that SetMaskBit forms as 0x80 >> 2.
bool MaskBit(const BYTE* row, int64_t x) {
    return (row[x / 8] >> (7 - x % 8)) & 1;
}

void SetMaskBit(BYTE* row, int64_t x, bool on) {
    const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    row[x / 8] = on ? static_cast<BYTE>(row[x / 8] | bit) : static_cast<BYTE>(row[x / 8] & ~bit);
}

// Sampling step along one axis of a stretched mask: the step that never reaches past
// the last source pixel.
int64_t MaskStep(int64_t length, int64_t newLength) {
    // Stretching 8 pixels to 16 gives a step of 16384, and column 15 then samples 245760 >> 15 =
    // pixel 7, the last one.
    const int64_t step = length * 32768 / newLength;
    if (step * (newLength - 1) / 32768 >= length) {
        return (length - 1) * 32768 / newLength;
    }
    return step;
}

void FillHeader(BITMAPINFOHEADER* header, int64_t width, int height, int bitCount, int64_t bytes) {
    *header = {};
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = static_cast<LONG>(width);
    // The height keeps its sign, so a top-down source yields a header that says top-down. The rows
    // themselves stay in the order they had in memory.
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bitCount);
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(bytes);
}

// Shears rows of `pixelBytes`-byte pixels: row r (r < n - 1) moves by the running
// offset advanced by `step` before it, the last row by `last`.
bool Shear(int width, int height, const BYTE* bits, int pixelBytes, int64_t shift, int64_t step, int64_t last,
           BITMAPINFOHEADER* header, BYTE** outBits, COLORREF fill) {
    const int64_t n = height < 0 ? -int64_t{height} : height;
    // *outBits must be null on entry, so a block the caller still owns is not overwritten and
    // lost. The row count is taken in 64 bits because negating the lowest int would overflow.
    if (!bits || !header || !outBits || *outBits || !ValidSize(width, n) || shift < -kMaxSide || shift > kMaxSide) {
        return false;
    }
    // A negative shear leans the other way: the image widens as for its magnitude and the
    // rows walk leftwards from the far side, so no row is placed before its start.
    const bool mirrored = shift < 0;
    if (mirrored) {
        shift = -shift;
        step = step < 0 ? -step : step;
        last = shift;
    }
    // Room is added for twice the shift, so a row of the source width still fits when it starts at
    // column 2 * shift.
    const int64_t newWidth = width + 2 * shift;
    const int bitCount = pixelBytes * 8;
    const int64_t bytes = DibImageBytes(newWidth, n, bitCount);
    // The source is held to the same byte limit as the result, because its rows are read in full.
    if (bytes == 0 || DibImageBytes(width, n, bitCount) == 0) {
        return false;
    }
    // The fill writes three bytes per pixel, so the zeroed block is what gives the row padding,
    // and the fourth byte of 32-bit fill pixels, a defined value.
    BYTE* block = static_cast<BYTE*>(calloc(1, static_cast<size_t>(bytes)));
    if (!block) {
        return false;
    }
    const int64_t stride = DibStride(newWidth, bitCount);
    const int64_t sourceStride = DibStride(width, bitCount);
    int64_t offset = 0;
    for (int64_t r = 0; r < n; ++r) {
        BYTE* row = block + r * stride;
        for (int64_t x = 0; x < newWidth; ++x) {
            FillPixel(row + x * pixelBytes, fill);
        }
        int64_t at;
        if (r < n - 1) {
            // The offset keeps its fraction from row to row. With a step of 16384, half a pixel,
            // the first rows start at columns 0, 1, 1 and 2.
            offset += step;
            // The cap is the last column from which a whole source row still fits in the widened
            // one.
            at = std::min(offset >> kFixedShift, 2 * shift);
        } else {
            at = last;
        }
        if (mirrored) {
            // Reflects the walk within the added width: with a shift of 50, a row that would start
            // at column 10 starts at column 90.
            at = 2 * shift - at;
        }
        // The whole row is copied over the fill, so the fill remains visible only to its left and
        // right.
        std::memcpy(row + at * pixelBytes, bits + r * sourceStride, static_cast<size_t>(width) * pixelBytes);
    }
    FillHeader(header, newWidth, height, bitCount, bytes);
    *outBits = block;
    return true;
}

}  // namespace

// A width of 17 needs two 16-bit units, so 4 bytes. Widths that are negative or above the limit
// give 0, which callers must test before dividing by the stride.
int64_t MonoMaskStride(int64_t width) {
    return width < 0 || width > kMaxSide ? 0 : ((width + 15) / 16) * 2;
}

// *out must be null on entry and stays null on failure. The result has two malloc blocks, the
// record and its pixels, as DestroyImage24 expects to free them.
BYTE RotateImage24(const Image24* source, Image24** out, float angle, COLORREF fill) {
    if (!IsValidImage24(source) || !out || *out) {
        return kImageBadArgument;
    }
    int64_t width = 0, height = 0;
    BYTE* bits = nullptr;
    const BYTE result =
        RotateRows(source->width, source->height, source->bits, source->stride, angle, width, height, bits, fill);
    if (result != kImageOk) {
        return result;
    }
    auto* made = static_cast<Image24*>(malloc(sizeof(Image24)));
    if (!made) {
        // The pixels have no owner yet at this point, so they must be released here.
        free(bits);
        return kImageOutOfMemory;
    }
    *made = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), bits, static_cast<int32_t>(DibStride(width, 24)),
             static_cast<int32_t>(DibImageBytes(width, height, 24))};
    *out = made;
    return kImageOk;
}

BYTE RotateBits24(int width, int height, const BYTE* bits, float angle, int* outWidth, int* outHeight, BYTE** outBits,
                  COLORREF fill) {
    if (!bits || !outWidth || !outHeight || !outBits || *outBits || !ValidSize(width, height) ||
        DibImageBytes(width, height, 24) == 0) {
        return kImageBadArgument;
    }
    int64_t w = 0, h = 0;
    // RotateRows works in radians and stores the block straight into *outBits, which it leaves
    // alone when it fails.
    const BYTE result = RotateRows(width, height, bits, DibStride(width, 24), angle * kRotateDegrees, w, h, *outBits, fill);
    if (result == kImageOk) {
        *outWidth = static_cast<int>(w);
        *outHeight = static_cast<int>(h);
    }
    return result;
}

BYTE RotateDib24(int width, int height, int bitCount, const RGBQUAD* colourTable, const void* bits, float angle,
                 int* outWidth, int* outHeight, BYTE** outBits, COLORREF fill) {
    if (!bits || !outBits || *outBits) {
        return kImageBadArgument;
    }
    // Only the number of rows is kept, not their direction: rows are turned in memory order and
    // the reported height is positive.
    const int rows = height < 0 ? -height : height;
    BYTE* converted = nullptr;
    if (bitCount != 24) {
        if (width <= 0 || ConvertDibTo24(static_cast<uint32_t>(width), static_cast<uint32_t>(rows), bitCount,
                                         colourTable, bits, &converted) != kImageOk) {
            return kImageUnsupported;
        }
    }
    // 24-bit input is read in place without a copy. Other depths go through the converted block,
    // and freeing a null pointer afterwards does nothing.
    const BYTE result = RotateBits24(width, rows, converted ? converted : static_cast<const BYTE*>(bits), angle,
                                     outWidth, outHeight, outBits, fill);
    free(converted);
    // Failures of the rotation are folded into one code here, so a caller cannot tell a bad size
    // from a lack of memory.
    return result == kImageOk ? kImageOk : kImageUnsupported;
}

BYTE RotateMonoMask(int width, int height, const BYTE* bits, float angle, int* outWidth, int* outHeight,
                    BYTE** outBits, BYTE fill) {
    if (!bits || !outWidth || !outHeight || !outBits || !ValidSize(width, height)) {
        return kImageBadArgument;
    }
    RotationGeometry g;
    if (!Rotation(width, height, angle * kRotateDegrees, g)) {
        return kImageBadArgument;
    }
    const int64_t stride = MonoMaskStride(g.width);
    // A turned mask can be wider than either side of its source and so pass the stride's limit,
    // giving 0; testing that first also protects the division.
    if (stride == 0 || g.height > kMaxImageBytes / stride) {
        return kImageOutOfMemory;
    }
    BYTE* block = static_cast<BYTE*>(malloc(static_cast<size_t>(stride * g.height)));
    if (!block) {
        return kImageOutOfMemory;
    }
    // The fill byte is laid over the whole block first, padding included, and only pixels with a
    // source inside the mask are then set or cleared. It is a pattern for eight pixels: 0xFF sets
    // them all, 0x01 only every eighth.
    std::memset(block, fill, static_cast<size_t>(stride * g.height));
    const int64_t sourceStride = MonoMaskStride(width);
    ForEachRotated(g, width, height, [&](int64_t x, int64_t y, int64_t sx, int64_t sy) {
        SetMaskBit(block + y * stride, x, MaskBit(bits + sy * sourceStride, sx));
    });
    *outWidth = static_cast<int>(g.width);
    *outHeight = static_cast<int>(g.height);
    *outBits = block;
    return kImageOk;
}

// The source's pixels must not lie in the same scratch, as an earlier result's do: the block may
// be released or written over before they are read.
BYTE RotateStretchedImage24(const Image24* source, int width, int height, float angle, COLORREF fill,
                            ImageScratch& scratch, Image24* out) {
    if (!IsValidImage24(source) || !out || width <= 0 || height <= 0) {
        return kImageBadArgument;
    }
    // The stretched copy is never made, but a picture too large to make fails as it would.
    if (DibImageBytes(width, height, 24) == 0) {
        return kImageOutOfMemory;
    }
    RotationGeometry g;
    int64_t bytes = 0;
    if (const BYTE result = TurnedRowsGeometry(width, height, angle, g, bytes); result != kImageOk) {
        return result;
    }
    if (static_cast<size_t>(bytes) > scratch.capacity) {
        // A quarter more than asked, so that a growing run of frames seldom grows it.
        const size_t capacity = static_cast<size_t>(bytes + bytes / 4);
        // The old block goes before the new one is requested, so both are never held together. The
        // capacity drops to 0 with it, so a failed allocation leaves the scratch consistent and
        // the next call tries again.
        scratch.bytes.reset();
        scratch.capacity = 0;
        scratch.bytes.reset(new (std::nothrow) BYTE[capacity]);
        if (!scratch.bytes) {
            return kImageOutOfMemory;
        }
        scratch.capacity = capacity;
    }
    // StretchImage24's steps: stretched pixel (x, y) is source pixel (x * stepX, y * stepY) >> 15.
    const int64_t stepX = (int64_t{source->width} - 1) * 32768 / width;
    const int64_t stepY = (int64_t{source->height} - 1) * 32768 / height;
    const BYTE* bits = source->bits;
    const int64_t stride = source->stride;
    TurnRows(
        g, width, height,
        [&](int64_t x, int64_t y) { return bits + ((y * stepY) >> kFixedShift) * stride + 3 * ((x * stepX) >> kFixedShift); },
        scratch.bytes.get(), fill);
    *out = {static_cast<uint32_t>(g.width), static_cast<uint32_t>(g.height), scratch.bytes.get(),
            static_cast<int32_t>(DibStride(g.width, 24)), static_cast<int32_t>(bytes)};
    return kImageOk;
}

BYTE StretchImage24(const Image24* source, Image24** out, int newWidth, int newHeight) {
    if (!IsValidImage24(source) || !out || *out || newWidth <= 0 || newHeight <= 0) {
        return kImageBadArgument;
    }
    Image24* made = CreateImageLike(source, static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight));
    if (!made) {
        return kImageOutOfMemory;
    }
    // The step is taken from the side less one, so the largest index stays within the source
    // without a clamp. Going from 4 columns to 8 the step is 12288, and column 7 reads 86016 >> 15
    // = column 2.
    const int64_t sx = (int64_t{source->width} - 1) * 32768 / newWidth;
    const int64_t sy = (int64_t{source->height} - 1) * 32768 / newHeight;
    for (int64_t y = 0; y < newHeight; ++y) {
        const BYTE* in = source->bits + ((y * sy) >> kFixedShift) * source->stride;
        BYTE* row = made->bits + y * made->stride;
        for (int64_t x = 0; x < newWidth; ++x) {
            std::memcpy(row + 3 * x, in + 3 * ((x * sx) >> kFixedShift), 3);
        }
    }
    *out = made;
    return kImageOk;
}

BYTE StretchMonoMask(int width, int height, const BYTE* bits, int newWidth, int newHeight, BYTE** outBits) {
    if (!bits || !outBits || *outBits || !ValidSize(width, height) || !ValidSize(newWidth, newHeight)) {
        return kImageBadArgument;
    }
    const int64_t stride = MonoMaskStride(newWidth);
    // Dividing the limit by the stride checks the size before the product is formed; the stride
    // cannot be 0 here because ValidSize has accepted the width.
    if (newHeight > kMaxImageBytes / stride) {
        return kImageOutOfMemory;
    }
    // Cleared, so the padding bits past each row carry nothing.
    BYTE* block = static_cast<BYTE*>(calloc(1, static_cast<size_t>(stride * newHeight)));
    if (!block) {
        return kImageOutOfMemory;
    }
    const int64_t sourceStride = MonoMaskStride(width);
    const int64_t sx = MaskStep(width, newWidth);
    const int64_t sy = MaskStep(height, newHeight);
    for (int64_t y = 0; y < newHeight; ++y) {
        const BYTE* in = bits + std::min<int64_t>((y * sy) >> kFixedShift, height - 1) * sourceStride;
        for (int64_t x = 0; x < newWidth; ++x) {
            SetMaskBit(block + y * stride, x, MaskBit(in, std::min<int64_t>((x * sx) >> kFixedShift, width - 1)));
        }
    }
    *outBits = block;
    return kImageOk;
}

bool SkewBits24(int width, int height, const BYTE* bits, float angle, BITMAPINFOHEADER* header, BYTE** outBits,
                COLORREF fill) {
    const int64_t n = height < 0 ? -int64_t{height} : height;
    // The row count is a divisor below, so zero must be turned away before Shear makes its own
    // checks.
    if (n == 0) {
        return false;
    }
    // A negative angle mirrors the shear of its magnitude.
    const bool mirrored = angle < 0;
    const float magnitude = mirrored ? -angle : angle;
    // Half the sideways travel of the whole height, rounded to a pixel. At 45 degrees with 100
    // rows this is 50, the step becomes 32768, one pixel per row, and the result is 100 pixels
    // wider.
    const int64_t f = Trunc((std::tan(magnitude * kSkewDegrees) * static_cast<float>(n) + 1) * 0.5f);
    const int64_t step = Trunc(2.0f * static_cast<float>(f) / static_cast<float>(n) * kFixedOne);
    return Shear(width, height, bits, 3, mirrored ? -f : f, step, f, header, outBits, fill);
}

bool SkewBits32(int width, int height, const BYTE* bits, float factor, BITMAPINFOHEADER* header, BYTE** outBits,
                COLORREF fill) {
    const int64_t n = height < 0 ? -int64_t{height} : height;
    if (n == 0) {
        return false;
    }
    // The factor is the travel per row: 100 rows at 0.5 give d = 50 and a step of 16384. Unlike
    // the 24-bit version, d is the full travel, not half of it.
    const int64_t d = Trunc(static_cast<float>(n) * factor);
    const int64_t step = Trunc(static_cast<float>(d) / static_cast<float>(n) * kFixedOne);
    return Shear(width, height, bits, 4, d, step, d, header, outBits, fill);
}

bool SkewDib(const BITMAPINFOHEADER* dib, const void* bits, float x, BITMAPINFOHEADER* header, BYTE** outBits,
             COLORREF fill) {
    if (!dib || !bits || dib->biWidth <= 0 || dib->biSize < sizeof(BITMAPINFOHEADER)) {
        return false;
    }
    const int bitCount = dib->biBitCount;
    if (bitCount == 32) {
        return SkewBits32(dib->biWidth, dib->biHeight, static_cast<const BYTE*>(bits), x, header, outBits, fill);
    }
    if (bitCount == 24) {
        return SkewBits24(dib->biWidth, dib->biHeight, static_cast<const BYTE*>(bits), x, header, outBits, fill);
    }
    if (bitCount > 16) {
        return false;
    }
    RGBQUAD table[256];
    ReadDibColourTable(dib, table);
    const int64_t rows = dib->biHeight < 0 ? -int64_t{dib->biHeight} : dib->biHeight;
    // The count is checked before it is narrowed to 32 bits for the conversion.
    if (rows == 0 || rows > kMaxSide) {
        return false;
    }
    BYTE* converted = nullptr;
    if (!ConvertDibTo24Zeroed(static_cast<uint32_t>(dib->biWidth), static_cast<uint32_t>(rows), bitCount,
                              bitCount <= 8 ? table : nullptr, bits, &converted)) {
        return false;
    }
    // The converted rows are passed with the original signed height, which ends up in the new
    // header. Shear copies what it needs, so the converted block can be freed right after.
    const bool done = SkewBits24(dib->biWidth, dib->biHeight, converted, x, header, outBits, fill);
    free(converted);
    return done;
}
