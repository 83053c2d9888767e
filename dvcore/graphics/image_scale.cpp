// Separable filtered rescaling in the manner of the general filtered image rescaling
// of Graphics Gems III, in integer arithmetic inside the passes.
#include "image_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Resizes pictures with a separable filter: one pass along the rows, one along the columns, with a
// temporary picture between them. The DIB entry points turn their input into a 24-bit record,
// RescaleImage24 picks the order of the passes, and each pass builds one table of weights with
// Contributors and applies it through FilterPixel. Weights are integers with 20 fraction bits, and
// ClampTable turns the sums back into bytes. Finished pixels are moved out of their record to the
// caller.
constexpr int kWeightShift = 20;
constexpr int64_t kWeightOne = int64_t{1} << kWeightShift;
constexpr int64_t kWeightHalf = kWeightOne / 2;
constexpr double kWideSupport = 1.4;     // extra support when enlarging by 10 or more
constexpr double kEnlargeLimit = 10.0;
// The table covers rounded sums from -256 to 511, so moderate overshoot on either side is looked
// up directly.
constexpr int kClampOffset = 256;
constexpr int kClampSize = 768;
// A BITMAPINFOHEADER takes 40 bytes; the remaining four stay zero from calloc.
constexpr DWORD kHeaderBlockBytes = 44;
constexpr LONG kPixelsPerMetre = 2925;

struct Filter {
    double (*value)(double);
    double support;
};

// One end is open and the other closed, so a sample exactly halfway between two output positions
// counts for one of them and not for both.
double Box(double x) {
    return x > -0.5 && x <= 0.5 ? 1.0 : 0.0;
}

double Triangle(double x) {
    x = std::fabs(x);
    return x < 1.0 ? 1.0 - x : 0.0;
}

// Mitchell-Netravali with B = C = 1/3, its coefficients as these decimals.
double Mitchell(double x) {
    x = std::fabs(x);
    const double x2 = x * x;
    if (x < 1.0) {
        return 1.16666666 * x2 * x - 2.0 * x2 + 0.88888888;
    }
    if (x < 2.0) {
        return -0.38888888 * x2 * x + 2.0 * x2 - 3.33333333 * x + 1.77777777;
    }
    return 0.0;
}

Filter FilterOf(int mode) {
    switch (mode) {
    case kScaleBox:
        return {Box, 0.5};
    case kScaleMitchell:
        return {Mitchell, 2.0};
    default:
        return {Triangle, 1.0};
    }
}

struct Contributor {
    int index;
    int weight;
};

// The contributors of each output position along one axis, all in one block.
struct ContributorTable {
    std::vector<Contributor> all;
    std::vector<size_t> first;  // per output position, plus one past the end
};

// A conversion outside the range of int is undefined, so such values, and NaN, become 0.
int TruncScale(double value) {
    return value > -2147483648.0 && value < 2147483648.0 ? static_cast<int>(value) : 0;
}

ContributorTable Contributors(int sourceLength, int outLength, double scale, const Filter& filter) {
    double width = 1.0;
    double support = filter.support;
    // When shrinking, the filter is widened so that each output pixel averages the source pixels
    // it replaces. Going from 100 to 50, position 10 has its centre at 21 and takes pixels 19 to
    // 22 with triangle weights 0.125, 0.375, 0.375 and 0.125.
    if (scale < 1.0) {
        width = 1.0 / scale;
        support = filter.support / scale;
    } else if (scale >= kEnlargeLimit) {
        support = filter.support * kWideSupport;
    }
    ContributorTable table;
    table.first.reserve(static_cast<size_t>(outLength) + 1);
    for (int i = 0; i < outLength; ++i) {
        table.first.push_back(table.all.size());
        const double centre = (i + 0.5) / scale;
        const int from = TruncScale(centre - support + 0.5);
        const int to = TruncScale(centre + support + 0.5);
        int64_t sum = 0;
        const size_t start = table.all.size();
        for (int j = from; j < to; ++j) {
            // A place beyond the edge borrows the pixel near the centre instead, and the clamps
            // keep the index inside the source. The weight still comes from the original place j.
            int index = j >= 0 && j < sourceLength ? j : TruncScale(centre + 0.5);
            if (index >= sourceLength) {
                index = sourceLength - 1;
            }
            index = std::clamp(index, 0, sourceLength - 1);
            const int weight = TruncScale(filter.value((j + 0.5 - centre) / width) / width * kWeightOne + 0.5);
            table.all.push_back({index, weight});
            sum += weight;
        }
        const size_t count = table.all.size() - start;
        if (count > 0) {
            // Lowered evenly so that the weights sum to about one.
            const int lower = TruncScale(static_cast<double>(sum - kWeightOne) / static_cast<double>(count) + 0.5);
            for (size_t k = start; k < table.all.size(); ++k) {
                table.all[k].weight -= lower;
            }
        }
    }
    // The closing entry lets the passes take first[i + 1] - first[i] as the count for the last
    // position too.
    table.first.push_back(table.all.size());
    return table;
}

struct ClampTable {
    BYTE level[kClampSize];

    ClampTable() {
        for (int i = 0; i < kClampSize; ++i) {
            level[i] = static_cast<BYTE>(std::clamp(i - kClampOffset, 0, 255));
        }
    }

    BYTE operator()(int64_t sum) const {
        // Adding half before the shift rounds to the nearest level. A sum worth 260 lands on entry
        // 516, which holds 255, and one worth -10 lands on entry 246, which holds 0. The clamp on
        // the index catches sums beyond the table.
        const int64_t index = ((sum + kWeightHalf) >> kWeightShift) + kClampOffset;
        return level[std::clamp<int64_t>(index, 0, kClampSize - 1)];
    }
};

// Sums one output pixel from pixels `spacing` bytes apart; unrolled by four.
inline void FilterPixel(const Contributor* c, size_t count, const BYTE* base, size_t spacing, const ClampTable& clamp,
                        BYTE* out) {
    int64_t b = 0, g = 0, r = 0;
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        for (size_t u = 0; u < 4; ++u) {
            const BYTE* p = base + static_cast<size_t>(c[k + u].index) * spacing;
            b += int64_t{c[k + u].weight} * p[0];
            g += int64_t{c[k + u].weight} * p[1];
            r += int64_t{c[k + u].weight} * p[2];
        }
    }
    for (; k < count; ++k) {
        const BYTE* p = base + static_cast<size_t>(c[k].index) * spacing;
        b += int64_t{c[k].weight} * p[0];
        g += int64_t{c[k].weight} * p[1];
        r += int64_t{c[k].weight} * p[2];
    }
    out[0] = clamp(b);
    out[1] = clamp(g);
    out[2] = clamp(r);
}

// Both pictures must have the same size. Rows are copied one at a time because each picture has
// its own stride, and the padding bytes are left as they were allocated.
void CopyRows(const Image24* from, Image24* to) {
    const size_t bytes = static_cast<size_t>(from->width) * 3;
    for (uint32_t y = 0; y < from->height; ++y) {
        std::memcpy(to->bits + static_cast<size_t>(y) * to->stride, from->bits + static_cast<size_t>(y) * from->stride,
                    bytes);
    }
}

void HorizontalPass(const Image24* from, Image24* to, const Filter& filter, const ClampTable& clamp) {
    const double scale = static_cast<double>(to->width) / from->width;
    // Equal widths divide to exactly 1.0, and copying then keeps the pixels unchanged instead of
    // filtering them.
    if (scale == 1.0) {
        CopyRows(from, to);
        return;
    }
    // The weights depend only on the column, so one table serves every row. Both pictures must
    // have the same height here, and the same width in VerticalPass.
    const ContributorTable t = Contributors(static_cast<int>(from->width), static_cast<int>(to->width), scale, filter);
    for (uint32_t y = 0; y < to->height; ++y) {
        const BYTE* in = from->bits + static_cast<size_t>(y) * from->stride;
        BYTE* out = to->bits + static_cast<size_t>(y) * to->stride;
        for (uint32_t i = 0; i < to->width; ++i) {
            FilterPixel(&t.all[t.first[i]], t.first[i + 1] - t.first[i], in, 3, clamp, out + 3 * i);
        }
    }
}

void VerticalPass(const Image24* from, Image24* to, const Filter& filter, const ClampTable& clamp) {
    const double scale = static_cast<double>(to->height) / from->height;
    if (scale == 1.0) {
        CopyRows(from, to);
        return;
    }
    const ContributorTable t =
        Contributors(static_cast<int>(from->height), static_cast<int>(to->height), scale, filter);
    for (uint32_t i = 0; i < to->height; ++i) {
        BYTE* out = to->bits + static_cast<size_t>(i) * to->stride;
        for (uint32_t x = 0; x < to->width; ++x) {
            FilterPixel(&t.all[t.first[i]], t.first[i + 1] - t.first[i], from->bits + 3 * static_cast<size_t>(x),
                        static_cast<size_t>(from->stride), clamp, out + 3 * x);
        }
    }
}

struct ImageFree {
    // DestroyImage24 nulls the pointer it is given, which here is only the deleter's own copy.
    void operator()(Image24* image) const { DestroyImage24(&image); }
};
using OwnedImage = std::unique_ptr<Image24, ImageFree>;

// The source as a bottom-up 24-bit record; negative heights (top-down) are turned.
OwnedImage SourceImage(LONG width, LONG height, int bitCount, const RGBQUAD* table, const void* bits) {
    // The size is checked in 64 bits before any pixel is read, and a palette depth without a table
    // is refused.
    if (width <= 0 || height == 0 || !bits || (bitCount <= 8 && !table) || DibImageBytes(width, height < 0 ? -int64_t{height} : height, bitCount) == 0) {
        return nullptr;
    }
    Image24* image = nullptr;
    return OwnedImage(CreateImage24(width, height, bitCount, table, bits, &image) ? image : nullptr);
}

}  // namespace

Image24* RescaleImage24(const Image24* source, int newWidth, int newHeight, int mode) {
    if (!IsValidImage24(source) || newWidth <= 0 || newHeight <= 0) {
        return nullptr;
    }
    const auto w = static_cast<uint32_t>(newWidth);
    const auto h = static_cast<uint32_t>(newHeight);
    OwnedImage out(CreateImageLike(source, w, h));
    if (!out) {
        return nullptr;
    }
    // A shrinking height is handled first so that the horizontal pass has fewer rows to filter.
    // From 1000 x 800 to 500 x 400 the temporary picture is 1000 x 400. Its size must match the
    // order of the passes below.
    const bool verticalFirst = h < source->height;
    OwnedImage middle(verticalFirst ? CreateImageLike(source, source->width, h) : CreateImageLike(source, w, source->height));
    if (!middle) {
        return nullptr;
    }
    // An unknown mode is treated as the triangle filter and is not an error.
    const Filter filter = FilterOf(mode < 0 || mode > kScaleMitchell ? kScaleTriangle : mode);
    const ClampTable clamp;
    if (verticalFirst) {
        VerticalPass(source, middle.get(), filter, clamp);
        HorizontalPass(middle.get(), out.get(), filter, clamp);
    } else {
        HorizontalPass(source, middle.get(), filter, clamp);
        VerticalPass(middle.get(), out.get(), filter, clamp);
    }
    return out.release();
}

int ScaleDibFiltered(LONG width, LONG height, int bitCount, const RGBQUAD* colourTable, const void* bits,
                     int newWidth, int newHeight, int mode, int* outBitCount, RGBQUAD** outColourTable,
                     void** outBits) {
    if (!outBitCount || !outColourTable || !outBits) {
        return kScaleFailed;
    }
    OwnedImage source = SourceImage(width, height, bitCount, colourTable, bits);
    if (!source) {
        return kScaleFailed;
    }
    OwnedImage scaled(RescaleImage24(source.get(), newWidth, newHeight, mode));
    if (!scaled) {
        return kScaleFailed;
    }
    *outBitCount = 24;
    *outColourTable = nullptr;
    *outBits = scaled->bits;
    // The caller now owns the pixels. Clearing the field keeps the record's deleter from freeing
    // them when this function returns.
    scaled->bits = nullptr;
    return kScaleOk;
}

int ScaleImageFiltered(const BITMAPINFOHEADER* header, const void* bits, int newWidth, int newHeight, int mode,
                       BITMAPINFOHEADER** outHeader, void** outBits) {
    if (!header || !outHeader || !outBits || header->biSize < sizeof(BITMAPINFOHEADER)) {
        return kScaleFailed;
    }
    // The table has 256 entries whatever the header declares, so pixel values beyond the declared
    // colours read black and not memory past the table.
    RGBQUAD table[256];
    ReadDibColourTable(header, table);
    OwnedImage source = SourceImage(header->biWidth, header->biHeight, header->biBitCount, table, bits);
    if (!source) {
        return kScaleFailed;
    }
    OwnedImage scaled(RescaleImage24(source.get(), newWidth, newHeight, mode));
    if (!scaled) {
        return kScaleFailed;
    }
    // The header is allocated last. If that fails, the scaled picture is still owned by its record
    // and is released on return, with both outputs untouched.
    auto* made = static_cast<BITMAPINFOHEADER*>(calloc(1, kHeaderBlockBytes));
    if (!made) {
        return kScaleFailed;
    }
    made->biSize = sizeof(BITMAPINFOHEADER);
    made->biWidth = newWidth;
    // The height is positive even for a top-down source, because SourceImage has already put the
    // rows bottom-up.
    made->biHeight = newHeight;
    made->biPlanes = 1;
    made->biBitCount = 24;
    made->biCompression = BI_RGB;
    made->biSizeImage = static_cast<DWORD>(scaled->size);
    made->biXPelsPerMeter = kPixelsPerMetre;
    made->biYPelsPerMeter = kPixelsPerMetre;
    *outHeader = made;
    *outBits = scaled->bits;
    scaled->bits = nullptr;
    return kScaleOk;
}
