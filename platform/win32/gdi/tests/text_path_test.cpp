// Text drawn while a path is open: its glyphs' outlines join the path and nothing is painted.
#include "gdi_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct TpBox {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    void Add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

TpBox TpPixelsBox(DibCanvas& c) {
    TpBox box;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.Rgb(x, y) != kWhite)
                box.Add(x, y);
    return box;
}

HFONT TpSansFont(int height) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWeight = FW_NORMAL;
    std::strncpy(lf.lfFaceName, "Liberation Sans", LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

TEST(TextPath, GlyphOutlinesJoinThePathWhereTheTextWouldBeDrawn) {
    HFONT font = TpSansFont(-60);
    // Where TextOut draws an H.
    DibCanvas drawn(200, 120);
    drawn.Fill(kWhite);
    HGDIOBJ oldFont = SelectObject(drawn.dc, font);
    SetBkMode(drawn.dc, TRANSPARENT);
    ASSERT_TRUE(TextOutA(drawn.dc, 30, 20, "H", 1));
    const TpBox ink = TpPixelsBox(drawn);
    ASSERT_GE(ink.right, 0);
    SelectObject(drawn.dc, oldFont);

    // The same inside a path: nothing painted, one closed outline of twelve corners.
    DibCanvas traced(200, 120);
    traced.Fill(kWhite);
    oldFont = SelectObject(traced.dc, font);
    SetBkMode(traced.dc, OPAQUE);
    ASSERT_TRUE(BeginPath(traced.dc));
    ASSERT_TRUE(TextOutA(traced.dc, 30, 20, "H", 1));
    ASSERT_TRUE(EndPath(traced.dc));
    EXPECT_LT(TpPixelsBox(traced).right, 0);
    const int count = GetPath(traced.dc, nullptr, nullptr, 0);
    ASSERT_EQ(count, 12);
    std::vector<POINT> points(static_cast<size_t>(count));
    std::vector<BYTE> types(static_cast<size_t>(count));
    ASSERT_EQ(GetPath(traced.dc, points.data(), types.data(), count), count);
    EXPECT_EQ(types.front(), PT_MOVETO);
    EXPECT_EQ(types.back(), PT_LINETO | PT_CLOSEFIGURE);
    TpBox outline;
    for (const POINT& p : points)
        outline.Add(p.x, p.y);
    // The outline bounds the ink: edges within a pixel (the ink's last row and column are the
    // pixels just inside the outline's right and bottom edges).
    EXPECT_NEAR(outline.left, ink.left, 1);
    EXPECT_NEAR(outline.top, ink.top, 1);
    EXPECT_NEAR(outline.right, ink.right + 1, 1);
    EXPECT_NEAR(outline.bottom, ink.bottom + 1, 1);

    // Filled, the path covers what TextOut drew.
    HGDIOBJ oldBrush = SelectObject(traced.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(FillPath(traced.dc));
    const TpBox filled = TpPixelsBox(traced);
    EXPECT_NEAR(filled.left, ink.left, 1);
    EXPECT_NEAR(filled.right, ink.right, 1);
    EXPECT_NEAR(filled.top, ink.top, 1);
    EXPECT_NEAR(filled.bottom, ink.bottom, 1);
    SelectObject(traced.dc, oldBrush);
    SelectObject(traced.dc, oldFont);
    DeleteObject(font);
}

TEST(TextPath, UpdatingTheCurrentPositionMovesItPastTheOutlines) {
    HFONT font = TpSansFont(-40);
    DibCanvas c(300, 100);
    HGDIOBJ oldFont = SelectObject(c.dc, font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(c.dc, "HH", 2, &size));
    SetTextAlign(c.dc, TA_UPDATECP);
    MoveToEx(c.dc, 10, 10, nullptr);
    ASSERT_TRUE(BeginPath(c.dc));
    ASSERT_TRUE(TextOutA(c.dc, 0, 0, "HH", 2));
    POINT at{};
    GetCurrentPositionEx(c.dc, &at);
    EXPECT_EQ(at.x, 10 + size.cx);
    EXPECT_EQ(at.y, 10);
    ASSERT_TRUE(EndPath(c.dc));
    EXPECT_EQ(GetPath(c.dc, nullptr, nullptr, 0), 24);  // two outlines, from the position
    SelectObject(c.dc, oldFont);
    DeleteObject(font);
}

}  // namespace
