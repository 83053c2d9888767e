// Shapes, pens, brushes, fill rules and paths, checked pixel by pixel.
#include "gdi_fixture.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {


// gtest builds a new fixture, and so a new canvas, for each TEST_F. Tests that leave a stock pen,
// fill mode or background colour selected therefore do not affect the next one. SetUp paints the
// canvas white, so a white pixel later means that nothing was drawn there or that white was.
struct Drawing : ::testing::Test {
    DibCanvas c{40, 40};
    void SetUp() override { c.Fill(kWhite); }
    // Counts exact colour matches over the whole canvas, adding each comparison as 0 or 1. A shape
    // that spills outside its box changes the total even where no single pixel is checked.
    int CountOf(uint32_t pixel) {
        int n = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                n += c.Rgb(x, y) == pixel;
        return n;
    }
};

TEST_F(Drawing, RectangleFramesWithPenAndLeavesRightBottomEdgeOut) {
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(c.dc, brush);
    Rectangle(c.dc, 5, 5, 15, 12);
    EXPECT_EQ(c.Rgb(5, 5), kBlack);
    EXPECT_EQ(c.Rgb(14, 11), kBlack);
    EXPECT_EQ(c.Rgb(15, 11), kWhite);
    EXPECT_EQ(c.Rgb(10, 8), kBlue);
    // The box covers columns 5 to 14 and rows 5 to 11. Its frame is two full rows of 10 pixels
    // plus two side pixels in each of the 5 rows between, 30 in total.
    EXPECT_EQ(CountOf(kBlack), 2 * 10 + 2 * 5);
    // Without a pen the filled area is one pixel smaller on the right and bottom.
    c.Fill(kWhite);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    Rectangle(c.dc, 5, 5, 15, 12);
    // Columns 5 to 13 and rows 5 to 10 are left, 54 pixels.
    EXPECT_EQ(CountOf(kBlue), 9 * 6);
    // The brush has to leave the DC before DeleteObject, since GDI does not delete a pen or brush
    // that is still selected. The other tests that create pens and select brushes keep the same
    // order.
    SelectObject(c.dc, old);
    DeleteObject(brush);
}

TEST_F(Drawing, LineLeavesItsLastPixelOut) {
    MoveToEx(c.dc, 2, 3, nullptr);
    LineTo(c.dc, 12, 3);
    EXPECT_EQ(c.Rgb(2, 3), kBlack);
    EXPECT_EQ(c.Rgb(11, 3), kBlack);
    EXPECT_EQ(c.Rgb(12, 3), kWhite);
    // The current position still moves to the end point that was not painted, so a following
    // LineTo would start there and paint it.
    POINT p;
    GetCurrentPositionEx(c.dc, &p);
    EXPECT_EQ(p.x, 12);
}

TEST_F(Drawing, PolygonFillModesDifferInsideAStar) {
    // The points visit every second tip of a five-pointed star, so the edges cross and go round
    // the middle twice. ALTERNATE counts an even number of crossings there and leaves it open;
    // WINDING sees a non-zero winding number and fills it.
    const POINT star[] = {{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}};
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    struct Case {
        int mode;
        uint32_t centre;
    } cases[] = {{ALTERNATE, kWhite}, {WINDING, kBlack}};
    for (const Case& k : cases) {
        c.Fill(kWhite);
        SetPolyFillMode(c.dc, k.mode);
        Polygon(c.dc, star, 5);
        EXPECT_EQ(c.Rgb(20, 20), k.centre) << k.mode;
        // This pixel lies in the top tip, which the outline goes round once, so both modes fill
        // it.
        EXPECT_EQ(c.Rgb(20, 6), kBlack) << k.mode;
    }
    // After the loop the canvas holds the WINDING star, the last case drawn.
    c.Save("star_winding");
}

TEST_F(Drawing, EllipseTouchesItsBoxLessRightAndBottomEdges) {
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // The box spans pixels 0 to 20 on both axes. The odd size puts the centre on pixel 10, so the
    // four extreme points fall on the exact pixels checked below, and 21 is already outside.
    Ellipse(c.dc, 0, 0, 21, 21);
    EXPECT_EQ(c.Rgb(10, 10), kBlack);
    EXPECT_EQ(c.Rgb(0, 0), kWhite);
    for (POINT p : {POINT{0, 10}, POINT{20, 10}, POINT{10, 0}, POINT{10, 20}})
        EXPECT_EQ(c.Rgb(p.x, p.y), kBlack) << p.x << "," << p.y;
    EXPECT_EQ(c.Rgb(21, 10), kWhite);
    EXPECT_EQ(c.Rgb(10, 21), kWhite);
}

TEST(WidePens, EllipseOutlineCoversAllOfThePensReach) {
    // Pixels of a 200 x 200 canvas that lie within half the pen of the ellipse's outline
    // (its box centred, the pixel's centre measured): all of them get the pen.
    const struct {
        int left, top, right, bottom, width;
    } cases[] = {
        {0, 0, 200, 200, 60},     // a ring: the middle and the corners stay
        {0, 0, 200, 200, 250},    // wider than the ellipse
        {0, 0, 200, 200, 400},
        {0, 0, 200, 200, 1000},
        {80, 80, 120, 120, 100},  // a small one: a disc of the pen's reach
        {20, 90, 180, 110, 64},   // flat: tight at its ends
    };
    // With the 60 pen the reach is 30 around a radius of 99.5, leaving a hole of radius 69.5. With
    // 250 the reach of 125 exceeds the radius and the hole closes. The flat ellipse has a radius
    // of curvature of about 9.5 * 9.5 / 79.5 = 1.1 at its ends, far below the reach of 32, so an
    // inner offset curve would fold over itself there.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.width);
        DibCanvas c{200, 200};
        c.Fill(kWhite);
        HPEN pen = CreatePen(PS_SOLID, k.width, RGB(255, 0, 0));
        HGDIOBJ oldPen = SelectObject(c.dc, pen);
        // Without a brush, the pen is the only thing that can change a pixel, so a red pixel is
        // proof of the stroke.
        HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
        ASSERT_TRUE(Ellipse(c.dc, k.left, k.top, k.right, k.bottom));
        SelectObject(c.dc, oldBrush);
        SelectObject(c.dc, oldPen);
        DeleteObject(pen);
        // Distance from the outline, measured to many of its points, at every third pixel.
        const double cx = (k.left + k.right - 1) / 2.0 + 0.5, cy = (k.top + k.bottom - 1) / 2.0 + 0.5;
        // The outline runs through pixel centres, from the first pixel of the box to the last one
        // inside it. A box from 0 to 200 gives a centre of 199 / 2 + 0.5 = 100 and a radius of
        // 99.5, so the outline spans 0.5 to 199.5.
        const double rx = (k.right - k.left - 1) / 2.0, ry = (k.bottom - k.top - 1) / 2.0;
        std::vector<std::pair<double, double>> outline;
        // On the largest ellipse neighbouring samples are about 2 * pi * 99.5 / 720 = 0.87 pixels
        // apart. The nearest sample is then under half a pixel along from the true nearest point,
        // which the tolerance of 1.5 absorbs.
        constexpr int kOutlinePoints = 720;
        for (int i = 0; i < kOutlinePoints; ++i) {
            const double a = i * 2 * 3.14159265358979 / kOutlinePoints;
            outline.emplace_back(cx + rx * std::cos(a), cy + ry * std::sin(a));
        }
        // For a 60 pen the reach is 30: pixels nearer than 28.5 must be red, pixels farther than
        // 31.5 must not be, and those between are not judged. Gaps and spills are counted apart,
        // so a failure tells which of the two happened.
        const double reach = k.width / 2.0;
        int missed = 0, extra = 0;
        // Sampling every third pixel keeps the cost down: 67 * 67 pixels against 720 outline
        // points is already about 3.2 million distances per case.
        for (int y = 0; y < 200; y += 3) {
            for (int x = 0; x < 200; x += 3) {
                double nearest = 1e9;
                for (const auto& [ox, oy] : outline)
                    nearest = std::min(nearest, std::hypot(x + 0.5 - ox, y + 0.5 - oy));
                const bool painted = c.Rgb(x, y) == kRed;
                // A pixel either side of the boundary may go either way.
                if (nearest < reach - 1.5 && !painted)
                    ++missed;
                if (nearest > reach + 1.5 && painted)
                    ++extra;
            }
        }
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(extra, 0);
    }
}

// Shapes drawn through a clip show inside it exactly the pixels they show unclipped and
// nothing outside it, for clips across the shape, inside it, at its edge and in two parts.
TEST(ClippedShapes, ShowTheirUnclippedPixelsInsideTheClipOnly) {
    using DrawShape = void (*)(HDC);
    // The lambdas capture nothing, so they convert to plain function pointers and can be run again
    // on another DC. Some leave the fill mode or background colour changed, which is harmless
    // because each canvas is drawn on only once.
    const struct {
        const char* name;
        DrawShape draw;
    } shapes[] = {
        {"star, filled and outlined",
         [](HDC dc) {
             const POINT star[] = {{60, 5}, {90, 110}, {5, 40}, {115, 40}, {30, 110}};
             SetPolyFillMode(dc, WINDING);
             Polygon(dc, star, 5);
         }},
        {"ellipse, filled without a pen",
         [](HDC dc) {
             HBRUSH brush = CreateSolidBrush(RGB(90, 20, 160));
             HGDIOBJ oldBrush = SelectObject(dc, brush);
             HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
             Ellipse(dc, 3, 20, 117, 97);
             SelectObject(dc, oldPen);
             SelectObject(dc, oldBrush);
             DeleteObject(brush);
         }},
        {"ellipse, wide pen",
         [](HDC dc) {
             HPEN pen = CreatePen(PS_SOLID, 13, RGB(200, 0, 0));
             HGDIOBJ old = SelectObject(dc, pen);
             Ellipse(dc, 10, 15, 110, 100);
             SelectObject(dc, old);
             DeleteObject(pen);
         }},
        {"rectangle, wide dashed pen",
         [](HDC dc) {
             const LOGBRUSH ink = {BS_SOLID, RGB(0, 0, 200), 0};
             // The predefined PS_DASH style takes a count of 0 and no array; only PS_USERSTYLE
             // reads dash lengths.
             HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_DASH | PS_ENDCAP_FLAT | PS_JOIN_MITER, 7, &ink, 0, nullptr);
             HGDIOBJ old = SelectObject(dc, pen);
             SetBkColor(dc, RGB(0, 200, 0));
             Rectangle(dc, 12, 8, 105, 112);
             SelectObject(dc, old);
             DeleteObject(pen);
         }},
        {"region filled under a turned mapping",
         [](HDC dc) {
             // SetWorldTransform fails unless the DC is in advanced mode, so the mode has to
             // change first.
             SetGraphicsMode(dc, GM_ADVANCED);
             // Turns without scaling, as 0.8 * 0.8 + 0.6 * 0.6 = 1. A point maps to x' = 0.8x -
             // 0.6y + 60 and y' = 0.6x + 0.8y, so the region's centre (45, 35) lands on (75, 55).
             const XFORM turn = {0.8f, 0.6f, -0.6f, 0.8f, 60, 0};
             SetWorldTransform(dc, &turn);
             HRGN region = CreateEllipticRgn(0, 0, 90, 70);
             HBRUSH brush = CreateSolidBrush(RGB(0, 128, 128));
             // FillRgn reads the region in logical coordinates, so the transform turns the ellipse
             // as it is filled.
             FillRgn(dc, region, brush);
             DeleteObject(brush);
             DeleteObject(region);
             // The transform must be the identity again before the next call, because a DC cannot
             // go back to GM_COMPATIBLE with any other one.
             ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
             SetGraphicsMode(dc, GM_COMPATIBLE);
         }},
    };
    const std::vector<RECT> clips[] = {
        {{0, 0, 61, 120}},
        {{35, 30, 80, 75}},
        {{0, 0, 120, 9}},
        {{5, 5, 30, 40}, {70, 60, 118, 100}},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.name);
        DibCanvas whole{120, 120};
        whole.Fill(kWhite);
        shape.draw(whole.dc);
        // GDI may batch drawing calls; flushing completes them before the pixels are read from the
        // DIB.
        GdiFlush();
        for (const std::vector<RECT>& clip : clips) {
            SCOPED_TRACE(clip.front().left * 1000 + clip.front().top);
            DibCanvas part{120, 120};
            part.Fill(kWhite);
            // CombineRgn needs an existing region as its destination. Starting from an empty one
            // lets the loop build the union of one or more rectangles in the same way.
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            for (const RECT& r : clip) {
                HRGN piece = CreateRectRgnIndirect(&r);
                CombineRgn(region, region, piece, RGN_OR);
                DeleteObject(piece);
            }
            // The DC takes a copy of the region, in device coordinates. The handle therefore stays
            // usable for PtInRegion below, and the turned mapping moves the shape but not the
            // clip.
            SelectClipRgn(part.dc, region);
            shape.draw(part.dc);
            GdiFlush();
            int wrong = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 120; ++x) {
                    // PtInRegion leaves out the right and bottom edges, as the clip does. For the
                    // first clip, column 60 must match the unclipped drawing and column 61 must
                    // still be white.
                    const uint32_t want = PtInRegion(region, x, y) ? whole.Rgb(x, y) : kWhite;
                    wrong += part.Rgb(x, y) != want;
                }
            DeleteObject(region);
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The last four arguments are two points that only set directions from the centre; the arc runs
// counter-clockwise from the first to the second, the default direction of a DC. Exchanging them
// would select the rest of the ellipse.
TEST_F(Drawing, PieAndChordFillTheirPart) {
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    // Counter-clockwise from the right to the top: the upper right quarter.
    Pie(c.dc, 0, 0, 40, 40, 40, 20, 20, 0);
    EXPECT_EQ(c.Rgb(28, 12), kBlack);
    EXPECT_EQ(c.Rgb(12, 28), kWhite);
    EXPECT_EQ(c.Rgb(12, 12), kWhite);
    c.Fill(kWhite);
    Chord(c.dc, 0, 0, 40, 40, 0, 20, 40, 20);  // lower half, going counter-clockwise from the left
    EXPECT_EQ(c.Rgb(20, 30), kBlack);
    EXPECT_EQ(c.Rgb(20, 10), kWhite);
}

// The dash pattern is 18 pixels on and 6 off: columns 0 to 17 are red, 18 to 23 are the gap, and
// 24 starts the next dash. The gap takes the background colour in opaque mode and stays untouched
// in transparent mode. The second line uses another row so that its gap shows fresh white.
TEST_F(Drawing, DashedPenLeavesGapsInBackgroundColourOrUntouched) {
    HPEN pen = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    SetBkColor(c.dc, RGB(0, 0, 255));
    MoveToEx(c.dc, 0, 5, nullptr);
    LineTo(c.dc, 40, 5);
    EXPECT_EQ(c.Rgb(0, 5), kRed);
    EXPECT_EQ(c.Rgb(17, 5), kRed);
    EXPECT_EQ(c.Rgb(18, 5), kBlue);
    EXPECT_EQ(c.Rgb(23, 5), kBlue);
    EXPECT_EQ(c.Rgb(24, 5), kRed);
    SetBkMode(c.dc, TRANSPARENT);
    MoveToEx(c.dc, 0, 8, nullptr);
    LineTo(c.dc, 40, 8);
    EXPECT_EQ(c.Rgb(20, 8), kWhite);
    SelectObject(c.dc, old);
    DeleteObject(pen);
}

TEST_F(Drawing, WidePenCoversItsWidth) {
    HPEN pen = CreatePen(PS_SOLID, 5, RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, pen);
    MoveToEx(c.dc, 5, 20, nullptr);
    LineTo(c.dc, 35, 20);
    // A width of 5 centred on row 20 covers two rows either side, 18 to 22.
    for (int y = 18; y <= 22; ++y)
        EXPECT_EQ(c.Rgb(20, y), kRed) << y;
    EXPECT_EQ(c.Rgb(20, 17), kWhite);
    EXPECT_EQ(c.Rgb(20, 23), kWhite);
    SelectObject(c.dc, old);
    DeleteObject(pen);
}

TEST_F(Drawing, GeometricUserStyleDashes) {
    LOGBRUSH lb{BS_SOLID, RGB(255, 0, 0), 0};
    // Dash and gap lengths: red from 0 to 6, open from 6 to 10, red again from 10 to 16. The
    // checks at 2, 8 and 12 fall inside these spans. Flat caps matter, since round ones would
    // lengthen each dash by half the pen width at both ends.
    const DWORD style[] = {6, 4};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_USERSTYLE | PS_ENDCAP_FLAT, 3, &lb, 2, style);
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_EXTPEN));
    HGDIOBJ old = SelectObject(c.dc, pen);
    SetBkMode(c.dc, TRANSPARENT);
    MoveToEx(c.dc, 0, 10, nullptr);
    LineTo(c.dc, 40, 10);
    EXPECT_EQ(c.Rgb(2, 10), kRed);
    EXPECT_EQ(c.Rgb(8, 10), kWhite);
    EXPECT_EQ(c.Rgb(12, 10), kRed);
    SelectObject(c.dc, old);
    DeleteObject(pen);
}

TEST_F(Drawing, HatchBrushUsesBackgroundWhenOpaqueOnly) {
    HBRUSH brush = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
    SetBkColor(c.dc, RGB(0, 0, 255));
    RECT r{0, 0, 16, 16};
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(c.Rgb(4, 0), kRed);  // vertical line of the cross
    EXPECT_EQ(c.Rgb(0, 4), kRed);  // horizontal line
    EXPECT_EQ(c.Rgb(1, 1), kBlue);
    EXPECT_EQ(c.Rgb(12, 4), kRed);  // repeats every 8 pixels
    c.Fill(kWhite);
    SetBkMode(c.dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(c.dc, brush);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    // Without a pen the rectangle loses its last column and row, so 17 is needed to fill the same
    // 16 x 16 pixels as the FillRect above.
    Rectangle(c.dc, 0, 0, 17, 17);
    EXPECT_EQ(c.Rgb(4, 1), kRed);
    EXPECT_EQ(c.Rgb(1, 1), kWhite);
    SelectObject(c.dc, old);
    DeleteObject(brush);
}

TEST_F(Drawing, PatternBrushTilesFromTheBrushOrigin) {
    DibCanvas tile(2, 2);
    tile.At(0, 0) = kRed;
    tile.At(1, 0) = kBlue;
    tile.At(0, 1) = kBlue;
    tile.At(1, 1) = kRed;
    // The tile is a checkerboard, red where x + y is even. Pixel (5, 3) maps to tile pixel (1, 1),
    // which is red.
    HBRUSH brush = CreatePatternBrush(tile.bitmap);
    RECT r{0, 0, 8, 8};
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(c.Rgb(0, 0), kRed);
    EXPECT_EQ(c.Rgb(1, 0), kBlue);
    EXPECT_EQ(c.Rgb(5, 3), kRed);
    // Moving the origin right by one makes column 0 show tile column 1, so the corner turns from
    // red to blue.
    SetBrushOrgEx(c.dc, 1, 0, nullptr);
    FillRect(c.dc, &r, brush);
    EXPECT_EQ(c.Rgb(0, 0), kBlue);
    DeleteObject(brush);
}

// A geometric pen made from a packed DIB pattern strokes with the pattern's pixels, laid from
// the brush origin, after the caller has freed the DIB; a DIB it cannot read makes no pen.
TEST_F(Drawing, APatternPenStrokesWithItsPatternsPixels) {
    // A packed DIB is one block of header, colour table and pixel rows with no gaps. Eight 1-bit
    // pixels need one byte, but DIB rows are padded to 4 bytes, hence one uint32_t for each row
    // and 32 bytes of image.
    struct PackedPattern {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
        uint32_t rows[8];
    };
    auto* dib = new PackedPattern{};
    dib->header = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 1, BI_RGB, 32, 0, 0, 0, 0};
    dib->colours[0] = {255, 0, 0, 0};  // blue
    dib->colours[1] = {0, 0, 255, 0};  // red
    // The first byte of a row holds its leftmost pixel in the top bit. With i = 0 the value 0x80
    // marks the left end of the bottom row; with i = 7 the value 0x01 marks the right end of the
    // top row. Counted from the top, red lies where x == 7 - y.
    for (int i = 0; i < 8; ++i)
        dib->rows[i] = 0x80u >> i;  // bottom row first: the bit of column 7 - i
    // For this brush style lbHatch carries the pointer to the DIB, and lbColor says that its
    // colour table holds RGB values rather than palette indices.
    LOGBRUSH lb{BS_DIBPATTERNPT, DIB_RGB_COLORS, reinterpret_cast<ULONG_PTR>(dib)};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 6, &lb, 0, nullptr);
    ASSERT_NE(pen, nullptr);
    // Freed before the first stroke, so the pen can only draw correctly from its own copy of the
    // pattern.
    delete dib;
    HGDIOBJ old = SelectObject(c.dc, pen);
    for (const POINT origin : {POINT{0, 0}, POINT{3, 0}, POINT{0, 5}, POINT{6, 3}}) {
        c.Fill(kWhite);
        SetBrushOrgEx(c.dc, origin.x, origin.y, nullptr);
        MoveToEx(c.dc, 2, 20, nullptr);
        LineTo(c.dc, 38, 20);
        // Stays inside the stroke, clear of its edges and ends. Adding 8 keeps the left operand of
        // % from going negative when the origin is larger than the coordinate: for origin (6, 3),
        // pixel (3, 18) gives column 5 and row 7, and since 5 is not 7 - 7 it is blue.
        for (int y = 18; y < 22; ++y)
            for (int x = 3; x < 37; ++x)
                EXPECT_EQ(c.Rgb(x, y), (x + 8 - origin.x) % 8 == 7 - (y + 8 - origin.y) % 8 ? kRed : kBlue)
                    << x << ", " << y << " from " << origin.x << ", " << origin.y;
        EXPECT_EQ(c.Rgb(20, 14), kWhite);
        EXPECT_EQ(c.Rgb(20, 26), kWhite);
    }
    SelectObject(c.dc, old);
    DeleteObject(pen);

    PackedPattern odd{};
    // Three bits per pixel is not a valid depth for a DIB. The other fields of lb stay as they
    // were, so the bad header is what makes the call fail.
    odd.header = {sizeof(BITMAPINFOHEADER), 8, 8, 1, 3, BI_RGB, 0, 0, 0, 0, 0};
    lb.lbHatch = reinterpret_cast<ULONG_PTR>(&odd);
    EXPECT_EQ(ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 6, &lb, 0, nullptr), nullptr);
}

TEST_F(Drawing, WidenPathTurnsTheStrokeIntoAnOutline) {
    LOGBRUSH lb{BS_SOLID, 0, 0};
    HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT | PS_JOIN_MITER, 10, &lb, 0, nullptr);
    HGDIOBJ old = SelectObject(c.dc, pen);
    EXPECT_FALSE(WidenPath(c.dc));  // no path yet
    // An open line and a closed square.
    BeginPath(c.dc);
    MoveToEx(c.dc, 5, 8, nullptr);
    LineTo(c.dc, 35, 8);
    // Recorded without its right and bottom edge, the square runs from 10 to 30 across and 20 to
    // 35 down. Widened by 5 either way, its inner border runs from 15 to 25 and 25 to 30, which
    // leaves (20, 28) open.
    Rectangle(c.dc, 10, 20, 31, 36);
    EndPath(c.dc);
    ASSERT_TRUE(WidenPath(c.dc));
    // A size of 0 makes GetPath return the number of points without writing any.
    const int n = GetPath(c.dc, nullptr, nullptr, 0);
    EXPECT_GE(n, 12);  // the line's outline and the square's outer and inner borders
    // WidenPath has already used the wide pen, so it can be replaced now; FillPath needs only the
    // brush and the fill mode.
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    ASSERT_TRUE(FillPath(c.dc));
    EXPECT_EQ(c.Rgb(20, 4), kBlack);   // within half the width above the line
    EXPECT_EQ(c.Rgb(20, 12), kBlack);  // and below it
    EXPECT_EQ(c.Rgb(20, 1), kWhite);
    EXPECT_EQ(c.Rgb(3, 8), kWhite);    // flat ends stop at the end points
    EXPECT_EQ(c.Rgb(10, 28), kBlack);  // the square's border
    EXPECT_EQ(c.Rgb(20, 28), kWhite);  // its inside stays open (alternate fill)
    EXPECT_EQ(c.Rgb(6, 16), kBlack);   // a mitred corner reaches out
    SelectObject(c.dc, old);
    DeleteObject(pen);
}

TEST_F(Drawing, PathFillsAndConvertsToRegion) {
    BeginPath(c.dc);
    MoveToEx(c.dc, 10, 10, nullptr);
    LineTo(c.dc, 30, 10);
    LineTo(c.dc, 30, 30);
    LineTo(c.dc, 10, 30);
    CloseFigure(c.dc);
    EndPath(c.dc);
    POINT pts[8];
    BYTE types[8];
    // One move and three lines give four points. CloseFigure adds no point of its own but sets a
    // flag on the last one, which the check of types[3] relies on.
    ASSERT_EQ(GetPath(c.dc, pts, types, 8), 4);
    EXPECT_EQ(types[0], PT_MOVETO);
    EXPECT_EQ(types[3], PT_LINETO | PT_CLOSEFIGURE);
    HRGN rgn = PathToRegion(c.dc);
    ASSERT_NE(rgn, nullptr);
    RECT box;
    // A path of one upright rectangle becomes a region of a single rectangle. The right edge stays
    // at 30, exclusive, so the region is 20 pixels wide.
    EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 30);
    DeleteObject(rgn);
    EXPECT_FALSE(FillPath(c.dc));  // the path was used up
    BeginPath(c.dc);
    // Between BeginPath and EndPath the ellipse is recorded, not drawn, so the black centre below
    // can only come from FillPath.
    Ellipse(c.dc, 0, 0, 20, 20);
    EndPath(c.dc);
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    EXPECT_TRUE(FillPath(c.dc));
    EXPECT_EQ(c.Rgb(10, 10), kBlack);
    EXPECT_EQ(c.Rgb(1, 1), kWhite);
}

TEST_F(Drawing, BezierPassesThroughItsEnds) {
    const POINT pts[] = {{2, 30}, {10, 0}, {30, 0}, {38, 30}};
    PolyBezier(c.dc, pts, 4);
    EXPECT_EQ(c.Rgb(2, 30), kBlack);
    // At its middle the curve is at (p0 + 3 p1 + 3 p2 + p3) / 8: x = 160 / 8 = 20 and y = 60 / 8 =
    // 7.5. The height falls between two rows, so either may be painted.
    EXPECT_TRUE(c.Rgb(20, 7) == kBlack || c.Rgb(20, 8) == kBlack);
    // A Bezier needs one start point and then three points for each curve, so a count of 3 is
    // refused.
    EXPECT_FALSE(PolyBezier(c.dc, pts, 3));
}

TEST_F(Drawing, FloodFillStopsAtTheBorderColour) {
    // Drawn before the red brush is selected, so the inside starts white and turns red only
    // through the flood fill. The black frame is the border that stops it.
    Rectangle(c.dc, 5, 5, 20, 20);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(c.dc, brush);
    EXPECT_TRUE(FloodFill(c.dc, 10, 10, RGB(0, 0, 0)));
    EXPECT_EQ(c.Rgb(10, 10), kRed);
    EXPECT_EQ(c.Rgb(5, 5), kBlack);
    EXPECT_EQ(c.Rgb(25, 25), kWhite);
    SelectObject(c.dc, old);
    DeleteObject(brush);
}

TEST(Objects, GetObjectDescribesPensBrushesAndBitmaps) {
    HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
    LOGPEN lp{};
    EXPECT_EQ(GetObjectA(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnStyle, UINT(PS_DOT));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    DeleteObject(pen);
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectA(GetStockObject(GRAY_BRUSH), sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(128, 128, 128));
    // Every stock brush and pen has its standard colour.
    const struct {
        int stock;
        COLORREF colour;
    } stockColours[] = {{WHITE_BRUSH, RGB(255, 255, 255)}, {LTGRAY_BRUSH, RGB(192, 192, 192)},
                        {GRAY_BRUSH, RGB(128, 128, 128)},   {DKGRAY_BRUSH, RGB(64, 64, 64)},
                        {BLACK_BRUSH, RGB(0, 0, 0)},        {WHITE_PEN, RGB(255, 255, 255)},
                        {BLACK_PEN, RGB(0, 0, 0)}};
    for (const auto& c : stockColours) {
        HGDIOBJ stock = GetStockObject(c.stock);
        // GetObjectA fills a LOGBRUSH for a brush and a LOGPEN for a pen, so the type decides
        // which structure to pass and which size to expect back.
        if (GetObjectType(stock) == OBJ_BRUSH) {
            LOGBRUSH brush{};
            ASSERT_EQ(GetObjectA(stock, sizeof brush, &brush), int(sizeof brush)) << c.stock;
            EXPECT_EQ(brush.lbStyle, UINT(BS_SOLID)) << c.stock;
            EXPECT_EQ(brush.lbColor, c.colour) << c.stock;
        } else {
            LOGPEN stockPen{};
            ASSERT_EQ(GetObjectA(stock, sizeof stockPen, &stockPen), int(sizeof stockPen)) << c.stock;
            EXPECT_EQ(stockPen.lopnColor, c.colour) << c.stock;
        }
    }
    // 17 pixels of one bit need 3 bytes, which rounds up to 4 in whole words.
    HBITMAP mono = CreateBitmap(17, 3, 1, 1, nullptr);
    BITMAP bm{};
    EXPECT_EQ(GetObjectA(mono, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidthBytes, 4);  // device bitmaps align rows to words
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(mono);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));  // stock objects survive
    EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), DWORD(OBJ_PEN));
    EXPECT_EQ(GetObjectA(nullptr, 0, nullptr), 0);
}

TEST(Objects, SaveAndRestoreDcBringBackState) {
    DibCanvas c(4, 4);
    int level = SaveDC(c.dc);
    // Changes a colour, a mapping mode and a selected object, so that the restore is checked for
    // three kinds of state.
    SetTextColor(c.dc, RGB(9, 9, 9));
    SetMapMode(c.dc, MM_LOMETRIC);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    EXPECT_TRUE(RestoreDC(c.dc, level));
    EXPECT_EQ(GetTextColor(c.dc), RGB(0, 0, 0));
    EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
    EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    // Restoring a level also removes it from the stack, so no saved state is left for -1, the most
    // recent one, to name.
    EXPECT_FALSE(RestoreDC(c.dc, -1));
}

TEST(Objects, ABitmapMovesBetweenDcsAfterOneOfThemRestoredItsStockBitmap) {
    // Restoring a DC that holds the stock bitmap must not tie that bitmap to it: another
    // DC then gives a borrowed bitmap back by selecting its own stock bitmap again.
    HDC first = CreateCompatibleDC(nullptr);
    HDC second = CreateCompatibleDC(nullptr);
    HDC third = CreateCompatibleDC(nullptr);
    const int level = SaveDC(first);
    ASSERT_TRUE(RestoreDC(first, level));
    HBITMAP bitmap = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ stock = SelectObject(second, bitmap);
    ASSERT_NE(stock, nullptr);
    // A bitmap can be selected into only one memory DC at a time, so the second DC must give it up
    // before the third can take it. SelectObject returns the previous object, which shows that the
    // exchange took place; a refusal would return null.
    EXPECT_EQ(SelectObject(second, stock), bitmap);
    // The third DC hands back the same stock handle as the second did, since fresh memory DCs
    // share one default bitmap.
    EXPECT_EQ(SelectObject(third, bitmap), stock);
    SelectObject(third, stock);
    DeleteObject(bitmap);
    DeleteDC(third);
    DeleteDC(second);
    DeleteDC(first);
}

}  // namespace
