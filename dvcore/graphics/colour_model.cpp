// Colour arithmetic of the viewer.
#include "colour_model.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double kByteScale = 0.00392156862745098;  // 1/255
// Red and blue sit a third of the hue circle either side of green when HslToRgb samples its curve.
constexpr double kHueThird = 1.0 / 3.0;
constexpr double kDesaturateBy = 0.70588;
constexpr double kLightnessStep = 0.25;
// AverageDibColor returns 0 for bitmaps with this many pixels or more.
constexpr int64_t kAveragePixelLimit = 1431655764;

// Truncates towards zero and keeps the low eight bits; values no integer holds give 0.
BYTE TruncByte(double value) {
    // Written as a negated range test so that NaN, which fails both comparisons, also takes this
    // branch. Converting such a value to an integer would be undefined.
    if (!(value > -2147483648.0 && value < 2147483648.0)) {
        return 0;
    }
    // The byte wraps and does not saturate: 300.7 gives 44 and -1.0 gives 255. Callers that need a
    // limit must clamp first, as ScaleColorHsl does.
    return static_cast<BYTE>(static_cast<int32_t>(value));
}

// NaN needs its own test because std::clamp compares with less-than and would hand it back
// unchanged.
double Clamp01(double value) {
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

// All three are fractions, with the hue as a part of one full turn. The hue may pass 1 for a
// while, as the hue shift modes let it.
struct Hsl {
    double h;
    double s;
    double l;
};

Hsl ToHsl(const BYTE* rgb) {
    Hsl hsl;
    RgbToHsl(rgb[0], rgb[1], rgb[2], hsl.h, hsl.s, hsl.l);
    return hsl;
}

void FromHsl(const Hsl& hsl, BYTE* rgb) {
    HslToRgb(hsl.h, hsl.s, hsl.l, rgb[0], rgb[1], rgb[2]);
}

// Takes off one turn at most, which is enough because the callers add no more than one turn to a
// hue within 0 to 1. Exactly 1.0 stays as it is.
double WrapUp(double h) {
    return h > 1.0 ? h - 1.0 : h;
}

double WrapDown(double h) {
    return h < 0.0 ? h + 1.0 : h;
}

// Adding 0.5 before the truncation rounds to nearest: from 10 to 20 at t 0.25 is 12.5, which gives
// 13.
void InterpolateRgb(const BYTE* from, const BYTE* to, float t, BYTE* out) {
    for (int i = 0; i < 3; ++i) {
        out[i] = TruncByte((to[i] - from[i]) * t + from[i] + 0.5);
    }
}

// Saturation and lightness blend in a straight line, while the hue travels round a circle. For
// unequal hues, rising decides which way round it goes, even when that is the longer way.
void InterpolateHsl(const BYTE* from, const BYTE* to, float t, bool rising, BYTE* out) {
    const Hsl a = ToHsl(from);
    const Hsl b = ToHsl(to);
    Hsl r{0.0, a.s + t * (b.s - a.s), a.l + t * (b.l - a.l)};
    if (rising) {
        if (a.h < b.h) {
            r.h = a.h + t * (b.h - a.h);
        } else if (a.h > b.h) {
            // The target lies behind, so the hue passes through 1. From 0.8 to 0.2 the way up is
            // 0.4 long; at t 0.75 it reaches 1.1 and wraps to 0.1.
            r.h = WrapUp(a.h + t * (1.0 - (a.h - b.h)));
        } else {
            r.h = WrapDown(a.h - t);
        }
    } else {
        if (a.h > b.h) {
            r.h = a.h - t * (a.h - b.h);
        } else if (a.h < b.h) {
            // The mirror case through 0: from 0.2 down to 0.8 is also 0.4 long, and t 0.75 gives
            // -0.1, wrapped to 0.9.
            r.h = WrapDown(a.h - t * (1.0 - (b.h - a.h)));
        } else {
            r.h = WrapUp(a.h + t);
        }
    }
    FromHsl(r, out);
}

void InterpolateYuv(const BYTE* from, const BYTE* to, float t, BYTE* out) {
    float y1, u1, v1, y2, u2, v2;
    RgbToYuv(from[0], from[1], from[2], y1, u1, v1);
    RgbToYuv(to[0], to[1], to[2], y2, u2, v2);
    YuvToRgb(y1 + t * (y2 - y1), u1 + t * (u2 - u1), v1 + t * (v2 - v1), out[0], out[1], out[2]);
}

// The colour of a DIB pixel as blue, green, red sums.
struct ColorSums {
    // Sums need 64 bits: 255 times the pixel limit is about 365 thousand million.
    uint64_t blue = 0;
    uint64_t green = 0;
    uint64_t red = 0;

    void Add(BYTE b, BYTE g, BYTE r) {
        blue += b;
        green += g;
        red += r;
    }
};

}  // namespace

void RgbToHsl(BYTE red, BYTE green, BYTE blue, double& h, double& s, double& l) {
    const double r = red * kByteScale;
    const double g = green * kByteScale;
    const double b = blue * kByteScale;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    l = (max + min) / 2;
    // Greys leave here because the spread d below would be zero, and both saturation and hue
    // divide by it.
    if (max == min) {
        s = 0;
        h = 0;
        return;
    }
    const double d = max - min;
    s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
    double hue;
    // The hue is counted in sixths of the circle from the largest channel. When green and blue tie
    // for largest, the last branch is used; for cyan either formula gives 3, so the hue is 0.5.
    if (r == max) {
        hue = (g - b) / d;
    } else if (b == max && g != max) {
        hue = (r - g) / d + 4;
    } else {
        hue = (b - r) / d + 2;
    }
    h = hue / 6;
    // A hue just below red comes out negative: (255, 0, 128) gives about -0.084, stored as 0.916.
    if (h < 0) {
        h += 1;
    }
}

// Samples one curve over the hue circle: up from m1 to m2 in the first sixth, flat to one half,
// down to m1 at two thirds, flat for the rest. It folds h by one turn only, so h must lie between
// -1 and 2.
double HueToRgbComponent(double m1, double m2, double h) {
    if (h < 0) {
        h += 1;
    } else if (h > 1) {
        h -= 1;
    }
    if (6 * h < 1) {
        return m1 + (m2 - m1) * 6 * h;
    }
    if (2 * h < 1) {
        return m2;
    }
    if (3 * h < 2) {
        return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6;
    }
    return m1;
}

void HslToRgb(double h, double s, double l, BYTE& red, BYTE& green, BYTE& blue) {
    if (s == 0) {
        // Truncates without rounding, so lightness 0.5 gives 127.
        red = green = blue = TruncByte(l * 255);
        return;
    }
    // m2 is the largest channel and m1 the smallest, with l midway between them. Lightness 0.75 at
    // full saturation gives m2 1 and m1 0.5.
    const double m2 = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double m1 = 2 * l - m2;
    red = TruncByte(HueToRgbComponent(m1, m2, h + kHueThird) * 255);
    green = TruncByte(HueToRgbComponent(m1, m2, h) * 255);
    blue = TruncByte(HueToRgbComponent(m1, m2, h - kHueThird) * 255);
}

// The u and v weights each add up to zero, so greys carry no colour part. The y weights add up to
// 0.999: white has y 254.745, and YuvToRgb truncates that to 254.
void RgbToYuv(BYTE red, BYTE green, BYTE blue, float& y, float& u, float& v) {
    y = 0.299f * red + 0.587f * green + 0.113f * blue;
    u = 0.437f * blue - 0.148f * red - 0.289f * green;
    v = 0.615f * red - 0.515f * green - 0.1f * blue;
}

void YuvToRgb(float y, float u, float v, BYTE& red, BYTE& green, BYTE& blue) {
    red = TruncByte(y + 1.1139f * v);
    green = TruncByte(y - (0.581f * v + 0.395f * u));
    blue = TruncByte(y + 2.032f * u);
}

void ScaleColorHsl(BYTE red, BYTE green, BYTE blue, double dh, double ds, double dl, BYTE& outRed, BYTE& outGreen,
                   BYTE& outBlue) {
    double h, s, l;
    RgbToHsl(red, green, blue, h, s, l);
    HslToRgb(Clamp01((1 + dh) * h), Clamp01((1 + ds) * s), Clamp01((1 + dl) * l), outRed, outGreen, outBlue);
}

namespace {

// Interpolates in the given mode from the colour towards a shade of it, made by
// changing its HSL components.
template <typename Change>
void InterpolateToShade(const BYTE* from, float t, BYTE mode, Change change, BYTE* out) {
    Hsl hsl = ToHsl(from);
    change(hsl);
    BYTE target[3];
    FromHsl(hsl, target);
    // Goes back into the dispatcher, but only ever with the RGB or rising HSL mode, so the
    // recursion ends after one level.
    InterpolateColorHsl(from, target, t, mode, out);
}

}  // namespace

// The shade modes never read to, yet it must not be null, since any null pointer leaves out
// untouched.
void InterpolateColorHsl(const BYTE* from, const BYTE* to, float progress, BYTE mode, BYTE* out) {
    if (!from || !to || !out) {
        return;
    }
    // Progress comes from timing arithmetic; keep it where every mode is defined.
    const float t = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
    switch (mode) {
    case kColorModeStep: {
        // Both ends show the starting colour; to appears only strictly between them.
        const BYTE* chosen = (t == 0.0f || t == 1.0f) ? from : to;
        std::copy(chosen, chosen + 3, out);
        return;
    }
    case kColorModeHslUp:
    case kColorModeHslDown:
        InterpolateHsl(from, to, t, mode == kColorModeHslUp, out);
        return;
    case kColorModeHueThird:
    case kColorModeHueHalf:
    case kColorModeHueTwoThirds: {
        static constexpr double kHueSteps[] = {0.33333333333333, 0.5, 0.66666666666666};
        // The three hue modes must keep consecutive values in table order, because the mode is
        // used as the index.
        const double step = kHueSteps[mode - kColorModeHueThird];
        // The shifted hue may reach nearly 1.67. HueToRgbComponent folds it back for each channel,
        // so no wrap is needed here.
        InterpolateToShade(from, t, kColorModeHslUp, [step](Hsl& c) { c.h += step; }, out);
        return;
    }
    case kColorModeDesaturate:
        InterpolateToShade(from, t, kColorModeRgb, [](Hsl& c) { c.s = c.s > kDesaturateBy ? c.s - kDesaturateBy : 0.0; },
                           out);
        return;
    case kColorModeLighten:
        InterpolateToShade(from, t, kColorModeHslUp, [](Hsl& c) { c.l = std::min(c.l + kLightnessStep, 1.0); }, out);
        return;
    case kColorModeDarken:
        InterpolateToShade(from, t, kColorModeRgb, [](Hsl& c) { c.l = c.l > kLightnessStep ? c.l - kLightnessStep : 0.0; },
                           out);
        return;
    case kColorModeYuv:
        InterpolateYuv(from, to, t, out);
        return;
    case kColorModeYuvBack:
        InterpolateYuv(to, from, t, out);
        return;
    // kColorModeRgb has no case of its own and is handled here too, also for the desaturate and
    // darken shades.
    default:
        // A mode read from a file may be one no version defines: the plain blend still
        // gives the caller a colour rather than whatever its buffer held.
        InterpolateRgb(from, to, t, out);
        return;
    }
}

namespace {

struct GrayTables {
    BYTE red[256];
    BYTE green[256];
    BYTE blue[256];

    // The weights 77, 151 and 28 add up to 256, so the sum of three entries always fits a byte.
    // Each entry is truncated on its own, so white gives 76 + 150 + 27 = 253.
    constexpr GrayTables() : red(), green(), blue() {
        for (int i = 0; i < 256; ++i) {
            red[i] = static_cast<BYTE>(i * 77 >> 8);
            green[i] = static_cast<BYTE>(i * 151 >> 8);
            blue[i] = static_cast<BYTE>(i * 28 >> 8);
        }
    }
};

constexpr GrayTables kGray;

}  // namespace

BYTE GrayLevel(BYTE red, BYTE green, BYTE blue) {
    return static_cast<BYTE>(kGray.red[red] + kGray.green[green] + kGray.blue[blue]);
}

void RgbToGray(BYTE red, BYTE green, BYTE blue, BYTE& out1, BYTE& out2, BYTE& out3) {
    out1 = out2 = out3 = GrayLevel(red, green, blue);
}

// The colour table is read right behind the header, but bits may lie elsewhere and must hold every
// row, as no size is passed in. A result of 0 means either black or input that could not be
// averaged.
COLORREF AverageDibColor(const BITMAPINFOHEADER* header, const void* bits) {
    if (!header || !bits) {
        return 0;
    }
    const int bitCount = header->biBitCount;
    const int64_t width = header->biWidth;
    // Top-down bitmaps hold the same pixels; the average does not depend on row order.
    const int64_t height = header->biHeight < 0 ? -static_cast<int64_t>(header->biHeight) : header->biHeight;
    const int64_t pixels = width * height;
    // An empty bitmap has no average colour; nothing is divided by zero.
    if (width <= 0 || height <= 0 || pixels >= kAveragePixelLimit) {
        return 0;
    }
    // Rows are padded to four bytes: 3 pixels of 24 bits take 9 bytes and a stride of 12.
    const int64_t stride = ((width * bitCount + 31) / 32) * 4;
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(header) + header->biSize);
    const int64_t tableLimit = bitCount <= 8 ? (int64_t{1} << bitCount) : 0;
    // A stated colour count is capped at what the depth can index: with 8 bits, 16 stays 16 and
    // 1000 becomes 256.
    const int64_t tableSize =
        header->biClrUsed != 0 ? std::min<int64_t>(header->biClrUsed, tableLimit) : tableLimit;
    ColorSums sums;
    auto addIndex = [&](int64_t index) {
        // An index past the colour table counts as black rather than reading past it.
        if (index < tableSize) {
            sums.Add(table[index].rgbBlue, table[index].rgbGreen, table[index].rgbRed);
        }
    };
    const auto* base = static_cast<const BYTE*>(bits);
    for (int64_t y = 0; y < height; ++y) {
        const BYTE* row = base + y * stride;
        for (int64_t x = 0; x < width; ++x) {
            switch (bitCount) {
            case 1:
                // The leftmost pixel is the highest bit; the four-bit case likewise takes the high
                // half for even x.
                addIndex((row[x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                addIndex(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
                break;
            case 8:
                addIndex(row[x]);
                break;
            case 16: {
                const unsigned value = row[2 * x] | (row[2 * x + 1] << 8);
                // Five bits per channel, blue lowest; 31 becomes 248, so white does not reach 255.
                sums.Add(static_cast<BYTE>((value & 0x1F) * 8), static_cast<BYTE>(((value >> 5) & 0x1F) * 8),
                         static_cast<BYTE>(((value >> 10) & 0x1F) * 8));
                break;
            }
            case 24:
                sums.Add(row[3 * x], row[3 * x + 1], row[3 * x + 2]);
                break;
            case 32:
                sums.Add(row[4 * x], row[4 * x + 1], row[4 * x + 2]);
                break;
            default:
                return 0;
            }
        }
    }
    const auto count = static_cast<uint64_t>(pixels);
    return static_cast<COLORREF>((sums.blue / count) << 16 | (sums.green / count) << 8 | (sums.red / count));
}

namespace {
// White marks input that PackedDibAverageColor rejects, unlike the 0 of AverageDibColor.
constexpr COLORREF kAverageOfNothing = 0xFFFFFF;
}  // namespace

COLORREF PackedDibAverageColor(const BYTE* dib, uint32_t size) {
    BITMAPINFOHEADER header;
    if (!dib || size < sizeof header)
        return kAverageOfNothing;
    // Copied out because dib may not be aligned for the header type.
    std::memcpy(&header, dib, sizeof header);
    const int bits = header.biBitCount;
    // INT32_MIN is refused since its absolute value does not fit an int.
    if (header.biSize < sizeof header || header.biSize > size || header.biWidth <= 0 || header.biHeight == 0 ||
        header.biHeight == INT32_MIN || (bits != 1 && bits != 4 && bits != 8 && bits != 24) ||
        header.biCompression != BI_RGB)
        return kAverageOfNothing;
    const uint64_t tableEntries = bits <= 8 ? (uint64_t{1} << bits) : 0;
    const uint64_t stride = ((uint64_t(header.biWidth) * bits + 31) / 32) * 4;
    // A 3 by 2 bitmap of 24 bits with a 40-byte header needs 40 + 0 + 24 = 64 bytes. Even the
    // largest width and height stay within 64 bits here.
    const uint64_t need = uint64_t(header.biSize) + tableEntries * 4 + stride * uint64_t(std::abs(header.biHeight));
    if (need > size)
        return kAverageOfNothing;
    // The average reads the colour table right after the header it is given.
    std::vector<BYTE> copy(dib, dib + need);
    BITMAPINFOHEADER* h = reinterpret_cast<BITMAPINFOHEADER*>(copy.data());
    h->biSize = sizeof header;
    h->biHeight = std::abs(header.biHeight);
    // Zero makes AverageDibColor use the full table, matching tableEntries whatever the original
    // header said.
    h->biClrUsed = 0;
    std::vector<BYTE> packed(sizeof header + tableEntries * 4 + stride * uint64_t(h->biHeight));
    std::memcpy(packed.data(), h, sizeof header);
    // Closes the gap a longer header leaves: with biSize 124, the 84 bytes after the basic header
    // are dropped and the table follows directly.
    std::memcpy(packed.data() + sizeof header, copy.data() + header.biSize, packed.size() - sizeof header);
    const auto* ph = reinterpret_cast<const BITMAPINFOHEADER*>(packed.data());
    return AverageDibColor(ph, packed.data() + sizeof header + tableEntries * 4);
}
