// Tone, colour-mode and blending tables of 24-bit pictures.
#include "image_tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "colour_model.h"

namespace {

using ToneTable = BYTE[256];

constexpr float kToneLimit = 0.5f;
constexpr float kToneThreshold = 0.01f;
constexpr float kBrightnessScale = 5.1f;         // 0.5 x 100 x 5.1 = 255 levels
constexpr float kBrightnessFixed = 167116.8f;    // 5.1 x 32768
constexpr int kToneFixedShift = 15;
constexpr int64_t kToneFixedOne = int64_t{1} << kToneFixedShift;
constexpr int kThresholdLevel = 127;
constexpr float kWashoutBrightness = 0.35f;
constexpr float kWashoutContrast = -0.35f;

BYTE ClampLevel(int64_t value) {
    return static_cast<BYTE>(std::clamp<int64_t>(value, 0, 255));
}

// Truncates towards zero; values no 32-bit integer holds give 0.
int64_t TruncTone(double value) {
    return value > -2147483648.0 && value < 2147483648.0 ? static_cast<int64_t>(value) : 0;
}

// NaN becomes 0, which the callers then treat as no change; std::clamp alone would pass it on.
float ClampTone(float x) {
    return std::isnan(x) ? 0.0f : std::clamp(x, -kToneLimit, kToneLimit);
}

// Entries (start + (i + 1) x step) >> shift, clamped: the running value is advanced
// before each entry is taken.
void LinearTable(ToneTable table, int64_t start, int64_t step, int shift) {
    // Because the step is added first, entry 0 is start + step; a caller that wants entry i to be
    // i + n passes n - 1 with a step of 1.
    int64_t value = start;
    for (int i = 0; i < 256; ++i) {
        value += step;
        table[i] = ClampLevel(value >> shift);
    }
}

// One table serves all three channels, so their order doesn't matter here. Only width x 3 bytes of
// a row are mapped; stride bytes beyond them keep their values.
void ApplyTable(Image24* image, const ToneTable table, COLORREF* key) {
    for (uint32_t y = 0; y < image->height; ++y) {
        BYTE* px = image->bits + static_cast<size_t>(y) * image->stride;
        for (uint32_t i = 0; i < image->width * 3; ++i) {
            px[i] = table[px[i]];
        }
    }
    if (key) {
        *key = RGB(table[GetRValue(*key)], table[GetGValue(*key)], table[GetBValue(*key)]);
    }
}

// Every pixel becomes the level its grey value maps to.
BYTE MapGreyLevels(Image24* image, COLORREF* key, BYTE (*level)(int grey)) {
    if (!IsValidImage24(image)) {
        return kImageBadArgument;
    }
    ToneTable map;
    for (int i = 0; i < 256; ++i) {
        map[i] = level(i);
    }
    for (uint32_t y = 0; y < image->height; ++y) {
        BYTE* px = image->bits + static_cast<size_t>(y) * image->stride;
        for (uint32_t x = 0; x < image->width; ++x, px += 3) {
            // The grey value is worked out from all three bytes, blue, green and red in memory,
            // before any of them is overwritten.
            px[0] = px[1] = px[2] = map[GrayLevel(px[2], px[1], px[0])];
        }
    }
    if (key) {
        const BYTE grey = map[GrayLevel(GetRValue(*key), GetGValue(*key), GetBValue(*key))];
        *key = RGB(grey, grey, grey);
    }
    return kImageOk;
}

int64_t BrightnessLevels(float brightness) {
    return TruncTone(brightness * 100.0f * kBrightnessScale);
}

// A level's part of a fixed-point share (0 to kToneFixedOne) is (v * share) >> 15.
struct BlendShares {
    uint16_t kept;  // the share of the opacity
    uint16_t rest;  // the share of one minus the opacity
    bool whole;     // the opacity is 1: the second picture as it is
};

bool MakeBlendShares(float opacity, BlendShares& shares) {
    // Written as a negated range test so that NaN is refused too.
    if (!(opacity >= 0.0f && opacity <= 1.0f)) {
        return false;
    }
    const int64_t o = TruncTone(opacity * static_cast<float>(kToneFixedOne));
    // rest is the complement of the truncated share, so the two add up to exactly 32768: opacity
    // 0.25 gives 8192 and 24576. Even the full 32768 fits 16 unsigned bits.
    shares.kept = static_cast<uint16_t>(o);
    shares.rest = static_cast<uint16_t>(kToneFixedOne - o);
    shares.whole = o == kToneFixedOne;
    return true;
}

// The largest product, 255 x 32768, fits easily in 32 bits. Each part is truncated by itself, so
// 255 blended with 255 at opacity 0.5 gives 127 + 127 = 254. The vector versions truncate in the
// same way.
unsigned PartOf(unsigned v, uint16_t share) {
    return (v * share) >> kToneFixedShift;
}

// Eight levels a step in 32-bit lanes, on any processor; returns the levels done.
typedef uint8_t ToneLevels __attribute__((vector_size(8)));
typedef uint32_t ToneProducts __attribute__((vector_size(32)));

size_t BlendLevelSteps(const BYTE* first, const BYTE* second, BYTE* out, size_t n, const BlendShares& b) {
    size_t i = 0;
    for (; i + sizeof(ToneLevels) <= n; i += sizeof(ToneLevels)) {
        ToneLevels a;
        ToneLevels c;
        // Both groups are copied out before the result is stored, which is what lets out be
        // second; memcpy also frees the pointers from any alignment need.
        std::memcpy(&a, first + i, sizeof a);
        std::memcpy(&c, second + i, sizeof c);
        const ToneProducts sum = ((__builtin_convertvector(c, ToneProducts) * b.kept) >> kToneFixedShift) +
                                 ((__builtin_convertvector(a, ToneProducts) * b.rest) >> kToneFixedShift);
        const ToneLevels levels = __builtin_convertvector(sum, ToneLevels);
        std::memcpy(out + i, &levels, sizeof levels);
    }
    return i;
}

#if defined(__x86_64__)
// Thirty-two levels a step where the processor has 256-bit integer vectors; each part is the
// high half of (2v * share), and unpacking and packing stay within each 128-bit half, so the
// levels keep their order. The kept part of second plus the rest part of first never passes 255.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i BlendWords(__m256i a, __m256i c, __m256i kept,
                                                                                   __m256i rest) {
    // 2v is at most 510, so the doubling can't overflow a 16-bit lane, and dropping the low 16
    // bits of 2v x share equals PartOf's shift by 15.
    return _mm256_add_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(c, c), kept),
                            _mm256_mulhi_epu16(_mm256_add_epi16(a, a), rest));
}

__attribute__((target("avx2"))) size_t BlendLevelsWide(const BYTE* first, const BYTE* second, BYTE* out, size_t n,
                                                       const BlendShares& b) {
    // A share of 32768 turns negative as a short, but its bits are unchanged and the unsigned
    // multiply reads them as 32768 again.
    const __m256i kept = _mm256_set1_epi16(static_cast<short>(b.kept));
    const __m256i rest = _mm256_set1_epi16(static_cast<short>(b.rest));
    const __m256i zero = _mm256_setzero_si256();
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first + i));
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(second + i));
        const __m256i lo = BlendWords(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(c, zero), kept, rest);
        const __m256i hi = BlendWords(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(c, zero), kept, rest);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}
#endif

// out[i] = kept part of second[i] + rest part of first[i]; out may be second.
void BlendLevels(const BYTE* first, const BYTE* second, BYTE* out, size_t n, const BlendShares& b) {
    // Three stages share i, each starting where the last one stopped: with AVX2 and n = 110 the
    // wide loop does 96 levels, the steps 8 and the scalar loop 6. All truncate alike, so the
    // result doesn't depend on the processor.
    size_t i = 0;
#if defined(__x86_64__)
    // The check runs once and is then remembered. BlendLevelsWide must not be entered without it,
    // as a processor lacking AVX2 can't execute its instructions.
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        i = BlendLevelsWide(first, second, out, n, b);
    }
#endif
    i += BlendLevelSteps(first + i, second + i, out + i, n - i, b);
    for (; i < n; ++i) {
        out[i] = static_cast<BYTE>(PartOf(second[i], b.kept) + PartOf(first[i], b.rest));
    }
}

// Blends rows paired from the pictures' tops (the last rows in memory) over the common size.
void BlendCommonRows(uint32_t width, uint32_t height, const Image24* a, const Image24* b, Image24* out,
                     const BlendShares& shares) {
    // height must not exceed any picture's height, which the callers ensure by taking the minimum,
    // or the unsigned row index would wrap. With heights 10 and 6, k = 0 pairs row 9 with row 5.
    for (uint32_t k = 0; k < height; ++k) {
        const BYTE* pa = a->bits + static_cast<size_t>(a->height - 1 - k) * a->stride;
        const BYTE* pb = b->bits + static_cast<size_t>(b->height - 1 - k) * b->stride;
        BYTE* po = out->bits + static_cast<size_t>(out->height - 1 - k) * out->stride;
        BlendLevels(pa, pb, po, static_cast<size_t>(width) * 3, shares);
    }
}

}  // namespace

BYTE ContrastUp24(Image24* image, float x, COLORREF* key) {
    if (!IsValidImage24(image) || !(x >= 0.0f)) {
        return kImageBadArgument;
    }
    if (x <= kToneThreshold) {
        return kImageOk;
    }
    ToneTable table;
    const int64_t c = TruncTone(255.0f * x);
    if (c < kThresholdLevel) {
        // For x = 0.25, c is 63, d is 130 and the slope about 1.96: levels up to 62 become 0, 127
        // stays 127, and those from 193 up become 255.
        const int64_t d = 2 * (128 - c);
        const int64_t e = TruncTone(static_cast<double>(c) * 255 / d * kToneFixedOne);
        const int64_t step = TruncTone(255.0 / d * kToneFixedOne);
        LinearTable(table, -e, step, kToneFixedShift);
    } else {
        // x isn't clamped here, and c = 128 would make d zero; from 127 up the line gives way to a
        // plain split at 128.
        for (int i = 0; i < 256; ++i) {
            table[i] = i < 128 ? 0 : 255;
        }
    }
    ApplyTable(image, table, key);
    return kImageOk;
}

BYTE ContrastDown24(Image24* image, float x, COLORREF* key) {
    if (!IsValidImage24(image) || !(x <= 0.0f)) {
        return kImageBadArgument;
    }
    if (-x <= kToneThreshold) {
        return kImageOk;
    }
    ToneTable table;
    const int64_t c = TruncTone(-255.0f * x);
    if (c < kThresholdLevel) {
        // Entry 127 comes out as 128 for every c, and the other levels draw in around it: x =
        // -0.25 gives c = 63 and a table running from 63 to 193.
        LinearTable(table, c * kToneFixedOne, TruncTone((128.0 - c) * 256), kToneFixedShift);
    } else {
        std::memset(table, 128, sizeof table);
    }
    ApplyTable(image, table, key);
    return kImageOk;
}

BYTE AdjustPictureContrast24(Image24* image, float x, COLORREF* key) {
    x = ClampTone(x);
    // A change this small succeeds before image is looked at, so even a null picture gives
    // kImageOk here.
    if (std::fabs(x) < kToneThreshold) {
        return kImageOk;
    }
    if (!image) {
        return kImageBadArgument;
    }
    return x > 0 ? ContrastUp24(image, x, key) : ContrastDown24(image, x, key);
}

BYTE AdjustImageBrightness24(Image24* image, float x, COLORREF* key) {
    x = ClampTone(x);
    if (std::fabs(x) < kToneThreshold) {
        return kImageOk;
    }
    if (!IsValidImage24(image)) {
        return kImageBadArgument;
    }
    ToneTable table;
    // The - 1 makes up for LinearTable's first step, so entry i is i plus the brightness levels.
    // At 0.5 everything maps to 255, at -0.5 to 0.
    LinearTable(table, BrightnessLevels(x) - 1, 1, 0);
    ApplyTable(image, table, key);
    return kImageOk;
}

BYTE AdjustImageBrightnessContrast24(Image24* image, float brightness, float contrast, COLORREF* key) {
    brightness = ClampTone(brightness);
    contrast = ClampTone(contrast);
    if (!IsValidImage24(image)) {
        return kImageBadArgument;
    }
    const bool noBrightness = std::fabs(brightness) < kToneThreshold;
    const bool noContrast = std::fabs(contrast) < kToneThreshold;
    if (noBrightness && noContrast) {
        return kImageOk;
    }
    if (noContrast) {
        return AdjustImageBrightness24(image, brightness, key);
    }
    if (noBrightness) {
        return AdjustPictureContrast24(image, contrast, key);
    }
    const int64_t h = TruncTone(255.0f * std::fabs(contrast));
    const int64_t levels = BrightnessLevels(brightness);
    int64_t slope, start;
    if (contrast > 0) {
        if (h >= kThresholdLevel) {
            slope = 255 * kToneFixedOne;
            start = -kThresholdLevel * 255 * kToneFixedOne;
        } else {
            slope = TruncTone(255.0 / (2 * (128 - h)) * kToneFixedOne);
            start = TruncTone(static_cast<double>(h) * 255 / (2 * (128 - h)) * -kToneFixedOne);
        }
    } else {
        slope = TruncTone((128.0 - h) * 256);
        start = h * kToneFixedOne;
    }
    // Averages two offsets: the brightness added before the contrast, where slope scales it, and
    // added after it at full size. kBrightnessFixed puts the second one in the 15-bit fixed point
    // that start uses.
    start += (slope * levels + TruncTone(brightness * 100.0f * kBrightnessFixed)) >> 1;
    ToneTable table;
    LinearTable(table, start, slope, kToneFixedShift);
    ApplyTable(image, table, key);
    return kImageOk;
}

BYTE AdjustImageContrast24(Image24* image, float factor, COLORREF* key) {
    if (!IsValidImage24(image) || std::isnan(factor)) {
        return kImageBadArgument;
    }
    ToneTable table;
    // factor is a multiplier here, not an amount within 0.5 of zero. With 0.5 the start is 16384
    // and the step 128, so the table runs from 64, through 128 at entry 127, to 192.
    LinearTable(table, TruncTone((128.0f - 128.0f * factor) * 256.0f), TruncTone(256.0f * factor), 8);
    ApplyTable(image, table, key);
    return kImageOk;
}

BYTE GreyscaleImage24(Image24* image, COLORREF* key) {
    return MapGreyLevels(image, key, [](int grey) { return static_cast<BYTE>(grey); });
}

BYTE BlackWhiteImage24(Image24* image, COLORREF* key) {
    return MapGreyLevels(image, key, [](int grey) { return static_cast<BYTE>(grey >= 128 ? 255 : 0); });
}

BYTE WashoutImage24(Image24* image, COLORREF* key) {
    // These amounts give h = 89, a slope of 9984 and 178 levels, which bring start to 6729472:
    // black becomes 205 and levels from 162 up become 255.
    return AdjustImageBrightnessContrast24(image, kWashoutBrightness, kWashoutContrast, key);
}

BYTE ApplyPictureColorType(Image24* image, int type, COLORREF* key) {
    switch (type) {
    case kPictureColorGreyscale:
        return GreyscaleImage24(image, key);
    case kPictureColorBlackWhite:
        return BlackWhiteImage24(image, key);
    case kPictureColorWashout:
        return WashoutImage24(image, key);
    // Other types leave the picture alone and succeed; image isn't checked for them.
    default:
        return kImageOk;
    }
}

BYTE BlendImagesNew24(const Image24* first, const Image24* second, Image24** out, float opacity) {
    BlendShares t;
    // *out must be null on entry, so a picture the caller still holds is not overwritten; it is
    // set only on success and then belongs to the caller.
    if (!IsValidImage24(first) || !IsValidImage24(second) || !out || *out || !MakeBlendShares(opacity, t)) {
        return kImageBadArgument;
    }
    const uint32_t width = std::min(first->width, second->width);
    const uint32_t height = std::min(first->height, second->height);
    Image24* made = CreateImageLike(first, width, height);
    if (!made) {
        return kImageOutOfMemory;
    }
    std::memset(made->bits, 0, static_cast<size_t>(made->size));
    BlendCommonRows(width, height, first, second, made, t);
    *out = made;
    return kImageOk;
}

BYTE BlendImage24(const Image24* source, Image24* target, float opacity) {
    BlendShares t;
    if (!IsValidImage24(source) || !IsValidImage24(target) || !MakeBlendShares(opacity, t)) {
        return kImageBadArgument;
    }
    // At opacity 1 target is already the result. Otherwise it is passed as both second and out,
    // which BlendLevels allows.
    if (!t.whole) {
        BlendCommonRows(std::min(source->width, target->width), std::min(source->height, target->height), source,
                        target, target, t);
    }
    return kImageOk;
}

bool BlendLevelsOnto(const BYTE* source, BYTE* target, size_t n, float opacity) {
    BlendShares t;
    if (!source || !target || !MakeBlendShares(opacity, t)) {
        return false;
    }
    if (!t.whole) {
        BlendLevels(source, target, target, n, t);
    }
    return true;
}

BYTE BlendImagesInto24(const Image24* first, const Image24* second, Image24* out, float opacity) {
    BlendShares t;
    if (!IsValidImage24(first) || !IsValidImage24(second) || !IsValidImage24(out) || !MakeBlendShares(opacity, t)) {
        return kImageBadArgument;
    }
    // Opacity 1 still runs here, since out has to receive second: a share of 32768 returns each
    // level unchanged. Pixels of out beyond the common size are left as they were.
    BlendCommonRows(std::min({first->width, second->width, out->width}),
                    std::min({first->height, second->height, out->height}), first, second, out, t);
    return kImageOk;
}
