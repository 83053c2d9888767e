// Metafiles as other readers see them: bounds, descriptions and world transforms.
#include "gdi_fixture.h"

#include <cstring>
#include <functional>

namespace {

ENHMETAHEADER HeaderOf(HENHMETAFILE emf) {
    ENHMETAHEADER h{};
    EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
    return h;
}

HENHMETAFILE Record(const std::function<void(HDC)>& draw, const char* description = nullptr) {
    HDC rec = CreateEnhMetaFileA(nullptr, nullptr, nullptr, description);
    EXPECT_NE(rec, nullptr);
    draw(rec);
    return CloseEnhMetaFile(rec);
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Header bounds are inclusive device pixels; calls without a pen add no pen width.
TEST(MetafileBounds, InclusiveAndWidenedOnlyByPens) {
    struct Case {
        const char* what;
        std::function<void(HDC)> draw;
        RECT bounds;
    } cases[] = {
        {"FillRect", [](HDC dc) {
             RECT r{10, 20, 50, 60};
             FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         }, {10, 20, 49, 59}},
        {"Rectangle with a one-pixel pen", [](HDC dc) { Rectangle(dc, 10, 20, 50, 60); }, {10, 20, 49, 59}},
        {"Ellipse with a five-pixel pen", [](HDC dc) {
             HPEN pen = CreatePen(PS_SOLID, 5, 0);
             HGDIOBJ old = SelectObject(dc, pen);
             Ellipse(dc, 10, 20, 50, 60);
             SelectObject(dc, old);
             DeleteObject(pen);
         }, {8, 18, 51, 61}},
        {"Polyline", [](HDC dc) {
             const POINT pts[] = {{5, 7}, {30, 40}};
             Polyline(dc, pts, 2);
         }, {5, 7, 30, 40}},
        {"StretchDIBits", [](HDC dc) {
             BITMAPINFO bi{};
             bi.bmiHeader.biSize = sizeof bi.bmiHeader;
             bi.bmiHeader.biWidth = 2;
             bi.bmiHeader.biHeight = 2;
             bi.bmiHeader.biPlanes = 1;
             bi.bmiHeader.biBitCount = 32;
             const uint32_t px[4] = {0xFF0000, 0xFF00, 0xFF, 0};
             StretchDIBits(dc, 3, 4, 20, 10, 0, 0, 2, 2, px, &bi, DIB_RGB_COLORS, SRCCOPY);
         }, {3, 4, 22, 13}},
        {"FillRgn", [](HDC dc) {
             HRGN rgn = CreateRectRgn(1, 2, 11, 12);
             FillRgn(dc, rgn, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
             DeleteObject(rgn);
         }, {1, 2, 10, 11}},
    };
    for (const Case& c : cases) {
        HENHMETAFILE emf = Record(c.draw);
        ASSERT_NE(emf, nullptr) << c.what;
        ENHMETAHEADER h = HeaderOf(emf);
        EXPECT_TRUE(SameRect(h.rclBounds, c.bounds))
            << c.what << ": " << h.rclBounds.left << "," << h.rclBounds.top << "," << h.rclBounds.right << ","
            << h.rclBounds.bottom;
        DeleteEnhMetaFile(emf);
    }
}

TEST(MetafileDescription, NullDescriptionIsNone) {
    HENHMETAFILE emf = Record([](HDC dc) { Rectangle(dc, 0, 0, 4, 4); });
    ASSERT_NE(emf, nullptr);
    ENHMETAHEADER h = HeaderOf(emf);
    EXPECT_EQ(h.nDescription, 0u);
    EXPECT_EQ(h.offDescription, 0u);
    EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), h.nBytes);
    DeleteEnhMetaFile(emf);
}

}  // namespace
