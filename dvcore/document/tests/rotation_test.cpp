// Turning points, rectangles and bitmaps with the page.
#include "rotation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../objects/annotation_objects.h"

namespace {

// Checks the page-turning helpers against worked numbers, going from plain angles through points,
// rectangles and view points to real GDI bitmaps, and last to a pointer's name tag drawn on a
// turned page. Turns run clockwise: in a 100 x 200 box a quarter turn sends (x, y) to (200 - y,
// x). An angle of 45 leaves the outputs alone or gives a null bitmap. BitmapPixels reads bitmaps
// back for comparison, and the tag test installs its own annotation host, which has to be put back
// at the end.
TEST(Rotation, InverseAnglesTurnBack) {
    struct Case {
        int degrees;
        int inverse;
    } cases[] = {{0, 0}, {90, 270}, {180, 180}, {270, 90}, {360, 360}, {-90, 90}, {450, 270}};
    // Angles outside one turn count by their remainder: 450 acts as 90 and gives 270, -90 acts as
    // 270 and gives 90. A full 360 stays 360 instead of becoming 0.
    for (const Case& c : cases) {
        EXPECT_EQ(PDInverseRotation(c.degrees), c.inverse) << c.degrees;
    }
}

TEST(Rotation, PointsAndRectanglesTurnInTheirBox) {
    struct Case {
        int degrees;
        POINT point;
        RECT rect;
    } cases[] = {
        {0, {10, 20}, {10, 20, 30, 60}},
        {90, {180, 10}, {140, 10, 180, 30}},
        {180, {90, 180}, {70, 140, 90, 180}},
        {270, {20, 90}, {20, 70, 60, 90}},
    };
    // For (10, 20), 180 gives (100 - 10, 200 - 20) = (90, 180) and 270 gives (20, 100 - 10) = (20,
    // 90). A rectangle's edges change roles but must come out ordered: at 90 the old bottom 60
    // becomes the left edge, 200 - 60 = 140.
    for (const Case& c : cases) {
        // Starts from a value that no case expects, so a call that writes nothing fails, even at 0
        // degrees.
        POINT point = {-1, -1};
        PDRotatePointInBox(10, 20, 100, 200, c.degrees, &point);
        EXPECT_EQ(point.x, c.point.x) << c.degrees;
        EXPECT_EQ(point.y, c.point.y) << c.degrees;
        RECT rect = {};
        PDRotateRect(10, 20, 30, 60, 100, 200, c.degrees, &rect);
        EXPECT_EQ(rect.left, c.rect.left) << c.degrees;
        EXPECT_EQ(rect.top, c.rect.top) << c.degrees;
        EXPECT_EQ(rect.right, c.rect.right) << c.degrees;
        EXPECT_EQ(rect.bottom, c.rect.bottom) << c.degrees;
    }
    POINT untouched = {7, 8};
    PDRotatePointInBox(1, 2, 100, 200, 45, &untouched);
    EXPECT_EQ(untouched.x, 7);
    RECT kept = {1, 2, 3, 4};
    PDRotateRect(10, 20, 30, 60, 100, 200, 45, &kept);
    EXPECT_EQ(kept.right, 3);
}

TEST(Rotation, ViewPointsWithoutAnActiveViewTurnInThePageBox) {
    // Page 100 x 200 in a view 300 x 400, no scrolling.
    POINT point = {10, 20};
    PDRotateViewPoint(100, 200, 300, 400, &point, 90);
    // x' = 10 + 400 - 100 = 310, y' = 20; then (W - y', x').
    EXPECT_EQ(point.x, 80);
    EXPECT_EQ(point.y, 310);
    // Without a turn the 400 - 100 = 300 shift of the case above must not be applied.
    POINT same = {10, 20};
    PDRotateViewPoint(100, 200, 300, 400, &same, 0);
    EXPECT_EQ(same.x, 10);
    EXPECT_EQ(same.y, 20);
}

// The bitmap must not be selected into a DC while GetDIBits reads it.
std::vector<uint32_t> BitmapPixels(HBITMAP bitmap, int width, int height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from the top down, so the first pixel is the top left one.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    for (uint32_t& pixel : pixels) {
        // BI_RGB gives the top byte no colour meaning, so it is masked out before comparing.
        pixel &= 0xFFFFFF;
    }
    return pixels;
}

TEST(Rotation, BitmapsTurnByQuarterTurnsOnly) {
    // 4 x 2: each pixel its own colour.
    std::vector<uint32_t> source = {1, 2, 3, 4, 5, 6, 7, 8};
    HBITMAP bitmap = CreateBitmap(4, 2, 1, 32, source.data());
    ASSERT_NE(bitmap, nullptr);
    // Shows that creating and reading back keep the pixel order, so a later mismatch comes from
    // the turn itself.
    ASSERT_EQ(BitmapPixels(bitmap, 4, 2), source);
    EXPECT_EQ(PDRotateBitmap(bitmap, 45, nullptr), nullptr);
    EXPECT_EQ(PDRotateBitmap(nullptr, 90, nullptr), nullptr);
    struct Case {
        int degrees;
        int width;
        int height;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {90, 2, 4, {5, 1, 6, 2, 7, 3, 8, 4}},
        {180, 4, 2, {8, 7, 6, 5, 4, 3, 2, 1}},
        {270, 2, 4, {4, 8, 3, 7, 2, 6, 1, 5}},
        {-90, 2, 4, {4, 8, 3, 7, 2, 6, 1, 5}},
    };
    // The source rows are 1 2 3 4 over 5 6 7 8. At 90 the left column read upwards, 5 1, becomes
    // the top row; at 270 the right column read downwards, 4 8, does.
    for (const Case& c : cases) {
        HBITMAP turned = PDRotateBitmap(bitmap, c.degrees, nullptr);
        ASSERT_NE(turned, nullptr) << c.degrees;
        BITMAP info = {};
        GetObjectA(turned, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, c.width) << c.degrees;
        EXPECT_EQ(info.bmHeight, c.height) << c.degrees;
        EXPECT_EQ(BitmapPixels(turned, c.width, c.height), c.pixels) << c.degrees;
        DeleteObject(turned);
    }
    DeleteObject(bitmap);
}

// The host's pageRotation callback reads this, so the loop can change the turn without installing
// another host.
int g_pointerPageTurn = 0;

// A pointer's name tag lies beside its point as the reader sees the turned page: left of it
// unturned, then below, right of and above it as the page turns by quarters.
TEST(Rotation, PointerTagsStayBesideThePointOnTurnedPages) {
    // The test's host is a local, so the earlier pointer is kept and set again before that local
    // goes away.
    const PDAnnotationHost* old = PDGetAnnotationHost();
    PDAnnotationHost host;
    host.pageRotation = [] { return g_pointerPageTurn; };
    host.rotateBitmap = [](HBITMAP bitmap, int degrees) { return PDRotateBitmap(bitmap, degrees, nullptr); };
    PDSetAnnotationHost(&host);
    struct Case {
        int turn;
        RECT side;  // where every pixel of the tag lies, relative to the point
    } cases[] = {
        {0, {-200, -20, 1, 20}},
        {90, {-20, 0, 20, 200}},
        {180, {0, -20, 200, 20}},
        {270, {-20, -200, 20, 1}},
    };
    constexpr int kSize = 300;
    constexpr POINT kAt{150, 150};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.turn);
        g_pointerPageTurn = c.turn;
        HDC dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        // Rows run from the top down here too, so pixel (x, y) lies at y * kSize + x.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ previous = SelectObject(dc, bitmap);
        PatBlt(dc, 0, 0, kSize, kSize, WHITENESS);
        CPDAnnoPointer pointer;
        PDPointerRecord record;
        record.color[1] = 160;
        record.x = static_cast<SHORT>(kAt.x);
        record.y = static_cast<SHORT>(kAt.y);
        pointer.SetRecord(record);
        pointer.SetName(u"Ann");
        pointer.Draw(&dc, 0);
        // GDI may batch its drawing; the section's memory can be read directly once the batch is
        // flushed.
        GdiFlush();
        int inside = 0;
        int outside = 0;
        const auto* pixels = static_cast<const uint32_t*>(bits);
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                // Green 160 is 0xA0 in the middle byte. The exact match skips the white ground and
                // any blended edge pixels.
                if ((pixels[y * kSize + x] & 0xFFFFFF) != 0x00A000) {
                    continue;
                }
                // The side is half open: for turn 0, right = 1 still admits the point's own
                // column, x = 150, but not 151.
                const bool in = x - kAt.x >= c.side.left && x - kAt.x < c.side.right && y - kAt.y >= c.side.top &&
                                y - kAt.y < c.side.bottom;
                ++(in ? inside : outside);
            }
        }
        // Without a minimum count, a tag that was not drawn at all would pass the check for stray
        // pixels.
        EXPECT_GT(inside, 300);
        EXPECT_EQ(outside, 0);
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    PDSetAnnotationHost(old);
}

}  // namespace
