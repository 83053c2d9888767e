/*
 * Checks picture textures in two layers. The rule tests call the calculations directly: crop
 * rectangle, animation frame, colour key range, colour matrix and recolouring. The fixture tests
 * then draw whole fills through FillRegion with GDI+ and sample the surface, and are skipped where
 * the library is not installed. A few call DrawPictureGdiPlus itself, to see its own refusal apart
 * from what FillRegion does next. The last test hides the library and expects plain GDI to draw
 * the same picture.
 */
#include "picture_texture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "../../objects/anim_clock.h"
#include "drawing_surface.h"
#include "fill_engine.h"
#include "gdiplus_handles.h"
#include "picture_testing.h"

namespace {

using namespace picture_testing;

constexpr COLORREF kRedRef = RGB(255, 0, 0);
constexpr COLORREF kGreenRef = RGB(0, 255, 0);
constexpr COLORREF kBlueRef = RGB(0, 0, 255);
constexpr COLORREF kYellowRef = RGB(255, 255, 0);

// Turns a COLORREF, red in the low byte, into the 0xRRGGBB order the surface reports: RGB(255, 0,
// 0) is 0x0000FF going in and 0xFF0000 coming out.
DWORD Rgb(COLORREF c) { return DWORD(GetRValue(c)) << 16 | DWORD(GetGValue(c)) << 8 | GetBValue(c); }

// A 200 x 100 picture of four quadrants: red, green above; blue, yellow below.
COLORREF Quadrant(int x, int y) {
    if (y < 50) return x < 100 ? kRedRef : kGreenRef;
    return x < 100 ? kBlueRef : kYellowRef;
}

// Slot 14 packs three percentages: transparency in the low byte, then brightness, then contrast,
// with 50 as neutral for the last two. Placement 1 stretches the picture over the frame and 0
// tiles it.
PDFillAttr PictureFill(const Bytes& bytes, int format, int placement) {
    PDFillAttr fill;
    fill.slots[0] = 14;
    fill.slots[14] = 50u << 8 | 50u << 16;  // neutral brightness and contrast
    fill.slots[20] = uint32_t(placement);
    SetPicture(fill, bytes, format);
    return fill;
}

bool GdiPlusPresent() { return LoadGdiPlus() != nullptr; }

// The frame is the whole surface. Going through FillRegion includes the choice of painter, so
// these results cover the fallback as well.
int Draw(DrawingSurface& surface, const PDFillAttr& fill) {
    HRGN region = CreateRectRgn(0, 0, surface.Width(), surface.Height());
    const int result = FillRegion(surface.Handle(), region, 0, 0, surface.Width(), surface.Height(), 0,
                                  surface.Width() / 2, surface.Height() / 2, &fill, nullptr, 0, 0, 0);
    DeleteObject(region);
    return result;
}

TEST(PictureTextureRules, CropRectangle) {
    struct Case {
        int left, right, top, bottom;
        bool ok;
        GpRect rect;
    } const cases[] = {
        {10, 10, 20, 20, true, {20, 20, 160, 60}},
        {0, 0, 0, 0, true, {0, 0, 200, 100}},
        {60, 50, 0, 0, false, {}},  // more than the whole width
        {0, 0, 50, 50, false, {}},  // nothing left
        {-5, 0, 0, 0, false, {}},
    };
    // Crops are percentages of each side: 10 and 10 of 200 leave X = 20 and a width of 160; 20 and
    // 20 of 100 leave Y = 20 and a height of 60. Opposite crops that reach 100 together are
    // refused, as is a negative one.
    for (const Case& c : cases) {
        GpRect rect{};
        EXPECT_EQ(PictureCropRect(200, 100, c.left, c.right, c.top, c.bottom, &rect), c.ok) << c.left << c.right;
        // The rectangle is compared only on success, so callers should not rely on its contents
        // after a refusal.
        if (c.ok) {
            EXPECT_EQ(rect.X, c.rect.X);
            EXPECT_EQ(rect.Y, c.rect.Y);
            EXPECT_EQ(rect.Width, c.rect.Width);
            EXPECT_EQ(rect.Height, c.rect.Height);
        }
    }
}

TEST(PictureTextureRules, AnimationFrameFollowsTheClock) {
    const std::vector<uint32_t> delays{10, 10, 20};
    struct Case {
        std::vector<uint32_t> delays;
        UINT frames;
        uint32_t elapsed;
        UINT frame;
    } const cases[] = {
        {delays, 3, 450, 0}, {delays, 3, 150, 1}, {delays, 3, 250, 2}, {delays, 3, 0, 0}, {delays, 3, 399, 2},
        // Fewer delays than frames: only those there are count.
        {{10}, 3, 150, 0},
        {{}, 3, 5000, 0},
        // More delays than frames: the extra ones are not frames.
        {{10, 10, 20, 50}, 2, 150, 1},
    };
    // Delays count hundredths of a second and elapsed time milliseconds, so 10, 10, 20 make a loop
    // of 400 ms. 450 wraps to 50 and shows frame 0; 399 is still in frame 2. With the single delay
    // of 10 the loop is 100 ms, and 150 wraps to 50.
    for (const Case& c : cases)
        EXPECT_EQ(SelectAnimationFrame(c.delays, c.frames, c.elapsed), c.frame) << c.elapsed;
}

TEST(PictureTextureRules, ColourKeyRangeIsKeptToTheChannels) {
    ARGB low = 0, high = 0;
    // The range is 15 either way in each channel, held to 0 and 255: green 5 - 15 becomes 0 and
    // blue 250 + 15 becomes 255. Without that limit a channel would spill into its neighbour in
    // the packed value.
    PictureColourKeyRange(RGB(100, 5, 250), &low, &high);
    EXPECT_EQ(low, 0xFF5500EBu);   // (85, 0, 235)
    EXPECT_EQ(high, 0xFF7314FFu);  // (115, 20, 255)
}

TEST(PictureTextureRules, ColourMatrixFromTransparencyBrightnessAndContrast) {
    // Starting from -1 shows that the function writes the shift even when it is 0.
    int shift = -1;
    ColorMatrix m = PictureColorMatrix(0, 50, 50, &shift);
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_NEAR(m.m[r][c], r == c ? 1.0f : 0.0f, 1e-6) << r << c;
    EXPECT_EQ(shift, 0);
    m = PictureColorMatrix(30, 50, 100, &shift);
    EXPECT_NEAR(m.m[3][3], 0.7f, 1e-6);
    // A full contrast of 1 would need the tangent of a right angle, which has no finite value, so
    // the gain is taken just short of it.
    EXPECT_NEAR(m.m[0][0], std::tan(1.999 * 0.7853981633974483), 1e-2);  // contrast drawn at 0.999
    m = PictureColorMatrix(0, 75, 75, &shift);
    EXPECT_EQ(shift, 85);  // 0.5 x 255 / 1.5 into the pixels
    // An offset of (1 - gain) / 2 keeps middle grey where it is: 0.5 x gain + (1 - gain) / 2 is
    // 0.5 for any gain.
    EXPECT_NEAR(m.m[4][0], (1 - m.m[0][0]) / 2, 1e-6);
    m = PictureColorMatrix(0, 75, 25, &shift);
    EXPECT_EQ(shift, 0);
    // With contrast lowered, the brightness goes into the matrix instead of the pixel shift. The
    // amount is the same: 0.5 / 1.5 is a third, as is 85 of 255.
    EXPECT_NEAR(m.m[4][1], (1 - m.m[1][1]) / 2 + 0.5 / 1.5, 1e-5);
}

TEST(PictureTextureRules, RecolourModesOnA24BitBitmap) {
    if (!GdiPlusPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    struct Case {
        int mode;
        COLORREF in, out;
    } const cases[] = {
        {kRecolorGreyscale, kBlueRef, RGB(78, 78, 78)},
        {kRecolorBlackWhite, RGB(200, 200, 200), RGB(255, 255, 255)},
        {kRecolorBlackWhite, RGB(100, 100, 100), RGB(0, 0, 0)},
        {kRecolorTwoColour, RGB(255, 255, 255), RGB(200, 100, 0)},
        {kRecolorTwoColour, RGB(0, 0, 0), RGB(0, 0, 100)},
    };
    // Blue gives 78 where a plain mean of the channels would give 85, so the channels are
    // weighted. In two-colour mode black becomes the first colour passed and white the second.
    for (const Case& c : cases) {
        GpBitmap* made = nullptr;
        ASSERT_EQ(GdipCreateBitmapFromScan0(2, 2, 0, Gdiplus::PixelFormat24bppRGB, nullptr, &made), Gdiplus::Ok);
        gdiplus::Bitmap bitmap(made);
        const ARGB in = 0xFF000000u | ARGB(Rgb(c.in));
        for (int i = 0; i < 4; ++i) GdipBitmapSetPixel(made, i % 2, i / 2, in);
        EXPECT_TRUE(RecolorGdipBitmap(made, nullptr, c.mode, RGB(0, 0, 100), RGB(200, 100, 0)));
        ARGB out = 0;
        // Reading the last pixel of the 2 x 2 bitmap shows that the recolouring reaches the final
        // row and column.
        GdipBitmapGetPixel(made, 1, 1, &out);
        EXPECT_EQ(out & 0xFFFFFF, Rgb(c.out)) << c.mode;
    }
    EXPECT_FALSE(RecolorGdipBitmap(nullptr, nullptr, kRecolorGreyscale, 0, 0));
}

class PictureTexture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GdiPlusPresent()) GTEST_SKIP() << "libgdiplus is not installed";
    }
    // Runs after a failed test too, so a fake clock cannot carry over into later tests.
    void TearDown() override { PDSetTickSource(nullptr); }
    // Static so that the tick source, a lambda without captures, can read it.
    static DWORD s_now;
};
DWORD PictureTexture::s_now = 0;

TEST_F(PictureTexture, StretchedPictureWithCrop) {
    const Bytes bmp = BmpFile(PackedDib24(200, 100, Quadrant));
    DrawingSurface surface(200, 100);
    PDFillAttr fill = PictureFill(bmp, 0, 1);
    EXPECT_EQ(Draw(surface, fill), 1);
    EXPECT_EQ(surface.At(50, 25), Rgb(kRedRef));
    EXPECT_EQ(surface.At(150, 75), Rgb(kYellowRef));
    // Cropping 60 % off the left leaves the green and yellow half over the frame.
    fill.slots[16] = 60;
    EXPECT_EQ(Draw(surface, fill), 1);
    EXPECT_EQ(surface.At(50, 25), Rgb(kGreenRef));
    EXPECT_EQ(surface.At(150, 75), Rgb(kYellowRef));
    // A crop of more than the whole is refused, not drawn with a negative size.
    fill.slots[17] = 50;
    // 60 % and 50 % add up to 110 %. Calling the GDI+ painter directly makes the 0 its own answer.
    EXPECT_EQ(DrawPictureGdiPlus(surface.Handle(), nullptr, 0, 0, 200, 100, 0, 100, 50, &fill), 0);
}

TEST_F(PictureTexture, InsetsPlaceTheStretchedPicture) {
    const Bytes bmp = BmpFile(PackedDib24(20, 20, [](int, int) { return kBlueRef; }));
    DrawingSurface surface(100, 50);
    PDFillAttr fill = PictureFill(bmp, 0, 1);
    // Slot 21 is the left inset in percent: 10 of a 100-pixel frame leaves x = 0 to 9 white, and
    // the picture runs on to the right edge.
    fill.slots[21] = 10, fill.slots[22] = 100;  // a right inset of 100 counts as 0
    EXPECT_EQ(Draw(surface, fill), 1);
    EXPECT_EQ(surface.At(5, 25), kWhite);
    EXPECT_EQ(surface.At(30, 25), Rgb(kBlueRef));
    EXPECT_EQ(surface.At(90, 25), Rgb(kBlueRef));
}

TEST_F(PictureTexture, AnimatedPictureShowsTheFrameOfTheElapsedTime) {
    const Bytes gif = AnimatedGif(8, 8, {kRedRef, kGreenRef, kBlueRef}, {10, 10, 20});
    PDSetTickSource([] { return s_now; });
    struct Case {
        DWORD elapsed;
        COLORREF colour;
    } const cases[] = {{450, kRedRef}, {150, kGreenRef}, {250, kBlueRef}};
    for (const Case& c : cases) {
        DrawingSurface surface(40, 40);
        PDFillAttr fill = PictureFill(gif, kPictureFormatAnimated, 1);
        // Slot 28 holds the tick at which the animation began, and the frame is chosen from the
        // current tick less this one.
        fill.slots[28] = 1000;
        s_now = 1000 + c.elapsed;
        EXPECT_EQ(Draw(surface, fill), 1);
        EXPECT_EQ(surface.At(20, 20), Rgb(c.colour)) << c.elapsed;
    }
}

TEST_F(PictureTexture, TransparentColourLetsTheBackgroundShow) {
    // Left half near the key colour (within 15 of each channel), right half far from it.
    const Bytes bmp = BmpFile(PackedDib24(40, 20, [](int x, int) {
        // The left colour is 10 away from the key in every channel, so it drops out. The right one
        // matches green and blue exactly but is 20 away in red, and one channel outside the range
        // is enough to keep it.
        return x < 20 ? RGB(110, 15, 240) : RGB(120, 5, 250);
    }));
    DrawingSurface surface(40, 20);
    PDFillAttr fill = PictureFill(bmp, 0, 1);
    fill.slots[13] = RGB(100, 5, 250);
    EXPECT_EQ(Draw(surface, fill), 1);
    EXPECT_EQ(surface.At(5, 10), kWhite);
    EXPECT_EQ(surface.At(35, 10), Rgb(RGB(120, 5, 250)));
    // With a transparency the key is ignored and the picture is laid over at 70 %.
    surface.Clear();
    fill.slots[14] |= 30;
    EXPECT_EQ(Draw(surface, fill), 1);
    const DWORD mixed = surface.At(5, 10);
    // 110 x 0.7 + 255 x 0.3 is 153.5, the picture over the white surface, so the pixel is no
    // longer dropped by the key.
    EXPECT_NEAR(Red(mixed), 110 * 0.7 + 255 * 0.3, 3);
    EXPECT_NEAR(Green(mixed), 15 * 0.7 + 255 * 0.3, 3);
}

TEST_F(PictureTexture, TiledTextureRepeatsFromTheFrame) {
    const Bytes bmp = BmpFile(PackedDib24(10, 10, [](int x, int) { return x < 5 ? kRedRef : kBlueRef; }));
    DrawingSurface surface(60, 20);
    PDFillAttr fill = PictureFill(bmp, 0, 0);
    // For a tiled fill slot 21 carries the two scales in its upper bytes and slot 22 an offset,
    // while a stretched fill reads the same slots as insets.
    fill.slots[21] = 100u << 16 | 100u << 24;  // tile, 100 % both ways
    EXPECT_EQ(Draw(surface, fill), 1);
    for (int x : {2, 12, 22, 52}) EXPECT_EQ(surface.At(x, 5), Rgb(kRedRef)) << x;
    for (int x : {7, 17, 57}) EXPECT_EQ(surface.At(x, 15), Rgb(kBlueRef)) << x;
    // Offset by half a tile: the colours change places.
    fill.slots[22] = 5;
    surface.Clear();
    EXPECT_EQ(Draw(surface, fill), 1);
    EXPECT_EQ(surface.At(2, 5), Rgb(kBlueRef));
    EXPECT_EQ(surface.At(7, 5), Rgb(kRedRef));
}

TEST_F(PictureTexture, UndecodableBytesFallBackAndFail) {
    DrawingSurface surface(20, 20);
    const Bytes junk{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
    // The temporary fill lives until the end of the full expression, so its address is valid for
    // the whole call.
    EXPECT_EQ(DrawPictureGdiPlus(surface.Handle(), nullptr, 0, 0, 20, 20, 0, 10, 10,
                                 &static_cast<const PDFillAttr&>(PictureFill(junk, 0, 1))),
              0);
    EXPECT_EQ(Draw(surface, PictureFill(junk, 0, 1)), 0);
    EXPECT_EQ(Draw(surface, PictureFill(junk, kPictureFormatGdiPlusOnly, 1)), 0);
    EXPECT_EQ(surface.At(10, 10), kWhite);
}

TEST_F(PictureTexture, GifWhoseFrameDoesNotCoverItsScreenIsRefused) {
    // The library decodes a frame smaller than the picture's screen into memory it has
    // freed; such a picture is refused like undecodable bytes. Frames that cover the
    // screen draw.
    const Bytes whole = AnimatedGif(8, 8, {kRedRef, kGreenRef}, {10, 10});
    Bytes wider = whole;
    // Byte 6 is the low byte of the screen width in a GIF header; the frames inside still say 8.
    wider[6] = 16;  // the screen is 16 x 8, the frames 8 x 8
    DrawingSurface surface(20, 20);
    for (int format : {0, int(kPictureFormatAnimated)}) {
        SCOPED_TRACE(format);
        surface.Clear();
        EXPECT_EQ(Draw(surface, PictureFill(wider, format, 1)), 0);
        EXPECT_EQ(surface.At(10, 10), kWhite);
        // The unaltered file draws under both formats, so the refusal above comes from the changed
        // width alone.
        EXPECT_EQ(Draw(surface, PictureFill(whole, format, 1)), 1);
        EXPECT_NE(surface.At(10, 10), kWhite);
    }
}

TEST(PictureTextureFallback, WithoutGdiPlusTheGdiPainterDraws) {
    // Must come before anything that loads GDI+. This test stands outside the fixture because it
    // has to run where the library is absent too.
    HiddenGdiPlus hidden;
    // If the library could still be loaded, the checks below would pass through the wrong painter.
    ASSERT_EQ(LoadGdiPlus(), nullptr);
    DrawingSurface surface(200, 100);
    PDFillAttr fill = PictureFill(PackedDib24(200, 100, Quadrant), 0, 1);
    EXPECT_EQ(Draw(surface, fill), 1);
    EXPECT_EQ(surface.At(50, 25), Rgb(kRedRef));
    EXPECT_EQ(surface.At(150, 75), Rgb(kYellowRef));
    // Brightness from the record reaches the stand-in.
    fill.slots[14] = 100u << 8 | 50u << 16;
    surface.Clear();
    EXPECT_EQ(Draw(surface, fill), 1);
    // Pure red has no green in it, so a green value above 100 can only come from the raised
    // brightness.
    EXPECT_GT(Green(surface.At(50, 25)), 100);
}

}  // namespace
