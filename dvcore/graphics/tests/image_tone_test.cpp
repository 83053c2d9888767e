/*
 * Checks brightness, contrast, colour modes, washout and blending on 24-bit pictures. The level
 * adjustments run in place on a ramp in which pixel i has level i, so a function's whole mapping
 * can be read back from one row. Blending is checked with solid colours, with all pairs of levels
 * against its integer formula, and with pictures of different sizes. The three blend entry points
 * differ in where the result goes: over the second picture, into a new one, or into a given one.
 */
#include "image_tone.h"

#include <gtest/gtest.h>

#include <memory>

#include "image_testing.h"

namespace {

// A one-row picture of the levels 0, 1, ... 255 in every channel.
ImagePtr Ramp() {
    std::vector<Bgr> row;
    for (int i = 0; i < 256; ++i) row.push_back({BYTE(i), BYTE(i), BYTE(i)});
    return MakeImage({row});
}

// Reads only the first channel, which on a ramp starts out equal to the other two.
BYTE Level(const ImagePtr& image, int i) {
    return PixelAt(image.get(), static_cast<uint32_t>(i), 0)[0];
}

struct ToneCase {
    const char* name;
    // A plain function pointer; the lambdas in the table capture nothing, so they convert to it
    // and bind the amount.
    BYTE (*apply)(Image24*, COLORREF*);
    std::vector<std::pair<int, BYTE>> levels;  // input level -> output level
};

TEST(ImageTone, TablesMapLevels) {
    // Brightness shifts levels by the amount times 510 and clamps: -0.2 takes off 102, so 200
    // becomes 98, and +0.5 adds 255, which turns even black white. In the combined case level 129
    // gives 124; one level up would be 379 and clamps to 255, one level down -131 and clamps to 0.
    // AdjustImageContrast24 takes a factor rather than a signed amount, and its factor 1 still
    // raises levels by one until 255.
    const ToneCase cases[] = {
        {"brightness +0.5", [](Image24* i, COLORREF* k) { return AdjustImageBrightness24(i, 0.5f, k); },
         {{0, 255}, {128, 255}}},
        {"brightness -0.2", [](Image24* i, COLORREF* k) { return AdjustImageBrightness24(i, -0.2f, k); },
         {{0, 0}, {102, 0}, {200, 98}}},
        {"brightness below the threshold", [](Image24* i, COLORREF* k) { return AdjustImageBrightness24(i, -0.005f, k); },
         {{0, 0}, {77, 77}, {255, 255}}},
        {"contrast up thresholds at 128",
         [](Image24* i, COLORREF* k) { return ContrastUp24(i, 0.5f, k); }, {{127, 0}, {128, 255}}},
        {"contrast up 0.2",
         [](Image24* i, COLORREF* k) { return ContrastUp24(i, 0.2f, k); }, {{0, 0}, {128, 129}, {255, 255}, {40, 0}}},
        {"contrast down to grey",
         [](Image24* i, COLORREF* k) { return ContrastDown24(i, -0.5f, k); }, {{0, 128}, {255, 128}}},
        {"contrast down 0.2",
         [](Image24* i, COLORREF* k) { return ContrastDown24(i, -0.2f, k); }, {{0, 51}, {255, 205}}},
        // Full contrast is a step of 255 levels a level; the brightness moves it.
        {"combined full contrast, slightly darker",
         [](Image24* i, COLORREF* k) { return AdjustImageBrightnessContrast24(i, -0.01f, 0.5f, k); },
         {{128, 0}, {129, 124}, {130, 255}}},
        {"combined contrast only matches picture contrast",
         [](Image24* i, COLORREF* k) { return AdjustImageBrightnessContrast24(i, 0.005f, -0.2f, k); },
         {{0, 51}, {255, 205}}},
        {"contrast factor 1 keeps levels",
         [](Image24* i, COLORREF* k) { return AdjustImageContrast24(i, 1.0f, k); }, {{0, 1}, {100, 101}, {255, 255}}},
        {"contrast factor 0 is mid grey",
         [](Image24* i, COLORREF* k) { return AdjustImageContrast24(i, 0.0f, k); }, {{0, 128}, {255, 128}}},
    };
    for (const ToneCase& c : cases) {
        // The functions change the picture in place, so each case needs a fresh ramp.
        ImagePtr image = Ramp();
        // The key colour is optional, and null leaves it out.
        ASSERT_EQ(c.apply(image.get(), nullptr), kImageOk) << c.name;
        for (auto [in, out] : c.levels) EXPECT_EQ(Level(image, in), out) << c.name << " level " << in;
    }
}

TEST(ImageTone, ContrastFunctionsRefuseTheWrongSign) {
    ImagePtr image = Ramp();
    EXPECT_EQ(ContrastUp24(image.get(), -0.1f, nullptr), kImageBadArgument);
    EXPECT_EQ(ContrastDown24(image.get(), 0.1f, nullptr), kImageBadArgument);
    EXPECT_EQ(AdjustImageBrightness24(nullptr, 0.3f, nullptr), kImageBadArgument);
    EXPECT_EQ(AdjustImageBrightness24(nullptr, 0.001f, nullptr), kImageOk);  // nothing to do comes first
    // The refused calls must not have altered the picture.
    EXPECT_EQ(Level(image, 10), 10);
}

TEST(ImageTone, ColourModesAndTheirKeyColours) {
    struct Case {
        int type;
        Bgr in;
        Bgr out;
        // The key colour goes through the same mapping as the pixels. Several cases give it a
        // different colour from the picture, so its mapping is tested on its own: black and white
        // sends the key 127 to 0 while the picture stays white.
        COLORREF key, keyOut;
    } const cases[] = {
        {kPictureColorGreyscale, {255, 255, 255}, {253, 253, 253}, RGB(255, 255, 255), RGB(253, 253, 253)},
        {kPictureColorGreyscale, {0, 0, 255}, {76, 76, 76}, RGB(0, 0, 0), RGB(0, 0, 0)},
        {kPictureColorBlackWhite, {255, 255, 255}, {255, 255, 255}, RGB(127, 127, 127), RGB(0, 0, 0)},
        {kPictureColorBlackWhite, {127, 127, 127}, {0, 0, 0}, RGB(255, 255, 255), RGB(255, 255, 255)},
        {7, {1, 2, 3}, {1, 2, 3}, RGB(1, 2, 3), RGB(1, 2, 3)},  // unknown type: unchanged
    };
    for (const Case& c : cases) {
        ImagePtr image = SolidImage(3, 2, c.in);
        // A copy, because the call rewrites the key in place and the case table is const.
        COLORREF key = c.key;
        ASSERT_EQ(ApplyPictureColorType(image.get(), c.type, &key), kImageOk);
        // The last pixel of the bottom row, so a loop that stops early shows.
        EXPECT_EQ(PixelAt(image.get(), 2, 1), c.out) << c.type;
        EXPECT_EQ(key, c.keyOut) << c.type;
    }
    EXPECT_EQ(ApplyPictureColorType(nullptr, kPictureColorGreyscale, nullptr), kImageBadArgument);
}

TEST(ImageTone, WashoutLightensAndFlattens) {
    ImagePtr image = Ramp();
    ASSERT_EQ(WashoutImage24(image.get(), nullptr), kImageOk);
    EXPECT_GT(Level(image, 0), 100);
    EXPECT_EQ(Level(image, 255), 255);
    // The mapping may merge neighbouring levels but must never reverse their order.
    for (int i = 1; i < 256; ++i) EXPECT_GE(Level(image, i), Level(image, i - 1));
}

TEST(ImageTone, BlendingAtTheEndsOfTheOpacity) {
    ImagePtr source = SolidImage(2, 2, {10, 20, 30});
    struct Case {
        float opacity;
        // Opacity is the weight of the second picture: 1 keeps the target, 0 gives the source, and
        // 0.5 gives (10 + 200) / 2 = 105 in blue.
        Bgr expected;
    } const cases[] = {{1.0f, {200, 100, 0}}, {0.0f, {10, 20, 30}}, {0.5f, {105, 60, 15}}};
    for (const Case& c : cases) {
        ImagePtr target = SolidImage(2, 2, {200, 100, 0});
        ASSERT_EQ(BlendImage24(source.get(), target.get(), c.opacity), kImageOk);
        EXPECT_EQ(PixelAt(target.get(), 1, 1), c.expected) << c.opacity;
        Image24* raw = nullptr;
        // The call above wrote its result over target, so the second entry point needs the
        // original colours again.
        ImagePtr second = SolidImage(2, 2, {200, 100, 0});
        ASSERT_EQ(BlendImagesNew24(source.get(), second.get(), &raw, c.opacity), kImageOk);
        ImagePtr made(raw);
        EXPECT_EQ(PixelAt(made.get(), 0, 0), c.expected) << c.opacity;
    }
    ImagePtr target = SolidImage(2, 2, {0, 0, 0});
    EXPECT_EQ(BlendImage24(source.get(), target.get(), 1.5f), kImageBadArgument);
    // NaN compares false with everything, so a test for values below 0 or above 1 would let it
    // through.
    EXPECT_EQ(BlendImage24(source.get(), target.get(), std::numeric_limits<float>::quiet_NaN()), kImageBadArgument);
}

// Every pair of levels, in rows long enough for the vector loops and their remainders,
// blends to the opacity's fixed-point shares of the two, each rounded down.
TEST(ImageTone, BlendOfEveryLevelPairIsItsFixedPointShares) {
    // 273 levels a row: eight runs of 32, two of 8 and one left over; 27: three runs of 8 and
    // three left over.
    for (const uint32_t kWidth : {91u, 9u}) {
        // Row d of the second picture is level d throughout, and the same row of the first counts
        // upward from d, wrapping at 256. With 273 levels a row, each level of the first meets d
        // at least once; the rows of 27 are there for the loop remainders.
        std::vector<std::vector<Bgr>> firstRows, secondRows;
        for (int d = 0; d < 256; ++d) {
            std::vector<Bgr> first, second;
            for (uint32_t x = 0; x < kWidth; ++x) {
                first.push_back({BYTE(3 * x + d), BYTE(3 * x + 1 + d), BYTE(3 * x + 2 + d)});
                second.push_back({BYTE(d), BYTE(d), BYTE(d)});
            }
            firstRows.push_back(first);
            secondRows.push_back(second);
        }
        const ImagePtr first = MakeImage(firstRows);
        for (float opacity : {0.0f, 0.3f, 0.5f, 0.75f, 0.9999f, 0.00004f}) {
            // Opacity as a 15-bit fraction, truncated: 0.3 becomes 9830 and 0.00004 becomes 1, the
            // smallest share above none.
            const int64_t o = int64_t(opacity * 32768.0f);
            // BlendImage24 overwrites its second picture, so it gets a copy of its own; the other
            // two calls share second.
            ImagePtr blended = MakeImage(secondRows);
            ASSERT_EQ(BlendImage24(first.get(), blended.get(), opacity), kImageOk);
            Image24* made = nullptr;
            const ImagePtr second = MakeImage(secondRows);
            ASSERT_EQ(BlendImagesNew24(first.get(), second.get(), &made, opacity), kImageOk);
            const ImagePtr madeImage(made);
            const ImagePtr into = SolidImage(kWidth, 256, {1, 2, 3});
            ASSERT_EQ(BlendImagesInto24(first.get(), second.get(), into.get(), opacity), kImageOk);
            for (uint32_t k = 0; k < 256; ++k) {
                for (uint32_t x = 0; x < kWidth; ++x) {
                    const Bgr a = PixelAt(first.get(), x, k), got = PixelAt(blended.get(), x, k);
                    for (int c = 0; c < 3; ++c) {
                        // k is the second picture's level, since row k holds nothing else. Each
                        // product is shifted down by itself: levels 1 and 1 at opacity 0.5 give 0
                        // + 0 = 0, where rounding the sum once would give 1.
                        const int64_t want = ((int64_t{k} * o) >> 15) + ((int64_t{a[size_t(c)]} * (32768 - o)) >> 15);
                        ASSERT_EQ(got[size_t(c)], want) << opacity << " " << x << "," << k << "/" << c;
                    }
                    // All three entry points must agree to the byte, wherever they put the result.
                    ASSERT_EQ(PixelAt(made, x, k), got) << opacity << " " << x << "," << k;
                    ASSERT_EQ(PixelAt(into.get(), x, k), got) << opacity << " " << x << "," << k;
                }
            }
        }
    }
}

TEST(ImageTone, BlendAlignsPicturesAtTheirTopLeft) {
    // The top row is 100 and the bottom row 50, so the value read back tells which row was used.
    ImagePtr first = MakeImage({{{100, 0, 0}, {100, 0, 0}, {100, 0, 0}},
                                {{50, 0, 0}, {50, 0, 0}, {50, 0, 0}}});
    ImagePtr second = MakeImage({{{0, 0, 0}, {0, 0, 0}}});
    Image24* raw = nullptr;
    // Opacity 0 shows the first picture alone, and the result takes the smaller width and height
    // of the two. Aligning by memory order would give 50, as the bottom row comes first there.
    ASSERT_EQ(BlendImagesNew24(first.get(), second.get(), &raw, 0.0f), kImageOk);
    ImagePtr made(raw);
    EXPECT_EQ(made->width, 2u);
    EXPECT_EQ(made->height, 1u);
    EXPECT_EQ(PixelAt(made.get(), 0, 0), (Bgr{100, 0, 0}));  // the top rows met
    EXPECT_EQ(BlendImagesNew24(first.get(), second.get(), &raw, 0.5f), kImageBadArgument);  // slot full
}

}  // namespace
