// Bitmap stores and conversions between their formats and 32-bpp pixels.
#include "bitmap.h"

#include "dib_format.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <unordered_map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace pd::gdi {
namespace {

// Caps the pixel bytes of one bitmap, so absurd sizes are refused before allocation.
constexpr int64_t kMaxBitmapBytes = 512ll * 1024 * 1024;

// Position of the lowest set bit: 0x03E0 gives 5. The zero check is needed because the loop would
// otherwise not end.
int MaskShift(DWORD mask) {
    if (!mask)
        return 0;
    int s = 0;
    while (!(mask & 1)) {
        mask >>= 1;
        ++s;
    }
    return s;
}

// Length of the run of ones that starts at the lowest set bit: 0x03E0 becomes 0x1F and gives 5. A
// zero mask gives 0, which Expand and Pack treat as an absent channel.
int MaskBits(DWORD mask) {
    mask >>= MaskShift(mask);
    int n = 0;
    while (mask & 1) {
        mask >>= 1;
        ++n;
    }
    return n;
}

uint32_t Expand(uint32_t v, DWORD mask) {
    int bits = MaskBits(mask);
    if (!bits)
        return 0;
    v = (v & mask) >> MaskShift(mask);
    if (bits >= 8)
        return v >> (bits - 8);
    // Repeating the top bits in the low ones lets a full field reach full brightness: five bits of
    // 31 give 248 | 7 = 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
    uint32_t out = v << (8 - bits);
    return out | (out >> bits);
}

// The reverse of Expand, keeping the top bits: 132 in a five-bit field is 132 >> 3 = 16, the value
// it was expanded from. Fields wider than eight bits get zeros below.
uint32_t Pack(uint32_t c8, DWORD mask) {
    int bits = MaskBits(mask);
    if (!bits)
        return 0;
    uint32_t v = bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
    return (v << MaskShift(mask)) & mask;
}

// A bit-field word as 0x00RRGGBB, and back.
uint32_t FromMasks(uint32_t v, const DWORD (&masks)[3]) {
    return (Expand(v, masks[0]) << 16) | (Expand(v, masks[1]) << 8) | Expand(v, masks[2]);
}

// With masks 0x7C00, 0x03E0 and 0x001F the pixel 0xFF8000 becomes 0x7C00 | 0x0200 = 0x7E00. Bits
// outside the three masks come out as zero.
uint32_t ToMasks(uint32_t pixel, const DWORD (&masks)[3]) {
    return Pack((pixel >> 16) & 0xFF, masks[0]) | Pack((pixel >> 8) & 0xFF, masks[1]) | Pack(pixel & 0xFF, masks[2]);
}

uint32_t FromQuad(const RGBQUAD& q) { return (uint32_t(q.rgbRed) << 16) | (uint32_t(q.rgbGreen) << 8) | q.rgbBlue; }

}  // namespace

std::shared_ptr<Bitmap> MakeBitmap(int width, int height, int bpp, bool dib, bool bottom_up) {
    if (width < 0 || height < 0)
        return nullptr;
    // Rows of a DIB are padded to four bytes, others to two: three 24-bit pixels take 9 bytes,
    // stored as 12 or 10. The 64-bit arithmetic keeps a large width from overflowing before the
    // limits are tested.
    int64_t stride = dib ? ((int64_t(width) * bpp + 31) / 32) * 4 : ((int64_t(width) * bpp + 15) / 16) * 2;
    if (stride > INT_MAX || stride * height > kMaxBitmapBytes)
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    b->width = width;
    b->height = height;
    b->bpp = bpp;
    b->stride = static_cast<int>(stride);
    b->dib = dib;
    b->bottom_up = bottom_up;
    const size_t bytes = static_cast<size_t>(stride * height) + 4;  // slack for whole-word reads
    b->storage.resize(bytes);
    std::memset(b->storage.data(), 0, bytes);
    // Sixteen-bit pixels start as 5-5-5 with red on top. A caller with another layout has to
    // replace the masks before rows are read or written.
    if (bpp == 16) {
        b->masks[0] = 0x7C00;
        b->masks[1] = 0x03E0;
        b->masks[2] = 0x001F;
    }
    return b;
}

// Grows fourth_bytes to a rectangle enclosing both the old one and the given area clipped to the
// bitmap. It can therefore cover pixels that were not in either area.
void NoteFourthBytes(Bitmap& b, const RECT& area) {
    const RECT part{std::max<LONG>(area.left, 0), std::max<LONG>(area.top, 0), std::min<LONG>(area.right, b.width),
                    std::min<LONG>(area.bottom, b.height)};
    if (part.left >= part.right || part.top >= part.bottom)
        return;
    RECT& r = b.fourth_bytes;
    // An empty rectangle is replaced, not joined: joining {10,10,20,20} with {0,0,0,0} would
    // stretch it to the origin.
    if (r.left >= r.right || r.top >= r.bottom) {
        r = part;
        return;
    }
    r = RECT{std::min(r.left, part.left), std::min(r.top, part.top), std::max(r.right, part.right),
             std::max(r.bottom, part.bottom)};
}

// Index 0 is black and index 1 white.
void SetMonoColors(Bitmap& b) {
    b.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

// Smallest squared distance over red, green and blue. The strict comparison lets the first of
// equal entries win, and an empty table gives 0. The largest distance, 3 * 255 * 255 = 195075,
// fits an int easily.
int NearestColorIndex(const std::vector<RGBQUAD>& colors, uint32_t p) {
    int best = 0;
    int best_d = INT_MAX;
    int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, bl = p & 0xFF;
    for (size_t i = 0; i < colors.size(); ++i) {
        int dr = r - colors[i].rgbRed, dg = g - colors[i].rgbGreen, db = bl - colors[i].rgbBlue;
        int d = dr * dr + dg * dg + db * db;
        if (d < best_d) {
            best_d = d;
            best = static_cast<int>(i);
            if (!d)
                break;
        }
    }
    return best;
}

// Up to eight bits per pixel this is the stored palette index, not a colour; deeper formats are
// converted by ReadRow.
uint32_t RawPixel(const Bitmap& b, int x, int y) {
    const uint8_t* row = b.Row(y);
    switch (b.bpp) {
    // The leftmost pixel is the top bit: x = 10 is in byte 1, shifted down by 5. At four bits,
    // even positions use the high half of the byte.
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF;
    case 8: return row[x];
    default: {
        uint32_t p;
        ReadRow(b, y, x, 1, &p);
        return p;
    }
    }
}

namespace {

static_assert(std::endian::native == std::endian::little, "three-byte pixels are moved as little-endian words");

// Three-byte pixels four at a time, as three 32-bit words each way.
#if defined(__x86_64__)
// Byte shuffles move 16 pixels a step between three bytes and four; every x86-64 processor
// but the first few years' has them, the rest take the word loops below.
bool HaveByteShuffles() {
    // Static, so the processor is asked once.
    static const bool have = __builtin_cpu_supports("ssse3");
    return have;
}

// The 16-pixel steps of Unpack24; how many pixels they did. Each step reads 48 bytes.
__attribute__((target("ssse3"))) int Unpack24Shuffled(const uint8_t* p, int n, uint32_t* out) {
    // Each output pixel takes three consecutive bytes; an index of -1 writes zero, which clears
    // the fourth byte.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    int i = 0;
    for (; i + 16 <= n; i += 16, p += 48) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(a, spread));
        // Each group of four pixels needs 12 bytes, so the groups begin at bytes 0, 12, 24 and 36.
        // alignr joins two neighbouring loads to start at 12 and 24, and the last group is shifted
        // down within c, so nothing past byte 48 is read.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 12), _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread));
    }
    return i;
}

// The 16-pixel steps of Pack24; how many pixels they did. Each step writes 48 bytes.
__attribute__((target("ssse3"))) int Pack24Shuffled(const uint32_t* in, int n, uint8_t* p) {
    // Drops each fourth byte and closes the gaps, leaving 12 packed bytes and four zeros. The
    // zeros let the neighbouring groups be joined with a plain OR.
    const __m128i close = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int i = 0;
    for (; i + 16 <= n; i += 16, p += 48) {
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), close);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)), close);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8)), close);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 12)), close);
        // Four groups of 12 bytes fill three stores of 16: a with 4 bytes of b, the other 8 of b
        // with 8 of c, then the last 4 of c with all of d.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    return i;
}
#endif

}  // namespace

// Reads exactly 3 * n bytes: steps of 16 pixels where the processor allows, then steps of 4, then
// single pixels. The results have a zero top byte.
void Unpack24(const uint8_t* p, int n, uint32_t* out) {
    int i = 0;
#if defined(__x86_64__)
    if (HaveByteShuffles()) {
        i = Unpack24Shuffled(p, n, out);
        p += size_t(i) * 3;
    }
#endif
    for (; i + 4 <= n; i += 4, p += 12) {
        uint32_t w[3];
        std::memcpy(w, p, sizeof w);
        out[i] = w[0] & 0xFFFFFF;
        // The second pixel straddles two words: its low byte is the top of w[0], the other two the
        // bottom of w[1]. The fourth needs no mask, since the shift already brings in zeros.
        out[i + 1] = (w[0] >> 24 | w[1] << 8) & 0xFFFFFF;
        out[i + 2] = (w[1] >> 16 | w[2] << 16) & 0xFFFFFF;
        out[i + 3] = w[2] >> 8;
    }
    for (; i < n; ++i, p += 3)
        out[i] = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

namespace {

// Takes the same three stages as Unpack24 in reverse. The top byte of each input pixel is dropped.
void Pack24(const uint32_t* in, int n, uint8_t* p) {
    int i = 0;
#if defined(__x86_64__)
    if (HaveByteShuffles()) {
        i = Pack24Shuffled(in, n, p);
        p += size_t(i) * 3;
    }
#endif
    for (; i + 4 <= n; i += 4, p += 12) {
        // The first three are masked so that their top bytes cannot leak into a neighbour; for d
        // the shift by 8 below pushes it out.
        const uint32_t a = in[i] & 0xFFFFFF, b = in[i + 1] & 0xFFFFFF, c = in[i + 2] & 0xFFFFFF, d = in[i + 3];
        const uint32_t w[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
        std::memcpy(p, w, sizeof w);
    }
    for (; i < n; ++i, p += 3) {
        p[0] = in[i] & 0xFF;
        p[1] = (in[i] >> 8) & 0xFF;
        p[2] = (in[i] >> 16) & 0xFF;
    }
}

}  // namespace

// Converts count pixels starting at column x0. Neither the row nor the columns are checked here,
// so the caller must stay inside the bitmap.
void ReadRow(const Bitmap& b, int y, int x0, int count, uint32_t* out) {
    const uint8_t* row = b.Row(y);
    // An index beyond the colour table reads as black instead of running past its end.
    auto lookup = [&](uint32_t index) { return index < b.colors.size() ? FromQuad(b.colors[index]) : 0u; };
    switch (b.bpp) {
    case 32:
        if (!MovedThirtyTwoBitFields(b.compression, b.masks)) {
            TrueColorRowTo32(row + size_t(x0) * 4, 32, count, out);
            break;
        }
        for (int i = 0; i < count; ++i) {
            uint32_t v;
            // Copied by memcpy because the row is a byte array with no promise of word alignment.
            std::memcpy(&v, row + size_t(x0 + i) * 4, sizeof v);
            out[i] = FromMasks(v, b.masks);
        }
        break;
    case 24: Unpack24(row + size_t(x0) * 3, count, out); break;
    case 16:
        for (int i = 0; i < count; ++i) {
            const uint8_t* p = row + size_t(x0 + i) * 2;
            uint32_t v = p[0] | (uint32_t(p[1]) << 8);
            out[i] = FromMasks(v, b.masks);
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            out[i] = lookup(row[x0 + i]);
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            out[i] = lookup((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0xF);
        }
        break;
    case 1:
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            out[i] = lookup((row[x >> 3] >> (7 - (x & 7))) & 1);
        }
        break;
    // An unknown depth reads as zeros, so the output is filled in every case.
    default: std::memset(out, 0, size_t(count) * 4);
    }
}

// Stores 32-bit pixels in the bitmap's format, with the same demand on the caller's range as
// ReadRow. Depths not listed leave the row untouched.
void WriteRow(Bitmap& b, int y, int x0, int count, const uint32_t* in) {
    uint8_t* row = b.Row(y);
    // Lives for one call. Each distinct pixel value searches the colour table once, which pays off
    // on rows with few colours.
    std::unordered_map<uint32_t, int> cache;
    auto index = [&](uint32_t p) {
        auto it = cache.find(p);
        if (it != cache.end())
            return it->second;
        int i = NearestColorIndex(b.colors, p);
        cache.emplace(p, i);
        return i;
    };
    switch (b.bpp) {
    case 32:
        if (!MovedThirtyTwoBitFields(b.compression, b.masks)) {
            // memmove because the source may overlap the row. The words go in unchanged, top byte
            // included.
            std::memmove(row + size_t(x0) * 4, in, size_t(count) * 4);
            break;
        }
        for (int i = 0; i < count; ++i) {
            const uint32_t v = ToMasks(in[i], b.masks);
            std::memcpy(row + size_t(x0 + i) * 4, &v, 4);
        }
        break;
    case 24: Pack24(in, count, row + size_t(x0) * 3); break;
    case 16:
        for (int i = 0; i < count; ++i) {
            uint32_t v = ToMasks(in[i], b.masks);
            uint8_t* p = row + size_t(x0 + i) * 2;
            p[0] = v & 0xFF;
            p[1] = (v >> 8) & 0xFF;
        }
        break;
    case 8:
        for (int i = 0; i < count; ++i)
            row[x0 + i] = static_cast<uint8_t>(index(in[i]));
        break;
    case 4:
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            int shift = (x & 1) ? 0 : 4;
            // Two pixels share a byte, so the other half is kept: x = 3 replaces the low half of
            // byte 1.
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(0xF << shift)) | (index(in[i]) << shift));
        }
        break;
    case 1:
        for (int i = 0; i < count; ++i) {
            int x = x0 + i;
            int bit = 7 - (x & 7);
            // Replaces one bit and keeps the other seven, so a write may begin or end in the
            // middle of a byte.
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << bit)) | (index(in[i]) << bit));
        }
        break;
    default: break;
    }
}

}  // namespace pd::gdi
