// Packing DIBs into stored images and unpacking them.
#include "image.h"

#include "image_module.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Turns bottom-up DIBs into stored pixels and back. Packing starts in PDPackDib, which brings bit
// fields to 24 bits and colour tables to red-green-blue triples, and goes on in PDPackDibPixels,
// which picks raw, packed or JPEG by pixel count, a trial on a middle band and the size of the
// results. Unpacking follows the stored packing value and rebuilds the header and colour table.
// Row flipping and RLE decoding stand apart from both and bring a DIB to plain bottom-up rows.
// Sizes rest on rows padded to four bytes.
constexpr uint32_t kPackThreshold = 1024;     // bytes below which packing is not tried
constexpr int64_t kSmallPaletteImage = 384;   // pixels: 8-bit images this small become 24-bit
constexpr int64_t kNoJpegBelow = 2304;        // pixels
constexpr int64_t kJpegOrPackAbove = 32767;   // pixels: choose by compressibility
constexpr int64_t kJpegWhenPoorAbove = 65536; // pixels: poor packing gives way to JPEG
constexpr uint32_t kPoorPackRatio = 10;
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Rounds a row up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31) / 32 gives 4
// words, so 16 bytes. The 64-bit product keeps large widths from overflowing.
int64_t RowBytes(int width, int bits) { return ((int64_t(width) * bits + 31) / 32) * 4; }

// Gives the byte size of the padded rows, or false when a side is not positive or the image is too
// large. Passing it lets callers cast the size to 32 bits. The depth itself is not checked here,
// so an odd value can still pass.
bool Fits(int width, int height, int bits, int64_t& bytes) {
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxPixels)
        return false;
    bytes = RowBytes(width, bits) * height;
    return bytes <= std::numeric_limits<int32_t>::max();
}

// Palette image of at most 384 pixels with a full palette: the pixels become 24-bit.
std::vector<uint8_t> ExpandSmallPalette(int width, int height, const uint8_t* palette, const uint8_t* pixels) {
    // The palette must hold all 256 triples, since a pixel byte can be any index; the caller
    // checks for 768 bytes. Both row lengths are padded, so rows are stepped by them and not by
    // width.
    const int64_t in_row = RowBytes(width, 8), out_row = RowBytes(width, 24);
    std::vector<uint8_t> out(size_t(out_row * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* rgb = palette + size_t(pixels[y * in_row + x]) * 3;
            uint8_t* px = out.data() + y * out_row + size_t(x) * 3;
            // Stored palettes run red, green, blue while DIB pixels run blue, green, red, so the
            // ends swap.
            px[0] = rgb[2];
            px[1] = rgb[1];
            px[2] = rgb[0];
        }
    return out;
}

// False means success here as in the callers; running out of memory leaves as bad_alloc instead.
// Raw storage is the fallback for short data and for a packer that is not loaded, fails or would
// make the data longer.
bool PackedOrRaw(const uint8_t* pixels, uint32_t bytes, PDStoredPixels& out) {
    if (bytes > kPackThreshold) {
        std::vector<uint8_t> packed = PDPackBytes(pixels, bytes);
        if (!packed.empty()) {
            out.packing = kPDPackingPacked;
            out.data = std::move(packed);
            return false;
        }
    }
    out.packing = kPDPackingRaw;
    out.data.assign(pixels, pixels + bytes);
    return false;
}

// Palette entries (red, green, blue) from RGBQUADs, room for 2^bits entries.
std::vector<uint8_t> PaletteFrom(const RGBQUAD* colors, int bits, DWORD used) {
    const size_t room = size_t(1) << bits;
    // A count of 0 means a full table, and a count above the room is cut to it. A 4-bit image with
    // 10 used colours copies 10 entries and leaves 6 black; the result is still 48 bytes, the full
    // size that unpacking asks for.
    size_t n = used && used < room ? used : room;
    std::vector<uint8_t> out(room * 3, 0);
    for (size_t i = 0; i < n; ++i) {
        out[i * 3] = colors[i].rgbRed;
        out[i * 3 + 1] = colors[i].rgbGreen;
        out[i * 3 + 2] = colors[i].rgbBlue;
    }
    return out;
}

// Bit fields to 24-bit blue-green-red rows.
std::vector<uint8_t> FromBitFields(const BITMAPINFOHEADER* h, const DWORD masks[3], const uint8_t* pixels) {
    const int width = h->biWidth, height = std::abs(h->biHeight), bits = h->biBitCount;
    const int64_t in_row = RowBytes(width, bits), out_row = RowBytes(width, 24);
    std::vector<uint8_t> out(size_t(out_row * height), 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = pixels + y * in_row + size_t(x) * (bits / 8);
            // The top byte is widened before the shift because a value of 128 or more shifted by
            // 24 would overflow a signed int.
            uint32_t v = bits == 16 ? uint32_t(p[0] | (p[1] << 8)) : uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
            uint8_t* q = out.data() + y * out_row + size_t(x) * 3;
            for (int c = 0; c < 3; ++c) {
                // Moves each channel to bit 0 and then to 8 bits. Mask 0xF800 has shift 11 and
                // scale 3, so a full red of 31 becomes 248. A channel wider than 8 bits has a
                // negative scale and loses its low bits.
                uint32_t value = (v & masks[c]) >> PDMaskShift(masks[c]);
                int scale = PDMaskScale(masks[c]);
                value = scale >= 0 ? value << scale : value >> -scale;
                // Masks come in the order red, green, blue, so the index is turned round to write
                // blue first.
                q[2 - c] = static_cast<uint8_t>(value);
            }
        }
    return out;
}

}  // namespace

int PDMaskShift(DWORD mask) {
    // Without this test a zero mask would never show a set bit and the loop below would not end.
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Counts the run of ones from the lowest set bit and returns how far that channel must move left
// to fill 8 bits. 0x07E0 has six ones and gives 2; ten ones give -2, a move to the right. A zero
// mask gives 8, harmless because its channel value is 0.
int PDMaskScale(DWORD mask) {
    mask >>= PDMaskShift(mask);
    int ones = 0;
    while (mask & 1) {
        mask >>= 1;
        ++ones;
    }
    return 8 - ones;
}

int PDIsDibCompressible(const uint8_t* pixels, int width, int height, int bitCount) {
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    // The sample is 100 rows for tall images, an eighth of the height from 264 rows up, otherwise
    // 32, and never more than the image has. A height of 400 gives 50 rows.
    int band = height >= 800 ? 100 : height >= 264 ? height / 8 : 32;
    band = std::min(band, height);
    const int64_t row = RowBytes(width, bitCount);
    const int64_t bytes = row * band;
    // Too little data to judge counts as compressible, so 1 here is an answer and not a measured
    // ratio.
    if (bytes <= kPackThreshold)
        return 1;
    // The sample is taken from the middle: 200 rows with a band of 32 start at row 84.
    const uint8_t* start = pixels + (height - band) / 2 * row;
    std::vector<uint8_t> packed = PDPackBytes(start, static_cast<uint32_t>(bytes));
    if (packed.empty())
        return 0;
    // The added 1 makes the ratio slightly stricter. For 9600 sampled bytes, a packed size of 800
    // gives 9600 / 801 = 11 and passes, while 900 gives 10 and returns 0. Images under 32 rows
    // pass from 8.
    int ratio = static_cast<int>(bytes / (int64_t(packed.size()) + 1));
    return ratio >= (height < 32 ? 8 : 11) ? ratio : 0;
}

namespace {

// The palette, when the pixels need one, and the pixels as they are.
void StoreRaw(int bitCount, const uint8_t* palette, uint32_t paletteSize, const uint8_t* pixels, uint32_t pixelBytes,
              PDStoredPixels& out) {
    // Starts from a fresh result, because a packing attempt that ran out of memory may have left
    // it half filled.
    out = PDStoredPixels{};
    out.bitCount = static_cast<uint8_t>(bitCount);
    if (bitCount <= 8) {
        // The palette is sized by depth, 6 bytes at 1 bit and 768 at 8. A shorter source leaves
        // black entries and a longer one is cut.
        out.palette.assign(size_t(3) << bitCount, 0);
        if (palette)
            std::memcpy(out.palette.data(), palette, std::min<size_t>(paletteSize, out.palette.size()));
    }
    out.packing = kPDPackingRaw;
    out.data.assign(pixels, pixels + pixelBytes);
}

// Palette images leave early as packed or raw, so JPEG is considered just for deeper pixels. Below
// 2304 pixels, or with quality 0, the choice is also packed or raw. Up to 32767 pixels both
// encodings are made and compared; above that a band sample decides, to avoid encoding large
// images twice in the usual case. It returns false or throws bad_alloc.
bool PackDibPixels(int width, int height, int bitCount, const uint8_t* palette, uint32_t paletteSize,
                   const uint8_t* pixels, uint32_t pixelBytes, int jpegQuality, PDStoredPixels& out) {
    out = PDStoredPixels{};
    out.bitCount = static_cast<uint8_t>(bitCount);
    const int64_t p = int64_t(width) * height;
    std::vector<uint8_t> expanded;
    if (bitCount <= 8) {
        // At 24 by 16 pixels the 384 index bytes and the 768-byte palette take 1152 bytes, just
        // what the 24-bit rows take without any palette.
        if (bitCount == 8 && p <= kSmallPaletteImage && paletteSize == 768 && palette) {
            expanded = ExpandSmallPalette(width, height, palette, pixels);
            // From here the pixels point into the expanded buffer, so it is declared at function
            // level to outlive this block. Size and depth must change with it, as later steps
            // compute row lengths from the depth.
            pixels = expanded.data();
            pixelBytes = static_cast<uint32_t>(expanded.size());
            bitCount = 24;
            out.bitCount = 24;
        } else {
            out.palette.assign(size_t(3) << bitCount, 0);
            if (palette)
                std::memcpy(out.palette.data(), palette, std::min<size_t>(paletteSize, out.palette.size()));
            return PackedOrRaw(pixels, pixelBytes, out);
        }
    }
    if (jpegQuality == 0 || p < kNoJpegBelow)
        return PackedOrRaw(pixels, pixelBytes, out);
    std::vector<uint8_t> chosen;
    uint8_t packing = kPDPackingRaw;
    // No palette is needed, because anything still at 8 bits or less has returned by now.
    auto jpeg = [&]() { return PDJpegCompressDib(width, height, bitCount, nullptr, pixels, jpegQuality); };
    if (p > kJpegOrPackAbove) {
        if (PDIsDibCompressible(pixels, width, height, bitCount)) {
            chosen = PDPackBytes(pixels, pixelBytes);
            packing = kPDPackingPacked;
            // The empty test also guards the division. For 300 by 300 pixels at 24 bits, 270000
            // bytes packed to 30000 give 9, which is under 10, so JPEG replaces the packed form.
            if (!chosen.empty() && p > kJpegWhenPoorAbove && pixelBytes / chosen.size() < kPoorPackRatio) {
                chosen = jpeg();
                packing = kPDPackingJpeg;
            }
        } else {
            chosen = jpeg();
            packing = kPDPackingJpeg;
        }
    } else {
        std::vector<uint8_t> packed = PDPackBytes(pixels, pixelBytes), encoded = jpeg();
        // The smaller result wins, and a tie stays with the lossless packed form.
        if (!encoded.empty() && (packed.empty() || encoded.size() < packed.size())) {
            chosen = std::move(encoded);
            packing = kPDPackingJpeg;
        } else {
            chosen = std::move(packed);
            packing = kPDPackingPacked;
        }
    }
    if (chosen.empty()) {  // the chosen encoding gave nothing: keep the pixels as they are
        out.packing = kPDPackingRaw;
        out.data.assign(pixels, pixels + pixelBytes);
        return false;
    }
    out.packing = packing;
    // The codec gives back 24-bit rows whatever depth went in, and unpacking accepts JPEG data at
    // 24 bits only.
    if (packing == kPDPackingJpeg)
        out.bitCount = 24;
    out.data = std::move(chosen);
    return false;
}

}  // namespace

bool PDPackDibPixels(int width, int height, int bitCount, const uint8_t* palette, uint32_t paletteSize,
                     const uint8_t* pixels, uint32_t pixelBytes, int jpegQuality, PDStoredPixels& out) {
    // The first attempt may need several large buffers at once. If it fails, the second needs
    // little more than one copy of the pixels, so it can succeed where packing could not.
    try {
        return PackDibPixels(width, height, bitCount, palette, paletteSize, pixels, pixelBytes, jpegQuality, out);
    } catch (const std::bad_alloc&) {
    }
    // Memory ran out while packing: the pixels are kept as they are, when there is room for that.
    try {
        StoreRaw(bitCount, palette, paletteSize, pixels, pixelBytes, out);
        return false;
    } catch (const std::bad_alloc&) {
        out = PDStoredPixels{};
        return true;
    }
}

int PDPackDib(const BITMAPINFOHEADER* header, const void* pixels, int jpegQuality, PDStoredPixels& out) {
    // Top-down images are refused, so such a DIB has to go through PDFlipDibRows and get a
    // positive height first.
    if (!header || !pixels || header->biHeight < 0)
        return 0;
    const int width = header->biWidth, height = header->biHeight, bits = header->biBitCount;
    int64_t bytes = 0;
    if (!Fits(width, height, bits, bytes))
        return 0;
    // The step is biSize and not a fixed struct size, so a longer header moves the start of what
    // follows it.
    const auto* behind = reinterpret_cast<const uint8_t*>(header) + header->biSize;
    if (header->biCompression == BI_BITFIELDS) {
        if (bits != 16 && bits != 32)
            return 0;
        DWORD masks[3];
        std::memcpy(masks, behind, sizeof masks);
        // Masks behind the header, pixels at the pixel pointer, for both depths.
        std::vector<uint8_t> rgb;
        // This conversion runs outside the catch in PDPackDibPixels, so it needs its own to report
        // 0 instead of throwing.
        try {
            rgb = FromBitFields(header, masks, static_cast<const uint8_t*>(pixels));
        } catch (const std::bad_alloc&) {
            return 0;
        }
        // The result no longer needs its masks, so it is stored as plain 24-bit. The inner call
        // returns true on failure and this function 1 on success, hence the swap.
        return PDPackDibPixels(width, height, 24, nullptr, 0, rgb.data(), static_cast<uint32_t>(rgb.size()), jpegQuality,
                               out)
                   ? 0
                   : 1;
    }
    if (bits <= 8) {
        if (bits != 1 && bits != 4 && bits != 8)
            return 0;
        std::vector<uint8_t> palette;
        try {
            palette = PaletteFrom(reinterpret_cast<const RGBQUAD*>(behind), bits, header->biClrUsed);
        } catch (const std::bad_alloc&) {
            return 0;
        }
        return PDPackDibPixels(width, height, bits, palette.data(), static_cast<uint32_t>(palette.size()),
                               static_cast<const uint8_t*>(pixels), static_cast<uint32_t>(bytes), jpegQuality, out)
                   ? 0
                   : 1;
    }
    if (bits != 16 && bits != 24 && bits != 32)
        return 0;
    return PDPackDibPixels(width, height, bits, nullptr, 0, static_cast<const uint8_t*>(pixels),
                           static_cast<uint32_t>(bytes), jpegQuality, out)
               ? 0
               : 1;
}

// The three masks take the first 12 bytes and the rows follow. Neither packing nor JPEG is tried,
// so the stored data are the full 24-bit rows.
int PDPackDibMasked(const BITMAPINFOHEADER* header, const void* masksAndPixels, PDStoredPixels& out) {
    if (!header || !masksAndPixels || header->biCompression != BI_BITFIELDS ||
        (header->biBitCount != 16 && header->biBitCount != 32) || header->biHeight < 0)
        return 0;
    int64_t bytes = 0;
    if (!Fits(header->biWidth, header->biHeight, header->biBitCount, bytes))
        return 0;
    DWORD masks[3];
    std::memcpy(masks, masksAndPixels, sizeof masks);
    std::vector<uint8_t> rgb =
        FromBitFields(header, masks, static_cast<const uint8_t*>(masksAndPixels) + sizeof masks);
    out = PDStoredPixels{};
    out.bitCount = 24;
    out.packing = kPDPackingRaw;
    out.data = std::move(rgb);
    return 1;
}

bool PDUnpackDibPixels(int width, int height, int bitCount, int packing, const uint8_t* data, uint32_t dataSize,
                       std::vector<uint8_t>& pixels) {
    int64_t bytes = 0;
    if (!Fits(width, height, bitCount, bytes) || !data)
        return false;
    switch (packing) {
    case kPDPackingRaw:
        // Longer data are accepted and the surplus is ignored, since exactly the computed byte
        // count is copied.
        if (dataSize < bytes)
            return false;  // stored rows shorter than the image claims
        pixels.assign(data, data + bytes);
        return true;
    case kPDPackingJpeg:
        // The decoder leaves spare bytes behind the last row; the comma expression cuts them off
        // and yields true.
        return bitCount == 24 && PDJpegDecompressToDib(data, dataSize, width, height, 24, pixels) &&
               (pixels.resize(size_t(bytes)), true);
    case kPDPackingPacked: {
        // The unpacker's buffer is 64 bytes longer than asked, so it is cut to the image size
        // below.
        pixels = PDUnpackBytes(data, dataSize, static_cast<uint32_t>(bytes));
        if (pixels.empty())
            return false;
        pixels.resize(size_t(bytes));
        return true;
    }
    default: return false;
    }
}

int PDUnpackDib(int width, int height, int bitCount, int packing, const uint8_t* palette, uint32_t paletteSize,
                const uint8_t* data, uint32_t dataSize, std::vector<uint8_t>& info, std::vector<uint8_t>& pixels) {
    if (width <= 0 || height <= 0 || bitCount <= 0 || !data || !dataSize)
        return 0;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return 0;
    const size_t entries = bitCount <= 8 ? size_t(1) << bitCount : 0;
    // Checked before any decoding, as the colour table loop reads three bytes for each possible
    // index. An 8-bit image needs 768 bytes.
    if (entries && (!palette || paletteSize < entries * 3))
        return 0;  // a palette image without its palette
    if (!PDUnpackDibPixels(width, height, bitCount, packing, data, dataSize, pixels))
        return 0;
    // A colour table has four bytes per entry: 8-bit images get 40 + 1024 = 1064 bytes, 24-bit
    // images just the 40-byte header. The zeroed biClrUsed stands for a full table.
    info.assign(sizeof(BITMAPINFOHEADER) + entries * sizeof(RGBQUAD), 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(pixels.size());
    std::memcpy(info.data(), &h, sizeof h);
    for (size_t i = 0; i < entries; ++i) {
        RGBQUAD q{palette[i * 3 + 2], palette[i * 3 + 1], palette[i * 3], 0};
        std::memcpy(info.data() + sizeof h + i * sizeof q, &q, sizeof q);
    }
    return 1;
}

int PDFlipDibRows(const BITMAPINFOHEADER* header, void* pixels) {
    // The lowest LONG value is excluded because its negation does not fit. The header is left
    // unchanged, so a second call before the caller fixes the height would turn the rows back.
    if (!header || !pixels || header->biHeight >= 0 || header->biHeight == std::numeric_limits<LONG>::min())
        return 0;
    const int rows = -header->biHeight;
    const int64_t row = RowBytes(header->biWidth, header->biBitCount);
    if (row <= 0)
        return 0;
    std::vector<uint8_t> copy;
    try {
        copy.assign(static_cast<uint8_t*>(pixels), static_cast<uint8_t*>(pixels) + row * rows);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(static_cast<uint8_t*>(pixels) + y * row, copy.data() + (rows - 1 - y) * row, size_t(row));
    return 1;
}

namespace {

// Walks the data two bytes at a time: a nonzero first byte repeats the second, a zero makes the
// second an escape code. Pixels that are skipped stay 0. The header is changed on success alone,
// so after an empty result it still describes the encoded data.
std::vector<uint8_t> DecodeRle(BITMAPINFOHEADER* h, const uint8_t* data, int bits) {
    if (!h || !data || h->biBitCount != bits || h->biCompression != (bits == 8 ? BI_RLE8 : BI_RLE4) || h->biHeight <= 0)
        return {};
    int64_t bytes = 0;
    if (!Fits(h->biWidth, h->biHeight, bits, bytes))
        return {};
    const int width = h->biWidth, height = h->biHeight;
    const int64_t row = RowBytes(width, bits);
    // This is the one bound on reads, so the caller must set it to the encoded length. With 0 the
    // result is an all-zero bitmap.
    const size_t length = h->biSizeImage;
    std::vector<uint8_t> out(size_t(bytes), 0);
    auto put = [&](int64_t x, int64_t y, uint8_t value) {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;  // pixels outside the bitmap are dropped
        if (bits == 8)
            out[size_t(y * row + x)] = value;
        else if (!(x & 1))
            out[size_t(y * row + x / 2)] = value;  // the byte covers this pixel and the next
    };
    int64_t x = 0, y = 0;
    size_t at = 0;
    while (at + 2 <= length) {
        uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count) {
            for (int i = 0; i < count; ++i)
                put(x + i, y, value);
            x += count;
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            continue;
        } else if (value == 2) {
            if (at + 2 > length)
                return {};  // a delta that runs past the data
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            // Absolute runs hold one byte per pixel at 8 bits and two pixels per byte at 4 bits,
            // so 5 pixels take 3 bytes.
            size_t run_bytes = bits == 8 ? value : (value + 1u) / 2;
            // The subtraction cannot wrap, because the loop condition has kept the position within
            // the length.
            if (run_bytes > length - at)
                return {};  // an absolute run that runs past the data
            for (int i = 0; i < value; ++i)
                put(x + i, y, bits == 8 ? data[at + size_t(i)] : data[at + size_t(i) / 2]);
            x += value;
            at += run_bytes;
            // Runs are padded to an even offset: one of 3 bytes starting at 4 ends at 7 and moves
            // on to 8. That may pass the end by one, which the loop condition then catches.
            at += at & 1;
        }
    }
    h->biCompression = BI_RGB;
    h->biSizeImage = static_cast<DWORD>(bytes);
    return out;
}

}  // namespace

std::vector<uint8_t> PDDecodeRle8(BITMAPINFOHEADER* header, const uint8_t* data) { return DecodeRle(header, data, 8); }
std::vector<uint8_t> PDDecodeRle4(BITMAPINFOHEADER* header, const uint8_t* data) { return DecodeRle(header, data, 4); }
