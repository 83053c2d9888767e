// Tone, colour-mode and blending tables of 24-bit pictures.
#include "image_tone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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

float ClampTone(float x) {
    return std::isnan(x) ? 0.0f : std::clamp(x, -kToneLimit, kToneLimit);
}

// Entries (start + (i + 1) x step) >> shift, clamped: the running value is advanced
// before each entry is taken.
void LinearTable(ToneTable table, int64_t start, int64_t step, int shift) {
    int64_t value = start;
    for (int i = 0; i < 256; ++i) {
        value += step;
        table[i] = ClampLevel(value >> shift);
    }
}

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

// A fixed-point share (0 to kToneFixedOne) in its high and low bytes, so that a level's part
// (v * share) >> 15 is worked out in 16-bit lanes: (v * high + ((v * low) >> 8)) >> 7 is the
// same for every level below 256, and no step passes 16 bits.
struct ToneShare {
    uint16_t high;
    uint16_t low;
};

struct BlendShares {
    ToneShare kept;     // the share of the opacity
    ToneShare rest;     // the share of one minus the opacity
    bool whole;         // the opacity is 1: the second picture as it is
};

bool MakeBlendShares(float opacity, BlendShares& shares) {
    if (!(opacity >= 0.0f && opacity <= 1.0f)) {
        return false;
    }
    const int64_t o = TruncTone(opacity * static_cast<float>(kToneFixedOne));
    shares.kept = {static_cast<uint16_t>(o >> 8), static_cast<uint16_t>(o & 0xFF)};
    shares.rest = {static_cast<uint16_t>((kToneFixedOne - o) >> 8), static_cast<uint16_t>((kToneFixedOne - o) & 0xFF)};
    shares.whole = o == kToneFixedOne;
    return true;
}

// Eight levels, and the same widened to 16-bit lanes; sixteen of each where the processor
// has 256-bit integer vectors.
typedef uint8_t ToneLevels __attribute__((vector_size(8)));
typedef uint16_t ToneWords __attribute__((vector_size(16)));
typedef uint8_t WideToneLevels __attribute__((vector_size(16)));
typedef uint16_t WideToneWords __attribute__((vector_size(32)));

unsigned PartOf(unsigned v, ToneShare s) {
    return (v * s.high + ((v * s.low) >> 8)) >> 7;
}

// The whole steps of BlendLevels in vectors of Levels; returns the levels done. Inlined into
// each caller, so that it is compiled for the caller's instruction set.
template <typename Levels, typename Words>
[[gnu::always_inline]] inline size_t BlendLevelSteps(const BYTE* first, const BYTE* second, BYTE* out, size_t n,
                                                     const BlendShares& b) {
    const uint16_t kh = b.kept.high, kl = b.kept.low, rh = b.rest.high, rl = b.rest.low;
    size_t i = 0;
    for (; i + sizeof(Levels) <= n; i += sizeof(Levels)) {
        Levels a;
        Levels c;
        std::memcpy(&a, first + i, sizeof a);
        std::memcpy(&c, second + i, sizeof c);
        const Words s = __builtin_convertvector(a, Words), d = __builtin_convertvector(c, Words);
        const Words sum = ((d * kh + ((d * kl) >> 8)) >> 7) + ((s * rh + ((s * rl) >> 8)) >> 7);
        const Levels levels = __builtin_convertvector(sum, Levels);
        std::memcpy(out + i, &levels, sizeof levels);
    }
    return i;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) size_t BlendLevelsWide(const BYTE* first, const BYTE* second, BYTE* out, size_t n,
                                                       const BlendShares& b) {
    return BlendLevelSteps<WideToneLevels, WideToneWords>(first, second, out, n, b);
}
#endif

// out[i] = kept part of second[i] + rest part of first[i]; out may be second.
void BlendLevels(const BYTE* first, const BYTE* second, BYTE* out, size_t n, const BlendShares& b) {
    size_t i = 0;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) {
        i = BlendLevelsWide(first, second, out, n, b);
    }
#endif
    i += BlendLevelSteps<ToneLevels, ToneWords>(first + i, second + i, out + i, n - i, b);
    for (; i < n; ++i) {
        out[i] = static_cast<BYTE>(PartOf(second[i], b.kept) + PartOf(first[i], b.rest));
    }
}

// Blends rows paired from the pictures' tops (the last rows in memory) over the common size.
void BlendCommonRows(uint32_t width, uint32_t height, const Image24* a, const Image24* b, Image24* out,
                     const BlendShares& shares) {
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
        const int64_t d = 2 * (128 - c);
        const int64_t e = TruncTone(static_cast<double>(c) * 255 / d * kToneFixedOne);
        const int64_t step = TruncTone(255.0 / d * kToneFixedOne);
        LinearTable(table, -e, step, kToneFixedShift);
    } else {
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
        LinearTable(table, c * kToneFixedOne, TruncTone((128.0 - c) * 256), kToneFixedShift);
    } else {
        std::memset(table, 128, sizeof table);
    }
    ApplyTable(image, table, key);
    return kImageOk;
}

BYTE AdjustPictureContrast24(Image24* image, float x, COLORREF* key) {
    x = ClampTone(x);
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
    default:
        return kImageOk;
    }
}

BYTE BlendImagesNew24(const Image24* first, const Image24* second, Image24** out, float opacity) {
    BlendShares t;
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
    BlendCommonRows(std::min({first->width, second->width, out->width}),
                    std::min({first->height, second->height, out->height}), first, second, out, t);
    return kImageOk;
}
