// The 24-bit picture record and its conversions from DIBs.
#include "image24.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Turns DIB pixels of 1 to 32 bits into 24-bit pictures and flips, mirrors, crops or overlays
// them. ConvertRows does the conversion, and CreateImage24 wraps its block in a record and then
// applies the orientation that negative dimensions ask for. Rows are padded to four bytes and hold
// blue, green, red; finished pictures are stored bottom-up. A record and its rows are separate
// heap blocks that DestroyImage24 frees together. Operations that make a new picture leave their
// source alone and want an output slot that holds null.
constexpr int kMaxDibWidth = 1 << 24;

int32_t Stride24(uint32_t width) {
    return static_cast<int32_t>(DibStride(width, 24));
}

BYTE* Pixel(const Image24* image, uint32_t x, uint32_t row) {
    // The offset is computed in size_t, so a large picture does not overflow 32-bit arithmetic.
    // The record's own stride is used, since it may be wider than the minimum.
    return image->bits + static_cast<size_t>(row) * image->stride + static_cast<size_t>(x) * 3;
}

// A slot that already holds a picture is refused, because overwriting it would leak that picture.
bool SlotFree(Image24** out) {
    return out && !*out;
}

// The allocation of a converted block is tried twice before giving up.
BYTE* AllocateRows(size_t bytes, bool zeroed) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (BYTE* block = static_cast<BYTE*>(zeroed ? calloc(1, bytes) : malloc(bytes))) {
            return block;
        }
    }
    return nullptr;
}

// Decodes each source row into a new 24-bit block, keeping the row order. The slot is written only
// on success, and the caller then owns the block and releases it with free. Without zeroing, the
// row padding is left undefined.
BYTE ConvertRows(uint32_t width, uint32_t height, int bitCount, const RGBQUAD* table, const void* bits, bool zeroed,
                 BYTE** out) {
    if (!bits || !out) {
        return kImageBadArgument;
    }
    // Depths up to 8 store indexes, which mean nothing without a table.
    if (bitCount <= 8 && !table) {
        return kImageBadArgument;
    }
    const int64_t stride = DibStride(width, 24);
    const int64_t sourceStride = DibStride(width, bitCount);
    const int64_t bytes = DibImageBytes(width, height, 24);
    // The size helpers report a refused width, depth or total as 0, so this stops bad dimensions
    // before anything is allocated.
    if (width == 0 || height == 0 || bytes == 0 || sourceStride == 0 || DibImageBytes(width, height, bitCount) == 0) {
        return kImageBadArgument;
    }
    BYTE* block = AllocateRows(static_cast<size_t>(bytes), zeroed);
    if (!block) {
        return kImageOutOfMemory;
    }
    const auto* source = static_cast<const BYTE*>(bits);
    for (uint32_t y = 0; y < height; ++y) {
        const BYTE* in = source + y * sourceStride;
        BYTE* row = block + y * stride;
        for (uint32_t x = 0; x < width; ++x) {
            BYTE* px = row + 3 * x;
            const RGBQUAD* entry = nullptr;
            switch (bitCount) {
            case 1:
                // The leftmost pixel is the highest bit of its byte.
                entry = &table[(in[x / 8] >> (7 - x % 8)) & 1];
                break;
            case 4:
                // Even pixels sit in the high half of the byte: 0xA3 gives entry 10, then entry 3.
                entry = &table[x % 2 == 0 ? in[x / 2] >> 4 : in[x / 2] & 0x0F];
                break;
            case 8:
                entry = &table[in[x]];
                break;
            case 16: {
                const BYTE low = in[2 * x];
                const BYTE high = in[2 * x + 1];
                // Five bits per channel, blue lowest and the top bit ignored. Each channel moves
                // up three bits, so pure green 0x03E0 becomes 0, 248, 0 and white reaches 248, not
                // 255. The cast drops the green bits that share the low byte.
                px[0] = static_cast<BYTE>(low << 3);
                px[1] = static_cast<BYTE>(((low >> 5) & 7) << 3 | (high & 3) << 6);
                px[2] = static_cast<BYTE>(((high >> 2) & 0x1F) << 3);
                break;
            }
            case 24:
                std::memcpy(px, in + 3 * x, 3);
                break;
            case 32:
                // The fourth byte of the source pixel is dropped.
                std::memcpy(px, in + 4 * x, 3);
                break;
            default:
                // Depths such as 2 pass the size checks and are refused only here, after the block
                // was allocated, so it must be freed.
                free(block);
                return kImageUnsupported;
            }
            if (entry) {
                px[0] = entry->rgbBlue;
                px[1] = entry->rgbGreen;
                px[2] = entry->rgbRed;
            }
        }
    }
    *out = block;
    return kImageOk;
}

// A new record over an existing block of rows.
Image24* WrapRows(uint32_t width, uint32_t height, BYTE* rows) {
    auto* image = static_cast<Image24*>(malloc(sizeof(Image24)));
    if (!image) {
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->bits = rows;
    image->stride = Stride24(width);
    image->size = image->stride * static_cast<int32_t>(height);
    return image;
}

}  // namespace

int64_t DibStride(int64_t width, int bitCount) {
    if (width < 0 || width > kMaxDibWidth || bitCount < 1 || bitCount > 32) {
        return 0;
    }
    // Rounds the row's bits up to whole 32-bit words. Five pixels of 24 bits are 120 bits, so (120
    // + 31) / 32 = 4 words, or 16 bytes, one of them padding.
    return ((width * bitCount + 31) / 32) * 4;
}

int64_t DibImageBytes(int64_t width, int64_t height, int bitCount) {
    const int64_t stride = DibStride(width, bitCount);
    // Dividing the limit by the stride tests the product without computing it. A height of 0 also
    // ends in 0, which callers treat as a refusal.
    if (stride == 0 || height < 0 || height > kMaxImageBytes / stride) {
        return 0;
    }
    return stride * height;
}

// Entries the DIB does not supply stay black, so every index a pixel can hold has a defined
// colour. The table is read from just behind the header, and the caller must make sure that the
// entries are really there.
void ReadDibColourTable(const BITMAPINFOHEADER* header, RGBQUAD (&table)[256]) {
    std::memset(table, 0, sizeof table);
    const int bitCount = header->biBitCount;
    if (bitCount < 1 || bitCount > 8) {
        return;
    }
    const DWORD limit = DWORD{1} << bitCount;
    // A count of 0 means the full table, and larger counts are cut to it: at 4 bits both 0 and 300
    // give 16 entries.
    const DWORD count = header->biClrUsed != 0 ? std::min(header->biClrUsed, limit) : limit;
    std::memcpy(table, reinterpret_cast<const BYTE*>(header) + header->biSize, count * sizeof(RGBQUAD));
}

// Strides wider than the minimum are accepted. The row total is multiplied in 64 bits so that it
// cannot wrap before it is compared with the size.
bool IsValidImage24(const Image24* image) {
    return image && image->bits && image->width > 0 && image->height > 0 &&
           DibImageBytes(image->width, image->height, 24) != 0 && image->stride >= Stride24(image->width) &&
           static_cast<int64_t>(image->size) >= static_cast<int64_t>(image->stride) * image->height;
}

Image24* CreateImageLike(const Image24* image, uint32_t width, uint32_t height) {
    const int64_t bytes = DibImageBytes(width, height, 24);
    if (width == 0 || height == 0 || bytes == 0) {
        return nullptr;
    }
    auto* made = static_cast<Image24*>(malloc(sizeof(Image24)));
    if (!made) {
        return nullptr;
    }
    *made = image ? *image : Image24{};
    // A template's other fields are kept, while its dimensions, and below them its row pointer,
    // are replaced, so the two pictures never share rows.
    made->width = width;
    made->height = height;
    made->stride = Stride24(width);
    made->size = static_cast<int32_t>(bytes);
    // Zeroed: the row padding is never drawn, but whole buffers are compared and copied.
    made->bits = static_cast<BYTE*>(calloc(static_cast<size_t>(bytes), 1));
    if (!made->bits) {
        free(made);
        return nullptr;
    }
    return made;
}

void DestroyImage24(Image24** image) {
    if (image && *image) {
        free((*image)->bits);
        free(*image);
        *image = nullptr;
    }
}

BYTE ConvertDibTo24(uint32_t width, uint32_t height, int bitCount, const RGBQUAD* colourTable, const void* bits,
                    BYTE** out) {
    return ConvertRows(width, height, bitCount, colourTable, bits, false, out);
}

bool ConvertDibTo24Zeroed(uint32_t width, uint32_t height, int bitCount, const RGBQUAD* colourTable,
                          const void* bits, BYTE** out) {
    return ConvertRows(width, height, bitCount, colourTable, bits, true, out) == kImageOk;
}

// Leaves the slot null on every failure. The depth and table rules are those of ConvertRows.
bool CreateImage24(LONG width, LONG height, int bitCount, const RGBQUAD* colourTable, const void* bits,
                   Image24** image) {
    if (!bits || !SlotFree(image)) {
        return false;
    }
    // A dimension of 0 counts as 1. Negating in 64 bits keeps the smallest LONG from overflowing.
    const auto absolute = [](LONG v) { return v == 0 ? 1u : static_cast<uint32_t>(v < 0 ? -int64_t{v} : v); };
    const uint32_t w = absolute(width);
    const uint32_t h = absolute(height);
    BYTE* rows = nullptr;
    if (ConvertDibTo24(w, h, bitCount, colourTable, bits, &rows) != kImageOk) {
        return false;
    }
    Image24* made = WrapRows(w, h, rows);
    if (!made) {
        free(rows);
        return false;
    }
    // A top-down bitmap is turned bottom-up; a negative width mirrors the rows.
    using Step = BYTE (*)(const Image24*, Image24**);
    const struct {
        bool wanted;
        Step step;
    } steps[] = {{height < 0, FlipImageRows24}, {width < 0, MirrorImage24}};
    // Each step makes a new picture and the previous one is destroyed before the result is
    // checked, so a failed step leaves nothing to free.
    for (const auto& s : steps) {
        if (!s.wanted) {
            continue;
        }
        Image24* next = nullptr;
        const BYTE result = s.step(made, &next);
        DestroyImage24(&made);
        if (result != kImageOk) {
            return false;
        }
        made = next;
    }
    *image = made;
    return true;
}

BYTE FlipImageRows24(const Image24* image, Image24** out) {
    if (!IsValidImage24(image) || !SlotFree(out)) {
        return kImageBadArgument;
    }
    Image24* made = CreateImageLike(image, image->width, image->height);
    if (!made) {
        return kImageOutOfMemory;
    }
    for (uint32_t y = 0; y < image->height; ++y) {
        // Copies the new picture's stride, which is the minimum and so never longer than a source
        // row. With 3 rows, row 0 receives row 2.
        std::memcpy(Pixel(made, 0, y), Pixel(image, 0, image->height - 1 - y), static_cast<size_t>(made->stride));
    }
    *out = made;
    return kImageOk;
}

BYTE MirrorImage24(const Image24* image, Image24** out) {
    if (!IsValidImage24(image) || !SlotFree(out)) {
        return kImageBadArgument;
    }
    Image24* made = CreateImageLike(image, image->width, image->height);
    if (!made) {
        return kImageOutOfMemory;
    }
    std::memset(made->bits, 0, static_cast<size_t>(made->size));
    for (uint32_t y = 0; y < image->height; ++y) {
        for (uint32_t x = 0; x < image->width; ++x) {
            // Pixels move as whole three-byte groups, which keeps the channel order; in a row of
            // 4, column 0 goes to column 3.
            std::memcpy(Pixel(made, image->width - 1 - x, y), Pixel(image, x, y), 3);
        }
    }
    *out = made;
    return kImageOk;
}

// The four numbers are margins to cut away, not coordinates, and negative ones count as 0. A 10 by
// 8 picture with margins of 2, 1, 3 and 2 leaves 5 by 5, taken from column 2 and row 2.
BYTE CropImage24(const Image24* image, Image24** out, int left, int top, int right, int bottom) {
    if (!IsValidImage24(image) || !SlotFree(out)) {
        return kImageBadArgument;
    }
    const int64_t l = std::max(left, 0), t = std::max(top, 0), r = std::max(right, 0), b = std::max(bottom, 0);
    // With nothing to cut this succeeds but leaves the slot null, so callers must go on using the
    // source.
    if (l < 1 && t < 1 && r < 1 && b < 1) {
        return kImageOk;
    }
    const int64_t width = image->width, height = image->height;
    // At least one column and one row remain, however large the margins are.
    const int64_t newWidth = std::max<int64_t>(width - l - r, 1);
    const int64_t newHeight = std::max<int64_t>(height - t - b, 1);
    // Margins wider than the picture keep the crop inside it.
    const int64_t firstColumn = std::min(l, width - newWidth);
    // Rows are stored bottom-up, so the top margin is taken off the high end. Normally this equals
    // the bottom margin: 8 - 1 - 5 = 2. A top margin beyond the height would make it negative, and
    // then row 0 is used.
    const int64_t firstRow = std::max<int64_t>(height - t - newHeight, 0);
    Image24* made = CreateImageLike(image, static_cast<uint32_t>(newWidth), static_cast<uint32_t>(newHeight));
    if (!made) {
        return kImageOutOfMemory;
    }
    std::memset(made->bits, 0, static_cast<size_t>(made->size));
    for (int64_t y = 0; y < newHeight; ++y) {
        std::memcpy(Pixel(made, 0, static_cast<uint32_t>(y)),
                    Pixel(image, static_cast<uint32_t>(firstColumn), static_cast<uint32_t>(firstRow + y)),
                    static_cast<size_t>(newWidth) * 3);
    }
    *out = made;
    return kImageOk;
}

// Overlays the source on the target from column 0 of stored row 0. Pixels that match the key
// colour exactly are skipped, so the target shows through there.
BYTE CopyImageExceptColor24(const Image24* source, Image24* target, COLORREF keyColour) {
    // The target is walked with its own stride and must hold every source pixel.
    if (!IsValidImage24(source) || !IsValidImage24(target) || target->width < source->width ||
        target->height < source->height) {
        return kImageBadArgument;
    }
    // The key is laid out blue first, as the pixels are, so that three bytes can be compared
    // directly.
    const BYTE key[3] = {GetBValue(keyColour), GetGValue(keyColour), GetRValue(keyColour)};
    for (uint32_t y = 0; y < source->height; ++y) {
        for (uint32_t x = 0; x < source->width; ++x) {
            const BYTE* px = Pixel(source, x, y);
            if (std::memcmp(px, key, 3) != 0) {
                std::memcpy(Pixel(target, x, y), px, 3);
            }
        }
    }
    return kImageOk;
}
