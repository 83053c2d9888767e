/*
 * Paints with the fill engine into a small in-memory surface and checks single pixels, pixel
 * counts and the clip left on the context. A test sets the slots or picture of a PDFillAttr by
 * hand, passes it with a frame to a fill function, and reads the result from the canvas bits.
 * Colours are given as RGB() values but read back as 0xRRGGBB, so blue is 0x0000FF in the
 * expectations. The region tests need no surface and look at the bounding box, in device units, of
 * the region returned.
 */
#include "fill_engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "../../../platform/win32/gdi/tests/memory_canvas.h"
#include "image24.h"
#include "plain_fills.h"

namespace {

// A 32 x 32 white surface with top-down 32-bit pixels read as 0xRRGGBB.
class FillSurface : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void Clear() { canvas.Clear(); }
    DWORD At(int x, int y) {
        // GDI may hold drawing calls back in a batch. Without the flush, reading the bits directly
        // could show the state before the last call.
        GdiFlush();
        // The top byte of a 32-bit pixel carries no colour, so it is masked off before comparing.
        return pixels[y * kSize + x] & 0xFFFFFF;
    }
    bool HasClip() {
        // GetClipRgn needs an existing region to copy into. It returns 1 when the context has a
        // clip and 0 when it has none, so the box of the probe does not matter.
        HRGN probe = CreateRectRgn(0, 0, 0, 0);
        const int has = GetClipRgn(dc, probe);
        DeleteObject(probe);
        return has == 1;
    }
    int FillSquare(const PDFillAttr& fill, int x = 8, int y = 8, int width = 16, int height = 16) {
        // The painted quad stays fixed at 8 to 24 while the frame can vary, so a test can pass a
        // mirrored frame and still expect the same square.
        return FillQuad(dc, 8, 8, 24, 24, x, y, width, height, &fill, 0, nullptr, 0, 0);
    }
    static constexpr int kSize = 32;
    // Declared before the context and the pixel pointer, which are initialised from it in this
    // order.
    MemoryCanvas canvas{kSize, kSize};
    HDC dc = canvas.Dc();
    const DWORD* pixels = reinterpret_cast<const DWORD*>(canvas.Bits());
};

PDFillAttr Fill(int kind) {
    PDFillAttr fill;
    // Slot 0 is the kind. A negative kind such as -2 is kept as its unsigned bit pattern.
    fill.slots[0] = uint32_t(kind);
    return fill;
}

TEST_F(FillSurface, KindsWithoutPaintLeaveNoClip) {
    for (int kind : {-2, 5, 8, 0, 15}) {
        // Having nothing to paint counts as success: the result is 1 and the surface stays white.
        // Zero is kept for fills that are refused.
        EXPECT_EQ(FillSquare(Fill(kind)), 1) << kind;
        HRGN region = CreateRectRgn(0, 0, 10, 10);
        const PDFillAttr fill = Fill(kind);
        EXPECT_EQ(FillRegion(dc, region, 0, 0, 10, 10, 0, 5, 5, &fill, nullptr, 0, 0, 0), 1);
        // The region still belongs to the caller after the fill, so the test deletes it.
        DeleteObject(region);
        EXPECT_FALSE(HasClip());
        EXPECT_EQ(At(16, 16), 0xFFFFFFu);
    }
}

TEST_F(FillSurface, SolidFillsOpaqueAndTransparent) {
    auto fill = Fill(kFillKindSolid);
    fill.slots[3] = RGB(0, 0, 255);
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(At(8, 8), 0x0000FFu);
    EXPECT_EQ(At(23, 23), 0x0000FFu);
    // Right and bottom edges are exclusive: 23 is the last painted pixel and 24 is still white.
    EXPECT_EQ(At(24, 24), 0xFFFFFFu);
    EXPECT_EQ(At(7, 16), 0xFFFFFFu);
    EXPECT_FALSE(HasClip());
    // 70 % blue over 30 % white.
    Clear();
    // White contributes 0.3 * 255 = 76.5, cut to 76 or 0x4C, to red and green, while blue is full
    // in both colours and stays 0xFF.
    fill.SetFloat(4, 0.3f);
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(At(16, 16), 0x4C4CFFu);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
}

TEST_F(FillSurface, PatternFillFollowsItsBits) {
    auto fill = Fill(kFillKindPattern);
    fill.slots[1] = 7;  // checkerboard
    fill.slots[2] = RGB(0, 0, 0);
    fill.slots[3] = RGB(255, 255, 255);
    EXPECT_EQ(FillSquare(fill), 1);
    int black = 0;
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x) {
            black += At(x, y) == 0;
            // Every pixel must differ from its neighbour in the row. In the last column the left
            // one is taken, as x = 24 lies outside the square.
            ASSERT_NE(At(x, y), At(x + 1 == 24 ? x - 1 : x + 1, y)) << x << "," << y;
        }
    // Half of the 16 x 16 pixels.
    EXPECT_EQ(black, 128);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
    // Pattern 49 is out of range and gives 0; the transparent test below shows the same for 0.
    fill.slots[1] = 49;
    EXPECT_EQ(FillSquare(fill), 0);
}

// A packed 4-bit DIB whose header claims 2 colours while the rows index the full table.
std::vector<BYTE> FourBitPicture() {
    BITMAPINFOHEADER header{sizeof header, 2, 2, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
    // Room for the full table in spite of the header: 40 + 16 * 4 + 2 * 4 = 112 bytes.
    std::vector<BYTE> dib(sizeof header + 16 * 4 + 2 * 4, 0);
    std::memcpy(dib.data(), &header, sizeof header);
    BYTE* table = dib.data() + sizeof header;
    // Table entries are stored blue, green, red, so offset 2 is red and offset 1 green.
    table[15 * 4 + 2] = 255;   // entry 15 red
    table[1 * 4 + 1] = 255;    // entry 1 green
    BYTE* rows = table + 16 * 4;
    // The high four bits are the left pixel: 0xF1 is entry 15 and then entry 1. A positive height
    // stores the bottom row first.
    rows[0] = 0xF1;  // bottom row: red, green
    rows[4] = 0x1F;  // top row: green, red
    return dib;
}

TEST_F(FillSurface, StretchedPictureUsesTheWholeColourTable) {
    const auto dib = FourBitPicture();
    auto fill = Fill(kFillKindPicture);
    // The description points into the local vector, which therefore has to outlive the fill.
    fill.picture = {2, 2, 4, 0, uint32_t(dib.size()), dib.data(), {}};
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(At(10, 10), 0x00FF00u);  // top left: green
    EXPECT_EQ(At(21, 10), 0xFF0000u);  // top right: red
    EXPECT_EQ(At(10, 21), 0xFF0000u);
    EXPECT_EQ(At(21, 21), 0x00FF00u);
    // A block too short for its table and rows is refused.
    fill.picture.size = uint32_t(dib.size() - 1);
    EXPECT_EQ(FillSquare(fill), 0);
    // The offset counts all 16 entries, 40 + 64 = 104. Believing the header's 2 colours would give
    // 48 and take table entries for pixels. With 39 bytes there is not even a full header, and the
    // result is 0.
    EXPECT_EQ(PackedDibBitsOffset(dib.data(), dib.size()), 40u + 64u);
    EXPECT_EQ(PackedDibBitsOffset(dib.data(), 39), 0u);
}

// A 16 x 16 24-bit picture: green above, red below (rows stored bottom first).
std::vector<BYTE> HalvesPicture() {
    BITMAPINFOHEADER header{sizeof header, 16, 16, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<BYTE> dib(sizeof header + 16 * 48);
    std::memcpy(dib.data(), &header, sizeof header);
    // A row is 16 * 3 = 48 bytes, already a multiple of four, so no padding is needed. The first
    // eight rows are the lower half and get the red byte at offset 2; the others get green at
    // offset 1.
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 16; ++x)
            dib[sizeof header + size_t(row) * 48 + size_t(x) * 3 + (row < 8 ? 2 : 1)] = 255;
    return dib;
}

TEST_F(FillSurface, StretchedPictureIsRescaledWithTheFilterWhereTheSystemCannotHalftone) {
    const auto dib = HalvesPicture();
    auto fill = Fill(kFillKindPicture);
    fill.picture = {16, 16, 24, 0, uint32_t(dib.size()), dib.data(), {}};
    // NT 4 takes the filtered rescale (16 x 16 onto 16 x 16), Windows XP halftones: one picture.
    for (const char* version : {"nt:4.0.1381", "nt:5.1.2600"}) {
        setenv("PD_WINDOWS_VERSION", version, 1);
        // Wiped for each version, so a version that paints nothing cannot pass on the pixels of
        // the one before.
        Clear();
        EXPECT_EQ(FillSquare(fill), 1) << version;
        // The probes keep clear of the colour change at y = 16, where the two scaling methods may
        // differ.
        EXPECT_EQ(At(10, 10), 0x00FF00u) << version;
        EXPECT_EQ(At(21, 11), 0x00FF00u) << version;
        EXPECT_EQ(At(10, 21), 0xFF0000u) << version;
        EXPECT_EQ(At(21, 22), 0xFF0000u) << version;
        EXPECT_EQ(At(4, 4), 0xFFFFFFu) << version;
        EXPECT_FALSE(HasClip()) << version;
    }
    // Unset again, or the following tests would run under the last version set here.
    unsetenv("PD_WINDOWS_VERSION");
}

TEST_F(FillSurface, TextureTilesTheFrame) {
    const auto dib = FourBitPicture();
    auto fill = Fill(kFillKindTexture);
    fill.picture = {2, 2, 4, 0, uint32_t(dib.size()), dib.data(), {}};
    EXPECT_EQ(FillSquare(fill), 1);
    // The square starts at (8, 8), an even sum, and the tile's top left pixel is green, so green
    // falls on even sums.
    for (int y = 8; y < 24; ++y)
        for (int x = 8; x < 24; ++x)
            ASSERT_EQ(At(x, y), (x + y) % 2 == 0 ? 0x00FF00u : 0xFF0000u) << x << "," << y;
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);
}

TEST_F(FillSurface, BeforeNtTheTextureTilesFromTheFramesCorner) {
    // A 2 x 2 checkerboard on a frame at an odd x: the pattern brush of NT systems keeps the
    // phase of the context's origin, the hand tiling of earlier systems starts a whole tile at
    // the frame's corner; the clip cuts the last tiles either way.
    const auto dib = FourBitPicture();
    auto fill = Fill(kFillKindTexture);
    fill.picture = {2, 2, 4, 0, uint32_t(dib.size()), dib.data(), {}};
    // The frame's corner (9, 8) has an odd sum. A tile that starts there puts green on odd sums,
    // while the brush's phase from the origin keeps green on even ones.
    for (auto [version, greenAtOdd] : {std::pair{"9x:4.10.1998", true}, {"nt:5.1.2600", false}}) {
        SCOPED_TRACE(version);
        setenv("PD_WINDOWS_VERSION", version, 1);
        Clear();
        // The frame is 15 pixels wide and high, so the last 2 x 2 tile is cut in both directions,
        // and an overrun would show in the white around it.
        EXPECT_EQ(FillQuad(dc, 9, 8, 24, 23, 9, 8, 15, 15, &fill, 0, nullptr, 0, 0), 1);
        // Wrong pixels are counted and checked once, which gives one message per version instead
        // of up to 1024.
        int wrong = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const bool inside = x >= 9 && x < 24 && y >= 8 && y < 23;
                const bool green = ((x + y) % 2 == 1) == greenAtOdd;
                const DWORD want = !inside ? 0xFFFFFFu : green ? 0x00FF00u : 0xFF0000u;
                wrong += At(x, y) != want;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(HasClip());
    }
    unsetenv("PD_WINDOWS_VERSION");
}

TEST_F(FillSurface, MirroredFrameFillsLikeItsNormalForm) {
    auto fill = Fill(kFillKindSolid);
    fill.slots[3] = RGB(255, 0, 0);
    // Starting at 24 with an extent of -16 describes the same square, 8 to 24.
    EXPECT_EQ(FillSquare(fill, 24, 24, -16, -16), 1);
    EXPECT_EQ(At(8, 8), 0xFF0000u);
    EXPECT_EQ(At(23, 23), 0xFF0000u);
}

TEST(FilteredScaling, ChoosesByAreas) {
    // The target area against the source area decides: 2.25 times uses the filter and 4 times does
    // not; shrinking to 0.875 does not and to 0.5625 does.
    EXPECT_TRUE(UseFilteredScaling(100, 100, 150, 150));
    EXPECT_FALSE(UseFilteredScaling(100, 100, 200, 200));
    EXPECT_FALSE(UseFilteredScaling(800, 600, 700, 600));
    EXPECT_TRUE(UseFilteredScaling(800, 600, 600, 450));
}

TEST(ShapeRegions, RectangleRegionIsPlainOnlyWithoutAngle) {
    HDC dc = CreateCompatibleDC(nullptr);
    HRGN plain = CreateRectShapeRegion(dc, 0, 0, 10, 10, 0, nullptr);
    RECT box{};
    EXPECT_EQ(GetRgnBox(plain, &box), SIMPLEREGION);
    HRGN turned = CreateRectShapeRegion(dc, 0, 0, 10, 10, 0.5f, nullptr);
    EXPECT_NE(GetRgnBox(turned, &box), SIMPLEREGION);
    DeleteObject(plain);
    DeleteObject(turned);
    // A single point encloses nothing, so no region is made.
    POINT one{1, 1};
    EXPECT_EQ(CreateRotatedPolygonRegion(dc, &one, 1, ALTERNATE, 0, nullptr), nullptr);
    DeleteDC(dc);
}

// Kind 11 is opaque up to a transparency of 0.01 and laid over what is there above it.
TEST_F(FillSurface, TransparentPatternBlendsAboveOneHundredth) {
    auto fill = Fill(kFillKindPatternTransparent);
    fill.slots[1] = 7;
    fill.slots[2] = RGB(0, 0, 0);
    fill.slots[3] = RGB(255, 0, 0);
    // Pixels of the colour, each channel within one step of it.
    const auto count = [&](DWORD colour) {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                bool near = true;
                for (int shift : {0, 8, 16})
                    near = near && std::abs(int((At(x, y) >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 1;
                n += near;
            }
        return n;
    };
    struct Case {
        // At 0.01 the colours arrive unmixed. At 0.5 half of the white is added: black turns into
        // 0x7F in each channel, and red keeps its full red.
        float transparency;
        DWORD dark, light;
    } cases[] = {{0.01f, 0x000000, 0xFF0000}, {0.5f, 0x7F7F7F, 0xFF7F7F}};
    for (const Case& c : cases) {
        Clear();
        fill.SetFloat(4, c.transparency);
        // The frame is larger than the square; only the square is painted.
        EXPECT_EQ(FillQuad(dc, 8, 8, 24, 24, 4, 4, 24, 24, &fill, 0, nullptr, 0, 0), 1);
        EXPECT_EQ(count(c.dark), 128) << c.transparency;
        EXPECT_EQ(count(c.light), 128) << c.transparency;
        EXPECT_EQ(At(6, 6), 0xFFFFFFu);
        EXPECT_FALSE(HasClip());
    }
    Clear();
    // Just above the limit the blend sets in: 0.02 * 255 is about 5, so black becomes 0x050505.
    fill.SetFloat(4, 0.02f);
    EXPECT_EQ(FillSquare(fill), 1);
    EXPECT_EQ(count(0x050505), 128);  // 2 % of the white below shows through the black
    fill.slots[1] = 0;
    EXPECT_EQ(FillSquare(fill), 0);
}

TEST_F(FillSurface, BlendedImageOverTheTarget) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    RECT all{0, 0, kSize, kSize};
    FillRect(dc, &all, red);
    DeleteObject(red);
    Image24* blue = CreateImageLike(nullptr, 8, 8);
    ASSERT_NE(blue, nullptr);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            // Rows are stepped by the image's stride, not by 3 * 8, as they may be padded. The
            // bytes are blue, green, red.
            BYTE* p = blue->bits + y * uint32_t(blue->stride) + 3 * x;
            p[0] = 255;
            p[1] = p[2] = 0;
        }
    HRGN region = CreateRectRgn(0, 0, kSize, kSize);
    // A mirrored frame is normalised: this is the square (4, 4)-(12, 12).
    EXPECT_EQ(BlendImageOntoTarget(dc, region, 12, 12, -8, -8, blue, 0.25f), 1);
    // 0.25 is the share of the ground that remains: red 0.25 * 255 is about 64 and blue 0.75 * 255
    // about 191.
    const DWORD mixed = At(8, 8);
    EXPECT_NEAR(int(mixed >> 16), 64, 1);
    EXPECT_EQ((mixed >> 8) & 0xFF, 0u);
    EXPECT_NEAR(int(mixed & 0xFF), 191, 1);
    EXPECT_EQ(At(4, 4), mixed);
    // The far corner is exclusive, so (12, 12) keeps the ground colour.
    EXPECT_EQ(At(12, 12), 0xFF0000u);
    EXPECT_EQ(At(3, 8), 0xFF0000u);
    EXPECT_FALSE(HasClip());
    // A missing image and a frame without width are both refused with 0.
    EXPECT_EQ(BlendImageOntoTarget(dc, region, 0, 0, 8, 8, nullptr, 0.5f), 0);
    EXPECT_EQ(BlendImageOntoTarget(dc, region, 0, 0, 0, 8, blue, 0.5f), 0);
    DeleteObject(region);
    // Takes the address of the pointer and not the pointer itself.
    DestroyImage24(&blue);
}

TEST_F(FillSurface, FigureFillsPaintTheFlattenedFigure) {
    auto fill = Fill(kFillKindSolid);
    fill.slots[3] = RGB(255, 0, 0);
    // The ellipse has its centre at (16, 16) and a radius of 12. (16, 5) is 11 away and painted,
    // while (6, 6) is about 14 away and stays white.
    EXPECT_EQ(FillEllipseShape(dc, 4, 4, 28, 28, 4, 4, 24, 24, &fill, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(At(16, 16), 0xFF0000u);
    EXPECT_EQ(At(16, 5), 0xFF0000u);
    EXPECT_EQ(At(6, 6), 0xFFFFFFu);  // outside the curve, inside the box

    Clear();
    EXPECT_EQ(FillRoundedRect(dc, 4, 4, 28, 28, 12, 12, 4, 4, 24, 24, &fill, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(At(5, 16), 0xFF0000u);
    EXPECT_EQ(At(16, 5), 0xFF0000u);
    EXPECT_EQ(At(4, 4), 0xFFFFFFu);

    // A chord across the middle fills one half only.
    Clear();
    EXPECT_EQ(FillArc225(dc, 4, 4, 28, 28, 28, 16, 4, 16, 4, 4, 24, 24, &fill, 0, nullptr, 0, 0), 1);
    // Which half is filled is left open; the test demands that exactly one of the two probes is
    // red.
    EXPECT_NE(At(16, 8) == 0xFF0000u, At(16, 24) == 0xFF0000u);

    // Both directions of a pie: together they cover the whole ellipse.
    Clear();
    // The argument after the end points picks the direction. The half painted here is remembered,
    // and the next call with 0 must paint the opposite one.
    EXPECT_EQ(FillArc224Entry(dc, 4, 4, 28, 28, 28, 16, 4, 16, 1, 4, 4, 24, 24, &fill, 0, nullptr, 0, 0), 1);
    const bool upper = At(16, 8) == 0xFF0000u;
    EXPECT_NE(upper, At(16, 24) == 0xFF0000u);
    Clear();
    EXPECT_EQ(FillArc224(dc, 4, 4, 28, 28, 28, 16, 4, 16, 0, 4, 4, 24, 24, &fill, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(At(16, 8) == 0xFF0000u, !upper);

    Clear();
    // Kinds without paint succeed for figures too, and the centre pixel below confirms that
    // nothing was drawn.
    for (int kind : {kFillKindNone, kFillKindBackground}) {
        const PDFillAttr none = Fill(kind);
        EXPECT_EQ(FillEllipseShape(dc, 4, 4, 28, 28, 4, 4, 24, 24, &none, 0, nullptr, 0, 0), 1);
        EXPECT_EQ(FillArc225(dc, 4, 4, 28, 28, 28, 16, 4, 16, 4, 4, 24, 24, &none, 0, nullptr, 0, 0), 1);
    }
    EXPECT_EQ(At(16, 16), 0xFFFFFFu);
}

TEST(ShapeRegions, FigureRegionsAndTheirRefusals) {
    HDC dc = CreateCompatibleDC(nullptr);
    PDFillAttr solid;
    solid.slots[0] = kFillKindSolid;
    PDFillAttr background;
    background.slots[0] = uint32_t(kFillKindBackground);
    POINT triangle[3] = {{0, 0}, {20, 0}, {0, 10}};
    RECT box{};
    HRGN shape = CreateShapeRegion(dc, triangle, 3, 0, 0, 20, 10, &solid, 0, nullptr);
    ASSERT_NE(shape, nullptr);
    GetRgnBox(shape, &box);
    // Converting the outline to device pixels may round by one, hence the tolerance here and in
    // the boxes below.
    EXPECT_NEAR(box.right, 20, 1);
    EXPECT_NEAR(box.bottom, 10, 1);
    DeleteObject(shape);
    // Too few points give no region. The next call has a valid triangle, so there it is the
    // background kind that leads to null.
    EXPECT_EQ(CreateShapeRegion(dc, triangle, 1, 0, 0, 20, 10, &solid, 0, nullptr), nullptr);
    EXPECT_EQ(CreateShapeRegion(dc, triangle, 3, 0, 0, 20, 10, &background, 0, nullptr), nullptr);

    HRGN ellipse = CreateEllipseRegion(dc, 0, 0, 40, 20, 0, nullptr);
    ASSERT_NE(ellipse, nullptr);
    GetRgnBox(ellipse, &box);
    EXPECT_NEAR(box.right, 40, 1);
    EXPECT_NEAR(box.bottom, 20, 1);
    DeleteObject(ellipse);
    // A quarter turn about the middle stands the ellipse up.
    const POINT middle{20, 10};
    // Turned by 90 degrees about (20, 10), the 40 x 20 box becomes 20 wide and 40 high, reaching
    // from y = -10 to 30.
    ellipse = CreateEllipseRegion(dc, 0, 0, 40, 20, 1.5707964f, &middle);
    GetRgnBox(ellipse, &box);
    EXPECT_NEAR(box.bottom - box.top, 40, 2);
    EXPECT_NEAR(box.right - box.left, 20, 2);
    DeleteObject(ellipse);

    // In a mapped context the chord's ends are converted with its box.
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1, 1, nullptr);
    SetViewportExtEx(dc, 2, 2, nullptr);
    HRGN chord = CreateArc225Region(dc, 0, 0, 20, 20, 20, 10, 0, 10, 0, nullptr);
    ASSERT_NE(chord, nullptr);
    GetRgnBox(chord, &box);
    // The region is in device units: the width of 20 becomes 40, and half the height, 10, becomes
    // 20.
    EXPECT_NEAR(box.right - box.left, 40, 1);
    EXPECT_NEAR(box.bottom - box.top, 20, 1);
    // The cut at y = 10 lies at 20 in device units, so the half must sit wholly below or above it,
    // within a pixel. End points left unconverted would move the cut.
    EXPECT_TRUE(box.top >= 19 || box.bottom <= 21) << box.top << " " << box.bottom;
    DeleteObject(chord);
    DeleteDC(dc);
}

}  // namespace
