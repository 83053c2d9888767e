// GDI helpers: masked copies in both families, weighted blends, captures, pictures turned or
// sheared over a backdrop, and null inputs.
#include "gdi_helpers.h"

#include <gtest/gtest.h>

namespace {

// Owns a memory context with a 32-bit bitmap of one colour selected into it, so a test can hand
// the helpers a drawable target and read the result with GetPixel. CreateBitmap names the depth
// outright, because a bitmap made compatible with a new memory context would be monochrome and
// lose the colours compared here.
struct MemoryDc {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    MemoryDc(int w, int h, COLORREF fill) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        HBRUSH b = CreateSolidBrush(fill);
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
    ~MemoryDc() {
        // The first bitmap goes back before the delete, because GDI does not delete a bitmap that
        // is still selected into a context.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

TEST(GdiHelpers, MaskedCopyIsTheSameInEveryFamilyAndBothSenses) {
    // On a little-endian machine 0x00F0 lies in memory as F0 00. The first byte, 11110000, sets
    // pixels 0 to 3 and the second only pads the row to 16 bits; 0x000F sets pixels 4 to 7 in the
    // same way.
    const uint16_t mask[4] = {0x00F0, 0x00F0, 0x000F, 0x000F};  // 8 x 4, rows of 16 bits, first byte first
    for (BOOL invert : {FALSE, TRUE}) {
        COLORREF seen[2][8];
        for (int k = 0; k < 2; ++k) {
            MemoryDc target(8, 4, RGB(0, 0, 255)), source(8, 4, RGB(255, 0, 0));
            RECT r{0, 0, 8, 4};
            ASSERT_TRUE(GdiMaskBlitForFamily(&target.dc, &source.dc, &r, 8, 4, mask, invert, k == 0 ? 3 : 5));
            // Columns 0 to 3 are read in row 0 and columns 4 to 7 in row 2, so each sample falls
            // on a set mask bit. That is why the expectation below uses a constant: red from the
            // source when not inverted, blue from the target when inverted.
            for (int x = 0; x < 8; ++x)
                seen[k][x] = GetPixel(target.dc, x, x < 4 ? 0 : 2);
        }
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(seen[0][x], seen[1][x]) << x;
            bool set = true;  // pixels 0-3 of rows 0-1 and 4-7 of rows 2-3 are set
            EXPECT_EQ(seen[1][x], (set != bool(invert)) ? RGB(255, 0, 0) : RGB(0, 0, 255)) << invert << x;
        }
    }
    EXPECT_FALSE(GdiMaskBlit(nullptr, nullptr, nullptr, 1, 1, mask, FALSE));
}

// The weight belongs to the picture already in the target, not to the source. Within half a
// percent of either end the helper returns FALSE, yet at 0.005 the target still ends up holding
// the source, so FALSE does not mean that nothing was drawn.
TEST(GdiHelpers, AlphaBlendWeighsTheExistingPicture) {
    RECT r{0, 0, 2, 2};
    {
        MemoryDc target(2, 2, RGB(200, 100, 0)), source(2, 2, RGB(0, 50, 255));
        EXPECT_FALSE(GdiAlphaBlendRect(&target.dc, &source.dc, &r, 0.995f));
        EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(200, 100, 0));
        EXPECT_FALSE(GdiAlphaBlendRect(&target.dc, &source.dc, &r, 0.005f));
        EXPECT_EQ(GetPixel(target.dc, 1, 1), RGB(0, 50, 255));
    }
    // Odd sums show the rounding: (201 + 0) / 2 = 100.5 gives 100, (100 + 51) / 2 = 75.5 gives 75
    // and (0 + 255) / 2 = 127.5 gives 127.
    MemoryDc target(2, 2, RGB(201, 100, 0)), source(2, 2, RGB(0, 51, 255));
    EXPECT_TRUE(GdiAlphaBlendRect(&target.dc, &source.dc, &r, 0.5f));
    EXPECT_EQ(GetPixel(target.dc, 0, 0), RGB(100, 75, 127));  // means rounded down
    EXPECT_EQ(GetMapMode(target.dc), MM_TEXT);
}

TEST(GdiHelpers, CaptureRefusesInvertedRectanglesOnly) {
    MemoryDc screen(10, 10, RGB(1, 2, 3));
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    // Right (4) lies left of left (5), which is refused. The next rectangle has equal sides, so
    // its width is 0, and that is accepted and hands back a context and a bitmap which the caller
    // must delete.
    RECT inverted{5, 0, 4, 5};
    EXPECT_FALSE(GdiCopyRectToMemDC(&memory, &bitmap, &screen.dc, &inverted));
    RECT empty{3, 0, 3, 5};
    EXPECT_TRUE(GdiCopyRectToMemDC(&memory, &bitmap, &screen.dc, &empty));
    DeleteObject(bitmap);
    DeleteDC(memory);
    RECT part{2, 2, 6, 6};
    ASSERT_TRUE(GdiCopyRectToMemDC(&memory, &bitmap, &screen.dc, &part));
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 4);
    // The test selects the captured bitmap itself before reading it. Pixel (0, 0) of the capture
    // stands for (2, 2) of the screen context, and the width is 6 - 2 = 4.
    HGDIOBJ old = SelectObject(memory, bitmap);
    EXPECT_EQ(GetPixel(memory, 0, 0), RGB(1, 2, 3));
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}

TEST(GdiHelpers, CopiesAndFillsWorkInDeviceUnits) {
    MemoryDc source(4, 4, RGB(9, 8, 7));
    // The bitmap being copied is still selected into its own context here. The copy is a separate
    // object that the caller owns, so it can be selected into another context for reading.
    HBITMAP copy = GdiCopyBitmap(&source.dc, source.bitmap);
    ASSERT_NE(copy, nullptr);
    HDC probe = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(probe, copy);
    EXPECT_EQ(GetPixel(probe, 3, 3), RGB(9, 8, 7));
    SelectObject(probe, old);
    DeleteDC(probe);
    DeleteObject(copy);
    EXPECT_EQ(GdiCopyBitmap(nullptr, source.bitmap), nullptr);
    // The mapping mode comes first because GDI ignores extents set under MM_TEXT. With a window of
    // 1 and a viewport of 2, one logical unit covers two device pixels, so the point (2, 2) below
    // becomes (4, 4).
    SetMapMode(source.dc, MM_ANISOTROPIC);
    SetWindowExtEx(source.dc, 1, 1, nullptr);
    SetViewportExtEx(source.dc, 2, 2, nullptr);
    RECT r{0, 0, 1, 1};
    GdiFillWithColor(&source.dc, RGB(255, 0, 0), &r);
    EXPECT_EQ(GetPixel(source.dc, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GetScreenBitsPerPixel(), 32);
    POINT pts[2] = {{1, 1}, {2, 2}};
    EXPECT_TRUE(GdiLPtoDPRect(&source.dc, pts));
    EXPECT_EQ(pts[1].x, 4);
    EXPECT_FALSE(GdiLPtoDPRect(&source.dc, nullptr));
}

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kBackdrop = RGB(128, 128, 128);
// White fills the targets beforehand, so a pixel the helper never wrote can be told from both the
// backdrop and the picture.
constexpr COLORREF kUnset = RGB(255, 255, 255);

// Gives each pixel of the small pictures used here its own colour, so a wrong turn or shift shows
// up at once. Blue stays at 90, which keeps these colours apart from the key, the backdrop and
// white.
COLORREF PictureColour(int x, int y) { return RGB(20 + 50 * x, 30 + 40 * y, 90); }

// Paints a width x height picture at (left, top), its (0, 0) pixel in the key colour.
void PaintPicture(HDC dc, int left, int top, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            SetPixel(dc, left + x, top + y, x == 0 && y == 0 ? kKey : PictureColour(x, y));
}

// The colour a picture pixel leaves on the result: the backdrop where it is the key.
COLORREF Shown(POINT p) { return p.x == 0 && p.y == 0 ? kBackdrop : PictureColour(p.x, p.y); }

TEST(GdiHelpers, TurnsThePictureClockwiseAndCentresItOverTheBackdrop) {
    struct Case {
        float angle;
        int turned_width, turned_height;
        POINT (*source)(int u, int v);  // the picture pixel shown at (u, v) of the turned picture
    };
    // At 90 degrees the top-left pixel (0, 0) of the turned picture shows picture pixel (0, 1),
    // the old bottom-left one, which is a clockwise turn. The key pixel moves to u = 1, v = 0, the
    // top-right corner.
    const Case cases[] = {
        {0, 4, 2, [](int u, int v) { return POINT{u, v}; }},
        {90, 2, 4, [](int u, int v) { return POINT{v, 1 - u}; }},
        {180, 4, 2, [](int u, int v) { return POINT{3 - u, 1 - v}; }},
        {-90, 2, 4, [](int u, int v) { return POINT{3 - v, u}; }},
    };
    for (const Case& c : cases) {
        MemoryDc picture(6, 6, kUnset), backdrop(6, 6, kBackdrop);
        PaintPicture(picture.dc, 0, 0, 4, 2);
        RECT picture_rect{10, 10, 14, 12}, backdrop_rect{3, 3, 9, 9};  // only their sizes count
        ASSERT_TRUE(GdiRotateOverRect(&picture.dc, &backdrop.dc, c.angle, &picture_rect, &backdrop_rect, kKey));
        // The result starts at (0, 0) of the picture's own context and is as large as the backdrop
        // rectangle. A 4 x 2 picture in 6 x 6 starts at (1, 2); turned by 90 degrees it is 2 x 4
        // and starts at (2, 1).
        const int left = (6 - c.turned_width) / 2, top = (6 - c.turned_height) / 2;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) {
                const int u = x - left, v = y - top;
                const bool inside = u >= 0 && u < c.turned_width && v >= 0 && v < c.turned_height;
                EXPECT_EQ(GetPixel(picture.dc, x, y), inside ? Shown(c.source(u, v)) : kBackdrop)
                    << c.angle << " at " << x << "," << y;
            }
    }
}

TEST(GdiHelpers, TurnedPictureLargerThanTheBackdropShowsItsTopLeftPart) {
    MemoryDc picture(4, 4, kUnset), backdrop(4, 4, kBackdrop);
    PaintPicture(picture.dc, 0, 0, 4, 4);
    SetMapMode(picture.dc, MM_ANISOTROPIC);  // the helper works in device units whatever the mapping
    SetViewportOrgEx(picture.dc, 1, 1, nullptr);
    RECT picture_rect{0, 0, 4, 4}, backdrop_rect{0, 0, 3, 2};
    ASSERT_TRUE(GdiRotateOverRect(&picture.dc, &backdrop.dc, 90, &picture_rect, &backdrop_rect, kKey));
    EXPECT_EQ(GetMapMode(picture.dc), MM_ANISOTROPIC);
    // GetPixel takes logical coordinates, so the mapping is put back to MM_TEXT with a zero origin
    // before device pixels are compared.
    SetMapMode(picture.dc, MM_TEXT);
    SetViewportOrgEx(picture.dc, 0, 0, nullptr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const COLORREF before = x == 0 && y == 0 ? kKey : PictureColour(x, y);
            // Only the 3 x 2 part is replaced and the rest keeps the painted picture. The key
            // pixel of the turned picture lies at x = 3, just outside that part, so no backdrop
            // shows through here.
            EXPECT_EQ(GetPixel(picture.dc, x, y), x < 3 && y < 2 ? Shown(POINT{y, 3 - x}) : before) << x << "," << y;
        }
}

TEST(GdiHelpers, ShearedPictureIsLaidFromTheBackdropsTopLeftAndClipped) {
    struct Case {
        float angle;
        int shift[4];  // where each row of the sheared picture starts, top row first
    };
    const Case cases[] = {{0, {0, 0, 0, 0}}, {45, {2, 3, 2, 1}}};
    for (const Case& c : cases) {
        MemoryDc target(12, 8, kUnset), backdrop(8, 8, kBackdrop);
        PaintPicture(target.dc, 1, 1, 2, 4);
        RECT picture_rect{1, 1, 3, 5}, backdrop_rect{6, 2, 10, 7};  // a 4 x 5 backdrop clips the shear
        ASSERT_TRUE(GdiBlendBitmapRect(&target.dc, &backdrop.dc, &picture_rect, &backdrop_rect, c.angle, kKey));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x) {
                // Row 4 lies below the four picture rows, so -1 stands for backdrop alone. At 45
                // degrees row 1 starts at column 3, so its second pixel would fall in column 4 and
                // is clipped.
                const int u = y < 4 ? x - c.shift[y] : -1;
                const COLORREF expected = u == 0 || u == 1 ? Shown(POINT{u, y}) : kBackdrop;
                EXPECT_EQ(GetPixel(target.dc, 6 + x, 2 + y), expected) << c.angle << " at " << x << "," << y;
            }
        // The columns on both sides of the 4-wide result stay white, and the source picture at (1,
        // 1) survives, since the result is laid at the backdrop rectangle's place in the target.
        EXPECT_EQ(GetPixel(target.dc, 10, 2), kUnset);
        EXPECT_EQ(GetPixel(target.dc, 5, 2), kUnset);
        EXPECT_EQ(GetPixel(target.dc, 2, 1), PictureColour(1, 0));
    }
}

TEST(GdiHelpers, OverlaysRefuseMissingAndUpsideDownRectanglesWithoutDrawing) {
    MemoryDc picture(4, 4, kUnset), backdrop(4, 4, kBackdrop);
    const RECT good{0, 0, 2, 2}, inverted_x{2, 0, 1, 2}, inverted_y{0, 2, 2, 1}, empty{1, 1, 1, 2};
    const RECT* bad[] = {nullptr, &inverted_x, &inverted_y};
    // Each bad rectangle is tried in both positions of both helpers, with a good one in the other,
    // so that neither argument's check can stand in for the other's.
    for (const RECT* r : bad) {
        EXPECT_FALSE(GdiRotateOverRect(&picture.dc, &backdrop.dc, 0, r, &good, kKey));
        EXPECT_FALSE(GdiRotateOverRect(&picture.dc, &backdrop.dc, 0, &good, r, kKey));
        EXPECT_FALSE(GdiBlendBitmapRect(&picture.dc, &backdrop.dc, r, &good, 0, kKey));
        EXPECT_FALSE(GdiBlendBitmapRect(&picture.dc, &backdrop.dc, &good, r, 0, kKey));
    }
    // An empty rectangle passes the checks but has no picture to make.
    EXPECT_FALSE(GdiRotateOverRect(&picture.dc, &backdrop.dc, 0, &empty, &good, kKey));
    EXPECT_FALSE(GdiBlendBitmapRect(&picture.dc, &backdrop.dc, &good, &empty, 0, kKey));
    EXPECT_FALSE(GdiRotateOverRect(nullptr, &backdrop.dc, 0, &good, &good, kKey));
    EXPECT_FALSE(GdiBlendBitmapRect(&picture.dc, nullptr, &good, &good, 0, kKey));
    EXPECT_EQ(GetPixel(picture.dc, 0, 0), kUnset);
    EXPECT_EQ(GetMapMode(picture.dc), MM_TEXT);
}

}  // namespace
