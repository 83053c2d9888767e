/*
 * Checks colour conversions, colour interpolation and the averaging of bitmap pixels against
 * values worked out by hand. Each test runs a table or short list of inputs through one function
 * or a pair of opposite ones, and most failures print the inputs or the case name. The tests share
 * no state: Interpolate wraps the call that writes through pointers, and DibBlock builds the
 * in-memory bitmaps that AverageDibColor reads. Exact expected bytes matter here, because several
 * of them pin down whether a channel is truncated, rounded, clamped or cut to eight bits.
 */
#include "colour_model.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Rgb = std::array<BYTE, 3>;

// Hue, saturation and lightness are fractions from 0 to 1, with hue 1/3 at green. The same record
// serves both directions: h, s and l are the expected results in one test and the inputs in the
// next.
struct HslCase {
    Rgb rgb;
    double h, s, l;
};

// For {255, 128, 128} the largest and smallest channels sum to 383, so lightness is 383/510, above
// one half. Saturation then divides the spread by what is left up to 510: 127 / (510 - 383) = 1.
TEST(ColourModel, RgbToHslMatchesWorkedValues) {
    const HslCase cases[] = {
        {{255, 0, 0}, 0.0, 1.0, 0.5},
        {{0, 255, 0}, 1.0 / 3.0, 1.0, 0.5},
        {{0, 0, 255}, 2.0 / 3.0, 1.0, 0.5},
        {{255, 0, 255}, 5.0 / 6.0, 1.0, 0.5},  // hue below zero wraps
        {{128, 128, 128}, 0.0, 0.0, 128 / 255.0},
        {{255, 255, 255}, 0.0, 0.0, 1.0},
        {{255, 128, 128}, 0.0, 1.0, (255 + 128) / 510.0},  // lightness above one half
    };
    for (const HslCase& c : cases) {
        double h, s, l;
        RgbToHsl(c.rgb[0], c.rgb[1], c.rgb[2], h, s, l);
        // The casts to int make the channels print as numbers; a BYTE would be streamed as a
        // character.
        EXPECT_NEAR(h, c.h, 1e-9) << int(c.rgb[0]) << "," << int(c.rgb[1]) << "," << int(c.rgb[2]);
        EXPECT_NEAR(s, c.s, 1e-9);
        EXPECT_NEAR(l, c.l, 1e-9);
    }
}

// Lightness 0.5 without saturation is 127.5 on the byte scale and must come out as 127. Hue 7/12
// lies midway between cyan (1/2) and blue (2/3), so green is again 127.5, cut to 127. Zero
// lightness gives black whatever the hue and saturation.
TEST(ColourModel, HslToRgbTruncatesChannels) {
    const HslCase cases[] = {
        {{255, 0, 0}, 0.0, 1.0, 0.5},
        {{127, 127, 127}, 0.0, 0.0, 0.5},  // truncated, not rounded
        {{0, 255, 0}, 1.0 / 3.0, 1.0, 0.5},
        {{0, 127, 255}, 7.0 / 12.0, 1.0, 0.5},
        {{0, 0, 0}, 0.3, 0.7, 0.0},
    };
    for (const HslCase& c : cases) {
        Rgb out{};
        HslToRgb(c.h, c.s, c.l, out[0], out[1], out[2]);
        EXPECT_EQ(out, c.rgb) << c.h << "," << c.s << "," << c.l;
    }
}

// Only colours whose channels are 0 or 255 are compared exactly, since the way back truncates and
// may lower a value in between.
TEST(ColourModel, PrimariesSurviveTheRoundTrip) {
    for (const Rgb& rgb : {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{0, 0, 255}, Rgb{0, 0, 0}}) {
        double h, s, l;
        RgbToHsl(rgb[0], rgb[1], rgb[2], h, s, l);
        Rgb back{};
        HslToRgb(h, s, l, back[0], back[1], back[2]);
        EXPECT_EQ(back, rgb);
    }
}

// The primaries show each channel's share: 76 + 150 + 27 = 253, which is why white stays below
// 255.
TEST(ColourModel, GreyLevelsUseTheWeightedTables) {
    struct Case {
        Rgb rgb;
        BYTE grey;
    } const cases[] = {
        {{255, 255, 255}, 253},  // white is not 255
        {{0, 0, 0}, 0},
        {{255, 0, 0}, 76},
        {{0, 255, 0}, 150},
        {{0, 0, 255}, 27},
        {{127, 127, 127}, 38 + 74 + 13},
    };
    for (const Case& c : cases) {
        // The outputs start with three different values, none of them an expected grey, so an
        // output left unwritten fails its check.
        BYTE a = 1, b = 2, d = 3;
        RgbToGray(c.rgb[0], c.rgb[1], c.rgb[2], a, b, d);
        EXPECT_EQ(a, c.grey);
        EXPECT_EQ(b, c.grey);
        EXPECT_EQ(d, c.grey);
    }
}

TEST(ColourModel, YuvRoundTripStaysClose) {
    for (const Rgb& rgb : {Rgb{200, 100, 50}, Rgb{10, 20, 30}, Rgb{128, 128, 128}}) {
        float y, u, v;
        RgbToYuv(rgb[0], rgb[1], rgb[2], y, u, v);
        Rgb back{};
        YuvToRgb(y, u, v, back[0], back[1], back[2]);
        // Both directions lose a little to approximate factors and whole bytes, hence a tolerance
        // of 6 per channel.
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], rgb[i], 6);
    }
    Rgb out{};
    // With u at zero, blue equals y. A v of 10 lifts red by 11 and lowers green by 6.
    YuvToRgb(100.0f, 0.0f, 10.0f, out[0], out[1], out[2]);
    EXPECT_EQ(out, (Rgb{111, 94, 100}));
    // Out of range: the low eight bits of the truncated value.
    YuvToRgb(300.0f, 0.0f, 0.0f, out[0], out[1], out[2]);
    // 300 - 256 = 44; a clamping conversion would give 255 here.
    EXPECT_EQ(out[0], BYTE(300 & 0xFF));
}

// The three numbers after the colour are relative changes: red has lightness 0.5, and -0.5 halves
// it to 0.25. A change of 5.0 would lead to 0.5 * 6 = 3, which is held at 1.
TEST(ColourModel, ScaleColorHslClampsEachComponent) {
    Rgb out{};
    ScaleColorHsl(255, 0, 0, 0.0, 0.0, -0.5, out[0], out[1], out[2]);  // lightness 0.25
    EXPECT_EQ(out, (Rgb{127, 0, 0}));
    ScaleColorHsl(255, 0, 0, 0.0, 0.0, 5.0, out[0], out[1], out[2]);  // clamped to white
    EXPECT_EQ(out, (Rgb{255, 255, 255}));
    ScaleColorHsl(255, 0, 0, 0.0, -1.0, 0.0, out[0], out[1], out[2]);  // no saturation left
    EXPECT_EQ(out, (Rgb{127, 127, 127}));
}

Rgb Interpolate(Rgb from, Rgb to, float t, BYTE mode) {
    // Starts from a colour no case expects, so a mode that writes nothing is noticed.
    Rgb out{7, 7, 7};
    InterpolateColorHsl(from.data(), to.data(), t, mode, out.data());
    return out;
}

// The step mode shows the end colour only strictly between 0 and 1 and returns to the start colour
// at 1. The desaturate end keeps lightness 0.5 with saturation 0.3: 0.65 * 255 and 0.35 * 255
// truncate to 165 and 89. The backward YUV mode swaps the ends, so progress 0 gives the white
// target, one short of 255 after the conversion.
TEST(ColourModel, InterpolationModes) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, black{0, 0, 0}, white{255, 255, 255};
    struct Case {
        const char* name;
        Rgb from, to;
        float t;
        BYTE mode;
        Rgb expected;
    } const cases[] = {
        {"rgb half", black, white, 0.5f, kColorModeRgb, {128, 128, 128}},
        {"rgb start", red, blue, 0.0f, kColorModeRgb, red},
        {"step at zero", red, blue, 0.0f, kColorModeStep, red},
        {"step midway", red, blue, 0.5f, kColorModeStep, blue},
        {"step at one", red, blue, 1.0f, kColorModeStep, red},
        // Red (hue 0) up to blue (hue 2/3): halfway is hue 1/3, green.
        {"hsl up", red, blue, 0.5f, kColorModeHslUp, {0, 255, 0}},
        // Down from red wraps below zero: 1 - 0.5 * 1/3 = 5/6, magenta (red truncated).
        {"hsl down", red, blue, 0.5f, kColorModeHslDown, {254, 0, 255}},
        // Equal hues turn a quarter turn downwards (mode 32) or upwards (mode 33).
        {"equal hues down", red, red, 0.25f, kColorModeHslUp, {127, 0, 255}},
        {"equal hues up", red, red, 0.25f, kColorModeHslDown, {127, 255, 0}},
        {"hue half turn end", red, red, 1.0f, kColorModeHueHalf, {0, 253, 255}},
        {"desaturate end", red, red, 1.0f, kColorModeDesaturate, {165, 89, 89}},
        {"darken end", red, red, 1.0f, kColorModeDarken, {127, 0, 0}},
        {"yuv end", black, white, 1.0f, kColorModeYuv, {254, 254, 254}},
        {"yuv back start", black, white, 0.0f, kColorModeYuvBack, {254, 254, 254}},
        {"yuv back end", black, white, 1.0f, kColorModeYuvBack, black},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Interpolate(c.from, c.to, c.t, c.mode), c.expected) << c.name;
    }
}

TEST(ColourModel, UndefinedModeStillWritesAColour) {
    const Rgb from{0, 100, 200}, to{200, 100, 0};
    // The result is the plain RGB midpoint, (0 + 200) / 2 = 100 in the outer channels, with green
    // at 100 throughout.
    for (BYTE mode : {BYTE(2), BYTE(34), BYTE(99), BYTE(255)}) {
        EXPECT_EQ(Interpolate(from, to, 0.5f, mode), (Rgb{100, 100, 100})) << int(mode);
    }
    // A progress that is no number is held at the start.
    EXPECT_EQ(Interpolate(from, to, std::numeric_limits<float>::quiet_NaN(), kColorModeRgb), from);
}

// A DIB in one block: header, colour table, pixel rows.
struct DibBlock {
    std::vector<BYTE> bytes;
    // An offset rather than a pointer, so it stays right when bytes reallocates or the block is
    // copied.
    size_t bitsOffset = 0;

    // The caller supplies pixel rows already padded to four bytes, as the DIB format needs. A
    // negative height means the first row is the top one. The fields not set stay zero, which
    // makes the bitmap uncompressed.
    DibBlock(LONG width, LONG height, WORD bitCount, std::vector<RGBQUAD> table, std::vector<BYTE> bits) {
        BITMAPINFOHEADER h{};
        h.biSize = sizeof h;
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biBitCount = bitCount;
        h.biClrUsed = static_cast<DWORD>(table.size());
        bytes.resize(sizeof h + table.size() * sizeof(RGBQUAD));
        std::memcpy(bytes.data(), &h, sizeof h);
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!table.empty()) std::memcpy(bytes.data() + sizeof h, table.data(), table.size() * sizeof(RGBQUAD));
        // Taken before the pixels are appended: with a table of two colours it is 40 + 8 = 48.
        bitsOffset = bytes.size();
        bytes.insert(bytes.end(), bits.begin(), bits.end());
    }
    // Points into bytes, so it is valid only while this block lives unchanged.
    const BITMAPINFOHEADER* Header() const { return reinterpret_cast<const BITMAPINFOHEADER*>(bytes.data()); }
    const BYTE* Bits() const { return bytes.data() + bitsOffset; }
};

// Pixels and table entries are stored blue first. The 24-bit case averages blue 10 and 30 to 20
// and red 30 and 50 to 40. In the 1-bit case 0x40 selects entry 0, then entry 1, so the result is
// half of entry 1. Full 5-bit channels give 31 * 8 = 248. An index past the table counts as black.
TEST(ColourModel, AverageDibColorByBitCount) {
    const std::vector<RGBQUAD> mono{{0, 0, 0, 0}, {200, 100, 50, 0}};
    struct Case {
        const char* name;
        DibBlock dib;
        COLORREF expected;
    } const cases[] = {
        {"16-bit full channels", DibBlock(1, 1, 16, {}, {0xFF, 0x7F, 0, 0}), RGB(248, 248, 248)},
        {"24-bit two pixels", DibBlock(2, 1, 24, {}, {10, 20, 30, 30, 40, 50, 0, 0}), RGB(40, 30, 20)},
        {"32-bit fourth byte skipped", DibBlock(1, 1, 32, {}, {1, 2, 3, 99}), RGB(3, 2, 1)},
        {"1-bit through the table", DibBlock(2, 1, 1, mono, {0x40, 0, 0, 0}), RGB(25, 50, 100)},
        {"4-bit nibbles", DibBlock(2, 1, 4, {{0, 0, 0, 0}, {0, 0, 0, 0}, {10, 10, 10, 0}}, {0x22, 0, 0, 0}),
         RGB(10, 10, 10)},
        {"top-down rows", DibBlock(1, -2, 24, {}, {0, 0, 100, 0, 0, 0, 200, 0}), RGB(150, 0, 0)},
        {"unsupported bit count", DibBlock(1, 1, 2, {}, {0xFF, 0, 0, 0}), 0},
        {"no pixels", DibBlock(0, 5, 24, {}, {1, 2, 3, 0}), 0},
        {"no rows", DibBlock(3, 0, 24, {}, {1, 2, 3, 0}), 0},
        {"index past the table", DibBlock(1, 1, 8, {{9, 9, 9, 0}}, {5, 0, 0, 0}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AverageDibColor(c.dib.Header(), c.dib.Bits()), c.expected) << c.name;
    }
    // A missing bitmap gives black, just like one without pixels.
    EXPECT_EQ(AverageDibColor(nullptr, nullptr), 0u);
}

}  // namespace
