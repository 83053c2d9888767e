/*
 * Checks the drawing of picture shapes: a picture cut or shifted by crop margins, laid over an
 * optional fill, keyed on one colour, turned about a centre and adjusted in tone. Each test wraps
 * generated bytes in an attribute block, draws it on a white surface and samples pixels placed
 * well inside the areas of interest. Margins are in surface pixels and are added to the frame size
 * before the picture is scaled. The last test uses the second entry point, which treats the key
 * colour differently.
 */
#include "picture_shape.h"

#include <gtest/gtest.h>

#include "drawing_surface.h"
#include "outline_stroking.h"
#include "picture_testing.h"

namespace {

using namespace picture_testing;

// Red and blue are equal here, so the value is 0xFF00FF in both COLORREF and surface order.
constexpr COLORREF kKeyPictureShape = RGB(255, 0, 255);

// The data pointer points into the shared block, so both have to be set together for the bytes to
// outlive this call.
PDPictureShapeAttr Picture(const Bytes& bytes, int format = 0) {
    PDPictureShapeAttr p;
    auto block = std::make_shared<const Bytes>(bytes);
    p.picture.format = format;
    p.picture.size = uint32_t(block->size());
    p.picture.data = block->data();
    p.picture.block = block;
    return p;
}

PDFillAttr SolidFill(COLORREF colour) {
    PDFillAttr fill;
    fill.slots[0] = 1;
    fill.slots[3] = colour;
    return fill;
}

// The angle is in radians, and the centre is that of the frame, so a turned picture stays in
// place.
int Draw(DrawingSurface& s, const PDPictureShapeAttr& p, int x, int y, int w, int h, const PDFillAttr* fill = nullptr,
         float angle = 0, int contrastValue = 0) {
    const POINT centre{x + w / 2, y + h / 2};
    return DrawPictureShapeImage(s.Handle(), &p, x, y, w, h, fill, nullptr, 0, 0, angle, &centre, contrastValue, 0,
                                 0);
}

TEST(PictureShape, CropMarginsScaleThenCut) {
    // 22 columns: the outer two on each side red, the rest blue. Scaled to 220 and cut
    // by 10 on each side, the left red band is 10 pixels wide inside the frame.
    const Bytes dib = PackedDib24(22, 10, [](int x, int) { return x < 2 || x >= 20 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
    DrawingSurface surface(240, 100);
    PDPictureShapeAttr p = Picture(dib);
    p.cropLeft = p.cropRight = 10;
    EXPECT_EQ(Draw(surface, p, 20, 0, 200, 100), 1);
    // The frame starts at x = 20, so the remaining red band covers 20 to 29; 25 is inside it and
    // 35 is past it.
    EXPECT_EQ(surface.At(25, 50), 0xFF0000u);
    EXPECT_EQ(surface.At(35, 50), 0x0000FFu);
    EXPECT_EQ(surface.At(205, 50), 0x0000FFu);
    EXPECT_EQ(surface.At(219, 50), 0x0000FFu);  // the frame's own width, not the scaled one
    EXPECT_EQ(surface.At(221, 50), kWhite);
}

TEST(PictureShape, NegativeLeftMarginMovesThePictureRight) {
    const Bytes dib = PackedDib24(10, 10, [](int, int) { return RGB(0, 0, 255); });
    DrawingSurface surface(120, 50);
    PDPictureShapeAttr p = Picture(dib);
    // The margin reduces the scaled width to 100 - 10 = 90 and the picture starts at x = 10, so 5
    // stays white and 15 is blue.
    p.cropLeft = -10;
    EXPECT_EQ(Draw(surface, p, 0, 0, 100, 50), 1);
    EXPECT_EQ(surface.At(5, 25), kWhite);
    EXPECT_EQ(surface.At(15, 25), 0x0000FFu);
}

TEST(PictureShape, FillBehindAndKeyColourShowsIt) {
    const Bytes dib = PackedDib24(20, 20, [](int x, int) { return x < 10 ? kKeyPictureShape : RGB(0, 0, 255); });
    DrawingSurface surface(40, 40);
    PDPictureShapeAttr p = Picture(dib);
    p.transparentColour = kKeyPictureShape;
    p.transparent = 1;
    const PDFillAttr green = SolidFill(RGB(0, 255, 0));
    EXPECT_EQ(Draw(surface, p, 0, 0, 40, 40, &green), 1);
    // The keyed left half covers x below 20, so the green fill drawn first shows there.
    EXPECT_EQ(surface.At(5, 20), 0x00FF00u);
    EXPECT_EQ(surface.At(35, 20), 0x0000FFu);
    // Without the flag the key colour is a colour like any other.
    p.transparent = 0;
    EXPECT_EQ(Draw(surface, p, 0, 0, 40, 40, &green), 1);
    EXPECT_EQ(surface.At(5, 20), 0xFF00FFu);
}

TEST(PictureShape, TurnedPictureIsClippedToTheTurnedFrame) {
    const Bytes dib = PackedDib24(20, 20, [](int x, int) { return x < 10 ? kKeyPictureShape : RGB(0, 0, 255); });
    DrawingSurface surface(100, 100);
    PDPictureShapeAttr p = Picture(dib);
    p.transparentColour = kKeyPictureShape;
    p.transparent = 1;
    EXPECT_EQ(Draw(surface, p, 25, 25, 50, 50, nullptr, 0.5235988f), 1);  // 30 degrees
    // The corner is 23 pixels from the centre both ways. Turned back by 30 degrees it lies about
    // 31 along one axis, beyond the half-width of 25.
    EXPECT_EQ(surface.At(27, 27), kWhite);  // a frame corner the turn leaves uncovered
    EXPECT_EQ(surface.At(35, 50), kWhite);  // the keyed half shows the slide
    EXPECT_EQ(surface.At(65, 50), 0x0000FFu);
}

TEST(PictureShape, ToneIsLeftAloneWithinTwoHundredths) {
    const Bytes dib = PackedDib24(4, 4, [](int, int) { return RGB(100, 100, 100); });
    struct Case {
        float brightness;
        bool changed;
    } const cases[] = {{0.51f, false}, {0.6f, true}};
    for (const Case& c : cases) {
        DrawingSurface surface(20, 20);
        PDPictureShapeAttr p = Picture(dib);
        p.brightness = c.brightness;
        EXPECT_EQ(Draw(surface, p, 0, 0, 20, 20), 1);
        // The grey 100 is 0x64 in each channel. Only whether it changed is checked, not by how
        // much or which way.
        EXPECT_EQ(surface.At(10, 10) != 0x646464u, c.changed) << c.brightness;
    }
}

TEST(PictureShape, PngGoesToThePngModuleAlone) {
    DrawingSurface surface(20, 20);
    // This is the bare PNG signature with no image after it, so the result of 1 does not mean that
    // a picture was painted.
    const Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const PDFillAttr red = SolidFill(RGB(255, 0, 0));
    EXPECT_EQ(Draw(surface, Picture(png, kPictureFormatPng), 0, 0, 20, 20, &red), 1);
    EXPECT_EQ(surface.At(10, 10), kWhite);  // neither the fill nor the outline was drawn
}

TEST(PictureShape, RefusesMissingAndUnsoundPictures) {
    DrawingSurface surface(20, 20);
    EXPECT_EQ(DrawPictureShapeImage(surface.Handle(), nullptr, 0, 0, 20, 20, nullptr, nullptr, 0, 0, 0, nullptr, 0,
                                    0, 0),
              0);
    Bytes truncated = PackedDib24(8, 8, [](int, int) { return RGB(0, 0, 0); });
    // That leaves 20 bytes of pixels after the 40-byte header, where 8 rows of 24 bytes need 192.
    truncated.resize(60);
    EXPECT_EQ(Draw(surface, Picture(truncated), 0, 0, 20, 20), 0);
    PDPictureShapeAttr margins = Picture(PackedDib24(8, 8, [](int, int) { return RGB(0, 0, 0); }));
    // 20 - 30 gives a scaled width of -10, which has to be refused before any scaling.
    margins.cropLeft = -30;  // nothing of the frame left to scale to
    EXPECT_EQ(Draw(surface, margins, 0, 0, 20, 20), 0);
    EXPECT_EQ(surface.At(10, 10), kWhite);
}

TEST(PictureShape, KindSixVariantFiltersAndIgnoresTheKey) {
    const Bytes dib = PackedDib24(20, 20, [](int x, int) { return x < 10 ? kKeyPictureShape : RGB(0, 0, 255); });
    DrawingSurface surface(40, 40);
    PDPictureShapeAttr p = Picture(dib);
    p.transparentColour = kKeyPictureShape;
    p.transparent = 1;
    const POINT centre{20, 20};
    EXPECT_EQ(DrawPictureShapeImageEx(surface.Handle(), &p, 0, 0, 40, 40, nullptr, nullptr, 0, 0, 0, &centre), 1);
    // The key flag is set, yet the key colour is painted like any other. Both samples are well
    // away from the colour boundary at x = 20, where filtering could mix the halves.
    EXPECT_EQ(surface.At(5, 20), 0xFF00FFu);
    EXPECT_EQ(surface.At(35, 20), 0x0000FFu);
}

}  // namespace
