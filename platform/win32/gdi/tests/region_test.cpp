// Region combination, region data, clipping and the coordinate mapping.
#include "gdi_fixture.h"
#include "coverage.h"
#include "region.h"

#include <random>

namespace {

// The two squares overlap only in 5..10 on both axes, so one probe each in a alone, in both and in
// b alone tells the five modes apart.
TEST(Regions, CombineModesGiveTheirSets) {
    struct Case {
        int mode;
        bool in_a_only, in_both, in_b_only;
        // SIMPLEREGION means one rectangle. AND leaves the 5..10 square and COPY gives a
        // unchanged, while OR, XOR and DIFF leave shapes that need several.
        int result;
    } cases[] = {
        {RGN_AND, false, true, false, SIMPLEREGION}, {RGN_OR, true, true, true, COMPLEXREGION},
        {RGN_XOR, true, false, true, COMPLEXREGION}, {RGN_DIFF, true, false, false, COMPLEXREGION},
        {RGN_COPY, true, true, false, SIMPLEREGION},
    };
    // CombineRgn writes into an existing region, so out starts as an empty one and is overwritten
    // on each pass.
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
    for (const Case& c : cases) {
        EXPECT_EQ(CombineRgn(out, a, b, c.mode), c.result) << c.mode;
        EXPECT_EQ(PtInRegion(out, 1, 1) != 0, c.in_a_only) << c.mode;
        EXPECT_EQ(PtInRegion(out, 7, 7) != 0, c.in_both) << c.mode;
        EXPECT_EQ(PtInRegion(out, 12, 12) != 0, c.in_b_only) << c.mode;
    }
    // A mode outside the RGN_ values must be reported as ERROR.
    EXPECT_EQ(CombineRgn(out, a, b, 99), ERROR);
    DeleteObject(a);
    DeleteObject(b);
    DeleteObject(out);
}

TEST(Regions, RegionDataRoundTripsThroughExtCreateRegion) {
    HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(20, 0, 30, 5);
    // The destination is also a source here, so the result must not depend on a being left intact
    // while it is built.
    CombineRgn(a, a, b, RGN_OR);
    DWORD size = GetRegionData(a, 0, nullptr);
    // Regions are stored as bands of equal rows: rows 0..5 hold two rectangles, 0..10 and 20..30,
    // and rows 5..10 hold one, which makes three.
    ASSERT_EQ(size, sizeof(RGNDATAHEADER) + 3 * sizeof(RECT));
    std::vector<char> buf(size);
    auto* data = reinterpret_cast<RGNDATA*>(buf.data());
    // A buffer one byte short must yield 0 and not a partial copy.
    EXPECT_EQ(GetRegionData(a, size - 1, data), 0u);
    ASSERT_EQ(GetRegionData(a, size, data), size);
    EXPECT_EQ(data->rdh.nCount, 3u);
    HRGN copy = ExtCreateRegion(nullptr, size, data);
    EXPECT_TRUE(EqualRgn(a, copy));
    data->rdh.nCount = 1000;  // more rectangles than the buffer holds
    EXPECT_EQ(ExtCreateRegion(nullptr, size, data), nullptr);
    // The shift moves the first box to x 5..15, so (2, 2) falls out and (7, 2) stays in.
    OffsetRgn(copy, 5, 0);
    EXPECT_FALSE(PtInRegion(copy, 2, 2));
    EXPECT_TRUE(PtInRegion(copy, 7, 2));
    for (HRGN r : {a, b, copy})
        DeleteObject(r);
}

TEST(Regions, PolygonAndEllipticRegions) {
    const POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    HRGN t = CreatePolygonRgn(tri, 3, ALTERNATE);
    EXPECT_TRUE(PtInRegion(t, 2, 2));
    // This point lies in the triangle's bounding box but past its slanted side, where x + y = 20,
    // so a region made from the box alone would fail.
    EXPECT_FALSE(PtInRegion(t, 15, 15));
    RECT box;
    GetRgnBox(t, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    // Only an upper bound is asked for, since the tip narrows to a point and the last columns may
    // hold no pixel.
    EXPECT_LE(box.right, 20);
    HRGN e = CreateEllipticRgn(0, 0, 20, 10);
    EXPECT_TRUE(PtInRegion(e, 10, 5));
    EXPECT_FALSE(PtInRegion(e, 0, 0));
    HRGN rr = CreateRoundRectRgn(0, 0, 20, 20, 8, 8);
    // The middle of the top side is straight and belongs to the region from row 0, while the
    // corner pixel is cut away by the 8 x 8 ellipse.
    EXPECT_TRUE(PtInRegion(rr, 10, 0));
    EXPECT_FALSE(PtInRegion(rr, 0, 0));
    for (HRGN r : {t, e, rr})
        DeleteObject(r);
}

// A corner ellipse larger than the rectangle is cut to the rectangle's own width and height, each
// by its own side: a flat rectangle gets round ends as tall as itself, a tall one as wide.
TEST(Regions, RoundedCornersAreCutToTheirOwnSide) {
    struct Case {
        const char* what;
        RECT rect;
        // Points are judged at pixel centres. In the flat case (1, 10) gives (28.5/30)² +
        // (0.5/10)², about 0.91, so it is inside the end; (2, 1) gives about 1.56, so it is
        // outside.
        std::vector<POINT> in, out;
    } cases[] = {
        // 100 x 20 with 60 x 60 corners: ends of radius 30 across and 10 down.
        {"flat", {0, 0, 100, 20}, {{50, 0}, {50, 19}, {1, 10}, {98, 10}, {30, 1}}, {{2, 1}, {97, 18}, {1, 2}}},
        // 20 x 100 with 60 x 60 corners: ends of radius 10 across and 30 down.
        {"tall", {0, 0, 20, 100}, {{0, 50}, {19, 50}, {10, 1}, {10, 98}, {1, 30}}, {{1, 2}, {18, 97}, {2, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HRGN rounded = CreateRoundRectRgn(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, 60, 60);
        ASSERT_NE(rounded, nullptr);
        RECT box{};
        // Cutting the corners must not shrink the shape: it still touches all four sides of the
        // rectangle.
        GetRgnBox(rounded, &box);
        EXPECT_EQ(box.left, c.rect.left);
        EXPECT_EQ(box.top, c.rect.top);
        EXPECT_EQ(box.right, c.rect.right);
        EXPECT_EQ(box.bottom, c.rect.bottom);
        for (POINT p : c.in)
            EXPECT_TRUE(PtInRegion(rounded, p.x, p.y)) << p.x << "," << p.y;
        for (POINT p : c.out)
            EXPECT_FALSE(PtInRegion(rounded, p.x, p.y)) << p.x << "," << p.y;
        DeleteObject(rounded);

        // The drawn shape is cut the same way: its ink stays inside the rectangle.
        DibCanvas canvas(140, 140);
        canvas.Fill(0xFFFFFF);
        HGDIOBJ oldBrush = SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
        // The shift by 20 leaves a margin of at least 20 pixels on every side of the 140 x 140
        // canvas, so ink that spills over an edge lands where the scan below sees it.
        EXPECT_TRUE(RoundRect(canvas.dc, c.rect.left + 20, c.rect.top + 20, c.rect.right + 20, c.rect.bottom + 20, 60,
                              60));
        SelectObject(canvas.dc, oldBrush);
        for (int y = 0; y < 140; ++y)
            for (int x = 0; x < 140; ++x) {
                const bool inside = x >= c.rect.left + 20 && x < c.rect.right + 20 && y >= c.rect.top + 20 &&
                                    y < c.rect.bottom + 20;
                if (!inside) {
                    ASSERT_EQ(canvas.Rgb(x, y), 0xFFFFFFu) << x << "," << y;
                }
            }
        for (POINT p : c.in)
            EXPECT_EQ(canvas.Rgb(p.x + 20, p.y + 20), 0u) << p.x << "," << p.y;
        for (POINT p : c.out)
            EXPECT_EQ(canvas.Rgb(p.x + 20, p.y + 20), 0xFFFFFFu) << p.x << "," << p.y;
    }
}

TEST(Clipping, DrawingStaysInsideTheClipRegion) {
    DibCanvas c(20, 20);
    c.Fill(0xFFFFFF);
    HRGN clip = CreateRectRgn(5, 5, 10, 10);
    EXPECT_EQ(SelectClipRgn(c.dc, clip), SIMPLEREGION);
    // Taking one pixel out of the middle leaves a region with a hole, hence COMPLEXREGION.
    EXPECT_EQ(ExcludeClipRect(c.dc, 7, 7, 8, 8), COMPLEXREGION);
    PatBlt(c.dc, 0, 0, 20, 20, BLACKNESS);
    EXPECT_EQ(c.Rgb(4, 4), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(5, 5), 0u);
    EXPECT_EQ(c.Rgb(7, 7), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(10, 10), 0xFFFFFFu);
    RECT box;
    // The box spans the outer edges 5..10 and ignores the hole, but the return value still
    // describes the region itself.
    EXPECT_EQ(GetClipBox(c.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 5);
    EXPECT_EQ(box.right, 10);
    // Only pixel (5, 5) survives the cut to 0..6. The hole at (7, 7) is gone with the rest, so the
    // clip is simple again.
    EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 6, 6), SIMPLEREGION);
    OffsetClipRgn(c.dc, 10, 10);
    EXPECT_TRUE(PtVisible(c.dc, 15, 15));
    EXPECT_FALSE(PtVisible(c.dc, 5, 5));
    // A null region removes the clip altogether, so even (0, 0) becomes visible.
    SelectClipRgn(c.dc, nullptr);
    EXPECT_TRUE(PtVisible(c.dc, 0, 0));
    DeleteObject(clip);
}

TEST(Clipping, ClipPathLimitsFills) {
    DibCanvas c(20, 20);
    c.Fill(0xFFFFFF);
    BeginPath(c.dc);
    // Between BeginPath and EndPath the rectangle is recorded and not drawn, so black pixels can
    // come only from the PatBlt below.
    Rectangle(c.dc, 0, 0, 11, 11);
    EndPath(c.dc);
    EXPECT_TRUE(SelectClipPath(c.dc, RGN_COPY));
    PatBlt(c.dc, 0, 0, 20, 20, BLACKNESS);
    EXPECT_EQ(c.Rgb(3, 3), 0u);
    EXPECT_EQ(c.Rgb(15, 15), 0xFFFFFFu);
}

TEST(Mapping, AnisotropicRoundTripsWithGdiRounding) {
    DibCanvas c(4, 4);
    // The mode comes first, because extents set in a fixed mode are ignored.
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetWindowExtEx(c.dc, 3, 3, nullptr);
    SetViewportExtEx(c.dc, 2, -2, nullptr);
    SetWindowOrgEx(c.dc, 10, 0, nullptr);
    SetViewportOrgEx(c.dc, 100, 50, nullptr);
    struct Case {
        // Device x is 100 + (x - 10) * 2/3 and y is 50 - y * 2/3, rounded to nearest. 11 gives
        // 100.67, so 101, where truncation would give 100; 8 gives 98.67, so 99, where rounding
        // the offset down would give 98.
        POINT logical, device;
    } cases[] = {{{10, 0}, {100, 50}}, {{11, 1}, {101, 49}}, {{13, 3}, {102, 48}}, {{8, -2}, {99, 51}},
                 {{-2, 0}, {92, 50}}};
    for (const Case& k : cases) {
        POINT p = k.logical;
        LPtoDP(c.dc, &p, 1);
        EXPECT_EQ(p.x, k.device.x) << k.logical.x;
        EXPECT_EQ(p.y, k.device.y) << k.logical.y;
    }
    // The way back is exact here: 10 + 2 * 3/2 = 13 and -2 * 3/-2 = 3.
    POINT back{102, 48};
    DPtoLP(c.dc, &back, 1);
    EXPECT_EQ(back.x, 13);
    EXPECT_EQ(back.y, 3);
}

TEST(Mapping, MetricModesFlipYAndIsotropicKeepsAspect) {
    DibCanvas c(4, 4);
    SetMapMode(c.dc, MM_LOMETRIC);
    // A unit is 0.1 mm, so 254 units are one inch, or 96 pixels at 96 dpi. Logical y grows
    // upwards, hence the minus sign.
    POINT p{254, 254};
    LPtoDP(c.dc, &p, 1);
    EXPECT_EQ(p.x, 96);
    EXPECT_EQ(p.y, -96);
    EXPECT_TRUE(SetWindowExtEx(c.dc, 5, 5, nullptr));  // ignored in fixed modes
    SIZE ext;
    GetWindowExtEx(c.dc, &ext);
    EXPECT_EQ(ext.cx, 254);
    SetMapMode(c.dc, MM_ISOTROPIC);
    SetWindowExtEx(c.dc, 100, 100, nullptr);
    // Equal window extents need equal viewport extents, so 200 x 50 is shrunk to the smaller side,
    // 50 x 50. The window extent must be set before this, as the viewport is fitted to it.
    SetViewportExtEx(c.dc, 200, 50, nullptr);
    GetViewportExtEx(c.dc, &ext);
    EXPECT_EQ(ext.cx, 50);
    EXPECT_EQ(ext.cy, 50);
}

TEST(Mapping, ShapesAreDrawnInDeviceUnits) {
    DibCanvas c(20, 20);
    c.Fill(0xFFFFFF);
    SetMapMode(c.dc, MM_ANISOTROPIC);
    SetWindowExtEx(c.dc, 10, 10, nullptr);
    SetViewportExtEx(c.dc, 20, 20, nullptr);
    // At two pixels a unit this covers device pixels 2..10 with the end excluded: 2 and 9 are
    // black, 1 and 10 stay white.
    RECT r{1, 1, 5, 5};
    FillRect(c.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(c.Rgb(2, 2), 0u);
    EXPECT_EQ(c.Rgb(9, 9), 0u);
    EXPECT_EQ(c.Rgb(10, 10), 0xFFFFFFu);
    EXPECT_EQ(c.Rgb(1, 1), 0xFFFFFFu);
}

}  // namespace

namespace {

// Coverages whose rows repeat the row above (boxes, bands of one shape), change, come out
// of order or hold empty spans: the region holds exactly the spans' pixels, as pixman
// makes it from one box a span.
TEST(Regions, FromCoverageHoldTheSpansPixels) {
    // The fixed seed gives the same coverages on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(8080);
    for (int round = 0; round < 400; ++round) {
        pd::gdi::Coverage c;
        c.by_spans = true;
        c.x0 = 0;
        c.y0 = 0;
        c.width = 64;
        c.height = 64;
        std::vector<pd::gdi::CoverageSpan> row;
        // Steps of one to three rows make some rows adjacent, which can merge into one band, and
        // leave others apart.
        for (int y = int(rng() % 4); y < 64; y += 1 + int(rng() % 2 == 0 ? 0 : rng() % 3)) {
            if (row.empty() || rng() % 3 == 0) {  // a new row, else the one above again
                row.clear();
                // Each span starts at least two pixels after the last one's end, so spans of a row
                // never touch. The furthest end is 59 + 5 = 64, just within the width.
                for (int x = int(rng() % 8); x < 60; x += 2 + int(rng() % 12)) {
                    const int end = x + int(rng() % 6);  // may be empty
                    row.push_back({y, x, end});
                    x = end;
                }
            }
            // Taken by value, so that setting y leaves the stored row unchanged for the next
            // repeat.
            for (pd::gdi::CoverageSpan s : row) {
                s.y = y;
                c.spans.push_back(s);
            }
        }
        if (round % 5 == 0 && c.spans.size() > 2)  // out of order
            std::swap(c.spans.front(), c.spans.back());
        std::vector<pixman_box32_t> boxes;
        for (const pd::gdi::CoverageSpan& s : c.spans)
            boxes.push_back({s.x0, s.y, s.x1, s.y + 1});
        pixman_region32_t want;
        // pixman accepts boxes in any order, drops empty ones and merges the rest, so it can serve
        // as the measure for every kind of round.
        pixman_region32_init_rects(&want, boxes.data(), int(boxes.size()));
        pd::gdi::RegionData got = pd::gdi::RegionFromCoverage(c);
        // EXPECT and not ASSERT, because ASSERT would leave the test before the region is released
        // below.
        EXPECT_TRUE(pixman_region32_equal(&want, got.get())) << "round " << round;
        pixman_region32_fini(&want);
    }
}

}  // namespace
