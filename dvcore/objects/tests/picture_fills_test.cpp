/*
 * Checks picture fills by painting small generated bitmaps through FillRegion and reading single
 * pixels back. The helpers build a fill description by slot number, slot 0 choosing the kind, and
 * Draw passes it on with a region covering the whole surface, so what limits the painting is the
 * frame and not the region. Expected pixels are worked out from the frame size, with tile sizes
 * and offsets given in ten-thousandths. A result of 0 means the fill was refused, and the refusal
 * test also expects the surface to stay white.
 */
#include "picture_fills.h"

#include <gtest/gtest.h>

#include "drawing_surface.h"
#include "fill_engine.h"
#include "picture_testing.h"

namespace {

using namespace picture_testing;

// Surface pixels read as 0xRRGGBB, whereas a COLORREF keeps red in its low byte, so RGB(255, 0, 0)
// cannot be compared with them directly.
constexpr DWORD kRedRgb = 0xFF0000, kGreenRgb = 0x00FF00, kBlueRgb = 0x0000FF, kYellowRgb = 0xFFFF00;

COLORREF FillQuadrant(int x, int y, int w, int h) {
    if (y < h / 2) return x < w / 2 ? RGB(255, 0, 0) : RGB(0, 255, 0);
    return x < w / 2 ? RGB(0, 0, 255) : RGB(255, 255, 0);
}

// The bytes are copied into a block the fill shares, so the fill stays usable after the caller's
// vector is gone.
PDFillAttr PictureFill(int kind, const Bytes& dib) {
    PDFillAttr fill;
    fill.slots[0] = uint32_t(kind);
    SetPicture(fill, dib, 0);
    return fill;
}

// Tile width and height are ten-thousandths of the frame: 5000 on a frame 200 wide gives tiles of
// 100 pixels.
PDFillAttr Tiled(const Bytes& dib, int placement, int tileW, int tileH) {
    PDFillAttr fill = PictureFill(12, dib);
    fill.slots[1] = 2;
    fill.slots[18] = uint32_t(placement);
    fill.slots[19] = uint32_t(tileW);
    fill.slots[20] = uint32_t(tileH);
    return fill;
}

// The centre also holds for a mirrored frame: x = 200 with w = -200 gives 100, as x = 0 with w =
// 200 does.
int Draw(DrawingSurface& surface, const PDFillAttr& fill, int x, int y, int w, int h) {
    HRGN region = CreateRectRgn(0, 0, surface.Width(), surface.Height());
    const int result = FillRegion(surface.Handle(), region, x, y, w, h, 0, x + w / 2, y + h / 2, &fill, nullptr, 0,
                                  0, 0);
    DeleteObject(region);
    return result;
}

const Bytes& Quadrants() {
    static const Bytes dib = PackedDib24(20, 10, [](int x, int y) { return FillQuadrant(x, y, 20, 10); });
    return dib;
}

TEST(PictureFill, AdjustedPictureFillsTheFrameAndMirrors) {
    DrawingSurface surface(200, 100);
    const PDFillAttr fill = PictureFill(10, Quadrants());
    EXPECT_EQ(Draw(surface, fill, 0, 0, 200, 100), 1);
    EXPECT_EQ(surface.At(20, 20), kRedRgb);
    EXPECT_EQ(surface.At(180, 80), kYellowRgb);
    // A negative width shows the picture mirrored left to right.
    EXPECT_EQ(Draw(surface, fill, 200, 0, -200, 100), 1);
    EXPECT_EQ(surface.At(20, 20), kGreenRgb);
    EXPECT_EQ(surface.At(180, 80), kBlueRgb);
}

TEST(PictureFill, TransparencyAboveOneHundredthBlends) {
    const Bytes black = PackedDib24(4, 4, [](int, int) { return RGB(0, 0, 0); });
    struct Case {
        float transparency;
        DWORD expected;
    } const cases[] = {{0.01f, 0x000000}, {0.5f, 0x7F7F7F}};
    for (const Case& c : cases) {
        DrawingSurface surface(40, 40);
        PDFillAttr fill = PictureFill(10, black);
        // 0.01 still paints solid black; 0.5 mixes black with the white surface to about 127, and
        // the check allows 1 for rounding.
        fill.SetFloat(15, c.transparency);
        EXPECT_EQ(Draw(surface, fill, 0, 0, 40, 40), 1);
        EXPECT_NEAR(Red(surface.At(20, 20)), Red(c.expected), 1) << c.transparency;
    }
}

TEST(PictureFill, KindTwelveModes) {
    DrawingSurface surface(40, 40);
    PDFillAttr fill = PictureFill(12, Quadrants());
    // Mode 3 is refused for kind 12, while mode 1 below draws the picture with its recolouring.
    fill.slots[1] = 3;
    EXPECT_EQ(Draw(surface, fill, 0, 0, 40, 40), 0);
    fill.slots[1] = 1;
    fill.slots[12] = 2;  // greyscale
    fill.SetFloat(13, 0.5f);
    fill.SetFloat(14, 0.5f);
    EXPECT_EQ(Draw(surface, fill, 0, 0, 40, 40), 1);
    const DWORD grey = surface.At(5, 5);
    EXPECT_EQ(Red(grey), Green(grey));
    EXPECT_EQ(Green(grey), Blue(grey));
    // White has equal channels too, so without this check an untouched surface would pass as grey.
    EXPECT_NE(grey, kWhite);
}

TEST(PictureFill, RefusesPicturesTheirBytesDoNotHold) {
    Bytes shortDib = Quadrants();
    shortDib.resize(shortDib.size() - 10);
    Bytes hugeRows = Quadrants();
    const int32_t rows = 0x7FFFFFF;
    // Offset 8 is the height field of the bitmap header. 0x7FFFFFF rows of 60 bytes come to about
    // 8 thousand million bytes, which a 32-bit size cannot hold.
    std::memcpy(hugeRows.data() + 8, &rows, sizeof rows);
    for (const Bytes& bad : {shortDib, hugeRows, Bytes{}}) {
        DrawingSurface surface(20, 20);
        EXPECT_EQ(Draw(surface, PictureFill(10, bad), 0, 0, 20, 20), 0);
        EXPECT_EQ(Draw(surface, Tiled(bad, 1, 5000, 5000), 0, 0, 20, 20), 0);
        EXPECT_EQ(surface.At(10, 10), kWhite);
    }
}

TEST(PictureTiles, TilesStartOneTileAboveAndLeft) {
    DrawingSurface surface(200, 100);
    EXPECT_EQ(Draw(surface, Tiled(Quadrants(), 1, 5000, 5000), 0, 0, 200, 100), 1);
    // Tiles of 100 x 50: the quadrants repeat every 100 across and 50 down.
    struct Probe {
        int x, y;
        DWORD colour;
    } const probes[] = {{10, 10, kRedRgb}, {60, 10, kGreenRgb}, {110, 10, kRedRgb}, {60, 35, kYellowRgb},
                        {10, 60, kRedRgb}, {160, 90, kYellowRgb}};
    // Each quadrant is 50 x 25. (60, 35) is right of 50 and below 25, so yellow; (160, 90) is (60,
    // 40) within its own tile, yellow again.
    for (const Probe& p : probes) EXPECT_EQ(surface.At(p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST(PictureTiles, AlignmentOffsetsAndStagger) {
    const Bytes halves = PackedDib24(2, 2, [](int x, int) { return x < 1 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
    struct Case {
        const char* name;
        int alignment, offsetX, stagger, staggerColumns;
        int x, y;
        DWORD colour;
    } const cases[] = {
        // Tile 60 on a 200-wide frame: rx = 20, centring moves the tiles by 10.
        {"centred", 4, 0, 0, 0, 10, 5, kRedRgb},
        {"centred, left of the shifted tile", 4, 0, 0, 0, 9, 5, kBlueRgb},
        {"unaligned", 0, 0, 0, 0, 0, 5, kRedRgb},
        {"offset half a tile", 0, 5000, 0, 0, 0, 5, kBlueRgb},
        // Rows count from the copy above the frame: its first row of tiles is odd.
        {"odd rows stay", 0, 0, 5000, 0, 0, 5, kRedRgb},
        {"even rows staggered half a tile", 0, 0, 5000, 0, 0, 15, kBlueRgb},
    };
    // Centred tiles begin at x = 10, so x = 9 is the last blue column of the tile before. An
    // offset or stagger of 5000 is half of 60, which puts x = 0 at the start of a blue half; y =
    // 15 lies in the second visible row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingSurface surface(200, 100);
        PDFillAttr fill = Tiled(halves, 1, 3000, 1000);  // 60 x 10
        fill.slots[23] = uint32_t(c.alignment);
        fill.slots[21] = uint32_t(c.offsetX);
        fill.slots[24] = uint32_t(c.stagger);
        fill.slots[25] = uint32_t(c.staggerColumns);
        EXPECT_EQ(Draw(surface, fill, 0, 0, 200, 100), 1);
        EXPECT_EQ(surface.At(c.x, c.y), c.colour);
    }
}

TEST(PictureTiles, OnePixelTilesCoverALargeFrame) {
    // 1-px tiles on 1000 x 1000 would be over a million copies; the frame is covered
    // pixel by pixel instead.
    DrawingSurface surface(1000, 1000);
    const Bytes green = PackedDib24(3, 3, [](int, int) { return RGB(0, 255, 0); });
    EXPECT_EQ(Draw(surface, Tiled(green, 1, 10, 10), 0, 0, 1000, 1000), 1);
    const std::vector<DWORD> pixels = surface.Pixels();
    // Every pixel is counted, so a single gap or seam fails the test.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kGreenRgb), 1000 * 1000);
}

TEST(PictureTiles, PlacedOnceAndStretched) {
    DrawingSurface surface(200, 100);
    EXPECT_EQ(Draw(surface, Tiled(Quadrants(), 0, 5000, 5000), 0, 0, 200, 100), 1);
    EXPECT_EQ(surface.At(10, 10), kWhite);  // one copy of 100 x 50, centred
    // The single copy covers x from 50 to 150 and y from 25 to 75, which puts this point in its
    // red quadrant.
    EXPECT_EQ(surface.At(60, 30), kRedRgb);
    EXPECT_EQ(surface.At(140, 70), kYellowRgb);
    EXPECT_EQ(surface.At(190, 90), kWhite);
    EXPECT_EQ(Draw(surface, Tiled(Quadrants(), 2, 5000, 5000), 0, 0, 200, 100), 1);
    EXPECT_EQ(surface.At(190, 90), kYellowRgb);
    // The stretched picture covered the whole surface, so the next check means nothing unless it
    // is wiped first.
    surface.Clear();
    // Placement 7 reports success yet leaves white a point that both the single copy and the
    // stretched picture would cover.
    EXPECT_EQ(Draw(surface, Tiled(Quadrants(), 7, 5000, 5000), 0, 0, 200, 100), 1);
    EXPECT_EQ(surface.At(60, 30), kWhite);
}

}  // namespace
