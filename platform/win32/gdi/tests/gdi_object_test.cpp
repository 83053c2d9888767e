// The handle table's count of live objects, as GetGuiResources reports it.
#include "gdi_fixture.h"

#include <win32/resource_counts.h>

namespace {

DWORD Live() { return GetGuiResources(nullptr, GR_GDIOBJECTS); }

TEST(GdiObjects, LiveObjectsAreCountedUntilDeletedAndStockObjectsNever) {
    const DWORD before = Live();
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HBRUSH brush = CreateSolidBrush(0xFF);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 4, 4);
    HRGN region = CreateRectRgn(0, 0, 2, 2);
    EXPECT_EQ(Live(), before + 5);
    EXPECT_EQ(GetGuiResources(nullptr, GR_USEROBJECTS), 0u);
    GetStockObject(BLACK_BRUSH);
    GetStockObject(DEFAULT_GUI_FONT);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_PEN)));
    EXPECT_EQ(Live(), before + 5);
    // Pen, brush and region go; the DC and the bitmap selected into it remain.
    HGDIOBJ old = SelectObject(dc, bitmap);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_TRUE(DeleteObject(region));
    EXPECT_EQ(Live(), before + 2);
    SelectObject(dc, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(dc));
    EXPECT_EQ(Live(), before);
}

}  // namespace
